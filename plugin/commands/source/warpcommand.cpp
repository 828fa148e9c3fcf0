/*
 * warpcommand.cpp - GWARP, the control-point warp of the active image.
 *
 *   Cmd_GWARP, EraseWarpMarker, EraseWarpMarkers, AddModelSpaceLine, AddModelSpacePoint,
 *   WarpDialogText, InstallWarpCommand
 *
 * Pairs of points are collected in drawing units: in dialog mode the warp library's window
 * (morph24) is polled and asks the command to add, delete, move or generate pairs, otherwise
 * the command line asks for a number of pairs.  Each pair is shown by three marker entities
 * (a line from source to target, a point at each end) with the drawing's point display made
 * visible; whatever way the run ends, the markers go and the point display is restored.  The
 * engine is called once, after all input, with the pairs converted to pixels.
 */
#include "commands/warpcommand.h"
#include "commands/attachcommands.h"

#include "bridge/bridge.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/shapes.h"
#include "morph24.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "frame/framestate.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

static WarpState g_warpState;
WarpState& warp() {
    return g_warpState;
}

namespace {

// The point display while markers show: a circle around a cross, sized relative to the view.
constexpr int16_t kMarkerPointMode = 34;
constexpr double kMarkerPointSize = -2.0;
constexpr int kSourceColour = 2;
constexpr int kTargetColour = 5;

// The key table of the window's texts: 200 entries, the used ones first, the rest 0 (so key
// 0 finds the first unused entry, whose prompt is 0).
constexpr int kWarpTextEntries = 200;
struct WarpTextTable {
    std::array<int16_t, kWarpTextEntries> keys{};
    std::array<int16_t, kWarpTextEntries> prompts{};
};
constexpr WarpTextTable makeWarpTextTable() {
    WarpTextTable t;
    const int ranges[][2] = {{5001, 5017}, {5100, 5118}, {5200, 5222}};
    int i = 0;
    for (const auto& r : ranges)
        for (int key = r[0]; key <= r[1]; key++, i++) {
            t.keys[i] = (int16_t)key;
            t.prompts[i] = (int16_t)(kWarpTextFirstPrompt + i);
        }
    return t;
}
constexpr WarpTextTable kWarpText = makeWarpTextTable();
static_assert(kWarpText.keys[16] == 5017 && kWarpText.prompts[16] == 135);
static_assert(kWarpText.keys[58] == 5222 && kWarpText.prompts[58] == kWarpTextLastPrompt);
static_assert(kWarpText.keys[59] == 0 && kWarpText.prompts[59] == 0);

// The drawing's point display, set for the markers and put back when the run ends, whichever
// way it ends.
class PointDisplay final {
  public:
    PointDisplay() : db(WorkingDatabase()) {
        if (db) mode = db->pdmode(), size = db->pdsize();
    }
    ~PointDisplay() { restore(); }
    PointDisplay(const PointDisplay&) = delete;
    PointDisplay& operator=(const PointDisplay&) = delete;
    void showMarkers() {
        if (!db) return;
        changed = true;
        db->setPdmode(kMarkerPointMode);
        db->setPdsize(kMarkerPointSize);
    }
    void restore() {
        if (!changed || !db) return;
        changed = false;
        db->setPdmode(mode);
        db->setPdsize(size);
    }

