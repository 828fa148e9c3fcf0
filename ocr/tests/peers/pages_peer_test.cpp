/*
 * pages_peer_test.cpp - the page harness: typed blocks as scanners and fax machines make them
 * (typewritten letters, bold headings, typed pages) read by our engine with the settings the
 * product ships, without and with the word check, and by three peers on the same files:
 * tesseract 5 (--psm 6, a block of text), ocrad and gocr.  Character error rates per bucket,
 * whitespace made single spaces in every reading.  CI runs a subset; ZELRAST_OCR_PEERS=full
 * runs every face and scanner.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include "testsupport/runcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const kUrw = "/usr/share/fonts/opentype/urw-base35/";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/";
const char* const kFree = "/usr/share/fonts/truetype/freefont/";

struct Face {
    std::string name, path;
};

struct PageBucket {
    std::string name;
    std::vector<Face> faces;
    const std::vector<std::string>* lines;
    std::vector<double> points;
    std::vector<int> scanners;
    int dpi;
};

enum Peer { P_OURS, P_WORDS, P_TESS, P_OCRAD, P_GOCR, P_COUNT };
const char* const kPeerNames[P_COUNT] = {"ours", "+words", "tess", "ocrad", "gocr"};

std::vector<PageBucket> pageBuckets(bool full) {
    const std::vector<Face> typewriter = {
        {"NimbusMonoPS", std::string(kUrw) + "NimbusMonoPS-Regular.otf"},
        {"FreeMono", std::string(kFree) + "FreeMono.ttf"},
        {"LiberationMono", std::string(kLiberation) + "LiberationMono-Regular.ttf"},
    };
    const std::vector<Face> bold = {
        {"NimbusSansBold", std::string(kUrw) + "NimbusSans-Bold.otf"},
        {"DejaVuSansBold", std::string(kDejaVu) + "DejaVuSans-Bold.ttf"},
        {"NimbusRomanBold", std::string(kUrw) + "NimbusRoman-Bold.otf"},
        {"NimbusSansNarrowBold", std::string(kUrw) + "NimbusSansNarrow-Bold.otf"},
    };
    const std::vector<Face> serif = {
        {"LiberationSerif", std::string(kLiberation) + "LiberationSerif-Regular.ttf"},
        {"NimbusRoman", std::string(kUrw) + "NimbusRoman-Regular.otf"},
        {"DejaVuSerif", std::string(kDejaVu) + "DejaVuSerif.ttf"},
    };
    if (!full)
        return {
            {"letter fax 200", {typewriter[0]}, &poLetter(), {12}, {PO_FAX_STANDARD}, 200},
            {"heading fax 200", {bold[0]}, &poHeadings(), {14}, {PO_FAX_FINE}, 200},
            {"typed scan 300", {serif[0]}, &poTypedBody(), {11}, {PO_SCANNER}, 300},
        };
    return {
        {"letter fax 200", typewriter, &poLetter(), {10, 12}, {PO_FAX_STANDARD, PO_FAX_FINE}, 200},
        {"letter swollen 200", typewriter, &poLetter(), {10, 12}, {PO_SWOLLEN}, 200},
        {"letter scan 300", typewriter, &poLetter(), {10, 12}, {PO_SCANNER}, 300},
        {"heading fax 200", bold, &poHeadings(), {12, 16}, {PO_FAX_STANDARD, PO_FAX_FINE}, 200},
        {"heading scan 300", bold, &poHeadings(), {12, 16}, {PO_SCANNER}, 300},
        {"typed fax 200", serif, &poTypedBody(), {10, 12}, {PO_FAX_FINE}, 200},
        {"typed scan 300", serif, &poTypedBody(), {10, 12}, {PO_SCANNER}, 300},
    };
}

/* The accepted run's figures (our character error rate without the word check, in percent,
 * as the table prints them) per mode and bucket, each held: ours no higher, and the word
 * check no worse than ours.  Before broken glyphs were joined into their cells and rows
 * were banded, the full run read the letters by fax at 60.2 (standard and fine) and 14.1 %
 * (swollen), the bold headings by fax at 28.8 and scanned at 15.2 %, the typed pages by fax
 * at 30.3 %; before pieces side by side were joined by how they read and specks away from
 * the rows were dropped, at 41.3, 20.6 and 14.7 %; before the patterns for upright text
 * alone (bold, condensed and fax-worn faces) and typewritten rows read by their cells, the
 * letters by fax at 32.4, swollen at 5.3 and scanned at 1.2 % (the word check then took
 * "Harley" for the name "Hartley"), the headings by fax at 16.8 and scanned at 9.0 %, the
 * typed pages by fax at 10.6 %; before a page's string took its x-height from the lower
 * quartile of its small letters rather than the lowest (one broken n made "pOSitiOn"), the
 * letters by fax at 20.4 %; before slivers of broken glyphs were left out of a row's pitch
 * and a row that shows none took the page's, at 18.8 %;
 * before the rows of set text took their spaces from their own gaps, the headings by fax at
 * 11.7 and scanned at 3.9 % (" - " read as "- " or "-"); before an i's dot joined to its stem
 * by standard fax was told from an l, a narrow G from an O, a piece across two rows left out of
 * its string's heights, a row of capitals spaced within a pixel and the bold heading faces
 * drawn by standard fax among the patterns, the headings by fax at 9.5 and scanned at 1.35 %;
 * before a typewritten cell's round letters and stems were read by their strokes, its capitals
 * and 1 after a small letter again among the small letters, a dot over a short body in its cell
 * made an i, and the worn i was drawn whole, the letters by fax at 9.2 (the subset 12.2) and as
 * dark copies at 3.0 %; before a set row's thin round letters were read so too, the typed pages
 * by fax at 9.7 and scanned at 0.9 %; before an ascender's stem took its arch, the gap
 * under a glyph's tail was measured by the page's glyphs, the narrow bold sans by standard fax
 * was among the patterns and the bold serif and the narrow sans were drawn twice at 12 pt and
 * again at 14 pt, a short typewritten row took the page's cells by its whole glyphs, a cell's
 * pieces were read among the letters, an i whose dot was joined kept its reading, a tall t
 * without a bar was taken for a curled l and a B with a flat stem stayed a B among figures
 * ("PH-2041/B"), the letters by fax at 6.75 (the subset 5.62), as dark copies at 2.18 and
 * scanned at 0.49, the headings by fax at 5.26 and scanned at 1.05, and the typed pages by fax
 * at 8.19 and scanned at 0.79 % (the subset 0.86); before a page's string took its x-height from
 * the median of its small letters rather than their lower quartile ("PErmit mE" by standard fax), a
 * piece read as a comma but taller than half its pair was read again among letters and figures, a
 * bare stem beside a piece in touching columns was weighed against that piece alone and the pair of
 * pieces that gains most was joined first, the letters by fax at 4.28 (the subset 4.52), the
 * headings by fax at 4.53 and the typed pages by fax at 6.25 %; before two letters read as
 * periods in neighbouring rows could be joined into one colon, the letters by fax at 4.13, as
 * dark copies at 1.64 and the typed pages by fax at 5.78 %; before a tall piece read as a
 * period was read again among letters and figures as a tall comma was, the headings by fax at
 * 4.37 and the typed pages by fax at 5.68 %; before a P of 24 to 27 rows without a hole was read
 * again among F, the headings by fax at 4.22 %; before the fine-fax h and a one-storey serif g
 * were met at full score, the letters by fax at 3.94, as dark copies at 1.14 and the typed
 * pages by fax at 5.60 %; before a figure hanging below the baseline beside a small letter was
 * read again among the letters with descenders, the letters by fax at 3.91, the headings by fax
 * at 4.06 and the typed pages by fax at 5.17 and scanned at 0.57 % (the subset 0.65); before a
 * typewriter's j in two pieces gave its body alone as a j, the letters by fax at 3.82, as dark
 * copies at 1.12 and scanned at 0.34 %; before a capital hanging below the baseline was read
 * again as the figures were ("Pump"), the letters by fax at 3.78, as dark copies at 0.99 and the
 * typed pages by fax at 5.14 %; before a whole glyph read best by the patterns for upright
 * text alone was weighed against its pieces on the footing of both kinds of pattern and a glyph
 * of three pieces weighed whole, the letters by fax at 3.73, the headings by fax at 3.97 and the
 * typed pages by fax at 5.06 %; before a stem below its row's ascenders was read as a t, a
 * touching pair read unsurely as m, w or W split, p and P told by the baseline and the other
 * word rules of the stems and spaces, the letters by fax at 3.72, as dark copies at 0.96, the
 * headings by fax at 3.85 and the typed pages by fax at 4.92 and scanned at 0.54 % (the subset's
 * letters by fax at 4.37 and typed page at 0.43 %); before a bar was an e's only in a glyph
 * below its row's capitals, a G in it read again as a G and an r as high read again among
 * F, P and R, the headings by fax at 3.73 and scanned at 0.92 %; before the x-high halves of a
 * broken m were joined, the typed pages by fax at 3.70 %; before a bare stem among small
 * letters of a typewritten row was read as an i whose dot was lost and a comma ending a word
 * on the baseline as a period, the letters by fax at 3.50 and as dark copies at 0.91 %; before
 * a word of capitals in a row of them read a p as high as they as P and a first 0 as O, the
 * headings by fax at 3.39 %; before a serif n parted at its arch and an e with a broken bar
 * were drawn by fine fax, the typed pages by fax at 3.41 %; before a set row's pieces beside
 * a mark were read again as one glyph, an I with a level J close beside it as an H, a small m
 * as high as the capitals of its word split as a touching pair, an n with a dot above its right
 * stem read as r and i and a tall P or R whose bowl is open by a pixel or two kept as read and
 * an n as high as the capitals with a bar across it read again as an H and a mark as high as
 * the capitals and half as wide again split as a touching pair, the headings by fax at 3.23 and
 * the typed pages by fax at 2.98 %; before a page's letters took their heights from the row's
 * baseline, a typewritten row kept its capitals a row pair above its small letters, letters
 * were told by the letters beside them (a mid-sentence Lh, a q without u, a first tn, a j on
 * the baseline) a glyph two cells wide was split and an n on three legs read as m, the letters
 * by fax at 3.35 (subset 3.90), as dark copies at 0.88 and scanned at 0.31 %; before worn
 * letters in pairs English does not set were read as the letters the fax wore (tbe, thc, ot),
 * the letters by fax at 2.67 (subset 2.65) and the typed pages by fax at 2.62 %; before
 * worn letters English does not set alone were read as the letters the fax wore (tc, ccpy,
 * regicn, 1ho, iollow, wlll), the letters by fax at 2.51 (subset 2.34) and the typed pages by
 * fax at 2.48 %; before a serif f joined to the letter beside it was split from it (hlm,
 * SpeciNcations), the headings by fax at 1.97 and scanned at 0.86 and the typed pages by fax at
 * 2.37 %; before a set row's R narrower than half its height was read again among t and f
 * (Rhe, Rollowed), the typed pages by fax at 2.16 %; before a set row's period or colon two
 * pixels below the baseline was read as a comma or semicolon, the typed pages by fax at
 * 2.08 %; before a b after a c or between t and e, a c after th and a last c after a c
 * were read as the letters the fax wore (sucb, togetber, togethcr, officc), the headings by fax
 * at 1.91 and the typed pages by fax at 2.01 %; before
 * a set row's bare stem or high comma beside the rest of its n, m, u or w was read with it
 * (filrn, engirseering, dram,ing), its figures spaced by the advance of their middles (1 204),
 * an m under a dot of its own read as r and i (pmnt, omginal) and a space kept before a comma
 * as tall as the letters (withthe), the typed pages by fax at 1.87 and scanned at 0.40 %; before a
 * set row's s, c or o closing an e's eye and a c closing an o's bowl were read so (befors,
 * criginal) and an l or I with a bar across its stem was read again among t and f (lollowed), the
 * typed pages by fax at 1.11 %; before a set row's h closing a round bowl down to its foot was
 * read again as b (hefore), the typed pages by fax at 0.97 %; before a set row's figures were
 * read by their run (I204, 3M1, Afl), the typed pages by fax at 0.93 and scanned at 0.32 %; before
 * a set row's mark as big as two letters was split as a touching pair (sewice, we), an x-high
 * stem and a taller one after it were joined only where they read clearly better as one (fdes),
 * a set row's period after a figure and before a small letter was read as a comma (17. followed)
 * and a w's arm tip cut off high beside the rest was read with it (u here), the typed pages by
 * fax at 0.68 and scanned at 0.29 %; before a typewritten word of figures read its small round
 * letters as high as its figures and a capital between two of them again among the figures
 * (E443, 7EE, 19S7), the letters by fax at 2.33, as dark copies at 0.68 and scanned at
 * 0.10 %; before a typewritten H whose stems widen at the top was read again as M (Harch, Hay),
 * the letters as dark copies at 0.55 %; before a typewritten small letter whose counter a dark
 * copy filled, read as a period, was read again thinned (meens, levela), the letters as dark
 * copies at 0.49 %; before a set row's stem as high as its small letters under a dot and an
 * f's hook was read as i (offlce, fllm), a mark on an n's legs again among n and u
 * (scanaer), a flat-sided 8 as B (1204-8-17), a stem taller than the x-height without an r's arm
 * again among the small letters and the t (sheer) and a c or o with a bar across over an open
 * lower right as e (scannod, Genoral), the headings by fax at 1.88 and scanned at 0.62 and the
 * typed pages by fax at 0.36 %; before a set row's mark 1.1 x-heights wide, not 1.2, was split as
 * a touching pair (ie), the typed pages by fax at 0.14 %; before a swollen typewritten row's
 * letter-high period on three stems was read again as m (transaission, sumoer), the letters as dark
 * copies at 0.34 %; before the elite typewriter's n was drawn as a dark copy swells it (engioeer),
 * at 0.34 %; before a swollen row's letter-high e whose thinned reading is an a or s was read
 * again so (inetalled, printe), at 0.31 %; before a typewritten o whose right side opens over a
 * fifth of its height, not a quarter, was read again among c (faosimile, oover), an x with a
 * stem where its diagonals cross read again as an i (Permxt, facilxty), an e raised by a speck on
 * its top read again without it (Hertley, instelled), a short row on a swollen page read as its
 * page's rows (Whitfi.ld), a typewritten glyph two cells wide cut where the cells meet when the
 * splitter cut it into more pieces than two or into marks (coments) and a swollen row's S with a
 * 5's flat top read 5 (1S), the letters by fax at 2.31 and as dark copies at 0.26 % (0.16 to
 * 0.18 % with any one of these alone). */
