// Copy-in and draw-back against the stand-in host with the plug-in attached and the real
// engine: the bits of runs at byte edges and past the row end against a per-pixel model, the
// run table, the ink of each engine colour, a scan read by libtiff copied into the engine bit
// for bit, an engine edit drawn back into the host picture, and the memory failures.
#include "activation.h"
#include "bridgework.h"
#include "drawback.h"
#include "imagetable.h"
#include "ismstate.h"
#include "pickimage.h"
#include "bridge/promptids.h"
#include "commands/attachcommands.h"
#include "testsupport/bitonaltiff.h"
#include "snapreactor.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "interact/cadservices.h"
#include "definitionrows.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "reditstate.h"
#include "zcimage.h"
#include "zced.h"
#include "ztil.h"
#include "reditclient.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Rows = BitRows;

bool bitAt(const std::vector<uint8_t>& row, int x) {
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

// A seeded picture of width x height: random blobs of ink, rows packed to whole bytes.
Rows randomPicture(int width, int height, unsigned seed) {
    return seededBitRows(width, height, seed, 3);
}

class DrawBack : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        attachPluginToInchDrawing();
    }
    void TearDown() override {
        heapFailAfter(0);
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        FrameTest::TearDown();
    }

    // The scan attached, the engine holding a picture of its size with the scan copied in,
    // and the callbacks installed: what activation does, without the choosing.
    void bind(const Rows& scan, int width) {
        path = support.path + "/scan.tif";
        writeBitonalTiff(path, scan, width);
        const double origin[2] = {0, 0};
        ASSERT_EQ(IsmAttachImageFile(widen(path).c_str(), 0, &entity, origin, L"", 3), 1);
        CIsmState* s = GetIsmState();
        s->SetImageEntity(entity);
        ASSERT_EQ(s->ReadImageDef(), 1);
        def = s->GetImageDef();
        s->SetDrawTarget(entity);
        s->SetMode(1);
        ASSERT_EQ(CreateRasterCanvas(0, width, (double)scan.size(), 200, 200), 0);
        ASSERT_EQ(IsmAllocScanLineBuffer(width, (double)scan.size()), 1);
        ASSERT_EQ(CopyFromIeImage(def), 1);
        host->clearTranscript();
    }
    Rows hostRows() { return DefinitionRows(def); }
    Rows engineRows(int width, int height) {
        Rows rows;
        for (int y = 0; y < height; y++) {
            std::vector<uint32_t> words((width + 31) / 32 + 1, 0xDEADBEEF);
            aHandleRowBits read = {y, words.data()};
            EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            rows.emplace_back(bytes, bytes + (width + 7) / 8);
        }
        return rows;
    }
    std::string transcript() const { return narrow(host->transcript()); }

    std::string path;
    ZcDbObjectId entity, def;
};

// Runs at every byte edge, empty, reversed and hanging out of the row on either side, set
// and cleared, against a pixel-by-pixel model; the row's neighbours are never touched.
TEST(RunBits, MatchAPerPixelModelAndStayInsideTheRow) {
    struct Case {
        int32_t start, end, width;
        uint8_t before, first;
        int ink;
    } cases[] = {
        {0, 8, 16, 0x00, 0xFF, 1},  {3, 5, 16, 0xFF, 0xE7, 0},        {0, 0, 16, 0x00, 0x00, 1},
        {5, 3, 16, 0x00, 0x00, 1},  {-7, 2, 16, 0x00, 0xC0, 1},       {6, 40, 10, 0x00, 0x03, 1},
        {9, 10, 10, 0x00, 0x00, 1}, {-1000, 1000, 13, 0xFF, 0x00, 0},
    };
    for (const Case& c : cases) {
        bridgeWork().drawBack.ink = c.ink;
        uint8_t guard[8];
        std::memset(guard, 0x5A, sizeof guard);
        int bytes = (c.width + 7) / 8;
        std::memset(guard + 2, c.before, bytes);
        std::vector<uint8_t> model(guard + 2, guard + 2 + bytes);
        for (int x = std::max(c.start, 0); x < std::min(c.end, c.width); x++)
            model[x / 8] = c.ink ? (uint8_t)(model[x / 8] | (0x80 >> (x % 8)))
                                 : (uint8_t)(model[x / 8] & ~(0x80 >> (x % 8)));
        SetRunBits(c.start, c.end, guard + 2, c.width);
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " ink " << c.ink);
        EXPECT_EQ(guard[2], c.first);
        EXPECT_EQ(std::vector<uint8_t>(guard + 2, guard + 2 + bytes), model);
        EXPECT_EQ(guard[0], 0x5A);
        EXPECT_EQ(guard[1], 0x5A);
        for (int i = 2 + bytes; i < 8; i++)
            EXPECT_EQ(guard[i], 0x5A) << i;
    }
    std::mt19937 rng(46);
    for (int trial = 0; trial < 500; trial++) {
        int width = 1 + (int)(rng() % 100);
        int start = (int)(rng() % 120) - 10, end = (int)(rng() % 120) - 10;
        int ink = (int)(rng() % 2);
        bridgeWork().drawBack.ink = ink;
        std::vector<uint8_t> row((width + 7) / 8 + 1);
        for (auto& b : row)
            b = (uint8_t)rng();
        std::vector<uint8_t> model = row;
        for (int x = std::max(start, 0); x < std::min(end, width); x++)
            model[x / 8] = ink ? (uint8_t)(model[x / 8] | (0x80 >> (x % 8)))
                               : (uint8_t)(model[x / 8] & ~(0x80 >> (x % 8)));
        SetRunBits(start, end, row.data(), width);
        ASSERT_EQ(row, model) << width << " " << start << ".." << end << " ink " << ink;
    }
    bridgeWork().drawBack.ink = 1;
}

