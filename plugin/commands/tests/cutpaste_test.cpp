// GCUT, GPASTE, GCREATE and GSAVE through the stand-in host with the plug-in attached and the
// real engine: scans written with libtiff, the bodies run with scripted answers, and what they
// leave checked against a flat model of the picture, in the host image and in the engine's
// picture alike; files they write are read back with libtiff.
#include "testsupport/testpaths.h"
#include "commands/cutpasteprompts.h"
#include "bridge/promptids.h"
#include "commands/cutpaste.h"
#include "editfixture.h"
#include "shippedprompts.h"
#include "testsupport/runcommand.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"

#include <filesystem>
#include <iterator>

// The engine's entry as the bodies reach it: every call passes on, except that a test may
// make REDIT_PASTE answer a result of its choice: 26 after a real paste (a picture delivered
// with an error recorded), anything else without pasting.
extern "C" int32_t __real__Z10RasterEditiPv(int32_t command, void* handle);
static int32_t g_forcedPasteResult = 0;
// The save GCREATE runs can be made to fail: the host then gives the write no rows.
extern "C" int __real__Z19IsmSaveSessionImagev();
static bool g_failSessionSave = false;
extern "C" int __wrap__Z19IsmSaveSessionImagev() {
    if (g_failSessionSave) Ztil::zwFailImageReads(1);
    int result = __real__Z19IsmSaveSessionImagev();
    Ztil::zwFailImageReads(0);
    return result;
}
extern "C" int32_t __wrap__Z10RasterEditiPv(int32_t command, void* handle) {
    if (command != REDIT_PASTE || g_forcedPasteResult == 0)
        return __real__Z10RasterEditiPv(command, handle);
    if (g_forcedPasteResult != 26) return g_forcedPasteResult;
    int32_t result = __real__Z10RasterEditiPv(command, handle);
    return result ? result : 26;
}

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

#define CUTPASTE_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kCutPastePrompts[] = {CUTPASTE_MAIN_PROMPTS(CUTPASTE_PROMPT_ROW)};
#undef CUTPASTE_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfCutAndPasteIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kCutPastePrompts, std::size(kCutPastePrompts));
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
        RememberedAnswers().cutPaste.pasteAngle = 0;
        RememberedAnswers().cutPaste.createDpi = 0;
        g_forcedPasteResult = 0;
        g_failSessionSave = false;
    }
    void TearDown() override {
        g_forcedPasteResult = 0;
        g_failSessionSave = false;
        EditSession::TearDown();
    }
    using EditSession::run;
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
    void cutToBufferThenPasteAndMove(bool cutMode);
    // The definitions of files (the pick image's lives in memory).
    std::vector<ZwImageDefView> fileDefs() const {
        std::vector<ZwImageDefView> defs;
        for (const ZwImageDefView& d : host->imageDefs())
            if (!d.inMemory) defs.push_back(d);
        return defs;
    }
    std::string file(const std::string& name) const { return support.path + "/" + name; }
    size_t boxesSeen = 0;
};

// GCUT to the paste buffer, then GPASTE at a point and one move in its loop: the selected
// ink appears with the cut rectangle's bottom-left corner at the point, then moved by the
// displacement; a cut takes it from the source, a copy leaves it.
void CutPaste::cutToBufferThenPasteAndMove(bool cutMode) {
    {
        activate(cutScan(), 160);
        // The selection window holds the frame, whose ink lies in the tile (32..63, 32..63);
        // the cut window is that tile.
        std::wstring answers = std::wstring(cutMode ? L"Cut\n" : L"Copy\n") +
                               window(36, 36, 62, 60) + at(32, 32) + L"\n" + at(63, 63) + L"\n\n";
        ASSERT_EQ(run(ROW_GCUT, answers), 1) << transcript();
        EXPECT_EQ(frame().curImage->lastCutMode, cutMode ? 1 : 0);
        Rows model = scan;
        Rows removed = scan;
        Rows none = blank(width, height);
        moveInk(none, removed, 32, 32, 63, 63, 0, 0, true);
        if (cutMode) model = removed;
        expectPictures(model, "after GCUT ");

        // The rectangle cut is the window's pixels (32, 32)..(62, 62), which hold the
        // selection's ink (40..58, 40..55).  At the record's own resolution the buffer comes
        // back as it was cut: its bottom row (62) at row 89 above the corner (100, 90), so
        // (32, 32) lands at (100, 59); then the move by (-10, 5).
        answers = L"\n" + at(100, 90) + L"\nMove\n" + at(0, 0) + L"\n" + at(-10, 5) + L"\n\n";
        ASSERT_EQ(run(ROW_GPASTE, answers), 1) << transcript();
        Rows source = scan;
        moveInk(model, source, 32, 32, 62, 62, 68 - 10, 27 + 5, false);
        expectPictures(model, "after GPASTE ");
    }
}

