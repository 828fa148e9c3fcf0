// afx_controls.cpp - the controls of the dialog-model layer (buttons, edit fields, lists,
// combo boxes and the rest) and dialog data exchange.
#include "afx_internal.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

using namespace zwafx;

// ---- Controls ----------------------------------------------------------------------------------

void CButton::SetCheck(int check) {
    // The value is stored as given. Other radio buttons of the same group keep their state here;
    // clearing them is the job of checkRadio.
    if (ZwWindow* w = win(m_hWnd)) w->check = check;
}
int CButton::GetCheck() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->check : 0;
}

void CEdit::LimitText(int chars) {
    // A negative limit becomes 0. Text already in the field is not shortened.
    if (ZwWindow* w = win(m_hWnd)) w->limit = chars < 0 ? 0 : chars;
}
void CEdit::SetSel(int start, int end, BOOL) {
    if (ZwWindow* w = win(m_hWnd)) {
        int n = static_cast<int>(w->text.size());
        // This test has to come before the one for end. It sets end to 0, so SetSel(-1, -1) gives
        // an empty selection at 0 and not the whole text.
        if (start == -1) end = start = 0; // no selection
        // An end of -1 stands for the end of the text: SetSel(0, -1) on "abc" stores 0 and 3.
        if (end == -1 || end > n) end = n;
        // Both ends are clamped to 0..n on their own and are not put in order, so a start greater
        // than the end is kept that way.
        w->selStart = std::clamp(start, 0, n);
        w->selEnd = std::clamp(end, 0, n);
    }
}
void CEdit::GetSel(int& start, int& end) const {
    ZwWindow* w = win(m_hWnd);
    start = w ? w->selStart : 0;
    end = w ? w->selEnd : 0;
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return FALSE;
    w->readOnly = readOnly != FALSE;
    return TRUE;
}

namespace {

// List boxes and combo boxes share this insert. An index of -1 appends, and one equal to the count
// does the same; beyond that the call is refused.
int listAdd(HWND h, int index, LPCTSTR text) {
    ZwWindow* w = win(h);
    if (!w) return LB_ERR;
    int n = static_cast<int>(w->items.size());
    if (index == -1) index = n;
    if (index < 0 || index > n) return LB_ERR;
    // items and itemData are parallel arrays, so each insert or erase must hit both at the same
    // index. A null text is stored as an empty entry.
    w->items.insert(w->items.begin() + index, text ? text : L"");
    w->itemData.insert(w->itemData.begin() + index, 0);
    // The selection stays on the same entry: with entry 2 selected, an insert at 1 moves it to 3.
    // An empty selection of -1 is below any valid index and does not change.
    if (w->sel >= index) w->sel++;
    return index;
}

int listDelete(HWND h, UINT index) {
    ZwWindow* w = win(h);
    // The index is unsigned, so a negative number passed by a caller arrives as a huge value and
    // fails this test too.
    if (!w || index >= w->items.size()) return LB_ERR;
    w->items.erase(w->items.begin() + index);
    w->itemData.erase(w->itemData.begin() + index);
    int i = static_cast<int>(index);
    // Deleting the selected entry clears the selection; deleting one before it shifts the index
    // down so that it still names the same entry.
    if (w->sel == i)
        w->sel = -1;
    else if (w->sel > i)
        w->sel--;
    return static_cast<int>(w->items.size());
}

void listReset(HWND h) {
    if (ZwWindow* w = win(h)) {
        // The text of the window is left alone, which is why CComboBox::ResetContent clears its
        // field itself.
        w->items.clear();
        w->itemData.clear();
        w->sel = -1;
    }
}

int listCount(HWND h) {
    ZwWindow* w = win(h);
    return w ? static_cast<int>(w->items.size()) : LB_ERR;
}

} // namespace

