/*
 * dashends.cpp - the short ends of dashed lines, kept beside the dashes they end.
 *
 *   keepDashEnds
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "despeckle.h"
#include "heap/workheap.h"
#include "marktab.h"
#include "pagesteps.h"
#include "reditsvc.h"
#include "rowclean.h"
#include "spread.h"
#include "textrow.h"
#include "tpxform.h"
#include "vrerror.h"
#include "vrpool.h"
#include "linemarks.h"
#include "dashpairs.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* An angle as its cosine and sine, so that the cone's bounds need no trigonometry. */
struct Turn {
    double c, s;
};

/* a lies before b: turned less far, the two within half a turn of each other */
bool before(const Turn& a, const Turn& b) {
    return a.c * b.s - a.s * b.c > 0;
}

/* Half of the angle from none to half a turn whose cosine C and sine S (S >= 0) are given,
 * each part from the formula that keeps its precision there. */
Turn halfOf(double C, double S) {
    if (C >= 0) {
        const double c = std::sqrt((1 + C) / 2);
        return {c, S / (2 * c)};
    }
    const double s = std::sqrt((1 - C) / 2);
    return {S / (2 * s), s};
}

/* The sine that goes with the cosine q, or the cosine with the sine q (|q| <= 1). */
double other(double q) {
    return std::sqrt(std::max((1 - q) * (1 + q), 0.0));
}

/* The directions in which a piece may pass dashAlong, folded into the first quadrant (the test
 * looks at |ux| and |uy| only) and held in one range of angles [lo, hi] round its box's
 * diagonal, with the most thickness it has along any of them.  Along the angle t the box
 * reaches L = w cos t + h sin t = D cos(t - d) (D its diagonal, d the diagonal's angle) and
 * the stroke is T = mass / L thick.  A dash has L >= 2T, so L >= sqrt(2 mass) and T <= sqrt(mass
 * / 2); its box tests, w <= L cos t + T + 2 and h <= L sin t + T + 2, read D cos(2t - d) >= w -
 * 2(T + 2) and D sin(d - 2t) <= 2(T + 2) - h.  Each bound is one range of t; with T at its most
 * over the range (L is least at an end of it) the range narrows again.  A hair wider than the
 * tests, so that rounding cannot lose a direction; false when there is none. */
bool dashCone(const Piece& p, DashCone* cone) {
    const double w = p.w, h = p.h, mass = std::max(p.mass, 0);
    const double diagonal = std::sqrt(w * w + h * h);
    const double cd = w / diagonal, sd = h / diagonal; /* the diagonal's angle d */
    const double leastLength = std::sqrt(2 * mass) * (1 - 1e-9);
    if (leastLength > diagonal) return false;
    /* Each bound a candidate in turn: lo the most turned of those above none, hi the least
     * turned of those below a quarter turn.  A candidate on the wrong side of its end is
     * passed over (it could only hold the bound where it is). */
    const Turn none{1, 0}, quarter{0, 1};
    Turn lo = none, hi = quarter;
    auto raiseLo = [&](const Turn& t) {
        if (before(lo, t)) lo = t;
    };
    auto lowerHi = [&](const Turn& t) {
        if (before(t, hi)) hi = t;
    };
    {
        /* d less and more the angle whose cosine is leastLength / diagonal */
        const double r = leastLength / diagonal, sr = other(r);
        const double loS = sd * r - cd * sr, hiC = cd * r - sd * sr;
        if (loS > 0) raiseLo({cd * r + sd * sr, loS});
        if (hiC > 0) lowerHi({hiC, sd * r + cd * sr});
    }
    /* lo past hi by no more than rounding may leave: the cone stays, a hair wide */
    auto crossed = [&]() { return lo.c * hi.s - lo.s * hi.c < -1e-9; };
    double thick = std::sqrt(mass / 2) * (1 + 1e-9);
    for (int32_t pass = 0; pass < 3 && !crossed(); pass++) {
        double k = 2 * (thick + 2) + 1e-6;
        double q2 = (w - k) / diagonal, q3 = (k - h) / diagonal;
        if (q2 > 1 || q3 < -1) return false;
        if (q2 > -1) {
            /* (d -+ a) / 2, a the angle whose cosine is q2 */
            const double s2 = other(q2);
            const double loC = cd * q2 + sd * s2, loS = sd * q2 - cd * s2;
            if (loS > 0) raiseLo(halfOf(loC, loS));
            const double hiC = cd * q2 - sd * s2, hiS = sd * q2 + cd * s2;
            if (hiS >= 0) lowerHi(halfOf(hiC, hiS));
        }
        if (q3 < 1) {
            /* (d - a) / 2 and (d + half a turn + a) / 2, a the angle whose sine is q3 */
            const double c3 = other(q3);
            const double loC = cd * c3 + sd * q3, loS = sd * c3 - cd * q3;
            if (loS > 0 || loC < 0) raiseLo(halfOf(loC, std::max(loS, 0.0)));
            const double hiC = sd * q3 - cd * c3, hiS = -(sd * c3 + cd * q3);
            if (hiS >= 0 && hiC <= 0) lowerHi(halfOf(hiC, hiS));
        }
        if (crossed()) return false;
        double least = std::min(w * lo.c + h * lo.s, w * hi.c + h * hi.s);
        if (least <= 0) break;
        const double thinner = std::min(thick, mass / least * (1 + 1e-9));
        if (thinner == thick) break; /* another pass would find the same */
        thick = thinner;
    }
    if (crossed()) return false;
    /* a hair wider, so that rounding cannot lose a direction (far more than the rounding of
     * either way of working the bounds out); the axes themselves exactly, as a direction along
     * one has no other component */
    static const double hairC = std::cos(2e-7), hairS = std::sin(2e-7);
    Turn loWide{lo.c * hairC + lo.s * hairS, lo.s * hairC - lo.c * hairS};
    Turn hiWide{hi.c * hairC - hi.s * hairS, hi.s * hairC + hi.c * hairS};
    if (!(loWide.s > 0)) loWide = none;
    if (!(hiWide.c > 0)) hiWide = quarter;
    *cone = {loWide.c, loWide.s, hiWide.c, hiWide.s, thick * (1 + 1e-12)};
    return true;
}

/* dashCone remembered by measures: the glyphs of a page's text repeat their width, height and
 * mass many times over, and the cone hangs on nothing else.  One entry a slot, the last asked
 * holding it. */
class DashCones {
  public:
    bool of(const Piece& p, DashCone* cone) {
        const uint32_t key = (uint32_t(p.w) * 73856093u) ^ (uint32_t(p.h) * 19349663u) ^
                             (uint32_t(p.mass) * 83492791u);
        Slot& s = slots[(key ^ (key >> 15)) & (slotCount - 1)];
        if (!(s.w == p.w && s.h == p.h && s.mass == p.mass)) {
            s.w = p.w, s.h = p.h, s.mass = p.mass;
            s.some = dashCone(p, &s.cone);
        }
        *cone = s.cone;
        return s.some;
    }

  private:
    static constexpr uint32_t slotCount = 1024;
    struct Slot {
        int32_t w = -1, h = -1, mass = -1;
        bool some = false;
        DashCone cone{};
    };
    std::vector<Slot> slots = std::vector<Slot>(slotCount);
};

/* The diagonal of a box, std::hypot of its sides, remembered for the small boxes: a page of
 * text asks it for thousands of glyphs of a few hundred sizes, and the call was a good part of
 * the rule's work there.  Only the call gives its answer (a root of the sum of squares differs
 * from it in the last place for some sides), so each is asked of it once. */
