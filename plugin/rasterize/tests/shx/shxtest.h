// Shared helpers of the SHX font tests: a host whose support path holds the compiled test
// fonts, the prompt tables loaded as at start-up, a clean font cache around every test, and
// the descriptions the fonts were compiled from.
#ifndef ZELRAST_RASTERIZE_SHXTEST_H
#define ZELRAST_RASTERIZE_SHXTEST_H

#include "frametest.h"
#include "rasterize/shxfont.h"
#include "shxsource.h"

#include "heap/privheap.h"
#include "zcdb.h"
#include "zcdbtables.h"

#include <cstring>
#include <cwchar>

// A compiled test font (relative to the fonts folder of the build tree).
inline std::string shxFontPath(const std::string& relative) {
    std::string path = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
    path += '/';
    path += relative;
    return path;
}

// The description a test font was compiled from.
inline ShxSourceFont shxDescription(const std::string& relative) {
    std::string path = SHX_FONT_SOURCES;
    path += '/';
    path += relative;
    path += 'd';
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {}), error;
    ShxSourceFont font;
    EXPECT_TRUE(parseShxSource(text, relative, font, error)) << error;
    return font;
}

// Main prompt n formatted with the font name and key, as the reader prints it.
inline std::string shxExpectedMessage(int n, const char* name, const char* key = "") {
    wchar_t text[2048];
    std::wstring wname = widen(name), wkey = widen(key);
    std::wstring format = GetPrompt(n); // the host's %s is wide
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", at))
        format.replace(at, 2, L"%ls");
    swprintf(text, 2048, format.c_str(), wname.c_str(), wkey.c_str());
    return narrow(text);
}

// A text style of the working drawing, naming a font or (shape) a shape file.
inline void AddTextStyle(const wchar_t* name, const wchar_t* file, bool shape = false) {
    ZcDbTextStyleTable* table = nullptr;
    ASSERT_EQ(
        zcdbHostApplicationServices()->workingDatabase()->getTextStyleTable(table, ZcDb::kForWrite),
        Zcad::eOk);
    auto* record = new ZcDbTextStyleTableRecord;
    record->setName(name);
    record->setFileName(file);
    record->setIsShapeFile(shape);
    ASSERT_EQ(table->add(record), Zcad::eOk);
    record->close();
    table->close();
}

class ShxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShxResetFontCache();
        FrameResetState();
        blocksBefore = heapLiveBlocks(heapProcess());
        startHost(shxFontPath("") + ";" + shxFontPath("malformed") + ";" + scratch.path);
    }
    void TearDown() override {
        host.reset();
        FrameResetState();
        ShxResetFontCache();
        EXPECT_EQ(heapLiveBlocks(heapProcess()), blocksBefore) << "blocks left behind";
    }
    // A new host with this support path, and the shipped prompt tables.
    void startHost(const std::string& supportPath, bool tables = true) {
        host.reset();
        FrameResetState();
        HostSession::Options options;
        options.supportPath = widen(supportPath);
        host = std::make_unique<HostSession>(options);
        if (!tables) return;
        FILE* file = fopen(supportFile("kova.pmt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        g_promptTable = LoadPromptTable(file);
        fclose(file);
        ASSERT_NE(g_promptTable, nullptr);
    }
    // Opens a font by name through the cache (the name is copied into a buffer with room).
    ShxFont* open(const std::string& name, int noFontInfo = 0, ShxFontInfo* info = nullptr) {
        snprintf(nameBuffer, sizeof nameBuffer, "%s", name.c_str());
        return ShxOpenFont(nameBuffer, noFontInfo, info);
    }
    std::string transcript() const { return narrow(host->transcript()); }
    size_t transcriptLength() const { return host->transcript().size(); }

    ScratchDir scratch;
    std::unique_ptr<HostSession> host;
    char nameBuffer[1100] = {};
    long blocksBefore = 0;
};

#endif
