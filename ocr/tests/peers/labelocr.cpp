/*
 * labelocr.cpp - drawing labels, their pictures, and both engines' reading of them.
 */
#include "labelocr.h"

#include "ocr.h"
#include "pagegen_internal.h"
#include "rast.h"
#include "tpicture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

/* ---- labels ---- */

std::vector<std::string> lbDrawingLabels(int count, uint64_t seed) {
    // One generator feeds the draws below, so a count and seed name a fixed list of labels; a draw
    // added or moved changes the labels after it.
    PgRandom rng(seed);
    const std::vector<std::string>& vocab = odDrawingWords();
    auto word = [&] { return vocab[(size_t)rng.range(0, (int)vocab.size() - 1)]; };
    // The first of several digits is drawn from 1 to 9, so digits(2) gives 10 to 99 and never
    // "07"; a single digit may be 0.
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += (char)('0' + rng.range(i == 0 && n > 1 ? 1 : 0, 9));
        return s;
    };
    auto letter = [&] { return std::string(1, (char)('A' + rng.range(0, 25))); };
    static const char* const kFits[] = {"H7", "h6", "g6", "H8", "k6"};
    PgSpec notes; /* the page generator's vocabulary of running notes */
    std::vector<std::string> out;
    while ((int)out.size() < count) {
        std::string s;
        // The range includes both ends, as the index up to size - 1 in word needs, so 11 is drawn
        // too and goes to default.
        switch (rng.range(0, 11)) {
        case 0:
            s = word();
            break;
        case 1:
            s = word() + " " + word();
            break;
        case 2: {
            // One letter is drawn and used twice, since both ends of the mark must agree, as in
            // "SECTION B-B".
            std::string l = letter();
            s = (rng.range(0, 1) ? "SECTION " : "DETAIL ") + l + "-" + l;
            break;
        }
        case 3:
            s = digits(rng.range(1, 3)) + "." + digits(rng.range(1, 2));
            break;
        case 4:
            s = "R" + digits(rng.range(1, 2));
            break;
        case 5:
            // The two bytes are the UTF-8 form of one code point, the diameter sign;
            // lbEditDistance decodes first, so misreading it costs one edit, not two.
            s = "\xc3\x98" + digits(2) + " " + kFits[rng.range(0, 4)];
            break;
        case 6:
            s = std::to_string(rng.range(2, 8)) + "X M" + std::to_string(rng.range(3, 24));
            break;
        case 7:
            s = letter() + "-" + digits(4) + "-" + letter();
            break;
        case 8: {
            char d[16];
            // Days stop at 28 so that the date exists in each month, February included.
            int y = rng.range(1990, 2030), m = rng.range(1, 12), day = rng.range(1, 28);
            if (rng.range(0, 1))
                std::snprintf(d, sizeof d, "%04d-%02d-%02d", y, m, day);
            else
                std::snprintf(d, sizeof d, "%02d/%02d/%04d", day, m, y);
            s = d;
            break;
        }
        case 9:
            s = "SCALE 1:" + std::to_string(rng.range(2, 50));
            break;
        case 10:
            s = std::to_string(rng.range(15, 75)) + "\xc2\xb0";
            break;
        default: {
            s = pgPickWord(notes, rng) + " " + pgPickWord(notes, rng);
            // This raises a small ASCII letter only ('n' becomes 'N'); the picked word has to
            // begin with one.
            s[0] = (char)(s[0] - 'a' + 'A');
            break;
        }
        }
        out.push_back(s);
    }
    return out;
}

/* ---- pictures ---- */

static void flipPixel(PackedPage& p, int x, int y) {
    // The leftmost pixel is the high bit of its byte: x = 10 is byte 1, mask 0x20. Nothing is
    // checked here, so x and y must lie inside the page.
    p.row(y)[x >> 3] ^= (uint8_t)(0x80 >> (x & 7));
}

