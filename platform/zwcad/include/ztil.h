// ztil.h - the CAD host's imaging library as the stand-in host provides it: images and their
// data models, row providers and filters, the format codec library with its read and write
// descriptors, and the library's exception.
//
// Written for zelrast from what the plug-in expects of its host. libtiff does the file work
// behind the TIFF and CALS codecs, libpng behind PNG and libjpeg behind JFIF; nothing of them
// shows here.
//
// Rows. Every image, provider and filter hands out whole rows, top row first, in the buffer
// layout of its data model:
//   bitonal   1 bit a pixel, pixel x in byte x / 8 under the mask 0x80 >> (x % 8); a set bit is
//             ink (black) whatever the file's photometric convention;
//   grey      1 byte a pixel, 0 black, 255 white;
//   palette   1 byte a pixel, an index into the model's palette;
//   RGB, RGBA 4 bytes a pixel, an RgbColor (red, green, blue, alpha; RGB has alpha 255).
// A row is padded to a whole number of 32-bit words, and the padding is always zero bits, so
// a bitonal row goes to the plug-in's engine unchanged.
//
// Ownership. A provider handed over by pointer (Image::paste, ImageFilter::connectInput)
// belongs to the receiver from then on, which deletes it when done, also when it throws; a
// provider handed over by reference is only borrowed. Image::read and the descriptors' property
// getters return objects the caller deletes.
//
// Errors. Operations on files and on rows throw ZTILException, whose message names the format
// or the operation; constructors of images and providers never throw for a bad size but give
// an object whose isValid() is false.
//
// What the calling code leaves to this library, and the choices made here:
// - Codec indices (ZtilFormatCodecLibrary::AvailableFormats): 0 JFIF, 1 PNG, 2 TIFF, 3 BMP,
//   4 CALS type I and 10 PCX are the callers'; this library puts TGA at 5, FLIC at 6 and the
//   system's own raster formats ("ZEL") at 8; 7, 9, 11 and 12 are reserved slots. Each codec's
//   identity is the host image type name ("JFIF", "PNG", "TIFF", "BMP", "CALS1", "TGA", "FLIC",
//   "PCX", "ZEL") or "RESERVED<n>". JFIF, PNG, TIFF, BMP, CALS and PCX read and write; TGA only
//   reads (its "can write" flag is clear). FLIC files are recognised and refused; files in the
//   system's own formats are not recognised at all; the reserved slots neither read nor write.
// - What each writer takes: JFIF grey and RGB; PNG every model; BMP all but RGBA; PCX bitonal,
//   grey and palette; TIFF every model; CALS bitonal. isCompatibleFormatCodec refuses the rest.
// - PNG compression choices (PngCompression): 0 stored, 1 deflate at its default level (the
//   writer's default), 2 deflate at its best. JFIF's quality is the writer's integer property
//   with the compression id, 1 to 100 (default 75).
// - TIFF compression choices (TiffCompression): 0 none, 1 PackBits, 2 CCITT modified Huffman,
//   3 CCITT group 3 one-dimensional, 4 CCITT group 4, 5 LZW, 6 Deflate, 7 JPEG, 8 CCITT group 3
//   two-dimensional. A read reports the same number for the file's compression, -1 for one that
//   is not among them. The CCITT choices take bitonal pictures only; JPEG takes grey and RGB.
// - Data organisation (FormatCodecDataOrganization), the TIFF layout: 0 strips of several rows,
//   1 tiles of 256 x 256, 2 the whole picture in one strip (the default). A read reports the
//   layout of the file; a picture too small for two strips is one strip whatever was asked.
// - Property ids (FormatCodecPropertyInterface::PropertyId): 0 density, 2 compression, 4 data
//   organisation. Density units: 0 none, 1 per centimetre, 2 per inch. The TIFF and CALS
//   writers require their density, and TIFF its compression, to be set (setProperty) before
//   writeImageFrame; a CALS file without a density in inches or centimetres says 200 dpi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Ztil {

