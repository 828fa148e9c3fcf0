// ztil_image.cpp - images of the imaging library: data models, pixels, row providers over a
// picture, the filter base, and paste.
//
// A picture is one zeroed block of padded rows (ImageStore) shared by the image and by every
// provider that reads it, so a provider outlives the image safely. The store also lists its
// live readers: paste holds back a row that a reader has still to read and writes it once
// the reader has passed it, which makes pasting a filter over a picture's own rows back into
// that picture exact at any offset, without copying the picture.
#include "ztil_internal.h"
#include "zwsys_internal.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace Ztil {

// ---------------------------------------------------------------------------------------
// Exception, text and bits

ZTILException::ZTILException(const std::string& message)
    : mNarrow(message), mWide(ztilWiden(message)) {}

// Always throws; callers rely on this and carry on below the call as if the tested condition held.
void ztilFail(const std::string& where, const std::string& what) {
    throw ZTILException(where + ": " + what);
}

// Decodes UTF-8 into one wchar_t per code point, which needs a 32-bit wchar_t for code points
// above 0xFFFF. Bad input does not fail: each byte that cannot be decoded becomes U+FFFD.
std::wstring ztilWiden(const std::string& text) {
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        // The lead byte gives the number of bytes that follow, or -1 when it cannot start a
        // character. For 0xC3 0xA9, extra is 1, the mask 0x1F leaves 3, and (3 << 6) | 0x29 is
        // 0xE9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t cp = c & (0x7Fu >> (extra > 0 ? extra + 1 : 0));
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = extra >= 0 && i + extra < n;
        for (int k = 1; ok && k <= extra; k++) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += L'\uFFFD';
            // Only one byte is skipped, so a good character right after a broken one survives:
            // 0xC3 0x41 gives U+FFFD and then "A".
            i++;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

// Unlike ztilWiden this throws on bad text, since a name with replaced characters would mean a
// different file. Null and empty paths throw too, so callers may take the result to be non-empty.
std::string ztilNativePath(const wchar_t* path) {
    if (!path || !*path) ztilFail("file", "no file name given");
    std::string out;
    for (const wchar_t* p = path; *p; p++) {
        uint32_t c = static_cast<uint32_t>(*p);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            ztilFail("file", "the file name is not valid text");
        zwsysAppendUtf8(out, c);
    }
    return out;
}

// Up to 8 bits from bit p of src, right-aligned; the next byte is read only when needed.
static unsigned ztilFetchBits(const uint8_t* src, int64_t p, int n) {
    int64_t b = p >> 3;
    int o = static_cast<int>(p & 7);
    // Pixel 0 is the top bit of a byte, so the first byte goes into the high half of a 16-bit
    // window. With p = 6 and n = 4, the low two bits of byte 0 and the top two of byte 1 are
    // returned.
    unsigned w = static_cast<unsigned>(src[b]) << 8;
    // Reading the second byte without this test could run past the end of the last row.
    if (o + n > 8) w |= src[b + 1];
    return (w >> (16 - o - n)) & ((1u << n) - 1);
}

// Bits of dst outside the range keep their values, which lets a paste change part of a byte. The
// two ranges must not overlap, because whole bytes go through memcpy.
void ztilCopyBits(const uint8_t* src, int64_t sx, uint8_t* dst, int64_t dx, int64_t count) {
    if (count <= 0) return;
    // When both positions are on a byte boundary the whole bytes are copied at once, and the loop
    // below handles at most 7 bits that remain.
    if (((sx | dx) & 7) == 0) {
        int64_t whole = count >> 3;
        memcpy(dst + (dx >> 3), src + (sx >> 3), static_cast<size_t>(whole));
        sx += whole * 8;
        dx += whole * 8;
        count -= whole * 8;
        if (count == 0) return;
    }
    // Each pass fills one destination byte or part of one. With dx = 5 and count = 6, the first
    // pass writes 3 bits under mask 0x07 and the second writes 3 bits under mask 0xE0.
    for (int64_t pos = dx, end = dx + count; pos < end;) {
        int bit = static_cast<int>(pos & 7);
        int n = static_cast<int>(std::min<int64_t>(8 - bit, end - pos));
        unsigned bits = ztilFetchBits(src, sx + (pos - dx), n);
        unsigned mask = (0xFFu >> bit) & (0xFFu << (8 - bit - n));
        uint8_t& d = dst[pos >> 3];
        d = static_cast<uint8_t>((d & ~mask) | ((bits << (8 - bit - n)) & mask));
        pos += n;
    }
}

// Zeroes everything after the last pixel up to the stride. For 10 pixels of 1 bit, used is 2 and
// 0xFF00 >> 2 ends in 0xC0, which keeps the top two bits of the second byte. Wider pixels end on a
// byte boundary and need no mask.
void ztilClearPadding(uint8_t* row, int width, int bits, size_t stride) {
    uint64_t used = (static_cast<uint64_t>(width) * bits + 7) / 8;
    if (bits == 1 && (width & 7)) row[used - 1] &= static_cast<uint8_t>(0xFF00 >> (width & 7));
    if (used < stride) memset(row + used, 0, stride - used);
}

// ---------------------------------------------------------------------------------------
// Colours, models, pixels

uint32_t RgbColor::packed() const {
    // The value is the colour's four bytes as they lie in memory, so its number depends on the
    // machine's byte order. fromPacked is the exact inverse.
    return std::bit_cast<uint32_t>(*this);
}

RgbColor RgbColor::fromPacked(uint32_t value) {
    return std::bit_cast<RgbColor>(value);
}

DataModel::~DataModel() = default;

int DataModel::bitsPerPixel(BitsPerPixel code) {
    switch (code) {
    case k1:
        return 1;
    case k8:
        return 8;
    case k32:
        return 32;
    }
    // An unknown code counts as 0 bits, which gives a row length of 0, and ztilNewStore refuses
    // that.
    return 0;
}

// Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit take 8 bytes, and 10 pixels of 8
// bits take 12. The sum is done in 64 bits, and -1 is returned for a negative width or a length
// that does not fit in an int.
int DataModel::bytesPerRow(int width) const {
    if (width < 0) return -1;
    int64_t bits = static_cast<int64_t>(width) * bitsPerPixel(bitsPerPixel());
    int64_t bytes = (bits + 31) / 32 * 4;
    return bytes > INT32_MAX ? -1 : static_cast<int>(bytes);
}

PaletteModel::PaletteModel(int entries)
    : mEntries(static_cast<size_t>(std::clamp(entries, 0, 256)), RgbColor(0, 0, 0)) {}

// The limit is written as a subtraction because start + count could overflow. A count of 0 is
// allowed even with a null pointer, and a refused call copies nothing.
bool PaletteModel::getEntries(int start, int count, RgbColor* out) const {
    if (start < 0 || count < 0 || start > numEntries() - count || (!out && count)) return false;
    std::copy_n(mEntries.begin() + start, count, out);
    return true;
}

bool PaletteModel::setEntries(int start, int count, const RgbColor* in) {
    if (start < 0 || count < 0 || start > numEntries() - count || (!in && count)) return false;
    std::copy_n(in, count, mEntries.begin() + start);
    return true;
}

// An index outside the palette reads as black, so a pixel value beyond a short palette still has a
// colour.
RgbColor PaletteModel::entry(int index) const {
    return index >= 0 && index < numEntries() ? mEntries[index] : RgbColor(0, 0, 0);
}

// ---------------------------------------------------------------------------------------
// The picture store and the providers that read it

class StoreReader;

// Owns a block from calloc, hence free in the destructor and no copying. The readers are plain
// pointers: each StoreReader enters itself when valid and leaves in its destructor, while its
// shared_ptr keeps the store alive. The row function does not check y.
struct ImageStore {
    uint8_t* bits = nullptr;
    size_t stride = 0;
    int width = 0, rows = 0, bpp = 1;
    std::vector<StoreReader*> readers;
    // Set by PasteMark while a paste runs; clear and a second paste into the same store are
    // refused meanwhile.
    bool pasting = false;
    ImageStore() = default;
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;
    ~ImageStore() { free(bits); }
    uint8_t* row(int y) { return bits + static_cast<size_t>(y) * stride; }
};

// A zeroed store of the size and model, or null when it is too large or memory is short.
static std::shared_ptr<ImageStore> ztilNewStore(const Size& size, const DataModel& model) {
    if (size.width < 1 || size.height < 1) return nullptr;
    int stride = model.bytesPerRow(size.width);
    // A stride of 0 comes from an unknown pixel depth and -1 from a row that is too long.
    if (stride <= 0) return nullptr;
    // The product is formed in 64 bits, so a huge size cannot wrap round and slip under the limit.
    if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(size.height) > kZtilMaxImageBytes)
        return nullptr;
    auto store = std::make_shared<ImageStore>();
    store->bits = static_cast<uint8_t*>(calloc(static_cast<size_t>(size.height), stride));
    if (!store->bits) return nullptr;
    store->stride = static_cast<size_t>(stride);
    store->width = size.width;
    store->rows = size.height;
    store->bpp = DataModel::bitsPerPixel(model.bitsPerPixel());
    return store;
}

