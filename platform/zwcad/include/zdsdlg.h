// zdsdlg.h - the host's dialog service for dialog-definition (DCL) files: load a file, open
// one of its dialogs, set and read tiles, attach actions, fill lists and draw image tiles,
// run the dialog and end it.
//
// Results are RTNORM, or RTERROR for a call the host refuses: an unknown dialog, file or tile
// key, a stale handle, a call out of order (zds_add_list without zds_start_list, a dialog
// started twice). Every refusal is written to the transcript and kept for tests
// (zwDialogErrors in zwdialogs.h).
//
// Files. zds_load_dialog looks for the file as zcedFindFile does (".dcl" added to a name
// without an extension). A missing file or one that is not well-formed DCL fails, and the
// transcript names the file, the line and what is wrong. The file may define tiles of its own
// (NAME : TYPE { ... }) before use, and uses the standard tiles (dialog, button, toggle,
// radio_button, radio_row/radio_column and their boxed forms, row, column, boxed_row,
// boxed_column, edit_box, list_box, popup_list, slider, image, image_button, text, spacer,
// ok_only, ok_cancel, ok_cancel_help, errtile, ...). A key may appear once in a dialog.
//
// Running. zds_start_dialog prints the dialog (name, label, position and every keyed tile with
// its value) and takes its answers from the script, one line at a time:
//   dialog NAME ITEM ...   (ITEM: set KEY=VALUE, press KEY [X,Y], slide KEY=VALUE, move X,Y,
//                           cancel); a value with blanks is written "KEY=\"a b\""
//   dialog cancel
// "set" changes a tile's value as typing or choosing does, without its action; "press" does
// what a click does (a toggle flips, a radio button turns on) and then runs the tile's action
// with reason 1 (X,Y: where an image button is clicked, in pixels); "slide" moves a slider and
// runs its action with reason 3 (dragging); "move" moves the dialog; "cancel" presses the
// cancel tile (is_cancel) and closes the dialog with 0 when it is still open. A tile without
// an action runs the dialog's default action; without one, the accept tile (or a button with
// is_default) closes with 1 and the cancel tile with 0. A disabled tile (its own mode or a
// container's) cannot be set or pressed. A mistake in a dialog line (unknown key, disabled
// tile, bad item) is reported and cancels the dialog; so does a line for another dialog or no
// line at all (the dialog is recorded as unanswered).
//
// Values: a toggle or radio button "0" or "1" (a radio cluster: the key of the button that is
// on), an edit box its text (at most edit_limit characters, 132 by default), a slider an
// integer between min_value and max_value, a list the selected index ("" none; several
// separated by blanks with multiple_select), a text tile its text.
//
// Image tiles are pictures of colour numbers (0 to 255, or the negative colours below) of
// width x 8 by height x 16 pixels (height from aspect_ratio when missing); zds_fill_image and
// zds_vector_image (both end points drawn) draw into the tile opened by zds_start_image and
// are clipped to it.
//
// Positions: zds_new_positioned_dialog at (-1, -1) opens the dialog at the host's place
// (200, 150); zds_done_positioned_dialog answers where the dialog is (after "move").
#pragma once

#include "zcbase.h"

typedef void* zds_hdlg;
typedef void* zds_htile;

// What an action receives. value points to the tile's value for the length of the call.
struct zds_callback_packet {
    zds_hdlg dialog;
    zds_htile tile;
    wchar_t* value;
    void* client_data;
    int reason; // CBR_
    int x, y;   // of a click in an image button
};
typedef void (*CLIENTFUNC)(zds_callback_packet* cpkt);
#define NULLCB ((CLIENTFUNC)0)

enum { CBR_SELECT = 1, CBR_LOST_FOCUS = 2, CBR_DRAG = 3, CBR_DOUBLE_CLICK = 4 };
enum { MODE_ENABLE = 0, MODE_DISABLE = 1, MODE_SETFOCUS = 2, MODE_SETSEL = 3, MODE_FLIP = 4 };
enum { LIST_CHANGE = 1, LIST_APPEND = 2, LIST_NEW = 3 };
enum { DLGCANCEL = 0, DLGOK = 1 };
// Colours of image tiles besides 0 to 255.
enum { BGLCOLOR = -2, DBGLCOLOR = -15, DFGLCOLOR = -16, LINELCOLOR = -18 };

int zds_load_dialog(const wchar_t* dclfile, int* dcl_id);
int zds_unload_dialog(int dcl_id);
int zds_new_dialog(const wchar_t* dlgname, int dcl_id, CLIENTFUNC def_callback, zds_hdlg* hdlg);
int zds_new_positioned_dialog(const wchar_t* dlgname, int dcl_id, CLIENTFUNC def_callback, int x,
                              int y, zds_hdlg* hdlg);
// Runs the dialog until it is done; *status gets the status it was done with. The handle is
// void afterwards.
int zds_start_dialog(zds_hdlg hdlg, int* status);
// Ends a running dialog (from one of its actions) with the status.
int zds_done_dialog(zds_hdlg hdlg, int status);
int zds_done_positioned_dialog(zds_hdlg hdlg, int status, int* x_result, int* y_result);
// Ends every running dialog with DLGCANCEL.
int zds_term_dialog();

int zds_action_tile(zds_hdlg hdlg, const wchar_t* key, CLIENTFUNC tilefunc);
int zds_client_data_tile(zds_hdlg hdlg, const wchar_t* key, void* clientdata);
int zds_set_tile(zds_hdlg hdlg, const wchar_t* key, const wchar_t* value);
// Copies at most maxlen - 1 characters and a terminator.
int zds_get_tile(zds_hdlg hdlg, const wchar_t* key, wchar_t* value, int maxlen);
// An attribute as the file wrote it (strings without quotes, booleans "true"/"false").
int zds_get_attr(zds_hdlg hdlg, const wchar_t* key, const wchar_t* attr, wchar_t* value, int len);
int zds_get_attr_string(zds_htile tile, const wchar_t* attr, wchar_t* value, int len);
int zds_mode_tile(zds_hdlg hdlg, const wchar_t* key, short mode);

// Lists: LIST_NEW empties the list, LIST_APPEND adds at the end, LIST_CHANGE replaces the
// entries from index on.
int zds_start_list(zds_hdlg hdlg, const wchar_t* key, short operation, short index);
int zds_add_list(const wchar_t* item);
int zds_end_list();

// Image tiles: the size in pixels.
int zds_dimensions_tile(zds_hdlg hdlg, const wchar_t* key, short* cx, short* cy);
int zds_start_image(zds_hdlg hdlg, const wchar_t* key);
int zds_fill_image(int x1, int y1, int width, int height, int color);
int zds_vector_image(int x1, int y1, int x2, int y2, int color);
int zds_end_image();
