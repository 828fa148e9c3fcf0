// afx.cpp - the dialog-model layer (zwafx.h): drawing objects and device contexts over a
// dialog's in-memory picture, window wrappers and controls over the host's window records,
// data exchange, modal dialogs answered from the script, the file dialog class, the
// application object, message boxes and exceptions.
#include "afx_internal.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

using namespace zwafx;

// ---- Drawing objects ---------------------------------------------------------------------------

COLORREF GetSysColor(int index) {
    return sysColor(index);
}

// The 32 brushes are static and refilled on each call, so the pointer stays valid for the life of
// the process and one index gives the same object each time. The caller must not delete it. An
// index outside 0..31 gives null.
HBRUSH GetSysColorBrush(int index) {
    static CBrush brushes[32];
    if (index < 0 || index >= 32) return nullptr;
    brushes[index].CreateSolidBrush(sysColor(index));
    return &brushes[index];
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_style = style;
    m_width = width < 1 ? 1 : width;
    m_color = color;
    m_created = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_hollow = false;
    m_created = true;
    return TRUE;
}

// The sign of the height is dropped, so -12 and 12 make the same font, and a weight of 0 becomes
// FW_NORMAL. The unnamed arguments have no effect here.
BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       BYTE, BYTE, LPCTSTR faceName) {
    m_height = std::abs(height);
    m_weight = weight == 0 ? FW_NORMAL : weight;
    m_face = faceName ? faceName : L"";
    m_created = true;
    return TRUE;
}

// The size is in tenths of a point and is converted at 96 dots an inch by integer division: 90 (9
// points) gives 90 * 96 / 720 = 12 pixels, and 80 gives 10, not 10.67.
BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName) {
    return CreateFont(pointSize * 96 / 720, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, faceName);
}

// The entries are copied, so the LOGPALETTE may be freed afterwards. The caller must supply
// palNumEntries entries behind palPalEntry; the count is taken on trust.
BOOL CPalette::CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return FALSE;
    m_entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    m_created = true;
    return TRUE;
}

// ---- Device contexts ---------------------------------------------------------------------------

void CDC::attach(CWnd* window) {
    // Binds the context to the picture of the dialog that holds the window, since controls have no
    // picture of their own. The window's place becomes the origin added to each coordinate, and
    // its rectangle becomes the clip: a control at 10,20 of size 50 x 14 may only touch x 10..59
    // and y 20..33. Without a dialog the members keep their values.
    ZwWindow* w = window ? win(window->m_hWnd) : nullptr;
    ZwWindow* d = dialogOf(w);
    if (!d) return;
    m_window = zwHandleOf(d);
    CPoint o = originInDialog(w);
    m_ox = o.x, m_oy = o.y;
    m_clip = CRect(o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height());
}

// Turns a COLORREF into a plain colour. A high byte of 1 marks a palette index: 0x01000005 picks
// entry 5 of the selected palette, and black when there is no palette or no such entry. Any other
// high byte is simply cut off.
COLORREF CDC::resolve(COLORREF c) const {
    if ((c >> 24) == 1) {
        size_t i = c & 0xFFFF;
        if (!m_palette || i >= m_palette->m_entries.size()) return RGB(0, 0, 0);
        const PALETTEENTRY& e = m_palette->m_entries[i];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return c & 0xFFFFFF;
}

void CDC::put(int x, int y, COLORREF c) {
    ZwWindow* d = win(m_window);
    if (!d) return;
    // The sums are made in 64 bits so that a far-off coordinate plus the origin cannot wrap into
    // view. Two tests follow because a control may reach beyond its dialog: the first keeps to the
    // window, the second protects the pixel array.
    int64_t dx = static_cast<int64_t>(x) + m_ox, dy = static_cast<int64_t>(y) + m_oy;
    if (dx < m_clip.left || dy < m_clip.top || dx >= m_clip.right || dy >= m_clip.bottom) return;
    if (dx < 0 || dy < 0 || dx >= d->canvas.width || dy >= d->canvas.height) return;
    d->canvas.pixels[static_cast<size_t>(dy) * static_cast<size_t>(d->canvas.width) +
                     static_cast<size_t>(dx)] = c;
}

// Fills left..right-1 and top..bottom-1, after moving the rectangle to dialog coordinates and
// cutting it to the clip and then to the canvas. The colour is stored as given, so callers must
// pass it through resolve first.
void CDC::fill(int left, int top, int right, int bottom, COLORREF c) {
    ZwWindow* d = win(m_window);
    if (!d) return;
    int64_t l = static_cast<int64_t>(left) + m_ox, t = static_cast<int64_t>(top) + m_oy;
    int64_t r = static_cast<int64_t>(right) + m_ox, b = static_cast<int64_t>(bottom) + m_oy;
    l = std::max<int64_t>(l, m_clip.left), t = std::max<int64_t>(t, m_clip.top);
    r = std::min<int64_t>(r, m_clip.right), b = std::min<int64_t>(b, m_clip.bottom);
    if (!zwClipRect(l, t, r, b, d->canvas.width, d->canvas.height)) return;
    for (int64_t y = t; y < b; y++)
        for (int64_t x = l; x < r; x++)
            d->canvas.pixels[static_cast<size_t>(y * d->canvas.width + x)] = c;
}

// The context keeps only the pointer, so a selected pen must outlive its selection; callers put
// the returned old one back before theirs goes away. The brush, font and palette versions work the
// same way.
CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = m_pen;
    m_pen = pen;
    return old;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = m_brush;
    m_brush = brush;
    return old;
}
CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_font;
    m_font = font;
    return old;
}

// The stock objects are static and shared by all contexts, so nobody may change or delete them.
// The answer is the object selected before, which can itself be null; an unknown index also gives
// null but leaves the selection alone.
CGdiObject* CDC::SelectStockObject(int index) {
    static CBrush white(RGB(255, 255, 255)), black(RGB(0, 0, 0)), hollow;
    static CPen whitePen(PS_SOLID, 1, RGB(255, 255, 255)), blackPen(PS_SOLID, 1, RGB(0, 0, 0)),
        nullPen(PS_NULL, 1, 0);
    // The flag sets NULL_BRUSH apart from having no brush at all: Rectangle leaves the inside
    // untouched for a hollow brush but paints it white when the brush pointer is null.
    hollow.m_hollow = true;
    switch (index) {
    case WHITE_BRUSH:
        return SelectObject(&white);
    case BLACK_BRUSH:
        return SelectObject(&black);
    case NULL_BRUSH:
        return SelectObject(&hollow);
    case WHITE_PEN:
        return SelectObject(&whitePen);
    case BLACK_PEN:
        return SelectObject(&blackPen);
    case NULL_PEN:
        return SelectObject(&nullPen);
    default:
        return nullptr;
    }
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL) {
    CPalette* old = m_palette;
    m_palette = palette;
    return old;
}

