/*
 * truetype.cpp - TrueType text burnt through the system's font engine.
 *
 *   DrawTrueTypeText, RenderTrueTypeString, ParseTrueTypeCodes, BitmapRowsToRuns,
 *   GetLayerPixelInfo, TrueTypeDrawingScale
 *
 * The font engine works in a memory device context mapped one logical unit to one pixel.
 * The string is measured (descent, extent), the canvas sized from the extent (a square of
 * twice the larger extent when the text is turned, so that any escapement fits around its
 * centre), the text drawn at the canvas origin, and the canvas placed so that the start of
 * the baseline falls on (px + 1, py).  The canvas rows are read as packed bits, not pixel by
 * pixel; the runs are the same.
 */
#include "rasterize/truetype.h"
#include "rasterize/rasterstate.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr double kCellHeightFactor = 1.625;
// The face's average character width is measured at this many times the cell height, when
// that stays within the font engine's sizes.
constexpr int32_t kProbeScale = 16;
constexpr int32_t kProbeCellLimit = 16384;
constexpr double kTenthsPerRadian = 10 * 57.29577951308232;
constexpr double kTenthSnap = 1e-6;
// A reference pixel beyond this lies outside every picture; keeping it there also keeps the
// canvas arithmetic (sides of at most 2 x 32767) inside int.
constexpr int32_t kPixelReach = 1 << 30;
constexpr wchar_t kDiameterSign = 0x00D8, kDegreeSign = 0x00B0, kPlusMinusSign = 0x00B1;

// A font size in whole pixels, truncated; false when it is not a number or leaves int.
bool fontSize(double v, int32_t* out) {
    if (!std::isfinite(v) || std::fabs(v) >= 2147483647.0) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The objects of one rendering, released in one place whatever step failed: the context
// first, which lets go of what is selected into it.
struct TrueTypeCanvas {
    HDC dc = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    ~TrueTypeCanvas() {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        if (font) DeleteObject(font);
        if (pen) DeleteObject(pen);
    }
};

// A memory context of one logical unit a pixel, with a black pen and no clip region.
bool openContext(TrueTypeCanvas* c) {
    c->dc = CreateCompatibleDC(nullptr);
    if (!c->dc || GetDeviceCaps(c->dc, LOGPIXELSY) < 1) return false;
    SetMapMode(c->dc, MM_ANISOTROPIC);
    SetWindowOrgEx(c->dc, 0, 0, nullptr);
    SetViewportOrgEx(c->dc, 0, 0, nullptr);
    SetWindowExtEx(c->dc, 1, 1, nullptr);
    SetViewportExtEx(c->dc, 1, 1, nullptr);
    c->pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    if (c->pen) SelectObject(c->dc, c->pen);
    SelectClipRgn(c->dc, nullptr);
    return true;
}

// Emits the black runs of one packed row (0 bits black): at byte boundaries whole words and
// bytes of the current colour are stepped over at once, so the scan costs little more than
// the row's edges.
void rowRuns(const uint8_t* row, int32_t columns, int32_t y, int32_t xOffset) {
    int32_t j = 0, start = -1;
    while (j < columns) {
        if ((j & 7) == 0) {
            uint8_t same = start < 0 ? 0xFF : 0x00;
            uint64_t sameWord = start < 0 ? ~uint64_t(0) : 0;
            uint64_t w;
            while (j + 64 <= columns && (std::memcpy(&w, row + (j >> 3), 8), w == sameWord))
                j += 64;
            while (j + 8 <= columns && row[j >> 3] == same)
                j += 8;
            if (j >= columns) break;
        }
        bool black = !(row[j >> 3] & (0x80 >> (j & 7)));
        if (black && start < 0) start = j;
        if (!black && start >= 0) {
            DrawRasterRun(y, xOffset + start, xOffset + j - 1);
            start = -1;
        }
        j++;
    }
    if (start >= 0) DrawRasterRun(y, xOffset + start, xOffset + columns - 1);
}

HFONT makeFont(int32_t cellHeight, int32_t charWidth, int32_t escapement, uint8_t bold,
               uint8_t italic, int underline, int32_t charSet, int32_t pitchAndFamily,
               const wchar_t* typeface) {
    return CreateFontW(cellHeight, charWidth, escapement, 0, bold ? FW_BOLD : FW_NORMAL, italic,
                       underline, 0, static_cast<uint32_t>(charSet), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, static_cast<uint32_t>(pitchAndFamily),
                       typeface);
}

// The font of the text: the face's own proportions at the cell height, stretched by the
// style's width factor.  A fixed average character width of 0.62 of the height suits one
// face only (a face whose average counts every glyph came out at three quarters of its
// width), so the stretch is taken from the face's own average width: measured on the face at
// sixteen times the size, where its rounding to a whole pixel is a sixteenth of one here.
HFONT trueTypeFont(HDC dc, int32_t cellHeight, double widthFactor, int32_t escapement, uint8_t bold,
                   uint8_t italic, int underline, int32_t charSet, int32_t pitchAndFamily,
                   const wchar_t* typeface) {
    double factor = std::fabs(widthFactor);
    if (!std::isfinite(factor) || factor == 0 || std::fabs(factor - 1) < 1e-9)
        return makeFont(cellHeight, 0, escapement, bold, italic, underline, charSet, pitchAndFamily,
                        typeface);
    int32_t probeHeight =
        cellHeight <= kProbeCellLimit / kProbeScale ? cellHeight * kProbeScale : cellHeight;
    double probeRatio = double(probeHeight) / cellHeight;
    HFONT probe = makeFont(probeHeight, 0, 0, bold, italic, 0, charSet, pitchAndFamily, typeface);
    if (!probe) return nullptr;
    HGDIOBJ before = SelectObject(dc, probe);
    TEXTMETRICW tm;
    bool measured = before && GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0;
    if (before) SelectObject(dc, before);
    DeleteObject(probe);
    int32_t charWidth = 0;
    if (!measured || !fontSize(std::round(tm.tmAveCharWidth / probeRatio * factor), &charWidth))
        return nullptr;
    return makeFont(cellHeight, std::max<int32_t>(charWidth, 1), escapement, bold, italic,
                    underline, charSet, pitchAndFamily, typeface);
}

} // namespace

