// The PDF export job and the PDF import by script against the stand-in host. Export: the TIFF
// copies decoded by libtiff, the job read back by the registry tool as a second process, the
// program start recorded, the failures that must leave no job behind, and the whole chain
// through the real images-to-PDF program checked by qpdf and poppler. Import: PDFs made by
// tiff2pdf and qpdf, the files written and attached, their pixels against the sources.
#include "testsupport/testpaths.h"
#include "attachfixture.h"
#include "imageattr.h"
#include "pdfimport.h"
#include "pdfjob.h"
#include "commands/cutpaste.h"
#include "commands/attachcommands.h"
#include "pdfextract.h"
#include "pdffixture.h"
#include "frame/utils.h"
#include "zwsys.h"
#include "frame/framestate.h"

#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Pixels = std::vector<uint32_t>;

// Any TIFF as libtiff decodes it to RGBA, top row first; empty when it cannot be read.
Pixels decodePageTiff(const std::string& path) {
    Pixels pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pixels;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    pixels.resize((size_t)width * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        pixels.clear();
    TIFFClose(tif);
    return pixels;
}

// A 24-bit colour TIFF with a pattern of the seed.
void writeColourTiff(const std::string& path, int width, int height, int seed) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    std::vector<uint8_t> row(3 * width);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < 3 * width; x++)
            row[x] = (uint8_t)(x * 7 + y * 13 + seed * 29);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

const char kJobKey[] = "SOFTWARE\\ZEL\\ZELImageDoc";

class PdfJob : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        setenv("ZWHOST_REGISTRY", (support.path + "/registry").c_str(), 1);
        setenv("ZWHOST_PROGRAM_LOG", (support.path + "/programs.log").c_str(), 1);
        const char* temp = getenv("TMPDIR");
        savedTemp = temp ? temp : "";
        copies = support.path + "/copies";
        ASSERT_EQ(mkdir(copies.c_str(), 0755), 0);
        setenv("TMPDIR", copies.c_str(), 1);
        wcscpy(frame().curImage->pdfAuthor, L"Jane Drafter");
        zwSetProgramStartRecordOnly(true);
        zwClearProgramStarts();
        // These cases answer the file dialogs (FILEDIA 0 asks at the command line).
        ASSERT_TRUE(host->setSysvar(L"FILEDIA", L"1"));
    }
    void TearDown() override {
        zwSetProgramStartRecordOnly(false);
        if (savedTemp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTemp.c_str(), 1);
        unsetenv("ZWHOST_PROGRAM_LOG");
        unsetenv("ZWHOST_REGISTRY");
        Attach::TearDown();
    }
    // The registry tool, a second process, on the job's key.
    std::string job(const std::string& verb, const std::string& name = "",
                    const std::string& text = "", int* status = nullptr) {
        std::string cmd =
            "cd / && " + std::string(ZW_REGISTRY_TOOL) + " " + verb + " '" + kJobKey + "'";
        if (!name.empty()) cmd += " '" + name + "'";
        if (!text.empty()) cmd += " '" + text + "'";
        return runCommand(cmd + " 2>/dev/null", status);
    }
    std::map<std::string, std::string> jobValues() {
        std::map<std::string, std::string> values;
        std::string listed = job("list");
        size_t at = 0;
        while (at < listed.size()) {
            size_t end = listed.find('\n', at);
            if (end == std::string::npos) end = listed.size();
            std::string line = listed.substr(at, end - at);
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
            at = end + 1;
        }
        return values;
    }
    // A fake program on the support path; the host only records its start.
    void installFakeProgram() {
        support.write("ZelImageDoc.exe", "#!/bin/sh\nexit 1\n");
        ASSERT_EQ(chmod((support.path + "/ZelImageDoc.exe").c_str(), 0755), 0);
    }
    // Two bitonal images (modified) and a colour one; their files in dictionary order.
    std::vector<std::string> attachThree() {
        writeBitonalTiff(file("a.tif"), 90, 40, 200);
        writeBitonalTiff(file("b.tif"), 33, 70, 300);
        writeColourTiff(file("c.tif"), 21, 9, 1);
        for (const char* name : {"a.tif", "b.tif"})
            EXPECT_EQ(SetImageDefModified(definitionOf(attach(file(name))), 1), 1);
        attach(file("c.tif"));
        return dictionaryFiles();
    }
    std::vector<std::string> dictionaryFiles() {
        std::vector<std::string> files;
        ZcDbDictionary* dict = nullptr;
        ZcDbObjectId id = ZcDbRasterImageDef::imageDictionary(host->database());
        if (zcdbOpenObject(dict, id, ZcDb::kForRead) != Zcad::eOk) return files;
        std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
        for (; !it->done(); it->next()) {
            ZcDbRasterImageDef* d = nullptr;
            if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk) continue;
            files.push_back(narrow(d->activeFileName()));
            d->close();
        }
        dict->close();
        return files;
    }
    std::string prompt(int number) { return narrow(GetPrompt(number)); }
    std::string promptWith(int number, const std::string& text) {
        wchar_t line[2048];
        zwSnwprintf(line, 2048, GetPrompt(number), widen(text).c_str());
        return narrow(line);
    }
    std::string promptWith(int number, int value) {
        wchar_t line[256];
        zwSnwprintf(line, 256, GetPrompt(number), value);
        return narrow(line);
    }
    std::string savedTemp, copies;
};

