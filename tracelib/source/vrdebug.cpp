/*
 * vrdebug.cpp - the debug output and the consistency checker of the vector database.
 *
 *   vrSetDebugOutput, vrDebugPrintf, DBG_vr_set_consistency_check,
 *   DBG_vr_keep_consistency_check, DBG_vr_data_consistent, vrCheckDatabase,
 *   vrCheckDatabaseStage, DBG_Get_topo_ref.
 *
 * The check walks the current chain with its own loops (the database iterator is left alone)
 * in four rounds: the prev pointers of the chain and of every list (a break stops the check,
 * since the later rounds walk those lists); the blob and node lists with their references;
 * the back references of the junctions; the line lists (types, links with their junctions,
 * crossovers, curves, polylines, linestyles).  Field checks (widths, centres, end points,
 * owners, accumulators) are made once per record, on the junctions, what they reference and
 * what is reached from there, and on every other record of the line lists.  Pointers print as
 * their low 32 bits in hexadecimal.
 */
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <unordered_set>

#include "vrdbutil.h"
#include "vrstructint.h"

static constexpr const char vrDebugSource[] = "tracelib/source/vrdebug";

// Returns the former function so that a caller can put it back afterwards. A null output sends the
// text to stdout again.
VrDebugOutputFunc vrSetDebugOutput(VrDebugOutputFunc output) {
    VrDebugOutputFunc previous = vrState.debug.output;
    vrState.debug.output = output;
    return previous;
}

// The text is formatted into a fixed buffer first, so one call delivers at most 1023 characters
// and vsnprintf cuts the rest.
void vrDebugPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (vrState.debug.output) {
        // The installed function gets the finished text and no arguments, so percent signs in it
        // need no further handling.
        vrState.debug.output(text);
    } else {
        std::fputs(text, stdout);
        // Flushed per message, so the last report is already out if the process stops right after
        // it.
        std::fflush(stdout);
    }
}

// The kept flag wins over a request to switch off: with checkKept set, a call with 0 still leaves
// checkOn at 1.
void DBG_vr_set_consistency_check(int32_t on) {
    vrState.debug.checkOn = on || vrState.debug.checkKept;
}

// Setting the flag also switches the check on at once. Clearing it leaves checkOn as it was, so a
// later DBG_vr_set_consistency_check(0) is needed to switch the check off.
void DBG_vr_keep_consistency_check(int32_t keep) {
    vrState.debug.checkKept = keep != 0;
    if (keep) vrState.debug.checkOn = 1;
}

VrRecord* DBG_Get_topo_ref(const VrRecord* junction, int32_t position) {
    if (!vrIsJunction(junction)) VrInternalError("Error: DBG_Get_topo_ref(): default case");
    return vrJunctionRef(junction, position);
}

/* ---- the check ---- */