// The capital height sets the size of the type, noise is laid on the upright picture, and the
// quarter turns come last. The seed matters to LB_NOISY alone. On failure the page is left as it
// was, and error may be null.
bool lbRenderLabel(const std::string& text, const OdFont& font, double heightMm, int dpi,
                   int variant, int quarters, uint64_t seed, PackedPage* page, std::string* error) {
    // Millimetres become pixels by way of inches: 3.5 mm at 200 dpi is about 27.6 pixels.
    double cap = heightMm / 25.4 * dpi;
    double em = odEmForCapHeight(font.path, cap);
    if (em <= 0) {
        if (error) *error = std::string("cannot load the font ") + font.path;
        return false;
    }
    int margin = (int)std::lround(cap / 5) + 2;
    /* closer by a fifth of each advance: most neighbours touch, as in a dense scan */
    double scale = variant == LB_TOUCHING ? 0.8 : 1.0;
    PackedPage p;
    if (!odRenderText(font.path, em, text, scale, margin, &p, error)) return false;
    if (variant == LB_NOISY) {
        /* rough edges: every pixel beside the other colour flips with a chance of 6 %, then
         * salt specks of 1 to 3 pixels, 10 a square inch (a dusty scan) */
        PgRandom rng(seed ^ 0x6e6f697379ull);
        // Borders are judged on p while the flips go into the copy; flipping in place would make
        // new borders for the pixels after it and let the roughness spread.
        PackedPage edge = p;
        // The outermost pixels are left out because the test looks at all four neighbours.
        for (int y = 1; y + 1 < p.rows; y++)
            for (int x = 1; x + 1 < p.columns; x++) {
                int v = p.pixel(x, y);
                bool border = p.pixel(x - 1, y) != v || p.pixel(x + 1, y) != v ||
                              p.pixel(x, y - 1) != v || p.pixel(x, y + 1) != v;
                if (border && rng.unit() < 0.06) flipPixel(edge, x, y);
            }
        p = edge;
        // The count follows the area: 400 by 100 pixels at 200 dpi is one square inch and gets 10
        // specks.
        for (long n = std::lround(10.0 * p.rows * p.columns / ((double)dpi * dpi)); n > 0; n--) {
            // The corner stops one short of the last column and row, because a speck may reach one
            // pixel right and one down.
            int x = rng.range(0, p.columns - 2), y = rng.range(0, p.rows - 2);
            int size = rng.range(1, 3);
            for (int k = 0; k < size; k++) {
                // k = 0, 1, 2 gives the corner, the pixel to its right and the one below it.
                int px = x + (k & 1), py = y + (k >> 1);
                // Only white pixels are flipped, so a speck adds ink and never cuts a hole in a
                // stroke or in an earlier speck.
                if (!p.pixel(px, py)) flipPixel(p, px, py);
            }
        }
    }
    *page = odTurn(p, quarters);
    return true;
}

/* The PNG stream of the page into an open file.  No object with a destructor lives here: the
 * library leaves on an error by longjmp. */
static bool lbPngStream(FILE* f, const PackedPage& page, int dpi, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // An error in the png calls below returns to this point with a nonzero value; ok turns false,
    // writing is skipped and the structures are still destroyed.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, (png_uint_32)page.columns, (png_uint_32)page.rows, 1,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // PNG stores pixels per metre: 300 dpi becomes 11811.
        png_uint_32 ppm = (png_uint_32)std::lround(dpi / 0.0254);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
        png_write_info(png, info);
        for (int y = 0; y < page.rows; y++) {
            /* grey 1 is white; our 1 is black */
            for (int i = 0; i < page.stride; i++)
                row[i] = (uint8_t)~page.row(y)[i];
            png_write_row(png, row);
        }
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool lbWritePng(const PackedPage& page, int dpi, const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    std::vector<uint8_t> row((size_t)page.stride);
    bool ok = lbPngStream(f, page, dpi, row.data());
    // The file is closed first, whatever ok says; a failed close counts as a failed write, since
    // buffered data may be lost only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // A half-written picture is removed so that it can't be taken for a whole one later.
        std::remove(path.c_str());
        if (error) *error = "cannot write " + path;
    }
    return ok;
}

