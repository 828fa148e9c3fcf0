/*
 * enumerate_test.cpp - the output enumeration on hand-built databases, the composed-segment
 * clean-up, and the object-set entry.
 */
#include "cadtest.h"
#include "r2vsnap.h"
#include "vrblob.h"
#include "vrdbtest.h"
#include "vftest.h"

namespace {

// Feeds the CAD output enumeration with hand-linked records, so that each test knows exactly which
// codes, values and order must reach the output function. The fixture pushes the test object onto
// a fresh handle, the helpers link records into that object, and rastCadEnumerate walks the handle
// and passes its finds to recordVector, which fills the list read through seenVectors(). That list
// outlives a test, so SetUp empties it. The second fixture goes in one level higher: convertSet
// runs a whole conversion on grabbed objects or a ready frame and collects its output in the same
// list.
class EnumerateTest : public VrDbTest {
  protected:
    void SetUp() override {
        VrDbTest::SetUp();
        seenVectors().clear();
        handle = vrCreateVrDatabaseHandle();
        vrPushObject(object, handle);
    }
    void TearDown() override {
        vrFreeVrDatabaseHandle(handle);
        VrDbTest::TearDown();
    }

    /* A linked extended record of the type with its end points, width and marks. */
    static VrRecord* ext(int32_t type, VrExtendedEnds e, uint16_t width, uint8_t style = 0,
                         uint8_t flag = 0) {
        VrRecord* r = V_Create_record(type);
        r->kind |= VR_KIND_EXTENDED;
        r->line.ext = e;
        r->width = width;
        r->style = style;
        r->flag = flag;
        V_Link_record(r);
        return r;
    }
    // Goes through ext with width 10 and flag 1, so circular records carry a flag that would add
    // 256 to a line's code but must leave theirs unchanged.
    static VrRecord* circular(int32_t type, VrExtendedEnds e, int32_t cx, int32_t cy, int32_t r,
                              uint8_t style = 0) {
        VrRecord* c = ext(type, e, 10, style, 1);
        c->line.piece.cx = cx;
        c->line.piece.cy = cy;
        c->line.piece.radius = r;
        return c;
    }
    /* A polygon attribute of n vertices (pixels) on the blob. */
    static void polygon(VrRecord* b, std::vector<uint16_t> xy, uint16_t attrClass = 512) {
        // The allocation has room for one value more than the coordinates, because the end mark is
        // stored right after them. Six values give a count of 3 vertices and the mark at index 6.
        auto* a = static_cast<VrBlobAttr*>(
            ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + sizeof(uint16_t) * (xy.size() + 1)));
        a->attrClass = attrClass;
        a->count = static_cast<uint16_t>(xy.size() / 2);
        std::copy(xy.begin(), xy.end(), vrAttrValues(a));
        vrAttrValues(a)[xy.size()] = VR_ATTR_END_X;
        // Pushed at the head, so the blob's newest attribute is met first.
        a->next = b->junction.attrs;
        b->junction.attrs = a;
    }

    VrDatabaseHandle* handle = nullptr;
};