RowProviderInterface::~RowProviderInterface() = default;

bool RowProviderInterface::getNextSpan(int& start, int& length) {
    start = length = 0;
    return false;
}

int RowProviderInterface::bytesPerRow() const {
    return dataModel().bytesPerRow(size().width);
}

// Rows of a window of a store, top to bottom.
class StoreReader final : public RowProviderInterface {
  public:
    StoreReader(std::shared_ptr<ImageStore> store, const DataModel& model, const Size& size,
                const Offset& offset)
        : mStore(std::move(store)), mModel(model.clone()), mSize(size), mOffset(offset) {
        // The window must lie wholly inside the picture; the subtraction avoids an overflow of
        // offset plus size. A null store, as read on an invalid image passes, makes the reader
        // invalid instead of failing.
        mValid = mStore && size.width > 0 && size.height > 0 && offset.x >= 0 && offset.y >= 0 &&
                 offset.x <= mStore->width - size.width && offset.y <= mStore->rows - size.height;
        if (mValid) mStore->readers.push_back(this);
    }
    ~StoreReader() override {
        if (mValid) std::erase(mStore->readers, this);
    }
    void getNextRow(DataBuffer& row) override {
        if (!mValid) ztilFail("row provider", "the provider is not valid");
        if (mNext >= mSize.height) ztilFail("row provider", "no row is left to read");
        size_t bpr = static_cast<size_t>(bytesPerRow());
        if (row.size() < bpr) ztilFail("row provider", "the row buffer is too short");
        const uint8_t* src = mStore->row(mOffset.y + mNext);
        uint8_t* dst = row.data();
        int bpp = mStore->bpp;
        if (bpp == 1) {
            // ztilCopyBits leaves bits outside its range alone, so the row is zeroed first to give
            // clean padding.
            memset(dst, 0, bpr);
            ztilCopyBits(src, mOffset.x, dst, 0, mSize.width);
        } else {
            size_t bytes = static_cast<size_t>(mSize.width) * (bpp / 8);
            memcpy(dst, src + static_cast<size_t>(mOffset.x) * (bpp / 8), bytes);
            memset(dst + bytes, 0, bpr - bytes);
        }
        // From here on needs is false for this row, which is what allows a running paste to
        // overwrite it.
        mNext++;
    }
    int numRowsRemaining() const override { return mValid ? mSize.height - mNext : 0; }
    const Size& size() const override { return mSize; }
    const DataModel& dataModel() const override { return *mModel; }
    bool isValid() const override { return mValid; }

