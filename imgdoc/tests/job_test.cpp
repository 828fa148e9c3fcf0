// job_test.cpp - ZelImageDoc run as its own process on a scratch registry store, one job per
// case: what it leaves in the registry, which files it deletes or keeps, the pages of the PDF,
// the boxes it shows, the shell's open request and its exit code.
#include "testsupport/testpaths.h"
#include "pdfjob/regimagedoc.h"
#include "pdftools.h"

#include <algorithm>
#include <map>
#include <set>

using namespace pdftest;

namespace {

// Each row of kCases becomes one run: the test writes a job and its image files into a scratch
// folder, starts the program through the shell, then compares boxes, registry, files, PDF and
// shell log with the row. The test process and the program share one registry store, named by
// ZWHOST_REGISTRY, so that variable must be set before the job is written and stay set until the
// values left are listed. The image number ties a row together: it keys the entries, the files
// left and the {imageN} marks in the boxes. The last test stands apart and starts from a store
// that cannot be parsed.
std::wstring W(const std::string& s) {
    return zwHostText(s);
}

// An image entry of a job: what the value holds and what lies behind it.
enum class Entry {
    Copy,     // a bitonal TIFF under the plug-in's temporary name
    UserFile, // a bitonal TIFF under any other name
    NotImage, // a text file under a temporary name
    Missing,  // a temporary name with no file
    Short,    // the text "abc"
    Long,     // a path of 390 characters
};

// How the PDF value is made: an ordinary path, no value, a path of 390 characters, a path in a
// folder that does not exist, or an ordinary path written under a file size limit.
enum PdfKind { PdfNormal, PdfMissingValue, PdfLong, PdfUnwritable, PdfTooBigToWrite };

// Rows are initialised by position, so the member order here must match kCases; the last two
// members have defaults and a row may stop at shell.
struct JobCase {
    const char* name;
    PdfKind pdf;
    std::string author;
    // The key is the number in the value name, which lets a row leave a gap such as 1, 2, 4.
    std::map<int, Entry> images;
    // Expected:
    int pages;                        // -1: no PDF
    std::vector<std::string> boxes;   // {pdf}, {imageN} replaced
    // "Author" stands in every row because the program reads that value without deleting it,
    // unlike "PDF" and the images.
    std::set<std::string> valuesLeft; // registry values after the run
    std::set<int> filesLeft;          // entries whose file stays
    // True even where closing the PDF failed: the program asks the shell after FinishPdfDocument
    // whatever that returned.
    bool shell;                       // the PDF handed to the shell
    bool placeholder = false;
    const char* shellAnswer = "recorded"; // the shell's answer in the program log
};

// GoogleTest finds this overload by argument lookup and prints the row's name instead of the bytes
// of the struct.
void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNoValid = "PDFError: No valid image filenames provided";
const std::string kNoPdf = "PDFError: No PDF filename provided";

// Spacing counts, including the three blanks before "message", because the boxes are compared byte
// for byte.
std::string loadBox(int num, const std::string& message) {
    return "PDFError_api load_image error occurred: " + std::to_string(num) +
           ";   message: " + message;
}

// The expectations follow the program's loop, which deletes a value right after reading it and
// only then stops if the read failed. With images 1, 2 and 4, reading Image3 fails, so Image4 and
// its file stay. With an overlong Image2, that value is already deleted when the loop ends, so
// only Image3 stays. When the PDF name is missing or cannot be opened, the loop is never reached
// and Image1 stays.
const JobCase kCases[] = {
    {"images 1, 2 and 4: the list ends at the missing 3",
     PdfNormal,
     "Ann",
     {{1, Entry::Copy}, {2, Entry::Copy}, {4, Entry::Copy}},
     2,
     {},
     {"Author", "Image4"},
     {4},
     true},
    {"a short entry gives no page and ends nothing",
     PdfNormal,
     "Ann",
     {{1, Entry::Short}, {2, Entry::Copy}},
     1,
     {},
     {"Author"},
     {},
     true},
    {"a missing file is reported, the others become pages",
     PdfNormal,
     "",
     {{1, Entry::Missing}, {2, Entry::Copy}},
     1,
     {loadBox(1105, "Couldn't open image file '{image1}': No such file or directory")},
     {"Author"},
     {},
     true},
    {"a file that is no image is deleted all the same",
     PdfNormal,
     "Ann",
     {{1, Entry::NotImage}},
     1,
     {loadBox(1106, "Couldn't load image file '{image1}': not a TIFF, PNG or JPEG file"), kNoValid},
     {"Author"},
     {},
     true,
     true},
    {"a PDF path over 389 characters counts as missing",
     PdfLong,
     "Ann",
     {{1, Entry::Copy}},
     -1,
     {kNoPdf},
     {"Author", "Image1"},
     {1},
     false},
    {"an image path over 389 characters ends the list",
     PdfNormal,
     "Ann",
     {{1, Entry::Copy}, {2, Entry::Long}, {3, Entry::Copy}},
     1,
     {},
     {"Author", "Image3"},
     {3},
     true},
    {"an unwritable PDF path stops before the images",
     PdfUnwritable,
     "Ann",
     {{1, Entry::Copy}},
     -1,
     {"PDFError API Open Error: Couldn't open PDF file '{pdf}' for writing (No such file or "
      "directory)",
      kNoValid},
     {"Author", "Image1"},
     {1},
     false},
    {"no PDF value",
     PdfMissingValue,
     "Ann",
     {{1, Entry::Copy}},
     -1,
     {kNoPdf},
     {"Author", "Image1"},
     {1},
     false},
    {"no usable image: the placeholder page, opened, then the box",
     PdfNormal,
     "Ann",
     {{1, Entry::Missing}, {2, Entry::Short}},
     1,
     {loadBox(1105, "Couldn't open image file '{image1}': No such file or directory"), kNoValid},
     {"Author"},
     {},
     true,
     true},
    {"no image values at all", PdfNormal, "Ann", {}, 1, {kNoValid}, {"Author"}, {}, true, true},
    {"a file that is not a temporary copy stays in place",
     PdfNormal,
     "Ann",
     {{1, Entry::UserFile}, {2, Entry::Copy}},
     2,
     {},
     {"Author"},
     {1},
     true},
    {"a PDF that cannot be written whole: the close box, the shell still asked",
     PdfTooBigToWrite,
     "Ann",
     {{1, Entry::Copy}},
     -1,
     {"PDFError API close exception occurred: 1104;  message: Couldn't write PDF output (File "
      "too large)"},
     {"Author"},
     {},
     true,
     false,
     "No such file or directory"},
};

struct Job : ::testing::TestWithParam<JobCase> {
    Scratch dir;
    // Set in the test process itself, since the test writes and lists the job directly; the
    // environment outlives the fixture, so TearDown removes it again.
    void SetUp() override { setenv("ZWHOST_REGISTRY", dir.file("registry").c_str(), 1); }
    void TearDown() override { unsetenv("ZWHOST_REGISTRY"); }

