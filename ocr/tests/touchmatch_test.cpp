/* The one-pass matching: probes that are references, touching references, the tie rules
 * against a plain full-table model on random sequences, and the guards. */
#include "touchtest.h"

#include <algorithm>
#include <random>

namespace {

using TouchMatchTest = OcrTest;

/* Loads the four glyphs as references, through the reference file. */
void loadGlyphs(OcrTest* t) {
    std::string text;
    for (int g = 0; g < GLYPH_COUNT; g++)
        text += srfRecord(*glyphImage(Glyph(g)), glyphName(Glyph(g)));
    ASSERT_EQ(refReadPatterns(t->textFile(text).c_str()), REF_READ_OK);
    ASSERT_EQ(refState.count, GLYPH_COUNT);
}

std::vector<int> match(const CharImage& probe) {
    int cuts[REF_MAX_CUTS], n = -1;
    EXPECT_EQ(refMatchTouching(&probe, &n, cuts), 1);
    return std::vector<int>(cuts, cuts + n);
}

TEST_F(TouchMatchTest, AReferenceExplainsItselfOnce) {
    loadGlyphs(this);
    for (int g = 0; g < GLYPH_COUNT; g++) {
        SCOPED_TRACE(glyphName(Glyph(g)));
        CharImagePtr probe = glyphImage(Glyph(g));
        FeaturesPtr f = features(*probe);
        int centre = int(std::floor(f->stepsize * (f->count - 1) + f->stepsize / 2 + 0.5));
        EXPECT_EQ(match(*probe), (std::vector<int>{0, centre}));
    }
}

/* Two glyphs drawn side by side, touching: the cut falls within one frame of the join, and
 * the last cut at the end of the second glyph. */
TEST_F(TouchMatchTest, TouchingGlyphsAreCutAtTheirJoin) {
    loadGlyphs(this);
    for (int a = 0; a < GLYPH_COUNT; a++)
        for (int b = 0; b < GLYPH_COUNT; b++) {
            SCOPED_TRACE(std::string(glyphName(Glyph(a))) + glyphName(Glyph(b)));
            CharImagePtr probe = blankImage(2 * kGlyphWidth, kGlyphHeight);
            drawGlyph(probe.get(), Glyph(a), 0);
            drawGlyph(probe.get(), Glyph(b), kGlyphWidth);
            double step = features(*probe)->stepsize;
            std::vector<int> cuts = match(*probe);
            ASSERT_EQ(cuts.size(), 3u);
            EXPECT_NEAR(cuts[1], kGlyphWidth, step);
            EXPECT_NEAR(cuts[2], 2 * kGlyphWidth, step);
        }
}

TEST_F(TouchMatchTest, NothingIsCutWithoutReferencesOrAProbe) {
    CharImagePtr probe = glyphImage(GLYPH_O);
    EXPECT_EQ(match(*probe), std::vector<int>{0}) << "no references";
    loadGlyphs(this);
    CharImagePtr empty = blankImage(0, kGlyphHeight);
    EXPECT_EQ(match(*empty), std::vector<int>{0}) << "a probe of no width";
    CharImagePtr tall = blankImage(10, REF_IMAGE_ROWS + 1);
    EXPECT_EQ(match(*tall), std::vector<int>{0}) << "a probe taller than an image";
    heapFailAfter(1);
    EXPECT_EQ(match(*probe), std::vector<int>{0}) << "no memory for the probe's features";
    heapFailAfter(0);
    int cuts[REF_MAX_CUTS], n;
    EXPECT_EQ(refMatchTouching(probe.get(), nullptr, cuts), 1);
    EXPECT_EQ(refMatchTouching(probe.get(), &n, nullptr), 1);
}

/* Parameters are whatever finite numbers the file holds: huge or negative ones still give
 * cuts in order inside the probe (costs beyond single precision stay at its largest). */
TEST_F(TouchMatchTest, ExtremeParametersKeepTheCutsInOrder) {
    loadGlyphs(this);
    const double params[][2] = {{1e300, 1e300}, {-1e300, 1}, {0, -5}, {1e30, 0}, {-1, -1e300}};
    CharImagePtr probe = blankImage(3 * kGlyphWidth, kGlyphHeight);
    drawGlyph(probe.get(), GLYPH_L, 0);
    drawGlyph(probe.get(), GLYPH_O, kGlyphWidth);
    drawGlyph(probe.get(), GLYPH_T, 2 * kGlyphWidth);
    for (const auto& p : params) {
        SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1]);
        refState.penalty = p[0];
        refState.weight = p[1];
        std::vector<int> cuts = match(*probe);
        ASSERT_GE(cuts.size(), 2u);
        ASSERT_LE(cuts.size(), size_t(REF_MAX_CUTS));
        EXPECT_EQ(cuts[0], 0);
        EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end()));
        EXPECT_LE(cuts.back(), probe->width);
    }
}