// The whole export: images saved first, one copy per definition that decodes to its image,
// the job in page order with REG_SZ sizes, an earlier job's surplus values gone, the
// program's start recorded.
TEST_F(PdfJob, GpdfsaveWritesCopiesJobAndStartsTheProgram) {
    std::vector<std::string> sources = attachThree();
    ASSERT_EQ(sources.size(), 3u);
    installFakeProgram();
    for (const char* name : {"Image4", "Image5"})
        job("set", name, file("earlier.tif"));

    ASSERT_EQ(host->run(L"GPDFSAVE\nfile " + widen(file("report")) + L"\n"), 0) << transcript();
    std::string t = transcript();
    // The images marked modified were saved before the dialog asked for the PDF; their files
    // already hold their pixels, so they are not written again.
    size_t dialog = t.find("report");
    for (const char* name : {"a.tif", "b.tif"}) {
        size_t written = t.find(promptWith(kPromptImageUnchanged, file(name)));
        EXPECT_NE(written, std::string::npos) << t;
        EXPECT_LT(written, dialog) << t;
    }
    EXPECT_EQ(t.find(prompt(kPromptCopiesFailed).substr(3)), std::string::npos) << t;

    std::map<std::string, std::string> values = jobValues();
    EXPECT_EQ(values["Author"], "Jane Drafter");
    EXPECT_EQ(values["PDF"], file("report") + ".pdf");
    EXPECT_EQ(values.count("Image4") + values.count("Image5"), 0u);
    ASSERT_EQ(values.size(), 5u) << job("list");
    for (int i = 1; i <= 3; i++) {
        SCOPED_TRACE(i);
        std::string copy = values["Image" + std::to_string(i)];
        EXPECT_EQ(copy.rfind(copies + "/", 0), 0u) << copy;
        Pixels decoded = decodePageTiff(copy);
        ASSERT_FALSE(decoded.empty()) << copy;
        EXPECT_EQ(decoded, decodePageTiff(sources[i - 1])) << sources[i - 1];
    }
    // REG_SZ, the terminator counted in the size.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, widen(kJobKey).c_str(), 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    for (const auto& [name, text] : values) {
        DWORD type = 0, bytes = 0;
        ASSERT_EQ(RegQueryValueExW(key, widen(name).c_str(), nullptr, &type, nullptr, &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, (DWORD)REG_SZ) << name;
        EXPECT_EQ(bytes, 2 * widen(text).size() + 2) << name;
    }
    RegCloseKey(key);

    std::vector<ZwProgramStart> starts = host->programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(narrow(starts[0].path), support.path + "/ZelImageDoc.exe");
    EXPECT_EQ(starts[0].verb, L"");
    EXPECT_EQ(starts[0].show, 0);
    EXPECT_TRUE(starts[0].program);
}

