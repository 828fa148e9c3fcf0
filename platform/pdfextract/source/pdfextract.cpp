/*
 * pdfextract.cpp - the stand-in of the PDF image-extraction library over qpdf (reading and
 * decoding) and libtiff (the TIFF files it writes).  See pdfextract.h for what it answers.
 */
#include "pdfextract.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <tiffio.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// One colour space of the document. Its position in Document::colourSpaces is the id that images
// and indexed spaces refer to; components stays 0 for a family that colourSpaceOf does not know.
struct ColourSpace {
    std::string name;
    int components = 0;
    int baseId = -1;
    // Set only for an indexed space with all four array items, so object.isArray() doubles as the
    // test for "has a base and a table".
    mutable QPDFObjectHandle object; // the array of an indexed space (its base and lookup)
};

// What addImage read from one image dictionary. colourSpace and maskId are positions in the
// document's own vectors, with -1 for none, and stay valid because nothing is added or removed
// after the document is opened.
struct Image {
    mutable QPDFObjectHandle stream; // qpdf reads through non-const handles
    int colourSpace = -1;
    int maskId = -1;
    bool stencil = false;
    int width = 0, height = 0, bpc = 0;
    // Pixels an inch of its first placement on a page's own content (0: not placed there).
    double dpiX = 0, dpiY = 0;
};

// An open PDF with its tables. The stream handles in images and colourSpaces read through pdf, so
// pdf must live as long as they do; declared first, it is destroyed last.
struct Document {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::vector<Image> images;
    std::vector<ColourSpace> colourSpaces;
};

// Each wchar_t is taken as one whole code point, so characters above 0xFFFF need a 32-bit wchar_t.
// For example U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = (uint32_t)wc;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Throws without touching errnum and errmsg, so these still describe the call before. As it never
// returns, callers can use it in a branch that would otherwise need a value.
[[noreturn]] void misuse(const std::string& text) {
    throw PdfExtractError(kPdfErrorMisuse, text);
}

// A number of the file as an int: the fallback when it is no number or out of an int's range
// (the comparisons also refuse NaN).
int intOf(QPDFObjectHandle value, int fallback) {
    if (!value.isNumber()) return fallback;
    double v = value.getNumericValue();
    // Converting a double outside int's range is undefined, so the range is tested before the
    // cast. A fraction is cut off: 7.9 gives 7.
    return v >= (double)INT_MIN && v <= (double)INT_MAX ? (int)v : fallback;
}

// The last filter's name ("" without one) and how many there are.
std::string lastFilter(QPDFObjectHandle dict, size_t* count) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    *count = 0;
    if (filter.isName()) {
        *count = 1;
        return filter.getName();
    }
    // Decoding applies the array from front to back, so the last entry is the image's own format.
    // [/FlateDecode /DCTDecode] gives "/DCTDecode" and a count of 2.
    if (filter.isArray() && filter.getArrayNItems() > 0) {
        *count = (size_t)filter.getArrayNItems();
        QPDFObjectHandle last = filter.getArrayItem(filter.getArrayNItems() - 1);
        return last.isName() ? last.getName() : "";
    }
    return "";
}

// The decode parameters of the last filter.
QPDFObjectHandle lastDecodeParms(QPDFObjectHandle dict) {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray() && parms.getArrayNItems() > 0)
        parms = parms.getArrayItem(parms.getArrayNItems() - 1);
    // The result is a dictionary in every case, so callers may ask it for keys without a test; a
    // missing key then reads as null and falls to the caller's default.
    return parms.isDictionary() ? parms : QPDFObjectHandle::newDictionary();
}

// True when a one-bit image's /Decode array is [1 0].
bool decodeInverted(QPDFObjectHandle dict) {
    QPDFObjectHandle decode = dict.getKey("/Decode");
    // Only the first entry is looked at: above 0.5 means that sample 0 maps to the high end. A
    // missing or too short array counts as the default, not inverted.
    return decode.isArray() && decode.getArrayNItems() >= 2 && decode.getArrayItem(0).isNumber() &&
           decode.getArrayItem(0).getNumericValue() > 0.5;
}

// The state behind one TET object: the open documents, the page handles and the last error. open
// builds a Document completely, with its image and colour space tables, and the TET_ functions
// afterwards only look things up in it or write from it.
class Extractor {
  public:
    int errnum = 0;
    std::string errmsg;
    // Owns the characters TET_pcos_get_string hands out, so its pointer outlives the call but not
    // the next string query.
    std::string stringResult;
    std::map<int, std::unique_ptr<Document>> documents;
    std::map<int, int> pages; // page handle -> document
    // Both counters only go up, so the handle of something closed is not given out again and its
    // later use is reported as misuse instead of reaching another document.
    int nextDocument = 0, nextPage = 0;

