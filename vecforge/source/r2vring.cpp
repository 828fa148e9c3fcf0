/*
 * r2vring.cpp - the ring closing of the CAD post-pass: arcs that run all the way round become
 * circles, pieces that ring a circle between them become one, hairs left across a closed ring
 * go, and an arc whose missing stretch holds ink of the circle is closed or ends at the drawn
 * gap.
 *
 *   vrCloseNearCompleteArcs, vrCloseWholeArcs, vrCloseRings, vrDropRingHairs, vrCloseRoundArcs.
 */
#include "r2vpriv.h"
#include "r2vsnap.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "vrgeom.h"
#include "vrjunc.h"
#include "vrstate.h"

namespace vrpost {

const TPicture* vrInkPicture = nullptr;

namespace {

/* ---- ink along a circle ---- */

/* Ink of the picture within reach pixels of the circle's point at angle a, across it. */
bool vrInkAcross(const VrPiecePart& c, double a, double reach) {
    double ux = std::cos(a), uy = std::sin(a);
    for (double d = -reach; d <= reach; d += 0.5) {
        long x = std::lround(c.cx + (c.radius + d) * ux),
             y = std::lround(c.cy + (c.radius + d) * uy);
        if (x < 0 || y < 0 || x >= long(vrInkPicture->columns) || y >= long(vrInkPicture->rows))
            continue;
        if (!PixelIsWhiteTPicture(vrInkPicture, int32_t(x), int32_t(y))) return true;
    }
    return false;
}

/* The longest ink-free stretch of the circle within [lo, lo + span], in pixels along it, read
 * every half pixel across the stroke's width and a pixel and a half either side (a jittered
 * stroke strays that far from its fitted circle). */
double vrInkFreeLength(const VrRecord* r, double lo, double span) {
    const VrPiecePart& c = r->line.piece;
    if (c.radius <= 0) return 0;
    double step = 0.5 / c.radius;
    double reach = double(r->width) / VR_WIDTH_FIFTHS / 2 + VR_ARC_RING_TOLERANCE;
    int32_t run = 0, longest = 0;
    for (double t = 0; t <= span; t += step) {
        run = vrInkAcross(c, lo + t, reach) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest * 0.5;
}
/* The length of the circle an arc leaves out, in pixels. */
double vrArcGap(const VrRecord* r) {
    const VrPiecePart& p = r->line.piece;
    double a1 = std::atan2(double(r->line.pix.y1) - p.cy, double(r->line.pix.x1) - p.cx);
    double a2 = std::atan2(double(r->line.pix.y2) - p.cy, double(r->line.pix.x2) - p.cx);
    double gap = std::fmod(a2 - a1, kTurn);
    if (gap < 0) gap += kTurn;
    return gap * p.radius;
}

/* An arc whose ends lie within its width and VR_ARC_WHOLE_SLACK pixels, around it and across,
 * runs all the way round: a drawn gap that narrow shows hardly any white between the round ends
 * of the stroke, while an unsteady scan breaks a thin circle's centre line there, and the speck
 * of two or three pixels a break cuts off goes with the noise, leaving ends four pixels apart. */
bool vrArcRunsRound(const VrRecord* r) {
    double slack = double(r->width) / VR_WIDTH_FIFTHS + VR_ARC_WHOLE_SLACK;
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    return vrArcGap(r) <= slack && std::hypot(double(s.x) - e.x, double(s.y) - e.y) <= slack;
}

} // namespace

/* A plain arc that runs round, which normalisation before the spatial pass made of a desegarc
 * that step 1 thus never sees, becomes a circle at its start junction; its end junction lets it
 * go. */
void vrCloseWholeArcs() {
    V_Start_iterator(vrTypeBit(VR_ARC), 1);
    while (VrRecord* r = V_Next_record()) {
        vrRequireForm(r, false, "vrPromoteAlignments - arc not in pixel form");
        if (vrHasOwner(r) || !vrArcRunsRound(r)) continue; /* both ends at one junction too */
        if (vrInkPicture &&
            vrInkFreeLength(r, vrAngleAt(r->line.piece.cx, r->line.piece.cy, vrStartPoint(r)),
                            vrArcGap(r) / r->line.piece.radius) > VR_ARC_INK_GAP)
            continue;
        VrRecord* end = r->line.end;
        if (end && end != r->line.start && vrType(end) == VR_BLOB) V_Remove_topo_references(end, r);
        V_Retype_record(r, VR_CIRCLE);
        r->line.pix.x2 = r->line.pix.x1;
        r->line.pix.y2 = r->line.pix.y1;
        r->line.end = r->line.start;
        vrRepairReferences(r->line.start, r, 2);
    }
    V_End_iterator();
}

namespace {

/* A piece of a ring round a circle: the angle it covers there, from lo on by span. */
struct VrRingPiece {
    VrRecord* r;
    double lo, span;
};

/* A plain arc, or one joined from pieces. */
bool vrIsArc(const VrRecord* r) {
    return vrType(r) == VR_ARC || vrType(r) == VR_DESEGARC;
}

/* The angles a piece covers on the circle about (cx, cy): a plain arc from its end round to its
 * start, a straight piece (a chord) the shorter way between its ends. */
VrRingPiece vrCircleSpan(VrRecord* r, double cx, double cy) {
    double as = vrAngleAt(cx, cy, vrStartPoint(r)), ae = vrAngleAt(cx, cy, vrEndPoint(r));
    double forward = std::fmod(as - ae + kTurn, kTurn); /* from the end round to the start */
    if (vrIsArc(r) || forward <= kPi) return {r, ae, forward};
    return {r, as, kTurn - forward};
}

/* The piece as part of the ring round (cx, cy, radius): both ends within tol of the circle, and
 * no piece standing across the ring (the hairs an unsteady scan grows). */
bool vrOnRing(VrRecord* r, double cx, double cy, double radius, double tol, VrRingPiece* out) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    double box = radius + tol;
    if (std::fabs(s.x - cx) > box || std::fabs(s.y - cy) > box || std::fabs(e.x - cx) > box ||
        std::fabs(e.y - cy) > box)
        return false;
    double ds = std::hypot(s.x - cx, s.y - cy), de = std::hypot(e.x - cx, e.y - cy);
    if (std::fabs(ds - radius) > tol || std::fabs(de - radius) > tol) return false;
    *out = vrCircleSpan(r, cx, cy);
    double length = std::hypot(double(s.x) - e.x, double(s.y) - e.y);
    return vrIsArc(r) || out->span * radius >= 0.5 * length;
}

/* A stretch of a circle: from angle lo on by span. */
struct VrStretch {
    double lo, span;
};

constexpr int32_t kRingBins = 720; /* half a degree each */

/* The bins of the circle the pieces cover. */
void vrCoverBins(const VrRingPiece* pieces, int32_t count, bool* covered) {
    std::fill(covered, covered + kRingBins, false);
    for (int32_t i = 0; i < count; i++) {
        int32_t from = static_cast<int32_t>(std::floor(pieces[i].lo / kTurn * kRingBins));
        int32_t steps = static_cast<int32_t>(std::ceil(pieces[i].span / kTurn * kRingBins));
        for (int32_t k = 0; k <= steps && k < kRingBins; k++)
            covered[(from + k) % kRingBins] = true;
    }
}

/* Each stretch of the circle that no piece covers, by the half degree; none when they cover
 * it all, one of 2 pi when there are none. */
void vrUncovered(const VrRingPiece* pieces, int32_t count, WorkTable<VrStretch>* out) {
    bool covered[kRingBins];
    vrCoverBins(pieces, count, covered);
    out->count = 0;
    int32_t first = 0;
    while (first < kRingBins && !covered[first])
        first++;
    if (first == kRingBins) {
        out->push({0, kTurn});
        return;
    }
    /* from a covered bin once round, so that no stretch is cut at bin 0 */
    for (int32_t k = 1; k <= kRingBins;) {
        if (covered[(first + k) % kRingBins]) {
            k++;
            continue;
        }
        int32_t from = k;
        while (k < kRingBins && !covered[(first + k) % kRingBins])
            k++;
        out->push({double(first + from) * kTurn / kRingBins, double(k - from) * kTurn / kRingBins});
    }
}

/* The longest stretch of the circle, in pixels along it, that no piece covers. */
double vrRingGap(const VrRingPiece* pieces, int32_t count, double radius) {
    bool covered[kRingBins];
    vrCoverBins(pieces, count, covered);
    int32_t longest = 0, run = 0;
    for (int32_t k = 0; k < 2 * kRingBins; k++) {
        run = covered[k % kRingBins] ? 0 : run + 1;
        longest = std::max(longest, std::min(run, kRingBins));
    }
    return longest * kTurn / kRingBins * radius;
}

/* A stretch of A's circle that no ring piece covers is one the noise filter emptied when the
 * picture has ink along it with no ink-free run longer than VR_ARC_INK_GAP pixels and, where it
 * is longer than slack, no record off the ring that could be a chord of it (no longer than the
 * chord of a third of the circle) ends in it: a polygon's side runs there, while the centre
 * line of a small thick ring may run across it. */
bool vrEmptiedStretch(const VrRecord* a, const VrStretch& s, const WorkTable<VrRecord*>& pieces,
                      const WorkTable<VrRingPiece>& ring, double slack, double tol) {
    const VrPiecePart& c = a->line.piece;
    if (vrInkFreeLength(a, s.lo, s.span) > VR_ARC_INK_GAP) return false;
    if (s.span * c.radius <= slack) return true;
    for (int32_t i = 0; i < pieces.count; i++) {
        VrRecord* r = pieces.items[i];
        bool inRing = false;
        for (int32_t k = 0; k < ring.count && !inRing; k++)
            inRing = ring.items[k].r == r;
        if (!r || inRing) continue;
        VrPoint rs = vrStartPoint(r), re = vrEndPoint(r);
        if (std::hypot(double(rs.x) - re.x, double(rs.y) - re.y) > std::sqrt(3.0) * c.radius)
            continue;
        for (VrPoint q : {rs, re}) {
            double margin = tol / c.radius; /* a corner's junction sits at the stretch's end */
            double along = std::fmod(vrAngleAt(c.cx, c.cy, q) - s.lo + margin + 2 * kTurn, kTurn);
            double off = std::fabs(std::hypot(q.x - c.cx, q.y - c.cy) - c.radius);
            if (along < s.span + 2 * margin && off <= 2 * tol) return false;
        }
    }
    return true;
}

/* A ring of pieces closes into a circle around an arc A when the pieces lying on A's circle go
 * once round leaving no stretch longer than the width and VR_ARC_WHOLE_SLACK pixels, the arcs
 * among them cover at least half of it, and one circle fits all their points within
 * VR_ARC_RING_ERROR: an unsteady scan leaves a small ring as halves and chords split at the
 * hairs the jitter grew on it, and a ring below the arc seeds' radius is never joined by the
 * desegmentation.  With the picture the stretches they leave may be longer (up to
 * VR_ARC_CLOSE_LENGTH), A alone may be the ring, but none may be ink-free for more than
 * VR_ARC_INK_GAP pixels: the noise filter drops the specks a thin jittered ring shatters into,
 * leaving stretches of 7 to 37 pixels without vectors.  The pieces go into *ring (A first), the
 * merged fit into *fit and *sums. */
bool vrRingCloses(VrRecord* a, const WorkTable<VrRecord*>& pieces, WorkTable<VrRingPiece>* ring,
                  VrCircleFit* fit, regres* sums) {
    const VrPiecePart& c = a->line.piece;
    double slack = double(a->width) / VR_WIDTH_FIFTHS + VR_ARC_WHOLE_SLACK;
    double tol = double(a->width) / VR_WIDTH_FIFTHS / 2 + VR_ARC_RING_TOLERANCE;
    ring->count = 0;
    VrRingPiece own;
    if (!a->line.piece.acc || !vrOnRing(a, c.cx, c.cy, c.radius, tol, &own) || !ring->push(own))
        return false;
    double arcs = own.span, chords = 0;
    for (int32_t i = 0; i < pieces.count; i++) {
        VrRecord* r = pieces.items[i];
        VrRingPiece p;
        if (!r || r == a || !r->line.piece.acc || !vrOnRing(r, c.cx, c.cy, c.radius, tol, &p))
            continue;
        if (!ring->push(p)) return false;
        (vrIsArc(r) ? arcs : chords) += p.span;
    }
    if (arcs < kPi) return false;
    double gap = vrRingGap(ring->items, ring->count, c.radius);
    if (vrInkPicture) {
        if (gap > VR_ARC_CLOSE_LENGTH) return false;
        WorkTable<VrStretch> open;
        vrUncovered(ring->items, ring->count, &open);
        for (int32_t i = 0; i < open.count; i++)
            if (!vrEmptiedStretch(a, open.items[i], pieces, *ring, slack, tol)) return false;
    } else if (ring->count < 2 || gap > slack) {
        return false;
    }
    *sums = *ring->items[0].r->line.piece.acc;
    for (int32_t i = 1; i < ring->count; i++) {
        regres merged;
        vrRegresAdd(sums, ring->items[i].r->line.piece.acc, &merged);
        *sums = merged;
    }
    int32_t error = vrRegresFitCircle(sums, VR_FIT_ERROR, fit);
    return error >= 0 && error <= VR_ARC_RING_ERROR && fit->r > 0 &&
           std::hypot(double(fit->x) - c.cx, double(fit->y) - c.cy) <= tol &&
           std::fabs(double(fit->r) - c.radius) <= tol;
}

/* An arc leaves the junction at its end; it becomes the circle of the merged fit at its start,
 * a joined one keeping its pieces. */
void vrMakeRingCircle(VrRecord* r, const VrCircleFit& fit, const regres& sums) {
    VrRecord* end = r->line.end;
    if (end && end != r->line.start && vrType(end) == VR_BLOB) V_Remove_topo_references(end, r);
    V_Retype_record(r, vrType(r) == VR_DESEGARC ? VR_DESEGCIRCLE : VR_CIRCLE);
    r->line.pix.x2 = r->line.pix.x1;
    r->line.pix.y2 = r->line.pix.y1;
    r->line.end = r->line.start;
    r->line.piece.cx = fit.x;
    r->line.piece.cy = fit.y;
    r->line.piece.radius = fit.r;
    *r->line.piece.acc = sums;
    vrRepairReferences(r->line.start, r, 2);
}

/* The pieces a joined record owns become the pieces of another. */
void vrHandPieces(const VrRecord* from, VrRecord* to) {
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC), 0);
    while (VrRecord* p = V_Next_record()) {
        VrRecord** owners = p->line.piece.owners;
        int32_t slots = vrOwnerSlots(p), kept = 0;
        bool taken = false;
        for (int32_t s = 0; s < slots; s++) {
            VrRecord* o = owners[s] == from ? to : owners[s];
            if (o == to && taken) continue;
            taken = taken || o == to;
            owners[kept++] = o;
        }
        for (int32_t s = kept; s < slots; s++)
            owners[s] = nullptr;
    }
    V_End_iterator();
}

