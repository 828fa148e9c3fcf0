// tables.cpp - the records of the symbol tables the host models: layers, line types with their
// dash, shape and text elements, text styles with their font description, dimension styles
// and the block records' base point and flags; the DXF groups each gives and takes (drawing
// files and the table look-ups share them).
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>

// ---- Layer -------------------------------------------------------------------------------------

void ZcDbLayerTableRecord::zwGroupsOut(ZwGroupList& g) const {
    g.push_back(gText(100, kDxfSubclassLayerTableRecord));
    g.push_back(gText(2, zwName()));
    g.push_back(gInt(70, zwFlags()));
    // The on/off state travels as the sign of the colour index: a layer of colour 3 gives 62 = 3
    // while it is on and -3 while it is off. zwGroupsIn takes the two apart again.
    int c = color().colorIndex();
    g.push_back(gInt(62, isOff() ? -c : c));
    // A negative value means that no true colour is set, so 420 is left out. The index still goes
    // out in 62 beside it.
    if (zwTrueColor() >= 0) g.push_back(gInt(420, zwTrueColor()));
    std::wstring lt = L"Continuous";
    // The name is read straight from the object in the slot, without opening the record. With no
    // slot, or no object in it, the default name above stands, so group 6 is written in either
    // case.
    if (ZcDbSlot* s = linetypeObjectId().slot(); s && s->obj)
        lt = static_cast<ZcDbSymbolTableRecord*>(s->obj)->zwName();
    g.push_back(gText(6, lt));
}

// Each group is taken only if the list holds it, so a partial list leaves the other fields as they
// were.
Zcad::ErrorStatus ZcDbLayerTableRecord::zwGroupsIn(const ZwGroupList& g) {
    if (const ZwGroup* f = firstGroup(g, 70)) zwSetFlags(static_cast<int>(groupInt(*f)));
    if (const ZwGroup* c = firstGroup(g, 62)) {
        int64_t v = groupInt(*c);
        // The sign gives the off state and the magnitude gives the index: -7 reads as off with
        // colour 7.
        m_off = v < 0;
        // The limit is applied while the value still has 64 bits. 70000 becomes 256 here, where a
        // plain cast to 16 bits would turn it into another, unrelated index.
        m_color = static_cast<int16_t>(std::min<int64_t>(v < 0 ? -v : v, 256));
    }
    if (const ZwGroup* t = firstGroup(g, 420)) m_rgb = groupInt(*t);
    return Zcad::eOk;
}

// ---- Line type ---------------------------------------------------------------------------------