    void fail(int number, const std::string& text) {
        errnum = number;
        errmsg = text;
    }
    void succeed() {
        errnum = 0;
        errmsg.clear();
    }
    // Finds an open document or throws. The reference holds until TET_close_document erases the
    // entry.
    Document& document(int doc) {
        auto it = documents.find(doc);
        if (it == documents.end())
            misuse("document handle " + std::to_string(doc) + " is not open");
        return *it->second;
    }

    // The document is built in a local pointer and enters the map only after everything was read,
    // so a failure leaves no half-filled document behind and uses up no handle.
    int open(const std::string& path) {
        auto doc = std::make_unique<Document>();
        doc->pdf = std::make_unique<QPDF>();
        // Without this qpdf prints its warnings about repaired files to the standard error stream.
        doc->pdf->setSuppressWarnings(true);
        // processFile throws both for a file it cannot open and for one that is no PDF; trying the
        // file first lets the two answer with different numbers, kPdfErrorOpen and
        // kPdfErrorDamaged.
        if (FILE* probe = std::fopen(path.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            fail(kPdfErrorOpen, "Cannot open '" + path + "'");
            return -1;
        }
        // The pages and images are read inside the try as well, because qpdf resolves objects as
        // they are asked for and damage may show up only then.
        try {
            doc->pdf->processFile(path.c_str());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*doc->pdf).getAllPages())
                doc->pages.push_back(page);
            collectImages(*doc);
        } catch (const std::exception& e) {
            fail(kPdfErrorDamaged, std::string("Cannot read the PDF: ") + e.what());
            return -1;
        }
        int handle = nextDocument++;
        documents[handle] = std::move(doc);
        succeed();
        return handle;
    }

  private:
    // Lookup tables for the document being opened. collectImages clears both, since the same
    // object numbers occur in different PDFs.
    std::map<QPDFObjGen, int> imageIds;
    std::map<std::string, int> spaceIds;

    // Returns the id of a colour space, adding it at its first use. An indexed space also adds its
    // base by a recursive call, so bases appear in the list even if no image uses them directly.
    int colourSpaceOf(Document& doc, QPDFObjectHandle space) {
        // An indirect space is known by its object number, a direct one by its written text, so
        // two images that each spell out the same array share one id. The "obj " prefix keeps the
        // two kinds of key apart.
        std::string key =
            space.isIndirect() ? "obj " + space.getObjGen().unparse(' ') : space.unparse();
        auto found = spaceIds.find(key);
        if (found != spaceIds.end()) return found->second;
        ColourSpace cs;
        // A space is either a bare name or an array led by its family name: /DeviceRGB and
        // [/ICCBased 5 0 R] give "DeviceRGB" and "ICCBased" once the slash is cut off.
        QPDFObjectHandle family =
            space.isArray() && space.getArrayNItems() > 0 ? space.getArrayItem(0) : space;
        cs.name = family.isName() ? family.getName().substr(1) : "Unknown";
        if (cs.name == "DeviceGray" || cs.name == "CalGray" || cs.name == "G" ||
            cs.name == "Separation")
            cs.components = 1;
        else if (cs.name == "DeviceRGB" || cs.name == "CalRGB" || cs.name == "RGB" ||
                 cs.name == "Lab")
            cs.components = 3;
        else if (cs.name == "DeviceCMYK" || cs.name == "CMYK")
            cs.components = 4;
        else if (cs.name == "ICCBased" && space.getArrayNItems() > 1)
            cs.components = intOf(space.getArrayItem(1).getDict().getKey("/N"), 0);
        else if (cs.name == "DeviceN" && space.getArrayNItems() > 1 &&
                 space.getArrayItem(1).isArray())
            cs.components = space.getArrayItem(1).getArrayNItems();
        // The short names get their full form here, before the test for "Indexed" below, so that
        // "I" is treated as an indexed space too.
        if (cs.name == "G") cs.name = "DeviceGray";
        if (cs.name == "RGB") cs.name = "DeviceRGB";
        if (cs.name == "CMYK") cs.name = "DeviceCMYK";
        if (cs.name == "I") cs.name = "Indexed";
        if (cs.name == "Indexed" && space.getArrayNItems() >= 4) {
            // A pixel of an indexed space is a single table index, however many components the
            // base has.
            cs.components = 1;
            cs.object = space;
        }
        // The id is registered before the base is resolved. The recursion below therefore ends
        // even when a damaged file makes a space its own base: the second visit finds the key.
        int id = (int)doc.colourSpaces.size();
        spaceIds[key] = id;
        doc.colourSpaces.push_back(cs);
        if (doc.colourSpaces[id].object.isArray()) {
            // The base's id goes into a local first, because the recursive call may grow
            // colourSpaces and move its elements. For [/Indexed /DeviceRGB 255 ...] met first in a
            // document, the indexed space gets id 0 and its base id 1.
            int base = colourSpaceOf(doc, space.getArrayItem(1));
            doc.colourSpaces[id].baseId = base;
        }
        return id;
    }

    // Returns the number of an image, adding it with its colour space and its mask when it is new.
    // The image takes its number before its mask does, so a first image with a soft mask is 0 and
    // the mask 1.
    int addImage(Document& doc, QPDFObjectHandle stream) {
        auto found = imageIds.find(stream.getObjGen());
        if (found != imageIds.end()) return found->second;
        QPDFObjectHandle dict = stream.getDict();
        Image image;
        image.stream = stream;
        image.width = intOf(dict.getKey("/Width"), 0);
        image.height = intOf(dict.getKey("/Height"), 0);
        QPDFObjectHandle mask = dict.getKey("/ImageMask");
        image.stencil = mask.isBool() && mask.getBoolValue();
        image.bpc = image.stencil ? 1 : intOf(dict.getKey("/BitsPerComponent"), 0);
        int id = (int)doc.images.size();
        // Registered before the masks are followed, so a mask that names its own image again finds
        // this number and the recursion ends.
        imageIds[stream.getObjGen()] = id;
        doc.images.push_back(image);
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        // The local image was copied into the vector above, so from here on values must be written
        // to doc.images[id]. It is indexed anew each time, as adding a mask can move the elements.
        if (!image.stencil && !space.isNull())
            doc.images[id].colourSpace = colourSpaceOf(doc, space);
        // A soft mask is preferred to an explicit one, and only the first found is recorded. /Mask
        // can also be an array of colour key ranges; that is no stream and leaves maskId at -1.
        for (const char* key : {"/SMask", "/Mask"}) {
            QPDFObjectHandle m = dict.getKey(key);
            if (m.isStream() && m.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
                int maskId = addImage(doc, m);
                doc.images[id].maskId = maskId;
                break;
            }
        }
        return id;
    }

    // The resolution an image gets from the size it is drawn at: its pixels over the lengths
    // of the matrix's axes at the first Do of the page's content that draws it.
    class Placements : public QPDFObjectHandle::ParserCallbacks {
      public:
        Placements(Extractor& x, Document& d, QPDFObjectHandle xobjects)
            : extractor(x), doc(d), names(xobjects) {}
        // The parser hands over operands before their operator, so they are gathered until an
        // operator arrives. Only q, Q, cm and Do matter here: they keep the transformation matrix
        // current and show where an image is drawn.
        void handleObject(QPDFObjectHandle obj) override {
            if (!obj.isOperator()) {
                operands.push_back(obj);
                return;
            }
            std::string op = obj.getOperatorValue();
            if (op == "q") {
                saved.push_back(ctm);
            } else if (op == "Q") {
                // A Q without a matching q is ignored and the matrix stays as it is.
                if (!saved.empty()) ctm = saved.back(), saved.pop_back();
            } else if (op == "cm" && operands.size() == 6) {
                double m[6];
                bool numbers = true;
                for (int i = 0; i < 6; i++)
                    numbers = numbers && operands[i].getValueAsNumber(m[i]);
                // The new matrix applies before the current one, hence m on the left. A cm with an
                // operand that is no number changes nothing.
                if (numbers) ctm = multiply(m, ctm);
            } else if (op == "Do" && operands.size() == 1 && operands[0].isName() &&
                       names.isDictionary()) {
                // A name missing from the resources gives null and a form gives a stream that is
                // not in imageIds; place ignores both, so drawings inside forms do not count.
                place(names.getKey(operands[0].getName()));
            }
            // Cleared after each operator, known or not; leftovers would spoil the operand counts
            // tested for cm and Do.
            operands.clear();
        }
        void handleEOF() override {}

      private:
        using Matrix = std::array<double, 6>;
        // The product of two matrices in PDF's six-number form, a applied first and then b.
        // Scaling by 2 followed by a move of 10 to the right gives {2, 0, 0, 2, 10, 0}.
        static Matrix multiply(const double* a, const Matrix& b) {
            return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                    a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                    a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
        }
        // An image fills the unit square, so the lengths of the matrix's axes are its drawn size
        // in points, 72 to the inch. 600 by 300 pixels under "144 0 0 72 0 0 cm" measure 2 by 1
        // inches and get 300 pixels an inch both ways.
        void place(QPDFObjectHandle stream) {
            if (!stream.isStream()) return;
            auto found = extractor.imageIds.find(stream.getObjGen());
            if (found == extractor.imageIds.end()) return;
            Image& image = doc.images[(size_t)found->second];
            // The first usable placement wins, also across pages. One refused below leaves 0 here,
            // so a later drawing can still supply the resolution.
            if (image.dpiX > 0) return;
            double across = std::hypot(ctm[0], ctm[1]) / 72, down = std::hypot(ctm[2], ctm[3]) / 72;
            // A quarter turn puts the image's columns along the page's y axis: the lengths
            // of the axes hold either way.
            double x = image.width / across, y = image.height / down;
            // An axis of length zero divides to infinity or NaN, which isfinite refuses. Both
            // values are set together or not at all.
            if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && x < 1e6 && y < 1e6)
                image.dpiX = x, image.dpiY = y;
        }
        Extractor& extractor;
        Document& doc;
        QPDFObjectHandle names;
        std::vector<QPDFObjectHandle> operands;
        Matrix ctm = {1, 0, 0, 1, 0, 0};
        std::vector<Matrix> saved;
    };

    void placeImages(Document& doc, QPDFPageObjectHelper& page) {
        // getAttribute also finds resources the page inherits from its parent nodes in the page
        // tree.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle xobjects =
            resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (!xobjects.isDictionary()) return;
        // A new object for each page, so the matrix starts as the identity and nothing saved on
        // one page reaches the next.
        Placements placements(*this, doc, xobjects);
        try {
            page.parseContents(&placements);
        } catch (const std::exception&) {
            // A content stream that cannot be parsed leaves its images without a resolution.
        }
    }

    void collectImages(Document& doc) {
        imageIds.clear();
        spaceIds.clear();
        // Page by page, the images are numbered first and then placed: place finds an image only
        // through imageIds, so the order of the two steps matters.
        for (QPDFPageObjectHelper& page : doc.pages) {
            std::vector<QPDFObjectHandle> found;
            page.forEachXObject(
                true,
                [&](QPDFObjectHandle& obj, QPDFObjectHandle&, std::string const&) {
                    found.push_back(obj);
                },
                [](QPDFObjectHandle obj) {
                    return obj.isStream() &&
                           obj.getDict().getKey("/Subtype").isNameAndEquals("/Image");
                });
            for (QPDFObjectHandle& obj : found)
                addImage(doc, obj);
            placeImages(doc, page);
        }
    }
};

