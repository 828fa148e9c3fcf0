// preview_test.cpp - the preview the dialog paints from the caller's runs: the PNG written at
// the first paint, read back by netpbm, against a committed pixel hash and against the image
// built here from the same runs; the dialog's own picture likewise; the run function's
// 16-bit coordinates and reversed runs.
#include "wordvettest.h"
#include "zwdialogs.h"
#include "zwhost_session.h"

#include <cstdio>
#include <random>

using namespace wvtest;

namespace {

// The preview's pixels of the two fixture layers in these colours (a committed golden).
constexpr uint64_t kFixtureHash = 0x969a3a0bdf29e89full;

const COLORREF kFirst = RGB(200, 30, 40), kBack = RGB(10, 20, 30), kSecond = RGB(0, 250, 120);

void setColours(Call& c) {
    const int32_t colours[9] = {200, 30, 40, 10, 20, 30, 0, 250, 120};
    std::copy(colours, colours + 9, c.colours);
}

std::vector<COLORREF> canvasPreview(const ZwCanvas& canvas) {
    std::vector<COLORREF> px;
    for (int y = 0; y < kPreviewH; y++)
        for (int x = 0; x < kPreviewW; x++)
            px.push_back(canvas.at(kPreviewX + x, kPreviewY + y));
    return px;
}

// Runs one dialog with the preview folder set; the one PNG it wrote.
struct PreviewRun {
    Scratch dir;
    std::vector<COLORREF> png, canvas;
    int width = 0, height = 0;
    void run(Call& c) {
        HostSession s;
        setenv("ZELDLG24_PREVIEW_DIR", dir.path.c_str(), 1);
        s.feed(L"mfc 102 ok\n");
        EXPECT_EQ(c.run(), 1);
        unsetenv("ZELDLG24_PREVIEW_DIR");
        std::vector<std::string> files = filesIn(dir.path);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("preview-", 0), 0u) << files[0];
        png = readPng(dir.path + "/" + files[0], &width, &height);
        canvas = canvasPreview(zwResourceDialogRecords().back().canvas);
    }
};

TEST(WordvetPreview, FixtureMatchesItsGoldenAndItsRuns) {
    PreviewRun r;
    Call c;
    setColours(c);
    r.run(c);
    EXPECT_EQ(r.width, kPreviewW);
    EXPECT_EQ(r.height, kPreviewH);
    std::vector<COLORREF> want =
        modelPreview(kBack, {{&firstRuns(), kFirst}, {&secondRuns(), kSecond}});
    EXPECT_EQ(firstDifference(r.png, want), "");
    EXPECT_EQ(firstDifference(r.canvas, want), "");
    EXPECT_EQ(pixelHash(r.png), kFixtureHash) << std::hex << pixelHash(r.png);
}

TEST(WordvetPreview, OnlyTheSecondLayer) {
    PreviewRun r;
    Call c;
    setColours(c);
    c.draw1 = nullptr;
    r.run(c);
    std::vector<COLORREF> want = modelPreview(kBack, {{&secondRuns(), kSecond}});
    EXPECT_EQ(firstDifference(r.png, want), "");
    EXPECT_EQ(std::count(r.png.begin(), r.png.end(), kFirst), 0);
}

// Coordinates are taken as 16-bit values; a run given right to left covers the same pixels.
const std::vector<Span>& awkwardRuns() {
    static const std::vector<Span> runs = {{65536 + 10, 65536 + 20, 65536 + 7},
                                           {30, 25, 60},
                                           {527, 0, 200},
                                           {-3, 2, 4},
                                           {-70000, -70000, 3}};
    return runs;
}
const std::vector<Span>& awkwardSeen() {
    static const std::vector<Span> runs = {
        {10, 20, 7}, {25, 30, 60}, {0, 527, 200}, {0, 2, 4}, {-4464, -4464, 3}};
    return runs;
}
int32_t drawAwkward(int32_t w, int32_t h, DrawRunFunc run) {
    return drawRuns(awkwardRuns(), w, h, run);
}

TEST(WordvetPreview, SixteenBitAndReversedRuns) {
    PreviewRun r;
    Call c;
    setColours(c);
    c.draw1 = drawAwkward;
    c.draw2 = nullptr;
    r.run(c);
    std::vector<COLORREF> want = modelPreview(kBack, {{&awkwardSeen(), kFirst}});
    EXPECT_EQ(firstDifference(r.png, want), "");
}

// Seeded random runs, most inside the preview, some anywhere in 32 bits, against the model.
std::vector<Span> g_random[2];
int32_t drawRandomFirst(int32_t w, int32_t h, DrawRunFunc run) {
    return drawRuns(g_random[0], w, h, run);
}
int32_t drawRandomSecond(int32_t w, int32_t h, DrawRunFunc run) {
    return drawRuns(g_random[1], w, h, run);
}

TEST(WordvetPreview, RandomRunsAgainstTheModel) {
    for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), x(-40, kPreviewW + 40),
            y(-5, kPreviewH + 5), kind(0, 9);
        for (std::vector<Span>& runs : g_random) {
            runs.clear();
            for (int i = 0; i < 400; i++)
                runs.push_back(kind(random) == 0 ? Span{any(random), any(random), any(random)}
                                                 : Span{x(random), x(random), y(random)});
        }
        HostSession s;
        Call c;
        setColours(c);
        c.draw1 = drawRandomFirst;
        c.draw2 = drawRandomSecond;
        s.feed(L"mfc 102 ok\n");
        EXPECT_EQ(c.run(), 1);
        std::vector<COLORREF> want =
            modelPreview(kBack, {{&g_random[0], kFirst}, {&g_random[1], kSecond}});
        EXPECT_EQ(firstDifference(canvasPreview(zwResourceDialogRecords().back().canvas), want),
                  "");
    }
}

TEST(WordvetPreview, NothingWrittenWithoutTheFolder) {
    Scratch dir;
    HostSession s;
    unsetenv("ZELDLG24_PREVIEW_DIR");
    Call c;
    s.feed(L"mfc 102 ok\n");
    EXPECT_EQ(c.run(), 1);
    EXPECT_TRUE(filesIn(dir.path).empty());
    // A folder that cannot be written leaves the dialog as it is.
    setenv("ZELDLG24_PREVIEW_DIR", "/nonexistent/folder", 1);
    s.feed(L"mfc 102 ok\n");
    EXPECT_EQ(c.run(), 1);
    unsetenv("ZELDLG24_PREVIEW_DIR");
}

} // namespace