namespace zwafx {

int listSelect(HWND h, int index, bool setText) {
    ZwWindow* w = win(h);
    if (!w) return LB_ERR;
    // Clearing the selection also returns LB_ERR, so the result alone does not tell a successful
    // clear from a refused index.
    if (index == -1) {
        w->sel = -1;
        if (setText) w->text.clear();
        return LB_ERR;
    }
    // An index out of range leaves the old selection and text in place. DDX_CBIndex relies on
    // knowing this and clears the selection afterwards.
    if (index < 0 || index >= static_cast<int>(w->items.size())) return LB_ERR;
    w->sel = index;
    if (setText) w->text = w->items[static_cast<size_t>(index)];
    return index;
}

} // namespace zwafx

namespace {

int listCurSel(HWND h) {
    ZwWindow* w = win(h);
    return w && w->sel >= 0 ? w->sel : LB_ERR;
}

int listText(HWND h, int index, std::wstring& text) {
    ZwWindow* w = win(h);
    // On failure the output is emptied. On success the length is returned, which is 0 for an empty
    // entry, so callers must compare with LB_ERR and not test for zero.
    if (!w || index < 0 || index >= static_cast<int>(w->items.size())) {
        text.clear();
        return LB_ERR;
    }
    text = w->items[static_cast<size_t>(index)];
    return static_cast<int>(text.size());
}

int listSetData(HWND h, int index, DWORD_PTR data) {
    ZwWindow* w = win(h);
    if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return LB_ERR;
    w->itemData[static_cast<size_t>(index)] = data;
    return 0;
}

DWORD_PTR listData(HWND h, int index) {
    ZwWindow* w = win(h);
    // The error value comes back through the data type itself, so an entry whose stored data
    // equals the converted LB_ERR looks the same as a bad index.
    if (!w || index < 0 || index >= static_cast<int>(w->items.size()))
        return static_cast<DWORD_PTR>(LB_ERR);
    return w->itemData[static_cast<size_t>(index)];
}

int listFind(HWND h, int startAfter, LPCTSTR text) {
    ZwWindow* w = win(h);
    if (!w || !text || w->items.empty()) return LB_ERR;
    int n = static_cast<int>(w->items.size());
    // The search starts after startAfter and wraps round, so that entry is checked last. With 4
    // entries and startAfter 2 the order is 3, 0, 1, 2; with startAfter 3, first is 4 and the
    // remainder below turns it into 0.
    int first = startAfter < 0 || startAfter >= n ? 0 : startAfter + 1;
    for (int k = 0; k < n; k++) {
        int i = (first + k) % n;
        if (zwIEquals(w->items[static_cast<size_t>(i)], text)) return i;
    }
    return LB_ERR;
}

} // namespace

int CListBox::AddString(LPCTSTR text) {
    return listAdd(m_hWnd, -1, text);
}
int CListBox::InsertString(int index, LPCTSTR text) {
    return listAdd(m_hWnd, index, text);
}
int CListBox::DeleteString(UINT index) {
    return listDelete(m_hWnd, index);
}
void CListBox::ResetContent() {
    listReset(m_hWnd);
}
int CListBox::GetCount() const {
    return listCount(m_hWnd);
}
int CListBox::SetCurSel(int index) {
    // A list box has no edit field, so the window text is not touched; the combo box passes true
    // to copy the entry into its field.
    return listSelect(m_hWnd, index, false);
}
int CListBox::GetCurSel() const {
    return listCurSel(m_hWnd);
}
int CListBox::GetText(int index, std::wstring& text) const {
    return listText(m_hWnd, index, text);
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return listSetData(m_hWnd, index, data);
}
DWORD_PTR CListBox::GetItemData(int index) const {
    return listData(m_hWnd, index);
}
int CListBox::FindStringExact(int startAfter, LPCTSTR text) const {
    return listFind(m_hWnd, startAfter, text);
}

