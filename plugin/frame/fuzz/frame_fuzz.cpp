/*
 * frame_fuzz.cpp - fuzz targets of the plug-in frame's readers of outside files.
 */
#include "frame_fuzz.h"

#include "frame/commands.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "testsupport/fuzzfile.h"
#include "zwhost_session.h"
#include "frame/framestate.h"

#include <cmath>
#include <cwchar>
#include <memory>
#include <string>

namespace {

// Puts arbitrary bytes into a file, lets one of the frame's readers parse them and checks what the
// reader leaves behind. The configuration target needs the prompt tables, a host session and a
// current record in place before its read; the prompt target works on a table of its own. A prompt
// file that the reader refuses passes, whereas a configuration read must answer 1.
constexpr size_t kPromptBytes = 1024; // longest text of a table

PromptTable* tableOf(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return nullptr;
    PromptTable* t = LoadPromptTable(f);
    fclose(f);
    return t;
}

// The built prompt tables and keyword names, as start-up leaves them, unless the plug-in
// state holds tables already; false when the support files are missing.
bool tablesLoaded() {
    if (frame().promptTable && frame().dlgPromptTable) return true;
    FreePromptTable(frame().promptTable);
    FreePromptTable(frame().dlgPromptTable);
    frame().dlgPromptTable = tableOf(ZELRAST_SUPPORT_DIR "/kovadlg.pmt");
    frame().promptTable = tableOf(ZELRAST_SUPPORT_DIR "/kova.pmt");
    if (!frame().promptTable || !frame().dlgPromptTable) return false;
    // Keyword names point into the main prompt table, so they are filled only after it has been
    // replaced.
    SetKeywordNames();
    SetCommandNames();
    return true;
}

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

int frameFuzzConfig(const uint8_t* data, size_t size) {
    if (!tablesLoaded()) return 1;
    HostSession::Options options;
    options.supportPath = std::wstring(fuzzFolder().begin(), fuzzFolder().end());
    HostSession host(options); // its support path holds the input
    FuzzFile in(data, size, "zelrast.cfg");
    // Zeroed so the extension list starts null, because setting the defaults frees the list
    // already there.
    ImageRecord record{};
    ImageRecord* saved = frame().curImage;
    frame().curImage = &record; // the reader works on the current record, as at start-up
    int read = ReadConfigurationFile(&record, frame().keywords.colors, g_kwSaveExtensions,
                                     g_kwReadFormats, frame().keywords.configKeys,
                                     frame().keywords.unusedChoice, g_kwSheetSizes,
                                     frame().keywords.outputChoice1, frame().keywords.outputChoice2,
                                     g_kwOutputFormats, frame().keywords.yesNo, g_kwRotations);
    // The record lives on this stack frame, so the shared pointer must leave it before the return.
    frame().curImage = saved;
    int failed =
        read != 1 || !finite({record.sheetWidth, record.sheetHeight, record.outputOffsetX,
                              record.outputOffsetY, record.rasterizeWidth, record.configuredScale,
                              record.rubWidth, record.textMinCharSize, record.textMaxCharSize,
                              record.textSpaceSize, record.pixelLimit});
    for (const PenWidthEntry& pen : record.penTable)
        failed |= !std::isfinite(pen.width);
    // The read allocated this list for the record, and nothing else frees it.
    FreeExtensionList(&record);
    return failed;
}

int frameFuzzPrompts(const uint8_t* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    // Switching a stream from writing to reading needs a reposition, and the reader must start at
    // the first byte.
    rewind(f);
    PromptTable* table = LoadPromptTable(f);
    fclose(f);
    if (!table) return 0;
    // The count is tested first, so a negative one never indexes the list.
    int failed = table->count < 0 || table->items[table->count] != nullptr;
    // Runs one number past each end: with a count of 3 it asks for -1 to 3, and even -1 and 3 must
    // give a text.
    for (int i = -1; !failed && i <= table->count; i++) {
        const wchar_t* text = GetPromptText(table, i);
        failed = !text || wcslen(text) > kPromptBytes;
    }
    FreePromptTable(table);
    return failed;
}
