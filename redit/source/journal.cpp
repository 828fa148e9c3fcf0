/*
 * journal.cpp - the trace journal: WriteEditJournal, EscapeBackslashes, and the writers of the
 * records' field lines that the command table names (commands.h).
 *
 * When the environment variable "ZELTRACE" names a file, every RasterEdit call appends, before
 * its command runs, the statements that fill its handle record followed by the call itself,
 * as C source a test program can replay.  The file is opened, flushed and closed around every
 * entry.  Once the variable is found absent the journal stays off for the process.  Nothing
 * here can change a call's result: a file that cannot be opened only means no entry.
 *
 * Which record a call names, its writer and the form of its entry come from the code's row of
 * the command table; the writers here only print fields.
 *
 * Line shape: four spaces, the accessor expression padded to a column, "= ", the value, ";".
 * Doubles print "%f", angles "%3.22f", callbacks by fixed names.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"

// Prints one edit call as C text: assignments that fill its record, then the call.
// WriteEditJournal decides whether there is an entry and opens the stream; jEntry then picks the
// command's row and runs the writer it names. A writer casts the untyped handle to its own record
// type and passes each field to the small j helpers, which format the value and print a line. The
// helpers print to the shared stream jf, so writers may run only between the open and the close in
// WriteEditJournal. The two flags here outlive an entry: one turns the journal off, the other
// marks that the time stamp is still due.
int32_t journalOff = 0;
// Stays 1 until an entry has opened the file, so a failed open does not use up the stamp. It
// counts per process, not per file: a second process appending to the same file writes its own
// stamp.
int32_t journalFirst = 1;

/* Copies source into the 256-byte buffer with every backslash doubled, truncating what does
 * not fit; returns the position in source after its terminator. */
const char* EscapeBackslashes(const char* source, char* buffer) {
    // o counts the bytes written and stays below the buffer size, so the terminator always has
    // room. Example: the four characters C:\a become five, C:\\a, and the returned pointer is
    // source + 5.
    size_t o = 0;
    const char* p = source;
    for (; *p; p++) {
        size_t need = *p == '\\' ? 2 : 1;
        // A doubled backslash goes in whole or not at all, so a cut text never ends in half an
        // escape. With a 256-byte buffer and o at 254, a plain character still fits (255 < 256)
        // but a backslash does not (256 < 256 is false).
        if (o + need < (size_t)REDIT_NAME_SIZE) {
            buffer[o++] = *p;
            if (need == 2) buffer[o++] = '\\';
        } else {
            // Copying stops at the first character that does not fit, even if a later, shorter one
            // would, so the result is a true prefix of the escaped text.
            break;
        }
    }
    buffer[o] = '\0';
    // The length is taken from source again instead of from p, because p stops early when the text
    // is cut; the returned position is past the terminator in both cases.
    return source + strlen(source) + 1;
}

