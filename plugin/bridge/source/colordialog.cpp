/*
 * colordialog.cpp - RunColorDialog, PaletteColourAt and RefreshChosenColour.
 */
#include "colordialog.h"
#include "bridgework.h"
#include "bridge/convertprompts.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "interact/dclsupport.h"

#include <cwchar>

namespace {

// Runs the colour dialog, in which a colour can be typed, clicked as a swatch or picked from two
// palette halves of 24 by 5 cells. All three ways end in one current colour in the bridge's
// working record, because the callbacks receive only their packet. Swatch and palette clicks write
// the edit tile first and let RefreshChosenColour read it back, so text, colour and preview agree.
// RunColorDialog sets the starting colour, connects the tiles and hands the colour out at the end.
constexpr int kColumns = 24;
constexpr int kRows = 5;
constexpr int kLineColour = -15;

int& current() {
    return bridgeWork().chosenColour;
}

// The main prompts naming colours 0 to 7.
const int kColourKeywordPrompts[8] = {243, 241, 253, 247, 249, 245, 251, 255};

// Both are negative, so they cannot be mistaken for a colour from 0 to 255.
enum { kColourOutOfRange = -1, kColourUnknown = -2 };

// A colour text: its leading digits' value when non-zero (an error past 255), "0", or a
// colour keyword name in any case.
int readColour(const wchar_t* text) {
    if (!text) return kColourUnknown;
    long value = 0;
    const wchar_t* c = text;
    // The limit is tested after each digit, so a long number stops early and cannot overflow:
    // "300" runs through 3 and 30 and fails at 300. Reading ends at the first other character, so
    // "12abc" gives 12.
    for (; *c >= L'0' && *c <= L'9'; c++)
        if ((value = value * 10 + (*c - L'0')) > 255) return kColourOutOfRange;
    if (value != 0) return (int)value;
    // A value of 0 also results from text without digits, so zero is accepted only as exactly "0";
    // "00" goes on to the names and ends as unknown.
    if (std::wcscmp(text, L"0") == 0) return 0;
    for (int colour = 0; colour < 8; colour++)
        if (wcscasecmp(text, GetPrompt(kColourKeywordPrompts[colour])) == 0) return colour;
    return kColourUnknown;
}

void showCurrentName(zds_hdlg dialog) {
    zds_set_tile(dialog, L"color_edit", GetColorName(current()));
}

void onColourEdit(zds_callback_packet* packet) {
    if (!packet->value || !packet->value[0]) return;
    const int colour = readColour(packet->value);
    if (colour < 0)
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidColour));
    else
        current() = colour;
    // Rewrites the tile in either case: a valid entry appears under its colour name, a refused one
    // gives way to the last valid colour.
    showCurrentName(packet->dialog);
    // The swatch follows the typed colour as it follows a click.
    FillImageTile(packet->dialog, L"color_image", current(), 0);
}

void onSwatch(zds_callback_packet* packet) {
    wchar_t attribute[17] = {};
    // The limit of 16 leaves the buffer's last element as the terminator.
    if (zds_get_attr_string(packet->tile, L"color", attribute, 16) != RTNORM) return;
    zds_set_tile(packet->dialog, L"color_edit", GetColorName(readColour(attribute)));
    RefreshChosenColour(packet);
}

void onPalette(zds_callback_packet* packet, int low) {
    SetTileFormatted(packet->dialog, L"color_edit", L"%d", PaletteColourAt(packet, low));
    RefreshChosenColour(packet);
}

void onHiside(zds_callback_packet* packet) {
    onPalette(packet, 0);
}
void onLoside(zds_callback_packet* packet) {
    onPalette(packet, 1);
}

