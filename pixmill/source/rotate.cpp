/*
 * rotate.cpp - rotation by any angle and shear.
 *
 * ShearFromTopTPicture, ShearFromBottomTPicture, ShearRotateTPicture, ShearRotateBackTPicture,
 * RotateTPicture, RotateTPicturePoint, ShearRotatePoint, ShearRotateBackPoint, rastRotateImage,
 * rastRotateImageData, rastMirrorImageData, rastRotateImageDataAbout, rastMirrorImageDataAbout,
 * rastShearImage.
 *
 * A rotation by t is a quarter, half or three-quarter turn of the slot grid (mirror.cpp) and
 * a residual of at most pi/4, done by three shears: along rows by tan(t/2), transpose, along
 * the former columns by sin t, transpose back, along rows by tan(t/2) again.  A shear moves
 * each row as packed words by a bit offset and a word offset into a new picture, reading and
 * writing every row once; white words are never written, so white stays in uniform slots.
 * The k-th row of a shear by f <= 1 moves by floor(k f + 0.5), computed in closed form, so
 * the point maps below give exactly where every pixel lands; a factor above 1 moves each row
 * by one pixel more than the one before.
 */
#include <cmath>

#include "tpxform.h"
#include "xfpriv.h"

static constexpr double kPi4 = 0.7853981633974483;
static constexpr double kPi2 = 1.5707963267948966;
static constexpr double k3Pi4 = 2.356194490192345;
static constexpr double kPi = 3.141592653589793;
static constexpr double k5Pi4 = 3.9269908169872414;
static constexpr double k3Pi2 = 4.71238898038469;
static constexpr double k7Pi4 = 5.497787143782138;
static constexpr double k2Pi = 6.283185307179586;

/* Pixels the k-th processed row of a shear by f moves right. */
static inline int64_t shShift(uint32_t k, double f) {
    return f <= 1.0 ? (int64_t)((double)k * f + 0.5) : (int64_t)k;
}

/* The largest shift a shear by f of `rows` rows provides for: trunc((rows - 1) f + 0.5). */
static inline int64_t shReach(uint32_t rows, double f) {
    return rows ? (int64_t)((double)(rows - 1) * f + 0.5) : 0;
}

/* Writes a word (pixel order) of a row of a fresh picture, making the tile when needed. */
static inline int shPut(TPicture* dst, TileSlot* slot, uint32_t r, uint32_t pixels) {
    if (SlotIsWhite(*slot)) {
        TPictureTile* t = AllocTPictureTile(dst, 0);
        if (!t) return 0;
        *slot = TileToSlot(t);
    }
    SlotTile(*slot)->words[r] = xfPix(pixels);
    return 1;
}

/* Copies source row `row` into row `to` of dst moved right by sh pixels (sh may be negative);
 * words that fall outside dst's tile columns are dropped, the source's margin columns are read
 * as white. */
static int shRow(TPicture* dst, const TPicture* src, uint32_t row, uint32_t to, int64_t sh) {
    const TileSlot* in = src->rowTable[row / 32];
    TileSlot* out = dst->rowTable[to / 32];
    int64_t wo = sh >= 0 ? sh / 32 : -((31 - sh) / 32), limit = dst->tileColumns;
    uint32_t r = to % 32, from = row % 32, b = (uint32_t)(sh - 32 * wo), carry = 0;
    uint32_t lastMask = src->columns % 32 ? xfPix(xfRun(0, (int)(src->columns % 32))) : ~0u;
    for (uint32_t c = 0; c < src->tileColumns; c++) {
        TileSlot v = in[c];
        uint32_t p = SlotIsWhite(v) ? 0 : SlotIsBlack(v) ? ~0u : xfPix(SlotTile(v)->words[from]);
        if (c == src->tileColumns - 1) p &= lastMask;
        uint32_t word = (p >> b) | carry;
        carry = b ? p << (32 - b) : 0;
        int64_t k = c + wo;
        if (word && k >= 0 && k < limit && !shPut(dst, &out[k], r, word)) return 0;
    }
    int64_t k = src->tileColumns + wo;
    if (carry && k >= 0 && k < limit && !shPut(dst, &out[k], r, carry)) return 0;
    return 1;
}

