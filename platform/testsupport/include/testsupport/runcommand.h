/*
 * runcommand.h - running a shell command from a test: what it prints, and how it ended.
 *
 * Test equipment only, shared by the tests of every library (the test targets have this folder
 * on their include path).
 */
#ifndef ZELRAST_TESTSUPPORT_RUNCOMMAND_H
#define ZELRAST_TESTSUPPORT_RUNCOMMAND_H

#include <cstdio>
#include <string>
#include <sys/wait.h>

// Runs a command and answers its standard output; *status gets the exit status (-1 when it
// did not exit normally or could not be started).
inline std::string runCommand(const std::string& cmd, int* status = nullptr) {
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
