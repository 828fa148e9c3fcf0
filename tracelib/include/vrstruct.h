/*
 * vrstruct.h - the vector database: records, lists, the one iterator, junction references,
 * owners and list sorting.
 *
 * The database is a chain of objects (type 15), one per connected raster object; each object
 * heads fifteen lists, one per record type 0..14.  Lists are intrusive and doubly linked
 * through prev and next; records are pushed at the head, so a list runs from the newest record
 * to the oldest.  The first object's prev and every list head's prev are null.
 *
 * One database is current for the process: a root record whose next is the first object of
 * the current chain, the current object (where new records are linked) and one type-mask
 * iterator, all in the library state (vrstate.h).  A stage that works on a database makes its
 * chain current, works, and puts the previous chain and current object back (vrdbutil.h).
 * There is one iterator: an iteration must end (V_End_iterator, or V_Next_record returning
 * null) before another starts; debug builds assert it.  Removing the record the iterator last
 * returned (V_Delete_record, V_Retype_record, V_Node_to_blob, V_Merge_junctions ...) repairs
 * the iterator so that the next call returns the removed record's successor.
 *
 * Records come in two forms.  The pixel form, built by the vectorisers and desegmentation,
 * holds end points as unsigned 16-bit pixels and four owner slots; the extended form (kind bit
 * VR_KIND_EXTENDED), made once per database by junction processing, holds end points, centres
 * and radii as signed 32-bit values in 1/1024 pixel and only the first owner slot.  Middle
 * points and centres are 32-bit in both forms (pixels, or 1/1024 pixel).
 *
 * Ownership: records, listlinks, point blocks, accumulators, attribute and continuation records
 * are zeroed blocks of the pool's direct tier, freed one by one.  A record owns its
 * accumulators, a blob its attribute chain and continuation records, a curve its two end
 * vectors (which stand in no list) and its point blocks.  Listlinks, owners, junction
 * references and partners are not owned.
 *
 * Failures: a creation that runs out of memory reports VR_LEVEL_FATAL with VR_ERR_MEMORY and
 * never returns; a record of a type the operation does not take, or a position out of range,
 * is an internal error (Err_Rtn, VR_INTERNAL_RECORDS) raised before anything is changed.
 */
#ifndef ZELRAST_TRACELIB_VRSTRUCT_H
#define ZELRAST_TRACELIB_VRSTRUCT_H

#include <cstdint>

#include "regres.h"
#include "vrdefs.h"

/* ---- record types and the kind word ---- */

enum VrRecordType : int32_t {
    VR_BLOB = 0,         /* junction of three or more lines, or a spot */
    VR_INTVEC = 1,       /* straight piece */
    VR_FLATARC = 2,      /* arc piece that a straight line also fits */
    VR_ARC = 3,          /* arc piece */
    VR_CURVE = 4,        /* free curve through a point list, with two end vectors */
    VR_DESEGVEC = 5,     /* long straight line built from pieces */
    VR_CIRCLE = 6,       /* circle piece */
    VR_DESEGFLATARC = 7, /* long flat arc */
    VR_DESEGARC = 8,     /* long arc */
    VR_POLYLINE = 9,     /* members joined end to end */
    VR_DESEGCIRCLE = 10, /* long circle */
    VR_LINESTYLE = 11,   /* members forming one styled line (no stage makes one) */
    VR_NODE = 12,        /* junction of two lines, or a free end */
    VR_CROSSOVER = 13,   /* two lines crossing, with the vector and blob standing for it */
    VR_JOINVEC = 14,     /* vector bridging two consecutive polyline members */
    VR_OBJECT = 15,      /* one connected raster object: box and the fifteen lists */
};
constexpr int32_t VR_TYPE_COUNT = 16;
constexpr int32_t VR_LIST_COUNT = 15; /* lists of an object, one per type 0..14 */

