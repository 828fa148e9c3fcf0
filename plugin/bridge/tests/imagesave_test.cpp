// Saving images: the writer-code tables, every format the host library writes read back by
// the library itself and by independent readers (libtiff, tiffinfo, ImageMagick), the save of
// a drawing and the close of a document by script, and the writes that must not lose a file
// (a held target, a writer that fails half-way).
#include "testsupport/bitonaltiff.h"
#include "testsupport/magickread.h"
#include "attachfixture.h"
#include "imageattr.h"
#include "imagesave.h"
#include "frame/filetypes.h"
#include "host/entry.h"
#include "host/savetrack.h"
#include "frame/utils.h"
#include "redit.h"
#include "zwsys.h"
#include "reditclient.h"
#include "frame/framestate.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Rows = BitRows;

Rows randomPicture(int width, int height, unsigned seed) {
    Rows rows(height, std::vector<uint8_t>((width + 7) / 8));
    unsigned state = seed * 2654435761u + 1;
    for (auto& row : rows) {
        for (auto& b : row) {
            state = state * 1103515245u + 12345u;
            b = (uint8_t)(state >> 16);
        }
        if (width % 8) row.back() &= (uint8_t)(0xFF << (8 - width % 8));
    }
    return rows;
}

Rows inverted(Rows rows, int width) {
    for (auto& row : rows) {
        for (auto& b : row)
            b = (uint8_t)~b;
        if (width % 8) row.back() &= (uint8_t)(0xFF << (8 - width % 8));
    }
    return rows;
}

// libtiff's decode (tiffcp undoes tiles and compression first), ink as set bits whatever the
// file's photometric convention.
Rows readTiff(const std::string& path, int width) {
    Rows rows;
    std::string plain = path + ".plain.tif";
    runCommand("tiffcp -s -c none -r 1000000 '" + path + "' '" + plain + "' 2>&1");
    TIFF* tif = TIFFOpen(plain.c_str(), "r");
    if (!tif) return rows;
    uint32_t height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<uint8_t> buffer(TIFFScanlineSize(tif) + 8);
    for (uint32_t y = 0; y < height; y++) {
        if (TIFFReadScanline(tif, buffer.data(), y, 0) < 0) break;
        std::vector<uint8_t> row(buffer.begin(), buffer.begin() + (width + 7) / 8);
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& b : row)
                b = (uint8_t)~b;
        if (width % 8) row.back() &= (uint8_t)(0xFF << (8 - width % 8));
        rows.push_back(row);
    }
    TIFFClose(tif);
    std::remove(plain.c_str());
    return rows;
}

// ImageMagick's decode of a file (with a coder prefix such as "cals:"), as packed rows.
Rows readWithImageMagick(const std::string& source, int width) {
    // ImageMagick takes a one-bit PCX's colours from elsewhere than its header: netpbm reads it.
    MagickPixels m = source.rfind("pcx:", 0) == 0
                         ? magickPixelsOf("-", "pcxtoppm '" + source.substr(4) + "' 2>/dev/null | ")
                         : magickPixelsOf("'" + source + "'");
    Rows rows;
    if (m.columns != width) return rows;
    for (int y = 0; y < m.rows; y++) {
        std::vector<uint8_t> row((width + 7) / 8);
        for (int x = 0; x < width; x++)
            if (m.px[(size_t)y * width + x]) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        rows.push_back(row);
    }
    return rows;
}

