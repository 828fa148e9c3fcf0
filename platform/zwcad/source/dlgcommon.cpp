// dlgcommon.cpp - what the host's dialogs share: the live windows behind HWND tokens, the
// records kept for tests, the errors the dialog services refused calls with, and the reader of
// dialog answers from the script.
#include "dlgstate.h"

#include <cwctype>

namespace {

// One instance serves every dialog. The live set does not own its windows: it only says which
// addresses may still be used as a ZwWindow.
struct DialogState {
    std::set<const ZwWindow*> live;
    std::vector<ZwFileDialogRecord> files;
    std::vector<ZwDclDialogRecord> dcl;
    std::vector<ZwResourceDialogRecord> resources;
    std::vector<std::wstring> errors;
    std::wstring throwNext;
    bool throwArmed = false;
    int throwAfter = 0; // dialogs still shown before the throw
};

DialogState& state() {
    static DialogState s;
    return s;
}

} // namespace

// The handle is looked up by address before anything reads through it, so a stale or foreign one
// gives null instead of a read of freed memory.
ZwWindow* zwWindowOf(HWND h) {
    auto* w = static_cast<ZwWindow*>(h);
    return w && state().live.count(w) ? w : nullptr;
}

HWND zwHandleOf(ZwWindow* w) {
    return w;
}

// With a parent, the parent's children vector owns the window. Without one, the caller gets the
// bare pointer and must both forget and delete it.
ZwWindow* zwNewWindow(ZwWindow* parent) {
    auto w = std::make_unique<ZwWindow>();
    w->parent = parent;
    ZwWindow* raw = w.get();
    state().live.insert(raw);
    if (parent) {
        parent->children.push_back(std::move(w));
        return raw;
    }
    return w.release();
}

// Walks the children, so it must run before the window is destroyed. It frees nothing itself.
void zwForgetWindow(ZwWindow* w) {
    if (!w) return;
    for (auto& c : w->children)
        zwForgetWindow(c.get());
    state().live.erase(w);
}

// Looks at direct children only; when two share an id, the one added first is found.
ZwWindow* zwChild(const ZwWindow* dialog, int id) {
    if (!dialog) return nullptr;
    for (auto& c : dialog->children)
        if (c->id == id) return c.get();
    return nullptr;
}

// This is the live list, not a copy: zwClearDialogRecords empties it under anyone still holding
// the reference.
std::vector<ZwFileDialogRecord>& zwFileRecords() {
    return state().files;
}
std::vector<ZwDclDialogRecord>& zwDclRecords() {
    return state().dcl;
}
std::vector<ZwResourceDialogRecord>& zwResourceRecords() {
    return state().resources;
}

const std::vector<ZwFileDialogRecord>& zwFileDialogRecords() {
    return state().files;
}
const std::vector<ZwDclDialogRecord>& zwDclDialogRecords() {
    return state().dcl;
}
const std::vector<ZwResourceDialogRecord>& zwResourceDialogRecords() {
    return state().resources;
}
const std::vector<std::wstring>& zwDialogErrors() {
    return state().errors;
}

void zwClearDialogRecords() {
    DialogState& s = state();
    s.files.clear();
    s.dcl.clear();
    s.resources.clear();
    s.errors.clear();
}

void zwDialogError(const std::wstring& text) {
    state().errors.push_back(text);
    zwStartLine();
    zwOut(L"(" + text + L")\n");
}

// With after = 2, the next two calls of zwTakeDialogThrow return "" and the third returns the
// description. A negative count acts as 0.
void zwThrowInNextDialog(const std::wstring& description, int after) {
    state().throwNext = description;
    state().throwArmed = true;
    state().throwAfter = after > 0 ? after : 0;
}

std::wstring zwTakeDialogThrow() {
    DialogState& s = state();
    if (!s.throwArmed) return L"";
    if (s.throwAfter > 0) {
        s.throwAfter--;
        return L"";
    }
    s.throwArmed = false;
    // An empty result means no throw, so an armed throw with an empty description is returned as
    // one space.
    return s.throwNext.empty() ? L" " : s.throwNext;
}