    std::string entryPath(int n, Entry e) const {
        switch (e) {
        // The file lies in the folder that serves as TMPDIR, so its name alone makes the program
        // keep it.
        case Entry::UserFile:
            return dir.file("scan" + std::to_string(n) + ".tif");
        // Three characters is the longest text the program skips as not being a path.
        case Entry::Short:
            return "abc";
        case Entry::Long:
            // The slash and 389 letters make 390 characters, one more than the row's limit of 389.
            return "/" + std::string(389, 'L');
        // Copy, NotImage and Missing share this name; they differ only in what the test puts
        // there.
        default:
            return dir.file("imagei" + std::to_string(n) + ".tif");
        }
    }
    // Runs the program; its exit status, *stderrText what it wrote there.
    int runProgram(std::string* stderrText, bool limitFileSize) const {
        // TMPDIR must be the scratch folder, or the program would not take imagei1.tif there for a
        // temporary copy and would keep it. Removing ZWHOST_OPENER keeps a setting of the caller's
        // environment from changing the shell's answer.
        std::string cmd =
            "cd " + quote(dir.path) +
            " && env -u ZWHOST_OPENER ZWHOST_REGISTRY=" + quote(dir.file("registry")) +
            " ZWHOST_PROGRAM_LOG=" + quote(dir.file("programs.log")) +
            " ZELIMAGEDOC_BOXES=" + quote(dir.file("boxes")) + " TMPDIR=" + quote(dir.path) + " ";
        // Ignoring XFSZ is inherited by the program, so a write past the limit fails with an error
        // it can report instead of killing it. Both commands must come first, in the same shell
        // that starts the program.
        if (limitFileSize)
            cmd = "trap '' XFSZ; ulimit -f 8; " + cmd; // 8 KB: the job's files fit, the PDF not
        cmd += quote(ZELIMAGEDOC_PROGRAM) + " 2>" + quote(dir.file("stderr"));
        int status = -1;
        // The command already holds quoted paths, so it is quoted once more as a whole to reach
        // the inner shell as one argument.
        run("sh -c " + quote(cmd), &status);
        *stderrText = readFile(dir.file("stderr"));
        return status;
    }
};

TEST_P(Job, LeavesWhatTheFailureTableSays) {
    const JobCase& c = GetParam();
    std::string pdf = dir.file("out.pdf");
    // Folder, slash and filler add up to 390: a folder path of 20 characters gets 369 letters. The
    // assertion below confirms the sum.
    if (c.pdf == PdfLong) pdf = dir.file(std::string(390 - dir.path.size() - 1, 'p'));
    if (c.pdf == PdfUnwritable) pdf = dir.file("no-such-folder/out.pdf");
    ASSERT_TRUE(c.pdf != PdfLong || pdf.size() == 390);

    // At one bit per pixel this is 12000 bytes raw, and random pixels hardly compress.
    Bitmap picture = randomBitmap(800, 120, 4); // large enough to pass the 8 KB limit
    CZelRegistryImageDoc job;
    ASSERT_TRUE(job.WriteValue(L"Author", W(c.author)));
    if (c.pdf != PdfMissingValue) {
        ASSERT_TRUE(job.WriteValue(L"PDF", W(pdf)));
    }
    std::map<int, std::string> paths;
    for (auto [n, e] : c.images) {
        paths[n] = entryPath(n, e);
        // The value is written for every entry, also for those that get no file, so the program
        // meets the bad path itself.
        ASSERT_TRUE(job.WriteImage(n, W(paths[n])));
        if (e == Entry::Copy || e == Entry::UserFile) {
            ASSERT_TRUE(writeBitonalTiff(paths[n], picture, {}));
        }
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the program starts.
        if (e == Entry::NotImage) std::ofstream(paths[n]) << "not a picture\n";
    }

    std::string errors;
    EXPECT_EQ(runProgram(&errors, c.pdf == PdfTooBigToWrite), 1) << errors;

    // The boxes, in order and byte for byte.
    std::string expected;
    // Taken by value because the marks are replaced in the copy; the row itself is constant.
    for (std::string box : c.boxes) {
        for (auto& [n, p] : paths) {
            // The closing brace is part of the key, so {image1} cannot match inside {image12}.
            std::string key = "{image" + std::to_string(n) + "}";
            if (size_t at = box.find(key); at != std::string::npos) box.replace(at, key.size(), p);
        }
        if (size_t at = box.find("{pdf}"); at != std::string::npos) box.replace(at, 5, pdf);
        // Same layout as the program's boxLine. The rows' texts hold no backslash or line end, so
        // nothing is escaped here.
        expected += "ZEL PDF Creator|warning|ok|" + box + "\n";
    }
    EXPECT_EQ(readFile(dir.file("boxes")), expected);

    // The registry values left.
    std::vector<ZwRegValue> values;
    ASSERT_EQ(zwRegistryList(kPdfJobKey, values), ERROR_SUCCESS);
    std::set<std::string> names;
    for (const ZwRegValue& v : values)
        names.insert(zwHostBytes(v.name));
    // Comparing whole sets catches a value left by mistake as well as one deleted by mistake.
    EXPECT_EQ(names, c.valuesLeft);

    // Files deleted or kept; a kept file that is no temporary copy is named on stderr.
    for (auto [n, e] : c.images) {
        // Missing, Short and Long never had a file, so there is nothing to be kept or deleted.
        if (e != Entry::Copy && e != Entry::UserFile && e != Entry::NotImage) continue;
        SCOPED_TRACE("image " + std::to_string(n));
        // NotImage must be gone although it gave no page: deletion depends on the name, folder and
        // file type, not on loading.
        EXPECT_EQ(exists(paths[n]), c.filesLeft.count(n) == 1);
        if (e == Entry::UserFile) {
            EXPECT_NE(errors.find("kept " + paths[n]), std::string::npos) << errors;
        }
    }

    // The PDF and the shell's open request.
    if (c.pages < 0) {
        // Also holds for the size limit row, where the document was opened but could not be
        // finished.
        EXPECT_FALSE(exists(pdf));
    } else {
        EXPECT_EQ(pageCount(pdf), c.pages);
        std::string report;
        EXPECT_TRUE(qpdfClean(pdf, &report)) << report;
        EXPECT_EQ(pdfinfo(pdf, "Creator"), "ZELKovaline Series Application");
        EXPECT_EQ(pdfinfo(pdf, "Author"), c.author) << "an empty author sets none";
        if (c.placeholder) {
            // The text compared is 13 characters long; whatever pdfinfo prints after it is
            // ignored.
            EXPECT_EQ(pdfinfo(pdf, "Page size").substr(0, 13), "500 x 800 pts");
            EXPECT_EQ(run("pdftotext " + quote(pdf) + " - | head -1"),
                      "No images were written to this file.\n");
        }
    }
    std::string log = readFile(dir.file("programs.log"));
    // The whole log is compared, so a second open request fails too, and a row without a shell
    // call demands an empty log.
    EXPECT_EQ(log, c.shell ? "ZelImageDoc: open \"" + pdf + "\": " + c.shellAnswer + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Job, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JobCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. Other characters are dropped, and the
                             // index keeps names distinct after the cut to 60.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (isalnum((unsigned char)*p)) n += *p;
                             return n.substr(0, 60) + "_" + std::to_string(info.index);
                         });

TEST(JobRegistry, AStoreThatCannotBeUsedGivesTheAccessBoxAndChangesNothing) {
    Scratch dir;
    std::string store = dir.file("registry");
    // The stream is a temporary, closed here, so the next read sees the full content.
    std::ofstream(store, std::ios::binary) << "\x7f not a registry store [[[";
    std::string before = readFile(store);
    std::string cmd = "env ZWHOST_REGISTRY=" + quote(store) +
                      " ZELIMAGEDOC_BOXES=" + quote(dir.file("boxes")) +
                      " ZWHOST_PROGRAM_LOG=" + quote(dir.file("programs.log")) + " " +
                      quote(ZELIMAGEDOC_PROGRAM) + " 2>/dev/null";
    int status = -1;
    run(cmd, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFile(dir.file("boxes")),
              "ZEL PDF Creator|warning|ok|PDFError: Image filenames not accessible\n");
    // The store must stay byte for byte the same: failing to open it may not replace it with an
    // empty one.
    EXPECT_EQ(readFile(store), before);
    // The program returns before it reaches the shell call, so no log is created.
    EXPECT_FALSE(exists(dir.file("programs.log")));
}

} // namespace