int CComboBox::AddString(LPCTSTR text) {
    return listAdd(m_hWnd, -1, text);
}
int CComboBox::InsertString(int index, LPCTSTR text) {
    return listAdd(m_hWnd, index, text);
}
int CComboBox::DeleteString(UINT index) {
    return listDelete(m_hWnd, index);
}
void CComboBox::ResetContent() {
    listReset(m_hWnd);
    // The field would otherwise go on showing an entry that is no longer in the list.
    if (ZwWindow* w = win(m_hWnd)) w->text.clear();
}
int CComboBox::GetCount() const {
    return listCount(m_hWnd);
}
int CComboBox::SetCurSel(int index) {
    return listSelect(m_hWnd, index, true);
}
int CComboBox::GetCurSel() const {
    return listCurSel(m_hWnd);
}
int CComboBox::GetLBText(int index, std::wstring& text) const {
    return listText(m_hWnd, index, text);
}
int CComboBox::GetLBText(int index, wchar_t* text) const {
    std::wstring t;
    int n = listText(m_hWnd, index, t);
    // On failure the caller's buffer is left as it was, unlike the string overload, which empties
    // its output.
    if (n == LB_ERR || !text) return CB_ERR;
    // The terminator is copied as well, so the buffer must hold GetLBTextLen + 1 characters: an
    // entry of 5 characters writes 6.
    wmemcpy(text, t.c_str(), t.size() + 1);
    return n;
}
int CComboBox::GetLBTextLen(int index) const {
    std::wstring t;
    return listText(m_hWnd, index, t);
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return listSetData(m_hWnd, index, data);
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return listData(m_hWnd, index);
}
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
    return listFind(m_hWnd, startAfter, text);
}
BOOL CComboBox::LimitText(int chars) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return FALSE;
    w->limit = chars < 0 ? 0 : chars;
    return TRUE;
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL) {
    if (ZwWindow* w = win(m_hWnd)) {
        w->rangeMin = minimum, w->rangeMax = maximum;
        // std::clamp needs a low bound that is not above the high one. For a reversed range such
        // as 10 to 5 the low bound becomes 5, so the position is fixed at 5.
        w->pos = std::clamp(w->pos, std::min(minimum, maximum), maximum);
    }
}
int CSliderCtrl::GetRangeMin() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->rangeMin : 0;
}
int CSliderCtrl::GetRangeMax() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->rangeMax : 0;
}
void CSliderCtrl::SetPos(int position) {
    // The position is held within the current range, so SetRange should come before SetPos; a
    // position set first is cut to the older range.
    if (ZwWindow* w = win(m_hWnd))
        w->pos = std::clamp(position, std::min(w->rangeMin, w->rangeMax), w->rangeMax);
}
int CSliderCtrl::GetPos() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->pos : 0;
}

BOOL CListCtrl::Create(DWORD, const RECT& rect, CWnd* parent, UINT id) {
    ZwWindow* p = parent ? win(parent->m_hWnd) : nullptr;
    // A control that already has a window is refused, and so is a parent object without one. A
    // null parent is accepted and gives a window without a parent.
    if (m_hWnd || (parent && !p)) return FALSE;
    ZwWindow* w = zwNewWindow(p);
    w->control = ZwControlKind::ListView;
    w->id = static_cast<int>(id);
    w->rect = CRect(rect);
    m_hWnd = zwHandleOf(w);
    // This marks the window as created by the control itself. DDX_Control attaches a dialog's
    // window without setting the flag.
    m_ownsWindow = true;
    return TRUE;
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int, int, int) {
    ZwWindow* w = win(m_hWnd);
    if (!w || column < 0) return -1;
    int n = static_cast<int>(w->columns.size());
    // A column past the end is appended, and the index really used is returned.
    if (column > n) column = n;
    w->columns.insert(w->columns.begin() + column, heading ? heading : L"");
    // Cells shift along with the headings: a row {a, b} becomes {a, "", b} for an insert at 1. An
    // insert at 0 adds no cell, so the first cell stays the item's label and a row may be shorter
    // than the column list.
    for (auto& row : w->rows)
        if (column > 0 && column <= static_cast<int>(row.size()))
            row.insert(row.begin() + column, L"");
    return column;
}