/* A new picture, 32 columns wider than the largest shift needs, holding the source with its
 * k-th row from the top (fromBottom: from the bottom) moved right by the shift of k.  With
 * keep 0 the source is freed once the new picture is complete; a failure leaves it alone. */
static TPicture* shShear(TPicture* src, double f, int32_t keep, int fromBottom) {
    const char* name = fromBottom ? "ShearFromBottomTPicture" : "ShearFromTopTPicture";
    uint32_t rows = src->rows;
    double reach = rows ? (double)(rows - 1) * f + 0.5 : 0.0;
    if (!(f >= 0 && (double)src->columns + reach + 32 <= (double)TPICTURE_MAX_SIDE))
        return rastRaise(RAST_ERR_SIZE, name), nullptr;
    int64_t width = (int64_t)src->columns + shReach(rows, f) + 32;
    TPicture* dst = AllocTPicture(rows, (uint32_t)width);
    if (!dst) return nullptr;
    dst->columnDPI = src->columnDPI;
    dst->rowDPI = src->rowDPI;
    for (uint32_t y = 0; y < rows; y++) {
        if (!shRow(dst, src, y, y, shShift(fromBottom ? rows - 1 - y : y, f))) {
            FreeTPicture(dst);
            return nullptr;
        }
    }
    if (!keep) FreeTPicture(src);
    return dst;
}

TPicture* ShearFromTopTPicture(TPicture* picture, double factor, int32_t keep) {
    return shShear(picture, factor, keep, 0);
}

TPicture* ShearFromBottomTPicture(TPicture* picture, double factor, int32_t keep) {
    return shShear(picture, factor, keep, 1);
}

/* No pixel of an R x C picture moves under the three shears by T and S. */
static bool shStill(uint32_t rows, uint32_t columns, double t, double s) {
    double r1 = rows ? rows - 1.0 : 0.0, c1 = columns ? columns - 1.0 : 0.0;
    return r1 * t + 0.5 < 1.0 && c1 * s + 0.5 < 1.0;
}

/* Where the last shear of a rotation puts its rows: its pixel (x, y) goes to (x + dx, y + dy)
 * of a picture of rows x columns, so that the rotation's caller needs no translation and no
 * crop afterwards; what falls outside is dropped. */
struct ShPlace {
    int32_t dx, dy;
    uint32_t rows, columns;
};

/* The shear of shShear written straight into a new picture of the placement's size; the
 * source is left alone. */
static TPicture* shShearPlaced(TPicture* src, double f, int fromBottom, const ShPlace* place) {
    TPicture* dst = AllocTPicture(place->rows, place->columns);
    if (!dst) return nullptr;
    dst->columnDPI = src->columnDPI;
    dst->rowDPI = src->rowDPI;
    uint32_t rows = src->rows;
    for (uint32_t y = 0; y < rows; y++) {
        int64_t to = (int64_t)y + place->dy;
        if (to < 0 || to >= (int64_t)place->rows) continue;
        int64_t sh = shShift(fromBottom ? rows - 1 - y : y, f) + place->dx;
        if (!shRow(dst, src, y, (uint32_t)to, sh)) return FreeTPicture(dst), nullptr;
    }
    if (place->columns % 32) { /* what fell beyond the last column stays out of the margin */
        uint32_t keep = xfRun(0, (int)(place->columns % 32));
        for (uint32_t r = 0; r < dst->tileRows; r++) {
            TileSlot v = dst->rowTable[r][dst->tileColumns - 1];
            if (SlotIsTile(v))
                for (int i = 0; i < 32; i++)
                    SlotTile(v)->words[i] &= keep;
        }
    }
    return dst;
}

