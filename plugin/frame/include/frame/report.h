/*
 * report.h - the services of neighbouring subsystems that the frame cannot work without:
 * reporting engine results and system errors, the user message, the warning box, the dialog
 * switches, the command-echo variable and the document count.
 */
#ifndef ZELRAST_FRAME_REPORT_H
#define ZELRAST_FRAME_REPORT_H

#include <cstdint>

// A message for the user: a warning box when MessagesInBoxes, else a new line, the text and
// the alert character on standard output.
void ReportMessage(const wchar_t* text);
// Whether the user's messages go to warning boxes: the host has dialogs (HostHasDialogs) and
// the dialog switches last read (RefreshDialogSwitches) were not 0.
bool MessagesInBoxes();
// Shows main prompt `code` (a warning box in dialog mode, else a new line and the text on the
// command line), marks the current record out of memory for codes 1 and 21, then prints the
// pending system error, if any.
void ReportRasterEditError(int code);
// The system's text of the error and a line end; nothing for 0 or an error without a text.
void PrintSystemError(uint32_t error);
void PrintLastSystemError();
// The plug-in's last system error: set by its own failing system calls (errno values).
uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t error);

// The plug-in's message boxes: modal, without an owner window.  ShowMessageBox answers the
// button pressed (IDOK, IDCANCEL, IDYES, IDNO ...; 0 when the box could not be shown).
int32_t ShowMessageBox(const wchar_t* text, uint32_t type);
// Warning icon and OK, caption main prompt 663; 1.
int32_t ShowWarningBox(const wchar_t* text);
// OK and Cancel, warning icon, caption main prompt 663: OK stores 1 and Cancel 0 in *answer;
// any other outcome (no box) leaves it alone.  1.
int32_t AskOkCancel(const wchar_t* text, int32_t* answer);
// Yes, No and Cancel, question icon, caption dialog prompt 181: Yes stores 1 and answers 1, No
// stores 0 and answers 1, Cancel (or no box) stores 0 and answers 0.
int32_t AskYesNoCancel(const wchar_t* text, int32_t* answer);
// Bit 0: the host variable named by dialog prompt 18 is not 0; bit 1: that of prompt 19.
int32_t GetDialogSwitches();
// The dialog switches read afresh (GetDialogSwitches) and kept for MessagesInBoxes.
int32_t RefreshDialogSwitches();
// Sets the command-echo variable (main prompt 262) and answers its previous value.
int32_t SetCommandEcho(int32_t value);
// Open documents of the host; 0 without a document manager.
int DocumentCount();

#endif
