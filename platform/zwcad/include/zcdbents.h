// zcdbents.h - the further entity kinds of the stand-in CAD host's drawing database (included
// by zcdb.h): TRACE, 3DFACE, RAY, XLINE, ELLIPSE, SHAPE, the old-style 3-D polyline, block
// references (INSERT, also as arrays) with their attributes (ATTRIB), attribute definitions
// (ATTDEF), HATCH, LEADER, TOLERANCE and DIMENSION.
//
// Like the kinds of zcdb.h, each gives and takes its DXF groups (entity lists and drawing
// files share them), answers its extents and moves by transformBy; setters refuse numbers
// that are not finite (eInvalidInput) and change nothing then. Points of planar kinds lie in
// the plane of their normal as DXF has them (the normal's arbitrary axes).
#pragma once

// Four corners in DXF order; a triangle repeats the third. Thickness along the normal.
class ZcDbTrace : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbTrace);
    ZcDbTrace() = default;
    ZcDbTrace(const ZcGePoint3d& a, const ZcGePoint3d& b, const ZcGePoint3d& c,
              const ZcGePoint3d& d)
        : m_pt{a, b, c, d} {}
    Zcad::ErrorStatus getPointAt(uint16_t i, ZcGePoint3d& p) const;
    Zcad::ErrorStatus setPointAt(uint16_t i, const ZcGePoint3d& p);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pt[4];
    double m_thickness = 0;
    ZcGeVector3d m_normal{0, 0, 1};
};

// A three- or four-sided face in space (world coordinates); edge i runs from corner i to the
// next one and may be invisible (DXF 70 bit i).
class ZcDbFace : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbFace);
    ZcDbFace() = default;
    ZcDbFace(const ZcGePoint3d& a, const ZcGePoint3d& b, const ZcGePoint3d& c, const ZcGePoint3d& d)
        : m_pt{a, b, c, d} {}
    Zcad::ErrorStatus getVertexAt(uint16_t i, ZcGePoint3d& p) const;
    Zcad::ErrorStatus setVertexAt(uint16_t i, const ZcGePoint3d& p);
    Zcad::ErrorStatus isEdgeVisibleAt(uint16_t i, bool& visible) const;
    Zcad::ErrorStatus makeEdgeVisibleAt(uint16_t i);
    Zcad::ErrorStatus makeEdgeInvisibleAt(uint16_t i);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pt[4];
    int m_invisible = 0;
};

// A half-infinite line (RAY) and an infinite one (XLINE): base point and unit direction.
class ZcDbRay : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbRay);
    ZcDbRay() = default;
    ZcGePoint3d basePoint() const { return m_base; }
    Zcad::ErrorStatus setBasePoint(const ZcGePoint3d& p);
    ZcGeVector3d unitDir() const { return m_dir; }
    // A zero-length direction is refused (eInvalidInput); others are made unit length.
    Zcad::ErrorStatus setUnitDir(const ZcGeVector3d& d);
    ZcGePoint3d secondPoint() const { return m_base + m_dir; }
    Zcad::ErrorStatus setSecondPoint(const ZcGePoint3d& p);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_base;
    ZcGeVector3d m_dir{1, 0, 0};
};

class ZcDbXline : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbXline);
    ZcDbXline() = default;
    ZcGePoint3d basePoint() const { return m_base; }
    Zcad::ErrorStatus setBasePoint(const ZcGePoint3d& p);
    ZcGeVector3d unitDir() const { return m_dir; }
    Zcad::ErrorStatus setUnitDir(const ZcGeVector3d& d);
    ZcGePoint3d secondPoint() const { return m_base + m_dir; }
    Zcad::ErrorStatus setSecondPoint(const ZcGePoint3d& p);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_base;
    ZcGeVector3d m_dir{1, 0, 0};
};

