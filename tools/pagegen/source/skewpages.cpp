/*
 * skewpages.cpp - pages whose parts lie at different angles (forms with a typed fill-in,
 * columns, pasted clippings, black blocks, photographs, half-tone areas), scanned clean, by fax
 * or by an office scanner.
 *
 *   pgMakeSkewPage, pgSkewKindName, pgScanName
 *
 * One canvas draws every part: before each part its frame is set to the part's angle about
 * the page centre, so glyphs and rules are drawn turned as pgMakePage draws them.  Blocks are
 * filled polygons of the turned corners; a photograph is error-diffused in its upright frame
 * and each page pixel takes the upright pixel under its centre; a half-tone area is a screen of
 * discs whose size follows the grey.  The scan's degradation flips pixels on ink edges (more
 * by fax) and adds specks, from the seed's own stream.
 */
#include "skewpages.h"

#include "pagegen_internal.h"
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* kSkewKindNames[] = {"form",  "columns", "pasted",
                                          "block", "photo",   "halftone"};
static_assert(sizeof kSkewKindNames / sizeof kSkewKindNames[0] == PG_SKEW_COUNT, "one a kind");
constexpr const char* kScanNames[] = {"clean", "fax", "scanner"};
static_assert(sizeof kScanNames / sizeof kScanNames[0] == PG_SCAN_COUNT, "one a scan");

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTypewriter =
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

/* What the kinds draw with: the canvas, its fonts and streams, and the parts so far. */
struct Maker {
    PgPage pg;
    PgCanvas canvas;
    PgFont serif, sans, mono;
    PgSpec words; /* the built-in vocabulary */
    PgRandom rng{1};
    PgSkewPage* out = nullptr;
    double in(double inches) const { return inches * canvas.dpi; }

    /* Starts a part at the angle: its ink is counted from here to endPart. */
    long long before = 0;
    void beginPart(double angle) {
        canvas.frame = PgFrame(canvas.uColumns, canvas.vRows, canvas.uColumns, canvas.vRows, angle);
        before = countBlack(pg.layers[PG_LAYER_TEXT]) + countBlack(pg.layers[PG_LAYER_LINES]);
    }
    void endPart(const char* what, double u0, double v0, double u1, double v1, double angle,
                 bool printed) {
        PgSkewPart p;
        p.what = what;
        p.box = PgBox{int(u0), int(v0), int(u1), int(v1)};
        p.angle = angle;
        p.printed = printed;
        p.ink =
            countBlack(pg.layers[PG_LAYER_TEXT]) + countBlack(pg.layers[PG_LAYER_LINES]) - before;
        out->parts.push_back(p);
    }

    /* Rows of running text in the upright box, at the size in points, from the serif font. */
    void paragraphs(double u0, double v0, double u1, double v1, double pt, bool heading) {
        canvas.font = serif.get();
        double em = canvas.points(pt), lead = em * 1.35, v = v0 + em;
        if (heading) {
            canvas.text(u0, v + 0.6 * em, "Notice of the works and their schedule", 1.6 * em);
            v += 2.6 * em;
        }
        for (int k = 0; v <= v1; k++, v += lead) {
            double room = (u1 - u0) * (k % 7 == 6 ? rng.between(0.3, 0.8) : 1.0);
            canvas.text(u0, v, pgFillRow(canvas, words, rng, em, room), em);
            if (k % 7 == 6) v += lead * 0.6;
        }
    }
    /* An upright rectangle filled black. */
    void block(double u0, double v0, double u1, double v1) {
        const PgFrame& f = canvas.frame;
        double xs[4] = {f.x(u0, v0), f.x(u1, v0), f.x(u1, v1), f.x(u0, v1)};
        double ys[4] = {f.y(u0, v0), f.y(u1, v0), f.y(u1, v1), f.y(u0, v1)};
        paintPolygon(pg.layers[PG_LAYER_LINES], xs, ys, 4, true);
    }
};

/* A pre-printed form: heading, a table of ruled rows with printed labels, and a typed value in
 * most rows at the typewriter's angle. */
