/*
 * icrmatch_test.cpp - the correlation of a probe with the stored patterns: self match, no
 * match, ties, learnt orientations, angle and size rules, null pointers, and agreement with a
 * floating-point model of the classifier on seeded random sets and orientation lists, searched
 * in full and above a floor.
 */
#include "icrtest.h"

#include <cstring>
#include <random>

namespace {

using IcrMatch = IcrTest;

struct Outcome {
    int r;
    int32_t label[8];
    int32_t confidence, orientation, size, best;
    IcrPattern* winner;
    std::string id() const {
        std::string s;
        for (int k = 0; k < 8 && label[k]; k++)
            s += char(label[k]);
        return s;
    }
};

Outcome match(const IcrPattern* probe, IcrPatternSet* sets = icrPatternSets) {
    Outcome o;
    std::fill(o.label, o.label + 8, 77);
    o.r = icrMatchPattern(sets, probe, o.label, &o.confidence, &o.orientation, &o.size, &o.best,
                          &o.winner, icrOrientationMaps);
    return o;
}

/* An asymmetric shape: an L with a dot, blurred like a recognised character. */
int shape(int a, int b) {
    if ((a == 4 && b >= 3 && b <= 16) || (b == 16 && a >= 4 && a <= 13) || (a == 12 && b == 6))
        return 255;
    return std::max(0, 120 - 30 * (std::abs(a - 8) + std::abs(b - 10)) / 4);
}

IcrPattern* clonePattern(const IcrPattern& p) {
    auto* q = static_cast<IcrPattern*>(memAlloc(sizeof(IcrPattern)));
    *q = p;
    q->next = nullptr;
    return q;
}

TEST_F(IcrMatch, SelfMatchScores255AndNoMatchGivesNothing) {
    ASSERT_EQ(initAngles({0}), 1);
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 30);
    icrPatternSets = makeSet({makePattern(shape, "L", 0, 20, 10)});
    Outcome o = match(probe);
    EXPECT_EQ(o.r, 1);
    EXPECT_EQ(o.best, 255);
    EXPECT_EQ(o.confidence, 100);
    EXPECT_EQ(o.id(), "L");
    EXPECT_EQ(o.orientation, 0);
    EXPECT_EQ(o.size, 60) << "probe grid scale * size / grid scale";
    EXPECT_EQ(o.winner, icrPatternSets->patterns);

    for (IcrPatternSet* sets : {(IcrPatternSet*)nullptr, icrPatternSets}) {
        if (sets) {
            ASSERT_EQ(initAngles({}), 1); /* sets, but no orientation to match under */
        }
        o = match(probe, sets);
        EXPECT_EQ(o.r, 1);
        EXPECT_EQ(o.confidence, 0);
        EXPECT_EQ(o.label[0], 0);
        EXPECT_EQ(o.label[1], 77) << "only the first label slot is cleared";
        EXPECT_EQ(o.best, ICR_NO_SCORE);
        EXPECT_EQ(o.winner, nullptr);
        EXPECT_EQ(o.size, 30);
        EXPECT_EQ(o.orientation, 0);
    }
    icrFreePattern(probe);
}