// The library's exception; the message names the format or the operation that failed.
class ZTILException : public std::exception {
  public:
    explicit ZTILException(const std::string& message);
    // The message as the host prints it (wide, "%s" in the host's formats).
    const wchar_t* getMessage() const noexcept { return mWide.c_str(); }
    const char* what() const noexcept override { return mNarrow.c_str(); }

  private:
    std::string mNarrow;
    std::wstring mWide;
};

struct Size {
    int width = 0;
    int height = 0;
    Size() = default;
    Size(int w, int h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

// A pixel position: x the column, y the row from the top.
struct Offset {
    int x = 0;
    int y = 0;
    Offset() = default;
    Offset(int px, int py) : x(px), y(py) {}
};

// A colour as four bytes in this order; packed() is those bytes read as one 32-bit value in
// the machine's order, as rows of 4-byte pixels hold them.
struct RgbColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    RgbColor() = default;
    constexpr RgbColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    uint32_t packed() const;
    static RgbColor fromPacked(uint32_t value);
    bool operator==(const RgbColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};
static_assert(sizeof(RgbColor) == 4, "rows of 4-byte pixels are arrays of RgbColor");

class DataModel {
  public:
    // The type numbers callers read.
    enum DataModelType { kBitonal = 0, kGray = 1, kPalette = 2, kRgb = 3, kRgba = 4 };
    // Bits-per-pixel codes; bitsPerPixel(code) gives the number of bits.
    enum BitsPerPixel { k1 = 0, k8 = 1, k32 = 2 };

    virtual ~DataModel();
    virtual DataModelType dataModelType() const = 0;
    virtual BitsPerPixel bitsPerPixel() const = 0;
    static int bitsPerPixel(BitsPerPixel code);
    virtual DataModel* clone() const = 0;
    // The padded length of a row of this many pixels; -1 when it does not fit an int.
    int bytesPerRow(int width) const;
};

class BitonalModel final : public DataModel {
  public:
    DataModelType dataModelType() const override { return kBitonal; }
    BitsPerPixel bitsPerPixel() const override { return k1; }
    DataModel* clone() const override { return new BitonalModel(*this); }
};

class GrayModel final : public DataModel {
  public:
    DataModelType dataModelType() const override { return kGray; }
    BitsPerPixel bitsPerPixel() const override { return k8; }
    DataModel* clone() const override { return new GrayModel(*this); }
};

// Up to 256 entries, each an RgbColor; new entries are opaque black.
class PaletteModel final : public DataModel {
  public:
    explicit PaletteModel(int entries = 256);
    DataModelType dataModelType() const override { return kPalette; }
    BitsPerPixel bitsPerPixel() const override { return k8; }
    DataModel* clone() const override { return new PaletteModel(*this); }
    int numEntries() const { return static_cast<int>(mEntries.size()); }
    // Out-of-range requests copy nothing and answer false.
    bool getEntries(int start, int count, RgbColor* out) const;
    bool setEntries(int start, int count, const RgbColor* in);
    RgbColor entry(int index) const;

  private:
    std::vector<RgbColor> mEntries;
};

class RgbModel final : public DataModel {
  public:
    DataModelType dataModelType() const override { return kRgb; }
    BitsPerPixel bitsPerPixel() const override { return k32; }
    DataModel* clone() const override { return new RgbModel(*this); }
};

class RgbaModel final : public DataModel {
  public:
    DataModelType dataModelType() const override { return kRgba; }
    BitsPerPixel bitsPerPixel() const override { return k32; }
    DataModel* clone() const override { return new RgbaModel(*this); }
};

// One pixel value of a pixel type (a bits-per-pixel code): 0 or 1, a byte, or a packed
// RgbColor.
class ImagePixel {
  public:
    explicit ImagePixel(DataModel::BitsPerPixel type = DataModel::k1, uint32_t value = 0)
        : mType(type), mValue(value) {}
    explicit ImagePixel(const RgbColor& colour) : mType(DataModel::k32), mValue(colour.packed()) {}
    DataModel::BitsPerPixel type() const { return mType; }
    uint32_t value() const { return mValue; }
    void setValue(uint32_t value) { mValue = value; }

  private:
    DataModel::BitsPerPixel mType;
    uint32_t mValue;
};

// A byte buffer for one row; new bytes are zero.
class DataBuffer {
  public:
    DataBuffer() = default;
    explicit DataBuffer(size_t bytes) : mBytes(bytes, 0) {}
    size_t size() const { return mBytes.size(); }
    uint8_t* data() { return mBytes.data(); }
    const uint8_t* data() const { return mBytes.data(); }
    void resize(size_t bytes) { mBytes.resize(bytes, 0); }

  private:
    std::vector<uint8_t> mBytes;
};

// A source of rows, pulled top to bottom. The slot order of the virtual operations is the
// one the plug-in's filters are written against.
class RowProviderInterface {
  public:
    virtual ~RowProviderInterface();
    // Fills the buffer (at least bytesPerRow() bytes) with the next row; throws when no row
    // is left, the buffer is short or the provider is not valid.
    virtual void getNextRow(DataBuffer& row) = 0;
    virtual int numRowsRemaining() const = 0;
    virtual const Size& size() const = 0;
    virtual const DataModel& dataModel() const = 0;
    // Spans mark the parts of a row that hold data. Rows here are always whole, so the
    // providers of this library have none; a subclass may.
    virtual bool hasSpanInfo() const { return false; }
    virtual bool getNextSpan(int& start, int& length);
    virtual void restartSpans() {}
    virtual int numSpans() const { return 0; }
    virtual int bytesPerRow() const;
    virtual bool isValid() const = 0;
};

// A provider that sits between another provider (its input) and a paste or a write. The base
// hands the input's rows on unchanged; subclasses override getNextRow and numRowsRemaining
// and may give the filter its own size and data model with initialize().
class ImageFilter : public RowProviderInterface {
  public:
    ImageFilter();
    ~ImageFilter() override;
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    // The filter owns its input from now on; a second call deletes the first input.
    void connectInput(RowProviderInterface* input);
    RowProviderInterface* input() const { return mInput; }

    void getNextRow(DataBuffer& row) override;
    int numRowsRemaining() const override;
    // The initialised size and model, else the input's (an empty size without input).
    const Size& size() const override;
    const DataModel& dataModel() const override;
    // Valid with a valid input and a size of at least one pixel.
    bool isValid() const override;
    // The colour the filter's rows carry for a colour of its input; the base keeps it.
    virtual RgbColor convertColor(const RgbColor& colour) const { return colour; }

  protected:
    void initialize(const Size& size);
    void initialize(const Size& size, const DataModel& model);

  private:
    RowProviderInterface* mInput = nullptr;
    Size mSize;
    bool mHasSize = false;
    std::unique_ptr<DataModel> mModel;
};

class FileReadDescriptor;
struct ImageStore;

// A picture in memory. Copies are deep; a provider made by read() keeps the pixels it reads
// alive even when the image goes first.
class Image {
  public:
    Image();
    // A picture of the size, every pixel the fill value (masked to the model's bits), which
    // is also its clear colour. The tile size is accepted and ignored. A size below one
    // pixel, a picture larger than 4 GiB or memory that cannot be had gives an image that is
    // not valid.
    Image(const Size& size, const DataModel& model, const ImagePixel& fill, int tileSize = 0);
    // The first picture of the file; throws ZTILException.
    explicit Image(const FileReadDescriptor& file);
    Image(const Image& other);
    Image& operator=(const Image& other);
    ~Image();

    bool isValid() const;
    const Size& size() const { return mSize; }
    const DataModel& dataModel() const;
    // Replaces the data model by one of the same bits per pixel (a new palette); throws
    // otherwise.
    void setDataModel(const DataModel& model);
    const ImagePixel& clearColor() const { return mClear; }
    void setClearColor(const ImagePixel& pixel) { mClear = pixel; }
    // Every pixel to the clear colour; throws during a paste into this image.
    void clear();

    // Rows of the window of the given size whose top left pixel is at the offset. A window
    // that is empty or not wholly inside the picture gives a provider that is not valid.
    RowProviderInterface* read(const Size& size, const Offset& offset) const;
    // Pulls every row of the provider once, top to bottom, and stores it with its top left
    // pixel at the offset; what falls outside the picture is dropped. The provider must have
    // the picture's bits per pixel. Rows that a live provider over this picture has still to
    // read are held back until it has read them, so a filter over the picture's own rows may
    // be pasted into it at any offset. Throws (after deleting the provider) when the
    // provider is not valid or fails, or when a paste into this picture is already running.
    void paste(RowProviderInterface* rows, const Offset& offset);

    // The file the picture was read from; null for a picture made in memory.
    const FileReadDescriptor* fileReadDescriptor() const { return mFile.get(); }

  private:
    Size mSize;
    std::unique_ptr<DataModel> mModel;
    ImagePixel mClear;
    std::shared_ptr<ImageStore> mStore;
    std::shared_ptr<const FileReadDescriptor> mFile;
};

// One option of a codec's reader or writer.
class FormatCodecPropertyInterface {
  public:
    enum PropertyId { kDensity = 0, kCompression = 2, kDataOrganization = 4 };
    virtual ~FormatCodecPropertyInterface();
    virtual FormatCodecPropertyInterface* clone() const = 0;
    PropertyId id() const { return mId; }
    const char* name() const { return mName; }
    // A writer refuses to write while a required property has not been set.
    bool isRequired() const { return mRequired; }

  protected:
    friend class FileWriteDescriptor;
    FormatCodecPropertyInterface(PropertyId id, const char* name, bool required)
        : mId(id), mName(name), mRequired(required) {}
    // Takes the value of a property of the same class, when this property accepts it.
    virtual bool assignFrom(const FormatCodecPropertyInterface& other) = 0;

  private:
    PropertyId mId;
    const char* mName;
    bool mRequired;
};

// Pixels per unit on both axes.
class FormatCodecDensityProperty final : public FormatCodecPropertyInterface {
  public:
    enum DensityUnit { kNone = 0, kCentimeter = 1, kInch = 2 };
    explicit FormatCodecDensityProperty(bool required = false);
    FormatCodecPropertyInterface* clone() const override {
        return new FormatCodecDensityProperty(*this);
    }
    // Refuses densities that are negative, not finite, or above a million a unit.
    bool setDensity(double density) { return setDensity(density, density); }
    bool setDensity(double x, double y);
    void getDensity(double& x, double& y) const {
        x = mX;
        y = mY;
    }
    bool setUnit(int unit);
    DensityUnit unit() const { return mUnit; }

  protected:
    bool assignFrom(const FormatCodecPropertyInterface& other) override;

  private:
    double mX = 0, mY = 0;
    DensityUnit mUnit = kNone;
};

// A choice among a codec's numbered compressions; the writer offers only those its data
// model can take.
class FormatCodecCompressionProperty : public FormatCodecPropertyInterface {
  public:
    bool selectCompression(int choice);
    int getCompressionType() const { return mChoice; }
    bool isChoiceAllowed(int choice) const;
    const std::vector<int>& allowedChoices() const { return mAllowed; }

  protected:
    FormatCodecCompressionProperty(const char* name, bool required, std::vector<int> allowed,
                                   int choice);
    bool assignFrom(const FormatCodecPropertyInterface& other) override;

  private:
    std::vector<int> mAllowed;
    int mChoice;
};

class TiffCompression final : public FormatCodecCompressionProperty {
  public:
    enum Choice {
        kNone = 0,
        kPackBits = 1,
        kCcittRle = 2,
        kCcittG3 = 3,
        kCcittG4 = 4,
        kLzw = 5,
        kDeflate = 6,
        kJpeg = 7,
        kCcittG3TwoD = 8,
        kOther = -1, // read only: a compression that is none of the above
    };
    TiffCompression(std::vector<int> allowed, int choice, bool required = false)
        : FormatCodecCompressionProperty("TiffCompression", required, std::move(allowed), choice) {}
    FormatCodecPropertyInterface* clone() const override { return new TiffCompression(*this); }
};

// The compression property of a PNG writer; its choices are the PNG codec's.
class PngCompression final : public FormatCodecCompressionProperty {
  public:
    PngCompression(std::vector<int> allowed, int choice, bool required = false)
        : FormatCodecCompressionProperty("PngCompression", required, std::move(allowed), choice) {}
    FormatCodecPropertyInterface* clone() const override { return new PngCompression(*this); }
};

class FormatCodecDataOrganization final : public FormatCodecPropertyInterface {
  public:
    enum Organization { kStrips = 0, kTiles = 1, kOneStrip = 2 };
    FormatCodecDataOrganization(std::vector<int> allowed, int organization, bool required = false);
    FormatCodecPropertyInterface* clone() const override {
        return new FormatCodecDataOrganization(*this);
    }
    bool setOrganization(int organization);
    int getOrganization() const { return mValue; }

  protected:
    bool assignFrom(const FormatCodecPropertyInterface& other) override;

  private:
    std::vector<int> mAllowed;
    int mValue;
};

// An integer within a range, such as a quality.
class FormatCodecIntProperty final : public FormatCodecPropertyInterface {
  public:
    FormatCodecIntProperty(PropertyId id, const char* name, int minimum, int maximum, int value,
                           bool required = false);
    FormatCodecPropertyInterface* clone() const override {
        return new FormatCodecIntProperty(*this);
    }
    void getValueRange(int& minimum, int& maximum) const {
        minimum = mMin;
        maximum = mMax;
    }
    bool setValue(int value);
    int getValue() const { return mValue; }

  protected:
    bool assignFrom(const FormatCodecPropertyInterface& other) override;

  private:
    int mMin, mMax, mValue;
};

using PropertyList = std::vector<std::unique_ptr<FormatCodecPropertyInterface>>;

struct FrameInfo;
class FileWriteDescriptor;

// One format of the codec library. The protected operations are the codec's work, reached
// through the descriptors; a codec that does not read or write keeps the refusing defaults.
class FormatCodec {
  public:
    enum Flags { kCanRead = 1, kCanWrite = 2 };
    virtual ~FormatCodec();
    const char* identity() const { return mIdentity; }
    const char* description() const { return mDescription; }
    int flags() const { return mFlags; }
    // The slot of the codec in ZtilFormatCodecLibrary.
    int formatIndex() const { return mIndex; }

  protected:
    friend class FileReadDescriptor;
    friend class FileWriteDescriptor;
    friend class Image;
    FormatCodec(int index, const char* identity, const char* description, int flags)
        : mIndex(index), mIdentity(identity), mDescription(description), mFlags(flags) {}

    // True when the file's first bytes are this format's.
    virtual bool recognizes(const uint8_t* head, size_t length) const;
    // The size, model and properties of the first picture; throws ZTILException.
    virtual void readHeader(const std::string& path, FrameInfo& frame) const;
    // Decodes the first picture into rows of the frame's model, stride bytes apart, in a
    // zeroed buffer of frame.size.height rows.
    virtual void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                            size_t stride) const;
    // True when the codec writes a picture of the model and size.
    virtual bool canWrite(const DataModel& model, const Size& size) const;
    // The writer's properties, with their defaults, for a picture of the model.
    virtual PropertyList writeProperties(const DataModel& model) const;
    // Writes the rows to the path (a fresh temporary file) with the properties.
    virtual void writeFrame(const std::string& path, RowProviderInterface& rows,
                            const PropertyList& properties) const;

  private:
    int mIndex;
    const char* mIdentity;
    const char* mDescription;
    int mFlags;
};

// The codecs of the host, at fixed indices.
class ZtilFormatCodecLibrary {
  public:
    enum AvailableFormats {
        kJfif = 0,
        kPng = 1,
        kTiff = 2,
        kBmp = 3,
        kCals = 4,
        kTga = 5,
        kFlic = 6,
        kReserved7 = 7,
        kZel = 8,
        kReserved9 = 9,
        kPcx = 10,
        kReserved11 = 11,
        kReserved12 = 12,
        kNumberOfFormats = 13
    };
    static int numberOfCodecs() { return kNumberOfFormats; }
    // Null outside 0 .. numberOfCodecs() - 1.
    static const FormatCodec* getFormatCodec(int format);
};

// Size, data model and properties of a picture as a codec reads them.
struct FrameInfo {
    Size size;
    std::unique_ptr<DataModel> model;
    PropertyList properties;
};

// A file opened for reading: the codec found from its content and the properties of its
// first picture (density, and for TIFF compression and data organisation).
class FileReadDescriptor {
  public:
    // Throws ZTILException when the file cannot be read, its format is unknown or refused,
    // or its header is damaged.
    explicit FileReadDescriptor(const wchar_t* path);
    FileReadDescriptor(const FileReadDescriptor& other);
    ~FileReadDescriptor();

