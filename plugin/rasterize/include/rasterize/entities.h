/*
 * entities.h - reading CAD entities for the rasteriser: the type names that are never burnt,
 * the readers of circle, arc and ellipse groups, two small group tests, and opening an
 * entity's line type record or an entity with the code of its class.
 *
 * Entity lists are the host's resbuf chains of DXF group codes and values.  Names handed back
 * point into the list they came from and live as long as it does.
 */
#ifndef ZELRAST_RASTERIZE_ENTITIES_H
#define ZELRAST_RASTERIZE_ENTITIES_H

#include "rasterize/dashes.h"
#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

class ZcDbEntity;
class ZcDbLinetypeTableRecord;

/* Class codes of OpenEntityWithClassCode. */
enum EntityClassCode {
    ENTITY_CLASS_NONE = -1,
    ENTITY_CLASS_LWPOLYLINE = 0,
    ENTITY_CLASS_POLYLINE2D = 1,
    ENTITY_CLASS_TEXT = 2,
    ENTITY_CLASS_MTEXT = 3,
    ENTITY_CLASS_LEADER = 4
};

/* Whether a type name is one of the two never burnt and never erased (main prompts 724 and
 * 852: the raster image itself among them), and whether it names vertex records (725). */
bool IsNeverRasterisedType(const wchar_t* type);
bool IsVertexType(const wchar_t* type);

/* Centre (10), radius (40), start and end angle (50, 51; radians) of an arc or circle; the
 * colour (62) and line type name (6) when the list has them, else as they were.  Fields the
 * list lacks are 0. */
void ReadCircularGroups(const resbuf* list, ArcRecord* arc, int32_t* colour,
                        const wchar_t** linetype);
/* An ellipse from its centre (10), major axis (11, from the centre), axis ratio (40) and
 * parameters (41, 42; 0 and 2 pi when absent, each brought to at most 2 pi + 0.1); under a
 * negative extrusion (210) the parameters are mirrored: (2 pi - end, 2 pi - start).  Colour
 * and line type as ReadCircularGroups. */
void ReadEllipseGroups(const resbuf* list, EllipseRecord* ellipse, int32_t* colour,
                       const wchar_t** linetype);
/* The value of the list's last group 70, or `value` when it has none. */
int32_t FindGroup70(const resbuf* list, int32_t value);
/* True when the list's first group 2 is a text that is not empty. */
bool HasBlockName(const resbuf* list);

/* Opens for read the working database's record of the line type chosen from the three names
 * (ChooseLinetypeName); null when there is none.  The caller closes it. */
ZcDbLinetypeTableRecord* OpenEntityLinetype(const wchar_t* parent, const wchar_t* layer,
                                            const wchar_t* entity);
/* Opens the entity for read; null after main prompt 745 when the name gives no object id, or
 * prompt 746 when it cannot be opened.  The caller closes it. */
ZcDbEntity* OpenEntityForRead(const zds_name entity);
/* Opens the entity for read with the code of its class (ENTITY_CLASS_*).  Null with code -1
 * after main prompt 778 for any other class (the entity is closed again); null with code 0
 * after prompt 745 when the name gives no object id, or prompt 746 when it cannot be opened. */
ZcDbEntity* OpenEntityWithClassCode(const zds_name entity, int32_t* code);

#endif
