/*
 * vrmapjunc.cpp - map junction simplification.
 *
 *   vrSimplifyJunctions, vrIsLadderRung, vrSideArmsCross, vrSideArmsAgree, vrArmsParallel,
 *   vrAwayCosineLimit, Get_index_in_4_junc, vrOppositeArm.
 *
 * A scan's ragged edge leaves stubs, short pieces from a free end into a junction, which go
 * first.  Thinning splits a crossing (or a fork) into two three-way junctions joined by a short
 * piece, the rung.  A rung is recognised either as a tiny piece whose side arms' line crosses its
 * own line beyond it, or by side arms that point away from it at both ends and run nearly parallel
 * there, the more so the longer the rung; it is collapsed and the two blobs become one.  At a
 * four-way blob the arms are then paired into two through-lines: by the collinear pairs that a
 * joint line fit of their end vectors finds, checked against which arm lies opposite which, or
 * else by the continuation search of the polyline passes.
 */
#include <algorithm>
#include <array>

#include "vrdshelp.h"
#include "vrlcread.h"
#include "vrmappoly.h"
#include "vrstate.h"

/* ---- weight tables ---- */

/* Cosine limit for side arms pointing away, by the rung's weight. */
struct VrAwayLimit {
    int32_t maxWeight; /* the row holds up to this weight */
    double cosine;
};
static constexpr VrAwayLimit vrAwayLimits[] = {{5, -0.15}, {12, -0.5}, {INT32_MAX, -0.65}};
static_assert(sizeof vrAwayLimits / sizeof vrAwayLimits[0] == 3);

/* Parallel-arm limits: row i holds when i thresholds are at most weight / 3. */
static constexpr int32_t vrParallelThresholds[] = {6,   9,   12,  15,  18,  21,  24,  27,  30,
                                                   35,  40,  45,  50,  55,  60,  70,  80,  90,
                                                   100, 110, 120, 130, 150, 175, 200, 250, 500};
static constexpr double vrParallelLimits[] = {-1.0,  0.61,  0.72,  0.784, 0.853, 0.877, 0.906,
                                              0.908, 0.92,  0.931, 0.931, 0.948, 0.958, 0.958,
                                              0.962, 0.972, 0.976, 0.976, 0.984, 0.985, 0.987,
                                              0.989, 0.989, 0.989, 0.989, 0.994, 0.994, 0.997};
static_assert(sizeof vrParallelThresholds / sizeof vrParallelThresholds[0] == 27);
static_assert(sizeof vrParallelLimits / sizeof vrParallelLimits[0] == 28);

static constexpr int32_t vrCollinearResidual = 512; /* two pixels, in 1/256 pixel */
static constexpr int32_t vrResidualMargin = 100;    /* a clearly better fit, 1/256 pixel */
static constexpr int32_t vrOppositeCosine = -32268; /* arms beyond about 170 degrees apart */
static constexpr float vrTinyRatio = 1.5f;          /* points per pixel of width */
static constexpr int32_t vrTinyPoints = 5;

double vrAwayCosineLimit(int32_t weight) {
    for (const VrAwayLimit& row : vrAwayLimits)
        if (weight <= row.maxWeight) return row.cosine;
    return vrAwayLimits[2].cosine;
}

int32_t vrArmsParallel(double cosine, int32_t weight) {
    int32_t third = weight / 3, i = 0;
    for (int32_t t : vrParallelThresholds)
        i += t <= third;
    return cosine >= vrParallelLimits[i] ? 1 : 0;
}

/* ---- small helpers ---- */

static bool vrMjClosed(const VrRecord* r) {
    return r->line.start == r->line.end;
}

static int32_t vrMjSideAt(const VrRecord* r, const VrRecord* j) {
    return r->line.start == j ? 1 : 0;
}

static VrPoint vrMjInner(const VrRecord* r, const VrRecord* j) {
    VrPoint p, q;
    Set_direction_vector(vrMjSideAt(r, j), r, &p, &q);
    return q;
}

static VrPoint vrMjEndAt(const VrRecord* r, int32_t side) {
    return side ? vrStartPoint(r) : vrEndPoint(r);
}

static bool vrMjThreeWayBlob(const VrRecord* j) {
    return j && vrType(j) == VR_BLOB && j->junction.count == 3;
}

static int32_t vrMjAttributes(const VrRecord* blob) {
    int32_t n = 0;
    for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next)
        n++;
    return n;
}

/* ---- ladder rungs ---- */