/* Whether a sorted table holds a record. */
bool vrHolds(const WorkTable<const VrRecord*>& sorted, const VrRecord* r) {
    return std::binary_search(sorted.items, sorted.items + sorted.count, r,
                              std::less<const VrRecord*>());
}

/* The records that own pieces, sorted; false when the table could not hold them all. */
bool vrCollectOwners(WorkTable<const VrRecord*>* owners) {
    bool collecting = true;
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC), 0);
    while (VrRecord* r = V_Next_record())
        for (int32_t s = 0; collecting && s < vrOwnerSlots(r); s++)
            if (r->line.piece.owners[s]) collecting = owners->push(r->line.piece.owners[s]);
    V_End_iterator();
    std::sort(owners->items, owners->items + owners->count, std::less<const VrRecord*>());
    return collecting;
}

/* The records go, and every junction naming them lets them go first (a record may be named
 * where it passes through as well as at its ends). */
void vrDeleteNamed(WorkTable<const VrRecord*>* doomed) {
    if (doomed->count == 0) return;
    std::sort(doomed->items, doomed->items + doomed->count, std::less<const VrRecord*>());
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = V_Next_record())
        for (int32_t p = b->junction.count - 1; p >= 0; p--) {
            VrRecord* r = V_Get_topo_ref(b, p);
            if (r && vrHolds(*doomed, r)) V_Remove_topo_references(b, r);
            p = std::min(p, int32_t(b->junction.count));
        }
    V_End_iterator();
    for (int32_t i = 0; i < doomed->count; i++)
        V_Delete_record(const_cast<VrRecord*>(doomed->items[i]));
    doomed->count = 0;
}

} // namespace

