// GWARP through the stand-in host with the real engine: the command line and the warp
// library's control-point window (scripted), the pairs the engine is given (its trace journal),
// the markers shown while pairs are collected and the point display restored on every path.
#include "commands/warpcommand.h"
#include "editfixture.h"
#include "morph24.h"
#include "shippedprompts.h"
#include "zwhost_session.h"

#include <iterator>

namespace {

#define WARP_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kWarpPrompts[] = {WARP_MAIN_PROMPTS(WARP_PROMPT_ROW)};
#undef WARP_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheWarpIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kWarpPrompts, std::size(kWarpPrompts));
}

class Warp : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        Morph24ClearRecords();
        g_warpState = WarpState();
    }
    // The scan: a lattice of dots and a bar.
    void activateGrid() {
        Rows rows(96, std::vector<uint8_t>(20, 0));
        for (int y = 8; y < 96; y += 16)
            for (int x = 8; x < 160; x += 16)
                setInk(rows, x, y);
        for (int x = 20; x < 140; x++)
            setInk(rows, x, 50);
        activate(rows, 160);
        modeBefore = host->database()->pdmode();
        sizeBefore = host->database()->pdsize();
    }
    int run(const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        int result = Cmd_GWARP();
        journal();
        return result;
    }
    // The warp's points as the engine was given them: "x,y" each.
    std::vector<std::string> warpPoints(const char* which) const {
        std::string field =
            std::string("( REDIT_WARP_") + which + "_POINT((reditWarp *) &aHandleWarp, cVerts) )";
        std::vector<std::string> xs = values("G_XPOINT" + field), ys = values("G_YPOINT" + field);
        std::vector<std::string> out;
        for (size_t i = 0; i < xs.size() && i < ys.size(); i++)
            out.push_back(xs[i] + "," + ys[i]);
        return out;
    }
    // The warps the engine was asked for (the journal gives their fields only).
    int warps() const {
        return (int)values("REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)").size();
    }
    // No marker left and the point display as it was.
    void expectCleanDrawing() {
        EXPECT_TRUE(host->entities(L"POINT").empty());
        EXPECT_TRUE(host->entities(L"LINE").empty());
        EXPECT_EQ(host->database()->pdmode(), modeBefore);
        EXPECT_EQ(host->database()->pdsize(), sizeBefore);
        EXPECT_EQ(drainAnswers(), 0);
    }
    std::wstring pt(double column, double row) { return at(column, row) + L"\n"; }
    int16_t modeBefore = 0;
    double sizeBefore = 0;
};

// The window's texts by key: the three ranges in order, a key outside them null, key 0 the
// first unused entry (dialog prompt 0).
TEST(WarpDialogText, KeysMapToTheirDialogPromptsInOrder) {
    struct Case {
        int key;
        int prompt; // -1: null
    };
    const Case cases[] = {{5001, 119}, {5017, 135}, {5018, -1},  {5100, 136},
                          {5118, 154}, {5119, -1},  {5200, 155}, {5222, 177},
                          {5223, -1},  {0, 0},      {5099, -1},  {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const wchar_t* text = WarpDialogText(c.key);
        if (c.prompt < 0) {
            EXPECT_EQ(text, nullptr);
        } else {
            EXPECT_EQ(text, GetDlgPrompt(c.prompt));
        }
    }
}

// At the command line: the number of pairs, then each pair's source (Enter keeps the previous
// pair's source, (0, 0) for the first) and target (Enter pins it to the source).  Too few
// pairs, a cancelled source or a refused target warp nothing; every path leaves no marker and
// the point display as it was.
TEST_F(Warp, CommandLinePairs) {
    activateGrid();
    g_hostMajorVersion = 11;
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        std::vector<std::string> sources, targets; // pixels; none when no warp
        bool saysTooFew;
    };
    const std::wstring p1 = pt(40, 40), p2 = pt(120, 70), q1 = pt(44, 42);
    const Case cases[] = {
        {"two pinned pairs",
         L"2\n" + p1 + L"\n" + p2 + L"\n",
         1,
         {"40.000000,40.000000", "120.000000,70.000000"},
         {"40.000000,40.000000", "120.000000,70.000000"},
         false},
        {"a moved pair and Enter keeping the source",
         L"2\n" + p1 + q1 + L"\n\n",
         1,
         {"40.000000,40.000000", "40.000000,40.000000"},
         {"44.000000,42.000000", "40.000000,40.000000"},
         false},
        {"one pair is too few", L"1\n", 0, {}, {}, true},
        {"a cancelled source", L"2\n" + p1 + L"\n^C\n", 0, {}, {}, false},
        {"a cancelled target", L"3\n" + p1 + L"\n" + p2 + L"^C\n", 0, {}, {}, false},
        {"a cancelled count", L"^C\n", 0, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.answers), c.result) << transcript();
        EXPECT_EQ(warps(), c.result);
        EXPECT_EQ(warpPoints("SOURCE"), c.sources);
        EXPECT_EQ(warpPoints("DEST"), c.targets);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpTooFewPairs))) != std::string::npos,
                  c.saysTooFew);
        expectCleanDrawing();
    }
}

} // namespace
