// The raster file questions by script: the command line (file-dialog variable off) and the
// common file dialog with its hook, the backup copy of an overwritten file, and GDETACH's save
// under a new name.
#include "attachfixture.h"
#include "imageattr.h"
#include "rasterdialogs.h"
#include "frame/filetypes.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RasterDialogs : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        folder = support.path + "/";
        ImageRecord& r = *frame().curImage;
        wcscpy(r.saveExtension, L".tif");
        wcscpy(r.defaultExtension, L".tif");
        wcscpy(r.backupExtension, L".ZEL");
        r.tiffCompression = 2;
        r.makeBackup = 0;
        std::ofstream(folder + "a.tif") << "old a";
        std::ofstream(folder + "b.cg4") << "old b";
        mkdir((folder + "sub").c_str(), 0755);
    }
    void fileDialogs(bool on) { ASSERT_TRUE(host->setSysvar(L"FILEDIA", on ? L"1" : L"0")); }
    std::string prompt(int number, const std::string& argument = "") {
        wchar_t text[2048];
        zwSnwprintf(text, 2048, GetPrompt(number), widen(argument).c_str());
        return narrow(text);
    }
    // GetRasterFileToOpen over the answers; the path found ("" when cancelled).
    std::string open(const std::string& proposal, const std::wstring& answers,
                     std::string* extension = nullptr) {
        host->feed(answers);
        wchar_t path[kRasterPathChars], ext[kRasterExtChars] = {};
        wchar_t defaultExtension[kRasterExtChars] = L".tif";
        wcscpy(path, widen(proposal).c_str());
        wchar_t cg4[] = L".cg4";
        wchar_t* list[] = {cg4, nullptr};
        int rc = GetRasterFileToOpen(g_kwReadFormats, L"Raster file <%s>: ", path, defaultExtension,
                                     list, ext, 1);
        if (extension) *extension = narrow(ext);
        return rc ? narrow(path) : "";
    }
    // GetRasterFileToSave of the active image's raster (kind 1) over the answers.
    std::string save(const std::string& proposal, const std::wstring& answers,
                     int32_t* code = nullptr, int makeBackup = 0) {
        host->feed(answers);
        wchar_t path[kRasterPathChars], ext[kRasterExtChars] = {};
        wcscpy(path, widen(proposal).c_str());
        int32_t writer = 0;
        int rc = GetRasterFileToSave(g_kwReadFormats, L"Raster file <%s>: ", path,
                                     widen(folder).c_str(), L".tif", makeBackup, ext, 1, &writer);
        if (code) *code = writer;
        return rc ? narrow(path) : "";
    }
    std::string folder;
};

TEST_F(RasterDialogs, CommandLineOpen) {
    fileDialogs(false);
    std::string ext;
    // Enter takes the proposed file; a ".dwg" proposal takes the default extension.
    EXPECT_EQ(open(folder + "a.tif", L"\n", &ext), folder + "a.tif");
    EXPECT_EQ(ext, ".tif");
    EXPECT_EQ(open(folder + "a.dwg", L"\n"), folder + "a.tif");
    // An answer without a dot gets the proposed extension; the folder used last stays.
    EXPECT_EQ(open(folder + "a.tif", L"b\n"), "") << "b.tif does not exist";
    host->clearTranscript();
    EXPECT_EQ(open(folder + "a.tif", L"b.cg4\n", &ext), folder + "b.cg4");
    EXPECT_EQ(ext, ".cg4");
    // A missing file, a missing folder and an empty name (a folder alone) are reported and
    // end the question: the next answer is left for whatever comes after it.
    struct Refused {
        std::wstring answer;
        std::string said;
    } refused[] = {
        {L"nothere.tif", prompt(57, folder + "nothere.tif")},
        {widen(folder) + L"nofolder/x.tif", prompt(55, folder + "nofolder/x.tif")},
        {L"A.TIF", prompt(57, folder + "A.TIF")}, // the user's case is kept
        {widen(folder) + L"sub/", prompt(40)},
    };
    for (const Refused& r : refused) {
        host->clearTranscript();
        EXPECT_EQ(open(folder + "a.tif", r.answer + L"\na\n"), "");
        std::string t = transcript();
        EXPECT_NE(t.find(r.said + "\n" + prompt(1239)), std::string::npos) << t;
        wchar_t next[16] = {};
        EXPECT_EQ(zcedGetString(0, L"", next, 16), RTNORM);
        EXPECT_STREQ(next, L"a");
    }
    // Blanks belong to the name, and quotes around it are dropped.
    std::ofstream(folder + "my scan.tif") << "scan";
    EXPECT_EQ(open(folder + "a.tif", L"\"" + widen(folder) + L"my scan.tif\"\n"),
              folder + "my scan.tif");
    EXPECT_EQ(open(folder + "a.tif", widen(folder) + L"my scan\n"), folder + "my scan.tif");
}

