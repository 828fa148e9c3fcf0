/*
 * textcommands.cpp - GTEXT, GCTEXT and GHTEXT, and their installer.
 *
 * Each command refuses a rotated image before it asks anything, since the editor's text is
 * burnt along the drawing's axes.  GTEXT burns a temporary MText typed at a point inside a
 * transaction; GCTEXT and GHTEXT first select the raster to replace, have the text typed or
 * edited, erase the selection and burn the text.  The raster selection ends with the command
 * on every way out once it was made.
 */
#include "rasterize/textcommands.h"

#include "bridge/bridge.h"
#include "bridge/selectionprompts.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "rasterize/gtext.h"
#include "rasterize/promptids.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "rasterize/burncommands.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// The check every text command starts with on its active image: the image is not rotated.
bool imageReady() {
    if (IsmImageIsRotated()) {
        ShowMessageBox(GetPrompt(kPromptTextImageRotated), MB_OK);
        return false;
    }
    return true;
}

// The text height offered when no text gives one: the drawing's TEXTSIZE, a length in its
// units.  A new drawing starts metric (2.5); switched to inches, or a drawing saved with a
// millimetre TEXTSIZE in inches, would offer text inches high.  So a TEXTSIZE above an inch of
// paper in an inch drawing is taken as the millimetres it was set in, and one below half a
// millimetre of paper in a millimetre drawing as inches (the scale is drawing units per inch).
double DefaultTextHeight(const ImageRecord& image) {
    ZcDbDatabase* db = WorkingDatabase();
    double size = db ? db->textsize() : 0;
    const ImageRecord* r = &image;
    if (!(size > 0) || !std::isfinite(size)) return size;
    const double scale = r->scale > 0 && std::isfinite(r->scale) ? r->scale : 1.0;
    if (r->units == 1 && size / scale > 1.0) return size / 25.4;
    if (r->units == 2 && size / scale < 0.5 / 25.4) return size * 25.4;
    return size;
}

// The current document's transaction, aborted unless ended (an exception included).
class TextTransaction final {
  public:
    TextTransaction() : m_manager(zcTransactionManagerPtr()) {
        if (m_manager) m_manager->startTransaction();
    }
    ~TextTransaction() {
        if (m_manager) m_manager->abortTransaction();
    }
    void end() {
        if (m_manager) m_manager->endTransaction();
        m_manager = nullptr;
    }
    TextTransaction(const TextTransaction&) = delete;
    TextTransaction& operator=(const TextTransaction&) = delete;

  private:
    ZcTransactionManager* m_manager;
};

// The ink of the whole current picture, read before a selection cuts the text out of it.
struct InkSnapshot {
    int64_t width = 0, height = 0, stride = 0; // stride: bytes a row
    std::vector<uint8_t> bytes;
    bool ink(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               (bytes[size_t(y * stride + (x >> 3))] & (0x80u >> (x & 7)));
    }
    // The whole pixels of the picture that the box of real coordinates touches; false when
    // it holds none.
    bool clip(double xmin, double xmax, double ymin, double ymax, int64_t* x0, int64_t* x1,
              int64_t* y0, int64_t* y1) const {
        *x0 = std::max<int64_t>(0, int64_t(std::floor(xmin)));
        *x1 = std::min<int64_t>(width - 1, int64_t(std::ceil(xmax)));
        *y0 = std::max<int64_t>(0, int64_t(std::floor(ymin)));
        *y1 = std::min<int64_t>(height - 1, int64_t(std::ceil(ymax)));
        return *x1 >= *x0 && *y1 >= *y0;
    }
};

bool snapshotInk(InkSnapshot* out) {
    aHandleStatus status = {};
    if (reditCall<REDIT_STATUS>(status) != 0 || !(status.width >= 1) || !(status.height >= 1))
        return false;
    out->width = int64_t(status.width);
    out->height = int64_t(status.height);
    out->stride = ((out->width + 31) / 32 + 1) * 4;
    out->bytes.assign(size_t(out->stride * out->height), 0);
    for (int64_t y = 0; y < out->height; y++) {
        aHandleRowBits row = {int32_t(y),
                              reinterpret_cast<uint32_t*>(&out->bytes[size_t(y * out->stride)])};
        if (reditCall<REDIT_READ_ROW_BITS>(row) != 0) return false;
    }
    return true;
}

