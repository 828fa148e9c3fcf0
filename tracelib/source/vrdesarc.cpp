/*
 * vrdesarc.cpp - arc recognition.
 *
 *   vrDesegArcs, vrBuildArc, vrGrowArcChain, vrCheckStartSide, vrCheckEndSide,
 *   vrFindArcContinuation, Get_near_and_far_points, Case_of_one_point_in_sector,
 *   vrPointsAhead, arc_intersect_points_line, vrArcResidualLimit, vrRadialPiece,
 *   vrRadiusConsistent, vrSeedRadiusConsistent, vrDropCoveredDesegvecs, vrFuseArcMembers,
 *   vrMakeArcRecord, vrSpatialArcSeeds.
 *
 * A continuation must keep its end points in a ring of 100 pixels about the current circle,
 * lie ahead of the chain's end in the sweep (the sector tests), fit the merged circle within a
 * residual that loosens with the arc's length, and, when it is small, keep to the radius.  A
 * side stops growing when a step makes the spanned angle fall to 80% or less of what it was: a
 * chain closing on itself stops before its angle wraps.  After each side a straight piece left
 * pointing at the centre is taken back, and a chain whose centre drifted by more than a radius
 * falls back to the chain it started from.
 */
#include "vrdesarc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vrstate.h"

namespace {

constexpr uint16_t kArcMemberBit = 0x0004; /* the arc-member mark of a first owner */

ArcCircle& circle() {
    return vrState.deseg.arc;
}

int64_t dist2(VrPoint a, VrPoint b) {
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

bool same(VrPoint a, VrPoint b) {
    return a.x == b.x && a.y == b.y;
}

uint32_t points(const VrRecord* r) {
    return r->line.piece.acc ? r->line.piece.acc->n : 0;
}

uint32_t isqrtOf(int64_t v) {
    return vrIsqrt(static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)));
}

void setStart(VrRecord* r, VrPoint p) {
    r->line.pix.x1 = static_cast<uint16_t>(p.x);
    r->line.pix.y1 = static_cast<uint16_t>(p.y);
}

void setEnd(VrRecord* r, VrPoint p) {
    r->line.pix.x2 = static_cast<uint16_t>(p.x);
    r->line.pix.y2 = static_cast<uint16_t>(p.y);
}

/* X lies ahead of the chain's end E in the sweep. */
bool ahead(VrPoint e, VrPoint x, int32_t atStart) {
    const ArcCircle& c = circle();
    return atStart ? !point_on_positive_side(c.cx, c.cy, e.x, e.y, x.x, x.y)
                   : !point_on_positive_side(c.cx, c.cy, x.x, x.y, e.x, e.y);
}

VrPoint chainEnd(const DesegChain* chain, int32_t atStart) {
    return atStart ? vrStartPoint(&chain->head) : vrEndPoint(&chain->head);
}

VrPoint chainOther(const DesegChain* chain, int32_t atStart) {
    return atStart ? vrEndPoint(&chain->head) : vrStartPoint(&chain->head);
}

/* The angle the chain spans at the current centre. */
float spannedAngle(const DesegChain* chain) {
    const ArcCircle& c = circle();
    VrPoint s = vrStartPoint(&chain->head), e = vrEndPoint(&chain->head);
    return angle_between_rays(c.cx, c.cy, s.x, s.y, e.x, e.y);
}

/* The chain's circle follows the current one, so that the sector tests read it. */
void storeCircle(DesegChain* chain) {
    chain->head.line.piece.cx = circle().cx;
    chain->head.line.piece.cy = circle().cy;
    chain->head.line.piece.radius = circle().r;
}

/* The candidate end point nearer to e (its start point on a tie) and the other one. */
void nearerFirst(const VrRecord* cand, VrPoint e, VrPoint* nearP, VrPoint* farP) {
    VrPoint s = vrStartPoint(cand), t = vrEndPoint(cand);
    bool startNear = dist2(s, e) <= dist2(t, e);
    *nearP = startNear ? s : t;
    *farP = startNear ? t : s;
}

/* X strictly nearer to E than to O. */
bool nearerToEnd(VrPoint x, VrPoint e, VrPoint o) {
    return dist2(x, e) < dist2(x, o);
}

} // namespace

void vrSetArcCircle(int32_t cx, int32_t cy, int32_t r) {
    ArcCircle& c = circle();
    c.cx = cx;
    c.cy = cy;
    c.r = r;
    c.r2 = int64_t{r} * r;
    double outer = double(r) + VR_ARC_RING, inner = double(r) - VR_ARC_RING;
    c.outer = outer * outer;
    c.inner = r > VR_ARC_RING ? inner * inner : 0.0;
    c.pieceLimit =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{64} * r - 256, INT32_MIN, INT32_MAX));
}

int32_t vrArcRingHolds(const ArcCircle& c, VrPoint p) {
    double d = double(dist2(p, VrPoint{c.cx, c.cy}));
    return d >= c.inner && d <= c.outer;
}

/* ---- the sector tests ---- */

