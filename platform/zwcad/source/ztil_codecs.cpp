// ztil_codecs.cpp - the codec library of the imaging library: the table of its 13 slots, the
// codec properties, and the read and write descriptors.
//
// A file's codec is found from its first bytes, never from its name, by asking the slots in
// index order. A write goes to a fresh temporary file in the target's folder and is renamed
// over the target only when the codec has written it completely.
#include "ztil_internal.h"

#include "files/replace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace Ztil {

// ---------------------------------------------------------------------------------------
// Properties

FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

// The returned pointer still belongs to the list, so it must not be kept after the list changes or
// dies. The first entry with the id wins.
const FormatCodecPropertyInterface* ztilFindProperty(const PropertyList& list, int id) {
    for (const auto& p : list)
        if (p->id() == id) return p.get();
    return nullptr;
}

// dynamic_cast passes null through, so a list without a density and an entry of another type both
// come back as null.
const FormatCodecDensityProperty* ztilFindDensity(const PropertyList& list) {
    return dynamic_cast<const FormatCodecDensityProperty*>(
        ztilFindProperty(list, FormatCodecPropertyInterface::kDensity));
}

// Returns false only when the rounded value does not fit in 32 bits. No density, or a unit other
// than inch and centimetre, is a success with 0 in out. For 300 pixels per inch, 300 / 0.0254 is
// 11811.02, which is rounded to 11811.
bool ztilPixelsPerMetre(const FormatCodecDensityProperty* density, bool yAxis, uint32_t* out) {
    *out = 0;
    if (!density) return true;
    double x = 0, y = 0;
    density->getDensity(x, y);
    double d = yAxis ? y : x;
    double perMetre = density->unit() == FormatCodecDensityProperty::kInch         ? d / 0.0254
                      : density->unit() == FormatCodecDensityProperty::kCentimeter ? d * 100
                                                                                   : 0;
    perMetre = std::round(perMetre);
    // Converting a double beyond the range of uint32_t is undefined in C++, so the limit has to be
    // tested before the cast.
    if (perMetre > 4294967295.0) return false;
    *out = static_cast<uint32_t>(perMetre);
    return true;
}

// Goes the other way from ztilPixelsPerMetre: 11811 per metre is stored as 118.11 per centimetre,
// which converts back to 11811. When either axis is 0, or is more than setDensity accepts, the
// property keeps the state its constructor gave it.
std::unique_ptr<FormatCodecDensityProperty> ztilDensityPerMetre(uint32_t x, uint32_t y) {
    auto density = std::make_unique<FormatCodecDensityProperty>();
    if (x > 0 && y > 0 && density->setDensity(x / 100.0, y / 100.0))
        density->setUnit(FormatCodecDensityProperty::kCentimeter);
    return density;
}

FormatCodecDensityProperty::FormatCodecDensityProperty(bool required)
    : FormatCodecPropertyInterface(kDensity, "Density", required) {}

// Both values are tested before either is stored, so a refusal leaves the old pair whole. Zero is
// accepted; negative values, NaN, infinity and anything above 1e6 are not.
bool FormatCodecDensityProperty::setDensity(double x, double y) {
    auto ok = [](double d) { return std::isfinite(d) && d >= 0 && d <= 1e6; };
    if (!ok(x) || !ok(y)) return false;
    mX = x;
    mY = y;
    return true;
}

// The range test relies on kNone being the lowest unit and kInch the highest, with no gaps between
// them.
bool FormatCodecDensityProperty::setUnit(int unit) {
    if (unit < kNone || unit > kInch) return false;
    mUnit = static_cast<DensityUnit>(unit);
    return true;
}

// The cast is unchecked, so the caller must already know that both properties have the same type.
// FileWriteDescriptor::setProperty makes sure of it by comparing typeid first.
bool FormatCodecDensityProperty::assignFrom(const FormatCodecPropertyInterface& other) {
    const auto& o = static_cast<const FormatCodecDensityProperty&>(other);
    return setDensity(o.mX, o.mY) && setUnit(o.mUnit);
}