// Nothing is mapped here, since resolve looks the palette up at each drawing call; only the number
// of entries is answered.
UINT CDC::RealizePalette() {
    return m_palette ? static_cast<UINT>(m_palette->m_entries.size()) : 0;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old = m_pos;
    m_pos = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    ZwWindow* d = win(m_window);
    CPoint from = m_pos;
    // The position moves before any early return, so a chain of LineTo calls stays in step even
    // with a null pen or without a window.
    m_pos = CPoint(x, y);
    if (!d) return FALSE;
    int style = m_pen ? m_pen->m_style : PS_SOLID;
    if (style == PS_NULL) return TRUE;
    COLORREF c = resolve(m_pen ? m_pen->m_color : 0);
    int width = m_pen ? m_pen->m_width : 1;
    // The square brush around each line pixel runs from lo to hi: width 1 gives 0..0, width 2
    // gives 0..1, width 3 gives -1..1 and width 4 gives -1..2, so even widths lean right and down.
    int lo = -(width - 1) / 2, hi = width / 2;
    // In the dialog's coordinates, then clipped by put.
    zwLinePixels(static_cast<int64_t>(from.x) + m_ox, static_cast<int64_t>(from.y) + m_oy,
                 static_cast<int64_t>(x) + m_ox, static_cast<int64_t>(y) + m_oy, d->canvas.width,
                 d->canvas.height, false, [&](int px, int py) {
                     // The pixels arrive in dialog coordinates, while put adds the origin itself,
                     // so it is taken off again here; otherwise a control's lines would be shifted
                     // twice.
                     for (int j = lo; j <= hi; j++)
                         for (int i = lo; i <= hi; i++)
                             put(px + i - m_ox, py + j - m_oy, c);
                 });
    return TRUE;
}

// Right and bottom are exclusive, and swapped corners are put in order first. For 0,0,10,10 with a
// pen the frame takes rows and columns 0 and 9 and the brush fills 1..8; with a null pen the brush
// fills 0..8, one pixel short of the edge as in GDI.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    bool pen = !m_pen || m_pen->m_style != PS_NULL;
    if (m_brush && !m_brush->m_hollow) {
        COLORREF b = resolve(m_brush->m_color);
        if (pen)
            fill(left + 1, top + 1, right - 1, bottom - 1, b);
        else
            fill(left, top, right - 1, bottom - 1, b);
    } else if (!m_brush) {
        // With no brush selected the inside is painted white, the default brush of a fresh Windows
        // device context.
        fill(left + 1, top + 1, right - 1, bottom - 1, RGB(255, 255, 255));
    }
    if (pen && right > left && bottom > top) {
        COLORREF p = resolve(m_pen ? m_pen->m_color : 0);
        fill(left, top, right, top + 1, p);
        fill(left, bottom - 1, right, bottom, p);
        fill(left, top, left + 1, bottom, p);
        fill(right - 1, top, right, bottom, p);
    }
    return TRUE;
}

// Unlike Rectangle, this covers the whole area up to right-1 and bottom-1 and draws no frame.
void CDC::FillRect(const RECT* r, CBrush* brush) {
    if (!r || !brush || brush->m_hollow) return;
    fill(r->left, r->top, r->right, r->bottom, resolve(brush->m_color));
}

void CDC::FillSolidRect(const RECT* r, COLORREF color) {
    if (r) fill(r->left, r->top, r->right, r->bottom, resolve(color));
}

// The far corner is summed in 64 bits and clamped to the int range: x 2000000000 with cx
// 1000000000 ends at 2147483647 instead of wrapping to a negative edge, which would leave nothing
// to fill.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    fill(x, y,
         static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(x) + cx, INT32_MIN, INT32_MAX)),
         static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(y) + cy, INT32_MIN, INT32_MAX)),
         resolve(color));
}

// Draws up to two one-pixel rings, the outer first. Each ring that is drawn shrinks the working
// rectangle on the sides asked for, so the inner ring lands inside the outer one, or at the very
// edge when it is asked for alone. With both rings, all sides and BF_ADJUST, 0,0,20,20 comes back
// as 2,2,18,18.
BOOL CDC::DrawEdge(RECT* rp, UINT edge, UINT flags) {
    if (!rp) return FALSE;
    CRect r(*rp);
    struct Ring {
        UINT raised, sunken;
        COLORREF raisedTL, raisedBR, sunkenTL, sunkenBR;
    };
    const Ring rings[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, sysColor(COLOR_3DLIGHT), sysColor(COLOR_3DDKSHADOW),
         sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT)},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_BTNSHADOW),
         sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DLIGHT)}};
    for (const Ring& ring : rings) {
        bool raised = edge & ring.raised, sunken = edge & ring.sunken;
        if (!raised && !sunken) continue;
        COLORREF tl = raised ? ring.raisedTL : ring.sunkenTL;
        COLORREF br = raised ? ring.raisedBR : ring.sunkenBR;
        // Right and bottom are drawn after left and top, so the two shared corners, top right and
        // bottom left, take the bottom-right colour.
        if (flags & BF_LEFT) fill(r.left, r.top, r.left + 1, r.bottom, tl);
        if (flags & BF_TOP) fill(r.left, r.top, r.right, r.top + 1, tl);
        if (flags & BF_RIGHT) fill(r.right - 1, r.top, r.right, r.bottom, br);
        if (flags & BF_BOTTOM) fill(r.left, r.bottom - 1, r.right, r.bottom, br);
        if (flags & BF_LEFT) r.left++;
        if (flags & BF_TOP) r.top++;
        if (flags & BF_RIGHT) r.right--;
        if (flags & BF_BOTTOM) r.bottom--;
    }
    if (flags & BF_ADJUST) *rp = r;
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    COLORREF c = resolve(color);
    put(x, y, c);
    return c;
}

// Coordinates are the window's own, as in put. A point outside the clip answers 0xFFFFFFFF, which
// no stored colour can equal because resolve keeps only the low 24 bits.
COLORREF CDC::GetPixel(int x, int y) const {
    ZwWindow* d = win(m_window);
    int64_t dx = static_cast<int64_t>(x) + m_ox, dy = static_cast<int64_t>(y) + m_oy;
    if (!d || dx < m_clip.left || dy < m_clip.top || dx >= m_clip.right || dy >= m_clip.bottom)
        return 0xFFFFFFFFu;
    return d->canvas.at(static_cast<int>(dx), static_cast<int>(dy));
}

