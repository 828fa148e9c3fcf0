// dialogs_test.cpp - the host's dialogs answered from scripts: the common file dialog with a
// hook and its flags, the dialog service for dialog-definition files (reading files, tiles,
// actions and their packets, lists, image tiles, positions, callbacks that re-enter), the
// dialog-model layer of resource dialogs (data exchange, handlers, painting), the colour
// library's image chooser, and all of them through the zwhost program.
#include "testsupport/testpaths.h"
#include "testutil.h"
#include "zdsdlg.h"
#include "zelcolor24.h"
#include "zwdialogs.h"
#include "zwhost_session.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace {

bool contains(const std::wstring& hay, const std::wstring& needle) {
    return hay.find(needle) != std::wstring::npos;
}

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// A session with the test plug-in, its dialog file on the support path.
struct DialogSession : ::testing::Test {
    std::unique_ptr<HostSession> s;
    ScratchDir dir;
    void SetUp() override {
        HostSession::Options o;
        o.supportPath = wide(dataFile(""));
        s = std::make_unique<HostSession>(o);
        ASSERT_TRUE(s->newDrawing());
        std::string err;
        ASSERT_TRUE(s->loadPlugin(ZW_TEST_PLUGIN, &err)) << err;
        ZelColorClearRecords();
    }
    std::wstring folder() const { return wide(dir.path); }
};

// ---- The common file dialog --------------------------------------------------------------------

// Choosing another type rewrites the name field's extension at once
// (the hook at the type change), OK on a name without a dot gets the type's extension (the
// hook at OK, before the default extension "dat" could), Cancel answers 0.
TEST_F(DialogSession, SaveDialogHookKeepsTheExtensionThatOfTheType) {
    s->run(L"ZWTSAVEDLG\n" + folder() + L"\nfile plan.tif filter 4\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: save " + folder() + L"/plan.png type 4"))
        << narrow(s->transcript());
    s->run(L"ZWTSAVEDLG\n" + folder() + L"\nfile scan\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: save " + folder() + L"/scan.tif type 1"));
    s->run(L"ZWTSAVEDLG\n" + folder() + L"\nfile cancel\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: save cancelled (0)"));
    const auto& r = zwFileDialogRecords();
    ASSERT_EQ(r.size(), 3u);
    // The field as the user saw it: proposed, typed, rewritten by the type change.
    EXPECT_EQ(r[0].nameField, (std::vector<std::wstring>{L"plan.tif", L"plan.png"}));
    EXPECT_EQ(r[0].notifications, (std::vector<std::wstring>{L"init", L"typechange 4", L"fileok"}));
    EXPECT_EQ(r[0].owner, zwMainWindow());
    EXPECT_EQ(r[0].types.size(), 4u);
    EXPECT_EQ(r[0].folder, folder());
    EXPECT_EQ(r[1].nameField.back(), L"scan.tif");
    EXPECT_FALSE(r[2].accepted);
    EXPECT_TRUE(r[2].answered);
}

// The open dialog refuses a missing file with a message box and asks again; the file
// dialog class hands back path, title and extension.
TEST_F(DialogSession, OpenDialogRefusesAMissingFileAndAsksAgain) {
    dir.write("scan.tif", "x");
    s->run(L"ZWTOPENDLG\n" + folder() + L"\nfile nosuch.tif\nmsgbox ok\nfile scan.tif\n");
    EXPECT_TRUE(
        contains(s->transcript(), L"tp: open " + folder() + L"/scan.tif title scan ext tif"))
        << narrow(s->transcript());
    ASSERT_EQ(s->messageBoxes().size(), 1u);
    EXPECT_TRUE(contains(s->messageBoxes()[0].text, L"File not found"));
    EXPECT_TRUE(s->messageBoxes()[0].answered);
}

// The flags decide what is refused, and every refusal asks again; a folder typed opens it.
TEST(FileDialog, FlagsAreHonoured) {
    ScratchDir dir;
    dir.write("old.tif", "x");
    mkdir(dir.file("sub").c_str(), 0755);
    std::wstring f = wide(dir.path);
    struct Case {
        bool save;
        DWORD flags;
        std::wstring answers; // script lines after the dialog opens
        std::wstring result;  // the path accepted ("" cancelled)
        size_t boxes;
    };
    const Case cases[] = {
        // a missing folder with and without OFN_PATHMUSTEXIST
        {true, OFN_PATHMUSTEXIST, L"file nodir/a.tif\nmsgbox ok\nfile a.tif\n", f + L"/a.tif", 1},
        {true, 0, L"file nodir/a.tif\n", f + L"/nodir/a.tif", 0},
        // an existing file: No asks again, Yes takes it; no answer to the box is No
        {true, OFN_OVERWRITEPROMPT, L"file old.tif\nmsgbox no\nfile old.tif\nmsgbox yes\n",
         f + L"/old.tif", 2},
        {true, OFN_OVERWRITEPROMPT, L"file old.tif\n", L"", 1},
        {true, 0, L"file old.tif\n", f + L"/old.tif", 0},
        // open: a missing file only with OFN_FILEMUSTEXIST
        {false, OFN_FILEMUSTEXIST, L"file new.tif\nmsgbox ok\nfile cancel\n", L"", 1},
        {false, 0, L"file new.tif\n", f + L"/new.tif", 0},
        // a folder opens; the default extension completes a bare name; '\' separates
        {false, 0, L"file sub\nfile x\n", f + L"/sub/x.dat", 0},
        {false, 0, L"file sub\\y.tif\n", f + L"/sub/y.tif", 0},
        {false, 0, L"file " + f + L"/sub/z.\n", f + L"/sub/z.", 0},
        // a type that is not there is refused, the answer asked again
        {false, 0, L"file a.tif filter 9\nfile b.tif filter 2\n", f + L"/b.tif", 0},
    };
    for (const Case& c : cases) {
        HostSession s;
        s.feed(c.answers);
        wchar_t buf[512] = L"";
        const wchar_t filter[] = L"TIFF\0*.tif\0All\0*.*\0";
        OPENFILENAMEW o = {};
        o.lStructSize = sizeof o;
        o.lpstrFilter = filter;
        o.lpstrFile = buf;
        o.nMaxFile = 512;
        o.lpstrInitialDir = f.c_str();
        o.lpstrDefExt = L"dat";
        o.Flags = c.flags | OFN_NOCHANGEDIR;
        BOOL ok = c.save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o);
        std::string what = narrow(c.answers);
        EXPECT_EQ(ok != FALSE, !c.result.empty()) << what << narrow(s.transcript());
        if (ok) {
            EXPECT_EQ(std::wstring(buf), c.result) << what;
        }
        EXPECT_EQ(s.messageBoxes().size(), c.boxes) << what << narrow(s.transcript());
    }
}

