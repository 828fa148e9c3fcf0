/*
 * jobcheck.cpp - measures the result of the main job with readers independent of the product:
 * libtiff for the saved file's header, Leptonica for skew and connected components, ezdxf
 * (through dxfcheck.py) for the drawing.  Prints the job's closing report; exit status 0
 * when every check holds, 1 when one fails (each failure named), 2 for a bad command line.
 *
 *   jobcheck --before SCAN.tif --upright PAGE.tif --after EDITED.tif --input IN.dxf
 *            --output OUT.dxf --transcript LOG --prompts kova.txt --dxfcheck dxfcheck.py
 *            --cut X0,Y0,X1,Y1 --convert X0,Y0,X1,Y1 [--python PROGRAM]
 *
 * SCAN is the scan as the generator made it; PAGE the same sheet drawn upright and without
 * speckles, whose objects outside the cut window the edited scan must keep.  The windows
 * are in drawing units, as the job's script gives them.  Test equipment: the
 * product links neither Leptonica nor this program.
 */
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The skew the job must leave at most, and the objects that count as speckles.
constexpr double kMaxSkewDegrees = 0.1;
constexpr int kSpeckleExtent = 3;
// The share by which the larger objects outside the cut window may change.
constexpr double kObjectTolerance = 0.02;
// Prompt numbers below this are the engine's result messages.
constexpr int kEngineResultPrompts = 32;

struct Window {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Placement {
    double ix = 0, iy = 0, ux = 0, vy = 0;
    int width = 0, height = 0;
    bool found = false;
};

std::vector<std::string> g_failures;

void fail(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_failures.push_back(text);
}

bool parseWindow(const std::string& s, Window* w) {
    double v[4];
    if (sscanf(s.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    *w = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int g_tiffWarnings = 0;
void countWarning(const char*, const char*, va_list) {
    g_tiffWarnings++;
}

// The saved file's header as libtiff reads it: group 4 at 300 dpi, no warnings.
void checkHeader(const std::string& path) {
    TIFFSetWarningHandler(countWarning);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return fail("libtiff cannot open %s", path.c_str());
    uint16_t compression = 0, unit = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFClose(tif);
    if (compression != COMPRESSION_CCITTFAX4) fail("the saved scan is not CCITT group 4");
    if (unit != RESUNIT_INCH || xres != 300 || yres != 300)
        fail("the saved scan is not at 300 dpi (%g x %g, unit %d)", xres, yres, unit);
    if (g_tiffWarnings) fail("libtiff warned %d times on the saved scan", g_tiffWarnings);
}

double skewOf(PIX* pix) {
    l_float32 angle = 0, confidence = 0;
    if (pixFindSkew(pix, &angle, &confidence)) return NAN;
    return angle;
}

struct Objects {
    int speckles = 0;      /* at most kSpeckleExtent across both ways */
    int largerOutside = 0; /* larger, and clear of the cut window */
};

// Pixel box of a drawing window on the image: columns and rows whose centres lie inside.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; /* inclusive */
};

PixelBox pixelsOf(const Window& w, const Placement& p) {
    PixelBox b;
    b.x0 = std::max(0, (int)std::ceil((w.x0 - p.ix) / p.ux - 0.5));
    b.x1 = std::min(p.width - 1, (int)std::floor((w.x1 - p.ix) / p.ux - 0.5));
    // Image rows run downward from the top edge, drawing y upward from the insertion point.
    b.y0 = std::max(0, (int)std::ceil(p.height - (w.y1 - p.iy) / p.vy - 0.5));
    b.y1 = std::min(p.height - 1, (int)std::floor(p.height - (w.y0 - p.iy) / p.vy - 0.5));
    return b;
}

Objects objectsOf(PIX* pix, const PixelBox& cut) {
    Objects o;
    BOXA* boxes = pixConnCompBB(pix, 8);
    for (int i = 0; boxes && i < boxaGetCount(boxes); i++) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        if (w <= kSpeckleExtent && h <= kSpeckleExtent) {
            o.speckles++;
            continue;
        }
        bool clear = x + w - 1 < cut.x0 || x > cut.x1 || y + h - 1 < cut.y0 || y > cut.y1;
        if (clear) o.largerOutside++;
    }
    boxaDestroy(&boxes);
    return o;
}

long long inkIn(PIX* pix, const PixelBox& b) {
    long long ink = 0;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            ink += v != 0;
        }
    return ink;
}

// A message box's line in the transcript: "[caption] text (Kind/Kind): ...".
bool isMessageBoxLine(const std::string& line) {
    size_t close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos ||
        line.compare(close + 1, 1, " ") != 0)
        return false;
    for (size_t open = line.find('(', close + 2); open != std::string::npos;
         open = line.find('(', open + 1)) {
        size_t k = open + 1;
        while (k < line.size() && (std::isalpha((unsigned char)line[k]) || line[k] == '/'))
            k++;
        if (k > open + 1 && line.compare(k, 3, "): ") == 0) return true;
    }
    return false;
}

