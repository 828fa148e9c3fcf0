// ztil_cals_test.cpp - the CALS type I codec of the host's imaging library, against
// ImageMagick's CALS reader and writer.
#include "ztil_testutil.h"

using namespace Ztil;

namespace {

const int kCals = ZtilFormatCodecLibrary::kCals;

// One size per edge case: a single pixel, widths that end inside a byte (37, 255, 33), a width of
// exactly 75 bytes (600), and a page taller than wide (33 by 90).
const Size kSizes[] = {Size(1, 1), Size(37, 21), Size(255, 3), Size(600, 40), Size(33, 90)};

// CALS files written by ImageMagick read to the page, under any name. (Its CALS writer is
// slow: one page, of an odd width over many bytes.)
TEST(ZtilCals, ReadsImageMagickFilesUnderAnyName) {
    ScratchDir dir;
    for (const Size& s : {Size(601, 41)}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Flat page = randomFlat(s.width, s.height, DataModel::kBitonal, s.width + s.height);
        writePbm(dir.file("p.pbm"), page);
        int status = 0;
        runCommand("convert '" + dir.file("p.pbm") + "' cals:'" + dir.file("p.cal") + "' 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        // The copy holds the same bytes under a TIFF name, so the loop below passes only if the
        // codec is chosen from the content and not from the extension.
        runCommand("cp '" + dir.file("p.cal") + "' '" + dir.file("p.tif") + "'");
        for (const char* name : {"p.cal", "p.tif"}) {
            FileReadDescriptor d(wide(dir.file(name)).c_str());
            EXPECT_STREQ(d.getFormatCodec()->identity(), "CALS1");
            EXPECT_EQ(d.getFormatCodec()->formatIndex(), kCals);
            bool zero = false;
            EXPECT_EQ(flatOf(Image(d), &zero), page) << name;
            EXPECT_TRUE(zero);
        }
    }
}

// Our CALS files read back in ImageMagick and in our reader, with their density.
TEST(ZtilCals, WrittenFilesReadBackInImageMagick) {
    ScratchDir dir;
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Flat page = randomFlat(s.width, s.height, DataModel::kBitonal, 3 * s.width);
        std::string path = dir.file("w.cg4");
        // The density is given per centimetre: 118.11 * 2.54 is 299.9994 per inch. The header
        // keeps it as the whole number 0300, which is why the reader is expected to answer exactly
        // 300 below.
        writeImage(imageOf(page, BitonalModel()), kCals, path,
                   {-1, -1, 118.11, FormatCodecDensityProperty::kCentimeter});
        EXPECT_EQ(imageMagick(path, true, dir, s.width, s.height), page);
        FileReadDescriptor d(wide(path).c_str());
        EXPECT_EQ(flatOf(Image(d)), page);
        auto p = d.getProperty(FormatCodecPropertyInterface::kDensity);
        double x = 0, y = 0;
        static_cast<FormatCodecDensityProperty*>(p.get())->getDensity(x, y);
        EXPECT_EQ(x, 300);
        std::string header = slurp(path).substr(0, 2048);
        char pels[40];
        // Both counts are padded to six digits, so the 37 by 21 page must show up as "rpelcnt:
        // 000037,000021 ".
        snprintf(pels, sizeof pels, "rpelcnt: %06d,%06d ", s.width, s.height);
        EXPECT_NE(header.find(pels), std::string::npos);
        // The header is 2048 bytes, or 16 records of 128. Comparing the offset with 9 * 128 = 1152
        // checks that the density is the tenth record, not merely that it is present.
        EXPECT_EQ(header.find("rdensty: 0300 "), 9 * 128u);
    }
}

// The header record "rorient" at its usual place in a file we wrote, set to another value.
std::string withOrientation(std::string file, const std::string& value) {
    // The record is filled with spaces to exactly 128 bytes, so replacing it moves neither the
    // later records nor the picture data that follows the header.
    std::string rec = "rorient: " + value;
    rec.resize(128, ' ');
    return file.replace(7 * 128, 128, rec);
}

// Pages stored along other directions are turned upright: each case says where stored
// pixel j of line i lands.
TEST(ZtilCals, OrientationsTurnUpright) {
    ScratchDir dir;
    // The sides differ, so a turn that forgets to swap width and height cannot pass.
    Flat stored = randomFlat(23, 9, DataModel::kBitonal, 17); // 23 pels a line, 9 lines
    std::string path = dir.file("o.cal");
    writeImage(imageOf(stored, BitonalModel()), kCals, path);
    std::string file = slurp(path);
    const int P = stored.w, L = stored.h;
    struct Case {
        const char* orient;
        int w, h;
        int (*x)(int j, int i, int P, int L);
        int (*y)(int j, int i, int P, int L);
    } cases[] = {
        {"000,270", P, L, [](int j, int, int, int) { return j; },
         [](int, int i, int, int) { return i; }},
        {"180,090", P, L, [](int j, int, int P, int) { return P - 1 - j; },
         [](int, int i, int, int L) { return L - 1 - i; }},
        {"090,000", L, P, [](int, int i, int, int) { return i; },
         [](int j, int, int P, int) { return P - 1 - j; }},
        {"270,180", L, P, [](int, int i, int, int L) { return L - 1 - i; },
         [](int j, int, int, int) { return j; }},
        {"000,090", P, L, [](int j, int, int, int) { return j; },
         [](int, int i, int, int L) { return L - 1 - i; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orient);
        dir.write("o.cal", withOrientation(file, c.orient));
        Flat want(c.w, c.h);
        // The expected page is built forwards: each stored pixel is put where its case says it
        // lands. For "090,000" the page becomes 9 wide and 23 high, and stored pixel j = 0 of line
        // i = 0 lands at x = 0, y = 22, the bottom left corner.
        for (int i = 0; i < L; i++)
            for (int j = 0; j < P; j++)
                want.at(c.x(j, i, P, L), c.y(j, i, P, L)) = stored.at(j, i);
        EXPECT_EQ(flatOf(readImage(path)), want);
    }
    // In "000,180" and "090,270" the two directions lie along one axis and span no page. "045,315"
    // is a right angle but not along the page's sides, and "360,270" is refused although 360 is
    // the same direction as 000. The refusal comes when the descriptor is opened, before an image
    // is made.
    for (const char* bad : {"000,180", "045,315", "090,270", "360,270"}) {
        SCOPED_TRACE(bad);
        dir.write("o.cal", withOrientation(file, bad));
        EXPECT_THROW(FileReadDescriptor(wide(path).c_str()), ZTILException);
    }
}

// Each case spoils one thing in a file that is otherwise good, so a refusal can be put down to
// that one change.
TEST(ZtilCals, DamagedFilesAreRefused) {
    ScratchDir dir;
    Flat page = randomFlat(90, 30, DataModel::kBitonal, 6);
    writeImage(imageOf(page, BitonalModel()), kCals, dir.file("g.cal"));
    std::string good = slurp(dir.file("g.cal"));
    // Gives a copy of the good file with one header record replaced, counted from 0. The copy
    // matters because replace changes the string it works on, and the later cases need the good
    // file intact.
    auto record = [&good](int index, const std::string& text) {
        std::string rec = text;
        rec.resize(128, ' ');
        return std::string(good).replace(index * 128, 128, rec);
    };
    // The generator has a fixed seed, so the noise is the same in every run and a failure can be
    // repeated.
    std::string noise(300, '\0');
    std::mt19937 rng(2);
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header cut short", good.substr(0, 1000)},
        {"no picture data", good.substr(0, 2048)},
        {"picture data cut short", good.substr(0, 2048 + (good.size() - 2048) / 2)},
        {"picture data noise", good.substr(0, 2048) + noise},
        {"raster type 2", record(6, "rtype: 2")},
        {"no raster type", record(6, "")},
        {"no pixel count", record(8, "")},
        {"zero pixel count", record(8, "rpelcnt: 000000,000030")},
        {"pixel count not a number", record(8, "rpelcnt: 0x5A,30")},
        {"page too large to hold", record(8, "rpelcnt: 999999999,999999999")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("bad.cal", c.bytes);
        // The error may come at any step of the read, so the whole read stands inside the try. Its
        // text must name CALS, and a case that reads without an error is recorded as a failure
        // while the remaining cases still run.
        try {
            Image bad = readImage(dir.file("bad.cal"));
            ADD_FAILURE() << "read without complaint";
        } catch (const ZTILException& e) {
            EXPECT_NE(std::string(e.what()).find("CALS"), std::string::npos) << e.what();
        }
    }
}

// The pixel counts have six digits in the header, so 999999 is the widest page that can be written
// and 1000000 is refused.
TEST(ZtilCals, WritesOnlyBitonalPagesItsHeaderCanCount) {
    const FormatCodec* cals = ZtilFormatCodecLibrary::getFormatCodec(kCals);
    BitonalModel bitonal;
    GrayModel grey;
    EXPECT_TRUE(FileWriteDescriptor::isCompatibleFormatCodec(cals, &bitonal, Size(999999, 5)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(cals, &bitonal, Size(1000000, 5)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(cals, &grey, Size(10, 5)));
    // Asking for the frame without the compatibility check first must fail too: createImageFrame
    // keeps the rule by itself.
    FileWriteDescriptor w(cals);
    EXPECT_THROW(w.createImageFrame(grey, Size(10, 5)), ZTILException);
}

} // namespace