TEST_F(IcrMatch, EqualScoresKeepTheEarlierSetPatternAndOrientation) {
    /* A probe symmetric under a half turn scores the same under 0 and 180. */
    auto symmetric = [](int a, int b) {
        return (a >= 3 && a <= 16 && b >= 5 && b <= 14) ? 255 : 0;
    };
    IcrPattern* probe = makePattern(symmetric, "?", 0, 0, 10);
    struct Case {
        std::vector<int16_t> angles;
        std::vector<std::vector<const char*>> sets; /* ids, every pattern the probe's shape */
        const char* want;
        int orientation;
    } cases[] = {
        {{0}, {{"first"}, {"second"}}, "first", 0},
        {{0}, {{"early", "late"}}, "early", 0},
        {{180, 0}, {{"turned"}}, "turned", 180},
        {{0, 180}, {{"upright"}}, "upright", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(initAngles(c.angles), 1);
        IcrPatternSet** tail = &icrPatternSets;
        for (const auto& ids : c.sets) {
            std::vector<IcrPattern*> pats;
            for (const char* id : ids)
                pats.push_back(makePattern(symmetric, id));
            *tail = makeSet(pats);
            tail = &(*tail)->next;
        }
        Outcome o = match(probe);
        EXPECT_EQ(o.best, 255);
        EXPECT_EQ(o.id(), c.want);
        EXPECT_EQ(o.orientation, c.orientation);
        icrFreeSets(&icrPatternSets);
    }
    icrFreePattern(probe);
}

TEST_F(IcrMatch, LearntOrientationIsComparedOnlyUnderItsOwnAngle) {
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 10);
    /* The probe's cells as they stand, learnt at 90 degrees. */
    auto learnt = [] { return makePattern(shape, "n", 90); };
    /* The probe turned by a quarter, stored for every orientation. */
    auto turned = [] { return makePattern([](int j, int k) { return shape(k, 19 - j); }, "t"); };
    struct Case {
        std::vector<int16_t> angles;
        IcrPattern* (*pattern)();
        int best;
        const char* id;
        int orientation;
    } cases[] = {
        {{0, 90, 180}, +learnt, 255, "n", 90},
        {{0, 180, 270}, +learnt, ICR_NO_SCORE, "", 0},
        {{0, 90, 180}, +turned, 255, "t", 90},
        {{-270, 0}, +turned, 255, "t", 90},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(initAngles(c.angles), 1);
        icrPatternSets = makeSet({c.pattern()});
        Outcome o = match(probe);
        EXPECT_EQ(o.best, c.best) << c.id;
        EXPECT_EQ(o.id(), c.id);
        EXPECT_EQ(o.orientation, c.orientation);
        icrFreeSets(&icrPatternSets);
    }
    icrFreePattern(probe);
}

/* Patterns for upright text alone (bold headings, glyphs worn by a fax) meet the probe as it
 * stands in a search at the one orientation 0, 10 below their correlation, and no search at
 * several orientations: a turned label searched at every angle reads as before they came. */
TEST_F(IcrMatch, PatternsForUprightTextAloneMeetOnlyAnUprightSearch) {
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 10);
    auto alone = [] { return makePattern(shape, "u", ICR_UPRIGHT_ALONE); };
    /* the probe's cells with the dot gone: a regular pattern near it */
    auto near = [] {
        return makePattern([](int a, int b) { return a == 12 && b == 6 ? 0 : shape(a, b); }, "r");
    };
    struct Case {
        std::vector<int16_t> angles;
        bool withNear;
        int best;
        const char* id;
    } cases[] = {
        {{0}, false, 245, "u"},
        {{0, 90}, false, ICR_NO_SCORE, ""},
        {{90}, false, ICR_NO_SCORE, ""},
        {{90, 0}, false, ICR_NO_SCORE, ""},
        {{0}, true, -1, "r"}, /* near scores above 245: the regular pattern keeps the glyph */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(initAngles(c.angles), 1);
        std::vector<IcrPattern*> pats = {alone()};
        if (c.withNear) pats.push_back(near());
        icrPatternSets = makeSet(pats);
        Outcome o = match(probe);
        if (c.best >= 0 || c.best == ICR_NO_SCORE) {
            EXPECT_EQ(o.best, c.best);
        } else {
            EXPECT_GT(o.best, 245);
        }
        EXPECT_EQ(o.id(), c.id);
        EXPECT_EQ(o.orientation, 0);
        /* the best of each kind beside the reading: the u that loses it by its discount
         * alone is still reported at its own score, less the part of the discount kept */
        for (int32_t keep : {0, 7}) {
            IcrKinds kinds = {keep, 1, 1};
            Outcome k;
            k.r = icrMatchPattern(icrPatternSets, probe, k.label, &k.confidence, &k.orientation,
                                  &k.size, &k.best, &k.winner, icrOrientationMaps, &kinds);
            EXPECT_EQ(k.id(), c.id);
            EXPECT_EQ(k.best, o.best);
            const bool upright = c.angles == std::vector<int16_t>{0};
            EXPECT_EQ(kinds.alone, upright ? 255 - keep : ICR_NO_SCORE) << keep;
            EXPECT_EQ(kinds.plain, c.withNear ? o.best : ICR_NO_SCORE) << keep;
        }
        /* read again among one label at the angle, as the word stage does */
        int32_t label[8] = {}, size = 0, confidence = -1;
        const int found = icrMatchAmong(icrPatternSets, probe, "u", 0, icrOrientationMaps, label,
                                        &size, &confidence);
        const bool upright = c.angles == std::vector<int16_t>{0};
        EXPECT_EQ(found, upright ? 1 : 0);
        if (upright) {
            EXPECT_EQ(confidence, 245 * 100 / 255);
        }
        icrFreeSets(&icrPatternSets);
    }
    icrFreePattern(probe);
}