int32_t vrSideArmsCross(const VrRecord* j, const VrRecord* r, VrPoint p, VrPoint q) {
    const VrRecord* arms[3];
    int32_t n = 0;
    for (int32_t i = 0; i < 3 && i < j->junction.count; i++) {
        const VrRecord* a = V_Get_topo_ref(j, i);
        if (!a || a == r || !vrHasLinePart(vrType(a)) || vrMjClosed(a)) continue;
        arms[n++] = a;
    }
    if (n != 2) return 0;
    VrPoint qa = vrMjInner(arms[0], j), qb = vrMjInner(arms[1], j);
    if (vrCosTimes32767(qa.x, qa.y, p.x, p.y, qb.x, qb.y) < vrOppositeCosine) return 0;
    int32_t ix, iy;
    if (lines_intersection_2p(p.x, p.y, q.x, q.y, qa.x, qa.y, qb.x, qb.y, &ix, &iy) != 1) return 0;
    return vrWithinSegmentReach(ix, iy, p.x, p.y, q.x, q.y) ? 0 : 1;
}

int32_t vrSideArmsAgree(const VrRecord* j, const VrRecord* r, double x, VrPoint p, VrPoint q,
                        int32_t* pairWidth, double* cosine) {
    if (!vrMjThreeWayBlob(j)) return 0;
    struct Kept {
        const VrRecord* arm;
        VrPoint inner;
        double c;
    } kept[3];
    int32_t n = 0;
    for (int32_t i = 0; i < 3; i++) {
        const VrRecord* a = V_Get_topo_ref(j, i);
        if (!a || a == r || !vrHasLinePart(vrType(a)) || vrMjClosed(a)) continue;
        VrPoint qa = vrMjInner(a, j);
        double c = vrCosTimes32767(qa.x, qa.y, p.x, p.y, q.x, q.y) / 32767.0;
        if (c <= x) kept[n++] = {a, qa, c};
    }
    if (n < 2) return 0;
    if (n == 3) { /* the two smallest cosines, in order */
        int32_t largest = kept[0].c >= kept[1].c && kept[0].c >= kept[2].c ? 0
                          : kept[1].c >= kept[2].c                         ? 1
                                                                           : 2;
        kept[largest] = kept[2];
    }
    if (kept[1].c < kept[0].c) std::swap(kept[0], kept[1]);
    *cosine = vrCosTimes32767(kept[0].inner.x, kept[0].inner.y, p.x, p.y, kept[1].inner.x,
                              kept[1].inner.y) /
              32767.0;
    *pairWidth = (int32_t{kept[0].arm->width} + kept[1].arm->width) / VR_WIDTH_FIFTHS;
    return 1;
}

static int32_t vrMjPointCount(const VrRecord* r) {
    return r->line.piece.acc ? static_cast<int32_t>(r->line.piece.acc->n) : r->weight;
}

int32_t vrIsLadderRung(const VrRecord* r) {
    const VrRecord* s = r->line.start;
    const VrRecord* e = r->line.end;
    if (!s || !e || vrMjClosed(r)) return 0;
    VrPoint p = vrStartPoint(r), q = vrEndPoint(r);
    int32_t n = vrMjPointCount(r);
    if (vrMjThreeWayBlob(s) && vrMjThreeWayBlob(e)) {
        bool tiny =
            n < vrTinyPoints || (r->width > 0 && float(n) * 5.0f / float(r->width) < vrTinyRatio);
        if (tiny && vrSideArmsCross(s, r, p, q) && vrSideArmsCross(e, r, q, p)) return 1;
    }
    double x = vrAwayCosineLimit(r->weight);
    int32_t width;
    double c;
    if (!vrSideArmsAgree(s, r, x, p, q, &width, &c) || !vrArmsParallel(c, r->weight)) return 0;
    if (!vrSideArmsAgree(e, r, x, q, p, &width, &c) || !vrArmsParallel(c, r->weight)) return 0;
    return 1;
}

/* ---- the arms of a four-way blob ---- */

/* What a reference of a four-way blob stands for as an arm: itself, or for a consumed piece
 * its only owner.  Null when the arm set is inconsistent. */
static VrRecord* vrMjOppositeCandidate(VrRecord* r) {
    if (!vrHasLinePart(vrType(r))) return nullptr; /* a crossover is no arm */
    if (!vrIsConsumed(r)) return vrMjClosed(r) ? nullptr : r;
    if (!vrHasPiecePart(vrType(r))) return nullptr;
    VrRecord* const* owners = r->line.piece.owners;
    if (!owners[0] || (vrOwnerSlots(r) > 1 && owners[1])) return nullptr;
    return vrMjClosed(owners[0]) ? nullptr : owners[0];
}

