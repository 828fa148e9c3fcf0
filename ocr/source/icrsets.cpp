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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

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
    e->fine = pat->blocks.fine;
    e->fineBytes = nullptr;
}

namespace {

/* A run takes its entries from this many of the first left, so that a label of many
 * learnt patterns is ordered in time linear in their number. */
constexpr size_t ICR_CLUSTER_WINDOW = 64;

/* The coarse pairs the clustering compares, of one entry, zeroes after them up to a whole
 * number of wide vector steps. */
using IcrCoarseKey = std::array<int16_t, 64>;
static_assert(2 * ICR_COARSE_PAIRS <= 64);

/* Of the window's first entries left (places into pairs), the one whose joining raises the
 * largest pairs top the least, the first of equal ones: the rise is the sum of what each
 * pair exceeds top by (50 rises of a 16-bit pair fit 32 bits).  One call a pick, so that
 * the sums are inlined in the wide steps. */
__attribute__((target_clones("avx2", "default"))) size_t icrLeastGrowth(const IcrCoarseKey* pairs,
                                                                        const int32_t* left,
                                                                        size_t window,
                                                                        const IcrCoarseKey& top) {
    size_t best = 0;
    int32_t least = INT32_MAX;
    for (size_t j = 0; j < window; j++) {
        const IcrCoarseKey& p = pairs[size_t(left[j])];
        int32_t growth = 0;
        /* pairs are never negative: the rise is a difference of 16 bits without sign */
        for (size_t k = 0; k < p.size(); k++)
            growth += uint16_t(std::max(uint16_t(p[k]), uint16_t(top[k])) - uint16_t(top[k]));
        if (growth < least) least = growth, best = j;
    }
    return best;
}

/* Orders the entries [first, last) of one label into runs of ICR_LANES whose envelope grows
 * the least: each run starts at the first entry left and takes, one at a time, the entry
 * (of the window) that raises the largest pairs so far the least (the first of equal
 * ones).  The pairs are copied side by side first: the window is read for every entry
 * taken, and a walk through the patterns' records would wait on each. */
void icrClusterLabel(const std::vector<IcrEntry>& entries, std::vector<int32_t>::iterator first,
                     std::vector<int32_t>::iterator last) {
    const std::vector<int32_t> ids(first, last);
    std::vector<IcrCoarseKey> pairs(ids.size(), IcrCoarseKey{});
    for (size_t j = 0; j < ids.size(); j++) {
        const int16_t* p = entries[size_t(ids[j])].pat->blocks.coarse;
        std::copy(p, p + 2 * ICR_COARSE_PAIRS, pairs[j].begin());
    }
    /* the places in ids of the entries left, in their order: taking one moves places, not
     * pairs */
    std::vector<int32_t> left(ids.size());
    for (size_t j = 0; j < left.size(); j++)
        left[j] = int32_t(j);
    auto out = first;
    while (!left.empty()) {
        IcrCoarseKey top = pairs[size_t(left.front())];
        *out++ = ids[size_t(left.front())];
        left.erase(left.begin());
        for (int n = 1; n < ICR_LANES && !left.empty(); n++) {
            const size_t best = icrLeastGrowth(pairs.data(), left.data(),
                                               std::min(left.size(), ICR_CLUSTER_WINDOW), top);
            const IcrCoarseKey& p = pairs[size_t(left[best])];
            for (int k = 0; k < 2 * ICR_COARSE_PAIRS; k++)
                top[k] = std::max(top[k], p[k]);
            *out++ = ids[size_t(left[best])];
            left.erase(left.begin() + ptrdiff_t(best));
        }
    }
}

/* What the lane groups are ordered by: the orientation, then the label as a string (bytes
 * past its end zeroed, so that a shorter label sorts before one it begins, as strings do),
 * the label's bytes read as one number whose first byte is the highest, so that numbers
 * compare as the bytes do. */
struct IcrLabelKey {
    int16_t orient;
    uint64_t id;
    bool operator<(const IcrLabelKey& o) const {
        return orient != o.orient ? orient < o.orient : id < o.id;
    }
    bool operator==(const IcrLabelKey& o) const { return orient == o.orient && id == o.id; }
};
static_assert(ICR_ID_BYTES == sizeof(uint64_t), "a label is one number");

/* The entries in the order the lane groups take them: by orientation, by label, then as
 * listed, each label's clustered so that a group holds alike patterns (icrClusterLabel). */
std::vector<int32_t> icrLaneOrder(const std::vector<IcrEntry>& entries) {
    std::vector<int32_t> order(entries.size());
    std::vector<IcrLabelKey> keys(entries.size());
    for (size_t i = 0; i < order.size(); i++) {
        order[i] = int32_t(i);
        const IcrPattern* p = entries[i].pat;
        keys[i].orient = p->orient;
        uint64_t id = 0;
        bool ended = false;
        for (int k = 0; k < ICR_ID_BYTES; k++) {
            ended = ended || p->id[k] == 0;
            id = id << 8 | (ended ? 0 : static_cast<unsigned char>(p->id[k]));
        }
        keys[i].id = id;
    }
    auto key = [&](int32_t i) -> const IcrLabelKey& { return keys[size_t(i)]; };
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return key(a) < key(b); });
    for (auto run = order.begin(); run != order.end();) {
        const auto end =
            std::find_if(run, order.end(), [&](int32_t i) { return !(key(i) == key(*run)); });
        icrClusterLabel(entries, run, end);
        run = end;
    }
    return order;
}

