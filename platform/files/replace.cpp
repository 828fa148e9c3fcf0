/*
 * replace.cpp - zelReplaceFile and its checks; see replace.h.
 *
 * The temporary file is made with O_TMPFILE in the target's folder and handed to the writer
 * as its /proc/self/fd name, so it has no name of its own until linkat gives it one just
 * before the rename; where either is not available, a hidden mkstemp name beside the target
 * stands in (removed on every failure).  The folder is flushed after the rename so that the
 * new name survives a power loss too.
 *
 * When the new file cannot take the old one's owner and group (fchown refused), the complete
 * new content is copied over the old file in place after a hidden named copy of the old bytes
 * was made beside it: an interruption then leaves that copy, a failure puts it back.
 */
#include "files/replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool (*g_interrupt)() = nullptr;
bool (*g_ownerFault)() = nullptr;
bool (*g_inPlaceFault)() = nullptr;

ReplaceOutcome outcome(ReplaceFault fault, int error, const std::string& target) {
    ReplaceOutcome o;
    o.fault = fault;
    o.error = error;
    o.target = target;
    return o;
}

std::string folderOf(const std::string& file) {
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// No write bit at all counts as read-only even for a privileged user, who passes access().
bool writable(const char* path, const struct stat& st) {
    return ::access(path, W_OK) == 0 && (st.st_mode & 0222) != 0;
}

// The file a path names: a symbolic link's final target (also when that target is missing),
// else the path itself.
std::string resolved(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r;
    }
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) { // a dangling link: the name it points to
        char link[PATH_MAX];
        ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
        if (n <= 0) break;
        link[n] = 0;
        at = link[0] == '/' ? std::string(link) : folderOf(at) + "/" + link;
    }
    return at;
}

// What stands in the way of replacing target (already resolved); *st and *exists describe it.
ReplaceOutcome check(const std::string& target, struct stat* st, bool* exists) {
    *exists = ::stat(target.c_str(), st) == 0;
    if (*exists) {
        if (!S_ISREG(st->st_mode)) return outcome(ReplaceFault::kNotRegular, 0, target);
        if (!writable(target.c_str(), *st)) return outcome(ReplaceFault::kReadOnly, EACCES, target);
        if (zelFileIsHeld(target.c_str())) return outcome(ReplaceFault::kHeld, EBUSY, target);
    }
    struct stat folder;
    std::string dir = folderOf(target);
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return outcome(ReplaceFault::kFolder, ENOENT, target);
    if (!writable(dir.c_str(), folder)) return outcome(ReplaceFault::kFolder, EACCES, target);
    return outcome(ReplaceFault::kNone, 0, target);
}

// A fresh temporary file in dir for target: its descriptor, and in *name what the writer
// opens; *nameless tells whether it still needs a name of its own.  -1 on failure.
int openTemporary(const std::string& dir, const std::string& target, std::string* name,
                  bool* nameless) {
#ifdef O_TMPFILE
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        *name = "/proc/self/fd/" + std::to_string(fd);
        if (::access(name->c_str(), W_OK) == 0) {
            *nameless = true;
            return fd;
        }
        ::close(fd);
    }
#endif
    size_t slash = target.find_last_of('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    *name = dir + "/." + base.substr(0, 200) + ".zelsave-XXXXXX";
    *nameless = false;
    return ::mkstemp(name->data());
}

// Gives the complete nameless file a name beside the target; false with errno.
bool nameTemporary(int fd, const std::string& target, std::string* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 16; attempt++) {
        size_t slash = target.find_last_of('/');
        *name = target.substr(0, slash + 1) + "." + target.substr(slash + 1, 200) + ".zelsave" +
                std::to_string(::getpid()) + "_" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

void syncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Gives the new file the old one's owner and group; false with errno when that is refused.
bool keepOwnership(int fd, const struct stat& st) {
    if (g_ownerFault && g_ownerFault()) {
        errno = EPERM;
        return false;
    }
    return ::fchown(fd, st.st_uid, st.st_gid) == 0;
}

// Copies every byte of `from` (from its start) to `to` at its start and cuts `to` there;
// false with errno.
bool copyWhole(int from, int to) {
    char buffer[1 << 16];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            if (g_inPlaceFault && g_inPlaceFault()) {
                errno = ENOSPC;
                return false;
            }
            ssize_t w = ::pwrite(to, buffer + done, (size_t)(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return false;
            }
            done += w;
        }
        at += n;
    }
    return ::ftruncate(to, at) == 0 && ::fsync(to) == 0;
}

