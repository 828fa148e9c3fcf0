// testplugin_dialogs.cpp - the test plug-in's dialog commands, each printing "tp:" lines:
//   ZWTSAVEDLG  a save dialog with a hook that keeps the name's extension that of the type
//   ZWTOPENDLG  an open dialog (file dialog class) whose file must exist
//   ZWTDCL      the dialog "tpdlg" of tptest.dcl: a width checked by its action, every
//               callback packet printed, the position kept for the next opening
//   ZWTMFC      a resource dialog with an edit, a check box and a list
//   ZWTCHOOSE   the colour library's image chooser over the drawing's entities
#include "zced.h"
#include "zdsdlg.h"
#include "zelcolor24.h"
#include "zwafx.h"

#include <cwchar>
#include <string>

namespace {

// ---- Save and open dialogs ---------------------------------------------------------------------

const wchar_t* const kSaveExts[] = {L"tif", L"bmp", L"cg4", L"png"};

// Runs one dialog per command and prints what came out of it, so each kind of dialog can be
// checked from the command line. The two file dialogs first ask for a starting folder, which is
// empty when the prompt is cancelled. The DCL dialog keeps its file id, position and width in
// globals between openings, and its callbacks update them while it runs; the other commands start
// afresh each time. At the end, one function registers the commands and another puts the kept DCL
// values back to their defaults.
std::wstring askFolder() {
    wchar_t folder[1024] = L"";
    if (zcedGetString(1, L"\nFolder: ", folder, 1024) != RTNORM) return L"";
    return folder;
}

// Keeps the name field's extension that of the file type: at once when the type changes, and
// on OK for a name without one.
UINT_PTR saveHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_NOTIFY) return 0;
    const auto* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
    const OPENFILENAMEW* o = n->lpOFN;
    std::wstring file = o->lpstrFile;
    // The filter index counts from 1, so 1 to 4 are the entries of kSaveExts; index 3 reads
    // element 2, "cg4". Anything outside would read past the array.
    if (file.empty() || o->nFilterIndex < 1 || o->nFilterIndex > 4) return 1;
    std::wstring ext = kSaveExts[o->nFilterIndex - 1];
    // With plan.tif in the field and type 2 chosen, the part from the last point is cut and ".bmp"
    // added, giving plan.bmp.
    if (n->hdr.code == CDN_TYPECHANGE) {
        size_t dot = file.find_last_of(L'.');
        if (dot != std::wstring::npos) file.erase(dot);
    } else if (n->hdr.code != CDN_FILEOK || file.find(L'.') != std::wstring::npos) {
        return 1;
    }
    file += L"." + ext;
    // The hook receives a child window of the dialog, so the name field edt1 has to be looked up
    // in its parent.
    SetDlgItemTextW(GetParent(window), edt1, file.c_str());
    zcutPrintf(L"tp: hook wrote %s\n", file.c_str());
    return 1;
}

void cmdSaveDialog() {
    std::wstring folder = askFolder();
    wchar_t file[1024] = L"plan.tif";
    // Pairs of label and pattern, ended by a double null: the last one written out plus the one
    // the compiler adds. The order must match kSaveExts, because saveHook picks the extension by
    // filter number.
    const wchar_t filter[] = L"TIFF (*.tif)\0*.tif\0Bitmap (*.bmp)\0*.bmp\0CALS (*.cg4)\0*.cg4\0"
                             L"PNG (*.png)\0*.png\0";
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = GetActiveWindow();
    o.lpstrFilter = filter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    // Counted in characters, not bytes, and must match the size of the array.
    o.nMaxFile = 1024;
    // Only the pointer is stored, so folder has to live until the dialog has closed.
    o.lpstrInitialDir = folder.c_str();
    o.lpstrTitle = L"Save raster";
    o.lpstrDefExt = L"dat";
    // OFN_ENABLEHOOK makes the dialog use lpfnHook, and OFN_EXPLORER makes it send the WM_NOTIFY
    // messages that saveHook waits for.
    o.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
              OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK;
    o.lpfnHook = saveHook;
    if (GetSaveFileNameW(&o))
        zcutPrintf(L"tp: save %s type %d\n", file, static_cast<int>(o.nFilterIndex));
    else
        zcutPrintf(L"tp: save cancelled (%d)\n", static_cast<int>(CommDlgExtendedError()));
}

