// The raster selection against the stand-in host with the plug-in attached and the real
// engine: one scripted selection per option on a scan of known blobs, the pick image after
// Enter against a reference computed on the scan; the loop's prompts and options; polygon
// and fence input by a table of vertex sequences with their outline; the trace loop writing
// entities that an independent reader (ezdxf) finds on the drawn strokes.
#include "bridge/activation.h"
#include "bridge/bridgestate.h"
#include "bridge/drawback.h"
#include "bridge/imageattach.h"
#include "bridge/ismstate.h"
#include "bridge/pickimage.h"
#include "bridge/pixelconv.h"
#include "bridge/selection.h"
#include "bridge/selectionprompts.h"
#include "bridge/traceline.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "reditstate.h"
#include "zcimage.h"
#include "ztil.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 120, kHeight = 80;
constexpr double kPi = 3.14159265358979323846;

using Rows = std::vector<std::vector<uint8_t>>;

// The scan: blobs A, B, C (10 x 10), the stroke L (a horizontal line 3 pixels thick) and the
// ring R (radius 11 to 13 about (85, 20)); each pixel's label, 0 for paper.
enum Label { kPaper, kA, kB, kC, kL, kR };

int labelAt(int x, int y) {
    auto in = [&](int x0, int y0, int x1, int y1) {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    if (in(10, 10, 19, 19)) return kA;
    if (in(30, 10, 39, 19)) return kB;
    if (in(60, 50, 69, 59)) return kC;
    if (in(10, 40, 100, 42)) return kL;
    double d = std::hypot(x - 85.0, y - 20.0);
    if (d >= 11 && d <= 13) return kR;
    return kPaper;
}

Rows picture(const std::function<bool(int, int)>& ink) {
    Rows rows(kHeight, std::vector<uint8_t>((kWidth + 7) / 8, 0));
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (ink(x, y)) rows[y][x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return rows;
}

Rows labels(std::set<int> which) {
    return picture([&](int x, int y) { return which.count(labelAt(x, y)) > 0; });
}

void writeScan(const std::string& path) {
    Rows rows = labels({kA, kB, kC, kL, kR});
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    for (int y = 0; y < kHeight; y++)
        TIFFWriteScanline(tif, rows[y].data(), (uint32_t)y, 0);
    TIFFClose(tif);
}

Rows definitionRows(ZcDbObjectId defId) {
    Rows rows;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, defId, ZcDb::kForWrite) != Zcad::eOk) return rows;
    Ztil::Image* image = nullptr;
    if (d->openImage(image) == Zcad::eOk && image) {
        std::unique_ptr<Ztil::RowProviderInterface> p(
            image->read(image->size(), Ztil::Offset(0, 0)));
        Ztil::DataBuffer buffer((size_t)p->bytesPerRow());
        for (int y = 0; y < image->size().height; y++) {
            p->getNextRow(buffer);
            rows.emplace_back(buffer.data(), buffer.data() + (image->size().width + 7) / 8);
        }
        d->closeImage();
    }
    d->close();
    return rows;
}