// What comes back beside the path, and a buffer too small for it.
TEST(FileDialog, ResultFieldsAndTooSmallABuffer) {
    HostSession s;
    ScratchDir dir;
    std::wstring f = wide(dir.path);
    s.feed(L"file plan.TIF filter 2\n");
    wchar_t buf[256] = L"", title[8];
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.lpstrFilter = L"A\0*.a\0B\0*.b\0";
    o.lpstrFile = buf;
    o.nMaxFile = 256;
    o.lpstrFileTitle = title;
    o.nMaxFileTitle = 8;
    o.lpstrInitialDir = f.c_str();
    o.lpstrDefExt = L"tif";
    o.Flags = OFN_NOCHANGEDIR | OFN_READONLY;
    ASSERT_TRUE(GetOpenFileNameW(&o));
    std::wstring path = buf;
    EXPECT_EQ(path, f + L"/plan.TIF");
    EXPECT_EQ(path.substr(o.nFileOffset), L"plan.TIF");
    EXPECT_EQ(path.substr(o.nFileExtension), L"TIF");
    EXPECT_EQ(std::wstring(title), L"plan.TI"); // cut to its buffer
    EXPECT_EQ(o.nFilterIndex, 2u);
    EXPECT_FALSE(o.Flags & OFN_READONLY);
    EXPECT_FALSE(o.Flags & OFN_EXTENSIONDIFFERENT); // "TIF" is "tif"

    // A path longer than the buffer: refused, nothing written past it.
    wchar_t small[12];
    std::fill(std::begin(small), std::end(small), L'#');
    small[0] = 0;
    o.lpstrFile = small;
    o.nMaxFile = 10;
    o.lpstrFileTitle = nullptr;
    s.feed(L"file a-long-name.tif\n");
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(static_cast<size_t>(small[0]), f.size() + 17); // "/", the name, the terminator
    EXPECT_EQ(small[10], L'#');
    EXPECT_EQ(small[11], L'#');

    // A record of another size, and a hook flag without a hook, are refused before showing.
    o.lStructSize = sizeof o - 1;
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    o.lStructSize = sizeof o;
    o.Flags |= OFN_ENABLEHOOK;
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

std::vector<std::wstring> g_hookLog;
HWND g_hookWindow = nullptr;

// Records what it is sent and writes the name field in the ways a hook can.
UINT_PTR recordingHook(HWND w, UINT msg, WPARAM, LPARAM lp) {
    g_hookWindow = w;
    if (msg == WM_INITDIALOG) {
        g_hookLog.push_back(L"init " +
                            std::wstring(reinterpret_cast<OPENFILENAMEW*>(lp)->lpstrTitle));
        return 1;
    }
    if (msg != WM_NOTIFY) return 0;
    const auto* n = reinterpret_cast<const OFNOTIFYW*>(lp);
    g_hookLog.push_back(std::to_wstring(static_cast<int>(0u - n->hdr.code)) + L" " +
                        n->lpOFN->lpstrFile);
    if (n->hdr.code == CDN_TYPECHANGE) {
        // The field is the parent's: the hook's own window has none.
        EXPECT_FALSE(SetDlgItemTextW(w, edt1, L"wrong"));
        SendMessageW(GetParent(w), CDM_SETCONTROLTEXT, edt1,
                     reinterpret_cast<LPARAM>(L"typed-by-hook"));
        wchar_t spec[5];
        LRESULT need = SendMessageW(GetParent(w), CDM_GETSPEC, 5, reinterpret_cast<LPARAM>(spec));
        EXPECT_EQ(need, 14);
        EXPECT_EQ(std::wstring(spec), L"type");
    }
    return 1;
}

TEST(FileDialog, HookSeesTheNameFieldAtEveryNotification) {
    HostSession s;
    ScratchDir dir;
    std::wstring f = wide(dir.path);
    g_hookLog.clear();
    s.feed(L"file first filter 2\n");
    wchar_t buf[64] = L"start";
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.lpstrFilter = L"A\0*.a\0B\0*.b\0";
    o.lpstrFile = buf;
    o.nMaxFile = 64;
    o.lpstrInitialDir = f.c_str();
    o.lpstrTitle = L"T";
    o.Flags = OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLEHOOK;
    o.lpfnHook = recordingHook;
    ASSERT_TRUE(GetSaveFileNameW(&o));
    EXPECT_EQ(g_hookLog, (std::vector<std::wstring>{L"init T", L"601 start", L"607 first",
                                                    L"606 typed-by-hook"}));
    EXPECT_EQ(std::wstring(buf), f + L"/typed-by-hook");
    // The dialog's windows are gone with it.
    EXPECT_EQ(GetParent(g_hookWindow), nullptr);
    EXPECT_FALSE(SetDlgItemTextW(g_hookWindow, edt1, L"x"));
}

// Without a waiting "file" line the dialog is cancelled and the line left for what comes next.
TEST(FileDialog, NoAnswerCancelsAndLeavesTheLine) {
    HostSession s;
    s.feed(L"msgbox ok\n");
    CFileDialog d(FALSE, L"tif", L"plan", OFN_OVERWRITEPROMPT, L"TIFF|*.tif||");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    ASSERT_EQ(zwFileDialogRecords().size(), 1u);
    EXPECT_FALSE(zwFileDialogRecords()[0].answered);
    EXPECT_EQ(MessageBoxW(nullptr, L"?", L"", MB_OKCANCEL), IDOK); // the line is still there
    // The class's filter turned into types; a thrown description reaches the caller.
    EXPECT_EQ(zwFileDialogRecords()[0].types,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"TIFF", L"*.tif"}}));
    zwThrowInNextDialog(L"no room for the dialog");
    try {
        d.DoModal();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        wchar_t text[8];
        EXPECT_TRUE(e->GetErrorMessage(text, 8));
        EXPECT_EQ(std::wstring(text), L"no room");
        e->Delete();
    }
    // Armed to throw after one dialog: that one is shown, the next throws.
    zwThrowInNextDialog(L"later", 1);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    try {
        d.DoModal();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

// Without OFN_NOCHANGEDIR the chosen file's folder becomes the current folder.
TEST(FileDialog, KeepsTheCurrentFolderOnlyWhenAsked) {
    HostSession s;
    ScratchDir dir;
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    for (DWORD flags : {DWORD(OFN_NOCHANGEDIR), DWORD(0)}) {
        s.feed(L"file " + wide(dir.path) + L"/x.tif\n");
        wchar_t buf[512] = L"";
        OPENFILENAMEW o = {};
        o.lStructSize = sizeof o;
        o.lpstrFile = buf;
        o.nMaxFile = 512;
        o.Flags = flags;
        ASSERT_TRUE(GetOpenFileNameW(&o));
        char now[4096];
        ASSERT_TRUE(getcwd(now, sizeof now));
        EXPECT_EQ(std::string(now), flags ? std::string(before) : dir.path);
    }
    ASSERT_EQ(chdir(before), 0);
}

// ---- Dialog-definition files -------------------------------------------------------------------

// Malformed files fail to load and the message names the line.
TEST(DclFile, MalformedFilesNameTheirLine) {
    HostSession s;
    ScratchDir dir;
    struct Case {
        std::string text;
        int line;
        const wchar_t* what;
    };
    // Hostile files: nesting that would exhaust the stack, and tiles made of tiles that double
    // at every level.
    std::string deep = "d : dialog {\n";
    for (int i = 0; i < 5000; i++)
        deep += ": row {";
    std::string doubling = "t0 : button { label = \"x\"; }\n";
    for (int i = 1; i <= 40; i++) {
        std::string n = std::to_string(i), m = std::to_string(i - 1);
        doubling.append("t").append(n).append(" : row { t").append(m).append("; t").append(m);
        doubling.append("; }\n");
    }
    const Case cases[] = {
        {deep, 2, L"nested deeper than"},
        {doubling, 15, L"tiles in one"},
        {"d : dialog {\n  label = \"x\"\n}\n", 3, L"expected ';'"},
        {"d : dialog {\n\n  : buton { key = \"a\"; }\n}\n", 3, L"unknown tile type \"buton\""},
        {"d : dialog {\n  label = \"open;\n}\n", 2, L"string is not closed"},
        {"/* note\n\n d : dialog {}\n", 1, L"comment is not closed"},
        {"d : dialog {\n  : button { key = \"a\"; }\n  : toggle { key = \"a\"; }\n}\n", 3,
         L"key \"a\" is used twice"},
        {"d : dialog { ok_only; }\nd : dialog { ok_only; }\n", 2, L"defined twice"},
        {"d : dialog {\n  ok_cancel;\n", 3, L"the end of the file"},
        {"@include \"nosuch.dcl\"\n", 1, L"cannot read the included file"},
        {"d : dialog {\n  : button { key = 1.2.3; }\n}\n", 2, L"bad number"},
    };
    for (const Case& c : cases) {
        dir.write("bad.dcl", c.text);
        int id = 7;
        EXPECT_EQ(zds_load_dialog(wide(dir.file("bad.dcl")).c_str(), &id), RTERROR)
            << c.text.substr(0, 80);
        EXPECT_EQ(id, -1);
        std::wstring e = zwDclLoadError();
        EXPECT_TRUE(contains(e, L"line " + std::to_wstring(c.line) + L":")) << narrow(e);
        EXPECT_TRUE(contains(e, c.what)) << narrow(e);
        EXPECT_TRUE(contains(s.transcript(), e));
    }
    int id = 0;
    EXPECT_EQ(zds_load_dialog(L"/nonexistent/x.dcl", &id), RTERROR);
}

// Tiles a file defines for itself, standard subassemblies, includes, and the keys found.
TEST(DclFile, OwnTilesIncludesAndStandardButtons) {
    HostSession s;
    ScratchDir dir;
    dir.write("parts.dcl", "wide_edit : edit_box { edit_width = 30; edit_limit = 4; }\n");
    dir.write("main.dcl", "@include \"parts.dcl\"\n"
                          "// a comment\n"
                          "one : dialog { label = \"One\"; : wide_edit { key = \"e\"; }\n"
                          "  : row { : wide_edit { key = \"f\"; edit_limit = 8; } }\n"
                          "  ok_cancel_help_errtile; }\n"
                          "two : dialog { : image { key = \"img\"; width = 3; aspect_ratio = 0.5; }"
                          " ok_only; }\n");
    int id = 0;
    ASSERT_EQ(zds_load_dialog(wide(dir.file("main")).c_str(), &id), RTNORM)
        << narrow(zwDclLoadError());
    EXPECT_EQ(zwDclDialogNames(id), (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_EQ(zwDclTileKeys(id, L"one"),
              (std::vector<std::wstring>{L"e", L"f", L"accept", L"cancel", L"help", L"error"}));
    EXPECT_EQ(zwDclTileType(id, L"one", L"f"), L"edit_box");
    zds_hdlg h;
    ASSERT_EQ(zds_new_dialog(L"one", id, nullptr, &h), RTNORM);
    // The own tile's limit, and the one given where it is used.
    EXPECT_EQ(zds_set_tile(h, L"e", L"abcdefghij"), RTNORM);
    EXPECT_EQ(zds_set_tile(h, L"f", L"abcdefghij"), RTNORM);
    wchar_t v[32];
    zds_get_tile(h, L"e", v, 32);
    EXPECT_EQ(std::wstring(v), L"abcd");
    zds_get_tile(h, L"f", v, 32);
    EXPECT_EQ(std::wstring(v), L"abcdefgh");
    EXPECT_EQ(zds_get_attr(h, L"f", L"edit_width", v, 32), RTNORM);
    EXPECT_EQ(std::wstring(v), L"30");
    zds_hdlg h2;
    ASSERT_EQ(zds_new_dialog(L"two", id, nullptr, &h2), RTNORM);
    short cx = 0, cy = 0;
    EXPECT_EQ(zds_dimensions_tile(h2, L"img", &cx, &cy), RTNORM);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 12);
    EXPECT_EQ(zds_new_dialog(L"three", id, nullptr, &h2), RTERROR);
    EXPECT_EQ(zds_new_positioned_dialog(L"three", id, nullptr, 10, 20, &h2), RTERROR);
    EXPECT_EQ(zds_new_dialog(L"one", id + 1, nullptr, &h2), RTERROR);
    EXPECT_EQ(zds_unload_dialog(id), RTNORM);
    EXPECT_EQ(zds_unload_dialog(id), RTERROR);
    // A dialog made before the file was unloaded still runs.
    s.feed(L"dialog one press accept\n");
    int status = -1;
    EXPECT_EQ(zds_start_dialog(h, &status), RTNORM);
    EXPECT_EQ(status, 1);
}

// ---- The dialog service ------------------------------------------------------------------------

struct Packet {
    std::wstring key, value;
    int reason, x, y;
    void* data;
};
std::vector<Packet> g_packets;

std::wstring keyOf(zds_htile t) {
    wchar_t k[64] = L"";
    zds_get_attr_string(t, L"key", k, 64);
    return k;
}

void record(zds_callback_packet* p) {
    g_packets.push_back(
        {keyOf(p->tile), p->value ? p->value : L"", p->reason, p->x, p->y, p->client_data});
}

struct DclSession : ::testing::Test {
    HostSession s;
    int id = -1;
    zds_hdlg h = nullptr;
    void SetUp() override {
        g_packets.clear();
        ASSERT_EQ(zds_load_dialog(wide(dataFile("tptest.dcl")).c_str(), &id), RTNORM)
            << narrow(zwDclLoadError());
        ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
    }
    int run(const std::wstring& script) {
        s.feed(script);
        int status = -99;
        EXPECT_EQ(zds_start_dialog(h, &status), RTNORM);
        return status;
    }
    const ZwDclDialogRecord& last() const { return zwDclDialogRecords().back(); }
};

// Calls with a key the dialog does not have fail, and a test sees why.
TEST_F(DclSession, UnknownKeysAndStaleHandlesAreRefused) {
    wchar_t v[8];
    short cx;
    EXPECT_EQ(zds_set_tile(h, L"nosuch", L"1"), RTERROR);
    EXPECT_EQ(zds_get_tile(h, L"nosuch", v, 8), RTERROR);
    EXPECT_EQ(zds_mode_tile(h, L"nosuch", MODE_DISABLE), RTERROR);
    EXPECT_EQ(zds_action_tile(h, L"nosuch", record), RTERROR);
    EXPECT_EQ(zds_client_data_tile(h, L"nosuch", nullptr), RTERROR);
    EXPECT_EQ(zds_dimensions_tile(h, L"nosuch", &cx, &cx), RTERROR);
    EXPECT_EQ(zds_start_list(h, L"nosuch", LIST_NEW, 0), RTERROR);
    EXPECT_EQ(zds_start_image(h, L"nosuch"), RTERROR);
    EXPECT_EQ(zds_get_attr(h, L"width", L"nosuch", v, 8), RTERROR);
    EXPECT_EQ(zds_mode_tile(h, L"width", 5), RTERROR);
    EXPECT_EQ(zds_set_tile(h, L"kind", L"c"), RTERROR); // no such radio button
    EXPECT_EQ(zds_set_tile(h, L"level", L"high"), RTERROR);
    EXPECT_EQ(zds_done_dialog(h, 1), RTERROR); // not running
    ASSERT_GE(zwDialogErrors().size(), 12u);
    EXPECT_EQ(zwDialogErrors()[0], L"zds_set_tile: dialog \"tpdlg\" has no tile \"nosuch\"");
    EXPECT_TRUE(
        contains(s.transcript(), L"(zds_set_tile: dialog \"tpdlg\" has no tile \"nosuch\")"));
    EXPECT_EQ(run(L"dialog tpdlg press accept\n"), 1);
    // The handle is void once the dialog has run.
    EXPECT_EQ(zds_set_tile(h, L"width", L"1"), RTERROR);
    EXPECT_EQ(zds_start_dialog(h, nullptr), RTERROR);
    EXPECT_EQ(zds_set_tile(nullptr, L"width", L"1"), RTERROR);
}

// Values as each kind of tile keeps them, and the buffer a value is copied into.
TEST_F(DclSession, TileValuesByKind) {
    struct Case {
        const wchar_t *key, *set, *get;
    };
    const Case cases[] = {
        {L"keep", L"1", L"1"},    {L"keep", L"yes", L"1"},
        {L"keep", L"0", L"0"},    {L"b", L"1", L"1"},
        {L"a", L"", L"0"},        {L"kind", L"b", L"b"},
        {L"level", L"12", L"9"},  {L"level", L"-3", L"1"},
        {L"level", L"4.7", L"4"}, {L"width", L"123456789012345678901234", L"12345678901234567890"},
        {L"names", L"1", L"1"},   {L"names", L"", L""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(zds_set_tile(h, c.key, c.set), RTNORM) << narrow(c.key);
        wchar_t v[64];
        ASSERT_EQ(zds_get_tile(h, c.key, v, 64), RTNORM);
        EXPECT_EQ(std::wstring(v), c.get) << narrow(c.key) << " " << narrow(c.set);
    }
    // A radio button on turns its cluster's other button off and names itself in the cluster.
    zds_set_tile(h, L"a", L"1");
    wchar_t v[8];
    zds_get_tile(h, L"b", v, 8);
    EXPECT_EQ(std::wstring(v), L"0");
    zds_get_tile(h, L"kind", v, 8);
    EXPECT_EQ(std::wstring(v), L"a");
    // Copies stop at the buffer.
    zds_set_tile(h, L"width", L"abcdef");
    wchar_t small[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(zds_get_tile(h, L"width", small, 4), RTNORM);
    EXPECT_EQ(std::wstring(small), L"abc");
    EXPECT_EQ(small[4], L'#');
    EXPECT_EQ(zds_get_tile(h, L"width", small, 0), RTERROR);
}

// What a press does to each kind of tile, and the packet its action receives.
TEST_F(DclSession, PressesRunActionsWithTheirPackets) {
    int data = 7;
    for (const wchar_t* k : {L"keep", L"b", L"names", L"level", L"swatch", L"width"})
        zds_action_tile(h, k, record);
    zds_client_data_tile(h, L"width", &data);
    zds_set_tile(h, L"keep", L"1");
    int status = run(L"dialog tpdlg move 310,220 press keep press b set names=1 press names\n"
                     L"dialog tpdlg slide level=7 press level set width=\"a b\" press width\n"
                     L"dialog tpdlg press swatch 31,15 press accept\n");
    EXPECT_EQ(status, 1);
    ASSERT_EQ(g_packets.size(), 7u);
    struct Want {
        const wchar_t *key, *value;
        int reason, x, y;
    };
    const Want want[] = {{L"keep", L"0", 1, 0, 0},   {L"b", L"1", 1, 0, 0},
                         {L"names", L"1", 1, 0, 0},  {L"level", L"7", 3, 0, 0},
                         {L"level", L"7", 1, 0, 0},  {L"width", L"a b", 1, 0, 0},
                         {L"swatch", L"", 1, 31, 15}};
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(g_packets[i].key, want[i].key) << i;
        EXPECT_EQ(g_packets[i].value, want[i].value) << i;
        EXPECT_EQ(g_packets[i].reason, want[i].reason) << i;
        EXPECT_EQ(g_packets[i].x, want[i].x) << i;
        EXPECT_EQ(g_packets[i].y, want[i].y) << i;
    }
    EXPECT_EQ(g_packets[5].data, &data);
    EXPECT_EQ(last().values.at(L"kind"), L"b");
    EXPECT_EQ(last().values.at(L"a"), L"0");
    EXPECT_EQ(last().x, 310);
    EXPECT_EQ(last().y, 220);
    EXPECT_TRUE(last().answered);
}

void clusterAction(zds_callback_packet* p) {
    record(p);
}

// A radio button without an action runs its cluster's, with the button's key as the value;
// the accept and cancel tiles close the dialog by themselves.
TEST_F(DclSession, ClusterActionsAndStandardButtons) {
    zds_action_tile(h, L"kind", clusterAction);
    EXPECT_EQ(run(L"dialog tpdlg press b press cancel\n"), 0);
    ASSERT_EQ(g_packets.size(), 1u);
    EXPECT_EQ(g_packets[0].key, L"kind");
    EXPECT_EQ(g_packets[0].value, L"b");
    ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
    EXPECT_EQ(run(L"dialog cancel\n"), 0);
    ASSERT_EQ(zds_new_dialog(L"tpdlg", id, record, &h), RTNORM); // a default action
    g_packets.clear();
    EXPECT_EQ(run(L"dialog tpdlg press accept\ndialog tpdlg cancel\n"), 0);
    ASSERT_EQ(g_packets.size(), 2u); // accept and cancel went to the default action
    EXPECT_EQ(g_packets[0].key, L"accept");
    EXPECT_EQ(g_packets[1].key, L"cancel");
}

// Mistakes in a dialog line, a line for another dialog and no line at all cancel the dialog.
TEST_F(DclSession, ScriptMistakesCancel) {
    struct Case {
        const wchar_t* script;
        const wchar_t* error; // "" for none
        bool answered;
    };
    const Case cases[] = {
        {L"dialog tpdlg press nosuch\n", L"there is no tile \"nosuch\"", true},
        {L"dialog tpdlg press width set width=1\n", L"", true}, // then no line: cancelled
        {L"dialog tpdlg press values\n", L"cannot be pressed", true},
        {L"dialog tpdlg set accept=1\n", L"takes no value", true},
        {L"dialog tpdlg set note=typed\n", L"takes no value", true}, // text is not typed into
        {L"dialog tpdlg press swatch 40,0\n", L"is not in image button", true},
        {L"dialog other press accept\n", L"the dialog waiting is \"tpdlg\"", true},
        {L"dialog tpdlg jump\n", L"cannot read \"jump\"", true},
        {L"msgbox ok\n", L"", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
        size_t errors = zwDialogErrors().size();
        EXPECT_EQ(run(c.script), 0) << narrow(c.script);
        EXPECT_EQ(last().answered, c.answered) << narrow(c.script);
        if (*c.error) {
            ASSERT_GT(zwDialogErrors().size(), errors) << narrow(c.script);
            EXPECT_TRUE(contains(zwDialogErrors().back(), c.error))
                << narrow(zwDialogErrors().back());
        }
        s.feed(L"");
    }
    // The line that was not for the dialog is still there.
    EXPECT_EQ(MessageBoxW(nullptr, L"?", L"", MB_OKCANCEL), IDOK);
}

// A disabled container disables what it holds; enabling it again frees them.
TEST_F(DclSession, DisabledContainersHoldTheirTilesBack) {
    zds_mode_tile(h, L"values", MODE_DISABLE);
    EXPECT_EQ(run(L"dialog tpdlg press keep\n"), 0);
    EXPECT_TRUE(contains(zwDialogErrors().back(), L"tile \"keep\" is disabled"));
    ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
    zds_mode_tile(h, L"values", MODE_DISABLE);
    zds_mode_tile(h, L"values", MODE_ENABLE);
    zds_mode_tile(h, L"width", MODE_SETSEL);
    EXPECT_EQ(run(L"dialog tpdlg press keep press accept\n"), 1);
    EXPECT_EQ(last().values.at(L"keep"), L"1");
    EXPECT_EQ(last().focus, L"width");
    EXPECT_TRUE(last().enabled.at(L"values"));
}

TEST_F(DclSession, ListsAreMadeChangedAndAppended) {
    ASSERT_EQ(zds_add_list(L"x"), RTERROR); // no list open
    ASSERT_EQ(zds_end_list(), RTERROR);
    ASSERT_EQ(zds_start_list(h, L"width", LIST_NEW, 0), RTERROR); // not a list
    ASSERT_EQ(zds_start_list(h, L"names", LIST_NEW, 0), RTNORM);
    EXPECT_EQ(zds_start_list(h, L"names", LIST_NEW, 0), RTERROR); // one at a time
    for (const wchar_t* t : {L"a", L"b", L"c"})
        zds_add_list(t);
    zds_end_list();
    EXPECT_EQ(zds_start_list(h, L"names", LIST_CHANGE, 3), RTERROR);
    ASSERT_EQ(zds_start_list(h, L"names", LIST_CHANGE, 1), RTNORM);
    zds_add_list(L"B");
    zds_add_list(L"C");
    zds_add_list(L"D"); // past the end: added
    zds_end_list();
    ASSERT_EQ(zds_start_list(h, L"names", LIST_APPEND, 0), RTNORM);
    zds_add_list(L"e");
    zds_end_list();
    EXPECT_EQ(zds_start_list(h, L"names", 9, 0), RTERROR);
    run(L"dialog tpdlg press accept\n");
    EXPECT_EQ(last().lists.at(L"names"), (std::vector<std::wstring>{L"a", L"B", L"C", L"D", L"e"}));
}

// Image tiles against a flat model of the same lines: every pixel of a line that lies in the
// tile, both end points, whatever the coordinates.
TEST_F(DclSession, ImageTilesDrawClippedLinesAndFills) {
    short w = 0, ht = 0;
    ASSERT_EQ(zds_dimensions_tile(h, L"swatch", &w, &ht), RTNORM);
    ASSERT_EQ(w, 32);
    ASSERT_EQ(ht, 32);
    EXPECT_EQ(zds_fill_image(0, 0, 1, 1, 1), RTERROR); // no image open
    ASSERT_EQ(zds_start_image(h, L"swatch"), RTNORM);
    std::vector<int> model(32 * 32, 2); // the tile's colour attribute
    auto plot = [&](long long x1, long long y1, long long x2, long long y2, int c) {
        long long dx = x2 - x1, dy = y2 - y1;
        long long n = std::max(std::llabs(dx), std::llabs(dy));
        for (long long i = 0; i <= n; i++) { // the whole line, then what lies inside
            long double t = n ? static_cast<long double>(i) / n : 0;
            long long x = std::llabs(dx) >= std::llabs(dy)
                              ? x1 + (dx < 0 ? -i : i)
                              : static_cast<long long>(std::floor(x1 + dx * t + 0.5L));
            long long y = std::llabs(dx) >= std::llabs(dy)
                              ? static_cast<long long>(std::floor(y1 + dy * t + 0.5L))
                              : y1 + (dy < 0 ? -i : i);
            if (x >= 0 && y >= 0 && x < 32 && y < 32) model[static_cast<size_t>(y * 32 + x)] = c;
        }
    };
    std::mt19937 rng(28);
    std::uniform_int_distribution<int> coord(-40, 72), colour(0, 255);
    for (int k = 0; k < 300; k++) {
        int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng), c = colour(rng);
        ASSERT_EQ(zds_vector_image(x1, y1, x2, y2, c), RTNORM);
        plot(x1, y1, x2, y2, c);
    }
    zds_fill_image(30, -5, 10, 8, 250);
    for (int y = 0; y < 3; y++)
        for (int x = 30; x < 32; x++)
            model[static_cast<size_t>(y * 32 + x)] = 250;
    // Extreme coordinates neither hang nor write outside.
    zds_vector_image(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 251);
    for (int i = 0; i < 32; i++) // that line is the diagonal here
        model[static_cast<size_t>(i * 33)] = 251;
    zds_fill_image(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 252);
    zds_fill_image(5, 5, -3, 4, 253);
    ASSERT_EQ(zds_end_image(), RTNORM);
    run(L"dialog tpdlg press accept\n");
    const ZwTilePicture& p = last().images.at(L"swatch");
    ASSERT_EQ(p.width, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(p.at(x, y), model[static_cast<size_t>(y * 32 + x)]) << x << "," << y;
}

// ---- Callbacks that call back into the service -------------------------------------------------

zds_hdlg g_outer = nullptr;
int g_dclId = -1;
int g_innerStatus = -1;
int g_rc = 0;

void closeOuter(zds_callback_packet*) {
    zds_done_dialog(g_outer, 5);
}
// Opens the dialog again inside an action; its "keep" ends the outer dialog.
void openInner(zds_callback_packet*) {
    zds_hdlg inner;
    zds_new_dialog(L"tpdlg", g_dclId, nullptr, &inner);
    zds_action_tile(inner, L"keep", closeOuter);
    zds_start_dialog(inner, &g_innerStatus);
}
void restart(zds_callback_packet* p) {
    g_rc = zds_start_dialog(p->dialog, nullptr);
    zds_unload_dialog(g_dclId);
    zds_term_dialog();
}

TEST_F(DclSession, ActionsOpenDialogsAndEndOthers) {
    g_outer = h;
    g_dclId = id;
    zds_action_tile(h, L"keep", openInner);
    // The inner dialog reads the next line; its accept ends it and the outer goes on.
    EXPECT_EQ(run(L"dialog tpdlg press keep\ndialog tpdlg press accept\n"
                  L"dialog tpdlg press accept\n"),
              1);
    EXPECT_EQ(g_innerStatus, 1);
    // An action of the inner dialog ends the outer one, which closes when the inner returns.
    ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
    g_outer = h;
    zds_action_tile(h, L"keep", openInner);
    EXPECT_EQ(run(L"dialog tpdlg press keep\ndialog tpdlg press keep press accept\n"), 5);
    EXPECT_EQ(g_innerStatus, 1);
    // An action that starts its own dialog again is refused; one that unloads the file and
    // ends every dialog is safe, and the dialog ends cancelled.
    ASSERT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTNORM);
    zds_action_tile(h, L"keep", restart);
    g_rc = 0;
    EXPECT_EQ(run(L"dialog tpdlg press keep press accept\n"), 0);
    EXPECT_EQ(g_rc, RTERROR);
    EXPECT_TRUE(contains(s.transcript(), L"the rest of the line is not used"));
    EXPECT_EQ(zds_new_dialog(L"tpdlg", id, nullptr, &h), RTERROR); // the file is gone
}

// Positions: the host's place for (-1, -1), where the user moved the dialog when it closes.
TEST_F(DclSession, PositionsSurviveAReopen) {
    g_outer = h;
    int x = 0, y = 0;
    EXPECT_EQ(run(L"dialog tpdlg press accept\n"), 1);
    EXPECT_EQ(last().x, 200);
    EXPECT_EQ(last().y, 150);
    ASSERT_EQ(zds_new_positioned_dialog(L"tpdlg", id, nullptr, 40, 50, &h), RTNORM);
    g_outer = h;
    zds_action_tile(h, L"keep", [](zds_callback_packet* p) {
        int* xy = static_cast<int*>(p->client_data);
        zds_done_positioned_dialog(p->dialog, 3, &xy[0], &xy[1]);
    });
    int xy[2] = {0, 0};
    zds_client_data_tile(h, L"keep", xy);
    EXPECT_EQ(run(L"dialog tpdlg move 15,25 press keep\n"), 3);
    x = xy[0], y = xy[1];
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 25);
    ASSERT_EQ(zds_new_positioned_dialog(L"tpdlg", id, nullptr, x, y, &h), RTNORM);
    run(L"dialog tpdlg press accept\n");
    EXPECT_EQ(last().x, 15);
    EXPECT_EQ(last().y, 25);
}

// ---- Resource dialogs --------------------------------------------------------------------------

// In-process: an edit, a check box and a list driven from a script; the
// check box's handler disables the edit and repaints the swatch; OK with an empty name is
// refused with a message box.
TEST_F(DialogSession, ResourceDialogFromAScript) {
    s->run(L"ZWTMFC\n"
           L"mfc 900 set 1001 \"\" ok\n"
           L"msgbox ok\n"
           L"mfc 900 set 1001 \"new name\" click 1002 select 1003 2\n"
           L"mfc 900 ok\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: row 2"));
    EXPECT_TRUE(contains(s->transcript(), L"tp: mfc result 1 name new name flag 1 row 2"))
        << narrow(s->transcript());
    ASSERT_EQ(s->messageBoxes().size(), 1u);
    EXPECT_EQ(s->messageBoxes()[0].text, L"Enter a name.");
    EXPECT_EQ(s->messageBoxes()[0].caption, L"zwhost");
    const ZwResourceDialogRecord& r = zwResourceDialogRecords().back();
    EXPECT_EQ(r.templateId, 900u);
    EXPECT_EQ(r.result, IDOK);
    EXPECT_FALSE(r.control(1001)->enabled);
    EXPECT_EQ(r.control(1003)->items, (std::vector<std::wstring>{L"one", L"two", L"three"}));
    // The swatch: static 1004 at (120, 10) dialog units, 60 x 40, painted red after the click.
    CRect sw(180, 16, 270, 81);
    EXPECT_EQ(r.canvas.at(sw.left, sw.top), RGB(255, 0, 0));
    EXPECT_EQ(r.canvas.at(sw.right - 1, sw.bottom - 1), RGB(255, 0, 0));
    EXPECT_EQ(r.canvas.at(sw.right, sw.top), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(r.canvas.at(sw.left - 1, sw.top), GetSysColor(COLOR_BTNFACE));
    // Cancel leaves the values as they were; a disabled control cannot be typed into.
    s->run(L"ZWTMFC\nmfc 900 click 1002 set 1001 x\n");
    EXPECT_TRUE(contains(s->transcript(), L"control 1001 is disabled"));
    EXPECT_TRUE(contains(s->transcript(), L"tp: mfc result 2 name start flag 0 row 1"));
}

// A dialog model written in the test: radio groups, numbers exchanged, a handler that throws,
// painting with pens, brushes, edges and a palette.
const ZwDialogTemplate kModel = {700,
                                 L"Model",
                                 100,
                                 80,
                                 {{11, ZwControlKind::RadioButton, L"A", 0, 0, 20, 8, ZWS_GROUP},
                                  {12, ZwControlKind::RadioButton, L"B", 0, 10, 20, 8, 0},
                                  {13, ZwControlKind::RadioButton, L"C", 0, 20, 20, 8, ZWS_GROUP},
                                  {14, ZwControlKind::RadioButton, L"D", 0, 30, 20, 8, 0},
                                  {20, ZwControlKind::Edit, L"", 30, 0, 40, 10, 0},
                                  {21, ZwControlKind::Edit, L"", 30, 12, 40, 10, 0},
                                  {30, ZwControlKind::PushButton, L"Throw", 30, 24, 40, 10, 0},
                                  {31, ZwControlKind::ComboBox, L"", 30, 36, 40, 30, 0},
                                  {40, ZwControlKind::Frame, L"", 40, 40, 20, 20, 0},
                                  {50, ZwControlKind::OwnerDraw, L"", 80, 40, 8, 8, 0},
                                  {IDOK, ZwControlKind::DefPushButton, L"OK", 0, 60, 30, 12, 0}}};

struct ModelDialog : CDialog {
    ModelDialog() : CDialog(&kModel) {
        MapCommand(30, BN_CLICKED, [] { throw new CException(L"the handler failed"); });
        MapCommand(31, CBN_EDITCHANGE, [this] { edits.push_back(L"edit"); });
        MapCommand(31, CBN_SELCHANGE, [this] { edits.push_back(L"sel"); });
    }
    int radio1 = 1, radio2 = -1, count = 3;
    double size = 2.5;
    std::vector<std::wstring> edits;
    std::vector<CPoint> downs, ups;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Radio(dx, 11, radio1);
        DDX_Radio(dx, 13, radio2);
        DDX_Text(dx, 20, count);
        DDV_MinMaxInt(dx, count, 1, 9);
        DDX_Text(dx, 21, size);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* combo = static_cast<CComboBox*>(GetDlgItem(31));
        combo->AddString(L"red");
        combo->AddString(L"green");
        return TRUE;
    }
    void OnPaint() override {
        CPaintDC dc(this);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
        CBrush brush(RGB(0, 255, 0));
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(100, 20, 110, 30);
        dc.MoveTo(0, 100);
        dc.LineTo(10, 100); // the last pixel is left out
        CRect edge(120, 20, 130, 30);
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        struct {
            LOGPALETTE head;
            PALETTEENTRY more[1];
        } pal = {{0x300, 2, {{1, 2, 3, 0}}}, {{200, 100, 50, 0}}};
        CPalette palette;
        palette.CreatePalette(&pal.head);
        dc.SelectPalette(&palette, FALSE);
        dc.RealizePalette();
        dc.SetPixel(1, 110, PALETTEINDEX(1));
        dc.MoveTo(INT32_MIN, INT32_MIN);
        dc.LineTo(INT32_MAX, INT32_MAX); // clipped, not walked
        // A control's own device context draws inside the control only.
        CClientDC frame(GetDlgItem(40));
        frame.FillSolidRect(-10, -10, 1000, 1000, RGB(9, 9, 9));
        frame.TextOut(2, 3, L"in the frame");
    }
    void OnDrawItem(int id, CDC* dc, const CRect& r) override {
        if (id == 50) dc->FillSolidRect(&r, RGB(1, 1, 1));
    }
    void OnLButtonDown(UINT, CPoint p) override { downs.push_back(p); }
    void OnLButtonUp(UINT, CPoint p) override { ups.push_back(p); }
};

TEST(ResourceDialog, DataExchangeRadioGroupsAndHandlers) {
    HostSession s;
    ModelDialog d;
    s.feed(L"mfc 700 click 12 set 20 12 ok\n"
           L"msgbox ok\n"
           L"mfc 700 set 20 x ok\n"
           L"msgbox ok\n"
           L"mfc 700 click 30\n"
           L"msgbox ok\n"
           L"mfc 700 set 31 blue select 31 1 ldrag 5,6 7,8 lclick 1,2\n"
           L"mfc 700 set 20 4 set 21 1e-3 click 14 ok\n");
    EXPECT_EQ(d.DoModal(), IDOK) << narrow(s.transcript());
    EXPECT_EQ(d.radio1, 1);
    EXPECT_EQ(d.radio2, 1);
    EXPECT_EQ(d.count, 4);
    EXPECT_EQ(d.size, 1e-3);
    ASSERT_EQ(s.messageBoxes().size(), 3u);
    EXPECT_TRUE(contains(s.messageBoxes()[0].text, L"between 1 and 9"));
    EXPECT_EQ(s.messageBoxes()[1].text, L"Please enter an integer.");
    EXPECT_EQ(s.messageBoxes()[2].text, L"the handler failed");
    EXPECT_EQ(d.edits, (std::vector<std::wstring>{L"edit", L"sel"}));
    EXPECT_EQ(d.downs, (std::vector<CPoint>{CPoint(5, 6), CPoint(1, 2)}));
    EXPECT_EQ(d.ups, (std::vector<CPoint>{CPoint(7, 8), CPoint(1, 2)}));
    const ZwResourceDialogRecord& r = zwResourceDialogRecords().back();
    EXPECT_EQ(r.control(31)->text, L"green");
    // Clicking B turned A off; D in the other group left B alone.
    EXPECT_EQ(r.control(11)->check, 0);
    EXPECT_EQ(r.control(12)->check, 1);
    EXPECT_EQ(r.control(14)->check, 1);
    // After the failed exchange the focus went to the control that failed, its text selected.
    EXPECT_EQ(r.focus, 20);
    // The wrappers of the dialog's windows do nothing once it is gone.
    EXPECT_EQ(d.m_hWnd, nullptr);
    CWnd* gone = d.GetDlgItem(20);
    EXPECT_EQ(gone, nullptr);
}

TEST(ResourceDialog, PaintingIntoTheCanvas) {
    HostSession s;
    ModelDialog d;
    s.feed(L"mfc 700 cancel\n");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    const ZwResourceDialogRecord& r = zwResourceDialogRecords().back();
    const ZwCanvas& c = r.canvas;
    ASSERT_EQ(c.width, 150);
    ASSERT_EQ(c.height, 130);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Px {
        int x, y;
        COLORREF want;
    };
    const Px px[] = {
        {100, 20, RGB(0, 0, 255)},
        {109, 29, RGB(0, 0, 255)},
        {105, 25, RGB(0, 255, 0)},
        {110, 25, face},
        {0, 100, RGB(0, 0, 255)},
        {9, 100, RGB(0, 0, 255)},
        {10, 100, face},
        {1, 110, RGB(200, 100, 50)},
        // sunken edge: shadow and dark shadow at the top left, highlight and light at the
        // bottom right
        {120, 25, GetSysColor(COLOR_BTNSHADOW)},
        {121, 25, GetSysColor(COLOR_3DDKSHADOW)},
        {129, 25, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {128, 25, GetSysColor(COLOR_3DLIGHT)},
        {125, 25, face},
        // the frame at (40, 40) dialog units: 60,65 to 90,97 filled, nothing beside it
        {60, 65, RGB(9, 9, 9)},
        {89, 96, RGB(9, 9, 9)},
        {59, 65, face},
        {90, 65, face},
        {60, 97, face},
        // the owner-drawn control at (80, 40), 8 x 8 units
        {120, 65, RGB(1, 1, 1)},
        {131, 77, RGB(1, 1, 1)},
        {132, 65, face},
    };
    for (const Px& p : px)
        EXPECT_EQ(c.at(p.x, p.y), p.want) << p.x << "," << p.y;
    // The diagonal across the picture came through clipped.
    EXPECT_EQ(c.at(50, 50), RGB(0, 0, 0));
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].x, 62);
    EXPECT_EQ(r.texts[0].y, 68);
}

