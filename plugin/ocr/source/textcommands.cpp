/*
 * textcommands.cpp - the text recognition commands and what they leave to the unload.
 *
 *   Cmd_GTCONFIG, RecognizeText, textrecog::callbackTextString, SaveTextRecognitionFiles,
 *   InstallTextRecognition
 *
 * GTCONFIG runs the settings exchange and then brings the engine in line with the active ICR
 * list: the orientations first (REDIT_TEXT_ICR_INIT), then each entry opened, saved, marked
 * for training and closed as its flags say, then the word lists and, once a load, the
 * touching-character references from the current folder.  GTCONVRT configures until the
 * settings are complete, selects a raster area and runs REDIT_CONVERT_TEXT with the verify
 * callbacks (textverify.cpp) and callbackTextString, which writes the TEXT entities.
 */
#include "textinternal.h"

#include "bridge/convertprompts.h"
#include "bridge/promptids.h"
#include "bridge/bridge.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "interact/entitywriters.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "frame/framestate.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

// A failed engine operation: reported, and the command's result 0.
int engineFailed(int result) {
    ReportRasterEditError(result);
    return 0;
}

// REDIT_TEXT_ICR_INIT with the orientation list (an empty list searches 0 only).
int initOrientations(const TextRecogState& t) {
    std::vector<int16_t> angles = t.orientations;
    if (angles.empty()) angles.push_back(0);
    aHandleICRInit init = {reinterpret_cast<uint16_t*>(angles.data()),
                           static_cast<int32_t>(angles.size())};
    return reditCall<REDIT_TEXT_ICR_INIT>(init);
}

// One entry of the active list through the engine (GTCONFIG step 5); the engine's result.
int syncEntry(TextRecogState& t, IcrFileEntry& e, int32_t arg) {
    char name[TEXT_NAME_CHARS];
    WideToAnsi(e.name, name, sizeof name);
    if (e.flags & ICR_ENTRY_OPEN) {
        aHandleICROpen open = {arg, name, -1, 0, 0};
        int result = reditCall<REDIT_TEXT_ICR_OPEN>(open);
        if (result == REDIT_RES_FILE) {
            e.flags |= static_cast<int16_t>(
                open.errorCode & (ICR_ENTRY_BAD | ICR_ENTRY_SHORT | ICR_ENTRY_BAD_HEADER));
            if (!(e.flags & (ICR_ENTRY_BAD | ICR_ENTRY_SHORT | ICR_ENTRY_BAD_HEADER)))
                e.flags |= ICR_ENTRY_BAD;
            return 0;
        }
        if (result) return result;
        e.fileID = open.fileID;
        e.flags &= ~ICR_ENTRY_OPEN;
    } else if (e.flags & ICR_ENTRY_SAVE) {
        aHandleICRSave save = {name, e.fileID, 0};
        if (int result = reditCall<REDIT_TEXT_ICR_SAVE>(save)) return result;
        e.flags &= ~ICR_ENTRY_SAVE;
        if (e.flags & ICR_ENTRY_TRAINABLE) t.trainablePatternsChanged = false;
    }
    aHandleICRTrain train = {e.fileID, (e.flags & ICR_ENTRY_TRAINABLE) ? 1 : 0};
    if (int result = reditCall<REDIT_TEXT_ICR_TRAIN>(train)) return result;
    if (e.flags & ICR_ENTRY_CLOSE) {
        aHandleICRClose close = {e.fileID};
        if (int result = reditCall<REDIT_TEXT_ICR_CLOSE>(close)) return result;
        e.fileID = -1;
    }
    return 0;
}

// The word lists (GTCONFIG steps 9 and 10); their results are not looked at: a dictionary
// that cannot be read is simply not used.
void initWordLists(const ImageRecord* rec) {
    TextRecogState& t = textRecog();
    if (t.dictionaries.empty()) {
        aHandleTextWordInit none = {0, nullptr, nullptr, -1, nullptr};
        reditCall<REDIT_TEXT_WORD_INIT>(none);
        return;
    }
    if (rec->textSkipWordCheck != 0) return;
    size_t n = t.dictionaries.size();
    std::vector<std::vector<char>> names(n, std::vector<char>(TEXT_NAME_CHARS));
    std::vector<char*> list(n);
    std::vector<int32_t> errors(n, 0);
    for (size_t i = 0; i < n; i++) {
        WideToAnsi(t.dictionaries[i].c_str(), names[i].data(), TEXT_NAME_CHARS);
        list[i] = names[i].data();
    }
    char cost[TEXT_NAME_CHARS] = "";
    std::wstring costPath = TextSupportPath(rec->textWordFile);
    if (!costPath.empty() && !WideToAnsi(costPath.c_str(), cost, sizeof cost)[0])
        ReportConversionError(costPath.c_str());
    aHandleTextWordInit init = {static_cast<int32_t>(n), list.data(), errors.data(),
                                t.trainingDictIndex, cost};
    reditCall<REDIT_TEXT_WORD_INIT>(init);
}

