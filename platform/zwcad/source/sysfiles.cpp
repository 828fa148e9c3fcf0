// sysfiles.cpp - the file layer (removing and renaming files that another program may hold
// open) and the places of the services' own files.
//
// A program here says that it holds a file open, and denies others its removal, with a lock
// on it (flock, shared or exclusive). The layer takes an exclusive lock of its own without
// waiting: when that is refused, another open file holds one, and the file is refused with
// EBUSY; otherwise the removal or the rename happens while the layer holds the lock, so no
// other program takes one in between. Only regular files and folders are looked at: opening
// a device or a pipe to test it could disturb it.
#include "zwsys.h"
#include "zwsys_internal.h"

#include "files/replace.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor that holds the layer's lock on the file (-1 when there is nothing to lock),
// or -2 with errno EBUSY when another program holds the file. *st gets the file's identity
// (st_ino 0 when it has none).
int lockFor(const char* path, struct stat* st) {
    if (::lstat(path, st) != 0) {
        st->st_ino = 0;
        return -1;
    }
    if (!(S_ISREG(st->st_mode) || S_ISDIR(st->st_mode))) return -1;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1; // not readable by us: nothing to learn, the call decides
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held) return -1;
        errno = ERROR_SHARING_VIOLATION;
        return -2;
    }
    return fd;
}

void unlock(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace

int zwRemoveFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    int held = lockFor(path, &st);
    if (held == -2) return -1;
    int rc = std::remove(path);
    int err = errno;
    unlock(held);
    errno = err;
    return rc;
}

int zwRenameFile(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    struct stat a, b;
    int source = lockFor(from, &a);
    if (source == -2) return -1;
    // A target that is the source itself is held by our own lock, no other program's.
    bool same =
        a.st_ino != 0 && ::lstat(to, &b) == 0 && b.st_ino == a.st_ino && b.st_dev == a.st_dev;
    int target = same ? -1 : lockFor(to, &b);
    if (target == -2) {
        unlock(source);
        errno = ERROR_SHARING_VIOLATION;
        return -1;
    }
    int rc = std::rename(from, to);
    int err = errno;
    unlock(target);
    unlock(source);
    errno = err;
    return rc;
}

bool zwFileIsHeld(const char* path) {
    return zelFileIsHeld(path);
}

int zwHoldFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_SH) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

void zwReleaseFile(int token) {
    if (token >= 0) ::close(token);
}

std::string zwsysUserFile(const char* fileVar, const char* xdgVar, const char* homeSub,
                          const char* name) {
    const char* named = std::getenv(fileVar);
    if (named && *named) return named;
    const char* xdg = std::getenv(xdgVar);
    std::string folder;
    if (xdg && *xdg == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/" + homeSub;
    }
    return folder + "/zelrast/" + name;
}

void zwsysMakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}