// An ellipse or elliptical arc in world coordinates: centre, normal, major axis (a vector from
// the centre to the end of the major axis), ratio of minor to major axis (0 < ratio <= 1) and
// the parameters (radians) at which it starts and ends: the point at parameter t is centre +
// cos t x major axis + sin t x minor axis, minor axis = ratio x (normal x major axis). The
// parameters stay as given (a full ellipse runs from 0 to 2 pi); startAngle and endAngle are
// the angles of those points from the major axis.
class ZcDbEllipse : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbEllipse);
    ZcDbEllipse() = default;
    ZcDbEllipse(const ZcGePoint3d& center, const ZcGeVector3d& normal,
                const ZcGeVector3d& majorAxis, double radiusRatio, double startAngle = 0.0,
                double endAngle = 2 * M_PI);
    ZcGePoint3d center() const { return m_center; }
    Zcad::ErrorStatus setCenter(const ZcGePoint3d& c);
    ZcGeVector3d normal() const { return m_normal; }
    ZcGeVector3d majorAxis() const { return m_major; }
    ZcGeVector3d minorAxis() const;
    double radiusRatio() const { return m_ratio; }
    Zcad::ErrorStatus setRadiusRatio(double r);
    // Refused (eInvalidInput) for a zero axis or normal, an axis not perpendicular to the
    // normal, a ratio outside (0, 1] or a number that is not finite. Angles, not parameters.
    Zcad::ErrorStatus set(const ZcGePoint3d& center, const ZcGeVector3d& normal,
                          const ZcGeVector3d& majorAxis, double radiusRatio,
                          double startAngle = 0.0, double endAngle = 2 * M_PI);
    double startParam() const { return m_start; }
    double endParam() const { return m_end; }
    Zcad::ErrorStatus setStartParam(double t);
    Zcad::ErrorStatus setEndParam(double t);
    double startAngle() const { return angleAtParam(m_start); }
    double endAngle() const { return angleAtParam(m_end); }
    Zcad::ErrorStatus setStartAngle(double a);
    Zcad::ErrorStatus setEndAngle(double a);
    double paramAtAngle(double angle) const;
    double angleAtParam(double param) const;
    bool isClosed() const override;
    Zcad::ErrorStatus getPointAtParam(double t, ZcGePoint3d& p) const;
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_center;
    ZcGeVector3d m_normal{0, 0, 1}, m_major{1, 0, 0};
    double m_ratio = 1, m_start = 0, m_end = 2 * M_PI;
};

// A shape of a shape file (its name, DXF 2) at a position in the plane of the normal: size,
// rotation and oblique angle (radians), width factor, thickness.
class ZcDbShape : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbShape);
    ZcDbShape() = default;
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    double size() const { return m_size; }
    Zcad::ErrorStatus setSize(double s);
    const wchar_t* name() const { return m_name.c_str(); }
    Zcad::ErrorStatus setName(const wchar_t* n);
    double rotation() const { return m_rotation; }
    Zcad::ErrorStatus setRotation(double r);
    double widthFactor() const { return m_width; }
    Zcad::ErrorStatus setWidthFactor(double w);
    double oblique() const { return m_oblique; }
    Zcad::ErrorStatus setOblique(double o);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pos;
    std::wstring m_name;
    double m_size = 1, m_rotation = 0, m_width = 1, m_oblique = 0, m_thickness = 0;
    ZcGeVector3d m_normal{0, 0, 1};
};

// The old-style 3-D polyline (DXF POLYLINE with flag 8): vertices in world coordinates, owned
// as those of the 2-D polyline are. Spline-fit ones (flag 4, curve type 5 or 6) hold the frame
// (control vertices) and the fitted vertices.
class ZcDb3dPolylineVertex;

class ZcDb3dPolyline : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDb3dPolyline);
    ZcDb3dPolyline() = default;
    ~ZcDb3dPolyline() override;
    Zcad::ErrorStatus appendVertex(ZcDb3dPolylineVertex* v);
    Zcad::ErrorStatus appendVertex(ZcDbObjectId& id, ZcDb3dPolylineVertex* v);
    int numVertices() const;
    ZcDbObjectId vertexIdAt(int i) const;
    ZcDb3dPolylineVertex* vertexAt(int i) const; // host side
    ZcDbObjectIterator* vertexIterator() const;  // caller deletes
    ZcDbObjectId sequenceEndId() const;
    ZcDb::Poly3dType polyType() const;
    bool isClosed() const override { return (m_flags & 1) != 0; }
    void makeClosed();
    void makeOpen();
    ZW_ENTITY_HOST_MEMBERS;
    ZwSubEntityList* zwSubList() override { return &m_subs; }
    ZcDbEntity* zwNewSub(const std::wstring& type) const override;

  private:
    ZwSubEntityList m_subs;
    int m_flags = 8, m_curveType = 0;
};