/* Rings of pieces that close round an arc (vrRingCloses) become one circle: a joined arc among
 * them, else the arc, takes the others' points, width, weight and pieces, and they go.  An
 * unsteady scan leaves a ring as a joined arc over part of it and plain pieces or other joined
 * arcs over the rest. */
void vrCloseRings() {
    WorkTable<VrRecord*> pieces;
    WorkTable<const VrRecord*> owners, doomed;
    if (!vrCollectOwners(&owners)) return;
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) |
                         vrTypeBit(VR_DESEGARC),
                     1);
    bool collecting = true;
    while (VrRecord* r = V_Next_record())
        if (collecting && !vrHasOwner(r) && r->line.start != r->line.end &&
            (vrType(r) == VR_DESEGARC || !vrHolds(owners, r)))
            collecting = pieces.push(r);
    V_End_iterator();
    WorkTable<VrRingPiece> ring;
    for (int32_t i = 0; i < pieces.count; i++) {
        VrRecord* a = pieces.items[i];
        VrCircleFit fit{};
        regres sums;
        if (!a || !vrIsArc(a) || !vrRingCloses(a, pieces, &ring, &fit, &sums)) continue;
        for (int32_t k = 0; k < ring.count; k++)
            if (vrType(ring.items[k].r) == VR_DESEGARC) {
                a = ring.items[k].r;
                break;
            }
        uint64_t widths = 0, weight = 0;
        for (int32_t k = 0; k < ring.count; k++) {
            VrRecord* r = ring.items[k].r;
            widths += uint64_t(r->width) * r->weight;
            weight += r->weight;
            *std::find(pieces.items, pieces.items + pieces.count, r) = nullptr;
            if (r == a) continue;
            if (vrType(r) == VR_DESEGARC) vrHandPieces(r, a);
            if (!doomed.push(r)) { /* cannot be named for deletion: it stays, hidden */
                for (VrRecord* j : {r->line.start, r->line.end})
                    if (j && vrType(j) == VR_BLOB) V_Remove_topo_references(j, r);
                r->style = kStyleReplaced;
            }
        }
        a->width = static_cast<uint16_t>(widths / std::max<uint64_t>(weight, 1));
        a->weight = static_cast<uint16_t>(std::min<uint64_t>(weight, VR_WEIGHT_MAX));
        vrMakeRingCircle(a, fit, sums);
    }
    vrDeleteNamed(&doomed);
}