/* The three shears with their transpositions; back selects rotation by -t.  Keep 0 consumes
 * the picture on every path (it is the result itself when nothing moves); keep set leaves it
 * untouched.  *moved tells whether the shears ran (the result, if any, is then a new picture:
 * a freed picture's address may come back for it, so callers never compare).  With a
 * placement the last shear writes into the placed picture. */
static TPicture* shThree(TPicture* picture, double t, int32_t keep, int back, int* moved,
                         const ShPlace* place = nullptr) {
    double T = tan(t / 2.0), S = sin(t);
    *moved = !shStill(picture->rows, picture->columns, T, S);
    if (!*moved) return picture;
    TPicture* a = shShear(picture, T, keep, !back);
    if (!a) {
        if (!keep) FreeTPicture(picture);
        return nullptr;
    }
    if (!MirrorDiagonalTPicture(a)) return FreeTPicture(a), nullptr;
    TPicture* b = shShear(a, S, 0, back);
    if (!b) return FreeTPicture(a), nullptr;
    if (!MirrorDiagonalTPicture(b)) return FreeTPicture(b), nullptr;
    if (place) {
        TPicture* d = shShearPlaced(b, T, !back, place);
        FreeTPicture(b);
        return d;
    }
    TPicture* d = shShear(b, T, 0, !back);
    if (!d) FreeTPicture(b);
    return d;
}

TPicture* ShearRotateTPicture(TPicture* picture, double angle, int32_t keep) {
    int moved;
    return shThree(picture, angle, keep, 0, &moved);
}

TPicture* ShearRotateBackTPicture(TPicture* picture, double angle, int32_t keep) {
    int moved;
    return shThree(picture, angle, keep, 1, &moved);
}

/* The rotation of RotateTPicture; with a placement, a result made by the shears is already
 * placed (*placed 1), a result of a quarter turn alone or of nothing is not (*placed 0). */
static TPicture* rotWork(TPicture* picture, double angle, int32_t keep, int32_t* freed,
                         const ShPlace* place, int* placed) {
    *freed = 0;
    *placed = 0;
    if (!(angle >= -k2Pi && angle <= k2Pi))
        return rastRaise(RAST_ERR_RANGE, "RotateTPicture"), nullptr;
    if (angle < 0) angle += k2Pi;
    if (!keep && TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "RotateTPicture"), nullptr;
    TPicture* work = picture;
    double residual = angle;
    bool back = angle > kPi4;
    int32_t shearKeep = keep;
    if (angle >= k7Pi4) {
        residual = k2Pi - angle;
    } else if (angle > kPi4) {
        if (keep && !(work = CopyTPicture(picture))) return nullptr;
        int (*turn)(TPicture*) = angle <= k3Pi4   ? Rotate90TPicture
                                 : angle <= k5Pi4 ? Rotate180TPicture
                                                  : Rotate270TPicture;
        double base = angle <= k3Pi4 ? kPi2 : angle <= k5Pi4 ? kPi : k3Pi2;
        if (!turn(work)) {
            if (keep) FreeTPicture(work);
            return nullptr;
        }
        back = angle <= base;
        residual = back ? base - angle : angle - base;
        shearKeep = 0; /* the turned work picture is the shears' to consume */
    }
    int moved;
    TPicture* r = shThree(work, residual, shearKeep, back, &moved, place);
    *placed = r && moved && place;
    *freed = !keep && moved;
    return r;
}

/* Rotates by angle (radians, clockwise with row 0 at the top, [-2pi, 2pi]; a negative angle
 * gets 2pi added).  Keep 0: the result replaces the picture (it is the picture itself when a
 * quarter turn alone or nothing was needed); an undo refusal or a failed quarter turn leaves
 * it the caller's, any other failure has freed it; *inputFreed says which. */
