// Colour separation: the data the dialogs edit (assignment, names, layer choices, the
// palette record), the planes built in the engine against a reference model on seeded
// pictures, and whole separations whose files are read back by libtiff and ImageMagick and
// whose attachments lie over the colour image in the drawing and in the saved DXF (ezdxf).
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/promptids.h"
#include "frame/promptids.h"

#include "bridge/bridge.h"
#include "colorfixture.h"
#include "testsupport/bitonaltiff.h"
#include "testsupport/magickread.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "heap/privheap.h"
#include "interact/cadservices.h"
#include "redit.h"
#include "zcdbtables.h"
#include "reditclient.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

// Runs a command through the shell and returns what it printed. Only standard output is caught, so
// a caller that wants error text adds 2>&1 to the command. If the pipe cannot be opened the result
// is empty and status keeps its old value.
std::string shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int rc = pclose(pipe);
    if (status) *status = WEXITSTATUS(rc);
    return out;
}

// True for a folder as well as for a file, since stat succeeds on both.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A bitonal picture as rows of flags (true = ink).
using Plane = std::vector<std::vector<bool>>;

// The reference the engine's planes are compared with. Values are stored row by row, so pixel (x,
// y) is at y * w + x. Passing several keys gives the OR of their planes, which is what an output
// image of several colours must hold.
Plane planeWhere(const std::vector<uint32_t>& values, int w, int h,
                 const std::set<uint32_t>& keys) {
    Plane p((size_t)h, std::vector<bool>((size_t)w));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[(size_t)y][(size_t)x] = keys.count(values[(size_t)y * (size_t)w + (size_t)x]) != 0;
    return p;
}

// The picture of an engine layer, read row by row.
Plane layerPlane(int32_t layer, int w, int h) {
    // Selects the layer first because the row reads that follow carry only a row number and a
    // buffer. The layer stays selected afterwards.
    Plane p((size_t)h, std::vector<bool>((size_t)w));
    EXPECT_EQ(SetCurRastLayer(layer), 0);
    // Rounds the width up to whole 32-bit words and adds a spare one: width 33 gives 64 / 32 + 1 =
    // 3 words.
    std::vector<uint32_t> words((size_t)(w + 31) / 32 + 1);
    for (int y = 0; y < h; y++) {
        // Cleared for each row, so that a read that fails shows as missing ink and not as a copy
        // of the row before.
        std::fill(words.begin(), words.end(), 0);
        aHandleRowBits read = {y, words.data()};
        EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
        // The row is read as bytes, with the leftmost pixel in the top bit of the first byte.
        // Pixel 9, for example, is byte 1, mask 0x80 >> 1 = 0x40. Going by bytes keeps the test
        // independent of the byte order within a word.
        auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        for (int x = 0; x < w; x++)
            p[(size_t)y][(size_t)x] = (bytes[x >> 3] & (0x80 >> (x & 7))) != 0;
    }
    return p;
}

// A bitonal TIFF read with libtiff, ink whatever the photometric says.
Plane tiffPlane(const std::string& path, int* compression = nullptr) {
    Plane p;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr) << path;
    // An empty plane differs from an expected picture with rows, so the caller's comparison fails
    // too instead of the test crashing on a null handle.
    if (!t) return p;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 0, comp = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The Defaulted call is used because a file may leave this tag out; libtiff then supplies the
    // standard's default, 1 bit per sample. The same goes for the compression tag below.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &comp);
    if (compression) *compression = comp;
    EXPECT_EQ(bits, 1);
    std::vector<uint8_t> row((size_t)TIFFScanlineSize(t));
    for (uint32_t y = 0; y < h; y++) {
        EXPECT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
        std::vector<bool> r(w);
        for (uint32_t x = 0; x < w; x++) {
            bool set = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
            // With min-is-black a clear bit is black, so the bit is inverted to get ink; otherwise
            // a set bit is taken as ink. Files of either polarity thus compare equal to the same
            // reference plane.
            r[x] = photometric == PHOTOMETRIC_MINISBLACK ? !set : set;
        }
        p.push_back(r);
    }
    TIFFClose(t);
    return p;
}

// Any picture ImageMagick reads, as a plain bitmap (black = ink).
Plane magickPlane(const std::string& path) {
    MagickPixels m = magickPixels(path);
    EXPECT_TRUE(m.read()) << path;
    Plane p((size_t)m.rows, std::vector<bool>((size_t)m.columns));
    for (int y = 0; y < m.rows; y++)
        for (int x = 0; x < m.columns; x++)
            p[y][x] = m.px[(size_t)y * m.columns + x] != 0;
    return p;
}

// Where an attached image lies in the drawing and on which layer. Two images cover each other
// exactly when origin, u and v all agree.
struct Placement {
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    std::wstring layer;
};

// Reads position and layer of one raster image entity. The entity is opened for reading and closed
// before returning, so the caller holds nothing open. If it cannot be opened, the failure is
// recorded and a default Placement comes back.
Placement placementOf(ZcDbObjectId entity) {
    Placement p;
    ZcDbRasterImage* image = nullptr;
    EXPECT_EQ(zcdbOpenObject(image, entity, ZcDb::kForRead), Zcad::eOk);
    if (!image) return p;
    image->getOrientation(p.origin, p.u, p.v);
    p.layer = image->layer();
    image->close();
    return p;
}

// Fixture for the separation tests. It adds to the colour image fixture an unloaded engine, a
// reset bridge, a known image record and an empty scans folder. A test usually goes through load,
// CColorSepData::Init and the assignments, CreateColorLayers, WriteSeparatedImages and
// CloseColorLayers, in that order, because each step works on what the one before left.
class ColorSep : public ColorImageTest {
  protected:
    // The base set-up has to run first: the host, the support folder and the current image record
    // used below are taken from it. Engine and bridge are then reset so that no state of an
    // earlier test carries over.
    void SetUp() override {
        ColorImageTest::SetUp();
        RasterEditUnload();
        BridgeResetState();
        ImageRecord& r = *frame().curImage;
        r.units = 1;
        r.configuredScale = 1;
        // Starts with no layer name in the record; tests that look at the attachment's layer write
        // their own name here.
        r.layerName[0] = 0;
        r.imageColor = 3;
        // The path ends in a slash, so tests build file names by plain appending.
        folder = support.path + "/scans/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // Drops what the set-up printed, so that transcript checks see only the test's own
        // messages.
        host->clearTranscript();
    }
    // Undoes the engine and bridge state before the base class tears down its own part, the
    // reverse of the order in SetUp.
    void TearDown() override {
        RasterEditUnload();
        BridgeResetState();
        ColorImageTest::TearDown();
    }