class Diagonals {
  public:
    double of(int32_t w, int32_t h) {
        if (uint32_t(w) >= side || uint32_t(h) >= side) return std::hypot(w, h);
        double& d = known[size_t(h) * side + size_t(w)];
        if (d == 0) d = std::hypot(w, h); /* never 0 again: a piece is a pixel at least */
        return d;
    }

  private:
    static constexpr uint32_t side = 64;
    std::vector<double> known = std::vector<double>(side * side, 0.0); /* 0: not yet asked */
};

/* Whether the point (x, y) off a piece lies within r of a ray from it in a direction of its
 * cone, folded as the cone is (the fold moves no point further from the cone's rays). */
bool nearCone(const DashCone& c, double x, double y, double r) {
    x = std::fabs(x), y = std::fabs(y);
    return (c.loX * y - c.loY * x >= -r) & (x * c.hiY - y * c.hiX >= -r);
}

/* The whole numbers a side may measure to be alike with a side of b pixels (b >= 0), as
 * measuresAlike has it: 5 (a - b) <= 5 + a above b, 5 (b - a) <= 5 + b below, so a from
 * (4 b - 5) / 5 up to (5 b + 5) / 4, rounded inwards.  One subtraction and one comparison a
 * piece, for the walks that look at many. */
struct AlikeSides {
    int64_t least;
    uint64_t range;
    explicit AlikeSides(int32_t b) {
        const int64_t low = 4 * int64_t{b} - 5, most = (5 * int64_t{b} + 5) / 4;
        least = low >= 0 ? (low + 4) / 5 : -(-low / 5);
        range = uint64_t(most - least);
    }
    bool has(int32_t a) const { return uint64_t(int64_t{a} - least) <= range; }
    /* the same in 32 bits, for a side of a piece (0 up to the most a whole number holds): a
     * side below the least wraps past the range */
    bool hasSide(int32_t a) const { return uint32_t(a) - uint32_t(least) <= uint32_t(range); }
};

#if defined(__SSE2__)
/* A walk's tests of a spot against b's cone, the two parts of an offset side by side: each
 * product and difference the one the plain code makes. */
struct ConeLanes {
    __m128d halfOf, centre, magnitude, across, along;
    ConeLanes(double bx, double by, const DashCone& c)
        : halfOf(_mm_set1_pd(0.5)), centre(_mm_set_pd(by, bx)),
          magnitude(_mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff))),
          across(_mm_set_pd(c.hiY, c.loX)), along(_mm_set_pd(c.hiX, c.loY)) {}
    /* twice the spot's centre, from its first two whole numbers */
    __m128d twice(const Spot& s) const {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s)));
    }
    /* the spot's centre less b's, and b's less the spot's */
    __m128d from(const Spot& s) const { return _mm_sub_pd(_mm_mul_pd(twice(s), halfOf), centre); }
    __m128d to(const Spot& s) const { return _mm_sub_pd(centre, _mm_mul_pd(twice(s), halfOf)); }
    /* (lo.x y - lo.y x, x hi.y - y hi.x) of the offset folded into the first quarter: both at
     * least none on the cone */
    __m128d against(__m128d e) const {
        const __m128d xy = _mm_and_pd(e, magnitude), yx = _mm_shuffle_pd(xy, xy, 1);
        return _mm_sub_pd(_mm_mul_pd(yx, across), _mm_mul_pd(xy, along));
    }
    /* the offset's length squared, in the low lane */
    static __m128d squared(__m128d e) {
        const __m128d squares = _mm_mul_pd(e, e);
        return _mm_add_sd(squares, _mm_unpackhi_pd(squares, squares));
    }
};
#endif

/* A kept piece a walk met as a partner of b: its index and b's centre less its own, from the
 * spot the walk read (the tests that follow need no look at the piece itself until it passes
 * them). */
struct Partner {
    size_t index;
    double vx, vy;
};

/* A grid walk's visitor gathering into the room at out the pieces other than b (at bi) whose
 * boxes are alike to b's and that lie on b's cone: what every alike partner of b has, without
 * a root.  The walk meets many, and on a page of text about a third are alike and less than
 * half of those on the cone, so neither test's answer can be foreseen: a run of the layout is
 * read without a branch a piece, the places of the ones alike noted first and then those of
 * them on the cone written over them (the room holds one for every piece the walk may meet). */
struct AlikeInCone {
    AlikeSides aw, ah;
    size_t bi;
    double bx, by;
    DashCone c;
    Partner* out; /* room for every piece the walk may meet */
    AlikeInCone(const Piece& b, size_t i, const DashCone& cone, Partner* room)
        : aw(b.w), ah(b.h), bi(i), bx(b.cx), by(b.cy), c(cone), out(room) {}
    void operator()(const int32_t& ai, const Spot& s) { run(&ai, &s, 1); }
#if defined(__SSE2__)
    /* the lanes' constants, laid out once for the many short runs a walk reads: both sides of
     * a spot at once, as hasSide has them (the unsigned test by a signed one with the top bits
     * flipped; the centre's lanes pass every value), and the cone's */
    __m128i top = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
    __m128i least = _mm_set_epi32(int32_t(ah.least), int32_t(aw.least), 0, 0);
    __m128i range = _mm_xor_si128(
        _mm_set_epi32(int32_t(uint32_t(ah.range)), int32_t(uint32_t(aw.range)), -1, -1), top);
    ConeLanes lanes{bx, by, c};
#endif
    void run(const int32_t* index, const Spot* s, int32_t n) {
        /* the places of the ones alike first, in the room, then those on the cone over them */
        Partner* const room = out;
        int32_t m = 0;
#if defined(__SSE2__)
        static_assert(sizeof(Spot) == 16 && offsetof(Spot, w) == 8 && offsetof(Spot, h) == 12);
        for (int32_t k = 0; k < n; k++) {
            room[m].index = size_t(k);
            const __m128i side =
                _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)), least);
            const __m128i past = _mm_cmpgt_epi32(_mm_xor_si128(side, top), range);
            m += int32_t(_mm_movemask_ps(_mm_castsi128_ps(past)) == 0);
        }
#else
        for (int32_t k = 0; k < n; k++) {
            room[m].index = size_t(k);
            m += int32_t(aw.hasSide(s[k].w) & ah.hasSide(s[k].h));
        }
#endif
        Partner* at = room;
#if defined(__SSE2__)
        const __m128d none = _mm_setzero_pd();
        for (int32_t j = 0; j < m; j++) {
            const int32_t k = int32_t(room[j].index), ai = index[k];
            const __m128d v = lanes.to(s[k]), cone = lanes.against(v);
            at->index = size_t(ai);
            _mm_storeu_pd(&at->vx, v);
            at +=
                int32_t(size_t(ai) != bi) & int32_t(_mm_movemask_pd(_mm_cmpge_pd(cone, none)) == 3);
        }
#else
        for (int32_t j = 0; j < m; j++) {
            const int32_t k = int32_t(room[j].index), ai = index[k];
            const double vx = bx - s[k].cx(), vy = by - s[k].cy();
            const double x = std::fabs(vx), y = std::fabs(vy);
            *at = {size_t(ai), vx, vy};
            at += int32_t(size_t(ai) != bi) & int32_t(c.loX * y - c.loY * x >= 0) &
                  int32_t(x * c.hiY - y * c.hiX >= 0);
        }
#endif
        out = at;
    }
};

/* A grid walk's visitor gathering into out the loose pieces no longer than longest within
 * reach of (bx, by) and off of its cone by no more than off.  Few of the pieces a walk meets
 * pass, unforeseeably: each is written in place and the cursor moves on past the ones that
 * pass, without a branch (the walk meets no more pieces than the room holds). */