namespace {

// The state of one run, handed through all rounds. ok starts at 1 and is only ever cleared, so one
// failure anywhere decides the result while the later checks still report theirs.
struct VrCheck {
    int32_t stage;
    int32_t ok;
    // Records whose fields were already looked at, by address. It keeps a record reached along
    // several paths from being reported twice and ends the recursion through owners and end
    // vectors.
    std::unordered_set<const VrRecord*> fieldsDone;
};

// The two overloads let one argument list mix records and numbers: both give an unsigned long,
// which is what %lx expects. The pointer 0x7f1234567890 prints as 34567890.
unsigned long vrLow32(const void* p) {
    return static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}

// The cut to 32 bits keeps negative numbers the same on all platforms: -1 prints as ffffffff even
// where long has 64 bits.
unsigned long vrLow32(long value) {
    return static_cast<unsigned long>(static_cast<uint32_t>(value));
}

// Records the failure and returns, so the caller decides whether to go on. The format needs
// exactly one %lx for each argument, because all of them pass through vrLow32.
template <typename... Args> void vrFail(VrCheck& c, const char* format, Args... args) {
    c.ok = 0;
    vrDebugPrintf(format, vrLow32(args)...);
}

/* The same with a trailing index (printed in decimal). */
template <typename... Args> void vrFailAt(VrCheck& c, const char* format, int index, Args... args) {
    c.ok = 0;
    // The index comes before the pack in the call but is printed last: vrFailAt(c, format, p, j,
    // r) fills the format with j, r and then p.
    vrDebugPrintf(format, vrLow32(args)..., index);
}

// Decides only whether surplus references count as errors. Missing references are reported at
// every stage.
bool vrStrict(const VrCheck& c) {
    return c.stage <= VR_CHECK_STRICT_STAGE;
}

/* Calls visit(record, listType) for every record of the lists of the given types. */
template <typename Visit> void vrEachRecord(std::initializer_list<int32_t> types, Visit visit) {
    // The types form the outer loop, so one type is finished in all objects before the next
    // begins. The successor is read after visit returns, so visit must not free or unlink the
    // record.
    for (int32_t t : types)
        for (VrRecord* o = vrState.db.root.next; o; o = o->next)
            for (VrRecord* r = o->object.lists[t]; r; r = r->next)
                visit(r, t);
}

/* Round 1: the chain's and the lists' prev pointers and each record's home object. */
bool vrCheckLinks(VrCheck& c) {
    // Null at the start, so the first object must have no predecessor. An object entered from the
    // middle of a chain passes only because vrEnterObject clears its links.
    VrRecord* previous = nullptr;
    for (VrRecord* o = vrState.db.root.next; o; previous = o, o = o->next) {
        if (o->prev != previous) {
            vrFail(c, "DBG: object 0x%lx does not point to previous object 0x%lx\n", o, previous);
            return false;
        }
        // Tested before the lists are touched, since only an object record has them.
        if (vrType(o) != VR_OBJECT) {
            vrFail(c, "DBG: object 0x%lx has wrong type\n", o);
            return false;
        }
        for (VrRecord* head : o->object.lists) {
            VrRecord* before = nullptr;
            for (VrRecord* r = head; r; before = r, r = r->next) {
                if (r->prev != before) {
                    vrFail(c, "DBG: element 0x%lx does not point to previous element 0x%lx\n", r,
                           before);
                    return false;
                }
                // A wrong home is reported without stopping, because the later rounds follow next
                // and never home.
                if (r->home != o)
                    vrFail(c, "DBG: element 0x%lx does not show its object 0x%lx\n", r, o);
            }
        }
    }
    // True means that the lists can be walked, not that nothing was found: a wrong home may
    // already have cleared ok.
    return true;
}

// Declared ahead because vrCheckOwners and vrCheckFields call each other.
void vrCheckFields(VrCheck& c, const VrRecord* r);

// Owner slots are filled from the front, and the code that reads them stops at the first null. A,
// B, null is therefore accepted, while A, null, B is an error, since B would never be seen.
void vrCheckOwners(VrCheck& c, const VrRecord* r) {
    /* while the junction work waits to cut the line, its owner slot heads the unlinked pieces */
    if (vrIsExtended(r) && r->line.piece.splitType) return;
    bool sawNull = false, reported = false;
    for (int32_t i = 0; i < vrOwnerSlots(r); i++) {
        const VrRecord* owner = r->line.piece.owners[i];
        if (!owner) {
            sawNull = true;
            continue;
        }
        // Found only when an owner follows a gap; the flag limits it to one message per line,
        // however many owners come after.
        if (sawNull && !reported) {
            vrFail(c, "DBG: line 0x%lx has NULL owner\n", r);
            reported = true;
        }
        if (!vrIsLongType(vrType(owner)))
            vrFail(c, "DBG: line 0x%lx has owner 0x%lx of wrong type\n", r, owner);
        else
            vrCheckFields(c, owner);
    }
}

// One unsigned comparison covers both limits: a negative value turns into a very large one, so -1
// becomes 4294967295 and is out, while 0 and VR_EXT_MAX itself are in.
bool vrExtendedOut(int32_t v) {
    return static_cast<uint32_t>(v) > static_cast<uint32_t>(VR_EXT_MAX);
}

void vrCheckEnds(VrCheck& c, const VrRecord* r) {
    if (!vrIsExtended(r)) return; /* 16-bit pixels cannot leave their range */
    // The ext member is meaningful only in the extended form, which the test above ensures. The
    // four coordinates are tested separately, so one record can give up to four messages.
    const VrExtendedEnds& e = r->line.ext;
    if (vrExtendedOut(e.x1)) vrFail(c, "DBG: record 0x%lx has invalid start x 0x%lx\n", r, e.x1);
    if (vrExtendedOut(e.y1)) vrFail(c, "DBG: record 0x%lx has invalid start y 0x%lx\n", r, e.y1);
    if (vrExtendedOut(e.x2)) vrFail(c, "DBG: record 0x%lx has invalid end x 0x%lx\n", r, e.x2);
    if (vrExtendedOut(e.y2)) vrFail(c, "DBG: record 0x%lx has invalid end y 0x%lx\n", r, e.y2);
}

void vrCheckCentre(VrCheck& c, const VrRecord* r) {
    // The limit follows the form of the record: 65535 before the conversion to extended integers,
    // VR_EXT_MAX after it. The unsigned casts below also catch negative centres.
    uint32_t limit = vrIsExtended(r) ? static_cast<uint32_t>(VR_EXT_MAX) : 65535u;
    if (static_cast<uint32_t>(r->junction.cx) > limit)
        vrFail(c, "DBG: record 0x%lx has invalid center x 0x%lx\n", r, r->junction.cx);
    if (static_cast<uint32_t>(r->junction.cy) > limit)
        vrFail(c, "DBG: record 0x%lx has invalid center y 0x%lx\n", r, r->junction.cy);
}

/* Widths, centres, end points, owners and accumulators of one record, once per check; the
 * owners and a curve's end vectors are checked with it. */
void vrCheckFields(VrCheck& c, const VrRecord* r) {
    // The record is entered before its checks run, not after, so a path that leads back to it
    // returns here at once.
    if (!c.fieldsDone.insert(r).second) return;
    int32_t t = vrType(r);
    // Relies on the type numbers from VR_INTVEC to VR_DESEGCIRCLE being contiguous; a type added
    // between them gets the width rule too. Width 10 passes, 9 is reported.
    if ((t == VR_BLOB || t == VR_NODE || (t >= VR_INTVEC && t <= VR_DESEGCIRCLE)) && r->width < 10)
        vrFail(c, "DBG: record 0x%lx has invalid width 0x%lx\n", r, long{r->width});
    // Junctions keep a centre and references instead of line data, so they must leave before the
    // line fields below are read.
    if (t == VR_BLOB || t == VR_NODE) {
        vrCheckCentre(c, r);
        return;
    }
    if (!vrHasLinePart(t) || t == VR_LINESTYLE) return;
    vrCheckEnds(c, r);
    if (vrIsPieceType(t)) vrCheckOwners(c, r);
    // A missing accumulator is fine. One that exists may hold up to and including
    // VR_FIT_MAX_POINTS points; joinvecs are exempt.
    if (vrHasPiecePart(t) && t != VR_JOINVEC && r->line.piece.acc &&
        r->line.piece.acc->n > VR_FIT_MAX_POINTS)
        vrFail(c, "DBG: record 0x%lx has invalid regres data\n", r);
    // An end vector that is null or of another type is passed over here, because vrCheckEndVector
    // reports it in round 4.
    if (t == VR_CURVE)
        for (const VrRecord* v : {r->line.curve.line1, r->line.curve.line2})
            if (v && vrType(v) == VR_INTVEC) vrCheckFields(c, v);
}

/* Field checks of a crossover's parts. */
void vrCheckCrossoverFields(VrCheck& c, const VrRecord* x) {
    // Null parts are skipped quietly, since vrCheckCrossover reports them with the crossover they
    // belong to.
    for (const VrRecord* part : {x->crossover.link1, x->crossover.intvec, x->crossover.link2})
        if (part && vrType(part) != VR_CROSSOVER) vrCheckFields(c, part);
}

// Polylines count as links but are not referenced by junctions. Both the reference check and the
// back reference check use this rule.
bool vrNodeRefType(int32_t t) {
    return vrIsLinkType(t) && t != VR_POLYLINE;
}

/* A reference in use of junction j at position p: present and of a type j may hold. */
void vrCheckReference(VrCheck& c, const VrRecord* j, const VrRecord* r, int p) {
    // The answer depends on the holder: a crossover is accepted in a blob and refused in a node.
    int32_t t = vrType(r);
    bool allowed = vrNodeRefType(t) || (vrType(j) == VR_BLOB && t == VR_CROSSOVER);
    if (!allowed) {
        vrFailAt(c, "DBG: junction 0x%lx points to link 0x%lx #%d of wrong type\n", p, j, r);
        return;
    }
    // Reached only for an allowed type, so the record's fields are read in the layout its type
    // promises.
    vrCheckFields(c, r);
    if (t == VR_CROSSOVER) vrCheckCrossoverFields(c, r);
}

void vrCheckBlob(VrCheck& c, VrRecord* b) {
    vrCheckFields(c, b);
    // A negative count is taken as 0, so any reference the blob still holds is then reported as
    // one too many.
    int32_t n = b->junction.count < 0 ? 0 : b->junction.count;
    int32_t needed = vrContinuationsNeeded(n);
    int32_t have = 0;
    // The walk stops at the first surplus record. With one needed and three in the chain, have
    // ends at 2 and extra is the second record.
    const VrContinuation* extra = nullptr;
    for (const VrContinuation* k = b->junction.cont; k && !extra; k = k->next)
        if (++have > needed) extra = k;
    if (have < needed) vrFail(c, "DBG: blob 0x%lx has insufficient continue records\n", b);
    // Only slots that exist and are needed are looked at. With two continuations needed and one
    // present, the range ends after that one, so vrBlobSlot is never asked for a slot beyond the
    // chain.
    int32_t slots = VR_BLOB_REFS + VR_CONTINUE_REFS * (have < needed ? have : needed);
    for (int32_t p = 0; p < n && p < slots; p++) {
        const VrRecord* r = *vrBlobSlot(b, p);
        if (!r)
            vrFailAt(c, "DBG: junction 0x%lx points to null link #%d\n", p, b);
        else
            vrCheckReference(c, b, r, p);
    }
    // Slots from the count onwards must be empty. One message is enough, so the loop ends at the
    // first that is not.
    for (int32_t p = n; p < slots; p++)
        if (const VrRecord* r = *vrBlobSlot(b, p)) {
            vrFail(c, "DBG: blob 0x%lx has too many links 0x%lx\n", b, r);
            break;
        }
    if (extra) vrFail(c, "DBG: blob 0x%lx has too many continue records 0x%lx\n", b, extra);
}

void vrCheckNode(VrCheck& c, const VrRecord* node) {
    vrCheckFields(c, node);
    // Unlike a blob, a node has no count, so an empty slot is legal and passed over.
    for (int p = 0; p < VR_NODE_REFS; p++)
        if (const VrRecord* r = node->junction.refs[p]) vrCheckReference(c, node, r, p);
}

/* Round 2: the junction lists, their records' fields and references. */
void vrCheckJunctions(VrCheck& c) {
    // The type is tested first, because a record of another type has no junction part to check.
    // Such a record gets this one message, and round 3 passes over it.
    vrEachRecord({VR_BLOB}, [&](VrRecord* r, int32_t) {
        if (vrType(r) != VR_BLOB)
            vrFail(c, "DBG: record 0x%lx in blob chain has wrong type\n", r);
        else
            vrCheckBlob(c, r);
    });
    vrEachRecord({VR_NODE}, [&](VrRecord* r, int32_t) {
        if (vrType(r) != VR_NODE)
            vrFail(c, "DBG: record 0x%lx in node chain has wrong type\n", r);
        else
            vrCheckNode(c, r);
    });
}

bool vrEndsAt(const VrRecord* link, const VrRecord* j) {
    return link->line.start == j || link->line.end == j;
}

/* Round 3: what the junctions reference points back at them. */
void vrCheckBackReferences(VrCheck& c) {
    vrEachRecord({VR_BLOB}, [&](VrRecord* b, int32_t) {
        if (vrType(b) != VR_BLOB) return;
        int32_t n = b->junction.count;
        for (int32_t p = 0; p < n; p++) {
            const VrRecord* r = vrJunctionRef(b, p);
            if (!r) continue;
            bool first = true;
            // Handles each distinct reference once, at its first position. For the references A,
            // B, A the record A is counted at position 0 and skipped at position 2.
            for (int32_t q = 0; q < p && first; q++)
                first = vrJunctionRef(b, q) != r;
            if (!first) continue;
            // The count tells how a link meets the blob. Two references can be a link passing
            // through, which need not end here; with one or three, one reference is left over, so
            // the link must start or end at the blob.
            int32_t times = vrJunctionRefTimes(b, r);
            if (vrType(r) == VR_CROSSOVER) {
                // A crossover takes exactly two of its blob's references at every stage; one or
                // three are both errors.
                if (times != 2)
                    vrFail(c,
                           "DBG: junction 0x%lx points to crossover 0x%lx an invalid nr of "
                           "times\n",
                           b, r);
                if (r->crossover.blob != b)
                    vrFail(c, "DBG: crossover 0x%lx does not point back to junction 0x%lx\n", r, b);
            } else if (vrNodeRefType(vrType(r)) && times % 2 == 1 && !vrEndsAt(r, b)) {
                vrFail(c, "DBG: link 0x%lx does not point back to junction 0x%lx\n", r, b);
            }
        }
    });
    vrEachRecord({VR_NODE}, [&](VrRecord* node, int32_t) {
        if (vrType(node) != VR_NODE) return;
        const VrRecord* a = node->junction.refs[0];
        const VrRecord* b = node->junction.refs[1];
        // The same record twice is a link passing through or closing on the node, the even case of
        // the blob check. Two empty slots leave here as well.
        if (a == b) return;
        for (const VrRecord* r : {a, b})
            if (r && vrNodeRefType(vrType(r)) && !vrEndsAt(r, node))
                vrFail(c, "DBG: link 0x%lx does not point back to junction 0x%lx\n", r, node);
    });
}

/* A link's junction at one end: present and a junction. */
bool vrCheckLinkEnd(VrCheck& c, const VrRecord* link, const VrRecord* j, bool start) {
    // The result tells the caller whether this end may be used as a junction. Counting references
    // on anything else would read the wrong record part.
    if (!j) {
        vrFail(c,
               start ? "DBG: link 0x%lx points to null start junction\n"
                     : "DBG: link 0x%lx points to null end junction\n",
               link);
        return false;
    }
    if (!vrIsJunction(j)) {
        vrFail(c,
               start ? "DBG: link 0x%lx points to start junction 0x%lx of wrong type\n"
                     : "DBG: link 0x%lx points to end junction 0x%lx of wrong type\n",
               link, j);
        return false;
    }
    return true;
}

void vrCheckLink(VrCheck& c, const VrRecord* link) {
    vrCheckFields(c, link);
    const VrRecord* s = link->line.start;
    const VrRecord* e = link->line.end;
    // Both ends are checked before either result is used, so a link with two bad ends gets both
    // messages.
    bool sOk = vrCheckLinkEnd(c, link, s, true);
    bool eOk = vrCheckLinkEnd(c, link, e, false);
    int32_t t = vrType(link);
    // Counting references makes sense only with two proper junctions. Link types other than pieces
    // and curves stop after the check of their ends.
    if (!sOk || !eOk || !(vrIsPieceType(t) || t == VR_CURVE)) return;
    // A closed link uses one reference for its start and one for its end at the same junction: 1
    // is too few, 2 is right, and 3 is reported only at the strict stages.
    if (s == e) {
        int32_t times = vrJunctionRefTimes(s, link);
        if (times < 2)
            vrFail(c, "DBG: junction 0x%lx does not point to link 0x%lx enough times\n", s, link);
        else if (times > 2 && vrStrict(c))
            vrFail(c, "DBG: junction 0x%lx points to link 0x%lx too many times\n", s, link);
        return;
    }
    // With two different junctions, one reference at each is enough. None is an error at every
    // stage, a second one only at the strict stages.
    for (const VrRecord* j : {s, e}) {
        int32_t times = vrJunctionRefTimes(j, link);
        if (times == 0)
            vrFail(c, "DBG: junction 0x%lx does not point back to link 0x%lx\n", j, link);
        else if (times > 1 && vrStrict(c))
            vrFail(c, "DBG: junction 0x%lx points to link 0x%lx too many times\n", j, link);
    }
}

/* One of a crossover's links: present and of type 1 or 5. */
bool vrCheckCrossLink(VrCheck& c, const VrRecord* x, const VrRecord* link, const char* nullMsg,
                      const char* typeMsg) {
    // False makes vrCheckCrossover hand a null link to vrCheckCrossNode, so a bad link is reported
    // once and not followed.
    if (!link) {
        vrFail(c, nullMsg, x);
        return false;
    }
    if (vrType(link) != VR_INTVEC && vrType(link) != VR_DESEGVEC) {
        vrFail(c, typeMsg, x, link);
        return false;
    }
    return true;
}

/* One end node of a crossover's intvec: a node holding the link (or its curve) and the
 * intvec. */
void vrCheckCrossNode(VrCheck& c, const VrRecord* intvec, const VrRecord* node,
                      const VrRecord* link, bool first) {
    if (!node) {
        vrFail(c,
               first ? "DBG: intvec 0x%lx points to null node1\n"
                     : "DBG: intvec 0x%lx points to null node2\n",
               intvec);
        return;
    }
    if (vrType(node) != VR_NODE) {
        vrFail(c,
               first ? "DBG: intvec 0x%lx points to node1 0x%lx of wrong type\n"
                     : "DBG: intvec 0x%lx points to node2 0x%lx of wrong type\n",
               intvec, node);
        return;
    }
    // A null link here was already reported, or is of the wrong type, so only the node's reference
    // to the intvec remains to be tested.
    if (link) {
        const VrRecord* held = link;
        // A link that is the end vector of a curve has the curve in its start field, and the node
        // then references the curve. The message still names the link.
        if (link->line.start && vrType(link->line.start) == VR_CURVE) held = link->line.start;
        if (!vrJunctionRefTimes(node, held))
            vrFail(c,
                   first ? "DBG: node1 0x%lx does not point to link1 0x%lx\n"
                         : "DBG: node2 0x%lx does not point to link2 0x%lx\n",
                   node, link);
    }
    if (!vrJunctionRefTimes(node, intvec))
        vrFail(c,
               first ? "DBG: node1 0x%lx does not point to intvec 0x%lx\n"
                     : "DBG: node2 0x%lx does not point to intvec 0x%lx\n",
               node, intvec);
}

void vrCheckCrossover(VrCheck& c, const VrRecord* x) {
    const VrCrossoverPart& p = x->crossover;
    bool l1 = vrCheckCrossLink(c, x, p.link1, "DBG: crossover 0x%lx points to null link1\n",
                               "DBG: crossover 0x%lx points to link1 0x%lx of wrong type\n");
    bool l2 = vrCheckCrossLink(c, x, p.link2, "DBG: crossover 0x%lx points to null link2\n",
                               "DBG: crossover 0x%lx points to link2 0x%lx of wrong type\n");
    // The tests build on each other: references are counted only once the blob is known to be
    // present and a blob.
    if (!p.blob)
        vrFail(c, "DBG: crossover 0x%lx points to null blob\n", x);
    else if (vrType(p.blob) != VR_BLOB)
        vrFail(c, "DBG: crossover 0x%lx points to blob 0x%lx of wrong type\n", x, p.blob);
    else if (!vrJunctionRefTimes(p.blob, x))
        vrFail(c, "DBG: blob 0x%lx does not point back to crossover 0x%lx\n", p.blob, x);
    // Without a proper intvec there are no end nodes to look at, so both failures end the check of
    // this crossover.
    if (!p.intvec) {
        vrFail(c, "DBG: crossover 0x%lx points to null intvec\n", x);
        return;
    }
    if (vrType(p.intvec) != VR_INTVEC) {
        vrFail(c, "DBG: crossover 0x%lx points to intvec 0x%lx of wrong type\n", x, p.intvec);
        return;
    }
    vrCheckCrossoverFields(c, x);
    // The intvec's start belongs to link1 and its end to link2; swapping them would report sound
    // crossovers.
    vrCheckCrossNode(c, p.intvec, p.intvec->line.start, l1 ? p.link1 : nullptr, true);
    vrCheckCrossNode(c, p.intvec, p.intvec->line.end, l2 ? p.link2 : nullptr, false);
}

void vrCheckEndVector(VrCheck& c, const VrRecord* curve, const VrRecord* v, bool first) {
    // The row is the end vector, line1 or line2. The columns are, in order: null, wrong type, no
    // pointer back to the curve, and different junctions.
    static constexpr const char* messages[2][4] = {
        {"DBG: curve 0x%lx points to null line1\n",
         "DBG: curve 0x%lx points to line1 0x%lx of wrong type\n",
         "DBG: curve line1 0x%lx does not point back to curve 0x%lx\n",
         "DBG: curve 0x%lx and line1 0x%lx do not point to same junction\n"},
        {"DBG: curve 0x%lx points to null line2\n",
         "DBG: curve 0x%lx points to line2 0x%lx of wrong type\n",
         "DBG: curve line2 0x%lx does not point back to curve 0x%lx\n",
         "DBG: curve 0x%lx and line2 0x%lx do not point to same junction\n"}};
    const char* const* m = messages[first ? 0 : 1];
    if (!v) {
        vrFail(c, m[0], curve);
        return;
    }
    if (vrType(v) != VR_INTVEC) {
        vrFail(c, m[1], curve, v);
        return;
    }
    // An end vector's start field holds its curve, not a junction. Its end field must hold the
    // junction that the curve has on the same side: the start for line1, the end for line2.
    if (v->line.start != curve) vrFail(c, m[2], v, curve);
    if (v->line.end != (first ? curve->line.start : curve->line.end)) vrFail(c, m[3], curve, v);
}

/* The member ring of a polyline or linestyle. */
void vrCheckMembers(VrCheck& c, const VrRecord* owner, bool polyline) {
    const char* name = polyline ? "polyline" : "linestyle";
    // Formats are made in two steps: snprintf puts in the name and turns %% into %, which leaves
    // the %lx for vrFail to fill.
    char format[96];
    const VrListlink* head = owner->line.members.members;
    if (!head) {
        std::snprintf(format, sizeof format, "DBG: %s 0x%%lx has null listlink\n", name);
        vrFail(c, format, owner);
        return;
    }
    int32_t count = owner->line.members.memberCount;
    const VrListlink* link = head;
    // There is a head at this point, so a count below 1 already contradicts the ring.
    bool broken = count < 1;
    // Bounded by the count, so the walk ends even when the links never lead back to the head.
    for (int32_t i = 0; i < count && !broken; i++) {
        const VrRecord* m = link->member;
        if (!m) {
            std::snprintf(format, sizeof format,
                          "DBG: %s 0x%%lx has listlink 0x%%lx pointing to null member\n", name);
            vrFail(c, format, owner, link);
        } else {
            int32_t t = vrType(m);
            // Joinvecs may be members of polylines only, and polylines members of linestyles only;
            // the other three types fit both.
            bool typeOk = t == VR_INTVEC || t == VR_CURVE || t == VR_DESEGVEC ||
                          (polyline ? t == VR_JOINVEC : t == VR_POLYLINE);
            // The pointer back to the owner sits in a different field for each kind: polyline for
            // members of a polyline, startPartner for members of a linestyle.
            const VrRecord* held = polyline ? m->line.polyline : m->line.startPartner;
            if (!typeOk) {
                std::snprintf(format, sizeof format,
                              "DBG: %s 0x%%lx has member 0x%%lx of wrong type\n", name);
                vrFail(c, format, owner, m);
            } else if (held != owner) {
                std::snprintf(format, sizeof format,
                              "DBG: %s 0x%%lx has member 0x%%lx that does not show %s as owner\n",
                              name, name);
                vrFail(c, format, owner, m);
            }
        }
        const VrListlink* next = link->next;
        // The ring must not close early. With three members, meeting the head after the first or
        // second is an error, after the third it is expected.
        broken = !next || next->prev != link || (next == head && i + 1 < count);
        link = next;
    }
    // A ring longer than the count passes the loop unbroken but does not stand at the head now, so
    // this second test catches it.
    if (broken || link != head) {
        std::snprintf(format, sizeof format, "DBG: %s 0x%%lx has invalid listlink chain \n", name);
        vrFail(c, format, owner);
    }
}

/* Round 4: the line lists. */
void vrCheckLines(VrCheck& c) {
    vrEachRecord({VR_INTVEC, VR_FLATARC, VR_ARC, VR_CURVE, VR_DESEGVEC, VR_CIRCLE, VR_DESEGFLATARC,
                  VR_DESEGARC, VR_POLYLINE, VR_DESEGCIRCLE, VR_LINESTYLE, VR_CROSSOVER, VR_JOINVEC},
                 [&](VrRecord* r, int32_t t) {
                     // The list type is passed as the index, so the message shows in decimal which
                     // list holds the stray record.
                     if (vrType(r) != t)
                         vrFailAt(c, "DBG: record 0x%lx in line chain #%d has wrong type\n", t, r);
                 });
    // Wraps a check so that it runs only on records of their list's type; the others were reported
    // above and must not be read as that type. The inner lambda copies check, because the
    // parameter is gone once typed returns.
    auto typed = [](auto check) {
        return [check](VrRecord* r, int32_t t) {
            if (vrType(r) == t) check(r);
        };
    };
    vrEachRecord({VR_INTVEC, VR_FLATARC, VR_ARC, VR_CURVE, VR_DESEGVEC, VR_CIRCLE, VR_DESEGFLATARC,
                  VR_DESEGARC, VR_POLYLINE, VR_DESEGCIRCLE, VR_JOINVEC},
                 typed([&](VrRecord* r) { vrCheckLink(c, r); }));
    vrEachRecord({VR_CROSSOVER}, typed([&](VrRecord* r) { vrCheckCrossover(c, r); }));
    // Runs after the link check of all types, so a bad junction of a curve is reported there
    // before its end vectors are compared with it.
    vrEachRecord({VR_CURVE}, typed([&](VrRecord* r) {
                     vrCheckEndVector(c, r, r->line.curve.line1, true);
                     vrCheckEndVector(c, r, r->line.curve.line2, false);
                 }));
    vrEachRecord({VR_POLYLINE}, typed([&](VrRecord* r) { vrCheckMembers(c, r, true); }));
    vrEachRecord({VR_LINESTYLE}, typed([&](VrRecord* r) { vrCheckMembers(c, r, false); }));
}

} // namespace