static bool vrMjFourWay(const VrRecord* g) {
    return g && vrType(g) == VR_BLOB && g->junction.count == 4 && vrMjAttributes(g) <= 1;
}

int32_t vrOppositeArm(const VrRecord* g, const VrRecord* arm, int32_t side, VrRecord** opposite,
                      int32_t* oppositeSide) {
    if (!vrMjFourWay(g)) return 0;
    VrPoint p0 = vrMjEndAt(arm, side);
    VrRecord* others[3];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; i++) {
        VrRecord* r = V_Get_topo_ref(g, i);
        if (!r) return 0;
        if (r == arm ||
            (vrIsConsumed(r) && vrHasPiecePart(vrType(r)) && r->line.piece.owners[0] == arm))
            continue;
        VrRecord* o = vrMjOppositeCandidate(r);
        if (!o || (o->line.start != g && o->line.end != g) || n == 3) return 0;
        others[n++] = o;
    }
    if (n < 3) return 0;
    VrPoint e[3];
    for (int32_t i = 0; i < 3; i++)
        e[i] = vrMjEndAt(others[i], vrMjSideAt(others[i], g));
    for (int32_t i = 0; i < 3; i++) {
        const VrPoint& a = e[(i + 1) % 3];
        const VrPoint& b = e[(i + 2) % 3];
        bool aLeft = point_on_positive_side(a.x, a.y, p0.x, p0.y, e[i].x, e[i].y);
        bool aRight = point_on_positive_side(a.x, a.y, e[i].x, e[i].y, p0.x, p0.y);
        bool bLeft = point_on_positive_side(b.x, b.y, p0.x, p0.y, e[i].x, e[i].y);
        bool bRight = point_on_positive_side(b.x, b.y, e[i].x, e[i].y, p0.x, p0.y);
        if ((aLeft && bRight) || (bLeft && aRight)) {
            *opposite = others[i];
            *oppositeSide = vrMjSideAt(others[i], g);
            return 1;
        }
    }
    return 0;
}

/* The four arms of a blob with their sides and end vectors. */
struct VrMjArms {
    VrRecord* g;
    VrRecord* arm[4];
    int32_t side[4];
    const VrRecord* vec[4]; /* null: the arm has no end vector (never collinear) */
    int32_t residual[4][4];
    bool collinear[4][4];
    int32_t k[4];
    int32_t c;
};

/* Reads the arms; false when one is closed or a consumed one has no owner ending here. */
static bool vrMjReadArms(VrRecord* g, VrMjArms* a) {
    a->g = g;
    for (int32_t i = 0; i < 4; i++) {
        VrRecord* r = V_Get_topo_ref(g, i);
        if (!r || !vrHasLinePart(vrType(r)) || vrMjClosed(r)) return false;
        if (vrIsConsumed(r)) {
            r = vrHasPiecePart(vrType(r)) ? r->line.piece.owners[0] : nullptr;
            if (!r || (r->line.start != g && r->line.end != g) || vrMjClosed(r)) return false;
        }
        a->arm[i] = r;
        a->side[i] = vrMjSideAt(r, g);
        int32_t t = vrType(r);
        a->vec[i] = t == VR_INTVEC || t == VR_DESEGVEC ? r
                    : t == VR_CURVE ? (a->side[i] ? r->line.curve.line1 : r->line.curve.line2)
                                    : nullptr;
    }
    return true;
}

static void vrMjCollinearPairs(VrMjArms* a) {
    a->c = 0;
    for (int32_t i = 0; i < 4; i++)
        a->k[i] = 0;
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = i + 1; j < 4; j++) {
            a->collinear[i][j] = a->collinear[j][i] = false;
            a->residual[i][j] = a->residual[j][i] = INT32_MAX;
            const VrRecord* vi = a->vec[i];
            const VrRecord* vj = a->vec[j];
            if (!vi || !vj || !vi->line.piece.acc || !vj->line.piece.acc) continue;
            if (Set_short_direction_vector(a->arm[i], a->side[i], a->arm[j], a->side[j]) <=
                VR_ANGLE_160)
                continue;
            regres sum;
            vrRegresAdd(vi->line.piece.acc, vj->line.piece.acc, &sum);
            VrLineFit fit;
            int32_t r = vrRegresFitLine(&sum, VR_FIT_ERROR, &fit);
            if (r == VR_FIT_FAILED) continue;
            a->residual[i][j] = a->residual[j][i] = r;
            if (r >= vrCollinearResidual) continue;
            a->collinear[i][j] = a->collinear[j][i] = true;
            a->c++;
            a->k[i]++;
            a->k[j]++;
        }
}

