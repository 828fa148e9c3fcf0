/*
 * runcommand.h - running a shell command from a test: what it prints, and how it ended.
 *
 * Test equipment only, shared by the tests of every library (the test targets have this folder
 * on their include path).
 */
#ifndef ZELRAST_TESTSUPPORT_RUNCOMMAND_H
#define ZELRAST_TESTSUPPORT_RUNCOMMAND_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Starts this process's python server (pyserver.py, named by ZELRAST_PYTHON_SERVER) and
// answers the client that runs python through it (ZELRAST_PYTHON_CLIENT), or "" when either is
// not set or the server does not start.  The server ends when this process does: its standard
// input is a pipe only this process holds.
inline std::string startPythonServer() {
    const char* server = std::getenv("ZELRAST_PYTHON_SERVER");
    const char* client = std::getenv("ZELRAST_PYTHON_CLIENT");
    char folder[] = "/tmp/zelrast_py_XXXXXX";
    int lifeline[2], ready[2];
    if (!server || !client || access(client, X_OK) != 0 || !mkdtemp(folder)) return "";
    if (pipe2(lifeline, O_CLOEXEC) != 0) {
        rmdir(folder);
        return "";
    }
    if (pipe2(ready, O_CLOEXEC) != 0) {
        close(lifeline[0]);
        close(lifeline[1]);
        rmdir(folder);
        return "";
    }
    std::string socket = std::string(folder) + "/socket";
    pid_t child = fork();
    if (child == 0) {
        dup2(lifeline[0], 0);
        dup2(ready[1], 1);
        execl("/usr/bin/python3", "/usr/bin/python3", server, socket.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(lifeline[0]);
    close(ready[1]);
    // Read to the end of the line: a signal may cut the wait short, and the server is then
    // not yet listening.
    char line[8] = {};
    ssize_t n = 0;
    while (child > 0 && n < (ssize_t)sizeof line - 1) {
        ssize_t got = read(ready[0], line + n, sizeof line - 1 - (size_t)n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += got;
        if (line[n - 1] == '\n') break;
    }
    close(ready[0]);
    if (n < 5 || std::string(line, 5) != "ready") {
        close(lifeline[1]);
        if (child > 0) waitpid(child, nullptr, 0);
        rmdir(folder);
        return "";
    }
    setenv("ZELRAST_PYTHON_SOCKET", socket.c_str(), 1);
    return std::string("'") + client + "'";
}

// Runs a command and answers its standard output; *status gets the exit status (-1 when it
// did not exit normally or could not be started).  A command that starts /usr/bin/python3
// runs it through this process's python server when the test runs under CTest: a fork of one
// python that has imported ezdxf, in place of a new python importing it again (most of a
// second each time).
inline std::string runCommand(std::string cmd, int* status = nullptr) {
    static const std::string kPython = "/usr/bin/python3 ";
    if (cmd.compare(0, kPython.size(), kPython) == 0) {
        static const std::string client = startPythonServer();
        if (!client.empty()) cmd = client + " " + cmd.substr(kPython.size());
    }
    std::string out;
    if (status) *status = -1;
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

#endif