// No pixels are drawn: the text is noted with its dialog position, colour and font face, and
// DoModal copies the list into the dialog's record. The clip is not applied, so text outside the
// window is noted too.
BOOL CDC::TextOut(int x, int y, const std::wstring& text) {
    ZwWindow* d = win(m_window);
    if (!d) return FALSE;
    d->texts.push_back({x + m_ox, y + m_oy, text, m_text, m_font ? m_font->m_face : L""});
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    COLORREF old = m_text;
    m_text = resolve(color);
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    COLORREF old = m_back;
    m_back = resolve(color);
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

// An icon leaves only the mark "<icon>" among the recorded texts, so that a record shows where it
// was placed.
BOOL CDC::DrawIcon(int x, int y, HICON) {
    return TextOut(x, y, L"<icon>");
}

// ---- Windows -----------------------------------------------------------------------------------

std::unique_ptr<CWnd> zwMakeWrapper(const ZwWindow* w) {
    std::unique_ptr<CWnd> p;
    switch (w->control) {
    case ZwControlKind::PushButton:
    case ZwControlKind::DefPushButton:
    case ZwControlKind::CheckBox:
    case ZwControlKind::RadioButton:
    case ZwControlKind::OwnerDraw:
        p = std::make_unique<CButton>();
        break;
    case ZwControlKind::Edit:
        p = std::make_unique<CEdit>();
        break;
    case ZwControlKind::ListBox:
        p = std::make_unique<CListBox>();
        break;
    case ZwControlKind::ComboBox:
    case ZwControlKind::DropDown:
    case ZwControlKind::DropDownList:
        p = std::make_unique<CComboBox>();
        break;
    case ZwControlKind::Slider:
        p = std::make_unique<CSliderCtrl>();
        break;
    case ZwControlKind::ListView:
        p = std::make_unique<CListCtrl>();
        break;
    default:
        p = std::make_unique<CStatic>();
        break;
    }
    // The kind of control means nothing for a window that is not a control, so whatever the switch
    // chose is replaced by a plain CWnd.
    if (w->kind != ZwWindow::kControl) p = std::make_unique<CWnd>();
    p->m_hWnd = zwHandleOf(const_cast<ZwWindow*>(w));
    return p;
}

// Only an object that owns its window takes it down; an object that merely refers to a window
// leaves it in place.
CWnd::~CWnd() {
    if (m_ownsWindow) DestroyWindow();
}

BOOL CWnd::DestroyWindow() {
    ZwWindow* w = win(m_hWnd);
    // The handle is dropped even when this object does not own the window. In that case the window
    // lives on and the answer is FALSE.
    m_hWnd = nullptr;
    if (!w || !m_ownsWindow) return FALSE;
    m_ownsWindow = false;
    zwForgetWindow(w);
    // The focus must not outlive the window that holds it (or holds the control that does).
    if (ZwWindow* d = dialogOf(w->parent))
        for (ZwWindow* f = d->focus; f; f = f->parent)
            if (f == w) {
                d->focus = nullptr;
                break;
            }
    // A parent holds its children by unique_ptr, so erasing the entry frees the window together
    // with its own children; only a window without a parent is deleted by hand. This must come
    // last, since the focus walk above still follows the parent pointers.
    if (ZwWindow* p = w->parent) {
        for (auto it = p->children.begin(); it != p->children.end(); ++it)
            if (it->get() == w) {
                p->children.erase(it);
                break;
            }
    } else {
        delete w;
    }
    return TRUE;
}

// A running dialog answers with its own CDialog object. Any other window gets a wrapper made on
// first use and kept in its record, so repeated calls give the same pointer. The wrapper dies with
// the window and must not be deleted or kept longer.
CWnd* CWnd::FromHandle(HWND window) {
    ZwWindow* w = win(window);
    if (!w) return nullptr;
    if (w->kind == ZwWindow::kDialog && w->dialog) return w->dialog;
    if (!w->wrapper) w->wrapper = zwMakeWrapper(w);
    return w->wrapper.get();
}

int CWnd::GetDlgCtrlID() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->id : 0;
}

CWnd* CWnd::GetDlgItem(int id) const {
    ZwWindow* c = zwChild(win(m_hWnd), id);
    return c ? FromHandle(zwHandleOf(c)) : nullptr;
}

// A dialog's window is made without a parent record, so its parent is the one given to the
// constructor, which may be null.
CWnd* CWnd::GetParent() const {
    ZwWindow* w = win(m_hWnd);
    if (!w) return nullptr;
    if (w->kind == ZwWindow::kDialog && w->dialog) return w->dialog->m_pParentWnd;
    return w->parent ? FromHandle(zwHandleOf(w->parent)) : nullptr;
}

void CWnd::SetWindowText(LPCTSTR text) {
    if (ZwWindow* w = win(m_hWnd)) w->text = text ? text : L"";
}

// The buffer is emptied first, so it holds a proper string even when the window is gone. At most
// size - 1 characters are copied: "Hello" into a size of 4 gives "Hel" and the answer 3.
int CWnd::GetWindowText(wchar_t* text, int size) const {
    if (!text || size <= 0) return 0;
    text[0] = 0;
    ZwWindow* w = win(m_hWnd);
    if (!w) return 0;
    size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(size - 1));
    wmemcpy(text, w->text.data(), n);
    text[n] = 0;
    return static_cast<int>(n);
}

void CWnd::GetWindowText(std::wstring& text) const {
    ZwWindow* w = win(m_hWnd);
    text = w ? w->text : L"";
}

int CWnd::GetWindowTextLength() const {
    ZwWindow* w = win(m_hWnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL CWnd::ShowWindow(int show) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return FALSE;
    BOOL was = w->visible;
    w->visible = show != SW_HIDE;
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    ZwWindow* w = win(m_hWnd);
    return w && w->visible;
}

// As in Windows, the answer tells whether the window was disabled before the call, not whether the
// call worked.
BOOL CWnd::EnableWindow(BOOL enable) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    w->enabled = enable != FALSE;
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    ZwWindow* w = win(m_hWnd);
    return w && w->enabled;
}

// Each dialog keeps its own focus, and focusing the dialog itself clears it. Null is answered both
// when nothing had the focus and when the window belongs to no dialog.
CWnd* CWnd::SetFocus() {
    ZwWindow* w = win(m_hWnd);
    ZwWindow* d = dialogOf(w);
    if (!d) return nullptr;
    CWnd* old = d->focus ? FromHandle(zwHandleOf(d->focus)) : nullptr;
    d->focus = w == d ? nullptr : w;
    return old;
}

