// The plug-in as the host program loads it: zwhost --script with the built support files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/runcommand.h"
#include "testsupport/testpaths.h"

namespace {

// Runs the host program as a separate process on a short script and judges the plug-in by the
// printed transcript. Each test makes a Scratch folder, runHost puts the script there and returns
// the output, and count or find looks for the expected messages. The folder disappears with its
// Scratch object, so that object must live until the run is over and is passed by reference.
struct Scratch {
    Scratch() {
        char name[] = "/tmp/zelhostXXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Scratch() { system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name) << text;
    }
    std::string path;
};

// Runs zwhost on a script; the transcript it prints.
std::string runHost(const std::string& options, const std::string& script, const Scratch& dir) {
    dir.write("run.scr", script);
    // Error output is joined to normal output, so messages from either stream can be found in the
    // transcript.
    std::string cmd =
        std::string(ZELRAST_ZWHOST) + " " + options + " --script " + dir.path + "/run.scr 2>&1";
    return runCommand(cmd);
}

// Counts occurrences that do not overlap. The search moves on by the length of the wanted text,
// which therefore must not be empty.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST(Zwhost, LoadsThePluginAndAnswersLastSave) {
    Scratch dir;
    // The command is given with and without the leading underscore, and both forms must reach the
    // same answer, hence the count of 2. The last-save value is asked before and after the save to
    // show it change from 0 to 1018.
    std::string out = runHost(
        "--support " + std::string(ZELRAST_SUPPORT_DIR),
        "GOSR\n_GOSR\n(lastsave)\nsave " + dir.path + "/a.dxf version 25\n(lastsave)\nquit\n", dir);
    EXPECT_EQ(out.find("Prompt file error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to load"), std::string::npos) << out;
    EXPECT_NE(out.find("ZelRX Loaded - MDE aware."), std::string::npos) << out;
    EXPECT_EQ(count(out, "This command is not available yet."), 2u) << out;
    EXPECT_NE(out.find("(lastsave)\n0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("for a 2004-format drawing."), std::string::npos) << out;
    EXPECT_NE(out.find("(lastsave)\n1018\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ZelRX Unloaded."), std::string::npos) << out;
}

TEST(Zwhost, ConfigurationDisablesACommand) {
    Scratch dir;
    dir.write("zelrast.cfg", "DISABLECOMMAND = GCUT\n");
    // The scratch folder is named before the built one, so its configuration is the one expected
    // to count, while the other support files come from the second folder. GOSR shows that the
    // remaining commands are unaffected.
    std::string out =
        runHost("--support " + dir.path + " --support " + std::string(ZELRAST_SUPPORT_DIR),
                "GCUT\nGOSR\nquit\n", dir);
    EXPECT_EQ(count(out, "switched off in the configuration file."), 1u) << out;
    EXPECT_EQ(count(out, "This command is not available yet."), 1u) << out;
}

// Without --support the plug-in finds its support files beside its library.
TEST(Zwhost, SupportFilesBesideThePlugin) {
    Scratch dir;
    std::string out = runHost("--plugin " + std::string(ZELRAST_SUPPORT_DIR) + "/libzelrx240.so",
                              "GOSR\nquit\n", dir);
    EXPECT_NE(out.find("ZelRX Loaded - MDE aware."), std::string::npos) << out;
    EXPECT_EQ(count(out, "This command is not available yet."), 1u) << out;
}

TEST(Zwhost, MissingPromptFileBlocksThePlugin) {
    Scratch dir;
    std::string support = ZELRAST_SUPPORT_DIR;
    // The plug-in looks beside its library too: that folder lacks the dialog table as well.
    // (The maker's libraries go with the plug-in: without them the plug-in does not load.)
    std::string copy = "cp";
    // The dialog table kovadlg.pmt is left out of the copy on purpose; its absence is what the
    // test is about.
    for (std::string f : {"kova.pmt", "zelrast.cfg", "libzelrx240.so"})
        copy += " " + support + "/" + f;
    std::istringstream companions(ZELRAST_PLUGIN_COMPANIONS);
    for (std::string lib; companions >> lib;)
        copy += " " + support + "/" + lib;
    system((copy + " " + dir.path).c_str());
    std::string out = runHost("--support " + dir.path + " --plugin " + dir.path + "/libzelrx240.so",
                              "GCUT\nsave " + dir.path + "/b.dxf\nquit\n", dir);
    EXPECT_NE(out.find("zel_FindFile() cannot find kovadlg.pmt."), std::string::npos) << out;
    // The alert has to come back when commands are tried, not just at loading, so at least three
    // are expected. The last check shows that no command got as far as its own answer.
    EXPECT_GE(count(out, "Prompt file error, zelrx240 must be reloaded."), 3u) << out;
    EXPECT_NE(out.find("ZELKovaline Alert"), std::string::npos) << out;
    EXPECT_EQ(out.find("not available yet"), std::string::npos) << out;
}

} // namespace
