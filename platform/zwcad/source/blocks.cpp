// blocks.cpp - block references (DXF INSERT, arrays of them) with their attributes: the
// block's transform, the DXF groups, extents through the block's contents, transforms.
#include "dxfnames.h"
#include "zwgroups.h"

// Places a block in a drawing, singly or as a grid of rows and columns, and converts that
// placement to and from DXF groups. The block is kept by name, so the transform, the extents and
// the record id look it up in the block table again when they are asked for. The base class
// already holds the counts and spacings of the grid; the array class adds a constructor and
// checked setters for them. Attributes are sub-entities with coordinates of their own, so they are
// moved and measured beside the block's contents, not through the block transform.
ZCRX_DEFINE_MEMBERS(ZcDbBlockReference, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbMInsertBlock, ZcDbBlockReference)

namespace {

// The record of a block by name in the database (or the working one).
ZcDbBlockTableRecord* blockRecord(const ZcDbEntity* e, const std::wstring& name) {
    // A reference outside a database is resolved in the working one, so its name can lead to a
    // different record once it has been added elsewhere.
    ZcDbDatabase* db =
        e->database() ? e->database() : zcdbHostApplicationServices()->workingDatabase();
    if (!db || name.empty()) return nullptr;
    ZcDbSlot* ts = db->blockTableId().slot();
    auto* t = ts && ts->obj ? ZcDbBlockTable::cast(ts->obj) : nullptr;
    ZcDbObjectId id;
    if (!t || t->getAt(name.c_str(), id) != Zcad::eOk) return nullptr;
    return ZcDbBlockTableRecord::cast(id.slot()->obj);
}

// Nested references of a block into itself end here (extents).
thread_local int g_depth = 0;

} // namespace