struct PageBound {
    const char* mode;
    const char* bucket;
    double ours;
};
const PageBound kPageBounds[] = {
    {"subset", "letter fax 200", 2.03},   {"subset", "heading fax 200", 0.99},
    {"subset", "typed scan 300", 0.00},   {"full", "letter fax 200", 2.28},
    {"full", "letter swollen 200", 0.00}, {"full", "letter scan 300", 0.05},
    {"full", "heading fax 200", 1.85},    {"full", "heading scan 300", 0.55},
    {"full", "typed fax 200", 0.07},      {"full", "typed scan 300", 0.22},
};

class PageHarness : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/ocrpagesXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { runCommand("rm -rf " + dir); }
};

/* The text a peer printed for one file, flattened; empty when it did not run. */
std::string peerText(const std::string& command) {
    int status = 0;
    std::string out = runCommand(command, &status);
    return status == 0 ? poFlatten(out) : std::string();
}

TEST_F(PageHarness, OursBesidePeersPerBucket) {
    const char* env = std::getenv("ZELRAST_OCR_PEERS");
    const bool full = env && std::string(env) == "full";
    const std::vector<PageBucket> buckets = pageBuckets(full);
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    struct Sample {
        size_t bucket;
        std::string label, truth, read[P_COUNT];
        std::string png, pbm;
    };
    std::vector<Sample> samples;
    std::string list;
    for (size_t b = 0; b < buckets.size(); b++) {
        const PageBucket& bk = buckets[b];
        for (const Face& face : bk.faces)
            for (double pt : bk.points)
                for (int scanner : bk.scanners) {
                    Sample s;
                    s.bucket = b;
                    s.label = face.name + " " + std::to_string(int(pt)) + "pt scanner " +
                              std::to_string(scanner);
                    PackedPage page;
                    ASSERT_TRUE(poRenderBlock(*bk.lines, face.path, pt, bk.dpi, scanner,
                                              samples.size() + 1, &page, &error))
                        << error;
                    for (const std::string& l : *bk.lines)
                        s.truth += (s.truth.empty() ? "" : " ") + l;
                    s.truth = poFlatten(s.truth);
                    s.read[P_OURS] = poFlatten(ours.readPage(page, bk.dpi, false));
                    s.read[P_WORDS] = poFlatten(ours.readPage(page, bk.dpi, true));
                    const std::string stem = dir + "/" + std::to_string(samples.size());
                    s.png = stem + ".png", s.pbm = stem + ".pbm";
                    ASSERT_TRUE(lbWritePng(page, bk.dpi, s.png, &error)) << error;
                    ASSERT_TRUE(pgWritePbm(page, s.pbm, &error)) << error;
                    list += s.png + "\n";
                    samples.push_back(s);
                }
    }
    ours.unload();

    std::vector<std::string> pages;
    ASSERT_TRUE(lbTesseractPages(dir, list, 6, samples.size(), &pages))
        << "tesseract (Debian tesseract-ocr, tesseract-ocr-eng) did not run or lost a page";
    for (size_t i = 0; i < samples.size(); i++) {
        samples[i].read[P_TESS] = poFlatten(pages[i]);
        samples[i].read[P_OCRAD] = peerText("ocrad " + samples[i].pbm + " 2>/dev/null");
        samples[i].read[P_GOCR] = peerText("gocr -i " + samples[i].pbm + " 2>/dev/null");
    }

    std::vector<std::array<long, P_COUNT>> errors(buckets.size());
    std::vector<long> chars(buckets.size(), 0);
    for (auto& e : errors)
        e.fill(0);
    for (const Sample& s : samples) {
        chars[s.bucket] += lbLength(s.truth);
        for (int p = 0; p < P_COUNT; p++)
            errors[s.bucket][size_t(p)] += lbEditDistance(s.truth, s.read[p]);
    }
    std::printf("\ncharacter error rate in %% of typed blocks (%s run)\n",
                full ? "full" : "subset");
    std::printf("%-20s %6s |", "bucket", "chars");
    for (const char* n : kPeerNames)
        std::printf(" %7s", n);
    std::printf("\n");
    std::vector<std::array<double, P_COUNT>> rates(buckets.size());
    for (size_t b = 0; b < buckets.size(); b++) {
        std::printf("%-20s %6ld |", buckets[b].name.c_str(), chars[b]);
        for (int p = 0; p < P_COUNT; p++) {
            rates[b][size_t(p)] =
                chars[b] ? 100.0 * double(errors[b][size_t(p)]) / double(chars[b]) : 0;
            std::printf(" %7.2f", rates[b][size_t(p)]);
        }
        std::printf("\n");
    }
    for (size_t b = 0; b < buckets.size(); b++)
        for (const PageBound& bd : kPageBounds) {
            if (std::string(full ? "full" : "subset") != bd.mode || buckets[b].name != bd.bucket)
                continue;
            EXPECT_LE(rates[b][P_OURS], bd.ours + 0.005) /* the table's two decimals */
                << bd.bucket << ": no worse than the accepted run";
            EXPECT_LE(rates[b][P_WORDS], rates[b][P_OURS] + 0.005)
                << bd.bucket << ": the word check makes it no worse";
        }
    if (std::getenv("ZELRAST_OCR_PEERS_SAMPLES"))
        for (const Sample& s : samples) {
            std::printf("%s / %s\n  truth [%s]\n", buckets[s.bucket].name.c_str(), s.label.c_str(),
                        s.truth.c_str());
            for (int p = 0; p < P_COUNT; p++)
                std::printf("  %-6s [%s]\n", kPeerNames[p], s.read[p].c_str());
        }
}

} // namespace

