/*
 * despeckle_peers_test.cpp - the cleaning driver on layered pages beside Leptonica's size
 * filter and unpaper, same page, same run.
 *
 * Pages come from the page generator upright (theta 0): A4 text pages whose running text is
 * made of words with i, j, periods, commas, colons and digits, and A3 drawing sheets (frames,
 * dimension lines, labels), at 200, 300 and 400 dpi.  The harness adds layers of its own in
 * free places, each at least 2 pixels from any other ink: dotted and dashed rules, picture
 * blocks, dense noise areas and a border band; the generator's salt specks are the rest of the
 * noise.  Each layer is kept apart, so every removed pixel is charged to its layer.
 *
 * Our run is the commands' one (REDIT_AUTOCLEAN with flags 1).  A page that Deskew turns is
 * named and left out of the accounting: its layers no longer match.  Beside it: Leptonica's
 * pixSelectBySize keeping the components whose width or height reaches our speck limit, and
 * unpaper with its deskew off, first its noise filter alone, then its filters as they come
 * (its page centring off, which would move the page).
 *
 * Per page and layer the table gives the text components lost (for ours, each with its class at
 * the erase stage), the noise recall (pixels and specks) and the line work kept.  What bounds
 * the method: an object no step classifies (class 0) is erased, so a label forming no text row
 * goes, and small punctuation in a noisy grid cell can be noise before rows exist.  The bounds
 * below are the first accepted run's figures.
 *
 * CI runs the text page at 200 dpi; the whole set is
 *   ZELRAST_FULL_CLEAN=1 build/release/tidykit/tidykit_peer_tests --gtest_filter='DespecklePeer.*'
 */
#include <allheaders.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "despeckle.h"
#include "pagegen.h"
#include "pagepix.h"
#include "sheets.h"
#include "testsupport/runcommand.h"
#include "tidytest.h"