TPicture* RotateTPicture(TPicture* picture, double angle, int32_t keep, int32_t* inputFreed) {
    int32_t freedDummy;
    int placed;
    return rotWork(picture, angle, keep, inputFreed ? inputFreed : &freedDummy, nullptr, &placed);
}

/* Shifts of points outside the picture (a centre of rotation beyond the content) continue
 * the shears' floor(k f + 0.5) below k = 0 as well; inside the picture this is truncation. */
static inline int32_t shTrunc(double v) {
    return (int32_t)floor(v);
}

void ShearRotatePoint(int32_t* x, int32_t* y, int32_t rows, int32_t columns, double angle) {
    double T = tan(angle / 2.0), S = sin(angle);
    if ((rows - 1) * T + 0.5 < 1.0 && (columns - 1) * S + 0.5 < 1.0) return;
    *x += shTrunc((rows - *y - 1) * T + 0.5);
    int64_t c1 = columns + shReach((uint32_t)rows, T) + 32;
    *y += shTrunc(*x * S + 0.5);
    int64_t r4 = rows + shReach((uint32_t)c1, S) + 32;
    *x += shTrunc((double)(r4 - *y - 1) * T + 0.5);
}

void ShearRotateBackPoint(int32_t* x, int32_t* y, int32_t rows, int32_t columns, double angle) {
    double T = tan(angle / 2.0), S = sin(angle);
    if ((rows - 1) * T + 0.5 < 1.0 && (columns - 1) * S + 0.5 < 1.0) return;
    *x += shTrunc(*y * T + 0.5);
    int64_t c1 = columns + shReach((uint32_t)rows, T) + 32;
    *y += shTrunc((double)(c1 - *x - 1) * S + 0.5);
    *x += shTrunc(*y * T + 0.5);
}

/* Where pixel (x, y) lands under RotateTPicture with the same angle; the picture is only
 * read for its size. */
void RotateTPicturePoint(const TPicture* picture, int32_t* x, int32_t* y, double angle) {
    int32_t R = (int32_t)picture->rows, C = (int32_t)picture->columns;
    if (angle < 0) angle += k2Pi;
    if (angle <= kPi4) return ShearRotatePoint(x, y, R, C, angle);
    if (angle >= k7Pi4) return ShearRotateBackPoint(x, y, R, C, k2Pi - angle);
    int32_t H = ((R - 1) / 32) * 32 + 32, W = ((C - 1) / 32) * 32 + 32;
    int32_t u = *x, v = *y, rows, columns;
    double base;
    if (angle <= k3Pi4) {
        *x = H - 1 - v, *y = u, rows = C, columns = H, base = kPi2;
    } else if (angle <= k5Pi4) {
        *x = W - 1 - u, *y = H - 1 - v, rows = H, columns = W, base = kPi;
    } else {
        *x = v, *y = W - 1 - u, rows = W, columns = R, base = k3Pi2;
    }
    if (angle <= base)
        ShearRotateBackPoint(x, y, rows, columns, base - angle);
    else
        ShearRotatePoint(x, y, rows, columns, angle - base);
}

/* The angle brought into [0, 2pi]; fmod keeps huge angles from looping for ever. */
static double shNormal(double a) {
    if (a < -k2Pi || a > k2Pi) a = fmod(a, k2Pi);
    if (a < 0) a += k2Pi;
    return a;
}

/* A value that truncates into a pixel coordinate without overflow. */
static bool shCoordinate(double v) {
    return v > -2147483648.0 && v < 2147483648.0;
}

/* Rotates the picture (counter-clockwise on the page for a positive angle) into a new picture
 * that just holds its four rotated corners; *origin (when given) receives where the source's
 * pixel (0, 0) lies in it.  Keep 0: the picture is consumed by every call that gets past the
 * null test, except that an undo refusal or a failed quarter turn leaves it the caller's
 * (*inputFreed 0); keep set never touches it. */
