// dxfnames.h - the names that the DXF format fixes and that carry the name of the product the
// format came from.
//
// A drawing file must hold them exactly, so they stay as the format has them; this table is
// the one place that spells them.  The subclass markers (group 100) are also the names under
// which runtime classes are known in files, which is why a plug-in names its parent class
// with one of them.
#pragma once

/* header and file */
inline constexpr wchar_t kDxfVersionVariable[] = L"$ACADVER"; // header variable: "AC1015" ...
inline constexpr char kDxfVersionVariableBytes[] = "$ACADVER";
inline constexpr char kDxfBinarySentinel[] = "AutoCAD Binary DXF"; // start of a binary file

/* application groups (group 102), the application every drawing registers (APPID) and the
   extension-dictionary key of a block's draw order (SORTENTSTABLE) */
inline constexpr wchar_t kDxfReactorsGroup[] = L"{ACAD_REACTORS";
inline constexpr wchar_t kDxfXdictionaryGroup[] = L"{ACAD_XDICTIONARY";
inline constexpr wchar_t kDxfHostApplication[] = L"ACAD";
inline constexpr wchar_t kDxfSortentsKey[] = L"ACAD_SORTENTS";

/* named objects dictionary keys of the image dictionary and of the raster variables, and
   the application that the image classes of the CLASSES section name */
inline constexpr wchar_t kDxfImageDictionaryKey[] = L"ACAD_IMAGE_DICT";
inline constexpr wchar_t kDxfImageVariablesKey[] = L"ACAD_IMAGE_VARS";
inline constexpr wchar_t kDxfImageClassApplication[] = L"ISM";

/* subclass markers and runtime class names; the host's own class of such a name has "Zc" in
   place of the two-letter prefix */
inline constexpr wchar_t kDxfClassPrefix[] = L"Ac";
inline constexpr wchar_t kDxfObjectClass[] = L"AcDbObject";
inline constexpr wchar_t kDxfSubclassEntity[] = L"AcDbEntity";
inline constexpr wchar_t kDxfSubclassLine[] = L"AcDbLine";
inline constexpr wchar_t kDxfSubclassCircle[] = L"AcDbCircle";
inline constexpr wchar_t kDxfSubclassArc[] = L"AcDbArc";
inline constexpr wchar_t kDxfSubclassPoint[] = L"AcDbPoint";
inline constexpr wchar_t kDxfSubclassTrace[] = L"AcDbTrace";
inline constexpr wchar_t kDxfSubclassPolyline[] = L"AcDbPolyline";
inline constexpr wchar_t kDxfSubclass2dPolyline[] = L"AcDb2dPolyline";
inline constexpr wchar_t kDxfSubclassVertex[] = L"AcDbVertex";
inline constexpr wchar_t kDxfSubclass2dVertex[] = L"AcDb2dVertex";
inline constexpr wchar_t kDxfSubclassSpline[] = L"AcDbSpline";
inline constexpr wchar_t kDxfSubclassText[] = L"AcDbText";
inline constexpr wchar_t kDxfSubclassMText[] = L"AcDbMText";
inline constexpr wchar_t kDxfSubclassSymbolTable[] = L"AcDbSymbolTable";
inline constexpr wchar_t kDxfSubclassDimStyleTable[] = L"AcDbDimStyleTable";
inline constexpr wchar_t kDxfSubclassSymbolTableRecord[] = L"AcDbSymbolTableRecord";
inline constexpr wchar_t kDxfSubclassRegAppTableRecord[] = L"AcDbRegAppTableRecord";
inline constexpr wchar_t kDxfSubclassLinetypeTableRecord[] = L"AcDbLinetypeTableRecord";
inline constexpr wchar_t kDxfSubclassLayerTableRecord[] = L"AcDbLayerTableRecord";
inline constexpr wchar_t kDxfSubclassTextStyleTableRecord[] = L"AcDbTextStyleTableRecord";
inline constexpr wchar_t kDxfSubclassBlockTableRecord[] = L"AcDbBlockTableRecord";
inline constexpr wchar_t kDxfSubclassBlockBegin[] = L"AcDbBlockBegin";
inline constexpr wchar_t kDxfSubclassBlockEnd[] = L"AcDbBlockEnd";
inline constexpr wchar_t kDxfSubclassDictionary[] = L"AcDbDictionary";
inline constexpr wchar_t kDxfSubclassSortentsTable[] = L"AcDbSortentsTable";
inline constexpr wchar_t kDxfSubclassLayout[] = L"AcDbLayout";
inline constexpr wchar_t kDxfSubclassRasterImage[] = L"AcDbRasterImage";
inline constexpr wchar_t kDxfSubclassRasterImageDef[] = L"AcDbRasterImageDef";
inline constexpr wchar_t kDxfSubclassRasterImageDefReactor[] = L"AcDbRasterImageDefReactor";
inline constexpr wchar_t kDxfSubclassRasterVariables[] = L"AcDbRasterVariables";
inline constexpr wchar_t kDxfSubclass3dPolyline[] = L"AcDb3dPolyline";
inline constexpr wchar_t kDxfSubclass3dPolylineVertex[] = L"AcDb3dPolylineVertex";
inline constexpr wchar_t kDxfSubclassFace[] = L"AcDbFace";
inline constexpr wchar_t kDxfSubclassRay[] = L"AcDbRay";
inline constexpr wchar_t kDxfSubclassXline[] = L"AcDbXline";
inline constexpr wchar_t kDxfSubclassEllipse[] = L"AcDbEllipse";
inline constexpr wchar_t kDxfSubclassShape[] = L"AcDbShape";
inline constexpr wchar_t kDxfSubclassBlockReference[] = L"AcDbBlockReference";
inline constexpr wchar_t kDxfSubclassMInsertBlock[] = L"AcDbMInsertBlock";
inline constexpr wchar_t kDxfSubclassAttribute[] = L"AcDbAttribute";
inline constexpr wchar_t kDxfSubclassAttributeDefinition[] = L"AcDbAttributeDefinition";
inline constexpr wchar_t kDxfSubclassHatch[] = L"AcDbHatch";
inline constexpr wchar_t kDxfSubclassLeader[] = L"AcDbLeader";
inline constexpr wchar_t kDxfSubclassFcf[] = L"AcDbFcf";
inline constexpr wchar_t kDxfSubclassDimension[] = L"AcDbDimension";
inline constexpr wchar_t kDxfSubclassDimStyleTableRecord[] = L"AcDbDimStyleTableRecord";

/* the subclasses of the kinds of dimensions (their groups are held as the drawing gives them) */
inline constexpr const wchar_t* kDxfDimensionSubclasses[] = {
    L"AcDbAlignedDimension",   L"AcDbRotatedDimension",       L"AcDbRadialDimension",
    L"AcDbDiametricDimension", L"AcDb3PointAngularDimension", L"AcDb2LineAngularDimension",
    L"AcDbOrdinateDimension",  L"AcDbArcDimension",           L"AcDbRadialDimensionLarge"};

/* the mark of an object embedded in an entity's record (group 101): the multi-line text of an
   attribute */
inline constexpr wchar_t kDxfEmbeddedObject[] = L"Embedded Object";

/* the markers of the column settings of a multi-line text in its extended data of the
   application kDxfHostApplication */
inline constexpr wchar_t kDxfMTextColumnsBegin[] = L"ACAD_MTEXT_COLUMN_INFO_BEGIN";
inline constexpr wchar_t kDxfMTextColumnsEnd[] = L"ACAD_MTEXT_COLUMN_INFO_END";