namespace tidy {
namespace {

enum Layer { TEXT, LINES, MARKS, PICTURES, SPECKS, NOISE_AREAS, BORDER, LAYERS };
const char* const kLayerNames[LAYERS] = {"text",   "lines",       "dotted/dashed", "pictures",
                                         "specks", "noise areas", "border band"};
constexpr bool isNoise(int layer) {
    return layer == SPECKS || layer == NOISE_AREAS || layer == BORDER;
}

/* A page and its layers as flat bitmaps. */
struct Layered {
    std::string name;
    int dpi = 0;
    Bitmap image;
    Bitmap layer[LAYERS];
};

/* True when the box grown by 2 pixels holds no ink of the page but salt specks. */
bool freeBox(const Layered& p, int x0, int y0, int x1, int y1) {
    if (x0 < 2 || y0 < 2 || x1 >= p.image.columns - 2 || y1 >= p.image.rows - 2) return false;
    for (int y = y0 - 2; y <= y1 + 2; y++)
        for (int x = x0 - 2; x <= x1 + 2; x++)
            if (p.image.get(x, y) && !p.layer[SPECKS].get(x, y)) return false;
    return true;
}

/* Draws the shape's pixels into the page and the layer when its box is free; the specks it
 * covers, with their neighbours within 3 pixels, go first. */
bool place(Layered* p, int layer, int x0, int y0, int x1, int y1,
           const std::function<bool(int, int)>& ink) {
    if (!freeBox(*p, x0, y0, x1, y1)) return false;
    for (int y = std::max(0, y0 - 6); y <= std::min(p->image.rows - 1, y1 + 6); y++)
        for (int x = std::max(0, x0 - 6); x <= std::min(p->image.columns - 1, x1 + 6); x++)
            if (p->layer[SPECKS].get(x, y)) p->layer[SPECKS].set(x, y, 0), p->image.set(x, y, 0);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (ink(x, y)) p->image.set(x, y, 1), p->layer[layer].set(x, y, 1);
    return true;
}

/* The harness' own layers, on a grid of candidate places scanned from a seeded start. */
void addLayers(Layered* p, uint64_t seed) {
    const int dpi = p->dpi, w = p->image.columns, h = p->image.rows;
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&](int n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return int(s % uint64_t(n));
    };
    /* dotted rules (4 x 5 dots every 10 pixels at 300 dpi) and dashed rules */
    const int dot = std::max(2, dpi * 4 / 300), pitch = dpi * 10 / 300, length = dpi * 3 / 2;
    for (int k = 0, placed = 0; k < 400 && placed < 6; k++) {
        int x0 = next(w - length - 8) + 4, y0 = next(h - 12) + 4;
        bool dashed = placed % 2;
        placed += place(p, MARKS, x0, y0, x0 + length - 1, y0 + dot, [&](int x, int) {
            int d = x - x0;
            return dashed ? d % (4 * pitch) < 3 * pitch : d % pitch < dot;
        });
    }
    /* picture blocks of an inch, filled with a coarse halftone's solid core */
    for (int k = 0, placed = 0; k < 200 && placed < 2; k++) {
        int x0 = next(w - dpi - 8) + 4, y0 = next(h - dpi - 8) + 4;
        placed += place(p, PICTURES, x0, y0, x0 + dpi - 1, y0 + dpi * 3 / 4,
                        [](int, int) { return true; });
    }
    /* dense noise areas: 1 to 3 pixel specks 4 pixels apart over half an inch */
    for (int k = 0, placed = 0; k < 200 && placed < 2; k++) {
        int x0 = next(w - dpi / 2 - 8) + 4, y0 = next(h - dpi / 2 - 8) + 4;
        placed +=
            place(p, NOISE_AREAS, x0, y0, x0 + dpi / 2 - 1, y0 + dpi / 2 - 1, [&](int x, int y) {
                int cx = (x - x0) % 5, cy = (y - y0) % 5;
                int size = ((x - x0) / 5 + (y - y0) / 5) % 3;
                return cx <= size && cy == 0;
            });
    }
    /* a border band along the left edge, where the page is free */
    int band = std::max(4, dpi / 25);
    place(p, BORDER, 3, h / 8, 3 + band - 1, h - h / 8, [](int, int) { return true; });
}

Layered makePage(int kind, int dpi) {
    Layered p;
    PgSpec spec;
    spec.kind = kind;
    spec.dpi = dpi;
    spec.seed = uint64_t(dpi) + kind;
    spec.speckDensity = 8;
    if (kind == PG_KIND_TEXT)
        spec.words = {"in",   "jig",  "i.e.", "ajar", "lid,", "fix:", "1024", "37.5",
                      "dim.", "join", "idle", "kit;", "pi",   "jij",  "ink.", "308,",
                      "a.m.", "j.i.", "hit,", "min:", "9.81", "ij",   "bid",  "jinx"};
    PgPage pg;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    p.name =
        std::string(kind == PG_KIND_TEXT ? "A4 text" : "A3 drawing") + " " + std::to_string(dpi);
    p.dpi = dpi;
    p.image = bitmapOf(pg.image);
    p.layer[TEXT] = bitmapOf(pg.layers[PG_LAYER_TEXT]);
    p.layer[LINES] = bitmapOf(pg.layers[PG_LAYER_LINES]);
    p.layer[SPECKS] = bitmapOf(pg.layers[PG_LAYER_NOISE]);
    for (int l : {MARKS, PICTURES, NOISE_AREAS, BORDER})
        p.layer[l] = Bitmap(p.image.rows, p.image.columns);
    addLayers(&p, spec.seed);
    return p;
}

PackedPage packedOf(const Bitmap& b) {
    PackedPage out = makeWhitePage(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y)) out.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return out;
}

Bitmap bitmapOfPix(PIX* pix) {
    Bitmap b(int(pixGetHeight(pix)), int(pixGetWidth(pix)));
    const l_uint32* data = pixGetData(pix);
    int wpl = pixGetWpl(pix);
    for (int y = 0; y < b.rows; y++) {
        const l_uint32* line = data + size_t(y) * wpl;
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, (line[x >> 5] >> (31 - (x & 31))) & 1);
    }
    return b;
}

