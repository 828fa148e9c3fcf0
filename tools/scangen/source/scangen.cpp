/*
 * scangen.cpp - generated pages through the host's imaging library.
 *
 *   scanImageOfPage, scanWritePage, scanGenerate, scanWriteImageDrawing
 *
 * The page's packed rows reach the library as a row provider, the way any caller hands rows
 * over, and go to the file through a write descriptor with the page's density.
 */
#include "scangen.h"

#include "zwhost_session.h"

#include <cstdio>
#include <cstring>

namespace {

/* The rows of a packed page, widened to whole 32-bit words with zero bits. */
class PageRows final : public Ztil::RowProviderInterface {
  public:
    explicit PageRows(const PackedPage& page) : mPage(page), mSize(page.columns, page.rows) {}
    void getNextRow(Ztil::DataBuffer& row) override {
        // Rows go out once each, top to bottom; nothing sets mNext back, so every write needs a
        // fresh provider.
        if (mNext >= mPage.rows) throw Ztil::ZTILException("scan page: no row is left");
        if (row.size() < static_cast<size_t>(bytesPerRow()))
            throw Ztil::ZTILException("scan page: the row buffer is too short");
        // The buffer may be longer than the page's stride, and the copy fills only the stride
        // bytes; clearing first leaves the rest as white.
        memset(row.data(), 0, row.size());
        memcpy(row.data(), mPage.row(mNext++), static_cast<size_t>(mPage.stride));
    }
    int numRowsRemaining() const override { return mPage.rows - mNext; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return mModel; }
    bool isValid() const override { return mPage.rows > 0 && mPage.columns > 0; }

  private:
    // Only a reference is kept, so the page must outlive the provider.
    const PackedPage& mPage;
    Ztil::Size mSize;
    Ztil::BitonalModel mModel;
    int mNext = 0;
};

/* A UTF-8 file name as the host's wide text; false for bytes that are not UTF-8. */
bool scanWiden(const std::string& s, std::wstring* out) {
    for (size_t i = 0; i < s.size();) {
        unsigned c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the number of continuation bytes: 110 means 1, 1110 means
        // 2, 11110 means 3. A stray continuation byte such as 0x80 matches none and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The sequence must end inside the string: for "a" followed by a lone 0xC3, i is 1 and
        // extra is 1, and 2 >= 2 refuses it.
        if (extra < 0 || i + extra >= s.size() + (extra == 0)) return false;
        // Strips the length bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three more bytes.
        // 0xC3 0x84 thus starts as 3 and becomes (3 << 6) | 4 = 0xC4.
        uint32_t cp = c & (0x7Fu >> (extra ? extra + 1 : 0));
        for (int k = 1; k <= extra; k++) {
            unsigned b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        out->push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return true;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

/* Sets what the format asks of the writer's properties; false when the writer refuses. */
bool scanSetProperties(Ztil::FileWriteDescriptor& w, int dpi, const ScanFormat& format) {
    using P = Ztil::FormatCodecPropertyInterface;
    bool ok = true;
    for (int i = 0; i < w.numProperties() && ok; i++) {
        std::unique_ptr<P> p = w.getPropertyAt(i);
        // The dynamic type tells which setting applies. A kind the writer does not list is never
        // set, and other kinds are handed back as they came.
        if (auto* d = dynamic_cast<Ztil::FormatCodecDensityProperty*>(p.get()))
            ok = d->setDensity(dpi) && d->setUnit(Ztil::FormatCodecDensityProperty::kInch);
        else if (auto* c = dynamic_cast<Ztil::TiffCompression*>(p.get()))
            ok = c->selectCompression(format.compression);
        else if (auto* o = dynamic_cast<Ztil::FormatCodecDataOrganization*>(p.get()))
            ok = o->setOrganization(format.organization);
        // A refused value is not handed to the writer, and ok then ends the loop.
        ok = ok && w.setProperty(*p);
    }
    return ok;
}

} // namespace

Ztil::Image scanImageOfPage(const PackedPage& page) {
    Ztil::BitonalModel model;
    Ztil::Image img(Ztil::Size(page.columns, page.rows), model, Ztil::ImagePixel());
    if (img.isValid()) img.paste(new PageRows(page), Ztil::Offset(0, 0));
    return img;
}

bool scanWritePage(const PackedPage& page, int dpi, const ScanFormat& format,
                   const std::string& path, std::string* error) {
    const Ztil::FormatCodec* codec = Ztil::ZtilFormatCodecLibrary::getFormatCodec(format.codec);
    Ztil::BitonalModel model;
    Ztil::Size size(page.columns, page.rows);
    if (!Ztil::FileWriteDescriptor::isCompatibleFormatCodec(codec, &model, size))
        return fail(error, "the format cannot hold this page");
    std::wstring wide;
    if (!scanWiden(path, &wide)) return fail(error, "the file name is not UTF-8: " + path);
    try {
        Ztil::FileWriteDescriptor w(codec);
        if (!w.setFileSpecifier(wide.c_str())) return fail(error, "cannot write to " + path);
        w.createImageFrame(model, size);
        // Properties are set after the frame is declared and before its rows, since density,
        // compression and layout decide how the rows are stored.
        if (!scanSetProperties(w, dpi, format))
            return fail(error, "the writer refuses the format's options");
        PageRows rows(page);
        w.writeImageFrame(rows);
    } catch (const Ztil::ZTILException& e) {
        // Also carries what PageRows throws during the write, when rows run out or the buffer is
        // too short.
        return fail(error, e.what());
    }
    return true;
}

bool scanGenerate(const PgSpec& spec, const ScanFormat& format, const std::string& path,
                  const std::string& truthPath, PgTruth* truth, std::string* error) {
    PgPage page;
    if (!pgMakePage(spec, &page, error)) return false;
    if (!scanWritePage(page.image, spec.dpi, format, path, error)) return false;
    if (!pgWriteTruth(page.truth, truthPath, error)) {
        // The page file is already on disk here; removing it keeps a failed call from leaving a
        // scan without its truth.
        remove(path.c_str());
        return false;
    }
    // Assigned only after both files are written, so a failed call leaves the caller's value
    // alone.
    if (truth) *truth = page.truth;
    return true;
}

bool scanWriteImageDrawing(const std::string& dxfPath, const std::vector<ScanPlacement>& scans,
                           bool millimetres, std::string* error) {
    size_t slash = dxfPath.find_last_of('/');
    // Keeps the trailing slash: "out/a.dxf" gives "out/", while a bare name gives "", which leaves
    // the scan's name relative to the working directory.
    std::string folder = slash == std::string::npos ? "" : dxfPath.substr(0, slash + 1);
    std::vector<ZwImagePlacement> images;
    for (const ScanPlacement& s : scans) {
        std::string path = !s.file.empty() && s.file[0] == '/' ? s.file : folder + s.file;
        PgPage page;
        if (!pgMakePage(s.spec, &page, error) ||
            !scanWritePage(page.image, s.spec.dpi, s.format, path, error))
            return false;
        // The dpi is the one the file was just written with, so the page keeps its real size: 520
        // columns at 200 dpi span 2.6 inches.
        images.push_back({zwHostText(path), s.origin, static_cast<double>(s.spec.dpi), s.rotation});
    }
    std::wstring why;
    if (zwWriteImageDrawing(zwHostText(dxfPath), images, millimetres, &why)) return true;
    if (error) *error = zwHostBytes(why);
    return false;
}