TPicture* rastRotateImage(TPicture* picture, double angle, double* origin, int32_t keep,
                          int32_t* inputFreed) {
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastRotateImage"), nullptr;
    if (!std::isfinite(angle)) return rastRaise(RAST_ERR_RANGE, "rastRotateImage"), nullptr;
    double a = shNormal(-angle);
    int32_t R = (int32_t)picture->rows, C = (int32_t)picture->columns;
    int32_t cx[4] = {0, C - 1, C - 1, 0}, cy[4] = {0, 0, R - 1, R - 1};
    int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
    for (int i = 0; i < 4; i++) {
        RotateTPicturePoint(picture, &cx[i], &cy[i], a);
        xmin = cx[i] < xmin ? cx[i] : xmin, xmax = cx[i] > xmax ? cx[i] : xmax;
        ymin = cy[i] < ymin ? cy[i] : ymin, ymax = cy[i] > ymax ? cy[i] : ymax;
    }
    /* The last shear writes straight into the corner box; a quarter turn alone (or nothing)
     * is moved and cut to it afterwards. */
    ShPlace place{-xmin, -ymin, (uint32_t)(ymax - ymin + 1), (uint32_t)(xmax - xmin + 1)};
    int placed;
    TPicture* q = rotWork(picture, a, keep, freed, &place, &placed);
    if (!q) return nullptr;
    if (!keep) *freed = 1; /* from here the caller's picture is q or gone */
    if (!placed) {
        /* Not sheared: q is the picture itself or its turned copy, never a freed address. */
        TPicture* r = q;
        if (keep && r == picture && !(r = CopyTPicture(picture))) return nullptr;
        if (!TranslateTPicture(r, -xmin, -ymin)) return FreeTPicture(r), nullptr;
        q = ResizeTPicture(r, ymax - ymin + 1, xmax - xmin + 1);
        if (q == r) return FreeTPicture(r), nullptr;
    }
    if (origin) {
        origin[0] = cx[0] - xmin;
        origin[1] = cy[0] - ymin;
    }
    return q;
}

/* The content turn of rastRotateImageData and rastMirrorImageData: the picture cut to its
 * content, optionally mirrored about its middle row, rotated by a (clockwise), placed so that
 * (cx, cy) stays where it was, and cut back to R x C with the input's DPIs.  Copy 0: the
 * caller's picture stays its own when the copy or the crop fails or is refused (*freed 0),
 * and is consumed by every later path. */
static TPicture* shContentTurn(TPicture* picture, const GeoPoint* point, double a, int32_t copy,
                               int mirror, int32_t* freed, const char* name, int32_t tx = 0,
                               int32_t ty = 0) {
    int32_t cx = (int32_t)point->x, cy = (int32_t)point->y;
    int32_t R = (int32_t)picture->rows, C = (int32_t)picture->columns;
    float rowDPI = picture->rowDPI, columnDPI = picture->columnDPI;
    TPicture* p = rastCopyImageIf(copy, picture);
    if (!p) return rastRaise(RAST_ERR_ROLLBACK, name), nullptr;
    int32_t ox, oy;
    TPicture* q = CropTPictureToContent(p, &ox, &oy);
    if (q == p) {
        if (copy) FreeTPicture(p);
        return rastRaise(RAST_ERR_ROLLBACK, name), nullptr;
    }
    if (!copy) *freed = 1;
    int32_t x = cx - ox, y = cy - oy;
    if (mirror) {
        MirrorHorizontalTPicture(q); /* whole tile rows and no undo list: cannot fail */
        y = (int32_t)q->rows - 1 - y;
    }
    RotateTPicturePoint(q, &x, &y, a);
    int32_t gone = 0;
    TPicture* r = RotateTPicture(q, a, 0, &gone);
    if (!r) {
        if (!gone) FreeTPicture(q);
        return nullptr;
    }
    int32_t dx = cx - x + tx, dy = cy - y + ty;
    if (dx > 0 || dy > 0) {
        TPicture* g = ResizeTPicture(r, (int32_t)r->rows + (dy > 0 ? dy : 0),
                                     (int32_t)r->columns + (dx > 0 ? dx : 0));
        if (g == r) return FreeTPicture(r), nullptr;
        r = g;
    }
    if (!TranslateTPicture(r, dx, dy)) return FreeTPicture(r), nullptr;
    TPicture* s = ResizeTPicture(r, R, C);
    if (s == r) return FreeTPicture(r), nullptr;
    s->rowDPI = rowDPI;
    s->columnDPI = columnDPI;
    return s;
}

