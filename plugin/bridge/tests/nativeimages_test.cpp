// Scans in the system's own formats: TIFF copies at drawing load and after a command,
// GREFERENCE, GIMPORT and GEXPORT.  Sources are written by the raster file library's own
// writers from a seeded reference bitmap; copies are decoded with libtiff.
#include "attachfixture.h"
#include "bridge/activation.h"
#include "bridge/nativeimages.h"
#include "frame/utils.h"
#include "rastio.h"
#include "refmodel.h"
#include "rio.h"
#include "heap/workheap.h"

#include <fstream>
#include <iterator>
#include <sstream>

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
    };
    std::vector<Bitmap> pictures;
    std::vector<std::string> bytes;
    for (size_t i = 0; i < std::size(sources); i++) {
        pictures.push_back(refmodel::randomBitmap(70 + (int)i, 96, (uint32_t)(30 + i)));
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
        EXPECT_TRUE(readOurs(file(s.file), s.format) == pictures[i]);
        EXPECT_NE(transcript().find(copy), std::string::npos);
    }
    ASSERT_TRUE(host->save(widen(dxf)));
    std::string names =
        ezdxfSays(dxf, "for d in doc.objects.query(\"IMAGEDEF\"): print(d.dxf.filename)");
    EXPECT_NE(names.find(file("x.cg4") + ".TIF"), std::string::npos) << names;
    EXPECT_NE(names.find(file("g.rlc") + "\n"), std::string::npos) << names;
}

} // namespace