// The conversion's meter at its end: "Converting [###...] 100%".
bool meterReachedEnd(const std::string& log) {
    const std::string start = "Converting [";
    for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
        size_t k = at + start.size();
        while (k < log.size() && log[k] == '#')
            k++;
        if (k > at + start.size() && log.compare(k, 6, "] 100%") == 0) return true;
    }
    return false;
}

// The transcript: no cancelled command, no unknown command, no message box, no engine
// result message, and the conversion's meter reaching its end.
void checkTranscript(const std::string& log, const std::string& prompts) {
    if (log.find("*Cancel*") != std::string::npos) fail("a command was cancelled");
    if (log.find("Unknown command") != std::string::npos) fail("an unknown command was typed");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (isMessageBoxLine(line)) fail("a message box was shown");
    std::istringstream table(prompts);
    for (std::string line; std::getline(table, line);) {
        int number = 0, used = 0;
        if (sscanf(line.c_str(), "%d %n", &number, &used) != 1 || number <= 0 ||
            number >= kEngineResultPrompts || used <= 0)
            continue;
        std::string text = line.substr(used);
        if (!text.empty() && log.find(text) != std::string::npos)
            fail("the transcript shows the engine message \"%s\"", text.c_str());
    }
    if (!meterReachedEnd(log)) fail("the conversion's meter did not reach 100%%");
}

