/*
 * vrjuncsplit_test.cpp - the junction work's driver and its splitting pass: lines cut at the
 * junctions noted on them, the pieces put where the line stood, and the passes that restore
 * pieces from their long records.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "regres.h"
#include "vrjunc.h"
#include "vrjuncworktest.h"

namespace {

// Small scenes of junctions and lines are built by hand in pixels, put through one step of the
// junction work, and then checked for their lists, references and polyline rings. A scene is made
// with blob, link and bare and scaled once by convert_to_extended, so positions checked after that
// call are pixels times 1024. Split points are noted only after the scaling, and then
// split_lines_at_junctions, process_junctions or a single helper runs. The results are collected
// by chain, which follows pieces from junction to junction, and by ring, which follows a
// polyline's links. The fixture's object is shared by the cases of a looping test, so each round
// has to empty it before the next one builds its scene.
class VrSplitPassTest : public VrJuncWorkTest {
  protected:
    /* Notes split points of the line at the junctions, each holding the line twice as the
     * rules leave them. */
    static void splitAt(VrRecord* line, std::initializer_list<VrRecord*> junctions) {
        // The two references stand for the two pieces that will meet at the junction: after the
        // split each piece holds one of them. They come on top of whatever the junction held
        // before, so one that also ends a spur holds three records' worth of references.
        for (VrRecord* j : junctions) {
            attach(j, line);
            attach(j, line);
            add_split_point(line, j);
        }
    }
    /* The pieces of the object's list of the type that run from..to, walked end to start. */
    std::vector<VrRecord*> chain(int32_t type, VrRecord* from, VrRecord* to) const {
        // Each round looks for the first listed record that starts where the last one ended, so
        // the result follows the geometry and not the list. If several records of the type start
        // at one junction, the one nearer the head of the list is taken. A gap ends the walk early
        // and the limit of 16 ends one that circles without meeting the far end, so the size has
        // to be asserted before the result is indexed.
        std::vector<VrRecord*> out;
        for (VrRecord* at = from; at != to && out.size() < 16;) {
            VrRecord* next = nullptr;
            for (VrRecord* r = object->object.lists[type]; r && !next; r = r->next)
                if (r->line.start == at) next = r;
            if (!next) break;
            out.push_back(next);
            at = next->line.end;
        }
        return out;
    }
    static std::vector<VrRecord*> ring(const VrRecord* poly) {
        std::vector<VrRecord*> out;
        // The links form a closed circle with no null at its end, so the stored count alone ends
        // the walk. A count too small would drop members and one too large would list the first
        // ones again, so comparing the result also tests the count.
        const VrListlink* l = poly->line.members.members;
        for (int32_t i = 0; i < poly->line.members.memberCount; i++, l = l->next)
            out.push_back(l->member);
        return out;
    }
    /* Frees every record of the object, with the listlinks of its polylines. */
    void freeObject() const {
        // The head is taken again each time, which works because V_Delete_record unlinks the
        // record from its list. A polyline's links have to go before the polyline itself, as their
        // first link and their count are read from it, and each next pointer is read before its
        // link is freed.
        for (int32_t type = VR_BLOB; type <= VR_JOINVEC; type++)
            while (VrRecord* r = object->object.lists[type]) {
                if (type == VR_POLYLINE) {
                    VrListlink* l = r->line.members.members;
                    for (int32_t i = 0; i < r->line.members.memberCount; i++) {
                        VrListlink* next = l->next;
                        V_Free_block(l);
                        l = next;
                    }
                }
                V_Delete_record(r);
            }
    }
    /* A polyline holding the members in that order, each with the given direction flag. */
    static VrRecord* polyline(std::vector<std::pair<VrRecord*, bool>> members) {
        // The ends are the first member's start and the last member's end whatever the direction
        // flags say. With backward members they are therefore only provisional, and a test that
        // needs the true ends relies on the pass to set them again.
        VrRecord* p =
            bare(VR_POLYLINE, members.front().first->line.start, members.back().first->line.end);
        V_Link_record(p);
        std::vector<VrListlink*> links;
        for (auto [m, forward] : members) {
            VrListlink* l = V_Create_listlink();
            l->member = m;
            l->flags = forward ? VR_LISTLINK_FORWARD : 0;
            m->line.listlink = l;
            m->line.polyline = p;
            links.push_back(l);
        }
        // The modulo closes the circle: with three members the last link's next is the first, and
        // the first link's prev is the last. A single member gets a link that points to itself
        // both ways.
        for (size_t i = 0; i < links.size(); i++) {
            links[i]->next = links[(i + 1) % links.size()];
            links[(i + 1) % links.size()]->prev = links[i];
        }
        p->line.members = VrMemberPart{links.front(), static_cast<int32_t>(links.size())};
        return p;
    }
};