/* Plain straight pieces lying wholly within the stroke of a circle or an arc, no longer than it
 * is wide and two pixels, go: the hairs an unsteady scan grows on a round stroke and the stubs
 * the thinning leaves in a thick one, whose ink is the circle's or the arc's.  A piece that
 * owns others stays; every junction naming a hair lets it go. */
void vrDropRingHairs() {
    WorkTable<VrRecord*> circles, pieces;
    WorkTable<const VrRecord*> owners, hairs;
    V_Start_iterator(vrTypeBit(VR_CIRCLE) | vrTypeBit(VR_DESEGCIRCLE) | vrTypeBit(VR_ARC) |
                         vrTypeBit(VR_DESEGARC),
                     0);
    bool collecting = true;
    while (VrRecord* r = V_Next_record())
        if (collecting && !vrHasOwner(r)) collecting = circles.push(r);
    V_End_iterator();
    if (!collecting || circles.count == 0) return;
    if (!vrCollectOwners(&owners)) return;
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC), 1);
    while (VrRecord* r = V_Next_record())
        if (collecting && !vrHasOwner(r) && r->line.start != r->line.end)
            collecting = pieces.push(r);
    V_End_iterator();
    if (!collecting) return; /* a table that could not grow: no piece is known to be a hair */
    for (int32_t i = 0; i < pieces.count; i++) {
        VrRecord* r = pieces.items[i];
        if (vrHolds(owners, r)) continue;
        VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
        double length = std::hypot(double(s.x) - e.x, double(s.y) - e.y);
        for (int32_t k = 0; k < circles.count; k++) {
            const VrRecord* c = circles.items[k];
            const VrPiecePart& p = c->line.piece;
            double width = double(c->width) / VR_WIDTH_FIFTHS;
            VrRingPiece sweep{nullptr, 0, kTurn};
            if (vrIsArc(c)) sweep = vrCircleSpan(const_cast<VrRecord*>(c), p.cx, p.cy);
            auto within = [&](VrPoint q) {
                double d = std::hypot(double(q.x) - p.cx, double(q.y) - p.cy);
                double along = std::fmod(vrAngleAt(p.cx, p.cy, q) - sweep.lo + 2 * kTurn, kTurn);
                return std::fabs(d - p.radius) <= width / 2 + VR_ARC_RING_TOLERANCE &&
                       along <= sweep.span;
            };
            if (length > width + 2 || !within(s) || !within(e)) continue;
            if (!hairs.push(r)) return;
            break;
        }
    }
    vrDeleteNamed(&hairs);
}

namespace {

/* A piece a joined arc owns, in collection order. */
struct VrJoinedPiece {
    const VrRecord* owner;
    VrRecord* piece;
    int32_t seq;
};

/* The pieces of joined arcs, by owner and in collection order within one: what an arc covers is
 * what they cover. */
void vrCollectJoinedPieces(WorkTable<VrJoinedPiece>* out) {
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC), 0);
    bool collecting = true;
    while (VrRecord* r = V_Next_record())
        for (int32_t s = 0; collecting && s < vrOwnerSlots(r); s++) {
            const VrRecord* o = r->line.piece.owners[s];
            if (o && vrType(o) == VR_DESEGARC) collecting = out->push({o, r, out->count});
        }
    V_End_iterator();
    std::sort(out->items, out->items + out->count,
              [](const VrJoinedPiece& a, const VrJoinedPiece& b) {
                  std::less<const VrRecord*> before;
                  return a.owner != b.owner ? before(a.owner, b.owner) : a.seq < b.seq;
              });
}