TEST_F(CutPaste, CutToBufferThenPasteAndMove) {
    cutToBufferThenPasteAndMove(true);
}

TEST_F(CutPaste, CopyToBufferThenPasteAndMove) {
    cutToBufferThenPasteAndMove(false);
}

} // namespace

namespace {

// GCUT to a file: the file holds the selected ink of the union of the cut window and the
// selection's bounds, clipped to the picture; ink outside the selection stays out of it.
TEST_F(CutPaste, CutToFileWritesTheUnionClippedToThePicture) {
    struct Case {
        const char* name;
        int wx0, wy0, wx1, wy1; // the cut window, pixels
        int rx0, ry0, rx1, ry1; // the rectangle written (inclusive)
    };
    // The selection's bounds are its ink's, (40, 40, 58, 55); a window from corner (x0, y0)
    // to (x1, y1) holds the pixels x0 .. x1 - 1 and y0 .. y1 - 1.
    const Case cases[] = {
        {"window inside the bounds", 40, 40, 50, 50, 40, 40, 58, 55},
        {"window beside, over unselected ink", 95, 5, 125, 15, 40, 5, 124, 55},
        {"window beyond the picture", 120, 70, 200, 130, 40, 40, 159, 95},
    };
    activate(cutScan(), 160);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file("cut" + std::to_string(n++) + ".tif");
        std::wstring answers = L"Copy\n" + window(36, 36, 62, 60) + at(c.wx0, c.wy0) + L"\n" +
                               at(c.wx1, c.wy1) + L"\nFile\nfile " + widen(path) + L"\n";
        ASSERT_EQ(run(ROW_GCUT, answers), 1) << transcript();
        EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptImageSaved)).substr(0, 10)),
                  std::string::npos);
        EXPECT_EQ(narrow(frame().curImage->cutFileName), path);
        int w = 0;
        Rows cut = readScan(path, &w);
        Rows expected = blank(c.rx1 - c.rx0 + 1, c.ry1 - c.ry0 + 1);
        Rows source = scan;
        Rows selected = blank(width, height);
        moveInk(selected, source, 36, 36, 62, 60, 0, 0, false);
        moveInk(expected, selected, c.rx0, c.ry0, c.rx1, c.ry1, -c.rx0, -c.ry0, false);
        EXPECT_EQ(w, c.rx1 - c.rx0 + 1);
        EXPECT_EQ(pictureDiff(cut, expected, w), "");
        expectPictures(scan, "copy mode ");
    }
}

} // namespace

namespace {

// A window or a selection without width or height: prompt 1032 in a box, the selection given
// back, nothing cut, both pictures as they were.
TEST_F(CutPaste, DegenerateWindowOrSelectionIsRefusedWithABox) {
    struct Case {
        const char* name;
        int sx0, sy0, sx1, sy1; // the selection window, pixels
        int wx0, wy0, wx1, wy1; // the cut window
    };
    const Case cases[] = {
        {"selection without ink", 70, 60, 90, 80, 36, 36, 62, 60},
        {"window without width", 36, 36, 62, 60, 40, 36, 40, 60},
        {"window without height", 36, 36, 62, 60, 36, 50, 62, 50},
    };
    activate(cutScan(), 160);
    newBoxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring answers = L"Cut\n" + window(c.sx0, c.sy0, c.sx1, c.sy1) + at(c.wx0, c.wy0) +
                               L"\n" + at(c.wx1, c.wy1) + L"\nmsgbox ok\n";
        EXPECT_EQ(run(ROW_GCUT, answers), 0) << transcript();
        std::vector<ZwMessageBoxRecord> boxes = newBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, GetPrompt(kPromptCutEmpty));
        EXPECT_EQ(boxes[0].caption, GetPrompt(kPromptWarningCaption));
        journal();
        std::vector<std::string> ops = editOperations();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.back(), "REDIT_CANCEL");
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_CUT"), 0);
        expectPictures(scan, "");
    }
}

