// The raster selection against the stand-in host with the plug-in attached and the real
// engine: one scripted selection per option on a scan of known blobs, the pick image after
// Enter against a reference computed on the scan; the loop's prompts and options; polygon
// and fence input by a table of vertex sequences with their outline; the trace loop writing
// entities that an independent reader (ezdxf) finds on the drawn strokes.
#include "activation.h"
#include "bridgework.h"
#include "selection.h"
#include "bridge/selectionprompts.h"
#include "commands/attachcommands.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "definitionrows.h"
#include "frametest.h"
#include "rasterize/burncommands.h"
#include "testsupport/bitonaltiff.h"
#include "shippedprompts.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "reditstate.h"
#include "zcimage.h"
#include "ztil.h"
#include "reditclient.h"
#include "frame/framestate.h"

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
    writeBitonalTiff(path, labels({kA, kB, kC, kL, kR}), kWidth);
}

Rows definitionRows(ZcDbObjectId defId) {
    return DefinitionRows(defId);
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

#define SELECTION_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kSelectionPrompts[] = {SELECTION_MAIN_PROMPTS(SELECTION_PROMPT_ROW)};
#undef SELECTION_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheSelectionIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kSelectionPrompts, std::size(kSelectionPrompts));
}

class Selection : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(attachPluginToInchDrawing());
        frame().hostMajorVersion = 11; // messages on the command line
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
            EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            rows.emplace_back(bytes, bytes + (kWidth + 7) / 8);
        }
        return rows;
    }
    // One selection from a fresh pick: the result, the pick picture, the selection dropped.
    int select(int32_t& option, const std::wstring& answers, Rows* picked,
               const wchar_t* keywords = nullptr) {
        host->feed(answers);
        int r = SelectRasterArea(*frame().curImage, 0, &option,
                                 keywords ? keywords : GetPrompt(kPromptSelectionKeywords), 0,
                                 RasterizeEntitiesOption);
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
        // Corners on pixel centres: the left and top edge take their row of centres, the right
        // and bottom edge leave theirs.
        {"window", 0, at(5.5, 5.5) + at(34.5, 24.5) + L"\n", window(5, 5, 33, 23)},
        {"window reversed", 0, at(34.5, 24.5) + at(5.5, 5.5) + L"\n", window(5, 5, 33, 23)},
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
        // The half of the ring from the first point over the second to the third.
        {"arc", 3, at(97, 20) + at(85, 8) + at(73, 20) + L"\n",
         picture([](int x, int y) { return labelAt(x, y) == kR && y <= 20; })},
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
    ASSERT_EQ(SelectRasterArea(*frame().curImage, 0, &option, GetPrompt(kPromptSelectionKeywords),
                               1, RasterizeEntitiesOption),
              1);
    ASSERT_EQ(reditCall<REDIT_APPLY>(), 0);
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

    // An entry option without a shape of its own goes back to the window, never round again.
    for (int32_t entry : {19, 21, 50, int32_t(kOptionAll), 100, 101, 102, -1}) {
        SCOPED_TRACE(entry);
        option = entry;
        host->clearTranscript();
        EXPECT_EQ(select(option, L"\n", nullptr), 1);
        EXPECT_EQ(option, 0);
        EXPECT_EQ(count("Select raster by WINDOW: "), 1u) << transcript();
    }

    // The entity option asks for entities to burn; its cancelled selection ends the loop as
    // Enter does.
    host->clearTranscript();
    EXPECT_EQ(select(option, L"entities\n^C\n", nullptr), 1);
    EXPECT_EQ(count("Select objects: "), 1u) << transcript();
    EXPECT_FALSE(says(kPromptCommandNotBuilt)) << transcript();
}

} // namespace