int32_t TrueTypeEscapement(double rotation) {
    if (!std::isfinite(rotation)) return 0;
    // Whole turns change nothing but would overflow the tenths of a degree.
    if (std::fabs(rotation) > 1e6) rotation = std::fmod(rotation, 2 * 3.14159265358979323846);
    double tenths = rotation * kTenthsPerRadian, nearest = std::round(tenths);
    return static_cast<int32_t>(std::fabs(tenths - nearest) < kTenthSnap ? nearest : tenths);
}

double TrueTypeDrawingScale() {
    const ImageRecord& r = *frame().curImage;
    return r.scaleByFactor ? r.scale : IsmGetImageScaleX() * r.configuredScale;
}

int GetLayerPixelInfo(int32_t layer, int32_t* width, int32_t* height, int32_t* resolution) {
    aHandleLayerStatus status = {};
    status.layer = layer;
    reditResult rc = rasterize().engine(reditBind<REDIT_LAYER_STATUS>(status));
    if (rc == REDIT_OK) return 0;
    *width = static_cast<int32_t>(status.imageWidth);
    *height = static_cast<int32_t>(status.imageHeight);
    *resolution =
        (static_cast<int32_t>(status.imageRowDpi) + static_cast<int32_t>(status.imageColumnDpi)) /
        2;
    return rc;
}

void ParseTrueTypeCodes(wchar_t* text, int* underline, int* overline) {
    size_t len = std::wcslen(text);
    size_t i = 0;
    while (i + 2 < len) {
        if (text[i] != L'%' || text[i + 1] != L'%') {
            i++;
            continue;
        }
        wchar_t c = text[i + 2], sign = 0;
        switch (c) {
        case L'%': // the first two go; on at the one that stays
            std::memmove(text + i, text + i + 2, (len - i - 1) * sizeof(wchar_t));
            len -= 2;
            continue;
        case L'c':
        case L'C':
            sign = kDiameterSign;
            break;
        case L'd':
        case L'D':
            sign = kDegreeSign;
            break;
        case L'p':
        case L'P':
            sign = kPlusMinusSign;
            break;
        case L'u':
        case L'U':
        case L'o':
        case L'O':
            *((c == L'u' || c == L'U') ? underline : overline) = 1;
            std::memmove(text + i, text + i + 3, (len - i - 2) * sizeof(wchar_t));
            len -= 3;
            i = 0; // the search starts again from the beginning
            continue;
        default: // drawn as typed
            i += 2;
            continue;
        }
        text[i] = sign;
        std::memmove(text + i + 1, text + i + 3, (len - i - 2) * sizeof(wchar_t));
        len -= 2;
    }
}

int BitmapRowsToRuns(HDC dc, int32_t rows, int32_t columns, int32_t xOffset, int32_t yOffset) {
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP bm;
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) != int(sizeof bm)) return 1;
    if (std::abs(int64_t(xOffset)) >= kPixelReach || std::abs(int64_t(yOffset)) >= kPixelReach)
        return 1; // wholly outside any picture
    rows = std::min(rows, bm.bmHeight);
    columns = std::min(columns, bm.bmWidth);
    if (rows <= 0 || columns <= 0) return 1;
    std::vector<uint8_t> bits(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight));
    GetBitmapBits(bitmap, LONG(bits.size()), bits.data());
    for (int32_t i = 0; i < rows; i++)
        rowRuns(bits.data() + size_t(i) * size_t(bm.bmWidthBytes), columns, yOffset + i, xOffset);
    return 1;
}

