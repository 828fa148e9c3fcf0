// testutil.h - helpers of the host tests: a scratch folder, the independent DXF reader
// (python3-ezdxf) and running the zwhost program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A fresh folder under the system temp dir, removed with the object.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/zwhost_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::wstring wfile(const std::string& name) const {
        std::string f = file(name);
        return std::wstring(f.begin(), f.end());
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }
};

// Runs a command and answers its standard output; *status gets the exit status.
inline std::string runCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Reads a DXF file with ezdxf and prints what the python snippet prints (doc is the drawing,
// msp its model space). The system python is used: it is the one with python3-ezdxf.
inline std::string ezdxf(const std::string& dxf, const std::string& snippet,
                         int* status = nullptr) {
    std::string script = "import ezdxf, sys\n"
                         "doc = ezdxf.readfile(sys.argv[1])\n"
                         "msp = doc.modelspace()\n" +
                         snippet + "\n";
    char tmpl[] = "/tmp/zwhost_py_XXXXXX";
    int fd = mkstemp(tmpl);
    if (write(fd, script.data(), script.size()) < 0)
        ADD_FAILURE() << "cannot write the python script";
    close(fd);
    std::string out =
        runCommand("/usr/bin/python3 " + std::string(tmpl) + " '" + dxf + "' 2>&1", status);
    unlink(tmpl);
    return out;
}

inline std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}