// Screen and client coordinates differ by the dialog's place on the screen.
struct PlaceDialog : CDialog {
    PlaceDialog() : CDialog(&kModel) {}
    CRect screen, client;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetDlgItem(40)->GetWindowRect(&screen);
        client = screen;
        ScreenToClient(&client);
        EndDialog(77); // closes before it is shown
        return TRUE;
    }
};

TEST(ResourceDialog, ScreenAndClientCoordinates) {
    HostSession s;
    PlaceDialog d;
    EXPECT_EQ(d.DoModal(), 77);
    EXPECT_EQ(d.client, CRect(60, 65, 90, 97));
    EXPECT_EQ(d.screen, CRect(160, 165, 190, 197));
}

// No answer is Escape; a dialog whose OnCancel stays open is closed all the same; a dialog
// that runs already cannot run again; a dialog that cannot be made throws.
struct StubbornDialog : CDialog {
    StubbornDialog() : CDialog(&kModel) {}
    int again = 0;
    void OnCancel() override {}
    void OnLButtonUp(UINT, CPoint) override { again = static_cast<int>(DoModal()); }
};

TEST(ResourceDialog, EscapeReentryAndFailure) {
    HostSession s;
    StubbornDialog d;
    s.feed(L"mfc 700 lclick 1,1\nmfc 700 cancel\n");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(d.again, -1);
    EXPECT_FALSE(zwResourceDialogRecords().back().answered == false);
    s.feed(L"");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_FALSE(zwResourceDialogRecords().back().answered);
    CDialog none(nullptr);
    EXPECT_EQ(none.DoModal(), -1);
    zwThrowInNextDialog(L"");
    try {
        d.DoModal();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        wchar_t text[64];
        EXPECT_TRUE(e->GetErrorMessage(text, 64));
        EXPECT_EQ(e->GetErrorMessage(text, 0), FALSE);
        e->Delete();
    }
    CException empty;
    wchar_t text[4] = L"xyz";
    EXPECT_FALSE(empty.GetErrorMessage(text, 4));
    EXPECT_EQ(text[0], 0);
}