/* Calls f(i, k, l) for entry i in lane l of group k, in the lane order; a group holds one
 * orientation.  Answers the number of groups. */
template <class F>
int32_t icrEachLane(const std::vector<IcrEntry>& entries, const std::vector<int32_t>& order, F f) {
    int32_t k = -1, l = ICR_LANES, orient = 0;
    const IcrPattern* last = nullptr;
    for (int32_t i : order) {
        const IcrPattern* p = entries[size_t(i)].pat;
        if (l == ICR_LANES || p->orient != orient ||
            std::strncmp(p->id, last->id, ICR_ID_BYTES) != 0)
            k++, l = 0;
        orient = p->orient, last = p;
        f(i, k, l++);
    }
    return k + 1;
}

/* Puts entry i of the index into lane l of group g (head h). */
void icrFillLane(const IcrIndex* index, int32_t i, IcrGroupHead& h, IcrLaneGroup& g, int l) {
    const IcrEntry& e = index->entries[i];
    const IcrPattern* p = e.pat;
    for (int k = 0; k < ICR_COARSE_PAIRS; k++)
        for (int s = 0; s < 2; s++)
            g.pairs[k][l][s] =
                uint8_t((uint16_t(p->blocks.coarse[2 * k + s]) + ICR_COARSE_LANE_UNIT - 1) /
                        ICR_COARSE_LANE_UNIT);
    g.invRoot[l] = e.invRoot;
    h.topRoot = std::max(h.topRoot, e.invRoot);
    g.entry[l] = i;
    g.lane[l] = e;
    uint8_t* fine = index->fine[(&g - index->lanes) * ICR_LANES + l];
    for (int s = 0; s < ICR_FINE_SLOTS; s++)
        fine[s] =
            uint8_t((uint16_t(p->blocks.fine[s]) + ICR_FINE_TOP_UNIT - 1) / ICR_FINE_TOP_UNIT);
    g.lane[l].fineBytes = fine;
    h.used = uint8_t(h.used | 1u << l);
    g.used = h.used;
    h.orient = e.orient;
    h.label = p->id[0] && !p->id[1] ? p->id[0] : 0;
    if (e.canWin && e.sumsqrs >= 1) h.plain = uint8_t(h.plain | 1u << l);
}

/* A lane's weight in its group's top: its invRoot over topRoot (at most 1), rounded up, in
 * units of 2^-16. */
int32_t icrShareOf(double invRoot, double topRoot) {
    const double share = topRoot > 0 ? invRoot / topRoot : 1;
    return int32_t(std::min(1.0, share * (1 + 1e-9)) * (1 << 16)) + 1;
}