TEST(RunTable, StoresCompactCopiesAndKeepsItsLargerSize) {
    CIsmRunTable table;
    const sline runs[] = {1, 3, 7, 9, -1, -1, 99, 99};
    EXPECT_FALSE(table.SetRow(0, runs)); // no array yet
    ASSERT_TRUE(table.Resize(4));
    EXPECT_TRUE(table.SetRow(2, runs));
    const sline* stored = table.Row(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<sline>(stored, stored + 6), std::vector<sline>(runs, runs + 6));
    EXPECT_EQ(heapBlockSize(stored), 6 * sizeof(sline)); // the pairs and the end pair only
    const sline none[] = {-1, -1, 4, 5};
    EXPECT_TRUE(table.SetRow(1, none));
    EXPECT_EQ(table.Row(1), nullptr);
    EXPECT_TRUE(table.SetRow(4, runs)); // outside: stored nowhere
    EXPECT_TRUE(table.SetRow(-1, runs));
    // A smaller pass keeps the array and its count; every row is empty again.
    ASSERT_TRUE(table.Resize(2));
    EXPECT_EQ(table.count, 4);
    EXPECT_EQ(table.Row(2), nullptr);
    heapFailAfter(1);
    EXPECT_FALSE(table.SetRow(0, runs));
    heapFailAfter(0);
    EXPECT_TRUE(table.allocationFailed);
    EXPECT_EQ(table.Row(0), nullptr);
    heapFailAfter(1);
    EXPECT_FALSE(table.Resize(100));
    heapFailAfter(0);
    EXPECT_EQ(table.count, 0);
}

TEST_F(DrawBack, InkFollowsTheEngineColourAndTheMode) {
    struct Case {
        int mode, colour, ink, result;
    } cases[] = {{1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 0, 1}, {1, 7, 1, 1},
                 {2, 0, 0, 0}, {2, 1, 1, 0}, {2, 2, 0, 0}, {2, 7, 1, 0}};
    for (const Case& c : cases) {
        GetIsmState()->SetMode(c.mode);
        EXPECT_EQ(IsmSetInk(c.colour, 0), c.result) << c.mode << " " << c.colour;
        EXPECT_EQ(bridgeWork().drawBack.ink, c.ink) << c.mode << " " << c.colour;
    }
}

// The engine holds what libtiff decodes, the last column of an odd width included; an edit
// of the engine comes back into the host picture, every pass in one paste.
TEST_F(DrawBack, CopyInMatchesLibtiffAndAnInversionDrawsBack) {
    const int width = 77, height = 23;
    Rows scan = randomPicture(width, height, 7);
    bind(scan, width);
    Rows decoded = readBitonalTiff(path);
    ASSERT_EQ(decoded.size(), (size_t)height);
    for (auto& row : decoded)
        row.resize((width + 7) / 8);
    decoded.back().back() &= (uint8_t)(0xFF << (8 - width % 8));
    Rows engine = engineRows(width, height);
    for (auto& row : engine)
        row.back() &= (uint8_t)(0xFF << (8 - width % 8));
    EXPECT_EQ(engine, decoded);
    EXPECT_EQ(hostRows(), scan);

    long pastes = Ztil::zwPasteCount();
    ASSERT_EQ(reditCall<REDIT_INVERT>(), 0);
    // The engine draws an inversion in two passes (the old ink cleared, the new ink drawn);
    // each pass comes back as one paste of the whole picture, never row by row.
    EXPECT_EQ(Ztil::zwPasteCount() - pastes, 2);
    Rows after = hostRows();
    ASSERT_EQ(after.size(), (size_t)height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            ASSERT_NE(bitAt(after[y], x), bitAt(scan[y], x)) << x << "," << y;
    EXPECT_EQ(bridgeWork().drawBack.drawPending, 0);
    // Cancelling through the bridge does not draw the engine's cancel redraw back.
    Rows before = hostRows();
    IsmCancelEdit();
    EXPECT_EQ(hostRows(), before);
}

// A row list that cannot be stored is reported once at the end of its pass and nothing is
// written back; the next pass draws back again.
TEST_F(DrawBack, ARunTableFailureIsReportedOnceAndTheNextPassWorks) {
    const int width = 40, height = 12;
    Rows scan(height, std::vector<uint8_t>((width + 7) / 8, 0));
    bind(scan, width);
    DrawBackState& d = bridgeWork().drawBack;
    auto pass = [&](bool failFirstRow) {
        IsmSetInk(1, 0);
        ASSERT_EQ(DrawingInitializer(&d.rowContext, 0, 0, height, width), 1);
        for (int y = 0; y < 3; y++) {
            sline* buffer = d.rowContext.buffer;
            buffer[0] = y, buffer[1] = y + 9, buffer[2] = -1, buffer[3] = -1;
            if (failFirstRow && y == 0) heapFailAfter(1);
            IsmStoreScanLine(&d.rowContext);
            heapFailAfter(0);
        }
        EXPECT_EQ(IsmEndDrawing(&d.rowContext), 1);
    };
    pass(true);
    std::string t = transcript();
    size_t at = t.find("Error: Out of memory");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_EQ(t.find("Out of memory", at + 10), std::string::npos) << t;
    EXPECT_EQ(hostRows(), scan); // nothing written back, not even the rows that were stored
    host->clearTranscript();
    pass(false);
    EXPECT_EQ(transcript().find("Out of memory"), std::string::npos);
    Rows now = hostRows();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            ASSERT_EQ(bitAt(now[y], x), y < 3 && x >= y && x < y + 9) << x << "," << y;
}

// The buffer holds the larger side (at least 8192) plus the end pair, and only grows.
TEST_F(DrawBack, ScanLineBufferFollowsTheLargerSide) {
    struct Case {
        double width, height;
        int32_t capacity;
    } cases[] = {{100, 100, 8192}, {10000, 500, 10000}, {200, 9000, 10000}, {500, 10001, 10001}};
    for (const Case& c : cases) {
        ASSERT_EQ(IsmAllocScanLineBuffer(c.width, c.height), 1);
        EXPECT_EQ(bridgeWork().drawBack.scanLineCapacity, c.capacity);
        EXPECT_EQ(heapBlockSize(bridgeWork().drawBack.scanLineBuffer),
                  ((size_t)c.capacity + 2) * sizeof(sline));
        EXPECT_EQ(bridgeWork().drawBack.rowContext.buffer, bridgeWork().drawBack.scanLineBuffer);
    }
    EXPECT_EQ(IsmAllocScanLineBuffer(NAN, 10), 0);
    FreeScanLineBuffer();
    heapFailAfter(1);
    EXPECT_EQ(IsmAllocScanLineBuffer(100, 100), 0);
    heapFailAfter(0);
    EXPECT_EQ(bridgeWork().drawBack.scanLineCapacity, 0);
}

// An engine picture too small for the scan refuses rows: the copy-in says so and fails.
TEST_F(DrawBack, ARefusedRowFailsTheCopyIn) {
    const int width = 30, height = 10;
    Rows scan = randomPicture(width, height, 5);
    bind(scan, width);
    ASSERT_EQ(CreateRasterCanvas(0, width, height - 3, 200, 200), 0);
    EXPECT_EQ(CopyFromIeImage(def), 0);
    EXPECT_EQ(CopyFromIeImage(ZcDbObjectId()), 0);
    EXPECT_NE(transcript().find("Can't open image def for write"), std::string::npos);
}

// A pass whose row provider cannot be made writes nothing, says so and leaves the definition
// closed; the next pass draws the engine's picture back.  Undo comes back the same way.
TEST_F(DrawBack, AProviderThatCannotBeMadeLeavesTheDefinitionClosed) {
    const int width = 21, height = 9;
    Rows scan = randomPicture(width, height, 3);
    bind(scan, width);
    Ztil::zwFailImageReads(1);
    EXPECT_EQ(IsmRedrawImage(), 1); // the engine's redraw itself succeeded
    Ztil::zwFailImageReads(0);
    EXPECT_NE(transcript().find("Failed to create pipe"), std::string::npos) << transcript();
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForWrite), Zcad::eOk);
    d->close();
    EXPECT_EQ(hostRows(), Rows(height, std::vector<uint8_t>((width + 7) / 8, 0)));
    EXPECT_EQ(bridgeWork().drawBack.drawPending, 0);

    EXPECT_EQ(IsmRedrawImage(), 1);
    EXPECT_EQ(hostRows(), scan);
    ASSERT_EQ(reditCall<REDIT_INVERT>(), 0);
    EXPECT_NE(hostRows(), scan);
    EXPECT_EQ(UndoRasterEdit(), 1);
    EXPECT_EQ(hostRows(), scan);
    // With another engine picture, or none, undo leaves the host picture alone.
    ASSERT_EQ(CreateRasterCanvas(0, width + 1, height, 200, 200), 0);
    EXPECT_EQ(UndoRasterEdit(), 1);
    EXPECT_EQ(hostRows(), scan);
    ASSERT_EQ(reditCall<REDIT_CLOSE>(), 0);
    EXPECT_EQ(UndoRasterEdit(), 1);
    EXPECT_EQ(hostRows(), scan);
}

