// The image command bodies through the stand-in host with the real engine: each runs with
// scripted answers on a scan written with libtiff and activated; after it the host image must
// equal the engine's picture, and both the picture a flat-bitmap model of the command gives.
// Speckles and skew are measured with Leptonica, the drawing read back with ezdxf, and zwhost
// scripts run end to end write the scan that libtiff decodes and the lines that ezdxf reads.
#include "testsupport/testpaths.h"
#include "commands/imagecommandprompts.h"
#include "commands/convertcommands.h"
#include "commands/attachcommands.h"
#include "commands/imagecommands.h"
#include "interact/cadservices.h"
#include "bridge/selectionprompts.h"
#include "editfixture.h"
#include "pagegen.h"
#include "sheets.h"
#include "skewpages.h"
#include "shippedprompts.h"
#include "testsupport/leptpix.h"
#include "testsupport/runcommand.h"
#include "reditclient.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"

#include <leptonica/allheaders.h>

#include <array>
#include <fstream>
#include <functional>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

#define IMAGECOMMAND_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kImageCommandPrompts[] = {IMAGECOMMAND_MAIN_PROMPTS(IMAGECOMMAND_PROMPT_ROW)};
#undef IMAGECOMMAND_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheImageCommandsIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kImageCommandPrompts, std::size(kImageCommandPrompts));
}

Rows blank(int width, int height) {
    return Rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
}

// ---- the flat-bitmap model ----

Rows modelMap(const Rows& in, int width, int outWidth, int outHeight,
              bool (*source)(int x, int y, int w, int h, int* sx, int* sy)) {
    Rows out = blank(outWidth, outHeight);
    int height = (int)in.size();
    for (int y = 0; y < outHeight; y++)
        for (int x = 0; x < outWidth; x++) {
            int sx, sy;
            if (source(x, y, width, height, &sx, &sy) && inkAt(in, sx, sy)) setInk(out, x, y);
        }
    return out;
}

Rows complement(const Rows& in, int width) {
    Rows out = blank(width, (int)in.size());
    for (int y = 0; y < (int)in.size(); y++)
        for (int x = 0; x < width; x++)
            if (!inkAt(in, x, y)) setInk(out, x, y);
    return out;
}

Rows mirrorLeftRight(const Rows& in, int w) {
    return modelMap(in, w, w, (int)in.size(), [](int x, int y, int w, int, int* sx, int* sy) {
        *sx = w - 1 - x, *sy = y;
        return true;
    });
}

Rows mirrorTopBottom(const Rows& in, int w) {
    return modelMap(in, w, w, (int)in.size(), [](int x, int y, int, int h, int* sx, int* sy) {
        *sx = x, *sy = h - 1 - y;
        return true;
    });
}

// A quarter turn counter-clockwise as seen (rows run down): the new picture is h wide.
Rows turnQuarter(const Rows& in, int w) {
    int h = (int)in.size();
    return modelMap(in, w, h, w, [](int x, int y, int w, int, int* sx, int* sy) {
        *sx = w - 1 - y, *sy = x;
        return true;
    });
}

// A seeded random scan: ink with the given probability in 1/256.
Rows randomScan(int width, int height, unsigned seed, int density = 60) {
    return seededBitRows(width, height, seed,
                         [density](uint32_t r) { return (int)(r & 255) < density; });
}

int inkCount(const Rows& rows, int width, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = width - 1;
    if (y1 < 0) y1 = (int)rows.size() - 1;
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            n += inkAt(rows, x, y);
    return n;
}

// ---- Leptonica, an independent measure ----

PIX* toPix(const Rows& rows, int width) {
    return leptOfPackedRows(width, (int)rows.size(), (width + 7) / 8,
                            [&](int y) { return rows[y].data(); });
}

// The 8-connected objects whose larger side is at most `size` and those larger, inside the
// box (whole objects only: an object is counted by its bounding box).
struct ObjectCount {
    int small = 0, large = 0;
};
ObjectCount countObjects(const Rows& rows, int width, int size, int x0, int y0, int x1, int y1) {
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* pix = toPix(rows, width);
    BOXA* boxes = pixConnComp(pix, nullptr, 8);
    ObjectCount count;
    for (int i = 0; i < boxaGetCount(boxes); i++) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        if (x < x0 || y < y0 || x + w - 1 > x1 || y + h - 1 > y1) continue;
        (std::max(w, h) <= size ? count.small : count.large)++;
    }
    boxaDestroy(&boxes);
    pixDestroy(&pix);
    return count;
}

const char* const support_ezdxfScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("IMAGE"):
    i, u, v = e.dxf.insert, e.dxf.u_pixel, e.dxf.v_pixel
    print("%g %g %g %g %g %g %g %g" % (i.x, i.y, u.x, u.y, v.x, v.y, e.dxf.image_size.x,
                                        e.dxf.image_size.y))
    break
)PY";

