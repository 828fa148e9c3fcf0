/*
 * r2vsnap.h - the CAD post-pass: what turns the desegmented database into the records the
 * output enumerates.
 *
 * vrKeepComposedSegments is the pass's last step, on the current database: with
 * composedSegments on, every record of types 1, 2, 3, 5, 6, 7, 8, 10 that carries a consumed
 * mark is deleted, so that composed records replace their pieces; with it off, every such
 * record that carries none, so that only the pieces absorbed into composed records remain.
 * Then flat arcs, desegvecs and desegflatarcs become intvecs, desegarcs arcs and desegcircles
 * circles.
 */
#ifndef ZELRAST_VECFORGE_R2VSNAP_H
#define ZELRAST_VECFORGE_R2VSNAP_H

#include <cstdint>

void vrKeepComposedSegments(int32_t composedSegments);

#endif
