/*
 * vrarrow.cpp - arrow-head recognition on the filled blobs of a CAD database.
 *
 *   VrFindArrowHeads, vrFitPair, vrFindArrowTip, vrArrowTriangle, vrWalkShaft,
 *   vrArrowVisitedReset, vrArrowVisitedAppend.
 *
 * For each blob the rules of its first attribute's class (disc or polygon) and of its reference
 * count choose the axis, the head and base lines, the base point A and the tip B; the shaft
 * walk may carry B further along thick head lines; the triangle across the axis through A with
 * its tip at B must then pass the raster check (vrarrowras.cpp).  The walker is a plain record
 * copied by value, so a candidate can be tried and dropped without undoing anything; only the
 * combined-axis record and the visited list are shared.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vrarrow.h"
#include "vrblob.h"
#include "vrgeom.h"
#include "vrpool.h"
#include "vrstate.h"

#include "tpicture.h"

namespace {

uint16_t vrArrowClamp(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

/* ---- reading records ---- */

bool vrArrowIsRound(const VrRecord* r) {
    int32_t t = vrType(r);
    if (t == VR_ARC || t == VR_CIRCLE || t == VR_DESEGARC || t == VR_DESEGCIRCLE) return true;
    /* a flat arc keeps its circle until junction processing fits it with a line */
    return !vrIsExtended(r) && (t == VR_FLATARC || t == VR_DESEGFLATARC);
}

bool vrArrowIsStraight(const VrRecord* r) {
    return vrIsStraight(r) && !vrArrowIsRound(r);
}

/* The foot on a straight record's line or the nearest point of a round one's circle, clamped;
 * false for a record of no geometry or a point at the circle's centre. */
bool vrArrowProject(int32_t px, int32_t py, const VrRecord* r, uint16_t* x, uint16_t* y) {
    const VrPiecePart& p = r->line.piece;
    int32_t fx = 0, fy = 0;
    if (vrArrowIsStraight(r)) {
        foot_on_line(px, py, p.cx, p.cy, p.dir.dx, p.dir.dy, &fx, &fy);
    } else if (vrArrowIsRound(r)) {
        if (!nearest_point_on_circle(px, py, p.cx, p.cy, p.radius, &fx, &fy)) return false;
    } else {
        return false;
    }
    *x = vrArrowClamp(fx);
    *y = vrArrowClamp(fy);
    return true;
}

double vrArrowDist2(int32_t px, int32_t py, const VrRecord* r) {
    const VrPiecePart& p = r->line.piece;
    if (vrArrowIsStraight(r)) return dist2_point_line(px, py, p.cx, p.cy, p.dir.dx, p.dir.dy);
    if (vrArrowIsRound(r)) return dist2_point_circle(px, py, p.cx, p.cy, p.radius);
    return DBL_MAX;
}

VrRecord* vrFirstOwner(const VrRecord* r) {
    return vrHasPiecePart(vrType(r)) ? r->line.piece.owners[0] : nullptr;
}
bool vrHasSecondOwner(const VrRecord* r) {
    return vrHasPiecePart(vrType(r)) && !vrIsExtended(r) && r->line.piece.owners[1];
}
bool vrOwnedBy(const VrRecord* r, const VrRecord* owner) {
    if (!vrHasPiecePart(vrType(r))) return false;
    return r->line.piece.owners[0] == owner ||
           (!vrIsExtended(r) && r->line.piece.owners[1] == owner);
}

/* The owner rule: false when the reference has a second owner, else its axis candidate. */
bool vrOwnerRule(VrRecord* r, VrRecord** candidate) {
    if (vrHasSecondOwner(r)) return false;
    VrRecord* o = vrFirstOwner(r);
    *candidate = o ? o : r;
    return true;
}

bool vrEndsAt(const VrRecord* line, const VrRecord* junction) {
    return vrHasLinePart(vrType(line)) &&
           (line->line.start == junction || line->line.end == junction);
}

VrPoint vrEndAtBlob(const VrRecord* line, const VrRecord* blob) {
    return line->line.start == blob ? vrStartPoint(line) : vrEndPoint(line);
}
VrPoint vrEndAway(const VrRecord* line, const VrRecord* blob) {
    return line->line.start == blob ? vrEndPoint(line) : vrStartPoint(line);
}
VrRecord* vrOtherJunction(const VrRecord* line, const VrRecord* junction) {
    return line->line.start == junction ? line->line.end : line->line.start;
}

int32_t vrRefCount(const VrRecord* j) {
    return vrType(j) == VR_NODE ? VR_NODE_REFS : j->junction.count;
}