// The dialog's name: ".pdf" is appended unless the extension already is PDF in any case.
TEST_F(PdfJob, PdfNameGetsItsExtension) {
    attachThree();
    installFakeProgram();
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"report", "report.pdf"},
        {"report.PDF", "report.PDF"},
        {"report.v1", "report.v1.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(host->run(L"GPDFSAVE\nfile " + widen(file(c.typed)) + L"\n"), 0);
        EXPECT_EQ(job("get", "PDF"), file(c.stored) + "\n");
    }
    // Cancel: no job, no start.
    job("delete", "PDF");
    zwClearProgramStarts();
    ASSERT_EQ(host->run(L"GPDFSAVE\nfile cancel\n"), 0);
    int status = 0;
    job("get", "PDF", "", &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(host->programStarts().empty());
}

// Without the program the job is still written and the command line says why nothing runs.
TEST_F(PdfJob, MissingProgramIsReported) {
    attachThree();
    ASSERT_EQ(host->run(L"GPDFSAVE\nfile " + widen(file("report.pdf")) + L"\n"), 0);
    EXPECT_NE(transcript().find("Error: PDF support module not found"), std::string::npos)
        << transcript();
    EXPECT_TRUE(host->programStarts().empty());
    EXPECT_EQ(job("get", "PDF"), file("report.pdf") + "\n");
}

// Copies that cannot be written, or whose path the program could not read back, are each
// reported; when none is left there is no job, no start and the body gives 0.
TEST_F(PdfJob, FailedCopiesLeaveNoJob) {
    std::vector<std::string> sources = attachThree();
    installFakeProgram();
    std::string longFolder = copies + "/" + std::string(200, 'l') + "/" + std::string(200, 'm');
    ASSERT_EQ(system(("mkdir -p '" + longFolder + "'").c_str()), 0);
    struct Case {
        const char* what;
        std::string temp;
    } cases[] = {
        {"paths over 389 characters", longFolder},
        {"folder missing", copies + "/missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TMPDIR", c.temp.c_str(), 1);
        host->clearTranscript();
        host->feed(L"file " + widen(file("report.pdf")) + L"\n");
        EXPECT_EQ(Cmd_GPDFSAVE(0), 0);
        std::string t = transcript();
        for (const std::string& source : sources)
            EXPECT_NE(t.find(promptWith(kPromptImageNotSaved, source)), std::string::npos) << t;
        EXPECT_NE(t.find(promptWith(kPromptCopiesFailed, 3)), std::string::npos) << t;
        EXPECT_EQ(job("list"), "");
        EXPECT_TRUE(host->programStarts().empty());
        EXPECT_TRUE(filesIn(c.temp).empty());
    }
}

// A PDF name the program could not read back ends the command before any copy is written.
TEST_F(PdfJob, OverlongPdfNameIsRefused) {
    attachThree();
    installFakeProgram();
    std::string folder = support.path + "/" + std::string(200, 'p') + "/" + std::string(200, 'q');
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    host->feed(L"file " + widen(folder) + L"/report.pdf\n");
    EXPECT_EQ(Cmd_GPDFSAVE(0), 0);
    EXPECT_NE(transcript().find(promptWith(kPromptPathTooLong, folder + "/report.pdf")),
              std::string::npos)
        << transcript();
    EXPECT_EQ(job("list"), "");
    EXPECT_TRUE(filesIn(copies).empty());
}