namespace {

/* Small pictures of a typewritten fax (12 pt at 200 x 100 dpi) that show one failure each,
 * with the characters read wrong at most (the edit distance from the truth). */
struct FaxCase {
    const char* name;
    std::vector<std::string> lines;
    uint64_t seed;
    long errors; /* before pieces were joined: 13, 14 and 22; before a typewritten row's cells
                    were used: 10, 6, 14 and 23 */
};

/* A glyph whose thin strokes broke side by side is read as one character when the joined
 * pieces read better than each alone (the arch of an n broken from its stem read as "z:",
 * "drawings" as "drawir,gS"), and so are the pieces a typewritten row holds in one cell, a
 * dot or a comma among them ("sheet:..", "Ttre" for "The", "fol.low"); a speck of fax noise
 * away from every row makes no period of its own (". The drawings ... house . ."). */
TEST(PageFax, BrokenGlyphsAndSpecks) {
    const FaxCase cases[] = {
        {"arches broken from their stems", {"and return your comments"}, 3, 1},
        {"specks about a row", {"The drawings of the pump house"}, 4, 4},
        {"specks between rows", {"Dear Mr. Hartley,", "Permit me to introduce you"}, 1, 1},
        {"pieces of one cell",
         {"will be sent to you by this means", "sheet. The original prints follow by post"},
         1,
         12},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const FaxCase& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, "NimbusMonoPS-Regular.otf", 12, 200, PO_FAX_STANDARD, c.seed,
                                c.lines, &truth, &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << c.name << ": [" << read << "]";
        EXPECT_EQ((" " + read + " ").find(" . "), std::string::npos) << c.name << ": a lone period";
    }
    ours.unload();
}

/* Small blocks of typewriting by fax or dark copy whose worn glyphs the grid alone confuses,
 * each with the confusion it showed (letters of the truth read as one of the others) and the
 * characters read wrong at most.  A c or e that lost its opening or bar read as o (or as a
 * degree sign); an r or i whose stem stands where a z has its diagonal read as z; an i whose
 * dot the fax's 100 rows join to its stem read as l or 1 (the patterns held no i drawn whole),
 * or as I with a speck beside it, or without its dot as l, or, its dot lost, as r or z by its
 * bare stem and short arm; a period thickened with a hook read as a comma; an l whose tail
 * curls like a t's
 * foot read as t; a t without its bar read as L after a small letter, and one whose bar and
 * curled foot are whole as h; and, set proportionally, a serif t without its bar read as a
 * stem, and a serif e whose bar a fine fax thinned read as c; figures and capitals that a
 * standard fax draws one row pair above the x-height, some ending a pair above the baseline,
 * read as small letters ("on a may", "oraughtsman", "04a3"); an o read as D inside a word of
 * small letters ("yDur"); and, by dark copy, the two m's of "comments" run together across
 * their cells and read as one letter ("cowents"), a monospaced m as narrow as an n read
 * as one ("Pernit ne"), and a c whose opening the copy narrowed read as o ("ooncrete"), while
 * an o whose side a fax wore open by a row or two stays o. */
struct WornCase {
    const char* name;
    const char* font; /* under the font folders above */
    double points;
    int scanner;
    uint64_t seed;
    std::vector<std::string> lines;
    const char* letters;   /* of the truth */
    const char* as;        /* read as */
    long confused, errors; /* before: 3 and 6, 9 and 25, 9 and 16, 2 and 37, 6 and 8, 3 and
                              10, 3 and 25, 2 and 9, 1 and 5, 2 and 2, 5 and 18, 7 and
                              17, 2 and 3, 2 and 2, 1 and 1, 4 and 13, 1 and 9, 0 and 2, 3 and 4,
                              5 and 7, 0 and 5, 0 and 7 */
};

TEST(PageFax, WornLetters) {
    const std::vector<std::string> levels = {
        "Dear Mr. Hartley, please check the levels of the north wall,",
        "the original drawings will follow, J. R. Whitfield, Civil Works"};
    const std::vector<std::string> wall = {
        "Please check the revised levels of the north wall and the",
        "position of the drainage channels, and return your comments",
        "to the project engineer at your earliest convenience."};
    const std::vector<std::string> dotless = {
        "Permit me to introduce you to the facility of facsimile",
        "position of the drainage channels, and revised drawings",
        "Yours sincerely, Chief Draughtsman, Civil Works"};
    const std::vector<std::string> cores = {
        "The contractor will collect the concrete cores for the council's second",
        "inspection of the culvert; our office received your comments on the pipe",
        "connections and the access covers on October 3, and a copy is enclosed."};
    const std::vector<std::string> cooling = {
        "Please confirm the cost of the electrical conduits, the control cabinet",
        "and the cooling circuit.  Mr. Jackson reports that the cracks in the",
        "concrete slab occur close to the column cores and the doors of the stores."};
    const std::vector<std::string> bricks = {
        "Our clerk of works checked the colour of the bricks, the coping stones",
        "and the cornice, and he could not accept the second load: the concrete",
        "blocks were cracked at the corners, so the work stopped for a week or so."};
    const WornCase cases[] = {
        {"round letters by fine fax", "NimbusMonoPS-Regular.otf", 10, PO_FAX_FINE, 1, wall, "ce",
         "o", 0, 3},
        {"stems where a z has its diagonal",
         "NimbusMonoPS-Regular.otf",
         10,
         PO_FAX_STANDARD,
         3,
         {"Dear Mr. Hartley, return your report to the project",
          "engineer before the site meeting on the first of March,",
          "and write the reference number in the corner of each sheet."},
         "ri",
         "zZ",
         3,
         15},
        {"an i's dot joined to its stem",
         "NimbusMonoPS-Regular.otf",
         12,
         PO_FAX_STANDARD,
         2,
         {"Permit me to introduce you to the facility of facsimile",
          "transmission, which our office installed in March 1987.",
          "The original prints will follow by post in a sealed tube."},
         "i",
         "l1",
         1,
         5},
        // a speck beside an i whose dot was joined made the cell's joint an I ("englneer"),
        // and an i's body without its dot read l
        {"a thin i by standard fax",
         "FreeMono.ttf",
         10,
         PO_FAX_STANDARD,
         4,
         {"to the project engineer at your earliest convenience.",
          "The original prints follow by post in a sealed tube.",
          "J. R. Whitfield, Telephone 0443 281 700, extension 25"},
         "i",
         "lI1",
         0,
         27},
        // an l whose tail curls right like a t's foot, but with no bar and as high as the
        // ascenders, read t ("Harttey", "walt")
        {"a curled l by dark copy", "LiberationMono-Regular.ttf", 12, PO_SWOLLEN, 1, levels, "l",
         "t", 0, 2},
        {"a curled l by standard fax", "LiberationMono-Regular.ttf", 12, PO_FAX_STANDARD, 3, levels,
         "l", "t", 0, 7},
        // a t that starts a word ("Lhe") has no small letter before it to tell it from an L
        {"a t without its bar", "FreeMono.ttf", 12, PO_FAX_STANDARD, 2, wall, "t", "L", 1, 15},
        // an i whose dot the fax joined reads l, but its arm reaches left below the top
        // ("positlon", "lncluding")
        {"an i's arm under its joined dot",
         "LiberationMono-Regular.ttf",
         10,
         PO_FAX_STANDARD,
         1,
         {"Reference: PH-2041/B, 6 pages including this cover sheet.",
          "Please check the revised levels of the north wall and the",
          "position of the drainage channels, transmission, facility."},
         "i",
         "l",
         0,
         7},
        // a g read as the figure it resembles, one figure in a word of small letters
        {"a figure among small letters",
         "NimbusMonoPS-Regular.otf",
         12,
         PO_FAX_STANDARD,
         6,
         {"position of the drainage channels, and return your comments",
          "sheet. The original prints follow by post in a sealed tube.",
          "to the project engineer at your earliest convenience."},
         "g",
         "9",
         0,
         4},
        // a t whose bar and curled foot are whole read h by its stem, bar and foot ("sihe")
        {"a t's bar over no leg",
         "NimbusMonoPS-Regular.otf",
         12,
         PO_FAX_STANDARD,
         7,
         {"sent to you by this means before the site meeting on 4 May.",
          "to the project engineer at your earliest convenience.",
          "The original prints follow by post in a sealed tube."},
         "t",
         "h",
         0,
         0},
        // a serif t without its bar, below the ascenders, read as a stem ("sheel", "al", "1o")
        {"a serif t without its bar",
         "NimbusRoman-Regular.otf",
         10,
         PO_FAX_FINE,
         2,
         {"Every sheet is scanned at 300 dpi and checked against its original",
          "before the paper copy is sent to the archive; a damaged print is"},
         "t",
         "l1I",
         0,
         13},
        // an i whose dot the fax lost, a bare stem with a short arm, read as z or r by its arm
        // and foot ("positzon", "Chzef", "revrsed", "Civrl"); an r keeps its arm on the right
        {"an i without its dot", "LiberationMono-Regular.ttf", 10, PO_FAX_FINE, 20, dotless, "i",
         "rz", 0, 1},
        {"an i without its dot", "NimbusMonoPS-Regular.otf", 10, PO_FAX_FINE, 12, dotless, "i",
         "rz", 0, 0},
        // a period the fax thickened into a blob with a hook, read as a comma although it ends
        // on the baseline ("convenience, The"); the commas beside it hang below and stay
        {"a period read as a comma",
         "LiberationMono-Regular.ttf",
         10,
         PO_FAX_FINE,
         24,
         {"transmission, which our office installed in March 1987.",
          "to the project engineer at your earliest convenience.",
          "The original prints will follow by post, in a sealed tube."},
         ".",
         ",",
         0,
         0},
        {"a serif body's thin e",
         "NimbusRoman-Regular.otf",
         12,
         PO_FAX_FINE,
         2,
         {"The engineer checked the levels of the concrete face, and the office",
          "sent the revised sheets to the site before the meeting."},
         "e",
         "co",
         0,
         10},
        {"figures and capitals a row pair above the small letters",
         "LiberationMono-Regular.ttf",
         10,
         PO_FAX_STANDARD,
         1,
         {"sent to you by this means before the site meeting on 4 May.",
          "Chief Draughtsman, Civil Works Department", "Telephone 0443 281 700, extension 25"},
         "4CDMW",
         "acdmouw",
         0,
         3},
        {"a capital inside a word of small letters", "LiberationMono-Regular.ttf", 12,
         PO_FAX_STANDARD, 11, poLetter(), "o", "D", 0, 8},
        {"two letters run together across their cells",
         "NimbusMonoPS-Regular.otf",
         10,
         PO_SWOLLEN,
         1,
         {"position of the drainage channels, and return your comments",
          "to the project engineer at your earliest convenience."},
         "m",
         "w",
         0,
         0},
        {"a narrow m read as n",
         "LiberationMono-Regular.ttf",
         12,
         PO_SWOLLEN,
         3,
         {"Dear Mr. Hartley, Permit me to introduce you to the facility of",
          "facsimile transmission, the pump house, Chief Draughtsman"},
         "m",
         "n",
         0,
         1},
        // a dark copy swells a c's ends towards each other and leaves an opening a fifth of its
        // height, read as a ring ("ooncrete", "oouncil"); a fax wears an o's side open by a row
        // or two, which a looser opening took for a c ("contrcl", "wcrk")
        {"a c whose opening a dark copy narrowed", "NimbusMonoPS-Regular.otf", 10, PO_SWOLLEN, 502,
         cores, "c", "o", 0, 2},
        {"an o's worn side by standard fax", "NimbusMonoPS-Regular.otf", 10, PO_FAX_STANDARD, 413,
         cooling, "o", "c", 0, 5},
        {"an o's worn side by fine fax", "FreeMono.ttf", 10, PO_FAX_FINE, 423, bricks, "o", "c", 0,
         7},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const WornCase& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, c.scanner, c.seed, c.lines, &truth,
                                &read, &error))
            << error;
        long confused = 0;
        for (const auto& [was, got] : lbConfusions(truth, read))
            confused += was.size() == 1 && got.size() == 1 && std::strchr(c.letters, was[0]) &&
                        std::strchr(c.as, got[0]);
        EXPECT_LE(confused, c.confused) << c.name << ": [" << read << "]";
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << c.name << ": [" << read << "]";
    }
    ours.unload();
}