// Writes bytes to the path; false when any part failed (nothing is left then).
bool writeBytes(const std::string& path, const unsigned char* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write. Its result counts, because
    // buffered bytes may fail to reach the disk only at this point.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

// A JPEG stream's JFIF marker given the image's placement as dots an inch, rounded to the
// marker's whole numbers; a stream without a JFIF marker gets one after its start.
void withJfifDensity(std::string* jpeg, const Image& image) {
    if (!(image.dpiX >= 1 && image.dpiY >= 1 && image.dpiX < 65536 && image.dpiY < 65536)) return;
    std::string& j = *jpeg;
    // Data that does not begin with the JPEG start marker FF D8 is left unchanged.
    if (j.size() < 4 || (unsigned char)j[0] != 0xFF || (unsigned char)j[1] != 0xD8) return;
    // JPEG stores numbers high byte first: 300 is 0x012C and becomes 01 2C.
    auto put16 = [](std::string& s, size_t at, long v) {
        s[at] = (char)(v >> 8 & 0xFF);
        s[at + 1] = (char)(v & 0xFF);
    };
    long x = std::lround(image.dpiX), y = std::lround(image.dpiY);
    // The JFIF segment follows the start marker: FF E0 at 2, its length at 4, "JFIF" with a zero
    // byte at 6, the version at 11, the unit at 13 and the two densities at 14 and 16. Hence at
    // least 18 bytes are needed before any is changed.
    if (j.size() >= 18 && (unsigned char)j[2] == 0xFF && (unsigned char)j[3] == 0xE0 &&
        j.compare(6, 5, std::string("JFIF\0", 5)) == 0) {
        j[13] = 1; // dots an inch
        put16(j, 14, x);
        put16(j, 16, y);
        return;
    }
    // The length 18 is given because the text holds zero bytes that would end it early. The
    // offsets are two lower than above, as the start marker is not part of it, and the unit byte
    // is already 1.
    std::string app0("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x00\x00\x00\x00\x00", 18);
    put16(app0, 12, x);
    put16(app0, 14, y);
    j.insert(2, app0);
}

// Opens the file and sets the tags both TIFF writers share. The caller still has to set depth,
// samples, photometric and compression, and must close the handle; null means the file could not
// be created.
TIFF* openTiff(const std::string& path, const Image& image) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)image.height);
    // All rows go into a single strip, which lets writeFax store the whole fax stream as strip 0.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)image.height);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (image.dpiX > 0 && image.dpiY > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, (float)image.dpiX);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, (float)image.dpiY);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    return tif;
}

} // namespace

