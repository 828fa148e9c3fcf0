// commdlg.cpp - the common file dialog (GetOpenFileNameW, GetSaveFileNameW) answered from the
// script, and the window calls a hook makes on it (see zwcommdlg.h).
#include "dlgstate.h"

#include <cwchar>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set to 0 at the start of a run and changed only by a failure. A cancel also returns FALSE but
// leaves 0 here, which is how a caller tells the two apart.
DWORD g_lastError = 0;

// The path helpers below split on forward slashes only, so text from the caller or the script has
// to pass through here first.
std::wstring slashes(std::wstring s) {
    for (wchar_t& c : s)
        if (c == L'\\') c = L'/';
    return s;
}

bool isDir(const std::wstring& p) {
    struct stat st;
    return !p.empty() && stat(zwHostBytes(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::wstring& p) {
    struct stat st;
    return stat(zwHostBytes(p).c_str(), &st) == 0;
}

std::wstring currentFolder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? zwHostText(buf) : L".";
}

// "/x/a.dwg" gives "/x", "/a.dwg" gives "/" and not an empty text, and a bare "a.dwg" gives "".
std::wstring folderOf(const std::wstring& path) {
    size_t s = path.find_last_of(L'/');
    if (s == std::wstring::npos) return L"";
    return s == 0 ? L"/" : path.substr(0, s);
}

// An absolute name replaces the folder, so a full path typed by the user works from wherever the
// dialog stands.
std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || (!name.empty() && name[0] == L'/')) return name;
    return folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

// The types of a filter in the double-null form.
std::vector<std::pair<std::wstring, std::wstring>> parseFilter(const wchar_t* f) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (!f) return out;
    // Takes a description and its pattern per turn; an empty description is the second null that
    // closes the list. "DWG", null, "*.dwg", null, null gives one pair.
    while (*f) {
        std::wstring desc = f;
        f += desc.size() + 1;
        std::wstring pat = f;
        out.push_back({desc, pat});
        if (pat.empty()) break; // the description was the last text: f is at the end mark
        f += pat.size() + 1;
    }
    return out;
}

// The extension of the last component, without the dot ("" when none).
std::wstring extensionOf(const std::wstring& path) {
    size_t s = path.find_last_of(L'/');
    size_t d = path.find_last_of(L'.');
    // A dot before the last slash belongs to a folder name, so "/a.b/plan" has no extension.
    if (d == std::wstring::npos || (s != std::wstring::npos && d < s)) return L"";
    return path.substr(d + 1);
}

// One run of the dialog. run sets up the windows and loops over the scripted answers; a name goes
// into the edit field, notify lets the hook change it, accept checks it, and hand writes it to the
// caller's structure. The field is the single source of the name between these steps. Both window
// pointers are good only while run is executing, because run owns the frame.
struct FileDialog {
    OPENFILENAMEW* ofn;
    bool save;
    ZwFileDialogRecord rec;
    ZwWindow* frame = nullptr; // the dialog (holds the name field)
    ZwWindow* child = nullptr; // the hook's window

    // The other methods use the result without a test, so run has to create the edit control
    // before it calls them.
    ZwWindow* field() const { return zwChild(frame, edt1); }

    // The name field's text into lpstrFile, as far as it fits.
    void syncBuffer() {
        std::wstring t = field()->text;
        // runFileDialog has refused an nMaxFile of 0, so the subtraction cannot wrap around.
        size_t n = std::min<size_t>(t.size(), ofn->nMaxFile - 1);
        wmemcpy(ofn->lpstrFile, t.data(), n);
        ofn->lpstrFile[n] = 0;
    }

