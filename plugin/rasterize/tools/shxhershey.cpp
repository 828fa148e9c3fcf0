/*
 * shxhershey.cpp - Hershey stroke fonts as shape fonts (shxhershey.h).
 *
 * A ".jhf" record is a five-character number, a three-character count of pairs, then that
 * many pairs of letters (a record may run on over lines): each letter is a coordinate as its
 * distance from 'R', the first pair the left and right bounds, the pair " R" a pen lift.  A
 * glyph becomes a shape of moves (command 9 runs, a pen lift between strokes) in the font's
 * own units; no coordinate is scaled or rounded, so the shapes draw the glyphs exactly.
 */
#include "shxhershey.h"

#include "rasterize/shxformat.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The Roman sets: the baseline lies at y 9, capitals reach y -12, descenders y 16.
constexpr int kTextBaseline = 9;
constexpr int kTextAbove = 21;
constexpr int kTextBelow = 7;
// The first character a text font's glyphs stand for, and the version-1.0 sign numbers.
constexpr int kFirstCharacter = 32;
constexpr int kDegreeShape = 127, kPlusMinusShape = 128, kDiameterShape = 129;
constexpr int kLineFeedShape = 10;

bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

// Skips line ends inside the text; false at its end.
bool nextLetter(const std::string& text, size_t& at, char& letter) {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r'))
        ++at;
    if (at >= text.size()) return false;
    letter = text[at++];
    return true;
}

// A shape's moves from the pen's position to (x, y) in pieces of at most 127 units a step.
void moveTo(std::vector<uint8_t>& out, int& penX, int& penY, int x, int y) {
    while (penX != x || penY != y) {
        const int dx = std::clamp(x - penX, -127, 127), dy = std::clamp(y - penY, -127, 127);
        out.push_back((uint8_t)(int8_t)dx);
        out.push_back((uint8_t)(int8_t)dy);
        penX += dx, penY += dy;
    }
}

// A run of moves (command 9, ended by 0,0) from the pen to every point in turn.
void movesRun(std::vector<uint8_t>& out, int& penX, int& penY,
              const std::vector<std::pair<int, int>>& points) {
    std::vector<uint8_t> run;
    for (const auto& [x, y] : points)
        moveTo(run, penX, penY, x, y);
    if (run.empty()) return;
    out.push_back(SHX_MOVES);
    out.insert(out.end(), run.begin(), run.end());
    out.push_back(0);
    out.push_back(0);
}

// The commands of one glyph with its origin at (left, baseline), y turned upwards.  A stroke
// of one point is a dot: the pen goes down where it is.
std::vector<uint8_t> glyphCommands(const HersheyGlyph& g, int baseline) {
    std::vector<uint8_t> out;
    int penX = 0, penY = 0;
    for (const auto& stroke : g.strokes) {
        if (stroke.empty()) continue;
        out.push_back(SHX_PEN_UP);
        const auto first = stroke.front();
        movesRun(out, penX, penY, {{first.first - g.left, baseline - first.second}});
        out.push_back(SHX_PEN_DOWN);
        std::vector<std::pair<int, int>> rest;
        for (size_t i = 1; i < stroke.size(); ++i)
            rest.push_back({stroke[i].first - g.left, baseline - stroke[i].second});
        movesRun(out, penX, penY, rest);
    }
    out.push_back(SHX_PEN_UP);
    movesRun(out, penX, penY, {{g.right - g.left, 0}});
    out.push_back(SHX_END);
    return out;
}

ShxSourceShape shape(int number, const std::string& name, std::vector<uint8_t> commands) {
    ShxSourceShape s;
    s.number = number;
    s.name = name;
    s.commands = std::move(commands);
    return s;
}

// A glyph of strokes given in the text font's coordinates (y down, baseline 9).
HersheyGlyph drawn(int left, int right, std::vector<std::vector<std::pair<int, int>>> strokes) {
    HersheyGlyph g;
    g.left = left, g.right = right;
    g.strokes = std::move(strokes);
    return g;
}