// What ezdxf reads of the drawing's first IMAGE: "x y ux uy vx vy w h" (insertion point, the
// pixel vectors and the size in pixels).
std::string ezdxfImage(const std::string& dxf) {
    std::string script = support_ezdxfScript;
    std::string path = dxf + ".py";
    std::ofstream(path) << script;
    int status = -1;
    std::string out = runCommand("/usr/bin/python3 " + path + " " + dxf + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// ---- the session ----

class ImageCommands : public EditSession {
  protected:
    // The engine's current picture at its current size (width and height follow it).
    Rows picture() {
        aHandleStatus status = {};
        EXPECT_EQ(reditCall<REDIT_STATUS>(status), 0);
        width = (int)status.width;
        height = (int)status.height;
        return engineRows();
    }
    // The host image equals the engine picture, and both the expected picture.
    void expectPicture(const Rows& expected, int expectedWidth) {
        Rows engine = picture();
        ASSERT_EQ(width, expectedWidth);
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "") << "host against engine";
        EXPECT_EQ(pictureDiff(engine, expected, width), "") << "engine against the model";
    }
    int runBody(CommandListRow row, const std::wstring& answers) {
        int result = run(row, answers);
        EXPECT_EQ(drainAnswers(), 0) << "answers left over\n" << transcript();
        return result;
    }
    // The definition's size as the host holds it.
    std::pair<int, int> definitionSize() {
        for (const ZwImageDefView& d : host->imageDefs())
            if (!d.rows.empty() || d.width) return {d.width, d.height};
        return {0, 0};
    }
    bool active() { return !GetIsmState()->GetImageEntity().isNull(); }
};

// GINVERT gives the complement; GREFLCT the mirrors about the horizontal axis (type 1, also
// on Enter) and the vertical axis (type 2), as the engine's REDIT_FLIP defines its types.
// Widths 33 and 70 leave the last word and the last byte partly used.
struct WholePictureCase {
    const char* name;
    CommandListRow body;
    const wchar_t* answers;
    Rows (*model)(const Rows&, int);
    int width;
};
void PrintTo(const WholePictureCase& c, std::ostream* os) {
    *os << c.name;
}
class WholePicture : public ImageCommands, public testing::WithParamInterface<WholePictureCase> {};

TEST_P(WholePicture, MatchesTheModelInHostAndEngine) {
    const WholePictureCase& c = GetParam();
    Rows scan0 = randomScan(c.width, 21, 7u + c.width);
    activate(scan0, c.width);
    EXPECT_EQ(runBody(c.body, c.answers), 1) << transcript();
    expectPicture(c.model(scan0, c.width), c.width);
    EXPECT_TRUE(active());
}

const WholePictureCase kWholePictureCases[] = {
    {"Invert33", ROW_GINVERT, L"", complement, 33},
    {"Invert70", ROW_GINVERT, L"", complement, 70},
    {"ReflectEnter", ROW_GREFLCT, L"\n", mirrorTopBottom, 33},
    {"ReflectH", ROW_GREFLCT, L"H\n", mirrorTopBottom, 70},
    {"ReflectHorizontal", ROW_GREFLCT, L"horizontal\n", mirrorTopBottom, 33},
    {"ReflectV33", ROW_GREFLCT, L"V\n", mirrorLeftRight, 33},
    {"ReflectV70", ROW_GREFLCT, L"vertical\n", mirrorLeftRight, 70},
};
INSTANTIATE_TEST_SUITE_P(Commands, WholePicture, testing::ValuesIn(kWholePictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// GTURN turns by 1, 2 or 3 quarters (Enter: one), the definition takes the turned size and
// the activation ends.
struct TurnCase {
    const char* name;
    const wchar_t* answers;
    int quarters;
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}
class Turn : public ImageCommands, public testing::WithParamInterface<TurnCase> {};

TEST_P(Turn, GivesTheTurnedPictureAndEndsTheActivation) {
    const TurnCase& c = GetParam();
    const int w = 45, h = 19;
    Rows scan0 = randomScan(w, h, 99);
    activate(scan0, w);
    EXPECT_EQ(runBody(ROW_GTURN, c.answers), 1) << transcript();
    EXPECT_FALSE(active());
    Rows expected = scan0;
    int ew = w;
    for (int i = 0; i < c.quarters; i++) {
        int turnedWidth = (int)expected.size();
        expected = turnQuarter(expected, ew);
        ew = turnedWidth;
    }
    EXPECT_EQ(definitionSize(), std::make_pair(ew, (int)expected.size()));
    EXPECT_EQ(pictureDiff(hostRows(), expected, ew), "");
}

const TurnCase kTurnCases[] = {{"Enter", L"\n", 1},
                               {"Ninety", L"90\n", 1},
                               {"OneEighty", L"180\n", 2},
                               {"TwoSeventy", L"270\n", 3}};
INSTANTIATE_TEST_SUITE_P(Commands, Turn, testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancel at any question, or an answer the command refuses, leaves the picture and the host
// image as they were.
TEST_F(ImageCommands, CancelAtEachQuestionChangesNothing) {
    struct Case {
        const char* name;
        CommandListRow body;
        std::wstring answers;
        int result;
    };
    const int w = 64, h = 40;
    Rows scan0 = randomScan(w, h, 5);
    activate(scan0, w);
    auto corner = [&](double x, double y) { return at(x, y) + L"\n"; };
    const Case cases[] = {
        {"crop first corner", ROW_GCROP, L"^C\n", 1},
        {"crop other corner", ROW_GCROP, corner(3, 3) + L"^C\n", 1},
        {"reflect", ROW_GREFLCT, L"^C\n", 0},
        {"turn", ROW_GTURN, L"^C\n", 0},
        {"resize first corner", ROW_GRESIZE, L"^C\n", 0},
        {"resize other corner", ROW_GRESIZE, corner(2, 2) + L"^C\n", 0},
        {"edge selection", ROW_GEDGE, corner(2, 2) + L"^C\n", 0},
        {"deskew selection", ROW_GDESKEW, corner(2, 2) + corner(30, 30) + L"^C\n", 0},
        {"deskew first point", ROW_GDESKEW, window(2, 2, 50, 30) + L"^C\n", 0},
        {"deskew second point", ROW_GDESKEW, window(2, 2, 50, 30) + corner(1, 1) + L"^C\n", 0},
        {"speckle size", ROW_GSPECKL, L"^C\n", 0},
        {"speckle measure point", ROW_GSPECKL, L"P\n^C\n", 0},
        {"speckle option", ROW_GSPECKL, L"0.03\n^C\n", 0},
        {"speckle selection", ROW_GSPECKL, L"0.03\n\n" + corner(2, 2) + L"^C\n", 0},
        {"speckle measured on paper", ROW_GSPECKL, L"P\n" + corner(1, 1), 0},
        {"resize window too small", ROW_GRESIZE, corner(2, 2) + corner(12, 30), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runBody(c.body, c.answers), c.result) << transcript();
        // The too small window is refused after the activation has been ended.
        if (c.body == ROW_GRESIZE && !active()) {
            ASSERT_EQ(Cmd_GACTIVE(0), 1);
        }
        ASSERT_TRUE(active());
        expectPicture(scan0, w);
        EXPECT_EQ(definitionSize(), std::make_pair(w, h));
    }
}

// Clears every pixel outside the window from (x0, y0) to (x1, y1), both corners included.
Rows cropModel(const Rows& in, int width, int x0, int y0, int x1, int y1) {
    Rows out = blank(width, (int)in.size());
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (inkAt(in, x, y)) setInk(out, x, y);
    return out;
}

// GCROP clears outside the window and keeps the size: the pixels whose centres the window
// encloses stay (corners on pixel edges take x0 .. x1 - 1); the corners in either order, the
// last column and row inside, or a window reaching past the picture.
TEST_F(ImageCommands, CropClearsOutsideTheWindowAndKeepsTheSize) {
    const int w = 70, h = 50;
    struct Case {
        double x0, y0, x1, y1;
        int ex0, ey0, ex1, ey1;
    };
    const Case cases[] = {
        {10, 8, 40, 30, 10, 8, 39, 29},       {40, 30, 10, 8, 10, 8, 39, 29},
        {0, 0, 70, 50, 0, 0, 69, 49},         {33, 20, 120, 90, 33, 20, 69, 49},
        {10.4, 8.4, 12.5, 9.4, 10, 8, 11, 8}, // centres 10.5 and 11.5, 8.5; 12.5 stays out
    };
    Rows scan0 = complement(blank(w, h), w);
    activate(scan0, w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        EXPECT_EQ(runBody(ROW_GCROP, at(c.x0, c.y0) + L"\n" + at(c.x1, c.y1) + L"\n"), 1)
            << transcript();
        expectPicture(cropModel(scan0, w, c.ex0, c.ey0, c.ex1, c.ey1), w);
        ASSERT_EQ(height, h);
        EXPECT_EQ(UndoRasterEdit(), 1);
        expectPicture(scan0, w);
    }
}

// GRESIZE gives the window's size in pixels and places the entity at its lower-left corner;
// the first corner offered is the insertion point.
TEST_F(ImageCommands, ResizeTakesTheWindowsSizeAndCorner) {
    const int w = 60, h = 40;
    Rows scan0 = randomScan(w, h, 11);
    activate(scan0, w);
    // At 100 dpi one drawing unit is 100 pixels: from the origin (Enter) to (0.9, 0.5), then
    // from (0.1, 0.2) to (0.5, 0.6).
    EXPECT_EQ(runBody(ROW_GRESIZE, L"\n0.9,0.5\n"), 1) << transcript();
    EXPECT_FALSE(active());
    EXPECT_EQ(definitionSize(), std::make_pair(90, 50));
    EXPECT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    EXPECT_EQ(runBody(ROW_GRESIZE, L"0.1,0.2\n0.5,0.6\n"), 1) << transcript();
    EXPECT_EQ(definitionSize(), std::make_pair(40, 40));
    std::vector<ZwEntityView> images = host->entities(L"IMAGE");
    ASSERT_FALSE(images.empty());
    const ZwGroup* origin = images[0].group(10);
    ASSERT_NE(origin, nullptr);
    EXPECT_NEAR(origin->point.x, 0.1, 1e-9);
    EXPECT_NEAR(origin->point.y, 0.2, 1e-9);
}

// GEDGE of a filled square leaves its one-pixel outline.
TEST_F(ImageCommands, EdgeOfAFilledSquareLeavesItsOutline) {
    const int w = 64, h = 48;
    Rows scan0 = blank(w, h), outline = blank(w, h);
    for (int y = 10; y < 30; y++)
        for (int x = 20; x < 44; x++) {
            setInk(scan0, x, y);
            if (y == 10 || y == 29 || x == 20 || x == 43) setInk(outline, x, y);
        }
    activate(scan0, w);
    EXPECT_EQ(runBody(ROW_GEDGE, window(5, 5, 60, 40)), 1) << transcript();
    expectPicture(outline, w);
}

// ---- speckles ----

// A scan of 24 x 24 pixel cells, each holding one object: a filled rectangle whose larger side
// is 1 to 10 pixels, or (every fifth cell) a diagonal stroke, 8-connected only, of 3 to 10
// pixels.  Cells keep objects apart, so Leptonica's count is the truth.
constexpr int kCell = 24;
Rows speckleScan(int columns, int rows, unsigned seed) {
    std::mt19937 random(seed);
    Rows scan = blank(columns * kCell, rows * kCell);
    for (int cy = 0; cy < rows; cy++)
        for (int cx = 0; cx < columns; cx++) {
            int x0 = cx * kCell + 4 + (int)(random() % 6),
                y0 = cy * kCell + 4 + (int)(random() % 6);
            int side = 1 + (int)(random() % 10);
            if ((cx + cy) % 5 == 0) {
                side = std::max(side, 3);
                for (int i = 0; i < side; i++)
                    setInk(scan, x0 + i, y0 + i);
                continue;
            }
            int other = 1 + (int)(random() % side);
            bool tall = random() & 1;
            for (int y = 0; y < (tall ? side : other); y++)
                for (int x = 0; x < (tall ? other : side); x++)
                    setInk(scan, x0 + x, y0 + y);
        }
    return scan;
}

// GSPECKL removes every object up to the size inside the selection and nothing larger, and
// nothing outside it; selections by window, outside a window, polygon and view.  The size is
// 0.055 drawing units, 5.5 pixels at 100 dpi: objects up to 5 pixels across go, and those of
// 6 stay (the scan holds both).  In speckle mode the engine takes the rectangle of an
// outside-window pick as a window.
struct SpeckleCase {
    const char* name;
    // The selection answers, and the box of cells whose speckles go (the others must stay).
    std::wstring (*answers)(ImageCommands& t);
    int x0, y0, x1, y1;
};
void PrintTo(const SpeckleCase& c, std::ostream* os) {
    *os << c.name;
}
constexpr int kSpeckleSide = 5;
class Speckles : public ImageCommands, public testing::WithParamInterface<SpeckleCase> {
  public:
    std::wstring cellCorner(int cx, int cy) { return at(cx * kCell, cy * kCell) + L"\n"; }
};

TEST_P(Speckles, RemovesEveryObjectUpToTheSizeInsideTheSelection) {
    const SpeckleCase& c = GetParam();
    const int columns = 8, rows = 5, w = columns * kCell, h = rows * kCell;
    Rows scan0 = speckleScan(columns, rows, 2024);
    activate(scan0, w);
    EXPECT_EQ(runBody(ROW_GSPECKL, L"0.055\n\n" + c.answers(*this)), 1) << transcript();
    Rows after = picture();
    EXPECT_EQ(pictureDiff(hostRows(), after, w), "");
    int ix0 = c.x0 * kCell, iy0 = c.y0 * kCell, ix1 = c.x1 * kCell - 1, iy1 = c.y1 * kCell - 1;
    ObjectCount inBefore = countObjects(scan0, w, kSpeckleSide, ix0, iy0, ix1, iy1);
    ObjectCount inAfter = countObjects(after, w, kSpeckleSide, ix0, iy0, ix1, iy1);
    ObjectCount allBefore = countObjects(scan0, w, kSpeckleSide, 0, 0, w - 1, h - 1);
    ObjectCount allAfter = countObjects(after, w, kSpeckleSide, 0, 0, w - 1, h - 1);
    ASSERT_GT(inBefore.small, 3);
    ASSERT_GT(inBefore.large, 3);
    EXPECT_EQ(inAfter.small, 0);
    EXPECT_EQ(allAfter.small, allBefore.small - inBefore.small);
    EXPECT_EQ(allAfter.large, allBefore.large);
    // What stays is untouched pixel for pixel: every removed pixel belonged to a small object.
    Rows removed = blank(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            EXPECT_FALSE(inkAt(after, x, y) && !inkAt(scan0, x, y));
            if (inkAt(scan0, x, y) && !inkAt(after, x, y)) setInk(removed, x, y);
        }
    ObjectCount gone = countObjects(removed, w, kSpeckleSide, 0, 0, w - 1, h - 1);
    EXPECT_EQ(gone.large, 0);
}

const SpeckleCase kSpeckleCases[] = {
    {"Window",
     [](ImageCommands& t) {
         auto& s = static_cast<Speckles&>(t);
         return s.cellCorner(1, 1) + s.cellCorner(5, 4) + L"\n";
     },
     1, 1, 5, 4},
    {"OutsideWindow",
     [](ImageCommands& t) {
         auto& s = static_cast<Speckles&>(t);
         return L"OU\n" + s.cellCorner(1, 1) + s.cellCorner(5, 4) + L"\n";
     },
     1, 1, 5, 4},
    {"Polygon",
     [](ImageCommands& t) {
         auto& s = static_cast<Speckles&>(t);
         return L"P\n" + s.cellCorner(2, 0) + s.cellCorner(7, 0) + s.cellCorner(7, 3) +
                s.cellCorner(2, 3) + L"\n\n";
     },
     2, 0, 7, 3},
    {"View", [](ImageCommands&) { return std::wstring(L"V\n\n"); }, 0, 0, 8, 5},
};
INSTANTIATE_TEST_SUITE_P(Commands, Speckles, testing::ValuesIn(kSpeckleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The measure keyword takes the size of the object at a point: a 2 x 5 bar measures 5
// pixels, so the objects up to 5 pixels go and the larger stay; the size is kept for the
// next GSPECKL.
TEST_F(ImageCommands, SpeckleSizeMeasuredAtAnObjectIsKept) {
    const int w = 120, h = 60;
    Rows scan0 = blank(w, h), expected = blank(w, h);
    auto box = [&](int x0, int y0, int bw, int bh, bool stays) {
        for (int y = y0; y < y0 + bh; y++)
            for (int x = x0; x < x0 + bw; x++) {
                setInk(scan0, x, y);
                if (stays) setInk(expected, x, y);
            }
    };
    box(10, 10, 2, 5, false); // the one measured
    box(30, 10, 5, 5, false);
    box(50, 10, 6, 2, true);
    box(70, 30, 3, 7, true);
    box(90, 30, 8, 8, true);
    activate(scan0, w);
    EXPECT_EQ(runBody(ROW_GSPECKL, L"P\n" + at(10.5, 12.5) + L"\n\n" + window(0, 0, 119, 59)), 1)
        << transcript();
    expectPicture(expected, w);
    EXPECT_NEAR(RememberedAnswers().image.speckleSize, 0.05, 1e-9);
    EXPECT_EQ(RememberedAnswers().image.speckleMode, 1);
}

// The default size keeps the punctuation of 8-point text at 200 to 400 dpi (periods, commas,
// colons, semicolons and i-dots: every component of the text stays whole) and still removes
// the one-pixel specks; the scan is attached at its resolution in an inch drawing.
class DefaultSpeckleSize : public ImageCommands, public testing::WithParamInterface<int> {};

TEST_P(DefaultSpeckleSize, KeepsThePunctuationOfSmallText) {
    const int dpi = GetParam();
    PgSpec spec;
    spec.dpi = dpi;
    spec.columns = 3 * dpi;
    spec.rows = dpi;
    spec.pointSize = 8;
    spec.words = {"i.e.", "lid,", "fix:", "kit;", "9.81", "jij", "min:", "a.m."};
    PgPage pg;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    const int w = spec.columns, h = spec.rows;
    Rows text(static_cast<size_t>(h)), scan0(static_cast<size_t>(h));
    for (int y = 0; y < h; y++) {
        text[size_t(y)].assign(pg.image.row(y), pg.image.row(y) + pg.image.stride);
        scan0[size_t(y)] = text[size_t(y)];
    }
    // one-pixel specks in the white, two pixels clear of any ink
    int specks = 0;
    for (int y = 3; y < h - 3; y += 17)
        for (int x = 3 + y % 7; x < w - 3; x += 23) {
            bool clear = true;
            for (int dy = -2; dy <= 2 && clear; dy++)
                for (int dx = -2; dx <= 2 && clear; dx++)
                    clear = !inkAt(text, x + dx, y + dy);
            if (clear) setInk(scan0, x, y), specks++;
        }
    ASSERT_GT(specks, 50);
    RememberedAnswers().image.speckleSize = ImageCommandsState{}.speckleSize;
    activate(scan0, w, float(dpi));
    EXPECT_EQ(runBody(ROW_GSPECKL, L"\n\n" + window(0, 0, w - 1, h - 1)), 1) << transcript();
    EXPECT_EQ(pictureDiff(picture(), text, w), "") << "the specks go, the text stays whole";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, DefaultSpeckleSize, testing::Values(200, 300, 400));

// ---- deskew ----

// Sets the pixels of a thick line from (x0, y0) to (x1, y1).
void drawLine(Rows& rows, int width, double x0, double y0, double x1, double y1, int thick) {
    int steps = (int)std::ceil(std::hypot(x1 - x0, y1 - y0) * 2);
    for (int i = 0; i <= steps; i++) {
        double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        for (int d = 0; d < thick; d++) {
            int px = (int)std::lround(x), py = (int)std::lround(y) + d;
            if (px >= 0 && px < width && py >= 0 && py < (int)rows.size()) setInk(rows, px, py);
        }
    }
}

// The mean row of the ink in a column; -1 when it has none.
double inkRow(const Rows& rows, int x) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < (int)rows.size(); y++)
        if (inkAt(rows, x, y)) sum += y, n++;
    return n ? sum / n : -1;
}

// GDESKEW on a line skewed by 3 degrees, the two points on the line: afterwards its ends lie
// on the same row (within a pixel).
TEST_F(ImageCommands, DeskewStraightensTheLineThroughTheTwoPoints) {
    const int w = 320, h = 120;
    const double skew = 3 * kPi / 180;
    Rows scan0 = blank(w, h);
    // Rising to the right as seen: rows run down.
    drawLine(scan0, w, 20, 80, 300, 80 - 280 * std::tan(skew), 3);
    activate(scan0, w);
    ASSERT_GT(inkRow(scan0, 30) - inkRow(scan0, 290), 12);
    std::wstring answers =
        window(5, 5, 315, 115) + at(20, 81) + L"\n" + at(300, 81 - 280 * std::tan(skew)) + L"\n";
    EXPECT_EQ(runBody(ROW_GDESKEW, answers), 1) << transcript();
    Rows after = picture();
    EXPECT_EQ(pictureDiff(hostRows(), after, w), "");
    double left = inkRow(after, 40), right = inkRow(after, 280);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_LE(std::fabs(left - right), 1.0) << left << " " << right;
    // Nothing is left where the line was: every column's ink lies within the stroke's width.
    for (int x : {40, 160, 280})
        for (int y = 0; y < h; y++)
            if (inkAt(after, x, y)) {
                EXPECT_LE(std::fabs(y - inkRow(after, x)), 3) << x << "," << y;
            }
    EXPECT_NE(transcript().find("3.0"), std::string::npos) << transcript();
}

// A drawing-like page: long rules and rows of letter-sized blocks, turned by the angle
// (counter-clockwise as seen) about the page's centre.
Rows skewedPage(int w, int h, double degrees) {
    double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    Rows rows = blank(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The unturned point this pixel shows.
            double dx = x - w / 2.0, dy = y - h / 2.0;
            double ux = c * dx - s * dy + w / 2.0, uy = s * dx + c * dy + h / 2.0;
            int iy = (int)std::floor(uy), ix = (int)std::floor(ux);
            if (ix < 40 || ix >= w - 40 || iy < 40 || iy >= h - 40) continue;
            bool rule = iy % 60 < 3;
            bool letter = iy % 60 >= 20 && iy % 60 < 36 && ix % 14 < 9 && (ix / 14) % 7 != 3;
            if (rule || letter) setInk(rows, x, y);
        }
    return rows;
}

double findSkew(PIX* pix) {
    l_float32 angle = 0, confidence = 0;
    EXPECT_EQ(pixFindSkew(pix, &angle, &confidence), 0);
    return angle;
}

// GADESKEW on a page skewed by 1.5 degrees: Leptonica finds at most 0.1 degree on the file
// the straightened picture is saved to.
TEST_F(ImageCommands, AutomaticDeskewLeavesAtMostATenthOfADegree) {
    setMsgSeverity(L_SEVERITY_NONE);
    const int w = 1000, h = 800;
    Rows scan0 = skewedPage(w, h, 1.5);
    PIX* before = toPix(scan0, w);
    EXPECT_GT(std::fabs(findSkew(before)), 1.2);
    pixDestroy(&before);
    activate(scan0, w);
    EXPECT_EQ(runBody(ROW_GADESKEW, L""), 1) << transcript();
    EXPECT_EQ(reditState.pickMode, 0);
    Rows after = picture();
    EXPECT_EQ(pictureDiff(hostRows(), after, width), "");
    std::string saved = support.path + "/straight.tif";
    ASSERT_EQ(SaveCurrentImageRecord(widen(saved).c_str()), 1) << transcript();
    PIX* file = pixRead(saved.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_LE(std::fabs(findSkew(file)), 0.1);
    pixDestroy(&file);
}

// ---- the entity, the snap modes, the trace ----

// GCOORDS scales the image entity about the base point by the second distance over the
// first, through the host's SCALE, and says so; cancelled, or given equal distances, it
// changes nothing.
TEST_F(ImageCommands, CoordinatesScaleTheImageEntityAboutTheBasePoint) {
    const int w = 50, h = 30;
    activate(randomScan(w, h, 3), w);
    EXPECT_EQ(runBody(ROW_GCOORDS, L"1\n^C\n"), 0);
    // Equal distances scale nothing: said before the base point is asked.
    EXPECT_EQ(runBody(ROW_GCOORDS, L"1\n1\n"), 0);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptCoordsUnchanged))), std::string::npos)
        << transcript();
    EXPECT_EQ(runBody(ROW_GCOORDS, L"1\n2\n1,1\n"), 1) << transcript();
    EXPECT_NE(transcript().find("The image is scaled by 2 (a distance of 1 becomes 2) about 1,1."),
              std::string::npos)
        << transcript();
    bool scaled = false;
    for (const ZwCommandRecord& r : host->commandLog())
        if (r.name == L"SCALE") {
            scaled = true;
            ASSERT_EQ(r.answers.size(), 4u);
            EXPECT_EQ(r.answers[1], L"");
            EXPECT_EQ(r.answers[3].substr(0, 1), L"2");
        }
    EXPECT_TRUE(scaled);
    std::string dxf = support.path + "/scaled.dxf";
    ASSERT_TRUE(host->save(widen(dxf)));
    // At 100 dpi a pixel is 0.01 units; about (1, 1) by 2 the origin goes to (-1, -1).
    EXPECT_EQ(ezdxfImage(dxf), "-1 -1 0.02 0 0 0.02 50 30\n");
}

// GOSNAP takes comma-separated mode names of up to 8 characters, case-insensitive; an unknown
// or longer name is said (prompt 508) and the question asked again; "none" clears the mask; an
// empty answer is no choice.
TEST_F(ImageCommands, SnapModesFromNamesSeparatedByCommas) {
    struct Case {
        const wchar_t* answers;
        int32_t before, result, mask;
        bool invalidSaid;
    };
    const Case cases[] = {
        {L"END,INT\n", 0, 1, 33, false},
        {L"nea,edg,endpoint\n", 0, 1, 2561, false},
        {L"ENDPOINTS\nEDGE\n", 0, 1, 2048, true},  // nine characters
        {L"END,BOGUS\nINTERSEC\n", 0, 0, 0, true}, // "INTERSEC" is no name either
        {L"NONE\n", 33, 1, 0, false},
        {L"END,OFF,BOGUS\n", 33, 1, 0, false},
        {L"\n", 33, 0, 33, false},
        {L"^C\n", 33, 0, 33, false},
        {L"END,\n^C\n", 33, 0, 33, true},
        {nullptr, 33, 0, 33, false}, // an answer longer than 1024 characters
    };
    std::wstring longAnswer;
    for (int i = 0; i < 300; i++)
        longAnswer += L"END,";
    longAnswer += L"INT\n";
    for (const Case& c : cases) {
        std::wstring answers = c.answers ? c.answers : longAnswer;
        SCOPED_TRACE(narrow(answers.substr(0, 20)));
        session().rasterOsnapMask = c.before;
        int result = run(ROW_GOSNAP, answers);
        drainAnswers();
        EXPECT_EQ(result, c.result) << transcript();
        EXPECT_EQ(session().rasterOsnapMask, c.mask);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptSnapModeInvalid))) != std::string::npos,
                  c.invalidSaid)
            << transcript();
    }
}

