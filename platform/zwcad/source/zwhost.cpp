// zwhost.cpp - the headless CAD host program:
//   zwhost [--support DIR]... [--plugin LIB]... [--script FILE] [DRAWING.dxf]
// Opens the drawing (or starts a new one), loads the plug-ins (by default "libzelrx240.so"
// found on the support path, when there is one), then runs the script or, without one, reads
// commands from the terminal. The transcript goes to standard output, the program's own
// errors to standard error. The exit status is listed by --help (zwScriptHelp).
#include "zwhost_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage = "usage: zwhost [--support DIR]... [--plugin LIB]... [--script FILE] "
                     "[DRAWING.dxf]\n"
                     "       zwhost --help\n";

const char* kAbout =
    "\nOpens DRAWING.dxf (or starts a new drawing), loads the plug-ins (without --plugin,\n"
    "libzelrx240.so when the support path holds it) and runs the script FILE, or the commands\n"
    "typed at the terminal (Ctrl-C cancels a command; the end of the input quits).\n"
    "  --support DIR   a folder of the support path (searched after the current folder and\n"
    "                  the drawing's folder; the host's own fonts folder comes last)\n"
    "  --plugin LIB    a plug-in to load (a shared library)\n"
    "  --script FILE   the script to run\n"
    "The transcript goes to standard output, errors of the program to standard error.\n"
    "Environment:\n"
    "  ZWHOST_REGISTRY     the registry store shared with other programs (default\n"
    "                      ~/.config/zelrast/registry; the tool zwreg lists and changes it)\n"
    "  ZWHOST_OPENER       the program that opens documents the plug-in asks to open\n"
    "                      (without it such requests are only recorded)\n"
    "  ZWHOST_PROGRAM_LOG  where started programs write (default\n"
    "                      ~/.local/state/zelrast/programs.log)\n\n";

int usageError(const char* what, const char* arg) {
    std::fprintf(stderr, "zwhost: %s%s\n%s", what, arg ? arg : "", kUsage);
    return 2;
}

// The folder "fonts" beside the program, or empty when there is none.
std::wstring hostFontsFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return L"";
    std::string folder(self, (size_t)n);
    folder = folder.substr(0, folder.find_last_of('/') + 1) + "fonts";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return L"";
    return zwHostText(folder);
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    HostSession::Options opt;
    std::vector<std::string> plugins;
    std::string script, drawing;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kAbout, stdout);
            std::fputs(zwHostBytes(zwScriptHelp()).c_str(), stdout);
            return 0;
        }
        if ((a == "--support" || a == "--plugin" || a == "--script") && !hasValue)
            return usageError("missing value of ", a.c_str());
        if (a == "--support")
            opt.supportPath += (opt.supportPath.empty() ? L"" : L";") + zwHostText(argv[++i]);
        else if (a == "--plugin")
            plugins.push_back(argv[++i]);
        else if (a == "--script")
            script = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return usageError("unknown option ", a.c_str());
        else if (drawing.empty())
            drawing = a;
        else
            return usageError("more than one drawing: ", a.c_str());
    }
    // The fonts the host ships come last on the support path, as a CAD host installs them.
    const std::wstring fonts = hostFontsFolder();
    if (!fonts.empty()) opt.supportPath += (opt.supportPath.empty() ? L"" : L";") + fonts;
    HostSession host(opt);
    zwCatchSignals(script.empty());
    if (!drawing.empty() && !host.open(zwHostText(drawing))) return 2; // said on stderr
    if (drawing.empty()) host.newDrawing();
    host.setEcho(true);
    std::fputs(zwHostBytes(host.transcript()).c_str(), stdout); // what opening said
    if (plugins.empty()) {
        wchar_t found[4096];
        if (zcedFindFile(L"libzelrx240.so", found, 4096) == RTNORM)
            plugins.push_back(zwHostBytes(found));
    }
    if (plugins.empty())
        std::fputs("zwhost: warning: no plug-in is loaded (libzelrx240.so is not on the support "
                   "path; give --support FOLDER or --plugin FILE)\n",
                   stderr);
    for (const std::string& p : plugins) {
        std::string err;
        if (!host.loadPlugin(p, &err)) {
            std::fprintf(stderr, "zwhost: cannot load %s: %s\n", p.c_str(), err.c_str());
            return 3;
        }
    }
    int failed = 0;
    if (!script.empty()) {
        failed = host.runFile(script);
        if (failed < 0) std::fprintf(stderr, "zwhost: cannot read the script %s\n", script.c_str());
        if (!host.hasQuit()) host.quit(); // the end of the input
    } else {
        host.runTerminal();
    }
    std::fflush(stdout);
    if (failed < 0) return 2;
    if (failed > 0) return 1;
    return host.unsavedDiscarded() ? 4 : 0;
}
