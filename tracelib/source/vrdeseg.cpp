/*
 * vrdeseg.cpp - line desegmentation.
 *
 *   vrSetDesegFitLimit, vrDesegVectors, vrDesegCrossedPairs, vrDesegSpeckedPairs, vrGrowLineChain,
 * vrFindLineContinuation, vrDirectionsParallel, Combine_recs, vrFuseChainMembers, vrPurgeAbsorbed,
 * vrMeanWidth, vrMarkLineMember, vrMarkArcMember.
 *
 * Every fit comes from moment sums (regres.h): merging a candidate adds two accumulator records
 * and fits once in closed form, never touching points.  A continuation must lie ahead of the
 * chain's end (the direction test on the chord), near its line (the offset test), fit the
 * merged sums within the fit threshold (or be rescued when a long chain only misses it by the
 * width of the line), and keep the direction (a parallelism limit that tightens with the
 * chain's length in candidate lengths; a MAP pass also keeps every joint of the chain near the
 * line, so that a curve is not straightened).  Among the candidates the longest well-fitting one
 * wins; a nearer one wholly before it wins too, so that the chain never jumps over a piece.
 */
#include "vrdeseg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vrstate.h"

void vrSetDesegFitLimit(int16_t limit) {
    vrState.deseg.fitLimit = limit;
}

/* ---- small helpers ---- */

/* The widest white a speck parts a line by, between the centre-line ends, beyond twice the
 * line's width: on a thin diagonal line one flipped pixel opens 5 pixels. */
constexpr double kVrSpeckGap = 3;