/* Small blocks of a serif body by fine fax whose thin strokes broke, with the characters
 * read wrong at most: the arch of an h broken from its ascender's stem, which stands taller
 * than most glyphs of the page ("witl," for "with", "tcgetl,er"); and a g's tail over a
 * glyph of the row below, taken for one glyph broken above the other (the g of "original"
 * lost, "fi" read as "Il"); the arch of an h broken from its stem and read alone as a
 * comma ("eacl,"); the stem of an h or r, which reads surely as an l alone, beside its
 * arch ("c.lseck:d", "pnnr"); an h's stem joined to the t before it rather than to its
 * arch ("d,e" for "the"); an r touching the v after it, read as one w ("sewice"); and an m
 * whose hairline broke, its halves x-high and together wider than the ascenders are high,
 * read as two letters ("frona", "nu,nber"); the tip of a w's arm cut off high beside the rest
 * and read as a comma ("dram,ing", "m,ith"); an m's last stem read as a comma ("filn,"); and
 * the bare stems of an n, a u or a w read as letters of their own ("halzdled", "tzp",
 * "xvhere"); an r and an i touching under the i's dot, read as m ("pmnt", "omginal"). */
struct SerifFaxCase {
    const char* name;
    const char* font; /* under the font folders above */
    double points;
    uint64_t seed;
    std::vector<std::string> lines;
    long errors;      /* before the stem took its arch and the gap under a tail was measured by the
                         page's glyphs: 14 and 3; before a tall comma was read again: 11;
                         before a bare stem was weighed against its arch alone: 22; before the
                         pair that gains most was joined first: 9; before a touching pair read
                         unsurely as m or w was split: 4; before the halves of a broken m were
                         joined: 2 and 4; before a comma high beside a w's rest or a stem beside
                         an n's was read with it: 5, 3 and 4; before a bare stem beside a small
                         letter's rest was: 15, 2, 4 and 4; before an m under a dot was an r and
                         an i: 2 and 3 */
    const char* word; /* read whole as often as the truth holds it (before: never) */
};