// Defined outside the unnamed namespace because the header declares it globally. Deleting it frees
// the documents still open.
struct TET {
    Extractor extractor;
};

namespace {

// The way from a caller's pointer to its state; a null object ends here as misuse.
Extractor& use(TET* tet) {
    if (!tet) misuse("null object");
    return tet->extractor;
}

// "images[N]/key" or "colorspaces[N]/key": the index and the key; false when the path has
// another form.
bool splitPath(const std::string& path, const std::string& list, long* index, std::string* key) {
    std::string head = list + "[";
    if (path.compare(0, head.size(), head) != 0) return false;
    size_t close = path.find("]/", head.size());
    // "images[12]/Width" gives 12 and "Width". Empty brackets are refused here and
    // "images[1x]/Width" by the test of *end below. A negative or huge number passes, and imageAt
    // or spaceAt then refuses it.
    if (close == std::string::npos || close == head.size()) return false;
    char* end = nullptr;
    std::string digits = path.substr(head.size(), close - head.size());
    *index = std::strtol(digits.c_str(), &end, 10);
    if (*end) return false;
    *key = path.substr(close + 2);
    return true;
}

// Throws for a number out of range, so a caller can use the result without a further test.
const Image& imageAt(Document& doc, long index) {
    if (index < 0 || index >= (long)doc.images.size())
        misuse("image " + std::to_string(index) + " does not exist");
    return doc.images[(size_t)index];
}

const ColourSpace& spaceAt(Document& doc, long index) {
    if (index < 0 || index >= (long)doc.colourSpaces.size())
        misuse("colour space " + std::to_string(index) + " does not exist");
    return doc.colourSpaces[(size_t)index];
}

// The photometric interpretation under which the fax code's black runs show black.
uint16_t faxPhotometric(QPDFObjectHandle dict) {
    QPDFObjectHandle blackIs1 = lastDecodeParms(dict).getKey("/BlackIs1");
    bool black1 = blackIs1.isBool() && blackIs1.getBoolValue();
    // By default the fax code's black runs become samples of 0, which show black, so MINISWHITE
    // fits, fax data in TIFF counting black as 1. /BlackIs1 true or a /Decode of [1 0] each turns
    // this round; both together cancel out.
    return black1 == decodeInverted(dict) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
}

// Wraps the fax data in a TIFF without decoding it. This works only if the fax filter is the
// stream's sole filter, which TET_write_image_file has checked. On failure it records the error
// itself; success is recorded by the caller.
int writeFax(Extractor& x, const Image& image, const std::string& path) {
    QPDFObjectHandle dict = image.stream.getDict();
    QPDFObjectHandle parms = lastDecodeParms(dict);
    // /K chooses the coding: below 0 is group 4, 0 (also the default) one-dimensional group 3,
    // above 0 group 3 with two-dimensional rows mixed in.
    int k = intOf(parms.getKey("/K"), 0);
    if (image.width <= 0 || image.height <= 0) { // libtiff would write a file without pixels
        x.fail(kPdfErrorDecode, "The image has no pixels");
        return -1;
    }
    std::shared_ptr<Buffer> data = image.stream.getRawStreamData();
    TIFF* tif = openTiff(path, image);
    if (!tif) {
        x.fail(kPdfErrorWrite, "Cannot write '" + path + "'");
        return -1;
    }
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, faxPhotometric(dict));
    if (k < 0) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        QPDFObjectHandle align = parms.getKey("/EncodedByteAlign");
        uint32_t options = (k > 0 ? GROUP3OPT_2DENCODING : 0) |
                           (align.isBool() && align.getBoolValue() ? GROUP3OPT_FILLBITS : 0);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
    }
    // A raw strip is stored byte for byte, without passing through libtiff's encoder.
    bool ok = TIFFWriteRawStrip(tif, 0, data->getBuffer(), (tmsize_t)data->getSize()) >= 0;
    TIFFClose(tif);
    if (!ok) {
        std::remove(path.c_str());
        x.fail(kPdfErrorWrite, "Cannot write '" + path + "'");
        return -1;
    }
    return kPdfImageTiff;
}

