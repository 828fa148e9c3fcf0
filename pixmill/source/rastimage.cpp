/*
 * rastimage.cpp - the rast entries that allocate, free, clear, copy and resize pictures and
 * that get or set their size, resolution and content bounds.
 *
 *   rastAllocImage, rastAllocRegisterImage, rastFreeImage, rastClearImage, rastCopyImage,
 *   rastResizeImage, rastGetImageHeight, rastGetImageWidth, rastGetImageRowDPI,
 *   rastGetImageColumnDPI, rastGetImageBounds, rastSetImageDPI.
 *
 * Sizes arrive as doubles and become floor(value + 0.5); a size above 2^31 - 1, below 0 or
 * not a number is refused with RAST_ERR_SIZE before anything is allocated.
 */
#include "tpinternal.h"

#include <cmath>

/* Turns a size given as a double into pixels; 0 with RAST_ERR_SIZE under name when it is out
 * of range (the rows are tested before the columns by the callers). */
static int imageSize(double value, uint32_t* size, const char* name) {
    if (!(value <= 2147483647.0)) return rastRaise(RAST_ERR_SIZE, name); // NaN too
    double rounded = std::floor(value + 0.5);
    if (rounded < 0) return rastRaise(RAST_ERR_SIZE, name);
    *size = static_cast<uint32_t>(rounded);
    return 1;
}

TPicture* rastAllocImage(double rows, double columns) {
    uint32_t r = 0, c = 0;
    if (!imageSize(rows, &r, "rastAllocImage") || !imageSize(columns, &c, "rastAllocImage"))
        return nullptr;
    return AllocTPicture(r, c);
}

TPicture* rastAllocRegisterImage(TPicture* picture) {
    if (!picture) {
        rastRaise(RAST_ERR_IMAGE, "rastAllocRegisterImage");
        return nullptr;
    }
    return AllocRegisterTPicture(picture);
}

int rastFreeImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastFreeImage");
    FreeTPicture(picture);
    return 1;
}

int rastClearImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastClearImage");
    ClearTPicture(picture);
    return 1;
}

TPicture* rastCopyImage(TPicture* picture) {
    if (!picture) {
        rastRaise(RAST_ERR_IMAGE, "rastCopyImage");
        return nullptr;
    }
    return CopyTPicture(picture);
}

/* The resized picture, the given handle being gone; null on failure, the caller then still
 * owning the given picture unchanged. */
TPicture* rastResizeImage(TPicture* picture, double rows, double columns) {
    if (!picture) {
        rastRaise(RAST_ERR_IMAGE, "rastResizeImage");
        return nullptr;
    }
    uint32_t r = 0, c = 0;
    if (!imageSize(rows, &r, "rastResizeImage") || !imageSize(columns, &c, "rastResizeImage"))
        return nullptr;
    TPicture* resized = ResizeTPicture(picture, static_cast<int32_t>(r), static_cast<int32_t>(c));
    return resized == picture ? nullptr : resized;
}

double rastGetImageHeight(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastGetImageHeight");
    return picture->rows;
}

double rastGetImageWidth(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastGetImageWidth");
    return picture->columns;
}

double rastGetImageRowDPI(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastGetImageRowDPI");
    return picture->rowDPI;
}

double rastGetImageColumnDPI(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastGetImageColumnDPI");
    return picture->columnDPI;
}

/* Box of the non-white tiles, its far edges held inside the picture. */
int rastGetImageBounds(TPicture* picture, double* xmin, double* ymin, double* xmax, double* ymax) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastGetImageBounds");
    if (!xmin || !ymin || !xmax || !ymax) return rastRaise(RAST_ERR_NULL, "rastGetImageBounds");
    uint32_t x0, y0, x1, y1;
    GetTPictureContentBounds(picture, &x0, &y0, &x1, &y1);
    if (picture->columns > 0 && x1 > picture->columns - 1) x1 = picture->columns - 1;
    if (picture->rows > 0 && y1 > picture->rows - 1) y1 = picture->rows - 1;
    *xmin = x0;
    *ymin = y0;
    *xmax = x1;
    *ymax = y1;
    return 1;
}

int rastSetImageDPI(TPicture* picture, double rowDPI, double columnDPI) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastSetImageDPI");
    picture->rowDPI = static_cast<float>(rowDPI);
    picture->columnDPI = static_cast<float>(columnDPI);
    return 1;
}
