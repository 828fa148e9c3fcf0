// Scans in the system's own formats: TIFF copies at drawing load and after a command,
// GREFERENCE, GIMPORT and GEXPORT.  Sources are written by the raster file library's own
// writers from a seeded reference bitmap; copies are decoded with libtiff.
#include "attachfixture.h"
#include "imageattach.h"
#include "activation.h"
#include "nativeimages.h"
#include "commands/attachcommands.h"
#include "frame/utils.h"
#include "rastio.h"
#include "refmodel.h"
#include "rio.h"
#include "heap/workheap.h"
#include "frame/framestate.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using refmodel::Bitmap;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeNative(const std::string& path, const Bitmap& b, int format, float dpi) {
    TPicture* p = refmodel::toPicture(b);
    ASSERT_NE(p, nullptr);
    p->columnDPI = p->rowDPI = dpi;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    workHeapEnter();
    EXPECT_EQ(ExportTPicture(f, p, format, nullptr, nullptr, nullptr), 1) << path;
    workHeapLeave();
    fclose(f);
    FreeTPicture(p);
}

// A CALS file written by ImageMagick from the bitmap.
constexpr int kImageMagickCals = -1;
void writeImageMagickCals(const std::string& path, const Bitmap& b) {
    std::string pbm = path + ".pbm";
    FILE* f = fopen(pbm.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "P1\n%d %d\n", b.columns, b.rows);
    for (int y = 0; y < b.rows; y++) {
        for (int x = 0; x < b.columns; x++)
            fputc(b.get(x, y) ? '1' : '0', f);
        fputc('\n', f);
    }
    fclose(f);
    std::string said = runCommand("convert '" + pbm + "' 'cals:" + path + "' 2>&1");
    ASSERT_TRUE(bytesOf(path).size() > 0) << said;
    remove(pbm.c_str());
}

// A bitonal TIFF through libtiff as a bitmap (1 ink), with its resolution; rows 0 when the
// file is not a TIFF.
Bitmap decodeTiff(const std::string& path, float* dpi = nullptr) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return Bitmap();
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (dpi) {
        *dpi = 0;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, dpi);
    }
    Bitmap b((int)height, (int)width);
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t y = 0; y < height; y++) {
        TIFFReadScanline(tif, row.data(), y, 0);
        for (uint32_t x = 0; x < width; x++) {
            int bit = (row[x / 8] >> (7 - x % 8)) & 1;
            b.set((int)x, (int)y, photometric == PHOTOMETRIC_MINISBLACK ? !bit : bit);
        }
    }
    TIFFClose(tif);
    return b;
}

// The file through our own reader (format 0 detects it).
Bitmap readOurs(const std::string& path, int format = 0) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return Bitmap();
    int found = -1;
    workHeapEnter();
    TPicture* p = ImportTPicture(f, format, nullptr, &found, nullptr, nullptr);
    workHeapLeave();
    fclose(f);
    if (!p) return Bitmap();
    Bitmap b = refmodel::fromPicture(p);
    FreeTPicture(p);
    return b;
}

class NativeImages : public Attach {
  protected:
    // The file dialogs here change the current folder to the chosen file's, as on the
    // original system; the scratch folder goes away after the test.
    void SetUp() override {
        Attach::SetUp();
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd), 0);
        Attach::TearDown();
    }
    char cwd[4096] = {};
    // A definition naming the file, made as a drawing written elsewhere would hold it (the
    // host loads it when it can).
    ZcDbObjectId addDef(const std::string& path, const wchar_t* key) {
        EXPECT_EQ(IsmEnsureImageDictionary(), 1);
        ZcDbObjectId dictId = ZcDbRasterImageDef::imageDictionary(host->database());
        ZcDbDictionary* dict = nullptr;
        EXPECT_EQ(zcdbOpenObject(dict, dictId, ZcDb::kForWrite), Zcad::eOk);
        auto* def = new ZcDbRasterImageDef;
        ZcDbObjectId id;
        EXPECT_EQ(dict->setAt(key, def, id), Zcad::eOk);
        EXPECT_EQ(def->setSourceFileName(widen(path).c_str()), Zcad::eOk) << path;
        def->load();
        def->close();
        dict->close();
        return id;
    }
    const ZwImageDefView* view(const std::wstring& key) {
        views = host->imageDefs();
        for (const auto& v : views)
            if (v.name == key) return &v;
        return nullptr;
    }
    std::vector<ZwImageDefView> views;
};