// Only the innermost running dialog counts, the last one in running(); the focus of the dialogs
// beneath it is kept but not reported.
CWnd* CWnd::GetFocus() {
    if (running().empty()) return nullptr;
    ZwWindow* d = running().back();
    return d->focus ? FromHandle(zwHandleOf(d->focus)) : nullptr;
}

void CWnd::GetClientRect(RECT* r) const {
    if (!r) return;
    ZwWindow* w = win(m_hWnd);
    *r = w ? RECT{0, 0, w->rect.Width(), w->rect.Height()} : RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRect(RECT* r) const {
    if (!r) return;
    ZwWindow* w = win(m_hWnd);
    if (!w) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    CPoint o = screenOrigin(w);
    *r = RECT{o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()};
}

void CWnd::ClientToScreen(POINT* p) const {
    ZwWindow* w = win(m_hWnd);
    if (!p || !w) return;
    CPoint o = screenOrigin(w);
    p->x += o.x, p->y += o.y;
}

void CWnd::ClientToScreen(RECT* r) const {
    ZwWindow* w = win(m_hWnd);
    if (!r || !w) return;
    CPoint o = screenOrigin(w);
    r->left += o.x, r->right += o.x, r->top += o.y, r->bottom += o.y;
}

void CWnd::ScreenToClient(POINT* p) const {
    ZwWindow* w = win(m_hWnd);
    if (!p || !w) return;
    CPoint o = screenOrigin(w);
    p->x -= o.x, p->y -= o.y;
}

void CWnd::ScreenToClient(RECT* r) const {
    ZwWindow* w = win(m_hWnd);
    if (!r || !w) return;
    CPoint o = screenOrigin(w);
    r->left -= o.x, r->right -= o.x, r->top -= o.y, r->bottom -= o.y;
}

// Only marks the area in dialog coordinates. The painting happens in paintDialog, which
// UpdateWindow calls at once and the modal loop calls after each scripted action.
void CWnd::Invalidate(BOOL erase) {
    ZwWindow* w = win(m_hWnd);
    ZwWindow* d = dialogOf(w);
    if (!d) return;
    CPoint o = originInDialog(w);
    invalidate(d, CRect(o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()), erase);
}

void CWnd::InvalidateRect(const RECT* r, BOOL erase) {
    ZwWindow* w = win(m_hWnd);
    ZwWindow* d = dialogOf(w);
    if (!d) return;
    if (!r) {
        Invalidate(erase);
        return;
    }
    CPoint o = originInDialog(w);
    CRect c(*r);
    c.OffsetRect(o.x, o.y);
    // The requested part is cut to the window's own area, so a control cannot cause repainting of
    // its neighbours.
    CRect own(o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height());
    invalidate(d,
               CRect(std::max(c.left, own.left), std::max(c.top, own.top),
                     std::min(c.right, own.right), std::min(c.bottom, own.bottom)),
               erase);
}

static void paintDialog(ZwWindow* d);

void CWnd::UpdateWindow() {
    if (ZwWindow* d = dialogOf(win(m_hWnd))) paintDialog(d);
}

// The record keeps the font pointer for GetFont and also copies of face, height and weight. The
// font must therefore live as long as anyone may ask for it, while the copies remain readable on
// their own.
void CWnd::SetFont(CFont* font, BOOL) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return;
    w->font = font;
    w->fontFace = font ? font->m_face : L"";
    w->fontHeight = font ? font->m_height : 0;
    w->fontWeight = font ? font->m_weight : 0;
}

CFont* CWnd::GetFont() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->font : nullptr;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    return MessageBoxW(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

// Centres a dialog on an assumed screen of 1280 x 1024: one of 400 x 300 pixels goes to 440,362.
// Other kinds of window stay where they are, and the window passed in is ignored.
void CWnd::CenterWindow(CWnd*) {
    ZwWindow* w = win(m_hWnd);
    if (w && w->kind == ZwWindow::kDialog)
        w->screen = CPoint((1280 - w->rect.Width()) / 2, (1024 - w->rect.Height()) / 2);
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    if (ZwWindow* c = zwChild(win(m_hWnd), id)) c->text = text ? text : L"";
}

int CWnd::GetDlgItemText(int id, wchar_t* text, int size) const {
    return static_cast<int>(GetDlgItemTextW(m_hWnd, id, text, size));
}

int CWnd::GetDlgItemText(int id, std::wstring& text) const {
    ZwWindow* c = zwChild(win(m_hWnd), id);
    text = c ? c->text : L"";
    return static_cast<int>(text.size());
}

// The sign flag decides how the same bits are written: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" when not.
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    std::wstring t = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    SetDlgItemText(id, t.c_str());
}

// The whole text must be a decimal number: "12x" and "12 " fail, though leading blanks pass. A
// value outside the range chosen by isSigned fails too, so "-1" read as unsigned answers 0. Since
// 0 is also a proper value, only *translated tells the two apart. A signed -1 comes back as
// 0xFFFFFFFF, to be cast to int.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    std::wstring t;
    GetDlgItemText(id, t);
    wchar_t* end = nullptr;
    errno = 0;
    long long v = std::wcstoll(t.c_str(), &end, 10);
    bool ok = !t.empty() && end && *end == 0 && errno == 0 &&
              (isSigned ? v >= INT32_MIN && v <= INT32_MAX : v >= 0 && v <= UINT32_MAX);
    if (translated) *translated = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (ZwWindow* c = zwChild(win(m_hWnd), id)) c->check = static_cast<int>(check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    ZwWindow* c = zwChild(win(m_hWnd), id);
    return c ? static_cast<UINT>(c->check) : 0;
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
    ZwWindow* d = win(m_hWnd);
    if (!d) return;
    for (auto& c : d->children)
        if (c->id >= firstId && c->id <= lastId) c->check = c->id == checkId;
}

// Tries the ids in rising order and answers the first one checked. 0 means none, so 0 cannot serve
// as the id of a radio button here.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
    ZwWindow* d = win(m_hWnd);
    if (!d) return 0;
    for (int id = firstId; id <= lastId; id++)
        if (ZwWindow* c = zwChild(d, id); c && c->check) return id;
    return 0;
}

// ---- Dialogs -----------------------------------------------------------------------------------

CDialog::CDialog(const ZwDialogTemplate* dialogTemplate, CWnd* parent)
    : m_template(dialogTemplate), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Handlers are kept in the order they were mapped and OnCommand stops at the first match, so a
// second handler for the same id and code is never reached.
void CDialog::MapCommand(UINT id, UINT code, std::function<void()> handler) {
    m_handlers.push_back({id, code, std::move(handler)});
}

