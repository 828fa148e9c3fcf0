// zcdbtables.h - the symbol tables of the stand-in CAD host's drawing database (included by
// zcdb.h): the table and record bases with their iterators, block table records with their
// entities, layers, line types, text styles, dimension styles, and the draw-order table.
#pragma once

class ZcDbSymbolTableRecord : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSymbolTableRecord);
    Zcad::ErrorStatus getName(const wchar_t*& name) const {
        name = m_name.c_str();
        return Zcad::eOk;
    }
    // The name as a new[] copy the caller deletes.
    Zcad::ErrorStatus getName(wchar_t*& name) const;
    const wchar_t* zwName() const { return m_name.c_str(); }
    // Refused with eInvalidInput for an empty name or one with < > / \ " : ; ? * | , = ` (a leading
    // * is allowed).
    Zcad::ErrorStatus setName(const wchar_t* name);
    // Host side: the name a drawing file gives, unchecked.
    void zwSetNameDirect(const std::wstring& name);
    // Host side: the record's own groups (its subclass marker, name, flags and the rest) as a
    // drawing file and the table look-ups give them, and back (the name stays: files set it
    // unchecked). One code path for both.
    virtual void zwGroupsOut(ZwGroupList& out) const = 0;
    virtual Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) = 0;
    // The DXF name of its table's records ("LAYER", "LTYPE", ...).
    virtual const wchar_t* zwDxfName() const = 0;

  protected:
    ZcDbSymbolTableRecord() = default;

  private:
    std::wstring m_name;
};

class ZcDbSymbolTableIterator;

class ZcDbSymbolTable : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSymbolTable);
    Zcad::ErrorStatus getAt(const wchar_t* name, ZcDbObjectId& id, bool getErased = false) const;
    Zcad::ErrorStatus getAt(const wchar_t* name, ZcDbSymbolTableRecord*& rec, ZcDb::OpenMode mode,
                            bool openErased = false) const;
    bool has(const wchar_t* name) const;
    bool has(ZcDbObjectId id) const;
    // Adds a named record (eDuplicateRecordName when the name is taken).
    Zcad::ErrorStatus add(ZcDbSymbolTableRecord* rec);
    Zcad::ErrorStatus add(ZcDbObjectId& id, ZcDbSymbolTableRecord* rec);
    Zcad::ErrorStatus newIterator(ZcDbSymbolTableIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    const ZcDbObjectIdArray& zwRecords() const { return m_records; } // host side
    virtual const ZcRxClass* zwRecordClass() const = 0;
    // Host side: a record of a table was renamed, so every table's name index is rebuilt.
    static void zwNamesChanged();

  protected:
    ZcDbSymbolTable() = default;

  private:
    ZcDbObjectIdArray m_records;
    // Positions in m_records by upper-case name, beside the ordered records: built for the
    // first m_indexed records when the names were as of m_indexGeneration, grown as records
    // are appended and rebuilt after a rename.
    mutable std::unordered_map<std::wstring, std::vector<int>> m_byName;
    mutable int m_indexed = 0;
    mutable uint64_t m_indexGeneration = 0;
    const std::vector<int>* zwIndexed(const std::wstring& upperName) const;
};

class ZcDbSymbolTableIterator {
  public:
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    Zcad::ErrorStatus getRecordId(ZcDbObjectId& id) const;
    Zcad::ErrorStatus getRecord(ZcDbSymbolTableRecord*& rec, ZcDb::OpenMode mode,
                                bool openErased = false) const;
    ZcDbSymbolTableIterator(const ZcDbSymbolTable* t, bool skipDeleted); // host side

  private:
    ZcDbObjectIdArray m_ids;
    int m_pos = 0;
    bool m_skip;
};

class ZcDbBlockTableRecordIterator;