/* What one cleaner did to the page's layers. */
struct Figures {
    bool valid = false;
    long textComponents = 0, textLost = 0;
    std::map<int, int> lostByClass; /* ours only */
    long kept[LAYERS] = {}, total[LAYERS] = {};
    long specks = 0, specksRemoved = 0; /* components of the noise layers */
};

Figures account(const Layered& p, const Bitmap& result) {
    Figures f;
    if (result.rows != p.image.rows || result.columns != p.image.columns) return f;
    f.valid = true;
    for (int l = 0; l < LAYERS; l++) {
        const Bitmap& layer = p.layer[l];
        f.total[l] = layer.count();
        f.kept[l] = layer.count() - minus(layer, result).count();
    }
    Labels text = labelWindow(p.layer[TEXT], wholeOf(p.image));
    std::vector<long> kept(text.objects.size());
    for (int y = 0; y < p.image.rows; y++)
        for (int x = 0; x < p.image.columns; x++)
            if (result.get(x, y) && text.at(x, y, p.image.columns) >= 0)
                kept[size_t(text.at(x, y, p.image.columns))]++;
    f.textComponents = long(kept.size());
    for (size_t i = 0; i < kept.size(); i++)
        f.textLost += kept[i] < text.objects[i].mass;
    for (int l : {SPECKS, NOISE_AREAS}) {
        Labels n = labelWindow(p.layer[l], wholeOf(p.image));
        std::vector<long> left(n.objects.size());
        for (int y = 0; y < p.image.rows; y++)
            for (int x = 0; x < p.image.columns; x++)
                if (result.get(x, y) && n.at(x, y, p.image.columns) >= 0)
                    left[size_t(n.at(x, y, p.image.columns))]++;
        f.specks += long(left.size());
        for (long v : left)
            f.specksRemoved += v == 0;
    }
    return f;
}

/* Our erase stage's verdicts: every object with its class and whether it went. */
std::vector<std::pair<ScObject, int32_t>> verdicts;
void seeErase(const ScObject* o, const ScPage*, int32_t gone) {
    verdicts.push_back({*o, gone});
}

/* The accepted run's figures, per page: most text components lost, least speck recall and
 * least dotted and dashed rule pixels kept (percent) of ours, rounded down; they only rise. */
struct Bound {
    const char* page;
    long textLost;
    double speckRecall;
    double marksKept;
};
const Bound kBounds[] = {
    {"A4 text 200", 0, 98, 100},    {"A4 text 300", 0, 98, 100},    {"A4 text 400", 0, 99, 100},
    {"A3 drawing 200", 0, 99, 100}, {"A3 drawing 300", 0, 99, 100}, {"A3 drawing 400", 0, 99, 100},
};

class DespecklePeer : public TidyLogTest {
  protected:
    void SetUp() override {
        TidyLogTest::SetUp();
        setMsgSeverity(L_SEVERITY_ERROR);
        VrSetObjectMover(PickAndMoveObject);
    }

