/*
 * language_test.cpp - the language test: rows built by the test from ascenders, descenders,
 * small letters, square row-high characters and their strokes, and whole synthetic pages of
 * Latin text, upright and turned by 180 degrees.
 */
#include <map>

#include "marktab.h"
#include "marktest.h"
#include "pagegen.h"
#include "textrow.h"

namespace tidy {
namespace {

/* Rows of height 40, top line 10, base line 30: the ascender line is at 5, the descender line
 * at 34.  Each character of a row's text is one object, left to right 4 pixels apart:
 *   A ascender 10 x 29, D descender 10 x 29, x small letter 10 x 21,
 *   S square 36 x 38 (as high as the row), F flat stroke 30 x 4,
 *   T square 37 x 37, B 36 x 40 (a tenth narrower than high), H 36 x 36 (a tenth lower than
 *   the row), G stroke 41 x 20 (half the row high: not flat).
 * The kinds' boxes at x 0: */
const std::map<char, MBox> kinds = {
    {'A', {0, 2, 9, 30}},  {'D', {0, 10, 9, 38}},  {'x', {0, 10, 9, 30}},
    {'S', {0, 1, 35, 38}}, {'F', {0, 20, 29, 23}}, {'T', {0, 1, 36, 37}},
    {'B', {0, 0, 35, 39}}, {'H', {0, 2, 35, 37}},  {'G', {0, 10, 40, 29}}};

struct RowSet {
    std::vector<TextRow> rows;
    std::vector<std::vector<ScObject>> objects;
    std::vector<TextRow*> array;
    ScPage page{};