    // True when the reader has still to read picture row y somewhere in columns [x0, x1).
    bool needs(int64_t y, int64_t x0, int64_t x1) const {
        // With offset.y 10, height 20 and three rows already read, picture rows 13 to 29 are still
        // needed. The column test is true when the two half-open ranges share at least one column.
        return y >= mOffset.y + mNext && y < mOffset.y + mSize.height &&
               x0 < mOffset.x + mSize.width && x1 > mOffset.x;
    }

  private:
    std::shared_ptr<ImageStore> mStore;
    std::unique_ptr<DataModel> mModel;
    Size mSize;
    Offset mOffset;
    int mNext = 0;
    bool mValid = false;
};

// ---------------------------------------------------------------------------------------
// Filter base

ImageFilter::ImageFilter() = default;

// A filter owns its input, so deleting the last filter of a chain deletes the whole chain.
ImageFilter::~ImageFilter() {
    delete mInput;
}

// Takes ownership of the new input and deletes the old one, unless both are the same object. Null
// disconnects the filter.
void ImageFilter::connectInput(RowProviderInterface* input) {
    if (input == this) ztilFail("image filter", "a filter cannot be its own input");
    if (input != mInput) delete mInput;
    mInput = input;
}

void ImageFilter::getNextRow(DataBuffer& row) {
    if (!mInput) ztilFail("image filter", "no input is connected");
    mInput->getNextRow(row);
}

