/*
 * tolsymbols.cpp - the stroke symbols of tolerance frames: their construction in symbol units
 * and their drawing through the dashed primitives.
 */
#include "rasterize/tolsymbols.h"

#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "rasterize/promptids.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Collects the strokes of one symbol; points are relative to the cell's centre.
struct StrokeList {
    // The caller's array, which must have room for the whole symbol. The largest is case 17 with
    // 20 strokes: one circle, ten lines and nine lines.
    SymbolStroke* out;
    int32_t count = 0;
    void line(double x1, double y1, double x2, double y2) {
        out[count++] = {SymbolStroke::LINE, {x1, y1, x2, y2, 0}};
    }
    void circle(double r) { out[count++] = {SymbolStroke::CIRCLE, {0, 0, r, 0, 0}}; }
    // The order centre, radius, start, end is the one DrawStrokeSymbol reads back from v; the
    // angles are in radians.
    void arc(double cx, double cy, double r, double start, double end) {
        out[count++] = {SymbolStroke::ARC, {cx, cy, r, start, end}};
    }
    // An open polyline of n points {x, y} shifted by (dx, dy).
    void polyline(const double (*p)[2], int n, double dx, double dy) {
        // n points give n - 1 separate line strokes, each taking one place in the array.
        for (int i = 0; i + 1 < n; ++i)
            line(p[i][0] + dx, p[i][1] + dy, p[i + 1][0] + dx, p[i + 1][1] + dy);
    }
};

// The runout arrow: its shaft A-B, the head's base P-Q and the two sides from the tip T.
void runoutArrow(StrokeList& s, double ax, double ay, double shaft) {
    // The shaft rises at 45 degrees, and P and Q lie on either side of its end B, across the
    // shaft. For a start of -0.135 and a shaft of 0.166, B is at 0.031 and the tip at 0.135 on
    // both axes.
    const double bx = ax + shaft, by = ay + shaft;
    const double px = bx + 0.0385, py = by - 0.0381, qx = bx - 0.0385, qy = by + 0.0381;
    const double tx = ax + 0.27, ty = ay + 0.27;
    s.line(ax, ay, bx, by);
    s.line(px, py, qx, qy);
    s.line(tx, ty, px, py);
    s.line(tx, ty, qx, qy);
}

} // namespace

// The factor depends on the current image at the time of the call, and without one it is 1. The
// default sizes, the row height and the symbol scale each ask for it separately, so the image must
// not change while a frame is being drawn.
double DimUnitFactor() {
    const ImageRecord* r = frame().curImage;
    return r && r->units == 2 ? 13.9 : 1.0;
}

// The position of the letter in the prompt string is the symbol's code, so the string must keep
// the order of the cases in StrokeSymbolStrokes. Letter 0 is never found because the loop stops at
// the terminator; a repeated letter gives its first position.
int32_t StrokeSymbolIndex(int32_t letter) {
    const wchar_t* letters = GetPrompt(kPromptSymbolLetters);
    for (int32_t i = 0; letters && letters[i] && i < kStrokeSymbolCount; ++i)
        if (static_cast<int32_t>(letters[i]) == letter) return i;
    return -1;
}