// The frame of a text on the picture from its box (pixels, corners in the order start-bottom,
// end-bottom, end-top, start-top): u along the text from corner 0, v up the text.
struct TextFrame {
    GeoPoint origin;
    double ux, uy, vx, vy, length;
    bool make(const GeoPoint px[4]) {
        const double ex = px[1].x - px[0].x, ey = px[1].y - px[0].y;
        length = std::hypot(ex, ey);
        if (!(length > 0)) return false;
        origin = px[0];
        ux = ex / length, uy = ey / length;
        // Up the text as seen: rows run down, so a quarter turn the other way on the picture.
        vx = uy, vy = -ux;
        return true;
    }
    double u(double x, double y) const { return (x - origin.x) * ux + (y - origin.y) * uy; }
    double v(double x, double y) const { return (x - origin.x) * vx + (y - origin.y) * vy; }
    GeoPoint at(double u, double v) const {
        return {origin.x + u * ux + v * vx, origin.y + u * uy + v * vy};
    }
};

// The raster text a rectangle selected (corners in drawing units, its first edge along the
// text), measured in the ink read before the selection, in the text's own frame: where its
// first glyph starts on the baseline, and how high it stands above it.  The baseline is the
// line the most ink columns end on, so descenders (a g's tail) do not lower it.  False
// when the rectangle holds no ink.
struct OldText {
    GeoPoint start; // on the baseline, at the left end of the ink (drawing units)
    double height;  // from the baseline to the top of the ink (drawing units)
};

bool measureOldText(const InkSnapshot& ink, const GeoPoint corners[4], OldText* out) {
    GeoPoint px[4];
    for (int i = 0; i < 4; i++)
        px[i] = UcsToPixel(corners[i]);
    TextFrame f;
    if (!f.make(px)) return false;
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (const GeoPoint& p : px) {
        umin = std::min(umin, f.u(p.x, p.y)), umax = std::max(umax, f.u(p.x, p.y));
        vmin = std::min(vmin, f.v(p.x, p.y)), vmax = std::max(vmax, f.v(p.x, p.y));
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    int64_t x0, x1, y0, y1;
    if (!ink.clip(xmin, xmax, ymin, ymax, &x0, &x1, &y0, &y1) || !(umax > umin)) return false;
    // Per one-pixel step along the text: the lowest ink across it.
    const size_t steps = size_t(std::ceil(umax - umin)) + 1;
    std::vector<double> low(steps, INFINITY);
    double left = INFINITY, top = -INFINITY;
    for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++) {
            if (!ink.ink(x, y)) continue;
            const double cx = double(x) + 0.5, cy = double(y) + 0.5;
            const double u = f.u(cx, cy), v = f.v(cx, cy);
            if (u < umin || u > umax || v < vmin || v > vmax) continue;
            const size_t k = std::min(steps - 1, size_t(u - umin));
            low[k] = std::min(low[k], v);
            left = std::min(left, u);
            top = std::max(top, v);
        }
    std::vector<double> bottoms;
    for (double b : low)
        if (std::isfinite(b)) bottoms.push_back(b);
    if (bottoms.empty()) return false;
    // The stroke's thickness: the commonest run of ink down a column (the bars of the glyphs).
    // The ink stands out of the glyphs' outline by half a stroke on either side.
    std::vector<int64_t> runs(size_t(y1 - y0 + 2), 0);
    for (int64_t x = x0; x <= x1; x++) {
        int64_t run = 0;
        for (int64_t y = y0; y <= y1 + 1; y++) {
            if (y <= y1 && ink.ink(x, y)) {
                run++;
            } else if (run > 0) {
                runs[size_t(run)]++;
                run = 0;
            }
        }
    }
    const int64_t stroke = int64_t(std::max_element(runs.begin() + 1, runs.end()) - runs.begin());
    // The commonest bottom, to the pixel: the glyphs stand on the baseline, while the columns
    // of a crossbar or a descender end all over.
    std::sort(bottoms.begin(), bottoms.end());
    double baseline = bottoms[0];
    size_t best = 0;
    for (size_t i = 0, j = 0; i < bottoms.size(); i = j) {
        while (j < bottoms.size() && bottoms[j] - bottoms[i] < 1)
            j++;
        if (j - i > best) best = j - i, baseline = bottoms[i];
    }
    // Pixel centres: the baseline is the lower edge of the commonest bottom pixel, the top the
    // upper edge of the highest, the start the left edge of the first, each moved in by half
    // a stroke to the glyphs' outline.
    const double half = double(stroke) / 2;
    const double base = baseline - 0.5 + half;
    GeoPoint start = f.at(left - 0.5 + half, base);
    PixelToUcs(&start);
    out->start = start;
    out->height = PixelToUcsLength(top + 0.5 - half - base);
    return out->height > 0;
}