// "" when the pictures are the same, else where they first differ.
std::string rowsDiffer(const Rows& a, const Rows& b) {
    if (a.size() != b.size())
        return "heights " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t y = 0; y < a.size(); y++)
        if (a[y] != b[y]) return "row " + std::to_string(y);
    return "";
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary files of writes ("zel<n>.tif") in the folder.
std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 7 && name.rfind("zel", 0) == 0 && isdigit((unsigned char)name[3]) &&
                name.substr(name.size() - 4) == ".tif")
                found.push_back(name);
        }
        closedir(d);
    }
    return found;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class ImageSave : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        frame().curImage->tiffCompression = 2; // group 4
        frame().curImage->makeBackup = 0;
    }
    void TearDown() override {
        for (int token : held)
            zwReleaseFile(token);
        Attach::TearDown();
    }
    // A bitonal file attached; its definition.
    ZcDbObjectId attachScan(const std::string& name, const Rows& rows, int width,
                            int compression = COMPRESSION_CCITTFAX4) {
        writeBitonalTiff(file(name), rows, width, compression);
        return definitionOf(attach(file(name)));
    }
    ZcDbObjectId attachCals(const std::string& name, const Rows& rows, int width) {
        std::string pbm = file("source.pbm");
        {
            std::ofstream out(pbm, std::ios::binary);
            out << "P4\n" << width << " " << rows.size() << "\n";
            for (const auto& row : rows)
                out.write(reinterpret_cast<const char*>(row.data()), (std::streamsize)row.size());
        }
        runCommand("convert '" + pbm + "' 'cals:" + file(name) + "' 2>&1");
        return definitionOf(attach(file(name)));
    }
    // Marks the definition modified and changes its corner pixel, so that its file no longer
    // holds the picture and a save has something to write.
    void markModified(ZcDbObjectId def) {
        ZcDbRasterImageDef* d = nullptr;
        ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForWrite), Zcad::eOk);
        Ztil::Image* picture = nullptr;
        if (d->openImage(picture) == Zcad::eOk && picture && picture->isValid()) {
            std::unique_ptr<Ztil::RowProviderInterface> corner(
                picture->read(Ztil::Size(1, 1), Ztil::Offset(0, 0)));
            Ztil::DataBuffer row(16);
            corner->getNextRow(row);
            corner.reset();
            Ztil::DataModel::BitsPerPixel bits = picture->dataModel().bitsPerPixel();
            uint32_t value = bits == Ztil::DataModel::k1   ? ((row.data()[0] >> 7) & 1) ^ 1
                             : bits == Ztil::DataModel::k8 ? row.data()[0] ^ 0xFFu
                                                           : 0xFF000000u | ~row.data()[0];
            Ztil::Image dot(Ztil::Size(1, 1), picture->dataModel(), Ztil::ImagePixel(bits, value));
            picture->paste(dot.read(Ztil::Size(1, 1), Ztil::Offset(0, 0)), Ztil::Offset(0, 0));
        }
        d->closeImage();
        d->close();
        ASSERT_EQ(SetImageDefModified(def, 1), 1);
    }
    std::string activeFile(ZcDbObjectId def) {
        ZcDbRasterImageDef* d = nullptr;
        EXPECT_EQ(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk);
        std::string name = d ? narrow(d->activeFileName()) : "";
        if (d) d->close();
        return name;
    }
    Rows hostRows(ZcDbObjectId def) {
        std::string active = activeFile(def);
        for (const ZwImageDefView& v : host->imageDefs())
            if (narrow(v.activeFile) == active) return v.rows;
        return {};
    }
    // The writer code the host library finds in a written file.
    int32_t codeOfFile(const std::string& path, int* flags = nullptr) {
        int ignored = 0;
        try {
            Ztil::FileReadDescriptor descriptor(widen(path).c_str());
            Ztil::Image picture(descriptor);
            return GetImageWriterCode(&picture, flags ? flags : &ignored);
        } catch (const Ztil::ZTILException& e) {
            ADD_FAILURE() << path << ": " << e.what();
            return -1;
        }
    }
    std::string prompt(int number) { return narrow(GetPrompt(number)); }
    std::string promptWith(int number, const std::string& text) {
        wchar_t line[2048];
        zwSnwprintf(line, 2048, GetPrompt(number), widen(text).c_str());
        return narrow(line);
    }
    void hold(const std::string& path) {
        int token = zwHoldFile(path.c_str());
        ASSERT_GE(token, 0) << path;
        held.push_back(token);
    }
    std::vector<int> held;
};

