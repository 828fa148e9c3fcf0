/*
 * ocr_bench.cpp - word correction against the full American English word list (Debian's
 * wamerican, /usr/share/dict/american-english, about 104,000 words; ZELRAST_WORDLIST names
 * another).  BM_CorrectWord/ours runs lexCorrectWord with the list loaded as a main
 * dictionary and the default costs; BM_CorrectWord/plain scans the same list with the plain
 * unweighted edit distance (two rows, every word, stopping at an exact hit).  Both correct the
 * same 400 recognised words, made at start-up from list words by the faults a scanner makes:
 * a confusable or other letter changed, a letter lost or doubled, a trailing full stop, and a
 * fifth left intact.  Rates are words per second.
 *
 * BM_IcrMatch/ours runs icrMatchPattern for one character at a time against 1,000 stored
 * patterns under 4 search orientations (0, 90, 180, 270); BM_IcrMatch/plain correlates the same
 * probes with the same patterns under the same maps in floating point, every candidate in full
 * (no coarse gate, no product table).  Patterns and probes are made with icrMakePattern from
 * seeded random characters of 2 to 4 strokes.  Rates are characters per second.
 *
 * BM_LabelOcr/ours reads the 300 dpi drawing labels of the recognition harness (the pattern
 * fonts at 2.5, 3.5 and 5 mm, 12 labels each) with ocrConvertText and the project's data,
 * loaded once, searched upright, without the word check; BM_LabelOcr/tesseract reads the same
 * pictures through libtesseract, the English model loaded once, single-line segmentation.
 * Each iteration reads every label; both make their own copy of a picture as part of reading
 * it (ours consumes it).  The counter cer is each one's character error rate in percent.
 * Tesseract's OpenMP workers spin on a busy machine: run with OMP_THREAD_LIMIT=1 to hold one
 * thread against one.  Rates are labels per second.  BM_TouchingLabelOcr reads the same labels
 * drawn so close that their glyphs touch, ours with the split of touching characters on;
 * BM_OtherTouchingLabelOcr the same in the harness's other fonts, which the references and
 * patterns explain less well.  BM_FirstLabelOcr reads the first clean label just after the
 * data is loaded, as a user's first conversion does: ours then builds the classifier's search
 * index, tesseract whatever it makes at its first page; the loads are not timed.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testsupport/testpaths.h"
#include "icr.h"
#include "labelocr.h"
#include "lexicon.h"
#include "ocrpriv.h"
#include "pagepix.h"

#include <tesseract/baseapi.h>

namespace {

constexpr int kQueries = 400;

const char* wordListPath() {
    const char* p = std::getenv("ZELRAST_WORDLIST");
    return p ? p : "/usr/share/dict/american-english";
}

/* The list as the lexicon tokenises it: the first blank-delimited token of each line. */
const std::vector<std::string>& listWords() {
    static std::vector<std::string> words = [] {
        std::vector<std::string> w;
        FILE* f = std::fopen(wordListPath(), "r");
        if (!f) return w;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            std::string s = line;
            s = s.substr(0, s.find_first_of(" \t\r\n"));
            if (!s.empty() && s.size() <= LEX_MAX_WORD) w.push_back(s);
        }
        std::fclose(f);
        return w;
    }();
    return words;
}

/* A scanner's fault applied to a word: one of five kinds, by the generator. */
std::string misread(std::string w, std::mt19937& rng) {
    static const char confusable[][2] = {{'o', '0'}, {'O', '0'}, {'l', '1'}, {'I', '1'},
                                         {'S', '5'}, {'B', '8'}, {'Z', '2'}, {'s', '5'}};
    size_t at = rng() % w.size();
    switch (rng() % 5) {
    case 0:
        for (const auto& c : confusable)
            if (w[at] == c[0]) return w[at] = c[1], w;
        w[at] = char('a' + rng() % 26);
        return w;
    case 1:
        return w.size() > 1 ? w.erase(at, 1) : w;
    case 2:
        return w.insert(at, 1, w[at]);
    case 3:
        return w + ".";
    default:
        return w;
    }
}

