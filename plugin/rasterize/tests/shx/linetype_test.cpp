/*
 * linetype_test.cpp - lines laid out from the host's line type records against the engine
 * calls they cause: solid lines, plain patterns (which must lay out as the plain dash patterns
 * do), and complex line types whose shapes and text, drawn in the project's test fonts, sit
 * where the pattern has got to without moving it.
 */
#include "shxtest.h"

#include "rasterize/dashes.h"
#include "rasterize/entities.h"
#include "rasterize/linetype.h"
#include "rasterize/shxdraw.h"
#include "rasterize/shxtext.h"

#include <cmath>

namespace {

// One element of a test line type: a dash (positive), gap (negative) or dot (0), or with a
// style a shape (number >= 2) or text (number 0) drawn at its place.
struct Element {
    double length;
    const wchar_t* style = nullptr;
    int shape = 0;
    double scale = 1;
    const wchar_t* text = nullptr;
};

RecordedCall line(double x1, double y1, double x2, double y2, double width) {
    return {REDIT_LINE, {x1, y1, x2, y2, width}};
}

class ComplexLinetype : public RecordingShxTest {
  protected:
    void SetUp() override {
        RecordingShxTest::SetUp();
        AddTextStyle(L"SHAPES", L"shxshapes.shx", true);
        AddTextStyle(L"T", L"shxtext.shx");
        AddTextStyle(L"LOST", L"nosuchfont.shx", true);
    }
    void TearDown() override {
        if (record) record->close();
        RecordingShxTest::TearDown();
    }
    // Adds the line type and opens it for read (closed by TearDown).
    void linetype(const wchar_t* name, const std::vector<Element>& elements) {
        ZcDbLinetypeTable* table = nullptr;
        ASSERT_EQ(zcdbHostApplicationServices()->workingDatabase()->getLinetypeTable(
                      table, ZcDb::kForWrite),
                  Zcad::eOk);
        auto* added = new ZcDbLinetypeTableRecord;
        added->setName(name);
        added->setNumDashes(static_cast<int>(elements.size()));
        double length = 0;
        for (int k = 0; k < static_cast<int>(elements.size()); ++k) {
            const Element& e = elements[k];
            added->setDashLengthAt(k, e.length);
            length += std::fabs(e.length);
            if (!e.style) continue;
            added->setShapeStyleAt(k, TextStyleId(e.style));
            added->setShapeNumberAt(k, e.shape);
            added->setShapeScaleAt(k, e.scale);
            if (e.text) {
                ASSERT_EQ(added->setTextAt(k, e.text), Zcad::eOk);
            }
        }
        added->setPatternLength(length);
        ASSERT_EQ(table->add(added), Zcad::eOk);
        added->close();
        table->close();
        if (record) record->close();
        record = OpenEntityLinetype(L"", L"", name);
        ASSERT_NE(record, nullptr);
    }
    int draw(GeoPoint a, GeoPoint b, double width = 1, double scale = 1,
             const XformChain* chain = nullptr) {
        return RasterizeLinetypeSegment(record, &a, &b, width, scale, chain);
    }
    // The codes drawn from `at` with the font's own pen at `scale`, as the interpreter draws
    // them straight.
    static std::vector<RecordedCall> shapes(const char* font, int noFontInfo,
                                            std::vector<int32_t> codes, GeoPoint at, double scale,
                                            double width) {
        return callsOf([&] {
            char name[64];
            snprintf(name, sizeof name, "%s", font);
            ShxFont* f = ShxOpenFont(name, noFontInfo, nullptr);
            ASSERT_NE(f, nullptr);
            const CharMatrix identity{1, 0, 0, 1};
            ShxPenState pen{0, 0, 0, 0};
            for (int32_t code : codes) {
                const uint8_t* commands = ShxFindShape(f, code, nullptr);
                ASSERT_NE(commands, nullptr);
                double s = scale;
                ASSERT_EQ(
                    ShxDrawShape(f, commands, &at, &identity, &pen, &s, 0, 0, nullptr, width, 1),
                    0);
            }
        });
    }
    static void append(std::vector<RecordedCall>& to, const std::vector<RecordedCall>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }

