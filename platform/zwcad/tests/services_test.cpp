// services_test.cpp - the host's system services: the registry store (sizes, names in any
// case, handles, the file, several processes at once, the registry tool as a second program
// beside a running host), text sent to the main window, program start and the file layer.
#include "testsupport/testpaths.h"
#include "testutil.h"
#include "zced.h"
#include "zwhost_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

// Every test gets its own registry store and program log in a scratch folder.
struct Services : ::testing::Test {
    ScratchDir dir;
    std::string store;
    void SetUp() override {
        store = dir.file("registry");
        setenv("ZWHOST_REGISTRY", store.c_str(), 1);
        setenv("ZWHOST_PROGRAM_LOG", dir.file("programs.log").c_str(), 1);
        unsetenv("ZWHOST_OPENER");
        zwSetProgramStartRecordOnly(false);
        zwClearProgramStarts();
    }
    void TearDown() override {
        unsetenv("ZWHOST_REGISTRY");
        unsetenv("ZWHOST_PROGRAM_LOG");
        unsetenv("ZWHOST_OPENER");
        zwSetProgramStartRecordOnly(false);
    }
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The registry tool with arguments (quoted here); its output, *status its exit status.
    std::string tool(const std::vector<std::string>& args, int* status = nullptr) const {
        std::string cmd = ZW_REGISTRY_TOOL;
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        return runCommand(cmd + " 2>&1", status);
    }
};

HKEY createKey(const wchar_t* path, REGSAM access = KEY_SET_VALUE | KEY_QUERY_VALUE) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
}

LSTATUS setText(HKEY k, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(2 * text.size() + 2));
}

// The value's text, or "<rc N>" when it cannot be read.
std::wstring getText(HKEY k, const wchar_t* name) {
    wchar_t buf[1040];
    DWORD size = sizeof buf / sizeof buf[0] * 2;
    LSTATUS rc = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    return rc == ERROR_SUCCESS ? std::wstring(buf) : L"<rc " + std::to_wstring(rc) + L">";
}