    // The record gets the notification even when there is no hook to call. For a hook, the
    // caller's buffer is refreshed first so that it sees the current name, and a name it changes
    // in the field is shown afterwards.
    void notify(UINT code, const wchar_t* what) {
        rec.notifications.push_back(what);
        if (!child) return;
        syncBuffer();
        OFNOTIFYW n = {};
        n.hdr.hwndFrom = zwHandleOf(frame);
        n.hdr.code = code;
        n.lpOFN = ofn;
        n.pszFile = ofn->lpstrFile;
        std::wstring before = field()->text;
        ofn->lpfnHook(zwHandleOf(child), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        if (field()->text != before) shownName();
    }

    // Skips only an immediate repeat: the names A, B, A leave three entries, while A, A leaves
    // one.
    void shownName() {
        if (!rec.nameField.empty() && rec.nameField.back() == field()->text) return;
        rec.nameField.push_back(field()->text);
        zwOut(L"  name: " + field()->text + L"\n");
    }

    void show() {
        zwStartLine();
        zwOut(L"[" + rec.title + L"] folder " + rec.folder + L"\n");
        for (size_t i = 0; i < rec.types.size(); i++)
            zwOut(L"  type " + std::to_wstring(i + 1) + L": " + rec.types[i].first + L" (" +
                  rec.types[i].second + L")" + (static_cast<int>(i + 1) == rec.type ? L" <" : L"") +
                  L"\n");
        if (!(ofn->Flags & OFN_HIDEREADONLY)) zwOut(L"  [ ] open as read-only\n");
        shownName();
    }

    // Refuses the name with a message box and asks again.
    void refuse(const std::wstring& text) {
        MessageBoxW(zwHandleOf(frame), text.c_str(), rec.title.c_str(), MB_OK | MB_ICONWARNING);
    }

    // The name the user accepted, with folder and default extension; "" to ask again.
    std::wstring accept() {
        std::wstring typed = slashes(field()->text);
        size_t a = typed.find_first_not_of(L" "), b = typed.find_last_not_of(L" ");
        typed = a == std::wstring::npos ? L"" : typed.substr(a, b - a + 1);
        if (typed.empty()) return L"";
        // Built on the dialog's present folder, which an earlier answer may have changed.
        std::wstring path = join(rec.folder, typed);
        // Comes before the default extension is added; otherwise the folder "parts" would be
        // looked for as "parts.dwg". The window's copy of the folder changes with the record's
        // because CDM_GETFILEPATH answers from it.
        if (isDir(path)) { // a folder: the dialog opens it
            rec.folder = frame->folder = path;
            field()->text.clear();
            zwOut(L"  folder: " + path + L"\n");
            shownName();
            return L"";
        }
        // With the default "dwg", "plan" becomes "plan.dwg", while "plan.v2" already has an
        // extension and stays. A final dot keeps the name without one.
        if (extensionOf(path).empty() && ofn->lpstrDefExt && *ofn->lpstrDefExt &&
            path.back() != L'.')
            path += L"." + std::wstring(ofn->lpstrDefExt);
        std::wstring folder = folderOf(path);
        // Requiring the file implies requiring its folder, so either flag leads to this test and a
        // missing folder is reported ahead of a missing file.
        if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !isDir(folder)) {
            refuse(path + L"\nPath does not exist.\nCheck the path and try again.");
            return L"";
        }
        if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists(path)) {
            refuse(path + L"\nFile not found.\nCheck the file name and try again.");
            return L"";
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists(path)) {
            std::wstring text = path + L" already exists.\nDo you want to replace it?";
            // No is the default button, and any answer but Yes goes back to asking for a name.
            if (MessageBoxW(zwHandleOf(frame), text.c_str(), rec.title.c_str(),
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                return L"";
        }
        return path;
    }

    // Hands the path back through the record; false when it does not fit.
    bool hand(const std::wstring& path) {
        // The extra one is the closing null: a buffer of 10 holds a path of 9 characters.
        if (path.size() + 1 > ofn->nMaxFile) {
            g_lastError = FNERR_BUFFERTOOSMALL;
            // The first character of the buffer carries the size needed, null included, so that
            // the caller can allocate and call again. It is a number here, not text.
            ofn->lpstrFile[0] = static_cast<wchar_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
            zwOut(L"  (the name does not fit the caller's " + std::to_wstring(ofn->nMaxFile) +
                  L" characters)\n");
            return false;
        }
        wmemcpy(ofn->lpstrFile, path.data(), path.size());
        ofn->lpstrFile[path.size()] = 0;
        size_t slash = path.find_last_of(L'/');
        size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
        std::wstring ext = extensionOf(path);
        ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
        // For "/x/plan.dwg", 11 characters long, the file offset is 3 and the extension offset is
        // 11 - 3 = 8, the "d". Without an extension the offset is the path's length, which is the
        // closing null.
        ofn->nFileExtension = static_cast<WORD>(
            std::min<size_t>(ext.empty() ? path.size() : path.size() - ext.size(), 0xFFFF));
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
            std::wstring title = path.substr(nameAt);
            size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            wmemcpy(ofn->lpstrFileTitle, title.data(), n);
            ofn->lpstrFileTitle[n] = 0;
        }
        ofn->nFilterIndex = static_cast<DWORD>(rec.type);
        // The caller may pass the structure in with these flags still set from an earlier call, so
        // both are cleared before the result is written.
        ofn->Flags &= ~static_cast<DWORD>(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
        if (ofn->lpstrDefExt && !zwIEquals(ext, ofn->lpstrDefExt))
            ofn->Flags |= OFN_EXTENSIONDIFFERENT;
        // Like the Windows dialog, a successful choice moves the process's current folder, and
        // later relative paths with it, unless the caller forbids it. A failure is only printed;
        // the chosen path stands.
        if (!(ofn->Flags & OFN_NOCHANGEDIR) && chdir(zwHostBytes(folderOf(path)).c_str()) != 0)
            zwOut(L"  (cannot change to the folder " + folderOf(path) + L")\n");
        return true;
    }

    BOOL run() {
        rec.save = save;
        rec.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle
                    : save                              ? L"Save As"
                                                        : L"Open";
        rec.owner = ofn->hwndOwner;
        rec.flags = ofn->Flags;
        rec.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
        rec.types = parseFilter(ofn->lpstrFilter);
        int count = static_cast<int>(rec.types.size());
        // Types count from 1. An index of 0 or past the end selects the first type, and 0 remains
        // only when the filter is empty.
        rec.firstType = ofn->nFilterIndex >= 1 && static_cast<int>(ofn->nFilterIndex) <= count
                            ? static_cast<int>(ofn->nFilterIndex)
                            : (count ? 1 : 0);
        rec.type = rec.firstType;
        // The length is bounded by nMaxFile, so a buffer without a null is not read past its end.
        std::wstring proposed(ofn->lpstrFile, wcsnlen(ofn->lpstrFile, ofn->nMaxFile));
        proposed = slashes(proposed);
        std::wstring start = ofn->lpstrInitialDir ? slashes(ofn->lpstrInitialDir) : L"";
        // The folder of a proposed name takes precedence over lpstrInitialDir, and only the last
        // component goes into the name field.
        if (proposed.find(L'/') != std::wstring::npos) { // a proposal with a folder starts there
            start = folderOf(proposed);
            proposed = proposed.substr(proposed.find_last_of(L'/') + 1);
        }
        rec.folder = start.empty() ? currentFolder() : join(currentFolder(), start);
        rec.initialName = proposed;
        rec.hook = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook;

        std::unique_ptr<ZwWindow> owner(zwNewWindow(nullptr));
        frame = owner.get();
        frame->kind = ZwWindow::kFileDialog;
        frame->text = rec.title;
        frame->ofn = ofn;
        frame->folder = rec.folder;
        ZwWindow* f = zwNewWindow(frame);
        f->control = ZwControlKind::Edit;
        f->id = edt1;
        f->text = proposed;
        // Declared after owner and therefore destroyed before it: the window is forgotten while it
        // still exists, on whichever return ends the run.
        struct Forget {
            ZwWindow* w;
            ~Forget() { zwForgetWindow(w); }
        } forget{frame};
        if (rec.hook) {
            child = zwNewWindow(frame);
            child->kind = ZwWindow::kHookChild;
            // Sent before show, so a name the hook puts into the field here is already the one
            // printed first.
            ofn->lpfnHook(zwHandleOf(child), WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
            if (!(ofn->Flags & OFN_EXPLORER)) child = nullptr; // notifications are explorer's
        }
        show();
        if (child) notify(CDN_INITDONE, L"init");
        const wchar_t* prompt = L"file: ";
        for (;;) {
            std::wstring answer;
            // A script with no answer left counts as a cancel; asking again would never end.
            if (!zwTakeDialogAnswer(L"file", prompt, &answer)) {
                zwOut(L"(no answer: the file dialog is cancelled)\n");
                return FALSE;
            }
            rec.answered = true;
            if (zwIEquals(answer, L"cancel")) return FALSE;
            std::vector<std::wstring> w = zwAnswerWords(answer);
            int type = 0;
            std::wstring typed = answer;
            // The answer "plan.dwg filter 2" splits into type 2 and the name "plan.dwg". "filter
            // 2" alone leaves an empty name: the type changes, accept returns "", and the dialog
            // asks again.
            if (w.size() >= 2 && zwIEquals(w[w.size() - 2], L"filter")) {
                double v = 0;
                if (!zwParseNumber(w.back(), &v) || v != static_cast<int>(v) || v < 1 ||
                    v > count) {
                    zwDialogError(L"file dialog: there is no file type " + w.back() + L" (1 to " +
                                  std::to_wstring(count) + L")");
                    continue;
                }
                type = static_cast<int>(v);
                typed = answer.substr(0, answer.rfind(w[w.size() - 2]));
                typed = typed.substr(0, typed.find_last_not_of(L" ") + 1);
            }
            if (!typed.empty() && typed.front() == L'"') { // a quoted name
                std::vector<std::wstring> q = zwAnswerWords(typed);
                typed = q.empty() ? L"" : q[0];
            }
            field()->text = typed;
            shownName();
            // The type change precedes the file-ok notification, so the hook can adapt the name to
            // the new type before it is accepted.
            if (type && type != rec.type) {
                rec.type = type;
                ofn->nFilterIndex = static_cast<DWORD>(type);
                notify(CDN_TYPECHANGE, (L"typechange " + std::to_wstring(type)).c_str());
            }
            // Must come before accept, which reads the field afresh and so picks up a name the
            // hook has rewritten.
            notify(CDN_FILEOK, L"fileok");
            std::wstring path = accept();
            if (path.empty()) continue;
            // A path that does not fit ends the dialog instead of asking again, because only the
            // caller can supply a larger buffer.
            if (!hand(path)) return FALSE;
            rec.path = path;
            rec.accepted = true;
            return TRUE;
        }
    }
};

// Checks the structure before a dialog exists. A call refused here sets the error but adds no
// record; a run that starts is recorded whether it ends in a choice, a cancel or a short buffer.
BOOL runFileDialog(OPENFILENAMEW* ofn, bool save) {
    g_lastError = 0;
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0 ||
        ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook)) {
        g_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    FileDialog d{ofn, save, {}, nullptr, nullptr};
    BOOL ok = d.run();
    // Copied after run, since hand may have set the error during it.
    d.rec.error = g_lastError;
    zwFileRecords().push_back(d.rec);
    return ok;
}

} // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
    return runFileDialog(ofn, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
    return runFileDialog(ofn, true);
}