// Which definitions count as the system's own formats: by file type in any case (a loaded
// CALS file has the type "CG4"), by the source's extension when the type is empty, never for
// a name that is only an extension or for an embedded picture.
TEST_F(NativeImages, NativeDefinitionsByTypeAndSourceName) {
    writeNative(file("x.cg4"), refmodel::randomBitmap(40, 64, 3), RIO_FMT_CALS, 200);
    writeBitonalTiff(file("t.tif"), 40, 20, 200);
    for (const char* name : {"scan.rlc", ".rlc", "scan.MMR", "scan", "e.cg4"})
        support.write(name, "not read");
    struct Case {
        const char* file;
        bool embedded;
        bool native;
    } cases[] = {
        {"x.cg4", false, true}, {"scan.rlc", false, true}, {"scan.MMR", false, true},
        {".rlc", false, false}, {"t.tif", false, false},   {"scan", false, false},
        {"e.cg4", true, false},
    };
    std::vector<ZcDbObjectId> ids;
    for (const Case& c : cases) {
        ids.push_back(addDef(file(c.file), widen(std::string("k") + c.file).c_str()));
        if (c.embedded) {
            ZcDbRasterImageDef* def = nullptr;
            ASSERT_EQ(zcdbOpenObject(def, ids.back(), ZcDb::kForWrite), Zcad::eOk);
            def->zwSetEmbedded(true);
            def->close();
        }
    }
    EXPECT_EQ(narrow(view(L"kx.cg4")->fileType), "CG4");
    ZcDbObjectIdArray native;
    EXPECT_EQ(IsmCollectNativeDefs(&native), 3);
    EXPECT_EQ(IsmCollectNativeDefs(nullptr), 3);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].file);
        bool found = false;
        for (int k = 0; k < native.length(); k++)
            found = found || native[k] == ids[i];
        EXPECT_EQ(found, cases[i].native);
    }
    for (const wchar_t* e : {L"CG4", L"cg4", L"img", L"Oce", L"ps"})
        EXPECT_EQ(IsNativeRasterExtension(e), 1) << narrow(e);
    for (const wchar_t* e : {L"", L"tif", L"gp4", L"pcx", L"cg"})
        EXPECT_EQ(IsNativeRasterExtension(e), 0) << narrow(e);
}

