/*
 * vrsort.cpp - sorting a record list by key or by comparison.
 *
 *   V_Sort_list, V_Sort_list_by, V_Compare_keys_ascending, V_Compare_keys_descending.
 *
 * The records are copied into an array, merge-sorted (stable: equal keys keep their list
 * order, so results do not depend on the platform's sort) and relinked in array order.  Up to
 * 128 items (256 records for V_Sort_list_by) the array and its merge room are the library
 * state's; larger lists, and a sort started from inside a key or comparison function, take
 * them from the pool's chunk tier, so a nested sort never overwrites the outer one's array.
 */
#include "vrstructint.h"

/* Bottom-up merge sort of n items of a, with room for n more in b; returns the sorted copy. */
template <typename T, typename Less> static T* vrMergeSort(T* a, T* b, int32_t n, Less less) {
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            int32_t mid = lo + width < n ? lo + width : n;
            int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                b[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
            while (i < mid)
                b[k++] = a[i++];
            while (j < hi)
                b[k++] = a[j++];
        }
        T* t = a;
        a = b;
        b = t;
    }
    return a;
}

static int32_t vrListLength(const VrRecord* first) {
    int32_t n = 0;
    for (; first; first = first->next)
        n++;
    return n;
}

/* Room for 2n items: the state's static array when it fits and is free, else the pool's. */
template <typename T> static T* vrSortRoom(T* fixed, int32_t capacity, int32_t n) {
    if (n <= capacity && !vrState.db.sortBusy) return fixed;
    void* room = ZEL_callocOGMM(2u * static_cast<uint32_t>(n), sizeof(T));
    if (!room) vrOutOfMemory(VR_SOURCE_VRSTRUCT, __LINE__, "V_Sort_list() - out of memory");
    return static_cast<T*>(room);
}

/* Relinks the records in the given order; returns the first. */
template <typename Get> static VrRecord* vrRelink(int32_t n, Get record) {
    for (int32_t i = 0; i < n; i++) {
        VrRecord* r = record(i);
        r->prev = i > 0 ? record(i - 1) : nullptr;
        r->next = i + 1 < n ? record(i + 1) : nullptr;
    }
    return record(0);
}

/* Runs body with the sort marked busy, clearing the mark however it leaves. */
template <typename Body> static VrRecord* vrWhileSorting(Body body) {
    int32_t outer = vrState.db.sortBusy;
    vrState.db.sortBusy = 1;
    try {
        VrRecord* first = body();
        vrState.db.sortBusy = outer;
        return first;
    } catch (...) {
        vrState.db.sortBusy = outer;
        throw;
    }
}

VrRecord* V_Sort_list(VrRecord* first, VrSortKeyFunc key, VrSortItemCompare compare) {
    int32_t n = vrListLength(first);
    if (n < 2) return first;
    VrSortItem* items = vrSortRoom(vrState.db.sortItems, VR_SORT_STATIC, n);
    return vrWhileSorting([&] {
        int32_t i = 0;
        for (VrRecord* r = first; r; r = r->next)
            items[i++] = VrSortItem{r, 0};
        for (i = 0; i < n; i++)
            items[i].key = key(items[i].record);
        VrSortItem* sorted =
            vrMergeSort(items, items + n, n, [compare](const VrSortItem& a, const VrSortItem& b) {
                return compare(&a, &b) < 0;
            });
        return vrRelink(n, [sorted](int32_t k) { return sorted[k].record; });
    });
}

VrRecord* V_Sort_list_by(VrRecord* first, VrSortRecordCompare compare) {
    int32_t n = vrListLength(first);
    if (n < 2) return first;
    VrRecord** records = vrSortRoom(vrState.db.sortRecords, VR_SORT_BY_STATIC, n);
    return vrWhileSorting([&] {
        int32_t i = 0;
        for (VrRecord* r = first; r; r = r->next)
            records[i++] = r;
        VrRecord** sorted =
            vrMergeSort(records, records + n, n,
                        [compare](VrRecord* a, VrRecord* b) { return compare(a, b) < 0; });
        return vrRelink(n, [sorted](int32_t k) { return sorted[k]; });
    });
}

int32_t V_Compare_keys_ascending(const VrSortItem* a, const VrSortItem* b) {
    return a->key < b->key ? -1 : a->key > b->key ? 1 : 0;
}

int32_t V_Compare_keys_descending(const VrSortItem* a, const VrSortItem* b) {
    return V_Compare_keys_ascending(b, a);
}
