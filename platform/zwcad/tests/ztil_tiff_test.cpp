// ztil_tiff_test.cpp - the TIFF codec of the host's imaging library: files made by tiffcp and
// ImageMagick read to the pixels they hold, files we write read back by libtiff and
// ImageMagick, and damaged files refused with a message.
#include "ztil_testutil.h"

#include <climits>
#include <dirent.h>

using namespace Ztil;

namespace {

const int kTiff = ZtilFormatCodecLibrary::kTiff;

// A classic little-endian TIFF with its directory before the data, so that the data can be
// cut short or damaged while the directory stays whole. Tags: width, height, bits 1 or 8,
// compression, photometric, strip offset, rows per strip (all), strip byte count.
std::string handTiff(uint32_t w, uint32_t h, uint16_t compression, uint16_t photometric,
                     const std::string& data, uint16_t bits = 1, bool offsets = true) {
    // One directory entry as it goes into the file: 2 + 2 + 4 + 4 = 12 bytes, the 12 in the sum
    // for dataAt below.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The entries stand in ascending tag order, as TIFF requires. Type 3 is SHORT and type 4 is
    // LONG. The strip offset (273) stays 0 here because it depends on how many entries remain.
    std::vector<Entry> e = {
        {256, 4, 1, w},           {257, 4, 1, h},
        {258, 3, 1, bits},        {259, 3, 1, compression},
        {262, 3, 1, photometric}, {273, 4, 1, 0},
        {278, 4, 1, h},           {279, 4, 1, static_cast<uint32_t>(data.size())}};
    // Index 5 is tag 273, the strip offset; a change to the order of the list above must change
    // this index too.
    if (!offsets) e.erase(e.begin() + 5);
    // Header, entry count, entries and the offset of the next directory: 8 + 2 + 12 * 8 + 4 = 110
    // with all eight entries, 98 without the strip offset.
    uint32_t dataAt = 8 + 2 + 12 * static_cast<uint32_t>(e.size()) + 4;
    // The entry is found by its tag, so nothing is patched when it was left out.
    for (Entry& x : e)
        if (x.tag == 273) x.value = dataAt;
    // The length is given because the fourth byte of the signature is a NUL, at which a plain C
    // string would end.
    std::string out("II*\0", 4);
    // Appends the low n bytes of v, lowest first: put(258, 2) gives 02 01.
    auto put = [&out](uint64_t v, int n) {
        for (int i = 0; i < n; i++)
            out += static_cast<char>((v >> (8 * i)) & 255);
    };
    // The directory starts right behind the 8-byte header.
    put(8, 4);
    put(e.size(), 2);
    for (const Entry& x : e) {
        put(x.tag, 2);
        put(x.type, 2);
        put(x.count, 4);
        put(x.value, 4); // SHORT values sit in the low bytes, as little-endian wants
    }
    // No further directory follows: the file has one page.
    put(0, 4);
    return out + data;
}

// The first strip of a TIFF file as stored.
std::string rawStrip(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return "";
    tmsize_t n = TIFFRawStripSize(t, 0);
    std::string s(static_cast<size_t>(n), '\0');
    // The raw read skips decompression, so a caller can cut the compressed bytes and wrap them in
    // a new directory with handTiff.
    TIFFReadRawStrip(t, 0, s.data(), n);
    TIFFClose(t);
    return s;
}

// The choices each model may be written with (JPEG for grey and RGB only, CCITT for bitonal).
bool expectAllowed(int type, int choice) {
    // Choices 3 and 8 are group 3 in its one- and two-dimensional forms and 4 is group 4, as the
    // tiffcp matrix below pairs them.
    bool ccitt = choice == 2 || choice == 3 || choice == 4 || choice == 8;
    if (ccitt) return type == DataModel::kBitonal;
    if (choice == 7) return type == DataModel::kGray || type == DataModel::kRgb;
    return true;
}

// The mean absolute difference of a colour channel, in levels of 0 to 255; alpha is not counted.
// One pixel that differs by 3, 0 and 6 gives 9 / 3 = 3. Both pictures must hold the same number of
// pixels, at least one, since the loop runs over a alone and the sum is divided by its size.
double meanDifference(const Flat& a, const Flat& b) {
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); i++) {
        RgbColor x = RgbColor::fromPacked(a.px[i]), y = RgbColor::fromPacked(b.px[i]);
        sum += std::abs(x.red - y.red) + std::abs(x.green - y.green) + std::abs(x.blue - y.blue);
    }
    return sum / (3.0 * a.px.size());
}