class ZcDb3dPolylineVertex : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDb3dPolylineVertex);
    ZcDb3dPolylineVertex() = default;
    explicit ZcDb3dPolylineVertex(const ZcGePoint3d& p) : m_pos(p) {}
    ZcDb::Vertex3dType vertexType() const;
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pos;
    int m_flags = 32;
};

// ---- Blocks, attributes -----------------------------------------------------------------

class ZcDbAttribute;

// A reference to a block (DXF INSERT): the block's record (found by name in the database's
// block table), position in the plane of the normal, scale factors, rotation (radians). The
// block's contents appear through blockTransform. Its attributes (ATTRIB) are owned by it as
// a polyline's vertices are, followed by an end marker; an array (ZcDbMInsertBlock) repeats
// the contents in columns and rows.
class ZcDbBlockReference : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbBlockReference);
    ZcDbBlockReference() { m_subs.alwaysEnded = false; }
    ZcDbBlockReference(const ZcGePoint3d& position, ZcDbObjectId blockTableRecord);
    ~ZcDbBlockReference() override;
    ZcDbObjectId blockTableRecord() const;
    Zcad::ErrorStatus setBlockTableRecord(ZcDbObjectId id);
    const wchar_t* zwBlockName() const { return m_name.c_str(); }
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    ZcGeScale3d scaleFactors() const { return m_scale; }
    // Refused (eInvalidInput) for a factor of 0 or one that is not finite.
    Zcad::ErrorStatus setScaleFactors(const ZcGeScale3d& s);
    double rotation() const { return m_rotation; }
    Zcad::ErrorStatus setRotation(double r);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    // Takes the block's coordinates into the drawing: from the block's base point, scaled,
    // turned about the normal and moved to the position.
    ZcGeMatrix3d blockTransform() const;
    // Appends an attribute (owned by the reference from then on; the caller closes it).
    Zcad::ErrorStatus appendAttribute(ZcDbAttribute* a);
    Zcad::ErrorStatus appendAttribute(ZcDbObjectId& id, ZcDbAttribute* a);
    ZcDbObjectIterator* attributeIterator() const; // caller deletes
    ZW_ENTITY_HOST_MEMBERS;
    ZwSubEntityList* zwSubList() override { return &m_subs; }
    ZcDbEntity* zwNewSub(const std::wstring& type) const override;

  protected:
    ZwSubEntityList m_subs;
    std::wstring m_name;
    ZcGePoint3d m_pos;
    ZcGeScale3d m_scale;
    double m_rotation = 0;
    ZcGeVector3d m_normal{0, 0, 1};
    int m_columns = 1, m_rows = 1;
    double m_columnSpacing = 0, m_rowSpacing = 0;
};

// An array of a block (DXF INSERT with column and row counts): cell (c, r) is the block at the
// position moved by (c x column spacing, r x row spacing), turned with the reference.
class ZcDbMInsertBlock : public ZcDbBlockReference {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbMInsertBlock);
    ZcDbMInsertBlock() = default;
    ZcDbMInsertBlock(const ZcGePoint3d& position, ZcDbObjectId blockTableRecord, uint16_t columns,
                     uint16_t rows, double columnSpacing, double rowSpacing);
    uint16_t columns() const { return static_cast<uint16_t>(m_columns); }
    uint16_t rows() const { return static_cast<uint16_t>(m_rows); }
    double columnSpacing() const { return m_columnSpacing; }
    double rowSpacing() const { return m_rowSpacing; }
    // Counts of 0 are refused (eInvalidInput).
    Zcad::ErrorStatus setColumns(uint16_t n);
    Zcad::ErrorStatus setRows(uint16_t n);
    Zcad::ErrorStatus setColumnSpacing(double d);
    Zcad::ErrorStatus setRowSpacing(double d);
};