TEST_F(ImageSave, WriterCodeTables) {
    struct ExtensionRow {
        const wchar_t* extension;
        int32_t saving, closing;
    };
    const ExtensionRow extensions[] = {
        {L"cg4", 12, 0}, {L"CAL", 12, 0}, {L"nkk", 12, 0}, {L"tif", 5, 5},  {L"TIF", 5, 5},
        {L"tiff", 0, 0}, {L"bmp", 15, 0}, {L"DIB", 15, 0}, {L"png", 14, 0}, {L"pcx", 21, 0},
        {L"jpg", 0, 0},  {L"flc", 0, 0},  {L"tga", 0, 0},  {L"g4", 19, 0},  {L"rnl", 19, 0},
        {L"MMR", 19, 0}, {L"", 0, 0},     {L"txt", 0, 0},
    };
    for (const ExtensionRow& r : extensions) {
        SCOPED_TRACE(narrow(r.extension));
        EXPECT_EQ(WriterCodeOfExtension(r.extension, 0), r.saving);
        EXPECT_EQ(WriterCodeOfExtension(r.extension, 1), r.closing);
    }
    frame().curImage->tiffCompression = 3; // the configured choice decides the TIFF code
    EXPECT_EQ(WriterCodeOfExtension(L"tif", 0), 1);
    frame().curImage->tiffCompression = 5;
    EXPECT_EQ(WriterCodeOfExtension(L"tif", 1), 7);
    EXPECT_EQ(WriterCodeOfExtension(nullptr, 0), 0);

    // Codec slot to writer code and back.
    const int formats[][2] = {{0, 13}, {1, 14}, {2, 1},  {3, 15},  {4, 12},  {5, 16}, {6, 17},
                              {7, 18}, {8, 19}, {9, 22}, {10, 21}, {11, 23}, {12, 20}};
    for (const auto& r : formats) {
        EXPECT_EQ(WriterCodeOfHostFormat(r[0]), r[1]) << r[0];
        EXPECT_EQ(HostFormatOfWriterCode(r[1]), r[0]) << r[1];
    }
    EXPECT_EQ(WriterCodeOfHostFormat(13), 0);
    EXPECT_EQ(WriterCodeOfHostFormat(-1), 0);
    for (int code : {1, 2, 5, 11, 0, 24, -3, 1000})
        EXPECT_EQ(HostFormatOfWriterCode(code), Ztil::ZtilFormatCodecLibrary::kTiff) << code;

    // A TIFF file's compression, and for group 4 its layout.
    const int tiff[][3] = {{0, -1, 1},  {1, -1, 2},  {2, -1, 3},  {3, -1, 4}, {4, 2, 5},
                           {4, 0, 6},   {4, 1, 7},   {4, -1, 5},  {5, -1, 8}, {6, -1, 9},
                           {7, -1, 10}, {8, -1, 11}, {-1, -1, 1}, {9, 0, 1}};
    for (const auto& r : tiff)
        EXPECT_EQ(TiffWriterCodeOfFile(r[0], r[1]), r[2]) << r[0] << " " << r[1];
}

