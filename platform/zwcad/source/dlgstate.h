// dlgstate.h - what the host's dialogs share (not installed): the window records behind HWND
// tokens, the records and errors kept for tests, and pixel drawing into pictures.
#pragma once

#include "zwdialogs.h"
#include "zwstate.h"

#include <memory>
#include <set>

// A window of the dialog model: a dialog (a resource dialog, a file dialog or a file dialog's
// hook child) or one of its controls. Owned by its parent, or by the code that made it.
struct ZwWindow {
    enum Kind { kDialog, kFileDialog, kHookChild, kControl } kind = kControl;
    ZwControlKind control = ZwControlKind::Static;
    int id = 0;
    ZwWindow* parent = nullptr;
    std::wstring text;
    bool visible = true, enabled = true, readOnly = false, group = false;
    int check = 0;
    int limit = 0; // characters an edit field takes (0: no limit)
    int selStart = 0, selEnd = 0;
    std::vector<std::wstring> items;
    std::vector<DWORD_PTR> itemData;
    int sel = -1;
    int rangeMin = 0, rangeMax = 100, pos = 0;
    std::vector<std::wstring> columns;
    std::vector<std::vector<std::wstring>> rows;
    std::vector<DWORD_PTR> rowData;
    std::vector<bool> rowSelected;
    int mark = -1;
    CRect rect;    // in the parent's client coordinates (a dialog: client size at origin 0, 0)
    CPoint screen; // a dialog's client origin on the screen
    CFont* font = nullptr; // as set; its face and size are kept apart from it
    std::wstring fontFace;
    int fontHeight = 0, fontWeight = 0;
    std::unique_ptr<CFont> templateFont; // a resource dialog's font from its template
    std::vector<std::unique_ptr<ZwWindow>> children;
    std::unique_ptr<CWnd> wrapper; // what GetDlgItem / FromHandle answer
    CDialog* dialog = nullptr;     // a resource dialog's object
    OPENFILENAMEW* ofn = nullptr;  // a file dialog's record
    std::wstring folder;           // a file dialog's folder
    // A resource dialog's picture and what invalidated it.
    ZwCanvas canvas;
    std::vector<ZwCanvasText> texts;
    bool invalid = false, erase = false;
    CRect invalidRect;
    bool ended = false;
    INT_PTR result = 0;
    ZwWindow* focus = nullptr;
};

ZwWindow* zwWindowOf(HWND h); // null unless h is a live window
HWND zwHandleOf(ZwWindow* w);
ZwWindow* zwNewWindow(ZwWindow* parent); // a child, or a top-level window the caller owns
void zwForgetWindow(ZwWindow* w);        // w and its children are no longer live
ZwWindow* zwChild(const ZwWindow* dialog, int id);
// The wrapper of the right class for a control.
std::unique_ptr<CWnd> zwMakeWrapper(const ZwWindow* w);
// Keeps the window for inspection, with its pixels, as the record of a dialog.
ZwControlView zwControlView(const ZwWindow* w);

// Dialog units to pixels.
inline int zwDluX(int v) {
    return v * 3 / 2;
}
inline int zwDluY(int v) {
    return v * 13 / 8;
}

// Records and errors.
std::vector<ZwFileDialogRecord>& zwFileRecords();
std::vector<ZwDclDialogRecord>& zwDclRecords();
std::vector<ZwResourceDialogRecord>& zwResourceRecords();
void zwDialogError(const std::wstring& text); // to the transcript and the error list
// The description set by zwThrowInNextDialog, once ("" when none).
std::wstring zwTakeDialogThrow();
// The DCL service's part of zwResetDialogs.
void zwResetDcl();

// Messages sent to dialog windows (SendMessageW): false when the window is not one.
bool zwDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Calls put(x, y) for the pixels of the line from (x1, y1) to (x2, y2) that lie in
// [0, width) x [0, height), the last one only when last is set: one pixel for every step
// along the longer axis, the other coordinate rounded (halves up). Bounded by the picture's
// size whatever the coordinates.
template <class Put>
void zwLinePixels(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width, int height, bool last,
                  Put put) {
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int64_t n = adx > ady ? adx : ady;
    if (width <= 0 || height <= 0) return;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    if (n == 0) {
        if (last && inside(x1, y1)) put(static_cast<int>(x1), static_cast<int>(y1));
        return;
    }
    bool xMajor = adx >= ady;
    int64_t a0 = xMajor ? x1 : y1, b0 = xMajor ? y1 : x1;
    int64_t da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    int64_t step = da < 0 ? -1 : 1;
    int64_t limit = xMajor ? width : height;
    // Steps i (0..n) whose major coordinate a0 + step * i lies in [0, limit).
    int64_t lo = 0, hi = last ? n : n - 1;
    if (step > 0) {
        lo = std::max(lo, -a0);
        hi = std::min(hi, limit - 1 - a0);
    } else {
        lo = std::max(lo, a0 - (limit - 1));
        hi = std::min(hi, a0);
    }
    for (int64_t i = lo; i <= hi; i++) {
        __int128 num = static_cast<__int128>(2 * i) * db + n;
        __int128 den = 2 * static_cast<__int128>(n);
        __int128 q = num / den;
        if (num % den != 0 && num < 0) q -= 1; // floor
        int64_t a = a0 + step * i, b = b0 + static_cast<int64_t>(q);
        int64_t x = xMajor ? a : b, y = xMajor ? b : a;
        if (inside(x, y)) put(static_cast<int>(x), static_cast<int>(y));
    }
}

// The rectangle [left, right) x [top, bottom) clipped to [0, width) x [0, height); false when
// nothing is left.
inline bool zwClipRect(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom, int width,
                       int height) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, width);
    bottom = std::min<int64_t>(bottom, height);
    return left < right && top < bottom;
}