void drawPalette(zds_hdlg dialog, const wchar_t* key, int low) {
    short width = 0, height = 0;
    if (zds_dimensions_tile(dialog, key, &width, &height) != RTNORM) return;
    if (zds_start_image(dialog, key) != RTNORM) return;
    const int cw = width / kColumns, rh = height / kRows;
    // Must use the same formula as PaletteColourAt, or a click would choose another colour than
    // the one shown. In column 0 the upper half runs from 18 down to 10 and the lower from 11 up
    // to 19; column 23 ends at 240 and 249.
    for (int c = 0; c < kColumns; c++)
        for (int r = 0; r < kRows; r++)
            zds_fill_image(c * cw, r * rh, cw, rh, low ? c * 10 + r * 2 + 11 : c * 10 - r * 2 + 18);
    for (int r = 1; r < kRows; r++)
        zds_vector_image(0, r * rh, width - 1, r * rh, kLineColour);
    for (int c = low ? 0 : 1; c < kColumns; c++)
        zds_vector_image(c * cw, 0, c * cw, height - 1, kLineColour);
    zds_end_image();
}

} // namespace

int PaletteColourAt(zds_callback_packet* packet, int low) {
    short width = 0, height = 0;
    zds_dimensions_tile(packet->dialog, low ? L"loside" : L"hiside", &width, &height);
    // A tile without a size gives cell 0 instead of a division by zero. In a tile 240 wide and 50
    // high, x 125 and y 25 fall in column 12, row 2: colour 134 in the upper half, 135 in the
    // lower.
    int column = width > 0 ? (int)((double)packet->x / width * kColumns) : 0;
    int row = height > 0 ? (int)((double)packet->y / height * kRows) : 0;
    // A click on the far edge, with x equal to the width, computes column 24 and is brought back
    // to 23.
    column = column < 0 ? 0 : column >= kColumns ? kColumns - 1 : column;
    row = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
    current() = low ? column * 10 + row * 2 + 11 : column * 10 - row * 2 + 18;
    return current();
}

void RefreshChosenColour(zds_callback_packet* packet) {
    wchar_t text[64] = {};
    zds_get_tile(packet->dialog, L"color_edit", text, 63);
    const int colour = readColour(text);
    // A number past 255 is reported in the dialog and its text stays for correction, while an
    // unknown word brings a warning box and the old name back. Neither changes the current colour.
    if (colour == kColourOutOfRange) {
        zds_set_tile(packet->dialog, L"invalid", GetDlgPrompt(kDlgPromptInvalidColour));
    } else if (colour == kColourUnknown) {
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidColour));
        showCurrentName(packet->dialog);
    } else {
        current() = colour;
        zds_set_tile(packet->dialog, L"invalid", L"");
    }
    FillImageTile(packet->dialog, L"color_image", current(), 0);
}

int RunColorDialog(int initial, int* chosen, int* result, const int* which) {
    *result = 0;
    zds_hdlg dialog = OpenDclDialog(which && *which ? L"Hcolordialog" : L"Rcolordialog");
    if (!dialog) return 0;
    static const wchar_t* const kSwatches[] = {L"001", L"002", L"003", L"004", L"005",
                                               L"006", L"007", L"008", L"009", L"250",
                                               L"251", L"252", L"253", L"254", L"255"};
    for (const wchar_t* key : kSwatches)
        zds_action_tile(dialog, key, onSwatch);
    zds_action_tile(dialog, L"hiside", onHiside);
    zds_action_tile(dialog, L"loside", onLoside);
    // Set before the dialog runs, since the callbacks and the name shown next read it, and a
    // colour left from an earlier run would otherwise appear.
    current() = initial;
    showCurrentName(dialog);
    zds_mode_tile(dialog, L"color_edit", MODE_SETFOCUS);
    zds_mode_tile(dialog, L"color_edit", MODE_SETSEL);
    zds_action_tile(dialog, L"color_edit", onColourEdit);
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);
    drawPalette(dialog, L"hiside", 0);
    drawPalette(dialog, L"loside", 1);
    FillImageTile(dialog, L"color_image", initial, 0);
    *result = RunDclDialog(dialog);
    // With a zero result the caller's colour stays as it was, even if clicks have already changed
    // the current one.
    if (*result) *chosen = current();
    return *result;
}
