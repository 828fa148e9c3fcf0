// ztil_image_test.cpp - images, data models, row providers, filters and paste of the host's
// imaging library, against a flat reference model on seeded random pictures.
#include "ztil_testutil.h"

#include <climits>

using namespace Ztil;

namespace {

// Checks the imaging library by doing the same work twice, once through Image, providers and
// filters and once with plain loops over a Flat, then comparing the pixels. A picture enters an
// Image through paste, which pulls rows from a provider, and comes back through read, whose
// provider is drained row by row into another Flat. Filters sit between the two and pass each pull
// on to their input. Providers count down as they are pulled, so a drained one cannot be read
// again. Paste takes over the provider it is given, so the tests create these with new and do not
// delete them.
TEST(ZtilModel, TypesBitsAndRowLengths) {
    struct Case {
        int type;
        int bits;
    } cases[] = {{DataModel::kBitonal, 1},
                 {DataModel::kGray, 8},
                 {DataModel::kPalette, 8},
                 {DataModel::kRgb, 32},
                 {DataModel::kRgba, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(modelName(c.type));
        auto m = newModel(c.type);
        EXPECT_EQ(m->dataModelType(), c.type);
        EXPECT_EQ(DataModel::bitsPerPixel(m->bitsPerPixel()), c.bits);
        // The copy is made through the base pointer, so it must still report the concrete type.
        std::unique_ptr<DataModel> copy(m->clone());
        EXPECT_EQ(copy->dataModelType(), c.type);
        for (int w : {0, 1, 31, 32, 33, 65}) {
            // Rows are padded to whole 32-bit words. At one bit a pixel, width 32 gives 63 / 32 =
            // 1 word and width 33 gives 64 / 32 = 2 words, so 8 bytes. Width 0 gives 0.
            int words = static_cast<int>((static_cast<int64_t>(w) * c.bits + 31) / 32);
            EXPECT_EQ(m->bytesPerRow(w), 4 * words) << "width " << w;
        }
        EXPECT_EQ(m->bytesPerRow(-1), -1);
    }
    EXPECT_EQ(GrayModel().bytesPerRow(INT_MAX), -1); // does not fit an int
    // INT_MAX / 4 + 1 is 536870912 pixels, and four bytes for each makes 2^31, one more than an
    // int can hold.
    EXPECT_EQ(RgbModel().bytesPerRow(INT_MAX / 4 + 1), -1);
}

TEST(ZtilModel, PaletteEntriesAndRanges) {
    PaletteModel p;
    EXPECT_EQ(p.numEntries(), 256);
    // Entry counts are clamped to 0..256, not refused.
    EXPECT_EQ(PaletteModel(300).numEntries(), 256);
    EXPECT_EQ(PaletteModel(-3).numEntries(), 0);
    PaletteModel small(16);
    RgbColor in[2] = {RgbColor(1, 2, 3, 4), RgbColor(5, 6, 7)};
    EXPECT_TRUE(small.setEntries(14, 2, in));
    EXPECT_EQ(small.entry(14), in[0]);
    EXPECT_EQ(small.entry(15), in[1]);
    // Reading a single entry out of range yields black, while the range calls below report failure
    // by returning false.
    EXPECT_EQ(small.entry(16), RgbColor(0, 0, 0));
    RgbColor out[2];
    EXPECT_TRUE(small.getEntries(14, 2, out));
    EXPECT_EQ(out[1], in[1]);
    EXPECT_FALSE(small.setEntries(15, 2, in)); // one past the end
    EXPECT_FALSE(small.getEntries(-1, 1, out));
    EXPECT_FALSE(small.getEntries(1, INT_MAX, out)); // start + count overflows
    EXPECT_EQ(small.entry(-1), RgbColor(0, 0, 0));
}

TEST(ZtilModel, RgbColorIsFourBytesInOrder) {
    RgbColor c(0x11, 0x22, 0x33, 0x44);
    uint8_t bytes[4];
    memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    uint32_t v = c.packed();
    // The packed value must have the colour's own byte order in memory, because the row helpers
    // copy 32-bit pixels with memcpy in both directions.
    EXPECT_EQ(memcmp(&v, bytes, 4), 0);
    EXPECT_EQ(RgbColor::fromPacked(v), c);
    EXPECT_EQ(RgbColor(1, 2, 3).alpha, 255);
}

TEST(ZtilImage, ValidityBySize) {
    struct Case {
        int w, h;
        bool valid;
    } cases[] = {{1, 1, true},      {0, 5, false},  {5, 0, false},
                 {-1, 5, false},    {5, -7, false}, {INT_MAX, INT_MAX, false},
                 {INT_MAX, 2, true}}; // 256 MiB of bits, within the limit
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Image img(Size(c.w, c.h), BitonalModel(), ImagePixel(), 5);
        EXPECT_EQ(img.isValid(), c.valid);
        // Even an image that is not valid hands out a provider object, so callers test isValid()
        // on it and not for null.
        std::unique_ptr<RowProviderInterface> rows(img.read(Size(1, 1), Offset(0, 0)));
        EXPECT_EQ(rows->isValid(), c.valid);
    }
    Image none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.dataModel().dataModelType(), DataModel::kBitonal);
    EXPECT_THROW(none.paste(new FlatRows(Flat(1, 1), BitonalModel()), Offset()), ZTILException);
}