Zcad::ErrorStatus ZcDbLinetypeTableRecord::setComments(const wchar_t* c) {
    assertWriteEnabled();
    m_comments = c ? c : L"";
    return Zcad::eOk;
}
// The bounds check that the getters share. They turn the null pointer of a bad index into a
// neutral value such as 0, false or a null id, so they need no check of their own.
const ZcDbLinetypeTableRecord::Dash* ZcDbLinetypeTableRecord::dash(int i) const {
    return i >= 0 && i < numDashes() ? &m_dashes[static_cast<size_t>(i)] : nullptr;
}
// The counterpart for the setters. The index is tested before assertWriteEnabled, so a wrong index
// returns without asking for write access.
ZcDbLinetypeTableRecord::Dash* ZcDbLinetypeTableRecord::dashForWrite(int i) {
    if (i < 0 || i >= numDashes()) return nullptr;
    assertWriteEnabled();
    return &m_dashes[static_cast<size_t>(i)];
}
void ZcDbLinetypeTableRecord::setNumDashes(int n) {
    assertWriteEnabled();
    // A negative count is treated as 0. Growing adds elements with Dash's default values and
    // shrinking drops the last ones; either may move the array, so pointers from dash() or
    // textAt() must not be kept across this call.
    m_dashes.resize(static_cast<size_t>(std::max(n, 0)));
}
double ZcDbLinetypeTableRecord::dashLengthAt(int i) const {
    const Dash* d = dash(i);
    return d ? d->length : 0;
}
void ZcDbLinetypeTableRecord::setDashLengthAt(int i, double v) {
    // The setter returns nothing, so a value that is not finite is dropped silently, as is a bad
    // index in the next line.
    if (!zwFinite(v)) return;
    if (Dash* d = dashForWrite(i)) d->length = v;
}
ZcDbObjectId ZcDbLinetypeTableRecord::shapeStyleAt(int i) const {
    const Dash* d = dash(i);
    if (!d) return ZcDbObjectId();
    // A style read from a file may still be just a handle text. The id wins when it is set; the
    // handle is resolved only if there is no id and the record is in a database.
    if (!d->style.isNull() || d->styleHandle.empty() || !database()) return d->style;
    ZcDbObjectId id;
    // The result is not stored, since the method is const, so the look-up runs again on each call
    // until a style is set by id. A handle that is not found gives whatever the failed look-up
    // left in id.
    database()->getZcDbObjectId(id, false, ZcDbHandle(d->styleHandle.c_str()));
    return id;
}
void ZcDbLinetypeTableRecord::setShapeStyleAt(int i, ZcDbObjectId style) {
    // The handle text is cleared with the assignment, because a leftover one would come back into
    // use as soon as the id is null.
    if (Dash* d = dashForWrite(i)) d->style = style, d->styleHandle.clear();
}
int ZcDbLinetypeTableRecord::shapeNumberAt(int i) const {
    const Dash* d = dash(i);
    return d ? d->shape : 0;
}
// An element with a shape number is a shape element unless it holds a text.
void ZcDbLinetypeTableRecord::setShapeNumberAt(int i, int n) {
    if (Dash* d = dashForWrite(i)) {
        d->shape = n;
        // Bit 2 marks a text element and bit 4 a shape element. With flags 0, shape number 132
        // gives 4 and number 0 takes it back to 0; an element with flags 2 keeps them, and just
        // its number changes.
        if (!(d->flags & 2)) d->flags = n > 0 ? d->flags | 4 : d->flags & ~4;
    }
}
ZcGeVector2d ZcDbLinetypeTableRecord::shapeOffsetAt(int i) const {
    const Dash* d = dash(i);
    return d ? d->offset : ZcGeVector2d();
}
void ZcDbLinetypeTableRecord::setShapeOffsetAt(int i, const ZcGeVector2d& v) {
    if (!zwFinite(v)) return;
    if (Dash* d = dashForWrite(i)) d->offset = v;
}
double ZcDbLinetypeTableRecord::shapeScaleAt(int i) const {
    const Dash* d = dash(i);
    return d ? d->scale : 0;
}
void ZcDbLinetypeTableRecord::setShapeScaleAt(int i, double s) {
    if (!zwFinite(s)) return;
    if (Dash* d = dashForWrite(i)) d->scale = s;
}
double ZcDbLinetypeTableRecord::shapeRotationAt(int i) const {
    const Dash* d = dash(i);
    return d ? d->rotation : 0;
}
void ZcDbLinetypeTableRecord::setShapeRotationAt(int i, double r) {
    if (!zwFinite(r)) return;
    if (Dash* d = dashForWrite(i)) d->rotation = r;
}
bool ZcDbLinetypeTableRecord::shapeIsUcsOrientedAt(int i) const {
    const Dash* d = dash(i);
    return d && (d->flags & 1);
}
void ZcDbLinetypeTableRecord::setShapeIsUcsOrientedAt(int i, bool b) {
    if (Dash* d = dashForWrite(i)) d->flags = b ? d->flags | 1 : d->flags & ~1;
}
Zcad::ErrorStatus ZcDbLinetypeTableRecord::textAt(int i, const wchar_t*& text) const {
    const Dash* d = dash(i);
    if (!d) return Zcad::eInvalidIndex;
    // The pointer leads into the record's own string. It holds until the text or the number of
    // elements changes, and the caller must not free it.
    text = d->text.c_str();
    return Zcad::eOk;
}
// A text makes the element a text element (an empty one takes that back).
Zcad::ErrorStatus ZcDbLinetypeTableRecord::setTextAt(int i, const wchar_t* text) {
    if (!dash(i)) return Zcad::eInvalidIndex;
    Dash* d = dashForWrite(i);
    d->text = text ? text : L"";
    // Bits 2 and 4 exclude each other here. Setting the text GAS on an element with flags 4 gives
    // (4 | 2) & ~4 = 2, and bit 1, the UCS orientation, stays as it was.
    d->flags = d->text.empty() ? d->flags & ~2 : (d->flags | 2) & ~4;
    // When the text is taken away, an element that still has a shape number becomes a shape
    // element again: flags 2 with shape 132 go to 0 above and to 4 here.
    if (d->text.empty() && d->shape > 0) d->flags |= 4;
    return Zcad::eOk;
}
double ZcDbLinetypeTableRecord::patternLength() const {
    // A length that was read or set wins over the sum, even when the elements change afterwards.
    if (m_lengthGiven) return m_length;
    double s = 0;
    // Gaps have negative lengths, so absolute values are added: 0.5, -0.25, 0, -0.25 gives 1.0,
    // where a plain sum would give 0.
    for (const Dash& d : m_dashes)
        s += std::fabs(d.length);
    return s;
}
void ZcDbLinetypeTableRecord::setPatternLength(double l) {
    if (!zwFinite(l)) return;
    assertWriteEnabled();
    m_length = l, m_lengthGiven = true;
}

