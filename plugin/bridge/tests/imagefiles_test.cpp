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
#include <algorithm>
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

// A scan of several pages as a user makes one: each page a group 4 TIFF of its own, put
// together with tiffcp (which puts each page's data before its directory).
void writeMultiPageTiff(const std::string& path, const std::vector<BitRows>& pages, int width,
                        float dpi) {
    std::string list;
    for (size_t k = 0; k < pages.size(); k++) {
        std::string page = path + ".page" + std::to_string(k) + ".tif";
        writeBitonalTiff(page, pages[k], width, BitonalTiffFields{.dpi = dpi});
        list += " " + page;
    }
    int status = -1;
    std::string out = runCommand("tiffcp" + list + " " + path + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    for (size_t k = 0; k < pages.size(); k++)
        unlink((path + ".page" + std::to_string(k) + ".tif").c_str());
}

// One page of a TIFF as libtiff reads it: its rows (ink as set bits) and its coded strip
// bytes; *count the pages of the file.
struct TiffPage {
    BitRows rows;
    std::string coded;
};
TiffPage readTiffPage(const std::string& path, int index, int* count) {
    TiffPage page;
    *count = 0;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return page;
    *count = TIFFNumberOfDirectories(tif);
    if (TIFFSetDirectory(tif, (tdir_t)index)) {
        uint32_t w = 0, h = 0;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); s++) {
            tmsize_t n = (tmsize_t)TIFFRawStripSize(tif, s);
            std::string bytes((size_t)std::max<tmsize_t>(n, 0), '\0');
            if (n > 0) TIFFReadRawStrip(tif, s, bytes.data(), n);
            page.coded += bytes;
        }
        std::vector<uint8_t> row((size_t)TIFFScanlineSize(tif));
        for (uint32_t y = 0; y < h; y++) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
            if (photometric == PHOTOMETRIC_MINISBLACK)
                for (auto& b : row)
                    b = (uint8_t)~b;
            page.rows.push_back(std::vector<uint8_t>(row.begin(), row.begin() + (w + 7) / 8));
        }
    }
    TIFFClose(tif);
    return page;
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
    // expected: the program's exit status.
    std::string zwhost(const std::string& script, const std::string& drawing = "drawing.dxf",
                       const std::string& prefix = "", int expected = 0) {
        std::ofstream(path("run.scr")) << "setvar CMDDIA 0\nsetvar FILEDIA 0\n" << script;
        int status = -1;
        std::string out =
            runCommand("cd " + dir + " && " + prefix + ZELRAST_ZWHOST + " --support " +
                           ZELRAST_SUPPORT_DIR + " --script run.scr " + drawing + " 2>&1",
                       &status);
        EXPECT_EQ(status, expected) << out;
        return out;
    }
    // The handles of the drawing's images, as ezdxf reads them.
    std::vector<std::string> imageHandles() {
        std::ofstream(path("handles.py")) << "import sys, ezdxf\n"
                                             "for e in ezdxf.readfile(sys.argv[1]).modelspace()"
                                             ".query('IMAGE'): print(e.dxf.handle)\n";
        std::istringstream in(
            runCommand("/usr/bin/python3 " + path("handles.py") + " " + path("drawing.dxf")));
        std::vector<std::string> handles;
        for (std::string h; in >> h;)
            handles.push_back(h);
        unlink(path("handles.py").c_str());
        return handles;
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
        std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\nNo\n");
        if (holder >= 0) close(holder);
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        EXPECT_NE(out.find("was not saved"), std::string::npos) << out;
        EXPECT_NE(out.find("under another name with GSAVE"), std::string::npos) << out;
        EXPECT_NE(out.find("Save changes to drawing.dxf?"), std::string::npos)
            << "the edit is still in the drawing: quit asks\n"
            << out;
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
        {"text recognition cancelled", "GACTIVE\nGTCONVRT\nsave\nquit\n"},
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
// the scan stays byte for byte, nothing half-written is left and no backup either (with
// backups on, the copy is what fills the disk); the edit stays and quit asks about it.
TEST_F(ImageFiles, AFullDiskLeavesTheScanWhole) {
    const int width = 1200, height = 400;
    Rows noisy = randomScan(width, height, 7, 2);
    for (bool backups : {false, true}) {
        SCOPED_TRACE(backups ? "backups on" : "backups off");
        TearDown();
        SetUp();
        writeBitonalTiff(path("scan.tif"), noisy, width);
        originalBytes = fileBytes(path("scan.tif"));
        ASSERT_GT(originalBytes.size(), 40000u);
        if (!backups) backupsOff();
        zwhost("GATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
        std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\nNo\n", "drawing.dxf",
                                 "trap '' XFSZ; ulimit -f 24; ");
        EXPECT_NE(out.find("was not saved"), std::string::npos) << out;
        EXPECT_NE(out.find("Save changes to drawing.dxf?"), std::string::npos) << out;
        EXPECT_EQ(fileBytes(path("scan.tif")), originalBytes);
        EXPECT_EQ(folder(), std::set<std::string>{"scan.tif"});
    }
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

// The horizontal density of a TIFF in dots per inch, as libtiff reads it (0 without one).
double tiffDpi(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFClose(tif);
    return unit == RESUNIT_CENTIMETER ? x * 2.54 : x;
}

// A read-only scan edited and saved: the save is refused, and quit or close answered Yes saves
// the drawing but does not close it, since the edits are only in the drawing.  A script that
// ends there says the changes are discarded and exits with status 4; one that saves the image
// under another name with GSAVE keeps the edits there and then closes.  The scan stays byte for
// byte; nothing is left beside it.  Millimetre drawing at 200 dpi, inch drawing at 300 dpi.
TEST_F(ImageFiles, ARefusedImageSaveKeepsTheDrawingOpenUntilItsEditsAreKept) {
    struct Case {
        const char* name;
        const char* units;
        float dpi;
        const char* close;
    } cases[] = {{"millimetre drawing, 200 dpi, quit", "", 200, "quit"},
                 {"inch drawing, 300 dpi, quit", "setvar INSUNITS 1\n", 300, "quit"},
                 {"millimetre drawing, 200 dpi, close", "", 200, "close"},
                 {"inch drawing, 300 dpi, close", "setvar INSUNITS 1\n", 300, "close"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeBitonalTiff(path("scan.tif"), original, kWidth, BitonalTiffFields{.dpi = c.dpi});
        zwhost(std::string(c.units) + "GATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
        ASSERT_EQ(chmod(path("scan.tif").c_str(), 0444), 0);
        originalBytes = fileBytes(path("scan.tif"));
        const std::string edit = "GACTIVE\nGINVERT\nqsave\n" + std::string(c.close) + "\nYes\n";

        std::string out = zwhost(edit, "drawing.dxf", "", 4);
        EXPECT_NE(out.find("scan.tif is read-only"), std::string::npos) << out;
        EXPECT_NE(out.find("under another name with GSAVE"), std::string::npos) << out;
        EXPECT_NE(out.find("drawing.dxf was not closed: some of its changes could not be saved"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("No answer: the changes to drawing.dxf are discarded."),
                  std::string::npos)
            << out;
        EXPECT_EQ(fileBytes(path("scan.tif")), originalBytes);
        EXPECT_EQ(folder(), std::set<std::string>{"scan.tif"});
        EXPECT_EQ(imageDefs(), "[scan.tif]\n");

        out = zwhost(edit + "GSAVE\nkept.tif\n" + c.close + "\nYes\n");
        EXPECT_NE(out.find("drawing.dxf was not closed"), std::string::npos) << out;
        EXPECT_NE(out.find("Image written to kept.tif"), std::string::npos) << out;
        int pages = 0;
        EXPECT_TRUE(readTiffPage(path("kept.tif"), 0, &pages).rows == inverted(original, kWidth))
            << out;
        EXPECT_EQ(pages, 1);
        EXPECT_NEAR(tiffDpi(path("kept.tif")), c.dpi, 0.5);
        EXPECT_EQ(fileBytes(path("scan.tif")), originalBytes);
        EXPECT_EQ(statOf(path("scan.tif")).st_mode & 07777, 0444u);
        EXPECT_EQ(folder(), (std::set<std::string>{"kept.tif", "scan.tif"}));
        EXPECT_EQ(imageDefs(), "[kept.tif]\n") << "the drawing names the file that holds the edits";
    }
}

// Two images of one file: the file is written from the image with edits of its own, never
// over them from the other's stale picture, in this save or a later one.  When both were
// edited the second keeps its edits in the drawing, quit answered Yes does not close it, and
// GSAVE puts them in a file of their own.
TEST_F(ImageFiles, TwoImagesOfOneFileNeverLoseEitherOnesEdits) {
    struct Case {
        const char* name;
        const char* script; // %1 and %2: the images' handles
        int status;
        bool secondKept; // the second image's edits end in erased.tif
    } cases[] = {
        {"first edited, saved twice",
         "GACTIVE\nhandle %1\nGINVERT\nGACTIVE\nhandle %2\nsave\nsave\nquit\n", 0, false},
        {"second edited", "GACTIVE\nhandle %1\nGACTIVE\nhandle %2\nGINVERT\nsave\nsave\nquit\n", 0,
         false},
        {"both edited, the script ends",
         "GACTIVE\nhandle %1\nGINVERT\nGACTIVE\nhandle %2\nGERASE\n"
         "-1,-1\n1000,1000\n\nsave\nquit\nYes\n",
         4, false},
        {"both edited, the second kept elsewhere",
         "GACTIVE\nhandle %1\nGINVERT\nGACTIVE\nhandle "
         "%2\nGERASE\n-1,-1\n1000,1000\n\nsave\nquit\nYes\nGSAVE\nchooser row "
         "2\nerased.tif\nquit\nYes\n",
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeBitonalTiff(path("scan.tif"), original, kWidth);
        originalBytes = fileBytes(path("scan.tif"));
        zwhost("GATTACH\nscan.tif\nGATTACH\nscan.tif\nsave drawing.dxf\nquit\n", "");
        std::vector<std::string> handles = imageHandles();
        ASSERT_EQ(handles.size(), 2u);
        std::string script = c.script;
        for (size_t at; (at = script.find("%1")) != std::string::npos;)
            script.replace(at, 2, handles[0]);
        for (size_t at; (at = script.find("%2")) != std::string::npos;)
            script.replace(at, 2, handles[1]);
        std::string out = zwhost(script, "drawing.dxf", "", c.status);
        EXPECT_TRUE(readBitonalTiff(path("scan.tif")) == inverted(original, kWidth)) << out;
        EXPECT_EQ(fileBytes(path("scan.ZEL")), originalBytes);
        if (c.status != 0 || c.secondKept) {
            EXPECT_NE(out.find("was written from another image of it"), std::string::npos) << out;
            EXPECT_NE(out.find("under another name with GSAVE"), std::string::npos) << out;
            EXPECT_NE(out.find("drawing.dxf was not closed"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("Save changes"), std::string::npos) << out;
        }
        if (c.secondKept) {
            Rows blank(kHeight, std::vector<uint8_t>((kWidth + 7) / 8, 0));
            EXPECT_TRUE(readBitonalTiff(path("erased.tif")) == blank) << out;
            EXPECT_EQ(imageDefs(), "[scan.tif]\n[erased.tif]\n");
        }
    }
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

// The drawings the multi-page cases run in: the units' setting and the scan's resolution.
struct UnitsCase {
    const char* name;
    const char* units;
    float dpi;
};
constexpr UnitsCase kUnitsCases[] = {{"millimetre drawing, 200 dpi", "", 200},
                                     {"inch drawing, 300 dpi", "setvar INSUNITS 1\n", 300}};

// A scan of three pages, saved in three sessions as the user works (activate, edit, leave,
// QSAVE): the file keeps three pages, pages 2 and 3 keep their coded bytes, page 1 holds each
// session's edit, and the backup stays the scan as it was before the first save.  In a
// millimetre drawing at 200 dpi and an inch drawing at 300 dpi.
TEST_F(ImageFiles, AMultiPageScanKeepsEveryPageOverSavingSessions) {
    for (const UnitsCase& c : kUnitsCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<Rows> pages = {original, randomScan(kWidth, kHeight, 2, 3),
                                   randomScan(kWidth, kHeight, 3, 9)};
        writeMultiPageTiff(path("multi.tif"), pages, kWidth, c.dpi);
        originalBytes = fileBytes(path("multi.tif"));
        int count = 0;
        std::vector<TiffPage> before;
        for (int k = 0; k < 3; k++)
            before.push_back(readTiffPage(path("multi.tif"), k, &count));
        ASSERT_EQ(count, 3);
        std::string out =
            zwhost(std::string(c.units) + "GATTACH\nmulti.tif\nsave drawing.dxf\nquit\n", "");
        EXPECT_NE(out.find("multi.tif holds 3 pages"), std::string::npos) << out;
        for (int session = 1; session <= 3; session++) {
            SCOPED_TRACE("session " + std::to_string(session));
            out = zwhost("GACTIVE\nGINVERT\nGINACTIVE\nGINFO\n\nqsave\nquit\n");
            EXPECT_NE(out.find("Page: 1 of 3"), std::string::npos) << out;
            EXPECT_NE(out.find("Image written"), std::string::npos) << out;
            TiffPage first = readTiffPage(path("multi.tif"), 0, &count);
            ASSERT_EQ(count, 3) << out;
            EXPECT_TRUE(first.rows == (session % 2 ? inverted(original, kWidth) : original));
            for (int k = 1; k < 3; k++) {
                TiffPage page = readTiffPage(path("multi.tif"), k, &count);
                EXPECT_TRUE(page.rows == pages[k]) << k;
                EXPECT_EQ(page.coded, before[k].coded) << k;
            }
            EXPECT_EQ(fileBytes(path("multi.ZEL")), originalBytes);
        }
        EXPECT_EQ(folder(), (std::set<std::string>{"multi.ZEL", "multi.tif"}));
    }
}

// Saved under a new name, a page of a multi-page scan is written alone and the transcript says
// so; written back over a multi-page file that is not its own, it is refused by the pages that
// would be lost, nothing is left beside it, and quit asks about the edit.
TEST_F(ImageFiles, AMultiPageScanSavedElsewhereIsOnePageAndNeverCutsAnotherFile) {
    std::vector<Rows> pages = {original, randomScan(kWidth, kHeight, 5)};
    writeMultiPageTiff(path("multi.tif"), pages, kWidth, 200);
    originalBytes = fileBytes(path("multi.tif"));
    zwhost("GATTACH\nmulti.tif\nsave drawing.dxf\nquit\n", "");
    std::string out = zwhost("GACTIVE\nGINVERT\nGSAVE\nnew.tif\nGSAVE\nmulti.tif\nYes\nquit\nNo\n");
    EXPECT_NE(out.find("Only page 1 of the 2 pages of"), std::string::npos) << out;
    int count = 0;
    EXPECT_TRUE(readTiffPage(path("new.tif"), 0, &count).rows == inverted(original, kWidth));
    EXPECT_EQ(count, 1);
    EXPECT_NE(out.find("multi.tif holds 2 pages"), std::string::npos) << out;
    EXPECT_NE(out.find("Save changes to drawing.dxf?"), std::string::npos) << out;
    EXPECT_EQ(fileBytes(path("multi.tif")), originalBytes);
    EXPECT_EQ(folder(), (std::set<std::string>{"multi.tif", "new.tif"}));
}

// The backup of a scan of mode 640 in another group: made before the first save, kept through
// later sessions, with the scan's mode and group (never readable by more users than the scan).
TEST_F(ImageFiles, TheBackupKeepsTheOriginalAndItsRights) {
    attach("scan.tif", original);
    ASSERT_EQ(chmod(path("scan.tif").c_str(), 0640), 0);
    const gid_t group = geteuid() == 0 ? 65534 : getegid();
    ASSERT_EQ(chown(path("scan.tif").c_str(), (uid_t)-1, group), 0);
    for (int session = 1; session <= 3; session++) {
        SCOPED_TRACE("session " + std::to_string(session));
        std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\n");
        EXPECT_TRUE(readBitonalTiff(path("scan.tif")) ==
                    (session % 2 ? inverted(original, kWidth) : original))
            << out;
        EXPECT_EQ(fileBytes(path("scan.ZEL")), originalBytes);
        for (const char* name : {"scan.tif", "scan.ZEL"}) {
            struct stat st = statOf(path(name));
            EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
            EXPECT_EQ(st.st_gid, group) << name;
        }
    }
}

// A scan the user may write (mode 664) in a group the user is not in: the host runs as
// another user, the scan is written in place (its owner, group, mode and inode stay) after
// the backup, which keeps the scan's mode less the group's bits.
TEST_F(ImageFiles, AScanInAGroupTheUserIsNotInIsWrittenInPlace) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running the host as another user needs root and setpriv";
    const uid_t user = 65534;
    const gid_t userGroup = 65534, otherGroup = 0;
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    writeBitonalTiff(path("grp.tif"), original, kWidth);
    originalBytes = fileBytes(path("grp.tif"));
    ASSERT_EQ(chown(path("grp.tif").c_str(), user, otherGroup), 0);
    ASSERT_EQ(chmod(path("grp.tif").c_str(), 0664), 0);
    const std::string asUser = "HOME=" + dir + " setpriv --reuid=" + std::to_string(user) +
                               " --regid=" + std::to_string(userGroup) + " --clear-groups ";
    zwhost("GATTACH\ngrp.tif\nsave drawing.dxf\nquit\n", "", asUser);
    ino_t inode = statOf(path("grp.tif")).st_ino;
    std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\n", "drawing.dxf", asUser);
    EXPECT_NE(out.find("Image written"), std::string::npos) << out;
    EXPECT_TRUE(readBitonalTiff(path("grp.tif")) == inverted(original, kWidth)) << out;
    struct stat st = statOf(path("grp.tif"));
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, otherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(fileBytes(path("grp.ZEL")), originalBytes);
    EXPECT_EQ(statOf(path("grp.ZEL")).st_mode & 07777, 0604u);
    EXPECT_EQ(folder(), (std::set<std::string>{"grp.ZEL", "grp.tif"}));
}

// A TIFF whose chain of pages breaks after the first (its link points past the end): the
// host still shows page 1, but what else the file holds cannot be told, so a save into it is
// refused and the file stays byte for byte.
TEST_F(ImageFiles, AScanWhosePagesCannotBeCountedIsNotCut) {
    std::vector<Rows> pages = {original, randomScan(kWidth, kHeight, 6)};
    writeMultiPageTiff(path("multi.tif"), pages, kWidth, 200);
    std::string bytes = fileBytes(path("multi.tif"));
    ASSERT_EQ(bytes.substr(0, 2), "II");
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | (uint8_t)bytes[at + i];
        return v;
    };
    uint32_t ifd = le(4, 4), link = ifd + 2 + 12 * le(ifd, 2);
    uint32_t past = (uint32_t)bytes.size() + 4096;
    for (int i = 0; i < 4; i++)
        bytes[link + i] = (char)(past >> (8 * i));
    std::ofstream(path("multi.tif"), std::ios::binary) << bytes;
    zwhost("GATTACH\nmulti.tif\nsave drawing.dxf\nquit\n", "");
    std::string out = zwhost("GACTIVE\nGINVERT\nsave\nquit\nNo\n");
    EXPECT_NE(out.find("could not all be kept"), std::string::npos) << out;
    EXPECT_NE(out.find("Save changes to drawing.dxf?"), std::string::npos) << out;
    EXPECT_EQ(fileBytes(path("multi.tif")), bytes);
    EXPECT_EQ(folder(), std::set<std::string>{"multi.tif"});
}

// A cut or an export is one page: GCUT and GEXPORT to a file of three pages (even the image's
// own) are refused by the pages that would be lost once the replacement is confirmed, and the
// file stays byte for byte with no backup beside it; a cut to a new name is written.  The PDF job
// takes the page the image shows and says so.  In a millimetre drawing at 200 dpi and an inch
// drawing at 300 dpi.
TEST_F(ImageFiles, ACutOrExportNeverCutsAFileOfSeveralPagesAndThePdfSaysWhichPage) {
    for (const UnitsCase& c : kUnitsCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<Rows> pages = {original, randomScan(kWidth, kHeight, 7, 3),
                                   randomScan(kWidth, kHeight, 8, 9)};
        writeMultiPageTiff(path("multi.tif"), pages, kWidth, c.dpi);
        originalBytes = fileBytes(path("multi.tif"));
        const std::string cut = "GCUT\nCopy\n-1,-1\n1000,1000\n\n-1,-1\n1000,1000\nFile\n";
        std::string out = zwhost(std::string(c.units) + "GATTACH\nmulti.tif\nGACTIVE\n" + cut +
                                     "multi.tif\nYes\n" + cut +
                                     "piece.tif\nGPDFSAVE\nout.pdf\nGEXPORT\nfile multi.tif filter "
                                     "4\nmsgbox yes\nquit\nNo\n",
                                 "");
        const std::string refusal = "multi.tif holds 3 pages, and one page written over it would "
                                    "leave only that one: nothing was written.";
        size_t cutRefusal = out.find(refusal);
        EXPECT_NE(cutRefusal, std::string::npos) << out;
        EXPECT_NE(out.find(path(refusal), cutRefusal + 1), std::string::npos) << out; // GEXPORT
        EXPECT_NE(out.find("multi.tif holds 3 pages: only page 1, the one its image shows, goes "
                           "into the PDF."),
                  std::string::npos)
            << out;
        EXPECT_EQ(fileBytes(path("multi.tif")), originalBytes);
        int count = 0;
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(readTiffPage(path("multi.tif"), k, &count).rows == pages[k]) << k;
        EXPECT_EQ(count, 3);
        EXPECT_TRUE(readTiffPage(path("piece.tif"), 0, &count).rows == original) << out;
        EXPECT_EQ(count, 1);
        // The PDF program runs on its own, where the build has it.
        std::set<std::string> names = folder();
        names.erase("out.pdf");
        EXPECT_EQ(names, (std::set<std::string>{"multi.tif", "piece.tif"}));
    }
}

} // namespace
