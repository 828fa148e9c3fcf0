// The colour image commands through the host session with the plug-in attached: colour TIFFs
// written with libtiff, the colour library's dialogs and the resource dialogs answered by
// script lines, results read back from the drawing, the files and the engine.
#include "testsupport/testpaths.h"
#include "commands/colorcommands.h"
#include "commands/commandtable.h"
#include "commands/colorimage.h"
#include "commands/colorsepdlg.h"
#include "commands/promptids.h"

#include "attachfixture.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/promptids.h"
#include "redit.h"
#include "reditclient.h"
#include "zelcolor24.h"
#include "zwdialogs.h"
#include "commands/editcommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// The n-th of a run of distinct colours.
uint32_t colourNumber(int n) {
    return (uint32_t)(37 * n % 256) | (uint32_t)(n / 256 * 40 + 5) << 8 | (uint32_t)(n % 7) << 16;
}

// An RGB TIFF whose pixel i has colour number i % colours (colours distinct up to 1792).
void writeRgbTiff(const std::string& path, int width, int height, int colours) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    std::vector<uint8_t> row((size_t)width * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t c = colourNumber((y * width + x) % colours);
            row[(size_t)x * 3] = (uint8_t)c;
            row[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
            row[(size_t)x * 3 + 2] = (uint8_t)(c >> 16);
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0), 1);
    }
    TIFFClose(tif);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class ColorCommands : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        zwClearDialogRecords();
    }
    // A colour image of the colours attached from the file `name`.
    ZcDbObjectId colourImage(const std::string& name, int colours, int width = 40,
                             int height = 25) {
        writeRgbTiff(file(name), width, height, colours);
        return attach(file(name));
    }
    // The colours of the entity's image as counted (260 meaning 260 or more); its organisation.
    int coloursOf(ZcDbObjectId entity, int* organisation = nullptr) {
        CIsmColorImage c;
        EXPECT_EQ(c.Init(entity), 1);
        if (organisation) *organisation = c.organization;
        return c.CountImageColors();
    }
    // Prompt n as the transcript shows it, formatted with up to two integers.
    static std::string said(int n, int a = 0, int b = 0) {
        wchar_t text[512];
        zwSnwprintf(text, 512, GetPrompt(n), a, b);
        return narrow(text);
    }
    // How often the prompt was reported, in a box or on the command line.
    int reported(int prompt) const {
        int n = occurrences(transcript(), promptText(prompt));
        for (const ZwMessageBoxRecord& r : host->messageBoxes())
            n += r.text == GetPrompt(prompt);
        return n;
    }
    int engineLayers() {
        aHandleLayerStatus status = {};
        return reditCall<REDIT_LAYER_STATUS>(status);
    }
};

/* ---- reduction ---- */

