/*
 * vrpending.cpp - SEAM: empty bodies of stages whose work comes with later modules
 * (vrpending.h says how they leave).
 *
 *   process_junctions.
 */
#include "vrpending.h"

void process_junctions(void) {}
