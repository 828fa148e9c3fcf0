/*
 * touchpriv.h - the matcher's state record and its kernel over feature sequences.
 */
#ifndef ZELRAST_OCR_TOUCHPRIV_H
#define ZELRAST_OCR_TOUCHPRIV_H

#include "touchref.h"

constexpr double REF_DEFAULT_PENALTY = 0.4;
constexpr double REF_DEFAULT_WEIGHT = 1.4;

/* Every mutable global of the matcher. */
struct RefState {
    double penalty; /* added when a reference begins after another has ended */
    double weight;  /* multiplies the local distance of a step along one sequence only */
    RefPattern** list;
    int count;
};

extern RefState refState;

/* Matches a probe sequence against references and writes the cuts as refMatchTouching does;
 * answers their number.  Needs at least one reference of at least one frame. */
int refMatchSequence(const RefPattern* probe, RefPattern* const* refs, int numRefs, double penalty,
                     double weight, int* cuts);

#endif