// GTRACE turns a drawn raster line into a LINE and keeps its pixels; GVECTOR erases them.
TEST_F(ImageCommands, TraceKeepsAndVectorErasesTheTracedLine) {
    const int w = 200, h = 80;
    Rows scan0 = blank(w, h);
    for (int y = 39; y < 42; y++)
        for (int x = 20; x < 180; x++)
            setInk(scan0, x, y);
    activate(scan0, w);
    std::wstring pick = at(20, 40) + L"\n" + at(179, 40) + L"\n\n";
    EXPECT_EQ(runBody(ROW_GTRACE, pick), 1) << transcript();
    std::vector<ZwEntityView> lines = host->entities(L"LINE");
    ASSERT_EQ(lines.size(), 1u) << transcript();
    const ZwGroup *a = lines[0].group(10), *b = lines[0].group(11);
    ASSERT_TRUE(a && b);
    // The stroke's ends, 0.2 and 1.8 units from the left, on the row 0.4 units up from the
    // bottom.
    EXPECT_NEAR(std::fmin(a->point.x, b->point.x), 0.2, 0.04);
    EXPECT_NEAR(std::fmax(a->point.x, b->point.x), 1.8, 0.04);
    EXPECT_NEAR(a->point.y, 0.4, 0.02);
    EXPECT_NEAR(b->point.y, 0.4, 0.02);
    expectPicture(scan0, w);
    EXPECT_EQ(runBody(ROW_GVECTOR, pick), 1) << transcript();
    EXPECT_EQ(host->entities(L"LINE").size(), 2u);
    Rows after = picture();
    EXPECT_EQ(pictureDiff(hostRows(), after, w), "");
    EXPECT_EQ(inkCount(after, w), 0) << inkCount(after, w, 0, 0, 30, h - 1) << " on the left";
}