static void vrMjPartners(VrMjArms* a, int32_t i, int32_t j) {
    (a->side[i] ? a->arm[i]->line.startPartner : a->arm[i]->line.endPartner) = a->arm[j];
    (a->side[j] ? a->arm[j]->line.startPartner : a->arm[j]->line.endPartner) = a->arm[i];
}

/* The index of a record among the arms; one that is not among them is internal error 63. */
static int32_t vrMjIndex(const VrMjArms* a, const VrRecord* r) {
    for (int32_t i = 0; i < 4; i++)
        if (a->arm[i] == r) return i;
    Err_Rtn("Get_index_in_4_junc", VR_INTERNAL_DESEG);
}

/* The opposite arm's index, or -1 when vrOppositeArm fails. */
static int32_t vrMjOpposite(const VrMjArms* a, int32_t i) {
    VrRecord* o;
    int32_t side;
    if (!vrOppositeArm(a->g, a->arm[i], a->side[i], &o, &side)) return -1;
    return vrMjIndex(a, o);
}

/* The folded angle between the two arms other than i and j. */
static int32_t vrMjRemainingAngle(const VrMjArms* a, int32_t i, int32_t j) {
    int32_t rest[2], n = 0;
    for (int32_t m = 0; m < 4; m++)
        if (m != i && m != j) rest[n++] = m;
    return vrEndAngle(a->arm[rest[0]], a->side[rest[0]], a->arm[rest[1]], a->side[rest[1]]);
}

/* Pairs h with i when i's opposite is h, or is another arm while the other two arms still make
 * a through-line (above 100 degrees).  False: the general procedure decides. */
static bool vrMjPairIfOpposite(VrMjArms* a, int32_t h, int32_t i) {
    int32_t m = vrMjOpposite(a, i);
    if (m < 0) return false;
    if (m != h && vrMjRemainingAngle(a, h, i) <= VR_ANGLE_100) return false;
    vrMjPartners(a, h, i);
    return true;
}

static void vrMjGeneral(VrMjArms* a, int32_t minAngle, int32_t tieWindow) {
    for (int32_t h = 0; h < 3; h++) {
        DesegChain chain;
        chain.count = 1;
        chain.startCount = 1;
        chain.members[0] = a->arm[h];
        chain.forward[0] = 1;
        VrRecord* found;
        int32_t s;
        if (!vrFindPolylineContinuation(a->g, a->arm[h], a->side[h], 0, &chain, minAngle, tieWindow,
                                        &found, &s))
            continue;
        int32_t k = vrMjIndex(a, found);
        int32_t m = vrMjOpposite(a, h);
        if (m < 0) continue;
        if (m == k || vrMjRemainingAngle(a, h, k) > VR_ANGLE_100) {
            vrMjPartners(a, h, k);
            return;
        }
    }
    int32_t m = vrMjOpposite(a, 0);
    if (m < 0) return;
    int32_t c0 = m != 1 ? 1 : 2;
    int32_t m0 = m != 2 && c0 != 2 ? 2 : 3;
    if (vrMjOpposite(a, c0) != m0) return;
    if (vrEndAngle(a->arm[0], a->side[0], a->arm[m], a->side[m]) >= minAngle) vrMjPartners(a, 0, m);
    if (vrEndAngle(a->arm[c0], a->side[c0], a->arm[m0], a->side[m0]) >= minAngle)
        vrMjPartners(a, c0, m0);
}

/* Two collinear pairs: every arm in one pairs both; otherwise the arm in two pairs takes the
 * better fitting partner. */
static bool vrMjTwoPairs(VrMjArms* a) {
    if (std::all_of(a->k, a->k + 4, [](int32_t k) { return k == 1; })) {
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = i + 1; j < 4; j++)
                if (a->collinear[i][j]) vrMjPartners(a, i, j);
        return true;
    }
    int32_t h = static_cast<int32_t>(std::find(a->k, a->k + 4, 2) - a->k);
    int32_t k1 = -1, k2 = -1;
    for (int32_t j = 0; j < 4; j++)
        if (j != h && a->collinear[h][j]) (k1 < 0 ? k1 : k2) = j;
    int32_t chosen = a->residual[h][k1] >= a->residual[h][k2] + vrResidualMargin ? k2 : k1;
    int32_t m = vrMjOpposite(a, h);
    if (m < 0) return false;
    if (m != chosen && vrMjRemainingAngle(a, h, chosen) < VR_ANGLE_100 + 1) return false;
    vrMjPartners(a, h, chosen);
    return true;
}