    // A counted colour image of the values, its active file "plan.tif" in the scans folder,
    // its output files TIFF G4.
    void load(CIsmColorImage& c, Ztil::Image* picture) {
        // Remembered as a member because separatedEntities leaves this entity out and the
        // placement tests measure the attachments against it.
        colourEntity = attachPicture(picture, widen(folder) + L"plan.tif");
        ASSERT_EQ(c.Init(colourEntity), 1);
        c.CountImageColors();
        // The format code is passed by address since SetOutputFormat may replace it. Reading it
        // back as 10 shows that the code was accepted and not exchanged for the fallback.
        int32_t format = 10;
        ASSERT_EQ(c.SetOutputFormat(&format), 1);
        ASSERT_EQ(format, 10);
    }
    // The slot whose key is the value.
    static int slotOf(const CIsmColorImage& c, uint32_t value, bool palette = false) {
        // Looks a slot up by its key, so tests need not rely on the order in which colours were
        // counted. For palette pictures the key is the entry index, otherwise the packed colour. A
        // missing key records a failure and gives -1, which SetImageOfColour refuses as a colour.
        for (int p = 0; p < c.colourCount; p++)
            if ((uint32_t)(palette ? c.indices[p] : c.colours[p]) == value) return p;
        ADD_FAILURE() << "no slot for " << value;
        return -1;
    }
    // The image entities of the drawing but the colour image's.
    std::vector<ZcDbObjectId> separatedEntities() {
        // Walks model space in iterator order and returns what is there besides the colour image.
        // The entity type is not checked, so a test that draws anything else would find it in the
        // list. The layer test relies on this order matching that of the output images.
        std::vector<ZcDbObjectId> out;
        ZcDbBlockTable* bt = nullptr;
        ZcDbBlockTableRecord* ms = nullptr;
        EXPECT_EQ(host->database()->getBlockTable(bt, ZcDb::kForRead), Zcad::eOk);
        EXPECT_EQ(bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForRead), Zcad::eOk);
        bt->close();
        ZcDbBlockTableRecordIterator* it = nullptr;
        ms->newIterator(it);
        for (; !it->done(); it->step()) {
            ZcDbObjectId id;
            it->getEntityId(id);
            if (id != colourEntity) out.push_back(id);
        }
        // The iterator belongs to the caller and is deleted while the block table record it walks
        // is still open.
        delete it;
        ms->close();
        return out;
    }
    // Keeps only the host events that begin with "progress", one to a line, so that the meter's
    // start and end can be compared as one string. Searching backwards from position 0 is a test
    // for a prefix.
    std::string events() const {
        std::string out;
        for (const std::wstring& e : host->events())
            if (e.rfind(L"progress", 0) == 0) out += narrow(e) + "\n";
        return out;
    }

    std::string folder;
    ZcDbObjectId colourEntity;
};

// Seeded pictures of runs of a few values.
std::vector<uint32_t> runsOf(const std::vector<uint32_t>& palette, int w, int h, unsigned seed) {
    // The generator's sequence is fixed by the C++ standard, and the values are reduced with % and
    // not with a distribution, whose results may differ between libraries. A seed therefore gives
    // the same picture everywhere.
    std::mt19937 rng(seed);
    std::vector<uint32_t> v((size_t)w * (size_t)h);
    // Runs are 1 to 11 pixels long and go on over row ends, so colour changes fall at arbitrary
    // bit positions. The last run is cut at the end of the picture. Nothing guarantees that each
    // palette value turns up, which is why some tests plant values afterwards.
    for (size_t i = 0; i < v.size();) {
        uint32_t value = palette[rng() % palette.size()];
        for (uint32_t run = 1 + rng() % 11; run && i < v.size(); run--)
            v[i++] = value;
    }
    return v;
}

/* ---- the data of the dialogs ---- */