// The initial choice is stored without a look at the allowed list, so whoever builds the property
// must pass one that is in it. Later changes go through selectCompression.
FormatCodecCompressionProperty::FormatCodecCompressionProperty(const char* name, bool required,
                                                               std::vector<int> allowed, int choice)
    : FormatCodecPropertyInterface(kCompression, name, required), mAllowed(std::move(allowed)),
      mChoice(choice) {}

bool FormatCodecCompressionProperty::isChoiceAllowed(int choice) const {
    return std::find(mAllowed.begin(), mAllowed.end(), choice) != mAllowed.end();
}

// A refused choice leaves the earlier one in force.
bool FormatCodecCompressionProperty::selectCompression(int choice) {
    if (!isChoiceAllowed(choice)) return false;
    mChoice = choice;
    return true;
}

// Only the choice is taken over, not the other property's allowed list. A choice that is valid for
// another codec is therefore refused here when this list lacks it.
bool FormatCodecCompressionProperty::assignFrom(const FormatCodecPropertyInterface& other) {
    return selectCompression(
        static_cast<const FormatCodecCompressionProperty&>(other).getCompressionType());
}

FormatCodecDataOrganization::FormatCodecDataOrganization(std::vector<int> allowed, int organization,
                                                         bool required)
    : FormatCodecPropertyInterface(kDataOrganization, "DataOrganization", required),
      mAllowed(std::move(allowed)), mValue(organization) {}

// A value outside the allowed list changes nothing and returns false.
bool FormatCodecDataOrganization::setOrganization(int organization) {
    if (std::find(mAllowed.begin(), mAllowed.end(), organization) == mAllowed.end()) return false;
    mValue = organization;
    return true;
}

bool FormatCodecDataOrganization::assignFrom(const FormatCodecPropertyInterface& other) {
    return setOrganization(static_cast<const FormatCodecDataOrganization&>(other).mValue);
}

// The constructor clamps where setValue refuses: with a range of 0 to 100, a starting value of 150
// becomes 100, but setValue(150) returns false. std::clamp needs minimum to be no greater than
// maximum.
FormatCodecIntProperty::FormatCodecIntProperty(PropertyId id, const char* name, int minimum,
                                               int maximum, int value, bool required)
    : FormatCodecPropertyInterface(id, name, required), mMin(minimum), mMax(maximum),
      mValue(std::clamp(value, minimum, maximum)) {}

bool FormatCodecIntProperty::setValue(int value) {
    if (value < mMin || value > mMax) return false;
    mValue = value;
    return true;
}

// The value is tested against this property's own range; the range of the other property plays no
// part.
bool FormatCodecIntProperty::assignFrom(const FormatCodecPropertyInterface& other) {
    return setValue(static_cast<const FormatCodecIntProperty&>(other).mValue);
}

// A PropertyList owns its entries, so copying one means cloning each of them. The new list shares
// nothing with the old and keeps its order.
static PropertyList ztilCopyProperties(const PropertyList& from) {
    PropertyList out;
    for (const auto& p : from)
        out.emplace_back(p->clone());
    return out;
}

// ---------------------------------------------------------------------------------------
// Codec defaults and the slots without a reader or writer

FormatCodec::~FormatCodec() = default;

// A codec that does not override this is passed over when FileReadDescriptor looks for the codec
// of a file.
bool FormatCodec::recognizes(const uint8_t*, size_t) const {
    return false;
}

// FileReadDescriptor tests kCanRead before it calls this, so a codec that sets the flag has to
// override both this and readPixels.
void FormatCodec::readHeader(const std::string& path, FrameInfo&) const {
    ztilFail(mIdentity, path + ": files of this format cannot be read");
}

void FormatCodec::readPixels(const std::string& path, const FrameInfo&, uint8_t*, size_t) const {
    ztilFail(mIdentity, path + ": files of this format cannot be read");
}