// The palette of an indexed space over a grey or RGB base, as TIFF's 16-bit colour map.
bool paletteOf(Document& doc, const ColourSpace& cs, int bpc, std::vector<uint16_t>* map) {
    // spaceAt throws for -1, so the caller must have tested baseId first.
    const ColourSpace& base = spaceAt(doc, cs.baseId);
    if (base.components != 1 && base.components != 3) return false;
    QPDFObjectHandle lookup = cs.object.getArrayItem(3);
    std::string bytes;
    if (lookup.isString()) {
        bytes = lookup.getStringValue();
    } else if (lookup.isStream()) {
        std::shared_ptr<Buffer> b = lookup.getStreamData(qpdf_dl_specialized);
        bytes.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    } else {
        return false;
    }
    // TIFF wants a full table of 2^bpc entries per colour, even when the PDF's table is shorter.
    size_t entries = (size_t)1 << bpc;
    map->assign(3 * entries, 0);
    for (size_t i = 0; i < entries; i++) {
        for (int c = 0; c < 3; c++) {
            // The PDF's table is interleaved, TIFF's map holds all reds, then greens, then blues.
            // With 2 bits and an RGB base, the green of entry 1 is read from byte 1 * 3 + 1 = 4
            // and goes to map position 1 * 4 + 1 = 5. A grey base gives the same byte to all
            // three.
            size_t at = i * (size_t)base.components + (base.components == 3 ? (size_t)c : 0);
            // Entries beyond the end of the table become black. Multiplying by 257 spreads 8 bits
            // over 16 exactly: 0 stays 0 and 255 becomes 65535.
            unsigned char v = at < bytes.size() ? (unsigned char)bytes[at] : 0;
            (*map)[c * entries + i] = (uint16_t)(v * 257);
        }
    }
    return true;
}