/* The words of s equal to word. */
long poWordCount(const std::string& s, const std::string& word) {
    long n = 0;
    for (size_t at = 0; (at = (" " + s + " ").find(" " + word + " ", at)) != std::string::npos;
         at++)
        n++;
    return n;
}

TEST(PageFax, SerifBodyBrokenByFineFax) {
    const SerifFaxCase cases[] = {
        {"an h's arch beside its tall stem",
         "LiberationSerif-Regular.ttf",
         10,
         2,
         {"The service record of each drawing is kept in the register of the",
          "engineering office, together with the region and the date of issue."},
         8,
         "with"},
        {"a tail over the row below",
         "DejaVuSerif.ttf",
         12,
         1,
         {"checked against its original before the paper copy",
          "copied again from the film where one exists."},
         0,
         "original"},
        {"an h's arch read as a comma",
         "NimbusRoman-Regular.otf",
         12,
         1,
         {"The service record of each drawing is kept in the register of the",
          "engineering office, together with the region and the date of issue."},
         9,
         "each"},
        {"a bare stem beside its arch",
         "LiberationSerif-Regular.ttf",
         10,
         4,
         {"Every sheet is scanned at 300 dpi and checked against its original",
          "before the paper copy is sent to the archive; a damaged print is"},
         18,
         "archive"},
        {"an h's stem between a t and its arch",
         "LiberationSerif-Regular.ttf",
         10,
         5,
         {"The service record of each drawing is kept in the register of the",
          "engineering office, together with the region and the date of issue."},
         7,
         "with"},
        {"a touching pair read as one wide letter",
         "LiberationSerif-Regular.ttf",
         10,
         3,
         {"The service record of each drawing is kept in the register of the",
          "Every sheet is scanned at 300 dpi and checked against its original"},
         2,
         "service"},
        {"an m's halves wider than the ascenders are high",
         "DejaVuSerif.ttf",
         10,
         7,
         {"copied again from the film where one exists.",
          "handled by the wide scanner, and its files are named by the drawing"},
         0,
         "from"},
        {"an m's halves wider than the ascenders are high",
         "NimbusRoman-Regular.otf",
         12,
         14,
         {"number, such as 1204-B-17, followed by the sheet",
          "handled by the wide scanner, and its files are named"},
         2,
         "named"},
        {"a w's arm tip read as a comma high beside it",
         "LiberationSerif-Regular.ttf",
         10,
         31,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         3,
         "drawing"},
        {"a w's arm tip read as a comma high beside it",
         "NimbusRoman-Regular.otf",
         12,
         37,
         {"The service record of each drawing is kept in the register of the",
          "engineering office, together with the region and the date of issue."},
         1,
         "with"},
        {"an m's last stem read as a comma",
         "NimbusRoman-Regular.otf",
         12,
         21,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         2,
         "film"},
        {"an n's and an m's stems apart",
         "NimbusRoman-Regular.otf",
         10,
         32,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         9,
         "from"},
        {"an n's stems apart",
         "DejaVuSerif.ttf",
         12,
         26,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         0,
         "handled"},
        {"a u's stem apart",
         "LiberationSerif-Regular.ttf",
         10,
         29,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         2,
         "up"},
        {"an r and an i touching, read as m",
         "DejaVuSerif.ttf",
         10,
         11,
         {"Every sheet is scanned at 300 dpi and checked against its original",
          "before the paper copy is sent to the archive; a damaged print is"},
         0,
         "print"},
        {"an r and an i touching, read as m",
         "DejaVuSerif.ttf",
         10,
         4,
         {"Every sheet is scanned at 300 dpi and checked against its original",
          "before the paper copy is sent to the archive; a damaged print is"},
         1,
         "original"},
        {"a w's stem apart",
         "DejaVuSerif.ttf",
         10,
         39,
         {"copied again from the film where one exists. Sizes up to A0 are",
          "handled by the wide scanner, and its files are named by the drawing"},
         2,
         "where"},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const SerifFaxCase& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, PO_FAX_FINE, c.seed, c.lines, &truth,
                                &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << c.name << ": [" << read << "]";
        // No glyph broken into a letter and a mark, and none lost.
        EXPECT_EQ(std::count(read.begin(), read.end(), ','),
                  std::count(truth.begin(), truth.end(), ','))
            << c.name << ": [" << read << "]";
        EXPECT_EQ(poWordCount(read, c.word), poWordCount(truth, c.word))
            << c.name << ": [" << read << "]";
    }
    ours.unload();
}

/* Figures and capitals stand on the baseline.  A typewriter's g whose ear the fine fax lost has
 * a 9's closed top, and the classifier reads it so ("en9ineering 9roup"); a p scaled to the grid
 * reads as P ("15 Pages").  Both hang below the baseline as no figure or capital does.  Figures
 * on the baseline beside small letters ("2nd", "3a") and capitals that begin words stay. */
TEST(PageFax, GlyphHangingBelowTheBaselineIsASmallLetter) {
    struct Case {
        const char* font;
        double points;
        uint64_t seed;
        std::vector<std::string> lines;
        char wrong; /* read as often as the truth holds it (before: 3 and 4) */
        std::vector<const char*> words;
    } cases[] = {
        {"LiberationMono-Regular.ttf",
         12,
         3,
         {"The engineering group signed the original drawings of the gauge",
          "and the big grinding gear, 6 pages, 1987, the 2nd copy of item 3a."},
         '9',
         {"engineering", "group", "6", "1987,", "2nd", "3a."}},
        {"FreeMono.ttf",
         10,
         3,
         {"the pump house, the position of the post, the paper",
          "Pump No. 2 and the Plan of the Port, 15 pages."},
         'P',
         {"pages.", "Pump", "Plan", "Port,", "15"}},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, PO_FAX_FINE, c.seed, c.lines, &truth,
                                &read, &error))
            << error;
        EXPECT_EQ(std::count(read.begin(), read.end(), c.wrong),
                  std::count(truth.begin(), truth.end(), c.wrong))
            << c.font << ": [" << read << "]";
        for (const char* word : c.words)
            EXPECT_EQ(poWordCount(read, word), 1) << word << ": [" << read << "]";
    }
    ours.unload();
}

/* A typewriter's j whose dot stands apart: its body, with a wide serif and hook, is no stem for
 * the dot to join, and alone it read as 3 or, hanging below the baseline, as g ("progect",
 * "adgusted").  The capital J of the initials stays. */
TEST(PageFax, TypewriterJBodyBesideItsDot) {
    struct Case {
        const char* font;
        int scanner;
        uint64_t seed;
    } cases[] = {
        {"NimbusMonoPS-Regular.otf", PO_SWOLLEN, 1},
        {"FreeMono.ttf", PO_SWOLLEN, 2},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, 12, 200, c.scanner, c.seed,
                                {"the project engineer adjusted a major joint;",
                                 "J. R. Whitfield rejected the jammed jack."},
                                &truth, &read, &error))
            << error;
        const std::string where = std::string(c.font) + " scanner " + std::to_string(c.scanner);
        /* before: 0 to 2 of the 7 */
        EXPECT_EQ(std::count(read.begin(), read.end(), 'j'), 7) << where << ": [" << read << "]";
        EXPECT_EQ(std::count(read.begin(), read.end(), 'g'), 1) << where << ": [" << read << "]";
        EXPECT_EQ(poWordCount(read, "J."), 1) << where << ": [" << read << "]";
    }
    ours.unload();
}

/* A serif letter by fine fax taken for another label's clean glyph: an h whose feet the fax
 * joins into a bar, read as the b whose bowl closes there ("tbe", "wbere", "cbecked"), a
 * one-storey g with a flat ear, which no face of the patterns but one draws so, read as q
 * ("reqion", "manaqer"), an n whose arch the fax parts from its stem at the hairline, two
 * stems the right one hooked, read as u ("uamed", "engiueer"), an e whose thin bar it
 * breaks read as c, an f whose bar and hook the fax joins to the i beside it, one glyph
 * read as h or N ("hlm", "ofhce", "Ntting"), a t without its bar or an f without its hook
 * read as R ("Rhe", "Rollowed"), a comma's or a semicolon's tail worn short read as a
 * period or a colon, an e whole with its bar read as s or o ("shser", "chocked") and an o
 * the fax kept closed read as c ("seccnd", "prccess"), and an f whose hook the fax wore, its
 * bar still across the stem, read as l ("lollowed", "lilm"), a b whose bowl the fax thinned
 * read as h ("hefore", "holt"), an i whose dot took the hook of the f before it read as l
 * ("offlce", "fllm"), an n whose arch the fax thinned read as a ("scanaer"), a serif B read
 * as 8 ("1204-8-17"), a t whose top the fax wore read as r ("sheer") and an e whose bar the
 * fax broke by a pixel, its eye open, read as o ("scannod").  Each case bounds how many more of
 * the wrong letter or mark the reading holds than the truth. */
