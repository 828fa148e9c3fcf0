// Paths, numbered and temporary names, conversions into small buffers, error statuses, the
// message boxes, program start and files held open by another program.
#include "frame/promptids.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "zwsys.h"
#include "zwwin.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the frame's utility functions by what they leave behind: filled buffers, files in the
// test's support folder, the system error code, and what the host recorded. Utils serves the cases
// that load no tables themselves; MessageBoxes further down adds the prompt tables and a drawing
// to the same FrameTest set-up. The transcript, the error code and environment variables outlast a
// single call, so the cases clear them around the step they judge.
class Utils : public FrameTest {};

// One path with the parts expected from it. The drive has no field because it is expected empty
// for each row.
struct SplitCase {
    const wchar_t* path;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* extension;
};

// The folder ends after the last separator of either kind and comes back with forward slashes, so
// the dot in "d.e" starts no extension. The extension starts at the last dot of the name:
// "b.c.tif" gives "b.c" and ".tif". A long extension is cut to ten characters, dot included, which
// turns ".verylongextension" into ".verylonge".
TEST_F(Utils, SplitPath) {
    const SplitCase cases[] = {
        {L"c/d.e/f\\name.tif", L"c/d.e/f/", L"name", L".tif"},
        {L"/a/b.c.tif", L"/a/", L"b.c", L".tif"},
        {L"bare", L"", L"bare", L""},
        {L"dir/", L"dir/", L"", L""},
        {L"x.verylongextension", L"", L"x", L".verylonge"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        wchar_t drive[8], folder[1024], name[1024], extension[16];
        SplitPath(c.path, drive, folder, name, extension);
        EXPECT_STREQ(drive, L"");
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(extension, c.extension);
        wchar_t joined[1024];
        MakePath(joined, drive, folder, name, extension);
        // A cut extension cannot give the path back, so the ten-character one is left out of the
        // round trip. The others must join to the input with its backslashes turned into forward
        // slashes.
        if (wcslen(c.extension) < 10) {
            std::wstring expected = c.path;
            for (wchar_t& ch : expected)
                ch = ch == L'\\' ? L'/' : ch;
            EXPECT_EQ(std::wstring(joined), expected);
        }
    }
}

// The second flag asks for equal names and the third for equal extensions, which leaves the first
// for the folder. Parts not asked for are ignored, so with three zeros two unrelated paths match,
// yet a null path still answers 0. Letter case does not count.
TEST_F(Utils, ComparePathParts) {
    EXPECT_EQ(ComparePathParts(L"a/x.tif", L"b/y.cg4", 0, 0, 0), 1);
    EXPECT_EQ(ComparePathParts(L"a/x.tif", nullptr, 0, 0, 0), 0);
    EXPECT_EQ(ComparePathParts(L"/a/X.TIF", L"/A/x.tif", 1, 1, 1), 1);
    EXPECT_EQ(ComparePathParts(L"/a/x.tif", L"/a/y.tif", 1, 0, 1), 1);
    EXPECT_EQ(ComparePathParts(L"/a/x.tif", L"/a/y.tif", 0, 1, 0), 0);
    EXPECT_EQ(ComparePathParts(L"x", L"x", 0, 0, 1), 0); // empty extensions never match
}

// StripFileName cuts after the last backslash and does not take '/' for a separator, so "b/c.tif"
// goes as a whole; a text without a backslash stays as it is. SlashesToBackslashes leaves forward
// slashes in the buffer.
TEST_F(Utils, StripAndSeparators) {
    wchar_t p[64] = L"a\\b/c.tif";
    StripFileName(p);
    EXPECT_STREQ(p, L"a\\");
    wchar_t q[64] = L"name";
    StripFileName(q);
    EXPECT_STREQ(q, L"name");
    wchar_t r[64] = L"a\\b\\c";
    SlashesToBackslashes(r);
    EXPECT_STREQ(r, L"a/b/c");
}

// A free name is kept as given. A taken one gets the first free number before the extension: with
// x.tif and x1.tif present the answer is x2.tif. A taken name without an extension receives the
// one passed in, so "plain" becomes "plain1.tif".
TEST_F(Utils, NumberedAndTemporaryNames) {
    support.write("x.tif", "1");
    support.write("x1.tif", "1");
    support.write("plain", "1");
    std::wstring dir = widen(support.path);
    wchar_t path[1024];
    wcscpy(path, (dir + L"/x.tif").c_str());
    MakeNumberedFileName(path, L"tif");
    EXPECT_EQ(std::wstring(path), dir + L"/x2.tif");
    wcscpy(path, (dir + L"/plain").c_str());
    MakeNumberedFileName(path, L"tif");
    EXPECT_EQ(std::wstring(path), dir + L"/plain1.tif");
    wcscpy(path, (dir + L"/free.tif").c_str());
    MakeNumberedFileName(path, L"tif");
    EXPECT_EQ(std::wstring(path), dir + L"/free.tif");

    support.write("zel1.tif", "1");
    // The buffer is both input and output here: it goes in holding the folder with its closing
    // slash and comes back with the file name added.
    wcscpy(path, (dir + L"/").c_str());
    EXPECT_EQ(MakeTempTifName(path, 0), 1);
    EXPECT_EQ(std::wstring(path), dir + L"/zel2.tif");

    setenv("TMPDIR", support.path.c_str(), 1);
    wchar_t a[1024], b[1024];
    ASSERT_EQ(MakeTempImageName(a, L"tif", nullptr), 1);
    // Reads the number behind "imagei" (six characters), so the test does not depend on where the
    // numbering starts. It takes the first "imagei" in the whole path, so the folder's own name
    // must not contain that word.
    auto number = [](const wchar_t* name) {
        return wcstol(wcsstr(name, L"imagei") + 6, nullptr, 10);
    };
    // Occupies the candidate that would come next. If the first name had number 5, number 6 now
    // exists and the second call must answer 7.
    support.write("imagei" + std::to_string(number(a) + 1) + ".tif", "1");
    ASSERT_EQ(MakeTempImageName(b, L"tif", nullptr), 1);
    EXPECT_NE(std::wstring(a), std::wstring(b));
    EXPECT_EQ(number(b), number(a) + 2); // the existing candidate was skipped
    // The variable belongs to the whole process and would otherwise point later tests at this
    // test's folder.
    unsetenv("TMPDIR");
}

// Text that does not fit gives a null result instead of a shortened copy: "abcdef" needs seven
// bytes with its terminator and the buffer has four. The narrow buffer is then left as an empty
// string. "ab" with its terminator fills the three wide characters exactly and is accepted.
TEST_F(Utils, ConversionsIntoSmallBuffers) {
    char small[4];
    EXPECT_EQ(WideToAnsi(L"abcdef", small, sizeof small), nullptr);
    EXPECT_EQ(small[0], 0);
    wchar_t wide[3];
    EXPECT_EQ(AnsiToWide("abcdef", wide, 3), nullptr);
    EXPECT_NE(AnsiToWide("ab", wide, 3), nullptr);
    EXPECT_STREQ(wide, L"ab");
    // The two Alloc conversions hand over memory that the caller frees with memFree. The three
    // characters become five bytes, as each accented letter takes two in UTF-8, which is code page
    // 65001.
    char* narrowCopy = WideToAnsiAlloc(L"\u00e9t\u00e9");
    ASSERT_NE(narrowCopy, nullptr);
    EXPECT_STREQ(narrowCopy, "\xc3\xa9t\xc3\xa9");
    wchar_t* back = AnsiToWideAlloc(narrowCopy);
    EXPECT_STREQ(back, L"\u00e9t\u00e9");
    memFree(narrowCopy);
    memFree(back);
    EXPECT_EQ(GetCachedCodePage(), 65001);
}

// The status comes back unchanged as an int, so a caller can print and return in one step. Status
// 0 prints nothing, and a null context is replaced by the word "Error".
TEST_F(Utils, PrintErrorStatus) {
    EXPECT_EQ(PrintErrorStatus(0, L"ctx"), 0);
    EXPECT_EQ(transcript(), "");
    EXPECT_EQ(PrintErrorStatus(Zcad::eKeyNotFound, L"ctx"), (int)Zcad::eKeyNotFound);
    EXPECT_EQ(transcript(), " ctx: eKeyNotFound \n");
    host->clearTranscript();
    PrintErrorStatus(Zcad::eKeyNotFound, nullptr);
    EXPECT_EQ(transcript(), " Error: eKeyNotFound \n");
}

// DeleteFileIfExists answers 1 when the file is gone afterwards, so the second call on the same
// path succeeds too. An empty path does not count as an existing file.
TEST_F(Utils, FileTests) {
    support.write("f", "1");
    std::wstring f = widen(support.path + "/f");
    EXPECT_EQ(FileExists(f.c_str()), 1);
    EXPECT_EQ(IsFileReadWrite(f.c_str()), 1);
    EXPECT_EQ(DeleteFileIfExists(f.c_str()), 1);
    EXPECT_EQ(FileExists(f.c_str()), 0);
    EXPECT_EQ(DeleteFileIfExists(f.c_str()), 1);
    EXPECT_EQ(FileExists(L""), 0);
}

TEST_F(Utils, CommonProgramFilesFolder) {
    // The earlier content shows that the buffer is overwritten, not appended to.
    wchar_t folder[260] = L"junk";
    ASSERT_EQ(GetCommonProgramFilesFolder(folder), 1);
    EXPECT_STREQ(folder, L"/usr/lib");
    EXPECT_EQ(FileExists(folder), 1);
    EXPECT_EQ(GetCommonProgramFilesFolder(nullptr), 0);
}

TEST_F(Utils, UpperCaseByteOfEveryByte) {
    // Capitals of the small accented letters of code page 850, as the code page charts them.
    const int oem[][2] = {{129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143},
                          {135, 128}, {136, 210}, {137, 211}, {138, 212}, {139, 216}, {140, 215},
                          {141, 222}, {147, 226}, {148, 153}, {149, 227}, {150, 234}, {151, 235},
                          {160, 181}, {161, 214}, {162, 224}, {163, 233}, {164, 165}, {198, 199}};
    // The expected table starts as the identity with a to z moved down by 32 (97 becomes 65), then
    // takes the listed pairs on top. A byte in neither group must come back unchanged.
    int expected[256];
    for (int b = 0; b < 256; ++b)
        expected[b] = b >= 'a' && b <= 'z' ? b - 32 : b;
    for (const auto& pair : oem)
        expected[pair[0]] = pair[1];
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UpperCaseByte((unsigned)b), expected[b]) << "byte " << b;
    // Values above 255 must pass through whole. 256 + 'a' would come back as 'A' if the function
    // looked at the low byte alone.
    for (unsigned big : {256u, 256u + 'a', 0x1E1u, 0xFFFFFFFFu})
        EXPECT_EQ((unsigned)UpperCaseByte(big), big);
}