static int64_t vrDsDist2(VrPoint a, VrPoint b) {
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

static bool vrDsSame(VrPoint a, VrPoint b) {
    return a.x == b.x && a.y == b.y;
}

static void vrDsSetStart(VrRecord* r, VrPoint p) {
    r->line.pix.x1 = static_cast<uint16_t>(p.x);
    r->line.pix.y1 = static_cast<uint16_t>(p.y);
}

static void vrDsSetEnd(VrRecord* r, VrPoint p) {
    r->line.pix.x2 = static_cast<uint16_t>(p.x);
    r->line.pix.y2 = static_cast<uint16_t>(p.y);
}

/* Swaps a record's junctions and end points. */
static void vrDsReverse(VrRecord* r) {
    std::swap(r->line.start, r->line.end);
    std::swap(r->line.pix.x1, r->line.pix.x2);
    std::swap(r->line.pix.y1, r->line.pix.y2);
}

static int32_t vrDsOwnerCount(const VrRecord* r) {
    int32_t n = 0;
    while (n < VR_OWNER_SLOTS && r->line.piece.owners[n])
        n++;
    return n;
}

/* Length over width in fifths of a pixel; a record without width has no ratio to fail. */
static int64_t vrDsRatio(uint32_t length, uint32_t width) {
    return width ? int64_t{length} * 5 / width : INT64_MAX;
}

uint32_t vrMeanWidth(VrRecord* const* members, int32_t count) {
    uint64_t sum = 0, weights = 0;
    for (int32_t i = 0; i < count; i++) {
        sum += uint64_t{members[i]->weight} * members[i]->width;
        weights += members[i]->weight;
    }
    return weights ? static_cast<uint32_t>(sum / weights) : 0;
}

void vrMarkLineMember(VrRecord* member) {
    member->kind |= (member->kind & VR_DESEG_LOW_BITS) ? VR_DESEG_LINE_MARK : VR_DESEG_LINE_FIRST;
    member->kind |= VR_KIND_PART;
}

void vrMarkArcMember(VrRecord* member) {
    member->kind |= (member->kind & VR_DESEG_LOW_BITS) ? VR_DESEG_ARC_MARK : VR_DESEG_ARC_FIRST;
    member->kind |= VR_KIND_PART;
}

int32_t vrDirectionsParallel(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2, uint32_t length) {
    if (dx1 == VR_DIRECTION_LENGTH || dy1 == VR_DIRECTION_LENGTH || dx2 == VR_DIRECTION_LENGTH ||
        dy2 == VR_DIRECTION_LENGTH)
        return 1;
    if (length <= 10) return 1;
    /* Single precision on purpose: beyond length 40 only an exact 1.0 reaches the limit. */
    float l1 = std::sqrt(float(dx1) * float(dx1) + float(dy1) * float(dy1));
    float l2 = std::sqrt(float(dx2) * float(dx2) + float(dy2) * float(dy2));
    if (l1 == 0.0f || l2 == 0.0f) return 1;
    float c =
        std::fabs((float(dx1) / l1) * (float(dx2) / l2) + (float(dy1) / l1) * (float(dy2) / l2));
    float limit = length > 100  ? 0.999999999f
                  : length > 40 ? 0.9999999f
                  : length > 20 ? 0.999986f
                                : 0.999847f;
    return c >= limit ? 1 : 0;
}

/* ---- the quadtree follows moved and absorbed end points ---- */

static void vrDsTreeRemove(VrRecord* r, VrPoint p, VrPoint other) {
    QuadTree* tree = vrGetCurrentQuadTree();
    if (!tree) return;
    uint32_t code = QT_PointCode(tree, p.x, p.y);
    if (code != QT_PointCode(tree, other.x, other.y)) QT_Remove(r, code, tree);
}

static void vrDsTreeInsert(VrRecord* r, VrPoint p, VrPoint other) {
    QuadTree* tree = vrGetCurrentQuadTree();
    if (!tree) return;
    uint32_t code = QT_PointCode(tree, p.x, p.y);
    if (code != QT_PointCode(tree, other.x, other.y)) QT_Insert(r, code, tree);
}

static void vrDsTreeRemoveRecord(VrRecord* r) {
    QuadTree* tree = vrGetCurrentQuadTree();
    if (!tree) return;
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    uint32_t cs = QT_PointCode(tree, s.x, s.y), ce = QT_PointCode(tree, e.x, e.y);
    QT_Remove(r, cs, tree);
    if (ce != cs) QT_Remove(r, ce, tree);
}

/* ---- Combine_recs ---- */

/* Drops the owners that begin or end at the junction; no owner left: no consumption mark. */
static void vrDsDropOwnersAt(VrRecord* r, const VrRecord* junction) {
    VrRecord** owners = r->line.piece.owners;
    int32_t kept = 0;
    for (int32_t i = 0; i < VR_OWNER_SLOTS; i++) {
        VrRecord* o = owners[i];
        if (!o) continue;
        if (o->line.start == junction || o->line.end == junction) continue;
        owners[kept++] = o;
    }
    for (int32_t i = kept; i < VR_OWNER_SLOTS; i++)
        owners[i] = nullptr;
    if (kept == 0) r->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
}

int32_t Combine_recs(VrRecord* record, VrRecord* other, VrRecord* junction, int32_t kind,
                     uint32_t* forward) {
    if (kind != VR_COMBINE_LINE && kind != VR_COMBINE_ARC)
        Err_Rtn("Combine_recs()", VR_INTERNAL_DESEG);
    vrDsDropOwnersAt(record, junction);
    if (kind == VR_COMBINE_ARC && forward && *forward == 0) {
        vrDsReverse(record);
        *forward = 1;
    }
    int32_t wanted = kind == VR_COMBINE_ARC ? VR_ARC : VR_INTVEC;
    if (vrType(record) != wanted) V_Retype_record(record, wanted);
    if (!record->line.piece.acc) record->line.piece.acc = V_Create_regres();
    if (other->line.piece.acc)
        vrRegresAdd(record->line.piece.acc, other->line.piece.acc, record->line.piece.acc);
    /* the fused record weighs its points: a stale weight would read a fused near-full arc as a
     * bulge of a few points and straighten it */
    record->weight =
        static_cast<uint16_t>(std::min<uint32_t>(record->line.piece.acc->n, VR_WEIGHT_MAX));
    VrPiecePart& piece = record->line.piece;
    if (kind == VR_COMBINE_LINE) {
        VrLineFit fit;
        if (vrRegresFitLine(piece.acc, 0, &fit) != VR_FIT_FAILED) {
            piece.cx = fit.x;
            piece.cy = fit.y;
            piece.dir.dx = fit.dx;
            piece.dir.dy = fit.dy;
        }
    } else {
        VrCircleFit fit;
        if (vrRegresFitCircle(piece.acc, 0, &fit) != VR_FIT_FAILED) {
            piece.cx = fit.x;
            piece.cy = fit.y;
            piece.radius = fit.r;
        }
    }
    /* The end at the junction moves to the other record's far end. */
    bool atStart = record->line.start == junction;
    bool otherStartHere = other->line.start == junction;
    VrRecord* far = otherStartHere ? other->line.end : other->line.start;
    VrPoint farPoint = otherStartHere ? vrEndPoint(other) : vrStartPoint(other);
    VrPoint old = atStart ? vrStartPoint(record) : vrEndPoint(record);
    VrPoint fixed = atStart ? vrEndPoint(record) : vrStartPoint(record);
    vrDsTreeRemove(record, old, fixed);
    if (atStart) {
        record->line.start = far;
        vrDsSetStart(record, farPoint);
    } else {
        record->line.end = far;
        vrDsSetEnd(record, farPoint);
    }
    vrDsTreeInsert(record, farPoint, fixed);
    if (far) V_Replace_topo_references(far, other, record, 1);
    if (junction) V_Replace_topo_references(junction, other, record, 1);
    other->kind |= kind == VR_COMBINE_LINE ? VR_DESEG_LINE_ABSORBED : VR_DESEG_ARC_ABSORBED;
    other->line.piece.owners[0] = record;
    for (int32_t i = 1; i < VR_OWNER_SLOTS; i++)
        other->line.piece.owners[i] = nullptr;
    if (kind == VR_COMBINE_ARC && forward) {
        VrPoint s = vrStartPoint(record), e = vrEndPoint(record), ps, pe, po;
        nearest_point_on_circle(s.x, s.y, piece.cx, piece.cy, piece.radius, &ps.x, &ps.y);
        nearest_point_on_circle(e.x, e.y, piece.cx, piece.cy, piece.radius, &pe.x, &pe.y);
        nearest_point_on_circle(old.x, old.y, piece.cx, piece.cy, piece.radius, &po.x, &po.y);
        if (point_on_positive_side(po.x, po.y, ps.x, ps.y, pe.x, pe.y)) {
            vrDsReverse(record);
            *forward = 0;
        }
    }
    vrDsTreeRemoveRecord(other);
    return 1;
}

/* ---- the continuation search ---- */

/* The far end's foot on the chord's line must lie strictly beyond p, seen from q, along the
 * chord's dominant axis. */
static bool vrDsAhead(VrPoint p, VrPoint q, VrPoint far) {
    if (vrDsSame(p, q)) return false;
    int16_t ux, uy;
    unit_direction_vector(p.x - q.x, p.y - q.y, &ux, &uy);
    int32_t mx = static_cast<int32_t>((int64_t{p.x} + q.x) / 2);
    int32_t my = static_cast<int32_t>((int64_t{p.y} + q.y) / 2);
    int32_t fx, fy;
    foot_on_line(far.x, far.y, mx, my, ux, uy, &fx, &fy);
    if (std::abs(p.x - q.x) > std::abs(p.y - q.y)) return p.x > q.x ? fx > p.x : fx < p.x;
    return p.y > q.y ? fy > p.y : fy < p.y;
}

/* Within f pixels of the line: the squared distance, as an unsigned integer, at most f². */
static bool vrDsWithin(VrPoint p, int32_t cx, int32_t cy, int16_t dx, int16_t dy, uint32_t f) {
    double d = dist2_point_line(p.x, p.y, cx, cy, dx, dy);
    return static_cast<uint64_t>(d) <= uint64_t{f} * f;
}

/* A residual between the threshold and 800 still fits when the chain is long for its width
 * and every end point lies within one line width of both lines. */
static bool vrDsRescued(const DesegChain* chain, const VrRecord* cand, const VrLineFit& merged) {
    uint32_t f = vrMeanWidth(chain->members, chain->count) / 5;
    if (f == 0 || chain->sums.n / f <= 20) return false;
    const VrPiecePart& own = chain->head.line.piece;
    VrPoint cs = vrStartPoint(cand), ce = vrEndPoint(cand);
    VrPoint hs = vrStartPoint(&chain->head), he = vrEndPoint(&chain->head);
    if (!vrDsWithin(cs, own.cx, own.cy, own.dir.dx, own.dir.dy, f) ||
        !vrDsWithin(ce, own.cx, own.cy, own.dir.dx, own.dir.dy, f))
        return false;
    for (VrPoint p : {cs, ce, hs, he})
        if (!vrDsWithin(p, merged.x, merged.y, merged.dx, merged.dy, f)) return false;
    return true;
}

/* How far a joint of a MAP chain may lie from the merged line, in pixels. */
constexpr double kVrMapJointReach = 1.0;

/* In a MAP topological pass every end point of the chain's members and the candidate's far end
 * lies within kVrMapJointReach of the merged line.  The fit threshold bounds the root mean
 * square deviation only, which a gently curved run of pieces meets while its middle lies three
 * pixels off the line: the rails of a ladder, whose rungs keep them from the plain-chain rule, came
 * out as chords across their curves. */
static bool vrDsJointsOnLine(const DesegChain* chain, VrPoint farP, const VrLineFit& merged) {
    constexpr double kReach2 = kVrMapJointReach * kVrMapJointReach;
    auto off = [&](VrPoint p) {
        return dist2_point_line(p.x, p.y, merged.x, merged.y, merged.dx, merged.dy) > kReach2;
    };
    if (off(farP)) return false;
    for (int32_t i = 0; i < chain->count; i++)
        if (off(vrStartPoint(chain->members[i])) || off(vrEndPoint(chain->members[i])))
            return false;
    return true;
}

/* How far the chain's far end may move sideways, in pixels, when a candidate turns the fit. */
constexpr double kVrTiltSlack = 0.5;
constexpr double kVrDashedGapShare = 0.1;    /* gaps of a dashed chain, of its length */
constexpr double kVrDashedPitchReach = 1.25; /* its search region, in pitches */

/* The merged fit turns the chain's direction by so little that its far end q, seen from p,
 * moves under kVrTiltSlack: a few pixels of ink on the line, tilting the fit by their pixel
 * phase.  The single-precision limits alone refuse any turn once the chain is 40 candidate
 * lengths long, so a line crossed where its centre line runs through a 3-pixel link stopped
 * there. */
static bool vrDsSlightTilt(int16_t dx, int16_t dy, const VrLineFit& merged, VrPoint p, VrPoint q) {
    double ax = dx, ay = dy, bx = merged.dx, by = merged.dy;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la == 0 || lb == 0) return false;
    double sine = std::fabs(ax * by - ay * bx) / (la * lb);
    return sine * std::sqrt(double(vrDsDist2(p, q))) <= kVrTiltSlack;
}