int RenderTrueTypeString(int32_t charSet, int32_t px, int32_t py, int32_t resolution, int32_t,
                         int32_t, const wchar_t* text, const wchar_t* typeface, double height,
                         double widthFactor, uint8_t bold, uint8_t italic, int32_t pitchAndFamily,
                         int32_t escapement) {
    if (!text || !typeface) return 0;
    std::vector<wchar_t> s(text, text + std::wcslen(text) + 1);
    int underline = 0, overline = 0;
    ParseTrueTypeCodes(s.data(), &underline, &overline);
    int count = static_cast<int>(std::wcslen(s.data()));
    if (count == 0) return 1;

    double scale = TrueTypeDrawingScale();
    int32_t cellHeight;
    if (!std::isfinite(scale) || scale <= 0 ||
        !fontSize(resolution * height * kCellHeightFactor / scale, &cellHeight))
        return 0;
    // The font engine would make a cell height of 0 its default size: a text under a pixel
    // high would come out as large as a label.  It has no pixel to draw.
    if (cellHeight == 0) return 1;
    if (px <= -kPixelReach || px >= kPixelReach || py <= -kPixelReach || py >= kPixelReach)
        return 1;

    TrueTypeCanvas c;
    if (!openContext(&c)) return 0;
    c.font = trueTypeFont(c.dc, cellHeight, widthFactor, escapement, bold, italic, underline,
                          charSet, pitchAndFamily, typeface);
    if (!c.font || !SelectObject(c.dc, c.font)) return 0;
    TEXTMETRICW tm;
    SIZE extent;
    if (!GetTextMetricsW(c.dc, &tm) || !GetTextExtentPoint32W(c.dc, s.data(), count, &extent))
        return 0;
    int32_t descent = tm.tmDescent, cx = extent.cx, cy = extent.cy;
    if (italic) cx += descent * (charSet == DEFAULT_CHARSET ? 2 : 1);

    int32_t width = cx, heightPx = cy, originX = 0, originY = 0, extentHeight = 0;
    if (escapement != 0) {
        int32_t m = std::max(cx + 2 * descent, cy);
        width = heightPx = 2 * m;
        originX = originY = m;
        extentHeight = cy;
    }
    POINT corner{width, heightPx};
    LPtoDP(c.dc, &corner, 1);
    c.bitmap = CreateCompatibleBitmap(c.dc, corner.x + 2, corner.y + 2);
    if (!c.bitmap || !SelectObject(c.dc, c.bitmap)) return 0;
    RECT canvas{0, 0, width, heightPx};
    FillRect(c.dc, &canvas, GetStockObject(WHITE_BRUSH));
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(255, 255, 255));
    SetTextColor(c.dc, RGB(0, 0, 0));
    if (!TextOutW(c.dc, originX, originY, s.data(), count)) return 0;

    double a = escapement / 10.0 * (3.14159265358979323846 / 180.0);
    double sinA = std::sin(a), cosA = std::cos(a);
    double shift = (extentHeight - descent) * sinA + (cosA >= 0 ? -1 : 1);
    int32_t y0 = py + originY - static_cast<int32_t>(extentHeight * cosA);
    int32_t x = px - originX - static_cast<int32_t>(shift);
    int32_t yTop = y0 - heightPx + static_cast<int32_t>(descent * cosA);
    BitmapRowsToRuns(c.dc, heightPx, width, x, yTop);
    return 1;
}

int DrawTrueTypeText(const TrueTypeTextDesc* desc, int insideBlock, const XformChain* chain) {
    if (!desc || !desc->text || !desc->style) return 0;
    int32_t layerWidth = 0, layerHeight = 0, resolution = 0;
    if (!GetLayerPixelInfo(0, &layerWidth, &layerHeight, &resolution)) return 0;
    // Every justification is laid out from the position: the host keeps it at the left end
    // of the baseline whatever the alignment point says.
    ZcGePoint3d position = desc->text->position();
    GeoPoint p{position.x, position.y};
    double height = desc->text->height();
    double rotation = desc->text->rotation();
    if (insideBlock && chain) {
        height *= chain->sy;
        if (!XformPoint(&p, chain)) return 0;
        XformAngle(&rotation, chain);
    }
    if (!std::isfinite(rotation)) return 0;
    int32_t escapement = TrueTypeEscapement(rotation);
    GeoPoint pixel = UcsToPixel(p);
    if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y)) return 0;
    auto reach = [](double v) {
        return static_cast<int32_t>(std::fmax(-double(kPixelReach), std::fmin(v, kPixelReach)));
    };
    return RenderTrueTypeString(desc->charSet, reach(pixel.x), reach(pixel.y), resolution,
                                layerWidth, layerHeight, desc->text->textStringConst(),
                                desc->typeface, height, desc->style->xScale(), desc->bold,
                                desc->italic, desc->pitchAndFamily, escapement);
}