TEST_F(DrawBack, AContextlessInitializerAndAnIdleDrawDoNothing) {
    EXPECT_EQ(DrawingInitializer(nullptr, 0, 0, 1, 1), 0);
    EXPECT_NE(transcript().find("DrawingInitializer() Context is NULL"), std::string::npos);
    EXPECT_EQ(IsmDraw(ZcDbObjectId()), 0); // no pass pending
}

} // namespace

namespace {

// How many entries the plug-in's dictionary holds under the pick key; -1 without dictionary.
int pickEntries() {
    ZcDbDictionary* named = nullptr;
    if (WorkingDatabase()->getNamedObjectsDictionary(named, ZcDb::kForRead) != Zcad::eOk) return -1;
    ZcDbObject* object = nullptr;
    Zcad::ErrorStatus es = named->getAt(kPickDictionaryName, object, ZcDb::kForRead);
    named->close();
    if (es != Zcad::eOk) return -1;
    auto* dict = ZcDbDictionary::cast(object);
    int n = 0;
    for (const auto& e : dict->zwEntries())
        if (e.key == kPickDefKey) n++;
    dict->close();
    return n;
}

Rows pictureRows(ZcDbObjectId defId) {
    return DefinitionRows(defId);
}

bool anyInk(const Rows& rows) {
    for (const auto& row : rows)
        for (uint8_t b : row)
            if (b) return true;
    return false;
}

using PickImage = DrawBack;

// A drawing that never had an activation keeps no dictionary of the plug-in; every
// replacement of the pick definition leaves exactly one entry, and a taken key refuses.
TEST_F(PickImage, OneDefinitionUnderTheKey) {
    GcDefDictionary dictionary;
    EXPECT_TRUE(dictionary.IsmRemovePickDef());
    EXPECT_EQ(pickEntries(), -1);
    Rows scan = randomPicture(50, 20, 11);
    bind(scan, 50);
    ASSERT_EQ(IsmCreatePickDef(), 1);
    ZcDbObjectId first = GetIsmState()->GetPickDef();
    ASSERT_EQ(IsmCreatePickDef(), 1);
    EXPECT_EQ(pickEntries(), 1);
    EXPECT_NE(GetIsmState()->GetPickDef(), first);
    ZcDbObject* gone = nullptr;
    EXPECT_NE(zcdbOpenObject(gone, first, ZcDb::kForRead), Zcad::eOk); // erased
    // The picture: the main image's size and resolution, blank.
    ZcDbRasterImageDef *pick = nullptr, *main = nullptr;
    ASSERT_EQ(zcdbOpenObject(pick, GetIsmState()->GetPickDef(), ZcDb::kForRead), Zcad::eOk);
    ASSERT_EQ(zcdbOpenObject(main, def, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(pick->size().x, 50);
    EXPECT_EQ(pick->size().y, 20);
    EXPECT_EQ(pick->organization(), 0);
    EXPECT_EQ(pick->resolutionMMPerPixel().x, main->resolutionMMPerPixel().x);
    EXPECT_EQ(pick->resolutionUnits(), main->resolutionUnits());
    pick->close();
    main->close();
    EXPECT_FALSE(anyInk(pictureRows(GetIsmState()->GetPickDef())));
    // A taken key refuses a second definition, which stays the caller's.
    auto* extra = new ZcDbRasterImageDef;
    ZcDbObjectId id;
    EXPECT_FALSE(dictionary.AddPickDef(extra, id));
    delete extra;
    EXPECT_EQ(pickEntries(), 1);
    EXPECT_TRUE(dictionary.IsmRemovePickDef());
    EXPECT_EQ(pickEntries(), 0);
}

// Shown, the pick entity lies exactly over the main image, transparent, in the pick colour,
// and the engine's highlight draws into it; hidden, it is blank and drawing goes to the main
// image again.
TEST_F(PickImage, ShownOverTheMainImageAndBlankWhenHidden) {
    Rows scan = randomPicture(64, 16, 13);
    bind(scan, 64);
    ASSERT_EQ(IsmCreatePickDef(), 1);
    EXPECT_EQ(IsmHidePickImage(), 0); // nothing shown: only the pixels cleared
    ASSERT_EQ(IsmShowPickImage(5), 1);
    CIsmState* s = GetIsmState();
    ZcDbObjectId pickEntity = s->GetPickEntity();
    ASSERT_FALSE(pickEntity.isNull());
    EXPECT_EQ(s->GetMode(), 2);
    EXPECT_EQ(s->GetDrawTarget(), pickEntity);
    ZcDbRasterImage *pick = nullptr, *main = nullptr;
    ASSERT_EQ(zcdbOpenObject(pick, pickEntity, ZcDb::kForRead), Zcad::eOk);
    ASSERT_EQ(zcdbOpenObject(main, entity, ZcDb::kForRead), Zcad::eOk);
    ZcGePoint3d o1, o2;
    ZcGeVector3d u1, v1, u2, v2;
    pick->getOrientation(o1, u1, v1);
    main->getOrientation(o2, u2, v2);
    EXPECT_TRUE(o1 == o2 && u1 == u2 && v1 == v2);
    EXPECT_TRUE(pick->isSetDisplayOpt(ZcDbRasterImage::kTransparent));
    EXPECT_EQ(pick->colorIndex(), 5);
    pick->close();
    main->close();

    // The engine's selection of everything is highlighted into the pick picture; the main
    // picture does not change.
    Rows mainBefore = hostRows();
    ASSERT_EQ(reditCall<REDIT_PICK_SELECT>(), 0);
    ASSERT_EQ(reditCall<REDIT_ADD>(), 0);
    ASSERT_EQ(reditCall<REDIT_ALL>(), 0);
    EXPECT_EQ(pictureRows(s->GetPickDef()), scan);
    EXPECT_EQ(hostRows(), mainBefore);
    // The foreground colour clears pick pixels.
    DrawBackState& d = bridgeWork().drawBack;
    IsmSetInk(0, 0);
    ASSERT_EQ(DrawingInitializer(&d.rowContext, 0, 0, 16, 64), 1);
    d.rowContext.buffer[0] = 0, d.rowContext.buffer[1] = 64, d.rowContext.buffer[2] = -1;
    d.rowContext.buffer[3] = -1;
    IsmStoreScanLine(&d.rowContext);
    IsmEndDrawing(&d.rowContext);
    Rows cleared = scan;
    std::fill(cleared[0].begin(), cleared[0].end(), 0);
    EXPECT_EQ(pictureRows(s->GetPickDef()), cleared);

    EXPECT_EQ(IsmHidePickImage(), 0);
    EXPECT_EQ(s->GetMode(), 1);
    EXPECT_EQ(s->GetDrawTarget(), entity);
    EXPECT_TRUE(s->GetPickEntity().isNull());
    EXPECT_FALSE(anyInk(pictureRows(s->GetPickDef())));
    ZcDbObject* gone = nullptr;
    EXPECT_NE(zcdbOpenObject(gone, pickEntity, ZcDb::kForRead), Zcad::eOk);
    IsmCancelEdit();
}

} // namespace

namespace {

void writeG4At(const std::string& path, const Rows& rows, int width, float dpi) {
    writeBitonalTiff(path, rows, width, BitonalTiffFields{.dpi = dpi});
}

class Activation : public DrawBack {
  protected:
    ZcDbObjectId attachFile(const std::string& name, const Rows& rows, int width, float dpi) {
        std::string file = support.path + "/" + name;
        writeG4At(file, rows, width, dpi);
        ZcDbObjectId id;
        const double origin[2] = {0, 0};
        EXPECT_EQ(IsmAttachImageFile(widen(file).c_str(), 0, &id, origin, L"", 3), 1);
        path = file;
        return id;
    }
    bool active() const { return !GetIsmState()->GetImageEntity().isNull(); }
};

// One bitonal scan: GACTIVE takes it without asking, the engine holds libtiff's decode, the
// definition counts as modified, a second activation leaves one pick definition, and the end
// of the activation leaves no pick definition, reactor or drawing callback.
TEST_F(Activation, OneScanActivatesWithoutAQuestion) {
    const int width = 45, height = 17;
    Rows scan = randomPicture(width, height, 21);
    entity = attachFile("one.tif", scan, width, 200);
    host->clearTranscript();
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    EXPECT_TRUE(active());
    def = GetIsmState()->GetImageDef();
    int modified = 0;
    ASSERT_EQ(ImageDefIsModified(def, &modified), 1);
    EXPECT_EQ(modified, 1);
    Rows decoded = readBitonalTiff(path);
    Rows engine = engineRows(width, height);
    uint8_t lastMask = (uint8_t)(0xFF << (8 - width % 8));
    for (int y = 0; y < height; y++) {
        decoded[y].resize((width + 7) / 8);
        decoded[y].back() &= lastMask;
        engine[y].back() &= lastMask;
    }
    EXPECT_EQ(engine, decoded);
    EXPECT_EQ(hostRows(), scan); // the redraw at activation drew the same picture back
    EXPECT_TRUE(host->messageBoxes().empty());
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    EXPECT_EQ(pickEntries(), 1);
    EXPECT_NE(session().imageReactor, nullptr);

    EXPECT_EQ(IsmDeactivate(), 1);
    EXPECT_FALSE(active());
    EXPECT_EQ(pickEntries(), 0);
    EXPECT_EQ(session().imageReactor, nullptr);
    EXPECT_EQ(reditState.slineFunc, nullptr);
    EXPECT_EQ(reditState.dispInitFunc, nullptr);
    EXPECT_EQ(session().imageCount, 0);
    // An independent reader finds no pick definition in the saved drawing.
    std::string dxf = support.path + "/after.dxf";
    ASSERT_EQ(host->run(L"save " + widen(dxf) + L"\n"), 0) << transcript();
    std::string cmd = "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
                      "d = doc.rootdict.get(\"GcImageDef_DICT\")\n"
                      "print(\"entries\", 0 if d is None else len(d))' '" +
                      dxf + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        pclose(pipe);
    }
    EXPECT_EQ(out, "entries 0\n");
}

// A drawing made beforehand with one G4 scan placed in it, opened and activated by script:
// the engine holds libtiff's decode of the file and the host picture is the scan.
TEST_F(Activation, TheScanOfAFixtureDrawingActivatesByScript) {
    const int width = 203, height = 31; // a last byte of three pixels
    Rows scan = randomPicture(width, height, 203);
    path = support.path + "/fixture.tif";
    writeBitonalTiff(path, scan, width);
    std::string dxf = support.path + "/fixture.dxf";
    std::wstring error;
    ZwImagePlacement placement;
    placement.file = widen(path);
    placement.origin = ZcGePoint3d(2, 3, 0);
    ASSERT_TRUE(zwWriteImageDrawing(widen(dxf), {placement}, false, &error)) << narrow(error);
    ASSERT_TRUE(host->open(widen(dxf)));
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    ASSERT_FALSE(GetIsmState()->GetImageEntity().isNull()) << transcript();
    EXPECT_TRUE(host->messageBoxes().empty());
    def = GetIsmState()->GetImageDef();
    Rows decoded = readBitonalTiff(path), engine = engineRows(width, height);
    uint8_t lastMask = (uint8_t)(0xFF << (8 - width % 8));
    for (int y = 0; y < height; y++) {
        decoded[y].resize((width + 7) / 8);
        decoded[y].back() &= lastMask;
        engine[y].back() &= lastMask;
    }
    EXPECT_EQ(engine, decoded);
    EXPECT_EQ(hostRows(), scan);
    EXPECT_NEAR(session().imageOrigin.x, 2, 1e-9);
    EXPECT_NEAR(session().imageOrigin.y, 3, 1e-9);
}

TEST_F(Activation, ChoicesThatActivateNothing) {
    // No image at all: prompt 80, then the body of GCREATE (cancelled at its first question).
    host->clearTranscript();
    EXPECT_EQ(Cmd_GACTIVE(0), 0);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptNoImageCreating))), std::string::npos);
    EXPECT_FALSE(active());
    // Two colour images and no bitonal one: prompt 1097, nothing offered.
    for (const char* name : {"grey1.tif", "grey2.tif"}) {
        std::string file = support.path + "/" + name;
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<uint8_t> row(8, 128);
        for (uint32_t y = 0; y < 4; y++)
            TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFClose(tif);
        ZcDbObjectId id;
        const double origin[2] = {0, 0};
        ASSERT_EQ(IsmAttachImageFile(widen(file).c_str(), 0, &id, origin, L"", 3), 1);
    }
    host->clearTranscript();
    EXPECT_EQ(Cmd_GACTIVE(0), 0);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptSeveralColourImages))), std::string::npos)
        << transcript();
    EXPECT_FALSE(active());
    // Less than one dot an inch is read as the default resolution (the resolution reader
    // refuses what cannot be a number of pixels), so the image still activates.
    Rows scan = randomPicture(20, 10, 1);
    entity = attachFile("coarse.tif", scan, 20, 200);
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForWrite), Zcad::eOk);
    d->setResolutionUnits(ZcDbRasterImageDef::kCentimeter);
    d->setResolutionMMPerPixel(ZcGeVector2d(100, 100)); // a quarter of a dot an inch
    d->close();
    host->clearTranscript();
    EXPECT_EQ(Cmd_GACTIVE(0), 1);
    EXPECT_EQ(transcript().find("Invalid Image resolution"), std::string::npos);
    EXPECT_GE(frame().curImage->dpi, 1);
    EXPECT_TRUE(active());
}

