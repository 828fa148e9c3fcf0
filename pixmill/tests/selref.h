/*
 * selref.h - flat-bitmap references for the selection tests: 8-connected flood fill and
 * connected components inside a window, pixel by pixel, knowing nothing of runs or tiles.
 */
#ifndef ZELRAST_PIXMILL_TESTS_SELREF_H
#define ZELRAST_PIXMILL_TESTS_SELREF_H

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "refmodel.h"
#include "rastselect.h"

namespace selref {

using refmodel::Bitmap;

/* An inclusive window. */
struct Win {
    int x0, y0, x1, y1;
    bool has(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

/* The window held inside a bitmap of the given size; x0 > x1 or y0 > y1 when empty. */
inline Win clipTo(Win w, int rows, int columns) {
    return {std::max(w.x0, 0), std::max(w.y0, 0), std::min(w.x1, columns - 1),
            std::min(w.y1, rows - 1)};
}

/* The pixels of the colour 8-connected to (x, y) inside the window and not yet in seen,
 * which receives them. */
inline std::vector<std::pair<int, int>> floodUnseen(const Bitmap& b, Win w, int colour, int x,
                                                    int y, Bitmap& seen) {
    std::vector<std::pair<int, int>> out;
    w = clipTo(w, b.rows, b.columns);
    if (!w.has(x, y) || b.get(x, y) != colour || seen.get(x, y)) return out;
    std::vector<std::pair<int, int>> stack{{x, y}};
    seen.set(x, y, 1);
    while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        out.push_back({px, py});
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int nx = px + dx, ny = py + dy;
                if (!w.has(nx, ny) || seen.get(nx, ny) || b.get(nx, ny) != colour) continue;
                seen.set(nx, ny, 1);
                stack.push_back({nx, ny});
            }
    }
    return out;
}

/* The pixels of the colour 8-connected to (x, y) inside the window (none when (x, y) is
 * outside it or of the other colour). */
inline std::vector<std::pair<int, int>> flood(const Bitmap& b, Win w, int colour, int x, int y) {
    Bitmap seen(b.rows, b.columns);
    return floodUnseen(b, w, colour, x, y, seen);
}

/* One connected object: its inclusive box and its pixels. */
struct Component {
    int xmin, xmax, ymin, ymax;
    std::vector<std::pair<int, int>> pixels;
};

/* Every 8-connected object of the colour inside the window. */
inline std::vector<Component> components(const Bitmap& b, Win w, int colour) {
    std::vector<Component> out;
    w = clipTo(w, b.rows, b.columns);
    Bitmap taken(b.rows, b.columns);
    for (int y = w.y0; y <= w.y1; y++)
        for (int x = w.x0; x <= w.x1; x++) {
            if (taken.get(x, y) || b.get(x, y) != colour) continue;
            Component c{x, x, y, y, floodUnseen(b, w, colour, x, y, taken)};
            for (auto [px, py] : c.pixels) {
                c.xmin = std::min(c.xmin, px);
                c.xmax = std::max(c.xmax, px);
                c.ymin = std::min(c.ymin, py);
                c.ymax = std::max(c.ymax, py);
            }
            out.push_back(std::move(c));
        }
    return out;
}

/* A picture written as rows of '#' (black) and '.' (white). */
inline Bitmap art(std::initializer_list<const char*> rows) {
    const int h = int(rows.size()), w = int(std::strlen(*rows.begin()));
    Bitmap b(h, w);
    int y = 0;
    for (const char* r : rows) {
        for (int x = 0; x < w; x++)
            b.set(x, y, r[x] == '#');
        y++;
    }
    return b;
}

inline int randomIn(std::mt19937& rng, int lo, int hi) {
    return lo + int(rng() % uint32_t(hi - lo + 1));
}

/* A window inside the picture, a third of the time the whole of it. */
inline Win randomWindow(std::mt19937& rng, int rows, int columns) {
    if (rng() % 3 == 0) return {0, 0, columns - 1, rows - 1};
    int x0 = randomIn(rng, 0, columns - 1), x1 = randomIn(rng, 0, columns - 1);
    int y0 = randomIn(rng, 0, rows - 1), y1 = randomIn(rng, 0, rows - 1);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

inline PixelWindow pixelWindow(Win w) {
    return PixelWindow{w.x0, w.y0, w.x1, w.y1};
}

} // namespace selref

#endif