enum VrKindBits : uint16_t {
    VR_KIND_TYPE = 0xF000,     /* the type, shifted left by VR_KIND_TYPE_SHIFT */
    VR_KIND_CONSUMED = 0x0800, /* consumed (V_Mark_consumed) */
    VR_KIND_PART = 0x0400,     /* part of a long record, or a member of a polyline */
    VR_KIND_EXTENDED = 0x0200, /* the extended form */
    VR_KIND_WORK = 0x01FF,     /* work marks of the passes */
};
constexpr int32_t VR_KIND_TYPE_SHIFT = 12;
constexpr uint16_t VR_KIND_CONSUMED_MARKS = VR_KIND_CONSUMED | VR_KIND_PART;

/* Iterator masks: bit t for type t, bit 15 for the objects themselves. */
constexpr uint16_t vrTypeBit(int32_t type) {
    return static_cast<uint16_t>(1u << type);
}

constexpr int32_t VR_OWNER_SLOTS = 4;       /* owners of a pixel-form piece */
constexpr int32_t VR_NODE_REFS = 2;         /* references of a node */
constexpr int32_t VR_BLOB_REFS = 11;        /* references held in the blob itself */
constexpr int32_t VR_CONTINUE_REFS = 19;    /* references per continuation record */
constexpr int32_t VR_BLOCK_POINTS = 18;     /* points per point block of a curve */
constexpr uint16_t VR_WEIGHT_MAX = 32767;   /* summed weights and tallies stop here */
constexpr uint32_t VR_LISTLINK_FORWARD = 1; /* the member runs start to end along its owner */

/* Blob attribute classes. */
enum VrAttrClass : uint16_t {
    VR_ATTR_POLYGON = 512,
    VR_ATTR_DISC = 768,
    VR_ATTR_END_POLYGON = 1024, /* a polygon at the end of one or two lines */
    VR_ATTR_END_DISC = 1280,    /* a disc at the end of one or two lines */
};

struct VrRecord;

/* One outline record of a blob.  Its outline (vertices, or a disc) follows these fields in the
 * same block and belongs to the blob stage; the database only chains, merges and frees them. */
struct VrBlobAttr {
    VrBlobAttr* next;
    uint16_t attrClass;
    uint16_t count; /* polygon vertices; 0 for a disc */
};

/* References 11 + 19k .. 29 + 19k of a blob. */
struct VrContinuation {
    VrRecord* refs[VR_CONTINUE_REFS];
    VrContinuation* next;
};

/* A member link of a polyline or linestyle.  The links of one owner form a circular doubly
 * linked ring of exactly member-count links, starting at the owner's member head. */
struct VrListlink {
    VrListlink* prev;
    VrListlink* next;
    VrRecord* member;
    uint32_t flags; /* VR_LISTLINK_FORWARD */
};

/* Point n of a curve lies in block n / 18 at place n % 18, always in pixels. */
struct VrPointBlock {
    uint16_t xy[VR_BLOCK_POINTS][2];
    void* back; /* the curve for the first block, the previous block otherwise */
    VrPointBlock* next;
};

/* A point of a curve packed into 32 bits: x in the low half, y in the high half. */
typedef uint32_t VrPackedPoint;
constexpr VrPackedPoint vrPackPoint(uint16_t x, uint16_t y) {
    return static_cast<VrPackedPoint>(x) | static_cast<VrPackedPoint>(y) << 16;
}
constexpr uint16_t vrPointX(VrPackedPoint p) {
    return static_cast<uint16_t>(p);
}
constexpr uint16_t vrPointY(VrPackedPoint p) {
    return static_cast<uint16_t>(p >> 16);
}

/* ---- the type-dependent parts ---- */

struct VrPixelEnds {
    uint16_t x1, y1, x2, y2;
};
struct VrExtendedEnds {
    int32_t x1, y1, x2, y2;
};