// Every writer code the host library writes, read back through GetImageWriterCode, gives the
// same code; the pixels survive as libtiff and ImageMagick decode them, and tiffinfo names the
// TIFF compression.
TEST_F(ImageSave, EveryWrittenCodeReadsBackAsItself) {
    const int width = 203, height = 300; // several strips, an odd last byte
    Rows scan = randomPicture(width, height, 5);
    ZcDbObjectId bitonal = attachScan("scan.tif", scan, width);
    writeGreyTiff(file("grey.tif"), 64, 48);
    ZcDbObjectId grey = definitionOf(attach(file("grey.tif")));
    struct Row {
        int32_t code;
        bool colour;
        const char* tiffinfo;    // the compression tiffinfo names; null: not a TIFF
        const char* magickCoder; // decode with ImageMagick under this prefix; null: lossy
    };
    const Row rows[] = {
        {1, false, "None", ""},           {2, false, "PackBits", ""},
        {3, false, "CCITT RLE", ""},      {4, false, "CCITT Group 3", ""},
        {5, false, "CCITT Group 4", ""},  {6, false, "CCITT Group 4", ""},
        {7, false, "CCITT Group 4", ""},  {8, false, "LZW", ""},
        {9, false, "AdobeDeflate", ""},   {10, true, "JPEG", nullptr},
        {11, false, "CCITT Group 3", ""}, {12, false, nullptr, "cals:"},
        {13, true, nullptr, nullptr},     {14, false, nullptr, "png:"},
        {15, false, nullptr, "bmp:"},     {21, false, nullptr, "pcx:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        std::string out = file("out" + std::to_string(r.code));
        ZcDbObjectId id = r.colour ? grey : bitonal;
        ZcDbRasterImageDef* d = nullptr;
        ASSERT_EQ(zcdbOpenObject(d, id, ZcDb::kForWrite), Zcad::eOk);
        Ztil::Image* picture = nullptr;
        ASSERT_EQ(d->openImage(picture), Zcad::eOk);
        int written = WriteImageFile(d, picture, widen(out).c_str(), r.code);
        d->closeImage();
        d->close();
        ASSERT_EQ(written, 1) << transcript();
        int flags = 0;
        EXPECT_EQ(codeOfFile(out, &flags), r.code);
        EXPECT_TRUE(flags & Ztil::FormatCodec::kCanWrite);
        if (r.tiffinfo) {
            std::string info = runCommand("tiffinfo '" + out + "' 2>&1");
            EXPECT_NE(info.find(std::string("Compression Scheme: ") + r.tiffinfo),
                      std::string::npos)
                << info;
            const char* dpi = r.colour ? "Resolution: 100, 100" : "Resolution: 200, 200";
            EXPECT_NE(info.find(dpi), std::string::npos) << info;
            if (r.code == 7) {
                EXPECT_NE(info.find("Tile Width"), std::string::npos);
            }
            if (!r.colour) {
                EXPECT_EQ(rowsDiffer(readTiff(out, width), scan), "");
            }
        }
        if (r.colour) { // lossy: ImageMagick reads its size
            EXPECT_EQ(runCommand("identify -format '%wx%h' '" + out + "' 2>&1"), "64x48");
        }
        if (r.magickCoder && !r.colour) {
            EXPECT_EQ(rowsDiffer(readWithImageMagick(r.magickCoder + out, width), scan), "");
        }
    }
}

// GACTIVE, an inversion through the engine, then QSAVE: the format message of the drawing,
// one write with writer code 5, a group 4 file libtiff decodes to the host's picture.
TEST_F(ImageSave, QsaveWritesTheEditedImageOnceInGroup4) {
    const int width = 77, height = 40;
    Rows scan = randomPicture(width, height, 3);
    ZcDbObjectId def = attachScan("a.tif", scan, width, COMPRESSION_NONE);
    ASSERT_EQ(host->run(L"save " + widen(file("d.dxf")) + L"\n"), 0) << transcript();
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    ASSERT_EQ(reditCall<REDIT_INVERT>(), 0);
    // What the file holds when the drawing's save completes, still inside QSAVE.
    struct SaveSpy final : ZcEditorReactor {
        std::string path, atSaveComplete;
        void saveComplete(ZcDbDatabase*, const wchar_t*) override {
            atSaveComplete = fileBytes(path);
        }
    } spy;
    spy.path = file("a.tif");
    std::string before = fileBytes(file("a.tif"));
    ZcEditor* editor = ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor"));
    ASSERT_NE(editor, nullptr);
    editor->addReactor(&spy);
    host->clearTranscript();
    ASSERT_EQ(host->run(L"save\n"), 0) << transcript();
    editor->removeReactor(&spy);
    EXPECT_EQ(spy.atSaveComplete, before); // written after QSAVE ended, not during it
    std::string t = transcript();
    EXPECT_EQ(count(t, prompt(1026)), 1u) << t; // a new drawing saves in the 2000 format
    EXPECT_EQ(count(t, promptWith(kPromptImageWritten, file("a.tif"))), 1u) << t;
    EXPECT_EQ(codeOfFile(file("a.tif")), 5);
    EXPECT_NE(runCommand("tiffinfo '" + file("a.tif") + "'").find("CCITT Group 4"),
              std::string::npos);
    Rows decoded = readTiff(file("a.tif"), width);
    EXPECT_EQ(rowsDiffer(decoded, inverted(scan, width)), "");
    EXPECT_EQ(rowsDiffer(decoded, hostRows(def)), "");
    int modified = 0;
    ASSERT_EQ(ImageDefIsModified(def, &modified), 1);
    EXPECT_EQ(modified, 1);                    // still active: its next edits are saved too
    EXPECT_EQ(activeFile(def), file("a.tif")); // the same file, no temporary left
    EXPECT_TRUE(temporaryFiles(support.path).empty());

    // Saved again without an edit: nothing is written.
    host->clearTranscript();
    ASSERT_EQ(host->run(L"save\n"), 0);
    EXPECT_EQ(count(transcript(), promptWith(kPromptImageWritten, file("a.tif"))), 0u);
    EXPECT_EQ(count(transcript(), promptWith(kPromptImageUnchanged, file("a.tif"))), 1u);
}

// A CALS image is written back as CALS; a colour image and an embedded one are not written;
// an automatic save writes nothing.
TEST_F(ImageSave, DrawingSaveByKindOfImage) {
    const int width = 64, height = 30;
    Rows scan = randomPicture(width, height, 11);
    ZcDbObjectId cals = attachCals("a.cg4", scan, width);
    ASSERT_FALSE(cals.isNull());
    writeGreyTiff(file("grey.tif"), 16, 8);
    ZcDbObjectId grey = definitionOf(attach(file("grey.tif")));
    ZcDbObjectId embedded = attachScan("e.tif", randomPicture(20, 10, 2), 20);
    {
        ZcDbRasterImageDef* d = nullptr;
        ASSERT_EQ(zcdbOpenObject(d, embedded, ZcDb::kForWrite), Zcad::eOk);
        d->zwSetEmbedded(true);
        d->close();
    }
    std::string greyBytes = fileBytes(file("grey.tif")), embeddedBytes = fileBytes(file("e.tif"));

    // The automatic save first: nothing is written.
    for (ZcDbObjectId id : {cals, grey, embedded})
        markModified(id);
    host->clearTranscript();
    ASSERT_NE(hostEntry().saveWatch, nullptr); // the host's automatic save, between commands
    hostEntry().saveWatch->beginSave(host->database(), widen(file("auto.zs$")).c_str());
    hostEntry().saveWatch->saveComplete(host->database(), widen(file("auto.zs$")).c_str());
    EXPECT_EQ(transcript().find(prompt(1026)), std::string::npos) << transcript();
    EXPECT_EQ(count(transcript(), promptWith(kPromptImageWritten, file("a.cg4"))), 0u);

    // Inverted on the host's side, then saved by command.
    {
        ZcDbRasterImageDef* d = nullptr;
        ASSERT_EQ(zcdbOpenObject(d, cals, ZcDb::kForWrite), Zcad::eOk);
        Ztil::Image* picture = nullptr;
        ASSERT_EQ(d->openImage(picture), Zcad::eOk);
        Ztil::Image flipped(picture->size(), picture->dataModel(), Ztil::ImagePixel());
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            picture->read(picture->size(), Ztil::Offset()));
        Ztil::DataBuffer row(rows->bytesPerRow());
        Rows inv = inverted(scan, width);
        // Paste the inverted rows through a minimal provider.
        struct Provider final : Ztil::RowProviderInterface {
            const Rows* rows;
            int next = 0;
            Ztil::Size sz;
            Ztil::BitonalModel model;
            void getNextRow(Ztil::DataBuffer& b) override {
                std::copy((*rows)[next].begin(), (*rows)[next].end(), b.data());
                next++;
            }
            int numRowsRemaining() const override { return (int)rows->size() - next; }
            const Ztil::Size& size() const override { return sz; }
            const Ztil::DataModel& dataModel() const override { return model; }
            bool isValid() const override { return true; }
        };
        auto* p = new Provider;
        p->rows = &inv;
        p->sz = picture->size();
        picture->paste(p, Ztil::Offset());
        d->closeImage();
        d->close();
    }
    host->clearTranscript();
    ASSERT_EQ(host->run(L"save " + widen(file("d.dxf")) + L"\n"), 0) << transcript();
    std::string t = transcript();
    EXPECT_EQ(count(t, promptWith(kPromptImageWritten, file("a.cg4"))), 1u) << t;
    EXPECT_EQ(
        rowsDiffer(readWithImageMagick("cals:" + file("a.cg4"), width), inverted(scan, width)), "");
    EXPECT_EQ(codeOfFile(file("a.cg4")), 12);
    wchar_t colour[256];
    zwSnwprintf(colour, 256, GetPrompt(kPromptColourImageNotSaved), 1);
    EXPECT_EQ(count(t, narrow(colour)), 1u) << t;
    EXPECT_EQ(fileBytes(file("grey.tif")), greyBytes);
    EXPECT_EQ(count(t, prompt(kPromptEmbeddedNotSaved)), 2u) << t; // its own and the final one
    EXPECT_EQ(fileBytes(file("e.tif")), embeddedBytes);
}