  private:
    ZcDbDatabase* db;
    int16_t mode = 0;
    double size = 0;
    bool changed = false;
};

// One run: the pairs (source i and target i are pair i) and the point display.
struct WarpRun {
    explicit WarpRun(const ImageRecord& record) : image(record) {}
    const ImageRecord& image; // the active image's record
    ZcGePoint2dArray sources;
    ZcGePoint2dArray targets;
    PointDisplay display;
    int16_t windowState = 1; // the window's state word: 1 while it asks for an action
};

ZcGePoint3d at3d(const ZcGePoint2d& p) {
    return ZcGePoint3d(p.x, p.y, 0);
}

void newLine() {
    zcutPrintf(L"\n");
}

// A prompt on a line of its own.
void sayLine(int prompt) {
    zcutPrintf(L"\n%ls\n", GetPrompt(prompt));
}

// The markers of a pair at the end of the lists, or at index `at` (replacing nothing: the
// caller erased the old ones).
void addMarkers(const ZcGePoint2d& source, const ZcGePoint2d& target, int at = -1) {
    WarpState& s = warp();
    ZcDbObjectId line, from, to;
    AddModelSpaceLine(&line, at3d(source), at3d(target));
    AddModelSpacePoint(&from, at3d(source), kSourceColour);
    AddModelSpacePoint(&to, at3d(target), kTargetColour);
    if (at < 0) {
        s.markerLines.append(line);
        s.sourceMarkers.append(from);
        s.targetMarkers.append(to);
    } else {
        s.markerLines[at] = line;
        s.sourceMarkers[at] = from;
        s.targetMarkers[at] = to;
    }
}

// Every marker of the three lists erased (their lengths may differ while a grid is being
// built), the lists emptied.
void eraseAllMarkers() {
    WarpState& s = warp();
    for (ZcDbObjectIdArray* list : {&s.markerLines, &s.sourceMarkers, &s.targetMarkers}) {
        for (int i = 0; i < list->length(); i++)
            if (!(*list)[i].isNull()) EraseDbObject((*list)[i]);
        list->removeAll();
    }
}

// The end of a run that gives up: no marker left; the arrays and the point display go with
// the run.  0, the body's answer.
int giveUp() {
    eraseAllMarkers();
    return 0;
}

// Source then target of one pair at the command line.  1 added; 2 Enter at the source when
// enterEnds (nothing added); 0 the source cancelled or the target refused.
int addPair(WarpRun& run, int number, int enterEnds) {
    ZcGePoint2d previous =
        run.sources.isEmpty() ? ZcGePoint2d(0, 0) : run.sources[run.sources.length() - 1];
    wchar_t format[256];
    std::swprintf(format, 256, GetPrompt(kPromptWarpSource), number);
    double source[2] = {previous.x, previous.y};
    int rc = GetPointWithDefaultStatus(format, source);
    if (rc == 0) return 0;
    if (rc == RTNONE && enterEnds) return 2;
    newLine();
    wchar_t prompt[256];
    std::swprintf(prompt, 256, GetPrompt(kPromptWarpTarget), source[0], source[1]);
    const GeoPoint from = {source[0], source[1]};
    GeoLine line = {source[0], source[1], source[0], source[1]}; // Enter pins the point
    if (!GetLineOptionalEnd(nullptr, nullptr, nullptr, prompt, &from, &line)) return 0;
    ZcGePoint2d s(source[0], source[1]), t(line.x2, line.y2);
    run.sources.append(s);
    run.targets.append(t);
    addMarkers(s, t);
    return 1;
}

// A point asked from a base with a rubber band, the prompt formatted with the base; Enter
// keeps the base.  0 when refused.
int pointFrom(int prompt, const ZcGePoint2d& base, ZcGePoint2d* out) {
    wchar_t text[256];
    std::swprintf(text, 256, GetPrompt(prompt), base.x, base.y);
    const GeoPoint from = {base.x, base.y};
    GeoLine line = {base.x, base.y, base.x, base.y};
    if (!GetLineOptionalEnd(nullptr, nullptr, nullptr, text, &from, &line)) return 0;
    *out = ZcGePoint2d(line.x2, line.y2);
    return 1;
}

// Pairs the engine would take without moving a pixel are refused before the warp is
// announced: every target on its source's pixel (the picture's corners stay too, so nothing
// moves), or one source pixel sent to two places (the mesh would fold).  Says why; 1 when the
// pairs can warp.
int pairsMoveSomething(const std::vector<GeoPoint>& from, const std::vector<GeoPoint>& to) {
    auto samePixel = [](GeoPoint a, GeoPoint b) {
        return std::floor(a.x) == std::floor(b.x) && std::floor(a.y) == std::floor(b.y);
    };
    const size_t n = from.size();
    bool moves = false;
    for (size_t i = 0; i < n; i++)
        moves = moves || !samePixel(from[i], to[i]);
    if (!moves) {
        zcutPrintf(L"%ls\n", GetPrompt(kPromptWarpAllPinned));
        return 0;
    }
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
            if (samePixel(from[i], from[j]) && !samePixel(to[i], to[j])) {
                wchar_t text[512];
                std::swprintf(text, 512, GetPrompt(kPromptWarpSplitSource), int(i + 1), int(j + 1));
                zcutPrintf(L"%ls\n", text);
                return 0;
            }
    return 1;
}

// The pairs to pixels and the engine's warp; the image repainted after it.  Ends every run
// that gets this far.
int warpPairs(WarpRun& run) {
    const int n = run.sources.length();
    EraseWarpMarkers(n);
    WarpState& s = warp();
    for (ZcDbObjectIdArray* list : {&s.markerLines, &s.sourceMarkers, &s.targetMarkers})
        list->removeAll();
    run.display.restore();
    if (n == 0) {
        zcutPrintf(L"%ls\n", GetPrompt(kPromptWarpTooFewPairs));
        return 0;
    }
    std::vector<GeoPoint> from(n), to(n);
    for (int i = 0; i < n; i++) {
        from[i] = UcsToPixel(GeoPoint{run.sources[i].x, run.sources[i].y});
        to[i] = UcsToPixel(GeoPoint{run.targets[i].x, run.targets[i].y});
    }
    run.sources.removeAll();
    run.targets.removeAll();
    if (!pairsMoveSomething(from, to)) return 0;
    sayLine(kPromptWarping);
    reditWarp warp = {};
    REDIT_WARP_MODE(&warp) = run.image.warpType == 1 ? 1 : 2;
    REDIT_WARP_NUMBER_OF_POINTS(&warp) = n;
    warp.sourcePoints = from.data();
    warp.destPoints = to.data();
    if (reditCall<REDIT_WARP>(warp) != 0) {
        zcutPrintf(L"%ls\n", GetPrompt(kPromptWarpFailed));
        return 0;
    }
    IsmRedrawImage();
    return 1;
}

// ---- the command line ----

int warpAtCommandLine(WarpRun& run) {
    zcedInitGet(7, nullptr);
    int n = 0;
    if (zcedGetInt(GetPrompt(kPromptWarpPairCount), &n) != RTNORM) return 0;
    if (n <= 1) {
        zcutPrintf(L"%ls\n", GetPrompt(kPromptWarpTooFewPairs));
        return 0;
    }
    run.display.showMarkers();
    for (int i = 0; i < n; i++)
        if (addPair(run, i + 1, 0) != 1) return giveUp();
    return warpPairs(run);
}

// ---- the control-point window ----

// Ordinal 2 of the warp library: 0 cancelled (a failing window counts as cancelled), 1 an
// action asked for, 2 the warp.
int pollWindow(WarpRun& run) {
    WarpState& s = warp();
    try {
        int result = Morph24ControlPoints(nullptr, &s.action, &run.windowState, &run.sources,
                                          &run.targets, &s.selectedPair);
        return result == 0 ? 0 : (run.windowState == 1 ? 1 : 2);
    } catch (...) {
        return 0;
    }
}

// The selected pair, or -1 (prompt 1008) when none is selected or the selection names no
// pair.
int selectedPair(const WarpRun& run) {
    int32_t i = warp().selectedPair;
    if (i >= 0 && i < run.sources.length()) return i;
    sayLine(kPromptWarpNoSelection);
    return -1;
}

void deletePair(WarpRun& run) {
    int i = selectedPair(run);
    if (i < 0) return;
    WarpState& s = warp();
    run.sources.removeAt(i);
    run.targets.removeAt(i);
    EraseWarpMarker(i);
    RefreshDrawing();
    s.markerLines.removeAt(i);
    s.sourceMarkers.removeAt(i);
    s.targetMarkers.removeAt(i);
}

// 0 when a point was refused.
int movePair(WarpRun& run) {
    int i = selectedPair(run);
    if (i < 0) return 1;
    ZcGePoint2d source, target;
    if (!pointFrom(kPromptWarpNewSource, run.sources[i], &source) ||
        !pointFrom(kPromptWarpTarget, source, &target))
        return 0;
    run.sources[i] = source;
    run.targets[i] = target;
    EraseWarpMarker(i);
    addMarkers(source, target, i);
    RefreshDrawing();
    return 1;
}

void deleteAllPairs(WarpRun& run) {
    EraseWarpMarkers(run.sources.length());
    run.sources.removeAll();
    run.targets.removeAll();
    WarpState& s = warp();
    s.markerLines.removeAll();
    s.sourceMarkers.removeAll();
    s.targetMarkers.removeAll();
    RefreshDrawing();
}

// Two corners (the host's point, then its corner question); 0 when refused.
int askBox(int firstPrompt, int otherPrompt, GeoExtents* box) {
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    newLine();
    if (zcedGetPoint(nullptr, GetPrompt(firstPrompt), a) != RTNORM) return 0;
    newLine();
    if (zcedGetCorner(a, GetPrompt(otherPrompt), b) != RTNORM) return 0;
    *box = {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]),
            std::fmax(a[1], b[1])};
    return 1;
}

