/*
 * vrdbtest.h - fixtures for the vector database's tests.
 *
 * VrDbTest runs each case in its own folder (internal errors are logged), with the checker
 * kept on and its messages captured, and one object made current.  The builders make records
 * the way the vectorisers do: junctions at pixel centres, links between them with their
 * references added, long records owning pieces.
 */
#ifndef ZELRAST_TRACELIB_TESTS_VRDBTEST_H
#define ZELRAST_TRACELIB_TESTS_VRDBTEST_H

#include <initializer_list>
#include <string>
#include <vector>

#include "vrdbutil.h"
#include "vrdebug.h"
#include "vrtest.h"

inline std::string& vrCapturedDebug() {
    static std::string text;
    return text;
}

inline void vrCaptureDebug(const char* text) {
    vrCapturedDebug() += text;
}

/* A pointer as the checker prints it. */
inline std::string vrHex(const void* p) {
    char text[32];
    std::snprintf(
        text, sizeof text, "0x%lx",
        static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))));
    return text;
}

/* Internal errors and fatal reports unwind as VrFailure whatever the hook does. */
#define EXPECT_VR_FAILURE(statement, expectedCode)                                                 \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no failure from " #statement;                                        \
        } catch (const VrFailure& failure) {                                                       \
            EXPECT_EQ(failure.code, expectedCode);                                                 \
        }                                                                                          \
    } while (0)

class VrDbTest : public VrLogTest {
  protected:
    void SetUp() override {
        VrLogTest::SetUp();
        vrCapturedDebug().clear();
        vrSetDebugOutput(vrCaptureDebug);
        DBG_vr_keep_consistency_check(1);
        object = V_Create_object();
        V_Set_current_object(object);
    }

    /* Runs the checker and returns what it wrote; the result must agree with the text. */
    static std::string check(int32_t stage = VR_CHECK_STAGE_POSTPASS) {
        vrCapturedDebug().clear();
        int32_t ok = DBG_vr_data_consistent(stage);
        std::string text = vrCapturedDebug();
        EXPECT_EQ(ok, text.empty() ? 1 : 0) << text;
        return text;
    }

    /* Live blocks of the pool's heap. */
    static long liveBlocks() { return heapLiveBlocks(vrState.pool.heap); }

    static VrRecord* junction(int32_t type, int32_t x, int32_t y) {
        VrRecord* j = V_Create_record(type);
        j->width = 10;
        j->junction.cx = x;
        j->junction.cy = y;
        V_Link_record(j);
        return j;
    }
    static VrRecord* node(int32_t x, int32_t y) { return junction(VR_NODE, x, y); }
    static VrRecord* blob(int32_t x, int32_t y) { return junction(VR_BLOB, x, y); }

    /* Adds a reference the way the record's kind allows: a blob appends, a node fills its
     * first free slot. */
    static void attach(VrRecord* j, VrRecord* r) {
        if (vrType(j) == VR_BLOB) {
            V_Add_topo_ref(j, r);
            return;
        }
        ASSERT_TRUE(!j->junction.refs[0] || !j->junction.refs[1]) << "node full";
        j->junction.refs[j->junction.refs[0] ? 1 : 0] = r;
    }

    /* An unlinked line record of the type from a to b with end points at their centres. */
    static VrRecord* bare(int32_t type, VrRecord* a, VrRecord* b) {
        VrRecord* r = V_Create_record(type);
        r->width = 10;
        r->weight = 1;
        r->line.start = a;
        r->line.end = b;
        r->line.pix = VrPixelEnds{
            static_cast<uint16_t>(a->junction.cx), static_cast<uint16_t>(a->junction.cy),
            static_cast<uint16_t>(b->junction.cx), static_cast<uint16_t>(b->junction.cy)};
        if (vrHasPiecePart(type) && type != VR_JOINVEC) {
            r->line.piece.acc = V_Create_regres();
            r->line.piece.acc->n = 2;
        }
        return r;
    }

    /* A linked link from a to b, referenced by both junctions (twice by a closed one's). */
    static VrRecord* link(int32_t type, VrRecord* a, VrRecord* b) {
        VrRecord* r = bare(type, a, b);
        V_Link_record(r);
        attach(a, r);
        attach(b, r);
        return r;
    }

    /* A linked long record from a to b owning the pieces, which get the consumption mark. */
    static VrRecord* owner(int32_t type, VrRecord* a, VrRecord* b,
                           std::initializer_list<VrRecord*> pieces) {
        VrRecord* o = bare(type, a, b);
        V_Link_record(o);
        for (VrRecord* p : pieces) {
            int32_t i = 0;
            while (p->line.piece.owners[i])
                i++;
            p->line.piece.owners[i] = o;
            p->kind |= VR_KIND_PART;
        }
        return o;
    }

    /* The records an iteration returns, in order. */
    static std::vector<VrRecord*> iterate(uint16_t mask, int32_t skip = 0) {
        std::vector<VrRecord*> out;
        V_Start_iterator(mask, skip);
        while (VrRecord* r = V_Next_record())
            out.push_back(r);
        V_End_iterator();
        return out;
    }

    /* A list of an object, head first. */
    static std::vector<VrRecord*> list(const VrRecord* o, int32_t type) {
        std::vector<VrRecord*> out;
        for (VrRecord* r = o->object.lists[type]; r; r = r->next)
            out.push_back(r);
        return out;
    }

    /* References in use of a junction. */
    static std::vector<VrRecord*> refs(const VrRecord* j) {
        std::vector<VrRecord*> out;
        int32_t n = vrType(j) == VR_NODE ? 2 : j->junction.count;
        for (int32_t p = 0; p < n; p++)
            out.push_back(V_Get_topo_ref(j, p));
        return out;
    }

    static int32_t continuations(const VrRecord* blob) {
        int32_t n = 0;
        for (const VrContinuation* c = blob->junction.cont; c; c = c->next)
            n++;
        return n;
    }

    VrRecord* object = nullptr;
};

#endif