// The circle of 16 points about (cx, cy) that the Roman sets draw their small rings with.
std::vector<std::pair<int, int>> ring(int cx, int cy, int r) {
    static constexpr int kUnit[17][2] = {{0, -4}, {-2, -4}, {-3, -3}, {-4, -2}, {-4, 0}, {-4, 2},
                                         {-3, 3}, {-2, 4},  {0, 4},   {2, 4},   {3, 3},  {4, 2},
                                         {4, 0},  {4, -2},  {3, -3},  {2, -4},  {0, -4}};
    std::vector<std::pair<int, int>> points;
    for (const auto& p : kUnit)
        points.push_back({cx + p[0] * r / 4, cy + p[1] * r / 4});
    return points;
}

// A glyph of one closed stroke, no wider than 10 units, wholly above the middle of the line.
bool isHighRing(const HersheyGlyph& g) {
    if (g.strokes.size() != 1 || g.strokes[0].size() < 4) return false;
    const auto& s = g.strokes[0];
    int low = 0, high = 0;
    for (const auto& p : s) {
        if (p.second >= 0) return false;
        low = std::min(low, p.first), high = std::max(high, p.first);
    }
    return s.front() == s.back() && high - low <= 10;
}

// Where the Hershey Cyrillic set keeps the letters U+0410 to U+044F: the character whose
// place each one takes.  Yo (U+0401, U+0451) is drawn as Ie, which the set has alone.
constexpr char kCyrillicPlaces[] = "ABVGD[HZIEKLMNOPRSTYFX`JQW]$_CU^"
                                   "abvgd{hzieklmnoprstyfx%jqw|&~cu}";
static_assert(sizeof kCyrillicPlaces == 64 + 1);
constexpr int kCyrillicFirst = 0x0410, kCyrillicYo = 0x0401, kCyrillicSmallYo = 0x0451;

void addCyrillic(const std::vector<HersheyGlyph>& set, ShxSourceFont& font) {
    auto glyphAt = [&](char place) -> const HersheyGlyph* {
        const size_t i = (size_t)(place - kFirstCharacter);
        return i < set.size() ? &set[i] : nullptr;
    };
    auto add = [&](int number, char place) {
        if (const HersheyGlyph* g = glyphAt(place))
            font.shapes.push_back(shape(number, "", glyphCommands(*g, kTextBaseline)));
    };
    add(kCyrillicYo, '[');
    for (int i = 0; i < 64; ++i)
        add(kCyrillicFirst + i, kCyrillicPlaces[i]);
    add(kCyrillicSmallYo, '{');
}

// ---- Latin-1 --------------------------------------------------------------------------------

// The marks put on the letters of code page 1252 and Latin-1 (U+00C0 to U+00FF).
enum Mark {
    kNoMark,
    kGrave,
    kAcute,
    kCircumflex,
    kTilde,
    kDiaeresis,
    kRing,
    kCedilla,
    kSlash,
    kBar
};

