/*
 * vrobjsch.cpp - the size filter over a grabbed set.
 *
 *   VrObjectSearch.
 *
 * Two passes over the large set's list: the noise pass deletes specks (at most 3 pixels, or a
 * box inside the noise window, or, when small objects are not wanted at all, inside the small
 * window), keeping their boxes with the set; the small pass takes every object inside the small
 * window out of the large set.
 * A box is measured as w = xmax - xmin and h = ymax - ymin, one less than its width and height.
 */
#include "vrfatal.h"
#include "vrgrab.h"
#include "vrstate.h"

static constexpr const char vrSearchSource[] = "tracelib/source/vrobjsch";

static void* vrSearchChunk(uint32_t size) {
    void* block = ZEL_callocOGMM(1, size);
    if (!block)
        vrFatalReport(vrSearchSource, __LINE__, VR_ERR_MEMORY, "vrobjsch - Insufficient memory");
    return block;
}

static void vrSearchUnlink(VrGrabSet* set, VrGrabbedObject* object) {
    if (object->prev)
        object->prev->next = object->next;
    else
        set->objects = object->next;
    if (object->next) object->next->prev = object->prev;
    object->prev = object->next = nullptr;
    set->count--;
}

static void vrSearchAppend(VrGrabbedObject** head, VrGrabbedObject** tail,
                           VrGrabbedObject* object) {
    object->prev = *tail;
    if (*tail)
        (*tail)->next = object;
    else
        *head = object;
    *tail = object;
}

/* Inside a window [low, high): w and h below high, w + 1 and h + 1 at least low. */
static bool vrSearchInside(const VrGrabbedObject* o, int32_t low, int32_t high) {
    int32_t w = o->xmax - o->xmin, h = o->ymax - o->ymin;
    return w < high && h < high && w + 1 >= low && h + 1 >= low;
}

VrSearchResult* VrObjectSearch(VrGrabSet* large, const vrRecogParam* param) {
    if (!param) VrInternalError("VrObjectSearch - no parameters");
    VrSearchResult* result = static_cast<VrSearchResult*>(vrSearchChunk(sizeof(VrSearchResult)));
    VrGrabSet* small = static_cast<VrGrabSet*>(vrSearchChunk(sizeof(VrGrabSet)));
    result->large = large;
    result->small = small;
    if (!large) return result;
    *small = VrGrabSet{large->xmin, large->xmax, large->ymin, large->ymax, 0, large->resolution,
                       nullptr,     nullptr,     nullptr,     nullptr,     0};
    result->xmin = static_cast<uint16_t>(large->xmin);
    result->xmax = static_cast<uint16_t>(large->xmax);
    result->ymin = static_cast<uint16_t>(large->ymin);
    result->ymax = static_cast<uint16_t>(large->ymax);
    result->resolution = large->resolution;

    int32_t destination = param->smallDestination;
    auto noise = [param, destination](const VrGrabbedObject* o) {
        return o->pixelCount <= 3 || vrSearchInside(o, param->noiseMin, param->noiseMax) ||
               (destination == 0 && vrSearchInside(o, param->smallMin, param->smallMax));
    };
    int32_t specks = 0;
    for (const VrGrabbedObject* o = large->objects; o; o = o->next)
        specks += noise(o);
    ZEL_heapFreeOGMM(large->specks);
    large->specks = nullptr;
    large->speckCount = 0;
    if (specks > 0) {
        large->specks = static_cast<VrSpeck*>(ZEL_heapCallocOGMM(specks, sizeof(VrSpeck)));
        if (!large->specks)
            vrFatalReport(vrSearchSource, __LINE__, VR_ERR_MEMORY,
                          "vrobjsch - Insufficient memory");
    }
    for (VrGrabbedObject* o = large->objects; o;) {
        VrGrabbedObject* next = o->next;
        if (noise(o)) {
            large->specks[large->speckCount++] = VrSpeck{o->xmin, o->ymin, o->xmax, o->ymax};
            vrSearchUnlink(large, o);
            VrFreeObject(o);
        }
        o = next;
    }
    VrGrabbedObject* listTail = nullptr;
    VrGrabbedObject* asideTail = nullptr;
    for (VrGrabbedObject* o = large->objects; o;) {
        VrGrabbedObject* next = o->next;
        if (vrSearchInside(o, INT32_MIN, param->smallMax)) {
            vrSearchUnlink(large, o);
            small->count++;
            if (destination == 2)
                vrSearchAppend(&small->objects, &listTail, o);
            else if (destination == 1)
                vrSearchAppend(&small->second, &asideTail, o);
            else
                VrFreeObject(o);
        }
        o = next;
    }
    return result;
}