    ZcDbLinetypeTableRecord* record = nullptr;
};

// Without elements, or on a segment shorter than one pattern, the line is one solid line (of at
// least one pixel), shapes or not.
TEST_F(ComplexLinetype, SolidWithoutElementsOrOnShortSegments) {
    struct Case {
        const wchar_t* name;
        std::vector<Element> elements;
        GeoPoint end;
    } cases[] = {
        {L"NONE", {}, {10, 0}},
        {L"SHORT", {{2}, {-1}}, {2.9, 0}},
        {L"SHORTSHAPES", {{2}, {0, L"SHAPES", 3}, {-1}}, {0, 2.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        linetype(c.name, c.elements);
        g_recorded.clear();
        EXPECT_EQ(draw({0, 0}, c.end, 0.3), 0);
        ExpectSameCalls(g_recorded, {line(0, 0, c.end.x, c.end.y, 1)});
    }
}

// A line type of dashes, gaps and dots lays out exactly as the plain pattern of the same line
// type, under a line type scale and a turning, scaling chain.
TEST_F(ComplexLinetype, PlainPatternsLayOutAsTheDashPattern) {
    linetype(L"DASHDOT", {{2}, {-1}, {0}, {-1}});
    const XformChain chain{2, 2, 0.4, 3, -1, 1, 1, nullptr};
    for (const XformChain* c : {static_cast<const XformChain*>(nullptr), &chain}) {
        DashPattern pattern{};
        ASSERT_EQ(DashPatternFromLinetype(L"", L"", L"DASHDOT", 0.5, &pattern), 4);
        const std::vector<RecordedCall> want = callsOf([&] {
            EXPECT_EQ(RasterizeDashedSegment(&pattern, {0, 0}, {13, 5}, 2, c), 0);
        });
        FreeDashPattern(&pattern);
        ASSERT_GT(want.size(), 6u);
        g_recorded.clear();
        EXPECT_EQ(draw({0, 0}, {13, 5}, 2, 0.5, c), 0);
        ExpectSameCalls(g_recorded, want);
    }
}

// Pattern 2, BOX, -1 (length 3) on 10 units: a solid lead-in of half the leftover (0.5), whole
// dashes, and a box after each dash where the dash ended; the gap follows from there.
TEST_F(ComplexLinetype, ShapesFollowALeadInAndDoNotAdvanceThePattern) {
    linetype(L"BOXES", {{2}, {0, L"SHAPES", 3, 0.5}, {-1}});
    std::vector<RecordedCall> want{line(0, 0, 0.5, 0, 2)};
    for (double x : {0.5, 3.5, 6.5}) {
        want.push_back(line(x, 0, x + 2, 0, 2));
        append(want, shapes("shxshapes", 1, {3}, {x + 2, 0}, 0.5, 2));
    }
    want.push_back(line(9.5, 0, 10, 0, 2));
    g_recorded.clear();
    EXPECT_EQ(draw({0, 0}, {10, 0}, 2), 0);
    ExpectSameCalls(g_recorded, want);
}

// Text elements draw their own text at their own size (group 46 x scale / 10) in the style's
// font: "AB" after the first dash, "C" after the second.
TEST_F(ComplexLinetype, TextElementsDrawTheirOwnText) {
    linetype(L"TEXTS", {{1}, {0, L"T", 0, 10, L"AB"}, {-1}, {1}, {0, L"T", 0, 5, L"C"}, {-1}});
    std::vector<RecordedCall> want{line(0, 0, 0.5, 0, 1)};
    for (double x : {0.5, 4.5}) {
        want.push_back(line(x, 0, x + 1, 0, 1));
        append(want, shapes("shxtext", 0, {'A', 'B'}, {x + 1, 0}, 1, 1));
        want.push_back(line(x + 2, 0, x + 3, 0, 1));
        append(want, shapes("shxtext", 0, {'C'}, {x + 3, 0}, 0.5, 1));
    }
    want.push_back(line(8.5, 0, 9, 0, 1));
    g_recorded.clear();
    EXPECT_EQ(draw({0, 0}, {9, 0}), 0);
    ExpectSameCalls(g_recorded, want);
}

// A shape style whose font cannot be opened fails before anything is drawn; a primitive the
// engine refuses fails the segment at once.
TEST_F(ComplexLinetype, FailuresEndTheSegment) {
    linetype(L"LOSTFONT", {{2}, {0, L"LOST", 3}, {-1}});
    g_recorded.clear();
    EXPECT_EQ(draw({0, 0}, {10, 0}), 2);
    EXPECT_TRUE(g_recorded.empty());

    linetype(L"REFUSED", {{2}, {0, L"SHAPES", 3}, {-1}});
    g_recorded.clear();
    g_refuseCall = 1; // the first dash
    EXPECT_EQ(draw({0, 0}, {10, 0}), 2);
    EXPECT_EQ(g_recorded.size(), 2u);
}

} // namespace