void cmdOpenDialog() {
    std::wstring folder = askFolder();
    CFileDialog d(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                  L"TIFF (*.tif)|*.tif|All types (*.*)|*.*||");
    // Set before DoModal, which reads the structure; folder outlives the call because it is a
    // local of this function.
    d.m_ofn.lpstrInitialDir = folder.c_str();
    if (d.DoModal() == IDOK)
        zcutPrintf(L"tp: open %s title %s ext %s\n", d.GetPathName().c_str(),
                   d.GetFileTitle().c_str(), d.GetFileExt().c_str());
    else
        zcutPrintf(L"tp: open cancelled\n");
}

// ---- A dialog of a dialog file -----------------------------------------------------------------

int g_dclId = -1;
// -1,-1 asks for a centred dialog; onAccept replaces it with the place where the dialog was
// closed.
int g_x = -1, g_y = -1;
std::wstring g_width = L"1.500";
// Its address is handed to the width tile, so it must outlive the dialog; printPacket reads it
// back.
int g_clientData = 42;

// The key stays "?" if it cannot be read, and a missing value prints as (null). Client data is
// read as a pointer to int, so a tile may be given nothing else; with none, 0 is printed.
void printPacket(const zds_callback_packet* p) {
    wchar_t key[64] = L"?";
    zds_get_attr_string(p->tile, L"key", key, 64);
    zcutPrintf(L"tp: packet %s value \"%s\" reason %d at %d,%d data %d\n", key,
               p->value ? p->value : L"(null)", p->reason, p->x, p->y,
               p->client_data ? *static_cast<int*>(p->client_data) : 0);
}

// A width is digits with at most one point, above 0; anything else is refused and the last
// good width put back.
void onWidth(zds_callback_packet* p) {
    printPacket(p);
    std::wstring v = p->value ? p->value : L"";
    wchar_t* end = nullptr;
    double w = std::wcstod(v.c_str(), &end);
    // wcstod must use the whole text, which refuses "1.2.3", as it stops at the second point. The
    // character test refuses forms it would accept, such as "1e3" or "-2", and w > 0 refuses "0".
    bool ok = !v.empty() && end && *end == 0 &&
              v.find_first_not_of(L"0123456789.") == std::wstring::npos && w > 0;
    if (!ok) {
        MessageBoxW(nullptr, L"The width must be a number above 0.", L"tp", MB_OK | MB_ICONWARNING);
    } else {
        wchar_t buf[64];
        swprintf(buf, 64, L"%.3f", w);
        g_width = buf;
    }
    // Runs on both paths: after 2.25 the tile shows 2.250, after a refused entry the earlier
    // width. g_width changes at once, so a later Cancel does not undo it.
    zds_set_tile(p->dialog, L"width", g_width.c_str());
}

void onPrint(zds_callback_packet* p) {
    printPacket(p);
}

void onAccept(zds_callback_packet* p) {
    printPacket(p);
    // Closes the dialog with DLGOK as its status and stores its position for the next opening.
    // Only accept does this, so cancelling keeps the earlier position.
    zds_done_positioned_dialog(p->dialog, DLGOK, &g_x, &g_y);
}

