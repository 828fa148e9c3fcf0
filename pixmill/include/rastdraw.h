/*
 * rastdraw.h - rasterising rectangles, polygons, lines, circles and arcs into a picture, and the
 * drawing entries of the rast interface over them.
 *
 * Coordinates are pixels: x the column from the left, y the row from the top.  Every shape is
 * closed: its outline pixels belong to it.  Colour: the rectangle fill sets pixels for any
 * colour but 0; every other rasteriser sets them for colour 1 and clears them for any other
 * value.
 *
 * The rasterisers refuse (RAST_ERR_UNDO_ACTIVE, picture unchanged) while the picture records
 * undo, and record nothing themselves.  They clip to the picture: a shape wholly outside draws
 * nothing and succeeds.  A tile that cannot be allocated stops the drawing with 0 and
 * RAST_ERR_MEMORY; spans written before stay.  Polygon fills take their edge tables from
 * rastHeap, which must exist during the call.
 *
 * The rast entries take geometry records in pixel units and a graphics context (colour, line
 * width); they test picture (7), record (6) and context (5) in that order, refuse values that
 * are not finite (8) before drawing anything, turn doubles into pixels and choose one-pixel or
 * wide drawing by the context's width.  1 on success, 0 with rastErrorCode set on failure.
 *
 * Pictures with rows but no columns, or columns but no rows, exist; every shape lies outside
 * them, so drawing on them draws nothing and succeeds (the rectangle entries, whose window must
 * lie inside the picture, refuse with 8).
 */
#ifndef ZELRAST_PIXMILL_RASTDRAW_H
#define ZELRAST_PIXMILL_RASTDRAW_H

#include <cstdint>

#include "georecords.h"
#include "rast.h"
#include "tpicture.h"

/* ---- rectangle and polygon fill ---- */

/* Scan state of the integer polygon fill: non-horizontal edges sorted left to right. */
struct PolygonEdge {
    int32_t topX, topRow, bottomX, bottomRow; /* top end first: topRow < bottomRow */
    int32_t quotient;                         /* dx / dy, truncated */
    int32_t remainder;                        /* dx % dy, sign of dx */
    int32_t currentX;
    int32_t error;
};

struct PolygonEdgeTable {
    int32_t vertexCount;
    int32_t edgeCount;
    int32_t minRow, maxRow;
    int32_t cursor; /* edge visited last; -1 before the first visit */
    int32_t currentRow;
    int32_t pendingStart, pendingEnd;
    PolygonEdge* edges;
};

struct dblPolygonEdge {
    double topX, topRow, bottomX, bottomRow;
    double slope; /* dx / dy, or dx itself when dy < 1 */
    double currentX;
};

struct dblPolygonEdgeTable {
    int32_t vertexCount;
    int32_t edgeCount;
    double minRow, maxRow;
    int32_t cursor;
    double currentRow;
    double pendingStart, pendingEnd;
    dblPolygonEdge* edges;
};

int FillRectangleTPicture(TPicture* picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                          int32_t colour);
void WhiteTileRectangle(TPictureTile* tile, int32_t s, int32_t w, int32_t r, int32_t n);
void BlackTileRectangle(TPictureTile* tile, int32_t s, int32_t w, int32_t r, int32_t n);
/* The fill of one rectangle: the code its covered slots get, the code whose slot needs a tile
 * first, that tile's fill, and the routine for the covered part of a tile. */
struct TileRectangleFill {
    TileSlot fillCode;
    TileSlot otherCode;
    int32_t newTileFill;
    void (*tileRoutine)(TPictureTile*, int32_t, int32_t, int32_t, int32_t);
};
int FillTileRectangle(TPicture* picture, const TileRectangleFill* fill, TileSlot* slot, int32_t s,
                      int32_t w, int32_t r, int32_t n);

/* Vertices are (row, column) pairs; the outline closes from the last vertex to the first. */
int FillPolygonTPicture(TPicture* picture, const int32_t (*vertices)[2], int32_t count,
                        int32_t colour);
int dblFillPolygonTPicture(TPicture* picture, const double (*vertices)[2], int32_t count,
                           int32_t colour);

