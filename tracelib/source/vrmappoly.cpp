/*
 * vrmappoly.cpp - map polyline desegmentation.
 *
 *   vrMapDesegPolylines, vrGrowPolylineChain, vrFindPolylineContinuation, vrBestContinuation,
 *   vrAcceptContinuation, vrMeetsAtJunction, vrIsStub, vrMakePolyline.
 *
 * A seed grows at both ends one junction at a time.  At each junction the candidates are the
 * records meeting there (topological mode) or with an end point near the free end (spatial
 * mode); each must pass the meeting geometry and the minimum angle, the straightest one wins,
 * and a second one within the tie window makes the step ambiguous.  A step is taken only when
 * the winner picks the current record back among its own candidates, or when the junction
 * pairing linked the two as partners.  The chain is cut where the standard width changes, and
 * each run of two or more members becomes a polyline whose listlink ring keeps chain order.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vrdshelp.h"
#include "vrlcread.h"
#include "vrmappoly.h"
#include "vrqtree.h"
#include "vrstate.h"

/* ---- small helpers ---- */

static bool vrMpSame(VrPoint a, VrPoint b) {
    return a.x == b.x && a.y == b.y;
}

static int64_t vrMpDist2(VrPoint a, VrPoint b) {
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

static VrPoint vrMpEndAt(const VrRecord* r, int32_t side) {
    return side ? vrStartPoint(r) : vrEndPoint(r);
}

static VrRecord* vrMpJunctionAt(const VrRecord* r, int32_t side) {
    return side ? r->line.start : r->line.end;
}

static uint16_t vrMpAddWeight(uint32_t weight, uint32_t more) {
    return static_cast<uint16_t>(std::min<uint32_t>(weight + more, VR_WEIGHT_MAX));
}

static bool vrMpIsMember(const DesegChain* chain, const VrRecord* r) {
    for (int32_t i = 0; i < chain->count; i++)
        if (chain->members[i] == r) return true;
    return false;
}

/* Taken by a polyline already; a linestyle's members stay free to join one. */
static bool vrMpTaken(const VrRecord* r) {
    return vrType(r) != VR_LINESTYLE && r->line.polyline != nullptr;
}

static bool vrMpFreeEnd(const VrRecord* j) {
    return j && vrType(j) == VR_BLOB && j->junction.count == 1;
}

static bool vrMpTwoWay(const VrRecord* j) {
    return vrType(j) == VR_NODE || (vrType(j) == VR_BLOB && j->junction.count == 2);
}

/* ---- judging one candidate ---- */

int32_t vrMeetsAtJunction(const VrRecord* junction, const VrRecord* r, int32_t t, const VrRecord* x,
                          int32_t* xSide) {
    int32_t s = x->line.start == junction ? 1 : 0;
    if (x->line.start == x->line.end) {
        VrPoint rp = vrMpEndAt(r, t);
        s = vrMpDist2(vrStartPoint(x), rp) < vrMpDist2(vrEndPoint(x), rp) ? 1 : 0;
    }
    *xSide = s;
    VrPoint p1, q1, p2, q2;
    Set_direction_vector(t, r, &p1, &q1);
    Set_direction_vector(s, x, &p2, &q2);
    int64_t w = (int32_t{r->width} + x->width) / 10;
    int64_t limit = w * w;
    bool behind = false, v = false, u = false;
    int32_t ix, iy;
    if (lines_intersection_2p(q1.x, q1.y, p1.x, p1.y, p2.x, p2.y, q2.x, q2.y, &ix, &iy) == 1) {
        if (vrMpSame(p1, p2)) return 1;
        VrPoint i{ix, iy};
        v = vrNotBeyondEnd(ix, iy, p1.x, p1.y, q1.x, q1.y) != 0;
        u = vrNotBeyondEnd(ix, iy, p2.x, p2.y, q2.x, q2.y) != 0;
        behind = (v && vrMpDist2(i, p1) > limit) || (u && vrMpDist2(i, p2) > limit);
        if (!behind) return 1;
    }
    if (vrEndAngle(r, t, x, s) <= VR_ANGLE_150) return 0;
    int64_t e1 = static_cast<int64_t>(dist2_point_line2p(p1.x, p1.y, p2.x, p2.y, q2.x, q2.y));
    int64_t e2 = static_cast<int64_t>(dist2_point_line2p(p2.x, p2.y, p1.x, p1.y, q1.x, q1.y));
    int64_t near = 5 * limit;
    if (!behind) return e1 <= near || e2 <= near;
    if (v && u) return 0;
    return v ? e1 <= near : e2 <= near;
}

/* Spatial mode: x attaches with its end nearer r's free end when that end is within reach of
 * the two widths and is a free end too. */
static bool vrMpSpatialAttach(const VrRecord* r, int32_t t, const VrRecord* x, int32_t* xSide) {
    VrPoint p = vrMpEndAt(r, t);
    int64_t e = int32_t{r->width} + x->width;
    int64_t a = e / 5, b = e / 10 + 2;
    int64_t limit = std::max(a * a, 2 * b * b);
    int64_t h = vrMpDist2(vrStartPoint(x), p), m = vrMpDist2(vrEndPoint(x), p);
    if (h > limit && m > limit) return false;
    int32_t s = h <= limit && h <= m ? 1 : 0;
    if (!vrMpFreeEnd(vrMpJunctionAt(x, s))) return false;
    *xSide = s;
    return true;
}

int32_t vrAcceptContinuation(const VrRecord* r, int32_t t, const VrRecord* junction,
                             const VrRecord* x, int32_t spatial, int32_t minAngle, int32_t* xSide,
                             int32_t* angle) {
    int32_t s;
    if (spatial) {
        if (!vrMpSpatialAttach(r, t, x, &s)) return 0;
    } else {
        if (!vrMeetsAtJunction(junction, r, t, x, &s)) return 0;
        if (s ? x->line.startPartner : x->line.endPartner) return 0; /* paired elsewhere */
        if (vrMpTwoWay(junction)) {
            *xSide = s;
            *angle = 0;
            return 1;
        }
    }
    int32_t a = vrEndAngle(r, t, x, s);
    if (a < minAngle) return 0;
    *xSide = s;
    *angle = a;
    return 1;
}

int32_t vrIsStub(const VrRecord* y, int32_t ySide, const VrRecord* h, int32_t hSide, VrPoint p) {
    if (vrType(y) == VR_POLYLINE) return 0;
    if (vrType(y) == VR_CURVE && y->weight > 10) return 0;
    VrPoint far = ySide ? vrEndPoint(y) : vrStartPoint(y);
    return vrMpDist2(p, far) <= vrMpDist2(p, vrMpEndAt(h, hSide)) ? 1 : 0;
}

/* ---- the candidates of one search ---- */

/* Topological mode: what a record met at the junction stands for, or null to pass it over. */
static VrRecord* vrMpStandIn(VrRecord* r, const VrRecord* junction) {
    if (!vrIsConsumed(r) || vrMpTaken(r)) return r;
    if (!vrHasPiecePart(vrType(r))) return nullptr;
    VrRecord* found = nullptr;
    int32_t n = 0;
    for (int32_t i = 0; i < vrOwnerSlots(r) && r->line.piece.owners[i]; i++) {
        VrRecord* o = r->line.piece.owners[i];
        if (o->line.start == junction || o->line.end == junction) {
            found = o;
            n++;
        }
    }
    return n == 1 ? found : nullptr;
}

/* Opens the search's read; false when there is nothing to search from (spatial mode needs a
 * free end). */
static bool vrMpOpenSearch(VrRecord* junction, int32_t spatial, const VrRecord* r, int32_t side) {
    if (!spatial) {
        if (!junction) return false;
        Open_locational_read(junction, nullptr, 0, 1, 1, nullptr);
        return true;
    }
    if (!vrMpFreeEnd(junction)) return false;
    VrPoint p = vrMpEndAt(r, side);
    VrPoint polygon[VR_LOC_SQUARE_POINTS];
    int32_t count;
    Locational_point_polygon(p.x, p.y, polygon, &count, r->width / 5 * 4);
    Open_locational_read(nullptr, polygon, count, 1, 1, nullptr);
    return true;
}

/* Up to 30 distinct candidates of the open read. */
static int32_t vrMpCollect(const VrRecord* junction, int32_t spatial, const DesegChain* chain,
                           const VrRecord* r, VrRecord** out) {
    int32_t n = 0;
    while (n < VR_POLY_CANDIDATES) {
        VrRecord* c = Next_locational_entity();
        if (!c) break;
        if (spatial && vrIsConsumed(c)) continue;
        if (!spatial && !(c = vrMpStandIn(c, junction))) continue;
        if (c == r || vrMpIsMember(chain, c)) continue;
        /* A record met twice (both ends, or two pieces of one owner) is one candidate: twins
         * would tie with each other and make every step ambiguous. */
        if (std::find(out, out + n, c) != out + n) continue;
        out[n++] = c;
    }
    return n;
}

int32_t vrBestContinuation(VrRecord* junction, int32_t spatial, const DesegChain* chain,
                           VrRecord* r, int32_t side, int32_t minAngle, int32_t tieWindow,
                           VrRecord** x, int32_t* xSide) {
    if (!vrMpOpenSearch(junction, spatial, r, side)) return VR_CONT_NONE;
    VrRecord* cands[VR_POLY_CANDIDATES];
    int32_t n = vrMpCollect(junction, spatial, chain, r, cands);
    Close_locational_read();
    if (n == 0) return VR_CONT_NONE;
    VrPoint p = vrMpEndAt(r, side);
    VrRecord* held = nullptr;
    int32_t heldSide = 0, heldAngle = 0;
    bool ambiguous = false;
    for (int32_t i = 0; i < n; i++) {
        int32_t s, a;
        VrRecord* y = cands[i];
        if (!vrAcceptContinuation(r, side, junction, y, spatial, minAngle, &s, &a)) continue;
        if (!held || vrIsStub(y, s, held, heldSide, p)) {
            held = y, heldSide = s, heldAngle = a;
            continue;
        }
        if (vrIsStub(held, heldSide, y, s, p)) continue;
        ambiguous = std::abs(int64_t{a} - heldAngle) <= tieWindow;
        if (a > heldAngle) held = y, heldSide = s, heldAngle = a;
    }
    if (!held || (!spatial && vrMpTaken(held))) return VR_CONT_REFUSED;
    *x = held;
    *xSide = heldSide;
    return ambiguous ? VR_CONT_AMBIGUOUS : VR_CONT_FOUND;
}

/* A chain holding one record, as the reverse test searches from it. */
static void vrMpSingleChain(VrRecord* r, DesegChain* chain) {
    chain->count = 1;
    chain->startCount = 1;
    chain->members[0] = r;
    chain->forward[0] = 1;
}

int32_t vrFindPolylineContinuation(VrRecord* junction, VrRecord* r, int32_t side, int32_t spatial,
                                   const DesegChain* chain, int32_t minAngle, int32_t tieWindow,
                                   VrRecord** x, int32_t* xSide) {
    VrRecord* partner = side ? r->line.startPartner : r->line.endPartner;
    if (!spatial && partner && (partner->line.start == junction || partner->line.end == junction)) {
        if (partner == r || vrMpIsMember(chain, partner) || vrMpTaken(partner)) return 0;
        *x = partner;
        *xSide = partner->line.start == junction ? 1 : 0;
        return 1;
    }
    VrRecord* found;
    int32_t s;
    if (vrBestContinuation(junction, spatial, chain, r, side, minAngle, tieWindow, &found, &s) !=
        VR_CONT_FOUND)
        return 0;
    /* The reverse test: from the found record's end, the best continuation must be r. */
    DesegChain alone;
    vrMpSingleChain(found, &alone);
    VrRecord* back;
    int32_t backSide;
    VrRecord* from = spatial ? vrMpJunctionAt(found, s) : junction;
    if (vrBestContinuation(from, spatial, &alone, found, s, minAngle, tieWindow, &back,
                           &backSide) != VR_CONT_FOUND ||
        back != r)
        return 0;
    *x = found;
    *xSide = s;
    return 1;
}

/* ---- chain growth ---- */

static void vrMpInitChain(VrRecord* seed, DesegChain* chain) {
    chain->count = 1;
    chain->startCount = 1;
    chain->members[0] = seed;
    chain->forward[0] = 1;
    VrRecord* h = &chain->head;
    std::memset(h, 0, sizeof *h);
    h->kind = static_cast<uint16_t>(VR_POLYLINE << VR_KIND_TYPE_SHIFT);
    h->width = seed->width;
    h->weight = vrMpAddWeight(0, seed->weight);
    h->line.start = seed->line.start;
    h->line.end = seed->line.end;
}

/* Grows one side: from r's end side past the chain's junction at that side.  False when the
 * chain filled up. */
static bool vrMpGrowSide(DesegChain* chain, bool atStart, int32_t spatial, int32_t minAngle,
                         int32_t tieWindow) {
    VrRecord* h = &chain->head;
    VrRecord* r = chain->members[0];
    int32_t side = atStart ? 1 : 0;
    VrRecord* x;
    int32_t s;
    while (vrFindPolylineContinuation(atStart ? h->line.start : h->line.end, r, side, spatial,
                                      chain, minAngle, tieWindow, &x, &s)) {
        VrRecord* other = s ? x->line.end : x->line.start;
        (atStart ? h->line.start : h->line.end) = other;
        h->weight = vrMpAddWeight(h->weight, x->weight);
        chain->forward[chain->count] = atStart ? !s : s;
        chain->members[chain->count++] = x;
        r = x;
        side = !s;
        if (chain->count == VR_CHAIN_MAX) return false;
    }
    return true;
}

void vrGrowPolylineChain(VrRecord* seed, int32_t spatial, int32_t minAngle, int32_t tieWindow,
                         DesegChain* chain) {
    vrMpInitChain(seed, chain);
    bool room = vrMpGrowSide(chain, true, spatial, minAngle, tieWindow);
    chain->startCount = chain->count;
    if (room) vrMpGrowSide(chain, false, spatial, minAngle, tieWindow);
}

/* ---- building the polyline ---- */

static VrRecord* vrMpEntrance(const VrRecord* m, uint32_t forward) {
    return forward ? m->line.start : m->line.end;
}
static VrRecord* vrMpExit(const VrRecord* m, uint32_t forward) {
    return forward ? m->line.end : m->line.start;
}
static VrPoint vrMpEntrancePoint(const VrRecord* m, uint32_t forward) {
    return forward ? vrStartPoint(m) : vrEndPoint(m);
}
static VrPoint vrMpExitPoint(const VrRecord* m, uint32_t forward) {
    return forward ? vrEndPoint(m) : vrStartPoint(m);
}

static void vrMpSetEnd(VrRecord* r, bool atStart, VrPoint p) {
    (atStart ? r->line.pix.x1 : r->line.pix.x2) = static_cast<uint16_t>(p.x);
    (atStart ? r->line.pix.y1 : r->line.pix.y2) = static_cast<uint16_t>(p.y);
}

/* The ring under construction: links appended at the tail, closed at the end. */
struct VrMpRing {
    VrRecord* owner;
    VrListlink* head;
    VrListlink* tail;
    int32_t count;
};

static void vrMpAppend(VrMpRing* ring, VrListlink* link) {
    link->prev = ring->tail;
    link->next = nullptr;
    if (ring->tail)
        ring->tail->next = link;
    else
        ring->head = link;
    ring->tail = link;
    ring->count++;
    link->member->line.polyline = ring->owner;
}

static void vrMpAppendMember(VrMpRing* ring, VrRecord* member, uint32_t forward) {
    VrListlink* link = V_Create_listlink();
    link->member = member;
    link->flags = forward ? VR_LISTLINK_FORWARD : 0;
    member->line.listlink = link;
    vrMpAppend(ring, link);
}

/* Takes over the ring of a polyline member, reversed when it runs backwards. */
static void vrMpSplice(VrMpRing* ring, VrRecord* poly, uint32_t forward) {
    int32_t n = poly->line.members.memberCount;
    VrListlink* link = poly->line.members.members;
    if (!link) return;
    if (!forward) link = link->prev;
    for (int32_t i = 0; i < n && link; i++) {
        VrListlink* next = forward ? link->next : link->prev;
        if (!forward) link->flags ^= VR_LISTLINK_FORWARD;
        vrMpAppend(ring, link);
        link = next;
    }
    poly->line.members.members = nullptr;
    poly->line.members.memberCount = 0;
}

static void vrMpAdd(VrMpRing* ring, VrRecord* member, uint32_t forward) {
    if (vrType(member) == VR_POLYLINE)
        vrMpSplice(ring, member, forward);
    else
        vrMpAppendMember(ring, member, forward);
}

/* A straight record of width 10 between two points, its middle the integer midpoint and its
 * direction that of start minus end, marked a polyline part. */
static VrRecord* vrMpBridge(int32_t type, VrRecord* from, VrPoint a, VrRecord* to, VrPoint b) {
    VrRecord* v = V_Create_record(type);
    v->width = 10;
    v->kind |= VR_KIND_PART;
    v->line.start = from;
    v->line.end = to;
    vrMpSetEnd(v, true, a);
    vrMpSetEnd(v, false, b);
    v->line.piece.cx = static_cast<int32_t>((int64_t{a.x} + b.x) / 2);
    v->line.piece.cy = static_cast<int32_t>((int64_t{a.y} + b.y) / 2);
    unit_direction_vector(a.x - b.x, a.y - b.y, &v->line.piece.dir.dx, &v->line.piece.dir.dy);
    return v;
}

static VrRecord* vrMpNode(VrPoint p) {
    VrRecord* n = V_Create_record(VR_NODE);
    n->width = 10;
    n->junction.cx = p.x;
    n->junction.cy = p.y;
    return n;
}

/* Moves the end of record r (and of a curve's end vector there) that lies at junction g onto
 * node, preferring the end at point p when both do. */
static void vrMpMoveEnd(VrRecord* r, const VrRecord* g, VrPoint p, VrRecord* node) {
    bool atStart = r->line.start == g && (r->line.end != g || vrMpSame(vrStartPoint(r), p));
    (atStart ? r->line.start : r->line.end) = node;
    if (vrType(r) == VR_CURVE) {
        VrRecord* v = atStart ? r->line.curve.line1 : r->line.curve.line2;
        if (v) v->line.end = node;
    }
}

/* What a crossover names for a member at one of its ends: a curve's end vector there. */
static VrRecord* vrMpCrossLink(VrRecord* m, bool atStart) {
    if (vrType(m) != VR_CURVE) return m;
    return atStart ? m->line.curve.line1 : m->line.curve.line2;
}

/* Moves member m's end (its start when atStart) and the end at g of piece, the record g holds
 * for it, onto node; returns what a crossover names for the piece: a curve's end vector there,
 * else the piece. */
static VrRecord* vrMpMoveToNode(VrRecord* m, bool atStart, VrRecord* piece, const VrRecord* g,
                                VrPoint p, VrRecord* node) {
    (atStart ? m->line.start : m->line.end) = node;
    if (piece != m) {
        vrMpMoveEnd(piece, g, p, node);
        atStart = piece->line.start == node;
    } else if (vrType(m) == VR_CURVE) {
        VrRecord* v = atStart ? m->line.curve.line1 : m->line.curve.line2;
        if (v) v->line.end = node;
    }
    return vrMpCrossLink(piece, atStart);
}

/* Topological mode: the previous member leaves blob g where the current one does not enter;
 * the gap becomes a crossover's intvec between two new nodes, standing in no list. */
static void vrMpCrossover(VrMpRing* ring, VrRecord* prev, uint32_t pf, VrRecord* cur, uint32_t cf) {
    VrRecord* g = vrMpExit(prev, pf);
    V_Node_to_blob(g); /* a crossover stands in a blob */
    VrPoint p1 = vrMpExitPoint(prev, pf), p2 = vrMpEntrancePoint(cur, cf);
    VrRecord* a = Get_blob_ref_corr_to_entity(g, prev);
    VrRecord* b = Get_blob_ref_corr_to_entity(g, cur);
    if (a != prev) vrTwinSharedPiece(&g, a, prev);
    if (b != cur) vrTwinSharedPiece(&g, b, cur);
    VrRecord* n1 = vrMpNode(p1);
    VrRecord* n2 = vrMpNode(p2);
    VrRecord* m = vrMpBridge(VR_INTVEC, n1, p1, n2, p2);
    /* A long member's piece there, which the blob held, is its own after the twinning; the
     * crossover names that piece, the record the new node references. */
    VrRecord* link1 = vrMpMoveToNode(prev, !pf, a, g, p1, n1);
    VrRecord* link2 = vrMpMoveToNode(cur, cf != 0, b, g, p2, n2);
    n1->junction.refs[0] = a;
    n1->junction.refs[1] = m;
    n2->junction.refs[0] = m;
    n2->junction.refs[1] = b;
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    V_Link_record(x);
    x->crossover.blob = g;
    x->crossover.link1 = link1;
    x->crossover.intvec = m;
    x->crossover.link2 = link2;
    V_Replace_topo_references(g, a, x, 0);
    V_Replace_topo_references(g, b, x, 0);
    vrMpAppendMember(ring, m, 1);
}

/* Spatial mode: a joinvec from the previous member's exit to the current one's entrance. */
static void vrMpJoinvec(VrMpRing* ring, VrRecord* prev, uint32_t pf, VrRecord* cur, uint32_t cf) {
    VrRecord* from = vrMpExit(prev, pf);
    VrRecord* to = vrMpEntrance(cur, cf);
    VrRecord* j =
        vrMpBridge(VR_JOINVEC, from, vrMpExitPoint(prev, pf), to, vrMpEntrancePoint(cur, cf));
    V_Link_record(j);
    for (VrRecord* end : {from, to}) {
        if (!end) continue;
        V_Node_to_blob(end);
        V_Add_topo_ref(end, j);
    }
    vrMpAppendMember(ring, j, 1);
}

/* An absorbed polyline leaves the quadtree with its end points, then the database. */
static void vrMpDropPolyline(VrRecord* poly) {
    if (QuadTree* tree = vrGetCurrentQuadTree()) {
        VrPoint s = vrStartPoint(poly), e = vrEndPoint(poly);
        uint32_t cs = QT_PointCode(tree, s.x, s.y), ce = QT_PointCode(tree, e.x, e.y);
        QT_Remove(poly, cs, tree);
        if (ce != cs) QT_Remove(poly, ce, tree);
    }
    V_Delete_record(poly);
}

/* A new polyline joins the current quadtree, as every unconsumed record of its type does, so
 * that later spatial steps can reach it. */
static void vrMpInsertPolyline(VrRecord* poly) {
    QuadTree* tree = vrGetCurrentQuadTree();
    if (!tree) return;
    VrPoint s = vrStartPoint(poly), e = vrEndPoint(poly);
    uint32_t cs = QT_PointCode(tree, s.x, s.y), ce = QT_PointCode(tree, e.x, e.y);
    QT_Insert(poly, cs, tree);
    if (ce != cs) QT_Insert(poly, ce, tree);
}

VrRecord* vrMakePolyline(VrRecord* const* members, int32_t count, const uint32_t* forward,
                         VrRecord* start, VrRecord* end, uint32_t weight, int32_t spatial) {
    if (count < 1) Err_Rtn("vrMakePolyline()", VR_INTERNAL_DESEG);
    for (int32_t i = 0; i < count; i++)
        if (vrType(members[i]) != VR_POLYLINE)
            members[i]->kind = static_cast<uint16_t>((members[i]->kind | VR_KIND_PART) &
                                                     ~uint32_t{VR_KIND_CONSUMED});
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    V_Link_record(poly);
    poly->width = static_cast<uint16_t>(vrMeanWidth(members, count));
    poly->weight = vrMpAddWeight(0, weight);
    poly->line.start = start;
    poly->line.end = end;
    vrMpSetEnd(poly, true, vrMpEntrancePoint(members[0], forward[0]));
    vrMpSetEnd(poly, false, vrMpExitPoint(members[count - 1], forward[count - 1]));
    VrMpRing ring{poly, nullptr, nullptr, 0};
    vrMpAdd(&ring, members[0], forward[0]);
    for (int32_t i = 1; i < count; i++) {
        VrRecord* prev = members[i - 1];
        VrRecord* cur = members[i];
        if (spatial)
            vrMpJoinvec(&ring, prev, forward[i - 1], cur, forward[i]);
        else if (!vrMpSame(vrMpExitPoint(prev, forward[i - 1]), vrMpEntrancePoint(cur, forward[i])))
            vrMpCrossover(&ring, prev, forward[i - 1], cur, forward[i]);
        vrMpAdd(&ring, cur, forward[i]);
    }
    for (int32_t i = 0; i < count; i++)
        if (vrType(members[i]) == VR_POLYLINE) vrMpDropPolyline(members[i]);
    if (ring.head) {
        ring.tail->next = ring.head;
        ring.head->prev = ring.tail;
    }
    poly->line.members.members = ring.head;
    poly->line.members.memberCount = ring.count;
    if (spatial) vrMpInsertPolyline(poly);
    return poly;
}

/* ---- the pass ---- */

static void vrMpChainOrder(DesegChain* chain) {
    std::reverse(chain->members, chain->members + chain->startCount);
    std::reverse(chain->forward, chain->forward + chain->startCount);
}

/* One run of the chain, members first .. last, as a polyline when it has two members. */
static void vrMpMakeRun(const DesegChain* chain, int32_t first, int32_t last, int32_t spatial) {
    if (last - first < 1) return;
    uint32_t weight = 0;
    for (int32_t i = first; i <= last; i++)
        weight = vrMpAddWeight(weight, chain->members[i]->weight);
    vrMakePolyline(chain->members + first, last - first + 1, chain->forward + first,
                   vrMpEntrance(chain->members[first], chain->forward[first]),
                   vrMpExit(chain->members[last], chain->forward[last]), weight, spatial);
}

/* Chain order, the cuts where the standard width changes, the polylines.  Without standard
 * widths no change of standard width can be told, so nothing is cut. */
static void vrMpFinishChain(DesegChain* chain, int32_t spatial) {
    vrMpChainOrder(chain);
    int32_t first = 0;
    bool cut = false, widths = vrState.snap.count > 0;
    for (int32_t k = 0; widths && k + 1 < chain->count; k++) {
        if (Adjacent_snap_values(chain->members[k], chain->members[k + 1]) != 1) continue;
        vrMpMakeRun(chain, first, k, spatial);
        first = k + 1;
        cut = true;
    }
    if (!cut) {
        vrMakePolyline(chain->members, chain->count, chain->forward, chain->head.line.start,
                       chain->head.line.end, chain->head.weight, spatial);
        return;
    }
    vrMpMakeRun(chain, first, chain->count - 1, spatial);
}

static bool vrMpSeeds(const VrRecord* r, int32_t minRatio) {
    int32_t w = r->width / VR_WIDTH_FIFTHS;
    return w == 0 || r->weight / w >= minRatio; /* below a pixel wide: no ratio to fail */
}

void vrMapDesegPolylines(int32_t spatial, int32_t minRatio, int32_t minAngle, int32_t tieWindow,
                         const VrPolylinePass* pass) {
    Set_locational_types(pass->candidateTypes);
    V_Start_iterator(vrTypeBit(pass->seedType), 1);
    DesegChain chain;
    while (VrRecord* seed = V_Next_record()) {
        if (!vrMpSeeds(seed, minRatio)) continue;
        vrGrowPolylineChain(seed, spatial, minAngle, tieWindow, &chain);
        if (chain.count < 2) continue;
        vrMpFinishChain(&chain, spatial);
    }
    V_End_iterator();
}