TEST_F(IcrMatch, AnglesAreBroughtIntoRangeOnce) {
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 10);
    struct Case {
        int16_t angle;
        int want;
    } cases[] = {{-90, 270}, {400, 40}, {-400, -40}, {360, 360}, {720, 360}};
    for (const Case& c : cases) {
        ASSERT_EQ(initAngles({c.angle}), 1);
        icrPatternSets = makeSet({makePattern(shape, "x", c.angle)});
        EXPECT_EQ(match(probe).orientation, c.want) << c.angle;
        icrFreeSets(&icrPatternSets);
    }
    icrFreePattern(probe);
}

TEST_F(IcrMatch, SizeEstimateAndMissingScales) {
    ASSERT_EQ(initAngles({0}), 1);
    struct Case {
        int16_t probeScale, size, gsize;
        int32_t want;
        int16_t keptSize, keptScale; /* the winner afterwards */
    } cases[] = {
        {30, 20, 10, 60, 20, 10},
        {30, 12, 0, 30, 12, 12}, /* no grid scale: the size stands in for it */
        {30, 0, 15, 30, 15, 15}, /* no size: the grid scale stands in for it */
        {0, 20, 10, 1, 20, 10},  /* at least 1 */
        {7, 1, 32767, 1, 1, 32767},
    };
    for (const Case& c : cases) {
        IcrPattern* probe = makePattern(shape, "?", 0, 0, c.probeScale);
        icrPatternSets = makeSet({makePattern(shape, "s", 0, c.size, c.gsize)});
        Outcome o = match(probe);
        EXPECT_EQ(o.size, c.want) << c.size << "/" << c.gsize;
        EXPECT_EQ(icrPatternSets->patterns->size, c.keptSize);
        EXPECT_EQ(icrPatternSets->patterns->gsize, c.keptScale);
        icrFreeSets(&icrPatternSets);
        icrFreePattern(probe);
    }
    /* Neither scale: the perfect candidate is dropped for a worse one. */
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 10);
    icrPatternSets = makeSet(
        {makePattern(shape, "none", 0, 0, -3),
         makePattern([](int a, int b) { return shape(a, b) / 2 + (a == b) * 90; }, "other")});
    Outcome o = match(probe);
    EXPECT_EQ(o.id(), "other");
    EXPECT_LT(o.best, 255);
    EXPECT_EQ(o.confidence, o.best * 100 / 255);
    icrFreeSets(&icrPatternSets);
    icrFreePattern(probe);
}