/* The head's top from its filled lanes: each lane's pair times its share (icrShareOf), so
 * that top times topRoot is at least the pair times the invRoot, rounded up; never above
 * the pair itself (invRoot is at most topRoot). */
void icrFillTop(IcrGroupHead& h, const IcrLaneGroup& g) {
    /* a pair is below 2^13, so that its product with a share fits 32 bits */
    static_assert(int64_t(2 * ICR_COARSE_SIDE * ICR_COARSE_SIDE * 255) * ((1 << 16) + 1) <=
                  INT32_MAX);
    uint32_t top[2 * ICR_COARSE_PAIRS] = {};
    for (int l = 0; l < ICR_LANES; l++) {
        if (!(h.used >> l & 1)) continue;
        const uint32_t q = uint32_t(icrShareOf(g.invRoot[l], h.topRoot));
        const int16_t* pairs = g.lane[l].pat->blocks.coarse; /* as the lane holds them */
        for (int s = 0; s < 2 * ICR_COARSE_PAIRS; s++) {
            const uint32_t v = uint16_t(pairs[s]); /* a pair is never negative */
            top[s] = std::max(top[s], std::min(v, (v * q + (1u << 16) - 1) >> 16));
        }
    }
    for (int s = 0; s < 2 * ICR_COARSE_PAIRS; s++)
        h.top[s] = int16_t(top[s]);
}

/* The fine pairs of one lane into a group's fine top, the same in the top's units: each
 * pair times the lane's share q, rounded up. */
__attribute__((target_clones("avx2", "default"))) void
icrRaiseFineTop(uint8_t* top, const int16_t* fine, int32_t q) {
    static_assert(ICR_FINE_TOP_UNIT == 4, "a unit of two bits");
    constexpr int shift = 16 + 2;
    static_assert(int64_t(2 * ICR_FINE_SIDE * ICR_FINE_SIDE * 255) * ((1 << 16) + 1) <= INT32_MAX);
    const uint32_t share = uint32_t(q);
    for (int s = 0; s < ICR_FINE_SLOTS; s++) {
        const uint32_t v = uint16_t(fine[s]); /* a pair is never negative */
        /* never above the pair itself in the top's units (as the share is at most 1), which
         * fits a byte: the rounded-up share alone may take a full block past it */
        const uint32_t w = std::min((v * share + (1u << shift) - 1) >> shift, (v + 3) >> 2);
        top[s] = uint8_t(std::max(uint32_t(top[s]), w));
    }
}

/* The head's top of the fine pairs of group k, a bound as the coarse top is one. */
void icrFillFineTop(const IcrIndex* index, int32_t k) {
    const IcrGroupHead& h = index->heads[k];
    const IcrLaneGroup& g = index->lanes[k];
    for (int l = 0; l < ICR_LANES; l++)
        if (h.used >> l & 1)
            icrRaiseFineTop(index->fineTop[k], g.lane[l].fine, icrShareOf(g.invRoot[l], h.topRoot));
}

} // namespace

