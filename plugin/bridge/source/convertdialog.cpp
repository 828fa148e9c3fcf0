/*
 * convertdialog.cpp - RunRasterConvertDialog and RunPenSizeDialog.
 *
 * The tiles' actions change only the working copies in the bridge's state; the runner writes
 * them back on OK.  Buttons that need a measurement in the drawing end the dialog with a pick
 * request that the convert driver serves before it reopens the dialog.
 */
#include "convertdialog.h"
#include "bridgework.h"
#include "bridge/convertprompts.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/dclsupport.h"
#include "interact/vectoroutput.h"
#include "zdsdlg.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <cmath>
#include <cwchar>
#include <cerrno>

namespace {

// Runs the settings dialog of a conversion and, from one of its tiles, a second dialog for the
// sixteen pen widths. An opening fills the tiles from working copies held in the session, attaches
// the callbacks that the mode uses and waits for a result. Callbacks write the copies and refresh
// the tiles that depend on them; OK carries the copies into the vector output settings and the
// current image's pen table. The pen dialog works one level deeper, on a local copy that reaches
// the session only on its own OK. Both dialogs need a current image record.
ConvertDialogState& state() {
    return session().convertDialog;
}

ConvertCopies& copies() {
    return state().copies;
}

void mode(zds_hdlg dialog, const wchar_t* key, bool enable) {
    zds_mode_tile(dialog, key, enable ? MODE_ENABLE : MODE_DISABLE);
}

void setOn(zds_hdlg dialog, const wchar_t* key, bool on) {
    zds_set_tile(dialog, key, on ? L"1" : L"0");
}

// Value tiles ignore a call without a value; buttons have none.
bool hasValue(const zds_callback_packet* packet) {
    // A null pointer and an empty string both count as no value, so a callback may read
    // packet->value freely after this check.
    return packet->value && packet->value[0];
}

// A text's leading integer (after blanks and a sign); 0 when there is none, and far out of
// every tile's range when it does not fit.
long leadingInteger(const wchar_t* text) {
    // wcstol does not reset errno on success, so an old ERANGE would turn a good number into -1.
    // "12abc" gives 12, "abc" gives 0 and an overflow gives -1, which the callers' range checks
    // then reject or clamp.
    errno = 0;
    long v = std::wcstol(text, nullptr, 10);
    return errno == ERANGE ? -1 : v;
}

// A decimal number, or nothing when the text holds none or an unbounded one.
bool readDecimal(const wchar_t* text, double* out) {
    // wcstod leaves end at the start of the text when it read no number. *out is written only on
    // success, which lets onElevation pass the working copy itself and keep it on bad input.
    wchar_t* end = nullptr;
    double v = std::wcstod(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

void showSmoothing(zds_hdlg dialog, int32_t value) {
    SetTileFormatted(dialog, L"smooth_indx", L"%d", (int)value);
    SetTileFormatted(dialog, L"sliderNumElements", L"%d", (int)value);
}

// The conversion type's containers, as at the opening (a click on "contour" must make the
// curve and smoothing tiles usable, or they could never be set); mode 1 also follows the
// width source.
void showConversionType(zds_hdlg dialog, int32_t contour) {
    const ConvertCopies& c = copies();
    const int m = state().mode;
    mode(dialog, L"rectify_box", !contour);
    mode(dialog, L"contour_settings", contour);
    mode(dialog, L"polyline_spline_smooth", contour);
    mode(dialog, L"smoothSettings", contour);
    if (m == 0) mode(dialog, L"advanced", !contour);
    if (m == 1) {
        mode(dialog, L"size_table", c.widthSource == 1);
        mode(dialog, L"user_option", c.widthSource == 3);
    }
}

// Only the type changes here; the tiles of the other type are disabled, but their copies keep
// their values for a switch back through onContour.
void onCad(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().contour = 0;
    showConversionType(packet->dialog, 0);
}

void onContour(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().contour = 1;
    showConversionType(packet->dialog, 1);
}

void rectify(zds_callback_packet* packet, int32_t value) {
    if (!hasValue(packet)) return;
    copies().rectifyMode = value;
    // The pick that follows value 2 appends to this list, so directions left from an earlier
    // choice would mix with the new ones. The list lives in the driver's state and not among the
    // copies.
    bridgeWork().convert.refDirections.count = 0;
    // Starting a new list and ending it without adding a line empties the tile.
    zds_start_list(packet->dialog, L"reference", LIST_NEW, 0);
    zds_end_list();
    if (value == 2)
        zds_done_dialog(packet->dialog, kDialogPickReferenceLines);
    else
        mode(packet->dialog, L"reference", false);
}

void onOrtho(zds_callback_packet* packet) {
    rectify(packet, 0);
}
void onNone(zds_callback_packet* packet) {
    rectify(packet, 1);
}
void onRef(zds_callback_packet* packet) {
    rectify(packet, 2);
}

void onByWidth(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    const bool on = std::wcscmp(packet->value, L"0") != 0;
    copies().byWidth = on ? 1 : 0;
    mode(packet->dialog, L"size_table", on);
}

// A toggle whose copy flips, the tile set to match whatever the click left there.
void flip(zds_callback_packet* packet, const wchar_t* key, int32_t* copy) {
    // Each call inverts the copy, so one without a value has to leave before the flip.
    if (!hasValue(packet)) return;
    *copy = *copy ? 0 : 1;
    setOn(packet->dialog, key, *copy);
}

void onArrowheads(zds_callback_packet* packet) {
    flip(packet, L"arrowheads", &copies().arrowheads);
}
void onLinestyle(zds_callback_packet* packet) {
    flip(packet, L"linestyle", &copies().linestyle);
}

void onLinear(zds_callback_packet* packet) {
    if (hasValue(packet)) copies().linear = std::wcscmp(packet->value, L"1") == 0;
}
void onSaveRaster(zds_callback_packet* packet) {
    if (hasValue(packet)) copies().saveRaster = std::wcscmp(packet->value, L"1") == 0;
}

void onGapJump(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    ConvertCopies& c = copies();
    // The tile shows a drawing length while the copy holds whole pixels. If 0.25 units make 12.7
    // pixels, typing 0.25 stores 12 and the tile still reads 0.250; the next opening shows the
    // length of 12 pixels. Unreadable text brings back the length of the stored count.
    double value = PixelToUcsLength(c.gapJump);
    double typed = 0;
    // A length past what a pixel count holds is no gap: the old one stays.
    if (readDecimal(packet->value, &typed)) {
        // The limit is tested before the cast, because converting a double that an int32_t cannot
        // hold is undefined.
        const double pixels = UcsToPixelLength(typed);
        if (std::fabs(pixels) < 2147483647.0) {
            value = typed;
            c.gapJump = (int32_t)pixels;
        }
    }
    SetTileFormatted(packet->dialog, L"gapjump", L"%0.3f", value);
}

void onGapPick(zds_callback_packet* packet) {
    zds_done_dialog(packet->dialog, kDialogPickGap);
}

void onPolyline(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().spline = 0;
    setOn(packet->dialog, L"polyline", true);
}
void onSpline(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().spline = 1;
    setOn(packet->dialog, L"spline", true);
}

// There is no value check, since a button's call would never pass it. The copies are set before
// the dialog ends, and the reopened dialog shows source 0 as "fixed" with the measured width in
// its tile.
void onBox(zds_callback_packet* packet) {
    copies().widthSource = 0;
    copies().widthSourceKept = 0;
    zds_done_dialog(packet->dialog, kDialogPickBoxWidth);
}

void onPick(zds_callback_packet* packet) {
    copies().widthSource = 4;
    copies().widthSourceKept = 0;
    zds_done_dialog(packet->dialog, kDialogPickLineWidth);
}

// The -1 marks the source as one to restore: loadCopies then takes widthMode, whereas a 0 makes
// the next first opening start with the fixed width.
void onTable(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().widthSource = 1;
    copies().widthSourceKept = -1;
    mode(packet->dialog, L"size_table", true);
    mode(packet->dialog, L"user_option", false);
}

void onAverage(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().widthSource = 2;
    copies().widthSourceKept = -1;
    mode(packet->dialog, L"size_table", false);
    mode(packet->dialog, L"user_option", false);
}

// widthSourceKept stays as it is, because loadCopies reaches source 3 either way: as the stored
// mode when the flag is non-zero, as the fallback when it is 0.
void onFixed(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    copies().widthSource = 3;
    mode(packet->dialog, L"size_table", false);
    mode(packet->dialog, L"user_option", true);
}

void onFixedWidth(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    ConvertCopies& c = copies();
    // A result of 0 counts as invalid, and the tile gets the former width back. Source 3 is set in
    // both cases, so an entry here also selects the fixed width.
    const double value = ParsePlainDecimal(packet->value);
    if (value != 0)
        c.fixedWidth = value;
    else
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidValue));
    SetTileFormatted(packet->dialog, L"fwidth", L"%.3f", c.fixedWidth);
    c.widthSource = 3;
    mode(packet->dialog, L"size_table", false);
}

void onSmoothIndex(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    ConvertCopies& c = copies();
    const long v = leadingInteger(packet->value);
    // Bad input goes back to the stored setting, not to the last value entered in this dialog.
    // With a stored smoothing of 3 the tiles return to 7.
    if (v < 1 || v > 9) {
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidValue));
        c.smoothing = 10 - interact().vectorOutput.smoothing;
    } else {
        c.smoothing = (int32_t)v;
    }
    showSmoothing(packet->dialog, c.smoothing);
}