// GOSR, GSCAN and GVSCAN say that they are not available yet and answer 1; the other bodies
// are installed, so their command rows no longer say so.
TEST_F(ImageCommands, ScanAndRecognitionSayTheyAreNotAvailable) {
    const std::string notAvailable = narrow(GetPrompt(kPromptCommandNotBuilt));
    for (auto body : {ROW_GOSR, ROW_GSCAN, ROW_GVSCAN}) {
        EXPECT_EQ(runBody(body, L""), 1);
        EXPECT_NE(transcript().find("not available"), std::string::npos) << transcript();
    }
    activate(randomScan(40, 20, 1), 40);
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GINVERT\nGREFLCT\nV\nGCROP\n^C\nGOSNAP\nEND\n"), 0) << transcript();
    EXPECT_EQ(transcript().find("not available"), std::string::npos) << transcript();
}

// ---- kept without a caller ----

TEST_F(ImageCommands, RangeValueAndSnapMaskQuestions) {
    struct Case {
        int (*ask)(const CommandContext&);
        const wchar_t* answers;
        int result;
        int32_t range, mask;
    };
    const Case cases[] = {
        {AskRangeValue, L"\n", 1, 10, 0},        {AskRangeValue, L"0\n51\n7\n", 1, 7, 0},
        {AskRangeValue, L"60\n\n", 0, 7, 0}, // Enter keeps the refused 60: asked again
        {AskRangeValue, L"^C\n", 0, 7, 0},       {AskRasterOsnapMask, L"4095\n", 1, 7, 2593},
        {AskRasterOsnapMask, L"\n", 1, 7, 2593}, {AskRasterOsnapMask, L"33\n", 1, 7, 33},
        {AskRasterOsnapMask, L"^C\n", 0, 7, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answers));
        EXPECT_EQ(run(c.ask, c.answers), c.result) << transcript();
        drainAnswers();
        EXPECT_EQ(RememberedAnswers().image.rangeValue, c.range);
        EXPECT_EQ(session().rasterOsnapMask, c.mask);
    }
    EXPECT_EQ(ImageCommandIdleA() + ImageCommandIdleB() + ImageCommandIdleC(), 3);
    EXPECT_EQ(ImageCommandIdleArgument(5), 0);
}

