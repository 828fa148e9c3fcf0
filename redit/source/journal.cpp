/*
 * journal.cpp - the trace journal: WriteEditJournal, EscapeBackslashes.
 *
 * When the environment variable "ZELTRACE" names a file, every RasterEdit call appends, before
 * its command runs, the statements that fill its handle record followed by the call itself,
 * as C source a test program can replay.  The file is opened, flushed and closed around every
 * entry.  Once the variable is found absent the journal stays off for the process.  Nothing
 * here can change a call's result: a file that cannot be opened only means no entry.
 *
 * Line shape: four spaces, the accessor expression padded to a column, "= ", the value, ";".
 * Doubles print "%f", angles "%3.22f", callbacks by fixed names.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reditstate.h"

int32_t journalOff = 0;
int32_t journalFirst = 1;
reditClockFunc reditJournalClock = nullptr;

/* Copies source into the 256-byte buffer with every backslash doubled, truncating what does
 * not fit; returns the position in source after its terminator. */
const char* EscapeBackslashes(const char* source, char* buffer) {
    size_t o = 0;
    const char* p = source;
    for (; *p; p++) {
        size_t need = *p == '\\' ? 2 : 1;
        if (o + need < (size_t)REDIT_NAME_SIZE) {
            buffer[o++] = *p;
            if (need == 2) buffer[o++] = '\\';
        } else {
            break;
        }
    }
    buffer[o] = '\0';
    return source + strlen(source) + 1;
}

