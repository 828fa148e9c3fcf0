/*
 * shxdraw.cpp - the shape interpreter (shxdraw.h).
 *
 *   ShxDrawShape, DrawShxSegment, DrawShxArc, CharMatrixMultiply
 *
 * One pass over the command bytes with a cursor that never reads at or past the end of the
 * shape: running out of bytes, even inside a command's operands, ends the shape as command 0
 * does.  Every command reads its operands whether it runs or not, so that a command skipped
 * after command 14 in horizontal text leaves the cursor on the next command.  Subshapes run
 * through the same interpreter one level deeper, with copies of the pen, origin and matrix;
 * the scale is shared, and so is a budget of commands: nesting is held to 16 levels, but a
 * hostile font whose shapes each call the next many times would otherwise multiply its work
 * level by level.
 */
#include "rasterize/shxdraw.h"

#include "frame/prompts.h"
#include "frame/report.h"
#include "geom.h"
#include "rasterize/dashes.h"
#include "rasterize/primitives.h"
#include "shxinternal.h"
#include "rasterize/rasterstate.h"

#include <cmath>

namespace {

constexpr double kDegree = M_PI / 180.0;

// The 16 directions of a vector byte's low nibble.
constexpr double kDirections[16][2] = {
    {1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1}, {-1, 1}, {-1, 0.5},
    {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5},
};

struct Cursor {
    const uint8_t* p;
    const uint8_t* end;