// Fills `out` with one symbol's strokes about the centre (0, 0) and returns their number. *width
// is the cell's width in the same units, before any scaling. An unknown code, including the -1 of
// StrokeSymbolIndex, returns -1 with the width left at 0.45 and no strokes written.
int32_t StrokeSymbolStrokes(int32_t code, SymbolStroke* out, double* width) {
    StrokeList s{out};
    *width = 0.45;
    switch (code) {
    case 0: // position
        *width = 0.27;
        s.circle(0.09);
        s.line(0.13, 0, -0.13, 0);
        s.line(0, 0.13, 0, -0.13);
        break;
    case 1: // concentricity
        *width = 0.27;
        s.circle(0.09);
        s.circle(0.136);
        break;
    case 2: // symmetry
        *width = 0.27;
        s.line(0.135, 0, -0.135, 0);
        s.line(-0.05, -0.09, 0.05, -0.09);
        s.line(-0.05, 0.09, 0.05, 0.09);
        break;
    case 3: { // parallelism
        *width = 0.27;
        const double ax = -0.13, ay = -0.13, bx = ax + 0.155, by = ay + 0.27;
        s.line(ax, ay, bx, by);
        // The second line is the first moved right by 0.1, which keeps the two parallel.
        s.line(ax + 0.1, ay, bx + 0.1, by);
        break;
    }
    case 4: // perpendicularity
        *width = 0.36;
        s.line(0, 0.135, 0, -0.135);
        s.line(-0.18, -0.135, 0.18, -0.135);
        break;
    case 5: { // angularity
        *width = 0.27;
        const double ax = -0.135, ay = -0.09;
        s.line(ax, ay, ax + 0.27, ay);
        s.line(ax, ay, ax + 0.27, ay + 0.15);
        break;
    }
    case 6: { // cylindricity
        *width = 0.36;
        // The two slanted lines pass about 0.09 from the centre, so they touch the circle on both
        // sides.
        const double ax = -0.18, ay = -0.135, bx = -0.0256, by = 0.135;
        s.circle(0.09);
        s.line(ax, ay, bx, by);
        s.line(ax + 0.206, ay, bx + 0.206, by);
        break;
    }
    case 7: { // flatness
        *width = 0.37;
        const double ax = -0.186, ay = -0.09, bx = ax + 0.27, by = ay;
        // The upper edge is the lower one shifted by (0.1, 0.18). The corners run from x = -0.186
        // to 0.184, which fills the 0.37 cell.
        const double a2x = ax + 0.1, a2y = ay + 0.18, b2x = bx + 0.1, b2y = by + 0.18;
        s.line(ax, ay, bx, by);
        s.line(a2x, a2y, b2x, b2y);
        s.line(ax, ay, a2x, a2y);
        s.line(bx, by, b2x, b2y);
        break;
    }
    case 8: // circularity
        *width = 0.27;
        s.circle(0.135);
        break;
    case 9: // straightness
        *width = 0.36;
        s.line(-0.18, 0, 0.18, 0);
        break;
    case 10: // profile of a surface
    case 11: // profile of a line
        *width = 0.36;
        // The centre sits 0.09 below the middle, so that the half circle of radius 0.18 reaches
        // from -0.09 to 0.09 and stands centred. Both profile symbols share this arc; code 10 also
        // gets the line that closes it.
        s.arc(0, -0.09, 0.18, 0, kPi);
        if (code == 10) s.line(-0.18, -0.09, 0.18, -0.09);
        break;
    case 12: // circular runout
        *width = 0.27;
        runoutArrow(s, -0.135, -0.135, 0.166);
        break;
    case 13: { // total runout
        *width = 0.47;
        const double ax = -0.235, ay = -0.135;
        // Two arrows of nearly the runoutArrow shape, d apart and joined at their feet. The points
        // are worked out again here with a shaft of 0.167, so a change to the arrow head in
        // runoutArrow must be repeated here.
        const double bx = ax + 0.167, by = ay + 0.167;
        const double px = bx + 0.0385, py = by - 0.0381, qx = bx - 0.0385, qy = by + 0.0381;
        const double tx = ax + 0.27, ty = ay + 0.27, d = 0.197;
        s.line(ax, ay, bx, by);
        s.line(ax, ay, ax + d, ay);
        s.line(px, py, qx, qy);
        s.line(tx, ty, px, py);
        s.line(tx, ty, qx, qy);
        s.line(ax + d, ay, bx + d, by);
        s.line(tx + d, ty, px + d, py);
        s.line(tx + d, ty, qx + d, qy);
        s.line(px + d, py, qx + d, qy);
        break;
    }
    case 14: // diameter
        *width = 0.18;
        s.circle(0.09);
        // The slash ends about 0.155 from the centre, well outside the circle of radius 0.09.
        s.line(0.078, 0.134, -0.078, -0.134);
        break;
    case 15: { // maximum material: the letter M
        *width = 0.27;
        s.circle(0.13);
        // A is the middle foot of the letter, with the two slanted strokes rising from it to the
        // tops of the legs at x = 0.057 and -0.057.
        const double ax = 0, ay = -0.07, bx = ax + 0.057, lx = ax - 0.057, top = ay + 0.145;
        s.line(ax, ay, bx, top);
        s.line(bx, top, bx, ay);
        s.line(ax, ay, lx, top);
        s.line(lx, ay, lx, top);
        break;
    }
    case 16: { // least material: the letter L
        *width = 0.27;
        s.circle(0.13);
        const double ax = -0.045, ay = -0.07;
        s.line(ax, ay, ax + 0.083, ay);
        s.line(ax, ay, ax, ay + 0.1445);
        break;
    }
    case 17: { // regardless of feature size: the letter S as two halves about C'
        *width = 0.27;
        s.circle(0.13);
        // The eleventh point is the last point of `lower`, and it joins the two halves. The first
        // ten points are those of `lower` with both signs turned, so an edit to one table needs
        // the same edit in the other.
        static const double upper[11][2] = {{0.0456, 0.0486},  {0.0317, 0.0625},  {0.0115, 0.0694},
                                            {-0.0163, 0.0694}, {-0.0367, 0.0627}, {-0.0505, 0.0488},
                                            {-0.0505, 0.0351}, {-0.0437, 0.0215}, {-0.0365, 0.0144},
                                            {-0.0234, 0.0078}, {0.0234, -0.0078}};
        static const double lower[10][2] = {
            {-0.0456, -0.0486}, {-0.0317, -0.0625}, {-0.0115, -0.0694}, {0.0163, -0.0694},
            {0.0367, -0.0627},  {0.0505, -0.0488},  {0.0505, -0.0351},  {0.0437, -0.0215},
            {0.0365, -0.0144},  {0.0234, -0.0078}};
        // Both halves must get the same shift, or they would no longer meet.
        s.polyline(upper, 11, -0.0025, 0.0054);
        s.polyline(lower, 10, -0.0025, 0.0054);
        break;
    }
    case 18: { // projected tolerance zone: the letter P
        *width = 0.27;
        s.circle(0.13);
        const double ax = -0.0463, ay = 0.0744, dx = ax, dy = ay - 0.0755;
        s.line(ax, ay, ax, ay - 0.145);
        s.line(dx + 0.0622, dy, dx, dy);
        s.line(ax, ay, ax + 0.0622, ay);
        // The bowl of the P is the right half of a circle. Its end angle is smaller than its start
        // angle, so the sweep passes through zero. The radius 0.0377 is about half of the 0.0755
        // between the two horizontal strokes, which lets the arc meet both.
        s.arc(dx + 0.0622, dy + 0.0377, 0.0377, 3 * kPi / 2, kPi / 2);
        break;
    }
    default:
        return -1;
    }
    return s.count;
}

