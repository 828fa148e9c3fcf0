// The CAD database services against the stand-in host: unit names, layers, the exchanged host
// variable, isolation and its restore, draw order as an independent reader (ezdxf) sees it in
// the saved drawing, and the document lock that every draw-order call leaves released.
#include "frametest.h"
#include "interact/cadservices.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "zcdb.h"
#include "zced.h"

#include <cstdio>
#include <vector>

#include "testsupport/runcommand.h"
#include "frame/framestate.h"

namespace {

// Runs the database services against a fresh inch drawing and reads each result back by another
// way: the database itself, a host variable, the transcript, the document's lock mode or the saved
// file. The fixture's helpers add model-space lines and report an entity's visibility and handle.
// Whatever a helper or test opens it closes again, because an object left open can refuse a later
// open. The two unit-name tables are checked without the fixture, as they need no drawing.
class CadServices : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The interaction state is one static record for the whole process, so values left by an
        // earlier test would otherwise carry over into this one.
        InteractResetState();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
    }
    // A line in model space; closed.
    ZcDbObjectId addLine(double x, bool visible = true) {
        auto* line = new ZcDbLine(ZcGePoint3d(x, 0, 0), ZcGePoint3d(x, 1, 0));
        // Set before the line joins the database, while the pointer can still be changed freely;
        // afterwards it would have to be opened for write.
        if (!visible) line->setVisibility(ZcDb::kInvisible);
        ZcDbObjectId id;
        EXPECT_EQ(AppendToModelSpace(&id, line), Zcad::eOk);
        // Appending leaves the line open. From here the database owns it, so it is closed and not
        // deleted, and the tests go on with its id.
        line->close();
        return id;
    }
    bool visible(ZcDbObjectId id) {
        ZcDbEntity* e = nullptr;
        EXPECT_EQ(zcdbOpenObject(e, id, ZcDb::kForRead), Zcad::eOk);
        bool v = e->visibility() == ZcDb::kVisible;
        e->close();
        return v;
    }
    bool unlocked() { return host->document()->myLockMode() == ZcApDocument::kNotLocked; }
    std::string handle(ZcDbObjectId id) {
        // Sixteen hex digits of a 64-bit handle and the terminating zero.
        wchar_t hex[17];
        id.handle().getIntoAsciiBuffer(hex);
        return narrow(hex);
    }
};

// The system python with its python3-ezdxf; what the snippet prints.
std::string ezdxfSays(const std::string& dxf, const std::string& snippet) {
    // The script stands in single quotes for the shell, so a snippet may hold double quotes but no
    // single ones. Standard error is merged into the output, so a Python traceback appears in the
    // failed comparison.
    std::string cmd =
        "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n" + snippet +
        "' '" + dxf + "' 2>&1";
    return runCommand(cmd);
}

TEST(UnitNames, ByDrawingUnitsCode) {
    // Codes on both sides of the range, such as -1 and 21, fall back to the inch, as 0 does.
    struct Case {
        int code;
        const wchar_t* name;
    } cases[] = {{0, L"Inch"},  {1, L"Inch"},          {2, L"Foot"},    {4, L"Millimeter"},
                 {10, L"Yard"}, {18, L"Astronomical"}, {20, L"Parsec"}, {21, L"Inch"},
                 {-1, L"Inch"}, {1000000, L"Inch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(UnitName(c.code), c.name);
    }
}

TEST(UnitNames, RasterUnitsToDrawingUnits) {
    // Indexed by raster code: 1 gives 4, the millimetre, and 5 gives 1, the inch. From 11 upwards
    // the two numberings agree.
    const int expected[] = {0,  4,  5,  6,  7,  1,  2,  10, 3,  8, 9,
                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int code = 0; code <= 20; code++) {
        SCOPED_TRACE(code);
        EXPECT_EQ(RasterUnitsToDrawingUnits(code), expected[code]);
    }
    EXPECT_EQ(RasterUnitsToDrawingUnits(21), 0);
    EXPECT_EQ(RasterUnitsToDrawingUnits(-5), 0);
}

TEST_F(CadServices, UnitFactorsThroughTheHost) {
    double f = 0;
    EXPECT_EQ(ConvertUnitFactor(1, 4, &f), 1);
    EXPECT_DOUBLE_EQ(f, 25.4);
    // The factor goes from the first unit to the second: one centimetre (5) is 1/2.54 inch (1).
    EXPECT_EQ(ConvertUnitFactor(5, 1, &f), 1);
    EXPECT_NEAR(f, 1 / 2.54, 1e-12);
    EXPECT_EQ(ConvertUnitFactor(0, 21, &f), 1); // both read as inches
    EXPECT_DOUBLE_EQ(f, 1);
}

TEST_F(CadServices, CreateLayerKeepsAnExistingLayer) {
    EXPECT_EQ(CreateLayer(L"ZelRaster", 3), 1);
    // Succeeds without touching the layer: the colour read below is still 3, not 5.
    EXPECT_EQ(CreateLayer(L"ZelRaster", 5), 1);
    ZcDbLayerTable* layers = nullptr;
    ASSERT_EQ(host->database()->getLayerTable(layers, ZcDb::kForRead), Zcad::eOk);
    ZcDbSymbolTableRecord* record = nullptr;
    ASSERT_EQ(layers->getAt(L"ZelRaster", record, ZcDb::kForRead), Zcad::eOk);
    auto* layer = ZcDbLayerTableRecord::cast(record);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->color().colorIndex(), 3);
    EXPECT_FALSE(layer->isFrozen() || layer->isOff() || layer->isLocked());
    ZcDbObjectId continuous;
    ASSERT_EQ(GetLinetypeId(L"CONTINUOUS", &continuous), 1);
    EXPECT_EQ(layer->linetypeObjectId(), continuous);
    record->close();
    layers->close();

    EXPECT_EQ(CreateLayer(nullptr, 1), 0);
    EXPECT_EQ(CreateLayer(L"", 1), 0);
    // A layer name may not contain "<", so this fails at naming and leaves a message in the
    // transcript.
    EXPECT_EQ(CreateLayer(L"a<b", 1), 0);
    EXPECT_NE(transcript().find("Unable to set layer name: a<b"), std::string::npos);
    ZcDbObjectId none;
    EXPECT_EQ(GetLinetypeId(L"NOSUCHTYPE", &none), 0);
    EXPECT_NE(transcript().find("Can't access line type: NOSUCHTYPE"), std::string::npos);
}

