/*
 * texttrain.cpp - the training review: the command GTRAIN and its options dialog.
 *
 *   Cmd_GTRAIN, RunTextTrainDialog
 *
 * The options dialog ("textTrain") restricts the review to the listed labels and orientations
 * when its toggles are on; each list is edited in a dialog of its own ("TextTrainChars",
 * "TextTrainOrient") that changes the kept list at once.  The three dialogs open where they
 * were last closed with OK.  GTRAIN hands the chosen lists to REDIT_TRAIN_TEXT with the
 * character verify callback in training mode; the engine changes the open pattern set, which
 * reaches the file at the next save.
 */
#include "textinternal.h"

#include "frame/lifecycle.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "interact/cadservices.h"
#include "redit.h"
#include "reditclient.h"
#include "zcdb.h"
#include "zdsdlg.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// One list editor and the names it goes by.
struct ListEditor {
    TrainDialog which;
    const wchar_t* dialog;
    const wchar_t* failName; // as the failure text names it
    const wchar_t* edit;
    const wchar_t* add;
    const wchar_t* remove;
    const wchar_t* removeAll;
    const wchar_t* list;
    int32_t capacity;
    bool numeric; // orientation texts are rewritten as numbers
};

const ListEditor kCharEditor = {TRAIN_DIALOG_CHARS,     L"TextTrainChars",
                                L"textTrainChar",       L"editSearchChar",
                                L"buttonAddChar",       L"buttonDeleteChar",
                                L"buttonDeleteAllChar", L"listChars",
                                TRAIN_CHAR_SLOTS,       false};
const ListEditor kOrientEditor = {TRAIN_DIALOG_ORIENTS,     L"TextTrainOrient",
                                  L"textTrainOrient",       L"editSearchOrient",
                                  L"buttonAddOrient",       L"buttonDeleteOrient",
                                  L"buttonDeleteAllOrient", L"listOrient",
                                  TRAIN_ORIENT_SLOTS,       true};

TextTrainOptions& options() {
    return textRecog().train;
}

wchar_t (*entriesOf(const ListEditor& e))[TRAIN_ENTRY_CHARS + 1] {
    return e.numeric ? options().orients : options().chars;
}

int32_t& countOf(const ListEditor& e) {
    return e.numeric ? options().numOrients : options().numChars;
}

// Dialog prompt 1 and the name in double quotes to zcdbFail.
void reportMissing(const wchar_t* name) {
    std::wstring text = GetDlgPrompt(1);
    text += L'"';
    text += name;
    text += L"\"\n";
    zcdbFail(text.c_str());
}

// What the actions of one run of the options dialog share.
struct TrainRun {
    int dclId;
    const ListEditor* editor; // of the list editor that is open
};

zds_hdlg openAt(const TrainRun& run, const wchar_t* name, const wchar_t* failName,
                TrainDialog which) {
    zds_hdlg dialog = nullptr;
    if (zds_new_positioned_dialog(name, run.dclId, NULLCB, options().x[which], options().y[which],
                                  &dialog) == RTNORM &&
        dialog)
        return dialog;
    reportMissing(failName);
    return nullptr;
}

// The dialog done with 1, its place remembered.
void closeOk(zds_hdlg dialog, TrainDialog which) {
    int x = -1, y = -1;
    if (zds_done_positioned_dialog(dialog, DLGOK, &x, &y) == RTNORM) {
        options().x[which] = x;
        options().y[which] = y;
    }
}

// Every non-empty entry up to the count, as a new list.
void fillList(zds_hdlg dialog, const wchar_t* key, const wchar_t (*entries)[TRAIN_ENTRY_CHARS + 1],
              int32_t count) {
    zds_start_list(dialog, key, LIST_NEW, 0);
    for (int32_t i = 0; i < count; i++)
        if (entries[i][0]) zds_add_list(entries[i]);
    zds_end_list();
}

void modeDeleteButtons(zds_hdlg dialog, const ListEditor& e, short mode) {
    zds_mode_tile(dialog, e.remove, mode);
    zds_mode_tile(dialog, e.removeAll, mode);
}