TEST_F(RasterDialogs, CommandLineSaveAsksBeforeOverwriting) {
    fileDialogs(false);
    int32_t code = -1;
    // A new file is taken at once; the code is kept from the caller (0).
    EXPECT_EQ(save(folder + "new.tif", L"\n", &code), folder + "new.tif");
    EXPECT_EQ(code, 0);
    // An existing one: No asks for the name again, Enter means Yes.
    host->clearTranscript();
    EXPECT_EQ(save(folder + "x.tif", L"a\nN\na\n\n"), folder + "a.tif");
    EXPECT_EQ(transcript().find(prompt(664, folder + "a.tif")) != std::string::npos, true)
        << transcript();
    EXPECT_EQ(save(folder + "x.tif", L"a.tif\n^C\n^C\n"), "");
    // A ".dwg" proposal stays on a save.
    EXPECT_EQ(save(folder + "x.dwg", L"\n"), folder + "x.dwg");
}

TEST_F(RasterDialogs, BackupCopiesTheOverwrittenFileAfterTheChoice) {
    fileDialogs(false);
    std::ofstream(folder + "a.ZEL") << "older backup";
    // Cancelled: no backup is made, the older one stays.
    EXPECT_EQ(save(folder + "a.tif", L"\nN\n^C\n", nullptr, 1), "");
    EXPECT_EQ(bytesOf(folder + "a.ZEL"), "older backup");
    // Chosen and confirmed: a backup that is there holds the first original and stays; without
    // one, the file about to be replaced is copied.
    EXPECT_EQ(save(folder + "a.tif", L"\nY\n", nullptr, 1), folder + "a.tif");
    EXPECT_EQ(bytesOf(folder + "a.ZEL"), "older backup");
    std::remove((folder + "a.ZEL").c_str());
    EXPECT_EQ(save(folder + "a.tif", L"\nY\n", nullptr, 1), folder + "a.tif");
    EXPECT_EQ(bytesOf(folder + "a.ZEL"), "old a");
    // The backup is of the file chosen, not of the one proposed.
    EXPECT_EQ(save(folder + "a.tif", L"b.cg4\nY\n", nullptr, 1), folder + "b.cg4");
    EXPECT_EQ(bytesOf(folder + "b.ZEL"), "old b");
    // Suppressed while GCREATE saves.
    std::remove((folder + "b.ZEL").c_str());
    session().rasterDialogs.suppressBackup = 1;
    EXPECT_EQ(save(folder + "b.cg4", L"\nY\n", nullptr, 1), folder + "b.cg4");
    session().rasterDialogs.suppressBackup = 0;
    EXPECT_EQ(bytesOf(folder + "b.ZEL"), "");
    // A copy that cannot be made only says so.
    host->clearTranscript();
    EXPECT_EQ(CopyFileOver(widen(folder + "none.tif").c_str(), widen(folder + "n.ZEL").c_str()), 0);
    EXPECT_EQ(
        CopyFileOver(widen(folder + "a.tif").c_str(), widen(folder + "nofolder/a.ZEL").c_str()), 0);
}

TEST_F(RasterDialogs, CommonDialogAndItsHook) {
    fileDialogs(true);
    int32_t code = 0;
    // A CALS name that the dialog doubled with ".cg4" loses the addition.
    EXPECT_EQ(save(folder + "x.tif", L"file " + widen(folder) + L"x.cal.cg4 filter 4\n", &code),
              folder + "x.cal");
    EXPECT_EQ(code, 12);
    EXPECT_EQ(frame().curImage->saveFormat, 6);
    // Changing the type changes the name's extension at once.
    EXPECT_EQ(save(folder + "y.tif", L"file y.tif filter 4\n", &code), folder + "y.cg4");
    EXPECT_EQ(code, 12);
    EXPECT_EQ(save(folder + "y.cg4", L"file y filter 3\n", &code), folder + "y.tif");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(frame().curImage->saveFormat, 23);
    // An existing file: Cancel in the box shows the dialog again.
    size_t boxes = host->messageBoxes().size();
    EXPECT_EQ(save(folder + "a.tif", L"file a.tif\nmsgbox cancel\nfile cancel\n"), "");
    ASSERT_EQ(host->messageBoxes().size(), boxes + 1);
    EXPECT_EQ(narrow(host->messageBoxes().back().text), prompt(664, folder + "a.tif"));
    EXPECT_EQ(save(folder + "a.tif", L"file a.tif\nmsgbox ok\n", &code), folder + "a.tif");
    EXPECT_EQ(code, 5);
    // The open dialog starts in the folder used last and finds the file.
    EXPECT_EQ(open("", L"file b.cg4\n"), folder + "b.cg4");
    EXPECT_STREQ(session().rasterDialogs.lastRasterFolder, widen(folder).c_str());

    // The hook on its own: other messages, and a table that has no such group.
    EXPECT_EQ(SaveDialogHook(nullptr, WM_INITDIALOG, 0, 0), 1u);
    EXPECT_EQ(SaveDialogHook(nullptr, WM_COMMAND, 0, 0), 0u);
    wchar_t text[32] = L"name";
    SetDialogFileTypes(GetBitonalFileTypes());
    AppendExtensionOfGroup(9, text, 32);
    EXPECT_STREQ(text, L"name");
    AppendExtensionOfGroup(4, text, 32);
    EXPECT_STREQ(text, L"name.cg4");
    const wchar_t* list[] = {L".tif", L".bmp", nullptr};
    EXPECT_EQ(IndexOfText(L".bmp", list), 1);
    EXPECT_EQ(IndexOfText(L".BMP", list), -1);
}