void onSlider(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    long v = leadingInteger(packet->value);
    // Positions outside the range are pulled in: 0 becomes 1 and 12 becomes 9. During a drag the
    // number only follows the slider; the copy changes on the final selection.
    v = v < 1 ? 1 : v > 9 ? 9 : v;
    if (packet->reason == CBR_SELECT) {
        copies().smoothing = (int32_t)v;
        showSmoothing(packet->dialog, copies().smoothing);
    } else if (packet->reason == CBR_DRAG) {
        showSmoothing(packet->dialog, (int32_t)v);
    }
}

void onElevation(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    readDecimal(packet->value, &copies().elevation);
    SetTileFormatted(packet->dialog, L"elevation", L"%f", copies().elevation);
}

// The nested dialog changes the session's pens, which storeCopies writes to the image. Cancelling
// the main dialog therefore drops pen changes that were already confirmed in the table.
void onSizeTable(zds_callback_packet* packet) {
    RunPenSizeDialog(packet);
}

struct Action {
    const wchar_t* tile;
    void (*action)(zds_callback_packet*);
    unsigned modes; // bit m: the tile is in mode m's dialog
};

// The masks are sums of 1, 2 and 4 for modes 0, 1 and 2: 7 means all three dialogs, 3 means modes
// 0 and 1, 5 means modes 0 and 2. A tile without a row here gets no callback.
const Action kActions[] = {
    {L"cad", onCad, 7},
    {L"contour", onContour, 7},
    {L"ortho", onOrtho, 7},
    {L"none", onNone, 7},
    {L"ref", onRef, 7},
    {L"by_width", onByWidth, 1},
    {L"size_table", onSizeTable, 3},
    {L"box", onBox, 2},
    {L"pick", onPick, 2},
    {L"table", onTable, 2},
    {L"average", onAverage, 2},
    {L"fixed", onFixed, 2},
    {L"fwidth", onFixedWidth, 2},
    {L"arrowheads", onArrowheads, 1},
    {L"linestyle", onLinestyle, 1},
    {L"linear", onLinear, 1},
    {L"gapjump", onGapJump, 1},
    {L"gappick", onGapPick, 1},
    {L"polyline", onPolyline, 5},
    {L"spline", onSpline, 5},
    {L"smooth_indx", onSmoothIndex, 7},
    {L"sliderNumElements", onSlider, 7},
    {L"elevation", onElevation, 7},
    {L"save_raster", onSaveRaster, 7},
};