// ChooseImageColors on the command line: Enter keeps a colour, a name sets it, the engine
// takes the new colours; a colour the table has no name for is shown by its number.
TEST_F(ImageCommands, ImageColoursOnTheCommandLine) {
    activate(randomScan(40, 20, 2), 40);
    EXPECT_EQ(CurrentImageIsOpen(commandContext()), 1);
    ImageRecord& r = *frame().curImage;
    r.imageColor = 200;
    r.pickColor = 1;
    EXPECT_EQ(run(ChooseImageColors, L"\n\n"), 1);
    journal();
    EXPECT_TRUE(operations().empty()); // nothing changed: the engine is not asked
    EXPECT_NE(transcript().find("<200>"), std::string::npos) << transcript();
    EXPECT_NE(transcript().find("<RED>"), std::string::npos) << transcript();
    EXPECT_EQ(run(ChooseImageColors, L"blue\ngreen\n"), 1) << transcript();
    journal();
    EXPECT_EQ(operations(), std::vector<std::string>{"REDIT_COLOR"});
    EXPECT_EQ(number("REDIT_COLOR_FG(&aHandleColor)"), 5);
    EXPECT_EQ(number("REDIT_COLOR_BG(&aHandleColor)"), 0);
    EXPECT_EQ(number("REDIT_COLOR_HL(&aHandleColor)"), 3);
    EXPECT_EQ(r.imageColor, 5);
    EXPECT_EQ(r.pickColor, 3);
    EXPECT_EQ(run(ChooseImageColors, L"red\n^C\n"), 0);
    EXPECT_EQ(r.imageColor, 5);
    // Dialog mode: the raster colour's dialog, then the highlight's; a cancelled one keeps its
    // colour, both cancelled answer 0.
    useDialogs(true);
    ASSERT_EQ(LoadDclFile(), 1);
    EXPECT_EQ(run(ChooseImageColors, L"dialog Rcolordialog set color_edit=cyan press color_edit "
                                     L"press accept\ndialog Hcolordialog cancel\n"),
              1)
        << transcript();
    journal();
    EXPECT_EQ(number("REDIT_COLOR_FG(&aHandleColor)"), 4);
    EXPECT_EQ(number("REDIT_COLOR_HL(&aHandleColor)"), 3);
    EXPECT_EQ(r.imageColor, 4);
    EXPECT_EQ(r.pickColor, 3);
    EXPECT_EQ(run(ChooseImageColors, L"dialog Rcolordialog cancel\ndialog Hcolordialog cancel\n"),
              0);
    EXPECT_EQ(r.imageColor, 4);
}

// ConvertWholeRasterToLayer: a raster line becomes a LINE on the layer "zelsmart", the pixels
// stay; MoveImageInsertion moves the record's insertion point by the displacement.
TEST_F(ImageCommands, WholeRasterToLayerAndInsertionMove) {
    const int w = 200, h = 80;
    Rows scan0 = blank(w, h);
    for (int y = 39; y < 42; y++)
        for (int x = 20; x < 180; x++)
            setInk(scan0, x, y);
    activate(scan0, w);
    EXPECT_EQ(run(ConvertWholeRasterToLayer, L""), 1) << transcript();
    std::vector<ZwEntityView> lines = host->entities(L"LINE");
    ASSERT_FALSE(lines.empty()) << transcript();
    for (const ZwEntityView& e : lines)
        EXPECT_EQ(e.group(8)->text, L"zelsmart");
    EXPECT_EQ(session().vectorRun.outputLayer, nullptr);
    expectPicture(scan0, w);
    EXPECT_EQ(run(MoveImageInsertion, L"1,1\n1.5,0.75\n"), 1) << transcript();
    EXPECT_NEAR(frame().curImage->insertionPoint.x, 0.5, 1e-9);
    EXPECT_NEAR(frame().curImage->insertionPoint.y, -0.25, 1e-9);
    EXPECT_EQ(run(MoveImageInsertion, L"^C\n"), 0);
}

// An automatic deskew that runs out of memory at any of its first allocations is reported,
// and the host image, cleared for the engine to draw into, shows the engine's picture again.
TEST_F(ImageCommands, AutomaticDeskewOutOfMemoryKeepsTheImage) {
    // The cleaning library leaves its diagnostic file in the working folder: the scratch one.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(support.path.c_str()), 0);
    struct Back {
        const char* to;
        ~Back() { (void)!chdir(to); }
    } back{here};
    const int w = 200, h = 120;
    activate(skewedPage(w, h, 1.5), w);
    int failures = 0;
    for (int n = 1; n <= 10; n++) {
        SCOPED_TRACE(n);
        heapFailAfter(n);
        int result = runBody(ROW_GADESKEW, L"");
        heapFailAfter(0);
        // No pick is left open for a later close of the engine to draw.
        EXPECT_EQ(reditState.pickMode, 0);
        if (result == 0) {
            failures++;
            EXPECT_NE(transcript().find("memory"), std::string::npos) << transcript();
        }
        Rows engine = picture();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "");
    }
    EXPECT_GT(failures, 0);
}

// A GECONVRT that runs out of memory at any one allocation is reported and cancelled, and the
// square the user asked to keep is whole afterwards, on the host as in the engine: never its
// outline alone.
TEST_F(ImageCommands, AFailedEdgeConversionKeepsTheSquare) {
    const int w = 64, h = 64;
    Rows square = blank(w, h);
    for (int y = 20; y < 40; y++)
        for (int x = 20; x < 40; x++)
            setInk(square, x, y);
    activate(square, w);
    auto convert = [&](long failAt) {
        // the square back in the engine and on the host
        for (int y = 0; y < h; y++) {
            std::vector<uint8_t> bytes(((w + 31) / 32 + 1) * 4, 0);
            std::copy(square[y].begin(), square[y].end(), bytes.begin());
            EXPECT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        EXPECT_EQ(reditCall<REDIT_REDRAW>(), 0);
        host->clearTranscript();
        host->feed(window(0.5, 0.5, w - 0.5, h - 0.5) + L"\n\nYes\n");
        heapFailAfter(failAt);
        const int result = RunListedBody(ROW_GECONVRT);
        heapFailAfter(0);
        drainAnswers();
        return result;
    };
    heapResetAllocCount();
    ASSERT_EQ(convert(0), 1) << transcript();
    const long allocations = heapAllocCount();
    int failures = 0;
    for (long n = 1; n <= allocations; n++) {
        SCOPED_TRACE(n);
        if (convert(n) == 1) continue;
        failures++;
        Rows engine = picture();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "") << transcript();
        EXPECT_EQ(pictureDiff(engine, square, w), "") << transcript();
    }
    EXPECT_GT(failures, 0);
}