// A cancel at any question of GCUT, in cut mode, leaves the host image and the engine's
// picture bit for bit as they were, and the kept cut mode too.
TEST_F(CutPaste, CancelAtEveryQuestionChangesNothing) {
    activate(cutScan(), 160);
    const std::wstring select = window(36, 36, 62, 60);
    const std::wstring cutWindow = at(32, 32) + L"\n" + at(63, 63) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers;
    };
    const Case cases[] = {
        {"cut mode", L"^C\n"},
        {"first selection corner", L"Cut\n^C\n"},
        {"other selection corner", L"Cut\n" + at(36, 36) + L"\n^C\n"},
        {"after a shape", L"Cut\n" + at(36, 36) + L"\n" + at(62, 60) + L"\n^C\n"},
        {"first window corner", L"Cut\n" + select + L"^C\n"},
        {"other window corner", L"Cut\n" + select + at(32, 32) + L"\n^C\n"},
        {"file or buffer", L"Cut\n" + select + cutWindow + L"^C\n"},
        {"file name", L"Cut\n" + select + cutWindow + L"File\nfile cancel\n"},
        // Refused before the engine is asked: prompt 1125.
        {"a name too long for the engine",
         L"Cut\n" + select + cutWindow + L"File\nfile " + widen(std::string(300, 'a')) + L".tif\n"},
    };
    frame().curImage->lastCutMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GCUT, c.answers), 0) << transcript();
        EXPECT_EQ(transcript().find("too long") != std::string::npos,
                  std::string(c.name).find("too long") != std::string::npos)
            << transcript();
        EXPECT_EQ(frame().curImage->lastCutMode, 0);
        expectPictures(scan, "");
        EXPECT_EQ(drainAnswers(), 0);
    }
}

} // namespace

namespace {

// GPASTE from a file that GCUT wrote: the file's ink lands with its bottom-left pixel at the
// point (a file is read at the record's resolution without a blank margin); the record keeps
// the file's name and extension for the next time.
TEST_F(CutPaste, PasteFromTheFileACutWrote) {
    activate(cutScan(), 160);
    std::string path = file("piece.tif");
    ASSERT_EQ(run(ROW_GCUT, L"Copy\n" + window(36, 36, 62, 60) + at(32, 32) + L"\n" + at(63, 63) +
                                L"\nFile\nfile " + widen(path) + L"\n"),
              1)
        << transcript();
    wcscpy(frame().curImage->saveExtension, L".cg4");
    frame().curImage->cutFileName[0] = 0;
    ASSERT_EQ(run(ROW_GPASTE, L"File\nfile " + widen(path) + L"\n" + at(100, 90) + L"\n\n"), 1)
        << transcript();
    Rows model = scan, source = scan;
    // (32, 62) to (100, 89).
    moveInk(model, source, 32, 32, 62, 62, 68, 27, false);
    expectPictures(model, "");
    EXPECT_EQ(narrow(frame().curImage->cutFileName), path);
    EXPECT_EQ(narrow(frame().curImage->saveExtension), ".tif");
}

} // namespace

