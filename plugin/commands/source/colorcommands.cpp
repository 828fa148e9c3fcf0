/*
 * colorcommands.cpp - the colour image commands:
 *   OfferColorImageConversion, ChooseColorImageAction, ReduceColorImage, SeparateColorImage,
 *   ConvertColorImageToBitonal, the notices Cmd_GBITONAL, Cmd_GREDUCE, Cmd_GSEPARATE and
 *   Cmd_GFILTER, and InstallColorCommands.
 *
 * The engine edits bitonal pictures only, so a colour image chosen for editing is offered for
 * conversion: made bitonal, reduced to fewer colours or separated into one bitonal image per
 * group of colours.  Reduction and separation choose their image the same way: a given
 * entity first, then the user's choice; an image they refuse leads to another choice, unless
 * the drawing holds only that colour image.  A separation holds one engine layer per colour
 * from CreateColorLayers on, and closes them on every way out, exceptions included: an
 * exception is reported and ends the command, never the host.
 */
#include "commands/colorcommands.h"
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/colorsepdlg.h"
#include "commands/editcommands.h"
#include "commands/promptids.h"

#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "zced.h"
#include "zelcolor24.h"
#include "zwafx.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMinColours = 4;     // the smallest reduction offered
constexpr int32_t kMostColours = 256;  // the most colours a reduced or separated image has
constexpr int32_t kSideLimit = 131056; // an engine layer's side must stay below it
constexpr int32_t kNoZeroNoNegative = 6;

enum ColourAction : int32_t {
    kActionReduce = 0,
    kActionSeparate = 1,
    kActionBitonal = 2,
    kActionNone = 3 // the command line's No
};

// A main prompt with integers put in, by the host's own formatter.
std::wstring promptOf(int number, int a, int b = 0) {
    wchar_t text[512];
    zwSnwprintf(text, sizeof text / sizeof text[0], GetPrompt(number), a, b);
    return text;
}

// The yes/no question with the yes/no keywords; Enter gives the default.  1 yes, 0 no or
// cancelled.
int askYesNo(const PromptKeywordTables& keywords, int question, int32_t defaultAnswer) {
    int32_t answer = defaultAnswer;
    if (!GetKeywordChoice(keywords.yesNo, GetPrompt(kPromptEditYesNoKeywords), GetPrompt(question),
                          &answer)) {
        if (GetLastInputStatus() != kInputEnter) return 0;
        answer = defaultAnswer;
    }
    return answer == 1 ? 1 : 0;
}

// The image a reduction or separation works on: the given entity first, then the user's
// choices.  The choice is the only one to be had when the last choice reported exactly one
// colour image in the drawing; a refused given entity, for which no choice was made yet,
// always leads to a choice.
class ColorImageChoice {
  public:
    ColorImageChoice(ZcDbObjectId given, int dialogs) : m_given(given), m_dialogs(dialogs) {}

    // 1 with the next image initialised; 0 when there is none to be had.
    int Next(CIsmColorImage& image) {
        for (;;) {
            ZcDbObjectId entity = m_given;
            m_given = ZcDbObjectId();
            if (entity.isNull() && !IsmChooseColorImage(m_dialogs, &entity, &m_colourImages))
                return 0;
            if (image.Init(entity)) return 1;
            if (OnlyOne()) return 0;
        }
    }
    // Whether a refusal ends the command.
    bool OnlyOne() const { return m_colourImages == 1; }

  private:
    ZcDbObjectId m_given;
    int m_dialogs;
    int m_colourImages = 0; // as the last choice reported
};

// The number of colours asked at the command line, from kMinColours to limit; 0 when cancelled.
int32_t askColourCount(const PromptKeywordTables& keywords, int32_t count, int32_t limit) {
    int32_t wanted = count;
    for (;;) {
        std::wstring question = promptOf(kPromptColourDefault, wanted) +
                                promptOf(kPromptColourRange, kMinColours, limit);
        int32_t value = wanted;
        if (!GetInteger(kNoZeroNoNegative, question.c_str(), &value)) return 0;
        if (value >= kMinColours && value <= limit) return value;
        wanted = limit;
        zcutPrintf(L"%s", promptOf(kPromptColourOutOfRange, kMinColours, limit).c_str());
        if (!askYesNo(keywords, kPromptGoOn, 0)) return 0;
    }
}