// A touching-reference file of the current folder; when that folder has none, the one the
// support path finds (the build ships both files there).
std::string touchFile(const char* folder, const char* name) {
    std::string here = std::string(folder) + "/" + name;
    if (access(here.c_str(), R_OK) == 0) return here;
    char found[1024];
    return zel_FindFile(name, found) == RTNORM ? std::string(found) : here;
}

// The touching-character references, once a load (step 11).
void loadTouchReferences(const ImageRecord* rec) {
    TextRecogState& t = textRecog();
    if (t.touchLoaded || !rec->textTouchingChars) return;
    t.touchLoaded = true;
    aHandleTextTouchInit release = {nullptr, nullptr};
    reditCall<REDIT_TEXT_TOUCH_INIT>(release);
    char folder[500] = "";
    if (!getcwd(folder, sizeof folder)) folder[0] = 0;
    std::string cfg = touchFile(folder, "zeltext.cfg");
    std::string ref = touchFile(folder, "zeltext.srf");
    aHandleTextTouchInit init = {cfg.data(), ref.data()};
    reditCall<REDIT_TEXT_TOUCH_INIT>(init);
}

// A size in inches as whole pixels of the current image (GTCONVRT step 5); a value that is
// not finite or negative gives 0, one beyond 32 bits the largest.
int32_t pixelSize(double size, const ImageRecord* rec) {
    double f = rec->units == 1 ? 1.0 : 25.4;
    double v = size * rec->dpi / (rec->scale / f);
    if (!std::isfinite(v) || v < 0) return 0;
    return v >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
}

int cancelConversion() {
    GraphScreen();
    reditCall<REDIT_CANCEL>();
    return 0;
}

// Yes or No (1) on dialog prompt 35 with the name; *yes receives the answer.
int askSave(const wchar_t* name, int32_t* yes) {
    wchar_t text[600];
    zwSnwprintf(text, std::size(text), GetDlgPrompt(kDlgPromptSaveTrained), name);
    *yes = 0;
    return AskYesNoCancel(text, yes);
}

} // namespace

int Cmd_GTCONFIG(ImageRecord& image, int32_t arg) {
    TextRecogState& t = textRecog();
    t.trainingDictName.clear();
    t.ambiguousMade = true;
    RefreshDialogSwitches();
    if (!HostHasDialogs()) return 0;

    int32_t saveDictionaryNow = 0;
    if (!ExchangeTextSettings(t, image, &saveDictionaryNow) || t.activeIcr.empty()) return 0;
    // Whatever went wrong here, the engine has no search orientations: reported as memory.
    if (initOrientations(t)) return engineFailed(kPromptOutOfMemory);
    for (IcrFileEntry& e : t.activeIcr)
        if (int result = syncEntry(t, e, arg)) return engineFailed(result);
    t.configured = true;
    PurgeActiveIcrList(t);

    if (t.trainingDictIndex >= 0 &&
        static_cast<size_t>(t.trainingDictIndex) < t.dictionaries.size())
        t.trainingDictName = t.dictionaries[t.trainingDictIndex];
    if (saveDictionaryNow && !t.dictionaries.empty()) {
        aHandleTextWordSave save = {0};
        if (int result = reditCall<REDIT_TEXT_WORD_SAVE>(save)) return engineFailed(result);
    }
    initWordLists(&image);
    loadTouchReferences(&image);
    return 1;
}

