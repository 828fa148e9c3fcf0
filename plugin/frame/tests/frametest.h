// Shared helpers of the plug-in's tests: a host session around each test over a scratch
// support folder, the plug-in attached to it, and the prompt tables loaded straight into the
// plug-in.  A program that links the plug-in's top layer (its include folder is then on the
// path) starts each test from a fresh load of the whole plug-in and can attach it to the host;
// one that links only the layers below starts from a fresh frame.
#ifndef ZELRAST_FRAME_FRAMETEST_H
#define ZELRAST_FRAME_FRAMETEST_H

#include "frame/commands.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#if __has_include("host/entry.h")
#include "host/entry.h"
#define ZELRAST_TEST_WHOLE_PLUGIN 1
#endif
#include "zcdb.h"
#include "testsupport/pluginhost.h"
#include "zwhost_session.h"
#include "frame/framestate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

inline std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

inline std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? (char)c : '?';
    return out;
}

// Loads a prompt file by path with the plug-in's loader; null when it cannot be opened.
inline PromptTable* loadTableFile(const std::string& path) {
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return nullptr;
    PromptTable* table = LoadPromptTable(file);
    fclose(file);
    return table;
}

// The state every test starts and ends with.
inline void ResetTestedState() {
#ifdef ZELRAST_TEST_WHOLE_PLUGIN
    PluginResetState();
#else
    FrameResetState();
#endif
}

// Every test starts from a freshly loaded plug-in state and its own host.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTestedState();
        HostSession::Options options;
        options.supportPath = widen(support.path);
        host = std::make_unique<HostSession>(options);
    }
    void TearDown() override {
        host.reset();
        ResetTestedState();
    }
    // The built prompt tables, keyword names and command names, as start-up leaves them.
    void loadTables() {
        frame().dlgPromptTable = loadTableFile(supportFile("kovadlg.pmt"));
        frame().promptTable = loadTableFile(supportFile("kova.pmt"));
        ASSERT_NE(frame().promptTable, nullptr);
        ASSERT_NE(frame().dlgPromptTable, nullptr);
        SetKeywordNames();
        SetCommandNames();
    }
    // The plug-in's support files and the extra ones copied into the support folder.
    void copyPluginSupport(std::initializer_list<const char*> extra = {}) {
        CopyPluginSupport(support, extra);
    }
#ifdef ZELRAST_TEST_WHOLE_PLUGIN
    // The plug-in attached to this test's host over the support folder as the test left it.
    void attachPrepared() {
        AttachPluginInHost(*host, zcrxEntryPoint, zcrxGetApiVersion());
    }
    // The plug-in attached with its support files and the extra ones.
    void attachPlugin(std::initializer_list<const char*> extra = {}) {
        copyPluginSupport(extra);
        attachPrepared();
    }
    // The plug-in attached in a new inch drawing whose attaches neither activate the image nor
    // go to a layer of their own: where tests drive images themselves.
    void attachPluginToInchDrawing(std::initializer_list<const char*> extra = {}) {
        ASSERT_NO_FATAL_FAILURE(attachPlugin(extra));
        ASSERT_TRUE(newInchDrawing());
        frame().curImage->activateOnAttach = 0;
        frame().curImage->layerName[0] = 0;
    }
#endif
    std::string transcript() const {
        return narrow(host->transcript());
    }
    // A new drawing in inches.  The host's new drawing is metric; these tests place their
    // scans at one drawing unit per inch, as the plug-in does in an inch drawing.
    bool newInchDrawing() {
        if (!host->newDrawing()) return false;
        // Through the database, which leaves the new drawing unmodified.
        ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
        if (!db || db->setInsunits(1) != Zcad::eOk) return false;
        ApplyUnitSystem(&frame().imageTemplate, 1);
        if (frame().curImage) ApplyUnitSystem(frame().curImage, 1);
        return true;
    }

    ScratchDir support;
    std::unique_ptr<HostSession> host;
};

#endif