// Moves the edited MText so that its first line's baseline starts at the point: the editor's
// box reaches below the baseline by the line's descent (the box's height less the text's, for
// one line), and the bottom left attachment puts the box's corner on the insertion point.
void placeBaselineAt(ZcDbObjectId id, GeoPoint point, double angle) {
    ZcDbMText* mtext = nullptr;
    if (zcdbOpenObject(mtext, id, ZcDb::kForWrite) != Zcad::eOk || !mtext) return;
    const ZcGePoint3d location = mtext->location();
    // The box measured unturned, from the insertion point.
    mtext->setRotation(0);
    ZcDbExtents e;
    const bool measured = mtext->getGeomExtents(e) == Zcad::eOk;
    mtext->setRotation(angle);
    if (measured) {
        const double descent =
            std::max(0.0, (e.maxPoint().y - e.minPoint().y) - mtext->actualHeight());
        const double ox = e.minPoint().x - location.x, oy = e.minPoint().y - location.y + descent;
        const double c = std::cos(angle), s = std::sin(angle);
        mtext->setLocation(
            ZcGePoint3d(point.x - (c * ox - s * oy), point.y - (s * ox + c * oy), location.z));
    }
    mtext->close();
}

// The text's box (pixels, five vertices, the first repeated last) grown to the glyphs that
// cross it: a CAD text's box runs from its baseline to its cap height, while its raster copy
// has descenders below and accents above.  The ink joined to the ink inside the box, within
// half the box's height below it, above it and at its ends, widens the box to hold it whole.
void growBoxToGlyphs(const InkSnapshot& ink, GeoPoint vertices[5]) {
    TextFrame f;
    if (!f.make(vertices)) return;
    const double h = f.v(vertices[3].x, vertices[3].y);
    if (!(h > 0)) return;
    const double reach = h / 2;
    auto inBand = [&](double u, double v) {
        return u >= -reach && u <= f.length + reach && v >= -reach && v <= h + reach;
    };
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (double u : {-reach, f.length + reach})
        for (double v : {-reach, h + reach}) {
            const GeoPoint p = f.at(u, v);
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        }
    int64_t x0, x1, y0, y1;
    if (!ink.clip(xmin, xmax, ymin, ymax, &x0, &x1, &y0, &y1)) return;
    const int64_t w = x1 - x0 + 1;
    std::vector<uint8_t> seen(size_t(w * (y1 - y0 + 1)), 0);
    std::vector<std::pair<int64_t, int64_t>> stack;
    for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++) {
            const double u = f.u(x + 0.5, y + 0.5), v = f.v(x + 0.5, y + 0.5);
            if (u >= 0 && u <= f.length && v >= 0 && v <= h && ink.ink(x, y)) {
                seen[size_t((y - y0) * w + (x - x0))] = 1;
                stack.push_back({x, y});
            }
        }
    double u0 = 0, u1 = f.length, v0 = 0, v1 = h;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const double u = f.u(x + 0.5, y + 0.5), v = f.v(x + 0.5, y + 0.5);
        // The pixel's whole square, with its centre's margin of a pixel.
        u0 = std::min(u0, u - 1), u1 = std::max(u1, u + 1);
        v0 = std::min(v0, v - 1), v1 = std::max(v1, v + 1);
        for (int64_t dy = -1; dy <= 1; dy++)
            for (int64_t dx = -1; dx <= 1; dx++) {
                const int64_t nx = x + dx, ny = y + dy;
                if (nx < x0 || nx > x1 || ny < y0 || ny > y1) continue;
                uint8_t& mark = seen[size_t((ny - y0) * w + (nx - x0))];
                if (mark || !ink.ink(nx, ny) ||
                    !inBand(f.u(nx + 0.5, ny + 0.5), f.v(nx + 0.5, ny + 0.5)))
                    continue;
                mark = 1;
                stack.push_back({nx, ny});
            }
    }
    vertices[0] = f.at(u0, v0);
    vertices[1] = f.at(u1, v0);
    vertices[2] = f.at(u1, v1);
    vertices[3] = f.at(u0, v1);
    vertices[4] = vertices[0];
}

} // namespace

int Cmd_GTEXT(ImageRecord& image) {
    if (!imageReady()) return 0;
    double height = DefaultTextHeight(image), angle = 0;
    GeoPoint point{0, 0};
    if (!GetPointDistanceAngle(&angle, &height, &point)) return 0;
    CGtext text;
    text.SetPlacement(point, angle, height);
    TextTransaction transaction;
    if (!text.CreateAndEditMText()) return 0; // the transaction aborts
    text.Rasterize();
    if (image.hybridMode == 0) text.EraseEntity();
    transaction.end();
    return 1;
}

