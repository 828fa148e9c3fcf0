/*
 * arraycommands.cpp - GARRAY: the selected raster repeated in a rectangular or polar array.
 *
 *   Cmd_GARRAY, ArrayWithDialog, RunArrayDialog
 *
 * The parameters come from the command line or from the colour library's array dialog, whose
 * record lives for the process and shows the last values again.  Spacings are asked in
 * drawing units and go to the engine in pixels: columns to the right (XTRAN), rows upwards
 * in the drawing, which is downwards on the picture (YTRAN negated).  Both ways of giving a
 * cell agree: typed values come row spacing first, two corners give the column spacing as
 * their x difference and the row spacing as their y difference.
 */
#include "commands/editcommands.h"
#include "commands/attachcommands.h"
#include "commands/promptids.h"
#include "editsteps.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/dclsupport.h"
#include "interact/input.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int32_t kNoZeroNoNegative = 6;
constexpr int32_t kNoZero = 2;
enum ArrayType : int32_t { kRectangular = 0, kPolar = 1 };

// A cell given as two corners or as typed spacings, as column and row spacing.
int askCell(double* columnSpacing, double* rowSpacing) {
    double first = 0, second = 0;
    int byCorners = 0;
    if (!GetRectangleSize(GetPrompt(kPromptArrayRowSpacing), GetPrompt(kPromptArrayOtherCorner),
                          GetPrompt(kPromptArrayColumnSpacing), &first, &second, &byCorners))
        return 0;
    *columnSpacing = byCorners ? first : second;
    *rowSpacing = byCorners ? second : first;
    return 1;
}

// The rectangular handle from counts and spacings in drawing units.
aHandleRectArray rectangularHandle(int32_t columns, int32_t rows, double columnSpacing,
                                   double rowSpacing) {
    aHandleRectArray h = {};
    REDIT_RECT_ARRAY_NCOLS(&h) = columns;
    REDIT_RECT_ARRAY_NROWS(&h) = rows;
    REDIT_RECT_ARRAY_XTRAN(&h) = UcsToPixelLength(columnSpacing);
    REDIT_RECT_ARRAY_YTRAN(&h) = -UcsToPixelLength(rowSpacing);
    return h;
}

// A point asked with its default shown (0, 0 at first), in pixels; 0 when refused.
int askPixelPoint(int prompt, GeoPoint* out) {
    double point[2] = {0, 0};
    if (!GetPointWithDefault(GetPrompt(prompt), point)) return 0;
    *out = UcsToPixel(GeoPoint{point[0], point[1]});
    return 1;
}

// A real number, Enter keeping the preset value; 0 when refused otherwise.
int askRealOrKeep(int32_t flags, int prompt, double* value) {
    return GetReal(flags, GetPrompt(prompt), value) || GetLastInputStatus() == kInputEnter;
}

// The angle between items for n items over the angle to fill (degrees): a full turn shares it
// n ways, any other angle n - 1 ways (both ends hold an item).
double stepOf(double fill, int32_t items) {
    return fill == 360 ? fill / items : fill / (items - 1);
}

// The array made from the selection; the engine's error reported.  1, the body's answer.
template <class Handle> int makeArray(int code, Handle* handle) {
    IsmHidePickImage();
    if (int result = reditCallCode(static_cast<reditCommand>(code), handle)) {
        editFailed(result);
        return -1;
    }
    return 1;
}

// The command-line rectangular parameters; 0 when cancelled or refused.
int askRectangular(aHandleRectArray* h) {
    int32_t rows = 1, columns = 1;
    if (!GetInteger(kNoZeroNoNegative, GetPrompt(kPromptArrayRows), &rows)) return 0;
    if (!GetInteger(kNoZeroNoNegative, GetPrompt(kPromptArrayColumns), &columns)) return 0;
    double columnSpacing = 0, rowSpacing = 0;
    if (rows == 1 && columns == 1) {
        PromptText(GetPrompt(kPromptArrayOneItem));
        return 0;
    } else if (rows == 1) {
        if (!GetDistance(GetPrompt(kPromptArrayColumnSpacing), nullptr, &columnSpacing)) return 0;
    } else if (columns == 1) {
        if (!GetDistance(GetPrompt(kPromptArrayRowSpacing), nullptr, &rowSpacing)) return 0;
    } else if (!askCell(&columnSpacing, &rowSpacing)) {
        return 0;
    }
    *h = rectangularHandle(columns, rows, columnSpacing, rowSpacing);
    return 1;
}