int CListCtrl::GetColumnCount() const {
    ZwWindow* w = win(m_hWnd);
    return w ? static_cast<int>(w->columns.size()) : 0;
}

std::wstring CListCtrl::GetColumnHeading(int column) const {
    ZwWindow* w = win(m_hWnd);
    if (!w || column < 0 || column >= static_cast<int>(w->columns.size())) return L"";
    return w->columns[static_cast<size_t>(column)];
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
    ZwWindow* w = win(m_hWnd);
    if (!w || item < 0) return -1;
    int n = static_cast<int>(w->rows.size());
    if (item > n) item = n;
    // A row has at least one cell even before any column exists, so that row[0] can take the
    // label.
    std::vector<std::wstring> row(std::max<size_t>(w->columns.size(), 1));
    row[0] = text ? text : L"";
    // rows, rowData and rowSelected are parallel arrays and must keep the same length; the other
    // methods check an index against rows alone and then use it on all three.
    w->rows.insert(w->rows.begin() + item, row);
    w->rowData.insert(w->rowData.begin() + item, 0);
    w->rowSelected.insert(w->rowSelected.begin() + item, false);
    // The mark stays with its row when a new one goes in at or before it; -1 is unaffected.
    if (w->mark >= item) w->mark++;
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    ZwWindow* w = win(m_hWnd);
    if (!w || item < 0 || item >= static_cast<int>(w->rows.size()) || subItem < 0) return FALSE;
    auto& row = w->rows[static_cast<size_t>(item)];
    // Cell 0 can be set even with no columns, since it is the label. Other cells need an existing
    // column.
    if (subItem > 0 && subItem >= static_cast<int>(w->columns.size())) return FALSE;
    // The row may hold fewer cells than there are columns, so it grows here to reach the one being
    // set.
    if (subItem >= static_cast<int>(row.size())) row.resize(static_cast<size_t>(subItem) + 1);
    row[static_cast<size_t>(subItem)] = text ? text : L"";
    return TRUE;
}

std::wstring CListCtrl::GetItemText(int item, int subItem) const {
    ZwWindow* w = win(m_hWnd);
    if (!w || item < 0 || item >= static_cast<int>(w->rows.size()) || subItem < 0) return L"";
    const auto& row = w->rows[static_cast<size_t>(item)];
    // A cell the row does not hold reads as empty text, the same result as a bad index.
    return subItem < static_cast<int>(row.size()) ? row[static_cast<size_t>(subItem)] : L"";
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    ZwWindow* w = win(m_hWnd);
    if (!w || item < 0 || item >= static_cast<int>(w->rows.size())) return FALSE;
    w->rowData[static_cast<size_t>(item)] = data;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    ZwWindow* w = win(m_hWnd);
    // A bad index gives 0 here, not the converted LB_ERR that list boxes return.
    if (!w || item < 0 || item >= static_cast<int>(w->rows.size())) return 0;
    return w->rowData[static_cast<size_t>(item)];
}

int CListCtrl::GetItemCount() const {
    ZwWindow* w = win(m_hWnd);
    return w ? static_cast<int>(w->rows.size()) : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
    ZwWindow* w = win(m_hWnd);
    if (!w || item < 0 || item >= static_cast<int>(w->rows.size())) return FALSE;
    w->rows.erase(w->rows.begin() + item);
    w->rowData.erase(w->rowData.begin() + item);
    w->rowSelected.erase(w->rowSelected.begin() + item);
    // The mark is cleared with its own row and moves down by one when an earlier row goes.
    if (w->mark == item)
        w->mark = -1;
    else if (w->mark > item)
        w->mark--;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ZwWindow* w = win(m_hWnd);
    if (!w) return FALSE;
    w->rows.clear();
    w->rowData.clear();
    w->rowSelected.clear();
    w->mark = -1;
    return TRUE;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    ZwWindow* w = win(m_hWnd);
    // An item of -1 is valid and addresses all rows.
    if (!w || item < -1 || item >= static_cast<int>(w->rows.size())) return FALSE;
    // The selected bit is the one state kept; a request for others succeeds without effect.
    if (!(mask & LVIS_SELECTED)) return TRUE;
    // Setting a single row leaves the rest alone, so several rows can be selected at once.
    for (size_t i = 0; i < w->rowSelected.size(); i++)
        if (item == -1 || static_cast<int>(i) == item) w->rowSelected[i] = state & LVIS_SELECTED;
    return TRUE;
}