/* ---- our engine ---- */

namespace {

// The callback is handed no pointer of ours, so the words pass through this one shared list; each
// reading clears it first, and two must not run at once.
std::vector<std::string>& collected() {
    static std::vector<std::string> texts;
    return texts;
}

// Words are copied into strings here, so the list doesn't depend on the engine's buffers after the
// call; empty words are dropped.
int collect(int count, char** words, double*, double*, int, int) {
    for (int i = 0; i < count; i++)
        if (words[i][0]) collected().push_back(words[i]);
    return 1;
}

} // namespace

bool LbOurs::load(const std::string& folder, std::string* error, bool wordLists) {
    // Whatever an earlier load left is released first, so load may be called again with another
    // folder.
    unload();
    // A load that fails part way undoes its earlier steps through unload.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        unload();
        return false;
    };
    int16_t up = 0;
    if (!icrInit(&up, 1)) return fail("out of memory");
    angles_ = {0};
    std::string pat = folder + "/zeltext.pat";
    int32_t n = 0, readerError = 0;
    if (icrOpen(0, pat.c_str(), &fileID_, &n, &readerError, &icrPatternSets) != ICR_OPEN_OK)
        return fail("cannot open " + pat);
    if (ocrTouchInit((folder + "/zeltext.cfg").c_str(), (folder + "/zeltext.srf").c_str()) != 0)
        return fail("cannot load the references of " + folder);
    // Set before the lists are loaded, so that a failure below makes unload release them too.
    words_ = wordLists;
    if (!wordLists) return true;
    std::string words = folder + "/zelwords.dic", drawing = folder + "/zeldraw.dic";
    std::string costs = folder + "/zelcosts.txt";
    char* names[2] = {words.data(), drawing.data()};
    int32_t flags[2] = {0, 0};
    // Each list reports through its own flag, and a nonzero one fails the load even when the call
    // itself returns OCR_WORDS_OK.
    if (ocrWordInit(2, names, flags, -1, costs.c_str()) != OCR_WORDS_OK || flags[0] || flags[1])
        return fail("cannot load the word lists of " + folder);
    return true;
}

void LbOurs::unload() {
    if (fileID_ > 0) icrClose(&fileID_, &icrPatternSets);
    // Resetting the number keeps a second unload from closing the same file again.
    fileID_ = -1;
    ocrTouchInit(nullptr, nullptr);
    if (words_) ocrWordInit(0, nullptr, nullptr, -1, nullptr);
    words_ = false;
    icrInit(nullptr, 0);
    angles_.clear();
}

std::string LbOurs::read(const PackedPage& page, bool turned, bool wordCheck, bool touching) {
    std::vector<int16_t> want =
        turned ? std::vector<int16_t>{0, 90, 180, 270} : std::vector<int16_t>{0};
    // The angles are set up again only when they differ from the last reading's. They are recorded
    // only on success, so after a failure the next reading tries again.
    if (want != angles_ && icrInit(want.data(), (int32_t)want.size())) angles_ = want;
    collected().clear();
    // Each successful enter is matched by the leave below, and the picture is freed before it.
    if (!rastHeapEnter()) return "";
    TPicture* picture = odPicture(page);
    if (picture) {
        ocrConvertText(picture, 0, 0.6, collect, icrOrientationMaps, 0, 0, 3, 1, 400, nullptr, 0,
                       nullptr, wordCheck ? 1 : 0, 80, 90, nullptr, touching ? 1 : 0);
        FreeTPicture(picture);
    }
    rastHeapLeave();
    std::string text;
    for (const std::string& s : collected())
        text += (text.empty() ? "" : " ") + s;
    return text;
}