struct EndsInReach {
    double bx, by, reachSquared;
    int32_t longest;
    DashCone c;
    double off;
    FoundEnd* out;
    void operator()(const int32_t& ui, const Spot& u) { run(&ui, &u, 1); }
#if defined(__SSE2__)
    /* the lanes' constants, laid out once for the many short runs a walk reads: the sides'
     * bound in the spot's side lanes (its centre's lanes pass every value) */
    ConeLanes lanes{bx, by, c};
    __m128d offLeast = _mm_set1_pd(-off), reachMost = _mm_set_sd(reachSquared);
    __m128i sideMost = _mm_set_epi32(longest, longest, std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::max());
#endif
    void run(const int32_t* index, const Spot* u, int32_t n) {
        FoundEnd* at = out;
#if defined(__SSE2__)
        for (int32_t k = 0; k < n; k++) {
            const __m128i spot = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + k));
            const __m128d e =
                _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(spot), lanes.halfOf), lanes.centre);
            const __m128d cone = lanes.against(e),
                          inReach = _mm_cmple_sd(ConeLanes::squared(e), reachMost);
            /* on the cone within off and in reach, both in one mask */
            const __m128d near =
                _mm_and_pd(_mm_cmpge_pd(cone, offLeast), _mm_unpacklo_pd(inReach, inReach));
            _mm_storeu_pd(&at->x, e);
            at->index = index[k];
            at += int32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(spot, sideMost))) == 0) &
                  int32_t(_mm_movemask_pd(near) == 3);
        }
#else
        for (int32_t k = 0; k < n; k++) {
            const double ex = u[k].cx() - bx, ey = u[k].cy() - by;
            const double x = std::fabs(ex), y = std::fabs(ey);
            *at = {ex, ey, index[k]};
            at += int32_t(std::max(u[k].w, u[k].h) <= longest) &
                  int32_t(ex * ex + ey * ey <= reachSquared) &
                  int32_t(c.loX * y - c.loY * x >= -off) & int32_t(x * c.hiY - y * c.hiX >= -off);
        }
#endif
        out = at;
    }
};

/* A grid walk's visitor gathering into out the loose pieces that may end a line from b past
 * crossed dashes within near of it, by what their spots tell: ends in reach on b's directions
 * (as EndsInReach: on the cone itself is on it within any off, and within near is in reach),
 * wide enough across for b's least thickness.  Few of the pieces a walk meets pass,
 * unforeseeably: each is written in place and the cursor moves on past the ones that pass,
 * without a branch (the room holds every piece a walk may meet). */
struct NearCrossedEnds {
    double bx, by, nearSquared, widestLeast;
    int32_t longest;
    DashCone c;
    int32_t* out;
    NearCrossedEnds(double x, double y, double reachSquared, double near, double widest,
                    int32_t most, const DashCone& cone, int32_t* room)
        : bx(x), by(y), nearSquared(std::min(near * near, reachSquared)), widestLeast(widest),
          longest(most), c(cone), out(room) {}
    void operator()(const int32_t& ui, const Spot& u) { run(&ui, &u, 1); }
#if defined(__SSE2__)
    /* the lanes' constants, laid out once for the many short runs a walk reads */
    ConeLanes lanes{bx, by, c};
    __m128d wider = _mm_set1_pd(1 + 1e-9), most = _mm_set_sd(nearSquared),
            least = _mm_set_sd(widestLeast);
#endif
    void run(const int32_t* index, const Spot* u, int32_t n) {
        int32_t* at = out;
#if defined(__SSE2__)
        /* the sides' squares summed as the offset's, each product and sum the one below */
        const __m128d none = _mm_setzero_pd();
        for (int32_t k = 0; k < n; k++) {
            const __m128d e = lanes.from(u[k]), cone = lanes.against(e);
            const __m128d reach = ConeLanes::squared(e);
            const __m128i sideLanes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u[k].w));
            const __m128d widest =
                ConeLanes::squared(_mm_mul_pd(_mm_cvtepi32_pd(sideLanes), wider));
            *at = index[k];
            at += int32_t(std::max(u[k].w, u[k].h) <= longest) &
                  int32_t(_mm_movemask_pd(_mm_cmpge_pd(cone, none)) == 3) &
                  (_mm_movemask_pd(_mm_cmple_sd(reach, most)) & 1) &
                  (_mm_movemask_pd(_mm_cmpge_sd(widest, least)) & 1);
        }
#else
        for (int32_t k = 0; k < n; k++) {
            const double ex = u[k].cx() - bx, ey = u[k].cy() - by;
            const double uw = u[k].w * (1 + 1e-9), uh = u[k].h * (1 + 1e-9);
            *at = index[k];
            at += int32_t(std::max(u[k].w, u[k].h) <= longest) &
                  int32_t(ex * ex + ey * ey <= nearSquared) & int32_t(nearCone(c, ex, ey, 0)) &
                  int32_t(uw * uw + uh * uh >= widestLeast);
        }
#endif
        out = at;
    }
};

/* The cells round b that a partner a may lie in for a pair (a, b) to take one of b's few ends
 * (endOfDashes), as bits of rows of cells round b's cell, 64 a row.  The pair's axis u from a
 * through b passes within beside (at most besideMost) of the end e beyond b, so u lies within
 * the angle of sine s = besideMost / |e| of e's direction, and a behind b along it.  The end
 * fits at one of the pitches: with P = span / k (k 1..3) and m dashes between (0..2), |along -
 * (m + 1) P - lu / 2 + lb / 2| <= 1.5 + (P - lb) / 5 with P from lb + 1 to 2 lb, so P lies from
 * (along + 0.7 lb - lu / 2 - 1.5) / (m + 1.2) to (along + 0.3 lb - lu / 2 + 1.5) / (m + 0.8).
 * Over the angle along, lb and lu move by no more than the bounds below, so a lies in a thin
 * wedge behind the end, from the least span to the most, far shorter than the cone's reach
 * for a near end; an end no pitch fits leaves no cells.  False when an end is so near b that
 * every way may pass, or its cells reach past the rows held: the walk over the cone finds the
 * partners then. */