// Mapped handlers come before the built-in answers, so mapping IDOK or IDCANCEL replaces OnOK or
// OnCancel, and that handler must then end the dialog itself. The defaults apply to clicks only.
bool CDialog::OnCommand(UINT id, UINT code) {
    for (size_t i = 0; i < m_handlers.size(); i++)
        if (m_handlers[i].id == id && m_handlers[i].code == code) {
            std::function<void()> run = m_handlers[i].run; // may map again while it runs
            run();
            return true;
        }
    if (code != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// Only leaves a mark: the window stays usable until DoModal has finished, so a handler may go on
// reading controls after this call. A second call replaces the result.
void CDialog::EndDialog(int result) {
    if (ZwWindow* w = win(m_hWnd)) {
        w->ended = true;
        w->result = result;
    }
}

// TRUE moves data from the controls to the members, FALSE the other way. A failed check leaves
// DoDataExchange by throwing a CUserException pointer, which is deleted here and becomes FALSE;
// fields exchanged before it keep their new values. Other exceptions pass on to the caller.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!win(m_hWnd)) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// Also selects the whole text of an edit control, so that typing would replace it.
void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control) return;
    control->SetFocus();
    if (ZwWindow* w = win(control->m_hWnd); w && w->control == ZwControlKind::Edit)
        w->selStart = 0, w->selEnd = static_cast<int>(w->text.size());
}

// TRUE asks DoModal to give the focus to the first usable control; an override that has set the
// focus itself answers FALSE. An override that skips this version must call UpdateData(FALSE)
// itself to fill the controls.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// When the data does not pass, the dialog stays open and the script can correct it.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

namespace {

// Runs a piece of the dialog's code as the message loop does: a CException* it throws is
// reported and deleted.
template <class F> void guarded(F f) {
    // Only CException pointers stop here, after which the dialog carries on. Anything else leaves
    // through DoModal, whose Close object tidies up on the way.
    try {
        f();
    } catch (CException* e) {
        e->ReportError();
        e->Delete();
    }
}

} // namespace

static void paintDialog(ZwWindow* d) {
    if (!d || !d->invalid || !d->dialog) return;
    CRect r = d->invalidRect;
    bool erase = d->erase;
    // The marks are cleared before painting, so an Invalidate made from within OnPaint is kept for
    // the next round, and an UpdateWindow made there returns at once instead of recursing.
    d->invalid = d->erase = false;
    if (erase) {
        COLORREF face = sysColor(COLOR_BTNFACE);
        // These writes have no bounds test, so the marked rectangle must already lie inside the
        // canvas.
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                d->canvas.pixels[static_cast<size_t>(y * d->canvas.width + x)] = face;
    }
    CDialog* dlg = d->dialog;
    guarded([&] { dlg->OnPaint(); });
    // Each visible owner-drawn control is drawn again on every pass, wherever the marked rectangle
    // lies, and after OnPaint so that it ends up on top. The size is read anew each time round
    // because a handler may add or remove controls.
    for (size_t i = 0; i < d->children.size(); i++) {
        ZwWindow* c = d->children[i].get();
        if (c->control != ZwControlKind::OwnerDraw || !c->visible) continue;
        CWnd* cw = CWnd::FromHandle(zwHandleOf(c));
        CClientDC dc(cw);
        CRect cr(0, 0, c->rect.Width(), c->rect.Height());
        int id = c->id;
        guarded([&] { dlg->OnDrawItem(id, &dc, cr); });
    }
}

namespace {

// Makes the transcript line of one control. Items and rows are numbered from 0, the same numbers
// the "select" action takes, and "(disabled)" marks a control that actions will refuse.
std::wstring describe(const ZwWindow* c) {
    ZwControlView v = zwControlView(c);
    std::wstring s = L"  " + std::to_wstring(c->id) + L" " + v.kind;
    if (c->control != ZwControlKind::ListBox && c->control != ZwControlKind::ListView &&
        c->control != ZwControlKind::Slider && c->control != ZwControlKind::Frame)
        s += L" " + quoted(c->text);
    if (c->control == ZwControlKind::CheckBox || c->control == ZwControlKind::RadioButton)
        s += c->check ? L" [x]" : L" [ ]";
    if (c->control == ZwControlKind::Slider)
        s += L" " + std::to_wstring(c->pos) + L" of " + std::to_wstring(c->rangeMin) + L".." +
             std::to_wstring(c->rangeMax);
    if (!c->items.empty() || c->control == ZwControlKind::ListBox) {
        s += L":";
        for (size_t i = 0; i < c->items.size(); i++)
            s += L" " + std::to_wstring(i) + L" " + quoted(c->items[i]);
        s += L" (selected " + std::to_wstring(c->sel) + L")";
    }
    if (c->control == ZwControlKind::ListView) {
        s += L":";
        for (size_t i = 0; i < c->rows.size(); i++) {
            s += L"\n    " + std::to_wstring(i);
            for (const std::wstring& t : c->rows[i])
                s += L" | " + t;
        }
    }
    if (!c->enabled) s += L" (disabled)";
    return s + L"\n";
}

// Parses "X,Y".
bool point(const std::wstring& s, CPoint& p) {
    // Accepts whole numbers only, so "12.5,3" is refused, and nothing beyond 1e9 either way, which
    // keeps the casts to int in range.
    double v[3];
    if (!zwParsePoint(s, v, nullptr) || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) ||
        std::fabs(v[0]) > 1e9 || std::fabs(v[1]) > 1e9)
        return false;
    p = CPoint(static_cast<int>(v[0]), static_cast<int>(v[1]));
    return true;
}

// Plays the user of one modal dialog: it reads answer lines, splits them into actions and calls
// the dialog's handlers through guarded. It owns nothing; DoModal keeps the window alive until
// after run, even once the dialog is marked as ended.
struct Modal {
    CDialog* dlg;
    ZwWindow* w;
    UINT id;

    // Reports the mistake and answers false, so that callers can write "return fail(...)"; in run
    // that false cancels the dialog.
    bool fail(const std::wstring& what) {
        zwDialogError(L"dialog " + std::to_wstring(id) + L": " + what);
        return false;
    }

    // Finds the control a script word names and refuses one that is hidden or disabled, since a
    // user could not reach it either. The reason has been reported by the time null comes back.
    ZwWindow* control(const std::wstring& s) {
        double v = 0;
        ZwWindow* c = zwParseNumber(s, &v) ? zwChild(w, static_cast<int>(v)) : nullptr;
        if (!c) {
            fail(L"there is no control " + s);
            return nullptr;
        }
        if (!c->visible || !c->enabled) {
            fail(L"control " + s + L" is " + (c->visible ? L"disabled" : L"hidden"));
            return nullptr;
        }
        return c;
    }