// ---- the host program end to end ----

#ifdef ZELRAST_ZWHOST
class ZwhostScript : public ImageCommands {
  protected:
    // A drawing with the scan placed at the origin at 100 dpi (or the one given, in an inch or
    // a millimetre drawing); the drawing points of pixels are taken from the placement the
    // plug-in reads in-process.
    void makeDrawing(const Rows& scan0, int w, int dpi = 100, bool millimetres = false,
                     double degrees = 0) {
        file = support.path + "/plan.tif";
        dxf = support.path + "/plan.dxf";
        writeScan(file, scan0, w, float(dpi));
        ASSERT_TRUE(zwWriteImageDrawing(
            widen(dxf), {{widen(file), ZcGePoint3d(0, 0, 0), double(dpi), degrees}}, millimetres));
        ASSERT_TRUE(host->open(widen(dxf)));
        ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    }
    // Runs the script in the host program on the drawing; what it printed.
    std::string runScript(const std::wstring& script) {
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        std::ofstream(support.path + "/run.scr") << narrow(script);
        int status = -1;
        std::string out =
            runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                           " --script " + support.path + "/run.scr " + dxf + " 2>&1",
                       &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("not available"), std::string::npos) << out;
        EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
        return out;
    }
    std::string file, dxf;
};

// Invert, reflect about the vertical axis, crop, then speckles inside a window; the saved
// file decodes in libtiff to the model's picture.
TEST_F(ZwhostScript, EditsAndSavesTheScan) {
    const int w = 160, h = 96;
    Rows scan0 = randomScan(w, h, 77, 12);
    for (int y = 40; y < 44; y++)
        for (int x = 20; x < 150; x++)
            setInk(scan0, x, y);
    makeDrawing(scan0, w);
    auto point = [&](double x, double y) { return at(x, y) + L"\n"; };
    std::wstring script = L"GACTIVE\nGINVERT\nGREFLCT\nV\nGCROP\n" + point(10, 8) + point(150, 90) +
                          L"GINVERT\nGSPECKL\n0.015\nS\n" + point(0, 0) + point(159, 95) +
                          L"\nsave\nquit\nNo\n";
    std::string out = runScript(script);
    // The model: complement, mirror, crop, complement again; then every object of one pixel
    // (a size of 1.5 pixels) goes.
    Rows model =
        complement(cropModel(mirrorLeftRight(complement(scan0, w), w), w, 10, 8, 149, 89), w);
    Rows expected = blank(w, h);
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* pix = toPix(model, w);
    BOXA* boxes = nullptr;
    PIXA* pieces = nullptr;
    boxes = pixConnComp(pix, &pieces, 8);
    for (int i = 0; i < boxaGetCount(boxes); i++) {
        l_int32 x, y, bw, bh;
        boxaGetBoxGeometry(boxes, i, &x, &y, &bw, &bh);
        if (std::max(bw, bh) <= 1) continue;
        PIX* piece = pixaGetPix(pieces, i, L_CLONE);
        for (int py = 0; py < bh; py++)
            for (int px = 0; px < bw; px++) {
                l_uint32 v = 0;
                pixGetPixel(piece, px, py, &v);
                if (v) setInk(expected, x + px, y + py);
            }
        pixDestroy(&piece);
    }
    boxaDestroy(&boxes);
    pixaDestroy(&pieces);
    pixDestroy(&pix);
    int savedWidth = 0;
    EXPECT_EQ(pictureDiff(readScan(file, &savedWidth), expected, w), "") << out;
    EXPECT_EQ(savedWidth, w);
}

// GADESKEW in the host on a line drawing without text (lines at many angles, a frame and a
// few long rules), on a page of a dozen short rows of text at 200 dpi and on a pre-printed
// form typed in by typewriter, as a fax machine sends it, in an inch and a millimetre drawing:
// the straight page, and the form whose fill-in was typed 0.7 degree off its print, are left
// as scanned, pixel for pixel, and the transcript says so; the page turned by 1.5 degrees (the
// form with print and fill-in turned alike by 0.8) is turned back (Leptonica finds at most a
// tenth of a degree in the saved file), and the transcript says by how much and which way.
enum DeskewPage { LINE_DRAWING, FEW_ROWS, TYPED_FORM };
struct DeskewSheet {
    const char* name;
    bool millimetres;
    double theta;
    int page;
    double fillTheta; /* the form's typed fill-in */
};
void PrintTo(const DeskewSheet& c, std::ostream* os) {
    *os << c.name;
}
class ZwhostDeskew : public ZwhostScript, public testing::WithParamInterface<DeskewSheet> {};

// The text page: rows whose first and last glyphs differ in height, 7.5 x 9.5 inches.
PackedPage fewRowsOfText(int dpi, double theta) {
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.dpi = dpi;
    spec.columns = dpi * 15 / 2;
    spec.rows = dpi * 19 / 2;
    spec.angle = theta;
    spec.seed = 7;
    spec.pointSize = 10;
    for (int k = 0; k < 12; k++)
        spec.lines.push_back(k % 2 ? "the frame of the sheet, 37.5 mm wide; its title block."
                                   : "Sections and details drawn to scale 1:50, see note 4.");
    PgPage pg;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    return pg.image;
}

// The form, A4 at 200 dpi as a fax machine sends it.
PackedPage typedForm(double theta, double fillTheta) {
    PgSkewSpec spec;
    spec.kind = PG_SKEW_FORM;
    spec.dpi = 200;
    spec.angle = theta;
    spec.other = fillTheta;
    spec.scan = PG_SCAN_FAX;
    PgSkewPage page;
    std::string error;
    EXPECT_TRUE(pgMakeSkewPage(spec, &page, &error)) << error;
    return page.image;
}

TEST_P(ZwhostDeskew, LeavesAStraightOrMixedPageAndStraightensATurnedOne) {
    const DeskewSheet& c = GetParam();
    setMsgSeverity(L_SEVERITY_NONE);
    const int dpi = c.page == LINE_DRAWING ? 150 : 200;
    PackedPage sheet = c.page == LINE_DRAWING ? sheets::manyAngles(dpi, c.theta, 5)
                       : c.page == FEW_ROWS   ? fewRowsOfText(dpi, c.theta)
                                              : typedForm(c.theta, c.fillTheta);
    ASSERT_GT(sheet.rows, 0);
    const int w = sheet.columns;
    Rows scan0(static_cast<size_t>(sheet.rows));
    for (int y = 0; y < sheet.rows; y++)
        scan0[size_t(y)].assign(sheet.row(y), sheet.row(y) + sheet.stride);
    makeDrawing(scan0, w, dpi, c.millimetres);
    std::string out = runScript(L"GADESKEW\nsave\nquit\nNo\n");
    int savedWidth = 0;
    Rows saved = readScan(file, &savedWidth);
    if (c.theta == 0 || c.fillTheta != c.theta) {
        EXPECT_NE(out.find("The raster was not turned"), std::string::npos) << out;
        EXPECT_EQ(out.find("The raster was turned"), std::string::npos) << out;
        EXPECT_EQ(pictureDiff(saved, scan0, w), "");
        return;
    }
    // Turned counter-clockwise as seen, the page is turned back clockwise.
    const std::string said = c.theta > 0 ? " degrees clockwise." : " degrees counter-clockwise.";
    size_t at = out.find("The raster was turned ");
    ASSERT_NE(at, std::string::npos) << out;
    char* end = nullptr;
    double degrees = std::strtod(out.c_str() + at + 22, &end);
    EXPECT_NEAR(degrees, std::fabs(c.theta), 0.05) << out;
    EXPECT_EQ(std::string(end).rfind(said, 0), 0u) << out;
    PIX* pix = pixRead(file.c_str());
    ASSERT_NE(pix, nullptr);
    EXPECT_LE(std::fabs(findSkew(pix)), 0.1);
    pixDestroy(&pix);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, ZwhostDeskew,
    testing::Values(DeskewSheet{"InchStraight", false, 0, LINE_DRAWING, 0},
                    DeskewSheet{"InchTurned", false, 1.5, LINE_DRAWING, 1.5},
                    DeskewSheet{"MillimetreStraight", true, 0, LINE_DRAWING, 0},
                    DeskewSheet{"MillimetreTurned", true, 1.5, LINE_DRAWING, 1.5},
                    DeskewSheet{"InchRowsStraight", false, 0, FEW_ROWS, 0},
                    DeskewSheet{"MillimetreRowsStraight", true, 0, FEW_ROWS, 0},
                    DeskewSheet{"MillimetreRowsTurned", true, 1.5, FEW_ROWS, 1.5},
                    DeskewSheet{"InchFormTypedAskew", false, -0.35, TYPED_FORM, 0.35},
                    DeskewSheet{"MillimetreFormTypedAskew", true, -0.35, TYPED_FORM, 0.35},
                    DeskewSheet{"InchFormTurned", false, -0.8, TYPED_FORM, -0.8},
                    DeskewSheet{"MillimetreFormTurned", true, -0.8, TYPED_FORM, -0.8}),
    [](const testing::TestParamInfo<DeskewSheet>& i) { return std::string(i.param.name); });