// Writer code 0 keeps the picture's own format when its codec writes, else TIFF under the
// same name; an embedded definition is written as a copy and keeps its names.
TEST_F(ImageSave, WriterCodeZeroFollowsThePicturesOwnCodec) {
    Rows scan = randomPicture(30, 12, 6);
    writeBitonalTiff(file("s.tif"), scan, 30, COMPRESSION_NONE);
    struct Case {
        const char* source; // made from s.tif by ImageMagick
        int32_t code;       // of the file written back under the same name
    };
    const Case cases[] = {{"s.png", 14}, {"s.bmp", 15}, {"s.tga", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        runCommand("convert '" + file("s.tif") + "' '" + file(c.source) + "' 2>&1");
        ZcDbObjectId def = definitionOf(attach(file(c.source)));
        markModified(def);
        ASSERT_EQ(IsmWriteImageDef(def, widen(file(c.source)).c_str(), 0), 1) << transcript();
        EXPECT_EQ(codeOfFile(file(c.source)), c.code);
        EXPECT_EQ(activeFile(def), file(c.source));
    }
    ZcDbObjectId embedded = attachScan("e.tif", scan, 30);
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, embedded, ZcDb::kForWrite), Zcad::eOk);
    d->zwSetEmbedded(true);
    d->close();
    ASSERT_EQ(IsmWriteImageDef(embedded, widen(file("copy.cg4")).c_str(), 12), 1);
    EXPECT_EQ(codeOfFile(file("copy.cg4")), 12);
    EXPECT_EQ(activeFile(embedded), file("e.tif"));
    EXPECT_TRUE(temporaryFiles(support.path).empty());
    // A target in a folder that does not exist is refused and leaves nothing behind.
    EXPECT_EQ(IsmWriteImageDef(embedded, widen(file("none/x.tif")).c_str(), 5), 0);
    EXPECT_EQ(IsmWriteImageDef(embedded, L"", 5), 0);
}