// The separation once its image is chosen: the two dialogs, the planes, the writing.
// *layersMade is set before the engine layers are made, so that whoever catches an exception
// knows to close them.
int separateChosenImage(CIsmColorImage& image, bool* layersMade) {
    CClrSepAssignLayers assign(nullptr, image.colourCount, image.fileNames.name);
    if (assign.DoModal() != IDOK) return 0;
    int32_t formatCode = assign.formatCode;
    const int layerMode = static_cast<int>(assign.layerMode);

    image.SetOutputFormat(&formatCode);
    zcutPrintf(L"\n");
    zcutPrintf(GetPrompt(kPromptSeparatingColours));
    *layersMade = true;
    if (!image.CreateColorLayers()) return 0;
    zcutPrintf(L"\n");

    CColorSepData data;
    if (!data.Init(image.colourCount, assign.imageCount, image.counts)) {
        ReportRasterEditError(kPromptOutOfMemory);
        return 0;
    }
    data.SetPaletteFromImage(image);
    if (layerMode == kSepLayerChosen) {
        if (ListUnlockedLayers(&data.layerNames)) data.UsePerImageLayers();
    } else if (layerMode == kSepLayerCurrent) {
        resbuf value = {};
        if (zcedGetVar(GetPrompt(kPromptCurrentLayerVar), &value) == RTNORM &&
            value.restype == RTSTR && value.resval.rstring) {
            data.layerNames.assign(1, value.resval.rstring);
            delete[] value.resval.rstring;
            data.UsePerImageLayers();
        }
    }

    CClrSepColorDlg colours(nullptr, &data, &image.fileNames);
    if (colours.DoModal() != IDOK) return 0;
    if (layerMode == kSepLayerPerImage) data.CreateImageLayers();
    return image.WriteSeparatedImages(data, formatCode, layerMode);
}

// The chosen colour action, asked at the command line or in the dialog. 0 when it was not done.
int runColorAction(const CommandContext& c, ZcDbObjectId entity, int32_t action) {
    switch (action) {
    case kActionReduce:
        return ReduceColorImage(c, entity);
    case kActionSeparate:
        return SeparateColorImage(entity);
    case kActionBitonal:
        return ConvertColorImageToBitonal(entity);
    default:
        return 0;
    }
}

} // namespace