// One letter made of a base character and a mark; base 0: two letters side by side (first
// and second), as "AE" stands for the ligature where the set has none.
struct Composed {
    int number;
    char base;
    Mark mark;
    char second;
};
constexpr Composed kLatin1[] = {
    {0xC0, 'A', kGrave, 0},     {0xC1, 'A', kAcute, 0},      {0xC2, 'A', kCircumflex, 0},
    {0xC3, 'A', kTilde, 0},     {0xC4, 'A', kDiaeresis, 0},  {0xC5, 'A', kRing, 0},
    {0xC6, 'A', kNoMark, 'E'},  {0xC7, 'C', kCedilla, 0},    {0xC8, 'E', kGrave, 0},
    {0xC9, 'E', kAcute, 0},     {0xCA, 'E', kCircumflex, 0}, {0xCB, 'E', kDiaeresis, 0},
    {0xCC, 'I', kGrave, 0},     {0xCD, 'I', kAcute, 0},      {0xCE, 'I', kCircumflex, 0},
    {0xCF, 'I', kDiaeresis, 0}, {0xD0, 'D', kBar, 0},        {0xD1, 'N', kTilde, 0},
    {0xD2, 'O', kGrave, 0},     {0xD3, 'O', kAcute, 0},      {0xD4, 'O', kCircumflex, 0},
    {0xD5, 'O', kTilde, 0},     {0xD6, 'O', kDiaeresis, 0},  {0xD8, 'O', kSlash, 0},
    {0xD9, 'U', kGrave, 0},     {0xDA, 'U', kAcute, 0},      {0xDB, 'U', kCircumflex, 0},
    {0xDC, 'U', kDiaeresis, 0}, {0xDD, 'Y', kAcute, 0},      {0xDF, 's', kNoMark, 's'},
    {0xE0, 'a', kGrave, 0},     {0xE1, 'a', kAcute, 0},      {0xE2, 'a', kCircumflex, 0},
    {0xE3, 'a', kTilde, 0},     {0xE4, 'a', kDiaeresis, 0},  {0xE5, 'a', kRing, 0},
    {0xE6, 'a', kNoMark, 'e'},  {0xE7, 'c', kCedilla, 0},    {0xE8, 'e', kGrave, 0},
    {0xE9, 'e', kAcute, 0},     {0xEA, 'e', kCircumflex, 0}, {0xEB, 'e', kDiaeresis, 0},
    {0xEC, 'i', kGrave, 0},     {0xED, 'i', kAcute, 0},      {0xEE, 'i', kCircumflex, 0},
    {0xEF, 'i', kDiaeresis, 0}, {0xF1, 'n', kTilde, 0},      {0xF2, 'o', kGrave, 0},
    {0xF3, 'o', kAcute, 0},     {0xF4, 'o', kCircumflex, 0}, {0xF5, 'o', kTilde, 0},
    {0xF6, 'o', kDiaeresis, 0}, {0xF8, 'o', kSlash, 0},      {0xF9, 'u', kGrave, 0},
    {0xFA, 'u', kAcute, 0},     {0xFB, 'u', kCircumflex, 0}, {0xFC, 'u', kDiaeresis, 0},
    {0xFD, 'y', kAcute, 0},     {0xFF, 'y', kDiaeresis, 0},
};
// All but thorn and eth (made by thornAndEth) and the signs times and divide.
static_assert(sizeof kLatin1 / sizeof kLatin1[0] == 64 - 5);

using Stroke = std::vector<std::pair<int, int>>;

// The small closed loop the Roman sets draw their dots with, about (x, y).
Stroke dot(int x, int y) {
    return {{x, y - 1}, {x - 1, y}, {x, y + 1}, {x + 1, y}, {x, y - 1}};
}

// The ink's extent of a glyph: left, top, right, bottom (y down).
std::array<int, 4> inkBox(const HersheyGlyph& g) {
    std::array<int, 4> box{0, 0, 0, 0};
    bool any = false;
    for (const Stroke& stroke : g.strokes)
        for (const auto& [x, y] : stroke) {
            if (!any) box = {x, y, x, y};
            any = true;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                   std::max(box[3], y)};
        }
    return box;
}

// The strokes of a mark over (or under, or through) a letter whose ink is `box`; the marks
// above stand two units over the letter's top.
std::vector<Stroke> markStrokes(Mark mark, const std::array<int, 4>& box, int baseline) {
    const int cx = (box[0] + box[2]) / 2, b = box[1] - 2; // b: the foot of a mark above
    switch (mark) {
    case kGrave:
        return {{{cx - 2, b - 4}, {cx + 1, b}}};
    case kAcute:
        return {{{cx + 2, b - 4}, {cx - 1, b}}};
    case kCircumflex:
        return {{{cx - 3, b}, {cx, b - 3}, {cx + 3, b}}};
    case kTilde:
        return {{{cx - 4, b - 1},
                 {cx - 3, b - 2},
                 {cx - 1, b - 2},
                 {cx + 1, b - 1},
                 {cx + 3, b - 1},
                 {cx + 4, b - 2}}};
    case kDiaeresis:
        return {dot(cx - 3, b - 1), dot(cx + 3, b - 1)};
    case kRing:
        return {ring(cx, b - 2, 2)};
    case kCedilla:
        return {{{cx, baseline},
                 {cx, baseline + 2},
                 {cx + 2, baseline + 3},
                 {cx + 2, baseline + 4},
                 {cx, baseline + 5},
                 {cx - 2, baseline + 5}}};
    case kSlash:
        return {{{box[0] - 1, box[3] + 1}, {box[2] + 1, box[1] - 1}}};
    case kBar: { // across the stem of a D at half its height
        const int y = (box[1] + box[3]) / 2;
        return {{{box[0] - 3, y}, {box[0] + 4, y}}};
    }
    default:
        return {};
    }
}