namespace {

// The stream of the entry being written, null between entries. The helpers below use it without a
// check, so they must not be called outside WriteEditJournal's open and close.
FILE* jf = nullptr;

/* One assignment line: the expression (printf-formatted) and an already formatted value. */
void jAssign(const char* value, const char* exprFormat, ...) {
    // The value comes before the format because the variable arguments must follow the format they
    // belong to. An expression longer than 199 characters is cut, not overrun.
    char expr[200];
    va_list args;
    va_start(args, exprFormat);
    vsnprintf(expr, sizeof expr, exprFormat, args);
    va_end(args);
    // The padding only lines up the equals signs: a 22-character expression such as
    // REDIT_TURN_ANGLE(&rec) gets 22 blanks, and one longer than 44 is printed whole and pushes
    // its equals sign to the right. The value goes in as a string argument, so a percent sign in
    // it is not read as a format.
    fprintf(jf, "    %-44s = %s;\n", expr, value);
}

// The fmt helpers need a buffer of at least 64 bytes and return that same buffer, so they can
// stand directly in an argument list. Six decimals are kept here: 0.1234567 prints as 0.123457.
const char* fmtD(char* b, double v) {
    snprintf(b, 64, "%f", v);
    return b;
}
// Angles get 22 decimals, so far less is lost to rounding than with the six of fmtD: 0.1 prints as
// 0.1000000000000000055511.
const char* fmtA(char* b, double v) {
    snprintf(b, 64, "%3.22f", v);
    return b;
}
const char* fmtI(char* b, int32_t v) {
    snprintf(b, 64, "%d", v);
    return b;
}
// Kept apart from fmtI because the same 32 bits read differently: all bits set prints 4294967295
// here and -1 there.
const char* fmtU(char* b, uint32_t v) {
    snprintf(b, 64, "%u", v);
    return b;
}
// The text of an address is up to the C library, and it has a meaning only inside the process that
// wrote it.
const char* fmtP(char* b, const void* v) {
    snprintf(b, 64, "%p", v);
    return b;
}

/* Field lines of the common record form ACC(&REC). */
void jD(const char* acc, const char* rec, double v) {
    // The buffer may live on the stack because jAssign prints the line before it returns; nothing
    // keeps the pointer.
    char b[64];
    jAssign(fmtD(b, v), "%s(&%s)", acc, rec);
}
void jA(const char* acc, const char* rec, double v) {
    char b[64];
    jAssign(fmtA(b, v), "%s(&%s)", acc, rec);
}
void jI(const char* acc, const char* rec, int32_t v) {
    char b[64];
    jAssign(fmtI(b, v), "%s(&%s)", acc, rec);
}
// For values that are already C text, such as a function name or 0; name is printed as it stands,
// with no quotes or escaping.
void jNamed(const char* acc, const char* rec, const char* name) {
    jAssign(name, "%s(&%s)", acc, rec);
}

// The field is itself an accessor, so two are nested: acc REDIT_CROP_WINDOW and rec R give
// G_EXTENTS_XMIN(&REDIT_CROP_WINDOW(&R)). One buffer serves all four lines because each is printed
// before the next value is formatted.
void jExtents(const char* acc, const char* rec, const GeoExtents& e) {
    char b[64];
    jAssign(fmtD(b, e.xmin), "G_EXTENTS_XMIN(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.ymin), "G_EXTENTS_YMIN(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.xmax), "G_EXTENTS_XMAX(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.ymax), "G_EXTENTS_YMAX(&%s(&%s))", acc, rec);
}

// Nests the accessors in the same way as jExtents, with x before y.
void jPoint(const char* acc, const char* rec, const GeoPoint& p) {
    char b[64];
    jAssign(fmtD(b, p.x), "G_XPOINT(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, p.y), "G_YPOINT(&%s(&%s))", acc, rec);
}

// Writes the points into a separate array named aPoints first, then points the record at it. Two
// vertices give four coordinate lines, followed by the count and the list. pline only selects the
// accessor family, PLINE or PGON.
void jVertices(const char* acc, const char* rec, const GeoPolyline& poly, bool pline) {
    char b[64];
    // A null list or a count of zero or less prints no coordinates. The count line below still
    // shows the record's own number, so the entry tells what the caller passed.
    for (int32_t i = 0; poly.vertlst && i < poly.vertcnt; i++) {
        jAssign(fmtD(b, poly.vertlst[i].x), "G_XPOINT(&aPoints[%d])", i);
        jAssign(fmtD(b, poly.vertlst[i].y), "G_YPOINT(&aPoints[%d])", i);
    }
    const char* kind = pline ? "PLINE" : "PGON";
    jAssign(fmtI(b, poly.vertcnt), "G_%s_VERTCNT(&%s(&%s))", kind, acc, rec);
    jAssign("&aPoints[0]", "G_%s_VERTLST(&%s(&%s))", kind, acc, rec);
}

/* The strcpy line of a name buffer (read no further than the buffer). */
void jName(const char* acc, const char* rec, const char* name) {
    // The copy has one byte more than the field so that a name filling its whole buffer without a
    // terminator still ends. The memcpy reads all REDIT_NAME_SIZE bytes, so name must be a
    // full-size buffer; a shorter string needs jMS.
    char copy[REDIT_NAME_SIZE + 1], escaped[REDIT_NAME_SIZE];
    memcpy(copy, name, REDIT_NAME_SIZE);
    copy[REDIT_NAME_SIZE] = '\0';
    EscapeBackslashes(copy, escaped);
    fprintf(jf, "    strcpy(%s(&%s), \"%s\");\n", acc, rec, escaped);
}

/* A member line of the recognition records: "    REC.MEMBER  = value;". */
void jM(const char* rec, const char* member, const char* value) {
    // Takes the record name as the object itself and joins the member with a dot, without the
    // padded column of jAssign. The value must be finished C text, since nothing is quoted here.
    fprintf(jf, "    %s.%s  = %s;\n", rec, member, value);
}
void jMI(const char* rec, const char* member, int32_t v) {
    char b[64];
    jM(rec, member, fmtI(b, v));
}
void jMD(const char* rec, const char* member, double v) {
    char b[64];
    jM(rec, member, fmtD(b, v));
}
/* A quoted, escaped string member; a null string prints NULL inside the quotes. */
void jMS(const char* rec, const char* member, const char* s) {
    // As in jName, the escaped text is cut to what fits REDIT_NAME_SIZE with its terminator, but s
    // itself must be terminated because it is read up to its end.
    char escaped[REDIT_NAME_SIZE];
    EscapeBackslashes(s ? s : "NULL", escaped);
    fprintf(jf, "    %s.%s  = \"%s\";\n", rec, member, escaped);
}

// A null rec means the caller passed no record, and the call is then written with NULL as its
// second argument.
void jCall(const char* name, const char* rec) {
    if (rec)
        fprintf(jf, "    RasterEdit(%s, &%s);\n", name, rec);
    else
        fprintf(jf, "    RasterEdit(%s, NULL);\n", name);
}

} // namespace

/* ---- the records' lines: one writer per record form, named in the command table ---- */

/* The typed record of a writer. */
template <class T> static const T* as(const void* handle) {
    // The cast is unchecked. It holds only if the command's row pairs the writer with the record
    // type the command is called with, so changing a row's writer means checking its record too.
    return static_cast<const T*>(handle);
}

// The angle goes through jA for its long form while the resolutions use the six decimals of jD.
// The callback is only tested for null: its address would mean nothing in another process, so a
// fixed name or 0 is printed.
void journalLoad(const void* hp, const char* r) {
    const aHandleLoad* h = as<aHandleLoad>(hp);
    jName("REDIT_LOAD_FN", r, h->fileName);
    jA("REDIT_LOAD_ANGLE", r, h->angle);
    jI("REDIT_LOAD_FMT", r, h->format);
    jD("REDIT_LOAD_COLUMN_DPI", r, h->columnDpi);
    jD("REDIT_LOAD_ROW_DPI", r, h->rowDpi);
    jNamed("REDIT_LOAD_CALLBACK", r, h->callback ? "setLoadFunc" : "0");
}

void journalWindow(const void* hp, const char* r) {
    jExtents("REDIT_WINDOW_EXTENTS", r, as<aHandleWindow>(hp)->extents);
}

void journalCrop(const void* hp, const char* r) {
    jExtents("REDIT_CROP_WINDOW", r, as<aHandleCrop>(hp)->window);
}

void journalCrossing(const void* hp, const char* r) {
    jExtents("REDIT_CROSSING_EXTENTS", r, as<aHandleCrossing>(hp)->extents);
}

void journalInside(const void* hp, const char* r) {
    jExtents("REDIT_INSIDE_EXTENTS", r, as<aHandleInside>(hp)->extents);
}

// Follows the form of journalLoad without the resolutions, and with its own callback name.
void journalSave(const void* hp, const char* r) {
    const aHandleSave* h = as<aHandleSave>(hp);
    jName("REDIT_SAVE_FN", r, h->fileName);
    jA("REDIT_SAVE_ANGLE", r, h->angle);
    jI("REDIT_SAVE_FMT", r, h->format);
    jNamed("REDIT_SAVE_CALLBACK", r, h->callback ? "setSaveFunc" : "0");
}

/* Also the outline of REDIT_FONT, which journals its record as a polygon. */
void journalPolygon(const void* hp, const char* r) {
    jVertices("REDIT_POLYGON_POLY", r, as<aHandlePolygon>(hp)->poly, false);
}

// Prints through the polygon accessors, like journalPolygon, and so shares the aPoints array name
// with it.
void journalPCrossing(const void* hp, const char* r) {
    jVertices("REDIT_PCROSSING_POLY", r, as<aHandlePCrossing>(hp)->poly, false);
}

void journalPInside(const void* hp, const char* r) {
    jVertices("REDIT_PINSIDE_POLY", r, as<aHandlePInside>(hp)->poly, false);
}

void journalMove(const void* hp, const char* r) {
    const aHandleMove* h = as<aHandleMove>(hp);
    jPoint("REDIT_MOVE_POINT1", r, h->point1);
    jPoint("REDIT_MOVE_POINT2", r, h->point2);
    jI("REDIT_MOVE_PRESERVE", r, h->preserve);
}

void journalPaste(const void* hp, const char* r) {
    const aHandlePaste* h = as<aHandlePaste>(hp);
    jName("REDIT_PASTE_FN", r, h->fileName);
    jPoint("REDIT_PASTE_INSERT", r, h->insert);
    jI("REDIT_PASTE_FMT", r, h->format);
    jD("REDIT_PASTE_COLUMN_DPI", r, h->columnDpi);
    jD("REDIT_PASTE_ROW_DPI", r, h->rowDpi);
}

// Each coordinate sits two accessors deep, which jD cannot express, so the lines go to jAssign
// directly with f as the inner accessor.
void journalLine(const void* hp, const char* r) {
    const aHandleLine* h = as<aHandleLine>(hp);
    char b[64];
    const char* f = "REDIT_LINE_SOURCE";
    jAssign(fmtD(b, h->source.x1), "G_LINE_X1(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.y1), "G_LINE_Y1(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.x2), "G_LINE_X2(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.y2), "G_LINE_Y2(&%s(&%s))", f, r);
    jI("REDIT_LINE_WIDTH", r, h->width);
}

void journalCopy(const void* hp, const char* r) {
    const aHandleCopy* h = as<aHandleCopy>(hp);
    jPoint("REDIT_COPY_POINT1", r, h->point1);
    jPoint("REDIT_COPY_POINT2", r, h->point2);
}

void journalCut(const void* hp, const char* r) {
    const aHandleCut* h = as<aHandleCut>(hp);
    jName("REDIT_CUT_FN", r, h->fileName);
    jExtents("REDIT_CUT_WINDOW", r, h->window);
    jI("REDIT_CUT_FMT", r, h->format);
}

// Centre and radius are printed as plain doubles, but the two angles use fmtA so that they keep
// their long form, as angles do in the other writers.
void journalArc(const void* hp, const char* r) {
    const aHandleArc* h = as<aHandleArc>(hp);
    char b[64];
    const char* f = "REDIT_ARC_SOURCE";
    jAssign(fmtD(b, h->source.xcenter), "G_ARC_XCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.ycenter), "G_ARC_YCENTER(&%s(&%s))", f, r);
    jAssign(fmtA(b, h->source.stangle), "G_ARC_STANGLE(&%s(&%s))", f, r);
    jAssign(fmtA(b, h->source.endangle), "G_ARC_ENDANGLE(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.radius), "G_ARC_RADIUS(&%s(&%s))", f, r);
    jI("REDIT_ARC_WIDTH", r, h->width);
}

void journalRotate(const void* hp, const char* r) {
    const aHandleRotate* h = as<aHandleRotate>(hp);
    jA("REDIT_ROTATE_ANGLE", r, h->angle);
    jPoint("REDIT_ROTATE_POINT", r, h->point);
    jI("REDIT_ROTATE_PRESERVE", r, h->preserve);
}

void journalCircle(const void* hp, const char* r) {
    const aHandleCircle* h = as<aHandleCircle>(hp);
    char b[64];
    const char* f = "REDIT_CIRCLE_SOURCE";
    jAssign(fmtD(b, h->source.xcenter), "G_CIRC_XCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.ycenter), "G_CIRC_YCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.radius), "G_CIRC_RADIUS(&%s(&%s))", f, r);
    jI("REDIT_CIRCLE_WIDTH", r, h->width);
}

void journalSpeckle(const void* hp, const char* r) {
    const aHandleSpeckle* h = as<aHandleSpeckle>(hp);
    jD("REDIT_SPECKLE_WIDTH", r, h->width);
    jD("REDIT_SPECKLE_HEIGHT", r, h->height);
    jI("REDIT_SPECKLE_MODE", r, h->mode);
}

void journalScale(const void* hp, const char* r) {
    const aHandleScale* h = as<aHandleScale>(hp);
    jD("REDIT_SCALE_SCANLINE", r, h->scanline);
    jD("REDIT_SCALE_PIXEL", r, h->pixel);
    jPoint("REDIT_SCALE_POINT", r, h->point);
    jI("REDIT_SCALE_PRESERVE", r, h->preserve);
}

void journalFlip(const void* hp, const char* r) {
    jI("REDIT_FLIP_TYPE", r, as<aHandleFlip>(hp)->type);
}

void journalCanvas(const void* hp, const char* r) {
    const aHandleCanvas* h = as<aHandleCanvas>(hp);
    jD("REDIT_CANVAS_WIDTH", r, h->width);
    jD("REDIT_CANVAS_HEIGHT", r, h->height);
}

/* The callbacks by fixed names only. */
void journalFunction(const void*, const char* r) {
    // The table pairs each accessor with the name to print. The handle is not read, so the same
    // eight lines come out whatever the record holds.
    static const char* const lines[8][2] = {{"REDIT_FUNCTION_ADDRESS", "zoomFunc"},
                                            {"REDIT_FUNCTION_INIT_ADDRESS", "DispInitFunc"},
                                            {"REDIT_FUNCTION_TERM_ADDRESS", "DispTermFunc"},
                                            {"REDIT_FUNCTION_SLINE_ADDRESS", "SlineFunc"},
                                            {"REDIT_FUNCTION_BITMAP_ADDRESS", "BitmapFunc"},
                                            {"REDIT_FUNCTION_SLINE_BUFFER", "SlineBuff"},
                                            {"REDIT_FUNCTION_BITMAP_BUFFER", "BitmapBuff"},
                                            {"REDIT_FUNCTION_CONTEXT", "&userContext"}};
    for (const auto& l : lines)
        jNamed(l[0], r, l[1]);
}

// The three colour values print as signed integers; the callback is reduced to a fixed name, or to
// 0 when it is null.
void journalColor(const void* hp, const char* r) {
    const aHandleColor* h = as<aHandleColor>(hp);
    jI("REDIT_COLOR_FG", r, h->fg);
    jI("REDIT_COLOR_BG", r, h->bg);
    jI("REDIT_COLOR_HL", r, h->hl);
    jNamed("REDIT_COLOR_FN", r, h->function ? "setColorFunc" : "0");
}

void journalZoom(const void* hp, const char* r) {
    const aHandleZoom* h = as<aHandleZoom>(hp);
    jExtents("REDIT_ZOOM_VIEWPORT", r, h->viewport);
    jI("REDIT_ZOOM_CANVAS_NROWS", r, h->canvasRows);
    jI("REDIT_ZOOM_CANVAS_NCOLS", r, h->canvasCols);
    jI("REDIT_ZOOM_CANVAS_OFFSX", r, h->canvasOffsX);
    jI("REDIT_ZOOM_CANVAS_OFFSY", r, h->canvasOffsY);
}

// The true argument selects the PLINE accessors for the count and the list; the other users of
// jVertices pass false.
void journalPLine(const void* hp, const char* r) {
    const aHandlePLine* h = as<aHandlePLine>(hp);
    jVertices("REDIT_PLINE_SOURCE", r, h->source, true);
    jI("REDIT_PLINE_WIDTH", r, h->width);
}

void journalCreate(const void* hp, const char* r) {
    const aHandleCreate* h = as<aHandleCreate>(hp);
    jD("REDIT_CREATE_WIDTH", r, h->width);
    jD("REDIT_CREATE_HEIGHT", r, h->height);
    jD("REDIT_CREATE_ROW_DPI", r, h->rowDpi);
    jD("REDIT_CREATE_COL_DPI", r, h->colDpi);
}

void journalDeskew(const void* hp, const char* r) {
    const aHandleDeskew* h = as<aHandleDeskew>(hp);
    jA("REDIT_DESKEW_ANGLE", r, h->angle);
    jPoint("REDIT_DESKEW_POINT", r, h->point);
}

void journalSaveSelection(const void* hp, const char* r) {
    const aHandleSaveSelection* h = as<aHandleSaveSelection>(hp);
    jName("REDIT_SAVE_SELECTION_FN", r, h->fileName);
    jI("REDIT_SAVE_SELECTION_FMT", r, h->format);
}

void journalScaleSelection(const void* hp, const char* r) {
    const aHandleSSelection* h = as<aHandleSSelection>(hp);
    jExtents("REDIT_SCALE_SELECTION_WINDOW", r, h->window);
    jD("REDIT_SCALE_SELECTION_COLDPI", r, h->colDpi);
    jD("REDIT_SCALE_SELECTION_ROWDPI", r, h->rowDpi);
    jD("REDIT_SCALE_SELECTION_SCANLINE", r, h->scanline);
    jD("REDIT_SCALE_SELECTION_PIXEL", r, h->pixel);
    jI("REDIT_SCALE_SELECTION_NROWS", r, h->nrows);
    jI("REDIT_SCALE_SELECTION_NCOLS", r, h->ncols);
    jA("REDIT_SCALE_SELECTION_ANGLE", r, h->angle);
    jI("REDIT_SCALE_SELECTION_FIT", r, h->fit);
}

// The function line is a constant: unlike the callback in journalLoad, the field is not tested for
// null.
void journalZoomSelection(const void* hp, const char* r) {
    const aHandleZoomSelection* h = as<aHandleZoomSelection>(hp);
    jD("REDIT_ZOOM_SELECT_ROW_DPI", r, h->rowDpi);
    jD("REDIT_ZOOM_SELECT_COLUMN_DPI", r, h->columnDpi);
    jNamed("REDIT_ZOOM_SELECT_FUNCTION", r, "zoomFunc");
}

void journalDefaults(const void* hp, const char* r) {
    const aHandlereditDefaults* h = as<aHandlereditDefaults>(hp);
    jD("REDIT_DEFAULT_ROW_DPI", r, h->rowDpi);
    jD("REDIT_DEFAULT_COLUMN_DPI", r, h->columnDpi);
}

void journalResetDpi(const void* hp, const char* r) {
    const aHandleResetDPI* h = as<aHandleResetDPI>(hp);
    jD("REDIT_RESETDPI_COLUMN_DPI", r, h->columnDpi);
    jD("REDIT_RESETDPI_ROW_DPI", r, h->rowDpi);
}

void journalCurRastLayer(const void* hp, const char* r) {
    jI("REDIT_CUR_RASTER_LAYER", r, as<aHandleCurRastLayer>(hp)->layer);
}

void journalLayerVisible(const void* hp, const char* r) {
    const aHandleLayerVisible* h = as<aHandleLayerVisible>(hp);
    jI("REDIT_LAYER_VISIBLE_VALUE", r, h->value);
    jI("REDIT_LAYER_VISIBLE_LAYER", r, h->layer);
}

void journalLayerColor(const void* hp, const char* r) {
    const aHandleLayerColor* h = as<aHandleLayerColor>(hp);
    jI("REDIT_LAYER_COLOR_VALUE", r, h->colour);
    jI("REDIT_LAYER_HILITE_VALUE", r, h->hilite);
    jI("REDIT_LAYER_COLOR_LAYER", r, h->layer);
}

void journalLayerInsert(const void* hp, const char* r) {
    const aHandleLayerInsert* h = as<aHandleLayerInsert>(hp);
    jI("REDIT_LAYER_INSERT_LAYER", r, h->layer);
    jD("REDIT_LAYER_INSERT_UNITS", r, h->units);
    jPoint("REDIT_LAYER_INSERT_ORIGIN", r, h->origin);
}

void journalRotateAll(const void* hp, const char* r) {
    const aHandleRotateAll* h = as<aHandleRotateAll>(hp);
    jA("REDIT_ROTATE_ALL_ANGLE", r, h->angle);
    jPoint("REDIT_ROTATE_ALL_POINT", r, h->point);
}

// The function name is printed without looking at the record. The outline comes last, and its
// point lines stand between the scalar fields and the two lines that attach it to the record.
void journalConvert(const void* hp, const char* r) {
    const aHandleConvert* h = as<aHandleConvert>(hp);
    jD("REDIT_CONVERT_ORTHO_TOLERANCE", r, h->orthoTolerance);
    jI("REDIT_CONVERT_ORTHO_USE_WIDTH", r, h->orthoUseWidth);
    jD("REDIT_CONVERT_GRID_TOLERANCE", r, h->gridTolerance);
    jI("REDIT_CONVERT_GRID_USE_WIDTH", r, h->gridUseWidth);
    jI("REDIT_CONVERT_COMPOSED_SEGMENTS", r, h->composedSegments);
    jI("REDIT_CONVERT_PROMOTE_ALIGNMENTS", r, h->promoteAlignments);
    jI("REDIT_CONVERT_ERASE", r, h->erase);
    jNamed("REDIT_CONVERT_FUNCTION", r, "convertCallBack");
    jVertices("REDIT_CONVERT_RECTIFY_INFO", r, h->rectifyInfo, false);
}

void journalResize(const void* hp, const char* r) {
    const aHandleResize* h = as<aHandleResize>(hp);
    jD("REDIT_RESIZE_WIDTH", r, h->width);
    jD("REDIT_RESIZE_HEIGHT", r, h->height);
    jPoint("REDIT_RESIZE_ORIGIN", r, h->origin);
}

void journalTurn(const void* hp, const char* r) {
    jA("REDIT_TURN_ANGLE", r, as<aHandleTurn>(hp)->angle);
}

void journalMirror(const void* hp, const char* r) {
    const aHandleMirror* h = as<aHandleMirror>(hp);
    jA("REDIT_MIRROR_ANGLE", r, h->angle);
    jPoint("REDIT_MIRROR_POINT", r, h->point);
    jI("REDIT_MIRROR_PRESERVE", r, h->preserve);
}

/* POINT, and the point records of CONTOURIOP, WIDTH and SPECKLE_SIZE. */
void journalPoint(const void* hp, const char* r) {
    const aHandlePoint* h = as<aHandlePoint>(hp);
    jPoint("REDIT_POINT_SOURCE", r, h->source);
    jI("REDIT_POINT_WIDTH", r, h->width);
}

// The type is printed unsigned, so a value with its top bit set does not turn negative; jI would
// print it signed, which is why this line calls jAssign.
void journalSnap(const void* hp, const char* r) {
    const aHandleSnap* h = as<aHandleSnap>(hp);
    char b[64];
    jPoint("REDIT_SNAP_SOURCE", r, h->source);
    jI("REDIT_SNAP_MODE", r, h->mode);
    jD("REDIT_SNAP_APERTURE", r, h->aperture);
    jD("REDIT_SNAP_TOLERANCE", r, h->tolerance);
    jAssign(fmtU(b, h->type), "REDIT_SNAP_TYPE(&%s)", r);
}

/* The array records print their accessors over the record itself, not its address. */
void journalRectArray(const void* hp, const char* r) {
    const aHandleRectArray* h = as<aHandleRectArray>(hp);
    char b[64];
    jAssign(fmtI(b, h->ncols), "REDIT_RECT_ARRAY_NCOLS(%s)", r);
    jAssign(fmtI(b, h->nrows), "REDIT_RECT_ARRAY_NROWS(%s)", r);
    jAssign(fmtD(b, h->xtran), "REDIT_RECT_ARRAY_XTRAN(%s)", r);
    jAssign(fmtD(b, h->ytran), "REDIT_RECT_ARRAY_YTRAN(%s)", r);
}

void journalPolarArray(const void* hp, const char* r) {
    const aHandlePolarArray* h = as<aHandlePolarArray>(hp);
    char b[64];
    jAssign(fmtI(b, h->nitems), "REDIT_POLAR_ARRAY_NITEMS(%s)", r);
    jPoint("REDIT_POLAR_ARRAY_BASE_POINT", r, h->basePoint);
    jPoint("REDIT_POLAR_ARRAY_DATA_POINT", r, h->dataPoint);
    jAssign(fmtD(b, h->angle), "REDIT_POLAR_ARRAY_ANGLE(%s)", r);
    jAssign(fmtI(b, h->rotate), "REDIT_POLAR_ARRAY_ROTATE(%s)", r);
}

// The record name is used as a pointer here, with an arrow and no address sign. values and names
// are parallel lists, so their order must match: index 2 pairs X2 with the line's x2.
void journalTextLine(const void* hp, const char* r) {
    const aHandleTextLine* h = as<aHandleTextLine>(hp);
    char b[64];
    const double v[4] = {h->SourceLine.x1, h->SourceLine.y1, h->SourceLine.x2, h->SourceLine.y2};
    const char* names[4] = {"X1", "Y1", "X2", "Y2"};
    for (int i = 0; i < 4; i++)
        jAssign(fmtD(b, v[i]), "G_LINE_%s( &(%s->SourceLine))", names[i], r);
    jAssign(fmtU(b, h->CharSizeMin), "%s->CharSizeMin", r);
    jAssign(fmtU(b, h->CharSizeMax), "%s->CharSizeMax", r);
}

// The four extents go straight to the stream and so lack the padded column, while the two sizes
// below use it. As in journalTextLine, the value and name lists must keep the same order.
void journalTextWindow(const void* hp, const char* r) {
    const aHandleTextWindow* h = as<aHandleTextWindow>(hp);
    char b[64];
    const double v[4] = {h->Window.xmin, h->Window.ymin, h->Window.xmax, h->Window.ymax};
    const char* names[4] = {"XMIN", "YMIN", "XMAX", "YMAX"};
    for (int i = 0; i < 4; i++)
        fprintf(jf, "    G_EXTENTS_%s( &(%s->Window)) = %s;\n", names[i], r, fmtD(b, v[i]));
    jAssign(fmtU(b, h->CharSizeMin), "%s->CharSizeMin", r);
    jAssign(fmtU(b, h->CharSizeMax), "%s->CharSizeMax", r);
}

// The record is printed by member name, not through accessors. Some members, among them delraster
// and the two verify functions, are written as constants and not read from the record.
void journalTextConvert(const void* hp, const char* r) {
    const aHandleTextConvert* h = as<aHandleTextConvert>(hp);
    jMD(r, "char_alignment", h->char_alignment);
    jMD(r, "spacesize", h->spacesize);
    jMD(r, "recogthresh", h->recogthresh);
    jMI(r, "numAmbiguous", h->numAmbiguous);
    jM(r, "ambiguous", "ambiguous");
    // Needs both a list and a positive count. A null entry prints as an empty string, because
    // passing a null pointer to %s is undefined.
    for (int32_t i = 0; h->ambiguous && i < h->numAmbiguous; i++)
        fprintf(jf, "    strcpy (%s.ambiguous[%d], \"%s\");\n", r, i,
                h->ambiguous[i] ? h->ambiguous[i] : "");
    fprintf(jf, "    %s.ambiguous  = &%s.ambiguous[0];\n", r, r);
    jM(r, "callback", h->callback ? "callbackTextString" : "NULL");
    jMI(r, "icrflag", h->icrflag);
    jM(r, "delraster", "0");
    jMI(r, "maxSpaces", h->maxSpaces);
    jMI(r, "minCharSize", h->minCharSize);
    jMI(r, "maxCharSize", h->maxCharSize);
    jM(r, "ptrVerifyFunction", "NULL");
    jMI(r, "wordflag", h->wordflag);
    jMI(r, "wordlowsim", h->wordlowsim);
    jMI(r, "wordhighsim", h->wordhighsim);
    jM(r, "ptrWordVerifyFunction", "NULL");
    jMI(r, "touchflag", h->touchflag);
}

void journalContour(const void* hp, const char* r) {
    const aHandleContour* h = as<aHandleContour>(hp);
    jD("REDIT_CONTOUR_LINE_WIDTH_MAX", r, h->lineWidthMax);
    jD("REDIT_CONTOUR_SMOOTHING", r, h->smoothing);
    jI("REDIT_CONTOUR_COMPOSE_SEGMENTS", r, h->composeSegments);
    jI("REDIT_CONTOUR_LAYER_FILL", r, h->layerFill);
    jI("REDIT_CONTOUR_TEXT_STRING", r, h->textString);
    jD("REDIT_CONTOUR_TEXT_OPTION", r, h->textOption);
    jI("REDIT_CONTOUR_ERASE", r, h->erase);
    jNamed("REDIT_CONTOUR_FUNCTION", r, "contourCallBack");
}

void journalEdge(const void* hp, const char* r) {
    fprintf(jf, " \tREDIT_EDGE_MODE(%s) = %d\n", r, as<aHandleEdge>(hp)->mode);
}

void journalLayerStatus(const void* hp, const char* r) {
    const aHandleLayerStatus* h = as<aHandleLayerStatus>(hp);
    jD("REDIT_LAYER_STATUS_IMAGE_WIDTH", r, h->imageWidth);
    jD("REDIT_LAYER_STATUS_IMAGE_HEIGHT", r, h->imageHeight);
    jD("REDIT_LAYER_STATUS_IMAGE_ROW_DPI", r, h->imageRowDpi);
    jD("REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI", r, h->imageColumnDpi);
    jD("REDIT_LAYER_STATUS_WORLDINSERTX", r, h->worldInsertX);
    jD("REDIT_LAYER_STATUS_WORLDINSERTY", r, h->worldInsertY);
    jD("REDIT_LAYER_STATUS_INCHESPERUSERUNIT", r, h->inchesPerUserUnit);
    jI("REDIT_LAYER_STATUS_LAYERNUM", r, h->layer);
}

void journalLayerZoom(const void* hp, const char* r) {
    const aHandleLayerZoom* h = as<aHandleLayerZoom>(hp);
    jExtents("REDIT_LAYER_ZOOM_VIEWPORT", r, h->viewport);
    jI("REDIT_LAYER_ZOOM_CANVAS_NCOLS", r, h->canvasCols);
    jI("REDIT_LAYER_ZOOM_CANVAS_NROWS", r, h->canvasRows);
    jI("REDIT_LAYER_ZOOM_CANVAS_OFFSX", r, h->canvasOffsX);
    jI("REDIT_LAYER_ZOOM_CANVAS_OFFSY", r, h->canvasOffsY);
    jI("REDIT_LAYER_ZOOM_LAYERNUM", r, h->layer);
}

/* ---- recognition records: member lines, pointers by value ---- */

void journalTextTrain(const void* hp, const char* r) {
    // The two search lists and the verify function are shown as addresses only; the elements
    // behind the lists are not followed, so the counts are what can be read from the entry.
    const aHandleTextTrain* h = as<aHandleTextTrain>(hp);
    char b[64];
    jMI(r, "numOrients", h->numOrients);
    jM(r, "SearchOrientations", fmtP(b, h->SearchOrientations));
    jMI(r, "numChars", h->numChars);
    jM(r, "SearchChars", fmtP(b, h->SearchChars));
    jM(r, "ptrVerifyFunction", fmtP(b, (const void*)h->ptrVerifyFunction));
}

void journalIcrInit(const void* hp, const char* r) {
    const aHandleICRInit* h = as<aHandleICRInit>(hp);
    jMI(r, "numOfOrients", h->numOfOrients);
    // The elements go into an array named orientations, and the member is pointed at it
    // afterwards. A null list or a count of zero or less leaves out the elements but not that last
    // line.
    for (int32_t i = 0; h->orientations && i < h->numOfOrients; i++)
        fprintf(jf, "    orientations[%d] = %d;\n", i, h->orientations[i]);
    jM(r, "orientations", "&orientations[0]");
}

void journalIcrOpen(const void* hp, const char* r) {
    const aHandleICROpen* h = as<aHandleICROpen>(hp);
    // The flag is reduced to a truth value: 1 and 5 both print TRUE.
    jM(r, "loadAnyFile", h->loadAnyFile ? "TRUE" : "FALSE");
    jMS(r, "fileName", h->fileName);
    jMI(r, "fileID", h->fileID);
    jMI(r, "numOfChars", h->numOfChars);
}

void journalIcrTrain(const void* hp, const char* r) {
    const aHandleICRTrain* h = as<aHandleICRTrain>(hp);
    jMI(r, "fileID", h->fileID);
    jM(r, "trainOn", h->trainOn ? "TRUE" : "FALSE");
}

void journalIcrSave(const void* hp, const char* r) {
    const aHandleICRSave* h = as<aHandleICRSave>(hp);
    jMS(r, "fileName", h->fileName);
    jMI(r, "fileID", h->fileID);
    jMI(r, "numOfChars", h->numOfChars);
}

void journalIcrClose(const void* hp, const char* r) {
    jMI(r, "fileID", as<aHandleICRClose>(hp)->fileID);
}

void journalTextWordInit(const void* hp, const char* r) {
    const aHandleTextWordInit* h = as<aHandleTextWordInit>(hp);
    // The count must be written first, because the two calloc lines that follow read it from the
    // record, and the element lines after them need both arrays to exist.
    jMI(r, "dictCount", h->dictCount);
    fprintf(jf, "    \t %s.dictNameList = (char **)calloc(%s.dictCount, sizeof(char *));\n", r, r);
    fprintf(jf, "    \t %s.errorFlagList = (int *)calloc(%s.dictCount, sizeof(int));\n", r, r);
    char escaped[REDIT_NAME_SIZE];
    // The names and the flags are guarded separately, so a record with only one of the two lists
    // still prints that one. A null name becomes an empty string here, not the quoted NULL that
    // jMS would give.
    for (int32_t i = 0; h->dictNameList && i < h->dictCount; i++) {
        EscapeBackslashes(h->dictNameList[i] ? h->dictNameList[i] : "", escaped);
        fprintf(jf, "    %s.dictNameList[%d]  = \"%s\";\n", r, i, escaped);
    }
    for (int32_t i = 0; h->errorFlagList && i < h->dictCount; i++)
        fprintf(jf, "    %s.errorFlagList[%d]  = %d;\n", r, i, h->errorFlagList[i]);
    jMI(r, "trainIndex", h->trainIndex);
    // A null name is handled here and not in jMS, which would print NULL inside quotes and so make
    // it a string of four letters. The return also keeps strlen below from reading a null pointer.
    if (!h->simFileName) {
        jM(r, "simFileName", "NULL");
        return;
    }
    fprintf(jf, "\t  %s.simFileName = malloc(%d);\n", r, (int)strlen(h->simFileName) + 1);
    jMS(r, "simFileName", h->simFileName);
}

void journalTextWordSave(const void* hp, const char* r) {
    jMI(r, "numOfWords", as<aHandleTextWordSave>(hp)->numOfWords);
}

void journalTextTouchInit(const void* hp, const char* r) {
    const aHandleTextTouchInit* h = as<aHandleTextTouchInit>(hp);
    jMS(r, "cfgFileName", h->cfgFileName);
    jMS(r, "refFileName", h->refFileName);
}

/* ---- warp and cleaning: accessors over a cast of the record ---- */

void journalWarp(const void* hp, const char*) {
    // The record name from the command's row is ignored; the lines spell the record as a fixed
    // cast expression.
    const reditWarp* h = as<reditWarp>(hp);
    char b[64];
    jAssign(fmtI(b, h->numberOfPoints), "REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)");
    // Both lists must be present, since each point prints one source and one destination pair;
    // with either missing only the count is written.
    for (int32_t i = 0; h->sourcePoints && h->destPoints && i < h->numberOfPoints; i++) {
        const char* w = "(reditWarp *) &aHandleWarp, cVerts";
        jAssign(fmtD(b, h->sourcePoints[i].x), "G_XPOINT( REDIT_WARP_SOURCE_POINT(%s) )", w);
        jAssign(fmtD(b, h->sourcePoints[i].y), "G_YPOINT( REDIT_WARP_SOURCE_POINT(%s) )", w);
        jAssign(fmtD(b, h->destPoints[i].x), "G_XPOINT( REDIT_WARP_DEST_POINT(%s) )", w);
        jAssign(fmtD(b, h->destPoints[i].y), "G_YPOINT( REDIT_WARP_DEST_POINT(%s) )", w);
    }
}

void journalClean(const void* hp, const char* r) {
    char b[64];
    // The cast is part of the printed text, so the accessor sees the record under the type
    // reditClean whatever type it is declared with; the name after it still comes from the row.
    jAssign(fmtI(b, as<reditClean>(hp)->mode), "REDIT_CLEAN_MODE((reditClean *)&%s)", r);
}

namespace {

/* Writes the lines of one call into the open journal, as the code's row says. */
void jEntry(int32_t command, const void* handle) {
    // The cases are tested from least to most known: no usable row, a call without a record, then
    // the normal form. The first test also protects the later ones, which use row and its name
    // without asking again.
    const reditCommandRow* row = reditRow(command);
    if (!row || !row->name || row->journalForm == JOURNAL_UNKNOWN) {
        fprintf(jf, "    Unknown command = %d;\n", command);
        return;
    }
    // This form has the command as its only argument, so a handle that was passed anyway leaves no
    // trace in the entry.
    if (row->journalForm == JOURNAL_BARE_CALL) {
        fprintf(jf, "    RasterEdit(%s);\n", row->name);
        return;
    }
    // Without a handle there is nothing to read, so the writer is skipped and the call below shows
    // NULL. A row without a writer still gets its call, with the record's name.
    if (handle && row->journal) row->journal(handle, row->record);
    // Such a command leaves its field lines in the journal without a call after them.
    if (row->journalForm == JOURNAL_FIELDS_ONLY) return;
    jCall(row->name, handle ? row->record : nullptr);
}

} // namespace

/* Appends the entry of one call to the file named by "ZELTRACE"; never fails the call. */
void WriteEditJournal(int32_t command, const void* handle) {
    // Tested first so that a process without a journal pays for one getenv and afterwards only for
    // this test. Setting the variable later in the same process therefore has no effect.
    if (journalOff) return;
    const char* path = getenv("ZELTRACE");
    if (!path) {
        journalOff = 1;
        return;
    }
    const reditCommandRow* row = reditRow(command);
    // Decided before the file is opened, so a command marked this way neither creates the file nor
    // uses up the stamp. A missing row passes through, and jEntry records it as an unknown
    // command.
    if (row && row->journalForm == JOURNAL_NONE) return;
    // Append mode keeps what is already in the file, including entries of earlier runs.
    jf = fopen(path, "a+");
    // A failed open does not set journalOff, so the next call tries again and the journal can
    // start once the path becomes usable.
    if (!jf) return;
    if (journalFirst) {
        // The service table may supply its own clock; only when it has none is the system time
        // used.
        time_t now = reditSvc.journalClock ? reditSvc.journalClock() : time(nullptr);
        struct tm local;
        char stamp[64];
        // The stamp is left out if either conversion fails. The text from asctime_r ends in its
        // own newline, so with the one in the format a blank line follows the stamp; it needs 26
        // bytes, which the 64 cover.
        if (localtime_r(&now, &local) && asctime_r(&local, stamp))
            fprintf(jf, "\n// This trace created %s\n", stamp);
        // Cleared even when no stamp could be made, so the attempt happens once per process.
        journalFirst = 0;
    }
    jEntry(command, handle);
    // The entry leaves the process's buffers before the caller goes on to the command, so a
    // command that crashes is still the last one in the journal.
    fflush(jf);
    fclose(jf);
    jf = nullptr;
}