/* The candidate's end points ahead of the chain's end, start point first. */
static int32_t vrPointsAhead(const DesegChain* chain, int32_t atStart, const VrRecord* cand,
                             VrPoint* first, VrPoint* second) {
    VrPoint e = chainEnd(chain, atStart);
    VrPoint found[2];
    int32_t n = 0;
    for (VrPoint p : {vrStartPoint(cand), vrEndPoint(cand)})
        if (ahead(e, p, atStart)) found[n++] = p;
    if (n > 0) *first = found[0];
    if (n > 1) *second = found[1];
    return n;
}

int32_t arc_intersect_points_line(const VrRecord* record, VrPoint a, VrPoint b, VrPoint* p1,
                                  VrPoint* p2) {
    const VrPiecePart& c = record->line.piece;
    int32_t x1, y1, x2, y2;
    int32_t result =
        circle_intersect_points_line(c.cx, c.cy, c.radius, a.x, a.y, b.x, b.y, &x1, &y1, &x2, &y2);
    VrPoint found[2];
    int32_t n = 0;
    switch (result) {
    case 0:
    case 2:
    case 5:
        return 0;
    case 1:
    case 4:
        if (point_within_arc(x1, y1, record)) found[n++] = {x1, y1};
        break;
    case 3:
        if (point_within_arc(x1, y1, record)) found[n++] = {x1, y1};
        if (point_within_arc(x2, y2, record)) found[n++] = {x2, y2};
        break;
    default:
        Err_Rtn("arc_intersect_points_line", VR_INTERNAL_ARC);
    }
    if (n > 0) *p1 = found[0];
    if (n > 1) *p2 = found[1];
    return n;
}

/* One candidate end point x inside the chain's sweep, y the other. */
static int32_t Case_of_one_point_in_sector(const DesegChain* chain, const VrRecord* cand,
                                           int32_t atStart, VrPoint x, VrPoint y, VrPoint* nearP,
                                           VrPoint* farP) {
    VrPoint e = chainEnd(chain, atStart), o = chainOther(chain, atStart);
    VrPoint c{circle().cx, circle().cy};
    VrPoint a1, a2;
    int32_t aheadCount = vrPointsAhead(chain, atStart, cand, &a1, &a2);
    auto xNear = [&] {
        bool xn = nearerToEnd(x, e, o);
        *nearP = xn ? x : y;
        *farP = xn ? y : x;
    };
    if (aheadCount == 0) {
        *nearP = x, *farP = y;
        return nearerToEnd(x, e, o);
    }
    if (aheadCount == 2) {
        nearerFirst(cand, e, nearP, farP);
        return 1;
    }
    VrPoint i1, i2, l1, l2;
    int32_t oc = arc_intersect_points_line(cand, e, c, &i1, &i2);
    int32_t lc = arc_intersect_points_line(cand, o, c, &l1, &l2);
    if (oc < 0 || oc > 2 || lc < 0 || lc > 2)
        Err_Rtn("Case_of_one_point_in_sector", VR_INTERNAL_ARC);
    if ((oc == 0 && lc == 2) || (oc == 2 && lc == 0)) return 0;
    if (oc == 0 && lc == 0) {
        *nearP = x, *farP = y;
        return nearerToEnd(x, e, o);
    }
    if (oc == 0 && lc == 1) {
        *nearP = x, *farP = y;
        return atStart ? !point_on_positive_side(l1.x, l1.y, c.x, c.y, e.x, e.y)
                       : !point_on_positive_side(l1.x, l1.y, e.x, e.y, c.x, c.y);
    }
    if (oc == 1 && lc == 0) {
        xNear();
        return dist2(*farP, e) > dist2(*nearP, e);
    }
    if (oc == 1 && lc == 2) {
        *nearP = y, *farP = x;
        return dist2(x, o) < dist2(x, e);
    }
    if (oc == 2 && lc == 1) {
        *nearP = x, *farP = y;
        return nearerToEnd(x, e, o);
    }
    xNear(); /* o = 1, l = 1 and o = 2, l = 2 */
    return 1;
}

int32_t Get_near_and_far_points(const DesegChain* chain, const VrRecord* cand, int32_t atStart,
                                VrPoint* nearP, VrPoint* farP) {
    VrPoint e = chainEnd(chain, atStart);
    switch (vrType(cand)) {
    case VR_INTVEC:
    case VR_FLATARC:
    case VR_DESEGVEC:
        nearerFirst(cand, e, nearP, farP);
        return ahead(e, *farP, atStart);
    case VR_ARC:
    case VR_DESEGARC: {
        VrPoint s = vrStartPoint(cand), t = vrEndPoint(cand);
        bool si = point_within_arc(s.x, s.y, &chain->head) != 0;
        bool ti = point_within_arc(t.x, t.y, &chain->head) != 0;
        if (si && ti) {
            nearerFirst(cand, e, nearP, farP);
            return 1;
        }
        if (si || ti)
            return Case_of_one_point_in_sector(chain, cand, atStart, si ? s : t, si ? t : s, nearP,
                                               farP);
        VrPoint a1, a2;
        int32_t n = vrPointsAhead(chain, atStart, cand, &a1, &a2);
        if (n == 0) return 0;
        if (n == 1) {
            *nearP = a1;
            *farP = same(a1, s) ? t : s;
            return 1;
        }
        bool firstNear = dist2(a1, e) <= dist2(a2, e);
        *nearP = firstNear ? a1 : a2;
        *farP = firstNear ? a2 : a1;
        return 1;
    }
    default:
        Err_Rtn("Get_near_and_far_points()", VR_INTERNAL_ARC);
    }
}

