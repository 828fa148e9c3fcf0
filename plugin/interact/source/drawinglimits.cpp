/*
 * drawinglimits.cpp - the drawing refresh and the drawing limits.
 *
 *   RefreshDrawing, GetDrawingLimits, GetExtentVariables, ExtendDrawingLimits,
 *   ScaleDrawingLimits
 *
 * Host commands run through zcedCommand with the command echo off; the echo value found is
 * put back afterwards.  The limits are the host's two 2-D point variables; a new pair is set
 * through the host's limits command, as the user would.
 */
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/promptids.h"
#include "zced.h"

#include <cmath>

namespace {

// A point variable of the host into x and y; 0 when it cannot be read as a point.
int readPointVariable(int prompt, double* x, double* y) {
    resbuf rb = {};
    int rc = GetVariableValue(GetPrompt(prompt), &rb);
    if (rc == RTNORM && rb.restype == RTSTR) delete[] rb.resval.rstring;
    if (rc != RTNORM || (rb.restype != RTPOINT && rb.restype != RT3DPOINT)) {
        *x = *y = 0;
        return 0;
    }
    *x = rb.resval.rpoint[0];
    *y = rb.resval.rpoint[1];
    return 1;
}

int readRectangle(int lowerPrompt, int upperPrompt, GeoExtents* out) {
    int lower = readPointVariable(lowerPrompt, &out->xmin, &out->ymin);
    int upper = readPointVariable(upperPrompt, &out->xmax, &out->ymax);
    return lower && upper;
}

// The host's limits command with the two corners.
void setLimits(const GeoExtents& limits) {
    double lower[3] = {limits.xmin, limits.ymin, 0}, upper[3] = {limits.xmax, limits.ymax, 0};
    if (zcedCommand(RTSTR, GetPrompt(kPromptLimitsCommand), RTPOINT, lower, RTPOINT, upper,
                    RTNONE) != RTNORM)
        zcutPrintf(L"\nThe drawing limits could not be set.\n");
}

} // namespace

int RefreshDrawing() {
    int32_t echo = SetCommandEcho(0);
    zcedRetVoid();
    zcedGraphScr();
    zcedCommand(RTSTR, GetPrompt(kPromptRedrawCommand), RTNONE);
    SetCommandEcho(echo);
    return 1;
}

int GetDrawingLimits(GeoExtents* out) {
    return readRectangle(kPromptLimitsLowerVar, kPromptLimitsUpperVar, out);
}

int GetExtentVariables(GeoExtents* out) {
    return readRectangle(kPromptExtentsLowerVar, kPromptExtentsUpperVar, out);
}

void ExtendDrawingLimits(double xmin, double ymin, double xmax, double ymax) {
    int32_t echo = SetCommandEcho(0);
    GeoExtents limits;
    if (GetDrawingLimits(&limits)) {
        bool moved = false;
        auto widen = [&moved](double& bound, double value, bool below) {
            if (!std::isfinite(value) || (below ? !(value < bound) : !(value > bound))) return;
            bound = value;
            moved = true;
        };
        widen(limits.xmin, xmin, true);
        widen(limits.ymin, ymin, true);
        widen(limits.xmax, xmax, false);
        widen(limits.ymax, ymax, false);
        if (moved) setLimits(limits);
    } else {
        zcutPrintf(L"\nThe drawing limits could not be read.\n");
    }
    zcedGraphScr();
    SetCommandEcho(echo);
}

void ScaleDrawingLimits(double factor) {
    if (!std::isfinite(factor) || !(factor > 0)) return;
    int32_t echo = SetCommandEcho(0);
    GeoExtents limits;
    if (GetDrawingLimits(&limits)) {
        limits.xmin *= factor;
        limits.ymin *= factor;
        limits.xmax *= factor;
        limits.ymax *= factor;
        setLimits(limits);
    } else {
        zcutPrintf(L"\nThe drawing limits could not be read.\n");
    }
    SetCommandEcho(echo);
}