// A registry store that cannot be used: the box, no start, and the copies are not left behind.
TEST_F(PdfJob, UnusableRegistryLeavesNoCopies) {
    attachThree();
    installFakeProgram();
    support.write("registry", "this is not a registry store\n");
    host->feed(L"file " + widen(file("report.pdf")) + L"\nmsgbox ok\n");
    EXPECT_EQ(Cmd_GPDFSAVE(0), 1);
    EXPECT_NE(transcript().find("Error: Registry access denied"), std::string::npos)
        << transcript();
    EXPECT_TRUE(host->programStarts().empty());
    EXPECT_TRUE(filesIn(copies).empty());
}

// No drawing: prompt 782; a drawing without images: prompt 1102; neither asks for a PDF.
TEST_F(PdfJob, NothingToExport) {
    EXPECT_EQ(Cmd_GPDFSAVE(0), 0);
    EXPECT_NE(transcript().find(prompt(kPromptNoDrawingImages)), std::string::npos) << transcript();
    ASSERT_TRUE(host->closeDrawing());
    host->clearTranscript();
    EXPECT_EQ(Cmd_GPDFSAVE(0), 0);
    EXPECT_NE(transcript().find(prompt(kPromptNoDrawing)), std::string::npos) << transcript();
    EXPECT_EQ(job("list"), "");
}

// A job shorter than an earlier, unconsumed one removes the surplus values; a writer failing
// half-way would have left "Author" and "PDF" gone (the reader then finds no job).
TEST_F(PdfJob, WritePdfJobReplacesAnEarlierJob) {
    for (int i : {1, 2, 3, 50, 99})
        job("set", "Image" + std::to_string(i), "/old/" + std::to_string(i) + ".tif");
    EXPECT_TRUE(WritePdfJob(L"A", L"/out/x.pdf", {L"/tmp/one.tif", L"/tmp/two.tif"}));
    EXPECT_EQ(jobValues(), (std::map<std::string, std::string>{{"Author", "A"},
                                                               {"PDF", "/out/x.pdf"},
                                                               {"Image1", "/tmp/one.tif"},
                                                               {"Image2", "/tmp/two.tif"}}));
    EXPECT_TRUE(ClearPdfJobValues());
    EXPECT_EQ(job("list"), "");
}

TEST(EnsureTrailingSeparator, Cases) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L"/", L"/"},
        {L"\\", L"\\"},
        {L"C:\\scans", L"C:\\scans\\"},
        {L"C:\\scans\\", L"C:\\scans\\"},
        {L"/home/scans", L"/home/scans/"},
        {L"/home/scans/", L"/home/scans/"},
        {L"C:\\mixed/part", L"C:\\mixed/part\\"}, // a backslash decides first
        {L"/scans", L"/scans"},                   // the first character does not count
        {L"scans", L"scans"},
    };
    for (const Case& c : cases) {
        std::wstring folder = c.in;
        EnsureTrailingSeparator(folder);
        EXPECT_EQ(folder, c.out) << narrow(c.in);
    }
}

// The chain with the real program: the PDF it makes passes qpdf's check and holds one image a
// copy, and the copies are consumed.
TEST_F(PdfJob, TheRealProgramMakesThePdf) {
    attachThree();
    std::string program = std::string(ZELRAST_SUPPORT_DIR) + "/ZelImageDoc.exe";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    ASSERT_EQ(system(("cp '" + program + "' '" + support.path + "/'").c_str()), 0);
    zwSetProgramStartRecordOnly(false);
    const std::string kAuthorOnly = "Author=Jane Drafter\n";
    ASSERT_EQ(host->run(L"GPDFSAVE\nfile " + widen(file("chain")) + L"\n"), 0) << transcript();
    ASSERT_EQ(host->programStarts().size(), 1u);
    ASSERT_TRUE(host->programStarts()[0].started);
    // The program deletes "PDF" when it takes the job and its last image value at the end.
    // It writes the PDF after the last page; poll until qpdf accepts it (20 s at most).
    int status = -1;
    std::string check;
    for (int i = 0; i < 400; i++) {
        check = runCommand("qpdf --check '" + file("chain.pdf") + "' 2>&1", &status);
        if (status == 0 && job("list") == kAuthorOnly && filesIn(copies).empty()) break;
        usleep(50000);
    }
    EXPECT_EQ(job("list"), kAuthorOnly); // the program keeps "Author"
    EXPECT_TRUE(filesIn(copies).empty());
    EXPECT_EQ(status, 0) << check;
    std::string list = runCommand("pdfimages -list '" + file("chain.pdf") + "' 2>&1");
    std::vector<int> pages;
    size_t at = list.find('\n', list.find("-----"));
    while (at != std::string::npos && at + 1 < list.size()) {
        pages.push_back(std::atoi(list.c_str() + at + 1));
        at = list.find('\n', at + 1);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3})) << list;
}