/* ---- the judgements of one step ---- */

int32_t vrArcResidualLimit(int32_t atStart, VrPoint far, const DesegChain* chain,
                           const VrCircleFit& merged) {
    VrPoint s = vrStartPoint(&chain->head), e = vrEndPoint(&chain->head);
    float theta = atStart ? angle_between_rays(merged.x, merged.y, far.x, far.y, e.x, e.y)
                          : angle_between_rays(merged.x, merged.y, s.x, s.y, far.x, far.y);
    float length = float(merged.r) * theta;
    if (length >= 720.0f) return 512;
    if (length <= 32.0f) return 256;
    int32_t f = 256;
    if (theta > float(M_PI)) f = 256 + static_cast<int32_t>((theta - float(M_PI)) * 50.92958f);
    return static_cast<int32_t>(float(f) + (length - 32.0f) / 688.0f * float(512 - f));
}

int32_t vrRadialPiece(const ArcCircle& c, const VrRecord* record) {
    int32_t t = vrType(record);
    if (t != VR_INTVEC && t != VR_FLATARC) return 0;
    VrPoint s = vrStartPoint(record), e = vrEndPoint(record), centre{c.cx, c.cy};
    int64_t g = isqrtOf(dist2(s, centre)), h = isqrtOf(dist2(e, centre));
    int64_t d = std::llabs(g - h);
    return d != 1 && double(d) >= 0.8 * isqrtOf(dist2(s, e));
}

int32_t vrRadiusConsistent(int32_t radius, uint32_t chainPoints, uint32_t mergedPoints,
                           int32_t newRadius, uint32_t width) {
    int64_t g = std::llabs(int64_t{radius} - newRadius);
    int64_t p = width / 5;
    if (p != 0 && radius / p <= 5 && g < p) return 1;
    if (g == 1) return 1;
    if (radius != 0 && chainPoints != 0) {
        float added = float(int64_t{mergedPoints} - chainPoints) / float(chainPoints);
        if (added * 0.4f >= float(g / radius)) return 1;
    }
    return 0;
}

int32_t vrSeedRadiusConsistent(const DesegChain* chain) {
    if (chain->count <= 2) return 0;
    const VrRecord* seed = chain->members[0];
    regres rest = chain->sums;
    if (seed->line.piece.acc) vrRegresSubtract(&chain->sums, seed->line.piece.acc, &rest);
    VrCircleFit fit{};
    if (vrRegresFitCircle(&rest, VR_FIT_SHORT_ARC, &fit) == VR_FIT_FAILED) return 0;
    return vrRadiusConsistent(fit.r, rest.n, chain->sums.n, circle().r, seed->width);
}

/* A found continuation. */
struct VrArcCandidate {
    VrRecord* record;
    uint32_t score;
    VrCircleFit fit;
    VrPoint nearP, farP;
    regres sums;
};

/* An owner that already is this arc, seen from the step's junction point. */
static bool vrSameArcOwner(const VrRecord* owner, VrPoint nearP) {
    int32_t t = vrType(owner);
    if (t != VR_DESEGARC && t != VR_DESEGCIRCLE) return false;
    if (!same(vrStartPoint(owner), nearP) && !same(vrEndPoint(owner), nearP)) return false;
    const ArcCircle& c = circle();
    int64_t big = owner->line.piece.radius, r = c.r;
    int64_t small = std::min(big, r);
    return std::llabs(big - r) * 4 < small &&
           std::llabs(int64_t{owner->line.piece.cx} - c.cx) <= small &&
           std::llabs(int64_t{owner->line.piece.cy} - c.cy) <= small;
}

static bool vrArcOwnerRefuses(const VrArcCandidate& c) {
    const VrRecord* r = c.record;
    if (r->line.piece.owners[VR_OWNER_SLOTS - 1]) return true;
    for (const VrRecord* o : r->line.piece.owners)
        if (o && vrSameArcOwner(o, c.nearP)) return true;
    return false;
}

/* A straight side of a polygon is no piece of an arc (its corners are corners). */
static bool vrStraightSide(const VrRecord* cand, const regres& merged) {
    int32_t t = vrType(cand);
    if (t != VR_INTVEC && t != VR_FLATARC && t != VR_DESEGVEC && t != VR_DESEGFLATARC) return false;
    return vrRegresStraightPiece(cand->line.piece.acc, &merged);
}

/* The band beyond an arc's end starts 10 pixels behind the end and falls 20 pixels short of
 * the length asked: asked for the reach alone it would end at the end itself and never bridge a
 * gap, so the search asks for that much more. */
constexpr int32_t kVrArcBandShort = 20;

/* The best continuation at one end, or 0.  endMember gives the width of the small-candidate
 * test. */