// REG_SZ sizes count two bytes a character with the terminator; a buffer one character short
// answers "more data" with the size and is left as it was.
TEST_F(Services, TextSizesAndTheMoreDataAnswer) {
    HKEY k = createKey(L"SOFTWARE\\ZEL\\ZELImageDoc");
    struct Case {
        std::wstring text;
        long roomChars; // characters the buffer holds; -1: no buffer (size query only)
        LSTATUS rc;
    };
    const std::wstring path389(389, L'p');
    const Case cases[] = {
        {L"", -1, ERROR_SUCCESS},
        {L"", 1, ERROR_SUCCESS},
        {L"", 0, ERROR_MORE_DATA},
        {L"/scans/plan.tif", -1, ERROR_SUCCESS},
        {L"/scans/plan.tif", 16, ERROR_SUCCESS},
        {L"/scans/plan.tif", 15, ERROR_MORE_DATA},
        {L"/scans/plan.tif", 390, ERROR_SUCCESS},
        {path389, 390, ERROR_SUCCESS}, // the longest a 780-byte buffer takes
        {path389 + L"q", 390, ERROR_MORE_DATA},
        {L"Pl\u00e4ne \u20ac", 8, ERROR_SUCCESS},
        {L"Pl\u00e4ne \u20ac", 7, ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text.substr(0, 20)) + " room " + std::to_string(c.roomChars));
        ASSERT_EQ(setText(k, L"Image1", c.text), ERROR_SUCCESS);
        const DWORD needed = static_cast<DWORD>(2 * c.text.size() + 2);
        std::vector<wchar_t> buf(std::max(c.roomChars, 1L) + 1, L'#');
        DWORD size = c.roomChars < 0 ? 0 : static_cast<DWORD>(2 * c.roomChars);
        DWORD type = 99;
        BYTE* data = c.roomChars < 0 ? nullptr : reinterpret_cast<BYTE*>(buf.data());
        EXPECT_EQ(RegQueryValueExW(k, L"Image1", nullptr, &type, data, &size), c.rc);
        EXPECT_EQ(size, needed);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        if (c.rc == ERROR_SUCCESS && data)
            EXPECT_EQ(std::wstring(buf.data()), c.text);
        else
            EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](wchar_t ch) { return ch == L'#'; }));
    }
    // A size given without a terminator stores the same text; the text ends at a zero.
    const wchar_t raw[] = L"abc\0def";
    ASSERT_EQ(RegSetValueExW(k, L"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 6),
              ERROR_SUCCESS);
    EXPECT_EQ(getText(k, L"Raw"), L"abc");
    ASSERT_EQ(RegSetValueExW(k, L"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 16),
              ERROR_SUCCESS);
    EXPECT_EQ(getText(k, L"Raw"), L"abc");
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// The job key is written as "SOFTWARE\ZEL\..." and the viewer key read as "Software\ZEL\...":
// paths and value names address the same key and value in any ASCII case.
TEST_F(Services, NamesDifferingOnlyInCaseAddressTheSameValue) {
    HKEY a = createKey(L"SOFTWARE\\ZEL\\ZELImageDoc");
    ASSERT_EQ(setText(a, L"Image1", L"/tmp/one.tif"), ERROR_SUCCESS);
    HKEY b = nullptr, c = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\zel\\zelimagedoc", 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, &b),
              ERROR_SUCCESS);
    EXPECT_EQ(getText(b, L"IMAGE1"), L"/tmp/one.tif");
    ASSERT_EQ(setText(b, L"image1", L"/tmp/two.tif"), ERROR_SUCCESS);
    EXPECT_EQ(getText(a, L"Image1"), L"/tmp/two.tif");
    // A relative open below an open key finds the same key again.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software", 0, KEY_READ, &c), ERROR_SUCCESS);
    HKEY d = nullptr;
    ASSERT_EQ(RegOpenKeyExW(c, L"Zel\\ZelImageDoc", 0, KEY_READ, &d), ERROR_SUCCESS);
    EXPECT_EQ(getText(d, L"IMAGE1"), L"/tmp/two.tif");
    std::vector<ZwRegValue> values;
    std::vector<std::wstring> keys;
    ASSERT_EQ(zwRegistryList(L"", values, &keys), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u); // one value, spelled as first written
    EXPECT_EQ(values[0].key, L"SOFTWARE\\ZEL\\ZELImageDoc");
    EXPECT_EQ(values[0].name, L"Image1");
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"SOFTWARE", L"SOFTWARE\\ZEL",
                                               L"SOFTWARE\\ZEL\\ZELImageDoc"}));
    ASSERT_EQ(RegDeleteValueW(b, L"IMAGE1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(a, L"Image1"), ERROR_FILE_NOT_FOUND);
    for (HKEY k : {a, b, c, d})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// What the calls refuse: keys that are not there, bad paths, handles that are not open or
// were not opened for the operation, other value types.
TEST_F(Services, RefusalsOfTheRegistryCalls) {
    HKEY k = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZEL\\ZELFileViewer\\Images", 0, KEY_READ, &k),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    for (const wchar_t* bad : {L"\\Software", L"Software\\\\ZEL", L"Software\\", L"A\nB"}) {
        SCOPED_TRACE(narrow(bad));
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_INVALID_PARAMETER);
    }
    DWORD disposition = 0;
    HKEY w = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"A\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &w,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"a\\b", 0, nullptr, 0, KEY_READ, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"A", 0, KEY_READ, &parent), ERROR_SUCCESS);
    // Access as opened: a key created for writing does not read, one opened for reading does
    // not write.
    ASSERT_EQ(setText(w, L"v", L"text"), ERROR_SUCCESS);
    EXPECT_EQ(getText(w, L"v"), L"<rc " + std::to_wstring(ERROR_ACCESS_DENIED) + L">");
    EXPECT_EQ(setText(again, L"v", L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(again, L"v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(getText(again, L"v"), L"text");
    EXPECT_EQ(getText(again, L"missing"), L"<rc " + std::to_wstring(ERROR_FILE_NOT_FOUND) + L">");
    DWORD number = 5;
    EXPECT_EQ(RegSetValueExW(w, L"n", 0, 4, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_NOT_SUPPORTED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(again, L"v", &size, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER); // reserved must be null
    wchar_t buf[8];
    EXPECT_EQ(
        RegQueryValueExW(again, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
        ERROR_INVALID_PARAMETER); // a buffer without its size
    // Closed handles and made-up ones are refused, not followed.
    for (HKEY h : {w, again, parent})
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(w), ERROR_INVALID_HANDLE);
    EXPECT_EQ(setText(w, L"v", L"late"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(getText(reinterpret_cast<HKEY>(buf), L"v"),
              L"<rc " + std::to_wstring(ERROR_INVALID_HANDLE) + L">");
    EXPECT_EQ(RegOpenKeyExW(nullptr, L"A", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// Any text survives the file: quotes, backslashes, line ends, characters beyond the first
// plane and bytes that were not UTF-8; the file stays UTF-8 text a person can read.
TEST_F(Services, TheStoreFileKeepsAnyTextAndRefusesDamage) {
    const std::wstring texts[] = {L"C:\\scans\\\"plan\".tif",
                                  L"line\nbreak\ttab\r",
                                  L"=\"[x]\"=",
                                  std::wstring(L"raw ") + wchar_t(0xDC80 + 0xE9) + L" byte",
                                  L"plane \U0001F600 two",
                                  L"  spaces  "};
    HKEY k = createKey(L"Software\\Odd]Key\\Images");
    for (size_t i = 0; i < std::size(texts); i++)
        ASSERT_EQ(setText(k, (L"N" + texts[i]).c_str(), texts[i]), ERROR_SUCCESS);
    for (size_t i = 0; i < std::size(texts); i++)
        EXPECT_EQ(getText(k, (L"N" + texts[i]).c_str()), texts[i]);
    std::string bytes = read(store);
    EXPECT_NE(bytes.find("[Software\\Odd]Key\\Images]\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\"NC:\\\\scans\\\\\\\"plan\\\".tif\"=\"C:\\\\scans"), std::string::npos)
        << bytes;
    EXPECT_EQ(zwHostText(bytes).find(wchar_t(0xDC80 + 0xE9)), std::wstring::npos)
        << "the file is not all UTF-8";
    // Written by hand with CRLF line ends and a key whose parents are not listed.
    dir.write("registry", "# by hand\r\n[Software\\ZEL\\ZELFileViewer\\Images]\r\n"
                          "\"Image1\"=\"/scans/a.tif\"\r\n\"Image2\"=\"/scans/\\u{E9}.tif\"\r\n");
    HKEY v = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZEL", 0, KEY_READ, &v), ERROR_SUCCESS);
    HKEY images = nullptr;
    ASSERT_EQ(RegOpenKeyExW(v, L"ZELFileViewer\\Images", 0, KEY_READ, &images), ERROR_SUCCESS);
    EXPECT_EQ(getText(images, L"Image2"), L"/scans/\u00e9.tif");
    // A damaged store is refused, and left as it is, by every call.
    // A raw zero in a text too: a store rewritten with it could never be read again.
    const std::string damaged[] = {"\"Image1\"=\"no key\"\n",
                                   "[A]\n\"open=\"x\"\n",
                                   "[A]\nnonsense\n",
                                   "[A]\n\"x\"=\"\\u{}\"\n",
                                   "[A\\\\B]\n",
                                   "[A]\n\"x\"=\"y\" trailing\n",
                                   std::string("[A]\n\"x\"=\"a\0b\"\n", 14)};
    for (const std::string& d : damaged) {
        SCOPED_TRACE(d);
        dir.write("registry", d);
        EXPECT_EQ(setText(k, L"Image1", L"x"), ERROR_BADDB);
        EXPECT_EQ(getText(images, L"Image1"), L"<rc " + std::to_wstring(ERROR_BADDB) + L">");
        EXPECT_EQ(read(store), d);
        int status = 0;
        tool({"list"}, &status);
        EXPECT_EQ(status, 3);
    }
    for (HKEY h : {k, v, images})
        RegCloseKey(h);
}

// Two processes writing 1,000 values each into one key at the same time: all 2,000 are
// there afterwards, and a reader looking on meanwhile always finds a whole store. (Under the
// sanitizers 250 each.)
TEST_F(Services, TwoProcessesWritingAtOnceLoseNothing) {
#ifdef ZELRAST_SANITIZED
    const int kEach = 250;
#else
    const int kEach = 1000;
#endif
    pid_t children[2];
    for (int p = 0; p < 2; p++) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            HKEY k = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZEL\\Stress", 0, nullptr, 0,
                                KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
                _exit(1);
            for (int i = 0; i < kEach; i++) {
                std::wstring name = L"P" + std::to_wstring(p) + L"_" + std::to_wstring(i);
                if (setText(k, name.c_str(), L"/scans/" + name + L".tif") != ERROR_SUCCESS)
                    _exit(2);
            }
            RegCloseKey(k);
            _exit(0);
        }
    }
    size_t seen = 0, reads = 0;
    bool whole = true, growing = true;
    for (int running = 2; running > 0;) {
        std::vector<ZwRegValue> values;
        LSTATUS rc = zwRegistryList(L"Software\\ZEL\\Stress", values);
        if (rc == ERROR_SUCCESS) {
            growing = growing && values.size() >= seen;
            seen = values.size();
            reads++;
        } else if (rc != ERROR_FILE_NOT_FOUND) { // before the first write
            whole = false;
        }
        running = 0;
        for (pid_t& c : children) {
            int status = 0;
            if (c > 0 && waitpid(c, &status, WNOHANG) == c) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                c = 0;
            }
            running += c > 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(whole);
    EXPECT_TRUE(growing);
    EXPECT_GT(reads, 0u);
    std::vector<ZwRegValue> values;
    ASSERT_EQ(zwRegistryList(L"Software\\ZEL\\Stress", values), ERROR_SUCCESS);
    std::set<std::wstring> names;
    for (const ZwRegValue& v : values) {
        names.insert(v.name);
        EXPECT_EQ(v.text, L"/scans/" + v.name + L".tif");
    }
    EXPECT_EQ(names.size(), 2u * kEach);
    // The other program reads the same file.
    int status = 0;
    std::string listed = tool({"list", "software\\zel\\stress"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2 * kEach);
    std::string last = "P1_" + std::to_string(kEach - 1);
    EXPECT_NE(listed.find(last + "=/scans/" + last + ".tif\n"), std::string::npos);
}

// ---- A plug-in of the test: the viewer hand-over and text sent to the main window ---------------

// TAKEIMAGES: takes the handed-over images Image1, Image2, ... (read, then deleted whatever
// the read gave) until one is missing, and prints each.
void takeImages() {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZEL\\ZELFileViewer\\Images", 0,
                      KEY_SET_VALUE | KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) {
        zcutPrintf(L"no hand-over key\n");
        return;
    }
    for (int i = 1; i < 100; i++) {
        wchar_t name[16], path[390];
        swprintf(name, 16, L"Image%d", i);
        DWORD size = sizeof path / sizeof path[0] * 2;
        LSTATUS rc =
            RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
        RegDeleteValueW(k, name);
        if (rc != ERROR_SUCCESS) break;
        zcutPrintf(L"taken %ls: %ls\n", name, path);
    }
    RegCloseKey(k);
}

// SENDPOINT (transparent): answers the waiting prompt through the main window, the point
// text and then a blank as two messages.
void sendPoint() {
    for (const wchar_t* text : {L"3.5,4.25", L" "}) {
        COPYDATASTRUCT data = {1, static_cast<uint32_t>(2 * wcslen(text) + 2),
                               const_cast<wchar_t*>(text)};
        if (SendMessageW(zwMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) != 1)
            zcutPrintf(L"not taken\n");
    }
}

ZcEdCommandStack* commandStack() {
    return ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
}

ZcRx::AppRetCode servicesPlugin(ZcRx::AppMsgCode msg, void*) {
    if (msg == ZcRx::kInitAppMsg) {
        commandStack()->addCommand(L"SVC_", L"TAKEIMAGES", L"TAKEIMAGES", ZCRX_CMD_MODAL,
                                   takeImages);
        commandStack()->addCommand(L"SVC_", L"SENDPOINT", L"SENDPOINT", ZCRX_CMD_TRANSPARENT,
                                   sendPoint);
    } else if (msg == ZcRx::kUnloadAppMsg) {
        commandStack()->removeGroup(L"SVC_");
    }
    return ZcRx::kRetOK;
}

struct HostServices : Services {
    std::unique_ptr<HostSession> s;
    void SetUp() override {
        Services::SetUp();
        s = std::make_unique<HostSession>();
        ASSERT_TRUE(s->newDrawing());
        std::string err;
        ASSERT_TRUE(s->attachPlugin(servicesPlugin, ZCRX_API_VERSION, &err)) << err;
    }
    void TearDown() override {
        s.reset();
        Services::TearDown();
    }
};

// The tool, a second process, hands two images over while the host runs; the plug-in takes
// both, and the tool then finds the key empty.
TEST_F(HostServices, ImagesHandedOverByAnotherProgram) {
    int status = -1;
    tool({"set", "Software\\ZEL\\ZELFileViewer\\Images", "Image1", "/scans/a b.tif"}, &status);
    ASSERT_EQ(status, 0);
    tool({"set", "SOFTWARE\\ZEL\\ZELFILEVIEWER\\IMAGES", "Image2", "/scans/\xc3\xa9.tif"}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(tool({"list", "Software\\ZEL\\ZELFileViewer\\Images"}),
              "Image1=/scans/a b.tif\nImage2=/scans/\xc3\xa9.tif\n");
    ASSERT_EQ(s->run(L"TAKEIMAGES\n"), 0);
    EXPECT_NE(
        s->transcript().find(L"taken Image1: /scans/a b.tif\ntaken Image2: /scans/\u00e9.tif\n"),
        std::wstring::npos)
        << narrow(s->transcript());
    EXPECT_EQ(tool({"list", "Software\\ZEL\\ZELFileViewer\\Images"}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tool({"get", "Software\\ZEL\\ZELFileViewer\\Images", "Image1"}, &status),
              "zwreg: no such value\n");
    EXPECT_EQ(status, 1);
    tool({"list", "Software\\Nothing"}, &status);
    EXPECT_EQ(status, 1);
    tool({"set", "Software\\ZEL"}, &status);
    EXPECT_EQ(status, 2);
}

// A transparent command at LINE's point prompt sends the point through WM_COPYDATA: it answers
// that prompt, and the drawing holds the line to it (read back with ezdxf).
TEST_F(HostServices, TextSentToTheMainWindowAnswersTheWaitingPrompt) {
    std::string out = dir.file("copydata.dxf");
    ASSERT_EQ(s->run(L"LINE\n1,2\n'SENDPOINT\n\nsave " + zwHostText(out) + L"\n"), 0)
        << narrow(s->transcript());
    EXPECT_EQ(s->transcript().find(L"not taken"), std::wstring::npos);
    EXPECT_EQ(ezdxf(out, "for e in msp.query('LINE'):\n"
                         "    print(tuple(e.dxf.start), tuple(e.dxf.end))"),
              "(1.0, 2.0, 0.0) (3.5, 4.25, 0.0)\n");
}

// The next answer the host takes, "<none>" when nothing was typed.
std::wstring nextAnswer() {
    wchar_t buf[64];
    return zcedGetString(1, L"? ", buf, 64) == RTNORM ? std::wstring(buf) : L"<none>";
}

// Only WM_COPYDATA with dwData 1 to the main window types text; cbData bounds the text, and
// text not yet ended by a blank waits for the rest.
TEST_F(HostServices, WhatTheMainWindowTakes) {
    wchar_t text[] = L"12,13 45";
    int other = 0;
    struct Case {
        HWND window;
        UINT message;
        uintptr_t tag;
        uint32_t bytes;
        LRESULT result;
        const wchar_t* answer;
    };
    const Case cases[] = {
        {zwMainWindow(), WM_COPYDATA, 1, 2 * 6, 1, L"12,13"},  // "12,13 " only
        {zwMainWindow(), WM_COPYDATA, 1, 2 * 5, 1, L"<none>"}, // "12,13" waits for its end
        {zwMainWindow(), WM_COPYDATA, 2, sizeof text, 0, L"<none>"},
        {zwMainWindow(), 0x000C, 1, sizeof text, 0, L"<none>"},
        {&other, WM_COPYDATA, 1, sizeof text, 0, L"<none>"},
        {zwMainWindow(), WM_COPYDATA, 1, 0, 1, L"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        COPYDATASTRUCT data = {c.tag, c.bytes, text};
        EXPECT_EQ(SendMessageW(c.window, c.message, 0, reinterpret_cast<LPARAM>(&data)), c.result);
        EXPECT_EQ(nextAnswer(), c.answer);
    }
    EXPECT_EQ(SendMessageW(zwMainWindow(), WM_COPYDATA, 1, 0), 0); // no data at all
    // The whole text: the waiting "12,13" and this one's "12,13" join, "45" waits.
    COPYDATASTRUCT all = {1, sizeof text, text};
    EXPECT_EQ(SendMessageW(zwMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&all)), 1);
    EXPECT_EQ(nextAnswer(), L"12,1312,13");
    EXPECT_EQ(nextAnswer(), L"<none>");
    wchar_t blank[] = L" ";
    COPYDATASTRUCT end = {1, sizeof blank, blank};
    EXPECT_EQ(SendMessageW(zwMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&end)), 1);
    EXPECT_EQ(nextAnswer(), L"45");
}

// ---- Program start and the file layer -----------------------------------------------------------

// Writes a shell program that says its first argument (into the program log), then appends
// its arguments and its folder to "<itself>.out".
std::string writeProgram(const ScratchDir& dir, const std::string& name) {
    dir.write(name, "#!/bin/sh\necho said $1\necho \"$# [$1] [$2] $(pwd)\" >> \"$0.out\"\n");
    std::string path = dir.file(name);
    chmod(path.c_str(), 0755);
    return path;
}

// Waits (up to ten seconds) until a file a started program writes holds that many lines;
// its content.
std::string awaitLines(const std::string& path, size_t lines = 1) {
    std::string text;
    for (int i = 0; i < 1000; i++) {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

BOOL execute(const std::wstring& file, const wchar_t* verb = nullptr,
             const wchar_t* parameters = nullptr, const wchar_t* folder = nullptr) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpFile = file.c_str();
    info.lpVerb = verb;
    info.lpParameters = parameters;
    info.lpDirectory = folder;
    return ShellExecuteExW(&info);
}

// Programs start with their parameters in the folder given, their output in the program log;
// documents go to the opener, or are only recorded without one; what cannot be started is
// refused with an errno value and recorded too.
TEST_F(Services, ProgramsAndDocumentsAreStartedOrRefused) {
    std::string program = writeProgram(dir, "Viewer.exe");
    std::string opener = writeProgram(dir, "opener");
    dir.write("report.pdf", "%PDF");
    dir.write("Plain.exe", "not a program");
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);

    EXPECT_TRUE(execute(zwHostText(program), L"Open", L"\"two words\" x",
                        zwHostText(dir.file("work")).c_str()));
    EXPECT_EQ(awaitLines(program + ".out"), "2 [two words] [x] " + dir.file("work") + "\n");
    // A bare name is looked for in the folder given.
    EXPECT_TRUE(execute(L"Viewer.exe", nullptr, L"again", zwHostText(dir.path).c_str()));
    EXPECT_NE(awaitLines(program + ".out", 2).find("1 [again] []"), std::string::npos);

    EXPECT_TRUE(execute(zwHostText(dir.file("report.pdf")), L"open")); // no opener: recorded
    setenv("ZWHOST_OPENER", opener.c_str(), 1);
    EXPECT_TRUE(execute(zwHostText(dir.file("report.pdf"))));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(awaitLines(opener + ".out"),
              "1 [" + dir.file("report.pdf") + "] [] " + std::string(here) + "\n");

    struct Refusal {
        std::wstring file;
        const wchar_t* verb;
        int error;
    };
    const Refusal refusals[] = {
        {zwHostText(dir.file("Missing.exe")), nullptr, ENOENT},
        {L"NoSuchProgramAnywhere.exe", nullptr, ENOENT},
        {L"", nullptr, ENOENT},
        {zwHostText(dir.file("Plain.exe")), nullptr, EACCES}, // a program that may not run
        {zwHostText(program), L"print", EOPNOTSUPP},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(narrow(r.file));
        errno = 0;
        EXPECT_FALSE(execute(r.file, r.verb));
        EXPECT_EQ(errno, r.error);
    }
    SHELLEXECUTEINFOW wrongSize = {};
    wrongSize.cbSize = sizeof wrongSize - 8;
    wrongSize.lpFile = L"/bin/true";
    errno = 0;
    EXPECT_FALSE(ShellExecuteExW(&wrongSize));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(ShellExecuteExW(nullptr));

    auto starts = zwProgramStarts();
    ASSERT_EQ(starts.size(), 4u + std::size(refusals));
    EXPECT_TRUE(starts[0].program && starts[0].started && starts[0].process > 0);
    EXPECT_EQ(starts[1].path, zwHostText(program));
    EXPECT_FALSE(starts[2].program || starts[2].started); // recorded only
    EXPECT_EQ(starts[2].opener, L"");
    EXPECT_TRUE(starts[3].started);
    EXPECT_EQ(starts[3].opener, zwHostText(opener));
    EXPECT_EQ(starts[4].error, ENOENT);
    std::string log = read(dir.file("programs.log"));
    EXPECT_NE(log.find("said two words\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": open \"" + dir.file("report.pdf") + "\": recorded\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Missing.exe\": " + std::string(strerror(ENOENT))), std::string::npos)
        << log;
}

// The file layer refuses a held file, the source or the target of a rename, with EBUSY and
// leaves it; released, or not held at all (a link, a folder, the same file), it works.
TEST_F(Services, FilesHeldOpenByAnotherProgram) {
    dir.write("held", "h");
    dir.write("free", "f");
    int token = zwHoldFile(dir.file("held").c_str());
    ASSERT_GE(token, 0);
    ASSERT_EQ(symlink(dir.file("held").c_str(), dir.file("link").c_str()), 0);
    struct Case {
        const char* what;
        int rc;
        int error;
    };
    const Case cases[] = {
        {"remove held", zwRemoveFile(dir.file("held").c_str()), EBUSY},
        {"rename held away", zwRenameFile(dir.file("held").c_str(), dir.file("x").c_str()), EBUSY},
        {"rename onto held", zwRenameFile(dir.file("free").c_str(), dir.file("held").c_str()),
         EBUSY},
        {"rename held onto itself",
         zwRenameFile(dir.file("held").c_str(), dir.file("held").c_str()), EBUSY},
        {"remove missing", zwRemoveFile(dir.file("missing").c_str()), ENOENT},
        {"remove null", zwRemoveFile(nullptr), EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rc, -1);
    }
    EXPECT_EQ(read(dir.file("held")), "h");
    EXPECT_EQ(read(dir.file("free")), "f");
    errno = 0;
    EXPECT_EQ(zwRemoveFile(dir.file("held").c_str()), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_STRNE(strerror(EBUSY), "");
    EXPECT_EQ(zwRemoveFile(dir.file("link").c_str()), 0); // the link, not the file it names
    EXPECT_EQ(read(dir.file("held")), "h");
    zwReleaseFile(token);
    EXPECT_EQ(zwRenameFile(dir.file("free").c_str(), dir.file("free").c_str()), 0);
    EXPECT_EQ(zwRenameFile(dir.file("free").c_str(), dir.file("held").c_str()), 0);
    EXPECT_EQ(read(dir.file("held")), "f");
    EXPECT_EQ(zwRemoveFile(dir.file("held").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(zwRemoveFile(dir.file("folder").c_str()), 0);
    EXPECT_EQ(zwHoldFile(dir.file("missing").c_str()), -1);
}

} // namespace