double vrLength(const VrRecord* r) {
    VrPoint a = vrStartPoint(r), b = vrEndPoint(r);
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

/* ---- the combined-axis record ---- */

/* A record that can hold a fit: its own sums. */
struct VrAxisHolder {
    VrRecord record{};
    regres sums{};
    VrAxisHolder() { record.line.piece.acc = &sums; }
    VrAxisHolder(const VrAxisHolder& o) : record(o.record), sums(o.sums) {
        record.line.piece.acc = &sums;
    }
    VrAxisHolder& operator=(const VrAxisHolder& o) {
        record = o.record;
        sums = o.sums;
        record.line.piece.acc = &sums;
        return *this;
    }
};

/* The combined-axis record takes the fit's type, values and sums; its work marks stay. */
VrRecord* vrCommitAxis(const VrRecord* fit) {
    VrArrowState& st = vrState.arrow;
    uint16_t work = st.axis.kind & VR_KIND_WORK;
    st.axis.kind = static_cast<uint16_t>((fit->kind & ~VR_KIND_WORK) | work);
    st.axis.line.piece = fit->line.piece;
    st.axisSums = *fit->line.piece.acc;
    st.axis.line.piece.acc = &st.axisSums;
    return &st.axis;
}

/* ---- the walker's small steps ---- */

VrArrowWalker vrNewWalker(VrRecord* blob) {
    VrArrowWalker w{};
    w.blob = blob;
    w.D = static_cast<uint16_t>(blob->width / 5);
    return w;
}

/* The axis direction: a straight axis's own; on a round one the tangent at A, where the line
 * enters the blob (a circle has no direction of its own). */
void vrAxisDirection(const VrArrowWalker* w, int16_t* dx, int16_t* dy) {
    const VrRecord* X = w->axis;
    if (vrArrowIsRound(X)) {
        unit_direction_vector(-(w->ay - X->line.piece.cy), w->ax - X->line.piece.cx, dx, dy);
        return;
    }
    *dx = X->line.piece.dir.dx;
    *dy = X->line.piece.dir.dy;
}

int32_t vrBaseMoveComponent(uint16_t a, uint16_t b, int16_t d) {
    return ((a < b && d < 0) || d > 0) ? -d : d;
}

/* A moves by D along the axis, the side chosen component by component from A, B and the
 * direction's signs. */
void vrBaseMove(VrArrowWalker* w) {
    int16_t dx, dy;
    vrAxisDirection(w, &dx, &dy);
    int32_t ax = vrBaseMoveComponent(w->ax, w->bx, dx), ay = vrBaseMoveComponent(w->ay, w->by, dy);
    w->ax = vrArrowClamp(w->ax - int64_t{w->D} * ax / VR_DIRECTION_LENGTH);
    w->ay = vrArrowClamp(w->ay - int64_t{w->D} * ay / VR_DIRECTION_LENGTH);
}

bool vrTipFromJunction(VrArrowWalker* w) {
    const VrRecord* j = w->tipJunction;
    return j && vrArrowProject(j->junction.cx, j->junction.cy, w->axis, &w->bx, &w->by);
}

bool vrBaseFromLine(VrArrowWalker* w) {
    if (!w->baseLine || !vrHasLinePart(vrType(w->baseLine))) return false;
    VrPoint a = vrEndAtBlob(w->baseLine, w->blob);
    w->ax = vrArrowClamp(a.x);
    w->ay = vrArrowClamp(a.y);
    return true;
}

bool vrVisited(const VrRecord* r) {
    const VrArrowState& st = vrState.arrow;
    return std::find(st.visited, st.visited + st.visitedCount, r) != st.visited + st.visitedCount;
}

/* A blob at the tip that holds nothing beyond the arrow is drawn as part of it. */
void vrEndBlob(const VrArrowWalker* w) {
    VrRecord* j = w->tipJunction;
    if (!j || vrType(j) != VR_BLOB) return;
    bool alone = true;
    for (int32_t p = 0; j->junction.count > 1 && p < j->junction.count; p++)
        alone = alone && vrVisited(V_Get_topo_ref(j, p));
    if (alone) vrArrowVisitedAppend(j);
}

/* The blob's attribute chain becomes the one triangle C1, C2, B. */
void vrSetTriangle(VrRecord* blob, const uint16_t c1[2], const uint16_t c2[2], uint16_t bx,
                   uint16_t by) {
    auto* a = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 8 * 2));
    if (!a) {
        VrReportError("vrarrow.cpp", __LINE__, VR_LEVEL_FATAL, VR_ERR_MEMORY,
                      "VrFindArrowHeads - Insufficient memory", nullptr, 0);
        throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY};
    }
    a->attrClass = VR_ATTR_POLYGON;
    a->count = 3;
    uint16_t* v = vrAttrValues(a);
    v[0] = c1[0], v[1] = c1[1], v[2] = c2[0], v[3] = c2[1], v[4] = bx, v[5] = by;
    v[6] = VR_ATTR_END_X;
    for (VrBlobAttr* old = blob->junction.attrs; old;) {
        VrBlobAttr* next = old->next;
        ZEL_heapFreeOGMM(old);
        old = next;
    }
    blob->junction.attrs = a;
}

/* A filled head's outline may reach further back than where its line ends inside it (the
 * line's end lies where its width stopped being steady, short of the head's base): the base
 * A goes back along AB to the outline's rearmost vertex, by at most half the blob's width,
 * so that the triangle covers the head's ink rather than its front part. */
void vrBaseToOutline(VrArrowWalker* w) {
    const VrBlobAttr* first = w->blob->junction.attrs;
    /* a head line no wider than the line behind it is a stretch of one stroke, not a head:
     * its triangle keeps the base the rules gave it */
    if (w->headLine && w->baseLine && w->headLine->width <= w->baseLine->width) return;
    if (!first || (first->attrClass != VR_ATTR_POLYGON && first->attrClass != VR_ATTR_END_POLYGON))
        return;
    double ux = static_cast<double>(w->bx) - w->ax, uy = static_cast<double>(w->by) - w->ay,
           len = std::hypot(ux, uy);
    if (len <= 0) return;
    ux /= len, uy /= len;
    double back = 0;
    for (const VrBlobAttr* a = first; a; a = a->next) {
        if (a->attrClass != VR_ATTR_POLYGON && a->attrClass != VR_ATTR_END_POLYGON) continue;
        const uint16_t* v = vrAttrValues(a);
        for (int32_t k = 0; k < a->count; k++)
            back = std::min(back, (v[2 * k] - w->ax) * ux + (v[2 * k + 1] - w->ay) * uy);
    }
    back = std::max(back, -w->D / 2.0);
    w->ax = vrArrowClamp(std::lround(w->ax + back * ux));
    w->ay = vrArrowClamp(std::lround(w->ay + back * uy));
}

/* The outlines run through the centres of the rim pixels and a head line ends where its width
 * ran out, so a triangle built on them ends short of a head's point: the sides, half a pixel
 * inside the ink, meet 0.5 / sin of the half angle before the drawn tip, a pixel or two on a
 * slim head.  The tip moves along the axis by that much, by kRimTipMax at most: a slim point
 * that a line end already carries to the drawn tip would overshoot it by two pixels and more.
 * The base corners stay: they come from the blob's width, not from the outline. */
constexpr double kRimTipMax = 1.5;
void vrTipToInk(const uint16_t c1[2], const uint16_t c2[2], double cap, uint16_t* bx,
                uint16_t* by) {
    double mx = (double(c1[0]) + c2[0]) / 2, my = (double(c1[1]) + c2[1]) / 2;
    double hx = *bx - mx, hy = *by - my, height = std::hypot(hx, hy);
    double half = std::hypot(double(c1[0]) - c2[0], double(c1[1]) - c2[1]) / 2;
    if (height <= 0 || half <= 0) return;
    double tip = std::min(0.5 * std::hypot(height, half) / half, kRimTipMax) + cap;
    *bx = vrArrowClamp(std::lround(*bx + hx / height * tip));
    *by = vrArrowClamp(std::lround(*by + hy / height * tip));
}

/* An unsteady scan breaks the last rows of a point into a stub: a piece at the tip, ending
 * free, shorter than two of its widths and thin beside the head (under a quarter of its base).
 * Its end is the middle of its stroke, and the ink goes on by half its width, the stroke's cap;
 * a piece the thinning ran into a clean point is longer than that.  0 for any other head line. */
double vrTipStubCap(const VrArrowWalker* w, const uint16_t c1[2], const uint16_t c2[2]) {
    const VrRecord* h = w->headLine;
    if (!h || !w->tipJunction || vrRefCount(w->tipJunction) != 1) return 0;
    double pen = h->width / 5.0;
    double base = std::hypot(double(c1[0]) - c2[0], double(c1[1]) - c2[1]);
    return vrLength(h) < 2 * pen && 4 * pen < base ? pen / 2 : 0;
}

/* A free tip (its head line ends there, or it is the outline's point) lies where the records
 * stop, and an unsteady scan leaves a point's last rows as a stub or rags whose records stop
 * short of the ink: with the picture at hand the tip goes on from the walker's B, away from
 * (fx, fy), while there is ink under it or a pixel either side (the rags stray that far), by
 * half the head's width at most.  False when there is no picture, the tip is not free or B
 * lies on no ink; *bx, *by are then left alone, and never moved back. */