/* A free end: a node or blob that holds only the record ending there. */
static bool vrDsFreeEnd(const VrRecord* j, const VrRecord* r) {
    if (!j) return true;
    if (vrType(j) == VR_NODE) {
        const VrRecord* a = j->junction.refs[0];
        const VrRecord* b = j->junction.refs[1];
        return (a == r && (!b || b == r)) || (b == r && !a);
    }
    return vrType(j) == VR_BLOB && j->junction.count == 1;
}

/* A stub: a record no longer than reach pixels whose other end is free, the ragged ink an
 * unsteady scan leaves where a line's run broke. */
static bool vrDsStub(const VrRecord* s, const VrRecord* j, double reach) {
    if (!vrHasPiecePart(vrType(s))) return false;
    const VrRecord* other = s->line.start == j ? s->line.end : s->line.start;
    VrPoint a = vrStartPoint(s), b = vrEndPoint(s);
    return vrDsFreeEnd(other, s) && dist2_points(a.x, a.y, b.x, b.y) <= reach * reach;
}

/* Two widths alike: within a pixel or 40 % of each other (fifths of a pixel); the widths a
 * jittered scan measures on one line spread that far. */
static bool vrDsWidthsAlike(uint32_t a, uint32_t b) {
    uint32_t d = a > b ? a - b : b - a;
    return d <= std::max<uint32_t>(VR_WIDTH_FIFTHS, std::max(a, b) * 2 / 5);
}