// A target another program holds is refused by its name before anything is written: it keeps
// its content, no temporary file is left, and the definition keeps its name and its mark.
TEST_F(ImageSave, AHeldTargetIsRefusedByNameAndKeepsItsContent) {
    const int width = 40, height = 20;
    Rows scan = randomPicture(width, height, 8);
    ZcDbObjectId def = attachCals("a.cg4", scan, width);
    markModified(def);
    std::string before = fileBytes(file("a.cg4"));
    hold(file("a.cg4"));
    host->clearTranscript();
    EXPECT_EQ(IsmSaveModifiedImages(), 0);
    std::string t = transcript();
    EXPECT_NE(t.find(file("a.cg4") + " is held open by another program"), std::string::npos) << t;
    EXPECT_NE(t.find(promptWith(kPromptImageNotSaved, file("a.cg4"))), std::string::npos) << t;
    EXPECT_EQ(fileBytes(file("a.cg4")), before);
    EXPECT_EQ(activeFile(def), file("a.cg4"));
    EXPECT_TRUE(temporaryFiles(support.path).empty());
    int modified = 0;
    ASSERT_EQ(ImageDefIsModified(def, &modified), 1);
    EXPECT_EQ(modified, 1);
}

// A writer that fails half-way (the file size limit) leaves the old file byte for byte, no
// temporary file, and prompt 887; the definition stays modified for the next save.
TEST_F(ImageSave, AWriteFailingHalfWayLosesNothing) {
    const int width = 800, height = 600; // noise: far larger than the limit in group 4
    Rows scan = randomPicture(width, height, 4);
    ZcDbObjectId def = attachScan("big.tif", scan, width, COMPRESSION_NONE);
    markModified(def);
    std::string before = fileBytes(file("big.tif"));
    host->clearTranscript();
    struct rlimit old = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int saved = IsmSaveModifiedImages();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(fileBytes(file("big.tif")), before);
    EXPECT_TRUE(temporaryFiles(support.path).empty());
    EXPECT_NE(transcript().find(promptWith(kPromptImageNotSaved, file("big.tif"))),
              std::string::npos)
        << transcript();
    int modified = 0;
    ASSERT_EQ(ImageDefIsModified(def, &modified), 1);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(activeFile(def), file("big.tif"));
}

