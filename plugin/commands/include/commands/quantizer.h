/*
 * quantizer.h - the octree colour quantiser that colour reduction builds its palettes with.
 *
 * Colours stream in one at a time; the red, green and blue bits of each level choose one of
 * eight branches, and a leaf at the tree's depth sums what reaches it.  Whenever an insertion
 * leaves more leaves than the limit, the deepest, most recently made inner node is folded
 * into a leaf, so the tree stays bounded however long the stream.  The palette lists the
 * leaves' means in tree order; for fewer than 16 wanted colours the tree still keeps 16
 * leaves and neighbouring leaves are merged, weighted by their pixel counts.
 *
 * The quantiser knows nothing about images: it works on four bytes a colour.  Nodes come
 * from the heap layer, so its failure injection reaches them.
 */
#ifndef ZELRAST_COMMANDS_QUANTIZER_H
#define ZELRAST_COMMANDS_QUANTIZER_H

#include <cstdint>

// A palette entry as the quantiser writes it and the nearest-colour search reads it.
struct PaletteEntry {
    uint8_t blue, green, red, alpha;
    bool operator==(const PaletteEntry&) const = default;
};
static_assert(sizeof(PaletteEntry) == 4, "palettes are arrays of 4-byte entries");

// The integer thrown when a node cannot be allocated.
inline constexpr int kQuantizerOutOfMemory = 14;

// The sums are 64 bits wide: a leaf of an A0 scan's background sees far more than the
// 2^32 / 255 pixels that would overflow 32-bit sums.
struct QuantNode {
    int32_t isLeaf;
    uint64_t pixelCount;
    uint64_t redSum, greenSum, blueSum, alphaSum;
    QuantNode* children[8];
    QuantNode* next; // next inner node of the same level's reducible list
};

class CQuantizer {
  public:
    static constexpr uint32_t kMaxDepth = 8;
    static constexpr uint32_t kMinBuildColors = 16;

    // wanted: the palette size asked for; colourBits: the tree depth, at most 8.
    CQuantizer(uint32_t wanted, uint32_t colourBits);
    virtual ~CQuantizer();
    CQuantizer(const CQuantizer&) = delete;
    CQuantizer& operator=(const CQuantizer&) = delete;

    // Adds one colour; afterwards the tree has at most maxColors leaves.  Throws the integer
    // 14 when a node cannot be allocated, the tree then exactly as it was before the call.
    void InsertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    // Writes the palette into out, which has room for max(wanted, 16) entries: the leaves'
    // means in tree order, or for fewer than 16 wanted colours and more leaves than wanted,
    // exactly `wanted` merged groups.  Answers the number of entries written; an empty tree
    // writes nothing.
    uint32_t BuildPalette(PaletteEntry* out) const;

    // Depth first from the node, branches in order 0..7: each leaf writes its integer means
    // to entries[index] (and its pixel count to counts[index] when counts is not null) and
    // advances index.
    static void CollectLeaves(const QuantNode* node, PaletteEntry* entries, uint32_t& index,
                              uint64_t* counts);

    const QuantNode* Tree() const { return tree; }
    uint32_t LeafCount() const { return leafCount; }
    uint32_t MaxColors() const { return maxColors; }
    uint32_t OutputMaxColors() const { return outputMaxColors; }
    uint32_t ColorBits() const { return colorBits; }

  private:
    // A zero-filled node from the heap layer; throws 14 when it cannot be had.
    static QuantNode* NewNode();
    // Makes a fresh node of the level a leaf (at the tree's depth, counted) or an inner node
    // at the head of its level's reducible list.
    QuantNode* LinkNode(QuantNode* node, uint32_t level);
    // Folds the head of the deepest non-empty reducible list into a leaf; false when no
    // inner node is left.
    bool MergeDeepestNode();
    // Children first, then the node; the pointer is left null.
    static void FreeTree(QuantNode*& node);

    QuantNode* tree = nullptr;
    uint32_t leafCount = 0;
    QuantNode* reducible[kMaxDepth + 1] = {};
    uint32_t maxColors;
    uint32_t outputMaxColors;
    uint32_t colorBits;
};

#endif