TEST_F(CadServices, ExchangeHostVar1074ReturnsTheOldValueAndStoresTheLow16Bits) {
    std::wstring var = GetPrompt(kPromptExplodeVar);
    ASSERT_TRUE(host->setSysvar(var, L"1"));
    EXPECT_EQ(ExchangeHostVar1074(0), 1);
    EXPECT_EQ(host->sysvar(var), L"0");
    // 0x10001 keeps only its low 16 bits, so 1 is stored; the 0 returned is what the previous call
    // wrote.
    EXPECT_EQ(ExchangeHostVar1074(0x10001), 0);
    EXPECT_EQ(host->sysvar(var), L"1");
    // A variable that cannot be read: 0, and nothing written.
    PromptTable* table = frame().promptTable;
    // Without the table the variable's name cannot be looked up, so the read fails. The table is
    // put back before anything else needs it, and the last check uses the name copied into var
    // earlier.
    frame().promptTable = nullptr;
    EXPECT_EQ(ExchangeHostVar1074(0), 0);
    frame().promptTable = table;
    EXPECT_EQ(host->sysvar(var), L"1");
}

TEST_F(CadServices, IsolateThenRestoreKeepsHiddenEntitiesHidden) {
    ZcDbObjectId keep = addLine(0), shown = addLine(1), hidden = addLine(2, false);
    ZcDbObjectIdArray list;
    list.append(keep); // emptied first
    // Mode 0 hides all but the kept line and lists those that were already invisible, so the list
    // ends up with the hidden line alone.
    EXPECT_EQ(IsolateModelSpaceEntity(&keep, &list, 0), 1);
    EXPECT_TRUE(visible(keep));
    EXPECT_FALSE(visible(shown));
    EXPECT_FALSE(visible(hidden));
    ASSERT_EQ(list.length(), 1);
    EXPECT_EQ(list[0], hidden);
    // Mode 1 needs the list filled by mode 0: it shows the others again but skips what is listed.
    EXPECT_EQ(IsolateModelSpaceEntity(&keep, &list, 1), 1);
    EXPECT_TRUE(visible(keep));
    EXPECT_TRUE(visible(shown));
    EXPECT_FALSE(visible(hidden));

    EXPECT_EQ(SetEntitiesVisible(&list, 1), 1);
    EXPECT_TRUE(visible(hidden));
}

TEST_F(CadServices, DrawOrderReachesTheSavedDrawing) {
    ZcDbObjectId a = addLine(0), b = addLine(1), c = addLine(2);
    // The lines start as a, b, c from the bottom; this makes it b, c, a, and placing c below b
    // then gives c, b, a.
    MoveToTopOfDrawOrder(&a);
    EXPECT_TRUE(unlocked());
    SetRelativeDrawOrder(&c, &b);
    EXPECT_TRUE(unlocked());
    ScratchDir dir;
    std::string path = dir.path + "/order.dxf";
    ASSERT_TRUE(host->save(widen(path)));
    // The table of model space: entity handles bottom first.
    std::string said = ezdxfSays(path, "print(\" \".join(e.dxf.handle for e in "
                                       "doc.modelspace().entities_in_redraw_order()))");
    // Handles are compared because object ids are not kept in the file.
    EXPECT_EQ(said, handle(c) + " " + handle(b) + " " + handle(a) + "\n");
}