/* The end of a member piece nearest the angle a, looking back from it (the side a stretch
 * leaves) or on from it: its point and its junction. */
void vrMemberEndNear(const WorkTable<VrRingPiece>& members, double cx, double cy, double a,
                     bool back, VrPoint* p, VrRecord** junction) {
    double best = kTurn + 1;
    for (int32_t i = 0; i < members.count; i++) {
        VrRecord* m = members.items[i].r;
        for (bool start : {true, false}) {
            VrPoint q = start ? vrStartPoint(m) : vrEndPoint(m);
            double d = std::fmod((back ? a - vrAngleAt(cx, cy, q) : vrAngleAt(cx, cy, q) - a) +
                                     2 * kTurn + kPi / 180,
                                 kTurn);
            if (d < best) best = d, *p = q, *junction = start ? m->line.start : m->line.end;
        }
    }
}

/* The one stretch of an arc's circle, among those its members leave uncovered, that the
 * picture shows ink-free for more than VR_ARC_INK_GAP pixels: the gap the drawing has.  Inside
 * the others the scan's noise cut the stroke and the size filter dropped the specks.  False
 * when there is none, or several (a dashed arc's gaps). */
bool vrDrawnGap(VrRecord* r, const WorkTable<VrJoinedPiece>& joined,
                WorkTable<VrRingPiece>* members, VrStretch* drawn) {
    const VrPiecePart& c = r->line.piece;
    members->count = 0;
    const VrJoinedPiece* begin = joined.items;
    const VrJoinedPiece* end = begin + joined.count;
    const VrJoinedPiece* p = std::lower_bound(begin, end, static_cast<const VrRecord*>(r),
                                              [](const VrJoinedPiece& j, const VrRecord* o) {
                                                  return std::less<const VrRecord*>()(j.owner, o);
                                              });
    for (; p != end && p->owner == r; p++)
        if (!members->push(vrCircleSpan(p->piece, c.cx, c.cy))) return false;
    if (members->count == 0) return false;
    WorkTable<VrStretch> open;
    vrUncovered(members->items, members->count, &open);
    int32_t found = 0;
    for (int32_t i = 0; i < open.count; i++)
        if (vrInkFreeLength(r, open.items[i].lo, open.items[i].span) > VR_ARC_INK_GAP) {
            *drawn = open.items[i];
            found++;
        }
    return found == 1;
}

/* A joined arc's ends lie where the growth of its chain stopped, which on an unsteadily scanned
 * arc going nearly all the way round is any break the scan made, with the drawing's own gap
 * bridged inside it: the arc then ends at the drawn gap, at the ends of the members beside it. */
void vrEndAtGap(VrRecord* r, const WorkTable<VrRingPiece>& members, const VrStretch& gap) {
    const VrPiecePart& c = r->line.piece;
    double as = vrAngleAt(c.cx, c.cy, vrStartPoint(r));
    double middle = std::fmod(gap.lo + gap.span / 2 - as + 2 * kTurn, kTurn);
    if (middle * c.radius <= vrArcGap(r)) return; /* the gap between its ends */
    VrPoint s{}, e{};
    VrRecord *js = nullptr, *je = nullptr;
    vrMemberEndNear(members, c.cx, c.cy, gap.lo, true, &s, &js);
    vrMemberEndNear(members, c.cx, c.cy, gap.lo + gap.span, false, &e, &je);
    for (VrRecord* j : {r->line.start, r->line.end})
        if (j && vrType(j) == VR_BLOB) V_Remove_topo_references(j, r);
    r->line.pix = VrPixelEnds{vrPixel(s.x), vrPixel(s.y), vrPixel(e.x), vrPixel(e.y)};
    r->line.start = js;
    r->line.end = je;
}

} // namespace

/* Step 1: desegarcs whose gap is at most 100 pixels close, when they run round: a gap of up to
 * 100 pixels closed the drawing's own 270-degree arcs of radius 40 once the spatial pass had
 * joined their pieces.  With the picture, an arc with a drawn gap (vrDrawnGap) stays open and
 * ends there. */
void vrCloseNearCompleteArcs() {
    WorkTable<VrJoinedPiece> joined;
    if (vrInkPicture) vrCollectJoinedPieces(&joined);
    WorkTable<VrRingPiece> members;
    V_Start_iterator(vrTypeBit(VR_DESEGARC), 0);
    while (VrRecord* r = V_Next_record()) {
        vrRequireForm(r, false, "vrPromoteAlignments - arc not in pixel form");
        double gap = vrArcGap(r);
        if (gap > VR_ARC_CLOSE_LENGTH) continue;
        VrStretch drawn{};
        /* only an arc going three quarters round or more can have bridged the drawn gap */
        if (vrInkPicture && gap <= kPi / 2 * r->line.piece.radius &&
            vrDrawnGap(r, joined, &members, &drawn)) {
            vrEndAtGap(r, members, drawn);
            continue;
        }
        if (!vrArcRunsRound(r)) continue;
        V_Retype_record(r, VR_DESEGCIRCLE);
        r->line.pix.x2 = r->line.pix.x1;
        r->line.pix.y2 = r->line.pix.y1;
        r->line.end = r->line.start;
    }
}

/* Without the promotion: an arc, joined or plain, whose ends meet round the circle with ink of
 * it all along the stretch between them is the circle traced whole (a pinhole in the stroke
 * or a speck on it parts the centre line there, and the pieces join back into an arc ending
 * where they parted, often at one junction both ends).  Its end junction lets it go. */