// A stroke's extent: left, top, right, bottom (y down).
std::array<int, 4> strokeBox(const Stroke& stroke) {
    HersheyGlyph g;
    g.strokes = {stroke};
    return inkBox(g);
}

// Thorn and eth, which the sets do not have, made of their own letters: the capital thorn is
// the P with its bowl brought down by a quarter of the capitals' height (what reaches the
// baseline, the stem and its foot, stays), the small one the b with its stem carried down to
// the p's descender (with the p's foot serifs), the eth the o with a back rising from its
// right side to the top of the l, crossed near the top.  A set whose letters have no such
// parts (script sets) gets none of them rather than a wrong letter.
void addThornAndEth(const HersheyGlyph* capitalP, const HersheyGlyph* b, const HersheyGlyph* p,
                    const HersheyGlyph* o, const HersheyGlyph* l,
                    const std::function<void(int, const HersheyGlyph&)>& add) {
    if (capitalP) {
        HersheyGlyph g = *capitalP;
        const std::array<int, 4> box = inkBox(g);
        const int drop = (box[3] - box[1]) / 4;
        bool moved = false;
        for (Stroke& stroke : g.strokes)
            if (!stroke.empty() && strokeBox(stroke)[3] < box[3]) {
                for (auto& point : stroke)
                    point.second += drop;
                moved = true;
            }
        if (moved) add(0xDE, g);
    }
    if (b && p) {
        HersheyGlyph g = *b;
        const std::array<int, 4> box = inkBox(g);
        const int descender = inkBox(*p)[3];
        bool stem = false;
        for (Stroke& stroke : g.strokes) {
            const std::array<int, 4> sb = strokeBox(stroke);
            if (stroke.empty() || sb[2] - sb[0] > 2 || sb[1] > box[1] + 1 || sb[3] < box[3] - 1)
                continue;
            for (auto& point : stroke)
                if (point.second == sb[3]) point.second = descender;
            stem = true;
        }
        for (const Stroke& stroke : p->strokes) // the feet of the p's stem
            if (!stroke.empty() && strokeBox(stroke)[1] > box[3]) g.strokes.push_back(stroke);
        if (stem) add(0xFE, g);
    }
    if (o && l) {
        HersheyGlyph g = *o;
        const std::array<int, 4> box = inkBox(g);
        const int top = inkBox(*l)[1], w = box[2] - box[0], cx = (box[0] + box[2]) / 2;
        if (top < box[1] - 2) {
            g.strokes.push_back({{box[2], (box[1] + box[3]) / 2},
                                 {box[2] - w / 8, box[1]},
                                 {cx + w / 8, (box[1] + top) / 2},
                                 {cx - w / 4, top}});
            g.strokes.push_back({{cx - w / 4, box[1] - 1}, {cx + w / 4, top + 2}});
            add(0xF0, g);
        }
    }
}

