/*
 * vrpending.cpp - SEAM: empty bodies of stages whose work comes with later modules
 * (vrpending.h says how they leave).
 *
 *   vrRemoveShortLoops, resolve_owners, convert_to_extended, process_junctions.
 */
#include "vrpending.h"

void vrRemoveShortLoops(void) {}

void resolve_owners(void) {}

void convert_to_extended(void) {}

void process_junctions(void) {}