// GTURN by a quarter: the saved IMAGE has the turned pixel size and the same pixel vectors,
// and its file decodes to the turned picture.
TEST_F(ZwhostScript, TurnSavesTheTurnedImage) {
    const int w = 75, h = 41;
    Rows scan0 = randomScan(w, h, 8);
    makeDrawing(scan0, w);
    std::string out = runScript(L"GACTIVE\nGTURN\n90\nsave\nquit\nNo\n");
    int savedWidth = 0;
    EXPECT_EQ(pictureDiff(readScan(file, &savedWidth), turnQuarter(scan0, w), h), "") << out;
    EXPECT_EQ(savedWidth, h);
    EXPECT_EQ(ezdxfImage(dxf), "0 0 0.01 0 0 0.01 41 75\n");
}

const char* const support_ezdxfLinesScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("LINE"):
    a, b = e.dxf.start, e.dxf.end
    print("%.9f %.9f %.9f %.9f" % (a.x, a.y, b.x, b.y))
)PY";

// The LINE entities ezdxf reads from the drawing: x1 y1 x2 y2 each.
std::vector<std::array<double, 4>> ezdxfLines(const std::string& dxf) {
    std::string path = dxf + ".lines.py";
    std::ofstream(path) << support_ezdxfLinesScript;
    int status = -1;
    std::string out = runCommand("/usr/bin/python3 " + path + " " + dxf + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::array<double, 4>> lines;
    std::istringstream in(out);
    for (std::array<double, 4> l; in >> l[0] >> l[1] >> l[2] >> l[3];)
        lines.push_back(l);
    return lines;
}

// GECONVRT of a filled square: its outline comes out as LINE entities on the square's four
// sides, and the saved scan keeps the square or loses it as the last question was answered.
// The drawing places a pixel at 0.01 units with row 0 at the top, so the sides are known in
// drawing units without the plug-in's own conversion.
struct EdgeConversionCase {
    const char* name;
    bool commandLine;        // dialogs switched off for the script
    const wchar_t* settings; // the answers after the selection
    bool rasterKept;
};

class EdgeConversionScript : public ZwhostScript,
                             public testing::WithParamInterface<EdgeConversionCase> {};

TEST_P(EdgeConversionScript, WritesTheSquaresOutline) {
    const EdgeConversionCase& c = GetParam();
    const int w = 120, h = 90, x0 = 30, y0 = 20, side = 40;
    Rows square = blank(w, h);
    for (int y = y0; y < y0 + side; y++)
        for (int x = x0; x < x0 + side; x++)
            setInk(square, x, y);
    makeDrawing(square, w);
    std::wstring before;
    if (c.commandLine)
        before = L"setvar " + std::wstring(GetDlgPrompt(kDlgPromptDialogSwitchVar)) + L" 0\n";
    std::wstring script = before + L"GACTIVE\nGECONVRT\n" + window(0.5, 0.5, w - 0.5, h - 0.5) +
                          c.settings + L"save\nquit\nNo\n";
    std::string out = runScript(script);
    EXPECT_EQ(ezdxfImage(dxf), "0 0 0.01 0 0 0.01 120 90\n");

    // The square's outline: the centres of its border pixels.  Every line lies on one side
    // within a pixel, inside the side's extent, and together they cover all four.
    const double px = 0.01;
    const double left = (x0 + 0.5) * px, right = (x0 + side - 0.5) * px;
    const double top = (h - y0 - 0.5) * px, bottom = (h - y0 - side + 0.5) * px;
    const double sideAt[4] = {left, right, top, bottom};
    double covered[4] = {0, 0, 0, 0};
    std::vector<std::array<double, 4>> lines = ezdxfLines(dxf);
    for (const auto& l : lines) {
        SCOPED_TRACE(std::to_string(l[0]) + " " + std::to_string(l[1]) + " " +
                     std::to_string(l[2]) + " " + std::to_string(l[3]));
        const bool vertical = std::fabs(l[0] - l[2]) <= px;
        // across: the two ends' coordinate across the side; along: along it.
        const double a1 = vertical ? l[0] : l[1], a2 = vertical ? l[2] : l[3];
        const double b1 = vertical ? l[1] : l[0], b2 = vertical ? l[3] : l[2];
        int on = -1;
        for (int s = vertical ? 0 : 2; s < (vertical ? 2 : 4); s++)
            if (std::fabs(a1 - sideAt[s]) <= px && std::fabs(a2 - sideAt[s]) <= px) on = s;
        ASSERT_GE(on, 0) << out;
        const double lo = vertical ? bottom : left, hi = vertical ? top : right;
        for (double b : {b1, b2}) {
            EXPECT_GE(b, lo - px);
            EXPECT_LE(b, hi + px);
        }
        covered[on] += std::fabs(b2 - b1);
    }
    for (int s = 0; s < 4; s++)
        EXPECT_GE(covered[s], (side - 3) * px) << "side " << s << "\n" << out;

    int savedWidth = 0;
    EXPECT_EQ(pictureDiff(readScan(file, &savedWidth), c.rasterKept ? square : blank(w, h), w), "")
        << out;
    EXPECT_EQ(savedWidth, w);
}

// The dialog's keep toggle (on when the dialog opens), and on the command line (dialogs switched
// off) the kind, the elevation and the keep question.
const EdgeConversionCase kEdgeConversionCases[] = {
    {"DialogKept", false, L"dialog edgeconvert press accept\n", true},
    {"DialogErased", false, L"dialog edgeconvert press save_raster press accept\n", false},
    {"QuestionsKept", true, L"\n\nYes\n", true},
    {"QuestionsErased", true, L"\n\nNo\n", false},
};
INSTANTIATE_TEST_SUITE_P(KeepOrErase, EdgeConversionScript, testing::ValuesIn(kEdgeConversionCases),
                         [](const testing::TestParamInfo<EdgeConversionCase>& info) {
                             return std::string(info.param.name);
                         });
#endif

} // namespace

// ---- one rule for the pixels of a window, a point and a length, in every unit ----

#ifdef ZELRAST_ZWHOST
// The edit commands in the host program on a scan at 200 and 300 dpi, in an inch and a
// millimetre drawing: the saved file against a model that takes a window's pixels as those
// whose centres the window encloses and a point's as the one containing it; inputs that
// would blank or lose the scan leave the file byte for byte as it was.
struct UnitRuleCase {
    const char* name;
    // The script after GACTIVE; at(x, y) gives the drawing point of pixel corner (x, y).
    std::wstring (*script)(const std::function<std::wstring(double, double)>& at, int w, int h);
    // The expected picture, or null when the file must stay as it was.
    Rows (*model)(const Rows& scan, int w);
};

Rows ruleErased(const Rows& in, int w) {
    Rows out = in;
    for (int y = 30; y < 70; y++)
        for (int x = 40; x < 120; x++)
            out[y][x / 8] &= (uint8_t) ~(0x80 >> (x % 8));
    (void)w;
    return out;
}
// The window 40..119 x 30..69 moved or copied by (dx, dy).
Rows ruleShifted(const Rows& in, int w, int dx, int dy, bool keep) {
    Rows out = keep ? in : ruleErased(in, w);
    for (int y = 30; y < 70; y++)
        for (int x = 40; x < 120; x++)
            if (inkAt(in, x, y) && x + dx >= 0 && x + dx < w && y + dy >= 0 &&
                y + dy < (int)in.size())
                setInk(out, x + dx, y + dy);
    return out;
}