// Every model, compression choice and layout: the choice is offered exactly where the model
// can take it; the file passes tiffinfo without a warning, reads back to the same pixels in
// libtiff and ImageMagick, and reports the same compression and layout.
TEST(ZtilTiffWrite, EveryModelChoiceAndLayout) {
    ScratchDir dir;
    for (int type = 0; type <= 4; type++) {
        auto m = newModel(type);
        Flat ref = randomFlat(300, 70, type, 40 + type);
        Image img = imageOf(ref, *m);
        // The probe writes nothing and gets no file name: it has a frame of this model only so
        // that its compression property can be asked which choices it allows.
        FileWriteDescriptor probe(ZtilFormatCodecLibrary::getFormatCodec(kTiff));
        probe.createImageFrame(*m, img.size());
        auto comp = probe.getProperty(FormatCodecPropertyInterface::kCompression);
        auto* tc = dynamic_cast<TiffCompression*>(comp.get());
        ASSERT_NE(tc, nullptr);
        for (int choice = 0; choice <= 8; choice++) {
            SCOPED_TRACE(std::string(modelName(type)) + " choice " + std::to_string(choice));
            // Checked before the skip below, so a choice offered to a model that cannot take it
            // fails as well as one that is missing.
            EXPECT_EQ(tc->isChoiceAllowed(choice), expectAllowed(type, choice));
            if (!expectAllowed(type, choice)) continue;
            for (int org = 0; org <= 2; org++) {
                SCOPED_TRACE("organisation " + std::to_string(org));
                std::string path = dir.file("m.tif");
                writeImage(img, kTiff, path, {choice, org});
                // Choices 0, 3 and 6 go to the outside tools in layout 0, choices 1, 4 and 7 in
                // layout 1, and 2, 5 and 8 in layout 2, so every layout is seen without starting
                // the programs for each combination.
                bool outside = org == choice % 3; // the outside tools once for each choice
                if (outside) {
                    int status = 0;
                    // The order of the redirections matters: stderr goes to the captured output
                    // first, then stdout alone is thrown away. Turned round, both would vanish and
                    // no warning could be seen.
                    std::string info =
                        runCommand("tiffinfo -D '" + path + "' 2>&1 >/dev/null", &status);
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(info, "") << "tiffinfo warned";
                }
                FileReadDescriptor d(wide(path).c_str());
                EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kCompression), choice);
                EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kDataOrganization), org);
                Image back(d);
                EXPECT_EQ(back.dataModel().dataModelType(), type);
                Flat got = flatOf(back);
                // JPEG loses detail, and random pixels suit it badly, so only the mean distance
                // from the source is limited; every other choice must give back the exact pixels.
                if (choice != TiffCompression::kJpeg)
                    EXPECT_EQ(got, ref);
                else
                    EXPECT_LT(meanDifference(rgbaOf(got, *m), rgbaOf(ref, *m)), 12.0);
                // libtiff's RGBA interface delivers colours multiplied by alpha, so ours are
                // multiplied before the comparison. The reference is what we read, not what was
                // written, so for JPEG too the two decodings must agree exactly.
                EXPECT_EQ(libtiffRgba(path), premultiplied(rgbaOf(got, back.dataModel())));
                // With the rule for outside above, ImageMagick sees choice 0 in layout 0 and
                // choice 5 in layout 2.
                if (outside && (choice == 0 || choice == 5)) {
                    bool bitonal = type == DataModel::kBitonal;
                    Flat im = imageMagick(path, bitonal, dir, ref.w, ref.h);
                    EXPECT_EQ(im, bitonal ? got : rgbaOf(got, back.dataModel()));
                }
            }
        }
    }
}

