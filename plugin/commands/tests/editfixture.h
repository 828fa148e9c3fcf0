// The raster edit command bodies against the stand-in host with the plug-in attached, a scan
// written with libtiff and activated, and the real engine with its trace journal on: the
// bodies run with scripted answers, and what they asked of the engine is read back from the
// journal by operation and by handle field name.
#ifndef ZELRAST_COMMANDS_EDITFIXTURE_H
#define ZELRAST_COMMANDS_EDITFIXTURE_H

#include "bridge/bridge.h"
#include "commands/attachcommands.h"
#include "commands/commandcontext.h"
#include "commands/commandmemory.h"
#include "commands/commandtable.h"
#include "commands/editcommands.h"
#include "frame/imagerecord.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "definitionrows.h"
#include "frametest.h"
#include "testsupport/bitonaltiff.h"
#include "heap/privheap.h"
#include "reditstate.h"
#include "zced.h"
#include "zcrx.h"
#include "zcimage.h"
#include "ztil.h"
#include "reditclient.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Rows = std::vector<std::vector<uint8_t>>;

inline bool inkAt(const Rows& rows, int x, int y) {
    return (rows[y][x / 8] & (0x80 >> (x % 8))) != 0;
}
inline void setInk(Rows& rows, int x, int y) {
    rows[y][x / 8] |= (uint8_t)(0x80 >> (x % 8));
}

// "" when the pictures agree; else how many pixels differ and where the first is.
inline std::string pictureDiff(const Rows& a, const Rows& b, int width) {
    if (a.size() != b.size())
        return "heights " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    int count = 0;
    std::string first;
    for (size_t y = 0; y < a.size(); y++)
        for (int x = 0; x < width; x++)
            if ((size_t)x / 8 >= a[y].size() || (size_t)x / 8 >= b[y].size() ||
                inkAt(a, x, (int)y) != inkAt(b, x, (int)y)) {
                if (!count++) first = std::to_string(x) + "," + std::to_string(y);
            }
    return count ? std::to_string(count) + " pixels differ, first at " + first : "";
}

inline void writeScan(const std::string& path, const Rows& rows, int width, float dpi) {
    writeBitonalTiff(path, rows, width, BitonalTiffFields{.dpi = dpi});
}

// libtiff's decode of a bitonal file, ink as set bits; out the width.  Empty when the file
// cannot be read whole.
inline Rows readScan(const std::string& path, int* width = nullptr) {
    return readBitonalTiff(path, width);
}

inline time_t editFixedClock(void) {
    return 1765543425;
}

// A transparent command typed at a prompt ("'ZFAIL"): the next allocation of the picture
// core's heaps fails, so the engine operation that follows answers its memory result.
inline int failNextAllocation() {
    heapFailAfter(1);
    return 0;
}