namespace {

// Points on a circle, counter-clockwise: a convex outline of n distinct vertices.
std::vector<GeoPoint> roundVertices(int n) {
    std::vector<GeoPoint> v;
    for (int i = 0; i < n; i++)
        v.push_back(
            {0.3 + 0.15 * std::cos(2 * kPi * i / n), 0.2 + 0.15 * std::sin(2 * kPi * i / n)});
    return v;
}

std::wstring typed(const std::vector<GeoPoint>& points) {
    std::wstring s;
    for (const GeoPoint& p : points) {
        wchar_t line[80];
        swprintf(line, 80, L"%.9f,%.9f\n", p.x, p.y);
        s += line;
    }
    return s;
}

// Polygon and fence input as a table of answer sequences: vertex limits, refused points and
// edges, undo, Enter, cancel; the outline lines are gone after every one of them, also from
// the saved drawing as ezdxf reads it.
TEST_F(Selection, PolygonAndFenceInput) {
    activate();
    const int none = 0;
    std::vector<GeoPoint> r125 = roundVertices(125), r126 = roundVertices(126),
                          r127 = roundVertices(127);
    struct Case {
        const char* name;
        bool fence;
        std::wstring answers;
        int result;
        int32_t count;                  // vertices in the record
        int prompt;                     // a prompt the input shows, or none
        std::vector<GeoPoint> vertices; // the record's first vertices, when they matter
    } cases[] = {
        {"125 picks close into 126", false, typed(r125) + L"\n", 1, 126, none, {}},
        {"126 picks and Enter are too many",
         false,
         typed(r126) + L"\n",
         0,
         0,
         kPromptTooManyVertices,
         {}},
        {"the 127th pick is too many at once",
         false,
         typed(r127),
         0,
         0,
         kPromptTooManyVertices,
         {}},
        {"a point next to the last is refused",
         false,
         L"0,0\n1,0\n1.00005,0\n1,1\n\n",
         1,
         4,
         kPromptPointTooClose,
         {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {"a crossing edge is refused, a closing edge on the first vertex is not",
         false,
         L"0,0\n10,0\n10,10\n5,-5\n0,10\n\n",
         1,
         5,
         kPromptEdgesCross,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"a crossing closing edge is refused",
         false,
         L"0,0\n10,0\n10,10\n12,5\n\n^C\n",
         0,
         0,
         kPromptEdgesCross,
         {}},
        {"undo at the second vertex asks for a first point",
         false,
         L"5,5\nundo\n0,0\n2,0\n2,2\n\n",
         1,
         4,
         none,
         {{0, 0}, {2, 0}, {2, 2}, {0, 0}}},
        {"undo later takes back the last vertex",
         false,
         L"0,0\n2,0\n7,7\nundo\n2,2\n\n",
         1,
         4,
         none,
         {{0, 0}, {2, 0}, {2, 2}, {0, 0}}},
        {"Enter after two vertices", false, L"0,0\n2,0\n\n", 0, 0, none, {}},
        {"cancel at a later vertex", false, L"0,0\n2,0\n^C\n", 0, 0, none, {}},
        {"fence of one vertex", true, L"3,4\n\n", 1, 1, none, {{3, 4}}},
        {"fence may cross itself",
         true,
         L"0,0\n10,0\n10,10\n5,-5\n\n",
         1,
         4,
         none,
         {{0, 0}, {10, 0}, {10, 10}, {5, -5}}},
        {"fence of 126 picks", true, typed(r126) + L"\n", 1, 126, none, {}},
        {"fence's 127th pick is too many", true, typed(r127), 0, 0, kPromptTooManyVertices, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->clearTranscript();
        host->feed(c.answers);
        GeoPoint v[kMaxShapeVertices];
        GeoPolyline poly = {{}, 0, 5, v};
        int r = c.fence ? GetFence(nullptr, nullptr, L"First: ", L"Next: ", &poly)
                        : GetPolygon(nullptr, nullptr, L"First: ", L"Next: ", &poly);
        EXPECT_EQ(r, c.result) << transcript();
        if (r) {
            EXPECT_EQ(poly.vertcnt, c.count);
            EXPECT_EQ(poly.closed, c.fence ? 0 : 1);
            if (!c.fence && c.count > 1) {
                EXPECT_EQ(v[c.count - 1].x, v[0].x);
                EXPECT_EQ(v[c.count - 1].y, v[0].y);
            }
            for (size_t i = 0; i < c.vertices.size(); i++)
                EXPECT_TRUE(v[i].x == c.vertices[i].x && v[i].y == c.vertices[i].y) << i;
        }
        if (c.prompt != none) {
            EXPECT_TRUE(says(c.prompt)) << transcript();
        }
        EXPECT_TRUE(host->entities(L"LINE").empty());
        EXPECT_EQ(bridgeWork().selection.outlineCount, 0);
    }
    // "undo at the second vertex" asked the first point twice.
    host->clearTranscript();
    host->feed(L"5,5\nundo\n0,0\n2,0\n2,2\n\n");
    GeoPoint v[kMaxShapeVertices];
    GeoPolyline poly = {{}, 0, 0, v};
    ASSERT_EQ(GetPolygon(nullptr, nullptr, L"First: ", L"Next: ", &poly), 1);
    EXPECT_EQ(count("First: "), 2u);
    // The 127th pick ended the input without taking a further answer.
    host->feed(typed(r127) + L"7,8\n");
    EXPECT_EQ(GetPolygon(nullptr, nullptr, L"First: ", L"Next: ", &poly), 0);
    GeoPoint next;
    ASSERT_EQ(PromptPointOrKeyword(nullptr, nullptr, L"Point: ", &next), 1);
    EXPECT_EQ(next.x, 7);
    // The outline was real: its lines stay in their slots, erased.
    ZcDbObjectId first = bridgeWork().selection.outlineIds[1];
    ASSERT_FALSE(first.isNull());
    ZcDbEntity* line = nullptr;
    ASSERT_EQ(zcdbOpenObject(line, first, ZcDb::kForRead, true), Zcad::eOk);
    EXPECT_TRUE(line->isErased());
    line->close();

    std::string dxf = support.path + "/outline.dxf";
    ASSERT_TRUE(host->save(widen(dxf)));
    std::string out;
    std::string cmd = "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
                      "print(len(doc.modelspace().query(\"LINE\")))' '" +
                      dxf + "' 2>&1";
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        pclose(pipe);
    }
    EXPECT_EQ(out, "0\n");
}

// A rotated rectangle over blank paper shows prompt 7 in a box and is asked again; the
// rectangle that holds raster starts the loop, and its corners come back in drawing units.
TEST_F(Selection, RotatedRectangleOverBlankPaperIsAskedAgain) {
    activate();
    int32_t option = 0;
    std::wstring blank = at(45, 3) + at(65, 3) + at(65, 25);
    std::wstring diamond = at(15, 1) + at(29, 15) + at(29 - 14, 15 + 14);
    host->feed(blank + diamond + L"\n");
    GeoPoint corners[4] = {};
    ASSERT_EQ(SelectRasterAreaByRotatedRect(*frame().curImage, 0, &option,
                                            GetPrompt(kPromptSelectionKeywords), corners,
                                            RasterizeEntitiesOption),
              1)
        << transcript();
    ASSERT_EQ(host->messageBoxes().size(), 1u);
    EXPECT_EQ(narrow(host->messageBoxes()[0].text),
              narrow(GetPrompt(kPromptRectangleSelectsNothing)));
    GeoPoint c1 = {29, 15};
    PixelToUcs(&c1);
    EXPECT_NEAR(corners[1].x, c1.x, 1e-9);
    EXPECT_NEAR(corners[1].y, c1.y, 1e-9);
    EXPECT_TRUE(GetIsmState()->GetPickEntity().isNull()); // the pick image is gone
    IsmCancelEdit();
    // A cancelled rectangle cancels the edit and answers 0.
    host->feed(L"^C\n");
    EXPECT_EQ(SelectRasterAreaByRotatedRect(*frame().curImage, 0, &option, nullptr, corners,
                                            RasterizeEntitiesOption),
              0);
}

} // namespace

namespace {

// What the trace loop handed to its writers, in pixels, with the widths.
struct Traced {
    std::vector<std::pair<GeoLine, double>> lines;
    std::vector<std::pair<GeoArc, double>> arcs;
    std::vector<std::pair<GeoCircle, double>> circles;
} g_traced;

// Within a pixel (or its drawing length), the pixel's edge included.
#define EXPECT_WITHIN(a, b, tolerance) EXPECT_LE(std::fabs((a) - (b)), (tolerance) * (1 + 1e-9))

int traceLine(GeoLine* line, double width, int pen, const wchar_t* layer) {
    GeoLine px = *line;
    UcsToPixelLine(&px);
    g_traced.lines.push_back({px, width});
    return EntMakeOrthoLine(line, width, pen, layer);
}
int traceArc(const GeoArc* arc, double width, int pen, const wchar_t* layer) {
    GeoArc px = *arc;
    UcsToPixelArc(&px);
    g_traced.arcs.push_back({px, width});
    return EntMakeArc(arc, width, pen, layer);
}
int traceCircle(const GeoCircle* circle, double width, int pen, const wchar_t* layer) {
    GeoCircle px = *circle;
    UcsToPixelCircle(&px);
    g_traced.circles.push_back({px, width});
    return EntMakeCircle(circle, width, pen, layer);
}

// GTRACE then GVECTOR: a line, a circle and an arc traced on the drawn strokes, written as
// entities that ezdxf finds within a pixel of them; the first leaves the raster alone, the
// second erases what it traced; the option of the first is where the second starts.
TEST_F(Selection, TraceWritesEntitiesOnTheStrokes) {
    activate();
    g_traced = {};
    Rows scan = labels({kA, kB, kC, kL, kR});
    host->clearTranscript();
    host->feed(at(8.5, 41.5) + at(102.5, 41.5) + L"circle\n" + at(97, 20) + at(85, 8) + at(73, 20) +
               L"arc\n" + at(97, 20) + at(85, 8) + at(73, 20) + L"\n");
    ASSERT_EQ(
        TraceRasterGeometry(*frame().curImage, 0, traceLine, traceArc, traceCircle, Cmd_GACTIVE), 1)
        << transcript();
    ASSERT_EQ(g_traced.lines.size(), 1u);
    ASSERT_EQ(g_traced.circles.size(), 1u);
    ASSERT_EQ(g_traced.arcs.size(), 1u);
    // The stroke's centre line ends a pixel inside its run of pixels 10 to 100 (width 3).
    const GeoLine& l = g_traced.lines[0].first;
    EXPECT_WITHIN(std::fmin(l.x1, l.x2), 11, 1);
    EXPECT_WITHIN(std::fmax(l.x1, l.x2), 99, 1);
    EXPECT_WITHIN(l.y1, 41, 1);
    EXPECT_WITHIN(l.y2, 41, 1);
    EXPECT_WITHIN(g_traced.lines[0].second, 3, 1);
    const GeoCircle& c = g_traced.circles[0].first;
    EXPECT_WITHIN(c.xcenter, 85, 1);
    EXPECT_WITHIN(c.ycenter, 20, 1);
    EXPECT_WITHIN(c.radius, 12, 1);
    EXPECT_WITHIN(g_traced.circles[0].second, 3, 1);
    const GeoArc& a = g_traced.arcs[0].first;
    EXPECT_WITHIN(a.xcenter, 85, 1);
    EXPECT_WITHIN(a.ycenter, 20, 1);
    EXPECT_WITHIN(a.radius, 12, 1);
    EXPECT_EQ(bridgeWork().selection.traceOption, kOptionArc);
    EXPECT_TRUE(engineRows() == scan) << show(engineRows()); // GTRACE leaves the raster

    // The drawing as an independent reader sees it: one of each, in drawing units.
    std::string dxf = support.path + "/traced.dxf";
    ASSERT_TRUE(host->save(widen(dxf)));
    std::string cmd =
        "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
        "m = doc.modelspace()\n"
        "for e in m.query(\"LINE\"): print(\"LINE %.4f %.4f %.4f %.4f\" % (e.dxf.start.x, "
        "e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))\n"
        "for e in m.query(\"CIRCLE ARC\"): print(e.dxftype(), \"%.4f %.4f %.4f\" % "
        "(e.dxf.center.x, e.dxf.center.y, e.dxf.radius))' '" +
        dxf + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        pclose(pipe);
    }
    GeoPoint left = {11, 41}, right = {99, 41}, centre = {85, 20};
    PixelToUcs(&left);
    PixelToUcs(&right);
    PixelToUcs(&centre);
    const double pixel = 1.0 / 200;
    double x1, y1, x2, y2, cx, cy, r, ax, ay, ar;
    ASSERT_EQ(sscanf(out.c_str(), "LINE %lf %lf %lf %lf\nCIRCLE %lf %lf %lf\nARC %lf %lf %lf", &x1,
                     &y1, &x2, &y2, &cx, &cy, &r, &ax, &ay, &ar),
              10)
        << out;
    EXPECT_WITHIN(std::fmin(x1, x2), left.x, pixel);
    EXPECT_WITHIN(std::fmax(x1, x2), right.x, pixel);
    EXPECT_WITHIN(y1, left.y, pixel);
    EXPECT_WITHIN(y2, left.y, pixel);
    for (double x : {cx, ax})
        EXPECT_WITHIN(x, centre.x, pixel);
    for (double y : {cy, ay})
        EXPECT_WITHIN(y, centre.y, pixel);
    for (double radius : {r, ar})
        EXPECT_WITHIN(radius, 12 * pixel, pixel);

    // GVECTOR starts with the arc the last trace ended with, and erases what it traces.
    host->clearTranscript();
    host->feed(L"line\n" + at(8.5, 41.5) + at(102.5, 41.5) + L"\n");
    ASSERT_EQ(
        TraceRasterGeometry(*frame().curImage, 1, traceLine, traceArc, traceCircle, Cmd_GACTIVE),
        1);
    EXPECT_EQ(transcript().find("Select raster by ARC: "), transcript().find("Select raster by"))
        << transcript();
    EXPECT_EQ(bridgeWork().selection.traceOption, kOptionLine);
    Rows erased = labels({kA, kB, kC, kR});
    EXPECT_TRUE(engineRows() == erased) << show(engineRows());
    // A cancel at the first point answers 0.
    host->feed(L"^C\n");
    EXPECT_EQ(
        TraceRasterGeometry(*frame().curImage, 1, traceLine, traceArc, traceCircle, Cmd_GACTIVE),
        0);
}

} // namespace

namespace {

// A pick under which the engine finds no stroke to trace (along a circle, across a line, on
// white paper) says so, makes nothing and leaves the raster, also in GVECTOR; a pick along
// part of a line traces that part.
TEST_F(Selection, TracePicksOnNoTraceableRasterSaySo) {
    activate();
    Rows scan = labels({kA, kB, kC, kL, kR});
    struct Case {
        const char* name;
        std::wstring answers;
        size_t lines;
    } cases[] = {
        {"along the circle", at(97, 20) + at(73, 20), 0},
        {"across the line", at(50.5, 30.5) + at(50.5, 50.5), 0},
        {"white paper", at(20.5, 60.5) + at(60.5, 60.5), 0},
        {"part of the line", at(30.5, 41.5) + at(60.5, 41.5), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_traced = {};
        host->clearTranscript();
        host->feed(L"line\n" + c.answers + L"\n");
        EXPECT_EQ(TraceRasterGeometry(*frame().curImage, 1, traceLine, traceArc, traceCircle,
                                      Cmd_GACTIVE),
                  1);
        EXPECT_EQ(g_traced.lines.size(), c.lines);
        EXPECT_EQ(says(kPromptTraceNothing), c.lines == 0) << transcript();
        EXPECT_FALSE(says(kPromptRectangleSelectsNothing)) << transcript();
        if (c.lines == 0) {
            EXPECT_TRUE(engineRows() == scan) << show(engineRows());
        }
    }
}

// The entries that start from the caller's polygon or the caller's pick mode, and an engine
// refusal inside the loop, which is reported while the selection goes on.
TEST_F(Selection, EntriesAndEngineRefusals) {
    activate();
    int32_t option = 0;
    // No previous selection yet: the refusal is reported and the window asked again.
    Rows picked;
    ASSERT_EQ(select(option, L"previous\n" + at(5.5, 5.5) + at(24.5, 24.5) + L"\n", &picked), 1);
    EXPECT_FALSE(says(kPromptPreviousSelected));
    EXPECT_EQ(count("Select raster by WINDOW: "), 3u) << transcript();
    EXPECT_TRUE(picked == labels({kA})) << show(picked);

    GeoPoint square[5] = {{5.5, 5.5}, {24.5, 5.5}, {24.5, 24.5}, {5.5, 24.5}, {5.5, 5.5}};
    GeoPolyline poly = {{}, 5, 1, square};
    host->feed(L"\n");
    ASSERT_EQ(SelectRasterAreaFromPolygon(*frame().curImage, 0, &option, nullptr, &poly,
                                          RasterizeEntitiesOption),
              1);
    EXPECT_TRUE(GetIsmState()->GetPickEntity().isNull());
    // The selection is what an erase takes away.
    ASSERT_EQ(reditCall<REDIT_ERASE>(), 0);
    EXPECT_TRUE(engineRows() == labels({kB, kC, kL, kR})) << show(engineRows());
    IsmCancelEdit();

    ASSERT_EQ(reditCall<REDIT_PICK_SELECT>(), 0);
    ASSERT_EQ(reditCall<REDIT_ADD>(), 0);
    host->feed(at(55.5, 45.5) + at(75.5, 65.5) + L"\n");
    ASSERT_EQ(SelectRasterAreaHighlighted(*frame().curImage, 0, &option, nullptr, 0,
                                          RasterizeEntitiesOption),
              1);
    EXPECT_TRUE(pickRows() == labels({kC})) << show(pickRows());
    IsmHidePickImage();
    IsmCancelEdit();
}

} // namespace

namespace {

std::string readFile(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

// The numbers the journal assigned to a field, in order.
std::vector<long> journalled(const std::string& text, const std::string& field) {
    std::vector<long> values;
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
        size_t eq = text.find("= ", at);
        if (eq != std::string::npos) values.push_back(std::stol(text.substr(eq + 2)));
    }
    return values;
}

// The text options send their character sizes in pixels: the record's sizes times its dpi,
// over its scale in inches (or millimetres), truncated; a refusal of the engine is reported
// and the selection goes on.
TEST_F(Selection, TextOptionsSendCharacterSizesInPixels) {
    std::string journal = support.path + "/text.c";
    setenv("ZELTRACE", journal.c_str(), 1);
    journalOff = 0;
    activate();
    ImageRecord& r = *frame().curImage;
    r.dpi = 200;
    r.scale = 2;
    r.textMinCharSize = 0.1;
    r.textMaxCharSize = 0.25;
    r.units = 1;
    int32_t option = 22;
    std::wstring line = at(8.5, 41.5) + at(102.5, 41.5);
    ASSERT_EQ(
        select(option, line + L"textwindow\n" + at(5.5, 5.5) + at(24.5, 24.5) + L"\n", nullptr), 1);
    EXPECT_EQ(option, 23);
    r.units = 2;
    host->clearTranscript();
    ASSERT_EQ(select(option, line + L"text\n\n", nullptr), 1);
    unsetenv("ZELTRACE");
    journalOff = 0;
    std::string text = readFile(journal);
    // 0.1 x 200 / (2 / 1) and 0.25 x 200 / 2; in millimetres 0.1 x 200 / (2 / 25.4) = 254.
    EXPECT_EQ(journalled(text, "CharSizeMin"), (std::vector<long>{10, 10, 254}));
    EXPECT_EQ(journalled(text, "CharSizeMax"), (std::vector<long>{25, 25, 635}));
    EXPECT_NE(text.find("RasterEdit(REDIT_TEXTIOP"), std::string::npos);
    // At the start, after the window, and again after TEXT, where Enter ends.
    EXPECT_EQ(count("Select raster by TEXTWINDOW: "), 3u) << transcript();
}

} // namespace