TEST_F(ColorSep, InitNamesTheImagesAndLeavesEveryColourFree) {
    // The zero is deliberate input: a colour without pixels is still a valid colour of the record.
    const int32_t counts[5] = {10, 0, 7, 3, 1};
    CColorSepData d;
    ASSERT_EQ(d.Init(5, 3, counts), 1);
    EXPECT_EQ(d.colourCount, 5);
    EXPECT_EQ(d.imageCount, 3);
    EXPECT_EQ(d.perImageLayers, 0u);
    ASSERT_NE(d.palette, nullptr);
    // 0x300 is the version number a Windows logical palette carries.
    EXPECT_EQ(d.palette->palVersion, 0x300);
    EXPECT_EQ(d.palette->palNumEntries, 5);
    // -1 marks a colour that belongs to no image.
    EXPECT_EQ(d.assignment, std::vector<int32_t>(5, -1));
    // Default names count from 1 while image indices count from 0, so image 0 is called "1".
    EXPECT_EQ(d.imageNames, (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(d.PixelCountOfColour(2), 7);
    // Out-of-range colours answer 0 pixels and read nothing. 5 is the first index past the end,
    // and 1 << 30 would land far outside the array.
    for (int c : {-1, 5, 1 << 30})
        EXPECT_EQ(d.PixelCountOfColour(c), 0) << c;

    // Refused counts leave an empty record; so does running out of memory for the palette.
    EXPECT_EQ(d.Init(-1, 2, counts), 0);
    // The record was filled by the Init above, so this shows that a refused Init also discards the
    // earlier contents.
    EXPECT_EQ(d.palette, nullptr);
    EXPECT_EQ(d.imageCount, 0);
    // 70000 does not fit the 16-bit entry count of a Windows palette. The null counts are not what
    // is refused here, since other tests pass null and succeed.
    EXPECT_EQ(d.Init(70000, 2, nullptr), 0);
    EXPECT_EQ(d.Init(3, -2, counts), 0);
    // The heap failure is switched on only around this one call. It has to be switched off again
    // before the Init calls below that are expected to succeed.
    heapFailAfter(1);
    EXPECT_EQ(d.Init(4, 2, counts), 0);
    heapFailAfter(0);
    EXPECT_EQ(d.palette, nullptr);
    EXPECT_EQ(d.ImageName(0), nullptr);

    // Zero colours and images make a valid, empty record.
    ASSERT_EQ(d.Init(0, 0, nullptr), 1);
    EXPECT_EQ(d.palette->palNumEntries, 0);
    EXPECT_EQ(d.PixelCountOfColour(0), 0);

    // Clear drops everything but the per-image layer choices, and nothing answers from the
    // emptied arrays afterwards.
    ASSERT_EQ(d.Init(2, 2, counts), 1);
    d.layerNames = {L"A", L"B"};
    // With two layer names this sizes imageLayer to one entry per image; those two entries are
    // what survives Clear further down.
    ASSERT_EQ(d.UsePerImageLayers(), 1);
    d.Clear();
    EXPECT_EQ(d.palette, nullptr);
    EXPECT_TRUE(d.imageNames.empty() && d.layerNames.empty() && d.assignment.empty());
    EXPECT_EQ(d.pixelCounts, nullptr);
    EXPECT_EQ(d.imageLayer.size(), 2u);
    // Image 1 and colour 1 were valid before Clear. Lookups must go by the emptied arrays now and
    // not by remembered counts, or they would read past the end.
    EXPECT_EQ(d.ImageName(1), nullptr);
    EXPECT_EQ(d.SetImageOfColour(1, 0), 0);
    EXPECT_EQ(d.ColoursOfImage(0), 0);
}

TEST_F(ColorSep, ColoursMoveBetweenImagesWithinTheirRanges) {
    const int32_t counts[6] = {1, 2, 3, 4, 5, 6};
    CColorSepData d;
    ASSERT_EQ(d.Init(6, 3, counts), 1);
    EXPECT_EQ(d.SetImageOfColour(0, 2), 1);
    EXPECT_EQ(d.SetImageOfColour(4, 2), 1);
    EXPECT_EQ(d.SetImageOfColour(5, 0), 1);
    EXPECT_EQ(d.ColoursOfImage(2), 2);
    EXPECT_EQ(d.ImageOfColour(4), 2);
    EXPECT_EQ(d.ImageOfColour(1), -1);

    // Out of range: nothing changes.
    const struct {
        // The refused pairs sit just outside each limit: colour 6 of 6, image 3 of 3, and image
        // -2, one below the permitted -1. The INT32 extremes catch a range check that overflows.
        int colour, image;
    } refused[] = {{-1, 0}, {6, 0}, {0, 3}, {0, -2}, {INT32_MIN, 0}, {0, INT32_MAX}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.colour << " -> " << r.image);
        EXPECT_EQ(d.SetImageOfColour(r.colour, r.image), 0);
    }
    EXPECT_EQ(d.assignment, (std::vector<int32_t>{2, -1, -1, -1, 2, 0}));
    // For a colour out of range the answer is 0, the same number as the first image, whereas a
    // valid free colour answers -1. A caller has to check the colour's range itself to tell these
    // apart.
    for (int c : {-1, 6})
        EXPECT_EQ(d.ImageOfColour(c), 0);
    for (int i : {-1, 3}) {
        EXPECT_EQ(d.ColoursOfImage(i), 0);
        EXPECT_EQ(d.AssignAllColours(i), 0);
        EXPECT_EQ(d.AssignFreeColours(i), 0);
        EXPECT_EQ(d.ReleaseColoursOfImage(i), 0);
    }
    EXPECT_EQ(d.assignment, (std::vector<int32_t>{2, -1, -1, -1, 2, 0}));

    // Only the entries that are -1 are filled; colours already given to images 2 and 0 stay there.
    EXPECT_EQ(d.AssignFreeColours(1), 1);
    EXPECT_EQ(d.assignment, (std::vector<int32_t>{2, 1, 1, 1, 2, 0}));
    // Frees colours 0 and 4, the two that held image 2, and leaves the rest alone.
    EXPECT_EQ(d.ReleaseColoursOfImage(2), 1);
    EXPECT_EQ(d.assignment, (std::vector<int32_t>{-1, 1, 1, 1, -1, 0}));
    // -1 is a valid target and frees the colour. Image 1 had colours 1, 2 and 3, so two remain.
    EXPECT_EQ(d.SetImageOfColour(3, -1), 1);
    EXPECT_EQ(d.ColoursOfImage(1), 2);
    // Unlike AssignFreeColours this overwrites existing assignments, so image 1 ends with none.
    EXPECT_EQ(d.AssignAllColours(0), 1);
    EXPECT_EQ(d.ColoursOfImage(0), 6);
    EXPECT_EQ(d.ColoursOfImage(1), 0);
}

TEST_F(ColorSep, NamesAreMadeUniqueFromTheImageCountAndForbiddenCharactersAreRefused) {
    // On images "1", "2", "3": a free name stays, an empty or taken one becomes "4".
    const struct {
        // "04" stays because names are compared as text and not as numbers, and "Red" because no
        // image carries it.
        const wchar_t *given, *made;
    } cases[] = {{L"red", L"red"}, {L"", L"4"}, {L"3", L"4"}, {L"Red", L"Red"}, {L"04", L"04"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.given));
        CColorSepData d;
        ASSERT_EQ(d.Init(2, 3, nullptr), 1);
        std::wstring name = c.given;
        // The name is passed by address: AddImage writes back the name it settled on, so the
        // caller can show it.
        ASSERT_EQ(d.AddImage(&name), 1);
        EXPECT_EQ(name, c.made);
        EXPECT_EQ(d.imageNames.back(), c.made);
        EXPECT_EQ(d.imageCount, 4);
    }
    // Counting starts at the image count and skips what is taken.
    CColorSepData d;
    ASSERT_EQ(d.Init(2, 3, nullptr), 1);
    // With 3 images the search begins at "3", which is taken, and gives "4". With 4 images it
    // begins at "4" and gives "5".
    for (const wchar_t* made : {L"4", L"5"}) {
        std::wstring name;
        ASSERT_EQ(d.AddImage(&name), 1);
        EXPECT_EQ(name, made);
    }
    std::wstring taken = L"4";
    ASSERT_EQ(d.AddImage(&taken), 1);
    EXPECT_EQ(taken, L"6"); // from 5: "5" is taken too
    // Renaming an image does not change the count, so the next generated number would still start
    // from 6.
    ASSERT_EQ(d.RenameImage(0, L"red"), 1);
    EXPECT_EQ(d.imageCount, 6);
    EXPECT_EQ(d.IsImageNameUsed(L"red"), 1);
    // Names are compared with case, so "RED" does not clash with "red".
    EXPECT_EQ(d.IsImageNameUsed(L"RED"), 0);
    EXPECT_EQ(d.IsImageNameUsed(nullptr), 0);

    // A file name cannot hold these: refused whether added or renamed, nothing changed.
    for (wchar_t bad : std::wstring(L"\\/:*?<>\"|")) {
        // The character is put between two letters, so the check has to look at the whole name and
        // not only at its ends.
        std::wstring name = std::wstring(L"a") + bad + L"b";
        SCOPED_TRACE(narrow(name));
        EXPECT_EQ(d.AddImage(&name), 0);
        EXPECT_EQ(d.RenameImage(0, name.c_str()), 0);
    }
    EXPECT_EQ(d.imageCount, 6);
    EXPECT_EQ(d.imageNames.size(), 6u);
    EXPECT_STREQ(d.ImageName(0), L"red");
    // Semicolon, blank and parentheses are allowed, which shows that the check refuses particular
    // characters and not punctuation in general.
    EXPECT_EQ(d.RenameImage(0, L"blue; plan (2)"), 1);
    EXPECT_STREQ(d.ImageName(0), L"blue; plan (2)");
    EXPECT_EQ(d.RenameImage(6, L"x"), 0);
    EXPECT_EQ(d.RenameImage(-1, L"x"), 0);
    EXPECT_EQ(d.ImageName(6), nullptr);

    // Numbers run out at 512.
    CColorSepData full;
    // 510 images are named "1" to "510". The added one finds "510" taken and becomes "511". After
    // that the count is 511, "511" is taken and the next number would be 512, so the search gives
    // up.
    ASSERT_EQ(full.Init(1, 510, nullptr), 1);
    std::wstring name;
    ASSERT_EQ(full.AddImage(&name), 1);
    EXPECT_EQ(name, L"511");
    name.clear();
    EXPECT_EQ(full.MakeUniqueImageName(&name), 0);
    EXPECT_EQ(full.AddImage(&name), 0);
    EXPECT_EQ(full.imageCount, 511);
    // A name that is already free needs no number, so it still succeeds when numbers have run out.
    name = L"free";
    EXPECT_EQ(full.MakeUniqueImageName(&name), 1);
}