/* ---- the matching against a plain model ---- */

/* A feature sequence built from frames. */
struct Sequence {
    std::vector<RefFrame> frames;
    RefPattern pattern{};
    Sequence(std::vector<RefFrame> f, double step = 1) : frames(std::move(f)) {
        pattern.count = int(frames.size());
        pattern.stepsize = step;
        pattern.frames = frames.data();
    }
};

double local(const RefFrame& a, const RefFrame& b) {
    const double* x = &a.min;
    const double* y = &b.min;
    double s = 0;
    for (int i = 0; i < 6; i++)
        s += (x[i] - y[i]) * (x[i] - y[i]);
    return s;
}

/* The matching with full tables over every probe frame: the same recurrences, the same
 * single-precision costs, ties to the diagonal, then probe-only, then reference-only. */
std::vector<int> modelCuts(const Sequence& probe, const std::vector<Sequence*>& refs, double P,
                           double G) {
    int n = probe.pattern.count, k = int(refs.size());
    std::vector<std::vector<std::vector<float>>> cost(n, std::vector<std::vector<float>>(k));
    std::vector<std::vector<std::vector<int>>> mark(n, std::vector<std::vector<int>>(k));
    std::vector<int> endMark(n);
    auto bestEnd = [&](int j) {
        int best = 0;
        for (int r = 1; r < k; r++)
            if (cost[j][r].back() < cost[j][best].back()) best = r;
        return best;
    };
    for (int j = 0; j < n; j++) {
        const RefFrame& pf = probe.frames[j];
        double restart = j ? cost[j - 1][bestEnd(j - 1)].back() + P : 0;
        for (int r = 0; r < k; r++) {
            const std::vector<RefFrame>& rf = refs[r]->frames;
            cost[j][r].resize(rf.size());
            mark[j][r].resize(rf.size());
            for (size_t m = 0; m < rf.size(); m++) {
                double d = local(pf, rf[m]);
                if (j == 0) {
                    cost[0][r][m] = float(d + (m ? cost[0][r][m - 1] : 0));
                    mark[0][r][m] = -1;
                } else if (m == 0) {
                    bool anew = cost[j - 1][r][0] > restart;
                    cost[j][r][0] = float(d + (anew ? restart : cost[j - 1][r][0]));
                    mark[j][r][0] = anew ? j - 1 : mark[j - 1][r][0];
                } else {
                    double cand[3] = {d + cost[j - 1][r][m - 1], G * d + cost[j - 1][r][m],
                                      G * d + cost[j][r][m - 1]};
                    int from[3] = {mark[j - 1][r][m - 1], mark[j - 1][r][m], mark[j][r][m - 1]};
                    int w = 0;
                    for (int c = 1; c < 3; c++)
                        if (cand[c] < cand[w]) w = c;
                    cost[j][r][m] = float(cand[w]);
                    mark[j][r][m] = from[w];
                }
            }
        }
        endMark[j] = mark[j][bestEnd(j)].back();
    }
    std::vector<int> ends;
    for (int c = n - 1; c >= 0; c = endMark[c])
        ends.insert(ends.begin(), int(std::floor(probe.pattern.stepsize * (c + 0.5) + 0.5)));
    ends.insert(ends.begin(), 0);
    return ends;
}

/* Features on a coarse grid make equal costs common, so the tie rules decide the cuts. */
std::vector<RefFrame> randomFrames(std::mt19937& rng, int count) {
    std::vector<RefFrame> f(count);
    for (RefFrame& x : f) {
        double* v = &x.min;
        for (int i = 0; i < 6; i++)
            v[i] = (rng() % 3) * 0.5;
    }
    return f;
}