void vrCloseRoundArcs() {
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), 1);
    while (VrRecord* r = V_Next_record()) {
        vrRequireForm(r, false, "rastCadPostPass - arc not in pixel form");
        VrRecord *start = r->line.start, *end = r->line.end;
        /* a node holds two records, one each way: the arc's own, closed, only when it is both */
        bool nodes = (start && vrType(start) == VR_NODE) || (end && vrType(end) == VR_NODE);
        if ((nodes && start != end) || !vrArcRunsRound(r)) continue;
        if (vrInkPicture &&
            vrInkFreeLength(r, vrAngleAt(r->line.piece.cx, r->line.piece.cy, vrStartPoint(r)),
                            vrArcGap(r) / r->line.piece.radius) > VR_ARC_INK_GAP)
            continue;
        bool joined = vrType(r) == VR_DESEGARC; /* junctions name its pieces, not it */
        if (!joined && end && end != start && vrType(end) == VR_BLOB)
            V_Remove_topo_references(end, r);
        V_Retype_record(r, joined ? VR_DESEGCIRCLE : VR_CIRCLE);
        r->line.pix.x2 = r->line.pix.x1;
        r->line.pix.y2 = r->line.pix.y1;
        r->line.end = r->line.start;
        if (!joined) vrRepairReferences(r->line.start, r, 2);
    }
    V_End_iterator();
}

namespace {

/* Two lines meeting at an acute corner: this far apart or less (cosine 0.17: 80 degrees), no
 * nearer than 20 (cosine 0.94); a spur within 20 degrees of their outward bisector (cosine
 * 0.94) points into the corner's tip. */
constexpr double kAcuteCos = 0.17, kNarrowCos = 0.94, kBisectorCos = 0.94;
/* The narrowest lines whose corner tips are judged, in pixels. */
constexpr double kTipWidth = 4;

/* The unit direction of straight piece r away from junction j; false when r is not straight or
 * has no length. */
bool vrAwayFrom(const VrRecord* r, const VrRecord* j, double* ux, double* uy) {
    if (vrType(r) != VR_INTVEC) return false;
    VrPoint near = r->line.start == j ? vrStartPoint(r) : vrEndPoint(r);
    VrPoint far = r->line.start == j ? vrEndPoint(r) : vrStartPoint(r);
    double dx = double(far.x) - near.x, dy = double(far.y) - near.y, l = std::hypot(dx, dy);
    if (l == 0) return false;
    *ux = dx / l, *uy = dy / l;
    return true;
}

/* True when junction j holds r alone: a blob of one reference, or a node (before the promotion
 * makes blobs of them) with r in one slot and none in the other. */
bool vrFreeEndOf(const VrRecord* j, const VrRecord* r) {
    if (vrType(j) == VR_BLOB) return j->junction.count <= 1;
    if (vrType(j) != VR_NODE) return false;
    const VrRecord* const* refs = j->junction.refs;
    return (refs[0] == r && !refs[1]) || (!refs[0] && refs[1] == r);
}

/* True when plain piece r, free at one end, stands at a junction of exactly two other straight
 * pieces meeting at an acute corner and runs from it into the corner's tip: along their outward
 * bisector, no farther than the tip of their strokes' outer edges, w / 2 / sin(a / 2) for lines
 * w wide meeting at angle a, and half a width more for the junction's own offset. */
bool vrCornerTip(const VrRecord* r) {
    for (int32_t side = 0; side < 2; side++) {
        const VrRecord* j = side ? r->line.end : r->line.start;
        const VrRecord* free = side ? r->line.start : r->line.end;
        if (!j || vrType(j) != VR_BLOB || j->junction.count != 3) continue;
        if (free && !vrFreeEndOf(free, r)) continue;
        const VrRecord* other[2];
        int32_t n = 0;
        for (int32_t p = 0; p < 3; p++) {
            const VrRecord* q = V_Get_topo_ref(const_cast<VrRecord*>(j), p);
            if (q && q != r && n < 2) other[n++] = q;
        }
        double ax, ay, bx, by, sx, sy;
        if (n != 2 || other[0] == other[1] || !vrAwayFrom(other[0], j, &ax, &ay) ||
            !vrAwayFrom(other[1], j, &bx, &by) || !vrAwayFrom(r, j, &sx, &sy))
            continue;
        double cosine = ax * bx + ay * by;
        if (cosine < kAcuteCos || cosine > kNarrowCos) continue;
        double mx = -(ax + bx), my = -(ay + by), lm = std::hypot(mx, my);
        if ((sx * mx + sy * my) / lm < kBisectorCos) continue;
        double w = double(std::max(other[0]->width, other[1]->width)) / VR_WIDTH_FIFTHS;
        if (w < kTipWidth) continue;               /* thinner lines' spurs are the tracer's */
        double half = std::sqrt((1 - cosine) / 2); /* sin(a / 2) */
        VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
        double length = std::hypot(double(s.x) - e.x, double(s.y) - e.y);
        if (length <= w / 2 / half + w / 2) return true;
    }
    return false;
}

/* The longest a hair may be, past half the stroke's width, in pixels; and how much longer than
 * the hair each line at its junction must be. */
constexpr double kHairReach = 1.5, kHairShare = 3;
/* The narrowest stroke, as measured, whose hairs are judged: a 4-pixel stroke scanned unsteadily
 * measures 3.2 to 3.6, a 2-pixel one 2 to 2.4. */
constexpr double kHairWidth = 3;

/* True when plain piece r, free at one end, is a hair of a ragged edge: it stands at a junction
 * of two or more other straight pieces, each kHairShare times as long as it, and ends within
 * kHairReach of the edge of the widest of their strokes, no wider than that stroke.  (Taking
 * arcs and shorter pieces as strokes too dropped the short lines of jittered fillets.) */
bool vrJitterHair(const VrRecord* r) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    double length = std::hypot(double(s.x) - e.x, double(s.y) - e.y);
    for (int32_t side = 0; side < 2; side++) {
        const VrRecord* j = side ? r->line.end : r->line.start;
        const VrRecord* free = side ? r->line.start : r->line.end;
        if (!j || vrType(j) != VR_BLOB || j->junction.count < 3) continue;
        if (free && !vrFreeEndOf(free, r)) continue;
        int32_t others = 0, widest = 0;
        bool lines = true;
        for (int32_t p = 0; p < j->junction.count && lines; p++) {
            const VrRecord* q = V_Get_topo_ref(const_cast<VrRecord*>(j), p);
            if (!q || q == r) continue;
            VrPoint qs = vrStartPoint(q), qe = vrEndPoint(q);
            lines = vrType(q) == VR_INTVEC &&
                    std::hypot(double(qs.x) - qe.x, double(qs.y) - qe.y) >= kHairShare * length;
            others++;
            widest = std::max<int32_t>(widest, q->width);
        }
        if (!lines || others < 2 || r->width > widest) continue;
        /* a thin line's stub into an acute corner places the junction: the tracer's to judge */
        if (widest < kHairWidth * VR_WIDTH_FIFTHS) continue;
        if (length <= double(widest) / VR_WIDTH_FIFTHS / 2 + kHairReach) return true;
    }
    return false;
}

} // namespace