/* A star's centre: beside the chain's end member and the candidate, the junction holds two
 * more arms of the chain's width than a crossing's, stubs not counted.  The rays of a star
 * are lines of their own, as the clean star's single pieces are, and a scan's breaks in them
 * must not let a chain run on through the centre; a line of another width still runs through
 * it. */
static bool vrDsStarCentre(const DesegChain* chain, const VrRecord* j, const VrRecord* endMember,
                           const VrRecord* cand) {
    if (!j || vrType(j) != VR_BLOB || j->junction.count <= 4) return false;
    uint32_t width = vrMeanWidth(chain->members, chain->count);
    int32_t alike = 0;
    for (int32_t p = 0; p < j->junction.count && alike <= 2; p++) {
        const VrRecord* r = V_Get_topo_ref(j, p);
        if (!r || r == endMember || r == cand || !vrHasPiecePart(vrType(r))) continue;
        if (vrDsStub(r, j, kVrSpeckGap + 2 * r->width / double(VR_WIDTH_FIFTHS))) continue;
        bool seen = false; /* a record referenced twice is one arm */
        for (int32_t q = 0; q < p && !seen; q++)
            seen = V_Get_topo_ref(j, q) == r;
        alike += !seen && vrDsWidthsAlike(r->width, width);
    }
    return alike > 2;
}

static bool vrDsIsMember(const DesegChain* chain, const VrRecord* r) {
    for (int32_t i = 0; i < chain->count; i++)
        if (chain->members[i] == r) return true;
    return false;
}

/* Refused after the search: three owners already, or an owner ending where the step joins. */
static bool vrDsOwnerRefuses(const VrLineCandidate& c) {
    const VrRecord* r = c.record;
    if (vrDsOwnerCount(r) >= 3) return true;
    for (int32_t i = 0; i < VR_OWNER_SLOTS; i++) {
        const VrRecord* o = r->line.piece.owners[i];
        if (o && (vrDsSame(vrStartPoint(o), c.nearPoint) || vrDsSame(vrEndPoint(o), c.nearPoint)))
            return true;
    }
    return false;
}

/* Weighs one candidate; 1 with *slot filled when it passes every test. */
static bool vrDsWeigh(const DesegChain* chain, int32_t atStart, int32_t reach,
                      const VrRecord* endMember, VrRecord* cand, const VrLineCandidate* held,
                      VrLineCandidate* slot) {
    const VrRecord* head = &chain->head;
    VrPoint p = atStart ? vrStartPoint(head) : vrEndPoint(head);
    VrPoint q = atStart ? vrEndPoint(head) : vrStartPoint(head);
    const VrRecord* j = atStart ? head->line.start : head->line.end;
    VrPoint cs = vrStartPoint(cand), ce = vrEndPoint(cand);
    int64_t ds = vrDsDist2(cs, p), de = vrDsDist2(ce, p);
    bool nearIsStart = ds <= de;
    VrPoint nearP = nearIsStart ? cs : ce, farP = nearIsStart ? ce : cs;
    int64_t near2 = nearIsStart ? ds : de, far2 = nearIsStart ? de : ds;
    if (held && near2 >= held->far2) return false; /* wholly beyond the held one */
    if (!vrDsAhead(p, q, farP)) return false;
    if (!(dist2_point_line2p(farP.x, farP.y, p.x, p.y, q.x, q.y) < VR_DESEG_MAX_OFFSET2))
        return false;
    if (reach == 0 && (nearIsStart ? cand->line.start : cand->line.end) != j) return false;
    if (vrDsStarCentre(chain, j, endMember, cand)) return false;
    if (!cand->line.piece.acc) return false;
    regres merged;
    vrRegresAdd(&chain->sums, cand->line.piece.acc, &merged);
    VrLineFit fit;
    int32_t residual = vrRegresFitLine(&merged, VR_FIT_ERROR, &fit);
    int32_t limit = vrState.deseg.fitLimit;
    if (residual > limit && residual < VR_DESEG_RESCUE_LIMIT && vrDsRescued(chain, cand, fit))
        residual = held ? 255 : limit;
    uint32_t length =
        static_cast<uint32_t>(std::abs(nearP.x - farP.x) + std::abs(nearP.y - farP.y));
    if (length == 0) return false;
    if (residual < 0 || (held ? residual >= limit : residual > limit)) return false;
    if (vrState.deseg.mapJoints && !vrDsJointsOnLine(chain, farP, fit)) return false;
    uint32_t m = static_cast<uint32_t>(std::abs(q.x - farP.x) + std::abs(q.y - farP.y)) / length;
    const VrPiecePart& own = head->line.piece;
    if (!vrDirectionsParallel(own.dir.dx, own.dir.dy, fit.dx, fit.dy, m) &&
        !vrDsSlightTilt(own.dir.dx, own.dir.dy, fit, p, q))
        return false;
    if (m > 10) {
        double d = dist2_point_line(farP.x, farP.y, own.cx, own.cy, own.dir.dx, own.dir.dy);
        uint32_t off = vrIsqrt(static_cast<uint32_t>(std::min(d, double{UINT32_MAX})));
        if (uint32_t{endMember->width} / 5 < off) return false;
    }
    uint32_t s = static_cast<uint32_t>(vrDsDist2(cs, ce));
    uint32_t r = static_cast<uint32_t>(std::max(residual, 64));
    uint32_t t = static_cast<uint32_t>(limit);
    uint32_t score = s <= 0x800000u ? t * s / r : s / r * t;
    if (held && !(score > held->score || far2 <= held->near2)) return false;
    *slot = VrLineCandidate{cand, score, fit, near2, far2, nearP, merged};
    return true;
}