TEST_F(Utils, UpperCaseStringInPlace) {
    // The characters '{' and '`' are the direct neighbours of 'z' and 'a', so they catch a range
    // that is one too wide. The bytes 0x81, 0xA4 and 0xC6 become 0x9A, 0xA5 and 0xC7 by the code
    // page pairs, and 0xFF has no capital.
    char text[] = "abz{`AZ\x81\xa4\xc6\xff 1";
    EXPECT_EQ(UpperCaseString(text), text);
    EXPECT_STREQ(text, "ABZ{`AZ\x9a\xa5\xc7\xff 1");
    char empty[] = "";
    EXPECT_EQ(UpperCaseString(empty), empty);
    EXPECT_EQ(UpperCaseString(nullptr), nullptr);
}

// The start of a program as the PDF export makes it: recorded only, or started without the
// host waiting for it; a missing program answers 0 with a system error that prints a text.
TEST_F(Utils, ShellExecuteFileStartsOrRecordsAProgram) {
    setenv("ZWHOST_PROGRAM_LOG", (support.path + "/programs.log").c_str(), 1);
    // Waits for "<itself>.go" (half a minute at most), then leaves "<itself>.marker".
    support.write("Probe.exe", "#!/bin/sh\ni=0\n"
                               "while [ ! -e \"$0.go\" ] && [ $i -lt 3000 ]; do\n"
                               "    sleep 0.01; i=$((i + 1))\ndone\n"
                               "echo done > \"$0.marker\"\n");
    std::string program = support.path + "/Probe.exe";
    // The probe is a shell script and needs its execute permission to be started as a program.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    std::wstring wide = widen(program);

    // In this mode the host notes the start without running anything, and the caller still gets 1.
    // The list is cleared so that the entry at index 0 is the one made here.
    zwSetProgramStartRecordOnly(true);
    zwClearProgramStarts();
    EXPECT_EQ(ShellExecuteFile(wide.c_str()), 1);
    ASSERT_EQ(host->programStarts().size(), 1u);
    ZwProgramStart recorded = host->programStarts()[0];
    EXPECT_EQ(recorded.file, wide);
    EXPECT_EQ(recorded.verb, L""); // the default verb
    EXPECT_EQ(recorded.show, 0);   // hidden
    EXPECT_TRUE(recorded.program);
    EXPECT_FALSE(recorded.started);

    zwSetProgramStartRecordOnly(false);
    EXPECT_EQ(ShellExecuteFile(wide.c_str()), 1);
    ASSERT_EQ(host->programStarts().size(), 2u);
    EXPECT_TRUE(host->programStarts()[1].started);
    EXPECT_FALSE(FileExists((wide + L".marker").c_str())); // it still waits, the host did not
    support.write("Probe.exe.go", "");
    // Polls every 10 ms for at most ten seconds, well inside the half minute the probe waits by
    // itself.
    for (int i = 0; i < 1000 && !FileExists((wide + L".marker").c_str()); i++)
        usleep(10000);
    EXPECT_TRUE(FileExists((wide + L".marker").c_str()));

    // Cleared first, so that the ENOENT read below must come from the missing program.
    SetLastSystemError(0);
    EXPECT_EQ(ShellExecuteFile(widen(support.path + "/Missing.exe").c_str()), 0);
    EXPECT_EQ(GetLastSystemError(), (uint32_t)ENOENT);
    host->clearTranscript();
    PrintLastSystemError();
    EXPECT_EQ(transcript(), std::string(strerror(ENOENT)) + "\n");
    unsetenv("ZWHOST_PROGRAM_LOG");
}