TEST_F(ColorSep, LayerChoicesFollowTheNumberOfLayersOffered) {
    CColorSepData d;
    ASSERT_EQ(d.Init(3, 2, nullptr), 1);
    std::wstring layer = L"untouched";
    // With no layers offered there is nothing to choose from: both calls return 0 and the output
    // string keeps its value.
    EXPECT_EQ(d.UsePerImageLayers(), 0);
    EXPECT_EQ(d.LayerNameOfImage(0, &layer), 0);

    d.layerNames = {L"ONLY"};
    // A single layer serves all images, so the call succeeds but perImageLayers stays 0 and no
    // choice per image is needed.
    EXPECT_EQ(d.UsePerImageLayers(), 1);
    EXPECT_EQ(d.perImageLayers, 0u);
    EXPECT_EQ(d.LayerNameOfImage(1, &layer), 1);
    EXPECT_EQ(layer, L"ONLY");

    // Two or more: every image starts on the first, images added later too.
    d.layerNames = {L"A", L"B", L"C"};
    // Replacing layerNames does not by itself switch the mode. UsePerImageLayers must be called
    // again after the list changes, or lookups with several names are refused.
    EXPECT_EQ(d.LayerNameOfImage(0, &layer), 0); // several without a choice per image
    EXPECT_EQ(d.UsePerImageLayers(), 1);
    EXPECT_EQ(d.perImageLayers, 1u);
    // The entries are indices into layerNames, so 0 means "A".
    EXPECT_EQ(d.imageLayer, (std::vector<int32_t>{0, 0}));
    std::wstring name = L"x";
    ASSERT_EQ(d.AddImage(&name), 1);
    EXPECT_EQ(d.imageLayer, (std::vector<int32_t>{0, 0, 0}));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(d.LayerNameOfImage(k, &layer), 1);
        EXPECT_EQ(layer, L"A");
    }
    // Index 2 is the third name offered, "C"; the other images keep their own choice.
    d.imageLayer[1] = 2;
    EXPECT_EQ(d.LayerNameOfImage(1, &layer), 1);
    EXPECT_EQ(layer, L"C");
    layer = L"untouched";
    // 3 is the number of names offered and so the first index past the end. A bad stored choice is
    // refused at lookup and not replaced by a default.
    for (int bad : {3, -1, INT32_MAX}) {
        d.imageLayer[1] = bad;
        EXPECT_EQ(d.LayerNameOfImage(1, &layer), 0) << bad;
    }
    EXPECT_EQ(d.LayerNameOfImage(3, &layer), 0);
    EXPECT_EQ(d.LayerNameOfImage(-1, &layer), 0);
    EXPECT_EQ(layer, L"untouched");
}

TEST_F(ColorSep, LayersAreMadeForTheImagesWithColoursInTheRecordsColour) {
    CColorSepData d;
    ASSERT_EQ(d.Init(3, 3, nullptr), 1);
    ASSERT_EQ(d.RenameImage(0, L"red"), 1);
    ASSERT_EQ(d.RenameImage(1, L"empty"), 1);
    ASSERT_EQ(d.RenameImage(2, L"kept"), 1);
    // Colours 0 and 1 go to "red" and colour 2 to "kept". "empty" gets none, so no layer must
    // appear for it.
    d.SetImageOfColour(0, 0);
    d.SetImageOfColour(1, 0);
    d.SetImageOfColour(2, 2);
    // Made beforehand in colour 6, while the record is set to 5 below, so the two colours tell a
    // new layer from one that was already there.
    ASSERT_EQ(CreateLayer(L"kept", 6), 1);
    frame().curImage->imageColor = 5;
    EXPECT_EQ(d.CreateImageLayers(), 1);
    std::vector<std::wstring> names = host->layerNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"empty"), 0);
    // Gives the layer's colour index, or -1 if the table has no such layer. The record and then
    // the table are closed before returning. The cast pointer refers to the same object as record,
    // so it is closed once.
    auto colourOf = [&](const wchar_t* name) {
        ZcDbLayerTable* table = nullptr;
        EXPECT_EQ(host->database()->getLayerTable(table, ZcDb::kForRead), Zcad::eOk);
        ZcDbLayerTableRecord* layer = nullptr;
        ZcDbSymbolTableRecord* record = nullptr;
        int colour = -1;
        if (table->getAt(name, record, ZcDb::kForRead) == Zcad::eOk) {
            layer = ZcDbLayerTableRecord::cast(record);
            colour = layer->color().colorIndex();
            record->close();
        }
        table->close();
        return colour;
    };
    EXPECT_EQ(colourOf(L"red"), 5);
    EXPECT_EQ(colourOf(L"kept"), 6); // an existing layer is left as it is
}

TEST_F(ColorSep, UnlockedLayersAreListedInTableOrder) {
    for (const wchar_t* name : {L"walls", L"locked", L"doors"})
        ASSERT_EQ(CreateLayer(name, 2), 1);
    {
        ZcDbLayerTable* table = nullptr;
        ASSERT_EQ(host->database()->getLayerTable(table, ZcDb::kForRead), Zcad::eOk);
        ZcDbObjectId id;
        ASSERT_EQ(table->getAt(L"locked", id), Zcad::eOk);
        table->close();
        ZcDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(zcdbOpenObject(layer, id, ZcDb::kForWrite), Zcad::eOk);
        layer->setIsLocked(true);
        layer->close();
    }
    std::vector<std::wstring> names = {L"kept"};
    // The names are appended to the vector, so an entry already in it stays at the front. The
    // drawing may have layers of its own, which is why only the end of the list is compared with
    // the layers made here.
    ASSERT_EQ(ListUnlockedLayers(&names), 1);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), L"kept");
    EXPECT_EQ(names[names.size() - 2], L"walls");
    EXPECT_EQ(names.back(), L"doors");
    EXPECT_EQ(std::count(names.begin(), names.end(), L"locked"), 0);
}