/* The search region's length at a chain's end: the reach, or for a chain of three pieces or
 * more whose gaps hold a tenth of its length or more (a dashed line) a quarter more than its
 * pitch (length over pieces less one), up to twice the reach.  A dash-dot line whose dot the
 * noise filter dropped leaves two gaps and the dot between its dashes. */
static int32_t vrDsRegionLength(const DesegChain* chain, int32_t reach) {
    if (chain->count < 3) return reach;
    double span =
        std::sqrt(double(vrDsDist2(vrStartPoint(&chain->head), vrEndPoint(&chain->head))));
    double ink = 0;
    for (int32_t i = 0; i < chain->count; i++)
        ink += std::sqrt(
            double(vrDsDist2(vrStartPoint(chain->members[i]), vrEndPoint(chain->members[i]))));
    if (span - ink < kVrDashedGapShare * span) return reach;
    double pitch = span / (chain->count - 1);
    return static_cast<int32_t>(
        std::clamp(kVrDashedPitchReach * pitch, double(reach), 2.0 * reach));
}

int32_t vrFindLineContinuation(const DesegChain* chain, int32_t atStart, int32_t reach,
                               const VrRecord* endMember, VrLineCandidate* out) {
    const VrRecord* head = &chain->head;
    VrRecord* j = atStart ? head->line.start : head->line.end;
    if (reach == 0) {
        if (!j) return 0;
        Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
    } else {
        VrPoint polygon[VR_LOC_SQUARE_POINTS];
        int32_t count;
        Locational_segment_polygon(head, atStart, polygon, &count, vrDsRegionLength(chain, reach));
        Open_locational_read(nullptr, polygon, count, 1, 1, nullptr);
    }
    VrLineCandidate slots[2];
    VrLineCandidate* held = nullptr;
    while (VrRecord* cand = Next_locational_entity()) {
        if (vrDsIsMember(chain, cand)) continue;
        VrLineCandidate* spare = held == &slots[0] ? &slots[1] : &slots[0];
        if (vrDsWeigh(chain, atStart, reach, endMember, cand, held, spare)) held = spare;
    }
    Close_locational_read();
    if (!held || vrDsOwnerRefuses(*held)) return 0;
    *out = *held;
    return 1;
}

/* ---- chain growth ---- */

static void vrDsInitChain(VrRecord* seed, DesegChain* chain) {
    std::memset(chain, 0, sizeof *chain);
    VrRecord* h = &chain->head;
    h->kind = static_cast<uint16_t>(VR_DESEGVEC << VR_KIND_TYPE_SHIFT);
    h->width = seed->width;
    h->line.start = seed->line.start;
    h->line.end = seed->line.end;
    h->line.pix = seed->line.pix;
    if (seed->line.piece.acc) chain->sums = *seed->line.piece.acc;
    h->line.piece.acc = &chain->sums;
    int32_t t = vrType(seed);
    if (t == VR_INTVEC || t == VR_DESEGVEC) {
        h->line.piece.cx = seed->line.piece.cx;
        h->line.piece.cy = seed->line.piece.cy;
        h->line.piece.dir = seed->line.piece.dir;
    } else {
        VrLineFit fit{};
        if (vrRegresFitLine(&chain->sums, 0, &fit) == VR_FIT_FAILED)
            fit.dx = fit.dy = VR_DIRECTION_LENGTH;
        h->line.piece.cx = fit.x;
        h->line.piece.cy = fit.y;
        h->line.piece.dir.dx = fit.dx;
        h->line.piece.dir.dy = fit.dy;
    }
    chain->count = 1;
    chain->startCount = 1;
    chain->members[0] = seed;
    chain->forward[0] = 1;
}