DWORD CommDlgExtendedError() {
    return g_lastError;
}

// ---- Window calls ------------------------------------------------------------------------------

HWND GetParent(HWND window) {
    // A hook is given the handle of its own child window; its parent is the file dialog, where the
    // name field is found.
    ZwWindow* w = zwWindowOf(window);
    return w && w->parent ? zwHandleOf(w->parent) : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    ZwWindow* c = zwChild(zwWindowOf(dialog), id);
    return c ? zwHandleOf(c) : nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, const wchar_t* text) {
    // A dialog with an object behind it gets the text through that object's own method; the lookup
    // afterwards only decides the return value. Other windows have the control's text replaced
    // directly.
    if (ZwWindow* w = zwWindowOf(dialog); w && w->kind == ZwWindow::kDialog && w->dialog) {
        w->dialog->SetDlgItemText(id, text);
        return zwChild(w, id) ? TRUE : FALSE;
    }
    ZwWindow* c = zwChild(zwWindowOf(dialog), id);
    if (!c) return FALSE;
    c->text = text ? text : L"";
    return TRUE;
}

UINT GetDlgItemTextW(HWND dialog, int id, wchar_t* text, int size) {
    ZwWindow* c = zwChild(zwWindowOf(dialog), id);
    if (!text || size <= 0) return 0;
    // Emptied before the control is tested, so the caller has a terminated text even when there is
    // no such control.
    text[0] = 0;
    if (!c) return 0;
    size_t n = std::min<size_t>(c->text.size(), static_cast<size_t>(size - 1));
    wmemcpy(text, c->text.data(), n);
    text[n] = 0;
    return static_cast<UINT>(n);
}

