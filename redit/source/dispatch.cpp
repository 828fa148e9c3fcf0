/*
 * dispatch.cpp - RasterEdit, the engine's one entry, with its command table; MemoryCheckpoint;
 * RasterEditUnload; reditCommandName.
 *
 * Every call clears the error cell, writes its journal entry and then either runs a state code
 * at once (no work heap, also in the safe state) or, for every other value, raises the nesting
 * count, opens a level of the work heap (heap/workheap.h: the outermost level creates
 * rastHeap), runs the command (in the safe state only the six codes marked safe) and on the way
 * out closes the level and lowers the count.  The heap therefore ends with the outermost level,
 * whoever opened it: a callback that brackets its own work never ends the heap of the call
 * around it.  Every call finally stores curPicture into the current layer record.
 *
 * The table has one row per code 0..113.  A row without a handler answers its `pending`
 * number: 0 for the codes that do nothing, and for the commands that later families and
 * libraries provide, the failure number their command gives, so a caller never mistakes a
 * command that did not run for a success.
 */
#include "reditstate.h"

reditWorkObserver reditObserveWork = nullptr;

namespace {

enum : uint8_t { GROUP_WORK = 0, GROUP_STATE = 1 };

typedef int32_t (*reditHandler)(void* handle);

struct reditCommandRow {
    int32_t code;
    const char* name;
    uint8_t group;
    uint8_t safe;         /* a work code that still runs in the safe state */
    uint8_t needsRecord;  /* a null handle is refused with REDIT_RES_BAD_VALUE */
    int32_t pending;      /* the answer while the command has no handler */
    reditHandler handler; /* null: answer `pending` */
};

/* The merge ends pick mode and nothing more. */
int32_t reditMerge(void*) {
    reditState.pickMode = 0;
    return REDIT_OK;
}

constexpr uint8_t W = GROUP_WORK, S = GROUP_STATE;

/* clang-format off */
constexpr reditCommandRow reditCommands[] = {
    {0, nullptr, W, 0, 0, 0, nullptr},
    {1, nullptr, W, 0, 0, 0, nullptr},
    {2, "REDIT_LOAD", W, 0, 1, REDIT_RES_READER, nullptr},
    {3, "REDIT_WINDOW", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {4, "REDIT_ERASE", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {5, "REDIT_SAVE", W, 1, 1, REDIT_RES_WRITER, nullptr},
    {6, "REDIT_POLYGON", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {7, "REDIT_MOVE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {8, "REDIT_PASTE", W, 0, 1, REDIT_RES_READER, nullptr},
    {9, "REDIT_LINE", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {10, "REDIT_COPY", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {11, "REDIT_CUT", W, 0, 1, REDIT_RES_WRITER, nullptr},
    {12, "REDIT_ARC", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {13, "REDIT_ROTATE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {14, "REDIT_CIRCLE", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {15, "REDIT_SPECKLE", S, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {16, "REDIT_PREVIOUS", W, 0, 0, REDIT_RES_NO_PREVIOUS, nullptr},
    {17, "REDIT_ALL", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {18, nullptr, W, 0, 0, 0, nullptr},
    {19, "REDIT_OBJECT", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {20, nullptr, W, 0, 0, 0, nullptr},
    {21, "REDIT_SCALE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {22, "REDIT_CROP", W, 0, 1, REDIT_RES_TOO_LARGE, nullptr},
    {23, "REDIT_FLIP", W, 0, 1, REDIT_RES_TOO_LARGE, nullptr},
    {24, "REDIT_CANVAS", W, 0, 0, 0, nullptr},
    {25, "REDIT_ADD", S, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {26, "REDIT_UNDO", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {27, "REDIT_REDRAW", W, 1, 0, 0, reditRedraw},
    {28, "REDIT_UNPICK", W, 0, 0, REDIT_RES_NO_UNPICK, nullptr},
    {29, "REDIT_STATUS", S, 0, 1, 0, reditStatus},
    {30, "REDIT_FUNCTION", S, 0, 1, 0, reditFunction},
    {31, "REDIT_REMOVE", S, 0, 0, REDIT_RES_NO_PICKS, nullptr},
    {32, "REDIT_CLEAR", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {33, "REDIT_COLOR", S, 0, 1, 0, reditColor},
    {34, "REDIT_CANCEL", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {35, "REDIT_ZOOM", W, 1, 1, 0, reditZoom},
    {36, "REDIT_PICK_SELECT", S, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {37, "REDIT_PICK_CUT", S, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {38, "REDIT_PLINE", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {39, "REDIT_APPLY", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {40, nullptr, W, 0, 0, 0, nullptr},
    {41, "REDIT_CREATE", W, 0, 1, 0, reditCreate},
    {42, "REDIT_MERGE", W, 0, 0, 0, reditMerge},
    {43, nullptr, W, 0, 0, 0, nullptr},
    {44, "REDIT_REPLACE", W, 0, 0, 0, nullptr},
    {45, "REDIT_SPECK_END", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {46, "REDIT_DESKEW", W, 0, 1, REDIT_RES_MEMORY, nullptr},
    {47, "REDIT_CLOSE", W, 1, 0, 0, reditClose},
    {48, "REDIT_SAVE_SELECTION", W, 0, 1, REDIT_RES_WRITER, nullptr},
    {49, "REDIT_SCALE_SELECTION", W, 0, 1, REDIT_RES_SCALE_SEL, nullptr},
    {50, "REDIT_ZOOM_SELECTION", W, 0, 1, REDIT_RES_MEMORY, nullptr},
    {51, "REDIT_BEGIN_RASTERIZE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {52, "REDIT_END_RASTERIZE", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {53, "REDIT_SAFE_STATE", S, 0, 0, 0, reditSafeState},
    {54, "REDIT_GET_DEFAULTS", S, 0, 1, 0, reditGetDefaults},
    {55, "REDIT_SET_DEFAULTS", S, 0, 1, 0, reditSetDefaults},
    {56, "REDIT_SET_CUR_RAST_LAYER", S, 0, 1, 0, reditSetCurRastLayer},
    {57, "REDIT_SET_LAYER_VISIBLE", S, 0, 1, 0, reditSetLayerVisible},
    {58, "REDIT_SET_COLOR_BY_LAYER", S, 0, 1, 0, reditSetColorByLayer},
    {59, "REDIT_SET_INSERT_BY_LAYER", S, 0, 1, 0, reditSetInsertByLayer},
    {60, "REDIT_ROTATE_ALL", W, 0, 0, 0, nullptr},
    {61, "REDIT_CONVERT", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {62, "REDIT_INVERT", W, 0, 0, REDIT_RES_TOO_LARGE, nullptr},
    {63, "REDIT_RESIZE", W, 0, 1, REDIT_RES_TOO_LARGE, nullptr},
    {64, "REDIT_TURN", W, 0, 1, REDIT_RES_TOO_LARGE, nullptr},
    {65, nullptr, W, 0, 0, 0, nullptr},
    {66, "REDIT_MIRROR", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {67, "REDIT_PICK_ENT", S, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {68, "REDIT_PICK_SHOW_ENT", S, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {69, "REDIT_VIEW", W, 0, 0, REDIT_RES_LIBRARY, nullptr},
    {70, "REDIT_POINT", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {71, "REDIT_SNAP", W, 0, 1, REDIT_RES_NOTHING, nullptr},
    {72, "REDIT_BOUNDS", W, 1, 1, 0, reditBounds},
    {73, "REDIT_RECT_ARRAY", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {74, "REDIT_POLAR_ARRAY", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {75, "REDIT_CROSSING", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {76, "REDIT_PCROSSING", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {77, "REDIT_INSIDE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {78, "REDIT_PINSIDE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {79, "REDIT_LAYER", W, 0, 0, 0, reditLayerToggle},
    {80, "REDIT_TEXTLINE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {81, "REDIT_TEXTWINDOW", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {82, "REDIT_CONVERT_TEXT", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {83, nullptr, W, 0, 0, 0, nullptr},
    {84, "REDIT_CONTOUR", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {85, "REDIT_CONTOURIOP", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {86, "REDIT_EDGE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {87, "REDIT_LAYER_STATUS", S, 0, 1, 0, reditLayerStatus},
    {88, "REDIT_LAYER_ZOOM", W, 1, 1, 0, reditLayerZoom},
    {89, "REDIT_TRAIN_TEXT", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {90, "REDIT_TEXT_ICR_INIT", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {91, "REDIT_TEXT_ICR_OPEN", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {92, "REDIT_TEXT_ICR_TRAIN", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {93, "REDIT_TEXT_ICR_SAVE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {94, "REDIT_TEXT_ICR_CLOSE", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {95, "REDIT_WIDTH", W, 0, 1, REDIT_RES_NO_PICTURE, nullptr},
    {96, "REDIT_SPECKLE_SIZE", W, 0, 1, REDIT_RES_NOTHING, nullptr},
    {97, "REDIT_FONT", W, 0, 1, REDIT_RES_DRAW_MEMORY, nullptr},
    {98, "REDIT_TEXT_WORD_INIT", W, 0, 1, REDIT_RES_CURRENT, nullptr},
    {99, "REDIT_TEXT_WORD_SAVE", W, 0, 1, REDIT_RES_WRITER, nullptr},
    {100, "REDIT_TEXT_TOUCH_INIT", W, 0, 1, REDIT_RES_SAFE_STATE, nullptr},
    {101, "REDIT_READ_ROW_BITS", S, 0, 1, 0, reditReadRowBits},
    {102, "REDIT_WRITE_ROW_BITS", S, 0, 1, 0, reditWriteRowBits},
    {103, "REDIT_WARP", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {104, "REDIT_HIGHLIGHT_REDRAW", W, 0, 0, 0, reditHighlightRedraw},
    {105, "REDIT_FOREGROUND_REDRAW", W, 0, 0, 0, reditForegroundRedraw},
    {106, "REDIT_AUTODESKEW", W, 0, 0, REDIT_RES_MEMORY, nullptr},
    {107, "REDIT_AUTOCLEAN", W, 0, 1, REDIT_RES_MEMORY, nullptr},
    {108, "REDIT_AUTOCLEANIOP", W, 0, 1, REDIT_RES_MEMORY, nullptr},
    {109, "REDIT_CENTER", W, 0, 1, REDIT_RES_TOO_LARGE, nullptr},
    {110, "REDIT_OUTSIDE_WINDOW", W, 0, 1, REDIT_RES_LIBRARY, nullptr},
    {111, "REDIT_TEXTIOP", W, 0, 0, REDIT_RES_MEMORY, nullptr},
    {112, "REDIT_TEXT_EXTRACT", W, 0, 0, REDIT_RES_MEMORY, nullptr},
    {113, "REDIT_RESET_DPI", S, 0, 1, 0, reditResetDpi},
};
/* clang-format on */

constexpr int32_t REDIT_CODE_COUNT = 114;
static_assert(sizeof(reditCommands) / sizeof(reditCommands[0]) == REDIT_CODE_COUNT);

constexpr bool reditTableInOrder() {
    for (int32_t i = 0; i < REDIT_CODE_COUNT; i++)
        if (reditCommands[i].code != i) return false;
    return true;
}
static_assert(reditTableInOrder(), "row i of the command table is code i");

/* The row of a code, null for values outside 0..113 (work codes that do nothing). */
const reditCommandRow* reditRow(int32_t command) {
    return command >= 0 && command < REDIT_CODE_COUNT ? &reditCommands[command] : nullptr;
}

/* Runs one command row: a refused null record, its handler or its pending answer. */
int32_t reditRun(const reditCommandRow* row, void* handle) {
    if (!row) return REDIT_OK;
    if (row->needsRecord && !handle) return REDIT_RES_BAD_VALUE;
    return row->handler ? row->handler(handle) : row->pending;
}

/* A work code: the heap around the command, the safe-state gate inside. */
int32_t reditRunWork(int32_t command, const reditCommandRow* row, void* handle) {
    RasterEditState& s = reditState;
    int32_t result = REDIT_OK;
    s.reditDepth++;
    if (!workHeapEnter()) {
        rastRaise(RAST_ERR_MEMORY, "RasterEdit");
        result = REDIT_RES_MEMORY;
    } else {
        if (reditObserveWork) reditObserveWork(command);
        if (!s.safeState || (row && row->safe)) result = reditRun(row, handle);
        workHeapLeave();
    }
    s.reditDepth--;
    MemoryCheckpoint("After Rastedt", 1);
    return result;
}

} // namespace

const char* reditCommandName(int32_t command) {
    const reditCommandRow* row = reditRow(command);
    return row ? row->name : nullptr;
}

int MemoryCheckpoint(const char* label, int level) {
    (void)label;
    (void)level;
    return 0;
}

/* The one entry: 0 or a result number (redit.h).  State codes never touch the work heap;
 * every other value, known or not, runs inside one. */
int32_t RasterEdit(int32_t command, void* handle) {
    rastClearError();
    WriteEditJournal(command, handle);
    const reditCommandRow* row = reditRow(command);
    int32_t result;
    if (row && row->group == GROUP_STATE)
        result = reditRun(row, handle);
    else
        result = reditRunWork(command, row, handle);
    if (reditState.curLayer) reditState.curLayer->picture = reditState.curPicture;
    return result;
}
