/*
 * canvas.cpp - drawing turned: shapes on the line layer, glyphs on the text layer, each
 * recorded in the truth in page coordinates.
 *
 *   pgOpenFont, pgDecodeUtf8, PgCanvas::line, circle, arrow, text, measure
 *
 * Glyphs are rendered one by one by FreeType, turned by the row's angle with FT_Set_Transform
 * and thresholded by its one-bit rasteriser (FT_RENDER_MODE_MONO), unhinted so the outline
 * keeps its true shape at every angle.  Each glyph's origin is placed on the baseline at the
 * sum of the unhinted advances before it, its sub-pixel part handed to FreeType as the
 * transform's offset, so rounding never accumulates along a row.
 */
#include "pagegen_internal.h"
#include "paint.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>

struct PgFontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    long size64 = 0;                     /* the size now set, in 1/64 pixel */
    std::map<uint32_t, double> advances; /* pixels at that size */
};

void PgFontDeleter::operator()(PgFontFace* f) const {
    if (!f) return;
    if (f->face) FT_Done_Face(f->face);
    if (f->library) FT_Done_FreeType(f->library);
    delete f;
}

PgFont pgOpenFont(const std::string& path, std::string* error) {
    PgFont font(new PgFontFace);
    if (FT_Init_FreeType(&font->library)) {
        *error = "cannot start the font engine";
        return nullptr;
    }
    if (FT_New_Face(font->library, path.c_str(), 0, &font->face) || !FT_IS_SCALABLE(font->face)) {
        *error = "cannot load the font " + path;
        return nullptr;
    }
    return font;
}

std::vector<uint32_t> pgDecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t b = (uint8_t)s[i];
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        uint32_t c = n == 0 ? b : n == 1 ? b & 0x1f : n == 2 ? b & 0x0f : b & 0x07;
        bool ok = n >= 0 && i + n < s.size();
        for (int k = 1; ok && k <= n; k++) {
            uint8_t t = (uint8_t)s[i + k];
            ok = (t >> 6) == 2;
            c = (c << 6) | (t & 0x3f);
        }
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < least[n < 0 ? 0 : n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
            out.push_back(0xfffd);
            i++;
        } else {
            out.push_back(c);
            i += (size_t)n + 1;
        }
    }
    return out;
}

/* Sets the font size; false when the engine refuses it. */
static bool pgFontSize(PgFontFace* f, double em) {
    long size64 = std::max(1L, std::lround(em * 64));
    if (size64 == f->size64) return true;
    if (FT_Set_Char_Size(f->face, 0, size64, 72, 72)) return false;
    f->size64 = size64;
    f->advances.clear();
    return true;
}