    // The next byte, or false (and the shape ends) when there is none.
    bool take(int& value, bool isSigned) {
        if (p >= end) return false;
        value = isSigned ? (int)(int8_t)*p : (int)*p;
        ++p;
        return true;
    }
};

struct Shape {
    ShxFont* font;
    Cursor in;
    GeoPoint origin;
    CharMatrix matrix;
    ShxPenState* pen;
    double* scale;
    double rotation;
    int vertical;
    const XformChain* chain;
    double width;
    int draw;
    int depth;
    long* budget; // commands left to the whole shape with its subshapes
    bool penDown = true;
    GeoPoint stack[5] = {};
    int held = 0;
};

int drawCommands(Shape& s);

GeoPoint through(const CharMatrix& m, double x, double y) {
    return GeoPoint{x * m.a + y * m.c, x * m.b + y * m.d};
}

/* The pen moves to next; a stroke is drawn from where it was when the pen is down. */
int moveTo(Shape& s, double nx, double ny, bool run) {
    if (!run) return RASTERIZE_OK;
    if (!std::isfinite(nx) || !std::isfinite(ny)) return RASTERIZE_FAILED;
    s.pen->nextX = nx;
    s.pen->nextY = ny;
    int result = RASTERIZE_OK;
    if (s.penDown && s.draw) {
        const double segment[4] = {s.pen->x, s.pen->y, nx, ny};
        result = DrawShxSegment(segment, &s.matrix, &s.origin, s.width, s.chain);
    }
    s.pen->x = nx;
    s.pen->y = ny;
    return result == RASTERIZE_FAILED ? RASTERIZE_FAILED : RASTERIZE_OK;
}

int displace(Shape& s, int dx, int dy, bool run) {
    return moveTo(s, s.pen->x + dx * *s.scale, s.pen->y + dy * *s.scale, run);
}

/* Command 10: radius, then the octant byte (sign: clockwise; start octant and span). */
int octantArc(Shape& s, bool run) {
    int r, octant;
    if (!s.in.take(r, false) || !s.in.take(octant, true) || !run) return RASTERIZE_OK;
    const bool cw = octant < 0;
    const int start = (octant & 0x7f) >> 4, span = octant & 0x0f;
    const double a = start * 45.0, e = cw ? a - span * 45.0 : a + span * 45.0;
    return DrawShxArc(s.pen, a, e, r * *s.scale, cw, &s.matrix, &s.origin, s.rotation, s.chain,
                      s.width, s.penDown && s.draw);
}

/* Command 11: start and end offsets (1/256 of an octant), radius high and low, octant byte. */
int fractionArc(Shape& s, bool run) {
    int so, eo, high, low, octant;
    if (!s.in.take(so, false) || !s.in.take(eo, false) || !s.in.take(high, false) ||
        !s.in.take(low, false) || !s.in.take(octant, true) || !run)
        return RASTERIZE_OK;
    const bool cw = octant < 0;
    const int value = cw ? -octant : octant;
    const int start = (value >> 4) & 0x0f;
    int span = value & 0x0f;
    if (cw) {
        span = -span;
        so = -so;
        eo = -eo;
    }
    const double a = start * 45.0 + so * 45.0 / 256.0;
    const double e = (start + span) * 45.0 + eo * 45.0 / 256.0;
    return DrawShxArc(s.pen, a, e, (high * 256 + low) * *s.scale, cw, &s.matrix, &s.origin,
                      s.rotation, s.chain, s.width, s.penDown && s.draw);
}

/* Commands 12 and 13: one arc through the bulge from the current point to current + (dx, dy).
 * A bulge of 0 is a straight segment. */
int bulgeArc(Shape& s, int dx, int dy, int bulge, bool run) {
    if (!run) return RASTERIZE_OK;
    const double nx = s.pen->x + dx * *s.scale, ny = s.pen->y + dy * *s.scale;
    if (bulge == 0 || !s.penDown || !s.draw) return moveTo(s, nx, ny, true);
    // The arc is worked out through the matrix: P1, P2 are the chord's ends without the origin.
    GeoPoint p1 = through(s.matrix, s.pen->x, s.pen->y), p2 = through(s.matrix, nx, ny);
    const double d = std::hypot(p2.x - p1.x, p2.y - p1.y), c = geoVectorAngle(&p1, &p2);
    const double b = std::fabs(bulge) / 127.0;
    const double radius = d / (4 * b) + b * d / 4, half = 2 * std::atan(b);
    const double start = geoNormalizeAngle(bulge > 0 ? c - M_PI / 2 - half : c + M_PI / 2 - half);
    const GeoPoint& from = bulge > 0 ? p1 : p2;
    ArcRecord arc{};
    arc.xcenter = from.x - radius * std::cos(start) + s.origin.x;
    arc.ycenter = from.y - radius * std::sin(start) + s.origin.y;
    arc.radius = arc.radius2 = radius;
    arc.stangle = start;
    arc.endangle = geoNormalizeAngle(start + 2 * half);
    s.pen->nextX = nx;
    s.pen->nextY = ny;
    s.pen->x = nx;
    s.pen->y = ny;
    // Without a pattern the dashed arc applies the chain, facets an arc the chain makes
    // elliptical, and draws the arc.
    return RasterizeDashedArc(&arc, nullptr, s.width, s.chain);
}

/* Command 7: a subshape in the short, unifont or extended form. */
int subshape(Shape& s, bool run) {
    int number, first;
    double offsetX = 0, offsetY = 0, width = 0, height = 0;
    bool extended = false;
    if (s.font->kind == SHX_KIND_UNIFONT) {
        int low;
        if (!s.in.take(first, false) || !s.in.take(low, false)) return RASTERIZE_OK;
        number = first << 8 | low;
    } else {
        if (!s.in.take(first, false)) return RASTERIZE_OK;
        number = first;
        if (first == 0) {
            int high, low, x, y, w, h;
            if (!s.in.take(high, false) || !s.in.take(low, false) || !s.in.take(x, true) ||
                !s.in.take(y, true) || !s.in.take(w, true) || !s.in.take(h, true))
                return RASTERIZE_OK;
            number = high << 8 | low;
            offsetX = x, offsetY = y, width = w, height = h;
            extended = true;
        }
    }
    if (!run) return RASTERIZE_OK;
    if (s.depth >= kShxMaxSubshapeDepth) return RASTERIZE_FAILED;
    const uint8_t* commands = ShxFindShape(s.font, number, nullptr);
    if (!commands) return RASTERIZE_FAILED;
    ShxPenState pen = *s.pen;
    Shape sub{s.font,     {commands, ShxShapeEnd(s.font, commands)},
              s.origin,   s.matrix,
              &pen,       s.scale,
              s.rotation, s.vertical,
              s.chain,    s.width,
              s.draw,     s.depth + 1,
              s.budget};
    if (extended) {
        // Its own origin and size: a font's above and below of 0 count as 1.
        const GeoPoint at =
            through(s.matrix, offsetX * *s.scale + s.pen->x, offsetY * *s.scale + s.pen->y);
        sub.origin = GeoPoint{s.origin.x + at.x, s.origin.y + at.y};
        const double below = s.font->below ? s.font->below : 1;
        const double above = s.font->above ? s.font->above : 1;
        const CharMatrix size{width / below, 0, 0, height / above};
        CharMatrixMultiply(&size, &s.matrix, &sub.matrix);
        pen = ShxPenState{0, 0, 0, 0};
    }
    if (drawCommands(sub) == RASTERIZE_FAILED) return RASTERIZE_FAILED;
    // Below 256 the pen goes on from the subshape's end; from 256 it keeps its point.
    if (number < 256) *s.pen = pen;
    return RASTERIZE_OK;
}

/* One command (byte code already read); run false consumes its operands only. */
int command(Shape& s, int code, bool run) {
    int a, b, c;
    switch (code) {
    case SHX_PEN_DOWN:
    case SHX_PEN_UP:
        if (run) s.penDown = code == SHX_PEN_DOWN;
        return RASTERIZE_OK;
    case SHX_SCALE_DIV:
    case SHX_SCALE_MUL:
        // A factor of 0 would make the scale infinite or 0 for the rest of the text: ignored.
        // One that takes it past kShxScaleLimit either way fails the shape, as a point past
        // the largest double does: points that large overflow once placed by the matrix.
        if (s.in.take(a, false) && run && a != 0) {
            const double next = code == SHX_SCALE_DIV ? *s.scale / a : *s.scale * a;
            if (next > kShxScaleLimit || next < 1 / kShxScaleLimit) return RASTERIZE_FAILED;
            *s.scale = next;
        }
        return RASTERIZE_OK;
    case SHX_PUSH:
        if (!run) return RASTERIZE_OK;
        if (s.held == 5) {
            ReportMessage(GetPrompt(kPromptShxStackFull));
            return RASTERIZE_FAILED;
        }
        s.stack[s.held++] = GeoPoint{s.pen->x, s.pen->y};
        return RASTERIZE_OK;
    case SHX_POP:
        if (!run) return RASTERIZE_OK;
        if (s.held == 0) {
            ReportMessage(GetPrompt(kPromptShxStackEmpty));
            return RASTERIZE_FAILED;
        }
        --s.held;
        s.pen->x = s.pen->nextX = s.stack[s.held].x;
        s.pen->y = s.pen->nextY = s.stack[s.held].y;
        return RASTERIZE_OK;
    case SHX_SUBSHAPE:
        return subshape(s, run);
    case SHX_MOVE:
        if (!s.in.take(a, true) || !s.in.take(b, true)) return RASTERIZE_OK;
        return displace(s, a, b, run);
    case SHX_MOVES:
        while (s.in.take(a, true) && s.in.take(b, true) && (a || b))
            if (displace(s, a, b, run) == RASTERIZE_FAILED) return RASTERIZE_FAILED;
        return RASTERIZE_OK;
    case SHX_OCTANT_ARC:
        return octantArc(s, run);
    case SHX_FRACTION_ARC:
        return fractionArc(s, run);
    case SHX_BULGE_ARC:
        if (!s.in.take(a, true) || !s.in.take(b, true) || !s.in.take(c, true)) return RASTERIZE_OK;
        return bulgeArc(s, a, b, c, run);
    case SHX_BULGE_ARCS:
        while (s.in.take(a, true) && s.in.take(b, true) && (a || b)) {
            if (!s.in.take(c, true)) break;
            if (bulgeArc(s, a, b, c, run) == RASTERIZE_FAILED) return RASTERIZE_FAILED;
        }
        return RASTERIZE_OK;
    default: { // a vector: length in the high nibble, direction in the low one
        const double length = (code >> 4) * *s.scale;
        const double* direction = kDirections[code & 15];
        return moveTo(s, s.pen->x + length * direction[0], s.pen->y + length * direction[1], run);
    }
    }
}

/* Runs the commands to command 0 or the end of the bytes; ends as command 0 does, or resets
 * the batch on failure, and releases the shape's buffer either way. */
int drawCommands(Shape& s) {
    int result = RASTERIZE_OK;
    bool skip = false;
    int code;
    while (result == RASTERIZE_OK && s.in.take(code, false) && code != SHX_END) {
        if (--*s.budget < 0) {
            result = RASTERIZE_FAILED;
            break;
        }
        if (code == SHX_VERTICAL) {
            skip = true;
            continue;
        }
        result = command(s, code, !skip || s.vertical);
        skip = false;
    }
    if (result == RASTERIZE_OK) result = FlushStrokeBatch(&rasterize().strokeBatch);
    rasterize().strokeBatch.mode = 0;
    rasterize().strokeBatch.count = 0;
    ShxReleaseShape(s.font);
    return result == RASTERIZE_FAILED ? RASTERIZE_FAILED : RASTERIZE_OK;
}

} // namespace

