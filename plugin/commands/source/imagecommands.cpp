/*
 * imagecommands.cpp - the image command bodies and the questions on the current record that
 * no command calls.
 *
 *   Cmd_GADESKEW, Cmd_GCROP, Cmd_GEDGE, Cmd_GINVERT, Cmd_GREFLCT, Cmd_GTURN, Cmd_GRESIZE,
 *   Cmd_GSCAN, Cmd_GVSCAN, Cmd_GDESKEW, Cmd_GSPECKL,
 *   Cmd_GCOORDS, Cmd_GOSNAP
 *   ImageCommandIdleA, ImageCommandIdleB, ImageCommandIdleC, ImageCommandIdleArgument,
 *   CurrentImageIsOpen, AskRangeValue, AskRasterOsnapMask, MoveImageInsertion,
 *   ChooseImageColors, ConvertWholeRasterToLayer
 *
 * Each body is a short script: the active image first, then the user's answers in drawing
 * units of the current UCS, converted to pixels of the active image only when handed to the
 * engine.  The engine draws what it changes back into the host image through the drawing
 * callbacks the activation installed; where a command changes the picture's size the
 * definition is given the new size and the engine draws the whole picture again.  Every
 * cancelled question after a selection was started cancels the edit, which puts the engine's
 * picture back without touching the host image, so a cancel changes nothing anywhere.
 */
#include "commands/imagecommands.h"
#include "commands/attachcommands.h"
#include "bridge/bridge.h"
#include "bridge/convertprompts.h"
#include "bridge/promptids.h"
#include "bridge/selectionprompts.h"
#include "commands/cutpasteprompts.h"
#include "commands/imagecommandprompts.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/shapes.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "rasterize/burncommands.h"
#include "frame/framestate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <new>
#include <vector>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 57.29577951308232;
// A size typed in drawing units rarely comes to a whole number of pixels exactly.
constexpr double kPixelSlack = 1e-9;
// GOSNAP's names are at most this long; its answer at most kSnapAnswerChars.
constexpr size_t kSnapNameChars = 8;
constexpr size_t kSnapAnswerChars = 1024;
// The bits of GOSNAP's modes (end point, intersection, nearest, edge): 0xA21.
constexpr int32_t kSnapModeBits = 2593;
// The layer of ConvertWholeRasterToLayer's entities.
constexpr const wchar_t* kWholeRasterLayer = L"zelsmart";

// A formatted prompt in a buffer of the caller's (a %s takes a wide string, as the prompt
// files are written for).
template <size_t N, class... Args>
const wchar_t* formatPrompt(wchar_t (&buffer)[N], int prompt, Args... args) {
    zwSnwprintf(buffer, N, GetPrompt(prompt), args...);
    return buffer;
}

// A keyword question: the table's names, blank-separated, are the keywords offered; the
// question is the prompt followed by the default text.  1 with *value set by a keyword, 1
// with *value unchanged on Enter, 0 on cancel or failure.
int askKeyword(const KeywordEntry* table, int question, int defaultText, int32_t* value) {
    std::wstring keywords;
    for (const KeywordEntry* row = table; row->name; row++)
        keywords += (keywords.empty() ? L"" : L" ") + std::wstring(row->name);
    std::wstring text = std::wstring(GetPrompt(question)) + GetPrompt(defaultText);
    int32_t answer = -1;
    if (GetKeywordChoice(table, keywords.c_str(), text.c_str(), &answer))
        return answer < 0 ? 0 : (*value = answer, 1);
    return GetLastInputStatus() == kInputEnter;
}

// The working message and a line end, before a long engine operation.
void sayWorking() {
    PromptText(GetPrompt(kPromptConverting));
    PrintFormatted(L"\n");
}

// An engine step whose C++ library may throw (the cleaning and conversion libraries): its
// result, an exception counted as the memory or library failure it stands for.
template <class Step> int runGuarded(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return REDIT_RES_MEMORY;
    } catch (...) {
        return REDIT_RES_LIBRARY;
    }
}