// The letters of code page 1252's upper half made of the set's own letters and marks, the
// signs at their character numbers (degree, plus/minus, multiplication, division, middle dot)
// and the diameter sign at U+2205 and U+2300.  A letter of the set that is missing leaves
// the composed ones on it out (thorn and eth too).
void addLatin1(const std::vector<HersheyGlyph>& glyphs, const HersheyGlyph& degree,
               const HersheyGlyph& plusMinus, const HersheyGlyph& diameter, ShxSourceFont& font) {
    auto glyphOf = [&](char c) -> const HersheyGlyph* {
        const size_t i = (size_t)(c - kFirstCharacter);
        return c >= kFirstCharacter && i < glyphs.size() && i < 95 ? &glyphs[i] : nullptr;
    };
    auto add = [&](int number, const HersheyGlyph& g) {
        font.shapes.push_back(shape(number, "", glyphCommands(g, kTextBaseline)));
    };
    // Below the x-height lies only what a small letter has below its dot.
    const HersheyGlyph* x = glyphOf('x');
    const int xTop = x ? inkBox(*x)[1] : kTextBaseline - 14;
    for (const Composed& c : kLatin1) {
        const HersheyGlyph* base = glyphOf(c.base);
        if (!base) continue;
        HersheyGlyph g = *base;
        if (c.second) {
            const HersheyGlyph* second = glyphOf(c.second);
            if (!second) continue;
            const int shift = g.right - second->left;
            for (Stroke stroke : second->strokes) {
                for (auto& p : stroke)
                    p.first += shift;
                g.strokes.push_back(stroke);
            }
            g.right = second->right + shift;
        } else {
            if (c.base == 'i') // the dotless i carries the mark
                std::erase_if(g.strokes, [&](const Stroke& s) {
                    return !s.empty() && std::all_of(s.begin(), s.end(), [&](const auto& p) {
                        return p.second < xTop;
                    });
                });
            for (Stroke& stroke : markStrokes(c.mark, inkBox(g), kTextBaseline))
                g.strokes.push_back(std::move(stroke));
        }
        add(c.number, g);
    }
    addThornAndEth(glyphOf('P'), glyphOf('b'), glyphOf('p'), glyphOf('o'), glyphOf('l'), add);
    add(0xB0, degree);
    add(0xB1, plusMinus);
    add(0xB7, drawn(-5, 5, {dot(0, -2)}));
    add(0xD7, drawn(-9, 9, {{{-6, -8}, {6, 4}}, {{6, -8}, {-6, 4}}}));
    add(0xF7, drawn(-13, 13, {{{-9, -2}, {9, -2}}, dot(0, -8), dot(0, 4)}));
    add(0x2205, diameter);
    add(0x2300, diameter);
}

} // namespace

bool parseHersheyGlyphs(const std::string& text, const std::string& sourceName,
                        std::vector<HersheyGlyph>& glyphs, std::string& error) {
    glyphs.clear();
    size_t at = 0;
    for (int record = 1;; ++record) {
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r'))
            ++at;
        if (at >= text.size()) return true;
        const std::string where = sourceName + ":" + std::to_string(record) + ": ";
        if (at + 8 > text.size()) return fail(error, where + "record cut short");
        int pairs = 0;
        for (size_t k = 5; k < 8; ++k) {
            const char c = text[at + k];
            if (c == ' ') continue;
            if (c < '0' || c > '9') return fail(error, where + "bad count of pairs");
            pairs = pairs * 10 + (c - '0');
        }
        at += 8;
        if (pairs < 1) return fail(error, where + "no bounds");
        HersheyGlyph g;
        g.strokes.emplace_back();
        for (int i = 0; i < pairs; ++i) {
            char a = 0, b = 0;
            if (!nextLetter(text, at, a) || !nextLetter(text, at, b))
                return fail(error, where + "record cut short");
            if (a == ' ' && b == 'R') {
                g.strokes.emplace_back();
                continue;
            }
            if (a < ' ' || a > '~' || b < ' ' || b > '~')
                return fail(error, where + "coordinate outside the letters");
            if (i == 0)
                g.left = a - 'R', g.right = b - 'R';
            else
                g.strokes.back().push_back({a - 'R', b - 'R'});
        }
        glyphs.push_back(std::move(g));
    }
}

