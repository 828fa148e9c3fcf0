/*
 * lifecycle.cpp - the frame's part of the plug-in's life cycle.
 *
 *   LoadPromptTables, ReadPluginConfiguration, IsDialogMode, SetProgressMeterPos,
 *   TurnOffProxyNotice, ReadHostMajorVersion
 *
 * A prompt table that fails to load, or lacks texts the frame reads, is reported here; the
 * top layer keeps the plug-in in the failed state for the rest of its life.
 */
#include "frame/lifecycle.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"

#include <cstdio>
#include <cwchar>

namespace {

// The frame reads main texts up to 1238 and dialog texts up to 19: a table with fewer
// records lacks texts it needs (command names, keywords) and is not the plug-in's.
const int kMainTextsNeeded = 1239;
const int kDialogTextsNeeded = 20;

// Finds, opens and reads one prompt table; null after printing why it failed.  The main
// table's keyword and command names are filled before the file is closed.
PromptTable* loadTable(FrameState& f, const char* fileName, bool main, int needed) {
    char path[1024];
    if (zel_FindFile(fileName, path) != RTNORM) {
        zcutPrintf(L"zel_FindFile() cannot find %S.\n", fileName);
        return nullptr;
    }
    FILE* file = fopen(path, "r");
    if (!file) {
        zcutPrintf(L"ERROR: Unable to open prompts file %S.\n", fileName);
        fflush(stdout);
        return nullptr;
    }
    PromptTable* table = LoadPromptTable(file);
    if (!table) {
        printf("ERROR: %s: Initialization of prompt table failed.\n", fileName);
        zcutPrintf(L"ERROR: %S: Initialization of prompt table failed.\n", fileName);
        fflush(stdout);
        fclose(file);
        return nullptr;
    }
    if (table->count < needed) {
        zcutPrintf(L"ERROR: %S: the prompt table has %d texts; the plug-in needs %d.\n", fileName,
                   table->count, needed);
        FreePromptTable(table);
        fclose(file);
        return nullptr;
    }
    if (main) {
        FreePromptTable(f.promptTable);
        f.promptTable = table;
        SetKeywordNames();
        SetCommandNames();
    }
    fclose(file);
    return table;
}

} // namespace

int LoadPromptTables() {
    FrameState& f = frame();
    PromptTable* dialogs = loadTable(f, "kovadlg.pmt", false, kDialogTextsNeeded);
    if (!dialogs) return 0;
    FreePromptTable(f.dlgPromptTable);
    f.dlgPromptTable = dialogs;
    if (!loadTable(f, "kova.pmt", true, kMainTextsNeeded)) return 0;
    ClearExtensionList(&f.imageTemplate);
    ReadPluginConfiguration(&f.imageTemplate);
    return 1;
}

int ReadPluginConfiguration(ImageRecord* record) {
    const PromptKeywordTables& k = frame().keywords;
    return ReadConfigurationFile(record, k.colors, g_kwSaveExtensions, g_kwReadFormats,
                                 k.configKeys, k.unusedChoice, g_kwSheetSizes, k.outputChoice1,
                                 k.outputChoice2, g_kwOutputFormats, k.yesNo, g_kwRotations);
}

int IsDialogMode() {
    const int32_t switches = RefreshDialogSwitches();
    return HostHasDialogs() && (switches & 1) ? 1 : 0;
}

bool HostHasDialogs() {
    return frame().hostMajorVersion > 11;
}

int SetProgressMeterPos(int position) {
    return zcedSetStatusBarProgressMeterPos(position);
}

void TurnOffProxyNotice() {
    resbuf rb = {};
    zcedGetVar(GetPrompt(kPromptProxyNoticeVar), &rb);
    rb.restype = RTSHORT;
    rb.resval.rint = 0;
    zcedSetVar(GetPrompt(kPromptProxyNoticeVar), &rb);
}

void ReadHostMajorVersion() {
    resbuf rb = {};
    if (zcedGetVar(GetPrompt(kPromptVersionVar), &rb) != RTNORM) return;
    if (rb.restype == RTSTR && rb.resval.rstring) {
        wchar_t digits[3] = {0, 0, 0};
        wcsncpy(digits, rb.resval.rstring, 2);
        frame().hostMajorVersion = (int32_t)wcstol(digits, nullptr, 10);
        delete[] rb.resval.rstring;
    }
}