// The list control rows and columns as the chooser's fill callback uses them.
TEST(ResourceDialog, ListControl) {
    HostSession s;
    CListCtrl list;
    ASSERT_TRUE(list.Create(0, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_FALSE(list.Create(0, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_EQ(list.InsertColumn(0, L"A"), 0);
    EXPECT_EQ(list.InsertColumn(5, L"B"), 1); // past the end: at the end
    EXPECT_EQ(list.InsertItem(0, L"r0"), 0);
    EXPECT_EQ(list.InsertItem(9, L"r1"), 1);
    EXPECT_EQ(list.InsertItem(-1, L"bad"), -1);
    EXPECT_TRUE(list.SetItemText(1, 1, L"b1"));
    EXPECT_FALSE(list.SetItemText(1, 2, L"no column"));
    EXPECT_FALSE(list.SetItemText(2, 0, L"no row"));
    EXPECT_TRUE(list.SetItemData(1, 0xFEEDu));
    EXPECT_EQ(list.InsertItem(0, L"first"), 0); // rows move down with their data
    EXPECT_EQ(list.GetItemData(2), 0xFEEDu);
    EXPECT_EQ(list.GetItemText(2, 1), L"b1");
    EXPECT_EQ(list.GetItemText(2, 7), L"");
    EXPECT_EQ(list.GetItemCount(), 3);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    list.DestroyWindow();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, L"gone"), -1);
}

// A control made in a running dialog and destroyed while it holds the focus takes the focus
// with it; the dialog's record does not read the gone control.
struct PassingListDialog : CDialog {
    PassingListDialog() : CDialog(&kModel) {}
    CWnd* focusAfter = reinterpret_cast<CWnd*>(1);
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        {
            CListCtrl list;
            list.Create(0, CRect(0, 0, 20, 20), this, 60);
            list.SetFocus();
        }
        focusAfter = GetFocus();
        return FALSE; // the focus was set here
    }
};

TEST(ResourceDialog, DestroyedControlGivesUpTheFocus) {
    HostSession s;
    PassingListDialog d;
    s.feed(L"mfc 700 ok\n");
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.focusAfter, nullptr);
    EXPECT_EQ(zwResourceDialogRecords().back().focus, 0);
}