// The edit box's text added at the end of the list (the add button and the edit box).
void onAdd(zds_callback_packet* packet) {
    const ListEditor& e = *static_cast<TrainRun*>(packet->client_data)->editor;
    zds_hdlg dialog = packet->dialog;
    wchar_t text[TRAIN_EDIT_CHARS + 1] = {};
    if (zds_get_tile(dialog, e.edit, text, TRAIN_EDIT_CHARS + 1) != RTNORM || !text[0]) return;
    zds_set_tile(dialog, e.edit, L"");
    wchar_t entry[TRAIN_EDIT_CHARS + 1] = {};
    if (e.numeric) {
        // Orientations are kept as numbers; a text that is no finite number is no orientation.
        double value = std::wcstod(text, nullptr);
        if (!std::isfinite(value)) return;
        std::swprintf(entry, TRAIN_EDIT_CHARS + 1, L"%3.2f", value);
    } else {
        std::wcsncpy(entry, text, TRAIN_EDIT_CHARS);
    }
    entry[TRAIN_ENTRY_CHARS] = 0;
    auto* entries = entriesOf(e);
    int32_t& count = countOf(e);
    bool held = false;
    for (int32_t i = 0; i < count && !held; i++)
        held = std::wcsncmp(entries[i], entry, TRAIN_ENTRY_CHARS) == 0;
    if (count < e.capacity && !held) {
        std::wcscpy(entries[count], entry);
        count++;
    }
    modeDeleteButtons(dialog, e, MODE_ENABLE);
    fillList(dialog, e.list, entries, count);
    zds_mode_tile(dialog, e.edit, MODE_SETFOCUS);
}

void onDelete(zds_callback_packet* packet) {
    const ListEditor& e = *static_cast<TrainRun*>(packet->client_data)->editor;
    zds_hdlg dialog = packet->dialog;
    wchar_t selected[16] = {};
    if (zds_get_tile(dialog, e.list, selected, 16) != RTNORM || !selected[0]) return;
    wchar_t* end = nullptr;
    long index = std::wcstol(selected, &end, 10);
    auto* entries = entriesOf(e);
    int32_t& count = countOf(e);
    zds_set_tile(dialog, e.edit, L"");
    if (end != selected && index >= 0 && index < count) {
        for (int32_t i = int32_t(index); i + 1 < count; i++)
            std::wcscpy(entries[i], entries[i + 1]);
        count--;
        entries[count][0] = 0;
    }
    if (count == 0) modeDeleteButtons(dialog, e, MODE_DISABLE);
    fillList(dialog, e.list, entries, count);
    zds_mode_tile(dialog, e.edit, MODE_SETFOCUS);
}

void onDeleteAll(zds_callback_packet* packet) {
    const ListEditor& e = *static_cast<TrainRun*>(packet->client_data)->editor;
    zds_hdlg dialog = packet->dialog;
    auto* entries = entriesOf(e);
    for (int32_t i = 0; i < e.capacity; i++)
        entries[i][0] = 0;
    countOf(e) = 0;
    modeDeleteButtons(dialog, e, MODE_DISABLE);
    fillList(dialog, e.list, entries, 0);
    zds_mode_tile(dialog, e.edit, MODE_SETFOCUS);
}

void onEditorOk(zds_callback_packet* packet) {
    closeOk(packet->dialog, static_cast<TrainRun*>(packet->client_data)->editor->which);
}

// One list editor; it edits the kept list itself, so its status is not looked at.
void runEditor(TrainRun& run, const ListEditor& e) {
    zds_hdlg dialog = openAt(run, e.dialog, e.failName, e.which);
    if (!dialog) return;
    const ListEditor* outer = run.editor;
    run.editor = &e;
    fillList(dialog, e.list, entriesOf(e), countOf(e));
    if (countOf(e) == 0) modeDeleteButtons(dialog, e, MODE_DISABLE);
    const std::pair<const wchar_t*, CLIENTFUNC> actions[] = {{L"accept", onEditorOk},
                                                             {e.add, onAdd},
                                                             {e.edit, onAdd},
                                                             {e.remove, onDelete},
                                                             {e.removeAll, onDeleteAll}};
    for (const auto& [key, action] : actions) {
        zds_action_tile(dialog, key, action);
        zds_client_data_tile(dialog, key, &run);
    }
    int status = 0;
    zds_start_dialog(dialog, &status);
    run.editor = outer;
}

// The options dialog's modes: each list and its edit button follow their toggle.
void modeLists(zds_hdlg dialog) {
    const short chars = options().onlyChars ? MODE_ENABLE : MODE_DISABLE;
    const short orients = options().onlyOrient ? MODE_ENABLE : MODE_DISABLE;
    zds_mode_tile(dialog, L"buttonEditCharList", chars);
    zds_mode_tile(dialog, L"listSearchChars", chars);
    zds_mode_tile(dialog, L"buttonEditOrientList", orients);
    zds_mode_tile(dialog, L"listSearchOrient", orients);
}

void onOptionsOk(zds_callback_packet* packet) {
    closeOk(packet->dialog, TRAIN_DIALOG_OPTIONS);
}

void onEditChars(zds_callback_packet* packet) {
    runEditor(*static_cast<TrainRun*>(packet->client_data), kCharEditor);
    fillList(packet->dialog, L"listSearchChars", options().chars, options().numChars);
}

void onEditOrients(zds_callback_packet* packet) {
    runEditor(*static_cast<TrainRun*>(packet->client_data), kOrientEditor);
    fillList(packet->dialog, L"listSearchOrient", options().orients, options().numOrients);
}