static int32_t vrFindArcContinuation(DesegChain* chain, int32_t atStart, int32_t reach,
                                     const VrRecord* endMember, VrArcCandidate* out) {
    VrRecord* head = &chain->head;
    VrRecord* j = atStart ? head->line.start : head->line.end;
    bool closed = head->line.start == head->line.end;
    const ArcCircle start = circle();
    storeCircle(chain);
    if (reach == 0) {
        if (!j) return 0;
        Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
    } else {
        int32_t r = start.r;
        int32_t length = (r < reach ? r + r / 2 : reach) + kVrArcBandShort;
        VrPoint polygon[VR_LOC_ARC_POINTS];
        int32_t count;
        Locational_arc_polygon(head, atStart, polygon, &count, length);
        Open_locational_read(nullptr, polygon, count, 1, 1, nullptr);
    }
    VrPoint e = chainEnd(chain, atStart);
    VrArcCandidate slots[2];
    VrArcCandidate* held = nullptr;
    bool overflow = false;
    while (VrRecord* cand = Next_locational_entity()) {
        bool member = false;
        for (int32_t i = 0; i < chain->count; i++)
            member = member || chain->members[i] == cand;
        if (member) continue;
        VrPoint nearP, farP;
        if (!Get_near_and_far_points(chain, cand, atStart, &nearP, &farP)) continue;
        VrPoint cs = vrStartPoint(cand), ce = vrEndPoint(cand), centre{start.cx, start.cy};
        if (vrType(cand) == VR_INTVEC && dist2(cs, ce) > start.pieceLimit) continue;
        if (!vrArcRingHolds(start, cs) || !vrArcRingHolds(start, ce)) continue;
        if (reach == 0) {
            VrRecord* at = same(nearP, cs) ? cand->line.start : cand->line.end;
            if (at != j) continue;
        }
        if (closed && cand->line.start != cand->line.end) continue;
        if (uint64_t{chain->sums.n} + points(cand) > VR_ARC_MAX_POINTS) {
            overflow = true;
            break;
        }
        bool orient = reach != 0 || closed;
        if (held && orient) {
            VrPoint hf = held->farP;
            bool rejected =
                atStart
                    ? point_on_positive_side(centre.x, centre.y, hf.x, hf.y, e.x, e.y) &&
                          !point_on_positive_side(centre.x, centre.y, hf.x, hf.y, nearP.x, nearP.y)
                    : point_on_positive_side(centre.x, centre.y, e.x, e.y, hf.x, hf.y) &&
                          !point_on_positive_side(centre.x, centre.y, nearP.x, nearP.y, hf.x, hf.y);
            if (rejected) continue;
        }
        if (!cand->line.piece.acc) continue;
        regres merged;
        vrRegresAdd(&chain->sums, cand->line.piece.acc, &merged);
        VrCircleFit fit{};
        int32_t residual = vrRegresFitCircle(&merged, VR_FIT_ERROR | VR_FIT_SHORT_ARC, &fit);
        if (residual < 0) continue;
        if (residual >= vrArcResidualLimit(atStart, farP, chain, fit)) continue;
        if (vrStraightSide(cand, merged)) continue;
        float m = float(points(cand)) / float(chain->sums.n ? chain->sums.n : 1);
        if (m < 0.5f) {
            int64_t d = std::llabs(int64_t{start.r} - isqrtOf(dist2(farP, centre)));
            int64_t limit = m < 0.1f ? endMember->width / 5 : endMember->width;
            if (d > limit) continue;
        }
        uint32_t n = merged.n, rr = static_cast<uint32_t>(std::max(residual, 64));
        uint32_t score = n <= 0x3fffffu ? n * 512 / rr : n / rr * 512;
        if (vrRadialPiece(start, cand)) score /= 4;
        VrArcCandidate* spare = held == &slots[0] ? &slots[1] : &slots[0];
        *spare = VrArcCandidate{cand, score, fit, nearP, farP, merged};
        if (!held) {
            held = spare;
            continue;
        }
        bool replaces = false;
        if (orient) {
            VrPoint hn = held->nearP;
            replaces =
                atStart
                    ? point_on_positive_side(centre.x, centre.y, farP.x, farP.y, e.x, e.y) &&
                          !point_on_positive_side(centre.x, centre.y, farP.x, farP.y, hn.x, hn.y)
                    : point_on_positive_side(centre.x, centre.y, e.x, e.y, farP.x, farP.y) &&
                          !point_on_positive_side(centre.x, centre.y, hn.x, hn.y, farP.x, farP.y);
        }
        if (replaces || score > held->score) held = spare;
    }
    Close_locational_read();
    if (overflow || !held || vrArcOwnerRefuses(*held)) return 0;
    if (!vrRadiusConsistent(start.r, chain->sums.n, held->sums.n, held->fit.r,
                            held->record->width)) {
        if (chain->count >= 3 || vrState.deseg.arcAngle > 0.523f) return 0;
        chain->weak = 1;
    }
    *out = *held;
    return 1;
}

/* ---- chain growth ---- */

/* The chain as a seed alone: type 3, the seed's junctions, width, end points, sums and circle. */
static void vrInitArcChain(VrRecord* seed, DesegChain* chain) {
    std::memset(chain, 0, sizeof *chain);
    VrRecord* h = &chain->head;
    h->kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT);
    h->width = seed->width;
    h->line.start = seed->line.start;
    h->line.end = seed->line.end;
    h->line.pix = seed->line.pix;
    if (seed->line.piece.acc) chain->sums = *seed->line.piece.acc;
    h->line.piece.acc = &chain->sums;
    h->line.piece.cx = seed->line.piece.cx;
    h->line.piece.cy = seed->line.piece.cy;
    h->line.piece.radius = seed->line.piece.radius;
    chain->count = 1;
    chain->startCount = 1;
    chain->members[0] = seed;
    chain->forward[0] = 1;
}