TEST(PageFax, SerifLettersTakenForCleanGlyphsByFineFax) {
    const std::vector<std::string> hs = {
        "The chief checked the sheet where the height of the hatch was shown,",
        "and the hand of the author who had marked which bolt held the beam."};
    const std::vector<std::string> gs = {
        "The original drawing of the region was damaged; a gauge and a gasket",
        "sign the engineering change, again signed by the manager."};
    const std::vector<std::string> ns = {
        "The scanner and its files are named in one line, then the manager",
        "noted the number and the name of the engineer on the new print."};
    const std::vector<std::string> es = {
        "The engineer entered the revised sheet here, then checked every",
        "edge of the steel member before the welder left the site."};
    const std::vector<std::string> rounds = {
        "The cover of each code score is closed once the second scan is done,",
        "so the clerk checks the source copies, corrects the scale and cuts",
        "the cost of the sheets; see the notes on access, process and scope."};
    const std::vector<std::string> bs = {
        "The board of the bridge builder bought a bolt before the best bid,",
        "but both bars of the boiler were bent by the blast beside the bay."};
    const std::vector<std::string> fis = {
        "The final office files of the first profile were filed in the field,",
        "and the fifth fitting was fixed to the fine film of the official."};
    const std::vector<std::string> ins = {
        "The first office fixes the fine finish of fifty fittings in this firm,",
        "and the chief signs for the fifth figure in the scientific notice."};
    const std::vector<std::string> nns = {
        "The union of nine tenons in the winding line, seen on the green screen,",
        "is in fine condition; the men return the ten pins to the inner bin."};
    const std::vector<std::string> figures = {
        "Sheets 1288, 3856 and 8088 of the 1980 survey show 28 bolts at 18 mm,",
        "drawing B-28 rev 8 and AB-18B list 880 kg on beam 8B; see 1204-B-17.",
        "The 1998 plan holds 48 sheets, 86 of them at 1:800, and 58 by 1:80."};
    struct Case {
        const char* name;
        const char* font;
        double points;
        uint64_t seed;
        const std::vector<std::string>* lines;
        char wrong;
        long extra; /* before the fax h and g were met at full score and the broken serif n
                       and e drawn: 11, 9, 2, 2, 3, 1, 1 and 2; before an f joined to its i
                       was split: 4, 6, 2 and 3; before a narrow R was read again: 1 and 1;
                       before a tail below the baseline was a comma's: 2 and 1; before the
                       white a round letter closes told e, o and c: 1, 1, 1, 3 and 2; before
                       a bar across an l's stem was an f's: 1 and 3; before an h closing a
                       round bowl was a b: 5, 5, 3 and 3; before a stem as high as the
                       small letters under an f's hook and an i's dot was an i: 3, 2 and 1;
                       before a period on an n's legs was an n: 1 and 1; before a flat-sided
                       8 was a B: 2 and 1; before a worn t as high as the small letters was
                       read among them and the t: 2 and 1; before a bar across over an open
                       lower right was an e's: 1, 1 and 1; before a mark 1.1 x-heights wide
                       was split as a touching pair: 1 */
    } cases[] = {
        {"an h with joined feet", "NimbusRoman-Regular.otf", 10, 4, &hs, 'b', 7},
        {"an h with joined feet", "NimbusRoman-Regular.otf", 10, 1, &hs, 'b', 5},
        {"a one-storey g", "DejaVuSerif.ttf", 12, 2, &gs, 'q', 0},
        {"a one-storey g", "DejaVuSerif.ttf", 10, 1, &gs, 'q', 0},
        {"an n parted at its arch", "LiberationSerif-Regular.ttf", 10, 5, &ns, 'u', 1},
        {"an n parted at its arch", "NimbusRoman-Regular.otf", 10, 3, &ns, 'u', 0},
        {"an e with a broken bar", "NimbusRoman-Regular.otf", 10, 4, &es, 'c', 0},
        {"an e with a broken bar", "NimbusRoman-Regular.otf", 10, 1, &es, 'c', 1},
        {"an f joined to its i", "DejaVuSerif.ttf", 10, 1, &fis, 'h', 0},
        {"an f joined to its i", "DejaVuSerif.ttf", 10, 5, &fis, 'h', 0},
        {"an f joined to its i", "DejaVuSerif.ttf", 12, 5, &fis, 'h', 0},
        {"an f joined to its i", "DejaVuSerif.ttf", 10, 1, &fis, 'N', 0},
        {"a worn t or f", "LiberationSerif-Regular.ttf", 10, 49, &poTypedBody(), 'R', 0},
        {"a worn t or f", "NimbusRoman-Regular.otf", 10, 51, &poTypedBody(), 'R', 0},
        {"a worn tail", "NimbusRoman-Regular.otf", 10, 51, &poTypedBody(), '.', 1},
        {"a worn tail", "LiberationSerif-Regular.ttf", 10, 49, &poTypedBody(), ':', 0},
        {"an e's eye over its bar", "LiberationSerif-Regular.ttf", 10, 9, &es, 's', 0},
        {"an e's eye over its bar", "DejaVuSerif.ttf", 12, 9, &es, 'o', 0},
        {"an e's eye over its bar", "DejaVuSerif.ttf", 12, 11, &es, 'o', 0},
        {"an o the fax kept closed", "LiberationSerif-Regular.ttf", 10, 108, &rounds, 'c', 0},
        {"an o the fax kept closed", "LiberationSerif-Regular.ttf", 10, 111, &rounds, 'c', 0},
        {"an f whose hook the fax wore", "LiberationSerif-Regular.ttf", 10, 49, &poTypedBody(), 'l',
         0},
        {"an f whose hook the fax wore", "LiberationSerif-Regular.ttf", 10, 101, &poTypedBody(),
         'l', 1},
        {"a b whose bowl the fax thinned", "DejaVuSerif.ttf", 10, 101, &bs, 'h', 0},
        {"a b whose bowl the fax thinned", "DejaVuSerif.ttf", 10, 111, &bs, 'h', 0},
        {"a b whose bowl the fax thinned", "DejaVuSerif.ttf", 12, 105, &bs, 'h', 0},
        {"a b whose bowl the fax thinned", "LiberationSerif-Regular.ttf", 10, 101, &bs, 'h', 0},
        {"an i's dot with an f's hook", "NimbusRoman-Regular.otf", 10, 19, &ins, 'l', 0},
        {"an i's dot with an f's hook", "NimbusRoman-Regular.otf", 12, 9, &ins, 'l', 0},
        {"an i's dot with an f's hook", "DejaVuSerif.ttf", 10, 21, &ins, 'l', 0},
        {"an n read as a period", "NimbusRoman-Regular.otf", 10, 35, &nns, 'a', 0},
        {"an n read as a period", "NimbusRoman-Regular.otf", 10, 39, &nns, 'a', 0},
        {"a serif B read as 8", "NimbusRoman-Regular.otf", 10, 1, &figures, '8', 0},
        {"a serif B read as 8", "NimbusRoman-Regular.otf", 12, 19, &figures, '8', 0},
        {"a t whose top the fax wore", "NimbusRoman-Regular.otf", 10, 102, &poTypedBody(), 'r', 0},
        {"a t whose top the fax wore", "NimbusRoman-Regular.otf", 10, 106, &poTypedBody(), 'r', 0},
        {"an e whose bar the fax broke", "DejaVuSerif.ttf", 12, 101, &poTypedBody(), 'o', 0},
        {"an e whose bar the fax broke", "DejaVuSerif.ttf", 12, 103, &poTypedBody(), 'o', 0},
        {"an e whose bar the fax broke", "DejaVuSerif.ttf", 12, 105, &poTypedBody(), 'o', 0},
        {"a touching ts read as a mark", "LiberationSerif-Regular.ttf", 10, 49, &poTypedBody(), 'e',
         0},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, PO_FAX_FINE, c.seed, *c.lines, &truth,
                                &read, &error))
            << error;
        EXPECT_LE(std::count(read.begin(), read.end(), c.wrong) -
                      std::count(truth.begin(), truth.end(), c.wrong),
                  c.extra)
            << c.name << " " << c.points << " pt seed " << c.seed << ": [" << read << "]";
    }
    ours.unload();
}

} // namespace