TEST_F(VrSplitPassTest, ALoneSplitLineBecomesTheLongRecordOwningItsPieces) {
    struct Case {
        int32_t type, longType, pieceType;
    } cases[] = {{VR_INTVEC, VR_DESEGVEC, VR_INTVEC},
                 {VR_FLATARC, VR_DESEGFLATARC, VR_FLATARC},
                 {VR_ARC, VR_DESEGARC, VR_ARC}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        bool round = k.type == VR_ARC;
        /* straight: y = 10 from x = 0 to 100; round: centre (50, 50), radius 40, from 90
         * degrees down to 0 */
        VrRecord* a = round ? blob(50, 90) : blob(0, 10);
        VrRecord* b = round ? blob(90, 50) : blob(100, 10);
        VrRecord* line = link(k.type, a, b);
        line->line.piece.cx = 50;
        line->line.piece.cy = round ? 50 : 10;
        line->line.piece.radius = round ? 40 : 0;
        // The junction farther along the line is noted first. On the straight line that is x = 70
        // before x = 30. On the arc (85, 70) lies near 30 degrees and (70, 85) near 60, while the
        // line runs down from 90. The pass has to sort them itself to give a, second, first, b.
        VrRecord* first = round ? blob(85, 70) : blob(70, 10);
        VrRecord* second = round ? blob(70, 85) : blob(30, 10);
        convert_to_extended();
        // This direction points from x = 100 back to x = 0, against the way from start to end.
        // Pieces ordered by the direction alone would come out with 70 before 30, so the case
        // shows that the order is taken from the start junction.
        if (!round) line->line.piece.dir = {-32767, 0}; /* a flat arc's, as the passes fit it */
        splitAt(line, {first, second});
        /* the owner slot heading the split list is no owner to the checker */
        EXPECT_EQ(check(VR_CHECK_STAGE_JUNCTION_WORK), "");
        split_lines_at_junctions();
        EXPECT_EQ(vrType(line), k.longType);
        // While split points are noted, this slot heads the list of pieces and splitType holds
        // their type. Both have to be empty once the line is a long record, because from then on
        // the slot is read as an owner.
        EXPECT_EQ(line->line.piece.owners[0], nullptr);
        EXPECT_EQ(line->line.piece.splitType, 0);
        std::vector<VrRecord*> pieces = chain(k.pieceType, a, b);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0]->line.end, second); /* nearer the start either way */
        EXPECT_EQ(pieces[1]->line.end, first);
        // Each piece has to be linked into the object, name the long record as its owner and carry
        // the part mark with no other consumed mark. It also has to be the last reference at its
        // start junction, so the references are added in the order of the pieces.
        for (VrRecord* p : pieces) {
            EXPECT_EQ(p->home, object);
            EXPECT_EQ(p->line.piece.owners[0], line);
            EXPECT_EQ(p->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
            EXPECT_EQ(refs(p->line.start).back(), p);
        }
        // The line's own two references are gone and the pieces' two have taken their place. Four
        // here would mean that the junction still held the long record.
        EXPECT_EQ(refs(first).size(), 2u);
        EXPECT_EQ(check(), "");
        // The next case starts with the same object, and records left over from this one would
        // turn up in its chains and checks.
        for (int32_t t = VR_BLOB; t <= VR_JOINVEC; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrSplitPassTest, ACircleOpensAtItsFirstJunctionAndSplitsAtTheNext) {
    VrRecord* own = blob(150, 100);
    VrRecord* circle = link(VR_CIRCLE, own, own);
    circle->line.piece.cx = 100;
    circle->line.piece.cy = 100;
    circle->line.piece.radius = 50;
    VrRecord* top = blob(100, 150);
    VrRecord* left = blob(50, 100);
    convert_to_extended();
    // The first junction noted on a closed circle cuts off no piece; it becomes the point where
    // the circle opens. Two junctions therefore give two arcs, top to left and left to top, where
    // an open line would give three pieces.
    add_split_point(circle, top);
    V_Delete_record(own); /* the rules hand the circle's references to the new junction */
    attach(top, circle);
    attach(top, circle);
    splitAt(circle, {left});
    split_lines_at_junctions();
    EXPECT_EQ(vrType(circle), VR_DESEGCIRCLE);
    EXPECT_EQ(circle->line.piece.opened, 0);
    // The circle is walked in two halves because chain returns nothing when both of its ends are
    // the same junction: a walk from top to top would stop before its first step.
    std::vector<VrRecord*> pieces = chain(VR_ARC, top, left);
    ASSERT_EQ(pieces.size(), 1u);
    std::vector<VrRecord*> back = chain(VR_ARC, left, top);
    ASSERT_EQ(back.size(), 1u);
    for (VrRecord* p : {pieces[0], back[0]}) {
        EXPECT_EQ(p->line.piece.radius, 50 * 1024);
        EXPECT_EQ(p->line.piece.owners[0], circle);
    }
    EXPECT_EQ(pieces[0]->line.ext.x1, 100 * 1024);
    EXPECT_EQ(pieces[0]->line.ext.y1, 150 * 1024);
    EXPECT_EQ(check(), "");
}

TEST_F(VrSplitPassTest, AZeroLengthPieceGoesAndItsJunctionsBecomeOne) {
    /* two new junctions at x = 30 leave a piece of no length between them; a spur ending at
     * one of them follows the merge */
    VrRecord* a = blob(0, 10);
    VrRecord* b = blob(100, 10);
    VrRecord* line = link(VR_INTVEC, a, b);
    line->line.piece.dir = {32767, 0};
    VrRecord* at70 = blob(70, 10);
    VrRecord* at30 = blob(30, 10);
    VrRecord* twin = blob(30, 10);
    VrRecord* spur = link(VR_INTVEC, blob(30, 60), twin);
    convert_to_extended();
    // Three split points make four pieces: 0 to 30, 30 to 30, 30 to 70 and 70 to 100. The second
    // has no length and goes, which leaves the three that are checked below.
    splitAt(line, {at70, at30, twin});
    split_lines_at_junctions();
    std::vector<VrRecord*> blobs = list(object, VR_BLOB);
    bool atGone = std::find(blobs.begin(), blobs.end(), at30) == blobs.end();
    bool twinGone = std::find(blobs.begin(), blobs.end(), twin) == blobs.end();
    // Either of the two junctions may survive, so the test finds out which one did and compares
    // everything after this with that one.
    ASSERT_NE(atGone, twinGone); /* exactly one of the two went */
    VrRecord* kept = atGone ? twin : at30;
    std::vector<VrRecord*> pieces = chain(VR_INTVEC, a, b);
    ASSERT_EQ(pieces.size(), 3u);
    int32_t x[] = {0, 30, 70, 100};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(pieces[i]->line.ext.x1, x[i] * 1024);
        EXPECT_EQ(pieces[i]->line.ext.x2, x[i + 1] * 1024);
        EXPECT_NE(pieces[i]->line.ext.x1, pieces[i]->line.ext.x2);
    }
    EXPECT_EQ(pieces[0]->line.end, kept);
    EXPECT_EQ(pieces[1]->line.start, kept);
    EXPECT_EQ(spur->line.end, kept);
    // Before the split the two junctions hold the line twice each and the spur once. The piece of
    // no length takes its two references with it, which leaves the end of the first piece, the
    // start of the second and the spur: three in all. A multiset is compared because the order
    // after a merge is not prescribed, while a double entry would still show.
    std::vector<VrRecord*> keptRefs = refs(kept);
    std::multiset<VrRecord*> held(keptRefs.begin(), keptRefs.end());
    EXPECT_EQ(held, (std::multiset<VrRecord*>{pieces[0], pieces[1], spur}));
    EXPECT_EQ(kept->junction.cx, 30 * 1024);
    EXPECT_EQ(spur->line.ext.x2, 30 * 1024);
    EXPECT_EQ(check(), "");
}