void CharMatrixMultiply(const CharMatrix* self, const CharMatrix* other, CharMatrix* out) {
    const CharMatrix t = *self, o = *other;
    *out = CharMatrix{t.a * o.a + t.b * o.c, t.a * o.b + t.b * o.d, t.c * o.a + t.d * o.c,
                      t.c * o.b + t.d * o.d};
}

int DrawShxSegment(const double segment[4], const CharMatrix* matrix, const GeoPoint* origin,
                   double penWidth, const XformChain* chain) {
    CharMatrix points{segment[0], segment[1], segment[2], segment[3]};
    CharMatrixMultiply(&points, matrix, &points);
    const GeoPoint from{points.a + origin->x, points.b + origin->y};
    const GeoPoint to{points.c + origin->x, points.d + origin->y};
    return RasterizeLine(&from, &to, penWidth, chain, 0);
}

int DrawShxArc(ShxPenState* pen, double startDegrees, double endDegrees, double radius, bool cw,
               const CharMatrix* matrix, const GeoPoint* origin, double rotation,
               const XformChain* chain, double penWidth, int draw) {
    const double a = startDegrees * kDegree, e = endDegrees * kDegree;
    if (!std::isfinite(radius) || !std::isfinite(pen->x) || !std::isfinite(pen->y))
        return RASTERIZE_FAILED;
    const double cx = pen->x - radius * std::cos(a), cy = pen->y - radius * std::sin(a);
    pen->nextX = cx + radius * std::cos(e);
    pen->nextY = cy + radius * std::sin(e);
    int result = RASTERIZE_OK;
    if (draw) {
        const GeoPoint centre = through(*matrix, cx, cy);
        ArcRecord arc{};
        arc.xcenter = centre.x + origin->x;
        arc.ycenter = centre.y + origin->y;
        arc.radius = arc.radius2 = radius;
        arc.stangle = (cw ? e : a) + rotation;
        arc.endangle = (cw ? a : e) + rotation;
        // Out of range keeps the mapped value, as for lines: the engine clips it.
        XformArc(&arc, chain);
        result = startDegrees == endDegrees ? RasterizeCircle(&arc, penWidth)
                                            : RasterizeArc(&arc, penWidth);
    }
    pen->x = pen->nextX;
    pen->y = pen->nextY;
    return result == RASTERIZE_FAILED ? RASTERIZE_FAILED : RASTERIZE_OK;
}

int ShxDrawShape(ShxFont* font, const uint8_t* commands, const GeoPoint* origin,
                 const CharMatrix* matrix, ShxPenState* pen, double* scale, double rotation,
                 int vertical, const XformChain* chain, double penWidth, int draw) {
    const uint8_t* end = ShxShapeEnd(font, commands);
    if (!end) {
        ShxReleaseShape(font);
        return RASTERIZE_FAILED;
    }
    long budget = kShxMaxCommands;
    Shape s{font,     {commands, end}, *origin,  *matrix, pen, scale,  rotation,
            vertical, chain,           penWidth, draw,    0,   &budget};
    return drawCommands(s);
}
