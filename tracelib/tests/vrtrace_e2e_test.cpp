/*
 * vrtrace_e2e_test.cpp - drawn pictures through the whole road to an analysed trace: object
 * grabbing, frames, distance, centre location, connection, thinning, the tracer (each of its
 * stages checked by the walker) and the analyser, on strokes drawn with the picture library, on
 * the benchmarks' A0 drawing and under failing allocations.
 *
 * The A0 drawing is traced whole in the optimised build and as a 2600 x 3700 corner under the
 * sanitizers; ZELRAST_FULL_A0=1 traces the whole page there too.
 */
#include <cstdlib>

#include "a0page.h"
#include "rastdraw.h"
#include "tracetest.h"

namespace {

class VrTraceDrawnTest : public VrSkelTest {
  protected:
    /* The front end's CAD values: nothing small, a line limit of 64 pixels. */
    vrRecogParam param() {
        vrRecogParam p{};
        p.maxLineWidth = 64;
        return p;
    }
};

/* What every analysed chain must satisfy: a type of 0, 1 or 2 and no other flag; no marks in
 * junction material; a chain that starts with junction material switches to line somewhere. */
testing::AssertionResult analysedWell(const VrTrace* t) {
    for (const VrTraceChain* c = t->chains; c; c = c->next) {
        int type = vrTraceChainType(c);
        if (type > 2 || (c->flags & ~VR_TRACE_TYPE_MASK))
            return testing::AssertionFailure() << "flags " << c->flags;
        std::vector<VrTraceEntry> e = trace::entriesOf(c);
        if (e[0].code != VR_TRACE_START_CODE) return testing::AssertionFailure() << "start code";
        int breaks = 0, junctions = 0;
        for (size_t k = 0; k < e.size(); k++) {
            breaks += k > 0 && (e[k].code & VR_TRACE_MARK);
            junctions += (e[k].width & VR_TRACE_MARK) != 0;
        }
        if (type == 0 && breaks + junctions > 0)
            return testing::AssertionFailure() << "marks on junction material";
        if (type == 1 && breaks == 0)
            return testing::AssertionFailure() << "junction first without a break";
    }
    return testing::AssertionSuccess();
}

/* The object's skeleton traced (each stage checked) and analysed. */
VrTrace* analysed(const VrGrabbedObject* o, const vrRecogParam& p) {
    VrFrame* f = VrThinning(vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))));
    VrTrace* t = trace::traceChecked(f);
    VrAnalyzer(t, &p);
    EXPECT_TRUE(analysedWell(t));
    return t;
}

/* FNV-1a over everything a later stage reads of a trace: nodes and chains in list order, with
 * every entry and its marks. */
uint64_t hashOf(const VrTrace* t) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](int64_t v) {
        for (int k = 0; k < 8; k++, v >>= 8)
            h = (h ^ static_cast<uint8_t>(v)) * 1099511628211ull;
    };
    for (const VrTraceNode* n = t->nodes; n; n = n->next)
        for (int64_t v : {n->x, n->y, int32_t{n->width}, int32_t{n->chainCount}, int32_t{n->flags}})
            mix(v);
    for (const VrTraceChain* c = t->chains; c; c = c->next) {
        for (int64_t v : {c->start->x, c->start->y, c->end->x, c->end->y, c->steps,
                          c->orthogonalSteps, int32_t{c->flags}})
            mix(v);
        for (const VrTraceEntry& e : trace::entriesOf(c))
            mix(e.code), mix(e.width);
    }
    return h;
}

int breaksOf(const VrTraceChain* c) {
    int n = 0;
    std::vector<VrTraceEntry> e = trace::entriesOf(c);
    for (size_t k = 1; k < e.size(); k++)
        n += (e[k].code & VR_TRACE_MARK) != 0;
    return n;
}

/* One object of each kind of stroke, drawn apart, in the order the grabber starts them (by
 * their top row).  The expectations are what the kind of stroke must give; the hashes pin the
 * whole trace of each, made once from dumps that were read through by hand: the straight line
 * one chain of width 30 (a five-pixel stroke), the plus four chains at a node of width 42 each
 * broken at 30 units from it, the thick bar's ends and the T junction junction material, the
 * disc a junction-first chain broken where the width falls to the line's. */