constexpr double kInkStep = 0.25, kInkAcross = 1;
bool vrTipAlongInk(const VrArrowWalker* w, double fx, double fy, uint16_t* bx, uint16_t* by) {
    const TPicture* ink = vrState.arrow.ink;
    if (!ink || (w->tipJunction && vrRefCount(w->tipJunction) != 1)) return false;
    double ux = w->bx - fx, uy = w->by - fy, height = std::hypot(ux, uy);
    if (height <= 0) return false;
    ux /= height, uy /= height;
    auto inked = [&](double t) {
        for (double across = -kInkAcross; across <= kInkAcross; across += 0.5) {
            long x = std::lround(w->bx + ux * t - uy * across),
                 y = std::lround(w->by + uy * t + ux * across);
            if (x >= 0 && y >= 0 && x < long(ink->columns) && y < long(ink->rows) &&
                !PixelIsWhiteTPicture(ink, int32_t(x), int32_t(y)))
                return true;
        }
        return false;
    };
    double t = 0;
    if (!inked(t)) return false;
    while (t + kInkStep <= w->D / 2.0 && inked(t + kInkStep))
        t += kInkStep;
    t += kInkStep; /* the last inked pixel's far side */
    if (t > (*bx - w->bx) * ux + (*by - w->by) * uy) {
        *bx = vrArrowClamp(std::lround(w->bx + ux * t));
        *by = vrArrowClamp(std::lround(w->by + uy * t));
    }
    return true;
}

/* A head is clearly wider than the line it sits on (its base line, else its head line).  An
 * unsteady scan bulges a thick line into filled spots, and a stretch of the line beyond one is
 * as close to a slim triangle as a head is: on the turned sheet, lines 4 to 8 pixels wide gave
 * triangles 1.4 to 2.2 of their widths across, where the drawn heads span 3.5 and more. */
bool vrWiderThanShaft(const VrArrowWalker* w, const uint16_t c1[2], const uint16_t c2[2]) {
    const VrRecord* shaft = w->baseLine ? w->baseLine : w->headLine;
    if (!shaft) return true;
    double width = shaft->width / 5.0;
    return dist2_points(c1[0], c1[1], c2[0], c2[1]) >=
           VR_ARROW_HEAD_SPREAD * VR_ARROW_HEAD_SPREAD * width * width;
}

/* A head's point ends at its tip.  Where the head line is a stretch of a longer line that runs
 * on through the tip junction, no narrower than the stretch, the stroke goes on there: at the
 * hub of lines crossing at one point, the stretch of one of them between the hub and the next
 * junction passed for a head's point.  A head line wider than its line beyond is a point's
 * ridge merged with the line it points along, and keeps its tip. */
bool vrPointEndsAtTip(const VrArrowWalker* w) {
    const VrRecord* head = w->headLine;
    const VrRecord* tip = w->tipJunction;
    const VrRecord* line = head ? vrFirstOwner(head) : nullptr;
    if (!line || !tip || line->line.start == tip || line->line.end == tip) return true;
    return head->width > line->width;
}

/* A head line no wider than the line behind it is a point only as far as a point reaches: the
 * walk carries a tip along such lines for three blob widths at most.  Beyond that it is the
 * same stroke going on through the blob: at the hub of three lines crossing, spokes of 55
 * pixels, the whole of one spoke was taken for a head's point. */
bool vrPointWithinReach(const VrArrowWalker* w) {
    const VrRecord* head = w->headLine;
    const VrRecord* base = w->baseLine;
    if (!head || !base || head->width > base->width || w->D == 0) return true;
    return head->weight / w->D <= 3;
}

/* The triangle of the walker's A and B when it is wider than its shaft, ends where its point
 * does and passes the raster check. */
bool vrPassingTriangle(const VrArrowWalker* w, uint16_t c1[2], uint16_t c2[2]) {
    return vrArrowTriangle(w->blob, w->axis, w->ax, w->ay, w->bx, w->by, c1, c2) &&
           vrWiderThanShaft(w, c1, c2) && vrPointEndsAtTip(w) && vrPointWithinReach(w) &&
           vrArrowRasterTest(w, c1, c2, w->bx, w->by);
}

/* The base goes back to the outline's rear first; a spur that an unsteady scan leaves at the
 * rear of a head pulls it too far (a triangle a quarter larger than the ink), and then the base
 * the rules gave is tried.  When neither passes and the picture is at hand, each is tried again
 * with its tip where the ink of a free point ends: an unsteady scan can leave a point whose
 * records stop pixels short, and a triangle on them then misses the ink's last rows. */
void vrFinish(const VrArrowWalker* walker) {
    VrArrowWalker tries[4] = {*walker, *walker};
    vrBaseToOutline(&tries[0]);
    int32_t n = tries[0].ax == walker->ax && tries[0].ay == walker->ay ? 1 : 2, plain = n;
    for (int32_t k = 0; k < plain; k++) {
        VrArrowWalker inked = tries[k];
        if (vrTipAlongInk(&tries[k], tries[k].ax, tries[k].ay, &inked.bx, &inked.by) &&
            (inked.bx != tries[k].bx || inked.by != tries[k].by))
            tries[n++] = inked;
    }
    uint16_t c1[2], c2[2];
    for (int32_t k = 0; k < n; k++) {
        const VrArrowWalker* w = &tries[k];
        if (!vrPassingTriangle(w, c1, c2)) continue;
        uint16_t bx = w->bx, by = w->by;
        /* a tip moved to the ink's end has its rim already */
        if (k < plain) vrTipToInk(c1, c2, vrTipStubCap(w, c1, c2), &bx, &by);
        vrTipAlongInk(w, (double(c1[0]) + c2[0]) / 2, (double(c1[1]) + c2[1]) / 2, &bx, &by);
        vrSetTriangle(w->blob, c1, c2, bx, by);
        return;
    }
}

/* ---- width rules: on success the wider line is the head, the other the base ---- */

void vrHeadBase(VrArrowWalker* w, VrRecord* head, VrRecord* base) {
    w->headLine = head;
    w->baseLine = base;
}

/* Δ·32767 / w ≥ 16384: the wider is at least half as wide again; a zero width always is. */
bool vrHalfAgain(int32_t narrow, int32_t delta) {
    return narrow == 0 || int64_t{delta} * 32767 / narrow >= 16384;
}

bool vrHalfWiderRule(VrArrowWalker* w, VrRecord* u, VrRecord* v) {
    if (u->width == v->width) return false;
    VrRecord* wide = u->width > v->width ? u : v;
    VrRecord* narrow = wide == u ? v : u;
    if (!vrHalfAgain(narrow->width, wide->width - narrow->width)) return false;
    vrHeadBase(w, wide, narrow);
    return true;
}

bool vrWiderOrShortRule(VrArrowWalker* w, VrRecord* u, VrRecord* v) {
    VrRecord* wide = u->width >= v->width ? u : v;
    VrRecord* narrow = wide == u ? v : u;
    if (!vrHalfAgain(narrow->width, wide->width - narrow->width)) {
        if (u->width == v->width) return false;
        if (wide->weight >= narrow->weight || wide->weight * 5 / wide->width > 4) return false;
    }
    vrHeadBase(w, wide, narrow);
    return true;
}

