/*
 * icrsets.cpp - the list of open pattern sets.
 *
 *   icrOpen, icrTrain, icrSave, icrClose, icrFreeSets, icrFreePatterns
 *
 * A new set takes the lowest identifier no open set uses, so identifiers are reused after
 * closes and start again at 1 once the list is empty.
 */
#include "icrpriv.h"

#include "heap/privheap.h"

#include <cstring>

namespace {

bool icrIdInUse(const IcrPatternSet* sets, int32_t id) {
    for (; sets; sets = sets->next)
        if (sets->fileID == id) return true;
    return false;
}

int32_t icrNextFileID(const IcrPatternSet* sets) {
    if (!sets) return icrLastFileID = 1;
    for (int32_t id = 1; id <= icrLastFileID; id++)
        if (!icrIdInUse(sets, id)) return id;
    return ++icrLastFileID;
}

} // namespace

void icrFreePatterns(IcrPattern* first) {
    while (first) {
        IcrPattern* next = first->next;
        icrFreePattern(first);
        first = next;
    }
}

void icrFreeSets(IcrPatternSet** sets) {
    while (*sets) {
        IcrPatternSet* set = *sets;
        *sets = set->next;
        icrFreePatterns(set->patterns);
        icrDropIndex(set);
        memFree(set);
    }
}

void icrEntryOf(IcrPattern* pat, IcrEntry* e) {
    e->pat = pat;
    e->invRoot = pat->invRoot;
    e->sumsqrs = pat->sumsqrs;
    e->orient = pat->orient;
    e->canWin = pat->gsize >= 1 || pat->size >= 1;
    std::memcpy(e->coarse, pat->blocks.coarse, sizeof e->coarse);
}

const IcrIndex* icrIndexOf(IcrPatternSet* set) {
    if (set->index && set->index->head == set->patterns) return set->index;
    icrDropIndex(set);
    int32_t count = 0;
    for (const IcrPattern* p = set->patterns; p; p = p->next)
        count++;
    auto* index = static_cast<IcrIndex*>(
        memAlloc(sizeof(IcrIndex) + size_t(count > 0 ? count - 1 : 0) * sizeof(IcrEntry)));
    if (!index) return nullptr;
    index->head = set->patterns;
    index->count = count;
    IcrEntry* e = index->entries;
    for (IcrPattern* p = set->patterns; p; p = p->next)
        icrEntryOf(p, e++);
    return set->index = index;
}

void icrDropIndex(IcrPatternSet* set) {
    memFree(set->index);
    set->index = nullptr;
}

int icrOpen(int32_t loadAnyFile, const char* fileName, int32_t* fileID, int32_t* numOfChars,
            int32_t* readerError, IcrPatternSet** sets) {
    *fileID = 0;
    *numOfChars = 0;
    *readerError = 0;
    if (!fileName || !*fileName) {
        *readerError = ICR_FILE_OPEN;
        return ICR_OPEN_FAILED;
    }
    auto* set = static_cast<IcrPatternSet*>(memCalloc(sizeof(IcrPatternSet)));
    if (!set) return ICR_OPEN_NO_MEMORY;
    set->fileID = -1;
    int32_t count = 0;
    int r = icrReadPatternFile(loadAnyFile, fileName, set, &count);
    if (r == ICR_FILE_OK) {
        set->fileID = icrNextFileID(*sets);
        set->next = *sets;
        *sets = set;
        *fileID = set->fileID;
        *numOfChars = count;
        return ICR_OPEN_OK;
    }
    icrFreePatterns(set->patterns);
    icrDropIndex(set);
    memFree(set);
    if (r < 0) return ICR_OPEN_NO_MEMORY;
    *readerError = r;
    return ICR_OPEN_FAILED;
}

int icrTrain(int32_t fileID, int32_t trainOn, IcrPatternSet* sets) {
    for (; sets; sets = sets->next)
        if (sets->fileID == fileID)
            sets->train = trainOn == 1 ? 1 : 0;
        else if (trainOn == 1)
            sets->train = 0;
    return 1;
}

int icrSave(const char* fileName, int32_t fileID, int32_t* numOfChars, IcrPatternSet* sets) {
    *numOfChars = 0;
    for (; sets; sets = sets->next)
        if (sets->fileID == fileID && sets->patterns) {
            int r = icrWritePatternFile(fileName, numOfChars, sets->patterns);
            if (r != ICR_FILE_OK) return r;
        }
    return ICR_FILE_OK;
}

int icrClose(int32_t* fileID, IcrPatternSet** sets) {
    for (IcrPatternSet** link = sets; *link; link = &(*link)->next) {
        IcrPatternSet* set = *link;
        if (set->fileID != *fileID) continue;
        *link = set->next;
        icrFreePatterns(set->patterns);
        icrDropIndex(set);
        memFree(set);
        *fileID = -1;
        return 1;
    }
    return 0;
}