// DXF: per element 49 length, 74 flags, and for shape and text elements 75 shape number, 340
// style, 46 scale, 50 rotation, 44 and 45 offset, and 9 the text.
void ZcDbLinetypeTableRecord::zwGroupsOut(ZwGroupList& g) const {
    g.push_back(gText(100, kDxfSubclassLinetypeTableRecord));
    g.push_back(gText(2, zwName()));
    g.push_back(gInt(70, 0));
    g.push_back(gText(3, m_comments));
    g.push_back(gInt(72, m_alignment));
    g.push_back(gInt(73, numDashes()));
    g.push_back(gReal(40, patternLength()));
    for (const Dash& d : m_dashes) {
        g.push_back(gReal(49, d.length));
        g.push_back(gInt(74, d.flags));
        // Neither a text (2) nor a shape (4): a plain dash, dot or gap ends with its flags, and
        // the reader leaves the remaining fields at their defaults.
        if (!(d.flags & 6)) continue;
        g.push_back(gInt(75, d.shape));
        // An unresolved handle is written back as the text it came in, so the reference survives a
        // round trip even if the style was not looked up in between.
        g.push_back(d.style.isNull() && !d.styleHandle.empty() ? gHandleText(340, d.styleHandle)
                                                               : gRef(340, d.style));
        g.push_back(gReal(46, d.scale));
        g.push_back(gReal(50, d.rotation));
        g.push_back(gReal(44, d.offset.x));
        g.push_back(gReal(45, d.offset.y));
        if (d.flags & 2) g.push_back(gText(9, d.text));
    }
}

// Groups after a 49 belong to that element.
Zcad::ErrorStatus ZcDbLinetypeTableRecord::zwGroupsIn(const ZwGroupList& g) {
    takeText(g, 3, m_comments);
    takeInt(g, 72, m_alignment);
    // Whether 40 is present decides if the pattern length is fixed or summed from the elements. A
    // list without it returns the record to the summed length.
    m_lengthGiven = firstGroup(g, 40) != nullptr;
    takeReal(g, 40, m_length);
    // The elements are rebuilt from the 49 groups alone. The count in 73 is not used, so a wrong
    // count in a file does no harm to the list.
    m_dashes.clear();
    for (const ZwGroup& x : g) {
        if (x.code == 49) {
            m_dashes.push_back(Dash{});
            m_dashes.back().length = groupReal(x);
            continue;
        }
        // Groups before the first 49 describe the record as a whole and have no element to go to;
        // those needed were taken above.
        if (m_dashes.empty()) continue;
        Dash& d = m_dashes.back();
        switch (x.code) {
        case 74:
            d.flags = static_cast<int>(groupInt(x));
            break;
        case 75:
            d.shape = static_cast<int>(groupInt(x));
            break;
        case 340:
            // Either the id or the handle text is kept, not both. shapeStyleAt and zwGroupsOut
            // rely on this when they choose between the two.
            d.style = x.id, d.styleHandle = x.id.isNull() ? x.text : L"";
            break;
        case 46:
            d.scale = groupReal(x);
            break;
        case 50:
            d.rotation = groupReal(x);
            break;
        case 44:
            d.offset.x = groupReal(x);
            break;
        case 45:
            d.offset.y = groupReal(x);
            break;
        case 9:
            d.text = x.text;
            break;
        default:
            break;
        }
    }
    return Zcad::eOk;
}