    void command(int controlId, UINT code) {
        guarded([&] { dlg->OnCommand(static_cast<UINT>(controlId), code); });
    }

    // Acts as typing would: the record changes first and the notification follows, so the handler
    // reads the new value. A DropDownList lands in the default case, because its rows can only be
    // chosen with "select".
    bool set(ZwWindow* c, const std::wstring& value) {
        switch (c->control) {
        case ZwControlKind::Edit:
            if (c->readOnly) return fail(L"control " + std::to_wstring(c->id) + L" is read-only");
            // A limit of 0 means none; with a limit of 3, "abcd" is stored as "abc".
            c->text = c->limit > 0 ? value.substr(0, static_cast<size_t>(c->limit)) : value;
            command(c->id, EN_CHANGE);
            return true;
        case ZwControlKind::ComboBox:
        case ZwControlKind::DropDown:
            c->text = c->limit > 0 ? value.substr(0, static_cast<size_t>(c->limit)) : value;
            // Typed text belongs to no row, so the row chosen before is given up.
            c->sel = -1;
            command(c->id, CBN_EDITUPDATE);
            command(c->id, CBN_EDITCHANGE);
            return true;
        case ZwControlKind::CheckBox:
            if (value != L"0" && value != L"1") return fail(L"a check box is set to 0 or 1");
            // Setting the state the box already has is no click, so its handler does not run.
            if (c->check != (value == L"1")) {
                c->check = value == L"1";
                command(c->id, BN_CLICKED);
            }
            return true;
        case ZwControlKind::RadioButton:
            if (value != L"1") return fail(L"a radio button is set to 1 (or clicked)");
            return click(c);
        case ZwControlKind::Slider: {
            int v = 0;
            if (!readInt(value, v)) return fail(L"a slider is set to a whole number");
            // With a range of 0..100, 150 becomes 100. Taking the smaller end as the lower bound
            // keeps std::clamp's bounds in order even if the range is reversed. No handler is
            // called for a slider.
            c->pos = std::clamp(v, std::min(c->rangeMin, c->rangeMax), c->rangeMax);
            return true;
        }
        default:
            return fail(L"control " + std::to_wstring(c->id) + L" takes no value");
        }
    }

    bool select(ZwWindow* c, const std::wstring& value) {
        int n = 0;
        bool list = c->control == ZwControlKind::ListBox,
             view = c->control == ZwControlKind::ListView;
        bool combo = c->control == ZwControlKind::ComboBox ||
                     c->control == ZwControlKind::DropDown ||
                     c->control == ZwControlKind::DropDownList;
        if (!list && !view && !combo)
            return fail(L"control " + std::to_wstring(c->id) + L" has no rows");
        int count = static_cast<int>(view ? c->rows.size() : c->items.size());
        // Row -1 clears the selection, so three rows allow -1..2.
        if (!readInt(value, n) || n < -1 || n >= count)
            return fail(L"control " + std::to_wstring(c->id) + L" has no row " + value);
        // A list view is set to a single selected row, the others being cleared, and no handler is
        // called.
        if (view) {
            c->mark = n;
            for (size_t i = 0; i < c->rowSelected.size(); i++)
                c->rowSelected[i] = static_cast<int>(i) == n;
            return true;
        }
        listSelect(zwHandleOf(c), n, combo);
        if (list) {
            command(c->id, LBN_SELCHANGE);
        } else {
            command(c->id, CBN_SELCHANGE);
            command(c->id, CBN_SELENDOK);
        }
        return true;
    }

    // The new state is stored before BN_CLICKED goes out, so a handler that asks for it sees the
    // state after the click.
    bool click(ZwWindow* c) {
        switch (c->control) {
        case ZwControlKind::CheckBox:
            c->check = !c->check;
            break;
        case ZwControlKind::RadioButton:
            checkRadio(c);
            break;
        case ZwControlKind::PushButton:
        case ZwControlKind::DefPushButton:
        case ZwControlKind::OwnerDraw:
            break;
        default:
            return fail(L"control " + std::to_wstring(c->id) + L" cannot be clicked");
        }
        command(c->id, BN_CLICKED);
        return true;
    }

    // One action at words[i]; i moves past it. False for a mistake.
    bool action(const std::vector<std::wstring>& words, size_t& i) {
        std::wstring a = words[i++];
        // Counts the words left after the action's name, since i has already moved past it. An
        // action with too few words, or with a point that does not parse, falls through to the
        // message at the end.
        auto need = [&](size_t n) { return i + n <= words.size(); };
        CPoint p, q;
        if (zwIEquals(a, L"set") && need(2)) {
            ZwWindow* c = control(words[i]);
            // Steps past both words before the test, so i is right whatever the outcome. For "set
            // 1001 abc" from index 0, i goes 1, then 3, and words[2] is the value.
            i += 2;
            return c && set(c, words[i - 1]);
        }
        if (zwIEquals(a, L"select") && need(2)) {
            ZwWindow* c = control(words[i]);
            i += 2;
            return c && select(c, words[i - 1]);
        }
        if (zwIEquals(a, L"click") && need(1)) {
            ZwWindow* c = control(words[i++]);
            return c && click(c);
        }
        // Sent straight to the dialog without looking for a button, so it works when the template
        // has none or the button is disabled. "close" acts as "cancel".
        if (zwIEquals(a, L"ok") || zwIEquals(a, L"cancel") || zwIEquals(a, L"close")) {
            command(zwIEquals(a, L"ok") ? IDOK : IDCANCEL, BN_CLICKED);
            return true;
        }
        if (zwIEquals(a, L"help")) {
            guarded([&] { dlg->OnHelp(); });
            return true;
        }
        bool one = zwIEquals(a, L"lclick") || zwIEquals(a, L"rclick") || zwIEquals(a, L"dblclick");
        if (one && need(1) && point(words[i], p)) {
            i++;
            guarded([&] {
                if (zwIEquals(a, L"lclick")) {
                    dlg->OnLButtonDown(0, p);
                    // The press may have ended the dialog; the release is then not delivered, as
                    // the window would be gone for a real user.
                    if (!w->ended) dlg->OnLButtonUp(0, p);
                } else if (zwIEquals(a, L"rclick")) {
                    dlg->OnRButtonDown(0, p);
                    if (!w->ended) dlg->OnRButtonUp(0, p);
                } else {
                    dlg->OnLButtonDblClk(0, p);
                }
            });
            return true;
        }
        if (zwIEquals(a, L"ldrag") && need(2) && point(words[i], p) && point(words[i + 1], q)) {
            i += 2;
            guarded([&] {
                dlg->OnLButtonDown(0, p);
                if (!w->ended) dlg->OnLButtonUp(0, q);
            });
            return true;
        }
        return fail(
            L"cannot read \"" + a +
            L"\" (set CONTROL VALUE, select CONTROL N, click "
            L"CONTROL, ok, cancel, close, help, lclick X,Y, rclick X,Y, dblclick X,Y, ldrag "
            L"X1,Y1 X2,Y2)");
    }

