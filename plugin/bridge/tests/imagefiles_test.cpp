// A user's scan on disk after the plug-in saves it, the way a user works: zwhost runs a script
// on a drawing with the scan attached, and the files are read back afterwards with libtiff,
// the system's calls and ezdxf (bytes, mode, link, backup, the drawing's image definitions).
#include "testsupport/bitonaltiff.h"
#include "testsupport/runcommand.h"
#include "testsupport/testpaths.h"

#include <tiffio.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Rows = BitRows;

// A seeded random bitonal picture (ink one pixel in `odds`) with a bar across it.
Rows randomScan(int width, int height, unsigned seed, int odds = 6) {
    Rows rows = seededBitRows(width, height, seed, odds);
    for (int y = height / 3 + 1; y < height / 3 + 4 && y < height; y++)
        for (int x = 0; x < width; x++)
            rows[y][x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return rows;
}

Rows inverted(Rows rows, int width) {
    for (auto& row : rows)
        for (int x = 0; x < width; x++)
            row[x / 8] ^= (uint8_t)(0x80 >> (x % 8));
    return rows;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct stat statOf(const std::string& path) {
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

const char* const kImageDefsScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for d in doc.objects.query("IMAGEDEF"):
    print("[%s]" % d.dxf.filename)
)PY";

class ImageFiles : public ::testing::Test {
  protected:
    static constexpr int kWidth = 120, kHeight = 48;

    void SetUp() override {
        char tmpl[] = "/tmp/zelimagefilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        original = randomScan(kWidth, kHeight, 110);
    }
    void TearDown() override {
        std::system(("chmod -R u+w " + dir + " 2>/dev/null; rm -rf " + dir).c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // The scan at `name` (mode 664) attached as given to a new drawing saved as drawing.dxf.
    void attach(const std::string& name, const Rows& scan) {
        writeBitonalTiff(path(name), scan, kWidth);
        ASSERT_EQ(chmod(path(name).c_str(), 0664), 0);
        originalBytes = fileBytes(path(name));
        zwhost("GATTACH\n" + name + "\nsave drawing.dxf\nquit\n", "");
        ASSERT_EQ(imageDefs(), "[" + name + "]\n");
    }
    // Runs the script (after the command-line switches) in the folder on the drawing; the
    // transcript.  prefix runs before the program in the same shell.
    std::string zwhost(const std::string& script, const std::string& drawing = "drawing.dxf",
                       const std::string& prefix = "") {
        std::ofstream(path("run.scr")) << "setvar CMDDIA 0\nsetvar FILEDIA 0\n" << script;
        int status = -1;
        std::string out =
            runCommand("cd " + dir + " && " + prefix + ZELRAST_ZWHOST + " --support " +
                           ZELRAST_SUPPORT_DIR + " --script run.scr " + drawing + " 2>&1",
                       &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The file names of the drawing's image definitions as ezdxf reads them, one a line.
    std::string imageDefs() {
        std::ofstream(path("defs.py")) << kImageDefsScript;
        int status = -1;
        std::string out = runCommand(
            "/usr/bin/python3 " + path("defs.py") + " " + path("drawing.dxf") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The names in the folder, the test's own files left out.
    std::set<std::string> folder(const std::string& sub = "") {
        std::set<std::string> names;
        std::string listing = runCommand("ls -A " + path(sub) + " 2>/dev/null");
        std::istringstream in(listing);
        for (std::string n; std::getline(in, n);)
            if (n != "run.scr" && n != "defs.py" && n != "drawing.dxf" && n != "zelrast.cfg")
                names.insert(n);
        return names;
    }
    void backupsOff() { std::ofstream(path("zelrast.cfg")) << "BACKUP = NO\n"; }

    std::string dir;
    Rows original;
    std::string originalBytes;
};

// An edited scan is written in place: its mode stays, the original is kept beside it, the
// drawing keeps one definition under the relative name given, and a save leaves the drawing
// clean (quit asks nothing).  A second session's save still keeps the name as given.
TEST_F(ImageFiles, EditedScanIsWrittenInPlaceWithItsOriginalKept) {
    attach("scan.tif", original);
    std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\n");
    EXPECT_TRUE(readBitonalTiff(path("scan.tif")) == inverted(original, kWidth)) << out;
    EXPECT_EQ(statOf(path("scan.tif")).st_mode & 07777, 0664u);
    EXPECT_EQ(fileBytes(path("scan.ZEL")), originalBytes) << "the backup is the original";
    EXPECT_EQ(imageDefs(), "[scan.tif]\n") << "one definition, its name as given";
    EXPECT_EQ(out.find("Save changes"), std::string::npos) << out;

    // Back to the original and saved, then inverted again: only a second save keeps that.
    out = zwhost("GACTIVE\nGINVERT\nsave\nGINVERT\nsave\nquit\n");
    EXPECT_TRUE(readBitonalTiff(path("scan.tif")) == inverted(original, kWidth))
        << "edits after a save are saved too\n"
        << out;
    EXPECT_EQ(imageDefs(), "[scan.tif]\n");
    EXPECT_EQ(folder(), (std::set<std::string>{"scan.ZEL", "scan.tif"}));
}

// A scan reached through a symbolic link: the link stays and the file it names is written,
// with that file's mode.
TEST_F(ImageFiles, ALinkedScanIsWrittenThroughItsLink) {
    ASSERT_EQ(mkdir(path("store").c_str(), 0755), 0);
    writeBitonalTiff(path("store/sheet.tif"), original, kWidth);
    ASSERT_EQ(chmod(path("store/sheet.tif").c_str(), 0640), 0);
    ASSERT_EQ(symlink("store/sheet.tif", path("scan.tif").c_str()), 0);
    originalBytes = fileBytes(path("store/sheet.tif"));
    zwhost("GATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
    std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\n");
    struct stat st;
    ASSERT_EQ(lstat(path("scan.tif").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << out;
    char target[256] = {};
    EXPECT_EQ(readlink(path("scan.tif").c_str(), target, sizeof target - 1), 15);
    EXPECT_STREQ(target, "store/sheet.tif");
    EXPECT_TRUE(readBitonalTiff(path("store/sheet.tif")) == inverted(original, kWidth));
    EXPECT_EQ(statOf(path("store/sheet.tif")).st_mode & 07777, 0640u);
    EXPECT_EQ(fileBytes(path("scan.ZEL")), originalBytes);
    EXPECT_EQ(imageDefs(), "[scan.tif]\n");
}

// A scan that may not be written is refused by its name and left byte for byte, with its
// mode; nothing is written beside it, and the drawing itself is still saved.
TEST_F(ImageFiles, ScansThatMayNotBeWrittenAreRefusedByName) {
    struct Case {
        const char* name;
        const char* file; // as attached
        const char* why;  // what the transcript says after the file's name
    } cases[] = {
        {"read-only file", "scan.tif", "scan.tif is read-only"},
        {"read-only folder", "sheets/scan.tif", "the folder of "},
        {"held by another program", "scan.tif", "scan.tif is held open by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (std::string(c.file).find('/') != std::string::npos) {
            ASSERT_EQ(mkdir(path("sheets").c_str(), 0755), 0);
        }
        attach(c.file, original);
        int holder = -1;
        mode_t mode = 0664;
        if (std::string(c.name) == "read-only file") {
            ASSERT_EQ(chmod(path(c.file).c_str(), mode = 0444), 0);
        }
        if (std::string(c.name) == "read-only folder") {
            ASSERT_EQ(chmod(path("sheets").c_str(), 0555), 0);
        }
        if (std::string(c.name) == "held by another program") {
            holder = open(path(c.file).c_str(), O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_SH), 0);
        }
        std::set<std::string> before = folder(), beforeSheets = folder("sheets");
        std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\n");
        if (holder >= 0) close(holder);
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        EXPECT_NE(out.find("was not saved"), std::string::npos) << out;
        EXPECT_EQ(fileBytes(path(c.file)), originalBytes);
        EXPECT_EQ(statOf(path(c.file)).st_mode & 07777, mode);
        EXPECT_EQ(folder(), before);
        EXPECT_EQ(folder("sheets"), beforeSheets);
        EXPECT_EQ(imageDefs(), "[" + std::string(c.file) + "]\n");
    }
}

// A picture its file already holds is not written again: the file keeps its bytes and its
// inode, and no backup is made.
TEST_F(ImageFiles, UnchangedPicturesAreNotRewritten) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"activated and left", "GACTIVE\nGINACTIVE\nsave\nquit\n"},
        {"edit undone by its inverse", "GACTIVE\nGINVERT\nGINVERT\nsave\nquit\n"},
        {"still active", "GACTIVE\nsave\nquit\n"},
        {"text recognition cancelled", "GACTIVE\nGTCONVRT\n^C\nsave\nquit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        attach("scan.tif", original);
        ino_t inode = statOf(path("scan.tif")).st_ino;
        std::string out = zwhost(c.script);
        EXPECT_NE(out.find("is unchanged"), std::string::npos) << out;
        EXPECT_EQ(out.find("Image written"), std::string::npos) << out;
        EXPECT_EQ(fileBytes(path("scan.tif")), originalBytes);
        EXPECT_EQ(statOf(path("scan.tif")).st_ino, inode);
        EXPECT_EQ(folder(), std::set<std::string>{"scan.tif"});
    }
}

// A disk that fills up while the scan is written (a file size limit for the host program):
// the scan stays byte for byte and nothing half-written is left; with backups off there is
// no copy either.
TEST_F(ImageFiles, AFullDiskLeavesTheScanWhole) {
    const int width = 1200, height = 400;
    Rows noisy = randomScan(width, height, 7, 2);
    writeBitonalTiff(path("scan.tif"), noisy, width);
    originalBytes = fileBytes(path("scan.tif"));
    ASSERT_GT(originalBytes.size(), 40000u);
    backupsOff();
    zwhost("GATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
    std::string out =
        zwhost("GACTIVE\nGINVERT\nsave\nquit\n", "drawing.dxf", "trap '' XFSZ; ulimit -f 24; ");
    EXPECT_NE(out.find("was not saved"), std::string::npos) << out;
    EXPECT_EQ(fileBytes(path("scan.tif")), originalBytes);
    EXPECT_EQ(folder(), std::set<std::string>{"scan.tif"});
}

// The host program fed line by line: the scan is deleted, or replaced by another program's
// picture, after it was activated and edited and before the save.  A deleted scan is written
// anew; a replaced one is kept as the backup before the edit takes its place.
TEST_F(ImageFiles, AScanChangedOnDiskWhileOpenIsNotLost) {
    for (bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "replaced");
        TearDown();
        SetUp();
        attach("scan.tif", original);
        Rows other = randomScan(kWidth, kHeight, 999);
        std::string cmd = "cd " + dir + " && exec " + ZELRAST_ZWHOST + " --support " +
                          ZELRAST_SUPPORT_DIR + " drawing.dxf > out.txt 2>&1";
        FILE* host = popen(cmd.c_str(), "w");
        ASSERT_NE(host, nullptr);
        fputs("setvar CMDDIA 0\nsetvar FILEDIA 0\nGACTIVE\nGINVERT\n(zelsync)\n", host);
        fflush(host);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fileBytes(path("out.txt")).find("ZELSYNC") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (deleted)
            unlink(path("scan.tif").c_str());
        else
            writeBitonalTiff(path("scan.tif"), other, kWidth);
        std::string foreign = fileBytes(path("scan.tif"));
        fputs("save\nquit\n", host);
        EXPECT_EQ(pclose(host), 0);
        std::string out = fileBytes(path("out.txt"));
        EXPECT_TRUE(readBitonalTiff(path("scan.tif")) == inverted(original, kWidth)) << out;
        if (!deleted) {
            EXPECT_EQ(fileBytes(path("scan.ZEL")), foreign) << out;
        }
        unlink(path("out.txt").c_str());
    }
}

// Two images of one file, each activated, only the first edited: the save writes the file
// once, from the edited image, and does not write the other's stale pixels over it.
TEST_F(ImageFiles, TwoImagesOfOneFileDoNotOverwriteEachOther) {
    writeBitonalTiff(path("scan.tif"), original, kWidth);
    originalBytes = fileBytes(path("scan.tif"));
    zwhost("GATTACH\nscan.tif\nGATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
    std::ofstream(path("handles.py")) << "import sys, ezdxf\n"
                                         "for e in ezdxf.readfile(sys.argv[1]).modelspace()"
                                         ".query('IMAGE'): print(e.dxf.handle)\n";
    std::istringstream handles(
        runCommand("/usr/bin/python3 " + path("handles.py") + " " + path("drawing.dxf")));
    std::string first, second;
    handles >> first >> second;
    ASSERT_FALSE(second.empty());
    std::string out = zwhost("GACTIVE\nhandle " + first + "\nGINVERT\nGACTIVE\nhandle " + second +
                             "\nsave\nquit\n");
    EXPECT_TRUE(readBitonalTiff(path("scan.tif")) == inverted(original, kWidth)) << out;
    EXPECT_EQ(fileBytes(path("scan.ZEL")), originalBytes);
    EXPECT_EQ(out.find("Image written", out.find("Image written") + 1), std::string::npos) << out;
}

// GRASTER on a drawing without a raster makes one, burns the line into it, and the drawing
// save writes the burnt raster.
TEST_F(ImageFiles, BurntEntitiesAreSavedWithTheDrawing) {
    std::string out = zwhost(
        "setvar INSUNITS 1\nLINE\n0,0\n2,1\n\nGRASTER\n\n-0.5,-0.5\n3,2\nplan\nALL\n\n\n\nYes\n"
        "save drawing.dxf\nquit\n",
        "");
    EXPECT_NE(out.find("Image written to plan.tif"), std::string::npos) << out;
    Rows burnt = readBitonalTiff(path("plan.tif"));
    int ink = 0;
    for (const auto& row : burnt)
        for (uint8_t b : row)
            ink += __builtin_popcount(b);
    EXPECT_GT(ink, 0) << out;
    EXPECT_EQ(imageDefs(), "[plan.tif]\n");
}

} // namespace