// Runs at a first opening only, as after a pick it would throw away what the user had set. gapJump
// is not loaded here because the runner reads it under a condition of its own.
void loadCopies(double fixedWidth) {
    const VectorOutputSettings& s = interact().vectorOutput;
    ConvertDialogState& st = state();
    ConvertCopies& c = st.copies;
    c.contour = s.contour;
    c.rectifyMode = s.rectifyMode;
    c.byWidth = s.byWidth;
    c.linear = s.linear;
    c.arrowheads = s.arrowheads;
    c.linestyle = s.linestyle;
    c.spline = s.spline;
    c.widthSourceKept = s.widthSourceKept;
    // A flag of 0, as onBox and onPick leave it, opens with the fixed width: stored mode 4 with
    // flag 0 loads as 3, while mode 2 with flag -1 loads as 2.
    c.widthSource = s.widthSourceKept ? s.widthMode : 3;
    // The dialog counts smoothing in the opposite direction from the settings: a stored 3 is shown
    // as 7, and storeCopies turns 7 back into 3.
    c.smoothing = 10 - s.smoothing;
    c.elevation = s.elevation;
    c.saveRaster = s.saveRaster;
    c.fixedWidth = fixedWidth;
    const ImageRecord& image = *frame().curImage;
    for (int i = 0; i < 16; i++)
        st.pens[i] = image.penTable[i];
    st.penDefaultWidth = image.rubWidth;
}

