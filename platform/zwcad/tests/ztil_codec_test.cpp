// ztil_codec_test.cpp - the codec library of the host's imaging library: its slots, finding
// a file's codec from its content, the descriptors and their properties.
#include "ztil_testutil.h"

#include <cmath>
#include <set>

using namespace Ztil;

namespace {

TEST(ZtilCodecLibrary, ThirteenSlotsAtFixedIndices) {
    // This has to stop the test when it fails, since the loop below walks the indices 0 to 12 and
    // uses each codec.
    ASSERT_EQ(ZtilFormatCodecLibrary::numberOfCodecs(), 13);
    EXPECT_EQ(ZtilFormatCodecLibrary::getFormatCodec(-1), nullptr);
    EXPECT_EQ(ZtilFormatCodecLibrary::getFormatCodec(13), nullptr);
    // A set drops duplicates, so 13 entries at the end mean that no two slots share an identity.
    std::set<std::string> identities;
    for (int i = 0; i < 13; i++) {
        const FormatCodec* c = ZtilFormatCodecLibrary::getFormatCodec(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->formatIndex(), i);
        identities.insert(c->identity());
        // Every codec of the callers' slots reads and writes; TGA only reads.
        bool works = i == ZtilFormatCodecLibrary::kJfif || i == ZtilFormatCodecLibrary::kPng ||
                     i == ZtilFormatCodecLibrary::kTiff || i == ZtilFormatCodecLibrary::kBmp ||
                     i == ZtilFormatCodecLibrary::kCals || i == ZtilFormatCodecLibrary::kPcx;
        int flags = works ? FormatCodec::kCanRead | FormatCodec::kCanWrite
                    : i == ZtilFormatCodecLibrary::kTga ? FormatCodec::kCanRead
                                                        : 0;
        EXPECT_EQ(c->flags(), flags) << i;
        // The bit is tested as the plain number 2, so giving the constant another value fails here
        // even though the comparison above would still agree with itself.
        EXPECT_EQ((c->flags() & 2) != 0, works) << "the can-write bit has the value 2";
    }
    EXPECT_EQ(identities.size(), 13u);
    // The indices are written as numbers and not as the library's constants, so renumbering the
    // constants cannot go unnoticed.
    struct Fixed {
        int index;
        const char* identity;
    } fixed[] = {{0, "JFIF"}, {1, "PNG"}, {2, "TIFF"}, {3, "BMP"}, {4, "CALS1"}, {10, "PCX"}};
    for (const Fixed& f : fixed)
        EXPECT_STREQ(ZtilFormatCodecLibrary::getFormatCodec(f.index)->identity(), f.identity);
}

// Slots that do not write refuse every picture, by name.
TEST(ZtilCodecLibrary, EmptySlotsRefuse) {
    for (int i = 0; i < 13; i++) {
        const FormatCodec* c = ZtilFormatCodecLibrary::getFormatCodec(i);
        // TGA stays in the loop: it can read, but for writing it must refuse like the slots that
        // do neither.
        if (c->flags() & FormatCodec::kCanWrite) continue;
        SCOPED_TRACE(c->identity());
        for (int type = 0; type <= 4; type++) {
            auto m = newModel(type);
            EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(c, m.get(), Size(8, 8)));
        }
        // A write descriptor can be built on a codec that cannot write. The refusal comes with
        // createImageFrame, and its message has to hold the codec's identity.
        FileWriteDescriptor w(c);
        try {
            w.createImageFrame(BitonalModel(), Size(8, 8));
            ADD_FAILURE() << "made a frame";
        } catch (const ZTILException& e) {
            EXPECT_NE(std::string(e.what()).find(c->identity()), std::string::npos);
        }
    }
    // The compatibility check answers false, without throwing, for a missing codec, a missing
    // model and a page of zero width.
    BitonalModel m;
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(nullptr, &m, Size(8, 8)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(
        ZtilFormatCodecLibrary::getFormatCodec(2), nullptr, Size(8, 8)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(
        ZtilFormatCodecLibrary::getFormatCodec(2), &m, Size(0, 8)));
    // Without a codec the descriptor can still be built, but both making a frame and writing one
    // throw.
    FileWriteDescriptor none(nullptr);
    EXPECT_THROW(none.createImageFrame(m, Size(8, 8)), ZTILException);
    FlatRows rows(Flat(8, 8), m);
    EXPECT_THROW(none.writeImageFrame(rows), ZTILException);
}

// The content decides the codec, whatever the name; unknown and refused formats say so.
TEST(ZtilCodecLibrary, CodecFoundFromContent) {
    ScratchDir dir;
    Flat page = randomFlat(30, 10, DataModel::kBitonal, 1);
    Image img = imageOf(page, BitonalModel());
    // The names are crossed on purpose: TIFF content under .cal and CALS content under .tif, so a
    // choice made by extension would get both wrong.
    writeImage(img, ZtilFormatCodecLibrary::kTiff, dir.file("tiff.cal"));
    writeImage(img, ZtilFormatCodecLibrary::kCals, dir.file("cals.tif"));
    EXPECT_STREQ(
        FileReadDescriptor(wide(dir.file("tiff.cal")).c_str()).getFormatCodec()->identity(),
        "TIFF");
    EXPECT_STREQ(
        FileReadDescriptor(wide(dir.file("cals.tif")).c_str()).getFormatCodec()->identity(),
        "CALS1");
    EXPECT_EQ(flatOf(readImage(dir.file("cals.tif"))), page);

    // Only the bytes at offsets 4 and 5 are set. They are enough for the format to be named in the
    // error, though the file cannot be read.
    std::string flic(128, '\0');
    flic[4] = '\x12';
    flic[5] = '\xAF';
    dir.write("a.flc", flic);
    dir.write("own.g4", std::string("ZEL G4 raster\n") + std::string(100, '\x01'));
    dir.write("empty.tif", "");
    // The empty name makes dir.file answer the scratch folder followed by a slash, so that case
    // opens a directory. The missing file must be named in its own error.
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"a.flc", "FLIC"},
                 {"own.g4", "not one this library reads"},
                 {"empty.tif", "not one this library reads"},
                 {"missing.tif", "missing.tif"},
                 {"", "directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Opening and decoding share one try because the refusal may come from either step.
        try {
            FileReadDescriptor d(wide(dir.file(c.file)).c_str());
            Image i(d);
            ADD_FAILURE() << "read without complaint";
        } catch (const ZTILException& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(FileReadDescriptor(L""), ZTILException);
    EXPECT_THROW(FileReadDescriptor(nullptr), ZTILException);
}

TEST(ZtilCodecLibrary, NamesBeyondAsciiReadAndWrite) {
    ScratchDir dir;
    // The name holds one letter from Latin-1 and one character far beyond it, so a conversion that
    // keeps only the low byte of each character would lose the second.
    std::wstring name = wide(dir.path) + L"/pl\u00e4n \u6f22.tif";
    Flat page = randomFlat(16, 4, DataModel::kGray, 2);
    FileWriteDescriptor w(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kTiff));
    ASSERT_TRUE(w.setFileSpecifier(name.c_str()));
    w.createImageFrame(GrayModel(), Size(16, 4));
    // Each property is handed back to the writer as it came, after the frame is made and before
    // the rows are written.
    for (int i = 0; i < w.numProperties(); i++)
        w.setProperty(*w.getPropertyAt(i));
    FlatRows rows(page, GrayModel());
    w.writeImageFrame(rows);
    FileReadDescriptor d(name.c_str());
    EXPECT_EQ(d.fileSpecifier(), name);
    EXPECT_EQ(flatOf(Image(d)), page);
    // The name is spelled here as UTF-8 bytes, which checks the name on disk apart from the
    // library's own reader, as a wrong conversion used for both writing and reading would cancel
    // out.
    EXPECT_NE(slurp(dir.path + "/pl\xc3\xa4n \xe6\xbc\xa2.tif"), "");
    // a name of the longest length a folder allows still has room for its temporary
    std::string longest = dir.file(std::string(251, 'n') + ".tif");
    // The name is 251 + 4 = 255 bytes long, the usual limit for one name on Linux. A temporary
    // made by adding a suffix to it would be too long to create.
    FileWriteDescriptor l(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kTiff));
    ASSERT_TRUE(l.setFileSpecifier(wide(longest).c_str()));
    l.createImageFrame(GrayModel(), Size(16, 4));
    for (int i = 0; i < l.numProperties(); i++)
        l.setProperty(*l.getPropertyAt(i));
    FlatRows again(page, GrayModel());
    l.writeImageFrame(again);
    EXPECT_EQ(flatOf(readImage(longest)), page);
    try {
        FileReadDescriptor missing((wide(dir.path) + L"/\u00e4.tif").c_str());
    } catch (const ZTILException& e) {
        EXPECT_NE(std::wstring(e.getMessage()).find(L"\u00e4.tif"), std::wstring::npos);
    }
}

