/*
 * cadtest.h - fixtures for the CAD vectoriser's tests.
 *
 * Shapes are drawn by an analytic rule, never by the picture library: a pixel is ink when its
 * centre (x, y) lies within w / 2 of the shape.  A drawn object goes the whole road (grabbing,
 * frame, distance, centre, connection, thinning, tracer, analyser) into vrCadVectorizer; the
 * object lands in a database of its own, which the checker must accept.  Records are read
 * into plain views for the expectations.
 */
#ifndef ZELRAST_TRACELIB_TESTS_CADTEST_H
#define ZELRAST_TRACELIB_TESTS_CADTEST_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "skeltest.h"
#include "vrcadvtr.h"
#include "vrdbutil.h"
#include "vrdebug.h"
#include "vrtrace.h"

namespace cad {

using refmodel::Bitmap;
constexpr double pi = 3.14159265358979323846;

struct P {
    double x, y;
};

inline double distToSegment(double px, double py, P a, P b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

/* The angle of (dx, dy) in [0, 2 pi), rows growing downwards as in the picture. */
inline double angleOf(double dx, double dy) {
    double a = std::atan2(dy, dx);
    return a < 0 ? a + 2 * pi : a;
}

/* The arc about c of radius r from picture angle a0 through growing angles to a0 + sweep. */
struct Arc {
    P c;
    double r, a0, sweep;
    P at(double a) const { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }
    double dist(double px, double py) const {
        double t = angleOf(px - c.x, py - c.y) - a0;
        while (t < 0)
            t += 2 * pi;
        if (t <= sweep) return std::fabs(std::hypot(px - c.x, py - c.y) - r);
        P s = at(a0), e = at(a0 + sweep);
        return std::fmin(std::hypot(px - s.x, py - s.y), std::hypot(px - e.x, py - e.y));
    }
};

/* A bitmap of rows x columns with the ink of a distance function at width w. */
inline Bitmap draw(int rows, int columns, double w,
                   const std::function<double(double, double)>& d) {
    Bitmap b(rows, columns);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            if (d(x, y) <= w / 2 + 1e-9) b.set(x, y, 1);
    return b;
}

inline std::function<double(double, double)> polyline(std::vector<P> pts) {
    return [pts](double x, double y) {
        double best = 1e300;
        for (size_t i = 0; i + 1 < pts.size(); i++)
            best = std::fmin(best, distToSegment(x, y, pts[i], pts[i + 1]));
        return best;
    };
}

inline std::function<double(double, double)> arcShape(Arc a) {
    return [a](double x, double y) { return a.dist(x, y); };
}

inline std::function<double(double, double)> ringShape(P c, double r) {
    return [c, r](double x, double y) { return std::fabs(std::hypot(x - c.x, y - c.y) - r); };
}

/* The front end's CAD values: nothing small, a line limit of 64 pixels. */
inline vrRecogParam cadParam() {
    vrRecogParam p{};
    p.kind = VR_KIND_CAD;
    p.maxLineWidth = 64;
    return p;
}

/* The analysed trace of an object. */
inline VrTrace* analysedTrace(const VrGrabbedObject* o, const vrRecogParam& p) {
    return VrAnalyzer(
        VrTracer(VrThinning(vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))))), &p);
}

/* What an object holds, list by list in list order. */
struct View {
    std::vector<VrRecord*> lists[VR_LIST_COUNT];
    const std::vector<VrRecord*>& of(int32_t type) const { return lists[type]; }
    size_t pieces() const {
        return lists[VR_INTVEC].size() + lists[VR_FLATARC].size() + lists[VR_ARC].size() +
               lists[VR_CIRCLE].size();
    }
};

inline View viewOf(const VrRecord* object) {
    View v;
    for (int32_t t = 0; t < VR_LIST_COUNT; t++)
        for (VrRecord* r = object->object.lists[t]; r; r = r->next)
            v.lists[t].push_back(r);
    return v;
}

/* Frees an object that stands in no database, with its records. */
inline void freeObject(VrRecord* object) {
    for (VrRecord* head : object->object.lists)
        for (VrRecord* r = head; r;) {
            VrRecord* next = r->next;
            V_Free_record(r);
            r = next;
        }
    V_Free_record(object);
}

/* The checker's verdict on an object as the only object of a database, with its messages. */
inline std::string checkObject(VrRecord* object) {
    static std::string text;
    text.clear();
    VrDebugOutputFunc previous = vrSetDebugOutput([](const char* t) { text += t; });
    VrDatabaseScope scope;
    vrEnterObject(object, &scope);
    int32_t ok = DBG_vr_data_consistent(VR_CHECK_STAGE_POSTPASS);
    vrLeaveDatabase(nullptr, &scope);
    vrSetDebugOutput(previous);
    if (!ok && text.empty()) text = "inconsistent without a message";
    return text;
}