TEST_F(VrSplitPassTest, APolylineMemberIsReplacedAfterItsJunctionWasMergedAway) {
    /* A lone line from (100, 10) down to (100, 100) is split at a junction standing on its
     * first end; the piece of no length between them goes and that junction with it.  The
     * junction also starts a polyline member, itself split, which is finished after the lone
     * line: its own start still names the junction that went. */
    VrRecord* s = blob(100, 10);
    VrRecord* t = blob(100, 100);
    VrRecord* lone = link(VR_INTVEC, s, t);
    lone->line.piece.dir = {0, 32767};
    VrRecord* b = blob(100, 10);
    VrRecord* c = blob(300, 10);
    VrRecord* d = blob(400, 10);
    VrRecord* member = link(VR_INTVEC, b, c);
    member->line.piece.dir = {32767, 0};
    VrRecord* next = link(VR_INTVEC, c, d);
    VrRecord* p = polyline({{member, true}, {next, true}});
    VrRecord* at200 = blob(200, 10);
    convert_to_extended();
    // The junction b now has two roles: it is a split point of the lone line and the start of the
    // polyline's first member. Merging it into s therefore has to reach the member and the
    // polyline as well as the lone line's pieces.
    splitAt(lone, {b});
    splitAt(member, {at200});
    split_lines_at_junctions();
    std::vector<VrRecord*> blobs = list(object, VR_BLOB);
    EXPECT_EQ(std::find(blobs.begin(), blobs.end(), b), blobs.end());
    EXPECT_EQ(vrType(lone), VR_DESEGVEC);
    // What is left of the lone line also starts at s and is of the same type. The walk reaches c
    // only if the member's pieces stand nearer the head of the list; had it taken the lone piece,
    // it would stop at t with a single record.
    std::vector<VrRecord*> pieces = chain(VR_INTVEC, s, c);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->line.end, at200);
    EXPECT_EQ(ring(p), (std::vector<VrRecord*>{pieces[0], pieces[1], next}));
    EXPECT_EQ(p->line.members.memberCount, 3);
    EXPECT_EQ(p->line.start, s);
    EXPECT_EQ(check(), "");
    freeObject();
}

