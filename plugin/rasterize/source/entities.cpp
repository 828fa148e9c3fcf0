/*
 * entities.cpp - IsNeverRasterisedType, IsVertexType, ReadCircularGroups, ReadEllipseGroups,
 * FindGroup70, HasBlockName, OpenEntityLinetype, OpenEntityWithClassCode.
 *
 * Classes are recognised by the names drawings know them by, each looked up in the host's
 * class dictionary (which answers its own class for such a name) and compared with the
 * entity's runtime class, so that derived classes of the host never pass for their parents.
 */
#include "rasterize/entities.h"

#include "frame/prompts.h"
#include "interact/promptids.h"
#include "rasterize/promptids.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zcrx.h"

#include <cmath>
#include <cwchar>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Parameters are brought down by whole turns only while beyond a full turn by this much.
constexpr double kParameterSlack = 0.1;

// The class names of the drawing format, as the class table of the host resolves them.
const struct {
    const wchar_t* className;
    int32_t code;
} kEntityClasses[] = {
    {L"AcDbPolyline", ENTITY_CLASS_LWPOLYLINE}, {L"AcDb2dPolyline", ENTITY_CLASS_POLYLINE2D},
    {L"AcDbText", ENTITY_CLASS_TEXT},           {L"AcDbMText", ENTITY_CLASS_MTEXT},
    {L"AcDbLeader", ENTITY_CLASS_LEADER},
};
static_assert(std::size(kEntityClasses) == 5);

bool enSameText(const wchar_t* a, const wchar_t* b) {
    return a && b && wcscmp(a, b) == 0;
}

/* Whole turns off while beyond a turn and the slack; a huge parameter loses its turns in one
 * step (subtracting one turn at a time would never end), one that is not finite stays. */
double enReduce(double parameter) {
    const double limit = kTwoPi + kParameterSlack;
    if (!(parameter > limit) || !std::isfinite(parameter)) return parameter;
    parameter -= std::floor((parameter - limit) / kTwoPi) * kTwoPi;
    while (parameter > limit)
        parameter -= kTwoPi;
    return parameter;
}

/* The colour and line type groups that both readers take. */
bool enCommonGroup(const resbuf* rb, int32_t* colour, const wchar_t** linetype) {
    if (rb->restype == 62) {
        *colour = rb->resval.rint;
        return true;
    }
    if (rb->restype == 6) {
        *linetype = rb->resval.rstring;
        return true;
    }
    return false;
}

} // namespace

bool IsNeverRasterisedType(const wchar_t* type) {
    return enSameText(type, GetPrompt(kPromptNeverRasterisedType)) ||
           enSameText(type, GetPrompt(kPromptNeverRasterisedType2));
}

bool IsVertexType(const wchar_t* type) {
    return enSameText(type, GetPrompt(kPromptVertexType));
}

void ReadCircularGroups(const resbuf* list, ArcRecord* arc, int32_t* colour,
                        const wchar_t** linetype) {
    *arc = ArcRecord{};
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        if (enCommonGroup(rb, colour, linetype)) continue;
        switch (rb->restype) {
        case 10:
            arc->xcenter = rb->resval.rpoint[0];
            arc->ycenter = rb->resval.rpoint[1];
            break;
        case 40:
            arc->radius = rb->resval.rreal;
            break;
        case 50:
            arc->stangle = rb->resval.rreal;
            break;
        case 51:
            arc->endangle = rb->resval.rreal;
            break;
        default:
            break;
        }
    }
}

void ReadEllipseGroups(const resbuf* list, EllipseRecord* ellipse, int32_t* colour,
                       const wchar_t** linetype) {
    double cx = 0, cy = 0, ax = 0, ay = 0, ratio = 0, start = 0, end = kTwoPi, z = 1;
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        if (enCommonGroup(rb, colour, linetype)) continue;
        switch (rb->restype) {
        case 10:
            cx = rb->resval.rpoint[0];
            cy = rb->resval.rpoint[1];
            break;
        case 11:
            ax = rb->resval.rpoint[0];
            ay = rb->resval.rpoint[1];
            break;
        case 40:
            ratio = rb->resval.rreal;
            break;
        case 41:
            start = enReduce(rb->resval.rreal);
            break;
        case 42:
            end = enReduce(rb->resval.rreal);
            break;
        case 210:
            z = rb->resval.rpoint[2];
            break;
        default:
            break;
        }
    }
    if (z < 0) {
        double mirroredStart = kTwoPi - end;
        end = enReduce(kTwoPi - start);
        start = enReduce(mirroredStart);
    }
    double major = std::hypot(ax, ay);
    *ellipse = EllipseRecord{cx, cy, major, major * ratio, start, end, std::atan2(ay, ax)};
}

int32_t FindGroup70(const resbuf* list, int32_t value) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == 70) value = rb->resval.rint;
    return value;
}

bool HasBlockName(const resbuf* list) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == 2) return rb->resval.rstring && *rb->resval.rstring;
    return false;
}

ZcDbLinetypeTableRecord* OpenEntityLinetype(const wchar_t* parent, const wchar_t* layer,
                                            const wchar_t* entity) {
    const wchar_t* name = ChooseLinetypeName(parent, layer, entity);
    if (!*name) return nullptr;
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return nullptr;
    ZcDbLinetypeTable* table = nullptr;
    if (db->getLinetypeTable(table, ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZcDbSymbolTableRecord* record = nullptr;
    Zcad::ErrorStatus es = table->getAt(name, record, ZcDb::kForRead);
    table->close();
    if (es != Zcad::eOk) return nullptr;
    return ZcDbLinetypeTableRecord::cast(record);
}

ZcDbEntity* OpenEntityForRead(const zds_name entity) {
    ZcDbObjectId id;
    Zcad::ErrorStatus es = zcdbGetObjectId(id, entity);
    if (es != Zcad::eOk) {
        zcutPrintf(GetPrompt(kPromptBadEntityName), zcadErrorStatusText(es));
        return nullptr;
    }
    ZcDbEntity* opened = nullptr;
    if (zcdbOpenObject(opened, id, ZcDb::kForRead) != Zcad::eOk || !opened) {
        zcutPrintf(L"%s", GetPrompt(kPromptEntityNotOpened));
        return nullptr;
    }
    return opened;
}

ZcDbEntity* OpenEntityWithClassCode(const zds_name entity, int32_t* code) {
    *code = 0;
    ZcDbEntity* opened = OpenEntityForRead(entity);
    if (!opened) return nullptr;
    ZcRxClass* cls = opened->isA();
    for (const auto& row : kEntityClasses) {
        if (zcrxFindClass(row.className) == cls) {
            *code = row.code;
            return opened;
        }
    }
    zcutPrintf(GetPrompt(kPromptUnknownEntityClass), cls ? cls->name() : L"");
    zcutPrintf(L"\n");
    opened->close();
    *code = ENTITY_CLASS_NONE;
    return nullptr;
}
