/*
 * vrjunc.cpp - owner resolution and the conversion to the extended form.
 *
 *   resolve_owners, resolve_owners_of_type, convert_to_extended, extend_straight_record,
 *   extend_circular_record.
 *
 * The pixel and the extended end points share their storage, so a widening reads the four
 * pixel values before it writes the first extended one.  Values are widened as 32-bit
 * products: a pixel coordinate (0..65535) times 1024 stays below 2^26.
 */
#include <initializer_list>

#include "vrgeom.h"
#include "vrjunc.h"
#include "vrstructint.h"

static int32_t vrWiden(int64_t v) {
    return static_cast<int32_t>(v * VR_EXT_ONE);
}

void resolve_owners_of_type(int32_t type) {
    V_Start_iterator(vrTypeBit(type), 0);
    while (VrRecord* piece = V_Next_record()) {
        if (!vrIsConsumed(piece) || vrIsExtended(piece)) continue;
        VrRecord** owners = piece->line.piece.owners;
        if (!owners[1]) continue;
        VrRecord* kept = owners[0];
        for (int32_t i = 1; i < VR_OWNER_SLOTS && owners[i]; i++) {
            uint32_t n = owners[i]->line.piece.acc ? owners[i]->line.piece.acc->n : 0;
            uint32_t best = kept->line.piece.acc ? kept->line.piece.acc->n : 0;
            if (n > best) kept = owners[i];
        }
        owners[0] = kept;
        for (int32_t i = 1; i < VR_OWNER_SLOTS; i++)
            owners[i] = nullptr;
    }
    V_End_iterator();
}

void resolve_owners(void) {
    for (int32_t type : {VR_INTVEC, VR_FLATARC, VR_ARC})
        resolve_owners_of_type(type);
}

/* End points into the extended form; the owner slots beyond the first go. */
static void vrWidenEnds(VrRecord* r) {
    VrPixelEnds p = r->line.pix;
    r->line.ext = VrExtendedEnds{vrWiden(p.x1), vrWiden(p.y1), vrWiden(p.x2), vrWiden(p.y2)};
    r->kind |= VR_KIND_EXTENDED;
}

static void vrDropExtraOwners(VrRecord* r) {
    for (int32_t i = 1; i < VR_OWNER_SLOTS; i++)
        r->line.piece.owners[i] = nullptr;
}

/* Middle and direction from the end points, as a joinvec and the vectors of curves and
 * crossovers take them. */
static void vrStraightFromEnds(VrRecord* r) {
    const VrExtendedEnds& e = r->line.ext;
    r->line.piece.cx = (e.x1 + e.x2) / 2;
    r->line.piece.cy = (e.y1 + e.y2) / 2;
    unit_direction_vector(e.x1 - e.x2, e.y1 - e.y2, &r->line.piece.dir.dx, &r->line.piece.dir.dy);
}

void extend_straight_record(VrRecord* record) {
    if (vrIsExtended(record)) return;
    vrWidenEnds(record);
    record->line.piece.cx = vrWiden(record->line.piece.cx);
    record->line.piece.cy = vrWiden(record->line.piece.cy);
    vrDropExtraOwners(record);
    if (vrType(record) == VR_JOINVEC) vrStraightFromEnds(record);
}

void extend_circular_record(VrRecord* record) {
    if (vrIsExtended(record)) return;
    vrWidenEnds(record);
    record->line.piece.cx = vrWiden(record->line.piece.cx);
    record->line.piece.cy = vrWiden(record->line.piece.cy);
    record->line.piece.radius = vrWiden(record->line.piece.radius);
    vrDropExtraOwners(record);
}

/* An end vector of a curve or the vector of a crossover: widened, middle and direction taken
 * from its ends when it is straight. */
static void vrExtendVector(VrRecord* v) {
    if (!v) return;
    if (vrType(v) == VR_INTVEC || vrType(v) == VR_DESEGVEC || vrType(v) == VR_JOINVEC) {
        extend_straight_record(v);
        vrStraightFromEnds(v); /* also when a list of its type widened it already */
    } else {
        extend_circular_record(v);
    }
}

static void vrExtendJunction(VrRecord* j) {
    if (!j || vrIsExtended(j)) return;
    j->junction.cx = vrWiden(j->junction.cx);
    j->junction.cy = vrWiden(j->junction.cy);
    j->kind |= VR_KIND_EXTENDED;
}

static void vrExtendEach(uint16_t mask, void (*extend)(VrRecord*)) {
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record())
        extend(r);
    V_End_iterator();
}

void convert_to_extended(void) {
    vrExtendEach(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), vrExtendJunction);
    vrExtendEach(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_JOINVEC),
                 extend_straight_record);
    vrExtendEach(vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) | vrTypeBit(VR_CIRCLE) |
                     vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                     vrTypeBit(VR_DESEGCIRCLE),
                 extend_circular_record);
    vrExtendEach(vrTypeBit(VR_CURVE), [](VrRecord* c) {
        if (!vrIsExtended(c)) vrWidenEnds(c);
        vrExtendVector(c->line.curve.line1);
        vrExtendVector(c->line.curve.line2);
    });
    vrExtendEach(vrTypeBit(VR_POLYLINE), [](VrRecord* p) {
        if (!vrIsExtended(p)) vrWidenEnds(p);
    });
    vrExtendEach(vrTypeBit(VR_CROSSOVER), [](VrRecord* x) {
        VrRecord* v = x->crossover.intvec;
        if (!v) return;
        vrExtendVector(v);
        vrExtendJunction(v->line.start);
        vrExtendJunction(v->line.end);
    });
    vr_set_tolerance(VR_TOLERANCE_EXTENDED);
}