void cmdDcl() {
    // The file is loaded once and its id reused by later runs, until tpResetDialogs clears it.
    if (g_dclId < 0 && zds_load_dialog(L"tptest.dcl", &g_dclId) != RTNORM) {
        zcutPrintf(L"tp: no dialog file\n");
        return;
    }
    zds_hdlg h = nullptr;
    if (zds_new_positioned_dialog(L"tpdlg", g_dclId, nullptr, g_x, g_y, &h) != RTNORM) {
        zcutPrintf(L"tp: no dialog\n");
        return;
    }
    zds_set_tile(h, L"width", g_width.c_str());
    // Sets a tile that is not expected to exist, to show the code returned for an unknown key.
    zcutPrintf(L"tp: unknown key %d\n", zds_set_tile(h, L"nosuchkey", L"1"));
    zds_action_tile(h, L"width", onWidth);
    zds_client_data_tile(h, L"width", &g_clientData);
    for (const wchar_t* k : {L"keep", L"kind", L"names", L"level", L"swatch"})
        zds_action_tile(h, k, onPrint);
    zds_action_tile(h, L"accept", onAccept);
    // zds_add_list takes no dialog handle: it fills the list opened here, so the calls must stay
    // between start and end. The image calls below work the same way.
    zds_start_list(h, L"names", LIST_NEW, 0);
    zds_add_list(L"alpha");
    zds_add_list(L"beta");
    zds_end_list();
    short w = 0, ht = 0;
    zds_dimensions_tile(h, L"swatch", &w, &ht);
    zds_start_image(h, L"swatch");
    zds_fill_image(0, 0, w, ht, 5);
    // Coordinates start at 0, so the far corner is one less than the size: a 60 by 20 tile gets a
    // line from 0,0 to 59,19.
    zds_vector_image(0, 0, w - 1, ht - 1, 7);
    zds_end_image();
    int status = -1;
    // Returns only when the dialog has closed. The callbacks run inside this call, so they must
    // all be attached before it, and the position and width printed next are already up to date.
    zds_start_dialog(h, &status);
    zcutPrintf(L"tp: dialog status %d at %d,%d width %s\n", status, g_x, g_y, g_width.c_str());
}

// ---- A resource dialog -------------------------------------------------------------------------

const ZwDialogTemplate kTemplate = {
    900,
    L"Test resource dialog",
    200,
    120,
    {{1001, ZwControlKind::Edit, L"", 10, 10, 100, 12, ZWS_TABSTOP},
     {1002, ZwControlKind::CheckBox, L"Flag", 10, 30, 60, 10, ZWS_TABSTOP},
     {1003, ZwControlKind::ListBox, L"", 10, 45, 100, 40, ZWS_TABSTOP},
     {1004, ZwControlKind::Static, L"", 120, 10, 60, 40, 0},
     {IDOK, ZwControlKind::DefPushButton, L"OK", 40, 100, 50, 14, ZWS_TABSTOP},
     {IDCANCEL, ZwControlKind::PushButton, L"Cancel", 100, 100, 50, 14, ZWS_TABSTOP}}};

class TpDialog : public CDialog {
  public:
    TpDialog() : CDialog(&kTemplate) {
        MapCommand(1002, BN_CLICKED, &TpDialog::onFlag);
        MapCommand(1003, LBN_SELCHANGE, &TpDialog::onRow);
    }
    // These values fill the controls at the start and take their contents on OK; row 1 is the
    // second list entry, as rows count from 0.
    std::wstring m_name = L"start";
    int m_flag = 0, m_row = 1;
    CEdit m_edit;
    CListBox m_list;

    // Serves both directions, filling the controls at the start and reading them on OK. The length
    // check must directly follow the transfer of the text it checks, and limits the name to 12
    // characters.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 1001, m_edit);
        DDX_Control(dx, 1003, m_list);
        DDX_Text(dx, 1001, m_name);
        DDV_MaxChars(dx, m_name, 12);
        DDX_Check(dx, 1002, m_flag);
        DDX_LBIndex(dx, 1003, m_row);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const wchar_t* s : {L"one", L"two", L"three"})
            m_list.AddString(s);
        // The base class call attached m_list and ran the exchange while the list was still empty,
        // so the row could not be selected then. It is selected again now that the strings exist;
        // row 1 is "two".
        m_list.SetCurSel(m_row);
        return TRUE;
    }
    void onFlag() {
        m_edit.EnableWindow(!IsDlgButtonChecked(1002));
        // Forces a repaint, as the swatch colour is worked out only in OnPaint.
        Invalidate();
    }
    void onRow() { zcutPrintf(L"tp: row %d\n", m_list.GetCurSel()); }
    // The swatch beside the edit: red while the flag is on, blue otherwise.
    void OnPaint() override {
        CPaintDC dc(this);
        CRect r;
        // Control 1004 has no text and merely marks the place. Its rectangle comes in screen
        // coordinates and must be converted before drawing in the client area.
        GetDlgItem(1004)->GetWindowRect(&r);
        ScreenToClient(&r);
        CBrush b(IsDlgButtonChecked(1002) ? RGB(255, 0, 0) : RGB(0, 0, 255));
        dc.FillRect(&r, &b);
    }
    void OnOK() override {
        // An empty name keeps the dialog open by returning before the base class, which would read
        // the controls and close it.
        if (m_edit.GetWindowTextLength() == 0) {
            AfxMessageBox(L"Enter a name.");
            m_edit.SetFocus();
            return;
        }
        CDialog::OnOK();
    }
};