void storeCopies() {
    VectorOutputSettings& s = interact().vectorOutput;
    const ConvertDialogState& st = state();
    const ConvertCopies& c = st.copies;
    s.contour = c.contour;
    s.rectifyMode = c.rectifyMode;
    s.byWidth = c.byWidth;
    s.linear = c.linear;
    s.arrowheads = c.arrowheads;
    s.linestyle = c.linestyle;
    s.gapJump = c.gapJump;
    s.spline = c.spline;
    s.widthMode = c.widthSource;
    s.widthSourceKept = c.widthSourceKept;
    s.smoothing = 10 - c.smoothing;
    s.elevation = c.elevation;
    s.saveRaster = c.saveRaster;
    for (int i = 0; i < 16; i++)
        frame().curImage->penTable[i] = st.pens[i];
}

} // namespace

int RunRasterConvertDialog(int m, double* fixedWidth, int reopen) {
    static const wchar_t* const kNames[] = {L"rasterconvert", L"rastersmooth", L"edgeconvert"};
    // m indexes kNames and serves as a shift count below, so a value out of range must leave here.
    if (m < 0 || m > 2) return kDialogCancel;
    ConvertDialogState& st = state();
    ConvertCopies& c = st.copies;
    st.mode = m;
    if (reopen == 0) loadCopies(*fixedWidth);
    // A gap pick puts its result into the settings, so reopen 1 has to read it from there. Reopen
    // 2 keeps the copy, which may hold a typed gap that is not stored yet.
    if (reopen == 0 || reopen == 1) c.gapJump = interact().vectorOutput.gapJump;
    // In mode 1 the caller's width wins at every opening; this is how a measured box or line width
    // gets into the tile.
    if (m == 1) c.fixedWidth = *fixedWidth;

    zds_hdlg dialog = OpenDclDialog(kNames[m]);
    if (!dialog) return kDialogCancel;
    setOn(dialog, c.contour ? L"contour" : L"cad", true);
    mode(dialog, L"rectify_box", !c.contour);
    mode(dialog, L"advanced", !c.contour);
    mode(dialog, L"contour_settings", c.contour);
    mode(dialog, L"polyline_spline_smooth", c.contour);
    mode(dialog, L"smoothSettings", c.contour);
    static const wchar_t* const kRectify[] = {L"ortho", L"none", L"ref"};
    if (c.rectifyMode >= 0 && c.rectifyMode <= 2) setOn(dialog, kRectify[c.rectifyMode], true);
    if (m == 0) {
        mode(dialog, L"line_widths", true);
        setOn(dialog, L"by_width", c.byWidth);
        mode(dialog, L"size_table", c.byWidth);
        setOn(dialog, L"arrowheads", c.arrowheads);
        setOn(dialog, L"linestyle", c.linestyle);
        setOn(dialog, L"linear", c.linear);
        SetTileFormatted(dialog, L"gapjump", L"%0.3f", PixelToUcsLength(c.gapJump));
    }
    if (m == 1) {
        // Sources 0, 3 and 4 each stand for a single number, measured or typed, so they share the
        // "fixed" button and its width tile.
        const bool fixedLike = c.widthSource == 0 || c.widthSource == 3 || c.widthSource == 4;
        setOn(dialog, L"line_widths", true);
        setOn(dialog, fixedLike ? L"fixed" : c.widthSource == 1 ? L"table" : L"average", true);
        mode(dialog, L"size_table", c.widthSource == 1);
        mode(dialog, L"user_option", fixedLike);
        SetTileFormatted(dialog, L"fwidth", L"%.3f", c.fixedWidth);
    }
    if (m != 1) setOn(dialog, c.spline ? L"spline" : L"polyline", true);
    showSmoothing(dialog, c.smoothing);
    SetTileFormatted(dialog, L"elevation", L"%f", c.elevation);
    setOn(dialog, L"save_raster", c.saveRaster == 1);
    for (const Action& a : kActions) {
        // For m = 1 the test bit is 2, so "size_table" with mask 3 is attached and "by_width" with
        // mask 1 is skipped.
        if (!(a.modes & (1u << m))) continue;
        zds_action_tile(dialog, a.tile, a.action);
        if (a.action == onSizeTable) zds_client_data_tile(dialog, a.tile, PenSizeClientData(0));
    }
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);

    const int result = RunDclDialog(dialog);
    if (result == kDialogOk) storeCopies();
    // Handed back for a pick request too, so a width typed before the pick is still there at the
    // reopening unless the pick measured a new one.
    if (m == 1) *fixedWidth = c.fixedWidth;
    return result;
}