// A drawing whose definitions name scans in the system's formats opens with one question
// each: yes writes "<source>.TIF" holding the source's pixels and repoints the definition
// (read back from the saved drawing by ezdxf), no leaves it; no source changes.
TEST_F(NativeImages, DrawingLoadConvertsEachNativeImageAskingFirst) {
    struct Source {
        const char* file;
        int format;
        bool yes;
    } sources[] = {
        {"x.cg4", RIO_FMT_CALS, true},
        {"a.rlc", RIO_FMT_RLC, true},
        {"b.c4", RIO_FMT_C4, true},
        {"c.mmr", RIO_FMT_MMR, true},
        {"d.img", RIO_FMT_FILENET_TILED, true},
        {"e.g4", RIO_FMT_G4, true},
        {"f.rnl", RIO_FMT_RNL, true},
        {"g.rlc", RIO_FMT_RLC, false},
        {"m.cal", kImageMagickCals, true},
    };
    std::vector<Bitmap> pictures;
    std::vector<std::string> bytes;
    for (size_t i = 0; i < std::size(sources); i++) {
        pictures.push_back(refmodel::randomBitmap(70 + (int)i, 96, (uint32_t)(30 + i)));
        if (sources[i].format == kImageMagickCals)
            writeImageMagickCals(file(sources[i].file), pictures.back());
        else
            writeNative(file(sources[i].file), pictures.back(), sources[i].format, 200);
        bytes.push_back(bytesOf(file(sources[i].file)));
        addDef(file(sources[i].file), widen(std::string("def") + char('a' + i)).c_str());
    }
    const std::string dxf = file("native.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    ASSERT_TRUE(host->closeDrawing());
    std::wstring answers;
    for (const Source& s : sources)
        answers += s.yes ? L"msgbox yes\n" : L"msgbox no\n";
    host->feed(answers);
    host->clearTranscript();
    ASSERT_TRUE(host->open(widen(dxf)));
    ASSERT_EQ(host->messageBoxes().size(), std::size(sources)) << transcript();
    for (size_t i = 0; i < std::size(sources); i++) {
        const Source& s = sources[i];
        SCOPED_TRACE(s.file);
        const std::string copy = file(s.file) + ".TIF";
        EXPECT_EQ(bytesOf(file(s.file)), bytes[i]);
        EXPECT_NE(narrow(host->messageBoxes()[i].text).find(file(s.file)), std::string::npos);
        const ZwImageDefView* v = view(widen(std::string("def") + char('a' + i)));
        ASSERT_NE(v, nullptr);
        if (!s.yes) {
            EXPECT_EQ(narrow(v->sourceFile), file(s.file));
            EXPECT_FALSE(FileExists(widen(copy).c_str()));
            continue;
        }
        EXPECT_EQ(narrow(v->sourceFile), copy);
        EXPECT_TRUE(v->loaded);
        EXPECT_TRUE(decodeTiff(copy) == pictures[i]);
        if (s.format != kImageMagickCals) {
            EXPECT_TRUE(readOurs(file(s.file), s.format) == pictures[i]);
        }
        EXPECT_NE(transcript().find(copy), std::string::npos);
    }
    ASSERT_TRUE(host->save(widen(dxf)));
    std::string names =
        ezdxfSays(dxf, "for d in doc.objects.query(\"IMAGEDEF\"): print(d.dxf.filename)");
    EXPECT_NE(names.find(file("x.cg4") + ".TIF"), std::string::npos) << names;
    EXPECT_NE(names.find(file("g.rlc") + "\n"), std::string::npos) << names;
}

// A drawing opened while an image is active: no activation survives its conversion, and
// the copy holds the source's pixels, not the active picture's.
TEST_F(NativeImages, LoadTimeConversionEndsTheActivationFirst) {
    const Bitmap source = refmodel::randomBitmap(40, 64, 7);
    writeNative(file("n.cg4"), source, RIO_FMT_CALS, 200);
    addDef(file("n.cg4"), L"n");
    const std::string dxf = file("n.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    ASSERT_TRUE(host->closeDrawing());

    ASSERT_TRUE(newInchDrawing());
    writeNative(file("active.tif"), refmodel::randomBitmap(50, 80, 8), RIO_FMT_TIFF, 200);
    attach(file("active.tif"));
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    ASSERT_FALSE(GetIsmState()->GetImageEntity().isNull());
    host->feed(L"msgbox yes\n");
    ASSERT_TRUE(host->open(widen(dxf)));
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    EXPECT_TRUE(decodeTiff(file("n.cg4.TIF")) == source) << transcript();
    EXPECT_EQ(narrow(view(L"n")->sourceFile), file("n.cg4.TIF"));
}

// The Part's edge cases of one conversion: an existing copy is never replaced silently (prompt
// 58, then the save dialog; Cancel keeps the definition as it was, a chosen name gets ".tif");
// a source at 8 dpi gives a copy at 300 dpi; a file the engine cannot read gives prompt 1226.
TEST_F(NativeImages, ExistingCopyLowResolutionAndUnreadableSources) {
    const Bitmap picture = refmodel::randomBitmap(50, 80, 9);
    writeNative(file("low.cg4"), picture, RIO_FMT_CALS, 8);
    writeNative(file("kept.cg4"), picture, RIO_FMT_CALS, 200);
    support.write("kept.cg4.TIF", "an older copy");
    support.write("bad.rlc", "");
    ZcDbObjectId low = addDef(file("low.cg4"), L"low");
    ZcDbObjectId kept = addDef(file("kept.cg4"), L"kept");
    ZcDbObjectId bad = addDef(file("bad.rlc"), L"bad");

    EXPECT_EQ(IsmConvertNativeDef(low, 0), 1) << transcript();
    float dpi = 0;
    EXPECT_TRUE(decodeTiff(file("low.cg4.TIF"), &dpi) == picture);
    EXPECT_EQ(dpi, 300.0f);

    host->feed(L"file cancel\n");
    host->clearTranscript();
    EXPECT_EQ(IsmConvertNativeDef(kept, 0), 0);
    ASSERT_FALSE(host->messageBoxes().empty());
    EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(kPromptTiffCopyExists));
    EXPECT_EQ(narrow(view(L"kept")->sourceFile), file("kept.cg4"));
    EXPECT_EQ(bytesOf(file("kept.cg4.TIF")), "an older copy");

    host->feed(L"file " + widen(file("fresh")) + L"\n");
    EXPECT_EQ(IsmConvertNativeDef(kept, 0), 1) << transcript();
    EXPECT_EQ(narrow(view(L"kept")->sourceFile), file("fresh.tif"));
    EXPECT_TRUE(decodeTiff(file("fresh.tif")) == picture);
    EXPECT_EQ(bytesOf(file("kept.cg4.TIF")), "an older copy");

    // Paths the engine's 256-byte record cannot hold: the source itself, or only its copy.
    for (size_t length : {256u, 255u}) {
        SCOPED_TRACE(length);
        std::string longName = file("");
        longName += std::string(length - longName.size() - 4, 'n') + ".cg4";
        ASSERT_EQ(longName.size(), length);
        writeNative(longName, picture, RIO_FMT_CALS, 200);
        ZcDbObjectId id = addDef(longName, (L"long" + std::to_wstring(length)).c_str());
        host->clearTranscript();
        EXPECT_EQ(IsmConvertNativeDef(id, 0), 0);
        const std::string reported = length == 256 ? longName : longName + ".TIF";
        EXPECT_NE(transcript().find("Filename too long (" + std::to_string(reported.size()) +
                                    "): " + reported),
                  std::string::npos)
            << transcript();
        EXPECT_FALSE(FileExists(widen(longName + ".TIF").c_str()));
    }

    host->clearTranscript();
    EXPECT_EQ(IsmConvertNativeDef(bad, 0), 0);
    EXPECT_NE(
        transcript().find(narrow(GetPrompt(kPromptRasterFileFailed)) + ": " + file("bad.rlc")),
        std::string::npos)
        << transcript();
    EXPECT_EQ(narrow(view(L"bad")->sourceFile), file("bad.rlc"));
    EXPECT_FALSE(FileExists(widen(file("bad.rlc.TIF")).c_str()));
}

// At a command's end only an image that command inserted is offered; with that image active
// the activation ends first and the copy holds the source's pixels.  GREFERENCE offers every
// native image and says when there is none.
TEST_F(NativeImages, AfterCommandConversionAndGreference) {
    const Bitmap picture = refmodel::randomBitmap(60, 90, 12);
    writeNative(file("plan.cg4"), picture, RIO_FMT_CALS, 200);
    writeBitonalTiff(file("plain.tif"), 40, 20, 200);
    EXPECT_EQ(host->run(L"GREFERENCE\n"), 0);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptNoNativeImages))), std::string::npos);

    frame().curImage->activateOnAttach = 1;
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GATTACH\n" + widen(file("plan.cg4")) + L"\nmsgbox yes\n"), 0)
        << transcript();
    EXPECT_EQ(host->messageBoxes().size(), 1u) << transcript();
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    ASSERT_EQ(host->imageDefs().size(), 1u);
    EXPECT_EQ(narrow(host->imageDefs()[0].sourceFile), file("plan.cg4") + ".TIF");
    EXPECT_TRUE(decodeTiff(file("plan.cg4.TIF")) == picture);
    zds_name last;
    ASSERT_EQ(zcdbEntLast(last), RTNORM);
    ZcDbObjectId id;
    ASSERT_EQ(zcdbGetObjectId(id, last), Zcad::eOk);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
    EXPECT_TRUE(image->isSetDisplayOpt(ZcDbRasterImage::kTransparent));
    EXPECT_FALSE(image->isShownClipped());
    image->close();

    // Nothing inserted, and a TIFF inserted: no question.
    frame().curImage->activateOnAttach = 0;
    EXPECT_EQ(host->run(L"GHELP\nGATTACH\n" + widen(file("plain.tif")) + L"\n"), 0);
    EXPECT_EQ(host->messageBoxes().size(), 1u) << transcript();

    // GREFERENCE asks again for the native image that is left.
    writeNative(file("other.rlc"), picture, RIO_FMT_RLC, 200);
    addDef(file("other.rlc"), L"other");
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GREFERENCE\nmsgbox no\n"), 0) << transcript();
    EXPECT_EQ(host->messageBoxes().size(), 2u) << transcript();
    EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptNoNativeImages))), std::string::npos);
}