namespace {

// The engine's answer to the paste: 26 is reported and the transform loop still runs (the
// move applies); any other failure is reported and ends the command before the loop.
TEST_F(CutPaste, PasteGoesOnOnlyAfterResult26) {
    struct Case {
        int result;
        int answer;
        bool moved;
    };
    const Case cases[] = {{25, 0, false}, {19, 0, false}, {26, 1, true}};
    activate(cutScan(), 160);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_EQ(run(ROW_GCUT, L"Copy\n" + window(36, 36, 62, 60) + at(32, 32) + L"\n" +
                                    at(63, 63) + L"\n\n"),
                  1);
        g_forcedPasteResult = c.result;
        frame().curImage->isOpen = 1;
        std::wstring answers =
            L"\n" + at(100, 90) + L"\nMove\n" + at(0, 0) + L"\n" + at(-10, 5) + L"\n\n";
        EXPECT_EQ(run(ROW_GPASTE, answers), c.answer) << transcript();
        g_forcedPasteResult = 0;
        EXPECT_NE(transcript().find(narrow(GetPrompt(c.result))), std::string::npos)
            << transcript();
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptPasteTransform))) != std::string::npos,
                  c.moved);
        Rows model = scan, source = scan;
        if (c.moved) moveInk(model, source, 32, 32, 62, 62, 58, 32, false);
        expectPictures(model, "");
        drainAnswers();
    }
}

// The transforms of the loop: each selects the pasted object again and transforms it without
// keeping a copy; the rotation is offered again by the next GPASTE.  A cancel inside the
// loop gives the selection back where it was and ends the command with 0.
TEST_F(CutPaste, PasteLoopTransformsThePastedObject) {
    activate(cutScan(), 160);
    ASSERT_EQ(run(ROW_GCUT,
                  L"Copy\n" + window(36, 36, 62, 60) + at(32, 32) + L"\n" + at(63, 63) + L"\n\n"),
              1);
    const std::wstring paste = L"\n" + at(100, 90) + L"\n";
    ASSERT_EQ(run(ROW_GPASTE, paste + L"Rotate\n" + at(110, 70) + L"\n30\nScale\n" + at(110, 70) +
                                  L"\n2,1.5\n\n"),
              1)
        << transcript();
    journal();
    const std::vector<std::string> expected = {"REDIT_PASTE",    "REDIT_PICK_CUT", "REDIT_ADD",
                                               "REDIT_PREVIOUS", "REDIT_ROTATE",   "REDIT_PICK_CUT",
                                               "REDIT_ADD",      "REDIT_PREVIOUS", "REDIT_SCALE"};
    EXPECT_EQ(editOperations(), expected);
    EXPECT_NEAR(number("REDIT_ROTATE_ANGLE(&aHandleRotate)"), 30 * kPi / 180, 1e-9);
    EXPECT_EQ(values("REDIT_ROTATE_PRESERVE(&aHandleRotate)"), std::vector<std::string>{"0"});
    EXPECT_EQ(point("aHandleRotate", "REDIT_ROTATE_POINT"), "110.000000,70.000000");
    EXPECT_EQ(number("REDIT_SCALE_PIXEL(&aHandleScale)"), 2);
    EXPECT_EQ(number("REDIT_SCALE_SCANLINE(&aHandleScale)"), 1.5);
    EXPECT_EQ(values("REDIT_SCALE_PRESERVE(&aHandleScale)"), std::vector<std::string>{"0"});
    EXPECT_NEAR(RememberedAnswers().cutPaste.pasteAngle, 30 * kPi / 180, 1e-12);
    expectPictures(engineRows(), "host and engine agree ");

    // The next paste offers 30 degrees; a cancel at the displacement of a move leaves the
    // pasted object where the paste put it.
    Rows before = engineRows();
    Rows model = before, source = scan;
    moveInk(model, source, 32, 32, 62, 62, 68, 27, false);
    EXPECT_EQ(run(ROW_GPASTE, paste + L"Move\n" + at(0, 0) + L"\n^C\n"), 0) << transcript();
    journal();
    EXPECT_EQ(editOperations().back(), "REDIT_CANCEL");
    expectPictures(model, "after the cancelled move ");
    EXPECT_EQ(run(ROW_GPASTE, paste + L"Rotate\n" + at(110, 70) + L"\n\n\n"), 1);
    EXPECT_NE(transcript().find("<30"), std::string::npos) << transcript();
}

} // namespace

