// testutil.h - helpers of the host tests: a scratch folder, the independent DXF reader
// (python3-ezdxf) and running the zwhost program.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport/runcommand.h"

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

// Runs a python script on arguments (quoted here) and answers what it prints. The system
// python is used: it is the one with python3-ezdxf.
inline std::string python(const std::string& script, const std::vector<std::string>& args,
                          int* status = nullptr) {
    char tmpl[] = "/tmp/zwhost_py_XXXXXX";
    int fd = mkstemp(tmpl);
    if (write(fd, script.data(), script.size()) < 0)
        ADD_FAILURE() << "cannot write the python script";
    close(fd);
    std::string cmd = "/usr/bin/python3 " + std::string(tmpl);
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    std::string out = runCommand(cmd + " 2>&1", status);
    unlink(tmpl);
    return out;
}

// Reads a DXF file with ezdxf and prints what the python snippet prints (doc is the drawing,
// msp its model space).
inline std::string ezdxf(const std::string& dxf, const std::string& snippet,
                         int* status = nullptr) {
    return python("import ezdxf, sys\n"
                  "doc = ezdxf.readfile(sys.argv[1])\n"
                  "msp = doc.modelspace()\n" +
                      snippet + "\n",
                  {dxf}, status);
}

// Compares two DXF files as ezdxf reads them: every header variable and every object the
// first file holds (by handle), each as ezdxf writes it back. Prints one line per difference,
// then "differences N". Handles given after the files are left out.
const char* const kEzdxfCompare = R"PY(
import sys, difflib, ezdxf
from ezdxf.lldxf.tagwriter import TagCollector
a, b = ezdxf.readfile(sys.argv[1]), ezdxf.readfile(sys.argv[2])
skip = set(sys.argv[3:])
lines = open(sys.argv[1], encoding='cp1252', errors='replace').read().split('\n')
held, head = set(), False
for c, v in zip(lines[0::2], lines[1::2]):  # a record's own handle comes before its markers
    c = c.strip()
    if c in ('0', '9', '100'):
        head = c == '0'
    elif head and c in ('5', '105'):
        held.add(v.strip())
        head = False
def tags(e, doc):
    t = TagCollector(dxfversion=doc.dxfversion)
    e.export_dxf(t)
    return [str(x) for x in t.tags]
n = 0
for k in sorted(set(a.header.varnames()) | set(b.header.varnames())):
    # ezdxf sets $TDCREATE when it loads a drawing; the seed only has to grow
    if k not in ('$HANDSEED', '$TDCREATE') and a.header.get(k) != b.header.get(k):
        n += 1
        print('header', k, a.header.get(k), b.header.get(k))
for h in sorted(held - skip, key=lambda x: int(x, 16)):
    x, y = a.entitydb.get(h), b.entitydb.get(h)
    if x is None or y is None or tags(x, a) != tags(y, b):
        n += 1
        print('differs', h, x, y)
        if x is not None and y is not None:
            for d in difflib.unified_diff(tags(x, a), tags(y, b), lineterm='', n=0):
                print('   ', d)
print('differences', n)
)PY";

inline std::string ezdxfCompare(const std::string& a, const std::string& b,
                                const std::vector<std::string>& skip = {}) {
    std::vector<std::string> args = {a, b};
    args.insert(args.end(), skip.begin(), skip.end());
    return python(kEzdxfCompare, args);
}

// A file's bytes.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder of the test fixtures.
inline std::string dataFile(const std::string& name) {
    const char* d = std::getenv("ZELRAST_TEST_DATA");
    return std::string(d ? d : "data") + "/" + name;
}

inline std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A program run with pipes for its standard input and output, to talk to it as a terminal
// user does.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1], m_out = out[0];
    }
    ~Child() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void type(const std::string& text) {
        if (write(m_in, text.data(), text.size()) < 0) ADD_FAILURE() << "cannot type";
    }
    void endInput() {
        close(m_in);
        m_in = -1;
    }
    void signal(int sig) { kill(m_pid, sig); }
    // Reads until the output holds text (true) or 20 s passed.
    bool waitFor(const std::string& text) {
        for (int waited = 0; output.find(text) == std::string::npos; waited += 50) {
            if (waited > 20000) return false;
            pollfd p = {m_out, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = read(m_out, buf, sizeof buf);
                if (n > 0) output.append(buf, static_cast<size_t>(n));
                if (n == 0) return output.find(text) != std::string::npos;
            }
        }
        return true;
    }
    // Reads to the end and answers the exit status (-1 when killed).
    int finish() {
        waitFor("\x01never\x01");
        int st = 0;
        waitpid(m_pid, &st, 0);
        m_done = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::string output;

  private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_done = false;
};