bool hersheyTextFont(const std::vector<HersheyGlyph>& glyphs,
                     const std::vector<HersheyGlyph>* cyrillic, const std::string& name,
                     ShxSourceFont& font, std::string& error) {
    font = ShxSourceFont();
    font.kind = SHX_KIND_SHAPES;
    font.version = "1.0";
    font.shapes.push_back(shape(0, name, {(uint8_t)kTextAbove, (uint8_t)kTextBelow, 0, SHX_END}));
    font.shapes.push_back(
        shape(kLineFeedShape, "lf",
              {SHX_PEN_UP, SHX_MOVE, 0, (uint8_t)(int8_t) - (kTextAbove + 13), SHX_END}));
    const size_t characters = std::min<size_t>(glyphs.size(), kDegreeShape - kFirstCharacter);
    for (size_t i = 0; i < characters; ++i)
        font.shapes.push_back(
            shape(kFirstCharacter + (int)i, "", glyphCommands(glyphs[i], kTextBaseline)));
    // Most sets' 96th glyph (code 127) is a small ring high on the line, their degree sign;
    // the others get one drawn.
    const bool setHasRing = glyphs.size() > characters && isHighRing(glyphs[characters]);
    const HersheyGlyph degree = setHasRing ? glyphs[characters] : drawn(-7, 7, {ring(0, -8, 4)});
    const HersheyGlyph plusMinus =
        drawn(-13, 13, {{{0, -9}, {0, 5}}, {{-9, -2}, {9, -2}}, {{-9, 9}, {9, 9}}});
    // A ring on the middle of the capitals, crossed from the lower left.
    const HersheyGlyph diameter = drawn(-12, 12, {ring(0, -2, 8), {{-9, 8}, {9, -12}}});
    font.shapes.push_back(shape(kDegreeShape, "degree", glyphCommands(degree, kTextBaseline)));
    font.shapes.push_back(
        shape(kPlusMinusShape, "plusminus", glyphCommands(plusMinus, kTextBaseline)));
    font.shapes.push_back(
        shape(kDiameterShape, "diameter", glyphCommands(diameter, kTextBaseline)));
    addLatin1(glyphs, degree, plusMinus, diameter, font);
    if (cyrillic) addCyrillic(*cyrillic, font);
    std::stable_sort(
        font.shapes.begin(), font.shapes.end(),
        [](const ShxSourceShape& a, const ShxSourceShape& b) { return a.number < b.number; });
    for (const ShxSourceShape& s : font.shapes)
        if (s.commands.size() > 2000)
            return fail(error, "shape " + std::to_string(s.number) + " is too long");
    error.clear();
    return true;
}

bool hersheyBigfont(const std::vector<HersheyGlyph>& glyphs, const std::vector<int>& codes,
                    const std::vector<std::pair<int, int>>& ranges, const std::string& name,
                    ShxSourceFont& font, std::string& error) {
    font = ShxSourceFont();
    font.kind = SHX_KIND_BIGFONT;
    font.version = "1.0";
    font.ranges = ranges;
    // The whole glyph box stands on the baseline: its height is the text's height.
    int top = 0, bottom = 0;
    for (const HersheyGlyph& g : glyphs)
        for (const auto& stroke : g.strokes)
            for (const auto& p : stroke)
                top = std::min(top, p.second), bottom = std::max(bottom, p.second);
    const int above = bottom - top;
    if (above < 1 || above > 127) return fail(error, "the glyphs have no usable height");
    font.shapes.push_back(shape(0, name, {(uint8_t)above, 0, 0, SHX_END}));
    for (size_t i = 0; i < glyphs.size() && i < codes.size(); ++i) {
        if (codes[i] == 0) continue;
        if (codes[i] < 0x100 || codes[i] > 0xFFFF)
            return fail(error, "glyph " + std::to_string(i + 1) + " has no double-byte code");
        font.shapes.push_back(shape(codes[i], "", glyphCommands(glyphs[i], bottom)));
    }
    std::sort(font.shapes.begin() + 1, font.shapes.end(),
              [](const ShxSourceShape& a, const ShxSourceShape& b) { return a.number < b.number; });
    error.clear();
    return true;
}