TEST_F(TouchMatchTest, CutsAgreeWithAFullTableModel) {
    std::mt19937 rng(1234);
    const double params[][2] = {{0.4, 1.4}, {0, 1}, {0.5, 2}, {1, 0.5}, {0.25, 1}};
    for (int round = 0; round < 400; round++) {
        const double P = params[round % 5][0], G = params[round % 5][1];
        std::vector<Sequence> refs;
        /* now and then more references than one vector step matches side by side */
        int numRefs = round % 4 == 3 ? 5 + int(rng() % 9) : 1 + int(rng() % 4);
        refs.reserve(numRefs);
        for (int r = 0; r < numRefs; r++)
            refs.emplace_back(randomFrames(rng, 1 + int(rng() % 5)));
        Sequence probe(randomFrames(rng, 2 + int(rng() % 20)), 0.5 + (rng() % 8) * 0.25);
        std::vector<Sequence*> refPtrs;
        std::vector<RefPattern*> patterns;
        for (Sequence& s : refs)
            refPtrs.push_back(&s), patterns.push_back(&s.pattern);
        int cuts[REF_MAX_CUTS];
        int n = refMatchSequence(&probe.pattern, patterns.data(), numRefs, P, G, cuts);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_EQ(std::vector<int>(cuts, cuts + n), modelCuts(probe, refPtrs, P, G));
    }
}

/* Equal costs decide which occurrence a cell belongs to.  Reference (0, 1) against the probe
 * (0, 1, 1, 0) without penalty and weight 2: at the last probe frame the reference's last
 * frame costs 2 along the diagonal (the occurrence begun after frame 1), by the probe alone (the
 * occurrence from the start) and by the reference alone (the one begun after frame 2).  The
 * diagonal wins: cuts after frames 1 and 3.  Against (0, 1, 0) with weight 1 only the probe-only
 * and reference-only steps tie, and the probe's wins: one occurrence.  (Features differ in min
 * only; one column per frame.) */
TEST_F(TouchMatchTest, TiesGoDiagonalThenProbeOnlyThenReferenceOnly) {
    auto seq = [](std::vector<double> v) {
        std::vector<RefFrame> f;
        for (double x : v)
            f.push_back({x, 0, 0, 0, 0, 0});
        return f;
    };
    struct Case {
        std::vector<double> probe;
        double weight;
        std::vector<int> cuts;
    } cases[] = {
        {{0, 1, 1, 0}, 2, {0, 2, 4}},
        {{0, 1, 0}, 1, {0, 3}},
    };
    for (const Case& c : cases) {
        Sequence ref(seq({0, 1})), probe(seq(c.probe));
        RefPattern* refs[] = {&ref.pattern};
        int cuts[REF_MAX_CUTS];
        int n = refMatchSequence(&probe.pattern, refs, 1, 0, c.weight, cuts);
        EXPECT_EQ(std::vector<int>(cuts, cuts + n), c.cuts);
    }
}

/* A reference of one frame restarting at every frame of a 100-frame probe ends 100 times:
 * 97 ends are kept, the last slot holding the earliest, so the cuts stay inside their
 * array. */
TEST_F(TouchMatchTest, AtMost98Cuts) {
    const RefFrame z{0, 0, 0, 0, 0, 0};
    Sequence ref({z}), probe(std::vector<RefFrame>(100, z), 2);
    RefPattern* refs[] = {&ref.pattern};
    int cuts[REF_MAX_CUTS + 1];
    cuts[REF_MAX_CUTS] = -12345;
    int n = refMatchSequence(&probe.pattern, refs, 1, -1, 1, cuts);
    ASSERT_EQ(n, REF_MAX_CUTS);
    EXPECT_EQ(cuts[REF_MAX_CUTS], -12345);
    EXPECT_EQ(cuts[0], 0);
    EXPECT_EQ(cuts[1], 1) << "the first frame's centre, moved into the last slot kept";
    EXPECT_EQ(cuts[2], 9) << "then frame 4 on";
    EXPECT_EQ(cuts[REF_MAX_CUTS - 1], 199);
}

} // namespace