const std::vector<std::string>& queries() {
    static std::vector<std::string> q = [] {
        std::vector<std::string> out;
        const std::vector<std::string>& words = listWords();
        std::mt19937 rng(20240601);
        while (!words.empty() && (int)out.size() < kQueries) {
            const std::string& w = words[rng() % words.size()];
            if (w.size() >= 3) out.push_back(misread(w, rng));
        }
        return out;
    }();
    return q;
}

bool loadOurs() {
    static int loaded = [] {
        FILE* f = std::fopen(wordListPath(), "r");
        if (!f) return 0;
        lexReadCostFile(nullptr);
        int r = lexReadWordList(f, nullptr);
        std::fclose(f);
        return r == LEX_READ_OK ? 1 : 0;
    }();
    return loaded;
}

void BM_CorrectWord_ours(benchmark::State& state) {
    if (!loadOurs() || queries().empty()) {
        state.SkipWithError("word list missing (install wamerican)");
        return;
    }
    const std::vector<std::string>& q = queries();
    char best[LEX_WORD_BYTES];
    long hundreds = 0;
    for (auto _ : state) {
        for (const std::string& w : q) {
            int sim = lexCorrectWord(w.c_str(), best);
            hundreds += sim == 100;
            benchmark::DoNotOptimize(best);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)q.size());
    state.counters["similarity_100"] = (double)hundreds / (double)state.iterations();
}