std::string LbOurs::readPage(const PackedPage& page, int dpi, bool wordCheck) {
    // A turned reading before this one leaves four angles set; a page is read upright, so they are
    // put back to one.
    const std::vector<int16_t> up = {0};
    if (up != angles_ && icrInit(up.data(), 1)) angles_ = up;
    collected().clear();
    if (!rastHeapEnter()) return "";
    TPicture* picture = odPicture(page);
    if (picture) {
        // Where read passes 1 and 400, the limits here follow the resolution, cut to whole pixels:
        // 1 and 80 at 200 dpi, 2 and 120 at 300 dpi.
        ocrConvertText(picture, 0, 0.55, collect, icrOrientationMaps, 0, 0, 3, int32_t(0.008 * dpi),
                       int32_t(0.4 * dpi), nullptr, 0, nullptr, wordCheck ? 1 : 0, 80, 90, nullptr,
                       0);
        FreeTPicture(picture);
    }
    rastHeapLeave();
    std::string text;
    for (const std::string& s : collected())
        text += (text.empty() ? "" : " ") + s;
    return text;
}

/* ---- scores ---- */

namespace {

/* The Levenshtein table of two code point sequences. */
std::vector<std::vector<int>> editTable(const std::vector<uint32_t>& a,
                                        const std::vector<uint32_t>& b) {
    // d[i][j] is the fewest edits between the first i code points of a and the first j of b; row
    // and column 0 stand for an empty side.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = (int)i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = (int)j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return d;
}

} // namespace

int lbEditDistance(const std::string& truth, const std::string& read) {
    std::vector<uint32_t> a = pgDecodeUtf8(truth), b = pgDecodeUtf8(read);
    return editTable(a, b)[a.size()][b.size()];
}

int lbLength(const std::string& utf8) {
    return (int)pgDecodeUtf8(utf8).size();
}

std::string lbWithoutSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// Walks the edit table back from its last cell, so the pairs come out last to first, one for each
// edit. An empty string marks the missing side: truth "10" read as "1" gives {"0", ""}.
std::vector<std::pair<std::string, std::string>> lbConfusions(const std::string& truth,
                                                              const std::string& read) {
    std::vector<uint32_t> a = pgDecodeUtf8(truth), b = pgDecodeUtf8(read);
    std::vector<std::vector<int>> d = editTable(a, b);
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = a.size(), j = b.size();
    while (i > 0 || j > 0) {
        // The diagonal is tried first, so where paths tie a swapped character is preferred to one
        // lost and one added.
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
            if (a[i - 1] != b[j - 1]) out.push_back({odUtf8(a[i - 1]), odUtf8(b[j - 1])});
            i--, j--;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            out.push_back({odUtf8(a[i - 1]), ""});
            i--;
        } else {
            out.push_back({"", odUtf8(b[j - 1])});
            j--;
        }
    }
    return out;
}

bool lbTesseractPages(const std::string& dir, const std::string& list, int psm, size_t count,
                      std::vector<std::string>* pages) {
    FILE* lf = std::fopen((dir + "/list.txt").c_str(), "w");
    if (!lf) return false;
    bool written = std::fputs(list.c_str(), lf) >= 0;
    if (std::fclose(lf) != 0 || !written) return false;
    std::string cmd = "OMP_THREAD_LIMIT=1 tesseract " + dir + "/list.txt stdout --psm " +
                      std::to_string(psm) + " -l eng 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string out;
    char buf[4096];
    // The pipe is read to its end before pclose, so that the child is not stopped while it still
    // has text to write.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (pclose(p) != 0) return false;
    pages->clear();
    size_t at = 0;
    // A form feed ends each page: "A\fB\f" gives "A" and "B", and nothing is left over.
    for (size_t ff; (ff = out.find('\f', at)) != std::string::npos; at = ff + 1)
        pages->push_back(out.substr(at, ff - at));
    // If pages are still wanted, the text after the last form feed counts as one, even when empty;
    // any other shortage or a surplus fails the count below.
    if (pages->size() < count) pages->push_back(out.substr(at));
    return pages->size() == count;
}