TEST_F(VrSplitPassTest, APolylineMemberOfNoLengthSplitWhereItLiesGoesWithItsPieces) {
    /* A member of no length between two junctions at one point, split at a third junction
     * there: both its pieces have no length and go, and the three junctions become one.  The
     * member, left in the ring, named a junction those merges freed; it goes as its pieces
     * did, and its neighbours meet at the junction left. */
    VrRecord* a = blob(0, 10);
    VrRecord* b = blob(100, 10);
    VrRecord* c = blob(100, 10);
    VrRecord* d = blob(300, 10);
    VrRecord* m1 = link(VR_INTVEC, a, b);
    VrRecord* m2 = link(VR_INTVEC, b, c);
    VrRecord* m3 = link(VR_INTVEC, c, d);
    m2->line.piece.dir = {32767, 0};
    VrRecord* p = polyline({{m1, true}, {m2, true}, {m3, true}});
    VrRecord* at = blob(100, 10);
    convert_to_extended();
    splitAt(m2, {at});
    split_lines_at_junctions();
    std::vector<VrRecord*> blobs = list(object, VR_BLOB);
    // Any one of the three junctions may be the survivor, so they are looked up in the object's
    // list by address and never read, since two of them have been freed.
    std::vector<VrRecord*> left;
    for (VrRecord* j : {b, c, at})
        if (std::find(blobs.begin(), blobs.end(), j) != blobs.end()) left.push_back(j);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(m1->line.end, left[0]);
    EXPECT_EQ(m3->line.start, left[0]);
    std::vector<VrRecord*> lines = list(object, VR_INTVEC);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), m2), lines.end());
    // The ring shrinks from three members to two: the split member is taken out and nothing takes
    // its place, as neither of its pieces is left.
    EXPECT_EQ(ring(p), (std::vector<VrRecord*>{m1, m3}));
    EXPECT_EQ(p->line.members.memberCount, 2);
    EXPECT_EQ(check(), "");
    freeObject();
}

TEST_F(VrSplitPassTest, MergingMovesEveryEndToTheMeanOfTheEnds) {
    VrRecord* keep = blob(10, 10);
    VrRecord* gone = node(12, 10);
    VrRecord* l1 = link(VR_INTVEC, blob(0, 10), keep);
    VrRecord* l2 = link(VR_INTVEC, blob(30, 10), gone);
    VrRecord* curve = bare(VR_CURVE, gone, blob(40, 40));
    V_Link_record(curve);
    attach(gone, curve);
    // This is the curve's own end vector, tied to the curve through its start and to the junction
    // through its end. The junction does not list it among its references, so the merge can find
    // it only by way of the curve.
    VrRecord* v1 = V_Create_record(VR_INTVEC);
    v1->line.start = curve;
    v1->line.end = gone;
    v1->line.pix = VrPixelEnds{12, 10, 12, 10};
    curve->line.curve.line1 = v1;
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    V_Link_record(poly);
    poly->line.start = gone;
    l2->line.polyline = poly;
    convert_to_extended();
    merge_junctions_at_point(keep, gone);
    EXPECT_EQ(vrType(keep), VR_BLOB);
    EXPECT_TRUE(list(object, VR_NODE).empty());
    EXPECT_EQ(refs(keep), (std::vector<VrRecord*>{l1, l2, curve}));
    // The mean is taken over the ends listed at the two junctions: one at x = 10 and two at x =
    // 12, giving 34816 / 3 = 11605 after truncation. The midpoint of the junctions would be 11264.
    // The curve's end vector is moved along but does not count, or a fourth end would raise the
    // mean to 11776.
    int32_t mean = (10240 + 12288 + 12288) / 3;
    EXPECT_EQ(keep->junction.cx, mean);
    EXPECT_EQ(keep->junction.cy, 10 * 1024);
    for (int32_t x : {l1->line.ext.x2, l2->line.ext.x2, curve->line.ext.x1, v1->line.ext.x2})
        EXPECT_EQ(x, mean);
    EXPECT_EQ(l2->line.end, keep);
    EXPECT_EQ(curve->line.start, keep);
    EXPECT_EQ(v1->line.end, keep);
    EXPECT_EQ(poly->line.start, keep);
    l2->line.polyline = nullptr;
}

