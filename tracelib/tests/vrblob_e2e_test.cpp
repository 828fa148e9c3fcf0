/*
 * vrblob_e2e_test.cpp - junctions and solid spots drawn by an analytic rule through the whole
 * road to the CAD vectoriser's blob stage: T and X junctions, a filled square, a filled disc,
 * an arrow-like triangle at a line's end and a stroke wider than the line limit.  Every object
 * must satisfy the database checker.
 */
#include "cadtest.h"
#include "vrblob.h"

namespace {

using namespace cad;

class VrBlobDrawnTest : public VrCadFixture {
  protected:
    View vectorise(const Bitmap& b, const vrRecogParam& p = cadParam()) {
        VrGrabSet* set = skel::grabBitmap(b);
        EXPECT_TRUE(set && set->count == 1);
        if (!set || set->count != 1) return View{};
        VrRecord* o = vrCadVectorizer(analysedTrace(set->objects, p), &p);
        made.push_back(o);
        EXPECT_EQ(checkObject(o), "");
        return viewOf(o);
    }
};

/* The blob with the most references. */
const VrRecord* busiest(const View& v) {
    const VrRecord* best = nullptr;
    for (const VrRecord* b : v.of(VR_BLOB))
        if (!best || b->junction.count > best->junction.count) best = b;
    return best;
}

std::function<double(double, double)> segments(std::vector<std::pair<P, P>> s) {
    return [s](double x, double y) {
        double best = 1e300;
        for (auto& [a, b] : s)
            best = std::fmin(best, distToSegment(x, y, a, b));
        return best;
    };
}

/* Strokes of 5 pixels meeting at (40, 20) and (40, 40): one blob there, holding every piece. */
TEST_F(VrBlobDrawnTest, JunctionsBecomeOneBlob) {
    struct Case {
        const char* name;
        std::vector<std::pair<P, P>> strokes;
        P crossing;
        int32_t pieces;
    } cases[] = {
        {"T", {{{10, 20}, {70, 20}}, {{40, 20}, {40, 75}}}, {40, 20}, 3},
        {"X", {{{10, 10}, {70, 70}}, {{10, 70}, {70, 10}}}, {40, 40}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v = vectorise(draw(90, 90, 5, segments(c.strokes)));
        const VrRecord* b = busiest(v);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->junction.count, c.pieces) << describe(v);
        EXPECT_LE(std::hypot(b->junction.cx - c.crossing.x, b->junction.cy - c.crossing.y), 1.0);
        EXPECT_EQ(b->junction.attrs, nullptr) << "a meeting of thin lines is not filled";
        EXPECT_EQ(v.pieces(), static_cast<size_t>(c.pieces));
        for (int32_t p = 0; p < c.pieces; p++) {
            const VrRecord* r = V_Get_topo_ref(b, p);
            EXPECT_TRUE(r->line.start == b || r->line.end == b);
        }
    }
}

/* A filled square of side 40 (pixels 20..59): a polygon whose vertices lie within a pixel of
 * the square's border, with a vertex within a pixel of each corner pixel. */
TEST_F(VrBlobDrawnTest, AFilledSquareBecomesAPolygon) {
    View v = vectorise(draw(80, 80, 0, [](double x, double y) {
        return x >= 20 && x < 60 && y >= 20 && y < 60 ? 0.0 : 1.0;
    }));
    ASSERT_EQ(v.of(VR_BLOB).size(), 1u) << describe(v);
    const VrRecord* b = v.of(VR_BLOB)[0];
    EXPECT_EQ(v.pieces(), 0u);
    ASSERT_TRUE(b->junction.attrs);
    const VrBlobAttr* a = b->junction.attrs;
    EXPECT_EQ(a->next, nullptr);
    ASSERT_EQ(a->attrClass, VR_ATTR_POLYGON);
    const uint16_t* xy = vrAttrValues(a);
    EXPECT_EQ(xy[2 * a->count], VR_ATTR_END_X);
    for (int k = 0; k < a->count; k++) {
        int x = xy[2 * k], y = xy[2 * k + 1];
        double border = std::fmin(std::fmin(std::abs(x - 20), std::abs(x - 59)),
                                  std::fmin(std::abs(y - 20), std::abs(y - 59)));
        EXPECT_LE(border, 1) << x << "," << y;
        EXPECT_TRUE(x >= 19 && x <= 60 && y >= 19 && y <= 60) << x << "," << y;
    }
    for (P corner : {P{20, 20}, P{59, 20}, P{20, 59}, P{59, 59}}) {
        double nearest = 1e9;
        for (int k = 0; k < a->count; k++)
            nearest =
                std::fmin(nearest, std::hypot(xy[2 * k] - corner.x, xy[2 * k + 1] - corner.y));
        EXPECT_LE(nearest, 1.5) << corner.x << "," << corner.y;
    }
    EXPECT_GE(b->weight, 1500) << "nearly the square's 1600 pixels";
    EXPECT_LE(b->weight, 1600);
}

/* A filled disc of radius 12 about (40, 40): a disc record, centre and radius within a pixel. */
TEST_F(VrBlobDrawnTest, AFilledDiscBecomesADisc) {
    View v = vectorise(draw(80, 80, 0, [](double x, double y) {
        return std::hypot(x - 40, y - 40) <= 12 ? 0.0 : 1.0;
    }));
    ASSERT_EQ(v.of(VR_BLOB).size(), 1u) << describe(v);
    const VrBlobAttr* a = v.of(VR_BLOB)[0]->junction.attrs;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->next, nullptr);
    ASSERT_EQ(a->attrClass, VR_ATTR_DISC);
    const uint16_t* d = vrAttrValues(a);
    EXPECT_LE(std::hypot(d[0] - 40, d[1] - 40), 1.0);
    EXPECT_LE(std::abs(d[2] - 12), 1);
}