// dxfcheck.py's facts, one a line: the first word names it.
std::map<std::string, std::string> drawingFacts(const std::string& python,
                                                const std::string& script, const std::string& input,
                                                const std::string& output, const Window& w,
                                                double slack) {
    char numbers[160];
    snprintf(numbers, sizeof numbers, " %.9g %.9g %.9g %.9g %.9g", w.x0, w.y0, w.x1, w.y1, slack);
    std::string cmd = python + " " + quoted(script) + " " + quoted(input) + " " + quoted(output) +
                      numbers + " 2>&1";
    std::map<std::string, std::string> facts;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return facts;
    char line[1024];
    std::string all;
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        all += s;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        size_t space = s.find(' ');
        facts[s.substr(0, space)] = space == std::string::npos ? "" : s.substr(space + 1);
    }
    if (pclose(pipe) != 0) fail("ezdxf could not read the drawings: %s", all.c_str());
    return facts;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> arg;
    arg["--python"] = "/usr/bin/python3";
    for (int i = 1; i + 1 < argc; i += 2)
        arg[argv[i]] = argv[i + 1];
    Window cut, convert;
    bool ok =
        argc % 2 == 1 && parseWindow(arg["--cut"], &cut) && parseWindow(arg["--convert"], &convert);
    for (const char* need : {"--before", "--upright", "--after", "--input", "--output",
                             "--transcript", "--prompts", "--dxfcheck"})
        ok = ok && !arg[need].empty();
    if (!ok) {
        fprintf(stderr, "usage: jobcheck --before SCAN.tif --upright PAGE.tif --after EDITED.tif "
                        "--input IN.dxf "
                        "--output OUT.dxf --transcript LOG --prompts kova.txt --dxfcheck "
                        "dxfcheck.py --cut X0,Y0,X1,Y1 --convert X0,Y0,X1,Y1 [--python P]\n");
        return 2;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    checkTranscript(readText(arg["--transcript"]), readText(arg["--prompts"]));
    checkHeader(arg["--after"]);

    PIX* before = pixRead(arg["--before"].c_str());
    PIX* upright = pixRead(arg["--upright"].c_str());
    PIX* after = pixRead(arg["--after"].c_str());
    if (!before || !upright || !after || pixGetDepth(before) != 1 || pixGetDepth(upright) != 1 ||
        pixGetDepth(after) != 1) {
        fprintf(stderr, "jobcheck: Leptonica cannot read the scans as one-bit pictures\n");
        return 1;
    }
    // Placement of the image in the saved drawing; the line width of the sheet is the slack
    // allowed to converted entities at the window's edge.
    Placement place;
    place.width = pixGetWidth(after);
    place.height = pixGetHeight(after);
    double slack = 9.0 / 300;
    std::map<std::string, std::string> facts = drawingFacts(
        arg["--python"], arg["--dxfcheck"], arg["--input"], arg["--output"], convert, slack);
    {
        double ux, uy, vx;
        int w = 0, h = 0;
        place.found = sscanf(facts["image"].c_str(), "%lf %lf %lf %lf %lf %lf %d %d", &place.ix,
                             &place.iy, &ux, &uy, &vx, &place.vy, &w, &h) == 8 &&
                      ux > 0 && uy == 0 && vx == 0 && place.vy > 0;
        place.ux = ux;
        if (!place.found)
            fail("the drawing holds no upright IMAGE (\"%s\")", facts["image"].c_str());
        else if (w != place.width || h != place.height)
            fail("the IMAGE says %d x %d pixels, the file %d x %d", w, h, place.width,
                 place.height);
    }
    PixelBox cutPixels = place.found ? pixelsOf(cut, place) : PixelBox();

    double skewBefore = skewOf(before), skewAfter = skewOf(after);
    if (!(std::fabs(skewAfter) <= kMaxSkewDegrees))
        fail("skew after the job %.3f degrees, more than %.1f", skewAfter, kMaxSkewDegrees);
    Objects was = objectsOf(before, cutPixels), now = objectsOf(after, cutPixels);
    Objects drawn = objectsOf(upright, cutPixels);
    if (now.speckles) fail("%d objects of at most 3 x 3 pixels are left", now.speckles);
    double change = drawn.largerOutside
                        ? std::fabs(now.largerOutside - drawn.largerOutside) / drawn.largerOutside
                        : 1;
    if (change > kObjectTolerance)
        fail("objects outside the cut window: %d drawn, %d after the job", drawn.largerOutside,
             now.largerOutside);
    long long cutInk = inkIn(after, cutPixels);
    if (cutInk) fail("%lld black pixels left in the cut window", cutInk);
    if (place.found && inkIn(before, cutPixels) == 0) fail("the cut window held no ink to cut");

    std::string tiffName = arg["--after"].substr(arg["--after"].rfind('/') + 1);
    std::string defName = facts["imagedef"];
    if (defName.substr(defName.find_last_of("/\\") + 1) != tiffName)
        fail("the IMAGEDEF names \"%s\", not %s", defName.c_str(), tiffName.c_str());
    if (facts["audit-errors"] != "0")
        fail("ezdxf's audit: %s errors", facts["audit-errors"].c_str());
    int inputs = 0, changed = -1, added = 0, vectors = 0, outside = -1;
    char kinds[256] = "-";
    sscanf(facts["input-entities"].c_str(), "%d changed %d", &inputs, &changed);
    if (changed != 0) fail("%d of the input's %d entities changed", changed, inputs);
    sscanf(facts["added"].c_str(), "%d vectors %d outside %d kinds %255s", &added, &vectors,
           &outside, kinds);
    if (vectors == 0) fail("the conversion added no LINE, ARC, CIRCLE or POLYLINE");
    if (outside != 0) fail("%d converted entities lie outside the converted window", outside);
    if (facts["pick-key"] != "0") fail("the saved drawing still holds a pick definition");

    printf("\nThe main job's results\n");
    printf("  edited scan:     %s\n", arg["--after"].c_str());
    printf("  edited drawing:  %s\n", arg["--output"].c_str());
    printf("  skew:            %.2f degrees before, %.2f after (Leptonica)\n", skewBefore,
           skewAfter);
    printf("  speckles:        %d objects of at most 3 x 3 pixels before, %d after\n", was.speckles,
           now.speckles);
    printf("  larger objects:  %d outside the cut window as drawn, %d after the job\n",
           drawn.largerOutside, now.largerOutside);
    printf("  cut window:      %d x %d pixels, %lld black after the cut\n",
           cutPixels.x1 - cutPixels.x0 + 1, cutPixels.y1 - cutPixels.y0 + 1, cutInk);
    printf("  conversion:      %d entities (%s), %d outside the window\n", vectors, kinds, outside);
    pixDestroy(&before);
    pixDestroy(&upright);
    pixDestroy(&after);
    for (const std::string& f : g_failures)
        printf("FAILED: %s\n", f.c_str());
    if (g_failures.empty()) printf("All checks hold.\n");
    return g_failures.empty() ? 0 : 1;
}