int Cmd_GCTEXT(ImageRecord& image, RasterizeEntitiesFn rasterize) {
    if (!imageReady()) return 0;
    zcutPrintf(L"\n");
    // The old text is measured in the ink as it was: the selection cuts it out of the picture.
    InkSnapshot ink;
    const bool haveInk = snapshotInk(&ink);
    GeoPoint corners[4] = {};
    if (!SelectRasterAreaByRotatedRect(image, 1, &image.selectionOption,
                                       GetPrompt(kPromptSelectionKeywords), corners, rasterize)) {
        IsmCancelEdit();
        return 0;
    }
    if (!RasterBoundsNotEmpty()) {
        PromptText(GetPrompt(kPromptRectangleSelectsNothing));
        IsmCancelEdit();
        return 0;
    }
    // The new text stands where the old one stood, on its baseline from its first glyph, and
    // as high unless the user gives another height; without ink to measure, at the
    // rectangle's first corner with the drawing's text height.
    double height = DefaultTextHeight(image);
    GeoPoint start = corners[0];
    OldText old = {};
    const bool measured = haveInk && measureOldText(ink, corners, &old);
    if (measured) {
        height = old.height;
        start = old.start;
    }
    ink = InkSnapshot();
    const double angle = SnapAngleTo5Degrees(geoVectorAngle(&corners[0], &corners[1]));
    wchar_t prompt[256];
    swprintf(prompt, sizeof prompt / sizeof prompt[0], GetPrompt(kPromptTextHeightAt), height);
    // The selection is ended on this way out too: it lives only as long as the command.
    if (!GetDistance(prompt, &start, &height)) {
        IsmCancelEdit();
        return 0;
    }
    CGtext text;
    text.SetPlacement(start, angle, height);
    const bool edited = text.CreateAndEditMText();
    if (edited && measured) placeBaselineAt(text.m_mtextId, old.start, angle);
    if (!edited) {
        // An editor that ended with every character removed asks for no text: the old one
        // is erased.  A cancelled editor changes nothing.
        if (text.EditorEmptied()) {
            if (const int r = reditCall<REDIT_ERASE>(); r != 0) {
                ReportRasterEditError(r);
                IsmCancelEdit();
                return 0;
            }
            PromptText(GetPrompt(kPromptTextErased));
            IsmCancelEdit();
            return 1;
        }
        IsmCancelEdit();
        return 0;
    }
    if (const int r = reditCall<REDIT_ERASE>(); r != 0) {
        ReportRasterEditError(r);
        text.EraseEntity();
        IsmCancelEdit();
        return 0;
    }
    try {
        text.Rasterize();
    } catch (...) {
        UndoRasterEdit(); // takes the erase back
    }
    text.EraseEntity();
    IsmCancelEdit();
    return 1;
}

int Cmd_GHTEXT(ImageRecord& image, RasterizeEntitiesFn rasterize) {
    if (!imageReady()) return 0;
    GraphScreen();
    PromptText(L"");
    ZcDbObjectId picked;
    if (!PickTextEntity(GetPrompt(kPromptPickTextEntity), &picked)) return 0;
    CGtext text;
    if (!text.OpenText(picked)) return 0;
    GeoPoint vertices[5];
    GeoPolyline polygon{{0, 0, 0, 0}, 0, 0, vertices};
    BoxToPolygon(&text, &polygon);
    UcsToPixelPolyline(&polygon);
    if (InkSnapshot ink; snapshotInk(&ink)) growBoxToGlyphs(ink, vertices);
    if (!SelectRasterAreaFromPolygon(image, 1, &image.selectionOption,
                                     GetPrompt(kPromptSelectionKeywords), &polygon, rasterize)) {
        IsmCancelEdit();
        return 0;
    }
    const bool edited = text.m_kind == GTEXT_KIND_TEXT    ? text.EditTextThroughMText()
                        : text.m_kind == GTEXT_KIND_MTEXT ? text.EditMText()
                                                          : false;
    if (!edited) {
        // The MText emptied in the editor is gone from the drawing: its raster goes too.
        if (text.EditorEmptied()) {
            if (const int r = reditCall<REDIT_ERASE>(); r != 0)
                ReportRasterEditError(r);
            else
                PromptText(GetPrompt(kPromptTextErased));
            IsmCancelEdit();
            return 1;
        }
        IsmCancelEdit();
        return 0;
    }
    if (const int r = reditCall<REDIT_ERASE>(); r != 0) ReportRasterEditError(r);
    text.Rasterize();
    IsmCancelEdit();
    return 1;
}