class ZcDbBlockTableRecord : public ZcDbSymbolTableRecord {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbBlockTableRecord);
    ZcDbBlockTableRecord() = default;
    Zcad::ErrorStatus appendZcDbEntity(ZcDbEntity* ent);
    Zcad::ErrorStatus appendZcDbEntity(ZcDbObjectId& id, ZcDbEntity* ent);
    Zcad::ErrorStatus newIterator(ZcDbBlockTableRecordIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    bool isLayout() const;
    const ZcDbObjectIdArray& zwEntities() const { return m_entities; } // host side
    ZcDbObjectIdArray& zwEntitiesMutable() { return m_entities; }
    // The base point (DXF BLOCK 10): where the block's origin lands in a reference.
    ZcGePoint3d origin() const { return m_origin; }
    Zcad::ErrorStatus setOrigin(const ZcGePoint3d& p);
    const wchar_t* comments() const { return m_comments.c_str(); }
    Zcad::ErrorStatus setComments(const wchar_t* c);
    // DXF BLOCK flags: 1 anonymous (a name starting with "*", as the blocks of dimensions and
    // hatches), 2 has attribute definitions, 4 external reference.
    bool isAnonymous() const { return (zwFlags() & 1) != 0; }
    bool hasAttributeDefinitions() const;
    bool isFromExternalReference() const { return (m_flags & 4) != 0; }
    // The block's begin and end markers (DXF BLOCK and ENDBLK), host side.
    ZcDbObjectId zwBlockBegin() const { return m_begin; }
    ZcDbObjectId zwBlockEnd() const { return m_end; }
    void zwSetBlockEnds(ZcDbObjectId begin, ZcDbObjectId end) { m_begin = begin, m_end = end; }
    int zwFlags() const; // with bits 1 and 2 as the block is now
    void zwSetFlags(int f) { m_flags = f; }
    void zwSetOriginDirect(const ZcGePoint3d& p) { m_origin = p; }
    void zwSetCommentsDirect(const std::wstring& c) { m_comments = c; }
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    const wchar_t* zwDxfName() const override { return L"BLOCK_RECORD"; }

  private:
    ZcDbObjectIdArray m_entities;
    ZcDbObjectId m_begin, m_end;
    ZcGePoint3d m_origin;
    std::wstring m_comments;
    int m_flags = 0;
};

class ZcDbBlockTableRecordIterator {
  public:
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    Zcad::ErrorStatus getEntityId(ZcDbObjectId& id) const;
    Zcad::ErrorStatus getEntity(ZcDbEntity*& ent, ZcDb::OpenMode mode,
                                bool openErased = false) const;
    ZcDbBlockTableRecordIterator(const ZcDbBlockTableRecord* b, bool skipDeleted); // host side

  private:
    ZcDbObjectIdArray m_ids;
    int m_pos = 0;
    bool m_skip;
};

#define ZCDB_MODEL_SPACE L"*Model_Space"
#define ZCDB_PAPER_SPACE L"*Paper_Space"

class ZcDbBlockTable : public ZcDbSymbolTable {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbBlockTable);
    ZcDbBlockTable() = default;
    Zcad::ErrorStatus getAt(const wchar_t* name, ZcDbObjectId& id, bool getErased = false) const {
        return ZcDbSymbolTable::getAt(name, id, getErased);
    }
    Zcad::ErrorStatus getAt(const wchar_t* name, ZcDbBlockTableRecord*& rec, ZcDb::OpenMode mode,
                            bool openErased = false) const;
    const ZcRxClass* zwRecordClass() const override;
};

class ZcDbLayerTableRecord : public ZcDbSymbolTableRecord {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLayerTableRecord);
    ZcDbLayerTableRecord() = default;
    bool isFrozen() const { return m_frozen; }
    Zcad::ErrorStatus setIsFrozen(bool f);
    bool isOff() const { return m_off; }
    void setIsOff(bool o);
    bool VPDFLT() const { return m_vpdflt; }
    void setVPDFLT(bool v);
    bool isLocked() const { return m_locked; }
    void setIsLocked(bool l);
    ZcCmColor color() const { return ZcCmColor(m_color); }
    // Also drops a true colour the layer had.
    void setColor(const ZcCmColor& c);
    ZcDbObjectId linetypeObjectId() const { return m_linetype; }
    void setLinetypeObjectId(ZcDbObjectId id);
    // Host side: the DXF flags (1 frozen, 2 frozen in new viewports, 4 locked and the bits the
    // host does not use) and the true colour (-1 without).
    int zwFlags() const;
    void zwSetFlags(int flags);
    int64_t zwTrueColor() const { return m_rgb; }
    void zwSetTrueColor(int64_t rgb) { m_rgb = rgb; }
    // The line type name (6) is read by the drawing reader, which looks the record up.
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    const wchar_t* zwDxfName() const override { return L"LAYER"; }

  private:
    bool m_frozen = false, m_off = false, m_vpdflt = false, m_locked = false;
    int m_otherFlags = 0;
    int16_t m_color = 7;
    int64_t m_rgb = -1;
    ZcDbObjectId m_linetype;
};

