/*
 * vrdbrandom_test.cpp - seeded random databases built and edited through the database
 * operations only (junctions, pieces, owners over one or two pieces, deletions and retyping
 * during iteration, merging junctions and objects, collapsing and absorbing lines, removing
 * owners, normalisation); the checker must pass after every step, and an iteration that
 * deletes records must return exactly the records it would have returned without deleting.
 *
 * The default run is three seeds of 300 steps.  The full run:
 *   ZELRAST_VR_RANDOM_RUNS=200 build/release/tracelib/tracelib_tests \
 *       --gtest_filter='VrRandomDatabase.*'
 */
#include <algorithm>
#include <cstdlib>
#include <random>

#include "vrdbtest.h"

namespace {

class VrRandomDatabase : public VrDbTest {
  protected:
    std::mt19937 rng;
    int32_t stage = VR_CHECK_STAGE_POSTPASS;

    int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    std::vector<VrRecord*> all(uint16_t mask) { return iterate(mask); }

    /* A random record of the current object among those keep accepts.  Records of one
     * object reference only junctions of that object, as the vectorisers make them. */
    template <typename Keep> VrRecord* any(uint16_t mask, Keep keep) {
        std::vector<VrRecord*> found;
        for (VrRecord* r : all(mask))
            if (r->home == V_Get_current_object() && keep(r)) found.push_back(r);
        return found.empty() ? nullptr
                             : found[static_cast<size_t>(pick(static_cast<int>(found.size())))];
    }

    static constexpr uint16_t kJunctions = (1 << VR_BLOB) | (1 << VR_NODE);
    static constexpr uint16_t kPieces =
        (1 << VR_INTVEC) | (1 << VR_FLATARC) | (1 << VR_ARC) | (1 << VR_CIRCLE);
    static constexpr uint16_t kLongs =
        (1 << VR_DESEGVEC) | (1 << VR_DESEGFLATARC) | (1 << VR_DESEGARC) | (1 << VR_DESEGCIRCLE);

    static int32_t ownerTypeOf(int32_t pieceType) {
        switch (pieceType) {
        case VR_INTVEC:
            return VR_DESEGVEC;
        case VR_FLATARC:
            return VR_DESEGFLATARC;
        case VR_ARC:
            return VR_DESEGARC;
        default:
            return VR_DESEGCIRCLE;
        }
    }

    static int32_t owners(const VrRecord* p) {
        int32_t n = 0;
        while (n < VR_OWNER_SLOTS && p->line.piece.owners[n])
            n++;
        return n;
    }

    /* Room for k more references: a full node becomes a blob. */
    static void makeRoom(VrRecord* j, int k) {
        if (vrType(j) != VR_NODE) return;
        int free = !j->junction.refs[0] + !j->junction.refs[1];
        if (free < k) V_Node_to_blob(j);
    }

    void newJunction() { junction(chance(50) ? VR_NODE : VR_BLOB, pick(1000), pick(1000)); }

    void newPiece() {
        VrRecord* a = any(kJunctions, [](VrRecord*) { return true; });
        if (!a) return;
        VrRecord* b = chance(15) ? a : any(kJunctions, [a](VrRecord* r) { return r != a; });
        if (!b) return;
        makeRoom(a, a == b ? 2 : 1);
        makeRoom(b, 1);
        const int32_t types[4] = {VR_INTVEC, VR_FLATARC, VR_ARC, VR_CIRCLE};
        link(types[pick(4)], a, b);
    }