// The reactor: erasing the active entity ends the activation, erasing and cancelling does
// nothing, unerasing keeps it; a change of placement is re-read and ends the activation at
// the end of the host command, or at once when the record says so.
TEST_F(Activation, TheReactorFollowsTheHostsChanges) {
    Rows scan = randomPicture(32, 8, 4);
    entity = attachFile("r.tif", scan, 32, 200);
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    GcImageReactor* reactor = session().imageReactor;
    ASSERT_NE(reactor, nullptr);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForRead), Zcad::eOk);
    reactor->erased(image, true);
    reactor->cancelled(image);
    image->close(); // runs objectClosed with nothing pending
    EXPECT_TRUE(active());
    EXPECT_EQ(EraseObject(entity, 1), 1);
    EXPECT_FALSE(active());
    EXPECT_EQ(EraseObject(entity, 0), 1); // unerased: nothing to act on
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    EXPECT_TRUE(active());

    for (int atOnce : {0, 1}) {
        SCOPED_TRACE(atOnce);
        ASSERT_EQ(Cmd_GACTIVE(0), 1);
        frame().curImage->deactivateOnImageChange = atOnce;
        ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForWrite), Zcad::eOk);
        ZcGePoint3d origin;
        ZcGeVector3d u, v;
        image->getOrientation(origin, u, v);
        ASSERT_TRUE(image->setOrientation(origin + ZcGeVector3d(10, 0, 0), u, v));
        image->close();
        EXPECT_EQ(active(), !atOnce);
        EXPECT_EQ(session().pendingDeactivate, atOnce ? 0 : 1);
        if (!atOnce) {
            EXPECT_NEAR(session().imageOrigin.x, origin.x + 10, 1e-9);
            EXPECT_EQ(IsmDeactivateIfPending(), 1);
            EXPECT_FALSE(active());
        }
    }
}

} // namespace