    void show() {
        zwStartLine();
        zwOut(L"[dialog " + std::to_wstring(id) + L": " + w->text + L"]\n");
        for (auto& c : w->children)
            if (c->visible) zwOut(describe(c.get()));
    }

    // Ends the dialog as Escape does; closes it when that leaves it open.
    void escape() {
        // A dialog may refuse to cancel, through a mapped handler or its own OnCancel. The lines
        // below then end it by force, so that a script that has run out or gone wrong cannot leave
        // it waiting.
        command(IDCANCEL, BN_CLICKED);
        if (!w->ended) {
            w->ended = true;
            w->result = IDCANCEL;
        }
    }

    // Shows and paints the dialog, then takes answer lines until it ends. The result tells whether
    // at least one line was taken, even one that held a mistake. A line without words changes
    // nothing and the next one is asked for.
    bool run() {
        show();
        paintDialog(w);
        bool answered = false;
        const std::wstring prompt = L"mfc: ";
        while (!w->ended) {
            std::wstring answer;
            if (!zwTakeDialogAnswer(L"mfc", prompt, &answer)) {
                zwOut(L"(no answer: the dialog is cancelled)\n");
                escape();
                break;
            }
            answered = true;
            std::vector<std::wstring> words = zwAnswerWords(answer);
            size_t i = 0;
            double v = 0;
            // A leading number names the dialog meant: "129 ok" suits dialog 129 only, and any
            // other dialog is cancelled, since script and program are out of step. Without a
            // number the line goes to whichever dialog waits.
            if (!words.empty() && zwParseNumber(words[0], &v)) {
                if (v != id) {
                    fail(L"the dialog waiting is " + std::to_wstring(id) + L", not " + words[0]);
                    escape();
                    break;
                }
                i = 1;
            }
            while (i < words.size() && !w->ended) {
                if (!action(words, i)) {
                    escape();
                    break;
                }
                // Painted after every action, so the picture and the recorded texts show the state
                // that action left behind.
                paintDialog(w);
            }
            if (w->ended && i < words.size())
                zwOut(L"(the dialog has closed; the rest of the line is not used)\n");
        }
        return answered;
    }
};

} // namespace

// Lets a script make a dialog fail on opening. An empty text means no failure, a single blank an
// exception without a description, anything else the description. Both callers ask before doing
// any work, so nothing has to be undone.
static void throwIfAsked() {
    std::wstring t = zwTakeDialogThrow();
    if (t == L" ") throw new CResourceException;
    if (!t.empty()) throw new CResourceException(t);
}

// Builds the window records from the template, runs the dialog against the script, records what it
// looked like and answers the result. -1 means it could not open: there is no template, or this
// object is already running.
INT_PTR CDialog::DoModal() {
    throwIfAsked();
    if (!m_template || win(m_hWnd)) return -1;
    const ZwDialogTemplate& tp = *m_template;
    std::unique_ptr<ZwWindow> owner(zwNewWindow(nullptr));
    ZwWindow* w = owner.get();
    w->kind = ZwWindow::kDialog;
    w->dialog = this;
    w->id = static_cast<int>(tp.id);
    w->text = tp.caption;
    // Clamping each side to 0..4096 pixels bounds the picture at 4096 * 4096 = 16777216 pixels,
    // whatever the template says.
    w->rect = CRect(0, 0, std::clamp(zwDluX(tp.cx), 0, 4096), std::clamp(zwDluY(tp.cy), 0, 4096));
    w->screen = CPoint(100, 100);
    w->canvas.width = w->rect.Width();
    w->canvas.height = w->rect.Height();
    w->canvas.pixels.assign(static_cast<size_t>(w->canvas.width) *
                                static_cast<size_t>(w->canvas.height),
                            sysColor(COLOR_BTNFACE));
    for (const ZwControlTemplate& ct : tp.controls) {
        ZwWindow* c = zwNewWindow(w);
        c->control = ct.kind;
        c->id = ct.id;
        c->text = ct.text;
        // Position and size are converted separately and then added, so controls of equal template
        // size get equal pixel sizes wherever they stand.
        c->rect = CRect(zwDluX(ct.x), zwDluY(ct.y), zwDluX(ct.x) + zwDluX(ct.cx),
                        zwDluY(ct.y) + zwDluY(ct.cy));
        c->visible = !(ct.style & ZWS_HIDDEN);
        c->enabled = !(ct.style & ZWS_DISABLED);
        c->group = ct.style & ZWS_GROUP;
        c->readOnly = ct.style & ZWS_READONLY;
        if (ct.kind == ZwControlKind::ListBox || ct.kind == ZwControlKind::ComboBox ||
            ct.kind == ZwControlKind::DropDown || ct.kind == ZwControlKind::DropDownList)
            c->text = ct.kind == ZwControlKind::ListBox ? L"" : c->text;
    }
    m_hWnd = zwHandleOf(w);
    if (!tp.fontFace.empty()) {
        // The dialog and every control start with the template's font, as the system gives it.
        w->templateFont = std::make_unique<CFont>();
        // The template holds whole points while CreatePointFont takes tenths: 8 points are passed
        // as 80 and give a height of 10 pixels.
        w->templateFont->CreatePointFont(tp.fontPointSize * 10, tp.fontFace.c_str());
        SetFont(w->templateFont.get());
        for (auto& c : w->children)
            if (CWnd* cw = FromHandle(zwHandleOf(c.get()))) cw->SetFont(w->templateFont.get());
    }
    running().push_back(w);
    // Undoes the setup on every way out, including an exception that guarded does not catch. The
    // handle is cleared before the record is freed, so the CDialog, which outlives this call, can
    // be run again. It pops the last entry, which is this dialog because nested ones finish within
    // its handlers.
    struct Close {
        CDialog* d;
        ZwWindow* w;
        std::unique_ptr<ZwWindow>& owner;
        ~Close() {
            running().pop_back();
            zwForgetWindow(w);
            d->m_hWnd = nullptr;
            owner.reset();
        }
    } close{this, w, owner};
    invalidate(w, CRect(0, 0, w->rect.Width(), w->rect.Height()), true);

    BOOL focusFirst = TRUE;
    // focusFirst starts as TRUE, so a dialog whose OnInitDialog throws still opens and gets the
    // usual first focus.
    guarded([&] { focusFirst = OnInitDialog(); });
    if (focusFirst && !w->focus)
        for (auto& c : w->children)
            if (c->visible && c->enabled && c->control != ZwControlKind::Static &&
                c->control != ZwControlKind::GroupBox && c->control != ZwControlKind::Frame) {
                w->focus = c.get();
                break;
            }
    Modal m{this, w, tp.id};
    // A dialog that ended itself in OnInitDialog is never shown or painted, takes no answer and
    // counts as answered.
    bool answered = w->ended ? true : m.run();
    // Runs while the window and its controls still exist, so the handler can read them a last
    // time.
    guarded([&] { OnDestroy(); });

    // Everything is copied now because the records are freed on return. Records are added as
    // dialogs close, so a nested dialog stands before the one that opened it.
    ZwResourceDialogRecord rec;
    rec.templateId = tp.id;
    rec.caption = w->text;
    rec.result = w->result;
    rec.answered = answered;
    rec.canvas = w->canvas;
    rec.texts = w->texts;
    for (auto& c : w->children)
        rec.controls.push_back(zwControlView(c.get()));
    rec.focus = w->focus ? w->focus->id : 0;
    zwResourceRecords().push_back(std::move(rec));
    zwOut(L"(dialog " + std::to_wstring(tp.id) + L" closed: " + std::to_wstring(w->result) +
          L")\n");
    return w->result;
}