namespace {

// GCREATE at 200 dpi over a 2 x 1 inch window: a 400 x 200 blank file under the first free
// numbered name of prompt 861, attached with its corner at the window's, active; the 32 x 32
// file it started from is gone.
TEST_F(CutPaste, CreateMakesTheWindowsRasterAndActivatesIt) {
    wcscpy(frame().imageTemplate.rasterFolder, widen(support.path + "/").c_str());
    frame().imageTemplate.configuredDpi = 0;
    std::ofstream(file("newimage.tif")) << "taken";
    EXPECT_EQ(run(Cmd_GCREATE, L"\n1,0.5\n3,1.5\nfile newimage1.tif\n"), 1) << transcript();
    EXPECT_NE(transcript().find("<200>"), std::string::npos) << transcript();
    EXPECT_NE(transcript().find("name: newimage1.tif"), std::string::npos) << transcript();
    EXPECT_FALSE(fs::exists(file("zelnew200.tif")));
    int w = 0;
    Rows rows = readScan(file("newimage1.tif"), &w);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(pictureDiff(rows, blank(400, 200), 400), "");
    ZcDbObjectId def = GetIsmState()->GetImageDef();
    ASSERT_FALSE(def.isNull());
    EXPECT_EQ(narrow(ImageDefFilePath(def)), file("newimage1.tif"));
    EXPECT_EQ(frame().curImage->isOpen, 1);
    EXPECT_EQ(frame().curImage->pixelWidth, 400);
    EXPECT_EQ(frame().curImage->pixelHeight, 200);
    EXPECT_EQ(frame().curImage->insertionPoint.x, 1);
    EXPECT_EQ(frame().curImage->insertionPoint.y, 0.5);
    std::vector<ZwImageDefView> defs = fileDefs();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(narrow(defs[0].activeFile), file("newimage1.tif"));
    EXPECT_EQ(defs[0].entityCount, 1);
    EXPECT_EQ(session().rasterDialogs.suppressBackup, 0);
    EXPECT_EQ(RememberedAnswers().cutPaste.createDpi, 200);
}

// The resolution question: above 1200 dpi the user confirms; No or Enter asks again with the
// offer unchanged, a cancel of the confirmation makes 200 the next offer.  Up to 1200 dpi is
// taken at once, and the value taken is the next offer.
TEST_F(CutPaste, CreateAsksAgainAboveTwelveHundredDpi) {
    struct Case {
        const char* name;
        std::wstring answers; // ending with a cancel of the first corner unless cancelled before
        int asked;            // resolution questions
        int confirmations;
        int nextOffer;
    };
    const Case cases[] = {
        {"taken", L"300\n^C\n", 1, 0, 300},
        {"no asks again", L"1500\nNo\n^C\n", 2, 1, 300},
        {"Enter asks again", L"1500\n\n250\n^C\n", 2, 1, 250},
        {"yes takes it", L"1500\nYes\n^C\n", 1, 1, 1500},
        {"cancel makes 200 the offer", L"1600\n^C\n", 1, 1, 200},
        {"a cancelled question keeps the offer", L"^C\n", 1, 0, 200},
    };
    frame().imageTemplate.configuredDpi = 300;
    const std::string question = narrow(GetPrompt(kPromptCreateDpi)).substr(0, 10);
    const std::string warning = narrow(GetPrompt(kPromptCreateDpiHigh));
    int offer = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(Cmd_GCREATE, c.answers), 0) << transcript();
        std::string said = transcript();
        wchar_t offered[64];
        swprintf(offered, 64, GetPrompt(kPromptCreateDpi), offer);
        EXPECT_EQ(said.find(narrow(offered)), said.find(question)) << said;
        auto count = [&said](const std::string& text) {
            int n = 0;
            for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
                n++;
            return n;
        };
        EXPECT_EQ(count(question), c.asked) << said;
        EXPECT_EQ(count(warning), c.confirmations) << said;
        EXPECT_EQ(RememberedAnswers().cutPaste.createDpi, c.nextOffer);
        EXPECT_EQ(drainAnswers(), 0);
        offer = c.nextOffer;
    }
    EXPECT_TRUE(fileDefs().empty());
}