// An id that leads to no block record leaves the name empty; blockRecord then finds nothing, and
// the reference has no contents to measure.
ZcDbBlockReference::ZcDbBlockReference(const ZcGePoint3d& position, ZcDbObjectId blockTableRecord)
    : m_pos(position) {
    m_subs.alwaysEnded = false;
    if (ZcDbSlot* s = blockTableRecord.slot(); s && s->obj)
        if (auto* r = ZcDbBlockTableRecord::cast(s->obj)) m_name = r->zwName();
}
ZcDbBlockReference::~ZcDbBlockReference() {
    zwReleaseSubs(this);
}
const wchar_t* ZcDbBlockReference::zwDxfName() const {
    return L"INSERT";
}
ZcDbEntity* ZcDbBlockReference::zwNewSub(const std::wstring& type) const {
    return type == L"ATTRIB" ? new ZcDbAttribute : nullptr;
}
ZcDbObjectId ZcDbBlockReference::blockTableRecord() const {
    ZcDbBlockTableRecord* r = blockRecord(this, m_name);
    return r ? r->objectId() : ZcDbObjectId();
}
Zcad::ErrorStatus ZcDbBlockReference::setBlockTableRecord(ZcDbObjectId id) {
    ZcDbSlot* s = id.slot();
    // An erased record is refused along with a null id or an object of another class, and the old
    // name stays.
    auto* r = s && s->obj && !s->erased ? ZcDbBlockTableRecord::cast(s->obj) : nullptr;
    if (!r) return Zcad::eInvalidInput;
    ZW_CHECKED_SET(m_name, std::wstring(r->zwName()), true);
}
Zcad::ErrorStatus ZcDbBlockReference::setPosition(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
// Negative factors are allowed and mirror the block; a zero would flatten it and leave
// blockTransform without an inverse.
Zcad::ErrorStatus ZcDbBlockReference::setScaleFactors(const ZcGeScale3d& s) {
    ZW_CHECKED_SET(m_scale, s,
                   zwFinite(s.sx) && zwFinite(s.sy) && zwFinite(s.sz) && s.sx != 0 && s.sy != 0 &&
                       s.sz != 0);
}
Zcad::ErrorStatus ZcDbBlockReference::setRotation(double r) {
    ZW_CHECKED_SET(m_rotation, r, zwFinite(r));
}
// Stored at unit length; a zero vector is refused because it gives no direction to normalize.
Zcad::ErrorStatus ZcDbBlockReference::setNormal(const ZcGeVector3d& n) {
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
Zcad::ErrorStatus ZcDbBlockReference::appendAttribute(ZcDbObjectId& id, ZcDbAttribute* a) {
    return zwAppendSub(this, a, id);
}
Zcad::ErrorStatus ZcDbBlockReference::appendAttribute(ZcDbAttribute* a) {
    ZcDbObjectId id;
    return appendAttribute(id, a);
}
ZcDbObjectIterator* ZcDbBlockReference::attributeIterator() const {
    return zwSubIterator(this);
}

// From the block's base point, scaled, turned in the plane of the normal, to the position.
ZcGeMatrix3d ZcDbBlockReference::blockTransform() const {
    ZcGePoint3d base;
    if (ZcDbBlockTableRecord* r = blockRecord(this, m_name)) base = r->origin();
    ZcGeVector3d x = ocsXAxis(m_normal), y = ocsYAxis(m_normal), z = unitNormal(m_normal);
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    // The plane's axes turned by the rotation: at 90 degrees c is 0 and s is 1, so ax becomes y
    // and ay becomes -x.
    ZcGeVector3d ax = x * c + y * s, ay = y * c - x * s;
    ZcGeMatrix3d place;
    // m_pos is in the coordinates of the plane, not the world, hence the conversion before it
    // serves as the origin.
    place.setCoordSystem(ocsToWcs(m_normal, m_pos), ax, ay, z);
    ZcGeMatrix3d scale;
    scale.entry[0][0] = m_scale.sx, scale.entry[1][1] = m_scale.sy, scale.entry[2][2] = m_scale.sz;
    // Applied from right to left. With base (1,0,0), scale 2, no rotation, position (10,0,0) and
    // normal Z, the block point (3,0,0) goes to (2,0,0), then (4,0,0), then (14,0,0).
    return place * scale * ZcGeMatrix3d::translation(ZcGePoint3d::kOrigin - base);
}

void ZcDbBlockReference::zwGroupsOut(ZwGroupList& out) const {
    // The counts decide, not the class: an array object of one column and one row is written as a
    // plain reference, without its spacings.
    bool array = m_columns > 1 || m_rows > 1;
    out.push_back(gText(100, array ? kDxfSubclassMInsertBlock : kDxfSubclassBlockReference));
    if (!m_subs.items.empty()) out.push_back(gInt(66, 1));
    out.push_back(gText(2, m_name));
    out.push_back(gPoint(10, m_pos));
    // Scales of 1 and a rotation of 0 are left out, so a reader must start from those defaults.
    if (m_scale.sx != 1) out.push_back(gReal(41, m_scale.sx));
    if (m_scale.sy != 1) out.push_back(gReal(42, m_scale.sy));
    if (m_scale.sz != 1) out.push_back(gReal(43, m_scale.sz));
    if (m_rotation != 0) out.push_back(gReal(50, m_rotation));
    if (array) {
        out.push_back(gInt(70, m_columns));
        out.push_back(gInt(71, m_rows));
        out.push_back(gReal(44, m_columnSpacing));
        out.push_back(gReal(45, m_rowSpacing));
    }
    normalOut(out, m_normal);
}
// Name, scales and counts are read into copies and checked before a member changes, so a refused
// list leaves the reference as it was. The copies start from the present values, which stand for
// groups that are absent.
Zcad::ErrorStatus ZcDbBlockReference::zwGroupsIn(const ZwGroupList& in) {
    std::wstring name = m_name;
    takeText(in, 2, name);
    ZcGeScale3d s = m_scale;
    takeReal(in, 41, s.sx);
    takeReal(in, 42, s.sy);
    takeReal(in, 43, s.sz);
    int columns = m_columns, rows = m_rows;
    takeInt(in, 70, columns);
    takeInt(in, 71, rows);
    if (name.empty() || s.sx == 0 || s.sy == 0 || s.sz == 0 || columns < 0 || rows < 0 ||
        columns > 32767 || rows > 32767)
        return Zcad::eInvalidInput;
    m_name = name, m_scale = s;
    // A count of 0 passes the check above and means a single column or row; storing it as 0 would
    // leave the extents loops with no cell to visit.
    m_columns = std::max(columns, 1), m_rows = std::max(rows, 1);
    takePoint(in, 10, m_pos);
    takeReal(in, 50, m_rotation);
    takeReal(in, 44, m_columnSpacing);
    takeReal(in, 45, m_rowSpacing);
    takeVector(in, 210, m_normal);
    m_normal = unitNormal(m_normal);
    return Zcad::eOk;
}

// The block's contents in every cell, carried by the block transform, and the attributes.
Zcad::ErrorStatus ZcDbBlockReference::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    ZcDbBlockTableRecord* r = blockRecord(this, m_name);
    // The counter is shared by all references on the thread, so a cycle through several blocks (A
    // holds B, B holds A) ends too. With sixteen levels open, a further reference adds only its
    // attributes.
    if (r && g_depth < 16) {
        g_depth++;
        ZcGeMatrix3d m = blockTransform();
        ZcGeVector3d x = ocsXAxis(m_normal), y = ocsYAxis(m_normal);
        double c = std::cos(m_rotation), s = std::sin(m_rotation);
        // Steps between cells follow the rotated axes but not the block's scale: at 90 degrees
        // with a column spacing of 5 and normal Z, col is (0,5,0) even if the scale is 2.
        ZcGeVector3d col = (x * c + y * s) * m_columnSpacing, row = (y * c - x * s) * m_rowSpacing;
        for (const ZcDbObjectId& id : r->zwEntities()) {
            ZcDbSlot* es = id.slot();
            ZcDbExtents e;
            if (!es || !es->obj || es->erased ||
                static_cast<ZcDbEntity*>(es->obj)->getGeomExtents(e) != Zcad::eOk)
                continue;
            // Bits 0, 1 and 2 of k choose the maximum or minimum of x, y and z, so k = 5 is max x,
            // min y, max z. All eight corners are needed because a rotation can make any of them
            // the outermost. The result bounds the transformed box, which may be larger than the
            // shape itself.
            for (int k = 0; k < 8; k++) {
                ZcGePoint3d p((k & 1 ? e.maxPoint() : e.minPoint()).x,
                              (k & 2 ? e.maxPoint() : e.minPoint()).y,
                              (k & 4 ? e.maxPoint() : e.minPoint()).z);
                p.transformBy(m);
                for (int i = 0; i < m_columns; i++)
                    for (int j = 0; j < m_rows; j++)
                        ext.addPoint(p + col * i + row * j);
            }
        }
        // Must be reached whenever the counter was raised: a return added inside the loop would
        // use up depth for later calls on this thread.
        g_depth--;
    }
    for (ZcDbEntity* a : m_subs.items) {
        ZcDbExtents e;
        if (!a->isErased() && a->getGeomExtents(e) == Zcad::eOk) ext.addExt(e);
    }
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}

// The new block transform is m times the old one: its position, axes and scales follow (a
// mirror makes the y scale negative); the attributes move along.
Zcad::ErrorStatus ZcDbBlockReference::transformBy(const ZcGeMatrix3d& m) {
    // Tested before anything changes, since the extended data is transformed last, when the
    // geometry has already been stored.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    ZcGeVector3d x = ocsXAxis(m_normal), y = ocsYAxis(m_normal), z = unitNormal(m_normal);
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    // The block's scaled axes. Once carried by m, their lengths give the new scales and X gives
    // the new rotation.
    ZcGeVector3d X = (x * c + y * s) * m_scale.sx, Y = (y * c - x * s) * m_scale.sy,
                 Z = z * m_scale.sz;
    X.transformBy(m), Y.transformBy(m), Z.transformBy(m);
    ZcGeVector3d n = mv.normal;
    ZcGePoint3d pos = zwMoveOcsPoint(m, m_normal, n, m_pos);
    ZcGeVector3d ox = wcsVectorToOcs(n, X);
    double rotation = std::atan2(ox.y, ox.x);
    // Mirroring x at scale 1, rotation 0 and an unchanged normal Z gives X (-1,0,0) and Y (0,1,0).
    // Their cross product points against the normal, so the y scale is -1 and the rotation is half
    // a turn, which together equal the mirror.
    ZcGeScale3d scale(X.length(), Y.length() * (X.crossProduct(Y).dotProduct(n) < 0 ? -1 : 1),
                      Z.length() * (Z.dotProduct(n) < 0 ? -1 : 1));
    // Spacings are not covered by the block scale, so they take the scale of the move directly.
    double cs = m_columnSpacing * mv.scale, rs = m_rowSpacing * mv.scale;
    if (!zwFinite(pos) || !zwFinite(rotation) || !zwFinite(scale.sx) || !zwFinite(scale.sy) ||
        !zwFinite(scale.sz) || scale.sx == 0 || scale.sy == 0 || scale.sz == 0 || !zwFinite(cs) ||
        !zwFinite(rs))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    Zcad::ErrorStatus es = zwForEachSub(this, [&](ZcDbEntity* a) { return a->transformBy(m); });
    if (es != Zcad::eOk) return es;
    m_pos = pos, m_normal = n, m_rotation = rotation, m_scale = scale;
    m_columnSpacing = cs, m_rowSpacing = rs;
    return xDataTransformBy(m);
}

// ---- Arrays ------------------------------------------------------------------------------------

ZcDbMInsertBlock::ZcDbMInsertBlock(const ZcGePoint3d& position, ZcDbObjectId blockTableRecord,
                                   uint16_t columns, uint16_t rows, double columnSpacing,
                                   double rowSpacing)
    : ZcDbBlockReference(position, blockTableRecord) {
    // A constructor cannot report an error, so a count of 0 becomes 1 and a spacing that is not
    // finite becomes 0; the setters below refuse such values instead.
    m_columns = std::max<int>(columns, 1), m_rows = std::max<int>(rows, 1);
    m_columnSpacing = zwFinite(columnSpacing) ? columnSpacing : 0;
    m_rowSpacing = zwFinite(rowSpacing) ? rowSpacing : 0;
}
Zcad::ErrorStatus ZcDbMInsertBlock::setColumns(uint16_t n) {
    ZW_CHECKED_SET(m_columns, static_cast<int>(n), n > 0);
}
Zcad::ErrorStatus ZcDbMInsertBlock::setRows(uint16_t n) {
    ZW_CHECKED_SET(m_rows, static_cast<int>(n), n > 0);
}
Zcad::ErrorStatus ZcDbMInsertBlock::setColumnSpacing(double d) {
    ZW_CHECKED_SET(m_columnSpacing, d, zwFinite(d));
}
Zcad::ErrorStatus ZcDbMInsertBlock::setRowSpacing(double d) {
    ZW_CHECKED_SET(m_rowSpacing, d, zwFinite(d));
}