TEST_F(VrSplitPassTest, APolylineMemberIsReplacedByItsPieces) {
    struct Case {
        const char* name;
        bool forward, head;
        bool othersForward; /* the flag of the members beside the split one */
    } cases[] = {{"forward, inside", true, false, true},
                 {"backward, inside", false, false, false},
                 {"forward, at the head", true, true, false},
                 {"backward, at the head", false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* a = blob(0, 10);
        VrRecord* b = blob(100, 10);
        VrRecord* c = blob(200, 10);
        VrRecord* d = blob(300, 10);
        VrRecord* m1 = link(VR_INTVEC, a, b);
        VrRecord* m2 = link(VR_INTVEC, b, c);
        VrRecord* m3 = link(VR_INTVEC, c, d);
        m2->line.piece.dir = {32767, 0};
        bool o = k.othersForward;
        // At the head the ring is m2, m3, m1, so the split member is the one the polyline points
        // to, and its first piece has to become the new head. The others' flag differs from the
        // split member's in both of these cases, so a flag copied from a neighbour would be
        // caught.
        VrRecord* p = k.head ? polyline({{m2, k.forward}, {m3, o}, {m1, o}})
                             : polyline({{m1, o}, {m2, k.forward}, {m3, o}});
        m2->kind |= VR_JW_START_SETTLED | VR_JW_END_SETTLED; /* the pieces keep both bits */
        VrRecord* at170 = blob(170, 10);
        VrRecord* at130 = blob(130, 10);
        convert_to_extended();
        splitAt(m2, {at170, at130});
        // The text is emptied just before the pass so that only what the pass itself writes is
        // compared.
        vrCapturedDebug().clear();
        split_lines_at_junctions();
        EXPECT_EQ(vrCapturedDebug(), "") << "a replaced line is no diagnostic";
        std::vector<VrRecord*> pieces = chain(VR_INTVEC, b, c);
        ASSERT_EQ(pieces.size(), 3u);
        std::vector<VrRecord*> run = pieces;
        // The chain runs from b to c, but a backward member is passed from c to b. Its pieces then
        // stand in the ring as 170 to 200, 130 to 170, 100 to 130, each still flagged backward.
        if (!k.forward) std::reverse(run.begin(), run.end());
        std::vector<VrRecord*> want = k.head
                                          ? std::vector<VrRecord*>{run[0], run[1], run[2], m3, m1}
                                          : std::vector<VrRecord*>{m1, run[0], run[1], run[2], m3};
        EXPECT_EQ(p->line.members.memberCount, 5);
        EXPECT_EQ(ring(p), want);
        for (VrRecord* piece : pieces) {
            EXPECT_EQ(piece->line.polyline, p);
            EXPECT_EQ(piece->line.listlink->member, piece);
            EXPECT_EQ(piece->line.listlink->flags, k.forward ? VR_LISTLINK_FORWARD : 0u);
            // Pieces that replace a member belong to the polyline and not to a long record, so
            // their owner slot stays empty although they carry the part mark.
            EXPECT_EQ(piece->line.piece.owners[0], nullptr);
            EXPECT_EQ(piece->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
        }
        /* the polyline's ends are taken again from its first and last members */
        VrRecord* first = want.front();
        // For the forward member at the head the polyline starts at b. Its last member m1 is
        // backward, so it ends at a, where m1 starts, and no longer at b as it was built.
        bool firstForward = first->line.listlink->flags & VR_LISTLINK_FORWARD;
        EXPECT_EQ(p->line.start, firstForward ? first->line.start : first->line.end);
        EXPECT_EQ(p->line.end, o ? want.back()->line.end : want.back()->line.start);
        // Only the pieces of m2 carry the settled bits. The polyline is therefore settled at its
        // start just when one of them leads the ring, and never at its end, where m1 or m3 stands
        // unmarked.
        EXPECT_EQ((p->kind & VR_JW_START_SETTLED) != 0, k.head); /* from the first member */
        EXPECT_EQ(p->kind & VR_JW_END_SETTLED, 0);
        EXPECT_EQ(check(), "");
        freeObject();
    }
}

TEST_F(VrSplitPassTest, ACurvesEndVectorPiecesGoBesideTheCurveInItsPolyline) {
    struct Case {
        const char* name;
        bool curveForward, line1, curveHead;
        bool before; /* the pieces go before the curve, in reverse order */
    } cases[] = {
        {"forward curve, line1", true, true, false, true},
        {"forward curve, line2", true, false, false, false},
        {"backward curve, line1", false, true, false, false},
        {"backward curve, line2", false, false, false, true},
        {"forward curve at the head, line1", true, true, true, true},
        {"backward curve at the head, line1", false, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* s = blob(10, 10);
        VrRecord* e = blob(90, 10);
        VrRecord* curve = bare(VR_CURVE, s, e);
        V_Link_record(curve);
        VrRecord* x = link(VR_INTVEC, blob(0, 0), s);
        VrRecord* y = link(VR_INTVEC, e, blob(100, 0));
        VrRecord* p = k.curveHead ? polyline({{curve, k.curveForward}, {y, true}, {x, true}})
                                  : polyline({{x, true}, {curve, k.curveForward}, {y, true}});
        // An end vector starts at its curve, so its start field names the curve and not a
        // junction. It has no link in the ring of its own, and the place for its pieces has to be
        // found from the curve's link.
        VrRecord* v = V_Create_record(VR_INTVEC);
        v->line.start = curve;
        (k.line1 ? curve->line.curve.line1 : curve->line.curve.line2) = v;
        VrRecord* pieces[2];
        for (VrRecord*& piece : pieces) {
            piece = V_Create_record(VR_INTVEC);
            piece->kind |= VR_KIND_EXTENDED;
        }
        // The split list is set up by hand here: the pieces are chained by next and prev, and the
        // vector's owner slot heads them with splitType giving their type. The replacing step can
        // so be tried alone, without the cutting that comes before it.
        pieces[0]->next = pieces[1];
        pieces[1]->prev = pieces[0];
        v->line.piece.owners[0] = pieces[0];
        v->line.piece.splitType = VR_INTVEC;
        EXPECT_EQ(replace_line_in_polyline(v), v);
        std::vector<VrRecord*> around = k.before
                                            ? std::vector<VrRecord*>{pieces[1], pieces[0], curve}
                                            : std::vector<VrRecord*>{curve, pieces[0], pieces[1]};
        std::vector<VrRecord*> want = around;
        // The curve keeps its place and two links are added, so the count goes from three to five.
        // With a forward curve at the head and line1 split, the pieces come before it and the ring
        // has to begin at pieces[1].
        if (k.curveHead) {
            want.insert(want.end(), {y, x});
        } else {
            want.insert(want.begin(), x);
            want.push_back(y);
        }
        EXPECT_EQ(p->line.members.memberCount, 5);
        EXPECT_EQ(ring(p), want);
        for (VrRecord* piece : pieces)
            EXPECT_EQ(piece->line.listlink->flags, k.before ? 0u : VR_LISTLINK_FORWARD);
        EXPECT_TRUE(vrCapturedDebug().empty()); /* nothing was deleted */
        // These pieces were never linked into the object, so deleting the object's lists would not
        // reach them. The vector's slot is emptied afterwards because it would still name a freed
        // record.
        for (VrRecord* piece : pieces) {
            V_Free_block(piece->line.listlink);
            V_Free_record(piece);
        }
        v->line.piece.owners[0] = nullptr;
        for (VrListlink* l : {x->line.listlink, curve->line.listlink, y->line.listlink})
            V_Free_block(l);
        p->line.members = {};
        for (int32_t t = VR_BLOB; t <= VR_JOINVEC; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrSplitPassTest, ShortArcPiecesBecomeStraight) {
    /* centre (50, 50) px, radius 40, from 90 degrees down to 0; the piece between the two
     * split junctions spans (dx, dy) */
    struct Case {
        int32_t dx, dy;
        int32_t type;
    } cases[] = {{3, 3, VR_INTVEC}, {1, 2, VR_INTVEC}, {4, 1, VR_ARC}, {1, 4, VR_ARC}};
    // The limit holds for each axis and not for the length: (3, 3) is about 4.24 px long and
    // becomes straight, while (4, 1) is only about 4.12 px and stays an arc. The last case tries
    // the same on the other axis.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy);
        VrRecord* s = blob(50, 90);
        VrRecord* e = blob(90, 50);
        VrRecord* arc = link(VR_ARC, s, e);
        arc->line.piece.cx = 50;
        arc->line.piece.cy = 50;
        arc->line.piece.radius = 40;
        VrRecord* j1 = blob(85, 70);
        VrRecord* j2 = blob(85 + k.dx, 70 - k.dy);
        convert_to_extended();
        splitAt(arc, {j1, j2});
        split_lines_at_junctions();
        VrRecord* shortPiece = nullptr;
        // Both lists are searched because the type of the piece is what is being tested. The split
        // arc itself is in neither, as it has become a long record by now.
        for (int32_t t : {VR_INTVEC, VR_ARC})
            for (VrRecord* r : list(object, t))
                if (r->line.start == j1) shortPiece = r;
        ASSERT_NE(shortPiece, nullptr);
        EXPECT_EQ(shortPiece->line.end, j2);
        EXPECT_EQ(vrType(shortPiece), k.type);
        EXPECT_EQ(chain(VR_ARC, s, j1).size(), 1u); /* the long pieces stay arcs */
        EXPECT_EQ(chain(VR_ARC, j2, e).size(), 1u);
        for (int32_t t = VR_BLOB; t <= VR_JOINVEC; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrSplitPassTest, CrossoversGiveTheirVectorAndNodesToTheObject) {
    VrRecord* g = blob(50, 50);
    VrRecord* h = link(VR_INTVEC, blob(10, 50), blob(90, 50));
    VrRecord* v = link(VR_INTVEC, blob(50, 10), blob(50, 90));
    VrRecord* n1 = V_Create_record(VR_NODE);
    VrRecord* n2 = V_Create_record(VR_NODE);
    n1->junction.cx = n2->junction.cx = 50;
    n1->junction.cy = n2->junction.cy = 50;
    VrRecord* bridge = bare(VR_INTVEC, n1, n2);
    n1->junction.refs[0] = h;
    n1->junction.refs[1] = bridge;
    n2->junction.refs[0] = bridge;
    n2->junction.refs[1] = v;
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    V_Link_record(x);
    // The crossover names the two lines, the vector between them and the blob, but not the nodes;
    // those are reached as the vector's ends. None of the three is in the object's lists yet, so
    // deleting the crossover without first handing them over would lose them.
    x->crossover = VrCrossoverPart{h, bridge, v, g};
    attach(g, x);
    attach(g, x);
    convert_to_extended();
    split_lines_at_junctions();
    EXPECT_TRUE(list(object, VR_CROSSOVER).empty());
    EXPECT_EQ(bridge->home, object);
    EXPECT_EQ(n1->home, object);
    EXPECT_EQ(n2->home, object);
    EXPECT_TRUE(refs(g).empty()); /* no reference to the deleted crossover is left */
    EXPECT_EQ(refs(n1), (std::vector<VrRecord*>{h, bridge}));
}

/* ---- the driver ---- */

TEST_F(VrSplitPassTest, ACrossoversEndsAreSettledWhereTheyMeetItsVector) {
    struct Case {
        const char* name;
        bool link1Starts, link2Starts; /* the link starts at the vector's node */
        uint16_t link1Bits, link2Bits;
    } cases[] = {{"both start there", true, true, 0x0001, 0x0001},
                 {"both end there", false, false, 0x0002, 0x0002},
                 {"one each way", true, false, 0x0001, 0x0002}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* g = blob(50, 50);
        VrRecord* n1 = V_Create_record(VR_NODE);
        VrRecord* n2 = V_Create_record(VR_NODE);
        n1->junction.cx = 48;
        n2->junction.cx = 52;
        n1->junction.cy = n2->junction.cy = 50;
        n1->width = n2->width = 10;
        VrRecord* far1 = blob(10, 50);
        VrRecord* far2 = blob(90, 50);
        // Each link runs either away from its node or towards it, which decides the end that must
        // be marked settled: 0x0001 for the start, 0x0002 for the end. The vector touches a node
        // at both ends and so gets both bits in every case.
        VrRecord* h = k.link1Starts ? bare(VR_INTVEC, n1, far1) : bare(VR_INTVEC, far1, n1);
        VrRecord* v = k.link2Starts ? bare(VR_INTVEC, n2, far2) : bare(VR_INTVEC, far2, n2);
        VrRecord* bridge = bare(VR_INTVEC, n1, n2);
        for (VrRecord* l : {h, v, bridge}) {
            // The refit moves ends onto the fitted line, so each line needs a centre and a
            // direction that agree with its junctions. The direction points from end to start: the
            // vector from x = 48 to 52 gets -32767.
            VrPiecePart& p = l->line.piece;
            VrRecord *s = l->line.start, *e = l->line.end;
            p.cx = (s->junction.cx + e->junction.cx) / 2;
            p.cy = 50;
            p.dir = {static_cast<int16_t>(s->junction.cx < e->junction.cx ? -32767 : 32767), 0};
        }
        // The two links go into the object's lists while the vector stays with the crossover. Only
        // the far ends are attached here; the near ends are entered in the nodes' reference slots
        // by hand just below.
        for (VrRecord* l : {h, v}) {
            V_Link_record(l);
            attach(l == h ? far1 : far2, l);
        }
        n1->junction.refs[0] = h;
        n1->junction.refs[1] = bridge;
        n2->junction.refs[0] = bridge;
        n2->junction.refs[1] = v;
        VrRecord* x = V_Create_record(VR_CROSSOVER);
        V_Link_record(x);
        x->crossover = VrCrossoverPart{h, bridge, v, g};
        attach(g, x);
        attach(g, x);
        convert_to_extended();
        vrCapturedDebug().clear();
        process_junctions(); /* the kept checker runs after every pass */
        EXPECT_EQ(vrCapturedDebug(), "");
        EXPECT_EQ(bridge->kind & 0x000F, 0x0003);
        EXPECT_EQ(h->kind & k.link1Bits, k.link1Bits); /* moved, and refitted since */
        EXPECT_EQ(v->kind & k.link2Bits, k.link2Bits);
        EXPECT_EQ((h->kind | v->kind) & VR_JW_MOVED, 0);
        EXPECT_EQ(h->line.ext.y1, 50 * 1024); /* the refit kept the ends on the line */
        EXPECT_EQ(h->line.ext.y2, 50 * 1024);
        EXPECT_TRUE(list(object, VR_CROSSOVER).empty());
        EXPECT_EQ(check(VR_CHECK_STAGE_JUNCTION_WORK), "");
        for (int32_t t = VR_BLOB; t <= VR_JOINVEC; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrSplitPassTest, TheWorkGivesPiecesTheirLongRecordsLinesAndFreesTheLongRecords) {
    /* three pieces a little off the line y = 20 that their desegvec was fitted to, and a flat
     * arc whose points lie on y = 60 */
    VrRecord* j[4];
    // The junctions stand at x = 10, 40, 70 and 100 with y = 20, 21, 20, 21, so each piece is
    // tilted by one pixel while the long record is level.
    for (int32_t i = 0; i < 4; i++)
        j[i] = blob(10 + 30 * i, 20 + (i % 2));
    VrRecord* pieces[3];
    for (int32_t i = 0; i < 3; i++) {
        pieces[i] = link(VR_INTVEC, j[i], j[i + 1]);
        pieces[i]->line.piece.dir = {32000, 7000};
    }
    VrRecord* long1 = owner(VR_DESEGVEC, j[0], j[3], {pieces[0], pieces[1], pieces[2]});
    long1->line.piece.cx = 55;
    long1->line.piece.cy = 20;
    long1->line.piece.dir = {32767, 0};
    // The count serves as a tag: finding 91 on all three pieces afterwards shows that they took
    // over the long record's fitted sums along with its centre and direction.
    long1->line.piece.acc->n = 91;
    VrRecord* flat = link(VR_FLATARC, blob(10, 60), blob(50, 60));
    // Forty-one points from x = 10 to 50 at y = 60 fit a level line whose mean point is (30, 60).
    // The flat arc is expected to take that as its centre in place of (200, 400), with a tolerance
    // of 512, half a pixel.
    vrRegresClear(flat->line.piece.acc);
    for (uint16_t x = 10; x <= 50; x++)
        vrRegresAddPoint(flat->line.piece.acc, x, 60);
    flat->line.piece.cx = 200;
    flat->line.piece.cy = 400;
    flat->line.piece.radius = 340;
    /* points that fit no line: the flat arc keeps its own */
    VrRecord* dot = link(VR_FLATARC, blob(80, 60), blob(80, 60));
    // Three points at one place have no spread in x or y, so no direction can be fitted to them.
    // The arc's centre and radius must then come through with nothing but the scaling by 1024.
    vrRegresClear(dot->line.piece.acc);
    for (int32_t i = 0; i < 3; i++)
        vrRegresAddPoint(dot->line.piece.acc, 80, 60);
    dot->line.piece.cx = 80;
    dot->line.piece.cy = 90;
    dot->line.piece.radius = 30;
    convert_to_extended();
    vrCapturedDebug().clear();
    process_junctions(); /* the kept checker runs after every pass */
    EXPECT_EQ(vrCapturedDebug(), "");
    EXPECT_EQ(dot->line.piece.cx, 80 * 1024);
    EXPECT_EQ(dot->line.piece.cy, 90 * 1024);
    EXPECT_EQ(dot->line.piece.radius, 30 * 1024);
    EXPECT_TRUE(list(object, VR_DESEGVEC).empty());
    for (VrRecord* p : pieces) {
        EXPECT_EQ(vrType(p), VR_INTVEC);
        EXPECT_FALSE(vrIsConsumed(p));
        EXPECT_EQ(p->line.piece.owners[0], nullptr);
        EXPECT_NE(p->kind & VR_JW_RESTORED, 0);
        EXPECT_EQ(p->line.piece.dir.dx, 32767);
        EXPECT_EQ(p->line.piece.dir.dy, 0);
        EXPECT_EQ(p->line.piece.cy, 20 * 1024);
        EXPECT_EQ(p->line.piece.acc->n, 91u);
    }
    for (int32_t i = 0; i < 2; i++) { /* the pieces still meet at their junctions */
        EXPECT_EQ(pieces[i]->line.ext.x2, pieces[i + 1]->line.ext.x1);
        EXPECT_EQ(pieces[i]->line.ext.y2, pieces[i + 1]->line.ext.y1);
    }
    EXPECT_EQ(vrType(flat), VR_FLATARC);
    // The fit gives a line without a sense of travel, so either sign of the level direction is
    // accepted.
    EXPECT_EQ(std::abs(flat->line.piece.dir.dx), 32767);
    EXPECT_EQ(flat->line.piece.dir.dy, 0);
    EXPECT_NEAR(flat->line.piece.cy, 60 * 1024, 512);
    EXPECT_NEAR(flat->line.piece.cx, 30 * 1024, 512);
    EXPECT_EQ(check(VR_CHECK_STAGE_JUNCTION_WORK), "");
}

TEST_F(VrSplitPassTest, ALongRecordAPolylineHoldsStaysWithItsPieces) {
    /* freeing it would leave the polyline holding a freed member */
    VrRecord* a = blob(10, 20);
    VrRecord* m = blob(40, 20);
    VrRecord* b = blob(70, 20);
    VrRecord* p1 = link(VR_INTVEC, a, m);
    VrRecord* p2 = link(VR_INTVEC, m, b);
    VrRecord* held = owner(VR_DESEGVEC, a, b, {p1, p2});
    owner(VR_DESEGVEC, a, b, {}); /* one no polyline holds goes */
    VrRecord* poly = polyline({{held, true}});
    // The long record is itself a member of the polyline and is marked as consumed by it, just as
    // its own two pieces are consumed by the long record.
    held->kind |= VR_KIND_PART;
    convert_to_extended();
    vrCapturedDebug().clear();
    process_junctions(); /* the kept checker runs after every pass */
    EXPECT_EQ(vrCapturedDebug(), "");
    EXPECT_EQ(list(object, VR_DESEGVEC), (std::vector<VrRecord*>{held}));
    for (VrRecord* p : {p1, p2}) {
        // The pieces are not released either: they keep their owner and their consumed mark, since
        // the record that owns them stays.
        EXPECT_EQ(p->line.piece.owners[0], held);
        EXPECT_TRUE(vrIsConsumed(p));
    }
    EXPECT_EQ(ring(poly), (std::vector<VrRecord*>{held}));
    EXPECT_EQ(check(VR_CHECK_STAGE_JUNCTION_WORK), "");
    // The ring is taken apart by hand, and both the polyline and its member are cut loose, so that
    // nothing later follows the freed link.
    V_Free_block(held->line.listlink);
    poly->line.members = {};
    held->line.polyline = nullptr;
}

TEST_F(VrSplitPassTest, TheWorkLeavesABlobOfThirtyThreeLinesAsItWas) {
    VrRecord* j = blob(500, 500);
    std::vector<VrRecord*> spokes;
    // The far ends stand at x = 600 with y from 400 to 560 in steps of 5, so the spokes meet only
    // at the common blob and each runs in a direction of its own.
    for (int32_t i = 0; i < 33; i++)
        spokes.push_back(link(VR_INTVEC, j, blob(600, 400 + 5 * i)));
    convert_to_extended();
    std::vector<VrRecord*> before = refs(j);
    vrCapturedDebug().clear();
    process_junctions(); /* the kept checker runs after every pass */
    EXPECT_EQ(vrCapturedDebug(), "");
    // The references are compared in order and the positions exactly: the blob must stay at 512000
    // in x, so a shift by a single unit or a reordered reference would fail.
    EXPECT_EQ(refs(j), before);
    EXPECT_EQ(j->junction.cx, 500 * 1024);
    for (int32_t i = 0; i < 33; i++) {
        EXPECT_EQ(spokes[i]->line.ext.x1, 500 * 1024);
        EXPECT_EQ(spokes[i]->line.ext.y1, 500 * 1024);
        EXPECT_EQ(spokes[i]->line.start, j);
    }
    EXPECT_EQ(check(VR_CHECK_STAGE_JUNCTION_WORK), "");
}

} // namespace