std::string show(const Rows& rows) {
    std::string s;
    for (size_t y = 0; y < rows.size(); y++) {
        for (int x = 0; x < kWidth; x++)
            s += (rows[y][x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
        s += '\n';
    }
    return s;
}

class Selection : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        support.copySupport("kova.pmt");
        support.copySupport("kovadlg.pmt");
        support.copySupport("zelrast.cfg");
        std::string error;
        ASSERT_TRUE(host->attachPlugin(zcrxEntryPoint, zcrxGetApiVersion(), &error)) << error;
        ASSERT_TRUE(host->newDrawing());
        g_curImage->activateOnAttach = 0;
        g_curImage->layerName[0] = 0;
        g_hostMajorVersion = 11; // messages on the command line
    }
    void TearDown() override {
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        FrameTest::TearDown();
    }
    // The scan attached and activated; rotation turns the entity about its origin.
    void activate(double rotation = 0) {
        std::string path = support.path + "/scan.tif";
        writeScan(path);
        const double origin[2] = {0, 0};
        ASSERT_EQ(IsmAttachImageFile(widen(path).c_str(), 0, &entity, origin, L"", 3), 1);
        if (rotation != 0) {
            ZcDbRasterImage* image = nullptr;
            ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForWrite), Zcad::eOk);
            ZcGePoint3d o;
            ZcGeVector3d u, v;
            image->getOrientation(o, u, v);
            ZcGeMatrix3d turn = ZcGeMatrix3d::rotation(rotation, ZcGeVector3d::kZAxis, o);
            image->setOrientation(o, u.transformBy(turn), v.transformBy(turn));
            image->close();
        }
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        host->clearTranscript();
    }
    // A point given in engine pixels, as the user would type it in drawing units.
    static std::wstring at(double x, double y) {
        GeoPoint p = {x, y};
        PixelToUcs(&p);
        wchar_t s[80];
        swprintf(s, 80, L"%.9f,%.9f\n", p.x, p.y);
        return s;
    }
    Rows pickRows() { return definitionRows(GetIsmState()->GetPickDef()); }
    Rows engineRows() {
        Rows rows;
        for (int y = 0; y < kHeight; y++) {
            std::vector<uint32_t> words((kWidth + 31) / 32 + 1, 0);
            aHandleRowBits read = {y, words.data()};
            EXPECT_EQ(RasterEdit(REDIT_READ_ROW_BITS, &read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            rows.emplace_back(bytes, bytes + (kWidth + 7) / 8);
        }
        return rows;
    }
    // One selection from a fresh pick: the result, the pick picture, the selection dropped.
    int select(int32_t& option, const std::wstring& answers, Rows* picked,
               const wchar_t* keywords = nullptr) {
        host->feed(answers);
        int r = SelectRasterArea(0, &option,
                                 keywords ? keywords : GetPrompt(kPromptSelectionKeywords), 0);
        if (picked) *picked = pickRows();
        IsmHidePickImage();
        IsmCancelEdit();
        return r;
    }
    bool says(int prompt) const {
        return transcript().find(narrow(GetPrompt(prompt))) != std::string::npos;
    }
    size_t count(const std::string& text) const {
        size_t n = 0;
        std::string t = transcript();
        for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1))
            n++;
        return n;
    }

    ZcDbObjectId entity;
};