    /* A long record over one open piece, or over two pieces meeting at a junction. */
    void newOwner() {
        VrRecord* p = any(kPieces, [](VrRecord* r) {
            return r->line.start != r->line.end && owners(r) < VR_OWNER_SLOTS;
        });
        if (!p) return;
        VrRecord* q = nullptr;
        if (chance(50))
            q = any(kPieces, [p](VrRecord* r) {
                return r != p && r->line.start != r->line.end && owners(r) < VR_OWNER_SLOTS &&
                       (r->line.start == p->line.end || r->line.end == p->line.end);
            });
        VrRecord* o = bare(ownerTypeOf(vrType(p)), p->line.start, p->line.end);
        V_Link_record(o);
        o->line.pix = p->line.pix;
        if (q) {
            bool qForward = q->line.start == p->line.end;
            o->line.end = qForward ? q->line.end : q->line.start;
            o->line.pix.x2 = qForward ? q->line.pix.x2 : q->line.pix.x1;
            o->line.pix.y2 = qForward ? q->line.pix.y2 : q->line.pix.y1;
        }
        for (VrRecord* r : {p, q})
            if (r) {
                r->line.piece.owners[owners(r)] = o;
                r->kind |= VR_KIND_PART;
            }
    }

    /* Whether any piece still has the long record among its owners (walked by hand: the one
     * iterator may be in use). */
    static bool owns(const VrRecord* o) {
        for (VrRecord* obj = V_Get_database()->next; obj; obj = obj->next)
            for (int32_t pt : {VR_INTVEC, VR_FLATARC, VR_ARC, VR_CIRCLE})
                for (VrRecord* p = obj->object.lists[pt]; p; p = p->next)
                    if (V_Has_owner(p, o)) return true;
        return false;
    }

    /* Everything that points at a record about to be deleted lets go of it first.  Only
     * pieces without owners are deleted: a long record lives through its pieces (their
     * junctions carry its ends along when junctions merge). */
    void detach(VrRecord* r) {
        int32_t t = vrType(r);
        if (vrIsPieceType(t)) { /* its ends, and junctions a long record made of it passes */
            for (VrRecord* o = V_Get_database()->next; o; o = o->next) {
                for (VrRecord* j = o->object.lists[VR_BLOB]; j; j = j->next)
                    V_Remove_topo_references(j, r);
                for (VrRecord* j = o->object.lists[VR_NODE]; j; j = j->next)
                    V_Replace_topo_references(j, r, nullptr, 1);
            }
        } else if (vrIsLongType(t)) {
            for (VrRecord* o = V_Get_database()->next; o; o = o->next)
                for (int32_t pt : {VR_INTVEC, VR_FLATARC, VR_ARC, VR_CIRCLE})
                    for (VrRecord* p = o->object.lists[pt]; p; p = p->next)
                        while (V_Has_owner(p, r))
                            V_Remove_owner(p, r);
        }
    }

    /* Deletes records as the iteration returns them; the walk must not notice. */
    void deleteWhileIterating() {
        uint16_t mask = chance(50) ? kPieces : static_cast<uint16_t>(kPieces | kLongs);
        std::vector<VrRecord*> expected = all(mask);
        std::vector<VrRecord*> seen;
        V_Start_iterator(mask, 0);
        while (VrRecord* r = V_Next_record()) {
            seen.push_back(r);
            if (chance(20) && !(vrIsPieceType(vrType(r)) && owners(r))) {
                detach(r);
                V_Delete_record(r);
            }
        }
        EXPECT_EQ(seen, expected);
    }

    void retypeWhileIterating() {
        V_Start_iterator(kPieces, chance(50));
        const int32_t types[4] = {VR_INTVEC, VR_FLATARC, VR_ARC, VR_CIRCLE};
        int retyped = 0;
        while (VrRecord* r = V_Next_record())
            if (r->home == V_Get_current_object() && retyped < 20 && chance(15)) {
                V_Retype_record(r, types[pick(4)]);
                retyped++;
            }
    }

    void mergeJunctions() {
        VrRecord* a = any(kJunctions, [](VrRecord*) { return true; });
        VrRecord* b = any(kJunctions, [a](VrRecord* r) { return r != a; });
        if (a && b) V_Merge_junctions(a, b);
    }