// This default makes isCompatibleFormatCodec false, so createImageFrame throws for a codec that
// does not override it.
bool FormatCodec::canWrite(const DataModel&, const Size&) const {
    return false;
}

PropertyList FormatCodec::writeProperties(const DataModel&) const {
    return {};
}

void FormatCodec::writeFrame(const std::string&, RowProviderInterface&, const PropertyList&) const {
    ztilFail(mIdentity, "files of this format cannot be written");
}

// The result says whether the pair is exactly black and white, in either order. inkIsOne is
// written in both cases and means something only when the result is true: red for 0 and black for
// 1 sets it to true but returns false.
bool ztilBlackAndWhite(const RgbColor& zero, const RgbColor& one, bool* inkIsOne) {
    const RgbColor black(0, 0, 0), white(255, 255, 255);
    // Only red, green and blue are compared, so whatever else a colour holds cannot spoil the
    // match.
    auto same = [](const RgbColor& a, const RgbColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    *inkIsOne = same(one, black);
    return (same(zero, white) && same(one, black)) || (same(zero, black) && same(one, white));
}

// Exactly 256 entries where entry i is (i, i, i) become a gray model; a gray ramp of 16 entries
// stays a palette. Entries past 256 are dropped, and an empty list gives a palette of one black
// entry, because PaletteModel starts out black.
std::unique_ptr<DataModel> ztilModelOfPalette(const std::vector<RgbColor>& entries) {
    bool ramp = entries.size() == 256;
    for (size_t i = 0; ramp && i < 256; i++)
        ramp = entries[i] ==
               RgbColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    if (ramp) return std::make_unique<GrayModel>();
    int n = static_cast<int>(std::min<size_t>(entries.size(), 256));
    auto palette = std::make_unique<PaletteModel>(std::max(n, 1));
    palette->setEntries(0, n, entries.data());
    return palette;
}

// Any model that is not a palette yields the 256-step gray ramp, which ztilModelOfPalette turns
// back into a gray model. The caller has to know whether a ramp makes sense for its pixels.
std::vector<RgbColor> ztilPaletteOfModel(const DataModel& model) {
    std::vector<RgbColor> out;
    if (model.dataModelType() == DataModel::kPalette) {
        const auto& p = static_cast<const PaletteModel&>(model);
        out.resize(static_cast<size_t>(p.numEntries()));
        p.getEntries(0, p.numEntries(), out.data());
    } else {
        for (int i = 0; i < 256; i++)
            out.emplace_back(static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                             static_cast<uint8_t>(i));
    }
    return out;
}

// Takes the larger of the provider's own row length and the padded length of its model, since a
// StoreReader throws when the buffer is shorter than its row. bytesPerRow may be -1, which must
// become 0 before the cast to size_t makes it huge.
DataBuffer ztilRowBuffer(const RowProviderInterface& rows) {
    int bytes = std::max(rows.bytesPerRow(), rows.dataModel().bytesPerRow(rows.size().width));
    return DataBuffer(static_cast<size_t>(std::max(bytes, 0)));
}

// ---------------------------------------------------------------------------------------
// Whole files in and out

std::vector<uint8_t> ztilReadFile(const char* format, const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) ztilFail(format, path + ": " + strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell them
    // apart. It is asked before fclose, after which the stream may no longer be used.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    bool bad = ferror(f);
    fclose(f);
    if (bad) ztilFail(format, path + ": the file cannot be read");
    return bytes;
}

// Opening with "wb" empties a file that already exists. During a write the codec is given the
// temporary path by writeImageFrame, so the target itself is not touched here.
ZtilOutFile::ZtilOutFile(const char* format, const std::string& path)
    : mFormat(format), mPath(path), mFile(fopen(path.c_str(), "wb")) {
    if (!mFile) fail(strerror(errno));
}

// This closes a file that was given up before finish, for example when a codec throws. The result
// of fclose is not looked at, so a codec must call finish to learn of late write errors.
ZtilOutFile::~ZtilOutFile() {
    if (mFile) fclose(mFile);
}

void ZtilOutFile::fail(const std::string& what) const {
    ztilFail(mFormat, mPath + ": " + what);
}

// Success means that the bytes were accepted by the stream's buffer; a full disk may show only
// when finish flushes it. A count of 0 writes nothing.
void ZtilOutFile::put(const void* bytes, size_t count) {
    if (count && fwrite(bytes, 1, count, mFile) != count)
        fail(std::string("cannot be written: ") + strerror(errno));
}

// Call this once, after the last put, as no stream is left afterwards.
void ZtilOutFile::finish() {
    FILE* f = mFile;
    // The member is cleared first, because fail throws and the destructor would otherwise close
    // the same stream a second time.
    mFile = nullptr;
    bool ok = fflush(f) == 0 && !ferror(f);
    int e = errno;
    // fclose stands on the left of && so that it runs even when the flush has failed, and the
    // stream is released either way.
    ok = fclose(f) == 0 && ok;
    if (!ok) fail(std::string("cannot be finished: ") + strerror(e ? e : errno));
}

namespace {

// A slot that neither reads nor writes.
class EmptySlotCodec final : public FormatCodec {
  public:
    // With flags of 0 and the base class defaults, the slot matches no file and is refused by
    // isCompatibleFormatCodec.
    EmptySlotCodec(int index, const char* identity, const char* description)
        : FormatCodec(index, identity, description, 0) {}
};

// The 16-bit little-endian marks at offset 4 of FLIC animations (FLI, FLC and later kinds).
constexpr unsigned kFlicMagic[] = {0xAF11, 0xAF12, 0xAF30, 0xAF44};

// FLIC animations are recognised so that they are refused by name, not as unknown files.
class FlicCodec final : public FormatCodec {
  public:
    FlicCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kFlic, "FLIC", "FLIC animation (not readable)", 0) {}

  protected:
    // The mark is in bytes 4 and 5, so at least 6 bytes are needed. Bytes 0x12 and 0xAF combine to
    // 0xAF12, which is in the table.
    bool recognizes(const uint8_t* head, size_t length) const override {
        if (length < 6) return false;
        unsigned magic = head[4] | (head[5] << 8);
        return std::find(std::begin(kFlicMagic), std::end(kFlicMagic), magic) !=
               std::end(kFlicMagic);
    }
};

} // namespace