// GIMPORT converts the chosen file and attaches the copy, by its name when it lies in the
// drawing's folder and by its path elsewhere; a file the engine cannot read is reported with
// its path and attaches nothing.
TEST_F(NativeImages, GimportAttachesTheTiffCopy) {
    useDialogs(true);
    // Tiled formats round the width up to whole bytes: a width of 72 keeps every copy equal.
    const Bitmap picture = refmodel::randomBitmap(40, 72, 5);
    struct Case {
        const char* file;
        int format;
    } cases[] = {{"i.cg4", RIO_FMT_CALS},
                 {"i.c4", RIO_FMT_C4},
                 {"i.g4", RIO_FMT_G4},
                 {"i.g3", RIO_FMT_G3},
                 {"i.rnl", RIO_FMT_RNL},
                 {"i.rlc", RIO_FMT_RLC},
                 {"i.img", RIO_FMT_FILENET_TILED},
                 {"i.opt", RIO_FMT_TIFF_STRIPS},
                 {"i.b4", RIO_FMT_B4},
                 {"i.mmr", RIO_FMT_MMR}};
    // The drawing saved beside the scans: its folder is theirs.
    ASSERT_TRUE(host->save(widen(file("plan.dxf"))));
    size_t attached = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeNative(file(c.file), picture, c.format, 200);
        host->run(L"GIMPORT\nfile " + widen(file(c.file)) + L"\nmsgbox ok\n");
        auto defs = host->imageDefs();
        ASSERT_EQ(defs.size(), ++attached) << transcript();
        // The copy lies in the drawing's folder: attached by its name there, as GATTACH does.
        EXPECT_EQ(narrow(defs.back().sourceFile), std::string(c.file) + ".TIF");
        EXPECT_TRUE(decodeTiff(file(c.file) + ".TIF") == picture);
        EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(kPromptImported));
    }
    const std::string elsewhere = file("sub");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    writeNative(elsewhere + "/j.cg4", picture, RIO_FMT_CALS, 200);
    host->run(L"GIMPORT\nfile " + widen(elsewhere + "/j.cg4") + L"\nmsgbox ok\n");
    ASSERT_EQ(host->imageDefs().size(), ++attached) << transcript();
    EXPECT_EQ(narrow(host->imageDefs().back().sourceFile), elsewhere + "/j.cg4.TIF");
    support.write("junk.rlc", "");
    host->run(L"GIMPORT\nfile " + widen(file("junk.rlc")) + L"\nmsgbox ok\n");
    EXPECT_EQ(host->imageDefs().size(), attached);
    EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(kPromptRasterFileFailed));
    EXPECT_NE(transcript().find(file("junk.rlc")), std::string::npos);
}