TEST_F(ColorSep, ThePaletteRecordTakesTheImagesColours) {
    CIsmColorImage c;
    // Three pixels with two distinct colours: the first colour occurs twice, so two slots are
    // expected, slot 0 with a count of 2.
    load(c, pictureOf(Ztil::RgbModel(), 3, 1, {rgb(200, 10, 20), rgb(1, 2, 3), rgb(200, 10, 20)}));
    ASSERT_EQ(c.colourCount, 2);
    CColorSepData d;
    ASSERT_EQ(d.Init(2, 1, c.counts), 1);
    EXPECT_EQ(d.SetPaletteFromImage(c), 1);
    const PALETTEENTRY* e = d.palette->palPalEntry;
    EXPECT_EQ(std::vector<int>({e[0].peRed, e[0].peGreen, e[0].peBlue, e[0].peFlags}),
              std::vector<int>({200, 10, 20, 0}));
    EXPECT_EQ(std::vector<int>({e[1].peRed, e[1].peGreen, e[1].peBlue}),
              std::vector<int>({1, 2, 3}));
    EXPECT_EQ(d.PixelCountOfColour(0), 2);

    // Grey: the one byte in all three.
    CIsmColorImage g;
    load(g, pictureOf(Ztil::GrayModel(), 2, 1, {77, 200}));
    ASSERT_EQ(g.organization, 2);
    ASSERT_EQ(d.Init(2, 1, g.counts), 1);
    d.SetPaletteFromImage(g);
    // The pointer has to be fetched again because Init above made a new palette record; the one
    // taken earlier belongs to the old record.
    e = d.palette->palPalEntry;
    EXPECT_EQ(std::vector<int>({e[1].peRed, e[1].peGreen, e[1].peBlue}),
              std::vector<int>({200, 200, 200}));

    // A record for fewer colours than the image has is filled only as far as it reaches.
    ASSERT_EQ(d.Init(1, 1, c.counts), 1);
    EXPECT_EQ(d.SetPaletteFromImage(c), 1);
    EXPECT_EQ(d.palette->palPalEntry[0].peRed, 200);
}

TEST_F(ColorSep, TheOutputFormatGivesTheExtensionOrFallsBackToUncompressedTiff) {
    const struct {
        int32_t code;
        const wchar_t* extension;
        int32_t result;
    } formats[] = {
        {10, L"tif", 10}, {22, L"tif", 22}, {23, L"tif", 23}, {6, L"cg4", 6},
        {5, L"tif", 22},  {99, L"tif", 22}, {-1, L"tif", 22}, {INT32_MIN, L"tif", 22},
    };
    CIsmColorImage c;
    ASSERT_EQ(c.Init(attachPicture(pictureOf(Ztil::RgbModel(), 1, 1, {7}), L"C:/scans/plan.tif")),
              1);
    for (const auto& f : formats) {
        SCOPED_TRACE(f.code);
        int32_t code = f.code;
        // An unknown code is no error. The call still returns 1 and writes the code actually used,
        // 22, back through the pointer, so callers must go on with the returned code.
        EXPECT_EQ(c.SetOutputFormat(&code), 1);
        EXPECT_EQ(code, f.result);
        EXPECT_EQ(c.fileNames.extension, f.extension);
        EXPECT_EQ(c.fileNames.baseName, L"plan");
    }
    const struct {
        const wchar_t *active, *base;
    } names[] = {{L"C:/scans/plan.v2.tif", L"plan.v2"},
                 {L"/srv/plan", L"plan"},
                 {L"/srv/.tif", L""},
                 {L"/srv/x.", L"x"}};
    // The base name runs from the last slash to the last dot: "plan.v2.tif" keeps "plan.v2", a
    // name without a dot is kept whole, and ".tif" leaves an empty base.
    for (const auto& n : names) {
        SCOPED_TRACE(narrow(n.active));
        ASSERT_EQ(c.Init(attachPicture(pictureOf(Ztil::RgbModel(), 1, 1, {7}), n.active)), 1);
        int32_t code = 6;
        c.SetOutputFormat(&code);
        EXPECT_EQ(c.fileNames.baseName, n.base);
    }
}

/* ---- planes ---- */

TEST_F(ColorSep, EveryPlaneHoldsExactlyThePixelsOfItsSlot) {
    // The unique_ptr makes a Case movable but not copyable, so the cases are pushed one by one; an
    // initializer list would have to copy them.
    struct Case {
        const char* name;
        std::unique_ptr<Ztil::DataModel> model;
        std::vector<uint32_t> values;
        int w, h;
    };
    // The widths of the cases lie on and around the 32-bit word limit (31, 32, 33, 65) with 1 as
    // the smallest, so errors in padding or in the last word of a row show up.
    Ztil::PaletteModel palette(9);
    std::vector<Case> cases;
    cases.push_back({"rgb, width 33",
                     std::make_unique<Ztil::RgbModel>(),
                     {rgb(255, 0, 0), rgb(0, 0, 0), rgb(0, 0, 255), rgb(9, 9, 9), rgb(0, 255, 0)},
                     33,
                     7});
    cases.push_back(
        {"grey, width 31", std::make_unique<Ztil::GrayModel>(), {0, 255, 17, 128}, 31, 5});
    cases.push_back({"palette, width 65",
                     std::unique_ptr<Ztil::DataModel>(palette.clone()),
                     {8, 1, 4, 0},
                     65,
                     3});
    cases.push_back(
        {"rgba, width 1", std::make_unique<Ztil::RgbaModel>(), {rgb(1, 1, 1), rgb(2, 2, 2)}, 1, 9});
    cases.push_back({"rgb, one colour", std::make_unique<Ztil::RgbModel>(), {rgb(4, 5, 6)}, 32, 2});
    unsigned seed = 3;
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Drops the layers of the previous case; the comparison below takes layer p to be the
        // plane of slot p.
        RasterEditUnload();
        std::vector<uint32_t> values = runsOf(k.values, k.w, k.h, seed++);
        CIsmColorImage c;
        load(c, pictureOf(*k.model, k.w, k.h, values));
        // A palette picture stores entry indices as pixels, so its slots are looked up by index
        // and those of the other models by packed colour.
        bool indexed = k.model->dataModelType() == Ztil::DataModel::kPalette;
        ASSERT_EQ(c.CreateColorLayers(), 1);
        for (int p = 0; p < c.colourCount; p++) {
            SCOPED_TRACE(p);
            uint32_t key = (uint32_t)(indexed ? c.indices[p] : c.colours[p]);
            EXPECT_EQ(layerPlane(p, k.w, k.h), planeWhere(values, k.w, k.h, {key}));
        }
        EXPECT_EQ(c.CloseColorLayers(), 1);
        aHandleLayerStatus status = {};
        EXPECT_EQ(reditCall<REDIT_LAYER_STATUS>(status), 0); // no layer left open
    }
    EXPECT_EQ(transcript().find("Error"), std::string::npos) << transcript();
}