/* The unhinted advance of a code point at the size set, in pixels (0 when it cannot load). */
static double pgAdvance(PgFontFace* f, uint32_t code) {
    auto it = f->advances.find(code);
    if (it != f->advances.end()) return it->second;
    FT_Set_Transform(f->face, nullptr, nullptr);
    double a = 0;
    if (!FT_Load_Char(f->face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        a = f->face->glyph->linearHoriAdvance / 65536.0;
    f->advances[code] = a;
    return a;
}

/* Renders one glyph with its origin at (px, py) turned by the angle, ORs it into the layer
 * and grows *box by its ink on the page.  False when nothing of it was painted. */
static bool pgRenderGlyph(PgFontFace* f, PackedPage& layer, uint32_t code, double px, double py,
                          double c, double s, PgBox* box) {
    if (!(std::fabs(px) < 1e8 && std::fabs(py) < 1e8)) return false; /* far off the page */
    FT_Matrix m;
    m.xx = m.yy = (FT_Fixed)std::lround(c * 65536);
    m.xy = (FT_Fixed)std::lround(-s * 65536);
    m.yx = (FT_Fixed)std::lround(s * 65536);
    double ox = std::floor(px), oy = std::floor(py);
    /* FreeType's y runs upward */
    FT_Vector d = {(FT_Pos)std::lround((px - ox) * 64), (FT_Pos)std::lround(-(py - oy) * 64)};
    FT_Set_Transform(f->face, &m, &d);
    if (FT_Load_Char(f->face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
    FT_GlyphSlot g = f->face->glyph;
    if (FT_Render_Glyph(g, FT_RENDER_MODE_MONO) || g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return false;
    const FT_Bitmap& bm = g->bitmap;
    int x0 = (int)ox + g->bitmap_left, y0 = (int)oy - g->bitmap_top;
    bool painted = false;
    for (int i = 0; i < (int)bm.rows; i++) {
        int y = y0 + i;
        if (y < 0 || y >= layer.rows) continue;
        const uint8_t* src = bm.pitch >= 0 ? bm.buffer + (size_t)i * bm.pitch
                                           : bm.buffer + (size_t)(bm.rows - 1 - i) * -bm.pitch;
        int first = -1, last = -1;
        for (int j = std::max(0, -x0); j < (int)bm.width && x0 + j < layer.columns; j++) {
            if (!(src[j >> 3] & (0x80 >> (j & 7)))) continue;
            if (first < 0) first = j;
            last = j;
        }
        if (first < 0) continue;
        paintBits(layer, x0, y, src, (int)bm.width);
        if (!painted || x0 + first < box->x0) box->x0 = x0 + first;
        if (!painted || x0 + last > box->x1) box->x1 = x0 + last;
        if (!painted || y < box->y0) box->y0 = y;
        box->y1 = y;
        painted = true;
    }
    return painted;
}

static void pgGrowBox(PgBox* box, const PgBox& b) {
    if (box->x1 < box->x0) {
        *box = b;
        return;
    }
    box->x0 = std::min(box->x0, b.x0);
    box->y0 = std::min(box->y0, b.y0);
    box->x1 = std::max(box->x1, b.x1);
    box->y1 = std::max(box->y1, b.y1);
}

double PgCanvas::measure(const std::string& utf8, double em) {
    if (!pgFontSize(font, em)) return 0;
    double a = 0;
    for (uint32_t code : pgDecodeUtf8(utf8))
        a += pgAdvance(font, code);
    return a;
}

double PgCanvas::text(double u, double v, const std::string& utf8, double em, int quarters) {
    if (!pgFontSize(font, em)) return 0;
    PgTextLine row;
    row.text = utf8;
    row.emPixels = em;
    row.angle = frame.phi + 90.0 * quarters;
    double c = frame.c, s = frame.s; /* quarter turns exact, the skew as the frame has it */
    for (int q = (quarters % 4 + 4) % 4; q > 0; q--) {
        double t = c;
        c = -s;
        s = t;
    }
    double x = frame.x(u, v), y = frame.y(u, v), pen = 0;
    for (uint32_t code : pgDecodeUtf8(utf8)) {
        PgGlyph g;
        g.code = code;
        if (pgRenderGlyph(font, page->layers[PG_LAYER_TEXT], code, x + pen * c, y - pen * s, c, s,
                          &g.box)) {
            pgGrowBox(&row.box, g.box);
            row.glyphs.push_back(g);
        }
        pen += pgAdvance(font, code);
    }
    row.baseline[0] = x;
    row.baseline[1] = y;
    row.baseline[2] = x + pen * c;
    row.baseline[3] = y - pen * s;
    if (!row.glyphs.empty()) page->truth.lines.push_back(std::move(row));
    return pen;
}

void PgCanvas::line(double u0, double v0, double u1, double v1, double width) {
    PgShape sh;
    sh.kind = PG_SHAPE_LINE;
    double p[4] = {frame.x(u0, v0), frame.y(u0, v0), frame.x(u1, v1), frame.y(u1, v1)};
    std::copy(p, p + 4, sh.p);
    sh.width = width;
    paintBand(page->layers[PG_LAYER_LINES], p[0], p[1], p[2], p[3], width);
    page->truth.shapes.push_back(sh);
}

void PgCanvas::circle(double u, double v, double r, double width) {
    PgShape sh;
    sh.kind = PG_SHAPE_CIRCLE;
    sh.p[0] = frame.x(u, v);
    sh.p[1] = frame.y(u, v);
    sh.p[2] = r;
    sh.width = width;
    paintRing(page->layers[PG_LAYER_LINES], sh.p[0], sh.p[1], r, width);
    page->truth.shapes.push_back(sh);
}

void PgCanvas::arrow(double tipU, double tipV, double dirU, double dirV, double length,
                     double width) {
    double n = std::hypot(dirU, dirV);
    if (!(n > 0)) return;
    dirU /= n, dirV /= n;
    double bu = tipU - dirU * length, bv = tipV - dirV * length, hu = -dirV * width / 2,
           hv = dirU * width / 2;
    PgShape sh;
    sh.kind = PG_SHAPE_ARROW;
    double u[3] = {tipU, bu + hu, bu - hu}, v[3] = {tipV, bv + hv, bv - hv};
    double xs[3], ys[3];
    for (int i = 0; i < 3; i++) {
        xs[i] = sh.p[2 * i] = frame.x(u[i], v[i]);
        ys[i] = sh.p[2 * i + 1] = frame.y(u[i], v[i]);
    }
    paintPolygon(page->layers[PG_LAYER_LINES], xs, ys, 3, true);
    page->truth.shapes.push_back(sh);
}
