/*
 * pyclient.cpp - zelrast_python: `/usr/bin/python3 ARGS...` run by the test process's python
 * server (pyserver.py, started by testsupport/runcommand.h), which has ezdxf imported already.
 *
 * It hands the server its arguments, folder, environment and standard streams, waits, and ends
 * as the run ended.  Without a server (ZELRAST_PYTHON_SOCKET unset or not answering), or for a
 * form the server does not take (an option other than -c, a script on standard input), it is
 * /usr/bin/python3 itself.
 */
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kPython = "/usr/bin/python3";

/* Runs the real python in place of this program. */
[[noreturn]] void execPython(char** argv) {
    argv[0] = const_cast<char*>(kPython);
    execv(kPython, argv);
    _exit(127);
}

/* The forms the server runs: `-c CODE ARGS...` and `SCRIPT ARGS...`. */
bool serverTakes(int argc, char** argv) {
    if (argc < 2) return false;
    if (std::strcmp(argv[1], "-c") == 0) return argc >= 3;
    return argv[1][0] != '-';
}

/* The request: its size, then NUL-separated argc, the arguments, the folder and the
 * environment. */
std::string request(int argc, char** argv) {
    std::string body = std::to_string(argc - 1);
    body += '\0';
    for (int i = 1; i < argc; ++i) {
        body += argv[i];
        body += '\0';
    }
    char* cwd = getcwd(nullptr, 0);
    body += cwd ? cwd : ".";
    std::free(cwd);
    for (char** e = environ; *e; ++e) {
        body += '\0';
        body += *e;
    }
    uint32_t size = uint32_t(body.size());
    std::string out(reinterpret_cast<const char*>(&size), sizeof size);
    return out + body;
}

/* Sends the request with standard input, output and error attached. */
bool send(int sock, const std::string& message) {
    int fds[3] = {0, 1, 2};
    char control[CMSG_SPACE(sizeof fds)] = {};
    size_t sent = 0;
    while (sent < message.size()) {
        iovec part{const_cast<char*>(message.data() + sent), message.size() - sent};
        msghdr msg{};
        msg.msg_iov = &part;
        msg.msg_iovlen = 1;
        if (sent == 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof fds);
            std::memcpy(CMSG_DATA(c), fds, sizeof fds);
        }
        ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

/* Ends this program as the run's status says: its exit code, or its signal. */
[[noreturn]] void endAs(int status) {
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("ZELRAST_PYTHON_SOCKET");
    if (!path || !serverTakes(argc, argv)) execPython(argv);
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (sock < 0 || std::strlen(path) >= sizeof address.sun_path) execPython(argv);
    std::strcpy(address.sun_path, path);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) execPython(argv);
    /* once the request is in, the run may have started: no falling back after that */
    if (!send(sock, request(argc, argv))) execPython(argv);
    int32_t status = 0;
    size_t got = 0;
    while (got < sizeof status) {
        ssize_t n = read(sock, reinterpret_cast<char*>(&status) + got, sizeof status - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        got += size_t(n);
    }
    endAs(status);
}