int CListCtrl::GetNextItem(int start, int flags) const {
    ZwWindow* w = win(m_hWnd);
    if (!w) return -1;
    // The search begins after start, so -1 begins at row 0. Passing each result back in as start
    // visits every match once and ends with -1.
    for (int i = std::max(start + 1, 0); i < static_cast<int>(w->rows.size()); i++)
        if (!(flags & LVNI_SELECTED) || w->rowSelected[static_cast<size_t>(i)]) return i;
    return -1;
}

int CListCtrl::GetSelectionMark() const {
    ZwWindow* w = win(m_hWnd);
    return w ? w->mark : -1;
}

int CListCtrl::SetSelectionMark(int item) {
    ZwWindow* w = win(m_hWnd);
    if (!w) return -1;
    int old = w->mark;
    // An index that names no row clears the mark. The previous mark is returned either way.
    w->mark = item >= 0 && item < static_cast<int>(w->rows.size()) ? item : -1;
    return old;
}

// ---- Data exchange -----------------------------------------------------------------------------

void CDataExchange::Fail() {
    // The control to return to is the one the last DDX call recorded in m_idLastControl.
    if (m_pDlgWnd && m_idLastControl) {
        if (CWnd* c = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            c->SetFocus();
            // The whole text is selected after the focus change, so that typing replaces the
            // refused input.
            if (ZwWindow* w = win(c->m_hWnd); w && w->control == ZwControlKind::Edit)
                w->selStart = 0, w->selEnd = static_cast<int>(w->text.size());
        }
    }
    // The exception is thrown as a pointer, so a handler has to catch a pointer type. Control does
    // not return to the DDX or DDV routine, and the exchanges after it do not run.
    throw new CUserException;
}

namespace {

ZwWindow* exchanged(CDataExchange* dx, int id) {
    // The id is recorded before the lookup, even if no such control exists. Fail and DDV_MaxChars
    // use it, so a DDV call must directly follow the DDX call of its control.
    dx->m_idLastControl = id;
    ZwWindow* c = zwChild(win(dx->m_pDlgWnd ? dx->m_pDlgWnd->m_hWnd : nullptr), id);
    return c;
}

} // namespace

namespace zwafx {

// The text as a whole number of the kind; false when it is not one.
bool readInt(const std::wstring& t, int& v) {
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not reset it on success, so an older error would be
    // taken for one of this call.
    errno = 0;
    long long x = std::wcstoll(t.c_str(), &end, 10);
    // Blanks after the number are allowed: "42 " reads as 42, while "42x" stops at the x and is
    // refused.
    while (end && std::iswspace(*end))
        end++;
    // Blank text needs its own test: nothing is converted, yet the loop above still reaches the
    // terminator, and it would pass as 0. The range test stops values such as 2147483648, which
    // fit a long long but not an int. On failure v is not written.
    if (t.find_first_not_of(L" \t") == std::wstring::npos || !end || *end || errno ||
        x < INT32_MIN || x > INT32_MAX)
        return false;
    v = static_cast<int>(x);
    return true;
}

} // namespace zwafx

namespace {

bool readDouble(const std::wstring& t, double& v) {
    wchar_t* end = nullptr;
    errno = 0;
    double x = std::wcstod(t.c_str(), &end);
    while (end && std::iswspace(*end))
        end++;
    // These are the same checks as in readInt. "1e999" sets errno, and isfinite refuses words such
    // as "inf" and "nan" that wcstod accepts.
    if (t.find_first_not_of(L" \t") == std::wstring::npos || !end || *end || errno ||
        !std::isfinite(x))
        return false;
    v = x;
    return true;
}

} // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    ZwWindow* c = exchanged(dx, id);
    // The handle is attached in either direction of the exchange, but just once; a control object
    // that already has a window keeps it.
    if (c && !control.m_hWnd) control.m_hWnd = zwHandleOf(c);
}