class PdfAttach : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        out = support.path + "/out";
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        // No trailing separator: the import adds it.
        wcscpy(frame().curImage->rasterFolder, widen(out).c_str());
        ASSERT_TRUE(host->setSysvar(L"FILEDIA", L"1")); // the cases answer the file dialog
    }
    // Two G4 pages, a colour page as JPEG and a 4 x 4 page joined by qpdf; the sources.
    std::vector<std::string> makeMixedPdf(const std::string& pdf) {
        using pdffixture::Kind;
        struct Page {
            const char* name;
            Kind kind;
            int width, height;
            const char* options;
        } pages[] = {
            {"g1", Kind::kG4, 203, 61, ""},
            {"g2", Kind::kG4, 64, 130, ""},
            {"rgb", Kind::kRgb, 40, 24, "-j"},
            {"tiny", Kind::kGrey, 4, 4, ""},
        };
        std::vector<std::string> sources, pdfs;
        for (const Page& p : pages) {
            std::string tiff = file(std::string(p.name) + ".tif");
            EXPECT_TRUE(pdffixture::writeTiff(tiff, p.kind, p.width, p.height,
                                              (unsigned)sources.size() + 1));
            EXPECT_TRUE(pdffixture::tiffToPdf(tiff, tiff + ".pdf", p.options));
            sources.push_back(tiff);
            pdfs.push_back(tiff + ".pdf");
        }
        EXPECT_TRUE(pdffixture::joinPdfs(pdfs, pdf));
        return sources;
    }
    std::vector<std::string> attachedFiles() {
        std::vector<std::string> files;
        for (const ZwImageDefView& v : host->imageDefs())
            files.push_back(narrow(v.activeFile));
        return files;
    }
    std::string out;
};

// The images are written as "<folder>/<title>_<k>" and attached in index order; the small
// one is skipped without using a number; the TIFFs hold the source pixels.
TEST_F(PdfAttach, ImagesAreWrittenAndAttachedInIndexOrder) {
    std::vector<std::string> sources = makeMixedPdf(file("plan.pdf"));
    ASSERT_EQ(host->run(L"GPDFATTACH\nfile " + widen(file("plan.pdf")) + L"\n"), 0) << transcript();
    std::vector<std::string> expected = {out + "/plan_1.tif", out + "/plan_2.tif",
                                         out + "/plan_3.jpg"};
    EXPECT_EQ(attachedFiles(), expected) << transcript();
    EXPECT_EQ(pdffixture::rgbaOf(expected[0]), pdffixture::rgbaOf(sources[0]));
    EXPECT_EQ(pdffixture::rgbaOf(expected[1]), pdffixture::rgbaOf(sources[1]));
    EXPECT_EQ(filesIn(out).size(), 3u);
    EXPECT_EQ(host->entities(L"IMAGE").size(), 3u);
}