// Every failure after the blank file was made takes back what GCREATE made: no definition, no
// image entity, no activation, none of its files; the command answers 0.
TEST_F(CutPaste, CreateFailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::wstring answers;
        bool failSave;
    };
    const Case cases[] = {
        {"the save fails", L"200\n\n2,1\nfile newimage.tif\n", true},
        {"the save is cancelled", L"200\n\n2,1\nfile cancel\n", false},
        {"the window is too small to resize to", L"200\n\n2,0.05\nmsgbox ok\n", false},
    };
    wcscpy(frame().imageTemplate.rasterFolder, widen(support.path + "/").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_failSessionSave = c.failSave;
        EXPECT_EQ(run(Cmd_GCREATE, c.answers), 0) << transcript();
        g_failSessionSave = false;
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_TRUE(fileDefs().empty());
        EXPECT_TRUE(host->entities(L"IMAGE").empty());
        EXPECT_TRUE(GetIsmState()->GetImageDef().isNull());
        for (const char* name : {"zelnew200.tif", "newimage.tif", "zelnew.cg4"})
            EXPECT_FALSE(fs::exists(file(name))) << name;
        EXPECT_EQ(session().rasterDialogs.suppressBackup, 0);
    }
}

} // namespace

namespace {

// GSAVE typed as a command saves the definition through its save dialog (the handler marks
// the image as just activated); the body with the mark clear saves the current record's
// engine raster through the system's raster dialog.  Both clear the mark; both files hold the
// edited picture.  SaveAndCloseImages saves first only when asked, then closes the records.
TEST_F(CutPaste, SaveTypedOrRunAndSaveAndClose) {
    activate(cutScan(), 160);
    ASSERT_EQ(run(ROW_GCUT,
                  L"Cut\n" + window(36, 36, 62, 60) + at(32, 32) + L"\n" + at(63, 63) + L"\n\n"),
              1);
    Rows edited = engineRows();
    ASSERT_NE(pictureDiff(edited, scan, width), "");

    host->clearTranscript();
    EXPECT_EQ(host->run(L"GSAVE\nfile typed.tif\n"), 0) << transcript();
    EXPECT_NE(transcript().find("name: scan.tif"), std::string::npos) << transcript();
    EXPECT_EQ(pictureDiff(readScan(file("typed.tif")), edited, width), "");
    EXPECT_EQ(narrow(ImageDefFilePath(def)), file("typed.tif"));
    EXPECT_EQ(session().imageJustActivated, 0);

    frame().curImage->hasFile = 0;
    wcscpy(frame().curImage->rasterFolder, widen(support.path + "/").c_str());
    // The shipped configuration turns the rasters it saves; these files stay upright.
    frame().curImage->saveAngle = 0;
    EXPECT_EQ(run([](int32_t) { return Cmd_GSAVE(session()); }, L"file layer.tif\n"), 1)
        << transcript();
    EXPECT_NE(transcript().find("name: unnamed" + narrow(frame().curImage->saveExtension)),
              std::string::npos)
        << transcript();
    EXPECT_EQ(pictureDiff(readScan(file("layer.tif")), edited, width), "");
    EXPECT_EQ(frame().curImage->hasFile, 1);
    EXPECT_EQ(narrow(frame().curImage->fileName), file("layer.tif"));

    // Nothing open: nothing saved, nothing asked.
    const int32_t count = session().imageCount;
    frame().curImage->isOpen = 0;
    EXPECT_EQ(run([](int32_t) { return Cmd_GSAVE(session()); }, L""), 0);
    EXPECT_EQ(transcript().find("Save raster file"), std::string::npos) << transcript();
    frame().curImage->isOpen = 1;

    auto saveAndClose = [](int32_t) { return SaveAndCloseImages(session(), 1); };
    // The record has a file now: its name is proposed with the default extension (CALS), and
    // the TIFF type is chosen.
    EXPECT_EQ(run(saveAndClose, L"file closing.tif filter 1\n"), 1) << transcript();
    EXPECT_NE(transcript().find("name: layer" + narrow(frame().imageTemplate.defaultExtension)),
              std::string::npos)
        << transcript();
    EXPECT_EQ(pictureDiff(readScan(file("closing.tif")), edited, width), "");
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_GT(count, 0);
    EXPECT_EQ(run(saveAndClose, L""), 0);
    EXPECT_EQ(transcript().find("Save raster file"), std::string::npos) << transcript();
}

} // namespace