int runGuarded(int code, reditRecordRef handle) {
    return runGuarded([&] { return reditCallCode(static_cast<reditCommand>(code), handle); });
}

// Step 4 of the pattern: the record follows the engine's picture and the definition takes
// its size; 1 when the definition could be given the new size.
int followPictureSize(const ImageRecord& r) {
    UpdateImagePlacement(r.insertionPoint.x, r.insertionPoint.y);
    return IsmImageChangedSize(r.pixelHeight, r.pixelWidth);
}

// The end of GDESKEW on any failure after the selection started.
int deskewFailed(int result) {
    if (result) ReportRasterEditError(result);
    IsmHidePickImage();
    IsmCancelEdit();
    return 0;
}

// GDESKEW steps 2 to 4 once the selection is made: 0 or the engine result that stopped them,
// -1 when the user gave no angle.
int deskewSelection(const ImageRecord& image) {
    aHandleBounds bounds = {};
    if (int result = reditCall<REDIT_BOUNDS>(bounds)) return result;
    GeoExtents box = REDIT_BOUNDS_PICTURE(&bounds);
    PixelToUcsExtents(&box);
    double angle = 0;
    if (!GetSkewAngle(&angle)) return -1;
    wchar_t text[128];
    PromptText(formatPrompt(text, kPromptSkewAngle, std::fabs(angle) * kDegreesPerRadian));
    GeoPoint centre = {(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
    IsmHidePickImage();
    aHandleDeskew deskew = {};
    REDIT_DESKEW_ANGLE(&deskew) = angle;
    REDIT_DESKEW_POINT(&deskew) = UcsToPixel(centre);
    if (int result = reditCall<REDIT_DESKEW>(deskew)) return result;
    // The turned selection is shown, then dropped into the picture where it lies.  The deskew
    // left it selected, so the recall that follows may answer that picks were made (15).
    IsmShowPickImage(image.pickColor);
    reditCall<REDIT_ADD>();
    reditCall<REDIT_PREVIOUS>();
    IsmHidePickImage();
    GeoPoint origin = UcsToPixel(GeoPoint{0, 0});
    aHandleMove move = {};
    REDIT_MOVE_POINT1(&move) = origin;
    REDIT_MOVE_POINT2(&move) = origin;
    REDIT_MOVE_PRESERVE(&move) = 0;
    return reditCall<REDIT_MOVE>(move);
}

// GSPECKL step 1, the measure keyword: the size of the object at a point, in drawing units.
int measureSpeckle(const PromptKeywordTables& keywords, double* size) {
    GeoPoint point = {0, 0};
    if (!GetPointOrKeyword(keywords.selectionOptions, nullptr,
                           GetPrompt(kPromptSpeckleMeasurePoint), &point))
        return 0;
    aHandlePoint measure = {};
    REDIT_POINT_SOURCE(&measure) = UcsToPixel(point);
    if (int result = reditCall<REDIT_SPECKLE_SIZE>(measure)) {
        ReportRasterEditError(result);
        return 0;
    }
    *size = PixelToUcsLength(REDIT_POINT_WIDTH(&measure));
    return 1;
}

// GSPECKL step 1: the speckle size in drawing units, typed, measured as a box side or at an
// object; Enter keeps the last one.
int askSpeckleSize(const CommandContext& c, double* size) {
    const ImageRecord& r = c.image;
    wchar_t text[128];
    double value = *size;
    formatPrompt(text, kPromptSpeckleSize, *size);
    if (GetRealOrBox(c.keywords.exitChoice2, GetPrompt(kPromptSpeckleSizeKeywords), text, 1,
                     std::fmax(r.pixelWidth, r.pixelHeight), &value)) {
        *size = value;
        return 1;
    }
    int32_t status = GetLastInputStatus();
    if (status == kInputEnter) return 1;
    if (status == 4) return measureSpeckle(c.keywords, size);
    return 0;
}

// A keyword's name from the colour table, or the number when the table has no name for it.
const wchar_t* colourName(const KeywordEntry* colors, int32_t colour, wchar_t (&buffer)[16]) {
    if (const wchar_t* name = KeywordName(colors, colour)) return name;
    swprintf(buffer, 16, L"%d", colour);
    return buffer;
}

// One colour question of ChooseImageColors: 1 with *colour replaced by a keyword or kept on
// Enter, 0 otherwise.
int askColour(const KeywordEntry* colors, int prompt, int32_t* colour) {
    wchar_t name[16], text[256];
    formatPrompt(text, prompt, colourName(colors, *colour, name));
    int32_t answer = -1;
    if (GetKeywordChoice(colors, GetPrompt(kPromptColourKeywords), text, &answer))
        return answer < 0 ? 0 : (*colour = answer, 1);
    return GetLastInputStatus() == kInputEnter;
}

// GOSNAP's answer split at commas: 1 with *mask the modes ORed (0 for "none" or an empty
// answer), 0 when a name is too long or unknown.
int parseSnapModes(const KeywordEntry* snapModes, const wchar_t* answer, int32_t* mask) {
    *mask = 0;
    if (!*answer) return 1;
    const wchar_t* p = answer;
    for (;;) {
        const wchar_t* end = wcschr(p, L',');
        size_t length = end ? (size_t)(end - p) : wcslen(p);
        if (length > kSnapNameChars) return 0;
        wchar_t name[kSnapNameChars + 1];
        wmemcpy(name, p, length);
        name[length] = 0;
        int32_t value = FindKeywordUpper(snapModes, name);
        if (value < 0) return 0;
        if (value == 0) {
            *mask = 0;
            return 1;
        }
        *mask |= value;
        if (!end) return 1;
        p = end + 1;
    }
}

} // namespace

// ---- the commands ----

int Cmd_GADESKEW(const CommandContext&) {
    sayWorking();
    IsmClearImage();
    double angle = 0;
    int result = runGuarded([&] { return AutoDeskewCurrentImage(&angle); });
    // The deskew works on an empty pick of the whole picture, which it leaves open: it is
    // ended here, so that no later close of the engine draws it into a host image.
    IsmCancelEdit();
    if (result) {
        ReportRasterEditError(result);
        // The host image was cleared for the engine to draw into: it shows the picture again.
        IsmRedrawImage();
        return 0;
    }
    // Nothing else tells the user whether the scan was turned, by how much and which way: a
    // bare angle beside GDESKEW's (which shows the size of the picked line's skew) would read
    // as agreement where the two turns were opposite.  The page's content turned
    // counter-clockwise as seen when the measured angle is positive (rows fell to the right).
    wchar_t text[128];
    if (angle == 0)
        PromptText(GetPrompt(kPromptSkewLeft));
    else
        PromptText(formatPrompt(text,
                                angle > 0 ? kPromptTurnedCounterClockwise : kPromptTurnedClockwise,
                                std::fabs(angle) * kDegreesPerRadian));
    return 1;
}

int Cmd_GCROP(const CommandContext&) {
    GeoExtents window = {};
    if (!GetWindow(nullptr, nullptr, GetPrompt(kPromptWindowFirst), GetPrompt(kPromptWindowOther),
                   nullptr, &window))
        return 1;
    // The engine would clamp a window beside the picture to its edge and whiten all of it.
    PixelRect rect;
    int held = UcsWindowToPicturePixels(&window, &rect);
    if (held != kWindowHoldsPixels) {
        wchar_t text[512];
        aHandleStatus status = {};
        reditCall<REDIT_STATUS>(status);
        if (held == kWindowHasNoArea)
            formatPrompt(text, kPromptWindowNoArea, window.xmin, window.ymin, window.xmax,
                         window.ymax);
        else
            formatPrompt(text, kPromptWindowOutside, window.xmin, window.ymin, window.xmax,
                         window.ymax, int(status.width), int(status.height));
        PromptText(text);
        return 0;
    }
    aHandleCrop crop = {};
    REDIT_CROP_WINDOW(&crop) = PixelRectToEngineWindow(rect);
    if (int result = reditCall<REDIT_CROP>(crop)) {
        ReportRasterEditError(result);
        return 0;
    }
    return 1;
}

int Cmd_GEDGE(const CommandContext& c) {
    if (!SelectRasterArea(c.image, 1, &c.image.selectionOption, GetPrompt(kPromptSelectionKeywords),
                          1, RasterizeEntitiesOption)) {
        IsmCancelEdit();
        return 0;
    }
    sayWorking();
    aHandleEdge edge = {};
    REDIT_EDGE_MODE(&edge) = 1;
    if (int result = runGuarded(REDIT_EDGE, &edge)) {
        ReportRasterEditError(result);
        IsmCancelEdit();
        return 0;
    }
    return 1;
}

int Cmd_GINVERT(const CommandContext&) {
    if (int result = reditCall<REDIT_INVERT>()) {
        ReportRasterEditError(result);
        return 0;
    }
    return 1;
}

int Cmd_GREFLCT(const CommandContext& c) {
    int32_t type = 1;
    if (!askKeyword(c.keywords.flipOptions, kPromptReflectQuestion, kPromptReflectDefault, &type))
        return 0;
    aHandleFlip flip = {};
    REDIT_FLIP_TYPE(&flip) = type;
    if (int result = reditCall<REDIT_FLIP>(flip)) {
        ReportRasterEditError(result);
        return 0;
    }
    int changed = followPictureSize(c.image);
    IsmRedrawImage();
    return changed;
}

int Cmd_GTURN(const CommandContext&) {
    int32_t quarters = 1;
    if (!askKeyword(g_kwQuarterTurns, kPromptTurnQuestion, kPromptTurnDefault, &quarters)) return 0;
    return TurnCurrentImage(quarters * kPi / 2);
}

int Cmd_GRESIZE(const CommandContext& c) {
    const ImageRecord& r = c.image;
    double corner[2] = {r.insertionPoint.x, r.insertionPoint.y};
    if (!GetPointWithDefault(GetPrompt(kPromptFirstCornerAt), corner)) return 0;
    GeoPoint first = {corner[0], corner[1]};
    GeoExtents window = {};
    if (!GetWindow(nullptr, nullptr, nullptr, GetPrompt(kPromptWindowOtherCorner), &first, &window))
        return 0;
    // A frame beside the picture would keep none of its pixels.
    PixelRect rect;
    if (UcsWindowToPicturePixels(&window, &rect) == kWindowMissesPicture) {
        aHandleStatus status = {};
        reditCall<REDIT_STATUS>(status);
        wchar_t text[512];
        PromptText(formatPrompt(text, kPromptResizeOutside, window.xmin, window.ymin, window.xmax,
                                window.ymax, int(status.width), int(status.height)));
        return 0;
    }
    int resized = ResizeImageToWindow(&window);
    IsmDeactivate();
    return resized;
}

int Cmd_GSCAN(int32_t) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    PrintFormatted(L"\n");
    return 1;
}