class EditSession : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        journalPath = testing::TempDir() + "commands_journal_" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(journalPath.c_str());
        // Before the first engine call: the journal switches itself off once it finds the
        // variable absent.
        setenv("ZELTRACE", journalPath.c_str(), 1);
        reditSvc.journalClock = editFixedClock;
        journalOff = 0;
        journalFirst = 1;
        ASSERT_NO_FATAL_FAILURE(attachPluginToInchDrawing({"kova.dcl"}));
        useDialogs(false);
        auto* stack = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->addCommand(L"TEST", L"ZFAIL", L"ZFAIL", ZCRX_CMD_TRANSPARENT,
                                    failNextAllocation),
                  Zcad::eOk);
        // The first input lets the plug-in finish what the drawing load left pending (the
        // engine's defaults); what the bodies do is read after it.
        drainAnswers();
        journal();
    }
    void TearDown() override {
        heapFailAfter(0);
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        unsetenv("ZELTRACE");
        reditSvc.journalClock = nullptr;
        journalOff = 0;
        journalFirst = 1;
        std::remove(journalPath.c_str());
        FrameTest::TearDown();
    }
    void useDialogs(bool on) {
        frame().hostMajorVersion = on ? 24 : 11;
        ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), on ? L"1" : L"0"));
    }

    // Writes the scan, attaches it with its lower-left corner at the origin and activates it;
    // the journal is read from after the activation.
    void activate(const Rows& rows, int columns, float dpi = 100) {
        scan = rows;
        width = columns;
        height = (int)rows.size();
        scanPath = support.path + "/scan.tif";
        writeScan(scanPath, rows, columns, dpi);
        const double origin[2] = {0, 0};
        ASSERT_EQ(IsmAttachImageFile(widen(scanPath).c_str(), 0, &entity, origin, L"", 3), 1);
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        def = GetIsmState()->GetImageDef();
        frame().curImage->selectionOption = 0; // window
        journal();
        host->clearTranscript();
    }

    // Runs a body with the answers queued; its result.
    int run(int (*body)(), const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        return body();
    }
    // Runs a body that takes its context with the answers queued; its result.
    int run(int (*body)(const CommandContext&), const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        return body(commandContext());
    }
    // The context the dispatcher hands a body now, for the steps a test drives alone.
    CommandContext commandContext() {
        return CommandContext{*frame().curImage, session(), RememberedAnswers(), frame().keywords};
    }
    // Runs a listed command as its handler does (the active image made sure of when its row
    // needs one) with the answers queued; its result.
    int run(CommandListRow row, const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        return RunListedBody(row);
    }

    // Takes the answers left in the queue, counting them (an input with none left is
    // cancelled, which ends the count).
    int drainAnswers() {
        int n = 0;
        wchar_t text[256];
        while (zcedGetString(0, L"", text, 256) == RTNORM)
            n++;
        return n;
    }
    // The journal's statements since the last look, blanks squeezed, the comments left out.
    std::vector<std::string> journal() {
        std::ifstream in(journalPath);
        std::vector<std::string> out;
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            if (n++ < seen) continue;
            size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
            std::string squeezed;
            for (char c : line.substr(first))
                if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
            out.push_back(squeezed);
        }
        seen = n;
        lastJournal = out;
        return out;
    }
    // The operations of the last journal read, in order ("REDIT_PICK_CUT", ...).
    std::vector<std::string> operations() const {
        std::vector<std::string> ops;
        for (const std::string& s : lastJournal)
            if (s.rfind("RasterEdit(", 0) == 0) {
                size_t end = s.find_first_of(",)", 11);
                ops.push_back(s.substr(11, end - 11));
            }
        return ops;
    }
    // The operations without the drawing-callback changes of IsmCancelEdit and the pick
    // image, which every path has, and the reads of the picture's size and bounds.
    std::vector<std::string> editOperations() const {
        std::vector<std::string> ops;
        for (const std::string& op : operations())
            if (op != "REDIT_FUNCTION" && op != "REDIT_COLOR" && op != "REDIT_SET_COLOR_BY_LAYER" &&
                op != "REDIT_STATUS" && op != "REDIT_BOUNDS")
                ops.push_back(op);
        return ops;
    }
    // The values given to a handle field (as the journal prints it, e.g.
    // "REDIT_ROTATE_ANGLE(&aHandleRotate)"), in order.
    std::vector<std::string> values(const std::string& field) const {
        std::vector<std::string> out;
        for (const std::string& s : lastJournal)
            if (s.rfind(field + " = ", 0) == 0)
                out.push_back(s.substr(field.size() + 3, s.size() - field.size() - 4));
        return out;
    }
    // A point field of a handle ("x,y" as printed), the i-th value given to it.
    std::string point(const char* handle, const char* field, size_t i = 0) const {
        std::string x = "G_XPOINT(&" + std::string(field) + "(&" + handle + "))";
        std::string y = "G_YPOINT(&" + std::string(field) + "(&" + handle + "))";
        std::vector<std::string> xs = values(x), ys = values(y);
        return i < xs.size() && i < ys.size() ? xs[i] + "," + ys[i] : "";
    }
    double number(const std::string& field, size_t index = 0) const {
        std::vector<std::string> v = values(field);
        return index < v.size() ? std::stod(v[index]) : -1e300;
    }

    // The host image's rows, ceil(width / 8) bytes each.
    Rows hostRows() { return DefinitionRows(def); }
    // The engine's current picture, same layout.
    Rows engineRows() {
        Rows rows;
        for (int y = 0; y < height; y++) {
            std::vector<uint32_t> words((width + 31) / 32 + 1, 0);
            aHandleRowBits read = {y, words.data()};
            EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            rows.emplace_back(bytes, bytes + (width + 7) / 8);
        }
        journal(); // the reads are the test's, not the body's
        return rows;
    }
    // The selection answers: a window from pixel (x0, y0) to (x1, y1), then Enter.
    std::wstring window(double x0, double y0, double x1, double y1) {
        return at(x0, y0) + L"\n" + at(x1, y1) + L"\n\n";
    }
    // The scan of the scripted sessions: a lattice of short diagonal dashes and a bar.
    void planScan() {
        width = 160;
        height = 96;
        scan.assign(height, std::vector<uint8_t>((width + 7) / 8, 0));
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if ((x * 7 + y * 13) % 23 < 3 || (x > 30 && x < 70 && y > 20 && y < 26))
                    setInk(scan, x, y);
    }
    // The scripted session's answers (the image active): GMOVE of a window by (17, 29)
    // pixels, then GROTATE of another window by 30 degrees about a point, the source kept
    // (Enter at the command line, No in a box in dialog mode).
    std::wstring moveAndRotateScript(const std::wstring& keep = L"\n") {
        auto corner = [&](double x, double y) { return at(x, y) + L"\n"; };
        return L"GMOVE\n" + corner(20, 10) + corner(80, 40) + L"\n" + corner(0, 0) +
               corner(17, 29) + L"GROTATE\n" + corner(60, 30) + corner(130, 80) + L"\n" +
               corner(95, 55) + L"30\n" + keep;
    }
    // The same operations in a fresh engine on the scan alone; the picture they leave.
    Rows moveAndRotateAlone() {
        EXPECT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
        for (int y = 0; y < height; y++) {
            std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
            std::copy(scan[y].begin(), scan[y].end(), bytes.begin());
            EXPECT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        // The windows' pixels: those whose centres the scripted corners enclose.
        aHandleWindow first = {{20, 10, 79, 39}}, second = {{60, 30, 129, 79}};
        aHandleMove move = {{0, 0}, {17, 29}, 0};
        aHandleRotate rotate = {30 * 3.14159265358979323846 / 180, {95, 55}, 1};
        const reditRequest calls[] = {
            reditBind<REDIT_PICK_CUT>(),     reditBind<REDIT_ADD>(),
            reditBind<REDIT_WINDOW>(first),  reditBind<REDIT_MOVE>(move),
            reditBind<REDIT_PICK_CUT>(),     reditBind<REDIT_ADD>(),
            reditBind<REDIT_WINDOW>(second), reditBind<REDIT_ROTATE>(rotate)};
        for (const reditRequest& call : calls)
            EXPECT_EQ(call.run(), 0) << call.code();
        return engineRows();
    }
    // A pixel position (column, row) as the drawing point the user would give ("X,Y").
    std::wstring at(double column, double row) {
        GeoPoint p = {column, row};
        PixelToUcs(&p);
        wchar_t text[128];
        swprintf(text, 128, L"%.9g,%.9g", p.x, p.y);
        return text;
    }

    std::string journalPath, scanPath;
    int seen = 0;
    std::vector<std::string> lastJournal;
    Rows scan;
    int width = 0, height = 0;
    ZcDbObjectId entity, def;
};

#endif