/* Back to the chain the growth started from, with its circle. */
static void vrResetArcChain(DesegChain* chain, const DesegChain& initial,
                            const ArcCircle& startCircle) {
    *chain = initial;
    chain->head.line.piece.acc = &chain->sums;
    vrSetArcCircle(startCircle.cx, startCircle.cy, startCircle.r);
    storeCircle(chain);
    vrState.deseg.arcAngle = spannedAngle(chain);
}

/* Takes a found continuation into the chain at one end. */
static void vrAppendArc(DesegChain* chain, int32_t atStart, const VrArcCandidate& c) {
    VrRecord* h = &chain->head;
    VrRecord* r = c.record;
    chain->sums = c.sums;
    h->line.piece.cx = c.fit.x;
    h->line.piece.cy = c.fit.y;
    h->line.piece.radius = c.fit.r;
    bool startJoins = same(vrStartPoint(r), c.nearP);
    VrPoint newEnd = startJoins ? vrEndPoint(r) : vrStartPoint(r);
    VrRecord* junction = startJoins ? r->line.end : r->line.start;
    if (atStart) {
        setStart(h, newEnd);
        h->line.start = junction;
    } else {
        setEnd(h, newEnd);
        h->line.end = junction;
    }
    chain->forward[chain->count] = atStart ? !startJoins : startJoins;
    chain->members[chain->count++] = r;
}

/* One side's growth; the angle rule stops it when a step no longer widens the sweep. */
static void vrGrowArcSide(DesegChain* chain, int32_t atStart, int32_t reach, VrRecord* seed) {
    const VrRecord* endMember = seed;
    VrArcCandidate c;
    while (chain->count < VR_CHAIN_MAX &&
           vrFindArcContinuation(chain, atStart, reach, endMember, &c)) {
        const ArcCircle k = circle(); /* the circle before this step */
        VrPoint s = vrStartPoint(&chain->head), e = vrEndPoint(&chain->head);
        float angle = atStart ? angle_between_rays(k.cx, k.cy, c.farP.x, c.farP.y, e.x, e.y)
                              : angle_between_rays(k.cx, k.cy, s.x, s.y, c.farP.x, c.farP.y);
        if (0.8f * vrState.deseg.arcAngle >= angle) break;
        vrState.deseg.arcAngle = angle;
        vrAppendArc(chain, atStart, c);
        endMember = c.record;
        if (chain->count == VR_CHAIN_MAX) break;
        vrSetArcCircle(c.fit.x, c.fit.y, c.fit.r);
    }
}

/* The last member of a side, when it is a straight piece pointing at the centre, goes; first is
 * the index of the side's first member (the member before it restores the chain's end). */
static void vrDropRadialLast(DesegChain* chain, int32_t atStart, int32_t first) {
    int32_t last = chain->count - 1;
    if (chain->count <= 1 || last < first || !vrRadialPiece(circle(), chain->members[last])) return;
    VrRecord* gone = chain->members[last];
    if (gone->line.piece.acc) vrRegresSubtract(&chain->sums, gone->line.piece.acc, &chain->sums);
    chain->count--;
    /* the side's previous member, or the seed when the side held one member */
    int32_t before = last - 1 >= first ? last - 1 : 0;
    const VrRecord* m = chain->members[before];
    bool f = chain->forward[before] != 0;
    VrRecord* h = &chain->head;
    if (atStart) {
        h->line.start = f ? m->line.start : m->line.end;
        setStart(h, f ? vrStartPoint(m) : vrEndPoint(m));
    } else {
        h->line.end = f ? m->line.end : m->line.start;
        setEnd(h, f ? vrEndPoint(m) : vrStartPoint(m));
    }
    VrCircleFit fit{};
    if (vrRegresFitCircle(&chain->sums, VR_FIT_SHORT_ARC, &fit) != VR_FIT_FAILED)
        vrSetArcCircle(fit.x, fit.y, fit.r);
    storeCircle(chain);
    vrState.deseg.arcAngle = spannedAngle(chain);
}

/* The centre may not have left the starting circle's radius; a weak chain must also agree with
 * its own seed's radius. */
static void vrCheckCentre(DesegChain* chain, const DesegChain& initial,
                          const ArcCircle& startCircle) {
    const ArcCircle& c = circle();
    int64_t dx = int64_t{c.cx} - startCircle.cx, dy = int64_t{c.cy} - startCircle.cy;
    if (dx * dx + dy * dy <= startCircle.r2 && !(chain->weak && !vrSeedRadiusConsistent(chain)))
        return;
    vrResetArcChain(chain, initial, startCircle);
}

static void vrCheckStartSide(DesegChain* chain, const DesegChain& initial,
                             const ArcCircle& startCircle) {
    vrDropRadialLast(chain, 1, 1);
    chain->startCount = chain->count;
    if (chain->count < 2) return;
    vrCheckCentre(chain, initial, startCircle);
}

