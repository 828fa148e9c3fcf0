/*
 * rasterizedialog.cpp - RunRasterizeDialog.
 *
 * The tiles' actions change only the working copies; OK stores them.  "box" and "pick" end
 * the dialog with a request that the driver serves at the command line before it opens the
 * dialog again with the measured width.
 */
#include "rasterize/rasterizedialog.h"

#include "bridge/bridge.h"
#include "bridge/convertprompts.h"
#include "frame/config.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/vectoroutput.h"
#include "interact/dclsupport.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterstate.h"
#include "zdsdlg.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

namespace {

struct RasterizeCopies {
    double width;
    int32_t widthSource;
    int32_t widthSourceKept;
    int32_t shxText;
    int32_t keepVectors;
};

RasterizeCopies& copiesOf(zds_callback_packet* packet) {
    return *static_cast<RasterizeCopies*>(packet->client_data);
}

void showWidth(zds_hdlg dialog, double width) {
    SetTileFormatted(dialog, L"fwidth", L"%.3f", width);
}

// The pen table's button and the fixed width's row follow the width source.
void showWidthSource(zds_hdlg dialog, int32_t source) {
    zds_mode_tile(dialog, L"size_table",
                  source == kWidthSourcePenTable ? MODE_ENABLE : MODE_DISABLE);
    zds_mode_tile(dialog, L"user_option", source == kWidthSourceFixed ? MODE_ENABLE : MODE_DISABLE);
}

// A toggle's copy flips, and the tile is set to match it whatever the click left there.
void flip(zds_callback_packet* packet, const wchar_t* key, int32_t* copy) {
    *copy = *copy ? 0 : 1;
    zds_set_tile(packet->dialog, key, *copy ? L"1" : L"0");
}

void onShxText(zds_callback_packet* packet) {
    flip(packet, L"dtext_shx_checkbox", &copiesOf(packet).shxText);
}

void onKeepVectors(zds_callback_packet* packet) {
    flip(packet, L"save_vector", &copiesOf(packet).keepVectors);
}

void onBox(zds_callback_packet* packet) {
    copiesOf(packet).widthSourceKept = 0;
    zds_done_dialog(packet->dialog, kDialogPickBoxWidth);
}

void onPick(zds_callback_packet* packet) {
    copiesOf(packet).widthSourceKept = 0;
    zds_done_dialog(packet->dialog, kDialogPickLineWidth);
}

void onTable(zds_callback_packet* packet) {
    RasterizeCopies& c = copiesOf(packet);
    c.widthSource = kWidthSourcePenTable;
    c.widthSourceKept = -1;
    showWidthSource(packet->dialog, c.widthSource);
}

void onFixed(zds_callback_packet* packet) {
    RasterizeCopies& c = copiesOf(packet);
    c.widthSource = kWidthSourceFixed;
    showWidthSource(packet->dialog, c.widthSource);
    showWidth(packet->dialog, c.width);
}

void onWidth(zds_callback_packet* packet) {
    RasterizeCopies& c = copiesOf(packet);
    const double value = ParsePlainDecimal(packet->value);
    if (value != 0) {
        c.width = value;
    } else {
        ShowWarningBox(GetDlgPrompt(kDlgPromptInvalidValue));
    }
    showWidth(packet->dialog, c.width);
    c.widthSource = kWidthSourceFixed;
    zds_mode_tile(packet->dialog, L"size_table", MODE_DISABLE);
}

// The pen-size dialog over the main working pen table, its default width the width copy.
void onSizeTable(zds_callback_packet* packet) {
    session().convertDialog.penDefaultWidth = copiesOf(packet).width;
    zds_callback_packet own = *packet;
    own.client_data = PenSizeClientData(1);
    RunPenSizeDialog(&own);
}

} // namespace

int RunRasterizeDialog(RasterizeParams* params) {
    FrameState& state = frame();
    RasterizeSettings& settings = rasterize().settings;
    int32_t& kept = interact().vectorOutput.widthSourceKept;
    RasterizeCopies copies = {params->width, kept ? settings.widthSource : kWidthSourceFixed, kept,
                              settings.shxText, state.keepVectors ? 1 : 0};
    PenWidthEntry* pens = session().convertDialog.pens;
    for (int i = 0; i < 16; i++)
        pens[i] = state.curImage->penTable[i];
    zds_hdlg dialog = OpenDclDialog(L"rasterize");
    if (!dialog) return kDialogCancel;
    zds_set_tile(dialog, L"table", copies.widthSource == kWidthSourcePenTable ? L"1" : L"0");
    zds_set_tile(dialog, L"fixed", copies.widthSource == kWidthSourceFixed ? L"1" : L"0");
    showWidthSource(dialog, copies.widthSource);
    zds_set_tile(dialog, L"dtext_shx_checkbox", copies.shxText ? L"1" : L"0");
    zds_set_tile(dialog, L"save_vector", copies.keepVectors ? L"1" : L"0");
    showWidth(dialog, copies.width);
    struct Action {
        const wchar_t* tile;
        void (*action)(zds_callback_packet*);
    };
    static const Action kActions[] = {
        {L"dtext_shx_checkbox", onShxText},
        {L"save_vector", onKeepVectors},
        {L"box", onBox},
        {L"pick", onPick},
        {L"table", onTable},
        {L"fixed", onFixed},
        {L"fwidth", onWidth},
        {L"size_table", onSizeTable},
    };
    for (const Action& a : kActions) {
        zds_action_tile(dialog, a.tile, a.action);
        zds_client_data_tile(dialog, a.tile, &copies);
    }
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);
    const int result = RunDclDialog(dialog);
    params->width = copies.width;
    // The kept flag is shared with the smoothing dialog and changes as the buttons are
    // pressed: a measurement asked for starts the next first opening from the fixed width.
    kept = copies.widthSourceKept;
    if (result == kDialogOk) {
        for (int i = 0; i < 16; i++)
            state.curImage->penTable[i] = pens[i];
        state.keepVectors = copies.keepVectors;
        settings.widthSource = copies.widthSource;
        settings.shxText = copies.shxText;
    }
    return result;
}