/* Turns the content about pixel (trunc(x), trunc(y)) of the centre, counter-clockwise on the
 * page for a positive angle, inside the picture's size. */
TPicture* rastRotateImageData(TPicture* picture, const GeoPoint* centre, double angle, int32_t copy,
                              int32_t* inputFreed) {
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastRotateImageData"), nullptr;
    if (!centre) return rastRaise(RAST_ERR_NULL, "rastRotateImageData"), nullptr;
    if (!std::isfinite(angle) || !shCoordinate(centre->x) || !shCoordinate(centre->y))
        return rastRaise(RAST_ERR_RANGE, "rastRotateImageData"), nullptr;
    return shContentTurn(picture, centre, shNormal(-angle), copy, 0, freed, "rastRotateImageData");
}

/* Reflects the content about the line through the point at the given angle (counter-clockwise
 * from +x as seen with row 0 at the top), inside the picture's size. */
TPicture* rastMirrorImageData(TPicture* picture, const GeoPoint* point, double angle, int32_t copy,
                              int32_t* inputFreed) {
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastMirrorImageData"), nullptr;
    if (!point) return rastRaise(RAST_ERR_NULL, "rastMirrorImageData"), nullptr;
    if (!std::isfinite(angle) || !shCoordinate(point->x) || !shCoordinate(point->y))
        return rastRaise(RAST_ERR_RANGE, "rastMirrorImageData"), nullptr;
    return shContentTurn(picture, point, shNormal(-2.0 * angle), copy, 1, freed,
                         "rastMirrorImageData");
}

/* The turn or mirror about a place on the picture rather than about a pixel: pixel (i, j)
 * covers [i, i + 1) x [j, j + 1), so its centre is (i + 0.5, j + 0.5).  The content is turned
 * about the pixel C that holds the point and then moved by the whole pixels nearest to
 * d - M d, d the point less C's centre and M the linear map (rows downwards): for a quarter
 * turn or an axis mirror about a pixel corner, edge or centre that move is whole and the
 * result exact.  The move is made before the result is cut to the picture, so nothing that
 * lands on the picture is lost at its edge. */
static TPicture* shTurnAbout(TPicture* picture, const GeoPoint* point, double angle, int mirror,
                             int32_t copy, int32_t* freed, const char* name) {
    if (!std::isfinite(angle) || !shCoordinate(point->x) || !shCoordinate(point->y))
        return rastRaise(RAST_ERR_RANGE, name), nullptr;
    const double fx = std::floor(point->x), fy = std::floor(point->y);
    const double ex = point->x - fx - 0.5, ey = point->y - fy - 0.5;
    double mx, my;
    if (mirror) {
        /* the line's direction as seen, rows downwards: (cos, -sin) */
        const double ux = std::cos(angle), uy = -std::sin(angle), dot = ex * ux + ey * uy;
        mx = 2 * dot * ux - ex, my = 2 * dot * uy - ey;
    } else {
        /* counter-clockwise as seen: (x, y) to (x cos + y sin, -x sin + y cos) */
        const double c = std::cos(angle), s = std::sin(angle);
        mx = ex * c + ey * s, my = -ex * s + ey * c;
    }
    const GeoPoint pixel = {fx, fy};
    const int32_t tx = (int32_t)std::lround(ex - mx), ty = (int32_t)std::lround(ey - my);
    const double a = mirror ? shNormal(-2.0 * angle) : shNormal(-angle);
    return shContentTurn(picture, &pixel, a, copy, mirror, freed, name, tx, ty);
}