int ImageFilter::numRowsRemaining() const {
    return mInput ? mInput->numRowsRemaining() : 0;
}

// A size set by initialize comes first, then the input's. The fallback is static because a
// reference is returned.
const Size& ImageFilter::size() const {
    static const Size kEmpty;
    return mHasSize ? mSize : mInput ? mInput->size() : kEmpty;
}

const DataModel& ImageFilter::dataModel() const {
    static const BitonalModel kNone;
    return mModel ? *mModel : mInput ? mInput->dataModel() : kNone;
}

bool ImageFilter::isValid() const {
    return mInput && mInput->isValid() && size().width > 0 && size().height > 0;
}

void ImageFilter::initialize(const Size& size) {
    mSize = size;
    mHasSize = true;
}

// The model is cloned, so the caller's may go away. The form with only a size leaves an earlier
// model in place.
void ImageFilter::initialize(const Size& size, const DataModel& model) {
    initialize(size);
    mModel.reset(model.clone());
}

// ---------------------------------------------------------------------------------------
// Image

// The value every pixel of a row takes for a fill pixel, masked to the model's bits.
static void ztilFillRow(uint8_t* row, int width, int bpp, uint32_t value, size_t stride) {
    if (bpp == 32) {
        for (int x = 0; x < width; x++)
            memcpy(row + static_cast<size_t>(x) * 4, &value, 4);
    } else {
        uint8_t byte = bpp == 1 ? ((value & 1) ? 0xFF : 0) : static_cast<uint8_t>(value);
        // This fills the padding as well, which the call below sets back to zero.
        memset(row, byte, stride);
    }
    ztilClearPadding(row, width, bpp, stride);
}

// Only the first row is built pixel by pixel; the others are copies of it. Zero needs no pattern
// and clears the block in one go.
static void ztilFillStore(ImageStore& s, uint32_t value) {
    uint32_t v = s.bpp == 1 ? (value & 1) : s.bpp == 8 ? (value & 0xFF) : value;
    if (v == 0) {
        memset(s.bits, 0, s.stride * static_cast<size_t>(s.rows));
        return;
    }
    ztilFillRow(s.row(0), s.width, s.bpp, v, s.stride);
    for (int y = 1; y < s.rows; y++)
        memcpy(s.row(y), s.row(0), s.stride);
}

Image::Image() : mModel(new BitonalModel) {}

Image::Image(const Size& size, const DataModel& model, const ImagePixel& fill, int /*tileSize*/)
    : mSize(size), mModel(model.clone()), mClear(fill) {
    // Running out of memory or passing the size limit does not throw here; it leaves an image
    // whose isValid is false. The constructor from a file throws instead.
    mStore = ztilNewStore(size, model);
    // A new store is zeroed already, so a fill of 0 needs no work.
    if (mStore && fill.value() != 0) ztilFillStore(*mStore, fill.value());
}