void makeForm(Maker& m, const PgSkewSpec& s) {
    PgCanvas& c = m.canvas;
    const double left = m.in(0.8), right = c.uColumns - m.in(0.8), mid = m.in(2.9);
    const double top = m.in(2.9), pitch = m.in(0.45);
    const int rows = 17;
    m.beginPart(s.angle);
    m.paragraphs(left, m.in(0.7), right, m.in(2.4), 10, true);
    double w = std::max(1.0, c.dpi / 150.0);
    for (int k = 0; k <= rows; k++)
        c.line(left, top + k * pitch, right, top + k * pitch, w);
    for (double u : {left, mid, right})
        c.line(u, top, u, top + rows * pitch, w);
    c.font = m.sans.get();
    double em = c.points(9);
    for (int k = 0; k < rows; k++) {
        std::string label = pgPickWord(m.words, m.rng);
        label[0] = char(label[0] - 'a' + 'A');
        label += " " + pgPickWord(m.words, m.rng);
        if (k % 3 == 1) label += " " + pgPickWord(m.words, m.rng);
        c.text(left + m.in(0.12), top + k * pitch + m.in(0.29), label + ":", em);
    }
    m.endPart("print", left, m.in(0.7), right, top + rows * pitch, s.angle, true);
    m.beginPart(s.other);
    c.font = m.mono.get();
    em = c.points(11);
    for (int k = 0; k < rows; k++) {
        if (k % 6 == 5) continue;
        double room = (right - mid - m.in(0.3)) * (k % 4 == 3 ? 0.5 : 1.0);
        c.text(mid + m.in(0.15), top + k * pitch + m.in(0.3),
               pgFillRow(c, m.words, m.rng, em, room), em);
    }
    m.endPart("fill-in", mid, top, right, top + rows * pitch, s.other, false);
}

/* Three columns of text, each at its own angle. */
void makeColumns(Maker& m, const PgSkewSpec& s) {
    const double angles[3] = {s.angle, s.other, s.third};
    for (int k = 0; k < 3; k++) {
        double u0 = m.in(0.7 + 2.4 * k), u1 = u0 + m.in(2.1);
        m.beginPart(angles[k]);
        m.paragraphs(u0, m.in(0.9), u1, m.in(10.8), 10, false);
        m.endPart("column", u0, m.in(0.9), u1, m.in(10.8), angles[k], true);
    }
}

/* Running text at the page's angle around a clipping pasted on at its own, with the clipping's
 * cut edge. */
void makePasted(Maker& m, const PgSkewSpec& s) {
    PgCanvas& c = m.canvas;
    const double left = m.in(0.8), right = c.uColumns - m.in(0.8);
    m.beginPart(s.angle);
    m.paragraphs(left, m.in(0.8), right, m.in(6.5), 10, true);
    m.paragraphs(left, m.in(9.3), right, m.in(10.9), 10, false);
    m.endPart("page", left, m.in(0.8), right, m.in(10.9), s.angle, true);
    const double u0 = m.in(2.2), u1 = m.in(6.2), v0 = m.in(6.85), v1 = m.in(8.95);
    m.beginPart(s.other);
    double w = std::max(1.0, c.dpi / 200.0);
    c.line(u0, v0, u1, v0, w);
    c.line(u1, v0, u1, v1, w);
    c.line(u1, v1, u0, v1, w);
    c.line(u0, v1, u0, v0, w);
    m.paragraphs(u0 + m.in(0.2), v0 + m.in(0.15), u1 - m.in(0.2), v1 - m.in(0.2), 9, false);
    m.endPart("clipping", u0, v0, u1, v1, s.other, true);
}

/* Text above and below the region, at the page's angle. */
void textAround(Maker& m, const PgSkewSpec& s, double v0, double v1) {
    const double left = m.in(0.8), right = m.canvas.uColumns - m.in(0.8);
    m.beginPart(s.angle);
    m.paragraphs(left, m.in(0.8), right, v0 - m.in(0.35), 10, true);
    m.paragraphs(left, v1 + m.in(0.35), right, m.in(10.9), 10, false);
    m.endPart("text", left, m.in(0.8), right, m.in(10.9), s.angle, true);
}

/* A memo with a large black block (a title bar, a redaction) at its own angle. */
void makeBlock(Maker& m, const PgSkewSpec& s) {
    const double v0 = m.in(5.6), v1 = m.in(6.9);
    textAround(m, s, v0, v1);
    m.beginPart(s.other);
    m.block(m.in(1.0), v0, m.in(7.2), v1);
    m.endPart("block", m.in(1.0), v0, m.in(7.2), v1, s.other, true);
}

/* A photograph's grey (0 white, 1 black) at (a, b) in [0, 1]^2: a dark surround, a sky that
 * lightens downward, a hill and a sun. */