    /* Ours: the commands' flags, the selection beside it; null figures when Deskew turned the
     * page. */
    Figures ours(const Layered& p, bool* turned) {
        refmodel::PicturePtr picture(refmodel::toPicture(p.image));
        refmodel::PicturePtr selection(refmodel::toPicture(Bitmap(p.image.rows, p.image.columns)));
        picture->columnDPI = picture->rowDPI = float(p.dpi);
        verdicts.clear();
        scObserveErase = seeErase;
        TPicture* given = picture.get();
        TPicture* back = Despeckle(given, selection.get(), DESPECKLE_IOP);
        scObserveErase = nullptr;
        if (back != given) {
            (void)picture.release();
            picture.reset(back);
        }
        *turned = refmodel::fromPicture(selection.get()) != p.image;
        if (*turned) return Figures{};
        Bitmap result = refmodel::fromPicture(back);
        Figures f = account(p, result);
        /* each lost text component with the class of the erased object holding it */
        Labels text = labelWindow(p.layer[TEXT], wholeOf(p.image));
        for (const RefObject& t : text.objects) {
            bool lost = false;
            for (int y = t.ymin; y <= t.ymax && !lost; y++)
                for (int x = t.xmin; x <= t.xmax && !lost; x++)
                    lost = p.layer[TEXT].get(x, y) && !result.get(x, y);
            if (!lost) continue;
            int cls = -1;
            for (const auto& [o, gone] : verdicts)
                if (gone && o.xmin <= t.xmin && o.xmax >= t.xmax && o.ymin <= t.ymin &&
                    o.ymax >= t.ymax)
                    cls = o.cls;
            f.lostByClass[cls]++;
            std::printf("  %s: text component %d,%d - %d,%d (%ld px) lost, class %d\n",
                        p.name.c_str(), t.xmin, t.ymin, t.xmax, t.ymax, t.mass, cls);
        }
        /* the classes the other layers' objects had at the erase stage, in pixels */
        for (int l = LINES; l < LAYERS; l++) {
            std::map<std::pair<int, int>, long> byClass;
            for (const auto& [o, gone] : verdicts) {
                /* a kept object of a transposed page may still be turned: its top run's start
                 * is then no pixel of the page, and the object is left out of this count */
                int x = o.topRunStart, y = o.ymin;
                if (o.turned || x < 0 || y < 0 || x >= p.image.columns || y >= p.image.rows)
                    continue;
                if (p.layer[l].get(x, y)) byClass[{o.cls, gone}] += o.mass;
            }
            std::printf("    %-14s classes:", kLayerNames[l]);
            for (const auto& [k, mass] : byClass)
                std::printf(" %d%s %ld px", k.first, k.second ? " erased" : "", mass);
            std::printf("\n");
        }
        return f;
    }

    static Figures leptonica(const Layered& p) {
        PIX* pix = leptFromPage(packedOf(p.image));
        int limit = scSpeckLimit(p.dpi);
        PIX* kept =
            pixSelectBySize(pix, limit, limit, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr);
        Figures f = kept ? account(p, bitmapOfPix(kept)) : Figures{};
        pixDestroy(&kept);
        pixDestroy(&pix);
        return f;
    }

    Figures unpaper(const Layered& p, bool noiseOnly) {
        std::string in = (folder / "page.pbm").string(), out = (folder / "out.pbm").string();
        std::string error;
        EXPECT_TRUE(pgWritePbm(packedOf(p.image), in, &error)) << error;
        std::string options = noiseOnly ? " --no-blackfilter --no-grayfilter --no-blurfilter"
                                          " --no-mask-scan --no-mask-center --no-wipe"
                                          " --no-border --no-border-scan --no-border-align"
                                        : " --no-mask-center --no-border-align";
        int status = -1;
        std::filesystem::remove(out);
        runCommand("unpaper --overwrite --no-deskew" + options + " " + in + " " + out + " 2>&1",
                   &status);
        EXPECT_EQ(status, 0) << "unpaper";
        PIX* pix = pixRead(out.c_str());
        if (!pix) return Figures{};
        PIX* one = pixGetDepth(pix) == 1 ? pixClone(pix) : pixConvertTo1(pix, 128);
        Figures f = account(p, bitmapOfPix(one));
        pixDestroy(&one);
        pixDestroy(&pix);
        return f;
    }
};