// An attribute definition of a block (DXF ATTDEF): a text with a tag, a prompt and flags (1
// invisible, 2 constant, 4 verify, 8 preset). A multi-line definition also holds an MText
// (DXF: the "Embedded Object" after the attribute's groups).
class ZcDbAttributeDefinition : public ZcDbText {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbAttributeDefinition);
    ZcDbAttributeDefinition() = default;
    ZcDbAttributeDefinition(const ZcGePoint3d& position, const wchar_t* text, const wchar_t* tag,
                            const wchar_t* prompt, ZcDbObjectId style = ZcDbObjectId());
    const wchar_t* tagConst() const { return m_tag.c_str(); }
    // Refused (eInvalidInput) for an empty tag or one with blanks.
    Zcad::ErrorStatus setTag(const wchar_t* tag);
    const wchar_t* promptConst() const { return m_prompt.c_str(); }
    Zcad::ErrorStatus setPrompt(const wchar_t* prompt);
    bool isInvisible() const { return (m_flags & 1) != 0; }
    Zcad::ErrorStatus setInvisible(bool b);
    bool isConstant() const { return (m_flags & 2) != 0; }
    Zcad::ErrorStatus setConstant(bool b);
    bool isVerifiable() const { return (m_flags & 4) != 0; }
    bool isPreset() const { return (m_flags & 8) != 0; }
    int fieldLength() const { return m_fieldLength; }
    bool isMTextAttributeDefinition() const { return !m_embedded.empty(); }
    // A new MText (not in a database) with the definition's multi-line text; null when it has
    // none. The caller deletes it.
    ZcDbMText* getMTextAttributeDefinition() const;
    // Makes the definition multi-line with a copy of the MText's text and placement (null:
    // single-line again).
    Zcad::ErrorStatus setMTextAttributeDefinition(const ZcDbMText* mtext);
    const wchar_t* zwDxfName() const override;
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;

  private:
    std::wstring m_tag, m_prompt;
    int m_flags = 0, m_fieldLength = 0;
    ZwGroupList m_extra;    // groups of the attribute's subclass the host does not use
    ZwGroupList m_embedded; // the multi-line text's groups (after the "Embedded Object" mark)
};

// An attribute of a block reference (DXF ATTRIB): a text with a tag and flags as above.
class ZcDbAttribute : public ZcDbText {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbAttribute);
    ZcDbAttribute() = default;
    ZcDbAttribute(const ZcGePoint3d& position, const wchar_t* text, const wchar_t* tag,
                  ZcDbObjectId style = ZcDbObjectId());
    const wchar_t* tagConst() const { return m_tag.c_str(); }
    Zcad::ErrorStatus setTag(const wchar_t* tag);
    bool isInvisible() const { return (m_flags & 1) != 0; }
    Zcad::ErrorStatus setInvisible(bool b);
    bool isConstant() const { return (m_flags & 2) != 0; }
    bool isVerifiable() const { return (m_flags & 4) != 0; }
    bool isPreset() const { return (m_flags & 8) != 0; }
    int fieldLength() const { return m_fieldLength; }
    bool isMTextAttribute() const { return !m_embedded.empty(); }
    ZcDbMText* getMTextAttribute() const;
    Zcad::ErrorStatus setMTextAttribute(const ZcDbMText* mtext);
    // Takes the definition's text, tag, flags and placement, the placement carried into the
    // drawing by the block transform.
    Zcad::ErrorStatus setAttributeFromBlock(const ZcDbAttributeDefinition* def,
                                            const ZcGeMatrix3d& blockTransform);
    const wchar_t* zwDxfName() const override;
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;

  private:
    std::wstring m_tag;
    int m_flags = 0, m_fieldLength = 0;
    ZwGroupList m_extra, m_embedded;
};

// ---- Hatch ----------------------------------------------------------------------------------