// Returns false only for an unknown window. For a known one the message counts as handled, with a
// result of 0 unless a branch below sets another.
bool zwDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    ZwWindow* w = zwWindowOf(window);
    if (!w) return false;
    *result = 0;
    if (w->kind != ZwWindow::kFileDialog) return true;
    // The result is the full size needed, null included, even when the text was cut or no buffer
    // was given: "plan" into 3 characters copies "pl" and reports 5.
    auto copyOut = [&](const std::wstring& s) {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        size_t size = static_cast<size_t>(wParam);
        if (buf && size > 0) {
            size_t n = std::min(s.size(), size - 1);
            wmemcpy(buf, s.data(), n);
            buf[n] = 0;
        }
        *result = static_cast<LRESULT>(s.size() + 1);
    };
    ZwWindow* field = zwChild(w, edt1);
    if (message == CDM_SETCONTROLTEXT) {
        ZwWindow* c = zwChild(w, static_cast<int>(wParam));
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        // The name is printed not here but by notify, which compares the field before and after
        // the hook ran.
        if (c) c->text = text ? text : L"";
    } else if (message == CDM_GETSPEC && field) {
        copyOut(field->text);
    } else if (message == CDM_GETFILEPATH && field) {
        // The name as typed, joined to the folder: the default extension is not on it yet, since
        // accept adds that later.
        copyOut(join(w->folder, slashes(field->text)));
    }
    return true;
}
