/*
 * vectorise.cpp - the vectoriser's life-cycle duty.
 *
 *   InstallVectorising
 *
 * Start-up points the vectoriser's one progress function at the host's status-bar meter
 * through the frame's duty; the plug-in holds the vectoriser, so the duty is the vectoriser's
 * own setter.
 */
#include "frame/lifecycle.h"
#include "rastmap.h"
#include "frame/framestate.h"

void InstallVectorising() {
    frame().frameDuties.setVectorizeProgress = rastSetVectorizeProgress;
}
