/*
 * drawingload_test.cpp - the image bridge's drawing-load duty: the dialog file is loaded at
 * the first drawing load of a run and never again, with the colour names beside it.
 */
#include "bridge/bridge.h"
#include "frame/lifecycle.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "promptsrc.h"
#include "zwdialogs.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

class DrawingLoad : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        copyPluginSupport();
    }
    void TearDown() override {
        host.reset();
        BridgeResetState();
        FrameTest::TearDown();
    }
    void attach() { attachPrepared(); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    }
};

TEST_F(DrawingLoad, TheDialogFileIsLoadedOncePerRun) {
    support.copySupport("kova.dcl");
    attach();
    ASSERT_TRUE(newInchDrawing());
    int id = GetDclFileId();
    std::vector<std::wstring> dialogs = zwDclDialogNames(id);
    EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), L"cinfo"), dialogs.end());

    ASSERT_TRUE(newInchDrawing());
    EXPECT_EQ(GetDclFileId(), id);
    // A second load would have given the file the next id.
    EXPECT_TRUE(zwDclDialogNames(id + 1).empty());
    EXPECT_EQ(count(transcript(), "Cannot load the dialog file"), 0u);

    // Names 0 to 7 are the colours' own (as the colour keywords read them back), the rest
    // the numbers; nothing outside the table.
    const struct {
        int color;
        const wchar_t* name;
    } kNames[] = {{0, L"BLACK"}, {3, L"GREEN"}, {7, L"WHITE"}, {8, L"8"},
                  {12, L"12"},   {255, L"255"}, {-1, L""},     {256, L""}};
    for (const auto& row : kNames)
        EXPECT_STREQ(GetColorName(row.color), row.name) << row.color;
}

// A colour name longer than its entry keeps its first nine characters.
TEST_F(DrawingLoad, LongColourNamesAreCutToNineCharacters) {
    support.copySupport("kova.dcl");
    std::string plain = "$\n";
    for (int i = 0; i < 20; i++) {
        std::string text = i == 3 ? "REDDISHORANGE" : i == 18 ? "CMDDIA" : i == 19 ? "FILEDIA" : "";
        plain += "|" + text + "|";
    }
    std::string bytes;
    for (unsigned char c : plain)
        bytes += (char)encodePromptByte(c);
    support.write("kovadlg.pmt", bytes);
    attach();
    ASSERT_TRUE(newInchDrawing());
    EXPECT_STREQ(GetColorName(1), L"REDDISHOR");
    EXPECT_STREQ(GetColorName(2), L"");
}

TEST_F(DrawingLoad, AMissingDialogFileIsSaidOnceAndLeavesNoFile) {
    attach();
    ASSERT_TRUE(newInchDrawing());
    ASSERT_TRUE(newInchDrawing());
    std::string said = transcript();
    EXPECT_EQ(count(said, "Cannot load the dialog file kova.dcl\n"), 1u) << said;
    EXPECT_TRUE(zwDclDialogNames(GetDclFileId()).empty());
    EXPECT_STREQ(GetColorName(3), L"");
}

} // namespace
