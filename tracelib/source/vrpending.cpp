/*
 * vrpending.cpp - SEAM: empty bodies of stages whose work comes with later modules
 * (vrpending.h says how they leave).
 *
 *   vrRemoveShortLoops, resolve_owners, convert_to_extended, process_junctions, vrBlobStage.
 */
#include "vrpending.h"

#include "vrcadvtr.h"

void vrRemoveShortLoops(void) {}

void resolve_owners(void) {}

void convert_to_extended(void) {}

void process_junctions(void) {}

/* The smallest stand-in that leaves the database whole: the trace nodes the pieces end at
 * become blobs, so that no record points into the trace once it is gone. */
void vrBlobStage(VrVectorizerWork* work) {
    for (VrTraceNode* node = work->trace->nodes; node; node = node->next) {
        int32_t records = 0;
        for (int32_t k = 0; k < node->chainCount; k++)
            records += node->records[k] != nullptr;
        if (records == 0 && node->chainCount > 0) continue;
        VrRecord* blob = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
        work->pending = blob;
        blob->kind = static_cast<uint16_t>(VR_BLOB << VR_KIND_TYPE_SHIFT);
        blob->width = static_cast<uint16_t>(node->width) & VR_TRACE_WIDTH;
        blob->junction.cx = node->x;
        blob->junction.cy = node->y;
        VrRecord* here = vrTraceNodeJunction(node);
        for (int32_t k = 0; k < node->chainCount; k++) {
            VrRecord* r = node->records[k];
            if (!r) continue;
            int32_t p = blob->junction.count++;
            if (p < VR_BLOB_REFS) {
                blob->junction.refs[p] = r;
            } else {
                /* a node holds 12 slots at most: one continuation record is enough */
                if (!blob->junction.cont)
                    blob->junction.cont = static_cast<VrContinuation*>(
                        vrWorkAlloc(work, sizeof(VrContinuation), __LINE__));
                blob->junction.cont->refs[p - VR_BLOB_REFS] = r;
            }
            (r->line.start == here ? r->line.start : r->line.end) = blob;
        }
        vrWorkAppend(work, blob);
    }
}