TEST_F(VrTraceDrawnTest, DrawnStrokes) {
    refmodel::PicturePtr picture = refmodel::whitePicture(700, 900);
    TPicture* p = picture.get();
    ASSERT_TRUE(DrawFatLineTPicture(p, 20, 20, 220, 20, 5, 1));     /* straight line */
    ASSERT_TRUE(DrawFatLineTPicture(p, 600, 20, 600, 220, 5, 1));   /* plus */
    ASSERT_TRUE(DrawFatLineTPicture(p, 500, 120, 700, 120, 5, 1));  /* plus */
    ASSERT_TRUE(DrawCircleTPicture(p, 400, 120, 60, 4, 1));         /* ring */
    ASSERT_TRUE(DrawFatLineTPicture(p, 20, 80, 200, 160, 3, 1));    /* slanted line */
    ASSERT_TRUE(DrawFatLineTPicture(p, 50, 300, 300, 300, 12, 1));  /* thick bar ... */
    ASSERT_TRUE(DrawFatLineTPicture(p, 175, 300, 175, 450, 3, 1));  /* ... with a thin T */
    ASSERT_TRUE(DrawFilledCircleTPicture(p, 500, 400, 15, 1));      /* disc ... */
    ASSERT_TRUE(DrawFatLineTPicture(p, 500, 400, 650, 400, 3, 1));  /* ... with a line */
    ASSERT_TRUE(DrawArcTPicture(p, 700, 500, 100, 3, 0.3, 2.0, 1)); /* arc */
    VrGrabSet* set = VrObjectGrabberFromPicture(p);
    ASSERT_TRUE(set);
    vrRecogParam prm = param();
    struct Expected {
        const char* name;
        int chains;
        std::vector<int> types;  /* in list order */
        std::vector<int> breaks; /* per chain */
        uint64_t hash;
    } expected[] = {
        {"straight line", 1, {2}, {0}, 0xc4d21eda44d0d617ull},
        {"plus", 4, {2, 2, 1, 1}, {1, 1, 1, 1}, 0x44dcc8d0bc120d87ull},
        {"ring", 1, {2}, {0}, 0x0539ddbac1a5df5full},
        {"slanted line", 1, {2}, {0}, 0xc16e5de17afb0680ull},
        {"thick bar with a thin T", 3, {1, 1, 1}, {2, 2, 1}, 0xe3d0b0e3adadd79aull},
        {"disc with a line", 1, {1}, {1}, 0xa82000769110815bull},
        {"arc", 1, {2}, {0}, 0x157ecb61c8ab9e8aull},
    };
    ASSERT_EQ(set->count, 7);
    const VrGrabbedObject* o = set->objects;
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.name);
        VrTrace* t = analysed(o, prm);
        o = o->next;
        ASSERT_EQ(trace::chainCount(t), x.chains);
        std::vector<int> types, breaks;
        for (const VrTraceChain* c = t->chains; c; c = c->next)
            types.push_back(vrTraceChainType(c)), breaks.push_back(breaksOf(c));
        EXPECT_EQ(types, x.types);
        EXPECT_EQ(breaks, x.breaks);
        EXPECT_EQ(hashOf(t), x.hash);
        if (std::string(x.name) == "ring") {
            EXPECT_EQ(t->chains->start, t->chains->end);
        }
    }
}

/* Every object of the A0 drawing: the walker after each tracer stage, the analyser's rules. */
TEST_F(VrTraceDrawnTest, TheA0DrawingTracesCleanly) {
#ifdef ZELRAST_SANITIZED
    bool full = std::getenv("ZELRAST_FULL_A0") != nullptr;
#else
    bool full = true;
#endif
    PackedPage page = full ? makeA0Page(1) : makeA0Page(1, 2600, 3700);
    VrGrabSet* set = skel::grabPage(page);
    ASSERT_TRUE(set);
    ZEL_saveOGMMPool(1); /* the grab stays; each object's work goes back after it */
    vrRecogParam prm = param();
    long chains = 0;
    for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
        SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
        chains += trace::chainCount(analysed(o, prm));
        ZEL_releaseOGMMPool(0);
        if (HasFailure()) break;
    }
    EXPECT_GT(set->count, 100);
    EXPECT_GT(chains, 10 * set->count);
    ZEL_releaseOGMMPool(1);
}

TEST_F(VrTraceDrawnTest, EveryOutOfMemoryIsReportedAndLeavesNothing) {
    skel::Bitmap b = skel::randomBlobs(120, 300, 11, 80);
    b.fillRect(0, 60, 299, 62, 1);
    vrRecogParam prm = param();
    failEveryAllocation(
        [&] {
            VrGrabSet* set = skel::grabBitmap(b);
            for (const VrGrabbedObject* o = set->objects; o; o = o->next)
                VrAnalyzer(VrTracer(VrThinning(
                               vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))))),
                           &prm);
        },
        {"VrObjectGrabber - Insufficient memory", "VrRaster - Insufficient memory",
         "VrFrameCreator - Insufficient memory", "VrDistTransform - Insufficient memory",
         "VrCenterLocate - Insufficient memory", "vrCenterLocate - Insufficient memory",
         "vrConnect - Insufficient memory", "VrThinning - Insufficient memory",
         "VrTracer - Insufficient memory", "VrAnalyzer - Insufficient memory"});
    for (const char* m : {"VrTracer - Insufficient memory", "VrAnalyzer - Insufficient memory"})
        EXPECT_TRUE(failedWith.count(m)) << "never failed with " << m;
}

} // namespace