struct PartnerCells {
    static constexpr int64_t around = 31; /* cells held on either side of b's */
    int64_t kx0 = 0, ky0 = 0;             /* the keys of the first column and row held */
    int64_t rowLo = 64, rowHi = -1;       /* the rows marked */
    uint64_t rows[64] = {};               /* none marked between the walks */
    /* unmarks the rows marked; false */
    bool clear() {
        for (int64_t j = rowLo; j <= rowHi; j++)
            rows[j] = 0;
        rowLo = 64, rowHi = -1;
        return false;
    }
    /* Marks the cells for the ends found round b (whose diagonal is given) in cells cell wide
     * and rowHeight high, the loose pieces they are given. */
    bool lay(const Piece& b, double diagonal, double besideMost, double cell, double rowHeight,
             const std::vector<FoundEnd>& found, const std::vector<Piece>& loose) {
        const double perCell = 1 / cell, perRow = 1 / rowHeight;
        kx0 = PieceCells::keyOf(b.cx, cell) - around,
        ky0 = PieceCells::keyOf(b.cy, rowHeight) - around;
        const double nearSquared = besideMost * besideMost * (1 + 1e-9);
        const double bx = b.cx * perCell, by = b.cy * perRow; /* in cells */
        for (const FoundEnd& e : found) {
            const double d2 = e.x * e.x + e.y * e.y;
            if (!(d2 > nearSquared)) return clear();
            const double d = std::sqrt(d2), perD = 1 / d, s = besideMost * perD;
            /* |u - e / |e|| is twice the sine of half the angle, at most s sqrt(2 / (1 + cos)):
             * s 1.0353 while s is at most a half, s sqrt 2 past it */
            const double turn = s * (s <= 0.5 ? 1.0354 : 1.4143) + 1e-12;
            const double ux = e.x * perD, uy = e.y * perD, ax = std::fabs(ux), ay = std::fabs(uy);
            const Piece& u = loose[size_t(e.index)];
            /* a reach along a direction moves by no more than the box's diagonal (or its width
             * and height together) times the direction's move */
            const double lbAt = b.w * ax + b.h * ay, lbMove = diagonal * turn + 1e-9 * (1 + lbAt);
            const double luAt = u.w * ax + u.h * ay,
                         luMove = (u.w + u.h) * turn + 1e-9 * (1 + luAt);
            const double lbLo = lbAt - lbMove, lbHi = lbAt + lbMove;
            const double luLo = luAt - luMove, luHi = luAt + luMove;
            if (luLo > lbHi + 1) continue; /* longer than a dash along every axis: no pair's end */
            /* along is |e| times the angle's cosine, at least 1 - s^2 */
            const double alongLo = (d - besideMost * besideMost * perD) * (1 - 1e-9) - 1e-9,
                         alongHi = d * (1 + 1e-9) + 1e-9;
            const double least = alongLo + 0.7 * lbLo - luHi / 2 - 1.5,
                         most = alongHi + 0.3 * lbHi - luLo / 2 + 1.5;
            double spanLeast = std::numeric_limits<double>::infinity(), spanMost = 0;
            bool fits = false;
            for (int32_t m = 0; m <= dashesCrossed; m++) {
                static constexpr double perLeast[3] = {1 / 1.2, 1 / 2.2, 1 / 3.2},
                                        perMost[3] = {1 / 0.8, 1 / 1.8, 1 / 2.8};
                const double lo = std::max(least * perLeast[m], lbLo + 1);
                const double hi = std::min(most * perMost[m], 2 * lbHi);
                if (!(lo <= hi * (1 + 1e-8) + 1e-6)) continue;
                spanLeast = std::min(spanLeast, lo), spanMost = std::max(spanMost, hi), fits = true;
            }
            if (!fits) continue;
            /* a = b - span u, within span turn of b - span e / |e|: in cells, the stretch of
             * the axis and row by row the part of it whose height lies within a turn's width
             * of the row's */
            const double s0 = spanLeast * (1 - 1e-8) - 1e-6,
                         s1 = (dashesCrossed + 1) * spanMost * (1 + 1e-8) + 1e-6;
            const double cx = ux * perCell, cy = uy * perRow, wide = s1 * turn * perCell + 1e-6,
                         wideRow = s1 * turn * perRow + 1e-6; /* the same in rows */
            const double xLeast = bx - std::max(s0 * cx, s1 * cx),
                         xMost = bx - std::min(s0 * cx, s1 * cx);
            const double ya = by - std::max(s0 * cy, s1 * cy) - wideRow,
                         yb = by - std::min(s0 * cy, s1 * cy) + wideRow;
            const int64_t ja = int64_t(std::max(ya, 0.0)) - ky0,
                          jb = int64_t(std::max(yb, 0.0)) - ky0;
            if (ja < 0 || jb > 63) return clear();
            /* the axis's x a unit of y further; nearly along a row, the whole stretch in every
             * row (the product's rounding would be far larger than the margins) */
            const bool level = std::fabs(cy) * 1e6 < std::fabs(cx);
            const double run = level ? 0 : cx / cy;
            for (int64_t j = ja; j <= jb; j++) {
                double xa = xLeast, xb = xMost;
                if (!level) {
                    const double y = double(ky0 + j);
                    const double x0 = bx - (by - y + wideRow) * run,
                                 x1 = bx - (by - y - 1 - wideRow) * run;
                    xa = std::max(xa, std::min(x0, x1)), xb = std::min(xb, std::max(x0, x1));
                }
                const int64_t ia = int64_t(std::max(xa - wide, 0.0)) - kx0,
                              ib = int64_t(std::max(xb + wide, 0.0)) - kx0;
                if (ia > ib) continue; /* past the stretch's end */
                if (ia < 0 || ib > 63) return clear();
                rows[j] |= (~uint64_t{0} >> (63 - ib)) & (~uint64_t{0} << ia);
            }
            rowLo = std::min(rowLo, ja), rowHi = std::max(rowHi, jb);
        }
        return true;
    }
};

/* Ink somewhere in the few pixels round the piece's box centre: every straight stroke through
 * the centre (strokeAlong, whose axis is at least two pixels long) has ink within a pixel of a
 * point of its axis within half a pixel of the centre, whatever its direction. */
bool inkRoundCentre(const TPicture* picture, const Piece& p) {
    const int64_t x = int64_t(std::floor(p.cx)), y = int64_t(std::floor(p.cy));
    /* the box mostly inside the picture and one tile: its six rows' words at once */
    if (inPicture(picture, x - 2, y - 2) && inPicture(picture, x + 3, y + 3) &&
        ((x - 2) >> 5) == ((x + 3) >> 5) && ((y - 2) >> 5) == ((y + 3) >> 5)) {
        const TileSlot s = picture->rowTable[(y - 2) >> 5][(x - 2) >> 5];
        if (SlotIsWhite(s)) return false;
        if (SlotIsBlack(s)) return true;
        const uint32_t* const w = SlotTile(s)->words + ((y - 2) & 31);
        const uint32_t any = w[0] | w[1] | w[2] | w[3] | w[4] | w[5];
        const uint32_t columns = (~0u >> ((x - 2) & 31)) & (~0u << (31 - ((x + 3) & 31)));
        return (__builtin_bswap32(any) & columns) != 0; /* the first pixel highest, as wordOf */
    }
    const int64_t x0 = std::max<int64_t>(x - 2, 0),
                  x1 = std::min<int64_t>(x + 3, picture->columns - 1);
    const int64_t y0 = std::max<int64_t>(y - 2, 0),
                  y1 = std::min<int64_t>(y + 3, picture->rows - 1);
    return x0 <= x1 && y0 <= y1 && inkInBox(picture, x0, x1, y0, y1);
}

/* Asks the memory for the tile words inkRoundCentre will read of the piece, to be read a while
 * later. */
void prefetchCentre(const TPicture* picture, const Piece& p) {
    const int64_t x = int64_t(std::floor(p.cx)), y = int64_t(std::floor(p.cy));
    for (const int64_t j : {y - 2, y + 3}) {
        if (!inPicture(picture, x, j)) continue;
        const TileSlot s = picture->rowTable[j >> 5][x >> 5];
        if (SlotIsTile(s)) __builtin_prefetch(SlotTile(s)->words + (j & 31));
    }
}

/* Two kept dashes a then b of a dashed line that may take ends beyond b: the angle of their
 * axis (for the walks that sort pairs by it) and their measures. */
struct AlikePair {
    double angle; /* of the axis from a to b */
    size_t a;
    DashPair d;
};

/* The pairs b makes with its partners from..to in a crowd of loose pieces, into pairs in their
 * order.  A pair whose dashes' thicknesses differ by more than a pixel along every direction
 * either may take, or whose span leaves no gap at any pitch, or whose dashes are no strokes
 * along it, takes no end: its walk of the loose pieces on its axis, many here, is left out (by
 * what costs least and leaves out most first: no look at the picture before the last).  Each
 * piece's band is worked out on first need.  Out of the rule's body, whose other branch keeps
 * its registers without it. */