// ---- The image chooser -------------------------------------------------------------------------

TEST_F(DialogSession, ChooserAnswersTheChosenRowsEntity) {
    s->run(L"ZWTLINE\n0,0\n\nZWTLINE\n0,5\n\nZWTLINE\n0,9\n\n");
    auto lines = s->entities(L"LINE");
    ASSERT_EQ(lines.size(), 3u);
    s->run(L"ZWTCHOOSE\nchooser row 4\nchooser row 2\n");
    EXPECT_TRUE(
        contains(s->transcript(), L"tp: chooser 1 rows 3 nochoice 0 entity " + lines[1].handle))
        << narrow(s->transcript());
    EXPECT_TRUE(contains(s->transcript(), L"answer \"row N\" with N from 1 to 3"));
    s->run(L"ZWTCHOOSE\nchooser none\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: chooser 1 rows 3 nochoice 1 entity none"));
    s->run(L"ZWTCHOOSE\nchooser cancel\nZWTCHOOSE\n");
    EXPECT_TRUE(contains(s->transcript(), L"tp: chooser 0 rows 3 nochoice 0 entity none"));
    const auto& r = ZelColorChooserRecords();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].rows[1][0], lines[1].handle);
    EXPECT_EQ(r[0].rows[1][1], L"LINE");
    EXPECT_EQ(r[0].rows[1][3], L"TESTLAYER");
    EXPECT_EQ(r[0].answer, L"row 2");
    EXPECT_EQ(r[2].answer, L"cancel");
    EXPECT_EQ(r[3].answer, L""); // the script had run out
    EXPECT_EQ(r[3].result, 0);
}