namespace {

/* A thin typewriter face by standard fax falls into pieces.  A short row (a salutation), or
 * the start of a row broken at a word space beside a comma or an i's dot, has too few whole
 * glyphs to show cells of its own: it takes the page's cells by its small letters' height and
 * its whole glyphs ("Dear Mr. Hartley, Permit me" was read "IJea t Rlr. tia, t. 1tJ,
 * I,e.r,rli.l. m,,").  The pieces of one cell are one letter even where the joint reads best
 * as a mark (a worn n's two stems as a period: "introduce" read "r11Ltoduce"), and so are
 * marks alone whose joint is wider than a piece (an o in four arcs: "ion" read "i,,.)n"). */
TEST(PageFax, ThinTypewriterByStandardFax) {
    const std::vector<std::string> opening = {
        "Dear Mr. Hartley,", "Permit me to introduce you to the facility of facsimile",
        "transmission, which our office installed in March 1987."};
    const std::vector<std::string> body = {
        "to introduce you to the facility of facsimile",
        "transmission, which our office installed in March 1987.",
        "The drawings of the pump house (sheets 12 to 15) will be"};
    const struct {
        const char* name;
        const std::vector<std::string>& lines;
        uint64_t seed;
        long errors; /* before short rows took the page's cells: 97, 73, 56 and 41; before a
                        cell's pieces read as a mark were read among the letters: 45, 31, 51
                        and 41, and 33, 27, 41 and 34 while a cell of marks alone kept them */
    } cases[] = {
        {"short rows", opening, 2, 26},
        {"short rows", opening, 4, 19},
        {"pieces of a cell", body, 2, 36},
        {"pieces of a cell", body, 3, 28},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const auto& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, "FreeMono.ttf", 10, 200, PO_FAX_STANDARD, c.seed, c.lines,
                                &truth, &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), c.errors)
            << c.name << " " << c.seed << ": [" << read << "]";
    }
    ours.unload();
}

/* A letter among figures and signs (a sheet letter: "PH-2041/B", "1204-B-17") is the figure it
 * looks like only when it has that figure's shape: a B's flat stem is no 8's waist.  The 8s of
 * the figures beside it stay 8. */
TEST(PageFaces, SheetLettersAmongFigures) {
    const struct {
        const char* font; /* under the font folders above */
        double points;
        int dpi, scanner;
        const char* line;
        const char* token;
    } cases[] = {
        {"NimbusMonoPS-Regular.otf", 12, 200, PO_FAX_FINE,
         "Reference: PH-2041/B, 6 pages, installed in March 1987", "PH-2041/B"},
        {"FreeMono.ttf", 12, 200, PO_SWOLLEN,
         "Reference: PH-2041/B, 6 pages, installed in March 1987", "PH-2041/B"},
        {"LiberationMono-Regular.ttf", 12, 200, PO_FAX_FINE,
         "Reference: PH-2041/B, 6 pages, installed in March 1987", "PH-2041/B"},
        {"LiberationSerif-Regular.ttf", 11, 300, PO_SCANNER,
         "the drawing number, such as 1204-B-17, of the revision of 1987", "1204-B-1"},
        {"DejaVuSerif.ttf", 11, 200, PO_FAX_FINE,
         "the drawing number, such as 1204-B-17, of the revision of 1987", "1204-B-1"},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const auto& c : cases) {
        std::string read;
        ASSERT_TRUE(poReadLine(ours, c.font, c.points, c.dpi, c.scanner, 1, c.line, &read, &error))
            << error;
        EXPECT_NE(read.find(c.token), std::string::npos) << c.font << ": [" << read << "]";
        EXPECT_NE(read.find("1987"), std::string::npos) << c.font << ": [" << read << "]";
    }
    ours.unload();
}

/* Small pictures of bold headings and of typewriting as a fax or a dark copy makes it, none
 * set in a face the patterns were made from, with the characters read wrong at most. */
struct FaceCase {
    const char* name;
    const char* font; /* under the font folders above */
    double points;
    int dpi, scanner;
    uint64_t seed;
    const char* line;
    long errors; /* before the patterns for upright text alone: 3, 3, 15, 6, 6, 4 and 12; the
                    bold bars and open bowls (I read as J, F as P) 7 before they were
                    measured, the bold serif i (read as ;) 7; the narrow bold capitals 2 before
                    a narrow bold hyphen was told from a period */
};

/* A bold or narrow glyph reads with the patterns of bold and condensed faces (G read as O, F
 * as P, H as M; a narrow S as 6, C as D) and by its shape (a bold I as symmetric as no J is,
 * an F whose bowl is open, an i whose foot reads as a semicolon's tail), and a typewritten c or e
 * worn by a fax or swollen by a copier with those of the worn typewriter (c read as o, e as o). */
TEST(PageFaces, BoldHeadingsAndWornTypewriting) {
    const FaceCase cases[] = {
        {"bold sans capitals", "NimbusSans-Bold.otf", 14, 300, PO_SCANNER, 1,
         "SCANNING AND ARCHIVING OF ENGINEERING DRAWINGS", 1},
        {"bold sans by fine fax", "DejaVuSans-Bold.ttf", 14, 200, PO_FAX_FINE, 2,
         "THE GEOGRAPHIC LAYOUT OF THE NETWORK", 0},
        {"narrow bold capitals", "NimbusSansNarrow-Bold.otf", 14, 300, PO_SCANNER, 3,
         "SECTION 4 - PUMP HOUSE FOUNDATIONS", 0},
        {"narrow bold small letters", "NimbusSansNarrow-Bold.otf", 14, 300, PO_SCANNER, 3,
         "General Notes and Specifications", 0},
        {"bold bars and open bowls", "DejaVuSans-Bold.ttf", 12, 300, PO_SCANNER, 6,
         "FOUNDATIONS OF THE ENGINEERING DRAWINGS", 0},
        {"bold serif i", "NimbusRoman-Bold.otf", 12, 300, PO_SCANNER, 2,
         "Scanning and Archiving of Engineering Drawings", 0},
        {"elite by dark copy", "NimbusMonoPS-Regular.otf", 10, 200, PO_SWOLLEN, 11,
         "Please check the revised levels of the concrete face", 4},
        {"pica by dark copy", "FreeMono.ttf", 12, 200, PO_SWOLLEN, 11,
         "Please check the revised levels of the concrete face", 2},
        {"elite by fine fax", "NimbusMonoPS-Regular.otf", 10, 200, PO_FAX_FINE, 11,
         "Please check the revised levels of the concrete face", 8},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const FaceCase& c : cases) {
        std::string read;
        ASSERT_TRUE(
            poReadLine(ours, c.font, c.points, c.dpi, c.scanner, c.seed, c.line, &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(c.line, read), c.errors) << c.name << ": [" << read << "]";
    }
    ours.unload();
}

} // namespace

