/*
 * files.cpp - the current picture to and from raster files: REDIT_LOAD, REDIT_SAVE and
 * REDIT_SAVE_SELECTION (the scaled target of REDIT_SCALE_SELECTION).
 *
 * Files are opened here with fopen and moved through the picture core's import and export,
 * which drive the raster file library; the handle's format is a rioFormat code.  LOAD opens
 * the new file before it drops the old picture, so a wrong name costs nothing.
 *
 * Every file is written through the shared replacement (reditWriteFile): complete beside the
 * target first, then renamed over it with the old file's mode and owner, a link followed, a
 * read-only or held file refused.  Saving over the file the picture came from (the save
 * callback reports its name) writes the '$' name (its last character replaced) and then moves
 * it over the old file the same way, so at every moment one complete file carries the name.
 * A writer that fails, or a file that cannot be closed, leaves the old file untouched.  A rotated
 * save writes a turned copy and never changes curPicture, so a failed turn still writes the picture
 * unturned.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "files/replace.h"
#include "rastio.h"
#include "reditstate.h"

/* A name in a record's 256-byte buffer: NUL-terminated inside it and not empty. */
static bool fxNameUsable(const char* name) {
    return name[0] != '\0' && memchr(name, '\0', REDIT_NAME_SIZE) != nullptr;
}

/* Closes a file that was written; false when buffered bytes could not be written. */
static bool fxClose(FILE* file) {
    bool flushed = fflush(file) == 0 && !ferror(file);
    return fclose(file) == 0 && flushed;
}

/* The format to read: a name ending in ".rlc" (any case) with format 0 is the run-length
 * format family; any other 0 is left to the reader's detection. */
static int32_t fxLoadFormat(const char* name, int32_t format) {
    if (format != 0) return format;
    const char* dot = strrchr(name, '.');
    return dot && strcasecmp(dot + 1, "rlc") == 0 ? RIO_FMT_RLC : 0;
}

/* The picture as read, replaced by its turn when the angle is not 0; null when the turn fails
 * (the picture freed). */
static TPicture* fxTurned(TPicture* picture, double angle) {
    if (angle == 0) return picture;
    TPicture* turned = rastRotateImage(picture, angle, nullptr, 1);
    rastFreeImage(picture);
    return turned;
}

/* REDIT_LOAD: the file becomes the current picture.  19 for an empty or unterminated name or a
 * file that cannot be opened (the old picture kept); 23 for a scaling resolution or an angle
 * that is not finite, or a negative resolution; 25 when the reader delivers nothing; 27 when
 * memory runs out (the picture dropped); 26 when the picture is loaded with an error recorded
 * (a partial read keeps the rows read). */
int32_t reditLoad(void* handle) {
    RasterEditState& s = reditState;
    const aHandleLoad* h = static_cast<const aHandleLoad*>(handle);
    s.displayOn = 1;
    if (!fxNameUsable(h->fileName)) return REDIT_RES_FILE;
    const bool scaled = h->rowDpi != 0 && h->columnDpi != 0;
    if (!std::isfinite(h->angle) ||
        (scaled && (!reditDpiAccepted(h->rowDpi) || !reditDpiAccepted(h->columnDpi))))
        return REDIT_RES_BAD_VALUE;
    FILE* file = fopen(h->fileName, "rb");
    if (!file) return REDIT_RES_FILE;
    dropPicture();
    const int32_t format = fxLoadFormat(h->fileName, h->format);
    int inputFormat = 0;
    char* header = nullptr;
    reditEnterCallback(); /* the page callback runs inside the reader */
    TPicture* picture =
        scaled ? rastImportScaleImage(file, format, nullptr, &inputFormat, &header, h->columnDpi,
                                      h->rowDpi, h->callback)
               : rastImportImage(file, format, nullptr, &inputFormat, &header, h->callback);
    reditLeaveCallback();
    fclose(file);
    if (!picture) {
        memFree(header);
        return reditMemoryOr(REDIT_RES_READER);
    }
    const int32_t result = rastGetError() ? REDIT_RES_LOADED_ERROR : REDIT_OK;
    double rowDpi = rastGetImageRowDPI(picture), colDpi = rastGetImageColumnDPI(picture);
    if (rowDpi == 0) rowDpi = s.defaultRowDpi;
    if (colDpi == 0) colDpi = s.defaultColDpi;
    rastSetImageDPI(picture, rowDpi, colDpi);
    if (s.curLayer) {
        s.curLayer->rowDpi = rowDpi;
        s.curLayer->colDpi = colDpi;
    }
    s.curPicture = fxTurned(picture, h->angle);
    s.headerInfo = header; /* from here dropPicture frees it */
    s.loadedFormat = inputFormat;
    if (!s.curPicture || !rastUndoProtectImage(s.curPicture) ||
        !rastUndoDisableImage(s.curPicture) || !makeCompanions()) {
        dropPicture();
        return REDIT_RES_MEMORY;
    }
    setDrawColours(s.fgColour, s.fgColour);
    if (s.curLayer) s.curLayer->headerInfo = header;
    return result;
}

/* The name of the file curPicture came from, as the save callback reports it; null when there
 * is no callback or it reports none.  The buffer holds what the callback copies. */
static const char* fxReportedName(rioAppendFunc callback, char* buffer, size_t size) {
    if (!callback) return nullptr;
    memset(buffer, 0, size);
    char* name = buffer;
    reditEnterCallback();
    callback(0, &name);
    reditLeaveCallback();
    return name && memchr(name, '\0', REDIT_NAME_SIZE) ? name : nullptr;
}