// A hatch: boundary loops in its plane (normal, elevation) and a fill: solid, or a pattern of
// lines (angle, base point, offset between lines, dashes) as the pattern name, angle, scale,
// spacing and double flag made them. Loops are polylines (vertices and bulges, type bit 2) or
// runs of edges: lines, circular arcs and elliptical arcs (angles in radians,
// counter-clockwise unless ccw is false) and splines. The reference objects a boundary names
// (DXF 330) are kept.
class ZcDbHatch : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbHatch);
    enum HatchPatternType { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };
    enum HatchStyle { kNormal = 0, kOuter = 1, kIgnore = 2 };
    enum HatchLoopType {
        kDefault = 0,
        kExternal = 1,
        kPolyline = 2,
        kDerived = 4,
        kTextbox = 8,
        kOutermost = 16
    };
    enum HatchEdgeType { kLine = 1, kCirArc = 2, kEllArc = 3, kSpline = 4 };
    struct Edge {
        int type = kLine;
        ZcGePoint2d start, end; // kLine
        ZcGePoint2d center;     // kCirArc, kEllArc
        double radius = 0;      // kCirArc
        ZcGeVector2d majorAxis; // kEllArc: centre to the end of the major axis
        double ratio = 1;       // kEllArc: minor to major
        double startAngle = 0, endAngle = 0;
        bool ccw = true;
        int degree = 3; // kSpline
        bool rational = false, periodic = false;
        std::vector<double> knots, weights;
        std::vector<ZcGePoint2d> controlPoints, fitPoints;
        bool hasTangents = false;
        ZcGeVector2d startTangent, endTangent;
    };
    struct PatternLine {
        double angle = 0; // radians
        ZcGePoint2d base;
        ZcGeVector2d offset;
        std::vector<double> dashes;
    };
    ZcDbHatch() = default;
    bool isSolidFill() const { return m_solid; }
    const wchar_t* patternName() const { return m_pattern.c_str(); }
    HatchPatternType patternType() const { return static_cast<HatchPatternType>(m_patternType); }
    // "SOLID" (any case) makes a solid fill; another name a pattern without lines until they
    // are set.
    Zcad::ErrorStatus setPattern(HatchPatternType type, const wchar_t* name);
    double patternAngle() const { return m_angle; }
    Zcad::ErrorStatus setPatternAngle(double a);
    double patternScale() const { return m_scale; }
    Zcad::ErrorStatus setPatternScale(double s);
    double patternSpace() const { return m_space; }
    Zcad::ErrorStatus setPatternSpace(double s);
    bool patternDouble() const { return m_double; }
    Zcad::ErrorStatus setPatternDouble(bool b);
    int numPatternDefinitions() const { return static_cast<int>(m_lines.size()); }
    Zcad::ErrorStatus getPatternDefinitionAt(int i, double& angle, double& baseX, double& baseY,
                                             double& offsetX, double& offsetY,
                                             ZcGeDoubleArray& dashes) const;
    Zcad::ErrorStatus setPatternDefinitions(const std::vector<PatternLine>& lines);
    HatchStyle hatchStyle() const { return static_cast<HatchStyle>(m_style); }
    Zcad::ErrorStatus setHatchStyle(HatchStyle s);
    bool associative() const { return m_associative; }
    double elevation() const { return m_elevation; }
    Zcad::ErrorStatus setElevation(double e);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    int numLoops() const { return static_cast<int>(m_loops.size()); }
    int loopTypeAt(int i) const;
    // A polyline loop's vertices and bulges (eNotApplicable for a loop of edges).
    Zcad::ErrorStatus getLoopAt(int i, int& loopType, ZcGePoint2dArray& vertices,
                                ZcGeDoubleArray& bulges) const;
    // A loop of edges (eNotApplicable for a polyline loop).
    Zcad::ErrorStatus getLoopEdgesAt(int i, int& loopType, std::vector<Edge>& edges) const;
    // Bulges may be empty (straight) or one per vertex.
    Zcad::ErrorStatus appendLoop(int loopType, const ZcGePoint2dArray& vertices,
                                 const ZcGeDoubleArray& bulges);
    Zcad::ErrorStatus appendLoopEdges(int loopType, const std::vector<Edge>& edges);
    Zcad::ErrorStatus removeLoopAt(int i);
    int numSeedPoints() const { return static_cast<int>(m_seeds.size()); }
    ZcGePoint2d getSeedPointAt(int i) const;
    ZW_ENTITY_HOST_MEMBERS;

  private:
    struct Loop {
        int type = 0;
        bool hasBulge = false, closed = true;
        std::vector<ZcGePoint2d> vertices;
        std::vector<double> bulges;
        std::vector<Edge> edges;
        std::vector<std::wstring> sources; // handles of the boundary objects
    };
    std::wstring m_pattern = L"SOLID";
    bool m_solid = true, m_associative = false, m_double = false;
    int m_patternType = kPreDefined, m_style = kNormal;
    double m_angle = 0, m_scale = 1, m_space = 1, m_elevation = 0, m_pixel = 0;
    bool m_hasPixel = false;
    ZcGeVector3d m_normal{0, 0, 1};
    std::vector<Loop> m_loops;
    std::vector<PatternLine> m_lines;
    std::vector<ZcGePoint2d> m_seeds;
};

// ---- Annotations ------------------------------------------------------------------------------