/* Straight types 1, 5, 14 and circular types 2, 3, 6, 7, 8, 10. */
struct VrPiecePart {
    int32_t cx, cy; /* straight: a point of the line; circular: the centre */
    union {
        struct {
            int16_t dx, dy; /* straight: unit direction, length 32767 */
        } dir;
        int32_t radius; /* circular */
    };
    int16_t splitType; /* junction work: the type of the line's split pieces, 0: none */
    int16_t opened;    /* junction work: a circle opened at a junction */
    regres* acc;       /* owned accumulators, or null */
    VrRecord* owners[VR_OWNER_SLOTS]; /* long records built from the piece; extended: [0] */
};

/* Type 4. */
struct VrCurvePart {
    int16_t count;        /* points in the list */
    VrRecord* line1;      /* end vector at the start: an intvec from the curve to start */
    VrRecord* line2;      /* end vector at the end: an intvec from the curve to end */
    VrPointBlock* points; /* owned */
    int32_t firstCount;   /* points fitted by the first and the last piece of the curve */
    int32_t lastCount;
};

/* Types 9 and 11. */
struct VrMemberPart {
    VrListlink* members; /* the ring's first link */
    int32_t memberCount;
};

/* Every line type (1..11, 14).  For the end vectors of a curve, start is the curve. */
struct VrLinePart {
    VrRecord* start; /* junction (blob or node) at the first end point */
    VrRecord* end;   /* junction at the second end point */
    union {
        VrPixelEnds pix;
        VrExtendedEnds ext;
    };
    union {
        VrPiecePart piece;
        VrCurvePart curve;
        VrMemberPart members;
    };
    VrListlink* listlink;   /* this record's link in the polyline or linestyle holding it */
    VrRecord* polyline;     /* the polyline holding the record, or null */
    VrRecord* startPartner; /* record joined at the start point; a linestyle's member: it */
    VrRecord* endPartner;   /* record joined at the end point */
};

/* Types 0 and 12; a node uses refs[0] and refs[1] only and always counts two references. */
struct VrJunctionPart {
    int32_t cx, cy;    /* centre, pixels or 1/1024 pixel */
    int16_t count;     /* blob: references in use */
    int16_t tally;     /* blob: junction chains gathered into it */
    VrBlobAttr* attrs; /* blob: owned attribute chain */
    VrRecord* refs[VR_BLOB_REFS];
    VrContinuation* cont; /* blob: owned continuation records */
};

/* Type 13. */
struct VrCrossoverPart {
    VrRecord* link1;  /* type 1 or 5 (a curve's end vector stands for the curve) */
    VrRecord* intvec; /* the short vector between two nodes that stands for the crossing */
    VrRecord* link2;
    VrRecord* blob; /* the blob at the crossing, which references this record twice */
};

/* Type 15. */
struct VrObjectPart {
    uint16_t xmin, ymin, xmax, ymax; /* pixels, of the raster object */
    VrRecord* lists[VR_LIST_COUNT];  /* list heads by type */
};

struct VrRecord {
    VrRecord* prev; /* previous record of the list (object: of the chain); null at the head */
    VrRecord* next;
    uint16_t marker; /* visit stamp of the locational read */
    uint8_t style;   /* output style; 255: not output */
    uint8_t flag;    /* match count of the spacing estimation */
    uint16_t kind;   /* type << 12 | VrKindBits */
    uint16_t width;  /* fifths of a pixel */
    uint16_t weight;
    VrRecord* home; /* the object whose list holds the record; null while unlinked */
    union {
        VrLinePart line;
        VrJunctionPart junction;
        VrCrossoverPart crossover;
        VrObjectPart object;
    };
};

/* ---- reading the kind word ---- */