TEST_F(CadServices, TheSortTableHoldsTheDocumentLockUntilItIsClosed) {
    ZcDbSortentsTable* table = nullptr;
    // The table comes back open and the caller must end it with close or cancel, which also
    // releases the lock.
    ASSERT_TRUE(GetModelSpaceSortents(&table));
    EXPECT_FALSE(unlocked());
    table->close();
    EXPECT_TRUE(unlocked());
    // Closing without its changes releases it too.
    ASSERT_TRUE(GetModelSpaceSortents(&table));
    table->cancel();
    EXPECT_TRUE(unlocked());
    // The same table again, not a second one.
    ZcDbSortentsTable* again = nullptr;
    ASSERT_TRUE(GetModelSpaceSortents(&again));
    ZcDbObjectId first = again->objectId();
    again->close();
    ASSERT_TRUE(GetModelSpaceSortents(&again));
    EXPECT_EQ(again->objectId(), first);
    again->close();
    EXPECT_TRUE(unlocked());
}

TEST_F(CadServices, MoveToBottomSwitchesSortingOn) {
    ZcDbObjectId a = addLine(0), b = addLine(1);
    ASSERT_TRUE(host->setSysvar(L"SORTENTS", L"3"));
    // Sorting starts partly on: 3 sets two bits, and the call raises it to 127, all seven.
    EXPECT_EQ(MoveToBottomOfDrawOrder(b), 1);
    EXPECT_EQ(host->sysvar(L"SORTENTS"), L"127");
    ZcDbSortentsTable* table = nullptr;
    ASSERT_TRUE(GetModelSpaceSortents(&table));
    ZcDbObjectIdArray order;
    table->getFullDrawOrder(order);
    table->close();
    ASSERT_GE(order.length(), 2);
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(MoveToBottomOfDrawOrder(ZcDbObjectId()), 0);
}

TEST_F(CadServices, EntitiesOwnersExtentsAndErasing) {
    ZcDbObjectId line = addLine(3), space;
    ASSERT_EQ(GetModelSpaceId(&space), Zcad::eOk);
    EXPECT_TRUE(IsOwnedBy(&space, &line));
    EXPECT_FALSE(IsOwnedBy(&line, &space));
    ZcDbExtents extents;
    ASSERT_EQ(GetEntityExtents(&line, &extents), 1);
    EXPECT_EQ(extents.minPoint().x, 3);
    EXPECT_EQ(extents.maxPoint().y, 1);
    EXPECT_EQ(DrawEntityById(line), 1);
    // Erasing comes last, since an erased line no longer yields extents or an owner and cannot be
    // erased twice.
    EXPECT_EQ(EraseObjectById(line), Zcad::eOk);
    EXPECT_EQ(GetEntityExtents(&line, &extents), 0);
    EXPECT_FALSE(IsOwnedBy(&space, &line));
    EXPECT_NE(EraseObjectById(line), Zcad::eOk);
}

TEST_F(CadServices, HostVariables) {
    EXPECT_TRUE(IsDrawingWritable());
    EXPECT_FALSE(IsPaperSpaceCurrent());
    ASSERT_TRUE(host->setSysvar(L"TILEMODE", L"0"));
    // With TILEMODE 0, viewport 1 is the paper itself; 2 is a viewport looking into the model, so
    // the answer turns false.
    ASSERT_TRUE(host->setSysvar(L"CVPORT", L"1"));
    EXPECT_TRUE(IsPaperSpaceCurrent());
    ASSERT_TRUE(host->setSysvar(L"CVPORT", L"2"));
    EXPECT_FALSE(IsPaperSpaceCurrent());
    int value = 0;
    EXPECT_EQ(GetShortVariable(L"CMDECHO", &value), RTNORM);
    EXPECT_EQ(value, 1);
    EXPECT_NE(GetShortVariable(L"NOSUCHVARIABLE", &value), RTNORM);
    wchar_t buffer[5];
    ASSERT_TRUE(host->setSysvar(L"CLAYER", L"0"));
    EXPECT_EQ(GetStringVariable(L"CLAYER", buffer, 5), buffer);
    EXPECT_STREQ(buffer, L"0");
    // The layer has to exist before CLAYER can name it.
    CreateLayer(L"LONGLAYER", 1);
    ASSERT_TRUE(host->setSysvar(L"CLAYER", L"LONGLAYER"));
    EXPECT_EQ(GetStringVariable(L"CLAYER", buffer, 5), buffer);
    EXPECT_STREQ(buffer, L"LONG"); // cut to the buffer
    // With no buffer given, the function allocates one for the whole value, and the caller frees
    // it with delete[].
    wchar_t* own = GetStringVariable(L"CLAYER", nullptr, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own, L"LONGLAYER");
    delete[] own;
}

TEST_F(CadServices, FilesAndModules) {
    wchar_t path[1024] = {}, extension[32] = {};
    // The null pointer ends the list of extensions.
    const wchar_t* const extensions[] = {L".tif", nullptr};
    // The first new drawing has the unsaved name.
    EXPECT_EQ(FindFileFromVariable(path, extension, extensions), 0);
    EXPECT_EQ(LoadHostModule(L"no_such_module.so"), 0);
    EXPECT_NE(transcript().find("Couldn't find path for ZEL module: no_such_module.so"),
              std::string::npos);
    SetDclFileId(7);
    EXPECT_EQ(GetDclFileId(), 7);
}

} // namespace
