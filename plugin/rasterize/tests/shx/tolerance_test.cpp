/*
 * tolerance_test.cpp - tolerance frames against the engine calls they cause: the cells of a
 * row worked out by hand from the layout rules, row heights and placement, the sizes from the
 * dimension style and the extended data, the choice of text style, and the failures.
 *
 * Drawing units are pixels and the picture is in inches (u = 1).  The project's test font
 * strokes its characters on an 8-unit advance with "above" 8, so a character of height h
 * advances by h.
 */
#include "shxtest.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxtext.h"
#include "rasterize/tolerance.h"
#include "rasterize/tolsymbols.h"
#include "zced.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

using Call = RecordedCall;

// A line call of width 1.
Call line(double x1, double y1, double x2, double y2) {
    return {REDIT_LINE, {x1, y1, x2, y2, 1}};
}

// The four lines of a row's box, lower left corner p, lower right corner e, height r.
std::vector<Call> box(GeoPoint p, GeoPoint e, double r) {
    return {line(e.x, e.y, e.x, e.y + r), line(p.x, p.y, e.x, e.y),
            line(e.x, e.y + r, p.x, p.y + r), line(p.x, p.y, p.x, p.y + r)};
}

constexpr double kX = 100, kY = 200;
const DashPattern kSolid{0, 0, nullptr};