inline int32_t vrType(const VrRecord* r) {
    return r->kind >> VR_KIND_TYPE_SHIFT;
}
inline bool vrIsExtended(const VrRecord* r) {
    return (r->kind & VR_KIND_EXTENDED) != 0;
}
inline bool vrIsConsumed(const VrRecord* r) {
    return (r->kind & VR_KIND_CONSUMED_MARKS) != 0;
}
inline bool vrIsJunction(const VrRecord* r) {
    return vrType(r) == VR_BLOB || vrType(r) == VR_NODE;
}
/* A link: any line between two junctions, types 1 to 10 and 14. */
constexpr bool vrIsLinkType(int32_t t) {
    return (t >= VR_INTVEC && t <= VR_DESEGCIRCLE) || t == VR_JOINVEC;
}
/* Types with a line part (start and end junction, end points, listlink ...). */
constexpr bool vrHasLinePart(int32_t t) {
    return (t >= VR_INTVEC && t <= VR_LINESTYLE) || t == VR_JOINVEC;
}
/* Types with a piece part (middle point or centre, accumulators, owner slots). */
constexpr bool vrHasPiecePart(int32_t t) {
    return vrHasLinePart(t) && t != VR_CURVE && t != VR_POLYLINE && t != VR_LINESTYLE;
}
/* Pieces that long records are built from. */
constexpr bool vrIsPieceType(int32_t t) {
    return t == VR_INTVEC || t == VR_FLATARC || t == VR_ARC || t == VR_CIRCLE;
}
/* Long records: the owners of pieces. */
constexpr bool vrIsLongType(int32_t t) {
    return t == VR_DESEGVEC || t == VR_DESEGFLATARC || t == VR_DESEGARC || t == VR_DESEGCIRCLE;
}

/* End points of a line record in its own form (pixels or 1/1024 pixel). */
struct VrPoint {
    int32_t x, y;
};
inline VrPoint vrStartPoint(const VrRecord* r) {
    return vrIsExtended(r) ? VrPoint{r->line.ext.x1, r->line.ext.y1}
                           : VrPoint{r->line.pix.x1, r->line.pix.y1};
}
inline VrPoint vrEndPoint(const VrRecord* r) {
    return vrIsExtended(r) ? VrPoint{r->line.ext.x2, r->line.ext.y2}
                           : VrPoint{r->line.pix.x2, r->line.pix.y2};
}
/* Owner slots in use by the form: four in the pixel form, one in the extended form. */
inline int32_t vrOwnerSlots(const VrRecord* r) {
    return vrIsExtended(r) ? 1 : VR_OWNER_SLOTS;
}

/* ---- the library state's part ---- */

/* The one iterator. */
struct VrIterator {
    VrRecord* object; /* the object it stands in: the root before the first object */
    VrRecord* record; /* the record last returned in that object, null before its list */
    uint16_t mask;
    int16_t type;   /* the type being walked; VR_ITER_DONE when the mask is used up */
    int32_t skip;   /* 1: consumed records are passed over */
    int32_t active; /* 1 from the start until the end or the last record */
};
constexpr int16_t VR_ITER_DONE = VR_TYPE_COUNT;

/* One item of V_Sort_list. */
struct VrSortItem {
    VrRecord* record;
    int32_t key;
};
constexpr int32_t VR_SORT_STATIC = 128;    /* items sorted without the pool */
constexpr int32_t VR_SORT_BY_STATIC = 256; /* records sorted without the pool by V_Sort_list_by */

struct VrDatabaseState {
    VrRecord root;     /* root.next: the first object of the current chain */
    VrRecord* current; /* the current object */
    VrIterator iter;
    /* While one object is worked on alone (its links cleared), its neighbours in the chain it
     * was taken from; null otherwise.  Zeroing every visit stamp must reach them too. */
    VrRecord* isolatedPrev;
    VrRecord* isolatedNext;
    int32_t sortBusy; /* a sort is running: a nested one must not use the static arrays */
    VrSortItem sortItems[2 * VR_SORT_STATIC];     /* items and merge room */
    VrRecord* sortRecords[2 * VR_SORT_BY_STATIC]; /* records and merge room */
};

/* The database state at load: an empty root, no current object, no iteration. */
VrDatabaseState vrLoadedDatabaseState(void);

/* ---- creation ---- */

/* A zeroed, unlinked record with kind = type << 12 (type 0..15). */
VrRecord* V_Create_record(int32_t type);
/* A zeroed object pushed at the head of the current chain (it does not become current). */
VrRecord* V_Create_object(void);
VrListlink* V_Create_listlink(void);
regres* V_Create_regres(void);

