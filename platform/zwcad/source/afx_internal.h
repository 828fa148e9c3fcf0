// afx_internal.h - what the sources of the dialog-model layer share: the running windows,
// geometry within a dialog, radio groups, system colours (not installed).
#pragma once

#include "dlgstate.h"

#include <string>
#include <utility>
#include <vector>

namespace zwafx {

// The running modal dialogs, innermost last.
inline std::vector<ZwWindow*>& running() {
    static std::vector<ZwWindow*> r;
    return r;
}

inline ZwWindow* win(HWND h) {
    return zwWindowOf(h);
}

// The dialog a window belongs to (itself for a dialog).
inline ZwWindow* dialogOf(ZwWindow* w) {
    while (w && w->kind != ZwWindow::kDialog)
        w = w->parent;
    return w;
}

// A window's client origin in its dialog's client coordinates.
inline CPoint originInDialog(const ZwWindow* w) {
    CPoint p;
    for (; w && w->kind != ZwWindow::kDialog; w = w->parent)
        p.x += w->rect.left, p.y += w->rect.top;
    return p;
}

inline CPoint screenOrigin(const ZwWindow* w) {
    const ZwWindow* d = w;
    while (d && d->kind != ZwWindow::kDialog)
        d = d->parent;
    CPoint o = originInDialog(w);
    if (d) o.x += d->screen.x, o.y += d->screen.y;
    return o;
}

inline void invalidate(ZwWindow* d, const CRect& r, bool erase) {
    if (!d) return;
    CRect all(0, 0, d->rect.Width(), d->rect.Height());
    CRect c(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, all.right),
            std::min(r.bottom, all.bottom));
    if (c.IsRectEmpty()) return;
    if (!d->invalid)
        d->invalidRect = c;
    else
        d->invalidRect = CRect(
            std::min(d->invalidRect.left, c.left), std::min(d->invalidRect.top, c.top),
            std::max(d->invalidRect.right, c.right), std::max(d->invalidRect.bottom, c.bottom));
    d->invalid = true;
    d->erase = d->erase || erase;
}

inline bool isRadio(const ZwWindow* w) {
    return w->control == ZwControlKind::RadioButton;
}

// The controls of the radio group the control at index i belongs to: [first, last).
inline std::pair<size_t, size_t> groupOf(const ZwWindow* d, size_t i) {
    size_t a = i;
    while (a > 0 && !d->children[a]->group)
        a--;
    size_t b = i + 1;
    while (b < d->children.size() && !d->children[b]->group)
        b++;
    return {a, b};
}

inline size_t indexOf(const ZwWindow* d, const ZwWindow* c) {
    for (size_t i = 0; i < d->children.size(); i++)
        if (d->children[i].get() == c) return i;
    return d->children.size();
}

// Turns a radio button on and the others of its group off.
inline void checkRadio(ZwWindow* c) {
    ZwWindow* d = c->parent;
    if (!d) {
        c->check = 1;
        return;
    }
    auto [a, b] = groupOf(d, indexOf(d, c));
    for (size_t i = a; i < b; i++)
        if (isRadio(d->children[i].get())) d->children[i]->check = 0;
    c->check = 1;
}

inline std::wstring quoted(const std::wstring& s) {
    return L"\"" + s + L"\"";
}

inline COLORREF sysColor(int index) {
    switch (index) {
    case COLOR_BACKGROUND:
        return RGB(0, 0, 0);
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

// The host's module state and the one current.
inline AFX_MODULE_STATE& hostModuleState() {
    static AFX_MODULE_STATE state;
    return state;
}
inline AFX_MODULE_STATE*& currentModuleState() {
    static AFX_MODULE_STATE* state = &hostModuleState();
    return state;
}

// Selects entry index of a list or combo box (afx_controls.cpp); setText also puts the entry's
// text into a combo box's field.
int listSelect(HWND h, int index, bool setText);
// A whole decimal integer in the text (afx_controls.cpp).
bool readInt(const std::wstring& t, int& v);

} // namespace zwafx
