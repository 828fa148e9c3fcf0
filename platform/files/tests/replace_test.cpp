// Replacing a file: what is on disk after each way a replacement can go, read back with the
// system's own calls.
#include "files/replace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Replace : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zelreplaceXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        std::system(("rm -rf " + dir).c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes, mode_t mode) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }
    std::string bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    mode_t mode(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                    out.insert(e->d_name);
            closedir(d);
        }
        return out;
    }
    std::string dir;
};

// Mode and content of a replaced file, a new file, and a file reached through a link, whose
// link stays a link to the same, now replaced, file.
TEST_F(Replace, KeepsModeAndFollowsLinks) {
    put("scan.tif", "old", 0664);
    ASSERT_TRUE(zelReplaceFileBytes(path("scan.tif"), "new content").ok());
    EXPECT_EQ(bytes("scan.tif"), "new content");
    EXPECT_EQ(mode("scan.tif"), 0664u);

    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    put("real/sheet.tif", "real scan", 0640);
    ASSERT_EQ(symlink("real/sheet.tif", path("link.tif").c_str()), 0);
    ReplaceOutcome o = zelReplaceFileBytes(path("link.tif"), "edited");
    ASSERT_TRUE(o.ok());
    struct stat st;
    ASSERT_EQ(lstat(path("link.tif").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(bytes("real/sheet.tif"), "edited");
    EXPECT_EQ(mode("real/sheet.tif"), 0640u);

    mode_t mask = umask(022);
    EXPECT_TRUE(zelReplaceFileBytes(path("fresh.tif"), "x").ok());
    umask(mask);
    EXPECT_EQ(mode("fresh.tif"), 0644u);
    EXPECT_EQ(names(), (std::set<std::string>{"fresh.tif", "link.tif", "real", "scan.tif"}));
}

// Every refusal leaves the file as it was and says why by the name it is given.
TEST_F(Replace, RefusesWhatMayNotBeWrittenAndTouchesNothing) {
    put("ro.tif", "keep", 0444);
    ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
    put("locked/in.tif", "keep", 0644);
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    put("held.tif", "keep", 0644);
    int holder = open(path("held.tif").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    ASSERT_EQ(mkdir(path("folder.tif").c_str(), 0755), 0);
    struct Case {
        const char* name;
        ReplaceFault fault;
        const char* text;
    } cases[] = {
        {"ro.tif", ReplaceFault::kReadOnly, "ro.tif is read-only"},
        {"locked/in.tif", ReplaceFault::kFolder,
         "the folder of locked/in.tif is missing or read-only"},
        {"locked/new.tif", ReplaceFault::kFolder,
         "the folder of locked/new.tif is missing or read-only"},
        {"held.tif", ReplaceFault::kHeld, "held.tif is held open by another program"},
        {"folder.tif", ReplaceFault::kNotRegular, "folder.tif is not a regular file"},
        {"nofolder/x.tif", ReplaceFault::kFolder,
         "the folder of nofolder/x.tif is missing or read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool called = false;
        ReplaceOutcome o = zelReplaceFile(path(c.name), [&](const char*) { return called = true; });
        EXPECT_EQ(o.fault, c.fault);
        EXPECT_FALSE(called);
        EXPECT_EQ(zelCheckReplaceable(path(c.name)).fault, c.fault);
        EXPECT_EQ(zelReplaceFaultText(o, c.name), c.text);
    }
    close(holder);
    EXPECT_EQ(bytes("ro.tif"), "keep");
    EXPECT_EQ(mode("ro.tif"), 0444u);
    EXPECT_EQ(bytes("locked/in.tif"), "keep");
    EXPECT_EQ(bytes("held.tif"), "keep");
    EXPECT_EQ(zelReplaceFile("", [](const char*) { return true; }).fault, ReplaceFault::kNoName);
}

// A writer that fails, a disk that fills up (a file size limit) and a process killed between
// the complete temporary file and the rename: the old file stays whole and nothing else is
// left in the folder.
TEST_F(Replace, FailuresLeaveTheOldFileAndNothingBeside) {
    put("scan.tif", "original", 0664);
    ReplaceOutcome o = zelReplaceFile(path("scan.tif"), [](const char* temporary) {
        std::ofstream(temporary) << "half";
        return false;
    });
    EXPECT_EQ(o.fault, ReplaceFault::kWrite);

    std::string big(1 << 20, 'x');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        ReplaceOutcome full = zelReplaceFileBytes(path("scan.tif"), big);
        _exit(full.fault == ReplaceFault::kWrite && full.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        zelSetReplaceInterrupt([]() -> bool {
            raise(SIGKILL);
            return true;
        });
        zelReplaceFileBytes(path("scan.tif"), big);
        _exit(3);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(bytes("scan.tif"), "original");
    EXPECT_EQ(mode("scan.tif"), 0664u);
    EXPECT_EQ(names(), std::set<std::string>{"scan.tif"});
}

// The user the forked tests run as, and a group that user is not in.
struct Stranger {
    uid_t uid = 65534;
    gid_t gid = 65534;
    gid_t otherGroup = 0; // root's group
};

// Runs body in a child that has become the unprivileged user; its exit status is body's.
template <class Body> int asStranger(const Stranger& who, Body body) {
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A file whose owner or group a new file could not take is written in place: its inode,
// owner, group and mode stay.  Once through an injected refusal of the owner change, once as a
// user outside the file's group (when the tests run as root and may become another user).
TEST_F(Replace, AFileWhoseGroupCannotBeKeptIsWrittenInPlace) {
    put("grp.tif", "old bytes", 0664);
    struct stat before, after;
    ASSERT_EQ(stat(path("grp.tif").c_str(), &before), 0);
    zelSetReplaceOwnerFault([] { return true; });
    ReplaceOutcome o = zelReplaceFileBytes(path("grp.tif"), "new and longer bytes");
    zelSetReplaceOwnerFault(nullptr);
    ASSERT_TRUE(o.ok()) << zelReplaceFaultText(o, "grp.tif");
    ASSERT_EQ(stat(path("grp.tif").c_str(), &after), 0);
    EXPECT_EQ(bytes("grp.tif"), "new and longer bytes");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(mode("grp.tif"), 0664u);
    EXPECT_EQ(names(), std::set<std::string>{"grp.tif"});
    // The engine's way: a complete file beside it moved over it, here in place.
    put("grp.ti$", "moved content", 0600);
    zelSetReplaceOwnerFault([] { return true; });
    o = zelMoveOver(path("grp.ti$"), path("grp.tif"));
    zelSetReplaceOwnerFault(nullptr);
    ASSERT_TRUE(o.ok()) << zelReplaceFaultText(o, "grp.tif");
    ASSERT_EQ(stat(path("grp.tif").c_str(), &after), 0);
    EXPECT_EQ(bytes("grp.tif"), "moved content");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(mode("grp.tif"), 0664u);
    EXPECT_EQ(names(), std::set<std::string>{"grp.tif"});

    if (geteuid() != 0) GTEST_SKIP() << "another user is needed for the real run";
    Stranger who;
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    put("theirs.tif", "their old bytes", 0664);
    ASSERT_EQ(chown(path("theirs.tif").c_str(), who.uid, who.otherGroup), 0);
    std::string target = path("theirs.tif");
    EXPECT_EQ(asStranger(who, [&] { return zelReplaceFileBytes(target, "short").ok() ? 0 : 1; }),
              0);
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(bytes("theirs.tif"), "short");
    EXPECT_EQ(after.st_uid, who.uid);
    EXPECT_EQ(after.st_gid, who.otherGroup);
    EXPECT_EQ(mode("theirs.tif"), 0664u);
    EXPECT_EQ(names(), (std::set<std::string>{"grp.tif", "theirs.tif"}));
}

// An overwrite in place that fails (a full disk after the first block) puts the old bytes
// back; when even that fails, the copy of the old bytes stays and the outcome names it.
TEST_F(Replace, AFailedOverwriteInPlaceKeepsTheOldBytes) {
    std::string old(200000, 'o'), fresh(300000, 'n');
    put("grp.tif", old, 0664);
    static int blocks;
    zelSetReplaceOwnerFault([] { return true; });
    blocks = 0;
    zelSetReplaceInPlaceFault([] { return ++blocks == 6; }); // past the copy of the old bytes
    ReplaceOutcome o = zelReplaceFileBytes(path("grp.tif"), fresh);
    EXPECT_EQ(o.fault, ReplaceFault::kWrite);
    EXPECT_EQ(o.error, ENOSPC);
    EXPECT_TRUE(o.kept.empty());
    EXPECT_EQ(bytes("grp.tif"), old);
    EXPECT_EQ(names(), std::set<std::string>{"grp.tif"});

    blocks = 0;
    zelSetReplaceInPlaceFault([] { return ++blocks >= 6; });
    o = zelReplaceFileBytes(path("grp.tif"), fresh);
    zelSetReplaceInPlaceFault(nullptr);
    zelSetReplaceOwnerFault(nullptr);
    EXPECT_EQ(o.fault, ReplaceFault::kWrite);
    ASSERT_FALSE(o.kept.empty());
    std::ifstream in(o.kept, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), old);
    EXPECT_NE(zelReplaceFaultText(o, "grp.tif").find(o.kept), std::string::npos);
}

// A backup: made once with the file's mode and group, never replaced afterwards, and never
// more readable than its file (a group it cannot keep loses the group's bits).
TEST_F(Replace, BackupsKeepTheFirstCopyAndItsRights) {
    put("scan.tif", "original", 0640);
    ASSERT_EQ(chown(path("scan.tif").c_str(), -1, 65534), 0);
    EXPECT_EQ(zelMakeBackup(path("scan.tif"), path("scan.ZEL")), BackupResult::kMade);
    struct stat st;
    ASSERT_EQ(stat(path("scan.ZEL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(bytes("scan.ZEL"), "original");
    put("scan.tif", "first edit", 0640);
    EXPECT_EQ(zelMakeBackup(path("scan.tif"), path("scan.ZEL")), BackupResult::kKept);
    EXPECT_EQ(bytes("scan.ZEL"), "original");
    EXPECT_EQ(zelMakeBackup(path("none.tif"), path("none.ZEL")), BackupResult::kFailed);
    EXPECT_EQ(names(), (std::set<std::string>{"scan.ZEL", "scan.tif"}));

    if (geteuid() != 0) GTEST_SKIP() << "another user is needed for the real run";
    Stranger who;
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    put("theirs.tif", "their scan", 0664);
    ASSERT_EQ(chown(path("theirs.tif").c_str(), who.uid, who.otherGroup), 0);
    std::string source = path("theirs.tif"), backup = path("theirs.ZEL");
    EXPECT_EQ(
        asStranger(who,
                   [&] { return zelMakeBackup(source, backup) == BackupResult::kMade ? 0 : 1; }),
        0);
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(bytes("theirs.ZEL"), "their scan");
}

} // namespace
