/*
 * vrjunc.h - the first steps of junction processing: owner resolution and the conversion of
 * the current database to the extended form.
 *
 * Owner resolution keeps, for every consumed piece with several owners, the owner fitted to the
 * most points (the first of equal ones): the extended form has one owner slot.  The conversion
 * widens every record once, in place: end points, middle points, centres and radii become
 * 1/1024 pixel (the pixel value times 1024), the record gets VR_KIND_EXTENDED, and the
 * geometry's tolerance becomes VR_TOLERANCE_EXTENDED.  A record already extended is left as
 * it is.  Objects keep their pixel boxes; linestyles are not converted.
 */
#ifndef ZELRAST_TRACELIB_VRJUNC_H
#define ZELRAST_TRACELIB_VRJUNC_H

#include <cstdint>

struct VrRecord;

/* Owner resolution for intvecs, flatarcs and arcs, in that order. */
void resolve_owners(void);
void resolve_owners_of_type(int32_t type);

/* The whole current database into the extended form. */
void convert_to_extended(void);

/* Widens one straight record (types 1, 5, 14): end points and middle point; the direction
 * stays.  A joinvec's middle and direction are then taken from its end points. */
void extend_straight_record(VrRecord* record);

/* Widens one circular record (types 2, 3, 6, 7, 8, 10): end points, centre and radius. */
void extend_circular_record(VrRecord* record);

/* The junction work on the current database once it is in the extended form: the junction
 * passes, the splitting of lines at the junctions they pass, then tiny arcs made straight. */
void process_junctions(void);

#endif