int32_t reditWriteFile(const char* name, bool (*export_)(FILE* file, void* context),
                       void* context) {
    ReplaceOutcome o = zelReplaceFile(name, [&](const char* temporary) {
        FILE* file = fopen(temporary, "wb+");
        if (!file) return false;
        bool written = export_(file, context);
        return fxClose(file) && written;
    });
    if (o.ok()) return REDIT_OK;
    return o.fault == ReplaceFault::kWrite ? REDIT_RES_WRITER : REDIT_RES_FILE;
}

/* Writes the whole picture into the named file; 0, 19 or 6 as reditWriteFile. */
static int32_t fxWriteFile(const char* name, TPicture* picture, int32_t format,
                           rioAppendFunc append) {
    struct Export {
        TPicture* picture;
        int32_t format;
        rioAppendFunc append;
    } e = {picture, format, append};
    reditEnterCallback(); /* the append callback runs inside the writer */
    int32_t result = reditWriteFile(
        name,
        [](FILE* file, void* context) {
            const Export* e = static_cast<const Export*>(context);
            return rastExportImage(file, e->picture, e->format, reditState.headerInfo, nullptr,
                                   e->append) != 0;
        },
        &e);
    reditLeaveCallback();
    return result;
}

/* REDIT_SAVE: curPicture written to the file, turned by the angle for writing.  20 without a
 * picture; 19 for an empty or unterminated name or a file that cannot be opened; 23 for an
 * angle that is not finite; 6 when writing or replacing the old file failed (the old file is
 * then untouched, and after a failed rename the complete '$' file stays beside it); 28 when
 * the turn failed and the picture was written unturned. */
int32_t reditSave(void* handle) {
    RasterEditState& s = reditState;
    aHandleSave* h = static_cast<aHandleSave*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    if (!std::isfinite(h->angle)) return REDIT_RES_BAD_VALUE;
    reditMergeOpenPicks(); /* the file holds every pixel, none is left in the selection */
    if (s.selPicture) {
        rastClearImage(s.pickDeltaA);
        rastClearImage(s.pickDeltaB);
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
    }
    int32_t result = REDIT_OK;
    TPicture* written = s.curPicture;
    if (h->angle != 0) {
        rastUndoResetImage(s.curPicture); /* undo does not reach back across a turned save */
        written = rastRotateImage(s.curPicture, h->angle, nullptr, 1);
        if (!written) {
            written = s.curPicture;
            result = REDIT_RES_SAVE_ROTATE;
        }
    }
    if (!fxNameUsable(h->fileName)) {
        if (written != s.curPicture) rastFreeImage(written);
        return REDIT_RES_FILE;
    }
    char reported[1024];
    const char* original = fxReportedName(h->callback, reported, sizeof reported);
    const bool replacing = original && strcmp(original, h->fileName) == 0;
    int32_t wrote = REDIT_OK;
    if (replacing) { /* a file that may not be written is refused before anything is written */
        ReplaceFault fault = zelCheckReplaceable(original).fault;
        if (fault == ReplaceFault::kReadOnly || fault == ReplaceFault::kHeld)
            wrote = REDIT_RES_FILE;
        else
            h->fileName[strlen(h->fileName) - 1] = '$';
    }
    if (wrote == REDIT_OK) wrote = fxWriteFile(h->fileName, written, h->format, h->callback);
    if (written != s.curPicture) rastFreeImage(written);
    if (wrote != REDIT_OK) return wrote;
    if (replacing && !zelMoveOver(h->fileName, original).ok()) return REDIT_RES_WRITER;
    return result;
}

/* REDIT_SAVE_SELECTION: the scaled target written to the file, turned and sized as
 * REDIT_SCALE_SELECTION asked, then replaced by a white work picture and the scaled mode
 * ended.  7 without a pending scaled target; 19 for the name or a file that cannot be opened;
 * 27 when the turn or the resize fails; 6 when the writer fails (the file removed); 1 when
 * the new work picture cannot be made (safe state). */
int32_t reditSaveSelection(void* handle) {
    RasterEditState& s = reditState;
    const aHandleSaveSelection* h = static_cast<const aHandleSaveSelection*>(handle);
    if (!s.scaledRaster || !s.pickDeltaA) return REDIT_RES_NOTHING;
    if (!fxNameUsable(h->fileName) || !zelCheckReplaceable(h->fileName).ok()) return REDIT_RES_FILE;
    s.scaledRaster = 0;
    TPicture* target = s.pickDeltaA;
    s.pickDeltaA = nullptr;
    if (s.scaledAngle != 0) {
        TPicture* turned = rastRotateImage(target, s.scaledAngle, nullptr, 1);
        rastFreeImage(target);
        target = turned;
    }
    if (target && s.scaledSwap) {
        TPicture* sized = rastResizeImage(target, s.scaledRows, s.scaledColumns);
        if (!sized) rastFreeImage(target);
        target = sized;
    }
    int32_t result = REDIT_RES_MEMORY;
    if (target) {
        result = fxWriteFile(h->fileName, target, h->format, nullptr);
        rastFreeImage(target);
    }
    if (result == REDIT_OK) reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    int32_t renewed = reditRenewDeltaA();
    return renewed ? renewed : result;
}