/* Lines 4 pixels wide and more meeting at an acute corner drawn mitred leave the skeleton's
 * spur into the corner's tip, longer than the tracer prunes: a short third line there that the
 * drawing has not.  So does a bump of a jittered edge where a stroke's pieces meet (a hair).
 * Each goes, as a piece that owns nothing and that no owner holds, with the node at its free
 * end; with and without the promotion. */
void vrDropCornerTips() {
    WorkTable<VrRecord*> pieces;
    WorkTable<const VrRecord*> owners, tips;
    if (!vrCollectOwners(&owners)) return;
    V_Start_iterator(vrTypeBit(VR_INTVEC), 1);
    bool collecting = true;
    while (VrRecord* r = V_Next_record())
        if (collecting && !vrHasOwner(r) && r->line.start != r->line.end)
            collecting = pieces.push(r);
    V_End_iterator();
    if (!collecting) return;
    WorkTable<VrRecord*> ends; /* the nodes at their free ends, which go with them */
    for (int32_t i = 0; i < pieces.count; i++) {
        VrRecord* r = pieces.items[i];
        if (vrHolds(owners, r) || !(vrCornerTip(r) || vrJitterHair(r))) continue;
        VrRecord* free = nullptr;
        for (VrRecord* j : {r->line.start, r->line.end})
            if (j && vrType(j) == VR_NODE) free = j;
        if (!tips.push(r) || (free && !ends.push(free))) return;
    }
    vrDeleteNamed(&tips);
    for (int32_t i = 0; i < ends.count; i++)
        V_Delete_record(ends.items[i]);
}

namespace {

/* Two pieces joined at a junction of their own are one line when they turn by no more than this
 * (cosine of 6 degrees) and the joint lies within a quarter of the stroke's width, and at least
 * kJointOff pixels, of the line through their far ends. */
constexpr double kStraightOnCos = 0.9945, kJointOff = 1;

/* A piece joined to another: it goes, and `by` took its far end. */
struct VrStraightJoin {
    VrRecord* gone;
    VrRecord* by;
};

/* A plain straight piece: no owner holds it and it owns nothing, it is no member, and it runs
 * between two junctions. */
bool vrPlainStraight(const VrRecord* r, const WorkTable<const VrRecord*>& owners) {
    return r && vrType(r) == VR_INTVEC && !vrIsExtended(r) && !vrHasOwner(r) && !r->line.polyline &&
           !r->line.startPartner && !r->line.endPartner && r->line.start && r->line.end &&
           r->line.start != r->line.end && !vrHolds(owners, r);
}

/* The two plain straight pieces junction j holds, each once and nothing else; false otherwise. */
bool vrTwoStraightAt(const VrRecord* j, const WorkTable<const VrRecord*>& owners, VrRecord** a,
                     VrRecord** b) {
    int32_t count = vrType(j) == VR_NODE ? 2 : j->junction.count;
    if (count != 2 || (vrType(j) == VR_BLOB && j->junction.attrs)) return false; /* a head's */
    *a = V_Get_topo_ref(j, 0), *b = V_Get_topo_ref(j, 1);
    auto endsHere = [j](const VrRecord* r) { return r->line.start == j || r->line.end == j; };
    return *a && *b && *a != *b && vrPlainStraight(*a, owners) && vrPlainStraight(*b, owners) &&
           endsHere(*a) && endsHere(*b) && !vrHolds(owners, j);
}

} // namespace

/* Without the promotion nothing joins the pieces of a stroke that a jittered edge parted at a
 * junction of their own (a hair's, gone since, or a bend of the ridge): two pieces that go
 * straight on through it become one, the second's far end and junction passing to the first. */