void printRow(const char* who, const Figures& f) {
    if (!f.valid) {
        std::printf("  %-16s (no result)\n", who);
        return;
    }
    long noise = f.total[SPECKS] + f.total[NOISE_AREAS] + f.total[BORDER];
    long noiseKept = f.kept[SPECKS] + f.kept[NOISE_AREAS] + f.kept[BORDER];
    auto pct = [](long kept, long total) { return total ? 100.0 * kept / total : 100.0; };
    std::printf("  %-16s text lost %4ld/%-5ld | noise recall px %5.1f%% specks %5.1f%% "
                "(areas %5.1f%%, band %5.1f%%) | kept: lines %5.1f%% marks %5.1f%% "
                "pictures %5.1f%%\n",
                who, f.textLost, f.textComponents, 100.0 - pct(noiseKept, noise),
                f.specks ? 100.0 * f.specksRemoved / f.specks : 0.0,
                100.0 - pct(f.kept[NOISE_AREAS], f.total[NOISE_AREAS]),
                100.0 - pct(f.kept[BORDER], f.total[BORDER]), pct(f.kept[LINES], f.total[LINES]),
                pct(f.kept[MARKS], f.total[MARKS]), pct(f.kept[PICTURES], f.total[PICTURES]));
}

TEST_F(DespecklePeer, LayeredPagesBesideLeptonicaAndUnpaper) {
    std::vector<std::pair<int, int>> pages = {{PG_KIND_TEXT, 200}};
    if (std::getenv("ZELRAST_FULL_CLEAN"))
        pages = {{PG_KIND_TEXT, 200},    {PG_KIND_TEXT, 300},    {PG_KIND_TEXT, 400},
                 {PG_KIND_DRAWING, 200}, {PG_KIND_DRAWING, 300}, {PG_KIND_DRAWING, 400}};
    int accounted = 0;
    for (auto [kind, dpi] : pages) {
        Layered p = makePage(kind, dpi);
        SCOPED_TRACE(p.name);
        std::printf("%s (%d x %d)\n", p.name.c_str(), p.image.columns, p.image.rows);
        bool turned = false;
        Figures f = ours(p, &turned);
        if (turned) {
            std::printf("  turned by Deskew: left out\n");
            continue;
        }
        accounted++;
        printRow("ours", f);
        for (const auto& [cls, n] : f.lostByClass)
            std::printf("    lost with class %d: %d\n", cls, n);
        printRow("leptonica size", leptonica(p));
        printRow("unpaper noise", unpaper(p, true));
        printRow("unpaper default", unpaper(p, false));
        double speckRecall = f.specks ? 100.0 * f.specksRemoved / f.specks : 100.0;
        double marksKept = f.total[MARKS] ? 100.0 * f.kept[MARKS] / f.total[MARKS] : 100.0;
        for (const Bound& b : kBounds)
            if (p.name == b.page) {
                EXPECT_LE(f.textLost, b.textLost);
                EXPECT_GE(speckRecall, b.speckRecall);
                EXPECT_GE(marksKept, b.marksKept);
            }
    }
    EXPECT_GT(accounted, 0) << "every page was turned";
}

/* A line drawing of the paper size (landscape inches) inside a black scanner border of a tenth
 * of an inch, ragged on its inner edge, 2 pixels clear of the sheet's ink. */
Layered borderedSheet(const char* paper, double width, double height, int dpi) {
    Layered p;
    p.name = std::string(paper) + " bordered " + std::to_string(dpi);
    p.dpi = dpi;
    PackedPage sheet = sheets::lineSheet(width, height, dpi, 0, 11);
    PackedPage border = makeWhitePage(sheet.columns, sheet.rows);
    sheets::scannerBorder(border, dpi / 10, 11);
    p.layer[LINES] = bitmapOf(sheet);
    p.layer[BORDER] = bitmapOf(border);
    p.image = minus(p.layer[LINES], p.layer[BORDER]);
    for (int y = 0; y < p.image.rows; y++)
        for (int x = 0; x < p.image.columns; x++)
            if (p.layer[BORDER].get(x, y)) p.image.set(x, y, 1);
    p.layer[LINES] = minus(p.layer[LINES], p.layer[BORDER]);
    for (int l : {TEXT, MARKS, PICTURES, SPECKS, NOISE_AREAS})
        p.layer[l] = Bitmap(p.image.rows, p.image.columns);
    return p;
}