/* A triangle 28 pixels long at the end of a 3-pixel line: a blob at the line's end with an
 * outline covering the triangle. */
TEST_F(VrBlobDrawnTest, AnArrowHeadAtALineEndIsFilled) {
    View v = vectorise(draw(90, 100, 3, [](double x, double y) {
        bool inside = x >= 60 && x <= 88 && std::fabs(y - 40) <= (88 - x) * 8 / 28;
        return inside ? 0.0 : distToSegment(x, y, {10, 40}, {62, 40});
    }));
    const VrRecord* line = nullptr;
    for (const VrRecord* r : v.of(VR_INTVEC))
        if (!line || r->weight > line->weight) line = r;
    ASSERT_TRUE(line) << describe(v);
    const VrRecord* head =
        line->line.pix.x1 > line->line.pix.x2 ? line->line.start : line->line.end;
    ASSERT_EQ(vrType(head), VR_BLOB);
    ASSERT_TRUE(head->junction.attrs) << describe(v);
    EXPECT_GT(head->weight, 150) << "about the triangle's 230 pixels";
    const VrBlobAttr* a = head->junction.attrs;
    ASSERT_TRUE(a->attrClass == VR_ATTR_POLYGON || a->attrClass == VR_ATTR_END_POLYGON);
    int xmin = 65535, xmax = 0;
    for (int k = 0; k < a->count; k++)
        xmin = std::min<int>(xmin, vrAttrValues(a)[2 * k]),
        xmax = std::max<int>(xmax, vrAttrValues(a)[2 * k]);
    EXPECT_LE(xmin, 62);
    EXPECT_GE(xmax, 76);
}

/* A stroke 14 pixels wide against a line limit of 8: blob material with an outline, no line. */
TEST_F(VrBlobDrawnTest, AStrokeWiderThanTheLimitIsASpot) {
    vrRecogParam narrow = cadParam();
    narrow.maxLineWidth = 8;
    View v = vectorise(draw(60, 90, 14, polyline({{10, 30}, {80, 30}})), narrow);
    EXPECT_EQ(v.pieces(), 0u) << describe(v);
    ASSERT_EQ(v.of(VR_BLOB).size(), 1u);
    const VrBlobAttr* a = v.of(VR_BLOB)[0]->junction.attrs;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->attrClass, VR_ATTR_POLYGON);
}

/* Out of memory at every allocation of drawn spots: one report, nothing left. */
TEST_F(VrBlobDrawnTest, EveryOutOfMemoryLeavesNothing) {
    std::vector<Bitmap> shapes = {
        draw(40, 40, 0,
             [](double x, double y) { return x >= 10 && x < 30 && y >= 10 && y < 24 ? 0.0 : 1.0; }),
        draw(40, 40, 3,
             [](double x, double y) {
                 bool inside = x >= 20 && x <= 34 && std::fabs(y - 20) <= (34 - x) * 5 / 14;
                 return inside ? 0.0 : distToSegment(x, y, {4, 20}, {22, 20});
             }),
    };
    for (size_t s = 0; s < shapes.size(); s++) {
        SCOPED_TRACE(testing::Message() << "shape " << s);
        vrRecogParam p = cadParam();
        sweepVectoriser(
            [&] {
                VrGrabSet* set = skel::grabBitmap(shapes[s]);
                return std::vector<VrTrace*>{analysedTrace(set->objects, p)};
            },
            p);
    }
}

} // namespace