// 256 colours over a width that is no multiple of 32: the rows are gathered in several
// bands, and every pixel still lands in its own slot's plane and in no other.
TEST_F(ColorSep, PlanesOfManyColoursAreGatheredBandByBand) {
    const int w = 4100, h = 300; // bands of 254 rows
    std::vector<uint32_t> indices(256);
    for (uint32_t i = 0; i < 256; i++)
        indices[i] = i;
    std::vector<uint32_t> values = runsOf(indices, w, h, 9);
    // Plants each index once. The last lands at 255 * 7 = 1785, still inside the first row of 4100
    // pixels, so all 256 slots exist whatever the random runs left out.
    for (uint32_t i = 0; i < 256; i++)
        values[(size_t)i * 7] = i;
    CIsmColorImage c;
    load(c, pictureOf(Ztil::PaletteModel(256), w, h, values));
    ASSERT_EQ(c.colourCount, 256);
    ASSERT_EQ(c.CreateColorLayers(), 1);
    // 300 rows make two bands, rows 0 to 253 and the remaining 46. The meter stands at 0 for the
    // first and at 254 * 100 / 300 = 84 for the second.
    EXPECT_EQ(host->progressPositions(), (std::vector<int>{0, 84}));
    size_t inked = 0;
    // 4131 / 32 gives 129 words, or 516 bytes; the last pixel, 4099, is in byte 512.
    std::vector<uint32_t> words((size_t)(w + 31) / 32);
    for (int p = 0; p < 256; p++) {
        ASSERT_EQ(SetCurRastLayer(p), 0);
        for (int y = 0; y < h; y++) {
            aHandleRowBits read = {y, words.data()};
            ASSERT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
            for (int x = 0; x < w; x++) {
                if (!bytes[x >> 3]) {
                    // Moves x to the last pixel of this byte, and the loop's increment goes on to
                    // the next one. Most bytes of a plane are empty with 256 colours, so this
                    // saves much of the time.
                    x |= 7; // a byte without ink
                    continue;
                }
                if (!(bytes[x >> 3] & (0x80 >> (x & 7)))) continue;
                inked++;
                if (values[(size_t)y * w + (size_t)x] != (uint32_t)c.indices[p])
                    FAIL() << "pixel " << x << "," << y << " in plane " << p;
            }
        }
    }
    // No inked pixel was in a wrong plane and the slots' indices differ, so a pixel can have been
    // counted only once. If the total equals the number of pixels, none is missing either.
    EXPECT_EQ(inked, values.size()); // each pixel in exactly one plane
    EXPECT_EQ(c.CloseColorLayers(), 1);
}

TEST_F(ColorSep, PaletteEntriesOfTheSameColourStillGetPlanesOfTheirOwn) {
    Ztil::PaletteModel palette(8);
    for (int i = 0; i < 8; i++) {
        // Entry i gets red 30 * i, so entry 3 is 90. Entry 7 would be 210 but is set to 90 as
        // well, giving two entries with one colour.
        Ztil::RgbColor e((uint8_t)(30 * i), 0, 0);
        if (i == 7) e = Ztil::RgbColor(90, 0, 0); // entry 3's colour
        palette.setEntries(i, 1, &e);
    }
    std::vector<uint32_t> values = runsOf({0, 1, 2, 3, 4, 5, 6, 7}, 40, 6, 11);
    // The first eight pixels hold the indices 0 to 7, so each entry is used and gets a slot.
    for (uint32_t i = 0; i < 8; i++)
        values[i] = i;
    CIsmColorImage c;
    load(c, pictureOf(palette, 40, 6, values));
    ASSERT_EQ(c.colourCount, 8);
    ASSERT_EQ(c.indices[3], 3);
    ASSERT_EQ(c.indices[7], 7);
    // The colours are equal and only the indices differ, so planes chosen by colour would merge
    // these two slots.
    ASSERT_EQ(c.colours[3], c.colours[7]);
    ASSERT_EQ(c.CreateColorLayers(), 1);
    EXPECT_EQ(layerPlane(3, 40, 6), planeWhere(values, 40, 6, {3}));
    EXPECT_EQ(layerPlane(7, 40, 6), planeWhere(values, 40, 6, {7}));
    EXPECT_EQ(c.CloseColorLayers(), 1);

    // Slots whose keys were made equal by hand both take that key's pixels, as a pass of
    // their own each would give them; the colour no slot names any more goes nowhere.
    RasterEditUnload();
    c.indices[5] = 2;
    ASSERT_EQ(c.CreateColorLayers(), 1);
    EXPECT_EQ(layerPlane(2, 40, 6), planeWhere(values, 40, 6, {2}));
    EXPECT_EQ(layerPlane(5, 40, 6), planeWhere(values, 40, 6, {2}));
    // A slot not involved in the duplicate keeps exactly its own pixels.
    EXPECT_EQ(layerPlane(6, 40, 6), planeWhere(values, 40, 6, {6}));
    EXPECT_EQ(c.CloseColorLayers(), 1);
}

TEST_F(ColorSep, TheMeterIsRemovedOnEveryWayOut) {
    CIsmColorImage c;
    std::vector<uint32_t> values = runsOf({rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1)}, 20, 4, 5);
    load(c, pictureOf(Ztil::RgbModel(), 20, 4, values));
    ASSERT_EQ(c.CreateColorLayers(), 1);
    std::string label = narrow(GetDlgPrompt(kDlgPromptSeparating));
    // Exactly one start and one end, with the caption taken from the dialog prompts.
    EXPECT_EQ(events(), "progress start " + label + "\nprogress end\n");
    EXPECT_EQ(host->progressPositions(), (std::vector<int>{0})); // one band
    ASSERT_EQ(c.CloseColorLayers(), 1);

    // A slot whose layer has no picture: the engine's refusal is reported.
    host.reset();
    // The old session was released before this line on purpose: a plain assignment would construct
    // the new one while the old one still existed.
    host = std::make_unique<HostSession>();
    ASSERT_TRUE(newInchDrawing());
    RasterEditUnload();
    CIsmColorImage n;
    load(n, pictureOf(Ztil::RgbModel(), 4, 1,
                      {rgb(1, 0, 0), rgb(1, 0, 0), rgb(2, 0, 0), rgb(2, 0, 0)}));
    // Called directly, without CreateColorLayers having made layers for the slots. The call must
    // fail, and the meter must still be taken down and the image closed.
    EXPECT_EQ(drawColorImageToToolBoxLayers(n), 0);
    EXPECT_EQ(events(), "progress start " + label + "\nprogress end\n");
    EXPECT_EQ(n.image, nullptr);

    // No memory for the rows: refused before the meter shows, the image closed again.
    host->clearTranscript();
    // The number of events is kept because the list already holds the meter of the failed run
    // above; an unchanged size shows that nothing was added.
    size_t shown = host->events().size();
    heapFailAfter(1);
    EXPECT_EQ(drawColorImageToToolBoxLayers(n), 0);
    heapFailAfter(0);
    EXPECT_EQ(host->events().size(), shown);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptOutOfMemory))), std::string::npos)
        << transcript();
    EXPECT_EQ(n.image, nullptr);
}

/* ---- whole separations ---- */