TEST(ZtilImage, FillClearAndPadding) {
    struct Case {
        int type;
        uint32_t fill;
        // The fill is cut down to the low bits that the model stores: 3 becomes 1 at one bit, and
        // 0x1234 becomes 0x34 at eight.
        uint32_t expect;
    } cases[] = {{DataModel::kBitonal, 3, 1},
                 {DataModel::kGray, 0x1234, 0x34},
                 {DataModel::kPalette, 7, 7},
                 {DataModel::kRgba, RgbColor(9, 8, 7, 6).packed(), RgbColor(9, 8, 7, 6).packed()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(modelName(c.type));
        auto m = newModel(c.type);
        // Width 37 leaves padding at both small depths: 27 spare bits of 64 at one bit a pixel, 3
        // spare bytes of 40 at eight.
        Image img(Size(37, 3), *m, ImagePixel(m->bitsPerPixel(), c.fill));
        ASSERT_TRUE(img.isValid());
        bool zero = false;
        EXPECT_EQ(flatOf(img, &zero), Flat(37, 3, c.expect));
        EXPECT_TRUE(zero);
        // clear() paints with the clear colour, which is set apart from the fill given to the
        // constructor.
        img.setClearColor(ImagePixel(m->bitsPerPixel(), 0));
        img.clear();
        EXPECT_EQ(flatOf(img), Flat(37, 3, 0));
    }
}

// Every window of a random picture reads exactly that window, with zero padding.
TEST(ZtilImage, ReadWindowsMatchReference) {
    for (int type = 0; type <= 4; type++) {
        SCOPED_TRACE(modelName(type));
        auto m = newModel(type);
        Flat ref = randomFlat(67, 23, type, 100 + type);
        Image img = imageOf(ref, *m);
        std::mt19937 rng(type);
        for (int i = 0; i < 60; i++) {
            int w = 1 + rng() % ref.w, h = 1 + rng() % ref.h;
            // The offset is drawn from what the window size leaves over, so the window lies wholly
            // inside the picture.
            int x = rng() % (ref.w - w + 1), y = rng() % (ref.h - h + 1);
            if (i == 0) x = ref.w - (w = 1); // the last column alone
            std::unique_ptr<RowProviderInterface> rows(img.read(Size(w, h), Offset(x, y)));
            ASSERT_TRUE(rows->isValid());
            EXPECT_EQ(rows->numRowsRemaining(), h);
            EXPECT_EQ(rows->bytesPerRow(), m->bytesPerRow(w));
            bool zero = false;
            // flatOfRows fills its buffer with 0xA5 before each pull, so zero padding here means
            // that the provider wrote it.
            Flat got = flatOfRows(*rows, &zero);
            Flat want(w, h);
            for (int yy = 0; yy < h; yy++)
                for (int xx = 0; xx < w; xx++)
                    want.at(xx, yy) = ref.at(x + xx, y + yy);
            ASSERT_EQ(got, want) << "window " << w << "x" << h << " at " << x << "," << y;
            EXPECT_TRUE(zero);
            EXPECT_EQ(rows->numRowsRemaining(), 0);
            // The buffer has exactly the right size, so the throw can only come from the rows
            // having run out.
            DataBuffer buf(static_cast<size_t>(rows->bytesPerRow()));
            EXPECT_THROW(rows->getNextRow(buf), ZTILException);
        }
    }
}

TEST(ZtilImage, WindowsOutsideThePictureAreNotValid) {
    Image img(Size(10, 8), BitonalModel(), ImagePixel());
    // Cases that a check of the far edge alone would miss are included: Size(1, 1) at x = -1 ends
    // at 0, and width -2 at x = 4 ends at 2, both within 10. INT_MAX + 3 does not fit an int.
    struct Case {
        Size s;
        Offset o;
    } cases[] = {{Size(10, 8), Offset(1, 0)},     {Size(10, 8), Offset(0, 1)},
                 {Size(1, 1), Offset(-1, 0)},     {Size(1, 1), Offset(0, -1)},
                 {Size(0, 3), Offset(0, 0)},      {Size(-2, 3), Offset(4, 0)},
                 {Size(3, 3), Offset(INT_MAX, 0)}};
    for (const Case& c : cases) {
        std::unique_ptr<RowProviderInterface> rows(img.read(c.s, c.o));
        EXPECT_FALSE(rows->isValid());
        EXPECT_EQ(rows->numRowsRemaining(), 0);
        DataBuffer buf(64);
        EXPECT_THROW(rows->getNextRow(buf), ZTILException);
    }
    std::unique_ptr<RowProviderInterface> rows(img.read(Size(10, 8), Offset(0, 0)));
    // Ten one-bit pixels take a 4-byte row, so this buffer has 3 bytes. The refusal must come
    // before the row is counted as read.
    DataBuffer shortBuf(static_cast<size_t>(rows->bytesPerRow() - 1));
    EXPECT_THROW(rows->getNextRow(shortBuf), ZTILException);
    EXPECT_EQ(rows->numRowsRemaining(), 8); // nothing was consumed
}

// Paste at offsets inside, across and beyond every edge matches the reference.
TEST(ZtilImage, PasteMatchesReference) {
    for (int type : {DataModel::kBitonal, DataModel::kGray, DataModel::kRgba}) {
        SCOPED_TRACE(modelName(type));
        auto m = newModel(type);
        std::mt19937 rng(5 + type);
        for (int i = 0; i < 40; i++) {
            Flat base = randomFlat(45, 17, type, 1000 + i);
            Flat patch = randomFlat(1 + rng() % 50, 1 + rng() % 20, type, 2000 + i);
            // x runs from -25 to 44 and y from -10 to 19 over a 45 x 17 base, so a patch can be
            // cut at any edge or miss the picture altogether, as it does for y = 17.
            Offset at(static_cast<int>(rng() % 70) - 25, static_cast<int>(rng() % 30) - 10);
            Image img = imageOf(base, *m);
            auto* rows = new FlatRows(patch, *m);
            // The provider belongs to paste from here on, so rows must not be used afterwards.
            img.paste(rows, at);
            Flat want = base;
            for (int y = 0; y < patch.h; y++)
                for (int x = 0; x < patch.w; x++) {
                    int X = at.x + x, Y = at.y + y;
                    if (X >= 0 && X < base.w && Y >= 0 && Y < base.h)
                        want.at(X, Y) = patch.at(x, y);
                }
            bool zero = false;
            ASSERT_EQ(flatOf(img, &zero), want)
                << "patch " << patch.w << "x" << patch.h << " at " << at.x << "," << at.y;
            EXPECT_TRUE(zero);
        }
    }
}

// A filter that inverts its input's rows and records every pull.
class InvertFilter : public ImageFilter {
  public:
    // The input's size is read after connectInput, which works because the filter keeps the
    // provider alive. The log is only borrowed and has to outlive the filter.
    explicit InvertFilter(RowProviderInterface* in, std::vector<int>* log = nullptr) : mLog(log) {
        connectInput(in);
        initialize(in->size());
        mLeft = in->size().height;
    }
    void getNextRow(DataBuffer& row) override {
        input()->getNextRow(row);
        // Counts from the top: with 31 rows and mLeft still 31, the first entry is 0. This relies
        // on mLeft being lowered only at the end of the pull.
        if (mLog) mLog->push_back(size().height - mLeft);
        int bits = bitsOf(dataModel());
        int64_t used = static_cast<int64_t>(size().width) * bits;
        // Stops at the last used bit so that the padding stays zero. Bit 0 is the top bit of a
        // byte, so b = 10 flips 0x20 in byte 1.
        for (int64_t b = 0; b < used; b++)
            row.data()[b >> 3] ^= static_cast<uint8_t>(0x80 >> (b & 7));
        mLeft--;
    }
    int numRowsRemaining() const override { return mLeft; }

  private:
    std::vector<int>* mLog;
    int mLeft;
};

TEST(ZtilImage, PasteSeesEachFilterRowOnceInOrder) {
    Flat ref = randomFlat(50, 31, DataModel::kBitonal, 9);
    Image img = imageOf(ref, BitonalModel());
    std::vector<int> log;
    // The source reads the same image that the paste writes to. The log lives in the test, so it
    // can still be checked after paste has deleted the filter.
    img.paste(new InvertFilter(img.read(img.size(), Offset()), &log), Offset(0, 0));
    std::vector<int> order(31);
    for (int i = 0; i < 31; i++)
        order[i] = i;
    EXPECT_EQ(log, order);
    Flat want = ref;
    for (auto& v : want.px)
        v ^= 1;
    EXPECT_EQ(flatOf(img), want);
}

// A filter over the picture's own rows pasted back at any offset sees the old pixels only.
TEST(ZtilImage, FilterOverOwnRowsAtAnyOffset) {
    const Offset offsets[] = {Offset(0, 0),  Offset(3, 5),   Offset(-2, -4),
                              Offset(0, 30), Offset(-9, 12), Offset(41, 1)};
    for (int type : {DataModel::kBitonal, DataModel::kGray}) {
        auto m = newModel(type);
        for (const Offset& at : offsets) {
            SCOPED_TRACE(std::string(modelName(type)) + " at " + std::to_string(at.x) + "," +
                         std::to_string(at.y));
            Flat ref = randomFlat(44, 33, type, 77);
            Image img = imageOf(ref, *m);
            // the window starts above and left of where it lands for positive offsets
            Size win(30, 20);
            Offset from(4, 2);
            // The window covers rows 2 to 21. At offset (3, 5) its first row lands on row 5, which
            // is also the source of its fourth row, so a plain row-by-row copy in place would
            // invert some pixels twice.
            img.paste(new InvertFilter(img.read(win, from)), at);
            Flat want = ref;
            // Flipping all the bits of a pixel is an XOR with 1 at one bit and with 0xFF at eight.
            uint32_t mask = type == DataModel::kBitonal ? 1 : 0xFF;
            for (int y = 0; y < win.height; y++)
                for (int x = 0; x < win.width; x++) {
                    int X = at.x + x, Y = at.y + y;
                    if (X >= 0 && X < ref.w && Y >= 0 && Y < ref.h)
                        want.at(X, Y) = ref.at(from.x + x, from.y + y) ^ mask;
                }
            ASSERT_EQ(flatOf(img), want);
        }
    }
}

// A filter that tries to paste into or clear its own target while it is pasted.
class MeddlingFilter : public ImageFilter {
  public:
    // Without a call to initialize the filter keeps the size and model of its input.
    MeddlingFilter(Image& target, RowProviderInterface* in) : mTarget(target) { connectInput(in); }
    void getNextRow(DataBuffer& row) override {
        try {
            mTarget.paste(new FlatRows(Flat(3, 3, 1), BitonalModel()), Offset(0, 0));
        } catch (const ZTILException&) {
            refusedPaste++;
        }
        try {
            mTarget.clear();
        } catch (const ZTILException&) {
            refusedClear++;
        }
        // The row is still delivered after both refusals, so the outer paste should finish as if
        // nothing had happened.
        ImageFilter::getNextRow(row);
    }
    int refusedPaste = 0, refusedClear = 0;

  private:
    Image& mTarget;
};

TEST(ZtilImage, PasteRefusesReentry) {
    Flat ref = randomFlat(20, 6, DataModel::kBitonal, 3);
    Image img = imageOf(ref, BitonalModel());
    Flat patch = randomFlat(20, 6, DataModel::kBitonal, 4);
    auto* f = new MeddlingFilter(img, new FlatRows(patch, BitonalModel()));
    // Taken before f is handed over; the addresses are good only while the filter lives.
    int* paste = &f->refusedPaste;
    int* clear = &f->refusedClear;
    int seenPaste = 0, seenClear = 0;
    // the counters live in the filter, which paste deletes: read them from a wrapper
    struct Peek : ImageFilter {
        int *a, *b, *outA, *outB;
        Peek(RowProviderInterface* in, int* pa, int* pb, int* oa, int* ob)
            : a(pa), b(pb), outA(oa), outB(ob) {
            connectInput(in);
        }
        // A derived destructor body runs before the base class part is destroyed, so the input
        // filter and its counters still exist here.
        ~Peek() override {
            *outA = *a;
            *outB = *b;
        }
    };
    img.paste(new Peek(f, paste, clear, &seenPaste, &seenClear), Offset(0, 0));
    // One refusal for each of the six rows pulled.
    EXPECT_EQ(seenPaste, 6);
    EXPECT_EQ(seenClear, 6);
    EXPECT_EQ(flatOf(img), patch);
    img.clear(); // allowed again once the paste is over
}

// Rows that record their own deletion.
class CountedRows : public FlatRows {
  public:
    // The default failAt of -1 never matches, since pulled() starts at 0 and only grows.
    CountedRows(Flat f, const DataModel& m, int* deleted, int failAt = -1)
        : FlatRows(std::move(f), m), mDeleted(deleted), mFailAt(failAt) {}
    ~CountedRows() override { ++*mDeleted; }
    void getNextRow(DataBuffer& row) override {
        // Compared before the row is produced: with failAt 3, rows 0 to 2 are delivered and the
        // fourth pull throws.
        if (pulled() == mFailAt) throw ZTILException("CountedRows: failing on purpose");
        FlatRows::getNextRow(row);
    }

  private:
    int* mDeleted;
    int mFailAt;
};

TEST(ZtilImage, PasteErrorsDeleteTheRows) {
    Image img(Size(8, 8), GrayModel(), ImagePixel(DataModel::k8, 0));
    int deleted = 0;
    EXPECT_THROW(img.paste(nullptr, Offset()), ZTILException);
    EXPECT_THROW(img.paste(new CountedRows(Flat(8, 8), BitonalModel(), &deleted), Offset()),
                 ZTILException); // bits per pixel differ
    EXPECT_THROW(img.paste(new CountedRows(Flat(0, 8), GrayModel(), &deleted), Offset()),
                 ZTILException); // not valid
    EXPECT_THROW(img.paste(new CountedRows(Flat(8, 8, 9), GrayModel(), &deleted, 3), Offset()),
                 ZTILException); // fails while pulled
    // Three failed pastes had rows to delete; the null one had none.
    EXPECT_EQ(deleted, 3);
    // The image stays usable after a paste that broke off midway, and a full-size paste replaces
    // whatever that one left. Success deletes the rows as well, which brings the count to 4.
    img.paste(new CountedRows(Flat(8, 8, 5), GrayModel(), &deleted), Offset());
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(flatOf(img), Flat(8, 8, 5));
}

TEST(ZtilImage, ProviderOutlivesItsImage) {
    Flat ref = randomFlat(33, 9, DataModel::kPalette, 21);
    auto* img = new Image(imageOf(ref, *newModel(DataModel::kPalette)));
    std::unique_ptr<RowProviderInterface> rows(img->read(img->size(), Offset()));
    // The provider must not depend on the Image object, so the rows are read only after it is
    // gone.
    delete img;
    EXPECT_EQ(flatOfRows(*rows), ref);
}

TEST(ZtilImage, CopiesAreDeepAndModelsReplaceable) {
    // With 16 entries the random pixels stay below 16, so they remain valid indices for the grey
    // palette set later.
    Flat ref = randomFlat(12, 4, DataModel::kPalette, 8, 16);
    Image a = imageOf(ref, *newModel(DataModel::kPalette, 16));
    Image b = a;
    b.clear();
    EXPECT_EQ(flatOf(a), ref);
    EXPECT_EQ(flatOf(b), Flat(12, 4, 0));
    PaletteModel grey(16);
    for (int i = 0; i < 16; i++) {
        // A step of 17 spreads 16 entries over the full range: 3 gives 51 and 15 gives 255.
        RgbColor c(i * 17, i * 17, i * 17);
        grey.setEntries(i, 1, &c);
    }
    a.setDataModel(grey);
    EXPECT_EQ(static_cast<const PaletteModel&>(a.dataModel()).entry(3), RgbColor(51, 51, 51));
    EXPECT_EQ(flatOf(a), ref); // the pixels stay
    // A new model has to match the depth of the stored pixels; these have eight bits, the bitonal
    // model one.
    EXPECT_THROW(a.setDataModel(BitonalModel()), ZTILException);
    b = Image();
    EXPECT_FALSE(b.isValid());
}

TEST(ZtilFilter, BaseHandsInputOnAndKeepsItsOwnShape) {
    ImageFilter f;
    EXPECT_FALSE(f.isValid());
    EXPECT_EQ(f.size(), Size());
    DataBuffer buf(16);
    EXPECT_THROW(f.getNextRow(buf), ZTILException);
    // A filter that is its own input would pass a pull to itself without end.
    EXPECT_THROW(f.connectInput(&f), ZTILException);

    Flat ref = randomFlat(9, 4, DataModel::kGray, 2);
    f.connectInput(new FlatRows(ref, GrayModel()));
    EXPECT_TRUE(f.isValid());
    EXPECT_EQ(f.size(), Size(9, 4));
    EXPECT_EQ(f.dataModel().dataModelType(), DataModel::kGray);
    EXPECT_EQ(f.numRowsRemaining(), 4);
    EXPECT_EQ(f.convertColor(RgbColor(1, 2, 3, 4)), RgbColor(1, 2, 3, 4));
    EXPECT_FALSE(f.hasSpanInfo());
    int start = -1, length = -1;
    EXPECT_FALSE(f.getNextSpan(start, length));
    EXPECT_EQ(f.numSpans(), 0);
    // Draining comes last because it uses up the rows that the checks above count.
    EXPECT_EQ(flatOfRows(f), ref);

    struct Shaped : ImageFilter {
        Shaped(RowProviderInterface* in, const DataModel& m) {
            connectInput(in);
            // Declares a shape unlike the input's, 9 x 2 with a palette instead of 9 x 4 grey. The
            // model passed in is a temporary that is gone before the checks below, so the filter
            // has to hold its own copy.
            initialize(Size(9, 2), m);
        }
    } shaped(new FlatRows(ref, GrayModel()), PaletteModel(4));
    EXPECT_EQ(shaped.size(), Size(9, 2));
    EXPECT_EQ(shaped.dataModel().dataModelType(), DataModel::kPalette);
    EXPECT_EQ(static_cast<const PaletteModel&>(shaped.dataModel()).numEntries(), 4);
}

} // namespace
