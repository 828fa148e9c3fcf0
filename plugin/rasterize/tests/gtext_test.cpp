// The geometry of the raster text commands: the 5-degree snap and the angle fold, the MText
// attachment of every TEXT justification, the boxes of TEXT and MTEXT entities, and what
// CGtext reads of a text entity.
#include "rasterfixture.h"
#include "rasterize/gtext.h"

#include "frame/prompts.h"
#include "interact/cadservices.h"
#include "zced.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;

TEST(GtextAngles, SnapAngleTo5DegreesRoundsOnlyNearAStep) {
    struct Case {
        double degrees, expected;
    } const cases[] = {
        {88, 88},   {89, 90},   {91, 90},   {92, 92},   {1, 0},       {3, 3},
        {4, 5},     {0, 0},     {45, 45},   {46.4, 45}, {46.5, 46.5}, {48.5, 48.5},
        {48.7, 50}, {359, 360}, {720, 720}, {-4, -5},   {-1, 0},      {-3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(SnapAngleTo5Degrees(c.degrees * kDegree) / kDegree, c.expected, 1e-9);
    }
    // Under the zero tolerance an angle is 0; what has no step stays what it is.
    EXPECT_EQ(SnapAngleTo5Degrees(5e-9), 0);
    EXPECT_TRUE(std::isnan(SnapAngleTo5Degrees(NAN)));
    EXPECT_EQ(SnapAngleTo5Degrees(INFINITY), INFINITY);
    EXPECT_EQ(SnapAngleTo5Degrees(1e300), 1e300);
}

TEST(GtextAngles, FoldTextAngleGivesTheLinesDirectionInTheFirstQuadrant) {
    struct Case {
        double degrees, expected;
    } const cases[] = {
        {0, 0},    {30, 30},  {90, 90},   {120, 60}, {180, 0},  {200, 20},
        {300, 60}, {-30, 30}, {-200, 20}, {540, 0},  {750, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(FoldTextAngle(c.degrees * kDegree) / kDegree, c.expected, 1e-9);
    }
    EXPECT_EQ(FoldTextAngle(-0.0), 0);
    // Not finite: no direction.  Far out: still folded, and the call ends.
    EXPECT_EQ(FoldTextAngle(NAN), 0);
    EXPECT_EQ(FoldTextAngle(-INFINITY), 0);
    const double far = FoldTextAngle(1e300);
    EXPECT_TRUE(far >= 0 && far <= std::numbers::pi / 2) << far;
}

TEST(GtextAngles, AStepSnappedTo90DegreesIsExactlyARightAngle) {
    // The box rule compares with pi/2 exactly: 89.5 degrees must land on it.
    EXPECT_EQ(SnapAngleTo5Degrees(FoldTextAngle(89.5 * kDegree)), std::numbers::pi / 2);
    EXPECT_EQ(SnapAngleTo5Degrees(FoldTextAngle(269.5 * kDegree)), std::numbers::pi / 2);
}

TEST(GtextAttachment, EveryJustificationHasItsAttachment) {
    // Rows: horizontal mode 0 to 5; columns: vertical mode 0 to 3.
    const int expected[6][4] = {
        {7, 7, 4, 1}, {8, 8, 5, 2}, {9, 9, 6, 3}, {7, 7, 7, 7}, {5, 5, 5, 5}, {7, 7, 7, 7},
    };
    for (int h = 0; h < 6; h++)
        for (int v = 0; v < 4; v++) {
            SCOPED_TRACE(testing::Message() << h << "," << v);
            ZcDbText text;
            ASSERT_EQ(text.setHorizontalMode(h), Zcad::eOk);
            ASSERT_EQ(text.setVerticalMode(v), Zcad::eOk);
            EXPECT_EQ(AttachmentOfTextJustification(&text), expected[h][v]);
        }
}

class GtextBoxes : public RasterTest {
  protected:
    static ZcDbText* makeText(double degrees) {
        auto* text = new ZcDbText(ZcGePoint3d(3, 2, 0), L"ABCDEF");
        text->setHeight(1.5);
        text->setRotation(degrees * kDegree);
        return text;
    }
    static double length(ZelPoint a, ZelPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
};

TEST_F(GtextBoxes, ATextAlongAnAxisTakesItsExtentsRectangle) {
    for (double degrees : {0.0, 89.5, 90.0, 180.0, 271.0}) {
        SCOPED_TRACE(degrees);
        ZcDbText* text = makeText(degrees);
        ZcDbExtents e;
        ASSERT_EQ(text->getGeomExtents(e), Zcad::eOk);
        CGtext g;
        g.m_angle = text->rotation();
        TextBoxCorners(&g, text);
        const ZcGePoint3d lo = e.minPoint(), hi = e.maxPoint();
        EXPECT_TRUE(samePoint(g.m_box[0], {lo.x, lo.y}));
        EXPECT_TRUE(samePoint(g.m_box[1], {hi.x, lo.y}));
        EXPECT_TRUE(samePoint(g.m_box[2], {hi.x, hi.y}));
        EXPECT_TRUE(samePoint(g.m_box[3], {lo.x, hi.y}));
        delete text;
    }
}

TEST_F(GtextBoxes, ATurnedTextGetsABoxAlongItsDirection) {
    ZcDbText* text = makeText(45);
    ZcDbExtents e;
    ASSERT_EQ(text->getGeomExtents(e), Zcad::eOk);
    CGtext g;
    g.m_angle = text->rotation();
    TextBoxCorners(&g, text);
    const ZcGePoint3d lo = e.minPoint(), hi = e.maxPoint();
    const double diagonal = std::hypot(hi.x - lo.x, hi.y - lo.y);
    EXPECT_NEAR(length(g.m_box[0], g.m_box[1]), diagonal, 1e-9);
    EXPECT_NEAR(length(g.m_box[3], g.m_box[2]), diagonal, 1e-9);
    EXPECT_NEAR(length(g.m_box[0], g.m_box[3]), 1.15 * 1.5, 1e-9);
    // Start-bottom to end-bottom runs along the text; the box is centred on the extents.
    EXPECT_NEAR(std::atan2(g.m_box[1].y - g.m_box[0].y, g.m_box[1].x - g.m_box[0].x),
                std::numbers::pi / 4, 1e-9);
    EXPECT_NEAR((g.m_box[0].x + g.m_box[2].x) / 2, (lo.x + hi.x) / 2, 1e-9);
    EXPECT_NEAR((g.m_box[0].y + g.m_box[2].y) / 2, (lo.y + hi.y) / 2, 1e-9);
    // The start-top corner lies to the left of the text's direction.
    const double cross = (g.m_box[1].x - g.m_box[0].x) * (g.m_box[3].y - g.m_box[0].y) -
                         (g.m_box[1].y - g.m_box[0].y) * (g.m_box[3].x - g.m_box[0].x);
    EXPECT_GT(cross, 0);
    delete text;
}

// An MText whose one word is wider than its defined width: the box takes the word's width and
// is moved so that it grows away from the attachment's side.
TEST_F(GtextBoxes, AnMTextBoxGrowsAwayFromItsAttachment) {
    struct Case {
        int attachment;
        double sign; // of the shift along the text
    } const cases[] = {{1, 1}, {4, 1}, {7, 1}, {2, 0}, {5, 0}, {8, 0}, {3, -1}, {6, -1}, {9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachment);
        ZcDbMText m;
        m.setLocation(ZcGePoint3d(4, 3, 0));
        m.setTextHeight(1);
        m.setContents(L"WIDEWORD");
        m.setWidth(2);
        m.setAttachment(c.attachment);
        ZcDbExtents e;
        ASSERT_EQ(m.getGeomExtents(e), Zcad::eOk);
        const double wide = m.actualWidth();
        ASSERT_GT(wide, 2);
        CGtext g;
        MTextBoxCorners(&g, &m);
        const double centre = (e.minPoint().x + e.maxPoint().x) / 2 + c.sign * (wide - 2) / 2;
        const double middle = (e.minPoint().y + e.maxPoint().y) / 2;
        const double h = m.actualHeight();
        EXPECT_TRUE(samePoint(g.m_box[0], {centre - wide / 2, middle - h / 2}));
        EXPECT_TRUE(samePoint(g.m_box[2], {centre + wide / 2, middle + h / 2}));
    }
}

TEST_F(GtextBoxes, DynamicColumnsWidenAnMTextBox) {
    ZcDbMText m;
    m.setTextHeight(1);
    m.setContents(L"A");
    m.setWidth(2);
    m.setAttachment(5);
    ASSERT_EQ(m.setColumnType(2), Zcad::eOk);
    ASSERT_EQ(m.setColumnWidth(7), Zcad::eOk);
    CGtext g;
    MTextBoxCorners(&g, &m);
    EXPECT_NEAR(length(g.m_box[0], g.m_box[1]), 7, 1e-9);
    // Static columns do not.
    ASSERT_EQ(m.setColumnType(1), Zcad::eOk);
    MTextBoxCorners(&g, &m);
    EXPECT_NEAR(length(g.m_box[0], g.m_box[1]), 2, 1e-9);
}

TEST_F(GtextBoxes, BoxToPolygonClosesTheBox) {
    CGtext g;
    const ZelPoint box[4] = {{1, 1}, {4, 2}, {3, 5}, {0, 4}};
    std::copy(box, box + 4, g.m_box);
    GeoPoint vertices[5];
    GeoPolyline polygon{{0, 0, 0, 0}, 0, 0, vertices};
    BoxToPolygon(&g, &polygon);
    ASSERT_EQ(polygon.vertcnt, 5);
    EXPECT_EQ(polygon.closed, 1);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(samePoint(vertices[i], box[i % 4])) << i;
    EXPECT_EQ(polygon.extents.xmin, 0);
    EXPECT_EQ(polygon.extents.ymax, 5);
}

// OpenText reads the placement and kind of a TEXT (attributes included, as kinds of TEXT) and
// an MTEXT; another entity keeps no kind; an id without an object is refused.
TEST_F(GtextBoxes, OpenTextReadsTextsAndMTexts) {
    placeImage();
    auto append = [](ZcDbEntity* e) {
        ZcDbObjectId id;
        EXPECT_EQ(AppendToModelSpace(&id, e), Zcad::eOk);
        e->close();
        return id;
    };
    ZcDbText* text = makeText(30);
    const ZcDbObjectId textId = append(text);
    auto* mtext = new ZcDbMText;
    mtext->setLocation(ZcGePoint3d(5, 6, 0));
    mtext->setTextHeight(2);
    mtext->setContents(L"AB\\PCD");
    mtext->setRotation(0.25);
    const ZcDbObjectId mtextId = append(mtext);
    const ZcDbObjectId attributeId =
        append(new ZcDbAttributeDefinition(ZcGePoint3d(1, 1, 0), L"V", L"TAG", L""));
    const ZcDbObjectId lineId = append(new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(1, 1, 0)));

    CGtext g;
    ASSERT_TRUE(g.OpenText(textId));
    EXPECT_EQ(g.m_kind, GTEXT_KIND_TEXT);
    EXPECT_TRUE(samePoint(g.m_insPnt, {3, 2}));
    EXPECT_DOUBLE_EQ(g.m_angle, 30 * kDegree);
    EXPECT_EQ(g.m_height, 1.5);
    EXPECT_EQ(g.m_mtextId, textId);
    EXPECT_EQ(g.m_bracket, 1);

    ASSERT_TRUE(g.OpenText(mtextId));
    EXPECT_EQ(g.m_kind, GTEXT_KIND_MTEXT);
    EXPECT_TRUE(samePoint(g.m_insPnt, {5, 6}));
    EXPECT_EQ(g.m_angle, 0.25);
    EXPECT_GT(g.m_height, 2); // two lines: the actual height

    ASSERT_TRUE(g.OpenText(attributeId));
    EXPECT_EQ(g.m_kind, GTEXT_KIND_TEXT);

    ASSERT_TRUE(g.OpenText(lineId));
    EXPECT_EQ(g.m_kind, GTEXT_KIND_NONE);
    EXPECT_EQ(g.m_mtextId, lineId);

    host->clearTranscript();
    EXPECT_FALSE(g.OpenText(ZcDbObjectId()));
    EXPECT_NE(transcript().find("Error: Can't open Text objects"), std::string::npos);
}

} // namespace