// Chooses the TIFF layout from the colour space and depth, decodes the stream, checks its length
// and writes it row by row. The file is opened only after these checks, so an unsupported or short
// image leaves none behind.
int writeDecoded(Extractor& x, Document& doc, const Image& image, const std::string& path) {
    QPDFObjectHandle dict = image.stream.getDict();
    int samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::vector<uint16_t> palette;
    if (image.stencil) {
        // Samples of 0 paint unless /Decode is [1 0].
        photometric = decodeInverted(dict) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    } else {
        if (image.colourSpace < 0) {
            x.fail(kPdfErrorUnsupported, "The image has no colour space");
            return -1;
        }
        const ColourSpace& cs = spaceAt(doc, image.colourSpace);
        auto refuse = [&] {
            x.fail(kPdfErrorUnsupported, "Colour space " + cs.name + " with " +
                                             std::to_string(image.bpc) + " bits cannot be written");
            return -1;
        };
        // The depth first: every use below (the palette's size, the row's size) trusts it.
        if (!(image.bpc == 1 || image.bpc == 2 || image.bpc == 4 || image.bpc == 8 ||
              image.bpc == 16))
            return refuse();
        bool supported = true;
        // Must come before the one-component case, since an indexed space also has one component
        // and would be written as grey.
        if (cs.name == "Indexed") {
            // A space of fewer than four entries has no base and no table to take colours from.
            supported = image.bpc <= 8 && cs.baseId >= 0 && paletteOf(doc, cs, image.bpc, &palette);
            photometric = PHOTOMETRIC_PALETTE;
        } else if (cs.components == 1 && cs.name != "Separation" && cs.name != "DeviceN") {
            // Separation is kept out of this branch because its samples are amounts of ink, where
            // 0 is the lightest, the reverse of grey.
            if (image.bpc == 1 && decodeInverted(dict)) photometric = PHOTOMETRIC_MINISWHITE;
        } else if (cs.components == 3 && cs.name != "Lab") {
            samples = 3;
            photometric = PHOTOMETRIC_RGB;
            supported = image.bpc == 8 || image.bpc == 16;
        } else if (cs.components == 4 && cs.name != "DeviceN") {
            samples = 4;
            photometric = PHOTOMETRIC_SEPARATED;
            supported = image.bpc == 8 || image.bpc == 16;
        } else {
            supported = false;
        }
        if (!supported) return refuse();
    }
    std::shared_ptr<Buffer> data;
    try {
        // This level undoes general and run-length compression but not lossy image formats; a
        // filter qpdf cannot undo throws and becomes a decode error.
        data = image.stream.getStreamData(qpdf_dl_specialized);
    } catch (const std::exception& e) {
        x.fail(kPdfErrorDecode, std::string("Cannot decode the image: ") + e.what());
        return -1;
    }
    // In 64 bits with overflow checks: a wrapped product would pass a short stream.
    uint64_t rowBits = 0, total = 0;
    bool fits =
        image.width > 0 && image.height > 0 &&
        !__builtin_mul_overflow((uint64_t)image.width, (uint64_t)(samples * image.bpc), &rowBits) &&
        !__builtin_mul_overflow((rowBits + 7) / 8, (uint64_t)image.height, &total);
    // Rows are padded to whole bytes: 10 one-bit pixels take 2 bytes, 10 RGB pixels of 8 bits take
    // 30. The value is meaningful only when fits is true, which is tested before its use. Data
    // longer than total is accepted and the rest ignored.
    size_t rowBytes = (size_t)((rowBits + 7) / 8);
    if (!fits || data->getSize() < total) {
        x.fail(kPdfErrorDecode, "The image's data is shorter than its size");
        return -1;
    }
    TIFF* tif = openTiff(path, image);
    if (!tif) {
        x.fail(kPdfErrorWrite, "Cannot write '" + path + "'");
        return -1;
    }
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)image.bpc);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (!palette.empty()) {
        // The palette is three equal runs, one for each colour, and libtiff takes a pointer to the
        // start of each.
        size_t n = palette.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, palette.data(), palette.data() + n,
                     palette.data() + 2 * n);
    }
    bool ok = true;
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; ok && y < image.height; y++) {
        // TIFFWriteScanline takes a writable buffer, so each row goes through a copy and the
        // decoded data stays untouched.
        std::copy_n(data->getBuffer() + (size_t)y * rowBytes, rowBytes, row.begin());
        ok = TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0) >= 0;
    }
    TIFFClose(tif);
    if (!ok) {
        std::remove(path.c_str());
        x.fail(kPdfErrorWrite, "Cannot write '" + path + "'");
        return -1;
    }
    return kPdfImageTiff;
}

} // namespace