// A document closed by its window's close box asks image by image: in dialog mode Cancel at
// the first writes neither; on the command line each is written as answered.
TEST_F(ImageSave, ClosingADocumentAsksPerImage) {
    struct Case {
        const char* name;
        bool dialogs;
        const wchar_t* answers; // for the two images, after the host's own question
        bool firstWritten, secondWritten;
    };
    const Case cases[] = {
        {"box cancel", true, L"msgbox cancel\n", false, false},
        {"box yes no", true, L"msgbox yes\nmsgbox no\n", true, false},
        {"line yes no", false, L"Y\nN\n", true, false},
        {"line enter yes", false, L"\nYES\n", true, true},
        {"line cancel", false, L"^C\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!host->documentCount()) {
            ASSERT_TRUE(newInchDrawing());
        }
        useDialogs(c.dialogs);
        hostEntry().closingWithoutDialog = 0;
        std::string first = file(std::string("p") + c.name + ".tif");
        std::string second = file(std::string("q") + c.name + ".tif");
        Rows a = randomPicture(16, 4, 1), b = randomPicture(16, 4, 2);
        writeBitonalTiff(first, a, 16, COMPRESSION_NONE);
        writeBitonalTiff(second, b, 16, COMPRESSION_NONE);
        markModified(definitionOf(attach(first)));
        markModified(definitionOf(attach(second)));
        std::string firstBytes = fileBytes(first), secondBytes = fileBytes(second);
        host->clearTranscript();
        host->feed(std::wstring(L"N\n") + c.answers); // the drawing itself is not saved
        ASSERT_TRUE(host->closeDrawing()) << transcript();
        EXPECT_EQ(fileBytes(first) != firstBytes, c.firstWritten) << transcript();
        EXPECT_EQ(fileBytes(second) != secondBytes, c.secondWritten) << transcript();
        if (c.firstWritten) {
            EXPECT_EQ(codeOfFile(first), 5); // TIF keeps the configured code
        }
    }
}