// A file another program holds open can be neither removed nor renamed (onto or away): the
// sharing-violation code lands in the plug-in's error cell and prints its text. Released,
// the locked-target path of an image save goes through: remove the target, rename onto it.
TEST_F(Utils, LockedFilesRefuseRemovalAndRename) {
    support.write("a.cg4", "old");
    support.write("zel1.tif", "new");
    std::wstring target = widen(support.path + "/a.cg4"), temp = widen(support.path + "/zel1.tif");
    // The hold lasts until zwReleaseFile gets this same value back; a negative value means the
    // file could not be held.
    int held = zwHoldFile((support.path + "/a.cg4").c_str());
    ASSERT_GE(held, 0);
    struct Case {
        const char* what;
        int result, expected;
    };
    // The three calls run here, in the order of the rows, while the array is filled; the loop
    // below just compares. The error code checked after it is therefore the one left after the
    // last row.
    const Case cases[] = {
        {"remove", DeleteFileIfExists(target.c_str()), 0},
        {"rename onto", RenameFile(temp.c_str(), target.c_str()), -1},
        {"rename away", RenameFile(target.c_str(), widen(support.path + "/b.cg4").c_str()), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, c.expected);
    }
    EXPECT_EQ(GetLastSystemError(), (uint32_t)EBUSY);
    host->clearTranscript();
    PrintLastSystemError();
    EXPECT_EQ(transcript(), std::string(strerror(EBUSY)) + "\n");
    EXPECT_FALSE(transcript().empty() || transcript() == "\n");
    EXPECT_EQ(FileExists(target.c_str()), 1);
    EXPECT_EQ(FileExists(temp.c_str()), 1);

    zwReleaseFile(held);
    // The refused calls left EBUSY behind. With the code at 0 the check further down shows that
    // the successful removal and rename set no error.
    SetLastSystemError(0);
    EXPECT_EQ(DeleteFileIfExists(target.c_str()), 1);
    EXPECT_EQ(RenameFile(temp.c_str(), target.c_str()), 0);
    EXPECT_EQ(GetLastSystemError(), 0u);
    std::ifstream in(support.path + "/a.cg4");
    std::string text;
    in >> text;
    // The text that was in the temporary file now stands under the target's name, so the rename
    // moved the content.
    EXPECT_EQ(text, "new");
    EXPECT_EQ(FileExists(temp.c_str()), 0);
    // A rename that fails for another reason keeps that reason.
    EXPECT_EQ(RenameFile(temp.c_str(), target.c_str()), -1);
    EXPECT_EQ(GetLastSystemError(), (uint32_t)ENOENT);
}

} // namespace