void onToggleChars(zds_callback_packet* packet) {
    options().onlyChars = packet->value && std::wcscmp(packet->value, L"1") == 0 ? 1 : 0;
    modeLists(packet->dialog);
}

void onToggleOrient(zds_callback_packet* packet) {
    options().onlyOrient = packet->value && std::wcscmp(packet->value, L"1") == 0 ? 1 : 0;
    modeLists(packet->dialog);
}

// An orientation text as whole degrees: beyond a full turn either way the remainder of 360,
// and a negative angle as its positive equal (-90 is 270).  A text that is no finite number
// reads as 0.
int16_t orientationOf(const wchar_t* text) {
    double value = std::wcstod(text, nullptr);
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0) value = 0;
    int32_t v = int32_t(value);
    if (v >= 360 || v <= -360) v %= 360;
    if (v < 0) v += 360;
    return int16_t(v);
}

} // namespace

int RunTextTrainDialog(int dclId, int* ok, int* numOrients, short** orients, int* numChars,
                       wchar_t*** chars) {
    *ok = 0;
    *numOrients = 0;
    *orients = nullptr;
    *numChars = 0;
    *chars = nullptr;
    TextTrainOptions& o = options();
    for (int16_t& v : o.orientValues)
        v = 0;

    TrainRun run = {dclId, nullptr};
    zds_hdlg dialog = openAt(run, L"textTrain", L"textTrain", TRAIN_DIALOG_OPTIONS);
    if (!dialog) return 0;
    const std::pair<const wchar_t*, CLIENTFUNC> actions[] = {
        {L"accept", onOptionsOk},
        {L"buttonEditCharList", onEditChars},
        {L"buttonEditOrientList", onEditOrients},
        {L"toggleCharacters", onToggleChars},
        {L"toggleOrient", onToggleOrient}};
    for (const auto& [key, action] : actions) {
        zds_action_tile(dialog, key, action);
        zds_client_data_tile(dialog, key, &run);
    }
    zds_set_tile(dialog, L"toggleCharacters", o.onlyChars ? L"1" : L"0");
    zds_set_tile(dialog, L"toggleOrient", o.onlyOrient ? L"1" : L"0");
    fillList(dialog, L"listSearchChars", o.chars, o.numChars);
    fillList(dialog, L"listSearchOrient", o.orients, o.numOrients);
    modeLists(dialog);
    int status = 0;
    if (zds_start_dialog(dialog, &status) != RTNORM || status != DLGOK) return 0;

    if (o.onlyChars && o.numChars > 0) {
        for (int32_t i = 0; i < TRAIN_CHAR_SLOTS; i++)
            o.charList[i] = o.chars[i];
        *chars = o.charList;
        *numChars = o.numChars;
    }
    if (o.onlyOrient && o.numOrients > 0) {
        int32_t n = 0;
        for (; n < o.numOrients && o.orients[n][0]; n++)
            o.orientValues[n] = orientationOf(o.orients[n]);
        *orients = o.orientValues;
        *numOrients = n;
    }
    *ok = 1;
    return 1;
}

int Cmd_GTRAIN(int32_t) {
    TextRecogState& t = textRecog();
    bool trainable = false;
    for (const IcrFileEntry& e : t.activeIcr)
        trainable = trainable || (e.flags & ICR_ENTRY_TRAINABLE);
    if (t.activeIcr.empty() || t.orientations.empty() || !trainable) {
        ShowWarningBox(GetPrompt(kPromptTextNoTrainableFile));
        return 0;
    }
    if (!HostHasDialogs()) return 0;
    int ok = 0, numOrients = 0, numChars = 0;
    short* orients = nullptr;
    wchar_t** chars = nullptr;
    if (RunTextTrainDialog(GetDclFileId(), &ok, &numOrients, &orients, &numChars, &chars) != 1 ||
        !ok)
        return 0;

    // The labels as the engine compares them: 8-bit copies, every one or none.
    std::vector<std::string> copies;
    std::vector<char*> labels;
    for (int i = 0; i < numChars; i++) {
        char bytes[4 * TRAIN_ENTRY_CHARS + 1] = "";
        if (!WideToAnsi(chars[i], bytes, sizeof bytes) || (chars[i][0] && !bytes[0])) {
            ReportConversionError(chars[i]);
            return 0;
        }
        copies.emplace_back(bytes);
    }
    for (std::string& c : copies)
        labels.push_back(c.data());

    aHandleTextTrain review = {numOrients, orients, numChars,
                               labels.empty() ? nullptr : labels.data(), PluginTextVerify};
    t.buttonMode = 1;
    if (int result = reditCall<REDIT_TRAIN_TEXT>(review)) {
        ReportRasterEditError(result);
        return 0;
    }
    return 1;
}