void DDX_Text(CDataExchange* dx, int id, std::wstring& value) {
    ZwWindow* c = exchanged(dx, id);
    // When the dialog has no such control, the variable keeps its value and no error is raised.
    // The other exchanges do the same.
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->text;
    else
        c->text = value;
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        c->text = std::to_wstring(value);
        return;
    }
    // readInt writes its output on success only, so the caller's variable keeps its old value when
    // the text is refused.
    if (!readInt(c->text, value)) {
        AfxMessageBox(L"Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        wchar_t buf[64];
        // Fifteen significant digits keep short decimals readable: 0.1 is shown as 0.1 and not
        // 0.10000000000000001.
        swprintf(buf, 64, L"%.15g", value);
        c->text = buf;
        return;
    }
    if (!readDouble(c->text, value)) {
        AfxMessageBox(L"Please enter a number.", MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->check;
    else
        c->check = value;
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    ZwWindow* first = exchanged(dx, id);
    if (!first || !first->parent) return;
    ZwWindow* d = first->parent;
    size_t at = indexOf(d, first);
    // Only the end of the group is used. Counting starts at the control named by id, which should
    // therefore be the first radio button of its group.
    size_t end = groupOf(d, at).second;
    int n = 0;
    // The result stays -1 when no button of the group is on.
    if (dx->m_bSaveAndValidate) value = -1;
    for (size_t i = at; i < end; i++) {
        ZwWindow* c = d->children[i].get();
        // Other controls inside the group do not count: in radio, label, radio the second button
        // has the value 1.
        if (!isRadio(c)) continue;
        if (dx->m_bSaveAndValidate) {
            // If several buttons are on, the first one gives the value.
            if (c->check && value < 0) value = n;
        } else {
            // A value that matches no button, such as -1, turns all of them off.
            c->check = n == value;
        }
        n++;
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    // On loading, an index outside the list clears the selection, whereas listSelect would keep
    // the old one.
    if (dx->m_bSaveAndValidate)
        index = c->sel;
    else
        c->sel = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        index = c->sel;
    } else {
        listSelect(zwHandleOf(c), index, true);
        // listSelect ignores an index beyond the end, such as 7 in a list of 3, so the earlier
        // selection has to be cleared here.
        if (index < 0 || index >= static_cast<int>(c->items.size())) c->sel = -1;
    }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
    ZwWindow* c = exchanged(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->pos;
    else
        c->pos = std::clamp(value, std::min(c->rangeMin, c->rangeMax), c->rangeMax);
}

void DDV_MaxChars(CDataExchange* dx, const std::wstring& value, int count) {
    ZwWindow* c =
        zwChild(win(dx->m_pDlgWnd ? dx->m_pDlgWnd->m_hWnd : nullptr), dx->m_idLastControl);
    // On loading nothing is checked; the limit is handed to the control of the preceding DDX call
    // instead.
    if (!dx->m_bSaveAndValidate) {
        if (c) c->limit = count;
        return;
    }
    if (static_cast<int>(value.size()) > count) {
        AfxMessageBox(
            (L"Please enter no more than " + std::to_wstring(count) + L" characters.").c_str(),
            MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    // Both bounds are allowed values, and nothing is checked while the dialog is being filled.
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    AfxMessageBox((L"Please enter an integer between " + std::to_wstring(minimum) + L" and " +
                   std::to_wstring(maximum) + L".")
                      .c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum) {
    // The test asks whether the value lies inside the range, so a NaN fails both comparisons and
    // is refused as well.
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    AfxMessageBox(
        (L"Please enter a number between " + zwNum(minimum) + L" and " + zwNum(maximum) + L".")
            .c_str(),
        MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}