// The format number is the index into the array, so the entries must stay in the order of the
// numbering. The codecs are static, which is why descriptors can keep and copy plain pointers to
// them and nobody deletes them. A number outside the table gives null.
const FormatCodec* ZtilFormatCodecLibrary::getFormatCodec(int format) {
    static const FlicCodec flic;
    static const EmptySlotCodec reserved7(kReserved7, "RESERVED7", "reserved");
    static const EmptySlotCodec zel(kZel, "ZEL", "the system's own raster formats (not readable)");
    static const EmptySlotCodec reserved9(kReserved9, "RESERVED9", "reserved");
    static const EmptySlotCodec reserved11(kReserved11, "RESERVED11", "reserved");
    static const EmptySlotCodec reserved12(kReserved12, "RESERVED12", "reserved");
    static const FormatCodec* const slots[kNumberOfFormats] = {&ztilJfifCodec(),
                                                               &ztilPngCodec(),
                                                               &ztilTiffCodec(),
                                                               &ztilBmpCodec(),
                                                               &ztilCalsCodec(),
                                                               &ztilTgaCodec(),
                                                               &flic,
                                                               &reserved7,
                                                               &zel,
                                                               &reserved9,
                                                               &ztilPcxCodec(),
                                                               &reserved11,
                                                               &reserved12};
    return format >= 0 && format < kNumberOfFormats ? slots[format] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Read descriptor

FileReadDescriptor::FileReadDescriptor(const wchar_t* path) {
    // The path is converted before it is copied: ztilNativePath throws for a null pointer, whereas
    // assigning null to a string is undefined.
    mNativePath = ztilNativePath(path);
    mPath = path;
    FILE* f = fopen(mNativePath.c_str(), "rb");
    if (!f) ztilFail("file", mNativePath + ": " + strerror(errno));
    uint8_t head[2048];
    // A file shorter than the buffer is no error here; n tells each codec how many bytes it may
    // look at.
    size_t n = fread(head, 1, sizeof head, f);
    // errno is saved now because fclose may change it.
    int readError = ferror(f) ? errno : 0;
    fclose(f);
    if (readError) ztilFail("file", mNativePath + ": " + strerror(readError));
    // The first codec that recognises the bytes wins, so slot order decides if two would accept
    // the same file.
    for (int i = 0; i < ZtilFormatCodecLibrary::numberOfCodecs() && !mCodec; i++) {
        const FormatCodec* c = ZtilFormatCodecLibrary::getFormatCodec(i);
        if (c->recognizes(head, n)) mCodec = c;
    }
    if (!mCodec) ztilFail("file", mNativePath + ": the format is not one this library reads");
    // A FLIC file ends here: it is recognised, but its codec has no kCanRead flag, so the message
    // carries the codec's name.
    if (!(mCodec->flags() & FormatCodec::kCanRead))
        ztilFail(mCodec->identity(), mNativePath + ": files of this format cannot be read");
    mCodec->readHeader(mNativePath, mFrame);
    // After this test the descriptor has a model and a size of at least 1 by 1. The copy
    // constructor and Image depend on that when they clone the model without a check.
    if (!mFrame.model || mFrame.size.width < 1 || mFrame.size.height < 1)
        ztilFail(mCodec->identity(), mNativePath + ": the picture has no pixels");
}

// Copying does not open the file again. The model and the properties are cloned because each frame
// owns its own.
FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other)
    : mCodec(other.mCodec), mPath(other.mPath), mNativePath(other.mNativePath) {
    mFrame.size = other.mFrame.size;
    mFrame.model.reset(other.mFrame.model->clone());
    mFrame.properties = ztilCopyProperties(other.mFrame.properties);
}