template <class Stroked>
[[gnu::noinline]] void
crowdPairs(const TPicture* picture, const std::vector<Piece>& pieces, size_t bi,
           const Partner* from, const Partner* to, std::vector<ThickBand>& bands, DashCones& cones,
           Diagonals& diagonals, Stroked& stroked, std::vector<AlikePair>& pairs) {
    pairs.clear();
    if (from == to) return; /* no bands laid out for a crowd without partners */
    if (bands.size() < pieces.size()) bands.resize(pieces.size());
    auto band = [&](size_t i) {
        ThickBand& t = bands[i];
        if (t.hi == 0) {
            DashCone c;
            const Piece& p = pieces[i];
            t = thickBandOf(p, cones.of(p, &c) ? &c : nullptr, diagonals.of(p.w, p.h));
        }
        return t;
    };
    const Piece& b = pieces[bi];
    const ThickBand bBand = band(bi);
    const DashPair none; /* a pair not yet measured */
    DashPair d;          /* its measures all written before a pair that passes is kept */
    for (const Partner* at = from; at < to; at++) {
        const Partner& p = *at;
        const ThickBand aBand = band(p.index);
        if (aBand.lo > bBand.hi + (1 + 1e-6) || bBand.lo > aBand.hi + (1 + 1e-6) ||
            !mayHavePitch(b, p.vx, p.vy) || !stroked(p.index))
            continue;
        d.alike = none.alike, d.strokes = none.strokes;
        std::memcpy(d.crossed, none.crossed, sizeof d.crossed);
        const Piece& a = pieces[p.index];
        if (dashPairAlike(a, b, d) && anyPitch(d) && pairStrokes(picture, a, b, d))
            pairs.push_back({0, p.index, d});
    }
}

/* The page's pieces up to an inch (a dash is no longer) the steps keep, and those no step has
 * classed yet, in the page's order.  A loop of its own, with the page's array and count held
 * in hand: the objects lie anywhere in memory and each is read once, so the loop is bound by
 * their loads, and in the rule's body the compiler kept its counter in memory and read the
 * array again an object. */
void gatherPieces(const ScPage* page, std::vector<Piece>& kept, std::vector<Piece>& loose) {
    const int32_t most = std::max(page->dpi, 8);
    ScObject* const* const objects = page->objectArray;
    const int32_t count = std::max(page->objectCount, 0);
    kept.reserve(size_t(count));
    loose.reserve(size_t(count));
    for (int32_t i = 0; i < count; i++) {
        ScObject* o = objects[i];
        if (std::max(o->width, o->height) > most) continue;
        bool erased =
            o->cls == SC_CLASS_NONE || o->cls == SC_CLASS_DELETE || o->cls == SC_CLASS_NOISE;
        if (!erased)
            kept.emplace_back(o);
        else if (o->cls == SC_CLASS_NONE)
            loose.emplace_back(o);
    }
}

/* How far the rules look from b: b reaches no further than its diagonal along any axis, and
 * the rules look no further than their gaps allow (a partner lies within three pitches of two
 * dash lengths, an end along a pair's axis within two pitches, half of each length and a gap
 * and a fifth and a pixel and a half (6.2 dashes and 2 pixels), and off it within a pixel and a
 * quarter dash; past crossed dashes within 6 dashes and half a pixel). */
struct Reach {
    double reach, diagonal, endReach;
};
[[gnu::always_inline]] inline Reach reachOf(const Piece& b, double diagonal) {
    Reach r;
    r.reach = (b.w + b.h) * 10.0 + 2; /* three pitches and a dash */
    r.diagonal = diagonal;
    r.endReach = std::min(r.reach, 6.5 * r.diagonal + 4);
    return r;
}

/* The cells of side side round b that its ends may lie in (rows and then columns, first and
 * last), and how many loose pieces they hold, 0 for none.  No first count by a wider reach that
 * needs no diagonal: with the diagonals remembered it saved less than it cost, even where most
 * pieces have no loose piece near. */
[[gnu::always_inline]] inline int64_t looseNearOf(const Piece& b, const PieceCells& loose,
                                                  const Reach& r, double side, int64_t endKeys[4]) {
    const double endReach = r.endReach;
    endKeys[0] = PieceCells::keyOf(b.cy - endReach, side);
    endKeys[1] = PieceCells::keyOf(b.cy + endReach, side);
    endKeys[2] = PieceCells::keyOf(b.cx - endReach, side);
    endKeys[3] = PieceCells::keyOf(b.cx + endReach, side);
    return loose.firstIn(endKeys);
}

} // namespace

/* The short end of a dashed line (a dash cut by the line's end, down to a dot) is the line's
 * as its whole dashes are, which the steps keep as text or line marks: an unclassified piece
 * lying where the next dash of two alike kept dashes falls becomes a line mark, and so does
 * one after the only kept dash of a line whose dash before it ran into a crossing line.  A
 * piece so taken may be a whole dash, which carries the line on. */