const IcrIndex* icrIndexOf(IcrPatternSet* set) {
    if (set->index && set->index->head == set->patterns) return set->index;
    icrDropIndex(set);
    std::vector<IcrEntry> entries;
    for (IcrPattern* p = set->patterns; p; p = p->next) {
        entries.emplace_back();
        icrEntryOf(p, &entries.back());
    }
    /* the order is made once, for the count of groups and for their filling */
    const std::vector<int32_t> order = icrLaneOrder(entries);
    const int32_t groups = icrEachLane(entries, order, [](int32_t, int32_t, int) {});
    /* one block: the header, the groups' heads on a cache line's start, the lane groups,
     * the entries, the groups' keys, the orientations' runs (at most one a group), then the
     * lanes' fine pairs on a line's start, all zeroed */
    constexpr size_t line = 64;
    static_assert(alignof(IcrLaneGroup) <= line && alignof(IcrEntry) <= line);
    constexpr size_t head = (sizeof(IcrIndex) + line - 1) / line * line;
    const size_t lanes = head + line + size_t(groups) * sizeof(IcrGroupHead);
    const size_t rest = lanes + size_t(groups) * sizeof(IcrLaneGroup);
    static_assert(alignof(IcrRun) <= alignof(double) && alignof(double) <= alignof(IcrEntry));
    const size_t keys = rest + entries.size() * sizeof(IcrEntry);
    const size_t runs = keys + size_t(groups) * sizeof(double);
    const size_t fine = runs + size_t(groups) * sizeof(IcrRun);
    const size_t lanesFine = size_t(groups) * ICR_LANES * sizeof(*IcrIndex::fine);
    static_assert(alignof(IcrHeadBlock) <= line);
    const size_t blocks = (fine + line + lanesFine + line - 1) / line * line;
    const size_t headBlocks = size_t((groups + ICR_LANES - 1) / ICR_LANES) * sizeof(IcrHeadBlock);
    const size_t fineTops = (blocks + line + headBlocks + line - 1) / line * line;
    static_assert(sizeof(*IcrIndex::fineTop) == ICR_FINE_SLOTS);
    auto* block = static_cast<char*>(
        memCalloc(fineTops + line + size_t(groups) * sizeof(*IcrIndex::fineTop)));
    if (!block) return nullptr;
    auto* index = reinterpret_cast<IcrIndex*>(block);
    index->head = set->patterns;
    index->count = int32_t(entries.size());
    index->groups = groups;
    const uintptr_t heads = (reinterpret_cast<uintptr_t>(block) + head + line - 1) / line * line;
    index->heads = reinterpret_cast<IcrGroupHead*>(heads);
    index->lanes = reinterpret_cast<IcrLaneGroup*>(block + lanes);
    index->entries = reinterpret_cast<IcrEntry*>(block + rest);
    const uintptr_t fineAt = (reinterpret_cast<uintptr_t>(block) + fine + line - 1) / line * line;
    index->fine = reinterpret_cast<uint8_t(*)[ICR_FINE_SLOTS]>(fineAt);
    index->run = reinterpret_cast<IcrRun*>(block + runs);
    index->keys = reinterpret_cast<double*>(block + keys);
    const uintptr_t blocksAt =
        (reinterpret_cast<uintptr_t>(block) + blocks + line - 1) / line * line;
    index->blocks = reinterpret_cast<IcrHeadBlock*>(blocksAt);
    const uintptr_t fineTopAt =
        (reinterpret_cast<uintptr_t>(block) + fineTops + line - 1) / line * line;
    index->fineTop = reinterpret_cast<uint8_t(*)[ICR_FINE_SLOTS]>(fineTopAt);
    std::copy(entries.begin(), entries.end(), index->entries);
    icrEachLane(entries, order, [&](int32_t i, int32_t k, int l) {
        icrFillLane(index, i, index->heads[k], index->lanes[k], l);
    });
    for (int32_t k = 0; k < groups; k++) {
        icrFillTop(index->heads[k], index->lanes[k]);
        icrFillFineTop(index, k);
        const IcrGroupHead& h = index->heads[k];
        IcrHeadBlock& b = index->blocks[k / ICR_LANES];
        const int l = k % ICR_LANES;
        for (int p = 0; p < ICR_COARSE_PAIRS; p++)
            for (int s = 0; s < 2; s++)
                b.pairs[p][l][s] = h.top[2 * p + s];
        b.topRoot[l] = h.topRoot;
        if (h.plain != h.used) b.whole = uint8_t(b.whole | 1u << l);
        if (index->runs == 0 || index->run[index->runs - 1].orient != index->heads[k].orient)
            index->run[index->runs++] = {index->heads[k].orient, k, k};
        index->run[index->runs - 1].end = k + 1;
    }
    return set->index = index;
}

uint64_t icrDropCount = 0;

void icrDropIndex(IcrPatternSet* set) {
    icrDropCount++;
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
            int r = icrWritePatternSet(fileName, numOfChars, sets);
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