namespace {

namespace {

std::string handleOf(ZcDbObjectId id) {
    wchar_t hex[17];
    id.handle().getIntoAsciiBuffer(hex);
    return narrow(hex);
}

class Choice : public Activation {
  protected:
    void useDialogs(bool on) {
        frame().hostMajorVersion = on ? 24 : 11;
        ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), on ? L"1" : L"0"));
    }
    // An 8-bit grey picture: a colour image to the choice.
    ZcDbObjectId attachGrey(const std::string& name) {
        std::string file = support.path + "/" + name;
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        EXPECT_NE(tif, nullptr);
        if (!tif) return ZcDbObjectId();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<uint8_t> row(8, 128);
        for (uint32_t y = 0; y < 4; y++)
            TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFClose(tif);
        ZcDbObjectId id;
        const double origin[2] = {0, 0};
        EXPECT_EQ(IsmAttachImageFile(widen(file).c_str(), 0, &id, origin, L"", 3), 1);
        return id;
    }
};

// Two bitonal images and a colour one, by script.  Without dialogs prompt 846 asks for a
// pick: a bitonal image is activated; a colour image is offered for conversion (prompt 1363,
// here left unanswered) and nothing is activated; a cancel activates nothing.  With dialogs
// the chooser lists the bitonal images.
TEST_F(Choice, TwoBitonalImagesAskWhichOne) {
    ZcDbObjectId a = attachFile("a.tif", randomPicture(16, 8, 1), 16, 200);
    ZcDbObjectId b = attachFile("b.tif", randomPicture(24, 8, 2), 24, 200);
    ZcDbObjectId grey = attachGrey("grey.tif");
    struct Case {
        const char* name;
        bool dialogs;
        std::wstring answers;
        ZcDbObjectId expected;
        const char* says;
    } cases[] = {
        {"pick b", false, L"handle " + widen(handleOf(b)) + L"\n", b, "Select a bitonal image"},
        {"pick a", false, L"handle " + widen(handleOf(a)) + L"\n", a, nullptr},
        {"pick the colour image", false, L"handle " + widen(handleOf(grey)) + L"\n", ZcDbObjectId(),
         "Convert the colour image to a bitonal image (Yes), reduce its colours or separate them?"},
        {"cancel", false, L"^C\n", ZcDbObjectId(), nullptr},
        {"chooser", true, L"chooser row 2\n", b, nullptr},
        {"chooser cancelled", true, L"chooser cancel\n", ZcDbObjectId(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useDialogs(c.dialogs);
        host->clearTranscript();
        host->run(L"GACTIVE\n" + c.answers);
        EXPECT_EQ(GetIsmState()->GetImageEntity(), c.expected) << transcript();
        if (c.says) {
            EXPECT_NE(transcript().find(c.says), std::string::npos) << transcript();
        }
        if (!c.expected.isNull()) {
            EXPECT_EQ(session().imageCount, 1);
        }
        EXPECT_EQ(host->run(L"GINACTIVE\n"), 0);
    }
}

// An image whose definition has never had a picture (width 0) activates nothing.  Prompt 0 of
// the size check cannot be reached: the pick definition, made before it, needs the main
// picture and fails first, leaving no reactor, pick definition or engine raster.
TEST_F(Choice, AnImageOfWidthZeroIsRefused) {
    entity = attachFile("w.tif", randomPicture(16, 8, 1), 16, 200);
    // The entity shown from a definition that has never had a picture.
    ZcDbDictionary* images = nullptr;
    ASSERT_EQ(zcdbOpenObject(images, ZcDbRasterImageDef::imageDictionary(WorkingDatabase()),
                             ZcDb::kForWrite),
              Zcad::eOk);
    auto* empty = new ZcDbRasterImageDef;
    ASSERT_EQ(images->setAt(L"empty", empty, def), Zcad::eOk);
    images->close();
    empty->close();
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(image->setImageDefId(def), Zcad::eOk);
    image->close();
    ASSERT_EQ(IsmActivateImage(entity), 1);
    host->clearTranscript();
    EXPECT_EQ(IsmLoadImage(0), 0);
    EXPECT_NE(transcript().find("Couldn't create pick def"), std::string::npos) << transcript();
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    EXPECT_EQ(session().imageReactor, nullptr);
    EXPECT_LE(pickEntries(), 0);
}

} // namespace

namespace {

// Every allocation of an activation made to fail in turn.  A failed activation leaves nothing
// the edit commands' guard would take for an active image, no drawing callbacks and nothing
// drawn over the scan; among the failures are row stores of the copy-in; the next
// activation works (unless the engine had to enter its safe state).
TEST_F(Activation, NoAllocationFailureLeavesAHalfActiveImage) {
    const int width = 37, height = 11;
    Rows scan = randomPicture(width, height, 46);
    entity = attachFile("s.tif", scan, width, 200);
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    heapResetAllocCount();
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    long allocations = heapAllocCount();
    ASSERT_GT(allocations, 0);
    int failed = 0, copyFailed = 0, safeStates = 0;
    for (long n = 1; n <= allocations; n++) {
        SCOPED_TRACE(n);
        IsmDeactivate();
        host->clearTranscript();
        heapFailAfter(n);
        int activated = Cmd_GACTIVE(0);
        heapFailAfter(0);
        if (activated) continue;
        failed++;
        copyFailed += transcript().find("CopyFromIeImage failed") != std::string::npos;
        bool guardPasses = ImageRecordIsOpen(frame().curImage) &&
                           frame().curImage->engineRasterCreated &&
                           !GetIsmState()->GetImageEntity().isNull() && IsmImageDefLoaded();
        EXPECT_FALSE(guardPasses) << transcript();
        EXPECT_EQ(reditState.slineFunc, nullptr);
        EXPECT_EQ(hostRows(), scan);
        IsmDeactivate();
        if (reditState.safeState) {
            // Memory that ran out while a layer was selected leaves the engine in its safe
            // state until it is unloaded: only looking, saving and closing run there.
            safeStates++;
            RasterEditUnload();
            continue;
        }
        host->clearTranscript();
        EXPECT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    }
    EXPECT_GT(failed, safeStates);
    EXPECT_GT(copyFailed, 0);
    IsmDeactivate();
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    EXPECT_EQ(hostRows(), scan);
    ASSERT_EQ(reditCall<REDIT_INVERT>(), 0);
    Rows inverse = hostRows();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            ASSERT_NE(bitAt(inverse[y], x), bitAt(scan[y], x)) << x << "," << y;
}

// A host MOVE of the active image, by script: with deactivateOnImageChange 0 the placement is
// read again and the activation ends when MOVE ends; with 1 it ends at once.
TEST_F(Activation, AHostMoveEndsTheActivation) {
    entity = attachFile("m.tif", randomPicture(32, 8, 5), 32, 200);
    for (int atOnce : {0, 1}) {
        SCOPED_TRACE(atOnce);
        ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
        ASSERT_FALSE(GetIsmState()->GetImageEntity().isNull());
        frame().curImage->deactivateOnImageChange = atOnce;
        wchar_t hex[17];
        entity.handle().getIntoAsciiBuffer(hex);
        EXPECT_EQ(host->run(L"MOVE\nhandles " + std::wstring(hex) + L"\n\n0,0\n10,0\n"), 0)
            << transcript();
        EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
        EXPECT_EQ(session().pendingDeactivate, 0);
        EXPECT_EQ(session().imageCount, 0);
    }
}

} // namespace

namespace {

// What filter is in place at each point prompt once the plug-in's reactor has run.
class FilterProbe : public ZcEdInputContextReactor {
  public:
    void beginGetPoint(const ZcGePoint3d*, const wchar_t*, int, const wchar_t*) override {
        seen.push_back(manager->currentPointFilter());
    }
    ZcEdInputPointManager* manager = nullptr;
    std::vector<ZcEdInputPointFilter*> seen;
};

int reactorsOf(const ZcEdInputPointManager* manager, const ZcEdInputContextReactor* reactor) {
    return (int)std::count(manager->m_reactors.begin(), manager->m_reactors.end(), reactor);
}

// The snap reactor lives exactly as long as the activation.  With automatic snapping off (its
// start value) a point prompt gets no filter; switched on, the snap's filter replaces the one
// in place for the prompt and gives it back after; without the snap's filter the prompt says
// so and works on with the filter that was there.
TEST_F(Activation, TheSnapReactorFollowsTheActivation) {
    entity = attachFile("snap.tif", randomPicture(32, 16, 8), 32, 200);
    ZcEdInputPointManager* manager = host->document()->inputPointManager();
    const ZcEdInputContextReactor* ours = &session().snap.reactor;
    EXPECT_EQ(reactorsOf(manager, ours), 0);
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    EXPECT_EQ(reactorsOf(manager, ours), 1);
    ASSERT_EQ(Cmd_GACTIVE(0), 1); // a second activation: still once
    EXPECT_EQ(reactorsOf(manager, ours), 1);
    EXPECT_EQ(InstallRasterSnapReactor(), 1);
    EXPECT_EQ(reactorsOf(manager, ours), 1);

    FilterProbe probe;
    probe.manager = manager;
    ASSERT_EQ(manager->addInputContextReactor(&probe), Zcad::eOk);
    ZcEdInputPointFilter before, snapFilter;
    double point[3] = {};
    auto ask = [&](const wchar_t* answer) {
        host->feed(answer);
        EXPECT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM);
    };
    ask(L"1,1\n");
    ASSERT_EQ(manager->registerPointFilter(&before), Zcad::eOk);
    session().snap.autoSnapOn = 1;
    session().snap.filter = &snapFilter;
    ask(L"2,2\n");
    EXPECT_EQ(manager->currentPointFilter(), &before);
    session().snap.filter = nullptr;
    host->clearTranscript();
    ask(L"3,4\n");
    EXPECT_EQ(point[0], 3);
    EXPECT_EQ(point[1], 4);
    EXPECT_EQ(manager->currentPointFilter(), &before);
    std::vector<ZcEdInputPointFilter*> expected = {nullptr, &snapFilter, &before};
    EXPECT_EQ(probe.seen, expected);
    std::string said = transcript();
    EXPECT_NE(
        said.find("Cannot install point filter.\n" + narrow(GetPrompt(kPromptAutoSnapUnavailable))),
        std::string::npos)
        << said;
    session().snap.autoSnapOn = 0;
    manager->revokePointFilter();
    manager->removeInputContextReactor(&probe);

    EXPECT_EQ(IsmDeactivate(), 1);
    EXPECT_EQ(reactorsOf(manager, ours), 0);
    EXPECT_EQ(session().snap.reactorAdded, 0);
    EXPECT_EQ(RemoveRasterSnapReactor(), 1); // nothing added: nothing to do
    // Another drawing becoming current ends the activation: the reactor leaves the first
    // drawing's manager although that drawing is no longer the current one.
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    ASSERT_TRUE(newInchDrawing());
    EXPECT_EQ(reactorsOf(manager, ours), 0);
    EXPECT_EQ(reactorsOf(host->document()->inputPointManager(), ours), 0);
    while (host->documentCount() > 0)
        ASSERT_TRUE(host->closeDrawing());
    EXPECT_EQ(InstallRasterSnapReactor(), 0);
    EXPECT_EQ(RemoveRasterSnapReactor(), 1);
}

// A definition of the hook class ends the activation of its image before the host loads or
// unloads it; the load of a definition that is not the active one changes nothing.
TEST_F(Activation, DefinitionHooksEndTheActivationOfTheirImage) {
    entity = attachFile("h.tif", randomPicture(24, 8, 6), 24, 200);
    ZcDbObjectId hookedId, otherId;
    ZcDbDictionary* images = nullptr;
    ASSERT_EQ(zcdbOpenObject(images, ZcDbRasterImageDef::imageDictionary(WorkingDatabase()),
                             ZcDb::kForWrite),
              Zcad::eOk);
    for (auto [key, id] : {std::pair{L"hooked", &hookedId}, std::pair{L"other", &otherId}}) {
        auto* hooked = new GcRasterImageDef;
        ASSERT_EQ(hooked->setSourceFileName(widen(path).c_str()), Zcad::eOk);
        ASSERT_EQ(images->setAt(key, hooked, *id), Zcad::eOk);
        EXPECT_EQ(hooked->load(), Zcad::eOk); // nothing active yet
        hooked->close();
    }
    images->close();
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(image->setImageDefId(hookedId), Zcad::eOk);
    image->close();

    auto activate = [&] {
        ASSERT_EQ(IsmActivateImage(entity), 1);
        ASSERT_EQ(IsmLoadImage(0), 1) << transcript();
        ASSERT_EQ(GetIsmState()->GetImageDef(), hookedId);
    };
    auto hook = [&](ZcDbObjectId id, bool unload) {
        GcRasterImageDef* d = nullptr;
        EXPECT_EQ(zcdbOpenObject(d, id, ZcDb::kForWrite), Zcad::eOk);
        if (!d) return;
        EXPECT_EQ(unload ? d->unloadImage() : d->load(), Zcad::eOk);
        EXPECT_EQ(d->isLoaded(), !unload);
        d->close();
    };
    activate();
    hook(otherId, false);
    EXPECT_FALSE(GetIsmState()->GetImageEntity().isNull());
    hook(hookedId, false);
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    EXPECT_EQ(session().imageCount, 0);
    activate();
    hook(hookedId, true);
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
}

} // namespace