// Four colours into three output images: one with a single colour, one with the other three,
// one with none.
TEST_F(ColorSep, FourColoursIntoThreeImagesReadBackByLibtiffAndImageMagick) {
    const uint32_t red = rgb(255, 0, 0), green = rgb(0, 255, 0), blue = rgb(0, 0, 255),
                   black = rgb(0, 0, 0);
    const int w = 45, h = 13;
    std::vector<uint32_t> values = runsOf({red, green, blue, black}, w, h, 21);
    // Makes sure that green occurs and is the first pixel, whatever the seed gives.
    values[0] = green; // the first slot is not the first of the image with three colours
    frame().curImage->layerName[0] = 0;
    wcscpy(frame().curImage->layerName, L"SCANS");
    // Both formats are read back by ImageMagick; libtiff reads only the TIFF of format 10.
    for (int32_t format : {10, 6}) {
        SCOPED_TRACE(format);
        RasterEditUnload();
        host.reset();
        host = std::make_unique<HostSession>();
        ASSERT_TRUE(newInchDrawing());
        CIsmColorImage c;
        load(c, pictureOf(Ztil::RgbModel(), w, h, values));
        int32_t code = format;
        ASSERT_EQ(c.SetOutputFormat(&code), 1);
        EXPECT_EQ(code, format);
        ASSERT_EQ(c.colourCount, 4);
        CColorSepData d;
        ASSERT_EQ(d.Init(c.colourCount, 3, c.counts), 1);
        ASSERT_EQ(d.RenameImage(0, L"red"), 1);
        ASSERT_EQ(d.RenameImage(1, L"rest"), 1);
        ASSERT_EQ(d.RenameImage(2, L"none"), 1);
        // Slots are looked up by colour, so the assignment holds whatever order the counting
        // produced.
        d.SetImageOfColour(slotOf(c, red), 0);
        std::vector<int> rest;
        for (uint32_t v : {green, blue, black}) {
            d.SetImageOfColour(slotOf(c, v), 1);
            rest.push_back(slotOf(c, v));
        }
        // The lowest slot of an image is the one whose layer collects the OR, so the slots are
        // sorted to know which layer will change.
        std::sort(rest.begin(), rest.end());
        ASSERT_EQ(c.CreateColorLayers(), 1);
        // Copies of the other two planes, taken before writing, to show afterwards that the merge
        // only read from them.
        Plane second = layerPlane(rest[1], w, h), third = layerPlane(rest[2], w, h);
        ASSERT_EQ(c.WriteSeparatedImages(d, format, 1), 1);
        // The first colour's layer now holds the OR; the others are as they were.
        EXPECT_EQ(layerPlane(rest[0], w, h), planeWhere(values, w, h, {green, blue, black}));
        EXPECT_EQ(layerPlane(rest[1], w, h), second);
        EXPECT_EQ(layerPlane(rest[2], w, h), third);
        ASSERT_EQ(c.CloseColorLayers(), 1);

        std::string ext = format == 6 ? ".cg4" : ".tif";
        // An output file is named image name, underscore, base name and extension, here
        // "red_plan.tif", in the colour image's folder.
        std::string one = folder + "red_plan" + ext, three = folder + "rest_plan" + ext;
        Plane expectOne = planeWhere(values, w, h, {red});
        Plane expectThree = planeWhere(values, w, h, {green, blue, black});
        if (format == 10) {
            int compression = 0;
            EXPECT_EQ(tiffPlane(one, &compression), expectOne);
            EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
            EXPECT_EQ(tiffPlane(three), expectThree);
        }
        EXPECT_EQ(magickPlane(one), expectOne);
        EXPECT_EQ(magickPlane(three), expectThree);
        // An image without colours gets no file, and the two attachments counted below show that
        // it gets no entity either.
        EXPECT_FALSE(exists(folder + "none_plan" + ext));
        // One attachment for each image with colours, on the record's layer, exactly over
        // the colour image.
        std::vector<ZcDbObjectId> attached = separatedEntities();
        EXPECT_EQ(attached.size(), 2u);
        Placement colour = placementOf(colourEntity);
        for (ZcDbObjectId id : attached) {
            Placement p = placementOf(id);
            EXPECT_EQ(p.layer, L"SCANS");
            EXPECT_TRUE(p.origin == colour.origin);
            EXPECT_TRUE(p.u == colour.u);
            EXPECT_TRUE(p.v == colour.v);
        }
    }
}

TEST_F(ColorSep, OutputImagesGoToTheLayerOfTheModeAndLieOverTheColourImageInTheDxf) {
    const int w = 10, h = 4;
    std::vector<uint32_t> values = runsOf({rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0)}, w, h, 8);
    wcscpy(frame().curImage->layerName, L"RECORD");
    // In mode 1 the images go to the record's layer, in mode 2 to a layer named after each image,
    // in mode 3 to the chosen one of the offered layers. Mode 3 with nothing offered falls back to
    // the record's layer.
    struct Case {
        int mode;
        std::vector<std::wstring> offered;
        std::vector<int32_t> chosen;
        std::vector<std::wstring> expected; // per output image
    } cases[] = {
        {1, {}, {}, {L"RECORD", L"RECORD", L"RECORD"}},
        {2, {}, {}, {L"1", L"2", L"3"}},
        {3, {L"ONLY"}, {}, {L"ONLY", L"ONLY", L"ONLY"}},
        {3, {L"A", L"B"}, {}, {L"A", L"A", L"A"}},
        {3, {L"A", L"B"}, {1, 0, 1}, {L"B", L"A", L"B"}},
        {3, {}, {}, {L"RECORD", L"RECORD", L"RECORD"}},
    };
    int run = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(run);
        RasterEditUnload();
        host.reset();
        host = std::make_unique<HostSession>();
        ASSERT_TRUE(newInchDrawing());
        CIsmColorImage c;
        load(c, pictureOf(Ztil::RgbModel(), w, h, values));
        // The folder outlives the loop's sessions, so each run writes under its own base name,
        // "plan0", "plan1" and so on. This must come after load, which sets the base name from the
        // active file.
        c.fileNames.baseName = L"plan" + std::to_wstring(run++);
        CColorSepData d;
        ASSERT_EQ(d.Init(3, 3, c.counts), 1);
        // Slot p goes to image p, so each image has one colour and three attachments are expected,
        // in image order.
        for (int p = 0; p < 3; p++)
            d.SetImageOfColour(p, p);
        d.layerNames = k.offered;
        // Must follow the assignment of layerNames, since it looks at how many there are. It sets
        // the choices to 0, and the case's own choices are put in afterwards.
        d.UsePerImageLayers();
        if (!k.chosen.empty()) d.imageLayer = k.chosen;
        if (k.mode == 2) {
            EXPECT_EQ(d.CreateImageLayers(), 1);
        }
        ASSERT_EQ(c.CreateColorLayers(), 1);
        ASSERT_EQ(c.WriteSeparatedImages(d, 10, k.mode), 1);
        ASSERT_EQ(c.CloseColorLayers(), 1);
        std::vector<ZcDbObjectId> attached = separatedEntities();
        ASSERT_EQ(attached.size(), 3u);
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(placementOf(attached[i]).layer, k.expected[i]) << i;
    }

    // The last drawing saved: ezdxf finds the three images at the colour image's place.
    std::string dxf = support.path + "/separated.dxf";
    ASSERT_TRUE(host->save(widen(dxf)));
    // The script reaches Python as a single-quoted shell argument with real line breaks, so it
    // uses only double quotes inside. Error output is joined in, so that a Python failure shows up
    // in the test's message.
    std::string out = shell("/usr/bin/python3 -c 'import ezdxf, sys\n"
                            "for e in ezdxf.readfile(sys.argv[1]).modelspace().query(\"IMAGE\"):\n"
                            "    print(e.dxf.layer, tuple(e.dxf.insert), tuple(e.dxf.u_pixel), "
                            "tuple(e.dxf.v_pixel))' '" +
                            dxf + "' 2>&1");
    std::istringstream lines(out);
    std::string line, colourPlace;
    std::map<std::string, std::string> byLayer;
    while (std::getline(lines, line)) {
        // Splits at the first blank into layer and place, which works because the layer names here
        // contain no blanks.
        std::string layer = line.substr(0, line.find(' '));
        std::string place = line.substr(line.find(' ') + 1);
        if (byLayer.empty() && colourPlace.empty())
            colourPlace = place; // the colour image comes first
        else
            byLayer[layer] = place;
    }
    // Three lines with the same layer fold into one key, so a size of 1 means that no separated
    // image is on any other layer.
    ASSERT_EQ(byLayer.size(), 1u) << out; // all three on RECORD
    EXPECT_EQ(byLayer["RECORD"], colourPlace) << out;
    // The insertion point followed by the drawing vectors of one pixel across and one pixel up, as
    // the fixture places the colour image.
    EXPECT_EQ(colourPlace, "(2.0, 3.0, 0.0) (1.0, 0.0, 0.0) (0.0, 1.25, 0.0)") << out;
}

