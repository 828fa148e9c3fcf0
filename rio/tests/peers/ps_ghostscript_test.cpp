/*
 * ps_ghostscript_test.cpp - PostScript we write, rendered by Ghostscript, is the picture.
 *
 * The program draws at 300 units per inch from a quarter inch in; rendered at 600 dpi every
 * unit is an aligned 2 x 2 block of device pixels, so the whole page must equal the picture
 * blown up by two and placed there: column c covers x units [74 + c, 75 + c) (each run is drawn
 * from start - 1), row r the unit around y = 75 + rows - r.  Only the first 4,800 rows are
 * drawn.  Skipped when Ghostscript is missing.
 */
#include "rio_testutil.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using PsGhostscript = RioTest;

constexpr int kDpi = 600;   /* two device pixels per unit */
constexpr int kOrigin = 75; /* units from the page's lower-left corner */
constexpr int kDrawnRows = 4800;

struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> bits; /* P4 rows, top first */
    bool black(int x, int y) const {
        return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
};

std::string tempBase() {
    const char* dir = getenv("TMPDIR");
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_psXXXXXX";
    int fd = mkstemp(base.data());
    if (fd >= 0) close(fd);
    return base;
}

/* Skips blanks and comment lines of a PBM header. */
int pbmNumber(FILE* f) {
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '#') {
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        } else if (c < '0' || c > '9') {
            continue;
        } else {
            int v = c - '0';
            while ((c = fgetc(f)) >= '0' && c <= '9')
                v = v * 10 + (c - '0');
            return v;
        }
    }
    return -1;
}

/* The program rendered on a page of the given size in units; empty on failure. */
Page render(const Bytes& ps, int widthUnits, int heightUnits) {
    std::string base = tempBase(), in = base + ".ps", out = base + ".pbm";
    FILE* f = fopen(in.c_str(), "wb");
    fwrite(ps.data(), 1, ps.size(), f);
    fclose(f);
    /* a unit is 0.24 point */
    std::string cmd = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + std::to_string(kDpi) +
                      " -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=" + std::to_string(widthUnits * 24 / 100) +
                      " -dDEVICEHEIGHTPOINTS=" + std::to_string(heightUnits * 24 / 100) +
                      " -sOutputFile=" + out + " " + in + " >/dev/null 2>&1";
    Page page;
    if (std::system(cmd.c_str()) == 0) {
        FILE* p = fopen(out.c_str(), "rb");
        if (p && fgetc(p) == 'P' && fgetc(p) == '4') {
            page.width = pbmNumber(p);
            page.height = pbmNumber(p);
            size_t n = size_t((page.width + 7) / 8) * size_t(page.height);
            page.bits.resize(n);
            if (page.width <= 0 || fread(page.bits.data(), 1, n, p) != n) page = Page{};
        }
        if (p) fclose(p);
    }
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(base.c_str());
    return page;
}

bool hasGhostscript() {
    return std::system("command -v gs >/dev/null 2>&1") == 0;
}

/* Every device pixel of the page against the picture blown up by two at its place. */
void expectPageIsPicture(const Page& page, const Rows& rows, int columns) {
    const int n = int(rows.size());
    std::vector<std::vector<uint8_t>> px(rows.size(), std::vector<uint8_t>(size_t(columns), 0));
    for (int r = 0; r < n && r < kDrawnRows; ++r)
        for (size_t i = 0; i + 1 < rows[size_t(r)].size(); i += 2)
            for (int x = rows[size_t(r)][i]; x < rows[size_t(r)][i + 1]; ++x)
                px[size_t(r)][size_t(x)] = 1;
    long wrong = 0;
    for (int y = 0; y < page.height; ++y) {
        /* device row y from the top lies in unit row (height - 1 - y + 1) / 2 from the bottom;
         * picture row r covers bottom-up device rows 2 (75 + n - r) - 1 and 2 (75 + n - r) */
        int bottomUp = page.height - 1 - y;
        int r = kOrigin + n - (bottomUp + 1) / 2;
        for (int x = 0; x < page.width; ++x) {
            int c = x / 2 - (kOrigin - 1);
            bool want = r >= 0 && r < n && c >= 0 && c < columns && px[size_t(r)][size_t(c)];
            if (page.black(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "device pixel (" << x << ", " << y << ") picture (" << c << ", "
                              << r << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PsGhostscript, RendersThePicture) {
    if (!hasGhostscript()) GTEST_SKIP() << "no gs";
    for (int columns : {1, 61, 200}) {
        SCOPED_TRACE(columns);
        Rows rows = randomRows(columns, 43, unsigned(columns));
        rows.push_back({0, columns});
        rows.insert(rows.begin(), Row{});
        WriteResult w = writePicture(RIO_FMT_PS, columns, rows, -1, 400, 400);
        ASSERT_EQ(w.closeStatus, 0);
        int width = (kOrigin + columns + 30) / 25 * 25,
            height = (kOrigin + int(rows.size()) + 30) / 25 * 25;
        Page page = render(w.bytes, width, height);
        ASSERT_EQ(page.width, 2 * width);
        ASSERT_EQ(page.height, 2 * height);
        expectPageIsPicture(page, rows, columns);
    }
}

/* A picture taller than the rows drawn: the top 4,800 rows are on the page, the rest white. */
TEST_F(PsGhostscript, DrawsOnlyTheFirst4800Rows) {
    if (!hasGhostscript()) GTEST_SKIP() << "no gs";
    const int columns = 9;
    Rows rows = randomRows(columns, 4830, 48);
    WriteResult w = writePicture(RIO_FMT_PS, columns, rows, -1, 300, 300);
    ASSERT_EQ(w.closeStatus, 0);
    EXPECT_EQ(w.warning, RIO_ERR_ROWS);
    int width = 100, height = (kOrigin + int(rows.size()) + 30) / 25 * 25;
    Page page = render(w.bytes, width, height);
    ASSERT_EQ(page.height, 2 * height);
    expectPageIsPicture(page, rows, columns);
}

} // namespace