// Returns 1 when no error was found, and also when the check is switched off, so 1 alone does not
// prove that the data was looked at. It works on whatever chain is current.
int32_t DBG_vr_data_consistent(int32_t stage) {
    if (!vrState.debug.checkOn) return 1;
    VrCheck c{stage, 1, {}};
    // Only broken links or a wrong object type end the run early. The other rounds all run, so one
    // call gathers as many errors as it can.
    if (!vrCheckLinks(c)) return 0;
    vrCheckJunctions(c);
    vrCheckBackReferences(c);
    vrCheckLines(c);
    return c.ok;
}

int32_t vrCheckDatabaseStage(VrDatabaseHandle* handle, int32_t stage) {
    // A missing or empty database counts as consistent, and the current chain is left untouched.
    if (!handle || !handle->objects) return 1;
    VrDatabaseScope scope;
    vrEnterDatabase(handle, &scope);
    int32_t ok = DBG_vr_data_consistent(stage);
    // The scope must be left whatever the result, or the handle's chain would stay current for
    // later work. The result is kept in ok until then.
    vrLeaveDatabase(handle, &scope);
    return ok;
}

int32_t vrCheckDatabase(const char* source, long line, VrDatabaseHandle* handle) {
    (void)source;
    (void)line;
    // Whether the junctions were processed picks the stage, and with it how strict the check is. A
    // null handle takes the plain stage and then passes as consistent.
    int32_t stage =
        handle && handle->junctionsDone ? VR_CHECK_STAGE_MAP_JUNCTIONS : VR_CHECK_STAGE_MAP;
    if (vrCheckDatabaseStage(handle, stage)) return 1;
    // Only a warning: the details went to the debug output before it, and the caller gets 0 and
    // decides whether to go on.
    VrReportError(vrDebugSource, __LINE__, VR_LEVEL_WARNING, VR_ERR_INTERNAL,
                  "Error found in call to DBG_vr_data_consistent \nat indicated file and line",
                  nullptr, 0);
    return 0;
}