class ZcDbLayerTable : public ZcDbSymbolTable {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLayerTable);
    ZcDbLayerTable() = default;
    const ZcRxClass* zwRecordClass() const override;
};

// A line type: its elements in order, each a length (positive dash, negative gap, 0 dot) and
// what is drawn at its start: a shape (the shape number in the shape file of a style) or a
// text (in the font of a style), with scale, rotation (radians; relative to the line unless
// UCS-oriented) and offset. DXF 74 flags per element: 1 UCS-oriented, 2 text, 4 shape. An index
// outside the elements answers 0 (null, "") and setting it changes nothing.
class ZcDbLinetypeTableRecord : public ZcDbSymbolTableRecord {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLinetypeTableRecord);
    ZcDbLinetypeTableRecord() = default;
    const wchar_t* comments() const { return m_comments.c_str(); }
    Zcad::ErrorStatus setComments(const wchar_t* c);
    int numDashes() const { return static_cast<int>(m_dashes.size()); }
    void setNumDashes(int n);
    double dashLengthAt(int i) const;
    void setDashLengthAt(int i, double v);
    ZcDbObjectId shapeStyleAt(int i) const;
    void setShapeStyleAt(int i, ZcDbObjectId style);
    int shapeNumberAt(int i) const;
    void setShapeNumberAt(int i, int n);
    ZcGeVector2d shapeOffsetAt(int i) const;
    void setShapeOffsetAt(int i, const ZcGeVector2d& v);
    double shapeScaleAt(int i) const;
    void setShapeScaleAt(int i, double s);
    double shapeRotationAt(int i) const;
    void setShapeRotationAt(int i, double r);
    bool shapeIsUcsOrientedAt(int i) const;
    void setShapeIsUcsOrientedAt(int i, bool b);
    // The text of a text element ("" for others); the text stays valid until it is changed.
    Zcad::ErrorStatus textAt(int i, const wchar_t*& text) const;
    Zcad::ErrorStatus setTextAt(int i, const wchar_t* text);
    // The pattern's length (DXF 40): as set or read, else the sum of the element lengths.
    double patternLength() const;
    void setPatternLength(double l);
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    const wchar_t* zwDxfName() const override { return L"LTYPE"; }

  private:
    struct Dash {
        double length = 0;
        int flags = 0, shape = 0;
        ZcDbObjectId style;
        std::wstring styleHandle; // as the drawing file gave it, until the id is known
        double scale = 1, rotation = 0;
        ZcGeVector2d offset;
        std::wstring text;
    };
    const Dash* dash(int i) const;
    Dash* dashForWrite(int i);
    std::wstring m_comments;
    std::vector<Dash> m_dashes;
    double m_length = 0;
    bool m_lengthGiven = false;
    int m_alignment = 65; // DXF 72
};

class ZcDbLinetypeTable : public ZcDbSymbolTable {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLinetypeTable);
    ZcDbLinetypeTable() = default;
    const ZcRxClass* zwRecordClass() const override;
};

// A text style: fixed height (0: none), width factor, obliquing angle (radians), the height
// last used, font and big font files, flags (1 a shape file, 4 vertical; generation flags 2
// backwards, 4 upside down), and the TrueType font: typeface, bold, italic, character set,
// pitch and family, kept in the extended data of the application "ACAD" as drawings keep them
// (typeface in 1000, (italic << 24 | bold << 25 | charset << 8 | pitch and family) in 1071).
class ZcDbTextStyleTableRecord : public ZcDbSymbolTableRecord {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbTextStyleTableRecord);
    ZcDbTextStyleTableRecord() = default;
    double textSize() const { return m_size; }
    Zcad::ErrorStatus setTextSize(double s);
    double xScale() const { return m_xscale; }
    Zcad::ErrorStatus setXScale(double s);
    double obliquingAngle() const { return m_oblique; }
    Zcad::ErrorStatus setObliquingAngle(double a);
    double priorSize() const { return m_prior; }
    Zcad::ErrorStatus setPriorSize(double s);
    const wchar_t* fileName() const { return m_file.c_str(); }
    Zcad::ErrorStatus setFileName(const wchar_t* f);
    const wchar_t* bigFontFileName() const { return m_bigFont.c_str(); }
    Zcad::ErrorStatus setBigFontFileName(const wchar_t* f);
    bool isShapeFile() const { return (m_flags & 1) != 0; }
    void setIsShapeFile(bool b);
    bool isVertical() const { return (m_flags & 4) != 0; }
    void setIsVertical(bool b);
    uint8_t flagBits() const { return m_generation; }
    void setFlagBits(uint8_t bits);
    // The typeface is a new[] copy the caller deletes ("" when the style names none).
    Zcad::ErrorStatus font(wchar_t*& typeface, bool& bold, bool& italic, int& charset,
                           int& pitchAndFamily) const;
    // An empty typeface drops the font description.
    Zcad::ErrorStatus setFont(const wchar_t* typeface, bool bold, bool italic, int charset,
                              int pitchAndFamily);
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    const wchar_t* zwDxfName() const override { return L"STYLE"; }

  private:
    double m_size = 0, m_xscale = 1, m_oblique = 0, m_prior = 2.5;
    std::wstring m_file = L"txt", m_bigFont;
    int m_flags = 0;
    uint8_t m_generation = 0;
};