    explicit RowSet(const std::vector<std::string>& texts) {
        rows.resize(texts.size());
        objects.resize(texts.size());
        for (size_t r = 0; r < texts.size(); r++) {
            TextRow& row = rows[r];
            row = TextRow{};
            row.ymin = int32_t(r) * 50, row.ymax = row.ymin + 39;
            row.topLine = row.ymin + 10, row.baseLine = row.ymin + 30;
            int x = 0;
            for (char c : texts[r]) {
                const auto kind = kinds.find(c);
                if (kind == kinds.end()) ADD_FAILURE() << "unknown kind " << c;
                const MBox k = kind == kinds.end() ? MBox{} : kind->second;
                const MBox b{x + k.x0, k.y0, x + k.x1, k.y1};
                ScObject o{};
                o.xmin = b.x0, o.xmax = b.x1, o.ymin = b.y0 + row.ymin, o.ymax = b.y1 + row.ymin;
                objects[r].push_back(o);
                x = b.x1 + 5;
            }
            row.xmin = 0, row.xmax = x - 5;
            for (size_t k = 0; k < objects[r].size(); k++) {
                objects[r][k].next = k + 1 < objects[r].size() ? &objects[r][k + 1] : nullptr;
                objects[r][k].prev = k ? &objects[r][k - 1] : nullptr;
            }
            row.objects = objects[r].empty() ? nullptr : objects[r].data();
            row.objectCount = int32_t(objects[r].size());
            array.push_back(&row);
        }
        page.rowArray = array.data();
        page.rowCount = int32_t(array.size());
    }
};

std::vector<std::string> times(int n, const std::string& row) {
    return std::vector<std::string>(size_t(n), row);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Language : public TidyTest {};

TEST_F(Language, RowsOfKnownShapes) {
    const std::string latin = "AAAAADDDxxxx"; /* 5 ascenders, 3 descenders, 164 wide */
    const std::string kanji = "SSSSSSSSSSF";  /* 10 squares and a stroke, 430 wide */
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int english, upsideDown;
    };
    const Case cases[] = {
        {"Latin", times(4, latin), 1, 0},
        {"Latin upside down", times(4, "AAADDDDDxxxx"), 1, 1},
        {"ascenders and descenders even", times(4, "AAAAADDDDDxx"), 1, 0},
        {"9 descenders", times(3, latin) + times(1, "x"), 0, 0},
        {"9 ascenders", times(3, "AAADDDDDxxxx"), 0, 0},
        {"kanji", times(3, kanji), 0, 0},
        {"squares without strokes", times(3, "SSSSSSSSSS"), 1, 0},
        /* a square's sides and its height against the row's differ by less than a tenth */
        {"squares just inside a tenth", times(3, "TTTTTTTTTTF"), 0, 0},
        {"a tenth narrower than high: no squares", times(3, "BBBBBBBBBBF"), 1, 0},
        {"a tenth lower than the row: no squares", times(3, "HHHHHHHHHHF"), 1, 0},
        {"a stroke half the row high is not flat", times(3, "SSSSSSSSSSG"), 1, 0},
        {"rows of 3 objects", times(10, "AAD"), 0, 0},
        {"rows of 4 objects", times(10, "AADD"), 1, 0},
        {"a kanji row beside 8 Latin rows (24.7%)", times(1, kanji) + times(8, latin), 1, 0},
        {"a kanji row beside 7 Latin rows (27.2%)", times(1, kanji) + times(7, latin), 0, 0},
        {"no rows", {}, 0, 0},
    };
    for (const Case& c : cases) {
        RowSet set(c.rows);
        for (int before : {-1, 0, 1}) {
            tidyState.params.isEnglish = -1;
            tidyState.params.isUpsidedown = before;
            set_isEnglish(&set.page);
            EXPECT_EQ(std::make_pair(tidyState.params.isEnglish, tidyState.params.isUpsidedown),
                      std::make_pair(c.english, c.upsideDown))
                << c.name << ", upside down before: " << before;
        }
    }
}

TEST_F(Language, ADecisionStands) {
    RowSet set(times(4, "AAADDDDDxxxx"));
    for (int decided : {0, 1}) {
        tidyState.params.isEnglish = decided;
        tidyState.params.isUpsidedown = 7;
        set_isEnglish(&set.page);
        EXPECT_EQ(std::make_pair(tidyState.params.isEnglish, tidyState.params.isUpsidedown),
                  std::make_pair(decided, 7));
    }
    tidyState.params.isEnglish = -1;
    set_isEnglish(nullptr);
    EXPECT_EQ(std::make_pair(tidyState.params.isEnglish, tidyState.params.isUpsidedown),
              std::make_pair(0, 0));
}

constexpr const char* serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

class LanguagePages : public MarkPageTest {
  protected:
    /* Latin text, upright or turned by 180 degrees, at dpi; the decision. */
    std::pair<int, int> decide(int dpi, bool turned) {
        PgSpec spec;
        spec.dpi = dpi;
        spec.columns = dpi * 7;
        spec.rows = dpi * 3;
        spec.font = serif;
        spec.pointSize = 12;
        spec.lines = {"The quick brown fox jumps over the lazy dog by the gate.",
                      "Pack my box with five dozen liquor jugs, then go home.",
                      "Sphinx of black quartz, judge my vow: keep it quiet.",
                      "Big fjords vex quick waltz nymphs; gawky ploughs dig.",
                      "Jackdaws love my big sphinx of quartz, they say aloud.",
                      "How vexingly quick daft zebras jump along the hedge.",
                      "Glib jocks quiz nymph to vex dwarf; a plump yak grins."};
        PgPage pg;
        std::string error;
        EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        Bitmap b = bitmapOf(pg.image);
        if (turned) {
            Bitmap t(b.rows, b.columns);
            for (int y = 0; y < b.rows; y++)
                for (int x = 0; x < b.columns; x++)
                    t.set(b.columns - 1 - x, b.rows - 1 - y, b.get(x, y));
            b = t;
        }
        makePage(b, dpi);
        if (!page) return {-2, -2};
        EXPECT_EQ(BuildTextRows(page), 1);
        EXPECT_GE(page->rowCount, 7);
        tidyState.params.isEnglish = -1;
        set_isEnglish(page);
        return {tidyState.params.isEnglish, tidyState.params.isUpsidedown};
    }
};

TEST_F(LanguagePages, LatinTextUprightAndTurned) {
    for (int dpi : {200, 300}) {
        EXPECT_EQ(decide(dpi, false), std::make_pair(1, 0)) << dpi << " dpi upright";
        EXPECT_EQ(decide(dpi, true), std::make_pair(1, 1)) << dpi << " dpi turned";
    }
}

} // namespace
} // namespace tidy