// A hidden named copy of the file's bytes beside it (its name in *kept); -1 with errno.
bool keepOldBytes(const std::string& target, std::string* kept) {
    int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    size_t slash = target.find_last_of('/');
    *kept = target.substr(0, slash + 1) + "." + target.substr(slash + 1, 200) + ".zelold-XXXXXX";
    int out = ::mkstemp(kept->data());
    bool ok = out >= 0 && copyWhole(in, out);
    int err = errno;
    ::close(in);
    if (out >= 0) ::close(out);
    if (!ok && out >= 0) ::unlink(kept->c_str());
    errno = err;
    return ok;
}

// Writes the complete new content (fd) over target in place; the old bytes are kept aside
// first and put back when the overwrite fails.
ReplaceOutcome overwriteInPlace(int fd, const std::string& target) {
    std::string kept;
    if (!keepOldBytes(target, &kept)) return outcome(ReplaceFault::kWrite, errno, target);
    int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = out >= 0 && copyWhole(fd, out);
    int err = ok ? 0 : errno;
    if (!ok && out >= 0) {
        int old = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
        bool restored = old >= 0 && copyWhole(old, out);
        if (old >= 0) ::close(old);
        if (restored) ::unlink(kept.c_str());
        ::close(out);
        ReplaceOutcome o = outcome(ReplaceFault::kWrite, err, target);
        if (!restored) o.kept = kept;
        return o;
    }
    if (out >= 0) ::close(out);
    if (!ok) {
        ::unlink(kept.c_str()); // nothing of the old file was touched
        return outcome(ReplaceFault::kWrite, err, target);
    }
    ::unlink(kept.c_str());
    syncFolder(folderOf(target));
    return outcome(ReplaceFault::kNone, 0, target);
}

} // namespace

