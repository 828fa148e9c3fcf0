/*
 * vrjunc_test.cpp - owner resolution and the conversion to the extended form.
 */
#include "vrdbtest.h"
#include "vrgeom.h"
#include "vrjunc.h"

namespace {

// Tests how a line piece ends up with one owner and how records change from pixel to 1/1024 pixel
// coordinates. Each test builds junctions and lines through the fixture's helpers, runs the call
// under test and reads the linked records back. The ownership test varies only the owners' point
// counts. The conversion tests compare stored coordinates with hand-computed products of 1024, and
// check what becomes of the owner slots.
class VrJuncTest : public VrDbTest {
  protected:
    // Writes the count straight into the owner's accumulator, so a case can set the sizes being
    // compared without fitting real points.
    static void points(VrRecord* owner, uint32_t n) { owner->line.piece.acc->n = n; }
};

TEST_F(VrJuncTest, PieceKeepsTheOwnerFittedToMostPoints) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        // Index into counts of the owner that must survive.
        size_t kept;
    } cases[] = {{"larger second", {5, 9}, 1},
                 {"equal counts: the first", {7, 7}, 0},
                 {"largest among four", {3, 8, 12, 12}, 2},
                 {"one owner stays", {4}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* a = blob(10, 10);
        VrRecord* b = blob(30, 10);
        VrRecord* piece = link(VR_ARC, a, b);
        std::vector<VrRecord*> owners;
        for (uint32_t n : c.counts) {
            owners.push_back(owner(VR_DESEGARC, a, b, {piece}));
            points(owners.back(), n);
        }
        resolve_owners();
        // A tie goes to the earlier owner: with counts 3, 8, 12, 12 the expected index is 2, not
        // 3.
        EXPECT_EQ(piece->line.piece.owners[0], owners[c.kept]);
        for (int32_t i = 1; i < VR_OWNER_SLOTS; i++)
            EXPECT_EQ(piece->line.piece.owners[i], nullptr);
        // Empties the lists so the next case starts without this one's records; the inner loop
        // rereads the list head after each deletion.
        for (int32_t t : {VR_ARC, VR_DESEGARC, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrJuncTest, ConversionWidensEveryRecordOnce) {
    VrRecord* a = node(10, 20);
    VrRecord* b = node(12, 24);
    VrRecord* join = link(VR_JOINVEC, a, b);
    VrRecord* c = blob(100, 200);
    VrRecord* d = blob(300, 200);
    VrRecord* line = link(VR_INTVEC, c, d);
    line->line.piece.cx = 200;
    line->line.piece.cy = 200;
    line->line.piece.dir.dx = 32767;
    VrRecord* arc = link(VR_ARC, c, d);
    arc->line.piece.cx = 200;
    arc->line.piece.cy = 250;
    arc->line.piece.radius = 112;
    VrRecord* far = blob(65535, 65535); /* the largest pixel coordinate */
    VrRecord* edge = link(VR_INTVEC, d, far);

    convert_to_extended();
    EXPECT_EQ(vrState.geom.vr_tolerance, VR_TOLERANCE_EXTENDED);
    EXPECT_EQ(a->junction.cx, 10240);
    EXPECT_EQ(a->junction.cy, 20480);
    EXPECT_TRUE(vrIsExtended(a));
    /* the joinvec from (10, 20) to (12, 24) */
    EXPECT_EQ(join->line.ext.x1, 10240);
    EXPECT_EQ(join->line.ext.y1, 20480);
    EXPECT_EQ(join->line.ext.x2, 12288);
    EXPECT_EQ(join->line.ext.y2, 24576);
    // The centre is the midpoint of the widened ends: (10240 + 12288) / 2 = 11264.
    EXPECT_EQ(join->line.piece.cx, 11264);
    EXPECT_EQ(join->line.piece.cy, 22528);
    int16_t ux, uy;
    // The direction is taken as start minus end: 10240 - 12288 = -2048 and 20480 - 24576 = -4096.
    unit_direction_vector(-2048, -4096, &ux, &uy);
    EXPECT_EQ(join->line.piece.dir.dx, ux);
    EXPECT_EQ(join->line.piece.dir.dy, uy);
    /* a straight record keeps its direction; an arc widens its centre and radius */
    EXPECT_EQ(line->line.piece.cx, 200 * 1024);
    EXPECT_EQ(line->line.piece.dir.dx, 32767);
    EXPECT_EQ(line->line.ext.x2, 300 * 1024);
    EXPECT_EQ(arc->line.piece.cy, 250 * 1024);
    EXPECT_EQ(arc->line.piece.radius, 112 * 1024);
    EXPECT_EQ(edge->line.ext.x2, VR_EXT_MAX);
    EXPECT_EQ(edge->line.ext.y2, VR_EXT_MAX);

    /* a second conversion leaves the extended form as it is */
    convert_to_extended();
    // Scaling twice would give 10240 * 1024 = 10485760 here.
    EXPECT_EQ(a->junction.cx, 10240);
    EXPECT_EQ(join->line.ext.x2, 12288);
    EXPECT_EQ(arc->line.piece.radius, 112 * 1024);
}

TEST_F(VrJuncTest, ExtendedFormKeepsOneOwnerSlot) {
    VrRecord* a = blob(10, 10);
    VrRecord* b = blob(30, 10);
    VrRecord* piece = link(VR_INTVEC, a, b);
    VrRecord* first = owner(VR_DESEGVEC, a, b, {piece});
    owner(VR_DESEGVEC, a, b, {piece});
    // Extends this one record directly, without converting the whole database.
    extend_straight_record(piece);
    EXPECT_EQ(piece->line.piece.owners[0], first);
    EXPECT_EQ(piece->line.piece.owners[1], nullptr);
    EXPECT_EQ(vrOwnerSlots(piece), 1);
}

} // namespace