// The grid positions along one side: from the minimum by the cell, the last at the maximum,
// none repeated (a cell that divides the side exactly ends on it).
std::vector<double> gridSteps(double lo, double hi, double cell) {
    const double side = hi - lo, tolerance = 1e-9 * std::fmax(1.0, std::fabs(side));
    long n = (long)std::trunc(side / cell + 1e-9);
    bool exact = std::fabs(lo + (double)n * cell - hi) <= tolerance;
    std::vector<double> steps;
    for (long i = 0; i <= n; i++)
        steps.push_back(std::fmin(lo + (double)i * cell, hi));
    if (exact)
        steps.back() = hi;
    else
        steps.push_back(hi);
    return steps;
}

// Pairs from a grid over a window: every grid point a target, its source asked from it.
// 0 when an input was refused (the markers then gone).
int gridPairs(WarpRun& run) {
    deleteAllPairs(run);
    GeoExtents area, cell;
    if (!askBox(kPromptWarpAreaFirst, kPromptWarpAreaOther, &area)) return 0;
    const double width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    for (;;) {
        if (!askBox(kPromptWarpCellFirst, kPromptWarpCellOther, &cell)) return 0;
        const double w = cell.xmax - cell.xmin, h = cell.ymax - cell.ymin;
        // A cell without width or height would make no grid at all.
        if (w > 0 && h > 0 && w <= width && h <= height) break;
        sayLine(kPromptWarpCellTooLarge);
    }
    std::vector<double> xs = gridSteps(area.xmin, area.xmax, cell.xmax - cell.xmin);
    std::vector<double> ys = gridSteps(area.ymin, area.ymax, cell.ymax - cell.ymin);
    WarpState& s = warp();
    for (double y : ys)
        for (double x : xs) {
            ZcGePoint2d target(x, y);
            ZcDbObjectId id;
            AddModelSpacePoint(&id, at3d(target), kTargetColour);
            run.targets.append(target);
            s.targetMarkers.append(id);
        }
    for (int i = 0; i < run.targets.length(); i++) {
        ZcGePoint2d source;
        if (!pointFrom(kPromptWarpNewSource, run.targets[i], &source)) return giveUp();
        ZcDbObjectId line, id;
        AddModelSpaceLine(&line, at3d(source), at3d(run.targets[i]));
        AddModelSpacePoint(&id, at3d(source), kSourceColour);
        run.sources.append(source);
        s.markerLines.append(line);
        s.sourceMarkers.append(id);
    }
    return 1;
}