// An image file that may not be written is reported once when the drawing loads.
TEST_F(ImageSave, UnwritableImageFilesAreReportedOnceAtLoad) {
    attachScan("r1.tif", randomPicture(8, 8, 1), 8);
    attachScan("r2.tif", randomPicture(8, 8, 2), 8);
    ASSERT_EQ(host->run(L"save " + widen(file("r.dxf")) + L"\n"), 0) << transcript();
    host->clearTranscript();
    EXPECT_EQ(IsmCheckImageFileAccess(), 1);
    EXPECT_EQ(transcript().find(prompt(kPromptImageFilesNotWritable)), std::string::npos);
    hold(file("r1.tif"));
    hold(file("r2.tif"));
    EXPECT_EQ(IsFileReadWrite(widen(file("r1.tif")).c_str()), 0);
    ASSERT_TRUE(host->closeDrawing());
    host->clearTranscript();
    ASSERT_TRUE(host->open(widen(file("r.dxf"))));
    EXPECT_EQ(count(transcript(), prompt(kPromptImageFilesNotWritable)), 1u) << transcript();
}

// The saving module's small services: a text file written whole, a path with parts replaced,
// the reactors of an object counted, and an attached scan written beside its file as ".cg4"
// in its own format (a dot in a folder name is not the file's extension).
TEST_F(ImageSave, KeptServicesOfTheSavingModule) {
    std::string text = file("note.txt");
    EXPECT_EQ(WriteTextFile(text.c_str(), "two\nlines"), 1);
    EXPECT_EQ(runCommand("cat '" + text + "'"), "two\nlines");
    EXPECT_EQ(WriteTextFile(text.c_str(), ""), 0);
    EXPECT_EQ(WriteTextFile(text.c_str(), nullptr), 0);
    EXPECT_EQ(runCommand("cat '" + text + "'"), "two\nlines"); // refused before opening
    EXPECT_EQ(WriteTextFile(file("none/x.txt").c_str(), "x"), 0);

    struct PathCase {
        const wchar_t *path, *name, *extension, *expected;
    } paths[] = {
        {L"/a/b/scan.tif", L"other", nullptr, L"/a/b/other.tif"},
        {L"/a/b/scan.tif", nullptr, L".cg4", L"/a/b/scan.cg4"},
        {L"/a/b/scan.tif", nullptr, nullptr, L"/a/b/scan.tif"},
        {nullptr, L"n", L".x", L"n.x"},
    };
    for (const PathCase& c : paths) {
        wchar_t out[1024];
        ReplacePathParts(c.path, c.name, c.extension, out);
        EXPECT_STREQ(out, c.expected);
    }

    IsmInitialize(); // the start-up step changes nothing
    ASSERT_EQ(mkdir(file("v1.2").c_str(), 0755), 0);
    Rows scan = randomPicture(37, 11, 8);
    writeBitonalTiff(file("v1.2/scan.tif"), scan, 37);
    ZcDbObjectId entity = attach(file("v1.2/scan.tif"));
    ZcDbObjectId def = definitionOf(entity);
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(ReactorCount(d), 1); // the entity's reactor
    d->close();
    EXPECT_EQ(ReactorCount(nullptr), 0);
    EXPECT_EQ(WriteImageDefToCg4Name(entity, L"ignored"), 1) << transcript();
    EXPECT_EQ(readBitonalTiff(file("v1.2/scan.cg4")), scan);
    EXPECT_EQ(codeOfFile(file("v1.2/scan.cg4")), codeOfFile(file("v1.2/scan.tif")));
    EXPECT_EQ(WriteImageDefToCg4Name(ZcDbObjectId(), nullptr), 0);
    // A target that cannot be written: prompt 887 names the path.
    writeBitonalTiff(file("h.tif"), scan, 37);
    ZcDbObjectId refused = attach(file("h.tif"));
    ASSERT_EQ(mkdir(file("h.cg4").c_str(), 0755), 0);
    host->clearTranscript();
    EXPECT_EQ(WriteImageDefToCg4Name(refused, nullptr), 0);
    EXPECT_NE(transcript().find(promptWith(kPromptImageNotSaved, file("h.cg4"))), std::string::npos)
        << transcript();
}

} // namespace
