/* Thinning a dark copy's glyph: a pixel peeled from each end of every run of ink, strokes at
 * their thinnest kept, the mask's edges and empty masks. */
#include "../source/ocrswollen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/* A mask drawn as rows of '#' (ink) and '.', and back. */
std::vector<uint8_t> maskOf(const std::vector<std::string>& rows) {
    std::vector<uint8_t> m;
    for (const std::string& r : rows)
        for (char ch : r)
            m.push_back(ch == '#');
    return m;
}

std::vector<std::string> rowsOf(const std::vector<uint8_t>& m, size_t w) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < m.size(); i += w) {
        std::string r;
        for (size_t x = 0; x < w; x++)
            r += m[i + x] ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

TEST(ThinGlyph, PeelsRunEndsAndKeepsThinStrokes) {
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
        bool peeled;
    };
    const Case cases[] = {
        {"a swollen stem loses a pixel on each side and at each end",
         {"####", "####", "####", "####", "####"},
         {"....", ".##.", ".##.", ".##.", "...."},
         true},
        // the counter a swelling nearly closed opens again: the walls' runs lose their ends
        {"a ring whose counter nearly filled",
         {"#######", "#######", "###.###", "#######", "#######"},
         {"...#...", ".#####.", ".#...#.", ".#####.", "...#..."},
         true},
        {"a stroke two pixels wide keeps its width and only its ends",
         {"##", "##", "##", "##"},
         {"..", "##", "##", ".."},
         true},
        {"a hairline diagonal is left whole",
         {"#...", ".#..", "..#.", "...#"},
         {"#...", ".#..", "..#.", "...#"},
         false},
        {"a stem on the mask's last column and row",
         {"...###", "...###", "...###"},
         {"......", "....#.", "......"},
         true},
    };
    for (const Case& c : cases) {
        const size_t w = c.in[0].size();
        const std::vector<uint8_t> in = maskOf(c.in);
        std::vector<uint8_t> out(in.size(), 7);
        EXPECT_EQ(ocrThinGlyph(in.data(), int32_t(w), int32_t(c.in.size()), out.data()), c.peeled)
            << c.name;
        EXPECT_EQ(rowsOf(out, w), c.out) << c.name;
    }
}

TEST(ThinGlyph, EmptyMaskPeelsNothing) {
    uint8_t out[1] = {9};
    EXPECT_FALSE(ocrThinGlyph(nullptr, 0, 5, out));
    EXPECT_FALSE(ocrThinGlyph(nullptr, 5, 0, out));
    EXPECT_EQ(out[0], 9);
}

} // namespace