// Disarming is enough: the old description and count are not read until the next arming overwrites
// them. Live windows stay registered.
void zwResetDialogs() {
    zwResetDcl();
    zwClearDialogRecords();
    state().throwArmed = false;
}

static std::wstring trimmed(const std::wstring& s) {
    size_t a = s.find_first_not_of(L" \t\r"), b = s.find_last_not_of(L" \t\r");
    return a == std::wstring::npos ? L"" : s.substr(a, b - a + 1);
}

// False means no answer was taken and *rest is untouched. True with an empty *rest is possible,
// when the word stands alone.
bool zwTakeDialogAnswer(const std::wstring& word, const std::wstring& prompt, std::wstring* rest) {
    ZwHost* h = zwHostOrNull();
    zwStartLine();
    zwOut(prompt);
    ZwToken t;
    if (!h || !zwNextToken(t)) {
        zwOut(L"\n");
        return false;
    }
    std::wstring line = trimmed(zwTokenText(t));
    std::wstring answer;
    bool ours = false;
    if (t.kind == ZwToken::kCancel) {
        // The word must end at a space or the line's end, so with the word "open", "Open a.dxf"
        // gives "a.dxf" but "opened" does not match.
        answer = L"cancel", ours = true;
    } else if (line.size() >= word.size() && zwIEquals(line.substr(0, word.size()), word) &&
               (line.size() == word.size() || std::iswspace(line[word.size()]))) {
        answer = trimmed(line.substr(word.size())), ours = true;
    } else if (t.fromTerminal) {
        // A line from the terminal counts as the answer even without the leading word.
        answer = line, ours = true;
    }
    if (!ours) {
        // The token was meant for another reader, so it goes back to be read next.
        zwPushFront(t);
        zwOut(L"\n");
        return false;
    }
    zwEcho(t, answer + L"\n");
    // Recorded with the word in front even if it was not typed, the form the match above accepts.
    zwRecordAnswer(word + L" " + answer);
    if (rest) *rest = answer;
    return true;
}

// Splits at white space outside quotes; a doubled quote inside quotes is one quote character. The
// text a "b ""c""" gives two words: a, and b "c". An unclosed quote runs to the end of the text.
std::vector<std::wstring> zwAnswerWords(const std::wstring& text) {
    std::vector<std::wstring> out;
    std::wstring cur;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        wchar_t c = text[i];
        if (quoted) {
            if (c == L'"' && i + 1 < text.size() && text[i + 1] == L'"') {
                cur += L'"';
                i++;
            } else if (c == L'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == L'"') {
            // Marking the word as begun here lets "" yield an empty word instead of nothing.
            quoted = inWord = true;
        } else if (std::iswspace(c)) {
            if (inWord) out.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(cur);
    return out;
}

ZwControlView zwControlView(const ZwWindow* w) {
    // Indexed by the value of ZwControlKind, so the names must keep the enum's order and cover all
    // of it.
    static const wchar_t* const kNames[] = {L"button", L"button",   L"check",    L"radio",
                                            L"edit",   L"static",   L"group",    L"frame",
                                            L"list",   L"combo",    L"dropdown", L"dropdownlist",
                                            L"slider", L"listview", L"ownerdraw"};
    ZwControlView v;
    v.id = w->id;
    v.kind = kNames[static_cast<int>(w->control)];
    v.text = w->text;
    v.visible = w->visible;
    v.enabled = w->enabled;
    v.check = w->check;
    // List views keep their selection in mark and sliders their position in pos; other kinds use
    // sel, which starts at -1.
    v.selection = w->control == ZwControlKind::ListView ? w->mark
                  : w->control == ZwControlKind::Slider ? w->pos
                                                        : w->sel;
    v.items = w->items;
    v.rows = w->rows;
    v.font = w->fontFace;
    v.fontHeight = w->fontHeight;
    v.fontWeight = w->fontWeight;
    return v;
}