TPicture* rastRotateImageDataAbout(TPicture* picture, const GeoPoint* point, double angle,
                                   int32_t copy, int32_t* inputFreed) {
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastRotateImageDataAbout"), nullptr;
    if (!point) return rastRaise(RAST_ERR_NULL, "rastRotateImageDataAbout"), nullptr;
    return shTurnAbout(picture, point, angle, 0, copy, freed, "rastRotateImageDataAbout");
}

TPicture* rastMirrorImageDataAbout(TPicture* picture, const GeoPoint* point, double angle,
                                   int32_t copy, int32_t* inputFreed) {
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastMirrorImageDataAbout"), nullptr;
    if (!point) return rastRaise(RAST_ERR_NULL, "rastMirrorImageDataAbout"), nullptr;
    return shTurnAbout(picture, point, angle, 1, copy, freed, "rastMirrorImageDataAbout");
}

/* Whether a shear by f of a rows x columns picture makes a picture that can be made at all
 * (the limits of AllocTPicture); computed in doubles, as f may be huge. */
static bool shShearFits(double rows, double columns, double f) {
    const double width = columns + (rows ? (rows - 1) * f + 0.5 : 0.0) + 32;
    return width <= (double)TPICTURE_MAX_SIDE &&
           std::ceil(rows / 32) * std::ceil(std::trunc(width) / 32) < (double)TPICTURE_MAX_TILES;
}

/* Shears first along rows (x' = x + h Y, Y counted up from the bottom row) and then along
 * columns (Y' = Y + v x'), each shear adding its white margin.  Refusals change nothing and
 * leave the picture the caller's: factors that are not finite (8), keep 0 on a picture that
 * records undo (3), a result too large to be made (9).  Past them, keep 0 consumes the picture
 * on every path, failures (no memory) included; keep set never touches it and always answers a
 * picture of its own, also when nothing moves. */
TPicture* rastShearImage(TPicture* picture, double horizontal, double vertical, int32_t keep) {
    static const char* name = "rastShearImage";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name), nullptr;
    if (!std::isfinite(horizontal) || !std::isfinite(vertical))
        return rastRaise(RAST_ERR_RANGE, name), nullptr;
    if (shStill(picture->rows, picture->columns, fabs(horizontal), fabs(vertical)))
        return keep ? CopyTPicture(picture) : picture;
    /* The transposition works in place and refuses a recording picture; a keep-0 shear would
     * drop its undo history with it. */
    if (!keep && TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, name), nullptr;
    const double rows = picture->rows, h = fabs(horizontal), v = fabs(vertical);
    if ((h != 0 && !shShearFits(rows, picture->columns, h)) ||
        (v != 0 && !shShearFits(h != 0 ? picture->columns + shReach(picture->rows, h) + 32.0
                                       : (double)picture->columns,
                                rows, v)))
        return rastRaise(RAST_ERR_SIZE, name), nullptr;
    TPicture* a;
    if (horizontal > 0)
        a = ShearFromBottomTPicture(picture, horizontal, keep);
    else if (horizontal < 0)
        a = ShearFromTopTPicture(picture, -horizontal, keep);
    else
        a = keep ? CopyTPicture(picture) : picture;
    if (!a) {
        if (!keep) FreeTPicture(picture);
        return nullptr;
    }
    if (vertical == 0) return a;
    if (!MirrorDiagonalTPicture(a)) return FreeTPicture(a), nullptr;
    TPicture* b = vertical > 0 ? ShearFromBottomTPicture(a, vertical, 0)
                               : ShearFromTopTPicture(a, -vertical, 0);
    if (!b) return FreeTPicture(a), nullptr;
    if (!MirrorDiagonalTPicture(b)) return FreeTPicture(b), nullptr;
    return b;
}