/* Uses up the pool's current chunk, so that the next chunk allocation needs a new chunk. */
inline void exhaustChunk() {
    if (!vrState.pool.next) ZEL_mallocOGMM(8);
    uint32_t room = static_cast<uint32_t>(vrState.pool.end - vrState.pool.next);
    if (room) ZEL_mallocOGMM(room);
}

/* Vectorises the traces make() builds (from scratch each time) once to count the allocations,
 * then again with each allocation failing and every one after it; all of that twice, with the
 * pool's chunk as make() leaves it and used up.  Each failure must be one report of the
 * vectoriser's own message or the partition's, run table's or fill record's that unwinds with the
 * out-of-memory result, every object made must satisfy the checker, and nothing may be added to the
 * pool's heap.  Returns the largest count. */
typedef VrRecord* (*Vectoriser)(VrTrace*, const vrRecogParam*);
inline long sweepVectoriser(const std::function<std::vector<VrTrace*>()>& make,
                            const vrRecogParam& p, Vectoriser vectorise = vrCadVectorizer,
                            const char* own = "vrCadVectorizer - Insufficient memory") {
    long largest = 0;
    ZEL_releaseOGMMPool(0);
    long before = heapLiveBlocks(vrState.pool.heap);
    for (bool exhaust : {false, true}) {
        auto run = [&](long failAt) {
            ZEL_releaseOGMMPool(0);
            std::vector<VrTrace*> traces = make();
            if (exhaust) exhaustChunk();
            vrSeenReports().clear();
            heapResetAllocCount();
            heapFailAfter(failAt, 1);
            int32_t result = vrRunGuarded([&] {
                for (VrTrace* t : traces) {
                    VrRecord* o = vectorise(t, &p);
                    std::string verdict = checkObject(o);
                    freeObject(o);
                    EXPECT_EQ(verdict, "");
                }
                return int32_t{VR_RESULT_OK};
            });
            heapFailAfter(0);
            long count = heapAllocCount();
            ZEL_releaseOGMMPool(0);
            EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), before) << "pool blocks left";
            if (failAt == 0) {
                EXPECT_EQ(result, VR_RESULT_OK);
                return count;
            }
            EXPECT_EQ(result, VR_RESULT_MEMORY);
            EXPECT_EQ(vrSeenReports().size(), 1u);
            if (!vrSeenReports().empty()) {
                const std::string& m = vrSeenReports().back().message;
                EXPECT_TRUE(m == own || m == "PRTITION - Insufficient memory" ||
                            m == "PRTITION2 - Insufficient memory" ||
                            m == "FILLRCG - Insufficient memory")
                    << m;
            }
            return count;
        };
        long total = run(0);
        largest = std::max(largest, total);
        for (long n = 1; n <= total; n++) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total
                                            << (exhaust ? ", chunk used up" : ""));
            run(n);
        }
    }
    return largest;
}

inline std::string describe(const VrRecord* r) {
    char s[200];
    int32_t t = vrType(r);
    if (t == VR_BLOB || t == VR_NODE) {
        std::snprintf(s, sizeof s, "%s (%d,%d) w%d", t == VR_BLOB ? "blob" : "node", r->junction.cx,
                      r->junction.cy, r->width);
    } else if (t == VR_INTVEC) {
        std::snprintf(s, sizeof s, "intvec (%d,%d)-(%d,%d) w%d n%d", r->line.pix.x1, r->line.pix.y1,
                      r->line.pix.x2, r->line.pix.y2, r->width, r->weight);
    } else {
        std::snprintf(s, sizeof s, "type%d (%d,%d)-(%d,%d) c(%d,%d) r%d w%d n%d", t, r->line.pix.x1,
                      r->line.pix.y1, r->line.pix.x2, r->line.pix.y2, r->line.piece.cx,
                      r->line.piece.cy, r->line.piece.radius, r->width, r->weight);
    }
    return s;
}

inline std::string describe(const View& v) {
    std::string out;
    for (int32_t t = 0; t < VR_LIST_COUNT; t++)
        for (const VrRecord* r : v.of(t))
            out += describe(r) + "\n";
    return out;
}

} // namespace cad

/* Keeps the checker on and frees the objects a case made (in no database) at its end. */
class VrCadFixture : public VrSkelTest {
  protected:
    void SetUp() override {
        VrSkelTest::SetUp();
        DBG_vr_keep_consistency_check(1);
    }
    void TearDown() override {
        for (VrRecord* o : made)
            cad::freeObject(o);
        VrSkelTest::TearDown();
    }
    /* The stage's end on a working state; the object must satisfy the checker. */
    VrRecord* finish(VrVectorizerWork* w) {
        VrRecord* o = vrCadVectorizerFinish(w);
        made.push_back(o);
        EXPECT_EQ(cad::checkObject(o), "");
        return o;
    }
    std::vector<VrRecord*> made;
};

#endif