class ToleranceFrame : public RecordingShxTest {
  protected:
    void SetUp() override {
        RecordingShxTest::SetUp();
        AddTextStyle(L"T", L"shxtext.shx");
        AddTextStyle(L"Missing", L"nosuchfont.shx");
        ASSERT_EQ(zcdbRegApp(L"ZELTEST"), RTNORM);
    }
    static void setStandardFont(const wchar_t* file) {
        ZcDbTextStyleTableRecord* standard = nullptr;
        ASSERT_EQ(zcdbOpenObject(standard, TextStyleId(L"Standard"), ZcDb::kForWrite), Zcad::eOk);
        standard->setFileName(file);
        standard->close();
    }
    // A dimension style of text height h and gap g whose text style (group 340) is `style`.
    static void addDimStyle(const wchar_t* name, double h, double g, const wchar_t* style) {
        ZcDbDimStyleTable* table = nullptr;
        ASSERT_EQ(zcdbHostApplicationServices()->workingDatabase()->getDimStyleTable(
                      table, ZcDb::kForWrite),
                  Zcad::eOk);
        auto* record = new ZcDbDimStyleTableRecord;
        record->setName(name);
        record->setDimtxt(h);
        record->setDimgap(g);
        if (style) record->setDimtxsty(TextStyleId(style));
        ASSERT_EQ(table->add(record), Zcad::eOk);
        record->close();
        table->close();
    }
    // A TOLERANCE entity of that dimension style; xdata (after the application's name) may be
    // null.  Returns its name.
    static void makeTolerance(const wchar_t* text, const wchar_t* dimStyle, resbuf* xdata,
                              zds_name out) {
        const zds_point at{kX, kY, 0}, direction{1, 0, 0};
        resbuf* list = zcutBuildList(RTDXF0, L"TOLERANCE", 3, dimStyle, 10, at, 1, text, 11,
                                     direction, RTNONE);
        if (xdata) {
            resbuf* tail = list;
            while (tail->rbnext)
                tail = tail->rbnext;
            tail->rbnext = zcutBuildList(-3, 1001, L"ZELTEST", RTNONE);
            tail->rbnext->rbnext->rbnext = xdata;
        }
        ASSERT_EQ(zcdbEntMake(list), RTNORM);
        zcutRelRb(list);
        ASSERT_EQ(zcdbEntLast(out), RTNORM);
    }
    // The overrides of height h and gap g.
    static resbuf* overrides(double h, double g) {
        return zcutBuildList(1000, L"DSTYLE", 1070, 140, 1040, h, 1070, 147, 1040, g, RTNONE);
    }
    // A string of the test font at (x, y), height h, without its bars.
    static std::vector<Call> text(const char* s, double x, double y, double h) {
        return callsOf([&] {
            TextPlacement p{};
            p.x = x, p.y = y, p.widthFactor = 1, p.height = h;
            EXPECT_EQ(DrawShxString(s, "shxtext", "", &p, 0, nullptr, 1.0), 0);
        });
    }
    static void append(std::vector<Call>& to, const std::vector<Call>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
};

// Symbol | value | datum: the symbol, a separator, two characters, a separator and a letter in
// one box.  The style's height 0.18 is overridden to 18 (s = 100) and its gap to 4, so the row
// is 0.18 x 100 + 8 = 26 high, centred on the start point.
TEST_F(ToleranceFrame, SymbolValueAndDatumMakeThreeCellsInOneBox) {
    addDimStyle(L"D", 0.18, 0.09, L"T");
    zds_name entity;
    makeTolerance(L"{\\Fgdt;j}%%v12%%vA", L"D", overrides(18, 4), entity);
    GeoPoint point{kX, kY};
    ASSERT_EQ(RasterizeTolerance(entity, L"D", L"{\\Fgdt;j}%%v12%%vA", &kSolid, &kSolid, &point,
                                 1.0, nullptr),
              0);
    const std::vector<Call> got = g_recorded;

    const double r = 26, bottom = kY - 13, raised = bottom + 13 - 9;
    std::vector<Call> want = callsOf([&] {
        GeoPoint corner{104, bottom};
        double width = 0;
        EXPECT_EQ(DrawStrokeSymbol('j', &corner, 4, r, &width, 100, &kSolid, 1.0, nullptr), 1);
        EXPECT_NEAR(width, 27, 1e-12);
    });
    want.push_back(line(135, bottom, 135, bottom + r)); // after a symbol: one gap
    append(want, text("12", 139, raised, 18));
    want.push_back(line(173.6, bottom, 173.6, bottom + r)); // after a character: g - 0.3 h
    append(want, text("A", 177.6, raised, 18));
    append(want, box({kX, bottom}, {194.2, bottom}, r));
    ExpectSameCalls(got, want);
    EXPECT_EQ(point.x, kX);
    EXPECT_EQ(point.y, bottom);
}

// Row heights: h + 2g without a symbol, 0.18 u s + 2g with one; the first row is centred on
// the start point and each later row lies directly below.  Sizes come from the dimension style
// (H = h, s = 1) or its overrides; a picture in millimetres has the defaults 1.251 and 2.502.
TEST_F(ToleranceFrame, RowHeightsAndPlacement) {
    addDimStyle(L"D", 20, 3, L"T");
    addDimStyle(L"Small", 0.36, 0.09, L"T");
    setStandardFont(L"shxtext.shx"); // for the frames of no dimension style
    struct Case {
        const char* name;
        int units;
        const wchar_t* dimStyle;
        bool override; // h 18, g 4 in the extended data
        const wchar_t* text;
        std::vector<double> heights; // of each row, top first
    } cases[] = {
        {"characters", 1, L"D", false, L"12", {26}},
        {"symbol at s = 1", 1, L"D", false, L"{\\Fgdt;u}", {0.18 + 6}},
        {"symbol, style at s = 1", 1, L"Small", false, L"{\\Fgdt;u}", {0.18 + 0.18}},
        {"overridden: s = 50", 1, L"Small", true, L"{\\Fgdt;u}1", {9 + 8}},
        {"two rows", 1, L"D", false, L"1\n{\\Fgdt;u}", {26, 6.18}},
        {"CR LF is one line end", 1, L"D", false, L"1\r\n2", {26, 26}},
        {"empty middle row", 1, L"D", false, L"1\n\n2", {26, 26, 26}},
        {"trailing line end", 1, L"D", false, L"1\n", {26}},
        {"millimetre defaults", 2, L"", false, L"1", {5.004}},
        {"millimetre symbol", 2, L"", false, L"{\\Fgdt;u}", {5.004}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame().curImage->units = c.units;
        zds_name entity;
        makeTolerance(c.text, c.dimStyle, c.override ? overrides(18, 4) : nullptr, entity);
        GeoPoint point{kX, kY};
        g_recorded.clear();
        ASSERT_EQ(
            RasterizeTolerance(entity, c.dimStyle, c.text, &kSolid, &kSolid, &point, 1.0, nullptr),
            0);
        // A row's box ends with its right side, bottom, top and left side: the left side runs
        // up from the corner over the range of the right side, from the bottom's height.
        std::vector<const Call*> lefts;
        for (size_t i = 3; i < g_recorded.size(); ++i) {
            const Call &left = g_recorded[i], &bottom = g_recorded[i - 2],
                       &right = g_recorded[i - 3];
            if (left.code == REDIT_LINE && bottom.code == REDIT_LINE && right.code == REDIT_LINE &&
                left.v[0] == kX && left.v[2] == kX && bottom.v[1] == left.v[1] &&
                bottom.v[3] == left.v[1] && right.v[1] == left.v[1] && right.v[3] == left.v[3])
                lefts.push_back(&left);
        }
        ASSERT_EQ(lefts.size(), c.heights.size());
        double top = kY + c.heights[0] / 2;
        for (size_t row = 0; row < lefts.size(); ++row) {
            EXPECT_NEAR(lefts[row]->v[3], top, 1e-9) << "row " << row;
            EXPECT_NEAR(lefts[row]->v[3] - lefts[row]->v[1], c.heights[row], 1e-9) << "row " << row;
            top -= c.heights[row];
        }
        EXPECT_NEAR(point.y, top, 1e-9);
    }
}

// The characters' fonts come from the style the extended data selects, else the dimension
// style's text style, else the default style; a handle of no object selects none.  A style
// whose font does not open fails the entity.
TEST_F(ToleranceFrame, CharacterStyleChoice) {
    addDimStyle(L"ToGood", 8, 2, L"T");
    addDimStyle(L"ToMissing", 8, 2, L"Missing");
    addDimStyle(L"ToNone", 8, 2, nullptr);
    wchar_t good[20], missing[20];
    TextStyleId(L"T").handle().getIntoAsciiBuffer(good, 20);
    TextStyleId(L"Missing").handle().getIntoAsciiBuffer(missing, 20);
    auto select = [](const wchar_t* handle) {
        return zcutBuildList(1000, L"DSTYLE", 1070, 340, 1005, handle, RTNONE);
    };
    struct Case {
        const char* name;
        const wchar_t* dimStyle;
        const wchar_t* handle;   // selected by the extended data, or null
        const wchar_t* standard; // the default style's font
        int result;
    } cases[] = {
        {"extended data first", L"ToMissing", good, L"", 0},
        {"extended data to a missing font", L"ToGood", missing, L"shxtext.shx", 2},
        {"unknown handle selects none", L"ToMissing", L"FFFFF", L"shxtext.shx", 2},
        {"dimension style's", L"ToGood", nullptr, L"", 0},
        {"default style", L"ToNone", nullptr, L"shxtext.shx", 0},
        {"default style without font", L"ToNone", nullptr, L"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStandardFont(c.standard);
        zds_name entity;
        makeTolerance(L"AB", c.dimStyle, c.handle ? select(c.handle) : nullptr, entity);
        GeoPoint point{kX, kY};
        g_recorded.clear();
        EXPECT_EQ(
            RasterizeTolerance(entity, c.dimStyle, L"AB", &kSolid, &kSolid, &point, 1.0, nullptr),
            c.result);
        if (c.result == 0) {
            // Characters of height 8 two gaps right of the corner, centred in the 12-high row,
            // then the box.
            std::vector<Call> got = g_recorded;
            std::vector<Call> want = text("AB", kX + 2, kY - 4, 8);
            ASSERT_EQ(got.size(), want.size() + 4);
            got.resize(want.size());
            ExpectSameCalls(got, want);
        }
    }
}

// Failures: an unknown symbol letter (or a marker at the end of the text) fails the entity
// before its row draws anything, after the rows above it; a separator after an empty cell only
// is skipped; a primitive that fails ends the frame with 2.
TEST_F(ToleranceFrame, FailuresAndSkippedSeparators) {
    addDimStyle(L"D", 20, 3, L"T");
    struct Case {
        const wchar_t* text;
        int result;
        size_t calls; // engine calls made
    } cases[] = {
        {L"{\\Fgdt;Z}", 2, 0},
        {L"{\\Fgdt;", 2, 0},
        {L"1\n{\\Fgdt;Z}1", 2, text("1", 0, 0, 20).size() + 4},
        {L"%%v%%v", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        zds_name entity;
        makeTolerance(c.text, L"D", nullptr, entity);
        GeoPoint point{kX, kY};
        g_recorded.clear();
        EXPECT_EQ(RasterizeTolerance(entity, L"D", c.text, &kSolid, &kSolid, &point, 1.0, nullptr),
                  c.result);
        EXPECT_EQ(g_recorded.size(), c.calls);
    }
    // Separators after empty cells: the box alone, of width 0 (in by g, back by g).
    EXPECT_NEAR(g_recorded[1].v[2] - g_recorded[1].v[0], 0, 1e-12);

    zds_name entity;
    makeTolerance(L"{\\Fgdt;j}", L"D", nullptr, entity);
    g_refuseCall = 0; // the symbol's circle
    GeoPoint point{kX, kY};
    g_recorded.clear();
    EXPECT_EQ(
        RasterizeTolerance(entity, L"D", L"{\\Fgdt;j}", &kSolid, &kSolid, &point, 1.0, nullptr), 2);
    ASSERT_EQ(g_recorded.size(), 1u); // no box after a failed cell
}

} // namespace