bool vrNearerTipRule(VrArrowWalker* w, VrRecord* u, VrRecord* v, uint16_t tx, uint16_t ty) {
    VrPoint pu = vrEndAtBlob(u, w->blob), pv = vrEndAtBlob(v, w->blob);
    double du = dist2_points(tx, ty, pu.x, pu.y), dv = dist2_points(tx, ty, pv.x, pv.y);
    if (du == dv) return false;
    double nearer = std::min(du, dv), farther = std::max(du, dv);
    if (nearer != 0 && static_cast<int64_t>((farther - nearer) * 32767 / nearer) < 16384)
        return false;
    if (du < dv)
        vrHeadBase(w, u, v);
    else
        vrHeadBase(w, v, u);
    return true;
}

/* A line across the axis at the tip: straight within about 10 degrees of a right angle, or an
 * arc whose radius through the head line's end runs within about 10 degrees of the axis. */
bool vrCrosses(VrRecord* r, const VrArrowWalker* w) {
    VrRecord* o = vrFirstOwner(r);
    VrRecord* rr = (o && o->line.start != w->tipJunction && o->line.end != w->tipJunction) ? o : r;
    int16_t xdx, xdy;
    vrAxisDirection(w, &xdx, &xdy);
    if (vrArrowIsStraight(rr)) {
        int64_t c = int64_t{rr->line.piece.dir.dy} * xdx - int64_t{xdy} * rr->line.piece.dir.dx;
        return std::llabs(c) > VR_ARROW_CROSS_SINE;
    }
    if (vrArrowIsRound(rr) && w->headLine) {
        VrPoint e = w->headLine->line.start == w->tipJunction ? vrStartPoint(w->headLine)
                                                              : vrEndPoint(w->headLine);
        int16_t ux, uy;
        unit_direction_vector(rr->line.piece.cx - e.x, rr->line.piece.cy - e.y, &ux, &uy);
        int64_t c = int64_t{xdx} * uy - int64_t{xdy} * ux;
        return std::llabs(c) < VR_ARROW_RADIUS_SINE;
    }
    return false;
}

/* ---- the disc rules ---- */

void vrDiscOne(VrArrowWalker* w) {
    VrRecord* blob = w->blob;
    VrRecord* r = V_Get_topo_ref(blob, 0);
    if (!vrHasLinePart(vrType(r)) || !vrOwnerRule(r, &w->axis)) return;
    w->headLine = r;
    VrPoint b = vrEndAway(r, blob);
    w->bx = vrArrowClamp(b.x);
    w->by = vrArrowClamp(b.y);
    w->ax = vrArrowClamp(blob->junction.cx);
    w->ay = vrArrowClamp(blob->junction.cy);
    vrBaseMove(w);
    w->headLength = static_cast<int32_t>(std::sqrt(dist2_points(w->ax, w->ay, w->bx, w->by)));
    if (r->width <= blob->width / 3) return;
    w->tipJunction = vrOtherJunction(r, blob);
    vrArrowVisitedAppend(r);
    vrWalkShaft(w);
    vrEndBlob(w);
    vrFinish(w);
}

/* References 0 and 1 with their axis candidates; false when a rule stops. */
bool vrTwoRefs(VrRecord* blob, VrRecord** r, VrRecord** o) {
    r[0] = V_Get_topo_ref(blob, 0);
    r[1] = V_Get_topo_ref(blob, 1);
    if (r[0] == r[1] || !vrHasLinePart(vrType(r[0])) || !vrHasLinePart(vrType(r[1]))) return false;
    return vrOwnerRule(r[0], &o[0]) && vrOwnerRule(r[1], &o[1]);
}

/* Head line, base point, tip and the walk when the head is short and thick enough, then the
 * end blob and the finish: the common end of the two-line rules. */
void vrHeadAndFinish(VrArrowWalker* w) {
    if (!vrBaseFromLine(w) || !vrHasLinePart(vrType(w->headLine))) return;
    w->tipJunction = vrOtherJunction(w->headLine, w->blob);
    if (!vrTipFromJunction(w)) return;
    w->headLength = w->headLine->weight;
    vrArrowVisitedAppend(w->headLine);
    if ((w->baseLine->width / 5) * 3 / 2 < w->D && w->headLine->weight / w->D < 8) vrWalkShaft(w);
    vrEndBlob(w);
    vrFinish(w);
}

void vrDiscTwo(VrArrowWalker* w) {
    VrRecord *r[2], *o[2];
    if (!vrTwoRefs(w->blob, r, o)) return;
    if (o[0] == o[1]) {
        w->axis = o[0];
    } else {
        VrAxisHolder fit;
        int32_t error;
        if (!vrFitPair(o[0], o[1], &fit.record, &error)) return;
        w->axis = vrCommitAxis(&fit.record);
    }
    if (!vrWiderOrShortRule(w, r[0], r[1])) return;
    vrHeadAndFinish(w);
}

/* The axis through a long record L at the blob with the base line: a fit of L with another
 * line when L ends here, else L itself. */
bool vrAxisThroughBlob(VrArrowWalker* w, VrRecord* head, VrRecord* L) {
    VrRecord* blob = w->blob;
    int32_t n = blob->junction.count;
    if (vrEndsAt(L, blob)) {
        for (int32_t p = 0; p < n; p++) {
            VrRecord* q = V_Get_topo_ref(blob, p);
            if (q == head || vrOwnedBy(q, L) || vrHasSecondOwner(q)) continue;
            VrRecord* qc = vrFirstOwner(q) ? vrFirstOwner(q) : q;
            VrAxisHolder fit;
            int32_t error;
            if (!vrFitPair(L, qc, &fit.record, &error)) continue;
            w->axis = vrCommitAxis(&fit.record);
            w->baseLine = q;
            return true;
        }
        return false;
    }
    w->axis = L;
    for (int32_t p = 0; p < n; p++) {
        VrRecord* q = V_Get_topo_ref(blob, p);
        if (q != head && vrOwnedBy(q, L)) {
            w->baseLine = q;
            return true;
        }
    }
    return false;
}

void vrDiscMany(VrArrowWalker* w, uint16_t attrClass) {
    VrRecord* blob = w->blob;
    VrRecord* head = nullptr;
    for (int32_t p = 0; p < blob->junction.count; p++) {
        VrRecord* q = V_Get_topo_ref(blob, p);
        if (!head || q->width > head->width) head = q;
    }
    if (!head || head->width <= blob->width / 3 || !vrHasLinePart(vrType(head))) return;
    VrRecord* L;
    if (!vrOwnerRule(head, &L) || !vrAxisThroughBlob(w, head, L)) return;
    if (vrArrowDist2(blob->junction.cx, blob->junction.cy, w->axis) >=
        static_cast<double>(w->D) * w->D)
        return;
    VrRecord* base = w->baseLine;
    bool chosen = attrClass == VR_ATTR_DISC && vrWiderOrShortRule(w, head, base);
    if (!chosen && !vrHalfWiderRule(w, head, base)) return;
    if (!vrHasLinePart(vrType(w->headLine))) return;
    vrArrowVisitedAppend(w->headLine);
    if (!vrBaseFromLine(w)) return;
    w->tipJunction = vrOtherJunction(w->headLine, blob);
    if (!vrTipFromJunction(w)) return;
    vrEndBlob(w);
    vrFinish(w);
}

