/*
 * dclsupport.h - what every dialog of the plug-in's dialog file shares: the dialog switch
 * bit, the one text buffer for formatted tile values, the image-tile routines, the plain
 * decimal reader, the OK and Cancel actions, and the runner convention.
 *
 * A dialog runner (1) copies the settings it edits into working copies, unless it is reopened
 * after a pick request; (2) opens its dialog with OpenDclDialog; (3) sets its tiles, modes and
 * actions; (4) runs it with RunDclDialog, its actions changing only the copies; (5) on 1 (OK)
 * writes the copies back, on 0 (Cancel) keeps the settings; (6) answers 16, 32, 48 or 80 when
 * a button asked for a measurement in the drawing: its caller serves the request at the
 * command line and opens it again as a reopening, so that the copies are kept.  DialogCopies
 * holds steps 1 and 5, RunDialogWithPicks is the caller's loop of step 6.  The callback
 * packet every action reads is the host's zds_callback_packet.
 */
#ifndef ZELRAST_INTERACT_DCLSUPPORT_H
#define ZELRAST_INTERACT_DCLSUPPORT_H

#include "zdsdlg.h"

#include <cstdint>

// Results of a dialog runner.
enum DialogResult : int {
    kDialogCancel = 0,
    kDialogOk = 1,
    kDialogPickBoxWidth = 16,       // measure a width with two corners
    kDialogPickReferenceLines = 32, // give reference lines
    kDialogPickLineWidth = 48,      // pick a raster line and take its width
    kDialogPickGap = 80,            // give the gap distance
};

// 1 for 16, 32, 48 and 80.
int IsDialogPickRequest(int result);

// Bit 0 of the dialog switches, read afresh (RefreshDialogSwitches).  Unlike dialog mode
// (IsDialogMode) it does not look at the host's version.
int DialogSwitchBit0();

// Formats (the C library's conversions: %ls for a wide string) into the dialogs' shared
// text buffer and answers it; the text is cut to the buffer.
// The buffer is overwritten by the next call.
const wchar_t* FormatDclText(const wchar_t* format, ...);
// The formatted text as the tile's value; the host's result.
int SetTileFormatted(zds_hdlg dialog, const wchar_t* key, const wchar_t* format, ...);

// Four lines of the open image tile around the rectangle of width x height pixels at (x, y):
// down the left edge, along the bottom, up the right edge, back along the top.
void DrawImageBorder(int x, int y, int width, int height, int colour);
// Fills the whole image tile with the colour and, with the border flag, outlines it in colour
// 7.  1, or 0 when the dialog has no such image tile.
int FillImageTile(zds_hdlg dialog, const wchar_t* key, int colour, int border);

// The value of a text of only the digits 0 to 9 and at most one decimal point ("2.5", ".5",
// "7."); 0 for anything else: null, empty, a sign, an exponent, a blank, a second point, or
// digits too many for a finite double.
double ParsePlainDecimal(const wchar_t* text);

// The actions of the tiles "accept" and "cancel": the dialog done with 1 or 0.
void DoneOk(zds_callback_packet* packet);
void DoneCancel(zds_callback_packet* packet);

// Opens the dialog from the plug-in's dialog file.  When the host cannot, dialog prompt 1
// followed by the name in double quotes and a line end goes to zcdbFail, and the answer is
// null (the runner answers 0).
zds_hdlg OpenDclDialog(const wchar_t* name);
// Runs the open dialog and answers the status it was done with; 0 when the host refuses.
int RunDclDialog(zds_hdlg dialog);

// The working copies of a runner's settings: taken at an opening, kept at a reopening, and
// written back only on OK.
template <class Settings> struct DialogCopies {
    Settings working{};
    void Begin(const Settings& settings, int reopen) {
        if (!reopen) working = settings;
    }
    int End(int result, Settings* settings) const {
        if (result == kDialogOk) *settings = working;
        return result;
    }
};

// The caller's loop: runs the runner with reopen 0, and while it answers a pick request,
// serves it and runs the runner again with the reopen value serve answers (1 or 2 as the
// runner defines them).  serve answers a negative number to give up, which ends the loop
// with 0.  The runner's last result otherwise.
typedef int (*DialogRunner)(int reopen, void* context);
typedef int (*DialogPickServer)(int request, void* context);
int RunDialogWithPicks(DialogRunner runner, DialogPickServer serve, void* context);

#endif