static void vrCheckEndSide(DesegChain* chain, const DesegChain& initial,
                           const ArcCircle& startCircle) {
    vrDropRadialLast(chain, 0, chain->startCount);
    if (chain->count <= chain->startCount) return;
    vrCheckCentre(chain, initial, startCircle);
}

/* Both sides from the chain as given, which the side checks fall back to. */
static void vrGrowArcChain(VrRecord* seed, DesegChain* chain, int32_t reach) {
    const DesegChain initial = *chain;
    const ArcCircle startCircle = circle();
    storeCircle(chain);
    vrState.deseg.arcAngle = spannedAngle(chain);
    vrGrowArcSide(chain, 1, reach, seed);
    vrCheckStartSide(chain, initial, startCircle);
    vrGrowArcSide(chain, 0, reach, seed);
    vrCheckEndSide(chain, initial, startCircle);
    chain->head.line.piece.acc = &chain->sums;
}

/* ---- the long record ---- */

/* Desegvecs short enough to lie inside the arc whose every point the chain holds go. */
static void vrDropCoveredDesegvecs(DesegChain* chain) {
    constexpr int32_t kBatch = 10;
    int64_t limit = int64_t{circle().pieceLimit} * 2;
    int32_t from = 0;
    while (from < chain->count) {
        VrRecord* found[kBatch];
        uint64_t sums[kBatch];
        int32_t n = 0, stop = chain->count;
        for (int32_t i = from; i < chain->count && stop == chain->count; i++) {
            VrRecord* m = chain->members[i];
            for (VrRecord* o : m->line.piece.owners) {
                if (!o || vrType(o) != VR_DESEGVEC) continue;
                if (dist2(vrStartPoint(o), vrEndPoint(o)) > limit) continue;
                int32_t k = 0;
                while (k < n && found[k] != o)
                    k++;
                if (k < n) {
                    sums[k] += points(m);
                    break;
                }
                if (n == kBatch) {
                    stop = i;
                    break;
                }
                found[n] = o;
                sums[n++] = points(m);
            }
        }
        for (int32_t k = 0; k < n; k++) {
            if (sums[k] != points(found[k])) continue;
            for (int32_t i = 0; i < chain->count; i++) {
                VrRecord** owners = chain->members[i]->line.piece.owners;
                int32_t kept = 0;
                for (int32_t s = 0; s < VR_OWNER_SLOTS; s++)
                    if (owners[s] && owners[s] != found[k]) owners[kept++] = owners[s];
                for (int32_t s = kept; s < VR_OWNER_SLOTS; s++)
                    owners[s] = nullptr;
            }
            V_Delete_record(found[k]);
        }
        if (stop == from) break; /* cannot happen: a batch holds at least one member's owners */
        from = stop;
    }
}

VrRecord* vrMakeArcRecord(const DesegChain* chain, int32_t seedType, int32_t link) {
    const VrRecord* h = &chain->head;
    int32_t type = VR_DESEGARC;
    if (h->line.start == h->line.end) {
        type = VR_DESEGCIRCLE;
    } else if (seedType == VR_FLATARC) {
        VrLineFit line;
        int32_t residual = vrRegresFitLine(&chain->sums, VR_FIT_ERROR, &line);
        if (residual >= 0 && residual < VR_FIT_ERROR_UNIT) type = VR_DESEGFLATARC;
    }
    VrRecord* d = V_Create_record(type);
    d->line.piece.acc = V_Create_regres();
    *d->line.piece.acc = chain->sums;
    d->width = static_cast<uint16_t>(vrMeanWidth(chain->members, chain->count));
    d->weight = static_cast<uint16_t>(std::min<uint32_t>(chain->sums.n, VR_WEIGHT_MAX));
    d->line.pix = h->line.pix;
    d->line.start = h->line.start;
    d->line.end = h->line.end;
    d->line.piece.cx = circle().cx;
    d->line.piece.cy = circle().cy;
    d->line.piece.radius = circle().r;
    if (!link) return d;
    V_Link_record(d);
    for (int32_t i = 0; i < chain->count; i++) {
        VrRecord** owners = chain->members[i]->line.piece.owners;
        for (int32_t s = 0; s < VR_OWNER_SLOTS; s++)
            if (!owners[s]) {
                owners[s] = d;
                break;
            }
    }
    return d;
}

/* Spatial mode: the last members that close the run onto member 0 are fused into it, then
 * neighbours sharing a junction; a single closed piece left becomes a circle.  0 when that
 * circle ends the chain. */
static int32_t vrFuseArcMembers(DesegChain* chain) {
    while (chain->count > 1) {
        int32_t last = chain->count - 1;
        VrRecord* m0 = chain->members[0];
        VrRecord* lm = chain->members[last];
        VrRecord* leaves = chain->forward[last] ? lm->line.end : lm->line.start;
        VrRecord* enters = chain->forward[0] ? m0->line.start : m0->line.end;
        if (!leaves || leaves != enters) break;
        uint32_t forward = chain->forward[0];
        Combine_recs(m0, lm, leaves, VR_COMBINE_ARC, &forward);
        chain->forward[0] = forward;
        chain->count--;
    }
    vrFuseChainMembersAs(chain, VR_COMBINE_ARC);
    VrRecord* only = chain->members[0];
    if (chain->count == 1 && only->line.start == only->line.end) {
        V_Retype_record(only, VR_CIRCLE);
        return 0;
    }
    return 1;
}