// Reads the whole list even after the key was found, so an error further on is still noticed and
// the last of several equal keys wins. *value may already be set when the result is false; use it
// only after true.
bool PdfExtractOption(const std::wstring& optlist, const std::wstring& key, std::wstring* value,
                      bool* malformed) {
    *malformed = false;
    bool found = false;
    size_t at = 0, n = optlist.size();
    while (at < n) {
        while (at < n && optlist[at] == L' ')
            at++;
        if (at >= n) break;
        size_t eq = optlist.find(L'=', at);
        if (eq == std::wstring::npos) {
            *malformed = true;
            return false;
        }
        std::wstring name = optlist.substr(at, eq - at);
        at = eq + 1;
        std::wstring text;
        if (at < n && optlist[at] == L'{') {
            int depth = 1;
            at++;
            while (at < n) {
                wchar_t c = optlist[at++];
                // The escaped character is taken without counting braces: {a\}b} gives "a}b".
                // Unescaped inner braces must balance and stay in the value, so {a{b}c} gives
                // "a{b}c".
                if (c == L'\\' && at < n) {
                    text += optlist[at++];
                    continue;
                }
                if (c == L'{') depth++;
                if (c == L'}' && --depth == 0) break;
                text += c;
            }
            if (depth != 0) {
                *malformed = true;
                return false;
            }
        } else {
            // A value that does not start with a brace runs to the next space, with no escapes.
            while (at < n && optlist[at] != L' ')
                text += optlist[at++];
        }
        // Catches "={x}" as well as a stray word before a key, as in "foo dpi={72}", where the
        // name would be "foo dpi".
        if (name.empty() || name.find(L' ') != std::wstring::npos) {
            *malformed = true;
            return false;
        }
        if (name == key) {
            *value = text;
            found = true;
        }
    }
    return found;
}

TET* TET_new2() {
    return new TET;
}

void TET_delete(TET* tet) {
    delete tet;
}

void TET_set_option(TET* tet, const wchar_t* optlist) {
    Extractor& x = use(tet);
    std::wstring ignored;
    bool malformed = false;
    // The list is parsed only to find out whether it is well formed; the value is dropped. A bad
    // list throws here, while TET_write_image_file answers -1 for one.
    PdfExtractOption(optlist ? optlist : L"", L"searchpath", &ignored, &malformed);
    if (malformed) misuse("bad option list");
    x.succeed();
}

int TET_open_document(TET* tet, const wchar_t* filename, const wchar_t* optlist) {
    Extractor& x = use(tet);
    (void)optlist;
    if (!filename) misuse("null file name");
    return x.open(utf8(filename));
}

void TET_close_document(TET* tet, int doc) {
    Extractor& x = use(tet);
    // Called for its check alone: an unknown handle throws before anything is erased.
    x.document(doc);
    // Page handles of the document go with it, so closing one of them afterwards is misuse.
    for (auto it = x.pages.begin(); it != x.pages.end();)
        it = it->second == doc ? x.pages.erase(it) : std::next(it);
    x.documents.erase(doc);
    x.succeed();
}

int TET_get_errnum(TET* tet) {
    // Reading the error does not reset it, so number and text can be fetched one after the other
    // in either order.
    return use(tet).errnum;
}

const char* TET_get_errmsg(TET* tet) {
    return use(tet).errmsg.c_str();
}

double TET_pcos_get_number(TET* tet, int doc, const char* path) {
    Extractor& x = use(tet);
    Document& d = x.document(doc);
    std::string p = path ? path : "";
    long index = 0;
    std::string key;
    double result = 0;
    if (p == "length:pages") {
        result = (double)d.pages.size();
    } else if (p == "length:images") {
        result = (double)d.images.size();
    } else if (p == "length:colorspaces") {
        result = (double)d.colourSpaces.size();
    } else if (splitPath(p, "images", &index, &key)) {
        const Image& image = imageAt(d, index);
        if (key == "Width")
            result = image.width;
        else if (key == "Height")
            result = image.height;
        else if (key == "bpc")
            result = image.bpc;
        else if (key == "colorspaceid")
            result = image.colourSpace;
        else if (key == "mergetype")
            result = 0;
        else if (key == "small")
            result = image.width <= kSmallImagePixels || image.height <= kSmallImagePixels;
        else if (key == "stencilmask")
            result = image.stencil;
        else if (key == "maskid")
            result = image.maskId;
        else
            misuse("unknown path " + p);
    } else if (splitPath(p, "colorspaces", &index, &key)) {
        const ColourSpace& cs = spaceAt(d, index);
        if (key == "components")
            result = cs.components;
        else if (key == "baseid")
            result = cs.baseId;
        else
            misuse("unknown path " + p);
    } else {
        misuse("unknown path " + p);
    }
    // Reached only with a known path; misuse above throws first and leaves the earlier error in
    // place.
    x.succeed();
    return result;
}