/* Levenshtein distance with two rows; rows are caller storage of at least |b| + 1. */
int plainDistance(const std::string& a, const std::string& b, int* prev, int* cur) {
    int m = (int)b.size();
    for (int j = 0; j <= m; j++)
        prev[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        cur[0] = (int)i;
        for (int j = 1; j <= m; j++) {
            int sub = prev[j - 1] + (a[i - 1] != b[j - 1]);
            cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    return prev[m];
}

void BM_CorrectWord_plain(benchmark::State& state) {
    const std::vector<std::string>& words = listWords();
    const std::vector<std::string>& q = queries();
    if (words.empty() || q.empty()) {
        state.SkipWithError("word list missing (install wamerican)");
        return;
    }
    std::vector<int> rows(2 * (LEX_MAX_WORD + 2));
    long exact = 0;
    for (auto _ : state) {
        for (const std::string& w : q) {
            int best = 1 << 30;
            const std::string* found = nullptr;
            for (const std::string& d : words) {
                int dist = plainDistance(w, d, rows.data(), rows.data() + LEX_MAX_WORD + 2);
                if (dist < best) best = dist, found = &d;
                if (best == 0) break;
            }
            exact += best == 0;
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)q.size());
    state.counters["exact"] = (double)exact / (double)state.iterations();
}

/* ---- the character classifier ---- */

constexpr int kPatterns = 1000;
constexpr int kProbes = 64;

/* A character of 2 to 4 straight strokes in a box of up to 24 x 32 pixels. */
std::vector<OcrPoint> randomCharacter(std::mt19937& rng) {
    std::vector<OcrPoint> pts;
    int w = 8 + int(rng() % 17), h = 12 + int(rng() % 21);
    for (int s = 2 + int(rng() % 3); s > 0; s--) {
        double x0 = rng() % w, y0 = rng() % h, x1 = rng() % w, y1 = rng() % h;
        int n = 1 + int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
        for (int i = 0; i <= n; i++)
            pts.push_back({std::floor(x0 + (x1 - x0) * i / n), std::floor(y0 + (y1 - y0) * i / n)});
    }
    return pts;
}

IcrPattern* patternOf(std::vector<OcrPoint>& pts, char label) {
    OcrCharacter ch{nullptr, 0, 0, int32_t(pts.size()), pts.data()};
    IcrPattern* p = nullptr;
    int32_t b[6];
    icrMakePattern(&ch, &p, label, 0, 0, b, b + 1, b + 2, b + 3, b + 4, b + 5, 5, 0, 1000);
    return p;
}

/* One open set of kPatterns patterns, the four right angles, and the probes; made once. */
const std::vector<IcrPattern*>& icrProbes() {
    static std::vector<IcrPattern*> probes = [] {
        const int16_t angles[] = {0, 90, 180, 270};
        icrInit(angles, 4);
        std::mt19937 rng(4101);
        auto* set = static_cast<IcrPatternSet*>(std::calloc(1, sizeof(IcrPatternSet)));
        set->fileID = 1;
        for (int i = 0; i < kPatterns; i++) {
            std::vector<OcrPoint> pts = randomCharacter(rng);
            IcrPattern* p = patternOf(pts, char('!' + i % 90));
            p->size = p->gsize;
            p->next = set->patterns;
            set->patterns = p;
        }
        icrPatternSets = set;
        std::vector<IcrPattern*> out;
        for (int i = 0; i < kProbes; i++) {
            std::vector<OcrPoint> pts = randomCharacter(rng);
            out.push_back(patternOf(pts, '?'));
        }
        return out;
    }();
    return probes;
}

void BM_IcrMatch_ours(benchmark::State& state) {
    const std::vector<IcrPattern*>& probes = icrProbes();
    int32_t label[8], confidence, orientation, size, best;
    IcrPattern* winner;
    long confident = 0;
    for (auto _ : state) {
        for (const IcrPattern* probe : probes) {
            icrMatchPattern(icrPatternSets, probe, label, &confidence, &orientation, &size, &best,
                            &winner, icrOrientationMaps);
            confident += confidence;
            benchmark::DoNotOptimize(winner);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)probes.size());
    state.counters["confidence"] =
        (double)confident / (double)(state.iterations() * (int64_t)probes.size());
}

void BM_IcrMatch_plain(benchmark::State& state) {
    const std::vector<IcrPattern*>& probes = icrProbes();
    for (auto _ : state) {
        for (const IcrPattern* probe : probes) {
            const uint8_t* u = &probe->cells[0][0];
            double best = -1;
            const IcrPattern* winner = nullptr;
            for (const IcrPattern* p = icrPatternSets->patterns; p; p = p->next)
                for (const IcrOrientationMap* m = icrOrientationMaps; m; m = m->next) {
                    const uint8_t* c = &p->cells[0][0];
                    double sum = 0, su = 0, sp = 0;
                    for (int k = 0; k < ICR_CELLS; k++) {
                        if (m->index[k] < 0) continue;
                        double a = u[m->index[k]], b = c[k];
                        sum += a * b, su += a * a, sp += b * b;
                    }
                    double score = su > 0 && sp > 0 ? sum / std::sqrt(su * sp) : 0;
                    if (score > best) best = score, winner = p;
                }
            benchmark::DoNotOptimize(winner);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)probes.size());
}

/* The harness's upright labels at 300 dpi, clean or touching, in the pattern fonts (same) or
 * the other fonts; made once each. */
struct LabelSet {
    std::vector<PackedPage> pages;
    std::vector<std::string> truth;
    long chars = 0;
};

/* A benchmark's labels: the variant, plus LB_OTHER for the other fonts. */
constexpr int LB_OTHER = 4;

const LabelSet& labels300(int which) {
    static LabelSet sets[8];
    static bool made[8] = {};
    if (made[which]) return sets[which];
    made[which] = true;
    LabelSet& set = sets[which];
    const int variant = which & 3;
    set = [which, variant] {
        LabelSet s;
        const std::vector<OdFont>& fonts = which & LB_OTHER ? odOtherFonts() : odLabelFonts();
        const double heights[] = {2.5, 3.5, 5.0};
        for (size_t f = 0; f < fonts.size(); f++)
            for (size_t h = 0; h < 3; h++) {
                uint64_t seed = 1 + f * 16 + h;
                std::vector<std::string> texts = lbDrawingLabels(12, seed);
                for (size_t i = 0; i < texts.size(); i++) {
                    PackedPage page;
                    std::string error;
                    if (!lbRenderLabel(texts[i], fonts[f], heights[h], 300, variant, 0,
                                       seed * 1000 + i, &page, &error)) {
                        std::fprintf(stderr, "ocr_bench: %s\n", error.c_str());
                        std::exit(1);
                    }
                    s.pages.push_back(std::move(page));
                    s.truth.push_back(texts[i]);
                    s.chars += lbLength(texts[i]);
                }
            }
        return s;
    }();
    return set;
}

void BM_LabelOcr_ours(benchmark::State& state, int variant) {
    const LabelSet& set = labels300(variant);
    const bool touching = (variant & 3) == LB_TOUCHING;
    /* the classifier's sets are process-wide: keep the other benchmark's aside */
    IcrPatternSet* saved = icrPatternSets;
    icrPatternSets = nullptr;
    LbOurs ours;
    std::string error;
    if (!ours.load(ZELRAST_OCR_DATA, &error, false)) {
        state.SkipWithError(error.c_str());
        icrPatternSets = saved;
        return;
    }
    long errors = 0;
    for (size_t i = 0; i < set.pages.size(); i++)
        errors += lbEditDistance(set.truth[i], ours.read(set.pages[i], false, false, touching));
    for (auto _ : state)
        for (const PackedPage& page : set.pages)
            benchmark::DoNotOptimize(ours.read(page, false, false, touching));
    ours.unload();
    icrPatternSets = saved;
    const int16_t angles[] = {0, 90, 180, 270};
    icrInit(angles, 4);
    state.SetItemsProcessed(state.iterations() * (int64_t)set.pages.size());
    state.counters["cer"] = 100.0 * errors / set.chars;
}

void BM_LabelOcr_tesseract(benchmark::State& state, int variant) {
    const LabelSet& set = labels300(variant);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng")) {
        state.SkipWithError("tesseract's English model is missing (tesseract-ocr-eng)");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    std::vector<PIX*> pix;
    for (const PackedPage& page : set.pages)
        pix.push_back(leptFromPage(page));
    auto readOne = [&](PIX* p) {
        api.SetImage(p);
        api.SetSourceResolution(300);
        char* text = api.GetUTF8Text();
        std::string t = text ? text : "";
        delete[] text;
        while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
            t.pop_back();
        return t;
    };
    long errors = 0;
    for (size_t i = 0; i < pix.size(); i++)
        errors += lbEditDistance(set.truth[i], readOne(pix[i]));
    for (auto _ : state)
        for (PIX* p : pix)
            benchmark::DoNotOptimize(readOne(p));
    for (PIX* p : pix)
        pixDestroy(&p);
    api.End();
    state.SetItemsProcessed(state.iterations() * (int64_t)set.pages.size());
    state.counters["cer"] = 100.0 * errors / set.chars;
}

void BM_FirstLabelOcr_ours(benchmark::State& state) {
    const LabelSet& set = labels300(LB_CLEAN);
    IcrPatternSet* saved = icrPatternSets;
    icrPatternSets = nullptr;
    LbOurs ours;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = ours.load(ZELRAST_OCR_DATA, &error, false);
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(ours.read(set.pages[0], false, false, false));
        state.PauseTiming();
        ours.unload();
        state.ResumeTiming();
    }
    icrPatternSets = saved;
    const int16_t angles[] = {0, 90, 180, 270};
    icrInit(angles, 4);
    state.SetItemsProcessed(state.iterations());
}

void BM_FirstLabelOcr_tesseract(benchmark::State& state) {
    const LabelSet& set = labels300(LB_CLEAN);
    PIX* pix = leptFromPage(set.pages[0]);
    for (auto _ : state) {
        state.PauseTiming();
        tesseract::TessBaseAPI api;
        const bool failed = api.Init(nullptr, "eng") != 0;
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("tesseract's English model is missing (tesseract-ocr-eng)");
            break;
        }
        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        api.SetImage(pix);
        api.SetSourceResolution(300);
        char* text = api.GetUTF8Text();
        benchmark::DoNotOptimize(text);
        delete[] text;
        state.PauseTiming();
        api.End();
        state.ResumeTiming();
    }
    pixDestroy(&pix);
    state.SetItemsProcessed(state.iterations());
}

