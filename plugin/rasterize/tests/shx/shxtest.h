// Shared helpers of the SHX font tests: a host whose support path holds the compiled test
// fonts, the prompt tables loaded as at start-up, a clean font cache around every test, and
// the descriptions the fonts were compiled from.
#ifndef ZELRAST_RASTERIZE_SHXTEST_H
#define ZELRAST_RASTERIZE_SHXTEST_H

#include "testsupport/testpaths.h"
#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frametest.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxfont.h"
#include "shxsource.h"

#include "heap/privheap.h"
#include "redit.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "frame/framestate.h"

#include <cstring>
#include <cwchar>
#include <vector>

// A compiled test font (relative to the fonts folder of the build tree).
inline std::string shxFontPath(const std::string& relative) {
    std::string path = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
    path += '/';
    path += relative;
    return path;
}

// The description a test font was compiled from.
inline ShxSourceFont shxDescription(const std::string& relative) {
    std::string path = SHX_FONT_SOURCES;
    path += '/';
    path += relative;
    path += 'd';
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {}), error;
    ShxSourceFont font;
    EXPECT_TRUE(parseShxSource(text, relative, font, error)) << error;
    return font;
}

// Main prompt n formatted with the font name and key, as the reader prints it.
inline std::string shxExpectedMessage(int n, const char* name, const char* key = "") {
    wchar_t text[2048];
    std::wstring wname = widen(name), wkey = widen(key);
    std::wstring format = GetPrompt(n); // the host's %s is wide
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", at))
        format.replace(at, 2, L"%ls");
    swprintf(text, 2048, format.c_str(), wname.c_str(), wkey.c_str());
    return narrow(text);
}

// A text style of the working drawing, naming a font or (shape) a shape file.
inline void AddTextStyle(const wchar_t* name, const wchar_t* file, bool shape = false) {
    ZcDbTextStyleTable* table = nullptr;
    ASSERT_EQ(
        zcdbHostApplicationServices()->workingDatabase()->getTextStyleTable(table, ZcDb::kForWrite),
        Zcad::eOk);
    auto* record = new ZcDbTextStyleTableRecord;
    record->setName(name);
    record->setFileName(file);
    record->setIsShapeFile(shape);
    ASSERT_EQ(table->add(record), Zcad::eOk);
    record->close();
    table->close();
}

// The id of a text style of the working drawing (null when there is none).
inline ZcDbObjectId TextStyleId(const wchar_t* name) {
    ZcDbTextStyleTable* table = nullptr;
    ZcDbObjectId id;
    zcdbHostApplicationServices()->workingDatabase()->getTextStyleTable(table, ZcDb::kForRead);
    if (table) {
        table->getAt(name, id);
        table->close();
    }
    return id;
}

// One engine call as a recording engine saw it: a line's ends and width, an arc's centre,
// radius and angles, a circle's centre and radius, or a polygon's, outline's or stroke batch's
// points (x, y, x, y, ...).
struct RecordedCall {
    int code;
    std::vector<double> v;
};

inline std::vector<RecordedCall> g_recorded;
// The engine's answer to every call but the one numbered g_refuseCall (counted from 0), which
// it refuses with message 1; -1 refuses none.
inline int g_refuseCall = -1;