static void vrMjThreePairs(VrMjArms* a) {
    for (int32_t i = 0; i < 4; i++)
        if (a->k[i] == 3) {
            int32_t m = vrMjOpposite(a, i);
            if (m >= 0) vrMjPartners(a, i, m);
            return;
        }
    std::array<std::array<bool, 4>, 4> pair{};
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = i + 1; j < 4; j++)
            pair[i][j] = a->collinear[i][j] && (a->k[i] == 1 || a->k[j] == 1);
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = i + 1; j < 4; j++)
            if (pair[i][j]) vrMjPartners(a, i, j);
}

static void vrMjFourPairs(VrMjArms* a) {
    int32_t m = vrMjOpposite(a, 0);
    if (m < 0) return;
    int32_t with;
    if (!a->collinear[0][1])
        with = m == 2 ? 3 : 2;
    else if (m != 1)
        with = 1;
    else
        with = a->collinear[0][2] ? 2 : 3;
    vrMjPartners(a, 0, with);
}

void Get_index_in_4_junc(VrRecord* g, int32_t minAngle, int32_t tieWindow) {
    VrMjArms a;
    if (!vrMjReadArms(g, &a)) return;
    vrMjCollinearPairs(&a);
    bool done = false;
    switch (a.c) {
    case 1: {
        int32_t h = 0, i = 0;
        for (int32_t x = 0; x < 4; x++)
            for (int32_t y = x + 1; y < 4; y++)
                if (a.collinear[x][y]) h = x, i = y;
        done = vrMjPairIfOpposite(&a, h, i);
        break;
    }
    case 2:
        done = vrMjTwoPairs(&a);
        break;
    case 3:
        vrMjThreePairs(&a);
        return;
    case 4:
        vrMjFourPairs(&a);
        return;
    default:
        break;
    }
    if (!done) vrMjGeneral(&a, minAngle, tieWindow);
}

/* ---- the pass ---- */

/* The junction at one end of r when r is all it holds, else null. */
static VrRecord* vrMjFreeEnd(VrRecord* j, const VrRecord* r) {
    if (!j) return nullptr;
    if (vrType(j) == VR_NODE) {
        const VrRecord* a = j->junction.refs[0];
        const VrRecord* b = j->junction.refs[1];
        return (a == r && (!b || b == r)) || (b == r && !a) ? j : nullptr;
    }
    return vrType(j) == VR_BLOB && j->junction.count == 1 ? j : nullptr;
}

/* A stub: an intvec from a free end into a blob of three or more lines, reaching no further
 * from the blob's centre than half the widest of its other lines and kVrStubSlack pixels more.
 * It is the ragged ink a scan leaves at a line's edge, a spur three steps long that the tracer
 * keeps; at a crossing it made a five-way blob, whose arms nothing pairs, and it came out as a
 * line of its own.  Answers the free end. */
constexpr double kVrStubSlack = 2;

static VrRecord* vrMjStub(const VrRecord* r, VrRecord** junction) {
    if (vrIsConsumed(r) || vrIsExtended(r) || r->line.start == r->line.end) return nullptr;
    VrRecord* free = vrMjFreeEnd(r->line.start, r);
    VrRecord* j = free ? r->line.end : r->line.start;
    if (!free) free = vrMjFreeEnd(r->line.end, r);
    if (!free || !j || vrType(j) != VR_BLOB || j->junction.count < 3) return nullptr;
    int32_t widest = 0;
    for (int32_t p = 0; p < j->junction.count; p++) {
        const VrRecord* o = V_Get_topo_ref(j, p);
        if (o && o != r) widest = std::max<int32_t>(widest, o->width);
    }
    VrPoint tip = free == r->line.start ? vrStartPoint(r) : vrEndPoint(r);
    double reach = widest / (2.0 * VR_WIDTH_FIFTHS) + kVrStubSlack;
    if (dist2_points(tip.x, tip.y, j->junction.cx, j->junction.cy) > reach * reach) return nullptr;
    *junction = j;
    return free;
}

void vrSimplifyJunctions(uint16_t candidateTypes, int32_t minAngle, int32_t tieWindow) {
    Set_locational_types(candidateTypes);
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    while (VrRecord* r = V_Next_record()) {
        VrRecord* j = nullptr;
        if (VrRecord* free = vrMjStub(r, &j)) {
            V_Remove_topo_references(j, r);
            V_Delete_record(r);
            V_Delete_record(free);
        }
    }
    V_End_iterator();
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    while (VrRecord* r = V_Next_record())
        if (vrIsLadderRung(r)) V_Collapse_line(r);
    V_End_iterator();
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* g = V_Next_record())
        if (vrMjFourWay(g)) Get_index_in_4_junc(g, minAngle, tieWindow);
    V_End_iterator();
}