// A leader: its vertices (world), arrow head and spline flags, dimension style (by name),
// normal and the annotation it leads to.
class ZcDbLeader : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLeader);
    ZcDbLeader() = default;
    int numVertices() const { return static_cast<int>(m_vertices.size()); }
    ZcGePoint3d vertexAt(int i) const;
    Zcad::ErrorStatus setVertexAt(int i, const ZcGePoint3d& p);
    Zcad::ErrorStatus appendVertex(const ZcGePoint3d& p);
    Zcad::ErrorStatus removeLastVertex();
    bool hasArrowHead() const { return m_arrow != 0; }
    void enableArrowHead();
    void disableArrowHead();
    bool isSplined() const { return m_pathType == 1; }
    void setToSplineLeader();
    void setToStraightLeader();
    bool hasHookLine() const { return m_hook != 0; }
    ZcGeVector3d normal() const { return m_normal; }
    const wchar_t* zwDimStyleName() const { return m_style.c_str(); }
    ZcDbObjectId dimensionStyle() const;
    Zcad::ErrorStatus setDimensionStyle(ZcDbObjectId style);
    ZcDbObjectId annotationObjId() const;
    ZW_ENTITY_HOST_MEMBERS;

  private:
    std::vector<ZcGePoint3d> m_vertices;
    std::wstring m_style = L"Standard", m_annotation; // the annotation's handle
    int m_arrow = 1, m_pathType = 0, m_creation = 3, m_hookDir = 1, m_hook = 0, m_color = -1;
    double m_textHeight = 0, m_textWidth = 0;
    bool m_hasTextSize = false;
    ZcGeVector3d m_normal{0, 0, 1}, m_horizontal{1, 0, 0};
    ZcGeVector3d m_blockOffset, m_annotationOffset;
};

// A geometric tolerance frame (DXF TOLERANCE): its text (rows separated by "^J"), location,
// x axis direction, normal and dimension style.
class ZcDbFcf : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbFcf);
    ZcDbFcf() = default;
    const wchar_t* textConst() const { return m_text.c_str(); }
    Zcad::ErrorStatus setText(const wchar_t* text);
    ZcGePoint3d location() const { return m_pos; }
    Zcad::ErrorStatus setLocation(const ZcGePoint3d& p);
    ZcGeVector3d direction() const { return m_dir; }
    Zcad::ErrorStatus setDirection(const ZcGeVector3d& d);
    ZcGeVector3d normal() const { return m_normal; }
    const wchar_t* zwDimStyleName() const { return m_style.c_str(); }
    ZcDbObjectId dimensionStyle() const;
    Zcad::ErrorStatus setDimensionStyle(ZcDbObjectId style);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    std::wstring m_text, m_style = L"Standard";
    ZcGePoint3d m_pos;
    ZcGeVector3d m_dir{1, 0, 0}, m_normal{0, 0, 1};
};

// A dimension of any kind (DXF DIMENSION; the kind in dimType: 0 rotated, 1 aligned, 2
// angular, 3 diameter, 4 radius, 5 angular by three points, 6 ordinate): its block of
// graphics (an anonymous block, DXF 2), style, defining points (DXF 10 and 13 to 16), text
// position, text and measurement. It holds every group of its subclasses in the drawing's
// order; transformBy carries its points, angles and its block's graphics along.
class ZcDbDimension : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDimension);
    ZcDbDimension() = default;
    ZcDbObjectId dimBlockId() const;
    const wchar_t* zwBlockName() const;
    ZcDbObjectId dimensionStyle() const;
    const wchar_t* zwDimStyleName() const;
    Zcad::ErrorStatus setDimensionStyle(ZcDbObjectId style);
    const wchar_t* dimensionText() const;
    Zcad::ErrorStatus setDimensionText(const wchar_t* text);
    ZcGePoint3d textPosition() const;
    Zcad::ErrorStatus setTextPosition(const ZcGePoint3d& p);
    double textRotation() const;
    double measurement() const;
    int dimType() const;
    ZcGeVector3d normal() const;
    // A defining point by its DXF group (10, 13, 14, 15, 16); eKeyNotFound when the kind has none.
    Zcad::ErrorStatus getDefiningPoint(int code, ZcGePoint3d& p) const;
    Zcad::ErrorStatus setDefiningPoint(int code, const ZcGePoint3d& p);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    const ZwGroup* find(int code) const;
    ZwGroup* findForWrite(int code);
    ZwGroupList m_groups; // every group after the common ones, subclass markers included
};