/* Takes a found continuation into the chain at one end. */
static void vrDsAppend(DesegChain* chain, int32_t atStart, const VrLineCandidate& c) {
    VrRecord* h = &chain->head;
    VrRecord* r = c.record;
    chain->sums = c.sums;
    h->line.piece.cx = c.fit.x;
    h->line.piece.cy = c.fit.y;
    h->line.piece.dir.dx = c.fit.dx;
    h->line.piece.dir.dy = c.fit.dy;
    bool startJoins = vrDsSame(vrStartPoint(r), c.nearPoint);
    VrPoint newEnd = startJoins ? vrEndPoint(r) : vrStartPoint(r);
    VrRecord* newJunction = startJoins ? r->line.end : r->line.start;
    if (atStart) {
        vrDsSetStart(h, newEnd);
        h->line.start = newJunction;
    } else {
        vrDsSetEnd(h, newEnd);
        h->line.end = newJunction;
    }
    chain->forward[chain->count] = atStart ? !startJoins : startJoins;
    chain->members[chain->count++] = r;
}

void vrGrowLineChain(VrRecord* seed, int32_t reach, DesegChain* chain) {
    vrDsInitChain(seed, chain);
    VrLineCandidate c;
    while (vrFindLineContinuation(chain, 1, reach, chain->members[chain->count - 1], &c)) {
        vrDsAppend(chain, 1, c);
        if (chain->count == VR_CHAIN_MAX) {
            chain->startCount = chain->count;
            return;
        }
    }
    chain->startCount = chain->count;
    /* The end side's end member is the seed until the first end-side piece joins. */
    VrRecord* endMember = seed;
    while (chain->count < VR_CHAIN_MAX && vrFindLineContinuation(chain, 0, reach, endMember, &c)) {
        vrDsAppend(chain, 0, c);
        endMember = c.record;
    }
}

/* ---- fusing and purging (spatial mode) ---- */

static VrRecord* vrDsLeaves(const VrRecord* r, uint32_t forward) {
    return forward ? r->line.end : r->line.start;
}

static VrRecord* vrDsEnters(const VrRecord* r, uint32_t forward) {
    return forward ? r->line.start : r->line.end;
}

void vrFuseChainMembers(DesegChain* chain) {
    vrFuseChainMembersAs(chain, VR_COMBINE_LINE);
}

void vrFuseChainMembersAs(DesegChain* chain, int32_t kind) {
    int32_t i = 1;
    while (i < chain->count) {
        VrRecord* before = chain->members[i - 1];
        VrRecord* junction = vrDsLeaves(before, chain->forward[i - 1]);
        if (junction && junction == vrDsEnters(chain->members[i], chain->forward[i])) {
            uint32_t forward = chain->forward[i - 1];
            Combine_recs(before, chain->members[i], junction, kind, &forward);
            chain->forward[i - 1] = forward;
            std::memmove(&chain->members[i], &chain->members[i + 1],
                         sizeof(VrRecord*) * static_cast<size_t>(chain->count - i - 1));
            std::memmove(&chain->forward[i], &chain->forward[i + 1],
                         sizeof(uint32_t) * static_cast<size_t>(chain->count - i - 1));
            chain->count--;
        } else {
            i++;
        }
    }
    VrRecord* h = &chain->head;
    const VrRecord* first = chain->members[0];
    const VrRecord* last = chain->members[chain->count - 1];
    bool f = chain->forward[0] != 0, l = chain->forward[chain->count - 1] != 0;
    h->line.start = f ? first->line.start : first->line.end;
    vrDsSetStart(h, f ? vrStartPoint(first) : vrEndPoint(first));
    h->line.end = l ? last->line.end : last->line.start;
    vrDsSetEnd(h, l ? vrEndPoint(last) : vrStartPoint(last));
}

static VrRecord* vrDsFinalAbsorber(VrRecord* r) {
    /* A fusing never makes a cycle, but a bound keeps a damaged database from hanging. */
    for (int32_t step = 0; step < 65536 && (r->kind & VR_DESEG_ABSORBED) && r->line.piece.owners[0];
         step++)
        r = r->line.piece.owners[0];
    return r;
}

void vrPurgeAbsorbed(uint16_t mask) {
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* blob = V_Next_record()) {
        for (int32_t p = 0; p < blob->junction.count; p++) {
            VrRecord* r = V_Get_topo_ref(blob, p);
            if (!r || !vrHasPiecePart(vrType(r)) || !(r->kind & VR_DESEG_ABSORBED)) continue;
            VrRecord* final = vrDsFinalAbsorber(r);
            if (final != r) V_Replace_topo_references(blob, r, final, 1);
        }
    }
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record())
        if (r->kind & VR_DESEG_ABSORBED) V_Delete_record(r);
}

/* ---- the pass ---- */

static bool vrDsSeedJunction(const VrRecord* j) {
    if (!j) return false;
    if (vrType(j) == VR_NODE) return true;
    return vrType(j) == VR_BLOB && j->junction.count < VR_SEED_BLOB_REFS;
}

static bool vrDsPlainJunction(const VrRecord* j) {
    if (!j) return false;
    return vrType(j) == VR_NODE || (vrType(j) == VR_BLOB && j->junction.count == 2);
}

/* The MAP rule: an open chain whose every tested junction is plain is left to the polyline
 * passes; its members may not seed again. */