/* The scanner's border on every paper size from A4 to A0: the share removed is printed beside
 * the peers and must reach 99 %; the drawing's lines must stay (all but the stubs of lines that
 * ran into the border) and the straight sheet must not be turned.  CI runs A4 at 200 dpi and
 * A0 at 100 dpi, the full run every size (A4 at 200 dpi, A3 at 150, the larger at 100: the size
 * class goes by inches). */
TEST_F(DespecklePeer, ScannerBorderGoesOnEveryPaperSize) {
    struct Paper {
        const char* name;
        double width, height;
        int dpi;
    };
    std::vector<Paper> papers = {{"A4", 11.69, 8.27, 200}, {"A0", 46.81, 33.11, 100}};
    if (std::getenv("ZELRAST_FULL_CLEAN"))
        papers = {{"A4", 11.69, 8.27, 200},
                  {"A3", 16.54, 11.69, 150},
                  {"A2", 23.39, 16.54, 100},
                  {"A1", 33.11, 23.39, 100},
                  {"A0", 46.81, 33.11, 100}};
#ifdef ZELRAST_SANITIZED
    /* A2 is of the size classes never split, as A0 is; below 100 dpi lines are a pixel thin */
    papers = {{"A4", 11.69, 8.27, 100}, {"A2", 23.39, 16.54, 100}};
#endif
    for (const Paper& paper : papers) {
        Layered p = borderedSheet(paper.name, paper.width, paper.height, paper.dpi);
        SCOPED_TRACE(p.name);
        std::printf("%s (%d x %d)\n", p.name.c_str(), p.image.columns, p.image.rows);
        bool turned = false;
        Figures f = ours(p, &turned);
        ASSERT_FALSE(turned) << "a straight sheet was turned";
        printRow("ours", f);
        printRow("leptonica size", leptonica(p));
        if (std::getenv("ZELRAST_FULL_CLEAN")) printRow("unpaper default", unpaper(p, false));
        std::printf("  border removed %.1f%% (goal 99%%)\n",
                    f.total[BORDER] ? 100.0 * (f.total[BORDER] - f.kept[BORDER]) / f.total[BORDER]
                                    : 100.0);
        EXPECT_GE(100.0 * f.kept[LINES], 99.0 * f.total[LINES]) << "the drawing's lines go";
        EXPECT_GE(100.0 * (f.total[BORDER] - f.kept[BORDER]), 99.0 * f.total[BORDER])
            << "the border stays";
    }
}

/* Clean ink the size filter alone removes from a page: Leptonica's pixSelectBySize at our
 * speck limit. */
long sizeFilterLoss(const Bitmap& page, int dpi) {
    PIX* pix = leptFromPage(packedOf(page));
    int limit = scSpeckLimit(dpi);
    PIX* kept = pixSelectBySize(pix, limit, limit, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr);
    long lost = -1;
    if (kept) {
        Bitmap left = bitmapOfPix(kept);
        lost = long(minus(page, left).count());
    }
    pixDestroy(&kept);
    pixDestroy(&pix);
    return lost;
}

/* The whole driver on a line sheet: the page as deskewed (the selection) and as cleaned. */
std::pair<Bitmap, Bitmap> cleanSheet(const Bitmap& page, int dpi) {
    refmodel::PicturePtr picture(refmodel::toPicture(page));
    refmodel::PicturePtr selection(refmodel::toPicture(Bitmap(page.rows, page.columns)));
    picture->columnDPI = picture->rowDPI = float(dpi);
    TPicture* given = picture.get();
    TPicture* back = Despeckle(given, selection.get(), DESPECKLE_IOP);
    if (back != given) {
        (void)picture.release();
        picture.reset(back);
    }
    return {refmodel::fromPicture(selection.get()), refmodel::fromPicture(back)};
}