// The command-line polar parameters; 0 when cancelled or refused.
int askPolar(const PromptKeywordTables& keywords, aHandlePolarArray* h) {
    GeoPoint centre = {0, 0};
    if (!askPixelPoint(kPromptArrayCentre, &centre)) return 0;
    int32_t items = 0;
    if (!GetInteger(kNoZeroNoNegative, GetPrompt(kPromptArrayItems), &items)) return 0;
    double fill = 360, step = 0;
    if (items > 0) {
        if (!askRealOrKeep(0, kPromptArrayFillAngle, &fill)) return 0;
        if (fill != 0) {
            if (items == 1) {
                PromptText(GetPrompt(kPromptArrayOneItem));
                return 0;
            }
            step = stepOf(fill, items);
        } else if (!GetReal(kNoZero, GetPrompt(kPromptArraySignedStep), &step)) {
            return 0; // Enter leaves no angle
        }
    } else {
        if (!askRealOrKeep(kNoZero, kPromptArrayFillAngle, &fill)) return 0;
        if (!GetReal(kNoZeroNoNegative, GetPrompt(kPromptArrayStep), &step)) return 0;
        if (fill < 0) {
            step = -step;
            fill = -fill;
        }
        // Counted in doubles: a tiny step cannot overflow the count.
        double n = std::trunc(fill / std::fabs(step));
        if (n * std::fabs(step) == fill && fill != 360) n += 1;
        if (!(n >= 1 && n <= INT32_MAX)) return 0;
        items = static_cast<int32_t>(n);
    }
    int32_t rotate = 1;
    if (!GetKeywordChoice(keywords.yesNo, GetPrompt(kPromptEditYesNoKeywords),
                          GetPrompt(kPromptArrayRotate), &rotate)) {
        if (GetLastInputStatus() != kInputEnter) return 0;
        rotate = 1;
    }
    GeoPoint reference = {0, 0};
    if (rotate != 1 && !askPixelPoint(kPromptArrayReference, &reference)) return 0;
    *h = {};
    REDIT_POLAR_ARRAY_NITEMS(h) = items;
    REDIT_POLAR_ARRAY_BASE_POINT(h) = centre;
    REDIT_POLAR_ARRAY_DATA_POINT(h) = reference;
    REDIT_POLAR_ARRAY_ANGLE(h) = step * kRadiansPerDegree;
    REDIT_POLAR_ARRAY_ROTATE(h) = rotate == 1 ? 1 : 0;
    return 1;
}

int arrayAtCommandLine(const CommandContext& c) {
    int32_t& last = c.kept.edit.lastArrayType;
    if (!selectRaster(c.image, 1, 0)) return editRefused();
    wchar_t question[512];
    zwSnwprintf(question, 512, GetPrompt(kPromptArrayTypeQuestion),
                GetPrompt(last == kPolar ? kPromptArrayPolarName : kPromptArrayRectangularName));
    int32_t type = last;
    if (!GetKeywordChoice(c.keywords.arrayTypes, GetPrompt(kPromptArrayTypeKeywords), question,
                          &type)) {
        if (GetLastInputStatus() != kInputEnter) return editRefused();
        type = last;
    }
    if (type == kPolar) {
        aHandlePolarArray h;
        if (!askPolar(c.keywords, &h)) return editRefused();
        int made = makeArray(REDIT_POLAR_ARRAY, &h);
        if (made == 1) last = kPolar;
        return 1;
    }
    aHandleRectArray h;
    if (!askRectangular(&h)) return editRefused();
    if (makeArray(REDIT_RECT_ARRAY, &h) == 1) last = kRectangular;
    return 1;
}

} // namespace

int RunArrayDialog(EditCommandsState& kept, uint8_t* arrayType, aHandleRectArray* rect,
                   aHandlePolarArray* polar) {
    *rect = {};
    *polar = {};
    ArrayDialogRecord& r = kept.arrayDialog;
    if (kept.arrayDialogFirstUse) {
        r = {};
        r.arrayType = 1;
        r.rows = 3;
        r.columns = 2;
        r.secondSpacing = 1.0;
        r.firstSpacing = 1.0;
        r.items = 4;
        r.fillAngle = 360.0;
        r.rotate = 1;
        kept.arrayDialogFirstUse = false;
    }
    for (;;) {
        if (!ZelColorArrayDialog(nullptr, &r, PluginPromptCallbacks())) {
            PrintSystemError(static_cast<uint32_t>(r.errorCode));
            return 0;
        }
        if (r.action != 1) break;
        double columnSpacing = 0, rowSpacing = 0;
        if (askCell(&columnSpacing, &rowSpacing)) {
            r.firstSpacing = columnSpacing;
            r.secondSpacing = rowSpacing;
        }
    }
    *arrayType = r.arrayType;
    if (r.arrayType) {
        *rect = rectangularHandle(r.columns, r.rows, r.firstSpacing, r.secondSpacing);
        return 1;
    }
    // One item over a part of a turn has no angle between items: refused as at the command
    // line.
    if (r.items < 1 || (r.items == 1 && r.fillAngle != 360)) {
        PromptText(GetPrompt(kPromptArrayOneItem));
        return 0;
    }
    REDIT_POLAR_ARRAY_NITEMS(polar) = r.items;
    REDIT_POLAR_ARRAY_ANGLE(polar) = stepOf(r.fillAngle, r.items) * kRadiansPerDegree;
    REDIT_POLAR_ARRAY_ROTATE(polar) = r.rotate ? 1 : 0;
    if (!askPixelPoint(kPromptArrayCentre, &REDIT_POLAR_ARRAY_BASE_POINT(polar))) return 0;
    if (!r.rotate && !askPixelPoint(kPromptArrayReference, &REDIT_POLAR_ARRAY_DATA_POINT(polar)))
        return 0;
    return 1;
}

int ArrayWithDialog(const CommandContext& c) {
    if (!selectRaster(c.image, 1, 0)) return editRefused();
    uint8_t type = 0;
    aHandleRectArray rect;
    aHandlePolarArray polar;
    if (!RunArrayDialog(c.kept.edit, &type, &rect, &polar)) return editRefused();
    if (type)
        makeArray(REDIT_RECT_ARRAY, &rect);
    else
        makeArray(REDIT_POLAR_ARRAY, &polar);
    return 1;
}

int Cmd_GARRAY(const CommandContext& c) {
    return DialogSwitchBit0() ? ArrayWithDialog(c) : arrayAtCommandLine(c);
}