// Awkward sizes around bytes, words and tiles, with every layout.
TEST(ZtilTiffWrite, AwkwardSizesRoundTrip) {
    ScratchDir dir;
    // Widths 31 and 33 lie on either side of a 32-bit word, 65 and 257 are one past a multiple of
    // 64, and 1 x 1 uses a single bit of its byte in a bitonal picture.
    const Size sizes[] = {Size(1, 1), Size(31, 1), Size(33, 257), Size(257, 3), Size(65, 9)};
    for (int type : {DataModel::kBitonal, DataModel::kGray, DataModel::kRgb}) {
        auto m = newModel(type);
        for (const Size& s : sizes)
            for (int choice : {0, 5, type == DataModel::kBitonal ? 4 : 6})
                for (int org = 0; org <= 2; org++) {
                    SCOPED_TRACE(std::string(modelName(type)) + " " + std::to_string(s.width) +
                                 "x" + std::to_string(s.height) + " choice " +
                                 std::to_string(choice) + " org " + std::to_string(org));
                    // The seed leaves out the layout, so the three layouts of one size and choice
                    // carry the same picture.
                    Flat ref = randomFlat(s.width, s.height, type, s.width * 7 + choice);
                    std::string path = dir.file("a.tif");
                    writeImage(imageOf(ref, *m), kTiff, path, {choice, org});
                    // Starts false, so the check below also fails when flatOf leaves the flag
                    // alone.
                    bool zero = false;
                    EXPECT_EQ(flatOf(readImage(path), &zero), ref);
                    EXPECT_TRUE(zero);
                }
    }
}

// tiffcp turns one page into every compression, layout and fill order, from MinIsWhite and
// MinIsBlack sources: each reads to the page, ink set, with its compression and layout. By
// default each compression meets every layout, both fill orders and both photometrics in four
// files; ZTIL_FULL_MATRIX=1 runs every combination.
TEST(ZtilTiffRead, TiffcpMatrix) {
    ScratchDir dir;
    // Neither side comes out even: 203 pixels fill 25 bytes and 3 bits, and 97 rows make six
    // strips of 16 and a last one of a single row.
    Flat page = randomFlat(203, 97, DataModel::kBitonal, 11);
    struct Compression {
        const char* option;
        int choice;
    } compressions[] = {{"none", 0}, {"packbits", 1}, {"g3", 3}, {"g3:2d", 8},
                        {"g4", 4},   {"lzw", 5},      {"zip", 6}};
    // The rows per strip decide the expected layout: 16 cuts the 97 rows into 7 strips, while 97
    // puts the whole page into one. The last option must follow the page's height if that changes.
    struct Layout {
        const char* option;
        int organisation;
    } layouts[] = {{"-s -r 16", 0}, {"-t", 1}, {"-s -r 97", 2}};
    const char* fills[] = {"msb2lsb", "lsb2msb"};
    for (bool minIsBlack : {false, true})
        writeBaseTiff(dir.file(minIsBlack ? "black.tif" : "white.tif"), page, minIsBlack);
    // layout and fill are indexes into the two arrays above; black picks the MinIsBlack source.
    struct Run {
        int layout, fill;
        bool black;
    };
    // Layout 0 comes twice, with the opposite fill order and photometric the second time.
    std::vector<Run> runs = {{0, 0, false}, {1, 1, false}, {2, 0, true}, {0, 1, true}};
    const char* full = getenv("ZTIL_FULL_MATRIX");
    // The full matrix has 3 * 2 * 2 = 12 runs for each of the 7 compressions, 84 files instead of
    // 28.
    if (full && *full == '1') {
        runs.clear();
        for (int l = 0; l < 3; l++)
            for (int f = 0; f < 2; f++)
                for (bool b : {false, true})
                    runs.push_back({l, f, b});
    }
    for (const Compression& c : compressions)
        for (const Run& r : runs) {
            const Layout& l = layouts[r.layout];
            std::string name = std::string(c.option) + " " + l.option + " " + fills[r.fill] +
                               (r.black ? " MinIsBlack" : " MinIsWhite");
            SCOPED_TRACE(name);
            std::string out = dir.file("m.tif");
            int status = 0;
            runCommand(std::string("tiffcp -c ") + c.option + " " + l.option + " -f " +
                           fills[r.fill] + " '" + dir.file(r.black ? "black.tif" : "white.tif") +
                           "' '" + out + "' 2>&1",
                       &status);
            // Ends the test at once: every run writes the same file name, so after a failed tiffcp
            // the checks below could read the file of the run before.
            ASSERT_EQ(status, 0);
            FileReadDescriptor d(wide(out).c_str());
            EXPECT_EQ(d.getFormatCodec()->formatIndex(), kTiff);
            EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kCompression), c.choice);
            EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kDataOrganization),
                      l.organisation);
            bool zero = false;
            // The same page is expected from both sources, so a reader that ignored the
            // photometric tag would give the inverse for one of them.
            EXPECT_EQ(flatOf(Image(d), &zero), page);
            EXPECT_TRUE(zero);
        }
}