TEST_F(ColorSep, AFailedSaveOrAttachmentSkipsOnlyItsImage) {
    const int w = 12, h = 3;
    // 36 pixels of one colour, of which pixels 0, 5 and 10 are then given three others. That makes
    // four colours.
    std::vector<uint32_t> values((size_t)(w * h), rgb(4, 0, 0));
    for (uint32_t i = 0; i < 3; i++)
        values[5 * i] = rgb((uint8_t)(i + 1), 0, 0);
    // PostScript is written but cannot be attached: every attachment fails, every file is
    // still written.  A folder in the way of the first file makes its save fail; the last
    // image's colour has no plane, so its save fails too, and the older file of its name
    // must not be attached in place of one that was not written.
    for (int32_t format : {9, 10}) {
        SCOPED_TRACE(format);
        RasterEditUnload();
        host.reset();
        host = std::make_unique<HostSession>();
        ASSERT_TRUE(newInchDrawing());
        std::string ext = format == 9 ? ".ps" : ".tif";
        CIsmColorImage c;
        load(c, pictureOf(Ztil::RgbModel(), w, h, values));
        ASSERT_EQ(c.colourCount, 4);
        // Set by hand, because load chose the extension of format 10 and this loop also writes
        // PostScript.
        c.fileNames.extension = widen(ext.substr(1));
        CColorSepData d;
        // Five colours although the picture has four: slot 4 exists in the record only, and no
        // layer is made for it.
        ASSERT_EQ(d.Init(5, 5, c.counts), 1);
        const wchar_t* names[] = {L"blocked", L"fine", L"more", L"last", L"stale"};
        for (int p = 0; p < 5; p++) {
            d.SetImageOfColour(p, p);
            ASSERT_EQ(d.RenameImage(p, names[p]), 1);
        }
        // A folder carrying the output file's name, so that the file cannot be created.
        ASSERT_EQ(mkdir((folder + "blocked_plan" + ext).c_str(), 0755), 0);
        // A one-pixel picture under the name the last image would be written to. It could be
        // attached, so only the failed save keeps it out of the drawing.
        writeBitonalTiff(folder + "stale_plan" + ext, BitRows{{0x80}}, 1,
                         BitonalTiffFields{.compression = COMPRESSION_NONE, .dpi = 0});
        ASSERT_EQ(c.CreateColorLayers(), 1);
        // The result is 1 although two saves fail: failures of single images do not fail the step.
        // Mode 2 puts each image on a layer of its own name, so the layers found below tell which
        // images were attached.
        EXPECT_EQ(c.WriteSeparatedImages(d, format, 2), 1);
        ASSERT_EQ(c.CloseColorLayers(), 1);
        for (const char* name : {"fine", "more", "last"})
            EXPECT_TRUE(exists(folder + name + "_plan" + ext)) << name;
        std::set<std::wstring> layers;
        for (ZcDbObjectId id : separatedEntities())
            layers.insert(placementOf(id).layer);
        if (format == 9) {
            EXPECT_TRUE(layers.empty());
        } else {
            EXPECT_EQ(layers, (std::set<std::wstring>{L"fine", L"more", L"last"}));
            EXPECT_EQ(tiffPlane(folder + "fine_plan.tif"),
                      planeWhere(values, w, h, {(uint32_t)c.colours[1]}));
        }
        // On POSIX systems remove also deletes an empty folder, so the same call serves for both
        // obstacles.
        std::remove((folder + "blocked_plan" + ext).c_str());
        std::remove((folder + "stale_plan" + ext).c_str());
    }
}

TEST_F(ColorSep, ANameTheEngineCannotTakeWholeStopsTheStepBeforeAnythingIsWritten) {
    CIsmColorImage c;
    load(c, pictureOf(Ztil::RgbModel(), 4, 1, {rgb(1, 0, 0), rgb(1, 0, 0), rgb(2, 0, 0), 0}));
    CColorSepData d;
    ASSERT_EQ(d.Init(c.colourCount, 1, c.counts), 1);
    d.AssignAllColours(0);
    // RenameImage accepts the 260 characters, so the length is first refused when the path for the
    // engine is put together.
    ASSERT_EQ(d.RenameImage(0, std::wstring(260, L'n').c_str()), 1);
    ASSERT_EQ(c.CreateColorLayers(), 1);
    host->clearTranscript();
    EXPECT_EQ(c.WriteSeparatedImages(d, 10, 1), 0);
    std::wstring path = widen(folder) + std::wstring(260, L'n') + L"_plan.tif";
    std::wstring expected = GetPrompt(kPromptPathTooLong);
    // The prompt has a %s for the path. The message must show the whole path, not a shortened one.
    expected.replace(expected.find(L"%s"), 2, path);
    EXPECT_NE(host->transcript().find(expected), std::wstring::npos) << transcript();
    EXPECT_TRUE(separatedEntities().empty());
    // An empty listing means that not even a partial or shortened file name was created.
    EXPECT_EQ(shell("ls '" + folder + "'"), "");
    // The layers are still open after the refused step, and closing them remains the caller's
    // task.
    EXPECT_EQ(c.CloseColorLayers(), 1);
}

} // namespace