int OfferColorImageConversion(const CommandContext& c, ZcDbObjectId entity) {
    if (IsDialogMode()) return ChooseColorImageAction(c, entity);
    // The dialog's three choices at the command line, Yes (the default) being the bitonal
    // conversion that the question has always offered.
    std::vector<std::wstring> words;
    std::wstring word;
    for (const wchar_t* c = GetPrompt(kPromptColourActionKeywords);; c++) {
        if (*c && *c != L' ') {
            word += (wchar_t)std::towupper(*c); // the answer is matched upper-cased
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (!*c) break;
    }
    static const int32_t kValues[] = {kActionBitonal, kActionReduce, kActionSeparate, kActionNone};
    std::vector<KeywordEntry> table;
    for (size_t k = 0; k < words.size() && k < std::size(kValues); k++)
        table.push_back({words[k].c_str(), kValues[k]});
    table.push_back({nullptr, -1});
    int32_t action = kActionBitonal;
    if (!GetKeywordChoice(table.data(), GetPrompt(kPromptColourActionKeywords),
                          GetPrompt(kPromptColourActionQuestion), &action)) {
        if (GetLastInputStatus() != kInputEnter) return 0;
        action = kActionBitonal;
    }
    return runColorAction(c, entity, action);
}

int ConvertColorImageToBitonal(ZcDbObjectId entity) {
    CIsmColorImage image;
    if (!image.Init(entity)) return 0;
    return image.ConvertToBitonal();
}

int ChooseColorImageAction(const CommandContext& c, ZcDbObjectId entity) {
    int32_t action = -1;
    if (!ZelColorChooseAction(nullptr, &action, PluginPromptCallbacks())) return 0;
    return runColorAction(c, entity, action);
}

int ReduceColorImage(const CommandContext& c, ZcDbObjectId entity) {
    const int dialogs = GetDialogSwitches() & 1;
    ColorImageChoice choice(entity, dialogs);
    CIsmColorImage image;
    int32_t count = 0;
    for (;;) {
        if (!choice.Next(image)) return 0;
        if (image.colorDepth != 8 && image.colorDepth != 24 && image.colorDepth != 32) {
            zcutPrintf(L"\n%s\n", GetPrompt(kPromptDepthNotReducible));
        } else {
            count = image.CountImageColors();
            if (dialogs || count > kMinColours) break;
            zcutPrintf(L"\n");
            zcutPrintf(GetPrompt(kPromptTooFewColours), count);
            zcutPrintf(L"\n");
        }
        if (choice.OnlyOne()) return 0;
    }
    const int32_t limit = std::min(kMostColours, count);
    // The count stops a little above the most a reduction keeps; the dialog names them all.
    int32_t shown = count;
    if (dialogs && count >= CIsmColorImage::kCountLimit)
        shown = std::max(count, image.CountAllColours());

    int32_t wanted = 0;
    if (!dialogs) {
        wanted = askColourCount(c.keywords, count, limit);
        if (wanted == 0) return 0;
    } else {
        int32_t& last = c.kept.edit.lastWantedColours;
        last = std::min(last, count);
        // With fewer than four colours the maximum is below the minimum; the library takes it.
        ColorReductionChoice request = {last, shown, limit, kMinColours, 0};
        if (!ZelColorChooseReduction(nullptr, &request, PluginPromptCallbacks())) return 0;
        if (request.reduce == 0) return image.ConvertToBitonal();
        last = wanted = request.wanted;
    }
    zcutPrintf(GetPrompt(kPromptReducingColours));
    return image.ReduceColors(wanted);
}

int SeparateColorImage(ZcDbObjectId entity) {
    IsmDeactivate();
    const int dialogs = GetDialogSwitches() & 1;
    CIsmColorImage image;
    bool layersMade = false;
    int result = 0;
    try {
        ColorImageChoice choice(entity, dialogs);
        for (;;) {
            if (!choice.Next(image)) return 0;
            int refusal = 0;
            if (image.width >= kSideLimit || image.height >= kSideLimit)
                refusal = kPromptRasterTooLarge;
            else if (image.CountImageColors() > kMostColours)
                refusal = kPromptTooManyColours;
            if (!refusal) break;
            ShowWarningBox(GetPrompt(refusal));
            if (choice.OnlyOne()) return 0;
        }
        result = separateChosenImage(image, &layersMade);
    } catch (CException* e) {
        e->Delete();
        ReportRasterEditError(kPromptEngineLibrary);
        result = 0;
    } catch (...) {
        ReportRasterEditError(kPromptEngineLibrary);
        result = 0;
    }
    if (layersMade) image.CloseColorLayers();
    return result;
}

int Cmd_GBITONAL() {
    ShowWarningBox(GetPrompt(kPromptColourCommandNotice));
    return 0;
}
int Cmd_GREDUCE() {
    ShowWarningBox(GetPrompt(kPromptColourCommandNotice));
    return 0;
}
int Cmd_GSEPARATE() {
    ShowWarningBox(GetPrompt(kPromptColourCommandNotice));
    return 0;
}
int Cmd_GFILTER() {
    ShowWarningBox(GetPrompt(kPromptColourCommandNotice));
    return 1;
}

int IsmEnsureBitonal(int dialogMode, ZcDbObjectId entity, int noConversion) {
    int bitonal = 0;
    if (!IsmImageIsBitonal(&bitonal, entity)) return 0;
    if (bitonal) return 1;
    if (noConversion) return 0;
    int32_t answer = 0;
    if (dialogMode) {
        if (!AskYesNoCancel(GetPrompt(kPromptConvertColourImage), &answer)) return 0;
    } else {
        answer = 1; // Enter takes the default, yes
        if (!GetKeywordChoice(frame().keywords.yesNo, GetPrompt(kPromptYesNoKeywords),
                              GetPrompt(kPromptConvertColourImage), &answer) &&
            GetLastInputStatus() != kInputEnter)
            return 0;
    }
    if (answer != 1) return 0;
    return ConvertColorImageToBitonal(entity);
}

void InstallColorCommands() {}
