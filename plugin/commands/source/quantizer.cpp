/*
 * quantizer.cpp - the octree colour quantiser.
 *
 *   CQuantizer::InsertColor     add a colour, folding the tree back within its leaf limit
 *   CQuantizer::BuildPalette    the leaves' means, merged into fewer groups when asked
 *   CQuantizer::CollectLeaves   the leaves in tree order
 *
 * Level L of the tree branches on bit 7 - L of red, green and blue (red the high bit of the
 * branch index).  An insertion first takes every node the colour's path still lacks and only
 * then links them in, so a failed allocation leaves no half-built branch: such a branch would
 * later fold into a leaf of no pixels.
 */
#include "commands/quantizer.h"

#include "heap/privheap.h"

#include <algorithm>

namespace {

uint32_t quantBranch(uint8_t red, uint8_t green, uint8_t blue, uint32_t level) {
    uint32_t shift = 7 - level;
    return (((red >> shift) & 1u) << 2) | (((green >> shift) & 1u) << 1) | ((blue >> shift) & 1u);
}

} // namespace

CQuantizer::CQuantizer(uint32_t wanted, uint32_t colourBits)
    : maxColors(std::max(wanted, kMinBuildColors)), outputMaxColors(wanted),
      colorBits(std::min(colourBits, kMaxDepth)) {}

CQuantizer::~CQuantizer() {
    FreeTree(tree);
}

QuantNode* CQuantizer::NewNode() {
    auto* node = static_cast<QuantNode*>(memCalloc(sizeof(QuantNode)));
    if (!node) throw kQuantizerOutOfMemory;
    return node;
}

QuantNode* CQuantizer::LinkNode(QuantNode* node, uint32_t level) {
    node->isLeaf = level == colorBits;
    if (node->isLeaf) {
        leafCount++;
    } else {
        node->next = reducible[level];
        reducible[level] = node;
    }
    return node;
}

void CQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // Inner nodes live only above the tree's depth, so the walk stops at colorBits at most.
    QuantNode** slot = &tree;
    uint32_t level = 0;
    while (*slot && !(*slot)->isLeaf) {
        slot = &(*slot)->children[quantBranch(red, green, blue, level)];
        level++;
    }
    if (!*slot) {
        QuantNode* fresh[kMaxDepth + 1];
        uint32_t need = colorBits - level + 1, got = 0;
        try {
            for (; got < need; got++)
                fresh[got] = NewNode();
        } catch (int) {
            while (got)
                memFree(fresh[--got]);
            throw;
        }
        for (uint32_t i = 0; i < need; i++, level++) {
            *slot = LinkNode(fresh[i], level);
            if (level < colorBits) slot = &(*slot)->children[quantBranch(red, green, blue, level)];
        }
    }
    QuantNode* leaf = *slot;
    leaf->pixelCount++;
    leaf->redSum += red;
    leaf->greenSum += green;
    leaf->blueSum += blue;
    leaf->alphaSum += alpha;
    while (leafCount > maxColors && MergeDeepestNode()) {
    }
}

bool CQuantizer::MergeDeepestNode() {
    if (colorBits == 0) return false; // the root is the only leaf
    uint32_t level = colorBits - 1;
    while (level > 0 && !reducible[level])
        level--;
    QuantNode* node = reducible[level];
    if (!node) return false;
    reducible[level] = node->next;
    node->next = nullptr;

    uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    uint32_t children = 0;
    for (QuantNode*& child : node->children) {
        if (!child) continue;
        node->pixelCount += child->pixelCount;
        red += child->redSum;
        green += child->greenSum;
        blue += child->blueSum;
        alpha += child->alphaSum;
        FreeTree(child);
        children++;
    }
    node->isLeaf = 1;
    node->redSum = red;
    node->greenSum = green;
    node->blueSum = blue;
    node->alphaSum = alpha;
    leafCount = leafCount - children + 1;
    return true;
}

void CQuantizer::CollectLeaves(const QuantNode* node, PaletteEntry* entries, uint32_t& index,
                               uint64_t* counts) {
    if (!node) return;
    if (node->isLeaf) {
        // Every leaf has seen a pixel: nodes are linked only for a colour that reaches them.
        uint64_t n = node->pixelCount;
        entries[index] = PaletteEntry{
            static_cast<uint8_t>(node->blueSum / n), static_cast<uint8_t>(node->greenSum / n),
            static_cast<uint8_t>(node->redSum / n), static_cast<uint8_t>(node->alphaSum / n)};
        if (counts) counts[index] = n;
        index++;
        return;
    }
    for (const QuantNode* child : node->children)
        CollectLeaves(child, entries, index, counts);
}

uint32_t CQuantizer::BuildPalette(PaletteEntry* out) const {
    uint32_t leaves = 0;
    if (outputMaxColors >= kMinBuildColors) {
        CollectLeaves(tree, out, leaves, nullptr);
        return leaves;
    }
    PaletteEntry local[kMinBuildColors];
    uint64_t counts[kMinBuildColors];
    CollectLeaves(tree, local, leaves, counts);
    if (leaves <= outputMaxColors) {
        std::copy(local, local + leaves, out);
        return leaves;
    }
    // Groups of neighbouring leaves; each holds at least one, as leaves > outputMaxColors.
    for (uint32_t j = 0; j < outputMaxColors; j++) {
        uint32_t first = j * leaves / outputMaxColors, end = (j + 1) * leaves / outputMaxColors;
        uint64_t n = 0, red = 0, green = 0, blue = 0, alpha = 0;
        for (uint32_t i = first; i < end; i++) {
            n += counts[i];
            red += local[i].red * counts[i];
            green += local[i].green * counts[i];
            blue += local[i].blue * counts[i];
            alpha += local[i].alpha * counts[i];
        }
        out[j] = PaletteEntry{static_cast<uint8_t>(blue / n), static_cast<uint8_t>(green / n),
                              static_cast<uint8_t>(red / n), static_cast<uint8_t>(alpha / n)};
    }
    return outputMaxColors;
}

void CQuantizer::FreeTree(QuantNode*& node) {
    if (!node) return;
    for (QuantNode*& child : node->children)
        FreeTree(child);
    memFree(node);
    node = nullptr;
}