static bool vrChainOwnedByDesegvec(const DesegChain* chain) {
    const VrRecord* h = &chain->head;
    VrPoint s = vrStartPoint(h), e = vrEndPoint(h);
    for (int32_t k = 0; k < 3; k++) {
        const VrRecord* o = chain->members[0]->line.piece.owners[k];
        if (!o || vrType(o) != VR_DESEGVEC) continue;
        VrPoint os = vrStartPoint(o), oe = vrEndPoint(o);
        if ((same(os, s) && same(oe, e)) || (same(os, e) && same(oe, s))) return true;
    }
    return false;
}

void vrBuildArc(VrRecord* seed, DesegChain* chain, int32_t seedType, int32_t reach,
                int32_t chainRatio) {
    vrGrowArcChain(seed, chain, reach);
    if (chain->count < 2) return;
    if (seedType == VR_FLATARC && !vrChainOwnedByDesegvec(chain)) {
        bool unowned = false;
        for (int32_t i = 0; i < chain->count; i++)
            unowned = unowned || !chain->members[i]->line.piece.owners[0];
        if (!unowned) return;
    }
    uint32_t width = vrMeanWidth(chain->members, chain->count);
    if (width && int64_t{chain->sums.n} * 5 / width < chainRatio) return;
    vrDropCoveredDesegvecs(chain);
    std::reverse(chain->members, chain->members + chain->startCount);
    std::reverse(chain->forward, chain->forward + chain->startCount);
    /* A chain that grew back to its own junction runs all the way round.  Fusing moves its ends
     * to the gaps it bridged, and the record between them would read as the few degrees
     * across a gap, or as an arc open where the ink is whole: it stays a circle. */
    VrRecord* h = &chain->head;
    bool closed = h->line.start && h->line.start == h->line.end;
    if (reach != 0 && !vrFuseArcMembers(chain)) return;
    if (closed && h->line.end != h->line.start) {
        h->line.end = h->line.start;
        setEnd(h, vrStartPoint(h));
    }
    if (chain->count < (closed ? 1 : 2)) return;
    vrMakeArcRecord(chain, seedType, 1);
    for (int32_t i = 0; i < chain->count; i++)
        vrMarkArcMember(chain->members[i]);
}

/* ---- the passes ---- */

static bool vrArcSeedJunction(const VrRecord* j) {
    if (!j) return false;
    if (vrType(j) == VR_NODE) return true;
    return vrType(j) == VR_BLOB && j->junction.count < VR_SEED_BLOB_REFS;
}

static bool vrArcSeeds(const VrRecord* r, int32_t seedRatio) {
    if (r->kind & (VR_DESEG_LINE_MARK | kArcMemberBit)) return false;
    if (!vrArcSeedJunction(r->line.start) || !vrArcSeedJunction(r->line.end)) return false;
    if (r->width && int64_t{points(r)} * 6 / r->width < seedRatio) return false;
    return r->line.piece.radius >= VR_ARC_SEED_MIN_RADIUS;
}

void vrDesegArcs(int32_t seedType, uint16_t candidateTypes, int32_t reach, int32_t chainRatio,
                 int32_t seedRatio) {
    Set_locational_types(candidateTypes);
    V_Start_iterator(vrTypeBit(seedType), 0);
    DesegChain chain;
    while (VrRecord* seed = V_Next_record()) {
        if (!vrArcSeeds(seed, seedRatio)) continue;
        vrSetArcCircle(seed->line.piece.cx, seed->line.piece.cy, seed->line.piece.radius);
        vrInitArcChain(seed, &chain);
        vrBuildArc(seed, &chain, seedType, reach, chainRatio);
    }
    V_End_iterator();
    if (reach != 0) vrPurgeAbsorbed(candidateTypes);
}

/* ---- arcs from three intvecs ---- */

static bool vrSeedRatioFits(const VrRecord* r) {
    uint32_t ratio = points(r) / std::max<uint32_t>(r->width / 5u, 1u);
    return ratio >= 7 && ratio <= 25;
}

/* The nearest fitting unowned intvec ahead of one end of the seed, or null. */
static VrRecord* vrNeighbourAt(VrRecord* seed, int32_t atStart, VrRecord* const* taken,
                               int32_t takenCount) {
    VrPoint polygon[VR_LOC_SQUARE_POINTS];
    int32_t count;
    Locational_segment_polygon(seed, atStart, polygon, &count,
                               static_cast<int16_t>(2 * points(seed)));
    Open_locational_read(nullptr, polygon, count, 1, 0, nullptr);
    VrPoint end = atStart ? vrStartPoint(seed) : vrEndPoint(seed);
    int32_t slack = std::max<int32_t>(seed->width / 2, 20);
    VrRecord* best = nullptr;
    double bestD = 0;
    while (VrRecord* r = Next_locational_entity()) {
        if (vrType(r) != VR_INTVEC || std::find(taken, taken + takenCount, r) != taken + takenCount)
            continue;
        if (!vrSeedRatioFits(r) || std::abs(int32_t{r->width} - seed->width) > slack) continue;
        if (r->line.piece.owners[0]) continue;
        double d = dist2_to_nearer_end(end.x, end.y, r);
        if (!best || d < bestD) best = r, bestD = d;
    }
    return best;
}