double photoGrey(double a, double b) {
    double edge = std::min(std::min(a, 1 - a), std::min(b, 1 - b));
    if (edge < 0.03) return 0.92;
    double g = 0.15 + 0.35 * b;
    if (b > 0.62 + 0.12 * std::sin(a * 5.0)) g = 0.75 - 0.2 * a;
    if (std::hypot(a - 0.72, b - 0.3) < 0.1) g = 0.05;
    return g;
}

/* A photograph, error-diffused upright and drawn turned (the page pixel takes the upright
 * pixel under its centre). */
void makePhoto(Maker& m, const PgSkewSpec& s) {
    const double u0 = m.in(1.3), u1 = m.in(6.9), v0 = m.in(5.5), v1 = m.in(8.8);
    textAround(m, s, v0, v1);
    m.beginPart(s.other);
    const int w = int(u1 - u0), h = int(v1 - v0);
    std::vector<float> grey(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            grey[size_t(y) * w + x] = float(photoGrey((x + 0.5) / w, (y + 0.5) / h));
    std::vector<uint8_t> dots(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float g = grey[size_t(y) * w + x], e = g - (g >= 0.5f ? 1.0f : 0.0f);
            dots[size_t(y) * w + x] = g >= 0.5f;
            if (x + 1 < w) grey[size_t(y) * w + x + 1] += e * 7 / 16;
            if (y + 1 < h) {
                if (x > 0) grey[size_t(y + 1) * w + x - 1] += e * 3 / 16;
                grey[size_t(y + 1) * w + x] += e * 5 / 16;
                if (x + 1 < w) grey[size_t(y + 1) * w + x + 1] += e / 16;
            }
        }
    const PgFrame& f = m.canvas.frame;
    PackedPage& layer = m.pg.layers[PG_LAYER_LINES];
    double xs[4] = {f.x(u0, v0), f.x(u1, v0), f.x(u1, v1), f.x(u0, v1)};
    double ys[4] = {f.y(u0, v0), f.y(u1, v0), f.y(u1, v1), f.y(u0, v1)};
    int y0 = std::max(0, int(*std::min_element(ys, ys + 4))),
        y1 = std::min(layer.rows - 1, int(*std::max_element(ys, ys + 4)) + 1);
    int x0 = std::max(0, int(*std::min_element(xs, xs + 4))),
        x1 = std::min(layer.columns - 1, int(*std::max_element(xs, xs + 4)) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            /* the page point back to upright: the inverse of the frame's turn */
            double dx = x + 0.5 - f.cx, dy = y + 0.5 - f.cy;
            double u = f.cu + dx * f.c - dy * f.s - u0, v = f.cv + dx * f.s + dy * f.c - v0;
            if (u < 0 || v < 0 || u >= w || v >= h) continue;
            if (dots[size_t(v) * w + size_t(u)]) paintSpan(layer, y, x, x);
        }
    m.endPart("photograph", u0, v0, u1, v1, s.other, true);
}

/* A half-tone area: a square screen of discs, 65 lines an inch, their size following a grey
 * that runs across the area. */
void makeHalftone(Maker& m, const PgSkewSpec& s) {
    const double u0 = m.in(1.3), u1 = m.in(6.9), v0 = m.in(5.5), v1 = m.in(8.8);
    textAround(m, s, v0, v1);
    m.beginPart(s.other);
    const PgFrame& f = m.canvas.frame;
    const double pitch = m.canvas.dpi / 65.0;
    for (double v = v0 + pitch / 2; v < v1; v += pitch)
        for (double u = u0 + pitch / 2; u < u1; u += pitch) {
            double a = (u - u0) / (u1 - u0), b = (v - v0) / (v1 - v0);
            double g = 0.1 + 0.6 * a * (0.6 + 0.4 * std::sin(b * 4));
            double r = pitch * 0.56 * std::sqrt(g);
            if (r >= 0.5) paintRing(m.pg.layers[PG_LAYER_LINES], f.x(u, v), f.y(u, v), r, 2 * r);
        }
    m.endPart("half-tone", u0, v0, u1, v1, s.other, true);
}

/* The scan: every pixel with a 4-neighbour of the other colour flips with the scan's chance,
 * and specks fall on the white. */
void degrade(PackedPage& p, int scan, uint64_t seed, int dpi) {
    if (scan == PG_SCAN_CLEAN) return;
    PgRandom r(seed ^ 0x7363616e00000007ull);
    const double flip = scan == PG_SCAN_FAX ? 0.22 : 0.08;
    const double specks =
        (scan == PG_SCAN_FAX ? 12.0 : 2.0) * p.columns * p.rows / double(dpi) / dpi;
    PackedPage q = p;
    for (int y = 1; y + 1 < p.rows; y++) {
        const uint8_t *a = p.row(y - 1), *m = p.row(y), *b = p.row(y + 1);
        for (int k = 0; k < p.stride; k++) {
            if (!a[k] && !m[k] && !b[k] && (k == 0 || !m[k - 1]) &&
                (k + 1 == p.stride || !m[k + 1]))
                continue;
            if (a[k] == 0xff && m[k] == 0xff && b[k] == 0xff) continue;
            for (int x = std::max(1, 8 * k); x < std::min(p.columns - 1, 8 * k + 8); x++) {
                int v = p.pixel(x, y);
                bool edge = p.pixel(x - 1, y) != v || p.pixel(x + 1, y) != v ||
                            p.pixel(x, y - 1) != v || p.pixel(x, y + 1) != v;
                if (edge && r.unit() < flip) q.row(y)[x >> 3] ^= uint8_t(0x80u >> (x & 7));
            }
        }
    }
    for (long long n = (long long)specks; n > 0; n--) {
        int x = r.range(2, p.columns - 4), y = r.range(2, p.rows - 4);
        if (!p.pixel(x, y) && !p.pixel(x + 1, y + 1)) paintRect(q, x, y, x + r.range(0, 1), y);
    }
    clearPadding(q);
    p = std::move(q);
}

bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

bool makeSkewPage(const PgSkewSpec& s, PgSkewPage* page, std::string* error) {
    Maker m;
    m.out = page;
    std::string why;
    m.serif = pgOpenFont(kSerif, &why);
    if (m.serif) m.sans = pgOpenFont(kSans, &why);
    if (m.sans) m.mono = pgOpenFont(kTypewriter, &why);
    if (!m.mono) {
        if (error) *error = why;
        return false;
    }
    const int columns = int(std::lround(8.27 * s.dpi)), rows = int(std::lround(11.69 * s.dpi));
    for (PackedPage& l : m.pg.layers)
        l = makeWhitePage(columns, rows);
    m.pg.truth.dpi = s.dpi;
    m.pg.truth.columns = columns;
    m.pg.truth.rows = rows;
    m.canvas.page = &m.pg;
    m.canvas.dpi = s.dpi;
    m.canvas.font = m.serif.get();
    m.canvas.uColumns = columns;
    m.canvas.vRows = rows;
    m.rng = pgLayerStream(s.seed, PG_LAYER_TEXT);
    page->dpi = s.dpi;
    switch (s.kind) {
    case PG_SKEW_FORM:
        makeForm(m, s);
        break;
    case PG_SKEW_COLUMNS:
        makeColumns(m, s);
        break;
    case PG_SKEW_PASTED:
        makePasted(m, s);
        break;
    case PG_SKEW_BLOCK:
        makeBlock(m, s);
        break;
    case PG_SKEW_PHOTO:
        makePhoto(m, s);
        break;
    default:
        makeHalftone(m, s);
        break;
    }
    page->image = makeWhitePage(columns, rows);
    for (const PackedPage& l : m.pg.layers)
        for (size_t k = 0; k < page->image.bits.size(); k++)
            page->image.bits[k] |= l.bits[k];
    clearPadding(page->image);
    degrade(page->image, s.scan, s.seed, s.dpi);
    return true;
}

} // namespace

bool pgMakeSkewPage(const PgSkewSpec& spec, PgSkewPage* page, std::string* error) {
    if (!page) return fail(error, "no page to fill");
    *page = PgSkewPage();
    if (spec.kind < 0 || spec.kind >= PG_SKEW_COUNT) return fail(error, "unknown skew page kind");
    if (spec.scan < 0 || spec.scan >= PG_SCAN_COUNT) return fail(error, "unknown scan");
    if (spec.dpi < 100 || spec.dpi > 600) return fail(error, "dpi must lie in 100 to 600");
    for (double a : {spec.angle, spec.other, spec.third})
        if (!std::isfinite(a) || std::fabs(a) > 10)
            return fail(error, "angles must be numbers of degrees in -10 to 10");
    try {
        if (makeSkewPage(spec, page, error)) return true;
    } catch (const std::bad_alloc&) {
        fail(error, "out of memory");
    }
    *page = PgSkewPage();
    return false;
}

const char* pgSkewKindName(int kind) {
    return kind >= 0 && kind < PG_SKEW_COUNT ? kSkewKindNames[kind] : nullptr;
}

const char* pgScanName(int scan) {
    return scan >= 0 && scan < PG_SCAN_COUNT ? kScanNames[scan] : nullptr;
}