const UnitRuleCase kUnitRuleCases[] = {
    {"EraseWindow",
     [](const auto& at, int, int) { return L"GERASE\n" + at(40, 30) + at(120, 70) + L"\n"; },
     ruleErased},
    {"CopyByWholePixels",
     [](const auto& at, int, int) {
         return L"GCOPY\n" + at(40, 30) + at(120, 70) + L"\n" + at(40, 30) + at(97, 53);
     },
     [](const Rows& in, int w) { return ruleShifted(in, w, 57, 23, true); }},
    {"MoveBackwards",
     [](const auto& at, int, int) {
         return L"GMOVE\n" + at(40, 30) + at(120, 70) + L"\n" + at(60, 60) + at(27, 101);
     },
     [](const Rows& in, int w) { return ruleShifted(in, w, -33, 41, false); }},
    {"CutAndPasteBackAtTheCorner",
     [](const auto& at, int, int) {
         return L"GCUT\nCut\n" + at(40, 30) + at(120, 70) + L"\n" + at(40, 30) + at(120, 70) +
                L"\nGPASTE\n\n" + at(40, 70) + L"\n";
     },
     [](const Rows& in, int) { return in; }},
    // A mirror line along the pixel edge above row 80 swaps the rows on its two sides.
    {"MirrorAboutAnEdge",
     [](const auto& at, int, int) {
         return L"GMIRROR\n" + at(40, 30) + at(120, 70) + L"\n" + at(0, 80) + L"0\nmsgbox yes\n";
     },
     [](const Rows& in, int w) {
         Rows out = ruleErased(in, w);
         for (int y = 30; y < 70; y++)
             for (int x = 40; x < 120; x++)
                 if (inkAt(in, x, y)) setInk(out, x, 159 - y);
         return out;
     }},
    // A quarter turn counter-clockwise about the pixel corner (80, 50): the centre of pixel
    // (x, y) goes to that of (30 + y, 129 - x).
    {"QuarterTurnAboutACorner",
     [](const auto& at, int, int) {
         return L"GROTATE\n" + at(40, 30) + at(120, 70) + L"\n" + at(80, 50) + L"90\nmsgbox yes\n";
     },
     [](const Rows& in, int w) {
         Rows out = ruleErased(in, w);
         for (int y = 30; y < 70; y++)
             for (int x = 40; x < 120; x++)
                 if (inkAt(in, x, y)) setInk(out, 30 + y, 129 - x);
         return out;
     }},
    // Twice about the window's corner: each pixel becomes a block of 2 x 2.
    {"ScaleByTwoAboutACorner",
     [](const auto& at, int, int) {
         return L"GSCALE\n" + at(40, 30) + at(120, 70) + L"\n" + at(40, 30) + L"2,2\n";
     },
     [](const Rows& in, int w) {
         Rows out = ruleErased(in, w);
         for (int y = 30; y < 70; y++)
             for (int x = 40; x < 120; x++)
                 if (inkAt(in, x, y))
                     for (int k = 0; k < 4; k++)
                         setInk(out, 40 + 2 * (x - 40) + k % 2, 30 + 2 * (y - 30) + k / 2);
         return out;
     }},
    // The second transform takes the pixels the first one left (PREVIOUS).
    {"MirrorTwice",
     [](const auto& at, int, int) {
         std::wstring rest = at(0, 80) + L"0\nmsgbox yes\n";
         return L"GMIRROR\n" + at(40, 30) + at(120, 70) + L"\n" + rest + L"GMIRROR\nPREVIOUS\n\n" +
                rest;
     },
     [](const Rows& in, int) { return in; }},
    {"FourQuarterTurns",
     [](const auto& at, int, int) {
         std::wstring rest = at(80, 50) + L"90\nmsgbox yes\n", again = L"GROTATE\nPREVIOUS\n\n";
         return L"GROTATE\n" + at(40, 30) + at(120, 70) + L"\n" + rest + again + rest + again +
                rest + again + rest;
     },
     [](const Rows& in, int) { return in; }},
    {"CropWindowOutside",
     [](const auto& at, int w, int h) {
         return L"GCROP\n" + at(w + 50, h + 50) + at(w + 80, h + 90);
     },
     nullptr},
    {"CropWindowWithoutArea",
     [](const auto& at, int, int) { return L"GCROP\n" + at(50, 20) + at(50, 90); }, nullptr},
    {"ResizeBesideThePicture",
     [](const auto& at, int, int h) { return L"GRESIZE\n\n" + at(-60, h + 50); }, nullptr},
    // A thousand times about the window's corner: its first pixel covers the rest of the page.
    {"ScaleByAThousandAboutACorner",
     [](const auto& at, int, int) {
         return L"GSCALE\n" + at(40, 30) + at(120, 70) + L"\n" + at(40, 30) + L"1000,1000\n";
     },
     [](const Rows& in, int w) {
         Rows out = ruleErased(in, w);
         if (inkAt(in, 40, 30))
             for (int y = 30; y < (int)in.size(); y++)
                 for (int x = 40; x < w; x++)
                     setInk(out, x, y);
         return out;
     }},
    {"ScaleBeyondThePicture",
     [](const auto& at, int, int) {
         return L"GSCALE\n" + at(40, 30) + at(120, 70) + L"\n" + at(0, 0) + L"1000,1000\n";
     },
     nullptr},
    {"ScaleUnderAPixel",
     [](const auto& at, int, int) {
         return L"GSCALE\n" + at(40, 30) + at(120, 70) + L"\n" + at(40, 30) + L"0.0001,0.0001\n";
     },
     nullptr},
    {"MoveOffThePicture",
     [](const auto& at, int w, int) {
         return L"GMOVE\n" + at(40, 30) + at(120, 70) + L"\n" + at(0, 0) + at(w + 10, 0);
     },
     nullptr},
};

struct UnitRuleParam {
    const UnitRuleCase* rule;
    int dpi;
    bool millimetres;
};
void PrintTo(const UnitRuleParam& p, std::ostream* os) {
    *os << p.rule->name << " " << p.dpi << (p.millimetres ? " mm" : " in");
}

class UnitRule : public ZwhostScript, public testing::WithParamInterface<UnitRuleParam> {};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(UnitRule, SavedPixelsFollowTheRule) {
    const UnitRuleParam& p = GetParam();
    // A page of the resolution's size: 1.5 x 1 inch of random ink.
    const int w = p.dpi * 3 / 2, h = p.dpi;
    Rows scan0 = randomScan(w, h, 4242u + (unsigned)p.dpi, 9);
    setInk(scan0, 40, 30); // the window's first pixel, which the large scale spreads
    makeDrawing(scan0, w, p.dpi, p.millimetres);
    auto at = [this](double x, double y) { return this->at(x, y) + L"\n"; };
    std::string before = fileBytes(file);
    std::string out = runScript(L"GACTIVE\n" + p.rule->script(at, w, h) + L"\nsave\nquit\nNo\n");
    if (!p.rule->model) {
        EXPECT_EQ(fileBytes(file) == before, true) << out;
        EXPECT_TRUE(out.find("Nothing is changed") != std::string::npos ||
                    out.find("left as it was") != std::string::npos)
            << out;
        return;
    }
    int savedWidth = 0;
    EXPECT_EQ(pictureDiff(readScan(file, &savedWidth), p.rule->model(scan0, w), w), "") << out;
    EXPECT_EQ(savedWidth, w);
}

std::vector<UnitRuleParam> unitRuleParams() {
    std::vector<UnitRuleParam> out;
    for (const UnitRuleCase& c : kUnitRuleCases)
        for (int dpi : {200, 300})
            for (bool mm : {false, true})
                out.push_back({&c, dpi, mm});
    return out;
}
INSTANTIATE_TEST_SUITE_P(Commands, UnitRule, testing::ValuesIn(unitRuleParams()),
                         [](const auto& info) {
                             return std::string(info.param.rule->name) + "_" +
                                    std::to_string(info.param.dpi) +
                                    (info.param.millimetres ? "_mm" : "_in");
                         });

// On an image turned by a quarter the window is still the pixels whose centres it encloses.
class QuarterTurnedImage : public ZwhostScript, public testing::WithParamInterface<bool> {};

TEST_P(QuarterTurnedImage, ErasesTheWindowsPixels) {
    const int w = 300, h = 200;
    Rows scan0 = randomScan(w, h, 77u, 9);
    makeDrawing(scan0, w, 200, GetParam(), 90);
    auto at = [this](double x, double y) { return this->at(x, y) + L"\n"; };
    std::string out =
        runScript(L"GACTIVE\nGERASE\n" + at(40, 30) + at(120, 70) + L"\n\nsave\nquit\nNo\n");
    EXPECT_EQ(pictureDiff(readScan(file), ruleErased(scan0, w), w), "") << out;
    (void)h;
}
INSTANTIATE_TEST_SUITE_P(Units, QuarterTurnedImage, testing::Bool(),
                         [](const auto& info) { return info.param ? "mm" : "in"; });
#endif