int Cmd_GVSCAN(int32_t argument) {
    return Cmd_GSCAN(argument);
}

int Cmd_GDESKEW(const CommandContext& c) {
    if (!SelectRasterArea(c.image, 1, &c.image.selectionOption, GetPrompt(kPromptSelectionKeywords),
                          0, RasterizeEntitiesOption))
        return deskewFailed(0);
    int result = deskewSelection(c.image);
    if (result) return deskewFailed(result > 0 ? result : 0);
    UpdatePlacementAndLimits(c.image.insertionPoint.x, c.image.insertionPoint.y);
    return 1;
}

namespace {

// The 8-connected objects of the current picture, counted from its rows' runs; -1 when a row
// cannot be read.  Removing speckles takes whole objects, so the count falls by the number of
// speckles removed.  Only two rows' runs are held, their objects numbered afresh each row, so
// a dense A0 sheet costs no more memory than a row of it.
long pictureObjects() {
    // The engine's own size of its picture: a row fills that many bits.
    aHandleStatus status = {};
    if (reditCall<REDIT_STATUS>(status) != 0) return -1;
    const double w = REDIT_STATUS_WIDTH(&status), h = REDIT_STATUS_HEIGHT(&status);
    if (!(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX)) return -1;
    const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
    std::vector<uint32_t> words(static_cast<size_t>((int64_t(width) + 31) / 32));
    struct Run {
        int32_t from, to, object; // object: of the row above, numbered 0 .. objectsAbove - 1
    };
    std::vector<Run> above, here;
    std::vector<int32_t> parent, renumbered;
    auto root = [&](int32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    int32_t objectsAbove = 0;
    long objects = 0;
    for (int32_t y = 0; y < height; ++y) {
        aHandleRowBits row = {y, words.data()};
        if (reditCall<REDIT_READ_ROW_BITS>(row) != 0) return -1;
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        here.clear();
        for (int32_t x = 0; x < width;) {
            if ((x & 7) == 0 && bytes[x >> 3] == 0) {
                x += 8;
                continue;
            }
            if (!(bytes[x >> 3] & (0x80 >> (x & 7)))) {
                ++x;
                continue;
            }
            const int32_t from = x;
            while (x < width && (bytes[x >> 3] & (0x80 >> (x & 7))))
                ++x;
            here.push_back({from, x - 1, 0});
        }
        // Nodes: the objects of the row above, then this row's runs.  A run is a new object
        // until it joins one: touching runs above (diagonals included) join theirs.
        const int32_t n = objectsAbove + static_cast<int32_t>(here.size());
        parent.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            parent[i] = i;
        objects += static_cast<long>(here.size());
        size_t k = 0;
        for (size_t r = 0; r < here.size(); ++r) {
            const Run& run = here[r];
            while (k < above.size() && above[k].to < run.from - 1)
                ++k;
            for (size_t j = k; j < above.size() && above[j].from <= run.to + 1; ++j) {
                const int32_t a = root(objectsAbove + static_cast<int32_t>(r)),
                              b = root(above[j].object);
                if (a != b) {
                    parent[a] = b;
                    --objects;
                }
            }
        }
        // This row's runs numbered by their objects, for the next row.
        renumbered.assign(static_cast<size_t>(n), -1);
        int32_t next = 0;
        for (size_t r = 0; r < here.size(); ++r) {
            const int32_t top = root(objectsAbove + static_cast<int32_t>(r));
            if (renumbered[top] < 0) renumbered[top] = next++;
            here[r].object = renumbered[top];
        }
        objectsAbove = next;
        std::swap(above, here);
    }
    return objects;
}

} // namespace

int Cmd_GSPECKL(const CommandContext& c) {
    // Until a size was given, the first offer is 0.0075 inch of paper in the drawing's units:
    // 1.5 to 3 pixels at 200 to 400 dpi, below the periods and i-dots of 8-point text.
    const double kFirstSpeckleInches = 0.0075;
    ImageCommandsState& kept = c.kept.image;
    double size = kept.speckleSize > 0 ? kept.speckleSize : kFirstSpeckleInches * c.image.scale;
    if (!askSpeckleSize(c, &size)) return 0;
    // The engine compares an object's extent, its last pixel less its first, with the limit:
    // objects of at most the size go, and one pixel more stays.
    double pixels = std::floor(UcsToPixelLength(size) + kPixelSlack) - 1;
    int32_t mode = kept.speckleMode;
    if (!askKeyword(c.keywords.speckleOptions, kPromptSpeckleOption,
                    mode ? kPromptSpeckleDefaultSelect : kPromptSpeckleDefaultAll, &mode))
        return 0;
    aHandleSpeckle speckle = {};
    REDIT_SPECKLE_WIDTH(&speckle) = pixels;
    REDIT_SPECKLE_HEIGHT(&speckle) = pixels;
    REDIT_SPECKLE_MODE(&speckle) = mode;
    if (int result = reditCall<REDIT_SPECKLE>(speckle)) {
        ReportRasterEditError(result);
        return 0;
    }
    kept.speckleMode = mode;
    kept.speckleSize = size;
    // The picked speckles leave the picture while they are selected: counted before the
    // selection and after the removal, the objects tell how many went.
    const long before = pictureObjects();
    c.session.selectingSpeckles = 1;
    int selected =
        SelectRasterArea(c.image, 1, &kept.speckleSelectOption,
                         GetPrompt(kPromptSpeckleSelectKeywords), 1, RasterizeEntitiesOption);
    c.session.selectingSpeckles = 0;
    if (!selected) {
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    if (int result = runGuarded(REDIT_SPECK_END, nullptr)) {
        ReportRasterEditError(result);
        IsmCancelEdit();
        return 0;
    }
    const long after = before >= 0 ? pictureObjects() : -1;
    if (after >= 0 && before >= after) {
        wchar_t said[128];
        zwSnwprintf(said, std::size(said), GetPrompt(kPromptSpecklesRemoved),
                    static_cast<int>(std::min<long>(before - after, INT32_MAX)));
        PromptText(said);
    }
    return 1;
}

int Cmd_GCOORDS(const CommandContext& c) {
    GraphScreen();
    wchar_t text[128];
    double first = c.kept.image.coordsDistance;
    if (!GetDistance(formatPrompt(text, kPromptFirstDistance, first), nullptr, &first)) return 0;
    double second = first;
    if (!GetDistance(formatPrompt(text, kPromptSecondDistance, first), nullptr, &second)) return 0;
    PrintFormatted(L"\n");
    // Equal distances, or one that is no length, leave the image as it is, and say so before
    // the base point that would not be used.
    if (!(first > 0) || !(second > 0) || !std::isfinite(second / first) || second == first) {
        PromptText(GetPrompt(kPromptCoordsUnchanged));
        return 0;
    }
    c.kept.image.coordsDistance = first;
    double base[2] = {0, 0};
    if (!GetPointWithDefault(GetPrompt(kPromptScaleBasePoint), base)) return 0;
    zds_name entity = {0, 0};
    ZcDbObjectId id = GetIsmState()->GetImageEntity();
    if (id.isNull() || zcdbGetZdsName(entity, id) != Zcad::eOk) return 0;
    const double point[3] = {base[0], base[1], 0};
    resbuf* args = zcutBuildList(RTSTR, L"_SCALE", RTENAME, entity, RTSTR, L"", RT3DPOINT, point,
                                 RTREAL, second / first, RTNONE);
    if (!args) return 0;
    SetCommandEcho(0);
    zcedCmdS(args);
    zcedCommand(RTNONE);
    SetCommandEcho(1);
    zcutRelRb(args);
    // What the help promises: the image's new size, from the distance measured to the one
    // it should be.
    wchar_t said[256];
    zwSnwprintf(said, std::size(said), GetPrompt(kPromptCoordsScaled), second / first, first,
                second, base[0], base[1]);
    PromptText(said);
    return 1;
}

int Cmd_GOSNAP(const CommandContext& c) {
    for (;;) {
        wchar_t answer[kSnapAnswerChars + 1] = {};
        if (!GetString(0, GetPrompt(kPromptSnapModesQuestion), answer, std::size(answer))) return 0;
        int32_t mask = 0;
        if (!parseSnapModes(c.keywords.snapModes, answer, &mask)) {
            PromptText(GetPrompt(kPromptSnapModeInvalid));
            continue;
        }
        // An empty answer chose nothing; "none" chose to clear the mask.
        if (answer[0] == 0) return 0;
        c.session.rasterOsnapMask = mask;
        MapSnapModeBits(mask);
        return 1;
    }
}

// ---- kept without a caller ----

int ImageCommandIdleA() {
    return 1;
}

int ImageCommandIdleB() {
    return 1;
}

int ImageCommandIdleC() {
    return 1;
}

int ImageCommandIdleArgument(int32_t) {
    return 0;
}

int CurrentImageIsOpen(const CommandContext& c) {
    return ImageRecordIsOpen(&c.image);
}

int AskRangeValue(const CommandContext& c) {
    int32_t value = c.kept.image.rangeValue;
    for (;;) {
        wchar_t text[128];
        if (!GetInteger(4, formatPrompt(text, kPromptRangeValue, value), &value)) return 0;
        if (value >= 1 && value <= 50) break;
    }
    c.kept.image.rangeValue = value;
    return 1;
}

int AskRasterOsnapMask(const CommandContext& c) {
    wchar_t text[128];
    int32_t value = c.session.rasterOsnapMask;
    if (!GetInteger(4, formatPrompt(text, kPromptSnapMaskValue, value), &value)) return 0;
    c.session.rasterOsnapMask = value & kSnapModeBits;
    MapSnapModeBits(c.session.rasterOsnapMask);
    return 1;
}

int MoveImageInsertion(const CommandContext& c) {
    const ImageRecord* active = IsmActiveImageRecord(&c.image, Cmd_GACTIVE);
    if (!active) return 0;
    GeoPoint base = {0, 0}, second = {0, 0};
    if (!GetDisplacement(&base, &second)) return 0;
    const GeoPoint& at = active->insertionPoint;
    UpdatePlacementAndLimits(at.x + second.x - base.x, at.y + second.y - base.y);
    return 1;
}

int ChooseImageColors(const CommandContext& c) {
    ImageRecord& r = c.image;
    int32_t image = r.imageColor, pick = r.pickColor;
    if (IsDialogMode()) {
        // The raster colour, then the highlight colour; a dialog not ended with OK leaves its
        // colour.
        const int raster = 0, highlight = 1;
        int chosen = 0, okImage = 0, okPick = 0;
        if (RunColorDialog(image, &chosen, &okImage, &raster)) image = chosen;
        if (RunColorDialog(pick, &chosen, &okPick, &highlight)) pick = chosen;
        if (!okImage && !okPick) return 0;
    } else if (!askColour(c.keywords.colors, kPromptImageColour, &image) ||
               !askColour(c.keywords.colors, kPromptPickColour, &pick)) {
        return 0;
    }
    if (image == r.imageColor && pick == r.pickColor) return 1;
    aHandleColor colours = {};
    REDIT_COLOR_FG(&colours) = image;
    REDIT_COLOR_BG(&colours) = 0;
    REDIT_COLOR_HL(&colours) = pick;
    REDIT_COLOR_FN(&colours) = nullptr;
    if (int result = reditCall<REDIT_COLOR>(colours)) {
        ReportRasterEditError(result);
        return 0;
    }
    if (image != r.imageColor) {
        GraphScreen();
        RefreshDrawing();
    }
    r.imageColor = image;
    r.pickColor = pick;
    return 1;
}

int ConvertWholeRasterToLayer(const CommandContext& c) {
    if (!IsmEnsureActiveImage(&c.image, Cmd_GACTIVE)) return 0;
    const wchar_t* layer = c.session.vectorRun.outputLayer;
    c.session.vectorRun.outputLayer = kWholeRasterLayer;
    reditCall<REDIT_PICK_CUT>();
    reditCall<REDIT_ADD>();
    reditCall<REDIT_ALL>();
    aHandleConvert convert = {};
    REDIT_CONVERT_COMPOSED_SEGMENTS(&convert) = 1;
    REDIT_CONVERT_FUNCTION(&convert) = convertCallBack;
    REDIT_CONVERT_ERASE(&convert) = 0;
    ResetVectorCounters();
    sayWorking();
    int result = runGuarded(REDIT_CONVERT, &convert);
    c.session.vectorRun.outputLayer = layer;
    if (result) {
        ReportRasterEditError(result);
        return 0;
    }
    return 1;
}