// A grey image is saved through the colour dialog: the chosen type decides the format.
TEST_F(RasterDialogs, ColourImageSaveDialog) {
    writeGreyTiff(folder + "g.tif", 12, 9);
    ZcDbObjectId def = definitionOf(attach(folder + "g.tif"));
    // Without a save definition there is nothing to save.
    GetIsmState()->SetSaveDef(ZcDbObjectId());
    wchar_t path[kRasterPathChars] = L"x.tif", ext[kRasterExtChars] = {};
    int32_t code = 0;
    EXPECT_EQ(GetRasterFileToSave(g_kwReadFormats, L"%s", path, L"", L".tif", 0, ext, 0, &code), 0);
    fileDialogs(true);
    host->feed(L"file g2 filter 3\n"); // PNG, the third type of the list with JPEG
    EXPECT_EQ(IsmSaveImageAs(widen(folder + "g.tif").c_str(), def), 1) << transcript();
    std::string kind = runCommand("identify -format '%m %wx%h' '" + folder + "g2.png' 2>&1");
    EXPECT_EQ(kind, "PNG 12x9");
    std::string dialog = narrow(host->transcript());
    EXPECT_NE(dialog.find("JFIF JPEG"), std::string::npos) << dialog;
}

// GSAVE's save of a host image: the one image is taken, saved under the answered name, and its
// definition follows the file; while GCREATE saves, the active image and the record's name are
// used without a pick.
TEST_F(RasterDialogs, SessionImageSave) {
    fileDialogs(false);
    writeBitonalTiff(folder + "s.tif", 40, 10, 200);
    ZcDbObjectId def = definitionOf(attach(folder + "s.tif"));
    host->feed(L"copy\n");
    ASSERT_EQ(IsmSaveSessionImage(), 1) << transcript();
    EXPECT_EQ(GetIsmState()->GetSaveDef(), def);
    EXPECT_NE(runCommand("tiffinfo '" + folder + "copy.tif' 2>&1").find("CCITT Group 4"),
              std::string::npos);
    EXPECT_EQ(narrow(ImageDefFilePath(def)), folder + "copy.tif");

    GetIsmState()->SetImageDef(def);
    wcscpy(frame().curImage->fileName, widen(folder + "made.tif").c_str());
    session().rasterDialogs.suppressBackup = 1;
    host->feed(L"\n");
    EXPECT_EQ(IsmSaveSessionImage(), 1) << transcript();
    session().rasterDialogs.suppressBackup = 0;
    EXPECT_EQ(narrow(ImageDefFilePath(def)), folder + "made.tif");
    // Cancelled at the name: nothing is written.
    host->feed(L"^C\n");
    EXPECT_EQ(IsmSaveSessionImage(), 0);
}

// GDETACH of a modified image: Yes saves it under the name the user gives, then detaches it.
TEST_F(RasterDialogs, DetachSavesUnderANewName) {
    fileDialogs(false);
    const int width = 24, height = 6;
    writeBitonalTiff(folder + "d.tif", width, height, 200);
    ZcDbObjectId entity = attach(folder + "d.tif");
    ZcDbObjectId def = definitionOf(entity);
    ASSERT_EQ(SetImageDefModified(def, 1), 1);
    host->clearTranscript();
    host->run(L"GDETACH\nmsgbox yes\nkept\n");
    ZcDbRasterImageDef* d = nullptr;
    EXPECT_NE(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk) << transcript();
    std::string info = runCommand("tiffinfo '" + folder + "kept.tif' 2>&1");
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info << transcript();
    // Cancelled at the name: nothing is detached.
    writeBitonalTiff(folder + "e.tif", width, height, 200);
    ZcDbObjectId other = definitionOf(attach(folder + "e.tif"));
    ASSERT_EQ(SetImageDefModified(other, 1), 1);
    host->run(L"GDETACH\nmsgbox yes\n^C\n");
    ASSERT_EQ(zcdbOpenObject(d, other, ZcDb::kForRead), Zcad::eOk);
    d->close();
}

} // namespace
