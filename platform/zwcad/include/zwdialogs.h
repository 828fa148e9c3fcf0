// zwdialogs.h - what the host's dialogs leave for tests to look at (one record per dialog
// shown: what it showed, how it was answered, what it answered), the errors the dialog
// services refused calls with, the dialog files loaded, and the answer reader that the
// stand-in libraries beside the host (the maker's dialogs) share with it.
//
// The records live as long as the HostSession and are cleared with it.
#pragma once

#include "zwafx.h"
#include "zdsdlg.h"

#include <map>
#include <string>
#include <vector>

// A dialog's in-memory picture: COLORREF pixels, rows top first.
struct ZwCanvas {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                            static_cast<size_t>(x)]
                   : 0xFFFFFFFFu;
    }
};
// A text drawn into it (dialog client coordinates).
struct ZwCanvasText {
    int x = 0, y = 0;
    std::wstring text;
    COLORREF color = 0;
    std::wstring font;
};

struct ZwFileDialogRecord {
    bool save = false;
    std::wstring title;
    HWND owner = nullptr;
    DWORD flags = 0;
    std::wstring defaultExtension, folder, initialName;
    std::vector<std::pair<std::wstring, std::wstring>> types; // description, patterns
    int firstType = 0, type = 0;                              // from 1
    bool hook = false;
    std::vector<std::wstring> nameField;     // the name field's texts as they changed
    std::vector<std::wstring> notifications; // "init", "typechange N", "fileok"
    std::wstring path;                       // the file accepted
    bool accepted = false, answered = false;
    DWORD error = 0;
};

// An image tile: colour numbers, rows top first.
struct ZwTilePicture {
    int width = 0, height = 0;
    std::vector<int> pixels;
    int at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                            static_cast<size_t>(x)]
                   : -1000;
    }
};

struct ZwDclDialogRecord {
    std::wstring file, name;
    int status = 0;
    bool answered = false;
    int x = 0, y = 0;
    std::map<std::wstring, std::wstring> values; // every keyed tile's value at the end
    std::map<std::wstring, bool> enabled;        // its own mode (containers not looked at)
    std::map<std::wstring, std::vector<std::wstring>> lists;
    std::map<std::wstring, ZwTilePicture> images;
    std::wstring focus;
};

struct ZwControlView {
    int id = 0;
    std::wstring kind, text;
    bool visible = true, enabled = true;
    int check = 0, selection = -1;
    std::vector<std::wstring> items;
    std::vector<std::vector<std::wstring>> rows; // a list control's rows, column by column
    std::wstring font;
    int fontHeight = 0, fontWeight = 0;
};

struct ZwResourceDialogRecord {
    UINT templateId = 0;
    std::wstring caption;
    INT_PTR result = 0;
    bool answered = false;
    ZwCanvas canvas;
    std::vector<ZwCanvasText> texts;
    std::vector<ZwControlView> controls; // at the end
    int focus = 0;                       // the control with the focus at the end (0 none)
    const ZwControlView* control(int id) const {
        for (const ZwControlView& c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }
};

const std::vector<ZwFileDialogRecord>& zwFileDialogRecords();
const std::vector<ZwDclDialogRecord>& zwDclDialogRecords();
const std::vector<ZwResourceDialogRecord>& zwResourceDialogRecords();
// The calls the dialog services refused, oldest first ("zds_set_tile: dialog \"x\" has no
// tile \"k\"", ...).
const std::vector<std::wstring>& zwDialogErrors();
void zwClearDialogRecords();

// A loaded dialog file: its dialogs in file order, the keys of one dialog in file order, the
// tile type of a key ("" when none); empty for an unknown id or dialog.
std::vector<std::wstring> zwDclDialogNames(int dclId);
std::vector<std::wstring> zwDclTileKeys(int dclId, const std::wstring& dialog);
std::wstring zwDclTileType(int dclId, const std::wstring& dialog, const std::wstring& key);
// Why the last zds_load_dialog failed ("" after a success).
std::wstring zwDclLoadError();

// The next CDialog::DoModal or CFileDialog::DoModal throws a CException* with the description,
// as one that cannot be made does; with `after`, the one after that many others were shown.
void zwThrowInNextDialog(const std::wstring& description, int after = 0);

// Takes the answer of a dialog that waits: the next script line when it begins with word (the
// rest of it in *rest, the line echoed after prompt). A line typed at the terminal may leave
// the word out; ^C there answers "cancel". Any other line is left for what comes next, and
// false answered, as when the answers have run out.
bool zwTakeDialogAnswer(const std::wstring& word, const std::wstring& prompt, std::wstring* rest);
// Splits an answer into words; "a b" in double quotes is one word ("" inside is a quote).
std::vector<std::wstring> zwAnswerWords(const std::wstring& text);

// The session's dialogs end (HostSession's destructor calls it).
void zwResetDialogs();