Image::Image(const FileReadDescriptor& file)
    : mSize(file.size()), mModel(file.dataModel().clone()) {
    const DataModel& m = *mModel;
    // Sets the value clear will use later: white for gray and RGB pictures, 0 for the other kinds.
    switch (m.dataModelType()) {
    case DataModel::kGray:
        mClear = ImagePixel(DataModel::k8, 255);
        break;
    case DataModel::kRgb:
    case DataModel::kRgba:
        mClear = ImagePixel(RgbColor(255, 255, 255));
        break;
    default:
        mClear = ImagePixel(m.bitsPerPixel(), 0);
    }
    mStore = ztilNewStore(mSize, m);
    if (!mStore)
        ztilFail(file.getFormatCodec()->identity(),
                 file.mNativePath + ": the picture is too large to hold");
    file.getFormatCodec()->readPixels(file.mNativePath, file.mFrame, mStore->bits, mStore->stride);
    // Padding is zeroed here, so it does not matter what a codec left in the bits after the last
    // pixel.
    for (int y = 0; y < mStore->rows; y++)
        ztilClearPadding(mStore->row(y), mStore->width, mStore->bpp, mStore->stride);
    mFile = std::make_shared<const FileReadDescriptor>(file);
}

Image::Image(const Image& other) : mModel(new BitonalModel) {
    *this = other;
}

// The pixels are copied, while the file descriptor is const and can be shared. If no store can be
// had, the copy becomes invalid without an exception. Readers of the replaced store keep it alive
// on their own.
Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    std::shared_ptr<ImageStore> store;
    if (other.mStore) {
        store = ztilNewStore(other.mSize, *other.mModel);
        // The block can be copied whole because setDataModel keeps the bits per pixel, so both
        // stores have the same stride.
        if (store)
            memcpy(store->bits, other.mStore->bits, other.mStore->stride * other.mSize.height);
    }
    mSize = other.mSize;
    mModel.reset(other.mModel->clone());
    mClear = other.mClear;
    mStore = std::move(store);
    mFile = other.mFile;
    return *this;
}

Image::~Image() = default;

bool Image::isValid() const {
    return mStore != nullptr;
}

const DataModel& Image::dataModel() const {
    return *mModel;
}

// The pixels are not converted, only read differently from now on, for example as palette indexes
// instead of gray levels. Readers made earlier keep their own clone of the old model.
void Image::setDataModel(const DataModel& model) {
    if (model.bitsPerPixel() != mModel->bitsPerPixel())
        ztilFail("image", "a data model of other bits per pixel cannot replace the picture's");
    mModel.reset(model.clone());
}

// An invalid image is left as it is. Rows are not held back for readers as in paste, so a live
// reader gets the cleared pixels from its next row on.
void Image::clear() {
    if (!mStore) return;
    if (mStore->pasting) ztilFail("image", "cannot clear a picture while pasting into it");
    ztilFillStore(*mStore, mClear.value());
}

namespace {
long g_pasteCount = 0;
int g_failReads = 0;
int g_readsBeforeFailing = 0;
} // namespace

long zwPasteCount() {
    return g_pasteCount;
}

// The counters hold for all images together. After zwFailImageReads(2, 3) three reads succeed, the
// next two return null, and later ones succeed again. An n of 0 or less cancels both counters.
void zwFailImageReads(int n, int after) {
    g_failReads = n > 0 ? n : 0;
    g_readsBeforeFailing = after > 0 && g_failReads ? after : 0;
}

// The caller owns the reader. Null comes only from a forced failure; a window outside the picture
// gives a reader whose isValid is false.
RowProviderInterface* Image::read(const Size& size, const Offset& offset) const {
    if (g_readsBeforeFailing > 0) {
        g_readsBeforeFailing--;
    } else if (g_failReads > 0) {
        g_failReads--;
        return nullptr;
    }
    return new StoreReader(mStore, *mModel, size, offset);
}

// Keeps the store marked as pasted into for the life of a paste, also when it throws.
struct PasteMark {
    ImageStore& store;
    explicit PasteMark(ImageStore& s) : store(s) { store.pasting = true; }
    ~PasteMark() { store.pasting = false; }
};