/* ---- the polygon rules ---- */

/* Tip T on the axis; A at the axis's end E at the blob and B at T projected, when T lies beyond
 * the blob's centre seen from E. */
bool vrTipBeyondCentre(VrArrowWalker* w, VrRecord* line) {
    VrRecord* blob = w->blob;
    uint16_t tx, ty, t2x, t2y, px, py;
    int64_t spread;
    if (!vrFindArrowTip(blob, w->axis, &tx, &ty, &spread)) return false;
    if (!vrArrowProject(tx, ty, w->axis, &t2x, &t2y) ||
        !vrArrowProject(blob->junction.cx, blob->junction.cy, w->axis, &px, &py))
        return false;
    VrPoint e = vrEndAtBlob(line, blob);
    if (!is_farther_point(e.x, e.y, px, py, t2x, t2y)) return false;
    w->ax = vrArrowClamp(e.x);
    w->ay = vrArrowClamp(e.y);
    w->bx = t2x;
    w->by = t2y;
    return true;
}

/* A line shorter than the head is wide is the last piece of a shaft that a speck cut: the axis
 * is its fit with the longest line beyond that fits it (a few pixels tilt by degrees). */
void vrAxisAlongShaft(VrArrowWalker* w, VrRecord* X) {
    if (!vrArrowIsStraight(X) || vrLength(X) >= w->D) return;
    VrRecord* J = vrOtherJunction(X, w->blob);
    if (!J || !vrIsJunction(J)) return;
    VrAxisHolder best;
    double longest = vrLength(X);
    for (int32_t p = 0; p < vrRefCount(J); p++) {
        VrRecord* R = V_Get_topo_ref(J, p);
        if (!R || R == X || !vrHasLinePart(vrType(R)) || vrLength(R) <= longest) continue;
        VrAxisHolder fit;
        int32_t error;
        if (!vrFitPair(X, R, &fit.record, &error) || !vrArrowIsStraight(&fit.record)) continue;
        best = fit;
        longest = vrLength(R);
    }
    if (longest > vrLength(X)) w->axis = vrCommitAxis(&best.record);
}

/* The principal axis of the blob's first outline, through its area's centroid along its longer
 * second moment, as a straight record; false for an outline of no area or one as long one way
 * as the other (within kOutlineAxisClear of their sum), whose direction is noise. */
constexpr double kOutlineAxisClear = 0.05;
bool vrOutlineAxis(const VrRecord* blob, VrRecord* axis) {
    const VrBlobAttr* a = blob->junction.attrs;
    if (!a || (a->attrClass != VR_ATTR_POLYGON && a->attrClass != VR_ATTR_END_POLYGON) ||
        a->count < 3)
        return false;
    const uint16_t* v = vrAttrValues(a);
    double area = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int32_t k = 0; k < a->count; k++) {
        int32_t n = (k + 1) % a->count;
        double x0 = v[2 * k], y0 = v[2 * k + 1], x1 = v[2 * n], y1 = v[2 * n + 1];
        double c = x0 * y1 - x1 * y0;
        area += c;
        sx += (x0 + x1) * c;
        sy += (y0 + y1) * c;
        sxx += (x0 * x0 + x0 * x1 + x1 * x1) * c;
        syy += (y0 * y0 + y0 * y1 + y1 * y1) * c;
        sxy += (x0 * y1 + 2 * x0 * y0 + 2 * x1 * y1 + x1 * y0) * c;
    }
    area /= 2;
    if (std::fabs(area) < 1) return false;
    double mx = sx / (6 * area), my = sy / (6 * area);
    double ixx = sxx / (12 * area) - mx * mx, iyy = syy / (12 * area) - my * my,
           ixy = sxy / (24 * area) - mx * my;
    if (std::hypot(ixx - iyy, 2 * ixy) < kOutlineAxisClear * (ixx + iyy)) return false;
    double angle = 0.5 * std::atan2(2 * ixy, ixx - iyy);
    VrPiecePart& p = axis->line.piece;
    axis->kind = static_cast<uint16_t>(VR_INTVEC << VR_KIND_TYPE_SHIFT);
    p.cx = static_cast<int32_t>(std::lround(mx));
    p.cy = static_cast<int32_t>(std::lround(my));
    p.dir.dx = static_cast<int16_t>(std::lround(std::cos(angle) * VR_DIRECTION_LENGTH));
    p.dir.dy = static_cast<int16_t>(std::lround(std::sin(angle) * VR_DIRECTION_LENGTH));
    return true;
}

/* A head whose shaft came loose from it keeps only a short piece at its point, ending free,
 * whose direction is anything (a stub of a few pixels, even an arc): the axis is the outline's
 * own, the tip the piece's far end and the base the outline's rear across the axis.  False,
 * with nothing changed, when the piece or the outline does not fit that picture. */
bool vrLooseHead(VrArrowWalker* w, VrRecord* X) {
    VrRecord* blob = w->blob;
    if (!vrHasLinePart(vrType(X)) || vrLength(X) >= w->D / 2.0) return false;
    VrRecord* J = vrOtherJunction(X, blob);
    if (!J || vrRefCount(J) != 1) return false;
    VrAxisHolder fit;
    if (!vrOutlineAxis(blob, &fit.record)) return false;
    VrArrowWalker loose = *w;
    loose.axis = &fit.record;
    loose.headLine = X;
    loose.tipJunction = J;
    if (!vrTipFromJunction(&loose)) return false;
    const VrPiecePart& p = fit.record.line.piece;
    double ux = double(loose.bx) - p.cx, uy = double(loose.by) - p.cy, len = std::hypot(ux, uy);
    if (len <= 0) return false;
    ux /= len, uy /= len;
    double back = 0;
    const uint16_t* v = vrAttrValues(blob->junction.attrs);
    for (int32_t k = 0; k < blob->junction.attrs->count; k++)
        back = std::min(back, (v[2 * k] - p.cx) * ux + (v[2 * k + 1] - p.cy) * uy);
    loose.ax = vrArrowClamp(std::lround(p.cx + back * ux));
    loose.ay = vrArrowClamp(std::lround(p.cy + back * uy));
    loose.axis = vrCommitAxis(&fit.record);
    *w = loose;
    vrArrowVisitedAppend(X);
    return true;
}

/* The one-line rules on line r of the blob; the axis may come from the shaft beyond r, or from
 * the outline when r is a loose head's stub. */