namespace {

// Captions come from the prompt tables, so these are loaded after the common set-up and before a
// test asks for one. The drawing is asserted as well, which ends a test early if it cannot be
// made.
class MessageBoxes : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
    }
};

// Each box as the script answers it: what it stores, what it answers, and the caption, buttons
// and icon it was shown with.
TEST_F(MessageBoxes, AnswersCaptionsAndIcons) {
    const std::wstring warning = GetPrompt(kPromptWarningCaption);
    const std::wstring question = GetDlgPrompt(kDlgPromptQuestionCaption);
    ASSERT_FALSE(question.empty());
    // The caption checks below could not tell the two kinds of box apart if both texts were equal.
    ASSERT_NE(question, warning);
    // The preset 7 is neither of the stored values 0 and 1, so a box that forgets to write its
    // answer is noticed. The caption is a pointer to one of the two strings above, which must
    // outlive the table.
    struct Case {
        const char* name;
        const wchar_t* script;
        int (*ask)(int32_t* answer);
        int32_t preset, stored, result;
        const std::wstring* caption;
        unsigned type;
    };
    // Cancelling differs between the two questions: AskOkCancel stores 0 and still returns 1,
    // while AskYesNoCancel returns 0 as well. The warning row copies the return value into the
    // answer, so both columns hold the same number.
    const Case cases[] = {
        {"ok", L"msgbox ok\n", [](int32_t* a) { return AskOkCancel(L"Go?", a); }, 7, 1, 1, &warning,
         MB_OKCANCEL | MB_ICONWARNING},
        {"ok cancelled", L"msgbox cancel\n", [](int32_t* a) { return AskOkCancel(L"Go?", a); }, 7,
         0, 1, &warning, MB_OKCANCEL | MB_ICONWARNING},
        {"yes", L"msgbox yes\n", [](int32_t* a) { return AskYesNoCancel(L"Keep?", a); }, 7, 1, 1,
         &question, MB_YESNOCANCEL | MB_ICONQUESTION},
        {"no", L"msgbox no\n", [](int32_t* a) { return AskYesNoCancel(L"Keep?", a); }, 7, 0, 1,
         &question, MB_YESNOCANCEL | MB_ICONQUESTION},
        // A caller that reads only the answer sees No.
        {"yes/no cancelled", L"msgbox cancel\n",
         [](int32_t* a) { return AskYesNoCancel(L"Keep?", a); }, 7, 0, 0, &question,
         MB_YESNOCANCEL | MB_ICONQUESTION},
        {"warning", L"msgbox ok\n", [](int32_t* a) { return *a = ShowWarningBox(L"Careful"); }, 7,
         1, 1, &warning, MB_OK | MB_ICONWARNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = host->messageBoxes().size();
        // The reply must be in the script before the box is asked for, since the box takes its
        // answer from there.
        host->feed(c.script);
        int32_t answer = c.preset;
        EXPECT_EQ(c.ask(&answer), c.result);
        EXPECT_EQ(answer, c.stored);
        ASSERT_EQ(host->messageBoxes().size(), before + 1);
        const ZwMessageBoxRecord& box = host->messageBoxes().back();
        EXPECT_TRUE(box.answered);
        EXPECT_EQ(box.caption, *c.caption);
        EXPECT_EQ(box.type, c.type);
    }
    host->feed(L"msgbox no\n");
    // ShowMessageBox returns the button itself and not a 0 or 1, and it uses the warning caption
    // even with the information icon.
    EXPECT_EQ(ShowMessageBox(L"Any?", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(host->messageBoxes().back().type, (unsigned)(MB_YESNO | MB_ICONINFORMATION));
    EXPECT_EQ(host->messageBoxes().back().caption, warning);
}

} // namespace