// Writes columns [x0, x1) of a pasted row whose pixel 0 lands on column left.
static void ztilPutRow(ImageStore& s, int y, const uint8_t* src, int64_t left, int64_t x0,
                       int64_t x1) {
    // Subtracting left turns a picture column into a column of the source row: with left = -3,
    // picture column 0 takes source pixel 3.
    uint8_t* dst = s.row(y);
    if (s.bpp == 1) {
        ztilCopyBits(src, x0 - left, dst, x0, x1 - x0);
    } else {
        size_t px = static_cast<size_t>(s.bpp / 8);
        memcpy(dst + x0 * px, src + (x0 - left) * px, static_cast<size_t>(x1 - x0) * px);
    }
}

void Image::paste(RowProviderInterface* rows, const Offset& offset) {
    // Counts every call, including those refused below.
    g_pasteCount++;
    // Ownership is taken before any test, so the provider is deleted on every way out, exceptions
    // included.
    std::unique_ptr<RowProviderInterface> own(rows);
    if (!rows) ztilFail("paste", "no rows to paste");
    if (!mStore) ztilFail("paste", "the picture is not valid");
    if (!rows->isValid()) ztilFail("paste", "the rows are not valid");
    if (rows->dataModel().bitsPerPixel() != mModel->bitsPerPixel())
        ztilFail("paste", "the rows and the picture differ in bits per pixel");
    // Only locals from here on: a filter may drop or reassign this image while it runs.
    std::shared_ptr<ImageStore> store = mStore;
    ImageStore& s = *store;
    if (s.pasting) ztilFail("paste", "a paste into this picture is already running");
    // Declared after the shared pointer and so destroyed before it, which means the store still
    // exists when the mark is taken off.
    PasteMark mark(s);
    Size n = rows->size();
    int need = rows->dataModel().bytesPerRow(n.width);
    if (n.width < 1 || n.height < 1 || need < 0) ztilFail("paste", "the rows have no pixels");
    DataBuffer buf(static_cast<size_t>(std::max(need, rows->bytesPerRow())));
    int64_t left = offset.x;
    // Clips the columns to the picture in 64 bits, so offset plus width cannot overflow. A picture
    // 100 wide with left = -20 and rows 50 wide gives columns 0 to 29.
    int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(s.width, left + n.width);
    // Asks all live readers of the store, including those that feed the rows being pasted.
    auto blocked = [&](int64_t y) {
        for (const StoreReader* r : s.readers)
            if (r->needs(y, x0, x1)) return true;
        return false;
    };
    std::deque<std::pair<int, std::vector<uint8_t>>> held; // rows a reader has still to read
    for (int k = 0; k < n.height; k++) {
        // Rows are fetched even when they land outside the picture, because a provider can only be
        // read in order.
        rows->getNextRow(buf);
        // Fetching a row may have moved a reader on, so held rows are tried again now. When a
        // picture is pasted onto itself one row lower, row 0 waits until the reader has taken row
        // 1 and is then written there, so a single row is held at a time.
        while (!held.empty() && !blocked(held.front().first)) {
            ztilPutRow(s, held.front().first, held.front().second.data(), left, x0, x1);
            held.pop_front();
        }
        int64_t y = static_cast<int64_t>(offset.y) + k;
        if (y < 0 || y >= s.rows || x0 >= x1) continue;
        // Once one row waits, the following ones queue behind it, which keeps writes in row order.
        // The row is copied because buf is used again for the next one.
        if (!held.empty() || blocked(y))
            held.emplace_back(static_cast<int>(y),
                              std::vector<uint8_t>(buf.data(), buf.data() + need));
        else
            ztilPutRow(s, static_cast<int>(y), buf.data(), left, x0, x1);
    }
    // All the source rows have been fetched, so what is left is written even if an unrelated
    // reader has not reached it; that reader will then see the pasted pixels.
    for (auto& h : held)
        ztilPutRow(s, h.first, h.second.data(), left, x0, x1);
}

} // namespace Ztil
