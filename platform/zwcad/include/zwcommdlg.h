// zwcommdlg.h - the common file dialog of the stand-in host (open and save) and the window
// calls a dialog's hook procedure makes on it.
//
// The host has no window system: a file dialog prints what it shows to the transcript (title,
// folder, name field, file types) and takes its answer from the script:
//   file PATH [filter N]   the name typed into the name field, and file type N (from 1)
//   file cancel            the Cancel button
// As in real use, choosing another type sends the type-change notification to the hook, and
// accepting sends the OK notification; then the name field's text (as the hook may have
// rewritten it) is taken. A name without a folder lies in the dialog's folder; '\' counts as
// a folder separator, as the callers were written for a system where it is one. A name
// without an extension gets lpstrDefExt. A name that is an existing folder opens that folder
// and the dialog asks again.
//
// Flags honoured:
//   OFN_PATHMUSTEXIST     a missing folder is refused with a message box; the dialog asks again
//   OFN_FILEMUSTEXIST     (open) a missing file is refused the same way
//   OFN_OVERWRITEPROMPT   (save) an existing file needs Yes in a message box ("msgbox yes"; No
//                         or no answer asks for the name again)
//   OFN_NOCHANGEDIR       keeps the process's current folder; without it the folder of the
//                         chosen file becomes the current folder, as on the original system
//   OFN_HIDEREADONLY      hides the read-only box (shown in the transcript otherwise; it is
//                         never ticked, so OFN_READONLY comes back cleared)
//   OFN_ENABLEHOOK        calls lpfnHook: WM_INITDIALOG (lParam the OPENFILENAMEW), and with
//                         OFN_EXPLORER the notifications below as WM_NOTIFY with an
//                         OFNOTIFYW; the hook's window is a child of the dialog, so the name
//                         field (control 1152) is reached through GetParent. Before every
//                         notification lpstrFile holds the name field's text. The hook's
//                         result is not looked at.
//   OFN_EXPLORER, OFN_ENABLESIZING are shown; other flags are ignored.
// On success lpstrFile holds the full path, nFileOffset and nFileExtension index it,
// nFilterIndex the type chosen, lpstrFileTitle (when given) the file name, and
// OFN_EXTENSIONDIFFERENT says whether the extension differs from lpstrDefExt. A path that does
// not fit nMaxFile fails with FNERR_BUFFERTOOSMALL and the needed size (characters, with the
// terminator) in lpstrFile[0]. A bad record fails with CDERR_STRUCTSIZE or
// CDERR_INITIALIZATION; Cancel, and a script without an answer, fail with 0.
#pragma once

#include "zwsys.h"
#include "zwwin.h"

#include <cstdint>

enum : BOOL { FALSE = 0, TRUE = 1 };
typedef uint16_t WORD;
typedef uintptr_t UINT_PTR;
typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    void* hInstance;
    const wchar_t* lpstrFilter; // pairs of description and patterns, each ended by 0; 0 0 ends
    wchar_t* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // from 1
    wchar_t* lpstrFile; // in: the proposed name (a folder in it starts the dialog there)
    DWORD nMaxFile;     // characters lpstrFile holds, the terminator included
    wchar_t* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const wchar_t* lpstrInitialDir;
    const wchar_t* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const wchar_t* lpstrDefExt; // without the dot
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    const wchar_t* lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

enum : DWORD {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_ENABLEHOOK = 0x20,
    OFN_EXTENSIONDIFFERENT = 0x400,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_EXPLORER = 0x80000,
    OFN_ENABLESIZING = 0x800000,
};

// Results of CommDlgExtendedError.
enum : DWORD {
    CDERR_STRUCTSIZE = 0x0001,
    CDERR_INITIALIZATION = 0x0002,
    FNERR_BUFFERTOOSMALL = 0x3003,
};

// Messages and notifications a hook receives.
enum : UINT { WM_NOTIFY = 0x004E, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_USER = 0x0400 };
enum : UINT {
    CDN_FIRST = 0u - 601u,
    CDN_INITDONE = CDN_FIRST,
    CDN_FILEOK = CDN_FIRST - 5,
    CDN_TYPECHANGE = CDN_FIRST - 6,
};
// Messages to the file dialog (the hook's parent): the text of a control (wParam its id,
// lParam the text), the name field's text and the full path (wParam the buffer's size in
// characters, lParam the buffer; the answer is the size needed).
enum : UINT {
    CDM_GETSPEC = WM_USER + 100,
    CDM_GETFILEPATH = WM_USER + 101,
    CDM_SETCONTROLTEXT = WM_USER + 104,
};
// The name field of the file dialog.
enum { edt1 = 0x0480 };

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct OFNOTIFYW {
    NMHDR hdr;
    OPENFILENAMEW* lpOFN;
    wchar_t* pszFile;
};

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// The reason of the last failure of one of the two (0 after Cancel or success).
DWORD CommDlgExtendedError();

// Window calls on the host's dialog windows (file dialogs and the resource dialogs of
// zwafx.h). A window that is not (or no longer) a dialog window fails: null, FALSE or 0.
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, const wchar_t* text);
// Copies at most size - 1 characters and a terminator; answers the characters copied.
UINT GetDlgItemTextW(HWND dialog, int id, wchar_t* text, int size);