namespace {

// Lives on the stack of RunPenSizeDialog and is reached by callbacks through client_data, so it
// must outlast the dialog's run.
struct PenSizeCopies {
    PenWidthEntry pens[16];
    double defaultWidth;
    int current; // the selected line, -1 before one is chosen
};

// Pen widths are stored in inches and shown in the image's unit: 0.1 appears as 0.1 when units is
// 1 and as 2.54 otherwise.
double shownWidth(double inches) {
    return frame().curImage->units == 1 ? inches : inches * 25.4;
}

const wchar_t* penLine(int index, const PenWidthEntry& pen) {
    const double width = shownWidth(pen.width);
    // Pens 1 to 7 have a prompt each under consecutive numbers, pen 3 using kDlgPromptPenLineFirst
    // + 2. Other pens share one prompt that also prints the pen number.
    if (pen.pen >= 1 && pen.pen <= 7)
        return FormatDclText(GetDlgPrompt(kDlgPromptPenLineFirst - 1 + pen.pen), index + 1, width);
    return FormatDclText(GetDlgPrompt(kDlgPromptPenLineOther), index + 1, (int)pen.pen, width);
}

// Valid only for the three tiles that were given the whole copy as client data; "default_width"
// carries a double* instead.
PenSizeCopies& penCopiesOf(zds_callback_packet* packet) {
    return *static_cast<PenSizeCopies*>(packet->client_data);
}

void replaceLine(zds_hdlg dialog, const PenSizeCopies& p) {
    // Replaces a single line and leaves the rest of the list alone. current must be 0 to 15, which
    // callers ensure by returning while it is -1.
    zds_start_list(dialog, L"width_select", LIST_CHANGE, (short)p.current);
    zds_add_list(penLine(p.current, p.pens[p.current]));
    zds_end_list();
}

void onWidthSelect(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    PenSizeCopies& p = penCopiesOf(packet);
    const long line = leadingInteger(packet->value);
    // The value is a zero-based line index, and this check protects the sixteen-entry array.
    if (line < 0 || line > 15) return;
    p.current = (int)line;
    const PenWidthEntry& pen = p.pens[p.current];
    SetTileFormatted(packet->dialog, L"p_width", L"%.3f", shownWidth(pen.width));
    SetTileFormatted(packet->dialog, L"color_number", L"%d", (int)pen.pen);
    FillImageTile(packet->dialog, L"show_image_color", pen.pen, 1);
}

void onColourNumber(zds_callback_packet* packet) {
    PenSizeCopies& p = penCopiesOf(packet);
    if (!hasValue(packet) || p.current < 0) return;
    PenWidthEntry& pen = p.pens[p.current];
    const long v = leadingInteger(packet->value);
    // A refused number puts the old pen back into the tile; a valid one changes the copy first,
    // and the tile, swatch and list line are then drawn from it.
    if (v < 1 || v > 255) {
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidValue));
        SetTileFormatted(packet->dialog, L"color_number", L"%d", (int)pen.pen);
        return;
    }
    pen.pen = (int32_t)v;
    SetTileFormatted(packet->dialog, L"color_number", L"%d", (int)pen.pen);
    FillImageTile(packet->dialog, L"show_image_color", pen.pen, 1);
    replaceLine(packet->dialog, p);
}