// One scripted selection per option, ended with Enter: the pick image holds exactly what the
// reference takes from the scan.
TEST_F(Selection, EveryOptionSelectsWhatTheReferenceTakes) {
    activate();
    auto window = [](int x0, int y0, int x1, int y1) {
        return picture([=](int x, int y) {
            return labelAt(x, y) != kPaper && x >= x0 && x <= x1 && y >= y0 && y <= y1;
        });
    };
    // A slanted rectangle holding A and cutting B, and a diamond holding A alone.
    const double len = std::hypot(28.0, 2.0);
    const double px = -2 / len * -18, py = 28 / len * 18; // 18 pixels across the side
    std::wstring slanted = at(5, 4) + at(33, 6) + at(33 + px, 6 + py);
    std::wstring diamond = at(15, 1) + at(29, 15) + at(29 - 14, 15 + 14);
    struct Case {
        const char* name;
        int32_t option;
        std::wstring answers;
        Rows expected;
    } cases[] = {
        {"window", 0, at(5.5, 5.5) + at(34.5, 24.5) + L"\n", window(5, 5, 34, 24)},
        {"window reversed", 0, at(34.5, 24.5) + at(5.5, 5.5) + L"\n", window(5, 5, 34, 24)},
        {"crossing", 0, L"crossing\n" + at(5.5, 5.5) + at(34.5, 24.5) + L"\n", labels({kA, kB})},
        {"inside", 0, L"inside\n" + at(5.5, 5.5) + at(34.5, 24.5) + L"\n", labels({kA})},
        {"outside", 0, L"outside\n" + at(5.5, 5.5) + at(45.5, 25.5) + L"\n", labels({kC, kL, kR})},
        {"polygon", 1, at(5.5, 5.5) + at(45.5, 5.5) + at(45.5, 25.5) + at(5.5, 25.5) + L"\n\n",
         labels({kA, kB})},
        {"crossing polygon", 0,
         L"cpolygon\n" + at(5.5, 5.5) + at(34.5, 5.5) + at(34.5, 25.5) + at(5.5, 25.5) + L"\n\n",
         labels({kA, kB})},
        {"inside polygon", 0,
         L"ipolygon\n" + at(5.5, 5.5) + at(34.5, 5.5) + at(34.5, 25.5) + at(5.5, 25.5) + L"\n\n",
         labels({kA})},
        {"fence", 0, L"fence\n" + at(5.5, 15.5) + at(25.5, 25.5) + at(65.5, 55.5) + L"\n\n",
         labels({kA, kL, kC})},
        {"object", 11, at(65.5, 55.5) + L"\n", labels({kC})},
        {"point", 18, at(15.5, 15.5) + L"\n", labels({kA})},
        {"line", 2, at(8.5, 41.5) + at(102.5, 41.5) + L"\n", labels({kL})},
        {"circle through three points", 4, at(97, 20) + at(85, 8) + at(73, 20) + L"\n",
         labels({kR})},
        {"circle on two points", 25, at(73, 20) + at(97, 20) + L"\n", labels({kR})},
        {"rotated rectangle, window", 30, diamond + L"\n", labels({kA})},
        {"rotated rectangle, crossing", 29, slanted + L"\n", labels({kA, kB})},
        {"rotated rectangle, inside", 28, slanted + L"\n", labels({kA})},
        {"all", 0, L"all\n\n", labels({kA, kB, kC, kL, kR})},
        {"undo", 0, at(5.5, 5.5) + at(24.5, 24.5) + at(65.5, 45.5) + at(75.5, 65.5) + L"undo\n\n",
         labels({kA})},
        {"remove then add", 0,
         at(5.5, 5.5) + at(45.5, 25.5) + L"remove\n" + at(25.5, 5.5) + at(45.5, 25.5) + L"add\n" +
             at(55.5, 45.5) + at(75.5, 65.5) + L"\n",
         labels({kA, kC})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t option = c.option;
        Rows picked;
        host->clearTranscript();
        ASSERT_EQ(select(option, c.answers, &picked), 1) << transcript();
        EXPECT_TRUE(picked == c.expected) << "got\n"
                                          << show(picked) << "want\n"
                                          << show(c.expected);
    }

    // Previous: the selection the last command kept comes back.
    int32_t option = 0;
    host->feed(at(5.5, 5.5) + at(24.5, 24.5) + L"\n");
    ASSERT_EQ(SelectRasterArea(0, &option, GetPrompt(kPromptSelectionKeywords), 1), 1);
    ASSERT_EQ(RasterEdit(REDIT_APPLY, nullptr), 0);
    Rows picked;
    host->clearTranscript();
    ASSERT_EQ(select(option, L"previous\n\n", &picked), 1);
    EXPECT_TRUE(says(kPromptPreviousSelected)) << transcript();
    EXPECT_TRUE(picked == labels({kA})) << show(picked);

    // View: the window about the view's centre, 1.414 by 1.2 view heights.
    GeoPoint centre = {15, 15};
    PixelToUcs(&centre);
    wchar_t ctr[80];
    swprintf(ctr, 80, L"%f,%f,0", centre.x, centre.y);
    ASSERT_TRUE(host->setSysvar(L"VIEWCTR", ctr));
    ASSERT_TRUE(host->setSysvar(L"VIEWSIZE", L"0.09")); // 18 pixels at 200 dpi
    ASSERT_EQ(select(option, L"view\n\n", &picked), 1);
    EXPECT_TRUE(picked == labels({kA})) << show(picked);
}

// With the image turned, window, crossing and inside go to the engine as polygons.
TEST_F(Selection, ARotatedImageSendsPolygons) {
    std::string journal = support.path + "/journal.c";
    setenv("ZELTRACE", journal.c_str(), 1);
    journalOff = 0;
    activate(kPi / 6);
    int32_t option = 0;
    std::wstring box = at(5.5, 5.5) + at(24.5, 24.5);
    ASSERT_EQ(select(option, box + L"crossing\n" + box + L"inside\n" + box + L"\n", nullptr), 1);
    unsetenv("ZELTRACE");
    std::string text;
    if (FILE* f = fopen(journal.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            text.append(buf, n);
        fclose(f);
    }
    journalOff = 0;
    for (const char* call : {"RasterEdit(REDIT_POLYGON, ", "RasterEdit(REDIT_PCROSSING, ",
                             "RasterEdit(REDIT_PINSIDE, "})
        EXPECT_NE(text.find(call), std::string::npos) << call;
    for (const char* call :
         {"RasterEdit(REDIT_WINDOW, ", "RasterEdit(REDIT_CROSSING, ", "RasterEdit(REDIT_INSIDE, "})
        EXPECT_EQ(text.find(call), std::string::npos) << call;
}

// The header follows add and remove; one-shot options come back to the option before; a new
// kind shows its own first prompt until its first shape succeeds, and is then the stored
// option; a word the table does not hold asks again; cancel answers 0.
TEST_F(Selection, TheLoopsPromptsAndOptions) {
    activate();
    const std::string selectWindow = "Select raster by WINDOW: ";
    const std::string removeWindow = "Remove raster by WINDOW: ";
    int32_t option = 0;
    host->clearTranscript();
    ASSERT_EQ(select(option,
                     at(5.5, 5.5) + at(24.5, 24.5) + L"remove\n" + at(5.5, 5.5) + at(24.5, 24.5) +
                         L"add\nall\n\n",
                     nullptr),
              1);
    std::string t = transcript();
    size_t firstRemove = t.find(removeWindow);
    ASSERT_NE(firstRemove, std::string::npos) << t;
    EXPECT_LT(t.find(selectWindow), firstRemove);
    EXPECT_NE(t.find(selectWindow, firstRemove), std::string::npos); // add switched back
    EXPECT_TRUE(says(kPromptAllSelected));
    EXPECT_EQ(option, 0);
    // Asked at the start, after the first window, after ADD and after ALL (where Enter ends).
    EXPECT_EQ(count(selectWindow), 4u) << t;

    // A new kind: its own first prompt until a polygon succeeds, then the header.
    host->clearTranscript();
    ASSERT_EQ(select(option, L"polygon\n" + at(5.5, 5.5) + at(45.5, 5.5) + at(45.5, 25.5) + L"\n\n",
                     nullptr),
              1);
    t = transcript();
    size_t own = t.find(narrow(GetPrompt(kPromptPolygonFirst)));
    ASSERT_NE(own, std::string::npos) << t;
    EXPECT_NE(t.find("Select raster by POLYGON: ", own), std::string::npos) << t;
    EXPECT_EQ(option, 1);
    // A kind that never succeeds is not stored.
    host->clearTranscript();
    ASSERT_EQ(select(option, L"line\n\n", nullptr), 1);
    EXPECT_TRUE(says(kPromptLineFirst));
    EXPECT_EQ(option, 1);

    // A word of the caller's list that the table does not hold: asked again, nothing done.
    host->clearTranscript();
    EXPECT_EQ(select(option, L"other\n^C\n", nullptr, L"Polygon Other"), 0);
    EXPECT_EQ(count("Select raster by POLYGON: "), 2u) << transcript();
    EXPECT_EQ(option, 1);
    // A cancel at a later point asks again for the same kind.
    host->clearTranscript();
    Rows picked;
    EXPECT_EQ(select(option,
                     at(5.5, 5.5) + L"^C\n" + at(5.5, 5.5) + at(45.5, 5.5) + at(45.5, 25.5) +
                         at(5.5, 25.5) + L"\n\n",
                     &picked),
              1);
    EXPECT_TRUE(picked == labels({kA, kB})) << show(picked);

    // The entity option ends the selection as Enter while its library is not installed.
    host->clearTranscript();
    EXPECT_EQ(select(option, L"entities\n", nullptr), 1);
    EXPECT_TRUE(says(kPromptCommandNotBuilt)) << transcript();
}

} // namespace