TEST(ZtilWriteDescriptor, FileSpecifiers) {
    ScratchDir dir;
    FileWriteDescriptor w(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kTiff));
    // 0xD800 is half of a surrogate pair and stands for no character alone, so it has no valid
    // UTF-8 form and the path must be refused.
    const wchar_t bad[] = {L'/', L't', static_cast<wchar_t>(0xD800), 0};
    // A path is accepted only when it names a file in a folder that exists: an empty path, the
    // folder itself, with or without a final slash, and a file in a missing folder all answer
    // false.
    struct Case {
        std::wstring path;
        bool ok;
    } cases[] = {{wide(dir.file("x.tif")), true},
                 {L"", false},
                 {wide(dir.path), false},
                 {wide(dir.path) + L"/", false},
                 {wide(dir.file("missing/x.tif")), false},
                 {bad, false}};
    for (const Case& c : cases)
        EXPECT_EQ(w.setFileSpecifier(c.path.c_str()), c.ok) << narrow(c.path);
    EXPECT_FALSE(w.setFileSpecifier(nullptr));
}

// The writer's properties: their ids, what each refuses, and a refused compression leaving
// the writer's choice as it was.
TEST(ZtilWriteDescriptor, PropertiesRefuseWhatTheWriterCannotTake) {
    FileWriteDescriptor w(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kTiff));
    w.createImageFrame(GrayModel(), Size(10, 10));
    // Collected into a set, the ids are compared without regard to the order in which the writer
    // lists them.
    std::set<int> ids;
    for (int i = 0; i < w.numProperties(); i++)
        ids.insert(w.getPropertyAt(i)->id());
    EXPECT_EQ(ids, (std::set<int>{FormatCodecPropertyInterface::kDensity,
                                  FormatCodecPropertyInterface::kCompression,
                                  FormatCodecPropertyInterface::kDataOrganization}));
    EXPECT_EQ(w.getPropertyAt(-1), nullptr);
    EXPECT_EQ(w.getPropertyAt(w.numProperties()), nullptr);
    // getProperty takes an id while getPropertyAt takes a position. No property of this writer has
    // the id 3, so the answer is null.
    EXPECT_EQ(w.getProperty(3), nullptr);

    // a compression the grey writer cannot take, offered through a property that allows it
    TiffCompression g4({0, 1, 2, 3, 4, 5, 6, 7, 8}, TiffCompression::kCcittG4);
    EXPECT_FALSE(w.setProperty(g4));
    // The compression is still kNone after the refusal. The property got from the writer carries
    // the writer's own list of choices, so it refuses G4 as well, along with values outside the
    // list.
    auto comp = w.getProperty(FormatCodecPropertyInterface::kCompression);
    auto* tc = static_cast<TiffCompression*>(comp.get());
    EXPECT_EQ(tc->getCompressionType(), TiffCompression::kNone);
    EXPECT_FALSE(tc->selectCompression(TiffCompression::kCcittG4));
    EXPECT_FALSE(tc->selectCompression(9));
    EXPECT_FALSE(tc->selectCompression(-1));
    EXPECT_TRUE(tc->selectCompression(TiffCompression::kLzw));
    EXPECT_TRUE(w.setProperty(*tc));
    EXPECT_EQ(static_cast<TiffCompression*>(
                  w.getProperty(FormatCodecPropertyInterface::kCompression).get())
                  ->getCompressionType(),
              TiffCompression::kLzw);
    // another class under the same id is not the writer's property
    EXPECT_FALSE(w.setProperty(PngCompression({0, 1}, 1)));
    EXPECT_FALSE(w.setProperty(
        FormatCodecIntProperty(FormatCodecPropertyInterface::kCompression, "Quality", 0, 100, 90)));

    // The writer starts with one strip. The last check offers a property whose own list allows 7,
    // which the writer must still refuse.
    auto org = w.getProperty(FormatCodecPropertyInterface::kDataOrganization);
    auto* o = static_cast<FormatCodecDataOrganization*>(org.get());
    EXPECT_EQ(o->getOrganization(), FormatCodecDataOrganization::kOneStrip);
    for (int bad : {-1, 3, 1000})
        EXPECT_FALSE(o->setOrganization(bad));
    EXPECT_FALSE(w.setProperty(FormatCodecDataOrganization({0, 1, 2, 7}, 7)));

    // NaN compares false with every bound, so a test for "too small or too large" alone would let
    // it through. Infinity and 1e7 lie above what is accepted, and one bad axis is enough to
    // refuse a pair.
    FormatCodecDensityProperty d;
    for (double bad : {-1.0, double(NAN), double(INFINITY), 1e7})
        EXPECT_FALSE(d.setDensity(bad)) << bad;
    EXPECT_FALSE(d.setDensity(300, -2));
    EXPECT_FALSE(d.setUnit(3));
    EXPECT_FALSE(d.setUnit(-1));
    // The two axes differ, so swapping them would show. The numbers come back as they were set,
    // 300 and 150, with no conversion for the unit.
    EXPECT_TRUE(d.setDensity(300, 150));
    EXPECT_TRUE(d.setUnit(FormatCodecDensityProperty::kCentimeter));
    EXPECT_TRUE(w.setProperty(d));
    double x = 0, y = 0;
    auto back = w.getProperty(FormatCodecPropertyInterface::kDensity);
    static_cast<FormatCodecDensityProperty*>(back.get())->getDensity(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
}

TEST(ZtilWriteDescriptor, IntegerPropertyKeepsItsRange) {
    // The constructor pulls a starting value of 500 back to the upper bound of 100, whereas
    // setValue refuses a value outside the range and leaves the old one in place.
    FormatCodecIntProperty q(FormatCodecPropertyInterface::kCompression, "Quality", 1, 100, 500);
    int lo = 0, hi = 0;
    q.getValueRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(q.getValue(), 100);
    // 90 per cent of the upper bound: 100 * 0.9 gives 90.
    EXPECT_TRUE(q.setValue(static_cast<int>(hi * 0.9)));
    EXPECT_EQ(q.getValue(), 90);
    EXPECT_FALSE(q.setValue(0));
    EXPECT_FALSE(q.setValue(101));
    // The caller owns what clone returns, hence the unique_ptr. The copy is made after the two
    // refused values, so its 90 also shows that they changed nothing.
    std::unique_ptr<FormatCodecPropertyInterface> copy(q.clone());
    EXPECT_EQ(static_cast<FormatCodecIntProperty*>(copy.get())->getValue(), 90);
    EXPECT_STREQ(copy->name(), "Quality");
}

} // namespace
