// programs.cpp - program start: the shell's execute call as posix_spawn of a detached child,
// the opener of documents, the record of every request and the program log.
//
// The caller never waits: the child gets a session of its own (the terminal's Ctrl-C stays
// with the host), standard input from /dev/null and its output appended to the program log,
// and a thread of ours collects its exit status so that no finished child lingers.
#include "zwsys.h"
#include "zwsys_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

static_assert(sizeof(void*) != 8 || sizeof(SHELLEXECUTEINFOW) == 112,
              "the execute request has the size callers put in cbSize");

namespace {

std::mutex g_mutex;
std::vector<ZwProgramStart> g_starts;
bool g_recordOnly = false;

bool isVerbOpen(const std::wstring& verb) {
    static const wchar_t kOpen[] = L"open";
    if (verb.empty()) return true;
    if (verb.size() != 4) return false;
    for (size_t i = 0; i < 4; i++)
        if ((verb[i] | 0x20) != kOpen[i]) return false;
    return true;
}

bool endsWithExe(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

bool exists(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isProgramFile(const std::string& path) {
    struct stat st;
    return exists(path, st) && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || name[0] == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The file a request names: with a '/' as given (relative to the folder), else the folder
// (or the current one) and then, for programs, PATH. "" when there is none.
std::string findFile(const std::string& name, const std::string& folder) {
    struct stat st;
    std::string here = join(folder, name);
    if (exists(here, st)) return here;
    if (name.find('/') != std::string::npos) return "";
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        size_t colon = rest.find(':');
        std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (!dir.empty() && isProgramFile(join(dir, name))) return join(dir, name);
    }
    return "";
}

// Splits parameters as a command line: blanks separate, double quotes group, \" is a quote.
std::vector<std::string> splitParameters(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            cur += '"';
            any = true;
            i++;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

int openLog() {
    std::string log = zwProgramLogFile();
    zwsysMakeParents(log);
    return ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void logLine(const ZwProgramStart& r) {
    std::string line = program_invocation_short_name;
    line += ": ";
    line += r.verb.empty() ? "open" : zwHostBytes(r.verb);
    line += " \"";
    line += zwHostBytes(r.path.empty() ? r.file : r.path);
    line += '"';
    if (!r.parameters.empty()) line += ' ', line += zwHostBytes(r.parameters);
    if (!r.opener.empty()) line += " with ", line += zwHostBytes(r.opener);
    if (r.started)
        line += ": started, process ", line += std::to_string(r.process);
    else if (r.error)
        line += ": ", line += std::strerror(r.error);
    else
        line += ": recorded";
    line += '\n';
    int fd = openLog();
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

// Starts argv[0] (searched on PATH when search is set) detached; the process id, or -errno.
long long spawnDetached(const std::vector<std::string>& args, bool search,
                        const std::string& folder) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int log = openLog();
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // What the host changed for itself does not pass on: signals it catches or ignores, and
    // its blocked ones.
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&reset, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = search ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                    : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (log >= 0) ::close(log);
    if (rc != 0) return -rc;
    // The collecting thread takes no signals: they stay with the host's own threads.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is collected when the host ends.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

// Checks and carries out one request; its record says what happened.
void carryOut(ZwProgramStart& r, const std::wstring& folder, bool recordOnly) {
    if (!isVerbOpen(r.verb)) {
        r.error = EOPNOTSUPP;
        return;
    }
    std::string name = zwHostBytes(r.file), dir = zwHostBytes(folder);
    std::string path = name.empty() ? "" : findFile(name, dir);
    if (path.empty()) {
        r.error = ENOENT;
        return;
    }
    r.path = zwHostText(path);
    r.program = isProgramFile(path);
    if (!r.program && endsWithExe(name)) {
        r.error = EACCES;
        return;
    }
    std::vector<std::string> args;
    if (r.program) {
        args.push_back(path);
        for (const std::string& p : splitParameters(zwHostBytes(r.parameters)))
            args.push_back(p);
    } else {
        const char* opener = std::getenv("ZWHOST_OPENER");
        if (!opener || !*opener) return; // no opener: the request is only recorded
        r.opener = zwHostText(opener);
        args = {opener, path};
    }
    if (recordOnly) return;
    long long pid = spawnDetached(args, !r.program, dir);
    if (pid < 0) {
        r.error = static_cast<int>(-pid);
        return;
    }
    r.started = true;
    r.process = pid;
}

} // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        errno = EINVAL;
        return 0;
    }
    ZwProgramStart r;
    r.verb = info->lpVerb ? info->lpVerb : L"";
    r.file = info->lpFile ? info->lpFile : L"";
    r.parameters = info->lpParameters ? info->lpParameters : L"";
    r.show = info->nShow;
    bool recordOnly;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        recordOnly = g_recordOnly;
    }
    carryOut(r, info->lpDirectory ? info->lpDirectory : L"", recordOnly);
    logLine(r);
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        g_starts.push_back(r);
    }
    if (r.error) {
        errno = r.error;
        return 0;
    }
    return 1;
}

std::vector<ZwProgramStart> zwProgramStarts() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_starts;
}

void zwClearProgramStarts() {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_starts.clear();
}

void zwSetProgramStartRecordOnly(bool recordOnly) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_recordOnly = recordOnly;
}

std::string zwProgramLogFile() {
    return zwsysUserFile("ZWHOST_PROGRAM_LOG", "XDG_STATE_HOME", ".local/state", "programs.log");
}