// A failed write still uses its number, and what was written is attached.
TEST_F(PdfAttach, FailedWriteKeepsItsNumber) {
    makeMixedPdf(file("plan.pdf"));
    ASSERT_EQ(mkdir((out + "/plan_1.tif").c_str(), 0755), 0); // the write cannot replace it
    std::wstring message = L"old";
    EXPECT_EQ(ImportPdfImages(widen(file("plan.pdf")), widen(out + "/plan"), &message), 0);
    EXPECT_EQ(message, L"");
    EXPECT_EQ(attachedFiles(),
              (std::vector<std::string>{out + "/plan_2.tif", out + "/plan_3.jpg"}));
    EXPECT_NE(
        transcript().find("Image Write Error: " + std::to_string(kPdfErrorWrite) + "; message: "),
        std::string::npos)
        << transcript();
}

// What cannot be imported: a PDF without images (prompt 1216), one whose only image is
// skipped (prompt 1217), an unreadable one (the open error on the command line and in a box).
TEST_F(PdfAttach, NothingToImport) {
    std::string blank = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\n"
                        "trailer<</Root 1 0 R>>\n%%EOF\n";
    support.write("blank.pdf", blank);
    ASSERT_TRUE(pdffixture::writeTiff(file("tiny.tif"), pdffixture::Kind::kGrey, 4, 4, 1));
    ASSERT_TRUE(pdffixture::tiffToPdf(file("tiny.tif"), file("tiny.pdf")));
    support.write("bad.pdf", "this is no PDF\n");
    struct Case {
        const char* pdf;
        std::string said;
        size_t boxes;
    } cases[] = {
        {"blank.pdf", promptText(kPromptPdfWithoutImages), 0},
        {"tiny.pdf", promptText(kPromptNoPdfImageWritten), 0},
        {"bad.pdf", "PDF Open Error: " + std::to_string(kPdfErrorDamaged) + ";  message: ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        host->clearTranscript();
        size_t boxes = host->messageBoxes().size();
        std::wstring message;
        EXPECT_EQ(ImportPdfImages(widen(file(c.pdf)), widen(out + "/x"), &message), 2);
        EXPECT_NE(transcript().find(c.said), std::string::npos) << transcript();
        ASSERT_EQ(host->messageBoxes().size(), boxes + c.boxes);
        if (c.boxes) {
            EXPECT_EQ(narrow(host->messageBoxes().back().text).rfind(c.said, 0), 0u);
        }
        EXPECT_TRUE(host->imageDefs().empty());
        EXPECT_TRUE(filesIn(out).empty());
    }
}

// A title holding braces, and a base name holding a backslash, reach the library unchanged.
TEST_F(PdfAttach, NamesWithBracesAndBackslashes) {
    ASSERT_TRUE(pdffixture::writeTiff(file("g.tif"), pdffixture::Kind::kG4, 50, 20, 3));
    ASSERT_TRUE(pdffixture::tiffToPdf(file("g.tif"), file("a}b{c.pdf")));
    ASSERT_EQ(host->run(L"GPDFATTACH\nfile " + widen(file("a}b{c.pdf")) + L"\n"), 0);
    EXPECT_EQ(attachedFiles(), (std::vector<std::string>{out + "/a}b{c_1.tif"})) << transcript();
    std::wstring message;
    EXPECT_EQ(ImportPdfImages(widen(file("a}b{c.pdf")), widen(out + "/x\\y}"), &message), 0);
    EXPECT_EQ(pdffixture::rgbaOf(out + "/x\\y}_1.tif"), pdffixture::rgbaOf(file("g.tif")));
    EXPECT_EQ(PdfImageOptionList(L"C:\\s}x"), L"filename={C:\\\\s\\}x} dpi={300}");
}

TEST_F(PdfAttach, NoDrawingOrCancel) {
    host->feed(L"file cancel\n");
    EXPECT_EQ(Cmd_GPDFATTACH(0), 1);
    EXPECT_TRUE(host->imageDefs().empty());
    ASSERT_TRUE(host->closeDrawing());
    host->clearTranscript();
    EXPECT_EQ(Cmd_GPDFATTACH(0), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoDrawing)), std::string::npos) << transcript();
}

} // namespace
