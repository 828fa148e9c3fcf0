/*
 * pluginhost.h - a plug-in inside the stand-in host, for tests: a scratch folder that serves as
 * the host's support path, the built support files the plug-in reads copied into it, and the
 * attach of the plug-in's entry point to a host session over that folder.
 *
 * Test equipment only.  The including target defines ZELRAST_SUPPORT_DIR, the folder of the
 * built support files, and links the host stand-in.
 */
#ifndef ZELRAST_TESTSUPPORT_PLUGINHOST_H
#define ZELRAST_TESTSUPPORT_PLUGINHOST_H

#include "testsupport/testpaths.h"
#include "zwhost_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

// A file of the built support folder.  Appended piece by piece: GCC 12 warns falsely
// (-Warray-bounds) about a literal concatenated with strings.
inline std::string supportFile(const std::string& name) {
    std::string path = ZELRAST_SUPPORT_DIR;
    path += '/';
    path += name;
    return path;
}

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
  public:
    ScratchDir() {
        char name[] = "/tmp/zelframeXXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchDir() {
        if (!path.empty()) system(("rm -rf '" + path + "'").c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    void copySupport(const std::string& name) const {
        std::ifstream in(supportFile(name), std::ios::binary);
        std::ofstream(path + "/" + name, std::ios::binary) << in.rdbuf();
    }
    std::string path;
};

// What every attach of the plug-in reads: both prompt tables and the configuration.
inline constexpr const char* kPluginSupportFiles[] = {"kova.pmt", "kovadlg.pmt", "zelrast.cfg"};

// Copies the plug-in's support files and the extra ones into the support folder.
inline void CopyPluginSupport(const ScratchDir& support,
                              std::initializer_list<const char*> extra = {}) {
    for (const char* file : kPluginSupportFiles)
        support.copySupport(file);
    for (const char* file : extra)
        support.copySupport(file);
}

// Attaches the entry point to the host over the support folder as it is; a refused attach
// fails the test with the host's reason.
inline void AttachPluginInHost(HostSession& host, ZcRxEntryPointFunc entry, int apiVersion) {
    std::string error;
    ASSERT_TRUE(host.attachPlugin(entry, apiVersion, &error)) << error;
}

#endif