void vrJoinStraightPieces() {
    /* owners, and what a crossover names (its lines, its vector, its blob), stay as they are */
    WorkTable<const VrRecord*> owners;
    WorkTable<VrRecord*> junctions;
    WorkTable<VrStraightJoin> joined;
    if (!vrCollectOwners(&owners)) return;
    bool collecting = true;
    V_Start_iterator(vrTypeBit(VR_CROSSOVER), 0);
    while (VrRecord* x = V_Next_record())
        for (VrRecord* r :
             {x->crossover.link1, x->crossover.intvec, x->crossover.link2, x->crossover.blob})
            if (collecting && r) collecting = owners.push(r);
    V_End_iterator();
    if (!collecting) return;
    std::sort(owners.items, owners.items + owners.count, std::less<const VrRecord*>());
    V_Start_iterator(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    while (VrRecord* j = V_Next_record()) {
        VrRecord *a, *b;
        if (collecting && vrTwoStraightAt(j, owners, &a, &b)) collecting = junctions.push(j);
    }
    V_End_iterator();
    if (!collecting) return;
    for (int32_t i = 0; i < junctions.count; i++) {
        VrRecord* j = junctions.items[i];
        VrRecord *a, *b;
        if (!vrTwoStraightAt(j, owners, &a, &b)) continue;
        bool aAtEnd = a->line.end == j, bAtEnd = b->line.end == j;
        if ((aAtEnd ? a->line.start : a->line.end) == j) continue;
        if ((bAtEnd ? b->line.start : b->line.end) == j) continue;
        VrPoint an = aAtEnd ? vrEndPoint(a) : vrStartPoint(a);
        VrPoint af = aAtEnd ? vrStartPoint(a) : vrEndPoint(a);
        VrPoint bn = bAtEnd ? vrEndPoint(b) : vrStartPoint(b);
        VrPoint bf = bAtEnd ? vrStartPoint(b) : vrEndPoint(b);
        double ux = double(an.x) - af.x, uy = double(an.y) - af.y;
        double vx = double(bf.x) - bn.x, vy = double(bf.y) - bn.y;
        double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (lu == 0 || lv == 0 || (ux * vx + uy * vy) / (lu * lv) < kStraightOnCos) continue;
        double wx = double(bf.x) - af.x, wy = double(bf.y) - af.y, lw = std::hypot(wx, wy);
        if (lw == 0) continue;
        double w = double(std::max(a->width, b->width)) / VR_WIDTH_FIFTHS;
        double off = std::max(kJointOff, w / 4);
        auto away = [&](VrPoint p) {
            return std::fabs((double(p.x) - af.x) * wy - (double(p.y) - af.y) * wx) / lw;
        };
        if (away(an) > off || away(bn) > off) continue;
        /* a takes b's far end and junction */
        VrRecord* far = bAtEnd ? b->line.start : b->line.end;
        if (far == (aAtEnd ? a->line.start : a->line.end)) continue; /* a ring of two */
        if (!joined.push(VrStraightJoin{b, a})) break;               /* before anything moves */
        if (aAtEnd) {
            a->line.pix.x2 = static_cast<uint16_t>(bf.x),
            a->line.pix.y2 = static_cast<uint16_t>(bf.y);
            a->line.end = far;
        } else {
            a->line.pix.x1 = static_cast<uint16_t>(bf.x),
            a->line.pix.y1 = static_cast<uint16_t>(bf.y);
            a->line.start = far;
        }
        V_Replace_topo_references(far, b, a, 1);
        a->width = static_cast<uint16_t>((a->width * lu + b->width * lv) / (lu + lv) + 0.5);
        a->weight =
            static_cast<uint16_t>(std::min<uint32_t>(uint32_t(a->weight) + b->weight, 65535));
        VrLineFit fit{};
        if (a->line.piece.acc && b->line.piece.acc) {
            vrRegresAdd(a->line.piece.acc, b->line.piece.acc, a->line.piece.acc);
            if (vrRegresFitLine(a->line.piece.acc, 0, &fit) == VR_FIT_FAILED) fit = VrLineFit{};
        }
        if (fit.dx == 0 && fit.dy == 0) {
            fit.x = (af.x + bf.x) / 2, fit.y = (af.y + bf.y) / 2;
            unit_direction_vector(int32_t(wx), int32_t(wy), &fit.dx, &fit.dy);
        }
        a->line.piece.cx = fit.x, a->line.piece.cy = fit.y;
        a->line.piece.dir.dx = fit.dx, a->line.piece.dir.dy = fit.dy;
        if (vrType(j) == VR_BLOB)
            V_Remove_topo_references(j, a), V_Remove_topo_references(j, b);
        else
            V_Set_topo_ref(j, 0, nullptr), V_Set_topo_ref(j, 1, nullptr);
        V_Delete_record(j);
    }
    if (joined.count == 0) return;
    /* a blob that a gone piece passes through names the piece that took it */
    VrStraightJoin* begin = joined.items;
    VrStraightJoin* end = joined.items + joined.count;
    std::sort(begin, end, [](const VrStraightJoin& x, const VrStraightJoin& y) {
        return std::less<const VrRecord*>()(x.gone, y.gone);
    });
    auto find = [&](const VrRecord* r) {
        const VrStraightJoin* k =
            std::lower_bound(begin, end, r, [](const VrStraightJoin& x, const VrRecord* v) {
                return std::less<const VrRecord*>()(x.gone, v);
            });
        return k != end && k->gone == r ? k : nullptr;
    };
    V_Start_iterator(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    while (VrRecord* j = V_Next_record()) {
        int32_t count = vrType(j) == VR_NODE ? 2 : j->junction.count;
        for (int32_t p = 0; p < count; p++) {
            VrRecord* r = V_Get_topo_ref(j, p);
            if (!r || !find(r)) continue;
            for (const VrStraightJoin* k = find(r); k; k = find(r))
                r = k->by;
            V_Set_topo_ref(j, p, r);
        }
    }
    V_End_iterator();
    for (const VrStraightJoin* k = begin; k != end; k++)
        V_Delete_record(k->gone);
}

} // namespace vrpost
