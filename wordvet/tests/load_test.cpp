// load_test.cpp - the library loaded and unloaded at run time (dlopen), alone and in a host
// with the plug-in loaded: each load makes its one application object, seen as the current
// one only inside a call, and each unload takes it and the library away again.
#include "testsupport/testpaths.h"
#include "wordvettest.h"
#include "zwdialogs.h"
#include "zwhost_session.h"

#include <dlfcn.h>
#include <string_view>

using namespace wvtest;

namespace {

std::wstring g_appInside;
const wchar_t* noteApplication(int id) {
    if (id == 102) g_appInside = AfxGetAppName();
    return nullptr;
}

bool loaded() {
    void* h = dlopen(WORDVET_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Two rounds of load, call, unload; with a host the dialog is answered with OK, without one
// it has no answer and cancels.
void loadCallUnload(HostSession* host) {
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(loaded());
        void* h = dlopen(WORDVET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        auto dummy = reinterpret_cast<int32_t (*)()>(dlsym(h, "dummyfunction"));
        auto start = reinterpret_cast<RastStartDialogFunc>(dlsym(h, "RastStartDialog"));
        ASSERT_NE(dummy, nullptr);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(dummy(), 1);
        EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
        g_appInside.clear();
        Call c;
        c.textId = noteApplication;
        if (host) host->feed(L"mfc 102 set 1000 loaded ok\n");
        EXPECT_EQ(c.run(start), host ? 1 : 0);
        EXPECT_EQ(c.wordText(), host ? L"load" : L"word");
        EXPECT_EQ(g_appInside, L"wordvet.dll");
        EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
        EXPECT_EQ(dlclose(h), 0);
        EXPECT_FALSE(loaded());
        EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
    }
}

TEST(WordvetLoad, AloneInAProgram) {
    loadCallUnload(nullptr);
}

#ifdef WORDVET_PLUGIN
// The plug-in links the library: it comes with the plug-in and stays while the plug-in holds it,
// and a call through a handle of the program's own makes the library's application current
// inside the call only.
TEST(WordvetLoad, InAHostWithThePlugin) {
    HostSession::Options options;
    const std::string_view supportDir = WORDVET_SUPPORT_DIR;
    options.supportPath = std::wstring(supportDir.begin(), supportDir.end());
    HostSession host(options);
    ASSERT_TRUE(host.newDrawing());
    ASSERT_FALSE(loaded());
    std::string error;
    ASSERT_TRUE(host.loadPlugin(WORDVET_PLUGIN, &error)) << error;
    EXPECT_EQ(host.transcript().find(L"Prompt file error"), std::wstring::npos)
        << narrow(host.transcript());
    ASSERT_TRUE(loaded());
    size_t before = zwResourceDialogRecords().size();
    void* h = dlopen(WORDVET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto start = reinterpret_cast<RastStartDialogFunc>(dlsym(h, "RastStartDialog"));
    ASSERT_NE(start, nullptr);
    g_appInside.clear();
    Call c;
    c.textId = noteApplication;
    host.feed(L"mfc 102 set 1000 loaded ok\n");
    EXPECT_EQ(c.run(start), 1);
    EXPECT_EQ(c.wordText(), L"load");
    EXPECT_EQ(g_appInside, L"wordvet.dll");
    EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
    EXPECT_EQ(dlclose(h), 0);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(zwResourceDialogRecords().size(), before + 1);
    host.unloadPlugins();
}
#endif

} // namespace