const char* TET_pcos_get_string(TET* tet, int doc, const char* path) {
    Extractor& x = use(tet);
    Document& d = x.document(doc);
    std::string p = path ? path : "";
    long index = 0;
    std::string key;
    if (!splitPath(p, "colorspaces", &index, &key) || key != "name") misuse("unknown path " + p);
    x.stringResult = spaceAt(d, index).name;
    x.succeed();
    return x.stringResult.c_str();
}

int TET_open_page(TET* tet, int doc, int pagenumber, const wchar_t* optlist) {
    Extractor& x = use(tet);
    Document& d = x.document(doc);
    (void)optlist;
    // Pages are only checked against the count and given a handle; nothing is loaded, and the
    // other calls do not ask for a page handle.
    if (pagenumber < 1 || pagenumber > (int)d.pages.size()) {
        x.fail(kPdfErrorPage, "Page " + std::to_string(pagenumber) + " does not exist");
        return -1;
    }
    int handle = x.nextPage++;
    x.pages[handle] = doc;
    x.succeed();
    return handle;
}

void TET_close_page(TET* tet, int page) {
    Extractor& x = use(tet);
    if (!x.pages.erase(page)) misuse("page handle " + std::to_string(page) + " is not open");
    x.succeed();
}

// Picks the output by the stream's last filter: formats that are files of their own are copied as
// they are, fax data goes to writeFax and the rest to writeDecoded. The extension is added to the
// given name here.
int TET_write_image_file(TET* tet, int doc, int imageid, const wchar_t* optlist) {
    Extractor& x = use(tet);
    Document& d = x.document(doc);
    const Image& image = imageAt(d, imageid);
    std::wstring name;
    bool malformed = false;
    if (!PdfExtractOption(optlist ? optlist : L"", L"filename", &name, &malformed) ||
        name.empty()) {
        x.fail(kPdfErrorOptions, malformed ? "Bad option list" : "No file name in the option list");
        return -1;
    }
    std::string base = utf8(name);
    size_t filters = 0;
    std::string filter;
    try {
        filter = lastFilter(image.stream.getDict(), &filters);
        const std::map<std::string, std::pair<const char*, int>> raw = {
            {"/DCTDecode", {".jpg", kPdfImageJpeg}},
            {"/DCT", {".jpg", kPdfImageJpeg}},
            {"/JPXDecode", {".jp2", kPdfImageJp2}},
            {"/JBIG2Decode", {".jbig2", kPdfImageJbig2}},
        };
        auto kind = raw.find(filter);
        bool fax = filter == "/CCITTFaxDecode" || filter == "/CCF";
        // These kinds are written from the raw stream, which would still carry the outer encoding:
        // DCT data inside Flate is no JPEG file. Other images may have several filters, as
        // writeDecoded has qpdf undo them.
        if ((kind != raw.end() || fax) && filters > 1) {
            x.fail(kPdfErrorUnsupported,
                   "Filters before " + filter.substr(1) + " are not supported");
            return -1;
        }
        int result = -1;
        if (kind != raw.end()) {
            std::string path = base + kind->second.first;
            std::shared_ptr<Buffer> data = image.stream.getRawStreamData();
            std::string bytes((const char*)data->getBuffer(), data->getSize());
            if (kind->second.second == kPdfImageJpeg) withJfifDensity(&bytes, image);
            if (writeBytes(path, (const unsigned char*)bytes.data(), bytes.size()))
                result = kind->second.second;
            else
                x.fail(kPdfErrorWrite, "Cannot write '" + path + "'");
        } else if (fax) {
            result = writeFax(x, image, base + ".tif");
        } else {
            result = writeDecoded(x, d, image, base + ".tif");
        }
        // The writers have already recorded their own failure, so the error is cleared only on
        // success.
        if (result >= 0) x.succeed();
        return result;
    } catch (const PdfExtractError&) {
        // PdfExtractError is itself a std::exception; without this clause the next one would turn
        // misuse into a decode failure.
        throw;
    } catch (const std::exception& e) {
        x.fail(kPdfErrorDecode, std::string("Cannot read the image: ") + e.what());
        return -1;
    }
}