FileReadDescriptor::~FileReadDescriptor() = default;

// The caller receives a clone, so changing it has no effect on the descriptor. An index out of
// range gives null.
std::unique_ptr<FormatCodecPropertyInterface> FileReadDescriptor::getPropertyAt(int index) const {
    if (index < 0 || index >= numProperties()) return nullptr;
    return std::unique_ptr<FormatCodecPropertyInterface>(mFrame.properties[index]->clone());
}

std::unique_ptr<FormatCodecPropertyInterface> FileReadDescriptor::getProperty(int id) const {
    const FormatCodecPropertyInterface* p = ztilFindProperty(mFrame.properties, id);
    return std::unique_ptr<FormatCodecPropertyInterface>(p ? p->clone() : nullptr);
}

// ---------------------------------------------------------------------------------------
// Write descriptor

FileWriteDescriptor::FileWriteDescriptor(const FormatCodec* codec) : mCodec(codec) {}

FileWriteDescriptor::~FileWriteDescriptor() = default;

// The order of the tests matters: canWrite is asked only once the codec and model are known to
// exist and both sides of the size are positive.
bool FileWriteDescriptor::isCompatibleFormatCodec(const FormatCodec* codec, const DataModel* model,
                                                  const Size& size) {
    return codec && model && (codec->flags() & FormatCodec::kCanWrite) && size.width > 0 &&
           size.height > 0 && codec->canWrite(*model, size);
}