// Grey, palette, RGB and RGBA files made by ImageMagick read to the colours libtiff's RGBA
// interface and ImageMagick decode.
TEST(ZtilTiffRead, ImageMagickColourFiles) {
    ScratchDir dir;
    // The odd width makes 4-bit rows end in the middle of a byte: 53 * 4 = 212 bits, 26 and a half
    // bytes.
    Flat colours = randomFlat(53, 29, DataModel::kRgba, 5);
    writePnm(dir.file("src.ppm"), colours, false);
    writePnm(dir.file("src.pam"), colours, true);
    // The type is the model expected after reading, which need not be the file's own: CMYK and
    // YCbCr files are to arrive as RGB. The palette cases ask for 200 colours, too many for 4
    // bits, and for 12, which fit into the 16 entries of a 4-bit table.
    struct Case {
        const char* name;
        const char* source;
        const char* options;
        int type;
        // false where ImageMagick rounds 16-bit values to 8 bits, or converts colours, its own
        // way (libtiff keeps the high byte, as we do)
        bool imageMagickAgrees;
    } cases[] = {
        {"grey 8", "src.ppm", "-colorspace Gray -depth 8", DataModel::kGray, true},
        {"grey 4", "src.ppm", "-colorspace Gray -depth 4", DataModel::kGray, true},
        {"grey 16", "src.ppm", "-colorspace Gray -depth 16", DataModel::kGray, false},
        {"palette 8", "src.ppm", "-colors 200 -type Palette", DataModel::kPalette, false},
        {"palette 4", "src.ppm", "-colors 12 -type Palette -depth 4", DataModel::kPalette, true},
        {"rgb", "src.ppm", "-type TrueColor", DataModel::kRgb, true},
        {"rgb zip", "src.ppm", "-type TrueColor -compress zip", DataModel::kRgb, true},
        {"rgba", "src.pam", "-type TrueColorAlpha", DataModel::kRgba, true},
        {"rgb 16", "src.ppm", "-type TrueColor -depth 16", DataModel::kRgb, false},
        {"rgb planes", "src.ppm", "-type TrueColor -interlace plane", DataModel::kRgb, true},
        {"cmyk", "src.ppm", "-colorspace CMYK", DataModel::kRgb, false},
        {"ycbcr jpeg", "src.ppm", "-type TrueColor -compress jpeg", DataModel::kRgb, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("c.tif");
        int status = 0;
        runCommand(std::string("convert '") + dir.file(c.source) + "' " + c.options + " '" + path +
                       "' 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        Image img = readImage(path);
        ASSERT_EQ(img.dataModel().dataModelType(), c.type);
        bool zero = false;
        Flat ours = rgbaOf(flatOf(img, &zero), img.dataModel());
        EXPECT_TRUE(zero);
        // libtiff is the reference in every case; ImageMagick is a second one only where its
        // conversion matches.
        EXPECT_EQ(premultiplied(ours), libtiffRgba(path));
        if (c.imageMagickAgrees) {
            EXPECT_EQ(ours, imageMagick(path, false, dir, colours.w, colours.h));
        }
    }
}

// Resolution in both units is read from ImageMagick's files, then a unitless one goes through our
// own writer and back.
TEST(ZtilTiffRead, DensityAndUnit) {
    ScratchDir dir;
    // A PBM file carries no resolution, so what the TIFF holds comes from the options alone.
    writePbm(dir.file("p.pbm"), randomFlat(20, 10, DataModel::kBitonal, 1));
    struct Case {
        const char* options;
        double density;
        int unit;
    } cases[] = {
        {"-density 300 -units PixelsPerInch", 300, FormatCodecDensityProperty::kInch},
        {"-density 118 -units PixelsPerCentimeter", 118, FormatCodecDensityProperty::kCentimeter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        runCommand(std::string("convert '") + dir.file("p.pbm") + "' " + c.options + " '" +
                   dir.file("d.tif") + "'");
        FileReadDescriptor d(wide(dir.file("d.tif")).c_str());
        auto p = d.getProperty(FormatCodecPropertyInterface::kDensity);
        auto* dp = dynamic_cast<FormatCodecDensityProperty*>(p.get());
        ASSERT_NE(dp, nullptr);
        double x = 0, y = 0;
        dp->getDensity(x, y);
        // TIFF stores a resolution as a fraction of two integers, hence a small tolerance instead
        // of equality.
        EXPECT_NEAR(x, c.density, 0.01);
        EXPECT_NEAR(y, c.density, 0.01);
        EXPECT_EQ(dp->unit(), c.unit);
    }
    // ours, with a unitless aspect ratio, and back
    Image img = imageOf(randomFlat(9, 9, DataModel::kBitonal, 2), BitonalModel());
    // The first two values are compression and organisation, as in the other tests, then come
    // density and unit. 2.5 is exact in binary, so it is compared without the tolerance used
    // above.
    writeImage(img, kTiff, dir.file("n.tif"), {-1, -1, 2.5, FormatCodecDensityProperty::kNone});
    FileReadDescriptor d(wide(dir.file("n.tif")).c_str());
    auto p = d.getProperty(FormatCodecPropertyInterface::kDensity);
    double x = 0, y = 0;
    static_cast<FormatCodecDensityProperty*>(p.get())->getDensity(x, y);
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_EQ(static_cast<FormatCodecDensityProperty*>(p.get())->unit(),
              FormatCodecDensityProperty::kNone);
}

// Damaged and hostile files: each is refused with a message that names the format.
TEST(ZtilTiffRead, DamagedFilesAreRefused) {
    ScratchDir dir;
    // The size must match the 120 x 40 given to handTiff below, so that only the data is wrong in
    // the cases that cut it.
    Flat page = randomFlat(120, 40, DataModel::kBitonal, 3);
    Image img = imageOf(page, BitonalModel());
    // Organisation 2 puts the picture into one strip, so strip 0, all that rawStrip reads, is the
    // complete compressed picture.
    writeImage(img, kTiff, dir.file("g4.tif"), {TiffCompression::kCcittG4, 2});
    writeImage(img, kTiff, dir.file("lzw.tif"), {TiffCompression::kLzw, 2});
    std::string g4 = rawStrip(dir.file("g4.tif"));
    std::string lzw = rawStrip(dir.file("lzw.tif"));
    // A full uncompressed picture: 120 pixels are 15 bytes a row, times 40 rows is 600 bytes. The
    // case that cuts it to 300 ends after row 20.
    std::string plain(15 * 40, '\x55');
    std::string whole = slurp(dir.file("g4.tif"));
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(1);
    std::string noise(400, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    // A case without its own text in says is only checked for the format's name. Each aims at one
    // fault: 60000 x 60000 bitonal pixels would be 450,000,000 bytes from 10 bytes of data;
    // 0x80000000 is one more than a 32-bit int holds; the palette picture needs 12 * 4 / 8 * 40 =
    // 240 bytes and gets 600, so only its colour table is missing.
    struct Case {
        const char* name;
        std::string bytes;
        const char* says = "TIFF";
    } cases[] = {
        {"header only", whole.substr(0, 8)},
        {"directory beyond the end", std::string("II*\0\xff\xff\0\0", 8)},
        {"plain strip cut short", handTiff(120, 40, 1, 0, plain.substr(0, 300))},
        {"group 4 cut short", handTiff(120, 40, 4, 0, g4.substr(0, g4.size() / 2))},
        {"group 4 noise", handTiff(120, 40, 4, 0, noise)},
        {"lzw cut short", handTiff(120, 40, 5, 0, lzw.substr(0, lzw.size() / 3))},
        {"lzw noise", handTiff(120, 40, 5, 0, noise)},
        {"huge page, tiny data", handTiff(60000, 60000, 4, 0, noise.substr(0, 10))},
        {"width past int", handTiff(0x80000000u, 2, 1, 0, plain)},
        {"no width", handTiff(0, 40, 1, 0, plain)},
        {"no strip offsets", handTiff(120, 40, 1, 0, plain, 1, false)},
        {"palette without colours", handTiff(12, 40, 1, 3, plain, 4)},
        // 77 x 21 pixels in tiles 3,623,879,168 across: 14 GB asked for one tile.
        {"tiles far larger than the picture",
         slurp(std::string(ZW_SOURCE_DIR) + "/platform/zwcad/fuzz/inputs/image/huge-tile.tif"),
         "the tiles are larger than the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("bad.tif");
        dir.write("bad.tif", c.bytes);
        // Written out instead of EXPECT_THROW because the message is examined too. An exception of
        // another type is not caught here and fails the test.
        try {
            Image bad = readImage(path);
            ADD_FAILURE() << "read without complaint";
        } catch (const ZTILException& e) {
            EXPECT_NE(std::string(e.what()).find("TIFF"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The wide and the narrow form of the message must say the same.
            EXPECT_EQ(std::wstring(e.getMessage()), wide(e.what()));
        }
    }
}

// The names in a folder, sorted because readdir promises no order. Hidden files are listed as
// well, so a leftover temporary file shows under any name; only "." and ".." are passed over. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A write that fails half way leaves the old file and nothing else; one that succeeds
// replaces it whole.
TEST(ZtilTiffWrite, FailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    dir.write("t.tif", "old content");
    Flat page = randomFlat(40, 12, DataModel::kBitonal, 4);
    FileWriteDescriptor w(ZtilFormatCodecLibrary::getFormatCodec(kTiff));
    ASSERT_TRUE(w.setFileSpecifier(wide(dir.file("t.tif")).c_str()));
    w.createImageFrame(BitonalModel(), Size(40, 12));
    // Density and compression are set first, so that the failure below comes from the rows and not
    // from a required property left unset, which RequiredPropertiesMustBeSet shows to throw as
    // well.
    FormatCodecDensityProperty density;
    density.setDensity(200);
    EXPECT_TRUE(w.setProperty(density));
    auto comp = w.getProperty(FormatCodecPropertyInterface::kCompression);
    EXPECT_TRUE(w.setProperty(*comp));
    int deleted = 0;
    // A row source that throws once pulled() stands at 5, well before the 12 rows of the frame are
    // through, so the writer is interrupted in the middle of its work.
    struct Failing : FlatRows {
        using FlatRows::FlatRows;
        void getNextRow(DataBuffer& row) override {
            if (pulled() == 5) throw ZTILException("rows: failing on purpose");
            FlatRows::getNextRow(row);
        }
    } failing(page, BitonalModel());
    EXPECT_THROW(w.writeImageFrame(failing), ZTILException);
    EXPECT_EQ(slurp(dir.file("t.tif")), "old content");
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"t.tif"});
    // A source must match the frame made above in size and model: one row too few is refused, and
    // so are grey rows for a bitonal frame.
    FlatRows wrongSize(Flat(40, 11), BitonalModel());
    EXPECT_THROW(w.writeImageFrame(wrongSize), ZTILException);
    FlatRows grey(Flat(40, 12), GrayModel());
    EXPECT_THROW(w.writeImageFrame(grey), ZTILException);
    EXPECT_EQ(slurp(dir.file("t.tif")), "old content");
    // The same descriptor is used after three refused writes, so a failure must leave it fit for
    // another attempt.
    FlatRows good(page, BitonalModel());
    w.writeImageFrame(good);
    EXPECT_EQ(flatOf(readImage(dir.file("t.tif"))), page);
    // After the replacement, too, no temporary file or copy may remain beside the target.
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"t.tif"});
    (void)deleted;
}

// A write with a required property unset must throw with the property's name and leave no file;
// once each required property has been set, the same descriptor writes.
TEST(ZtilTiffWrite, RequiredPropertiesMustBeSet) {
    ScratchDir dir;
    FileWriteDescriptor w(ZtilFormatCodecLibrary::getFormatCodec(kTiff));
    ASSERT_TRUE(w.setFileSpecifier(wide(dir.file("r.tif")).c_str()));
    w.createImageFrame(GrayModel(), Size(4, 4));
    FlatRows rows(Flat(4, 4, 7), GrayModel());
    try {
        w.writeImageFrame(rows);
        ADD_FAILURE() << "wrote without a density";
    } catch (const ZTILException& e) {
        EXPECT_NE(std::string(e.what()).find("Density"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(filesIn(dir.path).empty());
    // Each required property is handed back with the value it already has: what counts is that it
    // was set, not that it was changed.
    for (int i = 0; i < w.numProperties(); i++)
        if (w.getPropertyAt(i)->isRequired()) {
            EXPECT_TRUE(w.setProperty(*w.getPropertyAt(i)));
        }
    // A new source starts at the first row, whatever the refused write took from the other one.
    FlatRows again(Flat(4, 4, 7), GrayModel());
    w.writeImageFrame(again);
    EXPECT_EQ(flatOf(readImage(dir.file("r.tif"))), Flat(4, 4, 7));
}

} // namespace