void vrPolygonOneLine(VrArrowWalker* w, VrRecord* r) {
    VrRecord* blob = w->blob;
    if (!vrHasLinePart(vrType(r)) || !vrOwnerRule(r, &w->axis)) return;
    VrRecord* X = w->axis;
    vrAxisAlongShaft(w, X);
    if (vrArrowDist2(blob->junction.cx, blob->junction.cy, w->axis) >=
        static_cast<double>(w->D) * w->D)
        return;
    uint16_t tx, ty;
    int64_t spread;
    if (!vrFindArrowTip(blob, w->axis, &tx, &ty, &spread)) {
        if (vrLooseHead(w, X)) vrFinish(w);
        return;
    }
    VrArrowWalker beyond = *w;
    beyond.baseLine = X;
    if (vrTipBeyondCentre(&beyond, X)) {
        *w = beyond;
    } else {
        uint16_t px, py;
        if (!vrArrowProject(blob->junction.cx, blob->junction.cy, w->axis, &px, &py)) return;
        w->headLine = X;
        w->tipJunction = vrOtherJunction(X, blob);
        if (!vrTipFromJunction(w)) return;
        w->ax = px;
        w->ay = py;
        vrBaseMove(w);
        vrArrowVisitedAppend(X);
        vrWalkShaft(w);
    }
    vrEndBlob(w);
    vrFinish(w);
}

void vrPolygonOne(VrArrowWalker* w) {
    vrPolygonOneLine(w, V_Get_topo_ref(w->blob, 0));
}

/* A line shorter than kSpurWidths of its own widths: what an unsteady scan leaves at a corner,
 * not a stroke. */
constexpr double kSpurWidths = 3;
bool vrIsSpur(const VrRecord* r) {
    return vrLength(r) < kSpurWidths * r->width / 5;
}

/* A spur at the rear corner may fit the shaft's line as well (the scan tilts a long shaft's fit
 * by a degree or two): its far end then lies behind the blob's centre, seen from where the
 * shaft enters, where a head has no point, and taken for the head line it put the tip behind
 * the base.  The head hangs on the shaft alone; true when the one-line rules took it over. */
bool vrRearSpur(VrArrowWalker* w, VrRecord* const r[2]) {
    if (vrIsSpur(r[0]) == vrIsSpur(r[1])) return false;
    VrRecord* blob = w->blob;
    VrRecord* spur = vrIsSpur(r[0]) ? r[0] : r[1];
    VrRecord* shaft = spur == r[0] ? r[1] : r[0];
    VrPoint e = vrEndAtBlob(shaft, blob), f = vrEndAway(spur, blob);
    uint16_t px, py, fx, fy;
    if (!vrArrowProject(blob->junction.cx, blob->junction.cy, w->axis, &px, &py) ||
        !vrArrowProject(f.x, f.y, w->axis, &fx, &fy) || is_farther_point(e.x, e.y, px, py, fx, fy))
        return false;
    *w = vrNewWalker(blob);
    vrPolygonOneLine(w, shaft);
    return true;
}

void vrPolygonTwo(VrArrowWalker* w) {
    VrRecord* blob = w->blob;
    VrRecord *r[2], *o[2];
    if (!vrTwoRefs(blob, r, o)) return;
    VrAxisHolder fit;
    int32_t error;
    if (o[0] != o[1] && !vrFitPair(o[0], o[1], &fit.record, &error)) {
        /* the lines meet at a corner: the one through the head is the axis */
        double c0 = vrArrowDist2(blob->junction.cx, blob->junction.cy, r[0]);
        double c1 = vrArrowDist2(blob->junction.cx, blob->junction.cy, r[1]);
        double h = static_cast<double>(w->D / 2) * (w->D / 2);
        int32_t k;
        if (c0 < h && h < c1)
            k = 0;
        else if (c1 < h && h < c0)
            k = 1;
        else {
            /* a spur at the head's rear corner meets the shaft at no corner of the drawing:
             * the head hangs on the shaft alone */
            if (vrIsSpur(r[0]) != vrIsSpur(r[1])) vrPolygonOneLine(w, vrIsSpur(r[0]) ? r[1] : r[0]);
            return;
        }
        w->baseLine = r[k];
        w->axis = o[k];
        if (!vrTipBeyondCentre(w, o[k])) return;
        vrFinish(w);
        return;
    }
    w->axis = o[0] == o[1] ? o[0] : vrCommitAxis(&fit.record);
    if (vrRearSpur(w, r)) return;
    uint16_t tx, ty;
    int64_t spread;
    if (!vrHalfWiderRule(w, r[0], r[1]) &&
        !(vrFindArrowTip(blob, w->axis, &tx, &ty, &spread) &&
          vrNearerTipRule(w, r[0], r[1], tx, ty)) &&
        !vrWiderOrShortRule(w, r[0], r[1]))
        return;
    vrHeadAndFinish(w);
}

/* The best candidate of the search over many references. */
struct VrCandidate {
    VrArrowWalker w{};
    VrAxisHolder fit; /* the axis when w.axis is &fit.record */
    bool pair = false;
    VrCandidate() = default;
    VrCandidate(const VrCandidate& o) : w(o.w), fit(o.fit), pair(o.pair) {
        if (o.w.axis == &o.fit.record) w.axis = &fit.record;
    }
    VrCandidate& operator=(const VrCandidate& o) {
        w = o.w;
        fit = o.fit;
        pair = o.pair;
        if (o.w.axis == &o.fit.record) w.axis = &fit.record;
        return *this;
    }
};

/* Builds the candidate walker for reference r with axis candidate h; false to skip r. */
bool vrCandidateFor(VrRecord* blob, VrRecord* r, VrRecord* h, VrCandidate* c) {
    int32_t n = blob->junction.count;
    c->w = vrNewWalker(blob);
    c->w.baseLine = r;
    if (vrEndsAt(h, blob)) {
        int32_t best = 32767;
        VrRecord* partner = nullptr;
        for (int32_t p = 0; p < n; p++) {
            VrRecord* q = V_Get_topo_ref(blob, p);
            if (q == r || !vrHasLinePart(vrType(q)) ||
                (q->line.start == blob && q->line.end == blob))
                continue;
            VrRecord* qc = vrFirstOwner(q) ? vrFirstOwner(q) : q;
            VrAxisHolder fit;
            int32_t error;
            if (vrFitPair(h, qc, &fit.record, &error) && error < best) {
                best = error;
                c->fit = fit;
                partner = q;
            }
        }
        c->pair = partner != nullptr;
        c->w.axis = partner ? &c->fit.record : r;
        c->w.headLine = partner;
        return true;
    }
    c->w.axis = h;
    c->pair = true;
    for (int32_t p = 0; p < n; p++) {
        VrRecord* q = V_Get_topo_ref(blob, p);
        if (q != r && vrOwnedBy(q, h)) {
            c->w.headLine = q;
            break;
        }
    }
    return true;
}