// The part of the bitmap at the top left of width x height, the rest white.
bool holdsWithWhiteMargin(const Bitmap& read, const Bitmap& picture, int extraColumns) {
    if (read.rows != picture.rows || read.columns != picture.columns + extraColumns) return false;
    for (int y = 0; y < read.rows; y++)
        for (int x = 0; x < read.columns; x++)
            if (read.get(x, y) != (x < picture.columns ? picture.get(x, y) : 0)) return false;
    return true;
}

// GEXPORT writes the active image in each of the ten rows, chosen by the dialog's filter
// index; every file reads back to the active picture (C4 and PCX with their white columns).
TEST_F(NativeImages, GexportWritesEachRowOfTheTable) {
    useDialogs(true);
    const int width = 45; // not a whole number of bytes
    const Bitmap picture = refmodel::randomBitmap(33, width, 17);
    writeNative(file("plan.cg4.tif"), picture, RIO_FMT_TIFF, 200);
    attach(file("plan.cg4.tif"));
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    struct Row {
        const char* file;
        int filter;
        int format;
        int extraColumns;
        bool libtiff;
    } rows[] = {
        {"out.cg4", 1, RIO_FMT_CALS, 0, false},
        {"raw.tif", 2, RIO_FMT_TIFF_RAW, 0, true},
        {"tiled.tif", 3, RIO_FMT_TIFF_TILED, 0, false},
        {"g4.tif", 4, RIO_FMT_TIFF, 0, true},
        {"strips.tif", 5, RIO_FMT_TIFF_STRIPS, 0, true},
        {"out.img", 6, RIO_FMT_FILENET_TILED, 0, false},
        {"out.mmr", 7, RIO_FMT_MMR, 0, false},
        {"out.rlc", 8, RIO_FMT_RLC, 0, false},
        {"out.c4", 9, RIO_FMT_C4, 48 - width, false},
        {"out.pcx", 10, RIO_FMT_PCX, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        host->clearTranscript();
        EXPECT_EQ(host->run(L"GEXPORT\nfile " + widen(file(r.file)) + L" filter " +
                            std::to_wstring(r.filter) + L"\n"),
                  0)
            << transcript();
        EXPECT_NE(transcript().find(file(r.file)), std::string::npos);
        Bitmap read = readOurs(file(r.file), r.format);
        EXPECT_TRUE(holdsWithWhiteMargin(read, picture, r.extraColumns))
            << read.rows << " x " << read.columns;
        if (r.libtiff) {
            EXPECT_TRUE(decodeTiff(file(r.file)) == picture);
        }
    }
    // Independent readers: ImageMagick for CALS, netpbm for PCX.
    std::string cals =
        runCommand("convert '" + file("out.cg4") + "' '" + file("cals.tif") + "' 2>&1");
    EXPECT_TRUE(decodeTiff(file("cals.tif")) == picture) << cals;
    std::string ppm = runCommand("pcxtoppm '" + file("out.pcx") + "' 2>/dev/null");
    int ppmWidth = 0, ppmHeight = 0, maxval = 0, used = 0;
    ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &ppmWidth, &ppmHeight, &maxval, &used), 3);
    EXPECT_EQ(ppmWidth, width);
    EXPECT_EQ(ppmHeight, picture.rows);
    ASSERT_EQ(ppm.size(), (size_t)used + 1 + (size_t)ppmWidth * picture.rows * 3);
    Bitmap fromNetpbm(picture.rows, ppmWidth);
    for (size_t i = 0; i < fromNetpbm.px.size(); i++)
        fromNetpbm.px[i] = ppm[used + 1 + 3 * i] == 0;
    EXPECT_TRUE(fromNetpbm == picture);

    // The proposal cuts a short extension; a blank one asks again; a failed save says so.
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GEXPORT\nfile " + widen(file("blank.")) + L" filter 1\nmsgbox ok\n" +
                        L"file " + widen(file("again.cg4")) + L" filter 1\n"),
              0);
    EXPECT_TRUE(readOurs(file("again.cg4"), RIO_FMT_CALS) == picture);
    bool blankSaid = false;
    for (const ZwMessageBoxRecord& b : host->messageBoxes())
        blankSaid = blankSaid || b.text == L"File extension is blank. Please select the format.";
    EXPECT_TRUE(blankSaid);
    // The active file plan.cg4.tif proposes plan.cg4.
    EXPECT_NE(transcript().find("name: plan.cg4\n"), std::string::npos) << transcript();
    host->clearTranscript();
    host->run(L"GEXPORT\nfile " + widen(file("missing/x.cg4")) + L" filter 1\nmsgbox ok\n");
    bool failureSaid = false;
    for (const ZwMessageBoxRecord& b : host->messageBoxes())
        failureSaid = failureSaid || b.text == L"GEXPORT could not save the image file";
    EXPECT_TRUE(failureSaid) << transcript();
    EXPECT_NE(transcript().find("The image " + file("missing/x.cg4") + " was not saved."),
              std::string::npos)
        << transcript();
}

TEST(ExportProposal, ShortExtensionsAreCut) {
    struct Case {
        const wchar_t* path;
        const wchar_t* proposal;
    } cases[] = {
        {L"/d/plan.cg4", L"/d/plan"},
        {L"/d/plan.backup", L"/d/plan.backup"},
        {L"/d/plan.tiff", L"/d/plan"},
        {L"/d/plan.abcde", L"/d/plan.abcde"},
        {L"/d/p.abcd", L"/d/p"},
        {L"/d/plan", L"/d/plan"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t out[64];
        ExportProposal(c.path, out, std::size(out));
        EXPECT_STREQ(out, c.proposal);
    }
    wchar_t tiny[4];
    ExportProposal(L"/d/plan.cg4", tiny, std::size(tiny));
    EXPECT_STREQ(tiny, L"/d/");
}

} // namespace