void keepDashEnds(ScPage* page) {
    std::vector<Piece> keptPieces, loosePieces;
    gatherPieces(page, keptPieces, loosePieces);
    if (keptPieces.empty() || loosePieces.empty()) return;
    /* a loose piece taken is kept from then on: both grids span every piece */
    CentreSpan all;
    all.take(keptPieces), all.take(loosePieces);
    const double side = std::max(page->dpi / 8, 8);
    PieceCells loose(side, side, all, std::move(loosePieces));
    const size_t looseCount = loose.pieces.size(); /* no piece is added to the loose grid */
    loose.sumFirst();
    DashCones cones;
    Diagonals diagonals;
    /* Each first kept piece with loose pieces near is asked for ink round its centre before any
     * walk, in the page's order: a piece without is no straight stroke in any direction, so
     * neither a b nor a partner, and is left out of the cells the partner walks read (asked
     * first as a partner, its look went to a tile far from the last one read). */
    const size_t firstCount = keptPieces.size();
    struct NearFirst {
        int32_t index;
        int32_t endKeys[4]; /* looseNearOf's, for the walk that gathers the ends */
        double diagonal;
        int64_t looseNear;
    };
    std::vector<NearFirst> nearFirst;
    nearFirst.reserve(firstCount);
    /* by kept piece: -1 not yet looked at, else whether it has ink round its centre, without
     * which it is no straight stroke in any direction and neither rule can take an end by it */
    std::vector<int8_t> centred(firstCount, -1);
    std::vector<uint8_t> noCentre(firstCount, 0);
    for (size_t i = 0; i < firstCount; i++) {
        int64_t keys[4];
        const Piece& b = keptPieces[i];
        const double diagonal = diagonals.of(b.w, b.h);
        const int64_t near = looseNearOf(b, loose, reachOf(b, diagonal), side, keys);
        if (near != 0)
            nearFirst.push_back(
                {int32_t(i),
                 {int32_t(keys[0]), int32_t(keys[1]), int32_t(keys[2]), int32_t(keys[3])},
                 diagonal,
                 near});
    }
    const size_t ahead = 4;
    for (size_t k = 0; k < nearFirst.size(); k++) {
        if (k + ahead < nearFirst.size())
            prefetchCentre(page->picture, keptPieces[size_t(nearFirst[k + ahead].index)]);
        const size_t i = size_t(nearFirst[k].index);
        centred[i] = inkRoundCentre(page->picture, keptPieces[i]);
        noCentre[i] = centred[i] == 0;
    }
    /* The partner walks read a cone of cells row by row, a row's cells a run of the layout
     * whatever their count: cells narrow across bound the pieces a run reads more tightly, and
     * cells high down make fewer rows, each with its own bounds to work out.  As many cells as
     * square ones, so that laying them out costs no more where there are few pieces. */
    PieceCells kept(side / 2, 2 * side, all, std::move(keptPieces), noCentre);
    /* The loose pieces of a noisy page are mostly specks of a few pixels, too light to end a
     * line past crossed dashes further than two dashes from it: the heavier ones are held in
     * a grid of their own as well, for the walks that reach further for them alone, made when
     * a crowd is first met.  With it the widest box of a lighter one, its sides squared: an
     * end past crossed dashes reaches across at least b's thickness less a pixel, so a b whose
     * ends must be wider has no light piece to look for. */
    const int32_t heavyMass = 5;
    int64_t lightWidest = 0;
    std::vector<int32_t> heavyOf, looseOfHeavy;
    std::vector<uint8_t> looseTaken(looseCount, 0);
    std::optional<PieceCells> heavy;
    auto heavyGrid = [&]() -> PieceCells& {
        if (!heavy) {
            std::vector<Piece> heavyPieces;
            heavyOf.assign(looseCount, -1);
            for (size_t i = 0; i < looseCount; i++) {
                const Piece& u = loose.pieces[i];
                if (u.mass >= heavyMass) {
                    heavyOf[i] = int32_t(heavyPieces.size());
                    looseOfHeavy.push_back(int32_t(i));
                    heavyPieces.push_back(u);
                } else {
                    lightWidest = std::max(lightWidest, int64_t{u.w} * u.w + int64_t{u.h} * u.h);
                }
            }
            CentreSpan heavySpan;
            heavySpan.take(heavyPieces);
            heavy.emplace(4 * side, 4 * side, heavySpan,
                          std::move(heavyPieces)); /* few: large cells */
            for (size_t i = 0; i < looseCount; i++)
                if (looseTaken[i] && heavyOf[i] >= 0) heavy->lengthen(size_t(heavyOf[i]));
        }
        return *heavy;
    };
    /* a piece taken is no longer loose: lengthened past any b's longest in both grids */
    auto takeLoose = [&](size_t i) {
        loose.lengthen(i);
        looseTaken[i] = 1;
        if (heavy && heavyOf[i] >= 0) heavy->lengthen(size_t(heavyOf[i]));
    };
    std::vector<size_t> tookBy(looseCount, 0); /* by loose piece: the b (plus one) that
                                                           took it, in the walks by pairs */
    std::vector<int32_t> takenNow;
    std::vector<int32_t> nearRoom; /* the loose pieces a walk past crossed dashes gathers */
    /* Each kept piece b in turn, those taken before it included: when a loose piece lies near
     * it and it may be a dash in some direction, the loose pieces that may end a line from it,
     * and only when there are some its alike partners a, each pair measured once; the probes
     * of the picture come last, for what fits. */
    const int64_t fewLooseMost = 96; /* loose pieces round b looked at one by one */
    EndsBehind endsBehind;
    /* the walk for the partners of b with up to this many ends reads the cells of their wedges
     * (the short pieces of them a pair's pitches allow), of more the quarters of the cone */
    PartnerCells partnerCells;
    const size_t fewEndsWedged = 3;
    std::vector<FoundEnd> found, foundRoom = std::vector<FoundEnd>(size_t(fewLooseMost));
    /* by b: the kept pieces alike in box in its directions, up to partnersEnd (the walks write
     * each piece they meet in place and move on past the ones that pass, so the room holds
     * one for every kept piece) */
    std::vector<Partner> partners;
    const Partner* partnersEnd = nullptr;
    auto partnerRoom = [&]() {
        if (partners.size() < kept.pieces.size()) partners.resize(kept.pieces.size() + 1);
        return partners.data();
    };
    std::vector<AlikePair> pairs;
    std::vector<double> pairAngle;   /* the pairs' angles, in order */
    std::vector<uint8_t> endTaken;   /* by end: a pair has taken it */
    std::vector<float> endXf, endYf; /* the same in single precision */
    std::vector<int32_t> endNear;    /* by end: near the axis of the pair asked */
    std::vector<Piece> taken;
    std::vector<ThickBand> thickBands; /* by kept piece, on first need */
    auto stroked = [&](size_t i) {
        if (centred.size() <= i) centred.resize(kept.pieces.size(), -1);
        if (centred[i] < 0) {
            centred[i] = inkRoundCentre(page->picture, kept.pieces[i]);
            /* no partner either: the partner walks pass over it from now on */
            if (centred[i] == 0 && i < kept.firstCount) kept.lengthenInCell(i);
        }
        return centred[i] == 1;
    };
    /* b in turn: the first pieces with loose pieces near (none near on a clean stretch of the
     * page, nothing to look at), then those taken on the way */
    for (size_t at = 0;; at++) {
        size_t bi;
        int64_t looseNearB, endKeys[4];
        double diagonalB;
        if (at < nearFirst.size()) {
            const NearFirst& n = nearFirst[at];
            bi = size_t(n.index), looseNearB = n.looseNear, diagonalB = n.diagonal;
            for (size_t j = 0; j < 4; j++)
                endKeys[j] = n.endKeys[j];
        } else {
            bi = firstCount + (at - nearFirst.size());
            if (bi >= kept.pieces.size()) break;
            const Piece& t = kept.pieces[bi];
            diagonalB = diagonals.of(t.w, t.h);
            looseNearB = looseNearOf(t, loose, reachOf(t, diagonalB), side, endKeys);
            if (looseNearB == 0) continue;
        }
        const Piece b = kept.pieces[bi];
        const Reach r = reachOf(b, diagonalB);
        const double reach = r.reach, diagonal = r.diagonal, endReach = r.endReach;
        const int32_t longest = std::max(b.w, b.h) + 1;
        /* the walk's tests read copies of b's measures, and its finds go to one array */
        const double bx = b.cx, by = b.cy, endReachSquared = endReach * endReach;
        found.clear();
        const bool fewLoose = looseNearB <= fewLooseMost;
        /* both rules take an end only along a direction in which b passes for a dash: an end
         * on it (past crossed dashes) or within a pixel and half b's thickness of it (a pair's
         * axis), a partner's axis on it.  A piece that is no straight stroke or has no such
         * direction (most glyphs) needs no walk at all, so these come before it. */
        if (!stroked(bi)) continue;
        DashCone cone;
        if (!cones.of(b, &cone)) continue;
        const double offCone = 1 + cone.thickest / 2 + 0.01;
        if (fewLoose) {
            /* few loose pieces round b, as on a page of text with a few specks: those in reach
             * on b's directions, in the order the grid lays them out */
            EndsInReach inReach{bx, by, endReachSquared, longest, cone, offCone, foundRoom.data()};
            loose.inBox(endKeys, looseNearB, inReach);
            if (inReach.out == foundRoom.data()) continue;
            found.assign(foundRoom.data(), inReach.out);
        }
        const double partnerReach = std::min(reach, 2.0 * (dashesCrossed + 1) * diagonal + 1);
        /* past crossed dashes an end is at least b's thickness along it less a pixel across
         * (endPastCrossedDash); b reaches no further than its diagonal along any direction, so
         * that thickness is at least its mass over its diagonal, and the end reaches no further
         * across than its width and height together */
        const double thinnestEnd = b.mass / (diagonal * (1 + 1e-9)) - 1 - 1e-9;
        if (!fewLoose) {
            /* Many loose pieces round b, as in a noisy patch: b's alike partners first, then
             * for each pair only the loose pieces on its axis beyond b, and for the rule past
             * crossed dashes only those near enough to b.  A piece is taken when either rule
             * takes it (each asks the picture only), so the pieces taken are those the walk over
             * every loose piece in reach would take, and they are taken in its order. */
            AlikeInCone partner(b, bi, cone, partnerRoom());
            int64_t keys[4];
            kept.nearKeys(bx, by, partnerReach, keys);
            kept.inCone(bx, by, cone, 0, partnerReach, keys, partner);
            partnersEnd = partner.out;
            crowdPairs(page->picture, kept.pieces, bi, partners.data(), partnersEnd, thickBands,
                       cones, diagonals, stroked, pairs);
            const size_t mark = bi + 1;
            takenNow.clear();
            /* what makes a loose piece one of b's ends at all */
            auto isEnd = [longest, endReachSquared, c = cone, off = offCone](const Spot& u,
                                                                             double ex, double ey) {
                return std::max(u.w, u.h) <= longest && ex * ex + ey * ey <= endReachSquared &&
                       nearCone(c, ex, ey, off);
            };
            for (AlikePair& p : pairs) {
                /* an end of the pair lies beyond b within a pixel and half b's thickness of the
                 * axis, no further along than two pitches, half of each length, a gap and a
                 * fifth and a pixel and a half (6.2 dashes and 2 pixels): the strip a pixel
                 * wider all round */
                DashPair& d = p.d;
                const double ux = d.ux, uy = d.uy, beside = 1 + d.tb / 2;
                const double alongMost = 6.2 * d.lb + 3, nx = -uy * (beside + 1),
                             ny = ux * (beside + 1);
                const double sx = bx - ux, sy = by - uy;
                const double fx = bx + ux * alongMost, fy = by + uy * alongMost;
                const double px[4] = {sx + nx, fx + nx, fx - nx, sx - nx};
                const double py[4] = {sy + ny, fy + ny, fy - ny, sy - ny};
                const Quad q(px, py);
                loose.boxKeys(*std::min_element(px, px + 4) - 1, q.yLeast - 1,
                              *std::max_element(px, px + 4) + 1, q.yMost + 1, keys);
                loose.inQuad(q, keys, [&](size_t ui, const Spot& u) {
                    if (tookBy[ui] == mark) return;
                    const double ex = u.cx() - bx, ey = u.cy() - by;
                    if (!isEnd(u, ex, ey) || ex * ux + ey * uy <= 0 ||
                        std::fabs(ex * uy - ey * ux) > beside)
                        return;
                    if (endOfDashes(page->picture, kept.pieces[p.a], b, loose.pieces[ui], d)) {
                        tookBy[ui] = mark;
                        takenNow.push_back(int32_t(ui));
                    }
                });
            }
            /* past crossed dashes (as below, for the ends of few) */
            const double thinnestSquared = thinnestEnd > 0 ? thinnestEnd * thinnestEnd : 0;
            const double crossedNear = 2 * diagonal * (1 + 1e-9) + 0.5 + 1e-6;
            const double crossedFar = 6 * diagonal * (1 + 1e-9) + 0.5 + 1e-6;
            const double thickestLeast = b.mass / (diagonal * (1 + 1e-9));
            const bool lightNear = heavyMass <= thickestLeast * thickestLeast;
            auto pastCrossed = [&](size_t ui, const Spot& s) {
                if (tookBy[ui] == mark) return;
                const double ex = s.cx() - bx, ey = s.cy() - by;
                if (!isEnd(s, ex, ey)) return;
                const Piece& u = loose.pieces[ui];
                const double uw = u.w * (1 + 1e-9), uh = u.h * (1 + 1e-9);
                const double far =
                    u.mass < thickestLeast * thickestLeast ? crossedNear : crossedFar;
                if (uw * uw + uh * uh >= thinnestSquared && ex * ex + ey * ey <= far * far &&
                    nearCone(cone, ex, ey, 0) && endPastCrossedDash(page->picture, b, u)) {
                    tookBy[ui] = mark;
                    takenNow.push_back(int32_t(ui));
                }
            };
            if (lightNear) {
                /* a piece lighter than the heavy ones reaches two dashes past b at most, and
                 * is looked for only when the widest of them is wide enough */
                PieceCells& heavier = heavyGrid();
                if (double(lightWidest) * (1 + 1e-8) >= thinnestSquared) {
                    /* what the spots tell first, for every piece the walk meets (a light one
                     * is lighter here than b's least thickness squared, so it ends a line
                     * within crossedNear of b if anywhere) */
                    if (nearRoom.size() < looseCount) nearRoom.resize(looseCount);
                    NearCrossedEnds near(bx, by, endReachSquared, crossedNear, thinnestSquared,
                                         longest, cone, nearRoom.data());
                    loose.nearKeys(bx, by, crossedNear, keys);
                    loose.inCone(bx, by, cone, 0, crossedNear, keys, near);
                    for (const int32_t* at = nearRoom.data(); at < near.out; at++) {
                        const size_t ui = size_t(*at);
                        const Piece& u = loose.pieces[ui];
                        /* the heavy ones are the walk's below */
                        if (tookBy[ui] == mark || u.mass >= heavyMass) continue;
                        if (endPastCrossedDash(page->picture, b, u)) {
                            tookBy[ui] = mark;
                            takenNow.push_back(int32_t(ui));
                        }
                    }
                }
                auto heavyOne = [&](const int32_t& hi, const Spot& s) {
                    pastCrossed(size_t(looseOfHeavy[size_t(hi)]), s);
                };
                heavier.nearKeys(bx, by, crossedFar, keys);
                heavier.inCone(bx, by, cone, 0, crossedFar, keys, heavyOne);
            } else {
                auto any = [&](const int32_t& ui, const Spot& s) { pastCrossed(size_t(ui), s); };
                loose.nearKeys(bx, by, crossedFar, keys);
                loose.inCone(bx, by, cone, 0, crossedFar, keys, any);
            }
            std::sort(takenNow.begin(), takenNow.end(), [&](int32_t i, int32_t j) {
                return loose.placeOfFirst(size_t(i)) < loose.placeOfFirst(size_t(j));
            });
            for (int32_t ui : takenNow) {
                takeLoose(size_t(ui));
                Piece& u = loose.pieces[size_t(ui)];
                u.object->cls = SC_CLASS_LINE_MARK;
                taken.push_back(u);
            }
            for (const Piece& u : taken)
                kept.add(u);
            taken.clear();
            continue;
        }
        /* the few in reach, on b's directions (found, read in place) */
        if (found.empty()) continue;
        /* A partner a has b's axis from a pass within a pixel and half b's thickness along
         * it of an end beyond b, and that axis lies on b's cone, so the thickness is at most
         * the cone's thickest: with few ends each is asked. */
        const double besideMost = offCone;
        const bool fewEnds = found.size() <= EndsBehind::most;
        if (fewEnds) endsBehind.lay(found);
        const double besideSquared = besideMost * besideMost;
        auto besideSomeEnd = [&](const Partner& a) {
            return endsBehind.anyBehind(a.vx, a.vy, besideSquared);
        };
        pairs.clear();
        auto pairWith = [&](const Partner& p) {
            /* the ends first: few partners lie behind one, and most have ink round their
             * centres (whose look, remembered or not, cost more than the ends' few products) */
            if (fewEnds && !besideSomeEnd(p)) return;
            if (!stroked(p.index)) return;
            DashPair d;
            if (dashPairAlike(kept.pieces[p.index], b, d)) pairs.push_back({0, p.index, d});
        };
        /* the walks gather the pieces whose boxes are alike (what every alike pair has,
         * without a square root) in b's directions; each is measured afterwards */
        AlikeInCone partner(b, bi, cone, partnerRoom());
        if (found.size() <= fewEndsWedged &&
            partnerCells.lay(b, diagonal, besideMost, kept.cell, kept.rowHeight, found,
                             loose.pieces)) {
            kept.inMarked(partnerCells.kx0, partnerCells.ky0, partnerCells.rows, partnerCells.rowLo,
                          partnerCells.rowHi, partner);
            partnerCells.clear();
        } else {
            /* a partner further than its reach gives a gap longer than a dash at every pitch;
             * it lies behind b from an end, the end within besideMost of their axis beyond b,
             * so only in the quarters round b that the wedge behind some end reaches (a
             * quarter of the folded cone no end lies opposite holds none) */
            unsigned quarters = fewEnds ? 0 : PieceCells::allQuarters;
            /* the wedge of an end within besideMost of b is every way; behind a further one (along
             * -(ex, ey)) its half angle has the sine besideMost / |e|, scaled by |e| here, with
             * room for rounding and |e| taken as |ex| + |ey|: no root and no division an end, and
             * the quarters at least those of the unit vector and the sine worked out */
            const double nearSquared = besideMost * besideMost * (1 + 1e-9),
                         besideWide = besideMost * (1 + 1e-12);
            for (size_t j = 0; j < found.size() && quarters != PieceCells::allQuarters; j++) {
                const double ex = found[j].x, ey = found[j].y;
                if (!(ex * ex + ey * ey > nearSquared)) {
                    quarters = PieceCells::allQuarters;
                    break;
                }
                quarters |= PieceCells::quartersNear(
                    -ex, -ey, besideWide + 2e-9 * (std::fabs(ex) + std::fabs(ey)));
            }
            int64_t keys[4];
            kept.nearKeys(b.cx, b.cy, partnerReach, keys);
            kept.inConeOn(b.cx, b.cy, cone, 0, partnerReach, keys, partner, quarters);
        }
        partnersEnd = partner.out;
        for (const Partner* at = partners.data(); at < partnersEnd; at++)
            pairWith(*at);
        /* Whether a pair takes an end does not hang on the order the pairs are asked in (what
         * a pair works out on first need is the same whenever it is asked), so each end is
         * taken when any pair takes it.  An end lies on a pair's axis beyond b, within a pixel
         * and half the thickness of it: that first test is made for every end and pair at
         * once, the ends' offsets from b laid out side by side, and only the pairs that pass
         * it are asked (endOfDashes). */
        const size_t endCount = found.size(), pairCount = pairs.size();
        const float slack = 0.05f + float(endReach) * 1e-5f;
        if (pairCount > 0 && pairCount <= 32) {
            endXf.resize(endCount), endYf.resize(endCount);
            endNear.assign(endCount + 4, 0); /* whole words past the last end */
            for (size_t j = 0; j < endCount; j++)
                endXf[j] = float(found[j].x), endYf[j] = float(found[j].y);
        }
        endTaken.assign(endCount, 0);
        auto askPair = [&](size_t k) {
            const DashPair& d = pairs[k].d;
            const double ux = d.ux, uy = d.uy, beside = 1 + d.tb / 2;
            /* in single precision first, four ends at a time, wider than the test by more than
             * single precision can miss by so far from b */
            const float fx = float(ux), fy = float(uy), fBeside = float(beside) + slack;
            const float* const ex = endXf.data();
            const float* const ey = endYf.data();
            int32_t* const near = endNear.data();
            for (size_t j = 0; j < endCount; j++) {
                const float x = ex[j], y = ey[j];
                near[j] = int32_t(x * fx + y * fy > -slack) &
                          int32_t(std::fabs(x * fy - y * fx) <= fBeside);
            }
            /* few pass: four flags looked at as two words, the ends that pass tested exactly */
            for (size_t at = 0; at < endCount; at += 4) {
                uint64_t words[2];
                std::memcpy(words, near + at, sizeof words);
                if ((words[0] | words[1]) == 0) continue;
                for (size_t j = at; j < at + 4 && j < endCount; j++) {
                    if (!near[j] || endTaken[j]) continue;
                    const double x = found[j].x, y = found[j].y;
                    if (!(x * ux + y * uy <= 0) && !(std::fabs(x * uy - y * ux) > beside))
                        endTaken[j] = endOfDashes(page->picture, kept.pieces[pairs[k].a], b,
                                                  loose.pieces[size_t(found[j].index)], pairs[k].d);
                }
            }
        };
        if (pairCount <= 32) {
            for (size_t k = 0; k < pairCount; k++)
                askPair(k);
        } else {
            /* many pairs: by the direction of their axis, so that an end meets only those its
             * direction from b allows */
            double thickest = 0;
            for (const AlikePair& p : pairs)
                thickest = std::max(thickest, p.d.tb);
            for (AlikePair& p : pairs)
                p.angle = std::atan2(p.d.uy, p.d.ux);
            std::sort(pairs.begin(), pairs.end(),
                      [](const AlikePair& p, const AlikePair& q) { return p.angle < q.angle; });
            pairAngle.resize(pairCount);
            for (size_t k = 0; k < pairCount; k++)
                pairAngle[k] = pairs[k].angle;
            for (size_t j = 0; j < endCount; j++) {
                const double ex = found[j].x, ey = found[j].y;
                const Piece& u = loose.pieces[size_t(found[j].index)];
                auto tryRange = [&](size_t k0, size_t k1) {
                    for (size_t k = k0; k < k1 && !endTaken[j]; k++) {
                        const DashPair& d = pairs[k].d;
                        if (!(ex * d.ux + ey * d.uy <= 0) &&
                            !(std::fabs(ex * d.uy - ey * d.ux) > 1 + d.tb / 2))
                            endTaken[j] = endOfDashes(page->picture, kept.pieces[pairs[k].a], b, u,
                                                      pairs[k].d);
                    }
                };
                auto tryPairs = [&](double from, double to) {
                    const double* const at = pairAngle.data();
                    const size_t k0 = size_t(std::lower_bound(at, at + pairCount, from) - at);
                    const size_t k1 =
                        size_t(std::partition_point(at + k0, at + pairCount,
                                                    [to](double angle) { return angle <= to; }) -
                               at);
                    tryRange(k0, k1);
                };
                const double dist = std::hypot(ex, ey);
                const double sine = dist > 0 ? (1 + thickest / 2) / dist : 2;
                if (sine >= 0.5) {
                    tryRange(0, pairCount); /* u near b: every direction */
                } else {
                    /* a hair wider than the test, so rounding cannot lose a pair */
                    double theta = std::atan2(ey, ex), spread = std::asin(sine) + 1e-6;
                    tryPairs(theta - spread, theta + spread);
                    if (theta - spread < -M_PI) tryPairs(theta - spread + 2 * M_PI, M_PI + 1);
                    if (theta + spread > M_PI) tryPairs(-M_PI - 1, theta + spread - 2 * M_PI);
                }
            }
        }
        /* past crossed dashes an end reaches across at least b's thickness less a pixel, and
         * no piece reaches further across any direction than its diagonal */
        const double thinnestSquared = thinnestEnd > 0 ? thinnestEnd * thinnestEnd : 0;
        /* and it lies at most a gap past b and its own half and b's dash and a half (at most
         * two dashes and half a pixel), or with two crossed dashes between six dashes and half
         * a pixel; the crossed ones only for an end of b's thickness squared in mass at least,
         * which is at least b's mass over its diagonal */
        const double crossedNear = 2 * diagonal * (1 + 1e-9) + 0.5 + 1e-6;
        const double crossedFar = 6 * diagonal * (1 + 1e-9) + 0.5 + 1e-6;
        const double thickestLeast = b.mass / (diagonal * (1 + 1e-9));
        for (size_t j = 0; j < endCount; j++) {
            Piece& u = loose.pieces[size_t(found[j].index)];
            const double ex = found[j].x, ey = found[j].y;
            const double uw = u.w * (1 + 1e-9), uh = u.h * (1 + 1e-9);
            const double far = u.mass < thickestLeast * thickestLeast ? crossedNear : crossedFar;
            if (endTaken[j] ||
                (uw * uw + uh * uh >= thinnestSquared && ex * ex + ey * ey <= far * far &&
                 nearCone(cone, ex, ey, 0) && endPastCrossedDash(page->picture, b, u))) {
                takeLoose(size_t(found[j].index));
                u.object->cls = SC_CLASS_LINE_MARK;
                taken.push_back(u);
            }
        }
        /* a whole dash taken carries the line on: its own next piece is looked for */
        for (const Piece& u : taken)
            kept.add(u);
        taken.clear();
    }
}