bool zelFileIsHeld(const char* path) {
    struct stat st;
    if (!path || ::lstat(path, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false; // opening a device or a pipe to test it could disturb it
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void zelSetReplaceInterrupt(bool (*interrupt)()) {
    g_interrupt = interrupt;
}

void zelSetReplaceOwnerFault(bool (*fault)()) {
    g_ownerFault = fault;
}

void zelSetReplaceInPlaceFault(bool (*fault)()) {
    g_inPlaceFault = fault;
}

ReplaceOutcome zelCheckReplaceable(const std::string& path) {
    if (path.empty()) return outcome(ReplaceFault::kNoName, 0, path);
    struct stat st;
    bool exists = false;
    return check(resolved(path), &st, &exists);
}

ReplaceOutcome zelReplaceFile(const std::string& path,
                              const std::function<bool(const char* temporary)>& write) {
    if (path.empty()) return outcome(ReplaceFault::kNoName, 0, path);
    std::string target = resolved(path);
    struct stat st;
    bool exists = false;
    ReplaceOutcome refused = check(target, &st, &exists);
    if (!refused.ok()) return refused;
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
    std::string dir = folderOf(target), name;
    bool nameless = false;
    int fd = openTemporary(dir, target, &name, &nameless);
    if (fd < 0) return outcome(ReplaceFault::kFolder, errno, target);
    bool ok = write(name.c_str());
    int err = ok ? 0 : (errno ? errno : EIO);
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) ok = false, err = errno;
    if (ok && exists && !keepOwnership(fd, st)) {
        if (errno != EPERM) {
            err = errno;
            if (!nameless) ::unlink(name.c_str());
            ::close(fd);
            return outcome(ReplaceFault::kWrite, err, target);
        }
        ReplaceOutcome o = overwriteInPlace(fd, target); // a rename would lose owner or group
        if (!nameless) ::unlink(name.c_str());
        ::close(fd);
        return o;
    }
    if (ok && g_interrupt && g_interrupt()) { // as a process that dies here: nothing tidied
        ::close(fd);
        return outcome(ReplaceFault::kWrite, EINTR, target);
    }
    bool named = !nameless;
    if (ok && nameless) {
        named = nameTemporary(fd, target, &name);
        ok = named;
        err = errno;
    }
    ::close(fd);
    if (ok && zelFileIsHeld(target.c_str())) ok = false, err = EBUSY; // taken meanwhile
    if (ok && ::rename(name.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        if (named) ::unlink(name.c_str());
        return outcome(err == EBUSY ? ReplaceFault::kHeld : ReplaceFault::kWrite, err, target);
    }
    syncFolder(dir);
    return outcome(ReplaceFault::kNone, 0, target);
}

ReplaceOutcome zelMoveOver(const std::string& complete, const std::string& path) {
    if (path.empty() || complete.empty()) return outcome(ReplaceFault::kNoName, 0, path);
    std::string target = resolved(path);
    struct stat st;
    bool exists = false;
    ReplaceOutcome refused = check(target, &st, &exists);
    if (!refused.ok()) return refused;
    int fd = ::open(complete.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return outcome(ReplaceFault::kWrite, errno, target);
    bool ok = (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && ::fsync(fd) == 0;
    if (ok && exists && !keepOwnership(fd, st)) {
        if (errno != EPERM)
            ok = false;
        else {
            ReplaceOutcome o = overwriteInPlace(fd, target);
            ::close(fd);
            if (o.ok()) ::unlink(complete.c_str());
            return o;
        }
    }
    int err = errno;
    ::close(fd);
    if (ok && ::rename(complete.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) return outcome(ReplaceFault::kWrite, err, target);
    syncFolder(folderOf(target));
    return outcome(ReplaceFault::kNone, 0, target);
}

ReplaceOutcome zelReplaceFileBytes(const std::string& path, const std::string& bytes) {
    return zelReplaceFile(path, [&](const char* temporary) {
        int fd = ::open(temporary, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = true;
        for (size_t done = 0; ok && done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        int err = errno;
        if (::close(fd) != 0)
            ok = false;
        else
            errno = err;
        return ok;
    });
}

std::string zelReplaceFaultText(const ReplaceOutcome& o, const std::string& shown) {
    std::string why;
    switch (o.fault) {
    case ReplaceFault::kNone:
        return "";
    case ReplaceFault::kNoName:
        return "no file name was given";
    case ReplaceFault::kNotRegular:
        return shown + " is not a regular file";
    case ReplaceFault::kReadOnly:
        return shown + " is read-only";
    case ReplaceFault::kFolder:
        return "the folder of " + shown + " is missing or read-only";
    case ReplaceFault::kHeld:
        return shown + " is held open by another program";
    case ReplaceFault::kWrite:
        why = o.error ? std::strerror(o.error) : "the writer failed";
        if (!o.kept.empty()) why += "; its old content is kept in " + o.kept;
        return "cannot write " + shown + ": " + why;
    }
    return "";
}

BackupResult zelMakeBackup(const std::string& source, const std::string& backup) {
    struct stat st, there;
    if (::lstat(backup.c_str(), &there) == 0) return BackupResult::kKept;
    std::string real = resolved(source);
    int in = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return BackupResult::kFailed;
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return BackupResult::kFailed;
    }
    std::string dir = folderOf(backup), name;
    bool nameless = false;
    int out = openTemporary(dir, backup, &name, &nameless);
    bool ok = out >= 0 && copyWhole(in, out);
    int err = errno;
    ::close(in);
    mode_t mode = st.st_mode & 0777;
    if (ok) {
        // The group's bits only mean the same where the group is the same.
        if (::fchown(out, ::geteuid() == 0 ? st.st_uid : (uid_t)-1, st.st_gid) != 0)
            mode &= ~(mode_t)070;
        ok = ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
        err = errno;
    }
    if (ok && nameless) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
        ok = ::linkat(AT_FDCWD, self, AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0;
        err = errno;
    } else if (ok) {
        ok = ::link(name.c_str(), backup.c_str()) == 0;
        err = errno;
    }
    if (!nameless && out >= 0) ::unlink(name.c_str());
    if (out >= 0) ::close(out);
    if (!ok && err == EEXIST) return BackupResult::kKept; // made meanwhile: kept as it is
    if (!ok) {
        errno = err;
        return BackupResult::kFailed;
    }
    syncFolder(dir);
    return BackupResult::kMade;
}