/* ---- the current database ---- */

VrRecord* V_Get_database(void);
/* Makes the chain that starts with first current (the root's next); null: no chain. */
void V_Set_database(VrRecord* first);
void V_Set_current_object(VrRecord* object);
VrRecord* V_Get_current_object(void);
/* The object the iterator stands in; the root before the first object. */
VrRecord* V_Get_iterator_object(void);

/* ---- lists ---- */

/* Pushes the record at the head of its type's list in the current object; an object at the
 * head of the current chain.  No current object for a record of type 0..14: internal error. */
void V_Link_record(VrRecord* record);
/* Splices first..last, already linked through prev and next, at the head of the list of
 * first's type in the current object. */
void V_Link_chain(VrRecord* first, VrRecord* last);
/* Takes a record of type 0..14 out of its list; its own prev and next stay as they were.  A
 * list head that no object holds leaves every list as it was. */
void V_Unlink_record(VrRecord* record);
/* Unlinks, repairs the iterator, frees the record with what it owns. */
void V_Delete_record(VrRecord* record);
/* Frees the record and what it owns, without unlinking; safe on null. */
void V_Free_record(VrRecord* record);
/* Frees a listlink, accumulator record or other direct-tier block; safe on null. */
void V_Free_block(void* block);
/* In every object of the current chain, empties the list of type 0..14 and frees its records
 * with what they own. */
void V_Free_all_of_type(int32_t type);
/* Unlinks (type 0..14), repairs the iterator, gives the record type 0..15 (the low twelve
 * kind bits kept) and pushes it at the head of that type's list in the current object. */
void V_Retype_record(VrRecord* record, int32_t type);
/* In every object, retypes the whole list of type from and splices it, in its order, before
 * the head of the list of type to; from, to in 0..14. */
void V_Retype_all(int32_t from, int32_t to);
void V_Mark_consumed(VrRecord* record);
/* Splices every list of every later object, whole and in chain order, before the heads of
 * the first object's lists, frees the emptied objects and makes the first object current.
 * Not during an iteration. */
void V_Merge_objects(void);

/* ---- the iterator ---- */

/* Starts an iteration over the types whose bits are set in mask (bit 15: the objects, in
 * chain order), type by type ascending, object by object, each list from its head; skip
 * passes over consumed records.  A zero mask changes nothing. */
void V_Start_iterator(uint16_t mask, int32_t skip);
/* The next record, or null when the iteration is done (and from then on). */
VrRecord* V_Next_record(void);
void V_End_iterator(void);
/* Clears the work marks (VR_KIND_WORK) of every record of the masked types, walking as the
 * iterator does without skipping; a zero mask walks on from where the iterator stands, with
 * its mask and skip flag.  Ends the iteration. */
void V_Clear_work_bits(uint16_t mask);

/* ---- reading records ---- */

/* 1 for types 1, 2, 5, 7; 6 for 3, 6, 8, 10; 9 for 4, 9, 13, 14. */
int32_t V_Get_basic_line_type(const VrRecord* record);
/* Member n of a polyline or linestyle counted from its first (n = 0) or from its last member;
 * n in 0 .. member count - 1. */
VrRecord* V_Get_member(const VrRecord* owner, int32_t n);
VrRecord* V_Get_member_from_end(const VrRecord* owner, int32_t n);
/* 1 when that member runs forward along its owner. */
int32_t V_Member_forward(const VrRecord* owner, int32_t n);
int32_t V_Member_forward_from_end(const VrRecord* owner, int32_t n);
/* Point n of a pixel-form curve (forward 0: point count - 1 - n), n within the count. */
VrPackedPoint V_Get_lnpoints_pnt(const VrRecord* curve, int32_t n, int32_t forward);
/* Stores point n the same way and returns its block; missing blocks up to it are added
 * (the count is the caller's).  Negative after the reversal: internal error. */