// ---- File dialog class -------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName,
                         DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_ofn(), m_bOpenFileDialog(openFileDialog), m_fileName() {
    // Turns "Text|*.txt||" into the zero-separated list the file dialogs take. Two more zeros are
    // added so that the list ends properly even when the caller left out the closing bars.
    if (filter) {
        m_filter = filter;
        for (wchar_t& c : m_filter)
            if (c == L'|') c = 0;
        m_filter += std::wstring(2, L'\0');
    }
    if (defaultExtension) m_defExt = defaultExtension;
    if (fileName) wcsncpy(m_fileName, fileName, 259);
    // wcsncpy writes no terminator when the name has 259 characters or more, so it is set here.
    m_fileName[259] = 0;
    m_ofn.lStructSize = sizeof(OPENFILENAMEW);
    m_ofn.hwndOwner = parent ? parent->m_hWnd : zwMainWindow();
    // m_ofn points into this object's own members (filter, name buffer, extension), so the object
    // must stay where it is while m_ofn is in use; a plain copy would still point at the first
    // one.
    m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = 260;
    m_ofn.lpstrDefExt = defaultExtension ? m_defExt.c_str() : nullptr;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
    throwIfAsked();
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

std::wstring CFileDialog::GetPathName() const {
    // Reads through m_ofn rather than m_fileName, so it follows lpstrFile if that was pointed at
    // another buffer. wcsnlen stops at nMaxFile in case the text has no terminator.
    return m_ofn.lpstrFile ? std::wstring(m_ofn.lpstrFile, wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile))
                           : L"";
}

std::wstring CFileDialog::GetFileName() const {
    std::wstring p = GetPathName();
    size_t s = p.find_last_of(L'/');
    return s == std::wstring::npos ? p : p.substr(s + 1);
}

// Cuts at the last dot of the name without its folders: "/tmp/a.tar.gz" gives the extension "gz"
// and the title "a.tar". A name without a dot has an empty extension and is its own title.
std::wstring CFileDialog::GetFileExt() const {
    std::wstring n = GetFileName();
    size_t d = n.find_last_of(L'.');
    return d == std::wstring::npos ? L"" : n.substr(d + 1);
}

std::wstring CFileDialog::GetFileTitle() const {
    std::wstring n = GetFileName();
    size_t d = n.find_last_of(L'.');
    return d == std::wstring::npos ? n : n.substr(0, d);
}

// ---- Application, message boxes and exceptions ------------------------------------------------

AFX_MODULE_STATE* AfxGetModuleState() {
    return currentModuleState();
}

// Answers the state that was current, which the caller passes back later to restore it. Null
// selects the host's own state.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
    AFX_MODULE_STATE* old = currentModuleState();
    currentModuleState() = state ? state : &hostModuleState();
    return old;
}

// Makes this the current application of the module state in force now and remembers the one
// before. The initialisers read m_appName and m_state, so these must be declared ahead of
// m_pszAppName and m_previous.
CWinApp::CWinApp(LPCTSTR appName)
    : m_appName(appName ? appName : L"zwhost"), m_pszAppName(m_appName.c_str()),
      m_state(AfxGetModuleState()), m_previous(m_state->m_pCurrentWinApp) {
    m_state->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
    // Puts the earlier application back only if this one is still current. Applications of one
    // state should go in the reverse order of their making, since m_previous is restored without a
    // check that it still exists.
    if (m_state->m_pCurrentWinApp == this) m_state->m_pCurrentWinApp = m_previous;
}

CWinApp* AfxGetApp() {
    return AfxGetModuleState()->m_pCurrentWinApp;
}

LPCTSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : L"zwhost";
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    return MessageBoxW(nullptr, text, AfxGetAppName(), type);
}

CException::CException(std::wstring description) : m_description(std::move(description)) {}

// The text is cut to size - 1 characters and always terminated. An empty description answers FALSE
// but still leaves an empty string in the buffer.
BOOL CException::GetErrorMessage(wchar_t* text, UINT size, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!text || size == 0) return FALSE;
    size_t n = std::min<size_t>(m_description.size(), size - 1);
    wmemcpy(text, m_description.data(), n);
    text[n] = 0;
    return m_description.empty() ? FALSE : TRUE;
}

int CException::ReportError(UINT type, UINT messageId) const {
    // The exception's own description wins over the message number. The number is not looked up,
    // only shown, so 5 gives "(message 5)".
    std::wstring text = !m_description.empty() ? m_description
                        : messageId            ? L"(message " + std::to_wstring(messageId) + L")"
                                               : L"No error message is available.";
    return AfxMessageBox(text.c_str(), type);
}

// These exceptions are thrown as pointers to new objects, so whoever catches one must call Delete,
// as UpdateData and guarded do; catching by reference would miss them.
void AfxThrowUserException() {
    throw new CUserException;
}
void AfxThrowMemoryException() {
    throw new CMemoryException;
}
void AfxThrowResourceException() {
    throw new CResourceException;
}