void onPenWidth(zds_callback_packet* packet) {
    PenSizeCopies& p = penCopiesOf(packet);
    if (!hasValue(packet) || p.current < 0) return;
    PenWidthEntry& pen = p.pens[p.current];
    const double value = ParsePlainDecimal(packet->value);
    if (value == 0) {
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidValue));
        SetTileFormatted(packet->dialog, L"p_width", L"%.3f", shownWidth(pen.width));
        return;
    }
    SetTileFormatted(packet->dialog, L"p_width", L"%.3f", value);
    // The inverse of shownWidth: 2.54 typed in millimetres is stored as 0.1 inch.
    pen.width = frame().curImage->units == 1 ? value : value / 25.4;
    replaceLine(packet->dialog, p);
}

void onDefaultWidth(zds_callback_packet* packet) {
    if (!hasValue(packet)) return;
    double* width = static_cast<double*>(packet->client_data);
    *width = ParsePlainDecimal(packet->value);
    SetTileFormatted(packet->dialog, L"default_width", L"%.3f", *width);
}

} // namespace

void RunPenSizeDialog(zds_callback_packet* packet) {
    // client_data serves as a plain flag here, and zero locks the default width tile.
    const bool defaultEditable = reinterpret_cast<intptr_t>(packet->client_data) != 0;
    ConvertDialogState& st = state();
    PenSizeCopies p = {};
    for (int i = 0; i < 16; i++)
        p.pens[i] = st.pens[i];
    p.defaultWidth = st.penDefaultWidth;
    p.current = -1;
    zds_hdlg dialog = OpenDclDialog(L"pensize_table");
    if (!dialog) return;
    if (!defaultEditable) mode(dialog, L"default_width", false);
    for (const wchar_t* tile : {L"width_select", L"color_number", L"p_width"}) {
        zds_client_data_tile(dialog, tile, &p);
    }
    zds_action_tile(dialog, L"width_select", onWidthSelect);
    zds_action_tile(dialog, L"color_number", onColourNumber);
    zds_action_tile(dialog, L"p_width", onPenWidth);
    zds_action_tile(dialog, L"default_width", onDefaultWidth);
    zds_client_data_tile(dialog, L"default_width", &p.defaultWidth);
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);
    SetTileFormatted(dialog, L"default_width", L"%.3f", p.defaultWidth);
    const wchar_t* guide = GetDlgPrompt(frame().curImage->units == 1 ? kDlgPromptWidthsInInches
                                                                     : kDlgPromptWidthsInMm);
    while (*guide == L' ')
        guide++;
    zds_set_tile(dialog, L"width_guide", guide);
    zds_start_list(dialog, L"width_select", LIST_NEW, 0);
    for (int i = 0; i < 16; i++)
        zds_add_list(penLine(i, p.pens[i]));
    zds_end_list();
    // Any other result leaves the session's pens untouched. The image record is not written here
    // even on OK.
    if (RunDclDialog(dialog) != kDialogOk) return;
    for (int i = 0; i < 16; i++)
        st.pens[i] = p.pens[i];
    st.penDefaultWidth = p.defaultWidth;
}