    const FormatCodec* getFormatCodec() const { return mCodec; }
    const std::wstring& fileSpecifier() const { return mPath; }
    const Size& size() const { return mFrame.size; }
    const DataModel& dataModel() const { return *mFrame.model; }
    int numProperties() const { return static_cast<int>(mFrame.properties.size()); }
    // Copies the caller deletes; null when the file has no such property.
    std::unique_ptr<FormatCodecPropertyInterface> getPropertyAt(int index) const;
    std::unique_ptr<FormatCodecPropertyInterface> getProperty(int id) const;

  private:
    friend class Image;
    const FormatCodec* mCodec = nullptr;
    std::wstring mPath;
    std::string mNativePath;
    FrameInfo mFrame;
};

// A file to be written by one codec: give it a file, a frame and properties, then the rows.
// The rows go to a temporary file beside the target, which replaces the target only when
// the write has succeeded; a failed write leaves the target as it was.
class FileWriteDescriptor {
  public:
    explicit FileWriteDescriptor(const FormatCodec* codec);
    ~FileWriteDescriptor();
    // True when the codec writes pictures of the model and size.
    static bool isCompatibleFormatCodec(const FormatCodec* codec, const DataModel* model,
                                        const Size& size);
    // Refuses an empty path, a folder, or a path whose folder does not exist.
    bool setFileSpecifier(const wchar_t* path);
    // Shapes the frame and resets the properties to the codec's defaults for the model;
    // throws when the codec does not write such a picture.
    void createImageFrame(const DataModel& model, const Size& size);
    int numProperties() const { return static_cast<int>(mProperties.size()); }
    std::unique_ptr<FormatCodecPropertyInterface> getPropertyAt(int index) const;
    std::unique_ptr<FormatCodecPropertyInterface> getProperty(int id) const;
    // Takes the value of a property of the writer's own kind and id; false for anything
    // else or a value the writer refuses.
    bool setProperty(const FormatCodecPropertyInterface& property);
    // Pulls every row and writes the file; the rows must have the frame's size and bits per
    // pixel. Throws ZTILException, leaving no file behind.
    void writeImageFrame(RowProviderInterface& rows);

  private:
    const FormatCodec* mCodec;
    std::string mTarget;
    Size mSize;
    std::unique_ptr<DataModel> mModel;
    PropertyList mProperties;
    std::vector<bool> mSet;
};

// Host side, for tests: how many pastes into pictures have begun since the process started,
// and making the next n calls of Image::read, after the first `after` of them, give no
// provider (as when memory runs out).
long zwPasteCount();
void zwFailImageReads(int n, int after = 0);

} // namespace Ztil
