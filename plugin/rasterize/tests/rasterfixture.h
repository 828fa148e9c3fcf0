// Shared equipment of the rasterising tests: a host drawing with one image entity placed at
// the origin (10 pixels a drawing unit, turned as asked), the current image record sized to it,
// and a recording stand-in of the engine that keeps every call with its handle's contents and
// answers scripted results.
#ifndef ZELRAST_RASTERIZE_TESTS_RASTERFIXTURE_H
#define ZELRAST_RASTERIZE_TESTS_RASTERFIXTURE_H

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "rasterize/rasterstate.h"
#include "redit.h"
#include "reditclient.h"
#include "testsupport/bitonaltiff.h"
#include "testsupport/runcommand.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

// One engine call as the stand-in saw it.
struct EngineCall {
    int32_t code;
    std::vector<GeoPoint> points; // line ends, or the polygon's vertices
    GeoArc arc{};                 // circles use the first three fields
    int32_t width = -1;           // -1: the handle has none
    int32_t closed = 0;
};

inline std::vector<EngineCall> g_calls;
inline std::deque<int32_t> g_scriptedResults;

inline reditResult RecordEngineCall(const reditRequest& request) {
    const int32_t code = request.code();
    EngineCall c{code, {}, {}, -1, 0};
    switch (code) {
    case REDIT_LINE: {
        auto* h = request.record<REDIT_LINE>();
        c.points = {{h->source.x1, h->source.y1}, {h->source.x2, h->source.y2}};
        c.width = h->width;
        break;
    }
    case REDIT_ARC: {
        auto* h = request.record<REDIT_ARC>();
        c.arc = h->source;
        c.width = h->width;
        break;
    }
    case REDIT_CIRCLE: {
        auto* h = request.record<REDIT_CIRCLE>();
        c.arc = GeoArc{h->source.xcenter, h->source.ycenter, h->source.radius, 0, 0};
        c.width = h->width;
        break;
    }
    case REDIT_POLYGON:
    case REDIT_FONT:
    case REDIT_PLINE: {
        const GeoPolyline& p = code == REDIT_PLINE
                                   ? request.record<REDIT_PLINE>()->source
                                   : (code == REDIT_FONT ? request.record<REDIT_FONT>()
                                                         : request.record<REDIT_POLYGON>())
                                         ->poly;
        c.points.assign(p.vertlst, p.vertlst + p.vertcnt);
        c.closed = p.closed;
        if (code == REDIT_PLINE) c.width = request.record<REDIT_PLINE>()->width;
        break;
    }
    default:
        break;
    }
    g_calls.push_back(c);
    if (g_scriptedResults.empty()) return REDIT_OK;
    int32_t r = g_scriptedResults.front();
    g_scriptedResults.pop_front();
    return static_cast<reditResult>(r);
}

constexpr int kImageWidth = 200, kImageHeight = 100;
constexpr double kPixelsPerUnit = 10;

class RasterTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
        BridgeResetState();
        RasterizeResetState();
        g_calls.clear();
        g_scriptedResults.clear();
        rasterize().engine = RecordEngineCall;
    }
    void TearDown() override {
        heapFailAfter(0);
        RasterizeResetState();
        BridgeResetState();
        FrameTest::TearDown();
    }
    // Opens a drawing whose one image (kImageWidth x kImageHeight, lower-left corner at the
    // origin, turned by `degrees`) is the active image.  A Python script given as addEntities
    // adds to the drawing with ezdxf (its argument: the drawing's path) before the host reads it.
    void placeImage(double degrees = 0, const char* addEntities = nullptr) {
        std::string tif = support.path + "/scan.tif", dxf = support.path + "/placed.dxf";
        writeBlankTiff(tif);
        ZwImagePlacement image;
        image.file = widen(tif);
        image.dpi = kPixelsPerUnit;
        image.rotation = degrees;
        std::wstring why;
        ASSERT_TRUE(zwWriteImageDrawing(widen(dxf), {image}, false, &why)) << narrow(why);
        if (addEntities) {
            std::string script = support.path + "/add.py";
            std::ofstream(script) << addEntities;
            int status = -1;
            std::string out =
                runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
            ASSERT_EQ(status, 0) << out;
        }
        ASSERT_TRUE(host->open(widen(dxf))) << transcript();
        std::vector<ZwEntityView> images = host->entities(L"IMAGE");
        ASSERT_EQ(images.size(), 1u);
        ZcDbObjectId id;
        host->database()->getZcDbObjectId(id, false, ZcDbHandle(images[0].handle.c_str()));
        ASSERT_EQ(IsmSetupCoordinates(id), 1);
        ImageRecord& r = *frame().curImage;
        r.pixelWidth = kImageWidth;
        r.pixelHeight = kImageHeight;
        r.dpi = kPixelsPerUnit;
        r.scale = 1;
    }
    // The engine's picture: rows of '#' (ink) and '.'.
    static std::vector<std::string> picture() {
        std::vector<std::string> rows;
        for (int y = 0; y < kImageHeight; y++) {
            std::vector<uint32_t> words((kImageWidth + 31) / 32, 0);
            aHandleRowBits read = {y, words.data()};
            EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            std::string row(kImageWidth, '.');
            for (int x = 0; x < kImageWidth; x++)
                if (bytes[x / 8] & (0x80 >> (x % 8))) row[x] = '#';
            rows.push_back(row);
        }
        return rows;
    }
    // FNV-1a over the decoded pixels, row by row (1 ink, 0 paper).
    static uint64_t pictureHash(const std::vector<std::string>& rows) {
        uint64_t h = 1469598103934665603ull;
        for (const std::string& row : rows)
            for (char c : row)
                h = (h ^ (c == '#' ? 1u : 0u)) * 1099511628211ull;
        return h;
    }
    static int inked(const std::vector<std::string>& rows) {
        int n = 0;
        for (const std::string& row : rows)
            n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        return n;
    }
    // Compares the picture with its committed hash; RASTERIZE_DUMP=1 prints both.  Regenerate a
    // hash only after checking the picture by eye.
    static void expectGolden(const std::vector<std::string>& rows, uint64_t golden,
                             const char* name = "") {
        const uint64_t h = pictureHash(rows);
        if (getenv("RASTERIZE_DUMP")) {
            printf("%s: 0x%016llxull\n", name, (unsigned long long)h);
            for (const std::string& row : rows)
                printf("%s\n", row.c_str());
        }
        EXPECT_EQ(h, golden) << name << " " << std::hex << h;
    }
    static void writeBlankTiff(const std::string& path) {
        BitRows blank(kImageHeight, std::vector<uint8_t>((kImageWidth + 7) / 8, 0));
        writeBitonalTiff(path, blank, kImageWidth,
                         BitonalTiffFields{.compression = COMPRESSION_NONE, .dpi = 0});
    }
};

// The text of a list's first group of that code ("" when it has none).
inline const wchar_t* textGroup(const resbuf* list, int code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb->resval.rstring;
    return L"";
}

inline bool samePoint(const GeoPoint& a, const GeoPoint& b, double eps = 1e-9) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

#endif