/* BM_AgreeOrientations/ours: the orientation agreement over n characters of 10 pixels set in
 * rows 12 pixels apart, as on a sheet of text, searched at the four orientations, one in fifty
 * read at a quarter turn.  Nothing is read again (no patterns are open), so the run weighs the
 * search for neighbours alone: 1,000 characters are a drawing's labels, 16,000 an A0 sheet's
 * notes.  The rate is characters per second, level as the count grows when each character's
 * neighbours are found among those nearby. */
void BM_AgreeOrientations_ours(benchmark::State& state) {
    const int n = (int)state.range(0), across = 200;
    std::vector<OcrCharacter> chars((size_t)n);
    std::vector<OcrResult> results((size_t)n);
    std::vector<OcrPoint> points(2 * (size_t)n);
    std::vector<uint8_t> shown((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        const double x = i % across * 12, y = i / across * 12;
        points[2 * (size_t)i] = {x, y};
        points[2 * (size_t)i + 1] = {x + 9, y + 9};
        chars[(size_t)i] = OcrCharacter{};
        chars[(size_t)i].points = &points[2 * (size_t)i];
        chars[(size_t)i].numPoints = 2;
        chars[(size_t)i].next = i + 1 < n ? &chars[(size_t)i + 1] : nullptr;
        results[(size_t)i] = OcrResult{};
        results[(size_t)i].label[0] = 'a';
        results[(size_t)i].size = 10;
        results[(size_t)i].orientation = i % 50 == 0 ? 90 : 0;
        results[(size_t)i].next = i + 1 < n ? &results[(size_t)i + 1] : nullptr;
    }
    IcrPatternSet* saved = icrPatternSets;
    icrPatternSets = nullptr;
    const int16_t angles[] = {0, 90, 180, 270};
    icrInit(angles, 4);
    if (!rastHeapEnter()) {
        state.SkipWithError("no heap");
        icrPatternSets = saved;
        return;
    }
    for (auto _ : state)
        ocrAgreeOrientations(chars.data(), results.data(), shown.data());
    rastHeapLeave();
    icrPatternSets = saved;
    state.SetItemsProcessed(state.iterations() * n);
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_CorrectWord/ours", BM_CorrectWord_ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CorrectWord/plain", BM_CorrectWord_plain)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_IcrMatch/ours", BM_IcrMatch_ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_IcrMatch/plain", BM_IcrMatch_plain)
        ->Unit(benchmark::kMillisecond);
    /* last: they replace the classifier's angles and sets for their run */
    benchmark::RegisterBenchmark("BM_LabelOcr/ours", BM_LabelOcr_ours, int(LB_CLEAN))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LabelOcr/tesseract", BM_LabelOcr_tesseract, int(LB_CLEAN))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TouchingLabelOcr/ours", BM_LabelOcr_ours, int(LB_TOUCHING))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TouchingLabelOcr/tesseract", BM_LabelOcr_tesseract,
                                 int(LB_TOUCHING))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OtherTouchingLabelOcr/ours", BM_LabelOcr_ours,
                                 int(LB_TOUCHING) | LB_OTHER)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OtherTouchingLabelOcr/tesseract", BM_LabelOcr_tesseract,
                                 int(LB_TOUCHING) | LB_OTHER)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstLabelOcr/ours", BM_FirstLabelOcr_ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstLabelOcr/tesseract", BM_FirstLabelOcr_tesseract)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AgreeOrientations/ours", BM_AgreeOrientations_ours)
        ->Arg(1000)
        ->Arg(16000)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
