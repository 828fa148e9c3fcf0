/*
 * cinfodialog.cpp - the contour elevation dialog of GCELEV.
 */
#include "interact/cinfodialog.h"

#include "frame/promptids.h"
#include "frame/prompts.h"
#include "interact/cadservices.h"
#include "interact/dclsupport.h"
#include "interact/interactstate.h"
#include "zcdb.h"
#include "zdsdlg.h"

#include <cmath>
#include <cwchar>
#include <string>

namespace {

// The two values being edited. The tile callbacks change a working copy of this type, reached
// through the tile's client data, so the shared cleanup settings stay untouched while the dialog
// is open.
struct CinfoCopies {
    double base;
    double interval;
};

// Only the display is rounded: 1.237 appears as 1.24 while the copy keeps 1.237.
void ShowValue(zds_hdlg dialog, const wchar_t* key, double value) {
    SetTileFormatted(dialog, key, L"%.2f", value);
}

// The tile's text as a decimal number into the copy; text that is no finite number (nothing
// to read, "nan", an overflow) leaves the copy as it was.
void ReadValue(zds_callback_packet* packet, double* copy) {
    const wchar_t* text = packet->value ? packet->value : L"";
    wchar_t* end = nullptr;
    double value = wcstod(text, &end);
    // end equals text when no number was read. Trailing text is ignored, so "12.5m" gives 12.5.
    if (end != text && std::isfinite(value)) *copy = value;
}

void OnBaseElevation(zds_callback_packet* packet) {
    auto* copies = static_cast<CinfoCopies*>(packet->client_data);
    ReadValue(packet, &copies->base);
    // Writing the value back normalises what was typed and, after unusable input, brings the
    // previous number back into the tile.
    ShowValue(packet->dialog, L"b_elev", copies->base);
}

void OnInterval(zds_callback_packet* packet) {
    auto* copies = static_cast<CinfoCopies*>(packet->client_data);
    ReadValue(packet, &copies->interval);
    ShowValue(packet->dialog, L"c_int", copies->interval);
}

} // namespace

int RunCinfoDialog() {
    CleanupSettings& settings = interact().cleanup;
    CinfoCopies stored = {settings.baseElevation, settings.contourInterval};
    DialogCopies<CinfoCopies> copies;
    copies.Begin(stored, 0);
    zds_hdlg dialog = OpenDclDialog(L"cinfo");
    if (!dialog) return 0;
    ShowValue(dialog, L"b_elev", copies.working.base);
    ShowValue(dialog, L"c_int", copies.working.interval);
    zds_action_tile(dialog, L"b_elev", OnBaseElevation);
    // The callbacks get this address, so copies must live until RunDclDialog returns.
    zds_client_data_tile(dialog, L"b_elev", &copies.working);
    zds_action_tile(dialog, L"c_int", OnInterval);
    zds_client_data_tile(dialog, L"c_int", &copies.working);
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);
    // End receives the dialog's result and stored together, and the settings are then assigned
    // from stored, not from the working copy. Both fields are written back after every run of the
    // dialog; if it can't be opened, the function has already returned 0 with the settings
    // unchanged.
    int status = copies.End(RunDclDialog(dialog), &stored);
    settings.baseElevation = stored.base;
    settings.contourInterval = stored.interval;
    return status == kDialogOk ? 1 : 0;
}