inline reditResult RecordEngine(const reditRequest& request) {
    const int32_t code = request.code();
    RecordedCall c{code, {}};
    if (code == REDIT_LINE) {
        const auto* h = request.record<REDIT_LINE>();
        c.v = {h->source.x1, h->source.y1, h->source.x2, h->source.y2, double(h->width)};
    } else if (code == REDIT_ARC) {
        const auto* h = request.record<REDIT_ARC>();
        c.v = {h->source.xcenter, h->source.ycenter,  h->source.radius,
               h->source.stangle, h->source.endangle, double(h->width)};
    } else if (code == REDIT_CIRCLE) {
        const auto* h = request.record<REDIT_CIRCLE>();
        c.v = {h->source.xcenter, h->source.ycenter, h->source.radius};
    } else if (code == REDIT_POLYGON || code == REDIT_FONT || code == REDIT_PLINE) {
        const GeoPolyline& p = code == REDIT_PLINE
                                   ? request.record<REDIT_PLINE>()->source
                                   : (code == REDIT_FONT ? request.record<REDIT_FONT>()
                                                         : request.record<REDIT_POLYGON>())
                                         ->poly;
        for (int32_t i = 0; i < p.vertcnt; ++i) {
            c.v.push_back(p.vertlst[i].x);
            c.v.push_back(p.vertlst[i].y);
        }
    }
    g_recorded.push_back(c);
    return static_cast<int>(g_recorded.size()) - 1 == g_refuseCall ? REDIT_RES_SAFE_STATE
                                                                   : REDIT_OK;
}

// The calls match one by one, values within 1e-9.
inline void ExpectSameCalls(const std::vector<RecordedCall>& got,
                            const std::vector<RecordedCall>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << "call " << i;
        ASSERT_EQ(got[i].v.size(), want[i].v.size()) << "call " << i;
        for (size_t k = 0; k < got[i].v.size(); ++k)
            EXPECT_NEAR(got[i].v[k], want[i].v[k], 1e-9) << "call " << i << " value " << k;
    }
}

class ShxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShxResetFontCache();
        FrameResetState();
        g_refuseCall = -1; // one program's tests share the recording engine
        blocksBefore = heapLiveBlocks(heapProcess());
        startHost(shxFontPath("") + ";" + shxFontPath("malformed") + ";" + scratch.path);
    }
    void TearDown() override {
        host.reset();
        FrameResetState();
        ShxResetFontCache();
        EXPECT_EQ(heapLiveBlocks(heapProcess()), blocksBefore) << "blocks left behind";
    }
    // A new host with this support path, and the shipped prompt tables.
    void startHost(const std::string& supportPath, bool tables = true) {
        host.reset();
        FrameResetState();
        HostSession::Options options;
        options.supportPath = widen(supportPath);
        host = std::make_unique<HostSession>(options);
        if (!tables) return;
        FILE* file = fopen(supportFile("kova.pmt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        frame().promptTable = LoadPromptTable(file);
        fclose(file);
        ASSERT_NE(frame().promptTable, nullptr);
    }
    // Opens a font by name through the cache (the name is copied into a buffer with room).
    ShxFont* open(const std::string& name, int noFontInfo = 0, ShxFontInfo* info = nullptr) {
        snprintf(nameBuffer, sizeof nameBuffer, "%s", name.c_str());
        return ShxOpenFont(nameBuffer, noFontInfo, info);
    }
    std::string transcript() const { return narrow(host->transcript()); }
    size_t transcriptLength() const { return host->transcript().size(); }

    ScratchDir scratch;
    std::unique_ptr<HostSession> host;
    char nameBuffer[1100] = {};
    long blocksBefore = 0;
};

// The SHX fixture with the engine recorded: drawing units are pixels of a large inch picture,
// and a new drawing is open.
class RecordingShxTest : public ShxTest {
  protected:
    void SetUp() override {
        ShxTest::SetUp();
        RasterizeResetState();
        BridgeResetState();
        session().halfPixel = 0;
        ImageRecord& r = *frame().curImage;
        r.pixelWidth = r.pixelHeight = 10000;
        r.units = 1;
        rasterize().engine = RecordEngine;
        g_recorded.clear();
        g_refuseCall = -1;
        SetKeywordNames(); // the entity-type table
        ASSERT_TRUE(host->newDrawing());
    }
    void TearDown() override {
        RasterizeResetState();
        BridgeResetState();
        ShxTest::TearDown();
    }
    // The calls `draw` makes, taken out of the record.
    template <class F> static std::vector<RecordedCall> callsOf(F draw) {
        g_recorded.clear();
        draw();
        std::vector<RecordedCall> out = g_recorded;
        g_recorded.clear();
        return out;
    }
};

#endif
