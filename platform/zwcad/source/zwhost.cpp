// zwhost.cpp - the headless CAD host program:
//   zwhost [--support DIR]... [--plugin LIB]... [--script FILE] [DRAWING.dxf]
// Opens the drawing (or starts a new one), loads the plug-ins (by default "libzelrx240.so"
// found on the support path, when there is one), then runs the script or, without one, reads
// commands from the terminal. The transcript goes to standard output. Exit status: 0, 1 when
// script lines failed, 2 for bad arguments or a drawing that cannot be opened, 3 when a
// plug-in cannot be loaded.
#include "zwhost_session.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static std::wstring widen(const char* s) {
    std::wstring out;
    size_t n = std::mbstowcs(nullptr, s, 0);
    if (n == static_cast<size_t>(-1)) { // not valid in the locale: byte by byte
        for (const char* p = s; *p; p++)
            out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        return out;
    }
    out.resize(n);
    std::mbstowcs(out.data(), s, n);
    return out;
}

static int usage() {
    std::fprintf(stderr, "usage: zwhost [--support DIR]... [--plugin LIB]... [--script FILE] "
                         "[DRAWING.dxf]\n");
    return 2;
}

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    HostSession::Options opt;
    opt.echo = true;
    std::vector<std::string> plugins;
    std::string script, drawing;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--support" && hasValue)
            opt.supportPath += (opt.supportPath.empty() ? L"" : L";") + widen(argv[++i]);
        else if (a == "--plugin" && hasValue)
            plugins.push_back(argv[++i]);
        else if (a == "--script" && hasValue)
            script = argv[++i];
        else if (a == "--help" || a == "-h")
            return usage() - 2;
        else if (!a.empty() && a[0] != '-' && drawing.empty())
            drawing = a;
        else
            return usage();
    }
    HostSession host(opt);
    if (drawing.empty() ? !host.newDrawing() : !host.open(widen(drawing.c_str()))) return 2;
    if (plugins.empty()) {
        wchar_t found[4096];
        if (zcedFindFile(L"libzelrx240.so", found, 4096) == RTNORM) {
            std::string p;
            for (const wchar_t* c = found; *c; c++)
                p += static_cast<char>(*c < 0x80 ? *c : '?');
            plugins.push_back(p);
        }
    }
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
        if (!host.hasQuit()) host.quit();
    } else {
        host.runTerminal();
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