// On white paper the engine finds no line: the width comes from the record (0.5 drawing
// units at scale 1 and 200 dpi: 100 pixels) and prompt 739 says 12.7; a cancelled point
// leaves the width alone.
TEST_F(Activation, LineWidthFallsBackToTheRecordOnWhitePaper) {
    Rows white(20, std::vector<uint8_t>(5, 0));
    entity = attachFile("white.tif", white, 40, 200);
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    frame().curImage->rasterizeWidth = 0.5;
    frame().curImage->scale = 1;
    frame().curImage->dpi = 200;
    session().pickedLineWidth = -1;
    host->clearTranscript();
    host->feed(L"0.05,0.05\n");
    EXPECT_EQ(PickRasterLineWidth(), 1);
    EXPECT_EQ(session().pickedLineWidth, 100);
    EXPECT_NE(transcript().find("12.7"), std::string::npos) << transcript();
    session().pickedLineWidth = 7;
    host->feed(L"^C\n");
    EXPECT_EQ(PickRasterLineWidth(), 0);
    EXPECT_EQ(session().pickedLineWidth, 7);
}

// By script: GINACTIVE ends the activation through the frame; GDETACH of an edited image
// answered No removes the definition, and with the box closed nothing happens; GHELP without
// the help file says nothing.
TEST_F(Activation, ScriptedDetachInactiveAndHelp) {
    Rows scan = randomPicture(24, 6, 9);
    entity = attachFile("d.tif", scan, 24, 200);
    EXPECT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    EXPECT_TRUE(active());
    EXPECT_EQ(host->run(L"GINACTIVE\n"), 0);
    EXPECT_FALSE(active());
    EXPECT_EQ(pickEntries(), 0);
    // Activation marked the definition modified: GDETACH asks.
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    size_t boxes = host->messageBoxes().size();
    host->run(L"GDETACH\nmsgbox cancel\n"); // the one image is taken without a pick
    EXPECT_EQ(host->messageBoxes().size(), boxes + 1);
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk);
    d->close();
    host->run(L"GDETACH\nmsgbox no\n");
    EXPECT_NE(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk) << transcript();
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GHELP\n"), 0);
    EXPECT_EQ(transcript().find("zeroror"), std::string::npos);
}