namespace {

/* Bold headings by standard fax (200 x 100 dpi), none in a face the patterns were made from,
 * with the characters read wrong at most: the 100 lines close the gap under a bold i's dot (in
 * Nimbus Sans Bold the dotted i is as tall as an l: "Enginoerlng Drawlngs", "Pllnth Filllng"), take
 * a narrow G's spur for an O's ring ("0ENERAL GEOORAPHIC DRAWINOS"), and run a g's tail into
 * the capital of the row below, a piece twice a row high that made a row of capitals read as
 * small letters ("secrlon a - ntme no se rounoarrons"); a narrow D is as symmetric as a ring
 * ("FOUNOATIONS", "0RAWINGS"); a narrow face's capitals stand a pixel closer than the set
 * rows' word space ("LAYOUTORTBE NETWORKANO"). */
struct HeadingFaxCase {
    const char* name;
    const char* font; /* under the font folders above */
    double points;
    uint64_t seed;
    std::vector<std::string> lines;
    long errors; /* before an i's dot was told on its stem and by its ending, the G by its spur,
                    the piece across rows left out of the string's heights, the D by its
                    straight stem, a row of capitals spaced within a pixel and the halves of a
                    serif capital joined: 8 (and no l read as i), 3, 36, 8, 8 and 16; before
                    the narrow sans by fax among the patterns, the worn narrow capitals 7;
                    before a lower P without a hole was read again among F, the F read as P
                    13 (every such P an F: 13 and 5); before a whole glyph read best by the
                    heading patterns was weighed with its pieces on one footing, the U in
                    pieces 14; before a glyph of three pieces was weighed whole, the C or G
                    in three 3 and 4; before a bar was an e's only below the row's
                    capitals, the G's bar 3; before such a G was read again as a G, 7; before an r
                    as high as the capitals was read again among F, P and R, the F read as r 1;
                    before a word of capitals in a row of them read a p as high as they as P and a
                    first 0 as O, 2 and 1; before a set row's pieces beside a mark were read
                    again as one glyph, 6, 11 and 5 (a U's stems about a period 9); before an I and
                    a level J close beside it were read again as an H, 5 and 11; before a small m as
                    high as the capitals of its word was split as a touching pair, 6; before an n
                    with a dot above its right stem was read as r and i, 5 */
    bool spaced; /* every word space read */
};

TEST(PageFax, BoldHeadingsByStandardFax) {
    const HeadingFaxCase cases[] = {
        {"dotted i joined to its stem, l kept",
         "NimbusSans-Bold.otf",
         12,
         3,
         {"Scanning and Archiving of Engineering Drawings", "Wall Detail Level Plinth Filling"},
         1,
         false},
        {"narrow G", "NimbusSansNarrow-Bold.otf", 12, 1, {"GENERAL GEOGRAPHIC DRAWINGS"}, 0, false},
        // an F's arm and bar read as a P's open bowl; a P whose bowl the fax broke stays a P
        {"F read as P, P kept",
         "NimbusRoman-Bold.otf",
         12,
         4,
         {"FOUNDATIONS OF THE PUMP HOUSE"},
         12,
         false},
        {"P with its bowl broken",
         "NimbusRoman-Bold.otf",
         12,
         3,
         {"FOUNDATIONS OF THE PUMP HOUSE"},
         3,
         false},
        {"a tail across rows",
         "DejaVuSans-Bold.ttf",
         12,
         4,
         {"of Engineering Drawings", "SECTION 4 - PUMP HOUSE FOUNDATIONS"},
         11,
         false},
        {"narrow D", "NimbusSansNarrow-Bold.otf", 12, 1, {"FOUNDATIONS OF THE DRAWINGS"}, 5, false},
        {"narrow capitals' word spaces",
         "NimbusSansNarrow-Bold.otf",
         12,
         5,
         {"THE LAYOUT OF THE NETWORK AND OF THE PUMP HOUSE"},
         6,
         true},
        // the narrow capitals as a fax wears them: C read as D, H as B, I as 1 or (, G as 8
        {"narrow capitals worn by the fax",
         "NimbusSansNarrow-Bold.otf",
         12,
         2,
         {"SCANNING AND ARCHIVING OF THE NETWORK"},
         2,
         true},
        // a row of capitals has its O and S read as small letters for an x-height, so a bold
        // G read as o stood as low as they, and its bar made it an e, an E by its size:
        // "SCANNINE AND ARCHIVINE OF ENEINEERING"; a G so is read again as a G ("EN0tNEERINO")
        {"G's bar in a row of capitals",
         "NimbusSansNarrow-Bold.otf",
         16,
         2,
         {"SCANNING AND ARCHIVING OF ENGINEERING DRAWINGS"},
         0,
         false},
        {"G's bar in a row of capitals",
         "NimbusSansNarrow-Bold.otf",
         12,
         1,
         {"SCANNING AND ARCHIVING OF ENGINEERING DRAWINGS"},
         6,
         false},
        // a narrow bold F read as an r, an R by its size: "OR"
        {"F read as a capital-high r",
         "NimbusSansNarrow-Bold.otf",
         16,
         1,
         {"ARCHIVING OF ENGINEERING DRAWINGS"},
         0,
         false},
        // a fax lowers a bold P or wears its bowl, and the classifier's grid reads it p: "pUMp";
        // an O read as a figure first in a word of capitals: "0F"
        {"P and O in a row of capitals",
         "NimbusSans-Bold.otf",
         12,
         1,
         {"SECTION 4 - PUMP HOUSE FOUNDATIONS"},
         0,
         false},
        {"P and O in a row of capitals",
         "NimbusSansNarrow-Bold.otf",
         16,
         3,
         {"THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
         0,
         false},
        // a U whose bowl the fax lost reads whole by the heading patterns, its stems by every
        // search's: "PtlMP"
        {"U in pieces read whole",
         "NimbusRoman-Bold.otf",
         12,
         1,
         {"ARCHIVING OF THE PUMP HOUSE"},
         10,
         false},
        // a C or G whose arms' ends stand apart from its bowl, each a period beside a letter:
        // "ARf:HIVlNG", "f:ENERAL"
        {"C or G in three pieces",
         "NimbusRoman-Bold.otf",
         12,
         3,
         {"SCANNING AND ARCHIVING"},
         1,
         false},
        {"C or G in three pieces",
         "NimbusRoman-Bold.otf",
         12,
         2,
         {"GENERAL SPECIFICATIONS"},
         2,
         false},
        // a glyph the fax broke into a letter and a mark, or two marks, in a set row: "ARCHI.VING
        // OF F.NGINEERING", "SEC,TItlN 4 - PUIMP IIOFlSF.;", "Spec.;iicahons"; a set row's own
        // commas, periods, colon and parentheses stay marks
        {"pieces beside a mark",
         "NimbusRoman-Bold.otf",
         12,
         3,
         {"ARCHIVING OF ENGINEERING DRAWINGS"},
         3,
         false},
        {"pieces beside a mark",
         "NimbusRoman-Bold.otf",
         12,
         1,
         {"SECTION 4 - PUMP HOUSE FOUNDATIONS"},
         5,
         false},
        {"pieces beside a mark",
         "NimbusRoman-Bold.otf",
         12,
         1,
         {"General Notes and Specifications"},
         3,
         false},
        {"pieces beside a mark",
         "NimbusRoman-Bold.otf",
         12,
         2,
         {"SECTION 4 - PUMP HOUSE FOUNDATIONS"},
         6,
         false},
        {"a set row's own marks",
         "DejaVuSans-Bold.ttf",
         12,
         2,
         {"Sheet 4, Rev. B. Scale 1:50 (A1), see No. 7; cf. it."},
         2,
         false},
        // an H whose crossbar the fax lost, its right stem read J: "IJOUSE", "TIJE"
        {"H's stems read I and J",
         "NimbusRoman-Bold.otf",
         12,
         3,
         {"ARCHIVING OF THE PUMP HOUSE"},
         3,
         false},
        {"H's stems read I and J",
         "NimbusRoman-Bold.otf",
         12,
         8,
         {"THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
         9,
         false},
        // a narrow bold T and W touching, read as a small m as high as the capitals: "NEMORK"; a
        // bold serif R and A read as a hyphen as high, an M once read again as a letter:
        // "GEOGMPHIC"
        {"touching capitals read as m",
         "NimbusSansNarrow-Bold.otf",
         12,
         1,
         {"THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
         4,
         false},
        {"touching capitals read as m",
         "NimbusRoman-Bold.otf",
         16,
         2,
         {"GENERAL GEOGRAPHIC DRAWINGS"},
         0,
         false},
        // a narrow bold r and i touching, read as an n with the i's dot left apart: "Engineenng"
        {"r and i touching",
         "NimbusSansNarrow-Bold.otf",
         16,
         6,
         {"Archiving of Engineering Drawings"},
         3,
         false},
        // a bold serif P or R at 16 pt whose bowl the fax broke open where it meets the stem, read
        // again among F and K: "FUMF", "GEOGKAFHIC", "NETWOKK"; an H read as an n as high as
        // the capitals, an N by its size: "TNE"
        {"P and R with a bowl broken at the stem",
         "NimbusRoman-Bold.otf",
         16,
         4,
         {"SECTION 4 - PUMP HOUSE FOUNDATIONS"},
         0,
         false},
        {"P and R with a bowl broken at the stem, H read as n",
         "NimbusRoman-Bold.otf",
         16,
         4,
         {"THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
         1,
         false},
        // crossbars and hairlines lost: O read as "(l", H as "IJ"; once joined, the capitals
        // advance alike, but the narrow word spaces show a set row
        {"serif capitals in pieces",
         "NimbusRoman-Bold.otf",
         12,
         1,
         {"THE GEOGRAPHIC NETWORK"},
         6,
         true},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const HeadingFaxCase& c : cases) {
        std::string truth, read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, PO_FAX_STANDARD, c.seed, c.lines,
                                &truth, &read, &error))
            << error;
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << c.name << ": [" << read << "]";
        if (c.spaced) {
            EXPECT_EQ(std::count(read.begin(), read.end(), ' '),
                      std::count(truth.begin(), truth.end(), ' '))
                << c.name << ": [" << read << "]";
        }
    }
    ours.unload();
}

} // namespace