PolygonEdgeTable* BuildPolygonEdgeTable(const int32_t (*vertices)[2], int32_t count);
int NextPolygonSpan(PolygonEdgeTable* table, int32_t* row, int32_t* x0, int32_t* x1);
int NextPolygonEdgeCrossing(PolygonEdgeTable* table, int32_t* x, int32_t* status);
void FreePolygonEdgeTable(PolygonEdgeTable* table);
dblPolygonEdgeTable* dblBuildPolygonEdgeTable(const double (*vertices)[2], int32_t count);
int dblNextPolygonSpan(dblPolygonEdgeTable* table, double* row, double* x0, double* x1);
int dblNextPolygonEdgeCrossing(dblPolygonEdgeTable* table, double* x, int32_t* status);
void dblFreePolygonEdgeTable(dblPolygonEdgeTable* table);

/* ---- thin and wide lines ---- */

/* One piece of a wide line; the piece fills leave it advanced past the piece. */
struct BandShape {
    int32_t leftX, rightX;
    int32_t firstRow, lastRow;
    int32_t leftDx, leftDy, leftQuotient, leftRemainder, leftError;
    int32_t rightDx, rightDy, rightQuotient, rightRemainder, rightError;
};

/* Geometry of a sloped wide line, all rounded to pixels except the band direction. */
struct FatLineGeometry {
    int32_t topX, topRow, bottomX, bottomRow;
    int32_t firstLeftX, firstRightX, firstRow;
    int32_t lastLeftX, lastRightX, lastRow;
    int32_t edgeDx, edgeDy;
};

int DrawThinLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t colour);
int ClipAndDrawThinLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t colour);
int DrawFatLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t width, int32_t colour);
void FatLineCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t dx,
                    int32_t dy, FatLineGeometry* out);
int FillRhombusTPicture(TPicture* picture, BandShape* shape, int32_t colour);
int ClipAndFillRhombusTPicture(TPicture* picture, BandShape* shape, int32_t colour);
int FillParallelogramTPicture(TPicture* picture, BandShape* shape, int32_t colour);
int ClipAndFillParallelogramTPicture(TPicture* picture, BandShape* shape, int32_t colour);

/* ---- circles and arcs ---- */

int DrawFilledCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t colour);
int DrawThinCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t colour);
int DrawCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t w,
                       int32_t colour);
/* Angles in radians, counter-clockwise on the page, each in [0, 2*pi]. */
int DrawArcTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t w, double start,
                    double end, int32_t colour);
int ArcThreePoints(const GeoArc* arc, int32_t* startX, int32_t* startY, int32_t* middleX,
                   int32_t* middleY, int32_t* endX, int32_t* endY);
int CircleFromThreePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                          int32_t* centreX, int32_t* centreY, int32_t* radius);
void ArcBoundingBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy,
                    int32_t* xmin, int32_t* ymin, int32_t* xmax, int32_t* ymax, int32_t radius);

/* ---- drawing entries of the rast interface ---- */

int rastPoint(TPicture* picture, const GeoPoint* point, const RastGC* gc);
int rastLine(TPicture* picture, const GeoLine* line, const RastGC* gc);
int rastDrawPline(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc);
int rastDrawPolygon(TPicture* picture, GeoPolyline* polyline, const RastGC* gc);
int rastDrawMline(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc);
int rastDrawArc(TPicture* picture, const GeoArc* arc, const RastGC* gc);
int rastDrawCircle(TPicture* picture, const GeoCircle* circle, const RastGC* gc);
int rastDrawFilledCircle(TPicture* picture, const GeoCircle* circle, const RastGC* gc);
int rastDrawRectangle(TPicture* picture, const GeoExtents* extents, const RastGC* gc);
int rastDrawFilledRectangle(TPicture* picture, const GeoExtents* extents, const RastGC* gc);
int rastDrawFilledPolygon(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc);
int rastDrawFilledPolygonDbl(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc);
int rastDrawEllipse(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc);
int rastDrawFilledEllipse(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc);
int rastDrawEllipticalArc(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc);
int DrawRoundEnds(TPicture* picture, int32_t x, int32_t y, const RastGC* gc);

#endif