// A quarter turn of the active image: the definition takes the turned size and picture, and
// the activation ends.
TEST_F(Activation, AQuarterTurnResizesTheDefinitionAndEnds) {
    const int width = 24, height = 6;
    Rows scan = randomPicture(width, height, 17);
    entity = attachFile("t.tif", scan, width, 200);
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    def = GetIsmState()->GetImageDef();
    EXPECT_EQ(TurnCurrentImage(3.14159265358979323846 / 2), 1) << transcript();
    EXPECT_FALSE(active());
    Rows turned = hostRows();
    ASSERT_EQ(turned.size(), (size_t)width);
    int inkBefore = 0, inkAfter = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            inkBefore += bitAt(scan[y], x);
    for (int y = 0; y < width; y++)
        for (int x = 0; x < height; x++)
            inkAfter += bitAt(turned[y], x);
    EXPECT_EQ(inkAfter, inkBefore);
}

} // namespace

namespace {

// The pick functions nothing calls yet: the probe opens the definition and its picture, the
// drop takes the definition out of the dictionary and erases it, the entity reactor goes when
// held, and the drag hands the cursor point to the sampler as a move without moving anything.
TEST_F(PickImage, ProbeDropDragAndTheEntityReactor) {
    EXPECT_EQ(IsmProbePickDef(), 0);
    EXPECT_NE(transcript().find(" Can't open pick image def"), std::string::npos);
    EXPECT_EQ(IsmDropPickDef(), 0); // no pick definition
    EXPECT_EQ(IsmDragPickImage(), RTERROR);

    Rows scan = randomPicture(40, 12, 19);
    bind(scan, 40);
    ASSERT_EQ(IsmCreatePickDef(), 1);
    EXPECT_EQ(IsmProbePickDef(), 1);
    ASSERT_EQ(IsmShowPickImage(3), 1);
    ZcDbObjectId pick = GetIsmState()->GetPickEntity();
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, pick, ZcDb::kForRead), Zcad::eOk);
    ZcGePoint3d before, after;
    ZcGeVector3d u, v;
    image->getOrientation(before, u, v);
    image->close();
    host->feed(L"drag 3,4\n5,6\n");
    EXPECT_EQ(IsmDragPickImage(), RTNORM);
    EXPECT_NE(transcript().find("Test drag: "), std::string::npos);
    ASSERT_EQ(zcdbOpenObject(image, pick, ZcDb::kForRead), Zcad::eOk);
    image->getOrientation(after, u, v);
    image->close();
    EXPECT_TRUE(after == before);
    host->feed(L"\n");
    EXPECT_EQ(IsmDragPickImage(), RTNONE);

    // The reactor is the definition's, not the entity's: nothing to take off, and a reactor
    // put on the entity goes.
    ZcDbObjectId reactor = bridgeWork().pickReactorId;
    EXPECT_EQ(RemoveEntityReactor(pick, reactor), Zcad::eOk);
    ASSERT_EQ(zcdbOpenObject(image, pick, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(image->addPersistentReactor(reactor), Zcad::eOk);
    image->close();
    EXPECT_EQ(RemoveEntityReactor(pick, reactor), Zcad::eOk);
    ASSERT_EQ(zcdbOpenObject(image, pick, ZcDb::kForRead), Zcad::eOk);
    EXPECT_FALSE(image->hasPersistentReactor(reactor));
    image->close();
    EXPECT_NE(RemoveEntityReactor(ZcDbObjectId(), reactor), Zcad::eOk);
    EXPECT_NE(transcript().find(" Can't open image to remove reactor"), std::string::npos);
    EXPECT_EQ(IsmHidePickImage(), 0);

    ZcDbObjectId def = GetIsmState()->GetPickDef();
    EXPECT_EQ(IsmDropPickDef(), 1);
    EXPECT_TRUE(GetIsmState()->GetPickDef().isNull());
    EXPECT_EQ(pickEntries(), 0);
    ZcDbObject* gone = nullptr;
    EXPECT_NE(zcdbOpenObject(gone, def, ZcDb::kForRead), Zcad::eOk);
    // The reactors are on again: a fresh pick definition is made as at every activation.
    EXPECT_EQ(IsmCreatePickDef(), 1);
    EXPECT_EQ(pickEntries(), 1);
    IsmCancelEdit();
}

} // namespace

namespace {

// With a scan activated the guard's test says yes without a word; once the activation ends it
// says no, again without a word and without activating.
TEST_F(Activation, ActiveImageReadyFollowsTheActivation) {
    Rows scan = randomPicture(30, 9, 23);
    entity = attachFile("ready.tif", scan, 30, 200);
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 0);
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    host->clearTranscript();
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 1);
    EXPECT_EQ(transcript(), "");
    EXPECT_EQ(IsmDeactivate(), 1);
    host->clearTranscript();
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 0);
    EXPECT_FALSE(active());
    EXPECT_EQ(transcript(), "");
}

} // namespace
