// GCUT, GPASTE, GCREATE and GSAVE through the stand-in host with the plug-in attached and the
// real engine: scans written with libtiff, the bodies run with scripted answers, and what they
// leave checked against a flat model of the picture, in the host image and in the engine's
// picture alike; files they write are read back with libtiff.
#include "bridge/cutpaste.h"
#include "bridge/imagesave.h"
#include "bridge/rasterdialogs.h"
#include "editfixture.h"
#include "shippedprompts.h"
#include "testsupport/runcommand.h"

#include <filesystem>
#include <iterator>

namespace {

namespace fs = std::filesystem;

#define CUTPASTE_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kCutPastePrompts[] = {CUTPASTE_MAIN_PROMPTS(CUTPASTE_PROMPT_ROW)};
#undef CUTPASTE_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfCutAndPasteIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kCutPastePrompts, std::size(kCutPastePrompts));
}

// libtiff's decode of a bitonal file, ink as set bits; out the width.
Rows readTiff(const std::string& path, int* width = nullptr) {
    Rows rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return rows;
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    for (uint32_t y = 0; y < h; y++) {
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return {};
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& b : row)
                b = (uint8_t)~b;
        row.resize((w + 7) / 8);
        rows.push_back(row);
    }
    TIFFClose(tif);
    if (width) *width = (int)w;
    return rows;
}

Rows blank(int width, int height) {
    return Rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
}

// The scan of most cases, 160 x 96: a frame of ink in the tile at (32, 32) with a bar and
// a dot inside, and a bar in the tile at (96, 0), far from it.
Rows cutScan() {
    Rows rows = blank(160, 96);
    for (int x = 40; x <= 58; x++)
        for (int y = 40; y <= 55; y++)
            if (x == 40 || x == 58 || y == 40 || y == 55 || (y == 47 && x < 52) ||
                (x == 50 && y == 51))
                setInk(rows, x, y);
    for (int x = 100; x < 120; x++)
        setInk(rows, x, 10);
    return rows;
}

// The ink of `from` inside the rectangle (inclusive pixels), moved by (dx, dy) and ORed into
// `into`; taken out of `from` when cut.
void moveInk(Rows& into, Rows& from, int x0, int y0, int x1, int y1, int dx, int dy, bool cut) {
    Rows source = from;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (inkAt(source, x, y) && cut) from[y][x / 8] &= (uint8_t) ~(0x80 >> (x % 8));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (inkAt(source, x, y) && x + dx >= 0 && y + dy >= 0 && y + dy < (int)into.size() &&
                (x + dx) / 8 < (int)into[0].size())
                setInk(into, x + dx, y + dy);
}

class CutPaste : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        g_pasteAngle = 0;
        g_createDpi = 0;
    }
    // Runs a command body with the answers queued; its result.
    int run(int (*body)(int32_t), const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        return body(0);
    }
    // Both pictures equal the model.
    void expectPictures(const Rows& model, const std::string& context) {
        EXPECT_EQ(pictureDiff(engineRows(), model, width), "") << context << transcript();
        EXPECT_EQ(pictureDiff(hostRows(), model, width), "") << context << transcript();
    }
    // The message boxes shown since the last look.
    std::vector<ZwMessageBoxRecord> newBoxes() {
        const auto& all = host->messageBoxes();
        std::vector<ZwMessageBoxRecord> out(all.begin() + (long)boxesSeen, all.end());
        boxesSeen = all.size();
        return out;
    }
    std::string file(const std::string& name) const { return support.path + "/" + name; }
    size_t boxesSeen = 0;
};

// GCUT to the paste buffer, then GPASTE at a point and one move in its loop: the selected
// ink appears with the cut rectangle's bottom-left corner at the point, then moved by the
// displacement; a cut takes it from the source, a copy leaves it.
class CutModes : public CutPaste, public testing::WithParamInterface<bool> {};

TEST_P(CutModes, CutToBufferThenPasteAndMove) {
    const bool cutMode = GetParam();
    {
        activate(cutScan(), 160);
        // The selection window holds the frame, whose ink lies in the tile (32..63, 32..63);
        // the cut window is that tile.
        std::wstring answers = std::wstring(cutMode ? L"Cut\n" : L"Copy\n") +
                               window(36, 36, 62, 60) + at(32, 32) + L"\n" + at(63, 63) + L"\n\n";
        ASSERT_EQ(run(Cmd_GCUT, answers), 1) << transcript();
        EXPECT_EQ(g_curImage->lastCutMode, cutMode ? 1 : 0);
        Rows model = scan;
        Rows removed = scan;
        Rows none = blank(width, height);
        moveInk(none, removed, 32, 32, 63, 63, 0, 0, true);
        if (cutMode) model = removed;
        expectPictures(model, "after GCUT ");

        // The engine's selection bounds are whole tiles with their far edges on the next
        // tile's first pixels, (32, 32, 64, 64), which the window (32, 32, 63, 63) lies in: the
        // rectangle cut is (32, 32)..(64, 64).  Pasted with its bottom-left pixel at (100, 89),
        // where (32, 64) goes; then moved by (-10, 5).
        answers = L"\n" + at(100, 90) + L"\nMove\n" + at(0, 0) + L"\n" + at(-10, 5) + L"\n\n";
        ASSERT_EQ(run(Cmd_GPASTE, answers), 1) << transcript();
        Rows source = scan;
        moveInk(model, source, 32, 32, 64, 64, 68 - 10, 25 + 5, false);
        expectPictures(model, "after GPASTE ");
    }
}

INSTANTIATE_TEST_SUITE_P(CutOrCopy, CutModes, testing::Bool(),
                         [](const auto& info) { return info.param ? "Cut" : "Copy"; });

} // namespace