namespace {

FILE* jf = nullptr;

/* One assignment line: the expression (printf-formatted) and an already formatted value. */
void jAssign(const char* value, const char* exprFormat, ...) {
    char expr[200];
    va_list args;
    va_start(args, exprFormat);
    vsnprintf(expr, sizeof expr, exprFormat, args);
    va_end(args);
    fprintf(jf, "    %-44s = %s;\n", expr, value);
}

const char* fmtD(char* b, double v) {
    snprintf(b, 64, "%f", v);
    return b;
}
const char* fmtA(char* b, double v) {
    snprintf(b, 64, "%3.22f", v);
    return b;
}
const char* fmtI(char* b, int32_t v) {
    snprintf(b, 64, "%d", v);
    return b;
}
const char* fmtU(char* b, uint32_t v) {
    snprintf(b, 64, "%u", v);
    return b;
}
const char* fmtP(char* b, const void* v) {
    snprintf(b, 64, "%p", v);
    return b;
}

/* Field lines of the common record form ACC(&REC). */
void jD(const char* acc, const char* rec, double v) {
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
void jNamed(const char* acc, const char* rec, const char* name) {
    jAssign(name, "%s(&%s)", acc, rec);
}

void jExtents(const char* acc, const char* rec, const GeoExtents& e) {
    char b[64];
    jAssign(fmtD(b, e.xmin), "G_EXTENTS_XMIN(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.ymin), "G_EXTENTS_YMIN(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.xmax), "G_EXTENTS_XMAX(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, e.ymax), "G_EXTENTS_YMAX(&%s(&%s))", acc, rec);
}

void jPoint(const char* acc, const char* rec, const GeoPoint& p) {
    char b[64];
    jAssign(fmtD(b, p.x), "G_XPOINT(&%s(&%s))", acc, rec);
    jAssign(fmtD(b, p.y), "G_YPOINT(&%s(&%s))", acc, rec);
}

void jVertices(const char* acc, const char* rec, const GeoPolyline& poly, bool pline) {
    char b[64];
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
    char copy[REDIT_NAME_SIZE + 1], escaped[REDIT_NAME_SIZE];
    memcpy(copy, name, REDIT_NAME_SIZE);
    copy[REDIT_NAME_SIZE] = '\0';
    EscapeBackslashes(copy, escaped);
    fprintf(jf, "    strcpy(%s(&%s), \"%s\");\n", acc, rec, escaped);
}

/* A member line of the recognition records: "    REC.MEMBER  = value;". */
void jM(const char* rec, const char* member, const char* value) {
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
    char escaped[REDIT_NAME_SIZE];
    EscapeBackslashes(s ? s : "NULL", escaped);
    fprintf(jf, "    %s.%s  = \"%s\";\n", rec, member, escaped);
}

void jCall(const char* name, const char* rec) {
    if (rec)
        fprintf(jf, "    RasterEdit(%s, &%s);\n", name, rec);
    else
        fprintf(jf, "    RasterEdit(%s, NULL);\n", name);
}

/* ---- the records' lines ---- */

void jLoad(const aHandleLoad* h, const char* r) {
    jName("REDIT_LOAD_FN", r, h->fileName);
    jA("REDIT_LOAD_ANGLE", r, h->angle);
    jI("REDIT_LOAD_FMT", r, h->format);
    jD("REDIT_LOAD_COLUMN_DPI", r, h->columnDpi);
    jD("REDIT_LOAD_ROW_DPI", r, h->rowDpi);
    jNamed("REDIT_LOAD_CALLBACK", r, h->callback ? "setLoadFunc" : "0");
}

void jSave(const aHandleSave* h, const char* r) {
    jName("REDIT_SAVE_FN", r, h->fileName);
    jA("REDIT_SAVE_ANGLE", r, h->angle);
    jI("REDIT_SAVE_FMT", r, h->format);
    jNamed("REDIT_SAVE_CALLBACK", r, h->callback ? "setSaveFunc" : "0");
}

void jPaste(const aHandlePaste* h, const char* r) {
    jName("REDIT_PASTE_FN", r, h->fileName);
    jPoint("REDIT_PASTE_INSERT", r, h->insert);
    jI("REDIT_PASTE_FMT", r, h->format);
    jD("REDIT_PASTE_COLUMN_DPI", r, h->columnDpi);
    jD("REDIT_PASTE_ROW_DPI", r, h->rowDpi);
}

void jLine(const aHandleLine* h, const char* r) {
    char b[64];
    const char* f = "REDIT_LINE_SOURCE";
    jAssign(fmtD(b, h->source.x1), "G_LINE_X1(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.y1), "G_LINE_Y1(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.x2), "G_LINE_X2(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.y2), "G_LINE_Y2(&%s(&%s))", f, r);
    jI("REDIT_LINE_WIDTH", r, h->width);
}

void jArc(const aHandleArc* h, const char* r) {
    char b[64];
    const char* f = "REDIT_ARC_SOURCE";
    jAssign(fmtD(b, h->source.xcenter), "G_ARC_XCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.ycenter), "G_ARC_YCENTER(&%s(&%s))", f, r);
    jAssign(fmtA(b, h->source.stangle), "G_ARC_STANGLE(&%s(&%s))", f, r);
    jAssign(fmtA(b, h->source.endangle), "G_ARC_ENDANGLE(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.radius), "G_ARC_RADIUS(&%s(&%s))", f, r);
    jI("REDIT_ARC_WIDTH", r, h->width);
}

void jCircle(const aHandleCircle* h, const char* r) {
    char b[64];
    const char* f = "REDIT_CIRCLE_SOURCE";
    jAssign(fmtD(b, h->source.xcenter), "G_CIRC_XCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.ycenter), "G_CIRC_YCENTER(&%s(&%s))", f, r);
    jAssign(fmtD(b, h->source.radius), "G_CIRC_RADIUS(&%s(&%s))", f, r);
    jI("REDIT_CIRCLE_WIDTH", r, h->width);
}

void jFunction(const char* r) {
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

void jSSelection(const aHandleSSelection* h, const char* r) {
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

void jConvert(const aHandleConvert* h, const char* r) {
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

void jContour(const aHandleContour* h, const char* r) {
    jD("REDIT_CONTOUR_LINE_WIDTH_MAX", r, h->lineWidthMax);
    jD("REDIT_CONTOUR_SMOOTHING", r, h->smoothing);
    jI("REDIT_CONTOUR_COMPOSE_SEGMENTS", r, h->composeSegments);
    jI("REDIT_CONTOUR_LAYER_FILL", r, h->layerFill);
    jI("REDIT_CONTOUR_TEXT_STRING", r, h->textString);
    jD("REDIT_CONTOUR_TEXT_OPTION", r, h->textOption);
    jI("REDIT_CONTOUR_ERASE", r, h->erase);
    jNamed("REDIT_CONTOUR_FUNCTION", r, "contourCallBack");
}

void jSnap(const aHandleSnap* h, const char* r) {
    char b[64];
    jPoint("REDIT_SNAP_SOURCE", r, h->source);
    jI("REDIT_SNAP_MODE", r, h->mode);
    jD("REDIT_SNAP_APERTURE", r, h->aperture);
    jD("REDIT_SNAP_TOLERANCE", r, h->tolerance);
    jAssign(fmtU(b, h->type), "REDIT_SNAP_TYPE(&%s)", r);
}

void jArrays(int32_t code, const void* handle) {
    char b[64];
    if (code == REDIT_RECT_ARRAY) {
        const aHandleRectArray* h = static_cast<const aHandleRectArray*>(handle);
        jAssign(fmtI(b, h->ncols), "REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)");
        jAssign(fmtI(b, h->nrows), "REDIT_RECT_ARRAY_NROWS(aHandleRectArray)");
        jAssign(fmtD(b, h->xtran), "REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)");
        jAssign(fmtD(b, h->ytran), "REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)");
        return;
    }
    const aHandlePolarArray* h = static_cast<const aHandlePolarArray*>(handle);
    jAssign(fmtI(b, h->nitems), "REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)");
    jPoint("REDIT_POLAR_ARRAY_BASE_POINT", "aHandlePolarArray", h->basePoint);
    jPoint("REDIT_POLAR_ARRAY_DATA_POINT", "aHandlePolarArray", h->dataPoint);
    jAssign(fmtD(b, h->angle), "REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)");
    jAssign(fmtI(b, h->rotate), "REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)");
}

void jTextArea(int32_t code, const void* handle) {
    char b[64];
    if (code == REDIT_TEXTLINE) {
        const aHandleTextLine* h = static_cast<const aHandleTextLine*>(handle);
        const double v[4] = {h->SourceLine.x1, h->SourceLine.y1, h->SourceLine.x2,
                             h->SourceLine.y2};
        const char* names[4] = {"X1", "Y1", "X2", "Y2"};
        for (int i = 0; i < 4; i++)
            jAssign(fmtD(b, v[i]), "G_LINE_%s( &(aHandleTextLine->SourceLine))", names[i]);
        jAssign(fmtU(b, h->CharSizeMin), "aHandleTextLine->CharSizeMin");
        jAssign(fmtU(b, h->CharSizeMax), "aHandleTextLine->CharSizeMax");
        return;
    }
    const aHandleTextWindow* h = static_cast<const aHandleTextWindow*>(handle);
    const double v[4] = {h->Window.xmin, h->Window.ymin, h->Window.xmax, h->Window.ymax};
    const char* names[4] = {"XMIN", "YMIN", "XMAX", "YMAX"};
    for (int i = 0; i < 4; i++)
        fprintf(jf, "    G_EXTENTS_%s( &(aHandleTextWindow->Window)) = %s;\n", names[i],
                fmtD(b, v[i]));
    jAssign(fmtU(b, h->CharSizeMin), "aHandleTextWindow->CharSizeMin");
    jAssign(fmtU(b, h->CharSizeMax), "aHandleTextWindow->CharSizeMax");
}

void jTextConvert(const aHandleTextConvert* h) {
    const char* r = "aHandleTextConvert";
    jMD(r, "char_alignment", h->char_alignment);
    jMD(r, "spacesize", h->spacesize);
    jMD(r, "recogthresh", h->recogthresh);
    jMI(r, "numAmbiguous", h->numAmbiguous);
    jM(r, "ambiguous", "ambiguous");
    for (int32_t i = 0; h->ambiguous && i < h->numAmbiguous; i++)
        fprintf(jf, "    strcpy (aHandleTextConvert.ambiguous[%d], \"%s\");\n", i,
                h->ambiguous[i] ? h->ambiguous[i] : "");
    jM(r, "ambiguous", "&aHandleTextConvert.ambiguous[0]");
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

void jWordInit(const aHandleTextWordInit* h) {
    const char* r = "aHandleTextWordInit";
    jMI(r, "dictCount", h->dictCount);
    fprintf(jf, "    \t aHandleTextWordInit.dictNameList = (char **)calloc("
                "aHandleTextWordInit.dictCount, sizeof(char *));\n");
    fprintf(jf, "    \t aHandleTextWordInit.errorFlagList = (int *)calloc("
                "aHandleTextWordInit.dictCount, sizeof(int));\n");
    char escaped[REDIT_NAME_SIZE];
    for (int32_t i = 0; h->dictNameList && i < h->dictCount; i++) {
        EscapeBackslashes(h->dictNameList[i] ? h->dictNameList[i] : "", escaped);
        fprintf(jf, "    aHandleTextWordInit.dictNameList[%d]  = \"%s\";\n", i, escaped);
    }
    for (int32_t i = 0; h->errorFlagList && i < h->dictCount; i++)
        fprintf(jf, "    aHandleTextWordInit.errorFlagList[%d]  = %d;\n", i, h->errorFlagList[i]);
    jMI(r, "trainIndex", h->trainIndex);
    if (!h->simFileName) {
        jM(r, "simFileName", "NULL");
        return;
    }
    fprintf(jf, "\t  aHandleTextWordInit.simFileName = malloc(%d);\n",
            (int)strlen(h->simFileName) + 1);
    jMS(r, "simFileName", h->simFileName);
}

void jRecognition(int32_t code, const void* handle) {
    char b[64];
    switch (code) {
    case REDIT_TRAIN_TEXT: {
        const aHandleTextTrain* h = static_cast<const aHandleTextTrain*>(handle);
        const char* r = "aHandleTextTrain";
        jMI(r, "numOrients", h->numOrients);
        jM(r, "SearchOrientations", fmtP(b, h->SearchOrientations));
        jMI(r, "numChars", h->numChars);
        jM(r, "SearchChars", fmtP(b, h->SearchChars));
        jM(r, "ptrVerifyFunction", fmtP(b, (const void*)h->ptrVerifyFunction));
        break;
    }
    case REDIT_TEXT_ICR_INIT: {
        const aHandleICRInit* h = static_cast<const aHandleICRInit*>(handle);
        jMI("aHandleICRInit", "numOfOrients", h->numOfOrients);
        for (int32_t i = 0; h->orientations && i < h->numOfOrients; i++)
            fprintf(jf, "    orientations[%d] = %d;\n", i, h->orientations[i]);
        jM("aHandleICRInit", "orientations", "&orientations[0]");
        break;
    }
    case REDIT_TEXT_ICR_OPEN: {
        const aHandleICROpen* h = static_cast<const aHandleICROpen*>(handle);
        jM("aHandleICROpen", "loadAnyFile", h->loadAnyFile ? "TRUE" : "FALSE");
        jMS("aHandleICROpen", "fileName", h->fileName);
        jMI("aHandleICROpen", "fileID", h->fileID);
        jMI("aHandleICROpen", "numOfChars", h->numOfChars);
        break;
    }
    case REDIT_TEXT_ICR_TRAIN: {
        const aHandleICRTrain* h = static_cast<const aHandleICRTrain*>(handle);
        jMI("aHandleICRTrain", "fileID", h->fileID);
        jM("aHandleICRTrain", "trainOn", h->trainOn ? "TRUE" : "FALSE");
        break;
    }
    case REDIT_TEXT_ICR_SAVE: {
        const aHandleICRSave* h = static_cast<const aHandleICRSave*>(handle);
        jMS("aHandleICRSave", "fileName", h->fileName);
        jMI("aHandleICRSave", "fileID", h->fileID);
        jMI("aHandleICRSave", "numOfChars", h->numOfChars);
        break;
    }
    case REDIT_TEXT_ICR_CLOSE:
        jMI("aHandleICRClose", "fileID", static_cast<const aHandleICRClose*>(handle)->fileID);
        break;
    case REDIT_TEXT_WORD_INIT:
        jWordInit(static_cast<const aHandleTextWordInit*>(handle));
        break;
    case REDIT_TEXT_WORD_SAVE:
        jMI("aHandleTextWordSave", "numOfWords",
            static_cast<const aHandleTextWordSave*>(handle)->numOfWords);
        break;
    case REDIT_TEXT_TOUCH_INIT: {
        const aHandleTextTouchInit* h = static_cast<const aHandleTextTouchInit*>(handle);
        jMS("aHandleTextTouchInit", "cfgFileName", h->cfgFileName);
        jMS("aHandleTextTouchInit", "refFileName", h->refFileName);
        break;
    }
    }
}

void jWarp(const reditWarp* h) {
    char b[64];
    jAssign(fmtI(b, h->numberOfPoints), "REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)");
    for (int32_t i = 0; h->sourcePoints && h->destPoints && i < h->numberOfPoints; i++) {
        const char* w = "(reditWarp *) &aHandleWarp, cVerts";
        jAssign(fmtD(b, h->sourcePoints[i].x), "G_XPOINT( REDIT_WARP_SOURCE_POINT(%s) )", w);
        jAssign(fmtD(b, h->sourcePoints[i].y), "G_YPOINT( REDIT_WARP_SOURCE_POINT(%s) )", w);
        jAssign(fmtD(b, h->destPoints[i].x), "G_XPOINT( REDIT_WARP_DEST_POINT(%s) )", w);
        jAssign(fmtD(b, h->destPoints[i].y), "G_YPOINT( REDIT_WARP_DEST_POINT(%s) )", w);
    }
}

/* The record each command's call line names; commands not listed are journalled with
 * NULL or not at all. */
struct jRecordRow {
    int32_t code;
    const char* record;
};

constexpr jRecordRow jRecords[] = {
    {2, "aHandleLoad"},
    {3, "aHandleWindow"},
    {5, "aHandleSave"},
    {6, "aHandlePolygon"},
    {7, "aHandleMove"},
    {8, "aHandlePaste"},
    {9, "aHandleLine"},
    {10, "aHandleCopy"},
    {11, "aHandleCut"},
    {12, "aHandleArc"},
    {13, "aHandleRotate"},
    {14, "aHandleCircle"},
    {15, "aHandleSpeckle"},
    {21, "aHandleScale"},
    {22, "aHandleCrop"},
    {23, "aHandleFlip"},
    {24, "aHandleCanvas"},
    {29, "aHandleStatus"},
    {30, "aHandleFunction"},
    {33, "aHandleColor"},
    {35, "aHandleZoom"},
    {38, "aHandlePLine"},
    {41, "aHandleCreate"},
    {46, "aHandleDeskew"},
    {48, "aHandleSaveSelection"},
    {49, "aHandleSSelection"},
    {50, "aHandleZoomSelection"},
    {54, "aHandleDefaultsPacket"},
    {55, "aHandlereditDefaults"},
    {56, "aHandleCurRastLayer"},
    {57, "aHandleLayerVisible"},
    {58, "aHandleLayerColor"},
    {59, "aHandleLayerInsert"},
    {60, "aHandleRotateAll"},
    {61, "aHandleConvert"},
    {63, "aHandleResize"},
    {64, "aHandleTurn"},
    {66, "aHandleMirror"},
    {70, "aHandlePoint"},
    {71, "aHandleSnap"},
    {72, "aHandleBounds"},
    {73, "aHandleRectArray"},
    {74, "aHandlePolarArray"},
    {75, "aHandleCrossing"},
    {76, "aHandlePCrossing"},
    {77, "aHandleInside"},
    {78, "aHandlePInside"},
    {80, "aHandleTextLine"},
    {81, "aHandleTextWindow"},
    {82, "aHandleTextConvert"},
    {84, "aHandleContour"},
    {85, "aHandlePoint"},
    {86, "aHandleEdge"},
    {87, "aHandleLayerStatus"},
    {88, "aHandleLayerZoom"},
    {89, "aHandleTextTrain"},
    {90, "aHandleICRInit"},
    {91, "aHandleICROpen"},
    {92, "aHandleICRTrain"},
    {93, "aHandleICRSave"},
    {94, "aHandleICRClose"},
    {95, "aHandlePoint"},
    {96, "aHandlePoint"},
    {97, "aHandlePolygon"},
    {98, "aHandleTextWordInit"},
    {99, "aHandleTextWordSave"},
    {100, "aHandleTextTouchInit"},
    {107, "aHandleClean"},
    {108, "aHandleClean"},
    {110, "aHandleWindow"},
    {113, "aHandleResetDPI"},
};

constexpr bool jRecordsAscending() {
    for (size_t i = 1; i < sizeof(jRecords) / sizeof(jRecords[0]); i++)
        if (jRecords[i - 1].code >= jRecords[i].code) return false;
    return true;
}
static_assert(jRecordsAscending(), "one row per code, ascending");

const char* jRecordName(int32_t code) {
    for (const jRecordRow& row : jRecords)
        if (row.code == code) return row.record;
    return nullptr;
}

void jFieldsMore(int32_t code, const void* hp, const char* r);

/* The field lines of the record-form commands (those with a record name). */
void jFields(int32_t code, const void* hp, const char* r) {
    switch (code) {
    case 2:
        jLoad(static_cast<const aHandleLoad*>(hp), r);
        break;
    case 3:
    case 110:
    case 22:
    case 75:
    case 77:
        jExtents(code == 22   ? "REDIT_CROP_WINDOW"
                 : code == 75 ? "REDIT_CROSSING_EXTENTS"
                 : code == 77 ? "REDIT_INSIDE_EXTENTS"
                              : "REDIT_WINDOW_EXTENTS",
                 r, *static_cast<const GeoExtents*>(hp));
        break;
    case 5:
        jSave(static_cast<const aHandleSave*>(hp), r);
        break;
    case 6:
    case 97:
    case 76:
    case 78:
        jVertices(code == 76   ? "REDIT_PCROSSING_POLY"
                  : code == 78 ? "REDIT_PINSIDE_POLY"
                               : "REDIT_POLYGON_POLY",
                  r, *static_cast<const GeoPolyline*>(hp), false);
        break;
    case 7: {
        const aHandleMove* h = static_cast<const aHandleMove*>(hp);
        jPoint("REDIT_MOVE_POINT1", r, h->point1);
        jPoint("REDIT_MOVE_POINT2", r, h->point2);
        jI("REDIT_MOVE_PRESERVE", r, h->preserve);
        break;
    }
    case 8:
        jPaste(static_cast<const aHandlePaste*>(hp), r);
        break;
    case 9:
        jLine(static_cast<const aHandleLine*>(hp), r);
        break;
    case 10: {
        const aHandleCopy* h = static_cast<const aHandleCopy*>(hp);
        jPoint("REDIT_COPY_POINT1", r, h->point1);
        jPoint("REDIT_COPY_POINT2", r, h->point2);
        break;
    }
    case 11: {
        const aHandleCut* h = static_cast<const aHandleCut*>(hp);
        jName("REDIT_CUT_FN", r, h->fileName);
        jExtents("REDIT_CUT_WINDOW", r, h->window);
        jI("REDIT_CUT_FMT", r, h->format);
        break;
    }
    case 12:
        jArc(static_cast<const aHandleArc*>(hp), r);
        break;
    case 13: {
        const aHandleRotate* h = static_cast<const aHandleRotate*>(hp);
        jA("REDIT_ROTATE_ANGLE", r, h->angle);
        jPoint("REDIT_ROTATE_POINT", r, h->point);
        jI("REDIT_ROTATE_PRESERVE", r, h->preserve);
        break;
    }
    case 14:
        jCircle(static_cast<const aHandleCircle*>(hp), r);
        break;
    case 15: {
        const aHandleSpeckle* h = static_cast<const aHandleSpeckle*>(hp);
        jD("REDIT_SPECKLE_WIDTH", r, h->width);
        jD("REDIT_SPECKLE_HEIGHT", r, h->height);
        jI("REDIT_SPECKLE_MODE", r, h->mode);
        break;
    }
    case 21: {
        const aHandleScale* h = static_cast<const aHandleScale*>(hp);
        jD("REDIT_SCALE_SCANLINE", r, h->scanline);
        jD("REDIT_SCALE_PIXEL", r, h->pixel);
        jPoint("REDIT_SCALE_POINT", r, h->point);
        jI("REDIT_SCALE_PRESERVE", r, h->preserve);
        break;
    }
    case 23:
        jI("REDIT_FLIP_TYPE", r, static_cast<const aHandleFlip*>(hp)->type);
        break;
    case 24: {
        const aHandleCanvas* h = static_cast<const aHandleCanvas*>(hp);
        jD("REDIT_CANVAS_WIDTH", r, h->width);
        jD("REDIT_CANVAS_HEIGHT", r, h->height);
        break;
    }
    case 30:
        jFunction(r);
        break;
    case 33: {
        const aHandleColor* h = static_cast<const aHandleColor*>(hp);
        jI("REDIT_COLOR_FG", r, h->fg);
        jI("REDIT_COLOR_BG", r, h->bg);
        jI("REDIT_COLOR_HL", r, h->hl);
        jNamed("REDIT_COLOR_FN", r, h->function ? "setColorFunc" : "0");
        break;
    }
    case 35: {
        const aHandleZoom* h = static_cast<const aHandleZoom*>(hp);
        jExtents("REDIT_ZOOM_VIEWPORT", r, h->viewport);
        jI("REDIT_ZOOM_CANVAS_NROWS", r, h->canvasRows);
        jI("REDIT_ZOOM_CANVAS_NCOLS", r, h->canvasCols);
        jI("REDIT_ZOOM_CANVAS_OFFSX", r, h->canvasOffsX);
        jI("REDIT_ZOOM_CANVAS_OFFSY", r, h->canvasOffsY);
        break;
    }
    case 38: {
        const aHandlePLine* h = static_cast<const aHandlePLine*>(hp);
        jVertices("REDIT_PLINE_SOURCE", r, h->source, true);
        jI("REDIT_PLINE_WIDTH", r, h->width);
        break;
    }
    case 41: {
        const aHandleCreate* h = static_cast<const aHandleCreate*>(hp);
        jD("REDIT_CREATE_WIDTH", r, h->width);
        jD("REDIT_CREATE_HEIGHT", r, h->height);
        jD("REDIT_CREATE_ROW_DPI", r, h->rowDpi);
        jD("REDIT_CREATE_COL_DPI", r, h->colDpi);
        break;
    }
    case 46: {
        const aHandleDeskew* h = static_cast<const aHandleDeskew*>(hp);
        jA("REDIT_DESKEW_ANGLE", r, h->angle);
        jPoint("REDIT_DESKEW_POINT", r, h->point);
        break;
    }
    case 48: {
        const aHandleSaveSelection* h = static_cast<const aHandleSaveSelection*>(hp);
        jName("REDIT_SAVE_SELECTION_FN", r, h->fileName);
        jI("REDIT_SAVE_SELECTION_FMT", r, h->format);
        break;
    }
    case 49:
        jSSelection(static_cast<const aHandleSSelection*>(hp), r);
        break;
    case 50: {
        const aHandleZoomSelection* h = static_cast<const aHandleZoomSelection*>(hp);
        jD("REDIT_ZOOM_SELECT_ROW_DPI", r, h->rowDpi);
        jD("REDIT_ZOOM_SELECT_COLUMN_DPI", r, h->columnDpi);
        jNamed("REDIT_ZOOM_SELECT_FUNCTION", r, "zoomFunc");
        break;
    }
    default:
        jFieldsMore(code, hp, r);
        break;
    }
}

/* The field lines of the codes from 55 on. */
void jFieldsMore(int32_t code, const void* hp, const char* r) {
    switch (code) {
    case 55:
    case 113: {
        const double* dpi = static_cast<const double*>(hp); /* row, column */
        if (code == 55) {
            jD("REDIT_DEFAULT_ROW_DPI", r, dpi[0]);
            jD("REDIT_DEFAULT_COLUMN_DPI", r, dpi[1]);
        } else {
            jD("REDIT_RESETDPI_COLUMN_DPI", r, dpi[1]);
            jD("REDIT_RESETDPI_ROW_DPI", r, dpi[0]);
        }
        break;
    }
    case 56:
        jI("REDIT_CUR_RASTER_LAYER", r, static_cast<const aHandleCurRastLayer*>(hp)->layer);
        break;
    case 57: {
        const aHandleLayerVisible* h = static_cast<const aHandleLayerVisible*>(hp);
        jI("REDIT_LAYER_VISIBLE_VALUE", r, h->value);
        jI("REDIT_LAYER_VISIBLE_LAYER", r, h->layer);
        break;
    }
    case 58: {
        const aHandleLayerColor* h = static_cast<const aHandleLayerColor*>(hp);
        jI("REDIT_LAYER_COLOR_VALUE", r, h->colour);
        jI("REDIT_LAYER_HILITE_VALUE", r, h->hilite);
        jI("REDIT_LAYER_COLOR_LAYER", r, h->layer);
        break;
    }
    case 59: {
        const aHandleLayerInsert* h = static_cast<const aHandleLayerInsert*>(hp);
        jI("REDIT_LAYER_INSERT_LAYER", r, h->layer);
        jD("REDIT_LAYER_INSERT_UNITS", r, h->units);
        jPoint("REDIT_LAYER_INSERT_ORIGIN", r, h->origin);
        break;
    }
    case 60: {
        const aHandleRotateAll* h = static_cast<const aHandleRotateAll*>(hp);
        jA("REDIT_ROTATE_ALL_ANGLE", r, h->angle);
        jPoint("REDIT_ROTATE_ALL_POINT", r, h->point);
        break;
    }
    case 61:
        jConvert(static_cast<const aHandleConvert*>(hp), r);
        break;
    case 63: {
        const aHandleResize* h = static_cast<const aHandleResize*>(hp);
        jD("REDIT_RESIZE_WIDTH", r, h->width);
        jD("REDIT_RESIZE_HEIGHT", r, h->height);
        jPoint("REDIT_RESIZE_ORIGIN", r, h->origin);
        break;
    }
    case 64:
        jA("REDIT_TURN_ANGLE", r, static_cast<const aHandleTurn*>(hp)->angle);
        break;
    case 66: {
        const aHandleMirror* h = static_cast<const aHandleMirror*>(hp);
        jA("REDIT_MIRROR_ANGLE", r, h->angle);
        jPoint("REDIT_MIRROR_POINT", r, h->point);
        jI("REDIT_MIRROR_PRESERVE", r, h->preserve);
        break;
    }
    case 70:
    case 85:
    case 95:
    case 96: {
        const aHandlePoint* h = static_cast<const aHandlePoint*>(hp);
        jPoint("REDIT_POINT_SOURCE", r, h->source);
        jI("REDIT_POINT_WIDTH", r, h->width);
        break;
    }
    case 71:
        jSnap(static_cast<const aHandleSnap*>(hp), r);
        break;
    case 73:
    case 74:
        jArrays(code, hp);
        break;
    case 80:
    case 81:
        jTextArea(code, hp);
        break;
    case 82:
        jTextConvert(static_cast<const aHandleTextConvert*>(hp));
        break;
    case 84:
        jContour(static_cast<const aHandleContour*>(hp), r);
        break;
    case 86:
        fprintf(jf, " \tREDIT_EDGE_MODE(aHandleEdge) = %d\n",
                static_cast<const aHandleEdge*>(hp)->mode);
        break;
    case 87: {
        const aHandleLayerStatus* h = static_cast<const aHandleLayerStatus*>(hp);
        jD("REDIT_LAYER_STATUS_IMAGE_WIDTH", r, h->imageWidth);
        jD("REDIT_LAYER_STATUS_IMAGE_HEIGHT", r, h->imageHeight);
        jD("REDIT_LAYER_STATUS_IMAGE_ROW_DPI", r, h->imageRowDpi);
        jD("REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI", r, h->imageColumnDpi);
        jD("REDIT_LAYER_STATUS_WORLDINSERTX", r, h->worldInsertX);
        jD("REDIT_LAYER_STATUS_WORLDINSERTY", r, h->worldInsertY);
        jD("REDIT_LAYER_STATUS_INCHESPERUSERUNIT", r, h->inchesPerUserUnit);
        jI("REDIT_LAYER_STATUS_LAYERNUM", r, h->layer);
        break;
    }
    case 88: {
        const aHandleLayerZoom* h = static_cast<const aHandleLayerZoom*>(hp);
        jExtents("REDIT_LAYER_ZOOM_VIEWPORT", r, h->viewport);
        jI("REDIT_LAYER_ZOOM_CANVAS_NCOLS", r, h->canvasCols);
        jI("REDIT_LAYER_ZOOM_CANVAS_NROWS", r, h->canvasRows);
        jI("REDIT_LAYER_ZOOM_CANVAS_OFFSX", r, h->canvasOffsX);
        jI("REDIT_LAYER_ZOOM_CANVAS_OFFSY", r, h->canvasOffsY);
        jI("REDIT_LAYER_ZOOM_LAYERNUM", r, h->layer);
        break;
    }
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
    case 94:
    case 98:
    case 99:
    case 100:
        jRecognition(code, hp);
        break;
    case 107:
    case 108: {
        char b[64];
        jAssign(fmtI(b, static_cast<const reditClean*>(hp)->mode),
                "REDIT_CLEAN_MODE((reditClean *)&aHandleClean)");
        break;
    }
    default:
        break; /* 29, 54, 72: the call line alone */
    }
}

/* Writes the lines of one call into the open journal. */
void jEntry(int32_t command, const void* handle) {
    const char* name = (command >= 2 && command <= 113 && command != REDIT_SAFE_STATE)
                           ? reditCommandName(command)
                           : nullptr;
    if (!name) {
        fprintf(jf, "    Unknown command = %d;\n", command);
        return;
    }
    if (command == REDIT_AUTODESKEW) {
        fprintf(jf, "    RasterEdit(REDIT_AUTODESKEW);\n");
        return;
    }
    if (command == REDIT_WARP) {
        if (handle) jWarp(static_cast<const reditWarp*>(handle));
        return;
    }
    const char* rec = jRecordName(command);
    if (rec && handle) jFields(command, handle, rec);
    jCall(name, handle ? rec : nullptr);
}

} // namespace

/* Appends the entry of one call to the file named by "ZELTRACE"; never fails the call. */
void WriteEditJournal(int32_t command, const void* handle) {
    if (journalOff) return;
    const char* path = getenv("ZELTRACE");
    if (!path) {
        journalOff = 1;
        return;
    }
    if (command == REDIT_READ_ROW_BITS || command == REDIT_WRITE_ROW_BITS) return;
    jf = fopen(path, "a+");
    if (!jf) return;
    if (journalFirst) {
        time_t now = reditJournalClock ? reditJournalClock() : time(nullptr);
        struct tm local;
        char stamp[64];
        if (localtime_r(&now, &local) && asctime_r(&local, stamp))
            fprintf(jf, "\n// This trace created %s\n", stamp);
        journalFirst = 0;
    }
    jEntry(command, handle);
    fflush(jf);
    fclose(jf);
    jf = nullptr;
}