VrPointBlock* V_Set_lnpoints_pnt(VrRecord* curve, int32_t n, int32_t forward, VrPackedPoint value);
/* Block n of the point list (0: the first), or null past its end. */
VrPointBlock* V_Get_lnpoints_block(const VrRecord* curve, int32_t n);
/* Reverses a line record (junctions and end points) unless the point (px, py) lies on the
 * positive side of the directed line (x1, y1)->(x2, y2); for an arc, unless its centre lies
 * on the same side of it as the point. */
void V_Orient_record(VrRecord* record, int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2);

/* ---- junction references ---- */

/* Position p of a junction: a node's slots 0 and 1, a blob's positions below its count;
 * null elsewhere. */
VrRecord* V_Get_topo_ref(const VrRecord* junction, int32_t position);
/* Writes position p without changing the count; the position must have a slot. */
void V_Set_topo_ref(VrRecord* junction, int32_t position, VrRecord* record);
/* Appends to a blob, adding a continuation record when the position needs one. */
void V_Add_topo_ref(VrRecord* blob, VrRecord* record);
/* Appends one zeroed continuation record to a blob's chain. */
void V_Expand_blob_record(VrRecord* blob);
/* 1 when a position in use holds the record. */
int32_t V_Junction_references_record(const VrRecord* junction, const VrRecord* record);
/* Removes every occurrence of the record from a blob, keeping the others in order and
 * exactly the continuation records the new count needs. */
void V_Remove_topo_references(VrRecord* blob, const VrRecord* record);
/* Replaces old by new at its first occurrence, or at every one when all is non-zero. */
void V_Replace_topo_references(VrRecord* junction, const VrRecord* old, VrRecord* replacement,
                               int32_t all);
/* Makes a node a blob holding its references (its empty slots dropped, so a free end gives
 * a blob of one), at the head of the current object's blob list; a blob is left as it is. */
void V_Node_to_blob(VrRecord* junction);
/* Merges junction gone into keep: references appended, junction fields of the referenced
 * records (their curve end vectors, owners and crossovers) moved to keep, widths, centres,
 * weights and attributes combined; gone is deleted. */
void V_Merge_junctions(VrRecord* keep, VrRecord* gone);
/* Removes an open link, merging its end junction into its start junction and moving or
 * removing its owners. */
void V_Collapse_line(VrRecord* link);
/* V_Collapse_line without the owners. */
void V_Absorb_link(VrRecord* link);
/* 1 when the two links have a junction in common. */
int32_t V_Share_junction(const VrRecord* a, const VrRecord* b);

/* ---- owners ---- */

int32_t V_Has_owner(const VrRecord* piece, const VrRecord* owner);
/* Removes the owner; the last owner of a piece held by no polyline takes the consumption
 * marks with it. */
void V_Remove_owner(VrRecord* piece, const VrRecord* owner);
/* 1 when the pixel-form long record passes through the junction (not one of its ends): it is
 * found at least twice among the owner slots of the records the junction references. */
int32_t V_Passes_through(const VrRecord* longRecord, const VrRecord* junction);

/* ---- list sort ---- */

typedef int32_t (*VrSortKeyFunc)(VrRecord* record);
typedef int32_t (*VrSortItemCompare)(const VrSortItem* a, const VrSortItem* b);
typedef int32_t (*VrSortRecordCompare)(const VrRecord* a, const VrRecord* b);

/* Sorts a list linked through prev and next by an integer key, stably (equal keys keep their
 * order); returns the new first record (null for an empty list).  The first record's prev and
 * the last record's next come out null; a list head slot is the caller's to update.  Up to
 * 128 records need no pool; more take room from the pool's chunk tier. */
VrRecord* V_Sort_list(VrRecord* first, VrSortKeyFunc key, VrSortItemCompare compare);
/* The same by a comparison of the records (256 without the pool). */
VrRecord* V_Sort_list_by(VrRecord* first, VrSortRecordCompare compare);
int32_t V_Compare_keys_ascending(const VrSortItem* a, const VrSortItem* b);
int32_t V_Compare_keys_descending(const VrSortItem* a, const VrSortItem* b);

#endif