void cmdMfc() {
    TpDialog d;
    // Cancel runs no exchange, so the line below then prints the starting values: start, 0 and 1.
    INT_PTR r = d.DoModal();
    zcutPrintf(L"tp: mfc result %d name %s flag %d row %d\n", static_cast<int>(r), d.m_name.c_str(),
               d.m_flag, d.m_row);
}

// ---- The image chooser -------------------------------------------------------------------------

// Every entity of the drawing, its handle, type and layer, the entity as the item value.
int fillEntities(ImageChooserRequest* request, CListCtrl* list) {
    zds_name e;
    int n = 0;
    // A null name gives the first entity; after that e is both the place to continue from and the
    // result. Any code but RTNORM ends the walk.
    for (int rc = zcdbEntNext(nullptr, e); rc == RTNORM; rc = zcdbEntNext(e, e)) {
        ZcDbObjectId id;
        if (zcdbGetObjectId(id, e) != Zcad::eOk) continue;
        wchar_t handle[20];
        id.handle().getIntoAsciiBuffer(handle, 20);
        std::wstring type, layer;
        resbuf* groups = zcdbEntGet(e);
        // Group 0 holds the type and group 8 the layer. Both are copied into strings, since the
        // list that owns the text is released right after the loop.
        for (resbuf* g = groups; g; g = g->rbnext)
            if (g->restype == 0)
                type = g->resval.rstring;
            else if (g->restype == 8)
                layer = g->resval.rstring;
        zcutRelRb(groups);
        // The row returned is used for the other columns, because a sorting list may place the
        // item elsewhere than at n.
        int row = list->InsertItem(n, handle);
        list->SetItemText(row, 1, type.c_str());
        list->SetItemText(row, 2, L"yes");
        list->SetItemText(row, 3, layer.c_str());
        list->SetItemData(row, ZelColorItemValue(id));
        n++;
    }
    request->rowCount = n;
    // Gives 1 when at least one row was added and 0 for a drawing with no entities to list.
    return n > 0;
}

const wchar_t* noPrompt(int) {
    return L"";
}

void cmdChoose() {
    ImageChooserRequest r = {};
    r.fill = fillEntities;
    r.organisationFilter = 3;
    r.allEntities = 1;
    PromptCallbacks prompts = {noPrompt, noPrompt};
    int rc = ZelColorChooseImage(nullptr, &r, &prompts);
    wchar_t handle[20] = L"none";
    // The buffer keeps "none" when no entity was chosen, so the printed line has the same form
    // either way.
    if (!r.chosenEntity.isNull()) r.chosenEntity.handle().getIntoAsciiBuffer(handle, 20);
    zcutPrintf(L"tp: chooser %d rows %d nochoice %d entity %s\n", rc, r.rowCount, r.noChoice,
               handle);
}

} // namespace

// All five join the group ZWT_ that the main file also uses, so its single removeGroup call takes
// them away too.
void tpAddDialogCommands(ZcEdCommandStack* stack) {
    stack->addCommand(L"ZWT_", L"ZWTSAVEDLG", L"TSAVEDLG", ZCRX_CMD_MODAL, cmdSaveDialog);
    stack->addCommand(L"ZWT_", L"ZWTOPENDLG", L"TOPENDLG", ZCRX_CMD_MODAL, cmdOpenDialog);
    stack->addCommand(L"ZWT_", L"ZWTDCL", L"TDCL", ZCRX_CMD_MODAL, cmdDcl);
    stack->addCommand(L"ZWT_", L"ZWTMFC", L"TMFC", ZCRX_CMD_MODAL, cmdMfc);
    stack->addCommand(L"ZWT_", L"ZWTCHOOSE", L"TCHOOSE", ZCRX_CMD_MODAL, cmdChoose);
}

// Called at load so that nothing kept from an earlier load in the same process is used. Clearing
// the id makes cmdDcl load the dialog file again.
void tpResetDialogs() {
    g_dclId = -1;
    g_x = g_y = -1;
    g_width = L"1.500";
}