static bool vrDsPlainChain(DesegChain* chain) {
    if (!vrDsPlainJunction(chain->members[0]->line.start)) return false;
    for (int32_t i = 0; i < chain->count; i++)
        if (!vrDsPlainJunction(vrDsLeaves(chain->members[i], chain->forward[i]))) return false;
    for (int32_t i = 0; i < chain->count; i++)
        chain->members[i]->kind |= VR_DESEG_TRIED;
    return true;
}

static void vrDsChainOrder(DesegChain* chain) {
    std::reverse(chain->members, chain->members + chain->startCount);
    std::reverse(chain->forward, chain->forward + chain->startCount);
}

static void vrDsMakeDesegvec(DesegChain* chain) {
    VrRecord* d = V_Create_record(VR_DESEGVEC);
    V_Link_record(d);
    d->line.piece.acc = V_Create_regres();
    *d->line.piece.acc = chain->sums;
    d->width = static_cast<uint16_t>(vrMeanWidth(chain->members, chain->count));
    d->weight = static_cast<uint16_t>(std::min<uint32_t>(chain->sums.n, VR_WEIGHT_MAX));
    const VrRecord* h = &chain->head;
    d->line.pix = h->line.pix;
    d->line.start = h->line.start;
    d->line.end = h->line.end;
    d->line.piece.cx = h->line.piece.cx;
    d->line.piece.cy = h->line.piece.cy;
    d->line.piece.dir = h->line.piece.dir;
    for (int32_t i = 0; i < chain->count; i++) {
        VrRecord* m = chain->members[i];
        int32_t slot = vrDsOwnerCount(m);
        if (slot < VR_OWNER_SLOTS) m->line.piece.owners[slot] = d; /* a full list takes none */
        vrMarkLineMember(m);
    }
}

/* Length-to-width ratio each half of a crossed pair needs (the first call's seed ratio). */
constexpr int32_t kVrPairRatio = 3;

/* Length-to-width ratio each half of a line parted at a plain point needs: a notch of pepper
 * parts a line into two long halves, while a short piece at a line's end runs into what the line
 * meets (an arrow head, a blob) and is no half of it. */
constexpr int32_t kVrPlainPairRatio = 6;

/* Length-to-width ratio of a line's own end beyond a blob of the two halves alone. */
constexpr int32_t kVrEndPieceRatio = 1;

/* The half of a pair through a blob of the two alone that ends the line: on a wide stroke a bump
 * of the ragged edge leaves junction material a stroke's width or two before the end, and the
 * piece beyond is short for its width (a 12-pixel line's last 17 pixels).  It joins when its far
 * end is free, it is as long as it is wide, its far end lies within the other half's stroke (a
 * stub turning off at a ragged end stays apart), and the blob is as wide as the two halves: the
 * blob of an arrow head on a thin shaft holds a piece that runs on to the tip. */
static bool vrDsLineEnd(const VrRecord* half, const VrRecord* blob, const VrRecord* other) {
    bool startShared = half->line.start == blob;
    if (!vrDsFreeEnd(startShared ? half->line.end : half->line.start, half)) return false;
    if (vrDsRatio(half->weight, half->width) < kVrEndPieceRatio) return false;
    if (!vrDsWidthsAlike(blob->width, half->width) || !vrDsWidthsAlike(blob->width, other->width))
        return false;
    /* in whole pixels the foot on the line is too coarse for a stroke's half width */
    VrPoint e = startShared ? vrEndPoint(half) : vrStartPoint(half);
    const VrPiecePart& p = other->line.piece;
    double length = std::hypot(double(p.dir.dx), double(p.dir.dy));
    if ((p.dir.dx == VR_DIRECTION_LENGTH && p.dir.dy == VR_DIRECTION_LENGTH) || length == 0)
        return false; /* no direction fitted */
    double across = ((double(e.x) - p.cx) * p.dir.dy - (double(e.y) - p.cy) * p.dir.dx) / length;
    /* the end is a whole pixel: half a pixel of it is rounding, not a turn off the line */
    return 2 * (std::fabs(across) - 0.5) * VR_WIDTH_FIFTHS <= other->width;
}

/* A chain of two pieces through a plain crossing or T (a blob of three or four references),
 * through a blob of the two alone (a bump or a speck on the line made junction material there),
 * or through a plain point where a notch parted one line, each half long for its width: a stub
 * left by a ragged end is no half of a line, and at a star of five or more rays the rays are the
 * drawing's own lines.  A short half that ends the line may join through a blob of the two. */
static bool vrDsCrossedPair(const DesegChain* chain) {
    if (chain->count != 2) return false;
    const VrRecord* seed = chain->members[0];
    const VrRecord* shared = chain->startCount == 2 ? seed->line.start : seed->line.end;
    if (!shared) return false;
    bool plain = vrType(shared) == VR_NODE;
    if (!plain &&
        (vrType(shared) != VR_BLOB || shared->junction.count < 2 || shared->junction.count > 4))
        return false;
    bool own = !plain && shared->junction.count == 2;
    for (int32_t i = 0; i < 2; i++) {
        const VrRecord* half = chain->members[i];
        if (vrDsRatio(half->weight, half->width) < (plain ? kVrPlainPairRatio : kVrPairRatio) &&
            !(own && vrDsLineEnd(half, shared, chain->members[1 - i])))
            return false;
    }
    return true;
}