int RecognizeText(BridgeState& session, ImageRecord& current, int32_t arg,
                  RasterizeEntitiesFn rasterize, ActivateImageFn activate) {
    TextRecogState& t = textRecog();
    session.vectorRun.outputLayer = nullptr;
    int configured = 1;
    while (t.activeIcr.empty() || t.orientations.empty() || !t.configured) {
        configured = Cmd_GTCONFIG(current, arg);
        if (configured != 1) break;
    }
    if (configured == 0 && t.activeIcr.empty()) {
        ShowWarningBox(GetPrompt(kPromptTextNoPatternFiles));
        return 0;
    }
    // Settings cancelled before any were made: no pattern file is open, so a conversion
    // would read nothing and say nothing.  The user hears that the command stopped.
    if (configured == 0 && !t.configured && HostHasDialogs()) {
        zcutPrintf(L"\n%s\n", GetPrompt(kPromptFileCommandCancelled));
        return 0;
    }
    ImageRecord* rec = IsmActiveImageRecord(&current, activate);
    if (!rec) return 0;
    if (SelectRasterArea(*rec, 1, &rec->selectionOption, GetPrompt(kPromptConvertSelectKeywords), 1,
                         rasterize) != 1)
        return cancelConversion();

    char* groups[TEXT_AMBIGUOUS_SLOTS];
    for (int i = 0; i < TEXT_AMBIGUOUS_SLOTS; i++) {
        WideToAnsi(t.ambiguous[i], t.ambiguousBytes[i], TEXT_AMBIGUOUS_CHARS);
        groups[i] = t.ambiguousBytes[i];
    }
    aHandleTextConvert convert{};
    convert.char_alignment = rec->textCharAlignment;
    convert.spacesize = rec->textSpaceSize;
    convert.recogthresh = rec->textRecogThreshold;
    convert.ambiguous = groups;
    convert.numAmbiguous = TEXT_AMBIGUOUS_SLOTS;
    convert.callback = textrecog::callbackTextString;
    convert.icrflag = arg;
    convert.delraster = t.deleteRaster;
    convert.maxSpaces = rec->textMaxSpaces;
    convert.minCharSize = pixelSize(rec->textMinCharSize, rec);
    convert.maxCharSize = pixelSize(rec->textMaxCharSize, rec);
    convert.ptrVerifyFunction = PluginTextVerify;
    convert.wordflag = rec->textSkipWordCheck == 0 ? 1 : 0;
    convert.wordlowsim = rec->textWordLowSimilarity;
    convert.wordhighsim = rec->textWordHighSimilarity;
    convert.ptrWordVerifyFunction = PluginWordVerify;
    convert.touchflag = rec->textTouchingChars;

    t.buttonMode = 0;
    PromptText(GetPrompt(kPromptConverting));
    zcutPrintf(L"\n");
    int result = reditCall<REDIT_CONVERT_TEXT>(convert);
    if (result == 0) return 1;
    ReportRasterEditError(result);
    return cancelConversion();
}

int textrecog::callbackTextString(int count, char** strings, double* heights, double* positions,
                                  int orientation, int) {
    RefreshDrawing();
    for (int i = 0; strings && heights && positions && i < count; i++) {
        if (!strings[i] || !strings[i][0]) continue;
        double height = PixelToUcsLength(heights[i]);
        GeoPoint point = {positions[2 * i], positions[2 * i + 1]};
        PixelToUcs(&point);
        wchar_t buffer[256];
        wchar_t* copy = nullptr;
        const wchar_t* text = AnsiToWide(strings[i], buffer, 256);
        if (!text) text = copy = AnsiToWideAlloc(strings[i]);
        if (text)
            EntMakeText(height, &point, static_cast<int16_t>(orientation), text, -1,
                        session().vectorRun.outputLayer);
        memFree(copy);
    }
    return 1;
}

int SaveTextRecognitionFiles(int ask) {
    TextRecogState& t = textRecog();
    bool save = false;
    // Asked only when the trainable patterns changed: an unchanged file is not written (a
    // cancelled review leaves it as it was).
    if (ask && t.trainablePatternsChanged) {
        for (IcrFileEntry& e : t.activeIcr) {
            if (!(e.flags & ICR_ENTRY_TRAINABLE)) continue;
            int32_t yes = 0;
            askSave(e.name, &yes);
            if (yes) {
                e.flags |= ICR_ENTRY_SAVE;
                save = true;
                break;
            }
        }
    }
    if (ask) {
        if (!save && !t.trainingDictName.empty()) {
            int32_t yes = 0;
            if (askSave(t.trainingDictName.c_str(), &yes) && !yes) t.trainingDictName.clear();
        }
    }
    if (save) {
        for (IcrFileEntry& e : t.activeIcr) {
            if (e.flags & ICR_ENTRY_SAVE) {
                char name[TEXT_NAME_CHARS];
                WideToAnsi(e.name, name, sizeof name);
                aHandleICRSave write = {name, e.fileID, 0};
                if (reditCall<REDIT_TEXT_ICR_SAVE>(write)) {
                    ReportRasterEditError(kPromptOutOfMemory);
                } else {
                    e.flags &= ~ICR_ENTRY_SAVE;
                    if (e.flags & ICR_ENTRY_TRAINABLE) t.trainablePatternsChanged = false;
                }
            }
            e.flags |= ICR_ENTRY_CLOSE;
        }
    }
    PurgeActiveIcrList(t);
    if (ask && !t.trainingDictName.empty()) {
        aHandleTextWordSave write = {0};
        if (int result = reditCall<REDIT_TEXT_WORD_SAVE>(write)) ReportRasterEditError(result);
        t.trainingDictName.clear();
    }
    return 1;
}

void InstallTextRecognition() {
    textRecog() = TextRecogState();
}