TEST_F(EnumerateTest, CodesWidthsAndOrderFollowTheProtocol) {
    ext(VR_INTVEC, {0, 0, 1024, 2048}, 7);                    /* 1, width 1433 */
    ext(VR_INTVEC, {10, 20, 30, 40}, 10, 1);                  /* 17 */
    ext(VR_DESEGVEC, {1, 2, 3, 4}, 10, 0, 1);                 /* 257 */
    ext(VR_INTVEC, {5, 6, 7, 8}, 10, 1, 2);                   /* 273 */
    ext(VR_INTVEC, {9, 9, 9, 9}, 10, 255, 1);                 /* replaced: skipped */
    circular(VR_ARC, {100, 0, 0, 100}, 0, 0, 100);            /* 2: a flag adds nothing */
    circular(VR_DESEGARC, {200, 0, 0, 200}, 0, 0, 200, 1);    /* 18 */
    circular(VR_ARC, {1, 1, 1, 1}, 0, 0, 1, 255);             /* skipped */
    circular(VR_CIRCLE, {300, 0, 300, 0}, 0, 0, 300);         /* 3 */
    circular(VR_DESEGCIRCLE, {400, 0, 400, 0}, 0, 0, 400, 1); /* 19 */
    ext(VR_FLATARC, {0, 0, 50, 50}, 10);                      /* not read */
    VrRecord* b = blob(40, 40);
    polygon(b, {1, 2, 3, 4, 5, 6});                         /* 4 */
    polygon(b, {1, 2, 3, 4, 5, 6, 7, 8});                   /* four vertices: no */
    polygon(b, {7, 8, 9, 10, 11, 12}, VR_ATTR_END_POLYGON); /* another class: no */

    // For lines the code is 1, plus 16 for style 1, plus 256 for a non-zero flag: style 1 with
    // flag 2 gives 273, and flags 1 and 2 add the same amount. Style 255 suppresses the record.
    rastCadEnumerate(handle, recordVector);
    std::vector<int32_t> codes;
    for (const SeenVector& v : seenVectors())
        codes.push_back(v.code);
    /* lines, arcs, circles, triangles; type by type, each list from its newest record */
    EXPECT_EQ(codes, (std::vector<int32_t>{273, 17, 1, 257, 2, 18, 3, 19, 4}));
    const std::vector<SeenVector>& seen = seenVectors();
    // Extended ends go out unchanged, while the width is scaled by 1024 / 5 and truncated: 7 *
    // 1024 / 5 = 1433.6 becomes 1433.
    EXPECT_EQ(seen[2].values, (std::vector<int32_t>{0, 0, 1024, 2048, 1433}));
    // An arc is sent as centre, radius, start, end and width; a circle, below, leaves out the two
    // ends.
    EXPECT_EQ(seen[4].values, (std::vector<int32_t>{0, 0, 100, 100, 0, 0, 100, 2048}));
    EXPECT_EQ(seen[6].values, (std::vector<int32_t>{0, 0, 300, 2048}));
    // Polygon vertices are stored in whole pixels and are multiplied by 1024 on output, so 1
    // becomes 1024 and 6 becomes 6144.
    EXPECT_EQ(seen[8].values, (std::vector<int32_t>{1024, 2048, 3072, 4096, 5120, 6144}));
}

TEST_F(EnumerateTest, PixelFormRecordsAreSentWidenedAndConsumedOnesToo) {
    VrRecord* a = node(10, 20);
    VrRecord* b = node(12, 24);
    VrRecord* l = link(VR_INTVEC, a, b);
    l->width = 10;
    V_Mark_consumed(l);
    rastCadEnumerate(handle, recordVector);
    ASSERT_EQ(seenVectors().size(), 1u);
    // Ends without the extended mark are pixels and are scaled by 1024, so 10 becomes 10240. Being
    // marked consumed does not hold the line back here.
    EXPECT_EQ(seenVectors()[0].values, (std::vector<int32_t>{10240, 20480, 12288, 24576, 2048}));
    seenVectors().clear();
    rastCadEnumerate(handle, nullptr); /* no output function: nothing happens */
    EXPECT_TRUE(seenVectors().empty());
}