TEST_F(IcrMatch, LabelBytesAreSignedAndEightLong) {
    ASSERT_EQ(initAngles({0}), 1);
    IcrPattern* probe = makePattern(shape, "?", 0, 0, 10);
    IcrPattern* p = makePattern(shape);
    std::memcpy(p->id,
                "\xb0"
                "bcdefgh",
                8);
    icrPatternSets = makeSet({p});
    Outcome o = match(probe);
    EXPECT_EQ(std::vector<int32_t>(o.label, o.label + 8),
              (std::vector<int32_t>{-80, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    icrFreePattern(probe);
}

TEST_F(IcrMatch, NullPointersAreRefused) {
    ASSERT_EQ(initAngles({0}), 1);
    IcrPattern* probe = makePattern(shape);
    int32_t label[8], v[4];
    IcrPattern* w;
    EXPECT_EQ(icrMatchPattern(nullptr, nullptr, label, v, v + 1, v + 2, v + 3, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, nullptr, v, v + 1, v + 2, v + 3, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, label, nullptr, v + 1, v + 2, v + 3, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, label, v, nullptr, v + 2, v + 3, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, label, v, v + 1, nullptr, v + 3, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, label, v, v + 1, v + 2, nullptr, &w, nullptr), 0);
    EXPECT_EQ(icrMatchPattern(nullptr, probe, label, v, v + 1, v + 2, v + 3, nullptr, nullptr), 0);
    icrFreePattern(probe);
}

/* Cells of a random pattern: a few strokes, or coarse noise of four levels (which gives
 * ties), both sometimes leaving the grid empty. */
IcrPattern randomPattern(std::mt19937& rng, const std::vector<int16_t>& angles) {
    IcrPattern p{};
    if (rng() % 2) {
        for (int s = int(rng() % 4); s > 0; s--) {
            int a = int(rng() % 20), b = int(rng() % 20), da = int(rng() % 3) - 1,
                db = int(rng() % 3) - 1;
            for (int t = 0; t < 12 && a >= 0 && a < 20 && b >= 0 && b < 20; t++, a += da, b += db)
                p.cells[a][b] = 255;
        }
        for (int a = 0; a < 20; a++)
            for (int b = 0; b < 20; b++)
                if (p.cells[a][b] != 255 && (a + b) % 3 == 0) p.cells[a][b] = uint8_t(rng() % 90);
    } else {
        static const uint8_t levels[] = {0, 0, 128, 255};
        for (int a = 0; a < 20; a++)
            for (int b = 0; b < 20; b++)
                p.cells[a][b] = levels[rng() % 4];
    }
    p.id[0] = char('A' + rng() % 26);
    p.orient = rng() % 3 == 0   ? angles[rng() % angles.size()]
               : rng() % 6 == 0 ? int16_t(ICR_UPRIGHT_ALONE)
                                : 0;
    p.size = int16_t(int(rng() % 40) - 5);
    p.gsize = int16_t(int(rng() % 40) - 5);
    icrSumSquares(&p);
    return p;
}

/* A glyph near patterns of both kinds, among many others (a bold capital whose hairlines a fax
 * lost, near a regular face's pattern and a heading's): the best of each kind is reported
 * beside the reading even where the pattern for upright text alone loses the reading by its
 * discount, and where the search meets the winner first. */
TEST_F(IcrMatch, TheBestOfEachKindIsKnownBesideTheReading) {
    std::mt19937 rng(20261215);
    auto noisy = [&](IcrPattern p, int cells, int16_t orient) {
        for (int n = 0; n < cells; n++)
            p.cells[rng() % 20][rng() % 20] = uint8_t(rng() % 256);
        p.orient = orient;
        p.size = p.gsize = 20;
        icrSumSquares(&p);
        return p;
    };
    ASSERT_EQ(initAngles({0}), 1);
    int aloneAboveWinner = 0;
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        std::vector<std::vector<IcrPattern>> model(1);
        for (int n = 0; n < 200; n++)
            model[0].push_back(randomPattern(rng, {0}));
        const IcrPattern base = model[0][rng() % model[0].size()];
        for (int n = 0; n < 8; n++) {
            model[0].push_back(noisy(base, 20 + int(rng() % 40), 0));
            model[0].push_back(noisy(base, 10 + int(rng() % 30), ICR_UPRIGHT_ALONE));
        }
        std::shuffle(model[0].begin(), model[0].end(), rng);
        IcrPattern probe = noisy(base, 15, 0);
        std::vector<IcrPattern*> pats;
        for (const IcrPattern& p : model[0])
            pats.push_back(clonePattern(p));
        icrPatternSets = makeSet(pats);
        const RefMatch want = refMatch(model, probe, {0});
        aloneAboveWinner += want.alone > want.best && want.alone - 10 <= want.best;
        for (int32_t keep : {0, 4}) {
            IcrKinds kinds = {keep, 1, 1};
            Outcome k;
            k.r = icrMatchPattern(icrPatternSets, &probe, k.label, &k.confidence, &k.orientation,
                                  &k.size, &k.best, &k.winner, icrOrientationMaps, &kinds);
            EXPECT_EQ(k.best, want.best);
            EXPECT_EQ(std::max(kinds.plain, kinds.alone), std::max(want.plain, want.alone - keep))
                << keep;
        }
        icrFreeSets(&icrPatternSets);
    }
    EXPECT_GT(aloneAboveWinner, 5)
        << "the sets seldom hold an alone pattern that loses by its discount";
}

/* Solid ink fills a block's pairs to the most they hold: a pattern of solid blocks is found
 * above a floor just below its own score, alone and as the lightest of alike patterns of its
 * label, whose group's bounds it then sets at full weight. */
TEST_F(IcrMatch, AFloorFindsPatternsOfSolidBlocks) {
    ASSERT_EQ(initAngles({0}), 1);
    auto square = [](int a, int b) { return a >= 8 && a < 12 && b >= 8 && b < 12 ? 255 : 0; };
    auto heavier = [](int n) {
        return
            [n](int a, int b) { return a >= 7 - n && a < 13 + n && b >= 4 && b < 16 ? 255 : 40; };
    };
    for (int others : {0, 7}) {
        SCOPED_TRACE(others);
        std::vector<IcrPattern*> pats;
        for (int n = 0; n < others; n++)
            pats.push_back(makePattern(heavier(n), "S"));
        pats.push_back(makePattern(square, "S"));
        icrPatternSets = makeSet(pats);
        IcrPattern* probe = makePattern(square, "?", 0, 0, 10);
        int32_t label[8] = {}, confidence = -1, orientation = -1, size = -1;
        EXPECT_EQ(icrMatchAbove(icrPatternSets, probe, 254, icrOrientationMaps, label, &confidence,
                                &orientation, &size),
                  1);
        EXPECT_EQ(label[0], 'S');
        EXPECT_EQ(confidence, 100);
        icrFreePattern(probe);
        icrFreeSets(&icrPatternSets);
    }
}

/* The same pixels read again, above floors and in full, in every order: each answer is the
 * one a first reading gives, whatever was asked of them before, and a pattern trained since is
 * met. */
TEST_F(IcrMatch, AProbeReadAgainGetsTheAnswerOfAFirstReading) {
    ASSERT_EQ(initAngles({0}), 1);
    auto near = [](int a, int b) { return (a * 7 + b * 3) % 5 == 0 ? 0 : shape(a, b); };
    auto fresh = [&] {
        icrFreeSets(&icrPatternSets);
        icrPatternSets = makeSet({makePattern(shape, "L"), makePattern(shape, "K", 0, 10, 0)});
        icrPatternSets->train = 1;
    };
    IcrPattern* probe = makePattern(near, "?");
    fresh();
    const int32_t s = match(probe).best; /* the best score, L's */
    ASSERT_GT(s, 100);
    ASSERT_LT(s, 250);
    /* a query: a floor, or -1 for a reading in full; the answer is L or nothing */
    auto ask = [&](int32_t floor) {
        if (floor < 0) return match(probe).id();
        int32_t label[8] = {}, confidence, orientation, size;
        return icrMatchAbove(icrPatternSets, probe, floor, icrOrientationMaps, label, &confidence,
                             &orientation, &size)
                   ? std::string(1, char(label[0]))
                   : std::string();
    };
    const std::vector<std::vector<int32_t>> orders = {
        {254, s - 1, s, -1, 254},     /* a floor not beaten, then a lower one */
        {s - 40, s, s - 1, -1},       /* found above a floor, then higher floors */
        {-1, s, s - 1, 254, s - 20},  /* in full first */
        {s, s, 254, s - 1, -1, s - 1} /* the same floor twice */
    };
    for (const auto& order : orders) {
        fresh();
        for (int32_t floor : order) {
            SCOPED_TRACE(floor);
            EXPECT_EQ(ask(floor), floor < s ? "L" : "");
        }
    }
    /* a pattern trained since, the probe's own pixels, is met above any floor */
    fresh();
    EXPECT_EQ(ask(254), "");
    EXPECT_EQ(ask(-1), "L");
    int32_t label[8] = {'P'};
    ASSERT_EQ(icrAddTrainedPattern(icrPatternSets, clonePattern(*probe), 0, label, 10, 0), 1);
    /* other pixels read first index the set anew */
    IcrPattern* other = makePattern(shape, "?");
    EXPECT_EQ(match(other).id(), "L");
    EXPECT_EQ(ask(254), "P");
    EXPECT_EQ(ask(-1), "P");
    icrFreePattern(other);
    icrFreePattern(probe);
}

TEST_F(IcrMatch, AgreesWithAFloatingPointModelOnRandomSets) {
    const int16_t pool[] = {0, 90, 180, 270, 45, -30, 400, 15, -90, 333};
    std::mt19937 rng(20240611);
    int gateLoses = 0;
    for (int trial = 0; trial < 150; trial++) {
        SCOPED_TRACE(trial);
        std::vector<int16_t> angles;
        /* now and then more search angles than the matcher turns the probe for ahead */
        for (int n = trial % 10 == 9 ? 10 : 1 + int(rng() % 4); n > 0; n--)
            angles.push_back(pool[rng() % 10]);
        ASSERT_EQ(initAngles(angles), 1);
        std::vector<std::vector<IcrPattern>> model(1 + rng() % 3);
        for (auto& set : model)
            for (int n = int(rng() % 12); n > 0; n--)
                set.push_back(randomPattern(rng, angles));
        if (trial % 5 == 4) {
            /* a set as large as the shipped ones, where the matcher skips and reorders
             * patterns by its bound, with copies further down that tie with earlier ones;
             * now and then one of more groups of an orientation than a walk tests at once */
            for (int n = trial % 15 == 14 ? 900 : 300; n > 0; n--) {
                model[0].push_back(randomPattern(rng, angles));
                if (trial % 10 == 4) model[0].back().id[0] = char('A' + n % 3); /* many alike */
            }
            for (int n = 20; n > 0; n--) {
                size_t from = rng() % model[0].size();
                IcrPattern copy = model[0][from];
                model[0].insert(
                    model[0].begin() + long(from + rng() % (model[0].size() - from) + 1), copy);
            }
        }
        IcrPattern probe = randomPattern(rng, angles);
        if (rng() % 3 == 0 && !model[0].empty()) {
            probe = model[0][rng() % model[0].size()]; /* a stored pattern comes back */
            probe.orient = 0;
        }
        probe.gsize = int16_t(rng() % 60);

        IcrPatternSet** tail = &icrPatternSets;
        for (const auto& set : model) {
            std::vector<IcrPattern*> pats;
            for (const IcrPattern& p : set)
                pats.push_back(clonePattern(p));
            *tail = makeSet(pats);
            tail = &(*tail)->next;
        }
        /* one search orientation: the best pattern; several: the gate holds the earlier ones */
        RefMatch want = refMatch(model, probe, angles, angles.size() > 1);
        if (angles.size() == 1 && refMatch(model, probe, angles, true).best < want.best)
            gateLoses++;
        Outcome got = match(&probe);
        EXPECT_EQ(got.best, want.best);
        EXPECT_EQ(got.orientation, want.orientation);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.confidence, want.best < 0 ? 0 : want.best * 100 / 255);
        /* The winner at the same place of the same set. */
        int wantAt = -1, gotAt = -1, at = 0;
        const IcrPatternSet* set = icrPatternSets;
        for (const auto& s : model) {
            const IcrPattern* p = set->patterns;
            for (const IcrPattern& q : s) {
                if (&q == want.winner) wantAt = at;
                if (p == got.winner) gotAt = at;
                p = p->next;
                at++;
            }
            set = set->next;
        }
        EXPECT_EQ(gotAt, wantAt);
        if (want.winner) {
            EXPECT_EQ(got.label[0], want.winner->id[0]);
        }
        if (angles.size() == 1) {
            /* the best of each kind beside the same winner: the higher of the two on the
             * footing is exact, however much of the discount it keeps */
            for (int32_t keep : {0, 7, 10}) {
                SCOPED_TRACE(keep);
                IcrKinds kinds = {keep, 1, 1};
                Outcome k;
                k.r =
                    icrMatchPattern(icrPatternSets, &probe, k.label, &k.confidence, &k.orientation,
                                    &k.size, &k.best, &k.winner, icrOrientationMaps, &kinds);
                EXPECT_EQ(k.best, got.best);
                EXPECT_EQ(k.winner, got.winner);
                const int wantAlone = want.alone > 10 ? want.alone - keep : ICR_NO_SCORE;
                EXPECT_EQ(std::max(kinds.plain, kinds.alone), std::max(want.plain, wantAlone));
                EXPECT_LE(kinds.plain, want.plain);
                EXPECT_LE(kinds.alone, wantAlone);
            }

            /* searched above a floor: the same winner when it beats the floor, else none */
            for (int32_t floor : {want.best - 1 - int(rng() % 30), want.best, want.best - 1}) {
                SCOPED_TRACE(floor);
                int32_t label[8] = {}, confidence = -1, orientation = -1, size = -1;
                const int r = icrMatchAbove(icrPatternSets, &probe, floor, icrOrientationMaps,
                                            label, &confidence, &orientation, &size);
                EXPECT_EQ(r, want.winner && want.best > floor ? 1 : 0);
                if (r != 1) continue;
                EXPECT_EQ(label[0], want.winner->id[0]);
                EXPECT_EQ(confidence, want.best * 100 / 255);
                EXPECT_EQ(orientation, want.orientation);
                EXPECT_EQ(size, want.size);
            }
            /* among some labels: the first best of the patterns of those labels */
            for (const char* among :
                 {"AEIOU", "QXZ", "MNW", "BCDFGHJKLPRSTVY", "", (const char*)nullptr}) {
                SCOPED_TRACE(among ? among : "(all)");
                std::vector<std::vector<IcrPattern>> some;
                for (const auto& set : model) {
                    some.emplace_back();
                    for (const IcrPattern& p : set)
                        if (!among || (p.id[0] && !p.id[1] && std::strchr(among, p.id[0])))
                            some.back().push_back(p);
                }
                const RefMatch wantAmong = refMatch(some, probe, angles);
                int32_t label[8] = {}, size = -1, confidence = -1;
                IcrKinds kinds = {0, 1, 1};
                const int r = icrMatchAmong(icrPatternSets, &probe, among, angles[0],
                                            icrOrientationMaps, label, &size, &confidence, &kinds);
                EXPECT_EQ(r, wantAmong.winner ? 1 : 0);
                EXPECT_EQ(std::max(kinds.plain, kinds.alone),
                          std::max(wantAmong.plain,
                                   wantAmong.alone > 10 ? wantAmong.alone : ICR_NO_SCORE));
                if (r != 1 || !wantAmong.winner) continue;
                EXPECT_EQ(label[0], wantAmong.winner->id[0]);
                EXPECT_EQ(confidence, wantAmong.best < 0 ? 0 : wantAmong.best * 100 / 255);
                EXPECT_EQ(size, wantAmong.size);
            }
        }
        icrFreeSets(&icrPatternSets);
    }
    /* a gate on a 25-cell sample would have lost the best pattern in some upright searches */
    EXPECT_GT(gateLoses, 0) << "the random sets never reach a case a coarse gate gets wrong";
}

} // namespace