// Draws one symbol in a cell whose lower left corner is `corner`, and gives the cell's drawn width
// in *width. Returns 1 when the symbol is drawn and 0 for an unknown letter or a failed stroke.
int DrawStrokeSymbol(int32_t letter, const GeoPoint* corner, double /*gap*/, double rowHeight,
                     double* width, double scale, const DashPattern* cellPattern, double penWidth,
                     const XformChain* chain) {
    SymbolStroke strokes[kMaxSymbolStrokes];
    double cellWidth = 0;
    const int32_t count = StrokeSymbolStrokes(StrokeSymbolIndex(letter), strokes, &cellWidth);
    // k turns symbol units into drawing units. With a unit factor of 13.9 and a scale of 2 it is
    // 27.8, and a cell 0.27 wide becomes 7.506.
    const double k = DimUnitFactor() * scale;
    *width = cellWidth * k;
    if (count < 0) return 0;
    // The strokes are relative to the cell's centre, so half the scaled width and half the row
    // height are added to the corner.
    const double cx = corner->x + *width / 2, cy = corner->y + rowHeight / 2;
    for (int32_t i = 0; i < count; ++i) {
        const double* v = strokes[i].v;
        int result;
        if (strokes[i].kind == SymbolStroke::LINE) {
            result =
                RasterizeDashedSegment(cellPattern, GeoPoint{cx + v[0] * k, cy + v[1] * k},
                                       GeoPoint{cx + v[2] * k, cy + v[3] * k}, penWidth, chain);
        } else {
            // Circles and arcs share one record with equal radii. Lengths are scaled by k but
            // angles are not, and a circle's angles are both zero.
            ArcRecord arc{};
            arc.xcenter = cx + v[0] * k;
            arc.ycenter = cy + v[1] * k;
            arc.radius = arc.radius2 = v[2] * k;
            arc.stangle = v[3];
            arc.endangle = v[4];
            result = strokes[i].kind == SymbolStroke::CIRCLE
                         ? RasterizeDashedCircle(&arc, cellPattern, penWidth, chain)
                         : RasterizeDashedArc(&arc, cellPattern, penWidth, chain);
        }
        // Only a result of 2 counts as failure. The strokes already drawn stay in place.
        if (result == 2) return 0;
    }
    return 1;
}