#ifdef ZELRAST_ZWHOST
namespace {

// Runs the host program on the script in the folder; its transcript.
std::string runZwhost(const std::string& folder, const std::wstring& script,
                      const std::string& dxf) {
    std::ofstream(folder + "/run.scr") << narrow(script);
    int status = -1;
    std::string out =
        runCommand("cd '" + folder + "' && " + std::string(ZELRAST_ZWHOST) + " --support " +
                       ZELRAST_SUPPORT_DIR + " --script " + folder + "/run.scr '" + dxf + "' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
    return out;
}

// The host program runs GCUT to the paste buffer and GPASTE with a move on a drawing's scan,
// then saves the drawing, which writes the scan back: libtiff reads the cut and moved ink.
TEST_F(CutPaste, ZwhostScriptCutsPastesAndSaves) {
    Rows original = cutScan();
    width = 160;
    height = 96;
    std::string tif = file("plan.tif");
    writeScan(tif, original, width, 100);
    std::string dxf = file("plan.dxf");
    ASSERT_TRUE(
        zwWriteImageDrawing(widen(dxf), {{widen(tif), ZcGePoint3d(2, 1, 0), 100, 0}}, false));
    // The script's drawing points, from the placement as the plug-in reads it.
    ASSERT_TRUE(host->open(widen(dxf)));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    std::wstring script = L"GACTIVE\nGCUT\nCut\n" + window(36, 36, 62, 60) + at(32, 32) + L"\n" +
                          at(63, 63) + L"\n\nGPASTE\n\n" + at(100, 90) + L"\nMove\n" + at(0, 0) +
                          L"\n" + at(-10, 5) + L"\n\nsave\nquit\nNo\n";
    host.reset();
    BridgeResetState();
    RasterEditUnload();

    std::string out = runZwhost(support.path, script, dxf);
    Rows model = original, source = original, none = blank(width, height);
    moveInk(none, model, 32, 32, 63, 63, 0, 0, true);
    moveInk(model, source, 32, 32, 62, 62, 58, 32, false);
    EXPECT_EQ(pictureDiff(readScan(tif), model, width), "") << out;
}

// GACTIVE in a drawing without images creates one: the host program runs GCREATE by name,
// the new 400 x 200 raster is saved and attached; GSAVE typed then saves it through the
// definition's dialog under another name, which the saved drawing names (ezdxf).
TEST_F(CutPaste, ZwhostScriptCreatesARasterWhereThereIsNone) {
    std::string dxf = file("empty.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    host.reset();
    BridgeResetState();
    RasterEditUnload();
    std::wstring script =
        L"GACTIVE\n200\n\n2,1\nfile newimage.tif\nGSAVE\nfile again.tif\nsave\nquit\nNo\n";
    std::string out = runZwhost(support.path, script, dxf);
    EXPECT_NE(out.find(narrow(GetPrompt(kPromptNoImageCreating))), std::string::npos) << out;
    for (const char* name : {"newimage.tif", "again.tif"}) {
        int w = 0;
        Rows rows = readScan(file(name), &w);
        EXPECT_EQ(w, 400) << name;
        EXPECT_EQ(rows.size(), 200u) << name;
    }
    EXPECT_FALSE(fs::exists(file("zelnew200.tif")));
    std::string said =
        runCommand("/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
                   "for e in doc.modelspace().query(\"IMAGE\"):\n"
                   " print(int(e.dxf.image_size.x), int(e.dxf.image_size.y), "
                   "e.image_def.dxf.filename.endswith(\"/again.tif\"))' '" +
                   dxf + "' 2>&1");
    EXPECT_EQ(said, "400 200 True\n") << out;
}

} // namespace
#endif
