/*
 * linetype.cpp - complex line types: dashes laid from the host's line type record, with the
 * shapes and text of its elements drawn in the SHX font of their shape style.
 */
#include "rasterize/linetype.h"

#include "frame/utils.h"
#include "geom.h"
#include "heap/privheap.h"
#include "rasterize/dashes.h"
#include "rasterize/primitives.h"
#include "rasterize/shxdraw.h"
#include "rasterize/shxfont.h"
#include "rasterize/shxtext.h"
#include "zcdb.h"
#include "zcdbtables.h"

#include <cmath>
#include <cstring>

namespace {

// Repetitions of a pattern beyond which the line is drawn solid (as the plain dashes do): a
// line type of hostile lengths must not keep the host busy for hours.
constexpr double kMaxRepetitions = 1e7;

// The shape font of a line type and the placement its characters share.
struct LinetypeFont {
    ShxFont* font = nullptr;
    TextPlacement placement{};
    int vertical = 0;
};

// The text style an element's shapes come from, open for read; null when it has none.
ZcDbTextStyleTableRecord* openShapeStyle(const ZcDbLinetypeTableRecord* linetype, int k) {
    const ZcDbObjectId id = linetype->shapeStyleAt(k);
    ZcDbTextStyleTableRecord* style = nullptr;
    if (id.isNull() || zcdbOpenObject(style, id, ZcDb::kForRead) != Zcad::eOk) return nullptr;
    return style;
}

// Opens the font of every element's shape style; the last one wins.  carries is set when any
// element has one.  False when a font cannot be opened (after its message).
bool openLinetypeFont(const ZcDbLinetypeTableRecord* linetype, LinetypeFont* out, bool* carries) {
    *carries = false;
    for (int k = 0; k < linetype->numDashes(); ++k) {
        ZcDbTextStyleTableRecord* style = openShapeStyle(linetype, k);
        if (!style) continue;
        *carries = true;
        char name[1100];
        WideToAnsi(style->fileName(), name, 1024);
        ShxFont* font = ShxOpenFont(name, style->isShapeFile() ? 1 : 0, nullptr);
        if (font) {
            if (out->font && out->font != font) ShxCloseFile(out->font);
            out->font = font;
            TextPlacement& p = out->placement;
            p.oblique = style->obliquingAngle();
            p.widthFactor = style->xScale();
            p.height = style->textSize();
            p.backward = (style->flagBits() & 2) != 0;
            p.upsideDown = (style->flagBits() & 4) != 0;
            out->vertical = style->isVertical();
        }
        style->close();
        if (!font) return false;
    }
    return true;
}

// The shapes of the codes drawn one after the other from `at`, turned by theta, each of its
// shape units `scale` long.  0, or 2 for a missing shape or a failed primitive.
int drawShapes(const LinetypeFont& lf, const int32_t* codes, int32_t count, const GeoPoint& at,
               double theta, double scale, double width) {
    TextPlacement p = lf.placement;
    p.rotation = theta;
    CharMatrix m;
    BuildCharMatrix(&m, &p);
    ShxPenState pen{0, 0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* shape = ShxFindShape(lf.font, codes[i], nullptr);
        if (!shape) return 2;
        double s = scale;
        if (ShxDrawShape(lf.font, shape, &at, &m, &pen, &s, theta, lf.vertical, nullptr, width,
                         1) != 0)
            return 2;
    }
    return 0;
}

// A text element: its own text (group 9) decoded, at its own size (group 46) x s / 10.
int drawTextElement(const ZcDbLinetypeTableRecord* linetype, int k, const LinetypeFont& lf,
                    const GeoPoint& at, double theta, double s, double width) {
    const wchar_t* text = nullptr;
    if (linetype->textAt(k, text) != Zcad::eOk || !text || !*text) return 0;
    char* narrow = WideToAnsiAlloc(text);
    if (!narrow) return 2;
    auto* codes = static_cast<int32_t*>(memAlloc((strlen(narrow) + 1) * sizeof(int32_t)));
    int result = 2;
    if (codes) {
        const int32_t count = DecodeShxText(codes, narrow);
        result = drawShapes(lf, codes, count, at, theta, linetype->shapeScaleAt(k) * s / 10, width);
        memFree(codes);
    }
    memFree(narrow);
    return result;
}

} // namespace

int RasterizeLinetypeSegment(const ZcDbLinetypeTableRecord* linetype, const GeoPoint* start,
                             const GeoPoint* end, double width, double linetypeScale,
                             const XformChain* chain) {
    GeoPoint cur = *start, e = *end;
    XformPoint(&cur, chain);
    XformPoint(&e, chain);
    if (width < 1) width = 1;
    const double s = LinetypeScaleVariable() * linetypeScale;
    const double patternLength = linetype->patternLength() * s;
    const int count = linetype->numDashes();
    LinetypeFont lf;
    bool carries = false;
    int result = 0;
    if (count > 0 && !openLinetypeFont(linetype, &lf, &carries)) result = 2;
    const GeoPoint d{e.x - cur.x, e.y - cur.y};
    const double length = std::hypot(d.x, d.y);
    const double theta = geoVectorAngle(&cur, &e);
    const double reps = patternLength > DASH_MIN_LENGTH ? length / patternLength : 0;
    const int32_t n = count > 0 && reps < kMaxRepetitions ? static_cast<int32_t>(reps) : 0;
    if (result == 0 && n > 0) {
        const double rest = length - n * patternLength;
        if (carries) { // a solid lead-in of half the leftover
            const GeoPoint next{cur.x + d.x * rest / (2 * length),
                                cur.y + d.y * rest / (2 * length)};
            if (RasterizeLine(&cur, &next, width, nullptr, 0) != 0) result = 2;
            cur = next;
        }
        for (int32_t r = 0; r < n && result == 0; ++r) {
            for (int k = 0; k < count && result == 0; ++k) {
                const double dash = linetype->dashLengthAt(k) * s;
                const double t = r == 0 && k == 0 && !carries
                                     ? (std::fabs(dash) + rest) / (2 * length)
                                     : std::fabs(dash) / length;
                const GeoPoint next{cur.x + d.x * t, cur.y + d.y * t};
                if (dash < 0) cur = next;
                ZcDbTextStyleTableRecord* style = openShapeStyle(linetype, k);
                if (!style) {
                    if (dash >= 0 && RasterizeLine(&cur, &next, width, nullptr, 0) != 0) result = 2;
                    cur = next;
                    continue;
                }
                style->close();
                const int32_t number = linetype->shapeNumberAt(k);
                if (number < 2) {
                    result = drawTextElement(linetype, k, lf, cur, theta, s, width);
                } else {
                    result = drawShapes(lf, &number, 1, cur, theta, linetype->shapeScaleAt(k) * s,
                                        width);
                }
            }
        }
    }
    if (lf.font) ShxCloseFile(lf.font);
    if (result != 0) return 2;
    return RasterizeLine(&cur, &e, width, nullptr, 0) == 0 ? 0 : 2;
}