int g_columns = -1;
int fillChecking(ImageChooserRequest* r, CListCtrl* list) {
    g_columns = list->GetColumnCount();
    r->rowCount = 0;
    return 0;
}

// The library leaves the request alone but for its answer, and shows an empty list.
TEST(Chooser, EmptyListAndUntouchedRequest) {
    HostSession s;
    ImageChooserRequest r;
    std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
    r.fill = fillChecking;
    s.feed(L"chooser cancel\n");
    EXPECT_EQ(ZelColorChooseImage(nullptr, &r, nullptr), 0);
    EXPECT_EQ(g_columns, 4);
    EXPECT_EQ(r.noChoice, 0x5A5A5A5A);
    EXPECT_EQ(r.organisationFilter, 0x5A5A5A5A);
    EXPECT_EQ(r.reserved[7], 0x5A);
    EXPECT_EQ(ZelColorChooseImage(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(contains(s.transcript(), L"(nothing to list)"));
}

// Texts of the colour library's two choices, as the plug-in's dialog prompts give them.
const wchar_t* colourText(int number) {
    static std::wstring text;
    text = L"<" + std::to_wstring(number) + L" %d %d>";
    return text.c_str();
}

// The choice of action: words and numbers taken, other answers asked again, cancel and a
// script without an answer give 0 and leave the action alone.
TEST(ColourLibrary, TheActionChoice) {
    HostSession s;
    const PromptCallbacks prompts = {nullptr, colourText};
    struct Case {
        const wchar_t* script;
        int result;
        int32_t action;
    } cases[] = {
        {L"action reduce\n", 1, 0},
        {L"action separate\n", 1, 1},
        {L"action bitonal\n", 1, 2},
        {L"action 7\n", 1, 7},
        {L"action cancel\n", 0, -9},
        {L"action blue\naction x y\naction -1\n", 1, -1},
        {L"", 0, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.script));
        ZelColorClearRecords();
        s.feed(c.script);
        int32_t action = -9;
        EXPECT_EQ(ZelColorChooseAction(nullptr, &action, &prompts), c.result);
        EXPECT_EQ(action, c.action);
        ASSERT_EQ(ZelColorCallRecords().size(), 1u);
        const ZelColorCallRecord& r = ZelColorCallRecords()[0];
        EXPECT_EQ(r.ordinal, 4);
        EXPECT_EQ(r.result, c.result);
        ASSERT_EQ(r.texts.size(), 4u);
        EXPECT_EQ(r.texts[0], colourText(kZelTextActionCaption));
        EXPECT_EQ(r.texts[3], L"bitonal: " + std::wstring(colourText(kZelTextActionBitonal)));
    }
}

// The number of colours: within the range given (either way round), the proposed number on
// an empty answer, bitonal; nothing but wanted and reduce is written, and only when answered.
TEST(ColourLibrary, TheReductionChoice) {
    HostSession s;
    const PromptCallbacks prompts = {nullptr, colourText};
    struct Case {
        const char* name;
        ColorReductionChoice given;
        const wchar_t* script;
        int result;
        int32_t wanted, reduce;
    } cases[] = {
        {"in range", {256, 260, 256, 4, 9}, L"colours 4\n", 1, 4, 1},
        {"largest", {256, 260, 256, 4, 9}, L"colours 256\n", 1, 256, 1},
        {"outside, then proposed",
         {40, 260, 256, 4, 9},
         L"colours 3\ncolours 257\ncolours\n",
         1,
         40,
         1},
        {"bitonal", {40, 260, 256, 4, 9}, L"colours bitonal\n", 1, 40, 0},
        {"maximum below minimum", {2, 2, 2, 4, 9}, L"colours 5\ncolours 3\n", 1, 3, 1},
        {"cancel", {40, 260, 256, 4, 9}, L"colours cancel\n", 0, 40, 9},
        {"no answer", {40, 260, 256, 4, 9}, L"", 0, 40, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelColorClearRecords();
        s.feed(c.script);
        ColorReductionChoice choice = c.given;
        EXPECT_EQ(ZelColorChooseReduction(nullptr, &choice, &prompts), c.result);
        EXPECT_EQ(choice.wanted, c.wanted);
        EXPECT_EQ(choice.reduce, c.reduce);
        EXPECT_EQ(choice.colourCount, c.given.colourCount);
        EXPECT_EQ(choice.maxColours, c.given.maxColours);
        EXPECT_EQ(choice.minColours, c.given.minColours);
        ASSERT_EQ(ZelColorCallRecords().size(), 1u);
        EXPECT_EQ(ZelColorCallRecords()[0].ordinal, 3);
        EXPECT_EQ(ZelColorCallRecords()[0].given.wanted, c.given.wanted);
    }
}

// The array dialog: the fields of one answer line applied together, measure and ok, a cancel
// with and without an error code changing nothing else, a wrong line asked again.
TEST(ColourLibrary, TheArrayDialog) {
    HostSession s;
    const PromptCallbacks prompts = {nullptr, colourText};
    const ArrayDialogRecord start = {1, 3, 2, 1.0, 1.0, 4, 360.0, 1, 7, 7};
    struct Case {
        const char* name;
        const wchar_t* script;
        int result;
        ArrayDialogRecord after;
    } cases[] = {
        {"ok", L"array ok\n", 1, {1, 3, 2, 1.0, 1.0, 4, 360.0, 1, 0, 0}},
        {"fields",
         L"array type polar items 6 angle -90 rotate 0 rows 5 columns 9 ok\n",
         1,
         {0, 5, 9, 1.0, 1.0, 6, -90.0, 0, 0, 0}},
        {"spacings, measure",
         L"array rowspacing 2.5 columnspacing -0.5 measure\n",
         1,
         {1, 3, 2, 2.5, -0.5, 4, 360.0, 1, 1, 0}},
        {"cancel with an error",
         L"array rows 9 cancel error 13\n",
         0,
         {1, 3, 2, 1.0, 1.0, 4, 360.0, 1, 7, 13}},
        {"cancel", L"array cancel\n", 0, {1, 3, 2, 1.0, 1.0, 4, 360.0, 1, 7, 0}},
        {"wrong lines asked again",
         L"array rows 0 ok\narray items x ok\narray angle nan ok\narray ok extra\narray rows 4 "
         L"ok\n",
         1,
         {1, 4, 2, 1.0, 1.0, 4, 360.0, 1, 0, 0}},
        {"no answer", L"", 0, {1, 3, 2, 1.0, 1.0, 4, 360.0, 1, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelColorClearRecords();
        s.feed(c.script);
        ArrayDialogRecord r = start;
        EXPECT_EQ(ZelColorArrayDialog(nullptr, &r, &prompts), c.result);
        auto fields = [](const ArrayDialogRecord& a) {
            return std::to_string(a.arrayType) + " " + std::to_string(a.rows) + " " +
                   std::to_string(a.columns) + " " + std::to_string(a.secondSpacing) + " " +
                   std::to_string(a.firstSpacing) + " " + std::to_string(a.items) + " " +
                   std::to_string(a.fillAngle) + " " + std::to_string(a.rotate) + " " +
                   std::to_string(a.action) + " " + std::to_string(a.errorCode);
        };
        EXPECT_EQ(fields(r), fields(c.after));
        ASSERT_EQ(ZelColorCallRecords().size(), 1u);
        EXPECT_EQ(ZelColorCallRecords()[0].ordinal, 7);
        EXPECT_EQ(ZelColorCallRecords()[0].texts.at(0), colourText(kZelTextArrayCaption));
    }
}

// ---- Through the zwhost program ----------------------------------------------------------------

// The dialogs as a user runs them: one script, the program's output.
TEST(DialogProgram, EveryDialogFromAScript) {
    ScratchDir dir;
    dir.write("scan.tif", "x");
    std::string f = dir.path;
    dir.write("run.scr", "ZWTSAVEDLG\n" + f +
                             "\nfile plan.tif filter 4\n"
                             "ZWTSAVEDLG\n" +
                             f +
                             "\nfile cancel\n"
                             "ZWTOPENDLG\n" +
                             f +
                             "\nfile missing.tif\nmsgbox ok\nfile scan.tif\n"
                             "ZWTDCL\n"
                             "dialog tpdlg move 300,200 set width=abc press width\n"
                             "msgbox ok\n"
                             "dialog tpdlg set width=2.5 press width press accept\n"
                             "ZWTDCL\n"
                             "dialog tpdlg press accept\n"
                             "ZWTMFC\n"
                             "mfc 900 set 1001 named click 1002 ok\n"
                             "ZWTLINE\n1,1\n\n"
                             "ZWTCHOOSE\nchooser row 1\n"
                             "quit\nNo\n");
    int status = -1;
    std::string out =
        runCommand(std::string(ZW_HOST_PROGRAM) + " --support " + dataFile("") + " --plugin " +
                       ZW_TEST_PLUGIN + " --script " + dir.file("run.scr"),
                   &status);
    EXPECT_EQ(status, 0) << out;
    const std::string want[] = {
        "  name: plan.png",
        "tp: save " + f + "/plan.png type 4",
        "tp: save cancelled (0)",
        "File not found",
        "tp: open " + f + "/scan.tif title scan ext tif",
        "tp: unknown key -5001",
        "[dialog tpdlg: Test dialog] at 200,150",
        "tp: packet width value \"abc\" reason 1 at 0,0 data 42",
        "[tp] The width must be a number above 0.",
        "tp: packet width value \"2.5\" reason 1 at 0,0 data 42",
        "tp: dialog status 1 at 300,200 width 2.500",
        "[dialog tpdlg: Test dialog] at 300,200",
        "[dialog 900: Test resource dialog]",
        "tp: mfc result 1 name named flag 1 row 1",
        "[image chooser] 1 rows",
        "tp: chooser 1 rows 1 nochoice 0 entity",
    };
    size_t at = 0;
    for (const std::string& w : want) {
        size_t p = out.find(w, at);
        EXPECT_NE(p, std::string::npos) << w << "\n" << out;
        if (p != std::string::npos) at = p;
    }
    // The rejected width was put back before the second press took the new one.
    EXPECT_NE(out.find("width edit_box \"Width\" = \"1.500\""), std::string::npos) << out;
}

// A library's application object lives in the library's module state: the host's stays
// current outside the library's calls, and each state gets its own back when one goes.
TEST(ResourceDialog, ApplicationsKeepToTheirModuleState) {
    EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
    AFX_MODULE_STATE library;
    std::unique_ptr<CWinApp> app;
    {
        AFX_MANAGE_STATE(&library);
        app = std::make_unique<CWinApp>(L"library.dll");
        EXPECT_EQ(AfxGetApp(), app.get());
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    CWinApp host(L"host");
    {
        AFX_MANAGE_STATE(&library);
        EXPECT_EQ(std::wstring(AfxGetAppName()), L"library.dll");
        app.reset();
        EXPECT_EQ(AfxGetApp(), nullptr);
    }
    EXPECT_EQ(AfxGetApp(), &host);
}

// The template's font reaches the dialog and its controls; "close" ends as Escape does.
const ZwDialogTemplate kFonted = {
    701, L"Fonted", 60, 40, {{20, ZwControlKind::Edit, L"", 0, 0, 40, 10, 0}}, L"MS Sans Serif", 8};

struct FontedDialog : CDialog {
    FontedDialog() : CDialog(&kFonted) {}
    int cancelled = 0;
    void OnCancel() override {
        cancelled++;
        CDialog::OnCancel();
    }
};

TEST(ResourceDialog, TemplateFontAndClose) {
    HostSession s;
    FontedDialog d;
    s.feed(L"mfc 701 close\n");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(d.cancelled, 1);
    const ZwControlView* edit = zwResourceDialogRecords().back().control(20);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->font, L"MS Sans Serif");
    EXPECT_EQ(edit->fontHeight, 10); // 8 points at 96 pixels an inch
    ModelDialog plain;
    s.feed(L"mfc 700 cancel\n");
    plain.DoModal();
    EXPECT_EQ(zwResourceDialogRecords().back().control(20)->font, L"");
}

} // namespace