// The target is stored only after every test has passed, so a refused path leaves the earlier one
// in place. Nothing is created or opened here; a folder that exists but cannot be written to shows
// up in writeImageFrame.
bool FileWriteDescriptor::setFileSpecifier(const wchar_t* path) {
    std::string native;
    try {
        native = ztilNativePath(path);
    } catch (const ZTILException&) {
        return false;
    }
    struct stat st;
    if (native.back() == '/' || (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return false;
    // The folder is what stands before the last slash: "a.bmp" gives ".", "/a.bmp" gives "/", and
    // "/tmp/x/a.bmp" gives "/tmp/x".
    size_t slash = native.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : native.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    mTarget = native;
    return true;
}

// Must come before setProperty, because it fetches the property list that fits this model. A
// second call fetches the list anew and drops all values set before.
void FileWriteDescriptor::createImageFrame(const DataModel& model, const Size& size) {
    if (!isCompatibleFormatCodec(mCodec, &model, size))
        ztilFail(mCodec ? mCodec->identity() : "file writer",
                 "the codec does not write a picture of this kind and size");
    mModel.reset(model.clone());
    mSize = size;
    mProperties = mCodec->writeProperties(model);
    // mSet runs parallel to mProperties, one flag per index, and records what the caller has set.
    mSet.assign(mProperties.size(), false);
}

std::unique_ptr<FormatCodecPropertyInterface> FileWriteDescriptor::getPropertyAt(int index) const {
    if (index < 0 || index >= numProperties()) return nullptr;
    return std::unique_ptr<FormatCodecPropertyInterface>(mProperties[index]->clone());
}

std::unique_ptr<FormatCodecPropertyInterface> FileWriteDescriptor::getProperty(int id) const {
    const FormatCodecPropertyInterface* p = ztilFindProperty(mProperties, id);
    return std::unique_ptr<FormatCodecPropertyInterface>(p ? p->clone() : nullptr);
}

// The id and the exact type must both match, since assignFrom casts without checking. The result
// is false when no such property exists or its value is refused, and then it does not count as
// set.
bool FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface& property) {
    for (size_t i = 0; i < mProperties.size(); i++) {
        FormatCodecPropertyInterface& mine = *mProperties[i];
        if (mine.id() != property.id() || typeid(mine) != typeid(property)) continue;
        if (!mine.assignFrom(property)) return false;
        mSet[i] = true;
        return true;
    }
    return false;
}

// All the conditions are tested before the replacement starts, so a call that breaks one of them
// leaves the disk alone.
void FileWriteDescriptor::writeImageFrame(RowProviderInterface& rows) {
    const char* who = mCodec ? mCodec->identity() : "file writer";
    // Only createImageFrame sets the model, and it refuses a null codec, so mCodec may be used
    // freely after this test.
    if (!mModel) ztilFail(who, "no image frame was created");
    if (mTarget.empty()) ztilFail(who, "no file was given");
    if (!rows.isValid()) ztilFail(who, "the rows are not valid");
    // The models are compared by bits per pixel alone: 8-bit gray rows pass for a frame made with
    // an 8-bit palette.
    if (rows.size() != mSize || rows.dataModel().bitsPerPixel() != mModel->bitsPerPixel())
        ztilFail(who, "the rows do not match the image frame");
    // A default value does not satisfy a required property; only a successful setProperty does.
    for (size_t i = 0; i < mProperties.size(); i++)
        if (mProperties[i]->isRequired() && !mSet[i])
            ztilFail(who, std::string("the property ") + mProperties[i]->name() +
                              " must be set before writing");
    // The codec's exception is carried across the replacement, which then leaves the old file.
    std::exception_ptr failure;
    ReplaceOutcome o = zelReplaceFile(mTarget, [&](const char* temporary) {
        try {
            mCodec->writeFrame(temporary, rows, mProperties);
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    // The codec's own exception goes first, because its message says more than the general failure
    // of the replacement.
    if (failure) std::rethrow_exception(failure);
    if (!o.ok()) ztilFail(who, zelReplaceFaultText(o, mTarget));
}

} // namespace Ztil
