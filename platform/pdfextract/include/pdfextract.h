/*
 * pdfextract.h - the stand-in of the PDF image-extraction library the plug-in calls through
 * its C-style TET_ functions: open a PDF, answer questions about its pages and images by
 * pCOS-style paths, and write each image into a file of its own in its natural format.
 *
 * The PDF work is done by qpdf.  What the stand-in answers:
 *   - Images are the image XObjects of the pages (those of nested forms included) and the
 *     soft masks and explicit masks they name, numbered from 0 across the document in page
 *     order without repeats (an image used twice keeps its first number).  Inline images are
 *     not images here.  Nothing is merged: "mergetype" is always 0.
 *   - "small" is 1 when the width or the height is at most kSmallImagePixels.
 *   - Number paths: "length:pages", "length:images", "length:colorspaces",
 *     "images[N]/Width", "/Height", "/bpc", "/colorspaceid", "/mergetype", "/small",
 *     "/stencilmask" (1 for an image mask), "/maskid" (the image number of its soft or explicit
 *     mask, -1 without), "colorspaces[N]/components", "colorspaces[N]/baseid" (an indexed
 *     space's base, -1 otherwise).  String path: "colorspaces[N]/name" ("DeviceGray",
 *     "DeviceRGB", "DeviceCMYK", "Indexed", "ICCBased", ...).  An image mask has colour space
 *     -1 and 1 bit.
 *   - TET_write_image_file writes DCT data as ".jpg" (20), JPX as ".jp2" (31), JBIG2 as
 *     ".jbig2" (50; a global segment stream is not included), CCITT fax data unchanged inside
 *     a TIFF with its group 3 or group 4 compression, and every other image decoded by qpdf
 *     into a PackBits TIFF (grey, RGB, CMYK, palette or one bit; a /Decode array is honoured
 *     for one-bit images only), both as ".tif" (10).  A failure answers -1 with the error's
 *     number and text.
 *
 * Option lists are "key={value} key={value}"; inside the braces a backslash takes the next
 * character as it is, so "\}", "\{" and "\\" stand for '}', '{' and '\'.  The write of an image
 * reads "filename" (the name without extension, required) and "dpi" (accepted, not used: the
 * files keep the PDF's pixels, and state the resolution of the image's first placement on a
 * page's own content, its pixels over the placed size, in pixels an inch: in the TIFF's tags
 * or the JPEG's JFIF marker); TET_set_option accepts "searchpath" (not used); the document
 * and page option lists may be empty.
 *
 * Misuse - a null object, a document or page handle that is not open, an image number out of
 * range, a path the stand-in does not know - throws PdfExtractError with its number and text.
 * Failures of the work itself answer -1 and leave the number and text for TET_get_errnum and
 * TET_get_errmsg.
 */
#ifndef ZELRAST_PDFEXTRACT_H
#define ZELRAST_PDFEXTRACT_H

#include <stdexcept>
#include <string>

struct TET;

// Image type codes of written files.
enum : int {
    kPdfImageTiff = 10,
    kPdfImageJpeg = 20,
    kPdfImageJp2 = 31,
    kPdfImageJbig2 = 50,
};
// Width or height at most this many pixels: the image is small.
inline constexpr int kSmallImagePixels = 4;

// Error numbers.
enum : int {
    kPdfErrorNone = 0,
    kPdfErrorOpen = 1001,        // the file cannot be read
    kPdfErrorDamaged = 1002,     // not a PDF, or one qpdf cannot repair
    kPdfErrorPage = 1003,        // no such page
    kPdfErrorOptions = 1004,     // a bad option list
    kPdfErrorDecode = 1005,      // the image's data cannot be decoded
    kPdfErrorUnsupported = 1006, // a colour space or depth no file format here can hold
    kPdfErrorWrite = 1007,       // the file cannot be written
    kPdfErrorMisuse = 2001,      // thrown only
};

class PdfExtractError : public std::runtime_error {
  public:
    PdfExtractError(int number, const std::string& text)
        : std::runtime_error(text), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

TET* TET_new2();
void TET_delete(TET* tet);
void TET_set_option(TET* tet, const wchar_t* optlist);
// A document handle (from 0), -1 when the file cannot be opened as a PDF.
int TET_open_document(TET* tet, const wchar_t* filename, const wchar_t* optlist);
void TET_close_document(TET* tet, int doc);
// The number and text of the last failure (0 and "" when the last call succeeded).
int TET_get_errnum(TET* tet);
const char* TET_get_errmsg(TET* tet);
double TET_pcos_get_number(TET* tet, int doc, const char* path);
// Valid until the next call on the object.
const char* TET_pcos_get_string(TET* tet, int doc, const char* path);
// A page handle, -1 when the page does not exist (pages count from 1).
int TET_open_page(TET* tet, int doc, int pagenumber, const wchar_t* optlist);
void TET_close_page(TET* tet, int page);
// The image type code of the file written, -1 on failure.
int TET_write_image_file(TET* tet, int doc, int imageid, const wchar_t* optlist);

// The value of key in an option list (escapes undone); false when the key is missing or the
// list is malformed (unbalanced braces, a value without braces).
bool PdfExtractOption(const std::wstring& optlist, const std::wstring& key, std::wstring* value,
                      bool* malformed);

#endif
