/*
 * vrjuncworktest.h - the fixture of the junction work's tests: the work tables and split lists
 * read back as vectors.
 */
#ifndef ZELRAST_TRACELIB_TESTS_VRJUNCWORKTEST_H
#define ZELRAST_TRACELIB_TESTS_VRJUNCWORKTEST_H

#include <vector>

#include "vrdbtest.h"
#include "vrjuncwork.h"
#include "vrstate.h"

class VrJuncWorkTest : public VrDbTest {
  protected:
    static VrJunctionWorkState& work() { return vrState.junctionWork; }
    static std::vector<VrRecord*> lines() {
        return {work().lines, work().lines + work().lineCount};
    }
    static std::vector<VrRecord*> others() {
        return {work().others, work().others + work().otherCount};
    }
    /* The split list from its head (newest first). */
    static std::vector<VrRecord*> splitList(const VrRecord* line) {
        std::vector<VrRecord*> out;
        for (VrRecord* p = line->line.piece.owners[0]; p; p = p->next)
            out.push_back(p);
        return out;
    }
    static void freeSplitList(VrRecord* line) {
        for (VrRecord* p = line->line.piece.owners[0]; p;) {
            VrRecord* next = p->next;
            V_Free_record(p);
            p = next;
        }
        line->line.piece.owners[0] = nullptr;
        line->line.piece.splitType = 0;
    }
};

#endif