TEST_F(EnumerateTest, KeepComposedSegmentsKeepsOneSideAndRetypes) {
    struct Case {
        int32_t composed;
        bool pieceKept, ownerKept;
    } cases[] = {{1, false, true}, {0, true, false}};
    // With composed segments on, the consumed piece goes and its owner moves to the VR_INTVEC
    // list; with them off, the piece stays and the owner goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.composed);
        VrRecord* a = node(10, 10);
        VrRecord* b = node(50, 10);
        VrRecord* piece = link(VR_INTVEC, a, b);
        VrRecord* o = owner(VR_DESEGVEC, a, b, {piece});
        VrRecord* d = blob(0, 0);
        VrRecord* arcOwner = owner(VR_DESEGARC, d, d, {});
        VrRecord* flat = link(VR_FLATARC, d, d);
        vrKeepComposedSegments(c.composed);
        std::vector<VrRecord*> intvecs = list(object, VR_INTVEC);
        // Compares addresses only, since the record asked about may already have been deleted.
        auto has = [&](VrRecord* r) {
            return std::find(intvecs.begin(), intvecs.end(), r) != intvecs.end();
        };
        EXPECT_EQ(has(piece), c.pieceKept);
        EXPECT_EQ(has(o), c.ownerKept);
        /* unconsumed records stay with composed segments on, and are retyped */
        EXPECT_EQ(has(flat), c.composed != 0);
        EXPECT_EQ(list(object, VR_ARC) == std::vector<VrRecord*>{arcOwner}, c.composed != 0);
        for (int32_t t : {VR_FLATARC, VR_DESEGVEC, VR_DESEGFLATARC, VR_DESEGARC, VR_DESEGCIRCLE})
            EXPECT_TRUE(list(object, t).empty()) << "type " << t;
        // Both cases share one object, so the lists are emptied before the next round. Each
        // deletion must unlink the list head, or the inner loop would not end.
        for (int32_t t : {VR_INTVEC, VR_ARC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* ---- the object-set entry ---- */

class ObjectSetTest : public RastMapTest {};

// Results land in seenVectors(), so a caller that converts twice must clear that list in between.
int32_t convertSet(VrGrabSet* set, int32_t dpi = 300) {
    return rastCadVectorizeObjects(set, dpi,
                                   {.orthoTolerance = 10.0,
                                    .gridTolerance = 10.0,
                                    .composedSegments = 1,
                                    .output = recordVector});
}

TEST_F(ObjectSetTest, GrabbedSetConvertsLikeThePicture) {
    refmodel::Bitmap b = cad::draw(60, 200, 3, cad::polyline({{10, 30}, {190, 30}}));
    EXPECT_EQ(convertSet(skel::grabBitmap(b)), VR_RESULT_OK);
    ASSERT_FALSE(seenVectors().empty());
    for (const SeenVector& v : seenVectors())
        EXPECT_EQ(v.code, RAST_VECTOR_LINE);
    // A null set counts as nothing to convert, not as an error.
    EXPECT_EQ(convertSet(nullptr), VR_RESULT_NOTHING);
}

TEST_F(ObjectSetTest, ReadyFrameConvertsAloneAndIsRefusedBesideAList) {
    refmodel::Bitmap b = cad::draw(60, 200, 3, cad::polyline({{10, 30}, {190, 30}}));
    VrGrabSet* set = skel::grabBitmap(b);
    set->readyFrame = VrFrameCreator(set->objects);
    // The frame was built from this list, and a set may carry a frame or a list but not both, so
    // the list and its count are cleared before converting.
    set->objects = nullptr;
    set->count = 0;
    EXPECT_EQ(convertSet(set), VR_RESULT_OK);
    size_t alone = seenVectors().size();
    EXPECT_GT(alone, 0u);

    seenVectors().clear();
    VrGrabSet* both = skel::grabBitmap(b);
    // Here the list stays in place beside the frame, which must end in an error with no vector
    // sent.
    both->readyFrame = VrFrameCreator(both->objects);
    EXPECT_EQ(convertSet(both), VR_RESULT_ERROR);
    EXPECT_TRUE(seenVectors().empty());
    EXPECT_NE(logText().find("ready frame beside an object list"), std::string::npos);
}

TEST_F(ObjectSetTest, DpiOutsideSixteenBitsIsRefused) {
    refmodel::Bitmap b = cad::draw(40, 80, 3, cad::polyline({{10, 20}, {70, 20}}));
    // Zero, a negative value and 65536, the first value too large for sixteen bits, are refused;
    // 65535 below is the largest accepted.
    for (int32_t dpi : {0, -300, 65536}) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(convertSet(skel::grabBitmap(b), dpi), VR_RESULT_ERROR);
    }
    EXPECT_EQ(convertSet(skel::grabBitmap(b), 65535), VR_RESULT_OK);
}

} // namespace