/* Which two-piece chains a pass keeps: none (three pieces at least), halves of a crossed line,
 * or halves of a line parted by a speck. */
enum class VrDsPairs { None, Crossed, Gapped };

/* An end that is free but for stubs of at most reach pixels hanging off it. */
static bool vrDsFreeButStubs(const VrRecord* j, const VrRecord* r, double reach) {
    if (vrDsFreeEnd(j, r)) return true;
    if (vrType(j) == VR_NODE) {
        for (const VrRecord* s : {j->junction.refs[0], j->junction.refs[1]})
            if (s && s != r && !vrDsStub(s, j, reach)) return false;
        return true;
    }
    if (vrType(j) != VR_BLOB) return false;
    for (int32_t p = 0; p < j->junction.count; p++) {
        const VrRecord* s = V_Get_topo_ref(j, p);
        if (s && s != r && !vrDsStub(s, j, reach)) return false;
    }
    return true;
}

/* A chain of two long pieces whose facing ends are free (but for stubs) and lie at most kVrSpeckGap
 * beyond twice the width apart: a line that a speck of salt cut, not two lines meeting at a
 * junction nor the two dashes of a short dashed line. */
static bool vrDsGappedPair(const DesegChain* chain) {
    if (chain->count != 2) return false;
    const VrRecord* seed = chain->members[0];
    const VrRecord* other = chain->members[1];
    for (const VrRecord* m : {seed, other})
        if (vrDsRatio(m->weight, m->width) < kVrPairRatio) return false;
    bool atStart = chain->startCount == 2;
    VrPoint p = atStart ? vrStartPoint(seed) : vrEndPoint(seed);
    const VrRecord* pj = atStart ? seed->line.start : seed->line.end;
    VrPoint os = vrStartPoint(other), oe = vrEndPoint(other);
    bool nearStart = dist2_points(p.x, p.y, os.x, os.y) <= dist2_points(p.x, p.y, oe.x, oe.y);
    VrPoint q = nearStart ? os : oe;
    const VrRecord* qj = nearStart ? other->line.start : other->line.end;
    double width = std::max(seed->width, other->width) / double(VR_WIDTH_FIFTHS);
    double gap = kVrSpeckGap + 2 * width;
    if (!vrDsFreeButStubs(pj, seed, gap) || !vrDsFreeButStubs(qj, other, gap)) return false;
    return dist2_points(p.x, p.y, q.x, q.y) <= gap * gap;
}

/* Steps 4 to 10 for one grown chain. */
static void vrDsFinishChain(DesegChain* chain, int32_t reach, int32_t chainRatio, int32_t mapMode,
                            VrDsPairs pairs) {
    bool kept = pairs == VrDsPairs::Crossed  ? vrDsCrossedPair(chain)
                : pairs == VrDsPairs::Gapped ? vrDsGappedPair(chain)
                                             : chain->count >= 3;
    if (!kept) return;
    if (chain->head.line.start == chain->head.line.end) return;
    if (vrDsRatio(chain->sums.n, vrMeanWidth(chain->members, chain->count)) < chainRatio) return;
    if (mapMode && reach == 0 && vrDsPlainChain(chain)) return;
    vrDsChainOrder(chain);
    if (reach != 0) {
        vrFuseChainMembers(chain);
        if (chain->count < 2) return;
    }
    vrDsMakeDesegvec(chain);
}

static bool vrDsSeeds(const VrRecord* r, int32_t seedRatio) {
    if (r->kind & VR_DESEG_TRIED) return false;
    if (!vrDsSeedJunction(r->line.start) || !vrDsSeedJunction(r->line.end)) return false;
    return vrDsRatio(r->weight, r->width) >= seedRatio;
}

static void vrDsPass(int32_t seedType, uint16_t candidateTypes, int32_t reach, int32_t chainRatio,
                     int32_t seedRatio, int32_t mapMode, VrDsPairs pairs) {
    Set_locational_types(candidateTypes);
    vrState.deseg.mapJoints = mapMode && reach == 0;
    V_Start_iterator(vrTypeBit(seedType), 1);
    DesegChain chain;
    while (VrRecord* seed = V_Next_record()) {
        if (!vrDsSeeds(seed, seedRatio)) continue;
        vrGrowLineChain(seed, reach, &chain);
        vrDsFinishChain(&chain, reach, chainRatio, mapMode, pairs);
    }
    V_End_iterator();
    vrState.deseg.mapJoints = 0;
    if (reach != 0) vrPurgeAbsorbed(candidateTypes);
}

void vrDesegVectors(int32_t seedType, uint16_t candidateTypes, int32_t reach, int32_t chainRatio,
                    int32_t seedRatio, int32_t mapMode) {
    vrDsPass(seedType, candidateTypes, reach, chainRatio, seedRatio, mapMode, VrDsPairs::None);
}

void vrDesegCrossedPairs(uint16_t candidateTypes) {
    vrDsPass(VR_INTVEC, candidateTypes, 0, 2, 1, 0, VrDsPairs::Crossed);
}

void vrDesegSpeckedPairs(uint16_t candidateTypes, int32_t reach) {
    vrDsPass(VR_INTVEC, candidateTypes, reach, 2, kVrPairRatio, 0, VrDsPairs::Gapped);
}