// Images the reduction refuses: each refusal prints its prompt; the drawing's only colour
// image is chosen again, refused again, and the command ends; with several colour images
// another is chosen (here picked at the command line) and reduced.
TEST_F(ColorCommands, RefusedImagesLeadToAnotherChoiceUnlessTheyAreTheOnlyOne) {
    struct Case {
        const char* name;
        int colours;
        int fileDepth; // the depth the host reports, 0 for the picture's
        std::string refusal;
    } cases[] = {
        {"depth 16", 50, 16, said(kPromptDepthNotReducible)},
        {"three colours", 3, 0, said(kPromptTooFewColours, 3)},
        {"four colours", 4, 0, said(kPromptTooFewColours, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        ZcDbObjectId entity = colourImage(std::string(c.name) + ".tif", c.colours);
        if (c.fileDepth) {
            ZcDbRasterImageDef* def = nullptr;
            ASSERT_EQ(zcdbOpenObject(def, definitionOf(entity), ZcDb::kForWrite), Zcad::eOk);
            def->zwSetFileDepth(c.fileDepth);
            def->close();
        }
        host->clearTranscript();
        EXPECT_EQ(ReduceColorImage(CurrentCommandContext(0), entity), 0);
        EXPECT_EQ(occurrences(transcript(), c.refusal), 2) << transcript();
        EXPECT_EQ(transcript().find(said(kPromptReducingColours)), std::string::npos);

        // A second colour image: after the refusal the user picks it and reduces it to 8.
        ZcDbObjectId other = colourImage(std::string(c.name) + "2.tif", 300);
        host->clearTranscript();
        host->feed(L"handle " + widen(handleOf(other)) + L"\n8\n");
        EXPECT_EQ(ReduceColorImage(CurrentCommandContext(0), entity), 1) << transcript();
        EXPECT_EQ(occurrences(transcript(), c.refusal), 1) << transcript();
        EXPECT_NE(transcript().find(promptText(kPromptPickColourImage)), std::string::npos);
        EXPECT_LE(coloursOf(other), 8);
        EXPECT_EQ(coloursOf(entity), c.fileDepth ? 0 : c.colours);
    }
}

// The number asked at the command line for an image of 1000 colours (limit 256): Enter keeps
// the proposed number, out of range leads to prompt 1091 and the question of prompt 64
// (default no), where yes asks again proposing the limit.
TEST_F(ColorCommands, TheCommandLineNumberIsKeptWithinFourAndTheLimit) {
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        int most; // the most colours afterwards; 0: unchanged
        int questions;
    } cases[] = {
        {"sixteen", L"16\n", 1, 16, 0},
        {"300 then no", L"300\nNo\n", 0, 0, 1},
        {"300, yes, Enter keeps the limit", L"300\nYes\n\n", 1, 256, 1},
        {"Enter keeps 1000, out of range", L"\n\n", 0, 0, 1},
        {"three, yes, then five", L"3\nYes\n5\n", 1, 5, 1},
        {"four", L"4\n", 1, 4, 0},
        {"cancelled", L"^C\n", 0, 0, 0},
        {"cancelled at the question", L"257\n^C\n", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        ZcDbObjectId entity = colourImage("many.tif", 1000);
        ASSERT_EQ(coloursOf(entity), 260);
        host->clearTranscript();
        host->feed(c.answers);
        EXPECT_EQ(ReduceColorImage(CurrentCommandContext(0), entity), c.result) << transcript();
        std::string t = transcript();
        EXPECT_NE(t.find(said(kPromptColourDefault, 260) + said(kPromptColourRange, 4, 256)),
                  std::string::npos)
            << t;
        EXPECT_EQ(occurrences(t, said(kPromptColourOutOfRange, 4, 256)), c.questions) << t;
        EXPECT_EQ(occurrences(t, promptText(kPromptGoOn)), c.questions) << t;
        if (c.questions && c.result) {
            EXPECT_NE(t.find(said(kPromptColourDefault, 256)), std::string::npos) << t;
        }
        if (c.most) {
            EXPECT_LE(coloursOf(entity), c.most);
            EXPECT_GT(coloursOf(entity), 2);
        } else {
            EXPECT_EQ(coloursOf(entity), 260);
        }
    }
}

// With dialogs the colour library's dialog proposes the last choice, lowered to the image's
// count; any count is accepted, so an image of three colours passes a maximum below the
// minimum; "bitonal" converts the image and asks the new file's name.
TEST_F(ColorCommands, TheDialogProposesTheLastChoiceWithinTheImagesCount) {
    useDialogs(true);
    host->setSysvar(L"FILEDIA", L"0");
    ZcDbObjectId many = colourImage("many.tif", 1000);
    ZcDbObjectId thirty = colourImage("thirty.tif", 30);
    ZcDbObjectId three = colourImage("three.tif", 3, 9, 2);
    EXPECT_EQ(RememberedAnswers().edit.lastWantedColours, 256);
    struct Step {
        const char* name;
        ZcDbObjectId entity;
        std::wstring answer;
        ColorReductionChoice given;
        int result, last, most;
    } steps[] = {
        // The dialog names all 1000 colours, not the counter's limit of 260.
        {"first", many, L"colours 40\n", {256, 1000, 256, 4, 0}, 1, 40, 40},
        {"refused, then cancelled",
         many,
         L"colours 3\ncolours 257\ncolours cancel\n",
         {40, 40, 40, 4, 0},
         0,
         40,
         40},
        {"lowered to the count", thirty, L"colours\n", {30, 30, 30, 4, 0}, 1, 30, 30},
        {"three colours", three, L"colours 3\n", {3, 3, 3, 4, 0}, 1, 3, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        host->clearTranscript();
        host->feed(s.answer);
        EXPECT_EQ(ReduceColorImage(CurrentCommandContext(0), s.entity), s.result) << transcript();
        ASSERT_FALSE(ZelColorCallRecords().empty());
        const ZelColorCallRecord& r = ZelColorCallRecords().back();
        EXPECT_EQ(r.ordinal, 3);
        EXPECT_EQ(r.given.wanted, s.given.wanted);
        EXPECT_EQ(r.given.colourCount, s.given.colourCount);
        EXPECT_EQ(r.given.maxColours, s.given.maxColours);
        EXPECT_EQ(r.given.minColours, s.given.minColours);
        EXPECT_EQ(r.texts.at(0), std::wstring(GetDlgPrompt(kZelTextReductionCaption)));
        EXPECT_EQ(RememberedAnswers().edit.lastWantedColours, s.last);
        EXPECT_LE(coloursOf(s.entity), s.most);
        EXPECT_EQ(transcript().find(said(kPromptTooFewColours, 3)), std::string::npos);
    }

    host->clearTranscript();
    host->feed(L"colours bitonal\n" + widen(file("bw")) + L"\n");
    EXPECT_EQ(ReduceColorImage(CurrentCommandContext(0), thirty), 1) << transcript();
    // The save question of the new file (prompt 79, "%s" the proposed name).
    std::string fileQuestion = promptText(79);
    EXPECT_NE(transcript().find(fileQuestion.substr(0, fileQuestion.find('%'))), std::string::npos)
        << transcript();
    int organisation = -1;
    EXPECT_EQ(coloursOf(thirty, &organisation), 2);
    EXPECT_EQ(organisation, 0);
    EXPECT_TRUE(exists(file("bw.tif")));
    EXPECT_EQ(RememberedAnswers().edit.lastWantedColours, 3);
}

/* ---- the conversion offered and the action chooser ---- */

// Without dialogs the yes/no question of prompt 915 (Enter: yes); with dialogs the colour
// library's choice of action, each action ending in its own command.
TEST_F(ColorCommands, TheOfferEndsInTheChosenAction) {
    struct Case {
        const char* name;
        bool dialogs;
        std::wstring answers;
        int result;
        int organisation; // of the image afterwards
        int most;         // its most colours afterwards
    } cases[] = {
        {"Enter converts", false, L"\n" + widen(file("bw")) + L"\n", 1, 0, 2},
        {"yes converts", false, L"Yes\n" + widen(file("bw")) + L"\n", 1, 0, 2},
        {"no", false, L"No\n", 0, 3, 200},
        {"cancelled", false, L"^C\n", 0, 3, 200},
        // The dialog's other choices at the command line too.
        {"reduce at the command line", false, L"Reduce\n12\n", 1, 3, 12},
        {"separate at the command line, cancelled", false, L"Separate\nmfc 102 cancel\n", 0, 3,
         200},
        {"bitonal", true, L"action bitonal\n" + widen(file("bw")) + L"\n", 1, 0, 2},
        {"reduce", true, L"action reduce\ncolours 12\n", 1, 3, 12},
        {"separate, cancelled", true, L"action separate\nmfc 102 cancel\n", 0, 3, 200},
        {"cancelled chooser", true, L"action cancel\n", 0, 3, 200},
        {"unknown action", true, L"action 7\n", 0, 3, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        useDialogs(c.dialogs);
        host->setSysvar(L"FILEDIA", L"0");
        std::remove(file("bw.tif").c_str());
        ZcDbObjectId entity = colourImage("scan.tif", 200);
        host->clearTranscript();
        ZelColorClearRecords();
        zwClearDialogRecords();
        host->feed(c.answers);
        EXPECT_EQ(OfferColorImageConversion(CurrentCommandContext(0), entity), c.result)
            << transcript();
        int organisation = -1;
        int colours = coloursOf(entity, &organisation);
        EXPECT_EQ(organisation, c.organisation);
        EXPECT_LE(colours, c.most);
        EXPECT_EQ(exists(file("bw.tif")), c.organisation == 0);
        if (c.dialogs) {
            ASSERT_FALSE(ZelColorCallRecords().empty());
            EXPECT_EQ(ZelColorCallRecords().front().ordinal, 4);
            EXPECT_EQ(ZelColorCallRecords().front().texts.at(0),
                      std::wstring(GetDlgPrompt(kZelTextActionCaption)));
        } else {
            EXPECT_NE(transcript().find(promptText(kPromptColourActionQuestion)),
                      std::string::npos);
            EXPECT_TRUE(ZelColorCallRecords().empty());
        }
    }
}

// A conversion whose new file is not written (the name cancelled, or a folder that does not
// exist) puts the colour picture back from its file: the drawing's later save would otherwise
// write the bitonal picture over the colour scan.
TEST_F(ColorCommands, AnUnsavedConversionLeavesTheColourScanAsItWas) {
    const std::string scan = file("scan.tif");
    for (const std::wstring& answer : {std::wstring(L"^C\n"), widen(file("no/such/bw")) + L"\n"}) {
        SCOPED_TRACE(narrow(answer));
        ASSERT_TRUE(newInchDrawing());
        ZcDbObjectId entity = colourImage("scan.tif", 7);
        const std::string before = readFile(scan);
        host->feed(L"Yes\n" + answer);
        EXPECT_EQ(OfferColorImageConversion(CurrentCommandContext(0), entity), 0) << transcript();
        int organisation = -1;
        EXPECT_EQ(coloursOf(entity, &organisation), 7);
        EXPECT_EQ(organisation, 3);
        int modified = -1;
        ASSERT_EQ(ImageDefIsModified(definitionOf(entity), &modified), 1);
        EXPECT_EQ(modified, 0);
        ASSERT_TRUE(host->save(widen(file("plan" + std::to_string(answer.size()) + ".dxf"))));
        EXPECT_EQ(readFile(scan), before);
    }
}

/* ---- separation ---- */

// The size limit of the engine's layers and the 256 colours of the separation dialog: a
// refused image shows its box and ends the command when it is the only colour image;
// otherwise another is picked.  An accepted image reaches the first dialog.
TEST_F(ColorCommands, SeparationRefusesImagesTooLargeOrOfTooManyColours) {
    struct Case {
        const char* name;
        int width, height, colours;
        int box; // 0: accepted
    } cases[] = {
        {"width 131056", 131056, 1, 2, kPromptRasterTooLarge},
        {"height 131056", 1, 131056, 2, kPromptRasterTooLarge},
        {"width 131055", 131055, 1, 2, 0},
        {"257 colours", 257, 1, 257, kPromptTooManyColours},
        {"256 colours", 256, 1, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        useDialogs(true);
        ZcDbObjectId entity = colourImage("big.tif", c.colours, c.width, c.height);
        zwClearDialogRecords();
        host->clearTranscript();
        if (!c.box) host->feed(L"mfc 102 cancel\n");
        size_t before = host->messageBoxes().size();
        EXPECT_EQ(SeparateColorImage(entity), 0) << transcript();
        std::vector<std::wstring> shown;
        for (size_t i = before; i < host->messageBoxes().size(); i++)
            shown.push_back(host->messageBoxes()[i].text);
        if (c.box) {
            // Refused, chosen again as the only colour image, refused again.
            EXPECT_EQ(shown, std::vector<std::wstring>(2, GetPrompt(c.box)));
            EXPECT_TRUE(zwResourceDialogRecords().empty());
            // With a second colour image, that one is chosen after the refusal.
            colourImage("small.tif", 5, 6, 2);
            host->feed(L"chooser row 2\nmfc 102 cancel\n");
            zwClearDialogRecords();
            EXPECT_EQ(SeparateColorImage(entity), 0) << transcript();
            ASSERT_EQ(zwResourceDialogRecords().size(), 1u) << transcript();
            EXPECT_NE(zwResourceDialogRecords()[0].caption.find(L"small.tif"), std::wstring::npos);
        } else {
            EXPECT_TRUE(shown.empty());
            ASSERT_EQ(zwResourceDialogRecords().size(), 1u);
            EXPECT_NE(zwResourceDialogRecords()[0].caption.find(L"big.tif"), std::wstring::npos);
        }
        EXPECT_EQ(engineLayers(), 0);
    }
}

// A whole separation by script: four colours into one output image attached over the colour
// image, the engine's colour layers closed afterwards.  An exception thrown while the colour
// planes are held is reported, the layers are closed, the command answers 0 and the host
// (whose abort would throw) is not aborted.
TEST_F(ColorCommands, SeparationWritesTheImagesAndClosesTheLayersOnEveryWayOut) {
    useDialogs(true);
    ZcDbObjectId entity = colourImage("plan.tif", 4, 12, 3);
    // The first dialog's layer choice at start is the current layer: the colour dialog offers
    // the host's current layer, the files go to the layer of the image record.
    ASSERT_EQ(CreateLayer(L"INK", 5), 1);
    ASSERT_TRUE(host->setSysvar(L"CLAYER", L"INK"));
    IsmDeactivate();
    size_t images = host->imageDefs().size();
    host->feed(L"mfc 102 ok\nmfc 103 click 1027 click 1036\n");
    EXPECT_EQ(SeparateColorImage(entity), 1) << transcript();
    EXPECT_EQ(engineLayers(), 0);
    EXPECT_EQ(host->imageDefs().size(), images + 1);
    EXPECT_EQ(narrow(host->imageDefs().back().activeFile).find(file("1_plan.")), 0u);
    EXPECT_EQ(host->imageDefs().back().organization, 0);
    const ZwResourceDialogRecord& colours = zwResourceDialogRecords().back();
    EXPECT_EQ(colours.templateId, kColorDialogId);
    ASSERT_NE(colours.control(kSepLayerName), nullptr);
    EXPECT_EQ(colours.control(kSepLayerName)->text, L"INK");
    std::vector<ZwEntityView> shown = host->entities(L"IMAGE");
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_NE(shown.back().group(8), nullptr);
    EXPECT_EQ(shown.back().group(8)->text, L"0");

    // Applied with no colour assigned to an image: nothing is written, and the command says so.
    host->clearTranscript();
    size_t defs = host->imageDefs().size();
    host->feed(L"mfc 102 ok\nmfc 103 click 1036\n");
    EXPECT_EQ(SeparateColorImage(entity), 0) << transcript();
    EXPECT_EQ(host->imageDefs().size(), defs);
    EXPECT_EQ(engineLayers(), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNothingSeparated)), std::string::npos)
        << transcript();

    struct Case {
        const char* name;
        int after; // dialogs shown before the one that throws
        std::wstring answers;
    } cases[] = {
        {"count dialog", 0, L""},
        {"colour dialog, planes held", 1, L"mfc 102 ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->clearTranscript();
        size_t before = host->imageDefs().size();
        int reports = reported(kPromptEngineLibrary);
        zwThrowInNextDialog(L"no dialog", c.after);
        host->feed(c.answers);
        int result = -1;
        EXPECT_NO_THROW(result = SeparateColorImage(entity));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(engineLayers(), 0);
        EXPECT_EQ(reported(kPromptEngineLibrary), reports + 1) << transcript();
        EXPECT_EQ(host->imageDefs().size(), before);
    }
    EXPECT_FALSE(host->hasQuit());
}

/* ---- choosing a colour image ---- */

// The colour image of a command: none (prompt 1098), the only one, or among several the
// chooser's row in dialog mode and a pick otherwise, where a bitonal image is refused.
TEST_F(ColorCommands, AColourImageIsChosenAmongTheDrawingsImages) {
    writeBitonalTiff(file("line.tif"), 16, 8, 100);
    ZcDbObjectId bitonal = attach(file("line.tif"));
    ZcDbObjectId id;
    int count = -1;
    EXPECT_EQ(IsmChooseColorImage(0, &id, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoColourImage)), std::string::npos);

    ZcDbObjectId first = colourImage("first.tif", 5);
    EXPECT_EQ(IsmChooseColorImage(0, &id, &count), 1);
    EXPECT_EQ(id, first);
    EXPECT_EQ(count, 1);

    ZcDbObjectId second = colourImage("second.tif", 6);
    struct Case {
        const char* name;
        int dialogs;
        std::wstring answers;
        int result;
        ZcDbObjectId expected;
    } cases[] = {
        {"chooser", 1, L"chooser row 2\n", 1, second},
        {"chooser cancelled", 1, L"chooser cancel\n", 0, ZcDbObjectId()},
        {"chooser without a choice, then picked", 1,
         L"chooser none\nhandle " + widen(handleOf(first)) + L"\n", 1, first},
        {"a bitonal pick refused", 0,
         L"handle " + widen(handleOf(bitonal)) + L"\nhandle " + widen(handleOf(second)) + L"\n", 1,
         second},
        {"pick cancelled", 0, L"^C\n", 0, ZcDbObjectId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->clearTranscript();
        host->feed(c.answers);
        EXPECT_EQ(IsmChooseColorImage(c.dialogs, &id, &count), c.result) << transcript();
        EXPECT_EQ(count, 2);
        if (c.result) {
            EXPECT_EQ(id, c.expected);
        }
        EXPECT_EQ(c.dialogs != 0, !ZelColorChooserRecords().empty());
        ZelColorClearRecords();
    }
}

// GACTIVE on a drawing whose only image is a colour one offers the conversion (without an
// image picked, that image): converted, the new bitonal image is activated for editing.
TEST_F(ColorCommands, GactiveOffersTheOnlyColourImageForConversion) {
    struct Case {
        const char* name;
        bool dialogs;
        std::wstring answers;
        bool activated;
    } cases[] = {
        {"Enter", false, L"\n" + widen(file("bw")) + L"\n", true},
        {"no", false, L"No\n", false},
        {"dialogs", true, L"action bitonal\nfile " + widen(file("bw.tif")) + L"\n", true},
        {"dialogs, cancelled", true, L"action cancel\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        useDialogs(c.dialogs);
        std::remove(file("bw.tif").c_str());
        ZcDbObjectId entity = colourImage("scan.tif", 7);
        host->clearTranscript();
        host->run(L"GACTIVE\n" + c.answers);
        EXPECT_EQ(GetIsmState()->GetImageEntity(), c.activated ? entity : ZcDbObjectId())
            << transcript();
        EXPECT_EQ(session().imageCount, c.activated ? 1 : 0);
        EXPECT_EQ(exists(file("bw.tif")), c.activated);
        EXPECT_EQ(transcript().find(promptText(kPromptCommandNotBuilt)), std::string::npos);
        host->run(L"GINACTIVE\n");
    }
}

// The bridge's own conversion step for an image chosen with conversion allowed: the box in
// dialog mode, the question otherwise, then the plain conversion.
TEST_F(ColorCommands, EnsuringABitonalImageConvertsOnlyWhenAgreed) {
    struct Case {
        const char* name;
        bool dialogs;
        std::wstring answers;
        int result;
    } cases[] = {
        {"box yes", true, L"msgbox yes\nfile " + widen(file("bw.tif")) + L"\n", 1},
        {"box no", true, L"msgbox no\n", 0},
        {"line yes", false, L"Yes\n" + widen(file("bw")) + L"\n", 1},
        {"line cancelled", false, L"^C\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(newInchDrawing());
        useDialogs(c.dialogs);
        std::remove(file("bw.tif").c_str());
        ZcDbObjectId entity = colourImage("scan.tif", 7);
        EXPECT_EQ(IsmEnsureBitonal(c.dialogs, entity, 1), 0);
        host->feed(c.answers);
        EXPECT_EQ(IsmEnsureBitonal(c.dialogs, entity, 0), c.result) << transcript();
        EXPECT_EQ(exists(file("bw.tif")), c.result == 1);
    }
}

#ifdef ZELRAST_ZWHOST
// The zwhost program with the plug-in: a drawing whose only image is a colour scan, GACTIVE
// with dialogs off (the question) and on (each of the colour library's three actions).
TEST_F(ColorCommands, ZwhostScriptsConvertReduceAndSeparateTheColourScan) {
    struct Case {
        const char* name;
        std::wstring script;
    } cases[] = {
        {"question",
         L"setvar CMDDIA 0\nsetvar FILEDIA 0\nGACTIVE\nYes\n@BW@\nGINFO\n\nsave\nquit\nYes\n"},
        {"bitonal", L"GACTIVE\naction bitonal\nfile @BW@.tif\nsave\nquit\nYes\n"},
        {"reduce", L"GACTIVE\naction reduce\ncolours 8\nGACTIVE\naction separate\n"
                   L"mfc 102 cancel\nquit\nNo\n"},
        {"separate", L"GACTIVE\naction separate\nmfc 102 click 1006 click 1051\n"
                     L"mfc 103 click 1027 click 1036\nsave\nquit\nYes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string scan = dir.path + "/plan.tif", dxf = dir.path + "/plan.dxf";
        writeRgbTiff(scan, 24, 10, 12);
        ASSERT_TRUE(
            zwWriteImageDrawing(widen(dxf), {{widen(scan), ZcGePoint3d(2, 1, 0), 100, 0}}, false));
        std::wstring script = c.script;
        for (size_t at; (at = script.find(L"@BW@")) != std::wstring::npos;)
            script.replace(at, 4, widen(dir.path + "/bw"));
        std::ofstream(dir.path + "/run.scr") << narrow(script);
        int status = -1;
        std::string out =
            runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                           " --script " + dir.path + "/run.scr " + dxf + " 2>&1",
                       &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("not available"), std::string::npos) << out;
        EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
        std::string name = c.name;
        if (name == "question" || name == "bitonal") {
            // Converted, saved under the new name, activated: the drawing names the new file.
            int w = 0, h = 0;
            TIFF* tif = TIFFOpen((dir.path + "/bw.tif").c_str(), "r");
            ASSERT_NE(tif, nullptr) << out;
            uint16_t bits = 0;
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            TIFFClose(tif);
            EXPECT_EQ(bits, 1);
            EXPECT_EQ(w, 24);
            EXPECT_EQ(h, 10);
            EXPECT_EQ(out.find(promptText(kPromptNothingActivated).substr(1)), std::string::npos)
                << out;
            EXPECT_EQ(ezdxfSays(dxf, "print([d.dxf.filename for d in "
                                     "doc.objects.query(\"IMAGEDEF\") if d.dxf.filename])"),
                      "['" + dir.path + "/bw.tif']\n");
            if (name == "question") {
                EXPECT_NE(out.find(promptText(kPromptColourActionQuestion)), std::string::npos)
                    << out;
            }
        } else if (name == "reduce") {
            // The separation dialog shows the reduced image's count of colours.
            size_t at = out.find("1012 static \"");
            ASSERT_NE(at, std::string::npos) << out;
            int colours = std::atoi(out.c_str() + at + 13);
            EXPECT_GE(colours, 3);
            EXPECT_LE(colours, 8);
        } else {
            // Every colour into one output image, attached over the colour scan on the
            // layer of its name.
            EXPECT_TRUE(exists(dir.path + "/1_plan.tif")) << out;
            EXPECT_EQ(ezdxfSays(dxf, "print(sorted((e.dxf.layer, e.dxf.insert.x, e.dxf.insert.y) "
                                     "for e in doc.modelspace().query(\"IMAGE\")))"),
                      "[('0', 2.0, 1.0), ('1', 2.0, 1.0)]\n");
        }
    }
}
#endif

/* ---- the notices ---- */

TEST_F(ColorCommands, TheFourColourCommandsOnlyShowTheirNotice) {
    ZcDbObjectId entity = colourImage("plan.tif", 9);
    for (const wchar_t* name : {L"GBITONAL", L"GREDUCE", L"GSEPARATE", L"GFILTER"}) {
        SCOPED_TRACE(narrow(name));
        host->clearTranscript();
        size_t before = host->messageBoxes().size();
        EXPECT_EQ(host->run(std::wstring(name) + L"\n"), 0);
        ASSERT_EQ(host->messageBoxes().size(), before + 1);
        EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(kPromptColourCommandNotice));
        EXPECT_EQ(transcript().find(promptText(kPromptCommandNotBuilt)), std::string::npos);
        EXPECT_EQ(coloursOf(entity), 9);
    }
    EXPECT_EQ(RunListedBody(ROW_GFILTER), 1);
    EXPECT_EQ(RunListedBody(ROW_GBITONAL), 0);
}

} // namespace