    /* Whether a junction other than the record's own ends references it (after normalisation
     * a former long record passes through the junctions of its pieces). */
    static bool passes(const VrRecord* r) {
        for (VrRecord* o = V_Get_database()->next; o; o = o->next)
            for (int32_t t : {VR_BLOB, VR_NODE})
                for (VrRecord* j = o->object.lists[t]; j; j = j->next)
                    if (j != r->line.start && j != r->line.end &&
                        V_Junction_references_record(j, r))
                        return true;
        return false;
    }

    /* Collapsing takes the line's references from its two ends only. */
    void collapse(bool withOwners) {
        VrRecord* l = any(kPieces, [withOwners](VrRecord* r) {
            return r->line.start != r->line.end && (withOwners || !owners(r)) && !passes(r);
        });
        if (!l) return;
        if (withOwners)
            V_Collapse_line(l);
        else
            V_Absorb_link(l);
    }

    /* Dissolves a long record: every piece lets go of it, then it goes (a long record that
     * lost some of its pieces would no longer span what its junctions say). */
    void removeOwner() {
        VrRecord* p = any(kPieces, [](VrRecord* r) { return owners(r) > 0; });
        if (!p) return;
        VrRecord* o = p->line.piece.owners[pick(owners(p))];
        detach(o);
        EXPECT_FALSE(owns(o));
        V_Delete_record(o);
    }

    void switchObject() {
        if (chance(40)) {
            V_Set_current_object(V_Create_object());
            return;
        }
        std::vector<VrRecord*> objects = all(0x8000);
        V_Set_current_object(objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))]);
    }

    void normalise() {

        VrDatabaseHandle handle{};
        handle.objects = V_Get_database()->next;
        vrNormaliseDatabase(&handle);
        /* A closed long record over closed pieces is now referenced once for every
         * reference its pieces had: only the later stages' check admits that. */
        stage = VR_CHECK_STAGE_MAP;
        EXPECT_EQ(V_Get_database()->next, handle.objects);
    }

    const char* step() {
        int op = pick(100);
        if (op < 20) return newJunction(), "junction";
        if (op < 50) return newPiece(), "piece";
        if (op < 62) return newOwner(), "owner";
        if (op < 68) return deleteWhileIterating(), "delete while iterating";
        if (op < 73) return retypeWhileIterating(), "retype while iterating";
        if (op < 77) return mergeJunctions(), "merge junctions";
        if (op < 82) return collapse(true), "collapse";
        if (op < 84) return collapse(false), "absorb";
        if (op < 89) return removeOwner(), "remove owner";
        if (op < 94) {
            V_Start_iterator(kJunctions, 0);
            while (VrRecord* r = V_Next_record())
                if (vrType(r) == VR_NODE && r->home == V_Get_current_object() && chance(10))
                    V_Node_to_blob(r);
            return "node to blob while iterating";
        }
        if (op < 97) return switchObject(), "switch object";
        if (op < 98) return V_Merge_objects(), "merge objects";
        return normalise(), "normalise";
    }
};

TEST_F(VrRandomDatabase, StaysConsistentThroughEveryOperation) {
    const char* env = std::getenv("ZELRAST_VR_RANDOM_RUNS");
    int runs = env ? std::atoi(env) : 3;
    for (int seed = 1; seed <= runs; seed++) {
        SCOPED_TRACE(seed);
        rng.seed(static_cast<uint32_t>(seed));
        V_Set_database(nullptr);
        V_Set_current_object(V_Create_object());
        stage = VR_CHECK_STAGE_POSTPASS;
        size_t most = 0;
        for (int i = 0; i < 300; i++) {
            const char* what = step();
            std::string text = check(stage);
            ASSERT_EQ(text, "") << "step " << i << ": " << what;
            ASSERT_FALSE(HasFailure()) << "step " << i << ": " << what;
            most = std::max(most, all(0x7fff).size());
        }
        EXPECT_GT(most, 10u) << "the run built something";
    }
}

} // namespace