/* A0 line sheets (thin lines at every angle, rings, dashes; lines of a pixel at 100 dpi)
 * scanned turned by 0.4 to 2.3 degrees and cleaned by the whole driver, which straightens them
 * first.  The sheets hold no noise, so every pixel removed is clean ink.  Printed per sheet:
 * the objects as drawn and after the turn, the ink the driver removes from the turned sheet and
 * from the same sheet scanned straight, and what the size filter alone removes from the
 * straight one.  The turn must leave every stroke in one piece and cost no ink: the turned
 * sheet loses at most 10 % more than the straight one, and than the size filter alone loses
 * from the straight one (with a few pixels' grace): the short ends of dashed lines stay with
 * their lines, also past one or two dashes run into crossing lines.  What the driver still
 * removes beyond the specks are the ends of thick dashed lines every whole dash of which ran
 * into crossing lines (ShortEndsOfDashedLinesStay holds that picture).  CI runs A0 at 100 dpi at
 * 0.4 and 2.3 degrees; the full run 0.4, 1.1, 1.7 and 2.3 degrees at 100 and 200 dpi. */
TEST_F(DespecklePeer, TurnedA0SheetsLoseNoMoreInkThanStraightOnes) {
    struct Sheet {
        double width, height;
        int dpi;
        double degrees;
    };
    std::vector<Sheet> sheets = {{46.81, 33.11, 100, 0.4}, {46.81, 33.11, 100, -2.3}};
    if (std::getenv("ZELRAST_FULL_CLEAN")) {
        sheets.clear();
        for (int dpi : {100, 200})
            for (double degrees : {0.4, -1.1, 1.7, -2.3})
                sheets.push_back({46.81, 33.11, dpi, degrees});
    }
#ifdef ZELRAST_SANITIZED
    /* A2: of the large pages, as A0 is */
    sheets = {{23.39, 16.54, 100, 1.7}, {23.39, 16.54, 100, -0.4}, {23.39, 16.54, 100, 2.3}};
#endif
    long turnedLoss = 0, straightLoss = 0, filterLoss = 0;
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(testing::Message() << sheet.degrees << " degrees at " << sheet.dpi);
        uint64_t seed = uint64_t(sheet.dpi * 10 + std::fabs(sheet.degrees) * 10);
        Bitmap turned =
            bitmapOf(sheets::lineSheet(sheet.width, sheet.height, sheet.dpi, sheet.degrees, seed));
        Bitmap straight =
            bitmapOf(sheets::lineSheet(sheet.width, sheet.height, sheet.dpi, 0, seed));
        auto [deskewed, result] = cleanSheet(turned, sheet.dpi);
        auto [asIs, cleaned] = cleanSheet(straight, sheet.dpi);
        size_t drawn = labelWindow(turned, wholeOf(turned)).objects.size(),
               pieces = labelWindow(deskewed, wholeOf(deskewed)).objects.size();
        long lost = long(minus(deskewed, result).count()),
             lostStraight = long(minus(straight, cleaned).count()),
             filtered = sizeFilterLoss(straight, sheet.dpi);
        std::printf("%.0fx%.0f in at %d dpi turned %.1f: %s; objects %zu drawn, %zu after the "
                    "turn; ink removed %ld px of %lld, from the straight sheet %ld px, by the "
                    "size filter from the straight sheet %ld px\n",
                    sheet.width, sheet.height, sheet.dpi, sheet.degrees,
                    deskewed == turned ? "not turned" : "turned", drawn, pieces, lost,
                    deskewed.count(), lostStraight, filtered);
        if (sheet.dpi <= 100) {
            EXPECT_TRUE(deskewed != turned) << "the driver straightens the sheet";
        }
        EXPECT_TRUE(asIs == straight) << "the straight sheet stays";
        EXPECT_LE(pieces, drawn) << "the turn cuts strokes";
        turnedLoss += lost, straightLoss += lostStraight, filterLoss += filtered;
    }
    std::printf("ink removed by the driver %ld px turned, %ld px straight; by the size filter "
                "alone %ld px\n",
                turnedLoss, straightLoss, filterLoss);
    EXPECT_LE(turnedLoss, straightLoss + straightLoss / 10 + 8 * long(sheets.size()));
    EXPECT_LE(turnedLoss, filterLoss + filterLoss / 10 + 8 * long(sheets.size()));
}

} // namespace
} // namespace tidy