void vrPolygonMany(VrArrowWalker* w, uint16_t attrClass) {
    VrRecord* blob = w->blob;
    int64_t bestSpread = INT32_MAX;
    bool bestIsPair = false, accepted = false;
    VrCandidate best{};
    double halfD2 = static_cast<double>(w->D / 2) * (w->D / 2);
    for (int32_t p = 0; p < blob->junction.count; p++) {
        VrRecord* r = V_Get_topo_ref(blob, p);
        if (!vrHasLinePart(vrType(r)) || (r->line.start == blob && r->line.end == blob)) continue;
        VrRecord* h = vrFirstOwner(r) ? vrFirstOwner(r) : r;
        if (h->width == 0 ||
            regres_count_squared(h) * 25 / (static_cast<double>(h->width) * h->width) <= 3)
            continue;
        uint16_t fx, fy;
        if (!vrArrowProject(blob->junction.cx, blob->junction.cy, h, &fx, &fy) ||
            dist2_points(blob->junction.cx, blob->junction.cy, fx, fy) >= halfD2)
            continue;
        VrCandidate c{};
        vrCandidateFor(blob, r, h, &c);
        uint16_t tx, ty;
        int64_t spread;
        if (!vrFindArrowTip(blob, c.w.axis, &tx, &ty, &spread) ||
            vrArrowDist2(tx, ty, c.w.axis) >= halfD2)
            continue;
        uint16_t c1[2], c2[2];
        if (c.pair) {
            if (bestIsPair && spread >= bestSpread) continue;
            VrRecord* head = c.w.headLine;
            if (head && vrHasLinePart(vrType(head)) &&
                (vrHalfWiderRule(&c.w, head, r) || vrNearerTipRule(&c.w, head, r, tx, ty))) {
                if (vrBaseFromLine(&c.w)) {
                    c.w.tipJunction = vrOtherJunction(c.w.headLine, blob);
                    if (vrTipFromJunction(&c.w) &&
                        vrArrowTriangle(blob, c.w.axis, c.w.ax, c.w.ay, c.w.bx, c.w.by, c1, c2)) {
                        best = c;
                        bestSpread = spread;
                        bestIsPair = accepted = true;
                    }
                }
                continue;
            }
            c.w.axis = r;
        }
        if (bestIsPair || c.w.axis != r) continue;
        c.w.baseLine = r;
        c.w.headLine = c.w.tipJunction = nullptr;
        VrPoint a = vrEndAtBlob(r, blob);
        c.w.ax = vrArrowClamp(a.x);
        c.w.ay = vrArrowClamp(a.y);
        if (!vrArrowProject(tx, ty, r, &c.w.bx, &c.w.by)) continue;
        if (vrArrowTriangle(blob, r, c.w.ax, c.w.ay, c.w.bx, c.w.by, c1, c2)) {
            best = c;
            bestSpread = spread;
            accepted = true;
        }
    }
    if (!accepted) return;
    *w = best.w;
    if (w->axis == &best.fit.record) w->axis = vrCommitAxis(&best.fit.record);
    if (w->headLine) vrArrowVisitedAppend(w->headLine);
    const VrArrowState& st = vrState.arrow;
    if (attrClass == VR_ATTR_END_POLYGON &&
        !(st.visitedCount >= 2 && 2 * w->baseLine->width < blob->width &&
          2 * w->baseLine->width < st.visited[1]->width))
        return;
    if (bestIsPair) {
        w->headLength = w->headLine->weight;
        if ((w->baseLine->width / 5) * 3 / 2 < w->D && w->headLine->weight / w->D < 8)
            vrWalkShaft(w);
    }
    vrEndBlob(w);
    vrFinish(w);
}

void vrArrowBlob(VrRecord* blob) {
    VrArrowWalker w = vrNewWalker(blob);
    vrArrowVisitedReset(blob);
    int32_t n = blob->junction.count;
    if (n <= 0) return;
    uint16_t c = blob->junction.attrs->attrClass;
    if (c == VR_ATTR_DISC || c == VR_ATTR_END_DISC) {
        if (n == 1)
            vrDiscOne(&w);
        else if (n == 2)
            vrDiscTwo(&w);
        else
            vrDiscMany(&w, c);
    } else if (c == VR_ATTR_POLYGON || c == VR_ATTR_END_POLYGON) {
        if (n == 1)
            vrPolygonOne(&w);
        else if (n == 2)
            vrPolygonTwo(&w);
        else
            vrPolygonMany(&w, c);
    }
}

} // namespace

/* ---- public operations ---- */

void vrSetArrowPicture(const TPicture* picture) {
    vrState.arrow.ink = picture;
}

void vrArrowVisitedReset(VrRecord* blob) {
    vrState.arrow.visited[0] = blob;
    vrState.arrow.visitedCount = 1;
}

int32_t vrArrowVisitedAppend(VrRecord* record) {
    VrArrowState& st = vrState.arrow;
    if (st.visitedCount >= VR_ARROW_VISITED_MAX) return 0;
    st.visited[st.visitedCount++] = record;
    return 1;
}

int32_t vrFitPair(const VrRecord* X, const VrRecord* Y, VrRecord* out, int32_t* error) {
    regres* sums = out->line.piece.acc;
    regres zero{};
    const regres* sx = vrHasPiecePart(vrType(X)) && X->line.piece.acc ? X->line.piece.acc : &zero;
    const regres* sy = vrHasPiecePart(vrType(Y)) && Y->line.piece.acc ? Y->line.piece.acc : &zero;
    vrRegresAdd(sx, sy, sums);
    VrLineFit line{};
    VrCircleFit circle{};
    int32_t el = vrRegresFitLine(sums, VR_FIT_ERROR, &line);
    if (el < 0) el = 32767;
    int32_t ec = vrRegresFitCircle(sums, VR_FIT_ERROR, &circle);
    if (ec <= 0) ec = 32767;
    uint16_t work = out->kind & VR_KIND_WORK;
    if (el < VR_ARROW_FIT_ERROR_MAX && el < ec) {
        out->kind = static_cast<uint16_t>(VR_INTVEC << VR_KIND_TYPE_SHIFT | work);
        out->line.piece.cx = line.x;
        out->line.piece.cy = line.y;
        out->line.piece.dir.dx = line.dx;
        out->line.piece.dir.dy = line.dy;
        *error = el;
        return 1;
    }
    if (ec < VR_ARROW_FIT_ERROR_MAX) {
        out->kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT | work);
        out->line.piece.cx = circle.x;
        out->line.piece.cy = circle.y;
        out->line.piece.radius = circle.r;
        *error = ec;
        return 1;
    }
    *error = 32767;
    return 0;
}