// ---- Text style --------------------------------------------------------------------------------

Zcad::ErrorStatus ZcDbTextStyleTableRecord::setTextSize(double s) {
    // Zero is allowed and means that the style fixes no height, whereas the width scale below must
    // be above zero.
    ZW_CHECKED_SET(m_size, s, zwFinite(s) && s >= 0);
}
Zcad::ErrorStatus ZcDbTextStyleTableRecord::setXScale(double s) {
    ZW_CHECKED_SET(m_xscale, s, zwFinite(s) && s > 0);
}
Zcad::ErrorStatus ZcDbTextStyleTableRecord::setObliquingAngle(double a) {
    ZW_CHECKED_SET(m_oblique, a, zwFinite(a));
}
Zcad::ErrorStatus ZcDbTextStyleTableRecord::setPriorSize(double s) {
    ZW_CHECKED_SET(m_prior, s, zwFinite(s) && s >= 0);
}
Zcad::ErrorStatus ZcDbTextStyleTableRecord::setFileName(const wchar_t* f) {
    assertWriteEnabled();
    m_file = f ? f : L"";
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbTextStyleTableRecord::setBigFontFileName(const wchar_t* f) {
    assertWriteEnabled();
    m_bigFont = f ? f : L"";
    return Zcad::eOk;
}
void ZcDbTextStyleTableRecord::setIsShapeFile(bool b) {
    assertWriteEnabled();
    // This is bit 1 of the flags written as group 70, and setIsVertical uses bit 4 of the same
    // field. The generation bits of setFlagBits are a separate field, written as 71.
    m_flags = b ? m_flags | 1 : m_flags & ~1;
}
void ZcDbTextStyleTableRecord::setIsVertical(bool b) {
    assertWriteEnabled();
    m_flags = b ? m_flags | 4 : m_flags & ~4;
}
void ZcDbTextStyleTableRecord::setFlagBits(uint8_t bits) {
    assertWriteEnabled();
    m_generation = bits;
}

namespace {
// These bits sit above the two low bytes that hold the character set (bits 8 to 15) and the pitch
// and family (bits 0 to 7). They are 64-bit constants so that they combine with the group's
// integer type.
const int64_t kItalic = int64_t{1} << 24, kBold = int64_t{1} << 25;
}

Zcad::ErrorStatus ZcDbTextStyleTableRecord::font(wchar_t*& typeface, bool& bold, bool& italic,
                                                 int& charset, int& pitchAndFamily) const {
    std::wstring face;
    int64_t flags = 0;
    bool inAcad = false, gotFace = false, gotFlags = false;
    // The font lives in the extended data, where a 1001 group opens each application's part. Only
    // groups in the host application's part count, and of those the first 1000 and the first 1071.
    for (const ZwGroup& x : zwXdata()) {
        if (x.code == 1001) inAcad = zwIEquals(x.text, kDxfHostApplication);
        if (!inAcad) continue;
        if (x.code == 1000 && !gotFace) face = x.text, gotFace = true;
        if (x.code == 1071 && !gotFlags) flags = x.integer, gotFlags = true;
    }
    // The caller owns the array and must release it with delete[]. With no font data it is an
    // empty string, the two styles are false and both numbers are 0.
    typeface = new wchar_t[face.size() + 1];
    wcscpy(typeface, face.c_str());
    italic = (flags & kItalic) != 0;
    bold = (flags & kBold) != 0;
    // For example 33554466 is 2^25 + 34: bold, not italic, character set 0, pitch and family 34.
    charset = static_cast<int>((flags >> 8) & 0xFF);
    pitchAndFamily = static_cast<int>(flags & 0xFF);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbTextStyleTableRecord::setFont(const wchar_t* typeface, bool bold, bool italic,
                                                    int charset, int pitchAndFamily) {
    // Each number has one byte in the packed value. A larger one would run into its neighbour: a
    // character set of 65536 shifted by 8 would land on the italic bit.
    if (charset < 0 || charset > 255 || pitchAndFamily < 0 || pitchAndFamily > 255)
        return Zcad::eInvalidInput;
    ZwGroupList g = {gText(1001, kDxfHostApplication)};
    // Without a typeface the list holds the application's marker and no font groups, so bold,
    // italic and the two numbers are not stored either.
    if (typeface && *typeface) {
        g.push_back(gText(1000, typeface));
        g.push_back(gInt(1071, (italic ? kItalic : 0) | (bold ? kBold : 0) | (charset << 8) |
                                   pitchAndFamily));
    }
    return zwSetXdata(g);
}

void ZcDbTextStyleTableRecord::zwGroupsOut(ZwGroupList& g) const {
    g.push_back(gText(100, kDxfSubclassTextStyleTableRecord));
    g.push_back(gText(2, zwName()));
    g.push_back(gInt(70, m_flags));
    g.push_back(gReal(40, m_size));
    g.push_back(gReal(41, m_xscale));
    g.push_back(gReal(50, m_oblique));
    g.push_back(gInt(71, m_generation));
    g.push_back(gReal(42, m_prior));
    g.push_back(gText(3, m_file));
    g.push_back(gText(4, m_bigFont));
}

Zcad::ErrorStatus ZcDbTextStyleTableRecord::zwGroupsIn(const ZwGroupList& g) {
    takeInt(g, 70, m_flags);
    takeReal(g, 40, m_size);
    takeReal(g, 41, m_xscale);
    takeReal(g, 50, m_oblique);
    // The field has 8 bits and takeInt fills an int, so the value passes through a local variable
    // that starts with the present bits.
    int gen = m_generation;
    takeInt(g, 71, gen);
    m_generation = static_cast<uint8_t>(gen);
    takeReal(g, 42, m_prior);
    takeText(g, 3, m_file);
    takeText(g, 4, m_bigFont);
    return Zcad::eOk;
}

// ---- Dimension style ---------------------------------------------------------------------------

const ZwGroup* ZcDbDimStyleTableRecord::zwVariable(int code) const {
    // The variables are kept as raw DXF groups, and null means that the style does not set this
    // one. Callers such as real() then supply their own default.
    return firstGroup(m_vars, code);
}
double ZcDbDimStyleTableRecord::real(int code, double def) const {
    const ZwGroup* g = zwVariable(code);
    return g ? groupReal(*g) : def;
}
Zcad::ErrorStatus ZcDbDimStyleTableRecord::setReal(int code, double v) {
    if (!zwFinite(v)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    // An existing group is replaced in place, so that a code occurs once and the order of the list
    // stays. A second group with the same code would be hidden, because look-ups return the first.
    for (ZwGroup& g : m_vars)
        if (g.code == code) {
            g = gReal(code, v);
            return Zcad::eOk;
        }
    m_vars.push_back(gReal(code, v));
    return Zcad::eOk;
}
ZcDbObjectId ZcDbDimStyleTableRecord::dimtxsty() const {
    ZcDbDatabase* db = database();
    ZcDbObjectId id;
    // The text style is found in three steps: the id in the group, then its handle text looked up
    // in the database, then the style named Standard. Without a database just the first step can
    // succeed.
    if (const ZwGroup* g = zwVariable(340)) {
        if (!g->id.isNull()) return g->id;
        if (db && db->getZcDbObjectId(id, false, ZcDbHandle(g->text.c_str())) == Zcad::eOk)
            return id;
    }
    ZcDbTextStyleTable* t = nullptr;
    if (db && zcdbOpenObject(t, db->textStyleTableId(), ZcDb::kForRead) == Zcad::eOk) {
        t->getAt(L"Standard", id);
        // The table was opened for reading by the condition above and has to be closed again
        // before returning.
        t->close();
    }
    return id;
}
Zcad::ErrorStatus ZcDbDimStyleTableRecord::setDimtxsty(ZcDbObjectId style) {
    assertWriteEnabled();
    for (ZwGroup& g : m_vars)
        if (g.code == 340) {
            g = gRef(340, style);
            return Zcad::eOk;
        }
    m_vars.push_back(gRef(340, style));
    return Zcad::eOk;
}
void ZcDbDimStyleTableRecord::zwGroupsOut(ZwGroupList& g) const {
    g.push_back(gText(100, kDxfSubclassDimStyleTableRecord));
    g.push_back(gText(2, zwName()));
    g.push_back(gInt(70, m_flags));
    g.insert(g.end(), m_vars.begin(), m_vars.end());
}
// Every group of the record's subclass but its name and flags is a variable.
Zcad::ErrorStatus ZcDbDimStyleTableRecord::zwGroupsIn(const ZwGroupList& g) {
    ZwGroupList vars;
    int markers = 0;
    // In a list with subclass markers the first 100 belongs to the common part of a table record
    // and the second to the dimension style. A list without markers is taken as belonging to the
    // style as a whole.
    bool anyMarker = firstGroup(g, 100) != nullptr;
    for (const ZwGroup& x : g) {
        if (x.code == 100) markers++;
        if (x.code == 70 && (!anyMarker || markers >= 2)) m_flags = static_cast<int>(groupInt(x));
        // Leaves out what is no variable: the name, the flags, the markers, the handles (5 and
        // 105), the owner (330) and whatever stands before the second marker. For example 40 after
        // that marker is kept as it is.
        if (x.code <= 0 || x.code == 2 || x.code == 5 || x.code == 70 || x.code == 100 ||
            x.code == 105 || x.code == 330 || (anyMarker && markers < 2))
            continue;
        vars.push_back(x);
    }
    // The old variables are replaced as a whole, not merged, so one that is missing in the list
    // falls back to its default.
    m_vars.swap(vars);
    return Zcad::eOk;
}

// ---- Block record ------------------------------------------------------------------------------

// The begin marker (DXF BLOCK) writes the base point and flags: it is written anew.
static void touchBlockBegin(ZcDbObjectId begin) {
    // The block record itself does not write these values, so changing only the record would leave
    // the begin marker's saved form out of date. A marker that is not loaded is passed over.
    if (ZcDbSlot* b = begin.slot(); b && b->obj) b->obj->zwSetModified(true);
}
Zcad::ErrorStatus ZcDbBlockTableRecord::setOrigin(const ZcGePoint3d& p) {
    if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_origin = p;
    touchBlockBegin(m_begin);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbBlockTableRecord::setComments(const wchar_t* c) {
    assertWriteEnabled();
    m_comments = c ? c : L"";
    touchBlockBegin(m_begin);
    return Zcad::eOk;
}
bool ZcDbBlockTableRecord::hasAttributeDefinitions() const {
    // The entities are scanned on each call, and erased ones are skipped. Erasing the last
    // definition therefore changes the result with no flag to maintain.
    return std::any_of(m_entities.begin(), m_entities.end(), [](const ZcDbObjectId& id) {
        ZcDbSlot* s = id.slot();
        return s && s->obj && !s->erased && ZcDbAttributeDefinition::cast(s->obj);
    });
}
int ZcDbBlockTableRecord::zwFlags() const {
    // A name that begins with an asterisk marks an anonymous block, but layout blocks have such
    // names too and must not get the bit.
    bool anonymous = zwName()[0] == L'*' && !isLayout();
    // Bits 1 and 2 are worked out anew and the others pass through. With m_flags 6, a plain name
    // and no attribute definitions the result is 4: the stored bit 2 is dropped because the
    // entities do not bear it out.
    return (m_flags & ~3) | (anonymous || (m_flags & 1) ? 1 : 0) |
           (hasAttributeDefinitions() ? 2 : 0);
}
void ZcDbBlockTableRecord::zwGroupsOut(ZwGroupList& g) const {
    g.push_back(gText(100, kDxfSubclassBlockTableRecord));
    g.push_back(gText(2, zwName()));
}
// Nothing is taken from the list. The base point and flags belong to the begin marker, and the
// status is still eOk so that a reader can treat all records alike.
Zcad::ErrorStatus ZcDbBlockTableRecord::zwGroupsIn(const ZwGroupList&) {
    return Zcad::eOk;
}