int warpInWindow(WarpRun& run) {
    Morph24SetTextCallback(nullptr, WarpDialogText);
    int poll = pollWindow(run);
    if (poll == 0) return 0;
    run.display.showMarkers();
    while (poll == 1) {
        switch (warp().action) {
        case kWarpAddPairs:
            for (;;) {
                int rc = addPair(run, run.sources.length() + 1, 1);
                if (rc == 0) return giveUp();
                if (rc == 2) break;
            }
            break;
        case kWarpDeletePair:
            deletePair(run);
            break;
        case kWarpMovePair:
            if (!movePair(run)) return giveUp();
            break;
        case kWarpDeleteAll:
            deleteAllPairs(run);
            break;
        case kWarpGrid:
            if (!gridPairs(run)) return giveUp();
            break;
        default: // not an action of the command's
            break;
        }
        poll = pollWindow(run);
        if (poll == 0) return giveUp();
    }
    return warpPairs(run);
}

} // namespace

int EraseWarpMarker(int index) {
    WarpState& s = warp();
    int result = 0;
    for (ZcDbObjectIdArray* list : {&s.markerLines, &s.sourceMarkers, &s.targetMarkers})
        if (index >= 0 && index < list->length() && !(*list)[index].isNull())
            result = EraseDbObject((*list)[index]);
    return result;
}

int EraseWarpMarkers(int count) {
    for (int i = 0; i < count; i++)
        EraseWarpMarker(i);
    return count;
}

int AddModelSpaceLine(ZcDbObjectId* id, const ZcGePoint3d& start, const ZcGePoint3d& end) {
    auto* line = new ZcDbLine(start, end);
    line->setColorIndex((uint16_t)frame().curImage->pickColor);
    if (AppendEntityToSpace(line, 0, id) != 0) {
        delete line;
        return 0;
    }
    line->close();
    return 1;
}

int AddModelSpacePoint(ZcDbObjectId* id, const ZcGePoint3d& point, int colour) {
    auto* entity = new ZcDbPoint(point);
    entity->setColorIndex((uint16_t)colour);
    if (AppendEntityToSpace(entity, 0, id) != 0) {
        delete entity;
        return 0;
    }
    entity->close();
    return 1;
}

const wchar_t* WarpDialogText(int key) {
    for (int i = 0; i < kWarpTextEntries; i++)
        if (kWarpText.keys[i] == key) return GetDlgPrompt(kWarpText.prompts[i]);
    return nullptr;
}

int Cmd_GWARP(const CommandContext& c) {
    WarpRun run(c.image);
    WarpState& s = warp();
    for (ZcDbObjectIdArray* list : {&s.markerLines, &s.sourceMarkers, &s.targetMarkers})
        list->removeAll();
    return IsDialogMode() ? warpInWindow(run) : warpAtCommandLine(run);
}

void InstallWarpCommand() {
    warp() = WarpState();
}