int32_t vrFindArrowTip(const VrRecord* blob, const VrRecord* line, uint16_t* tx, uint16_t* ty,
                       int64_t* spread) {
    const VrBlobAttr* first = blob->junction.attrs;
    if (!first || (first->attrClass != VR_ATTR_POLYGON && first->attrClass != VR_ATTR_END_POLYGON))
        return 0;
    if (!vrArrowIsStraight(line) && !vrArrowIsRound(line)) return 0;
    double largest = 0;
    for (const VrBlobAttr* a = first; a; a = a->next) {
        if (a->attrClass != VR_ATTR_POLYGON && a->attrClass != VR_ATTR_END_POLYGON) continue;
        const uint16_t* v = vrAttrValues(a);
        for (int32_t k = 0; k < a->count; k++)
            largest = std::max(largest, vrArrowDist2(v[2 * k], v[2 * k + 1], line));
    }
    int64_t s = static_cast<int64_t>(largest);
    bool found = false;
    double far = 0;
    uint16_t bx = 0, by = 0;
    for (const VrBlobAttr* a = first; a; a = a->next) {
        if (a->attrClass != VR_ATTR_POLYGON && a->attrClass != VR_ATTR_END_POLYGON) continue;
        const uint16_t* v = vrAttrValues(a);
        for (int32_t k = 0; k < a->count; k++) {
            if (vrArrowDist2(v[2 * k], v[2 * k + 1], line) >= largest / 2) continue;
            double d = dist2_points(v[2 * k], v[2 * k + 1], blob->junction.cx, blob->junction.cy);
            if (!found || d > far) {
                found = true;
                far = d;
                bx = v[2 * k];
                by = v[2 * k + 1];
            }
        }
    }
    if (!found || far <= static_cast<double>(s)) return 0;
    *tx = bx;
    *ty = by;
    *spread = s;
    return 1;
}

int32_t vrArrowTriangle(const VrRecord* blob, const VrRecord* X, uint16_t ax, uint16_t ay,
                        uint16_t bx, uint16_t by, uint16_t c1[2], uint16_t c2[2]) {
    if (ax == bx && ay == by) return 0;
    const VrPiecePart& xp = X->line.piece;
    bool round = vrArrowIsRound(X);
    if (round) {
        int64_t d =
            std::llabs(int64_t{int_angle(xp.cx, xp.cy, ax, ay)} - int_angle(xp.cx, xp.cy, bx, by));
        if (d > VR_ANGLE_FULL / 2) d = VR_ANGLE_FULL - d;
        if (d > VR_ARROW_ARC_ANGLE) return 0;
    }
    uint16_t px, py;
    if (!vrArrowProject(blob->junction.cx, blob->junction.cy, X, &px, &py)) return 0;
    int16_t cx, cy; /* across the axis */
    if (round)
        unit_direction_vector(px - xp.cx, py - xp.cy, &cx, &cy);
    else
        cx = static_cast<int16_t>(-xp.dir.dy), cy = xp.dir.dx;
    int32_t q[2][2];
    int32_t radius = blob->width / 10 + 1;
    if (line_intersect_points_circle(px, py, cx, cy, px, py, radius, &q[0][0], &q[0][1], &q[1][0],
                                     &q[1][1]) < VR_GEOM_BOTH_IN)
        return 0;
    uint16_t* c[2] = {c1, c2};
    for (int32_t i = 0; i < 2; i++) {
        int16_t dx, dy;
        unit_direction_vector(bx - q[i][0], by - q[i][1], &dx, &dy);
        int32_t x, y;
        /* a side parallel to the base line meets it nowhere: no triangle */
        if (!line_intersect_point_line(ax, ay, cx, cy, q[i][0], q[i][1], dx, dy, &x, &y)) return 0;
        if (x < 0 || x > 65535 || y < 0 || y > 65535) return 0;
        c[i][0] = static_cast<uint16_t>(x);
        c[i][1] = static_cast<uint16_t>(y);
    }
    double base = std::sqrt(dist2_points(c1[0], c1[1], c2[0], c2[1]));
    double height = std::sqrt(dist2_points(ax, ay, bx, by));
    auto ratio = static_cast<float>(base / height);
    return ratio >= VR_ARROW_RATIO_MIN && ratio <= VR_ARROW_RATIO_MAX;
}

void vrWalkShaft(VrArrowWalker* walker) {
    VrArrowWalker W = *walker;
    VrAxisHolder walkAxis; /* the axis fitted on the way, committed with the walker */
    bool forkTaken = false, forkCandidate = false;
    VrRecord *forkHead = nullptr, *forkTip = nullptr, *forkN = nullptr;
    int32_t forkLength = 0;
    for (;;) {
        VrRecord* J = W.tipJunction;
        VrRecord* H = W.headLine;
        if (!J || !H || W.D == 0) break;
        VrRecord* N = nullptr;
        if (vrType(J) == VR_NODE || (vrType(J) == VR_BLOB && J->junction.count == 2)) {
            N = V_Get_topo_ref(J, 0) == H ? V_Get_topo_ref(J, 1) : V_Get_topo_ref(J, 0);
            if (!N || !vrHasLinePart(vrType(N))) break;
            if (vrFirstOwner(N) != W.axis) {
                VrAxisHolder fit;
                int32_t error;
                if (!vrFitPair(W.axis, N, &fit.record, &error)) break;
                walkAxis = fit;
                W.axis = &walkAxis.record;
            }
        } else {
            if (forkTaken) break;
            for (int32_t p = 0; p < vrRefCount(J) && !(N && forkCandidate); p++) {
                VrRecord* R = V_Get_topo_ref(J, p);
                if (!R || R == H) continue;
                if (vrOwnedBy(R, W.axis)) {
                    if (!N) N = R;
                } else if (!forkCandidate && vrCrosses(R, &W)) {
                    forkCandidate = true;
                    forkHead = H;
                    forkTip = J;
                }
            }
            if (!N || !vrHasLinePart(vrType(N))) break;
            forkTaken = true;
            forkN = N;
            forkLength = vrState.arrow.visitedCount;
        }
        if (H->width < N->width || (W.headLength + N->weight) / W.D > 3) break;
        W.tipJunction = vrOtherJunction(N, J);
        W.headLine = N;
        W.headLength += N->weight;
        if (!vrTipFromJunction(&W)) break;
        uint16_t c1[2], c2[2];
        if (!vrArrowTriangle(W.blob, W.axis, W.ax, W.ay, W.bx, W.by, c1, c2)) break;
        /* an eleventh visited record would not fit: the walk stops here */
        if (vrState.arrow.visitedCount >= VR_ARROW_VISITED_MAX) break;
        if (W.axis == &walkAxis.record) W.axis = vrCommitAxis(&walkAxis.record);
        *walker = W;
        vrArrowVisitedAppend(N);
    }
    if (!forkTaken || !forkCandidate) return;
    bool keep = false;
    VrRecord* T = walker->tipJunction;
    for (int32_t p = 0; T && !keep && p < vrRefCount(T); p++) {
        VrRecord* R = V_Get_topo_ref(T, p);
        keep = R && R != walker->headLine && vrCrosses(R, walker);
    }
    keep = keep && walker->baseLine && walker->baseLine->width * 3 / 2 < forkN->width;
    if (keep) return;
    walker->headLine = forkHead;
    walker->tipJunction = forkTip;
    vrTipFromJunction(walker);
    vrState.arrow.visitedCount = forkLength;
}

void VrFindArrowHeads(void) {
    vrState.arrow.axis.kind &= static_cast<uint16_t>(~VR_KIND_WORK);
    V_Start_iterator(vrTypeBit(VR_BLOB), 1);
    while (VrRecord* blob = V_Next_record()) {
        if (blob->weight >= VR_ARROW_WEIGHT_MAX || !blob->junction.attrs) continue;
        vrArrowBlob(blob);
    }
    V_End_iterator();
}