class ZcDbTextStyleTable : public ZcDbSymbolTable {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbTextStyleTable);
    ZcDbTextStyleTable() = default;
    const ZcRxClass* zwRecordClass() const override;
};

// A dimension style: its dimension variables by DXF group (40 DIMSCALE, 41 DIMASZ, 42 DIMEXO,
// 44 DIMEXE, 140 DIMTXT, 147 DIMGAP, 340 DIMTXSTY, ...), every one the drawing gives. A
// variable the style does not give has its default (DIMSCALE 1, DIMASZ 0.18, DIMEXO 0.0625,
// DIMEXE 0.18, DIMTXT 0.18, DIMGAP 0.09, DIMTXSTY the style "Standard").
class ZcDbDimStyleTableRecord : public ZcDbSymbolTableRecord {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDimStyleTableRecord);
    ZcDbDimStyleTableRecord() = default;
    double dimscale() const { return real(40, 1.0); }
    double dimasz() const { return real(41, 0.18); }
    double dimexo() const { return real(42, 0.0625); }
    double dimexe() const { return real(44, 0.18); }
    double dimtxt() const { return real(140, 0.18); }
    double dimgap() const { return real(147, 0.09); }
    ZcDbObjectId dimtxsty() const;
    Zcad::ErrorStatus setDimscale(double v) { return setReal(40, v); }
    Zcad::ErrorStatus setDimasz(double v) { return setReal(41, v); }
    Zcad::ErrorStatus setDimexo(double v) { return setReal(42, v); }
    Zcad::ErrorStatus setDimexe(double v) { return setReal(44, v); }
    Zcad::ErrorStatus setDimtxt(double v) { return setReal(140, v); }
    Zcad::ErrorStatus setDimgap(double v) { return setReal(147, v); }
    Zcad::ErrorStatus setDimtxsty(ZcDbObjectId style);
    // Host side: the variable of a group, or null.
    const ZwGroup* zwVariable(int code) const;
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    const wchar_t* zwDxfName() const override { return L"DIMSTYLE"; }

  private:
    double real(int code, double def) const;
    Zcad::ErrorStatus setReal(int code, double v);
    int m_flags = 0;
    ZwGroupList m_vars; // in the drawing's order
};

class ZcDbDimStyleTable : public ZcDbSymbolTable {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDimStyleTable);
    ZcDbDimStyleTable() = default;
    const ZcRxClass* zwRecordClass() const override;
};

// Draw order of the entities of one block (DXF SORTENTSTABLE, kept in the block's extension
// dictionary under kDxfSortentsKey of dxfnames.h). Entities it does not list draw in creation
// order.
class ZcDbSortentsTable : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSortentsTable);
    ZcDbSortentsTable() = default;
    ZcDbObjectId blockId() const { return m_block; }
    Zcad::ErrorStatus setBlockId(ZcDbObjectId id);
    Zcad::ErrorStatus moveToBottom(const ZcDbObjectIdArray& ids);
    Zcad::ErrorStatus moveToTop(const ZcDbObjectIdArray& ids);
    // Gives the entities the draw order of the list, in the slots they already occupy.
    Zcad::ErrorStatus setRelativeDrawOrder(const ZcDbObjectIdArray& ids);
    // Every entity of the block, bottom first.
    Zcad::ErrorStatus getFullDrawOrder(ZcDbObjectIdArray& ids) const;
    const ZcDbObjectIdArray& zwOrder() const { return m_order; } // host side
    void zwSetOrder(const ZcDbObjectIdArray& o) { m_order = o; }

  private:
    ZcDbObjectId m_block;
    ZcDbObjectIdArray m_order; // explicit order, bottom first
};