/* The end of a neighbour nearer the seed's end it was found at is its near end. */
static void vrNeighbourEnds(const VrRecord* r, VrPoint seedEnd, VrPoint* nearP, VrPoint* farP,
                            VrRecord** farJunction) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    bool startNear = dist2(s, seedEnd) <= dist2(e, seedEnd);
    *nearP = startNear ? s : e;
    *farP = startNear ? e : s;
    *farJunction = startNear ? r->line.end : r->line.start;
}

static bool vrOnSeedCircle(const VrRecord* r, int32_t cx, int32_t cy, int32_t radius, int64_t u2) {
    VrPoint mid{r->line.piece.cx, r->line.piece.cy};
    for (VrPoint p : {vrStartPoint(r), mid, vrEndPoint(r)})
        if (static_cast<int64_t>(dist2_point_circle(p.x, p.y, cx, cy, radius)) > u2) return false;
    return true;
}

/* Tries one seed; the chain is the three records, which is also what the side checks fall back
 * to, so the temporary seed record never reaches a list that outlives it. */
static void vrTryArcSeed(VrRecord* seed, int32_t reach) {
    if (!vrSeedRatioFits(seed)) return;
    VrRecord* taken[3] = {seed, nullptr, nullptr};
    VrRecord* a = vrNeighbourAt(seed, 1, taken, 1);
    if (!a) return;
    taken[1] = a;
    VrRecord* b = vrNeighbourAt(seed, 0, taken, 2);
    if (!b) return;
    VrPoint aEnd = vrStartPoint(seed), bEnd = vrEndPoint(seed); /* the seed ends they face */
    VrPoint aNear, aFar, bNear, bFar;
    VrRecord *aJ, *bJ;
    vrNeighbourEnds(a, aEnd, &aNear, &aFar, &aJ);
    vrNeighbourEnds(b, bEnd, &bNear, &bFar, &bJ);
    /* Arcs run counter-clockwise on the screen, where rows grow downwards: the three points the
     * circle passes through must turn that way from the first neighbour to the second.  (Their
     * start points would leave it to chance when they lie on one line.) */
    VrPoint mid{seed->line.piece.cx, seed->line.piece.cy};
    if (int64_t{mid.x - aFar.x} * (bFar.y - mid.y) - int64_t{mid.y - aFar.y} * (bFar.x - mid.x) >
        0) {
        std::swap(a, b);
        std::swap(aNear, bNear);
        std::swap(aFar, bFar);
        std::swap(aJ, bJ);
    }
    int32_t cx, cy, r;
    if (!circle_through_3_points(aFar.x, aFar.y, mid.x, mid.y, bFar.x, bFar.y, &cx, &cy, &r))
        return;
    int64_t u = (a->width + 5) / 10;
    int64_t pieceLimit = int64_t{64} * r - 256;
    for (const VrRecord* m : {a, seed, b}) {
        if (!vrOnSeedCircle(m, cx, cy, r, u * u)) return;
        if (dist2(vrStartPoint(m), vrEndPoint(m)) > pieceLimit) return;
    }
    /* In growth order: the start side is reversed into place, so b comes first. */
    DesegChain chain;
    std::memset(&chain, 0, sizeof chain);
    VrRecord* h = &chain.head;
    h->kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT);
    h->width = a->width;
    for (const VrRecord* m : {a, seed, b})
        if (m->line.piece.acc) vrRegresAdd(&chain.sums, m->line.piece.acc, &chain.sums);
    h->line.piece.acc = &chain.sums;
    h->line.piece.cx = cx;
    h->line.piece.cy = cy;
    h->line.piece.radius = r;
    setStart(h, aFar);
    h->line.start = aJ;
    setEnd(h, bFar);
    h->line.end = bJ;
    VrPoint seedFrom = dist2(vrStartPoint(seed), aNear) <= dist2(vrEndPoint(seed), aNear)
                           ? vrStartPoint(seed)
                           : vrEndPoint(seed);
    chain.members[0] = b;
    chain.forward[0] = same(vrStartPoint(b), bNear);
    chain.members[1] = seed;
    chain.forward[1] = same(vrStartPoint(seed), seedFrom);
    chain.members[2] = a;
    chain.forward[2] = same(vrStartPoint(a), aFar);
    chain.count = 3;
    chain.startCount = 3;
    vrSetArcCircle(cx, cy, r);
    VrRecord* temporary = vrMakeArcRecord(&chain, VR_ARC, 0);
    vrBuildArc(temporary, &chain, VR_ARC, reach, 10);
    V_Free_record(temporary);
}

void vrSpatialArcSeeds(int32_t reach) {
    Set_locational_types(vrTypeBit(VR_INTVEC));
    V_Start_iterator(vrTypeBit(VR_INTVEC), 1);
    while (VrRecord* seed = V_Next_record())
        vrTryArcSeed(seed, reach);
    Close_locational_read();
}
