// pdfwriter.h - the PDF library the images-to-PDF program is written against, as a stand-in
// over libharu (document, pages, fonts) and libtiff (TIFF reading, CCITT G4 coding) and libpng.
//
// Members and their behaviour are the ones the program relies on:
//   set_option      only "errorpolicy=return" (any other option list is refused);
//   begin_document  opens the output file at once: -1 when it cannot be created;
//   set_info        "Creator", "Author", "Title", "Subject", "Keywords" (any Unicode text);
//   load_image      type "auto": TIFF (first page; one bit per pixel of any compression is
//                   stored as a one-bit CCITT G4 image, 8-bit grey as grey, everything else
//                   libtiff reads as RGB), PNG and JPEG; the resolution comes from the file,
//                   72 dpi without one; -1 for anything else;
//   begin_page_ext, fit_image ("adjustpage": the page takes the image's size in points,
//                   pixels x 72 / dpi), close_image, end_page_ext;
//   fit_textline    "fontname={..} encoding=unicode embedding fontsize=N": the font is the
//                   installed TrueType face that fontconfig matches to the name (a metric
//                   compatible one for the standard names), always embedded;
//   end_document    writes the file; a failed write is an exception.
// begin_document and load_image report failure by -1 under "errorpolicy=return" and by the
// exception otherwise; every other failure is the exception. get_errnum and get_errmsg give
// the last failure either way.
//
// Limits of the stand-in: a page side is at most 14400 points (200 inches, the writer's
// limit); an image whose page would be larger is scaled down into it, keeping its aspect.
// A page side below 3 points is widened to 3 points, the image keeping its size. Bitonal
// images are drawn as stencil masks painted black on the white page, so a renderer maps
// their pixels one to one. Text is drawn in the font's Latin-1 range; other characters are
// refused.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// Error numbers of the stand-in.
enum PdfWriterError {
    PDFW_ERR_OPTION = 1100,      // an option list that is not accepted
    PDFW_ERR_SCOPE = 1101,       // a call outside the document or page it needs
    PDFW_ERR_ARGUMENT = 1102,    // a bad number, handle or text
    PDFW_ERR_CREATE = 1103,      // the output file cannot be created
    PDFW_ERR_WRITE = 1104,       // the output file cannot be written
    PDFW_ERR_OPENIMAGE = 1105,   // the image file cannot be opened
    PDFW_ERR_IMAGEFORMAT = 1106, // not an image this writer reads, or a broken one
    PDFW_ERR_FONT = 1107,        // no usable font for the name
    PDFW_ERR_LIBRARY = 1108,     // the PDF writer underneath refused a call
    PDFW_ERR_MEMORY = 1109,      // out of memory, or an image too large to hold
};

class PdfWriter final {
  public:
    class Exception final : public std::runtime_error {
      public:
        Exception(int errnum, const std::wstring& errmsg, const std::wstring& apiname);
        int get_errnum() const { return m_errnum; }
        std::wstring get_errmsg() const { return m_errmsg; }
        std::wstring get_apiname() const { return m_apiname; }

      private:
        int m_errnum;
        std::wstring m_errmsg, m_apiname;
    };

    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    void set_option(const std::wstring& optlist);
    int begin_document(const std::wstring& filename, const std::wstring& optlist);
    void set_info(const std::wstring& key, const std::wstring& value);
    int load_image(const std::wstring& imagetype, const std::wstring& filename,
                   const std::wstring& optlist);
    void close_image(int image);
    void begin_page_ext(double width, double height, const std::wstring& optlist);
    void fit_image(int image, double x, double y, const std::wstring& optlist);
    void fit_textline(const std::wstring& text, double x, double y, const std::wstring& optlist);
    void end_page_ext(const std::wstring& optlist);
    void end_document(const std::wstring& optlist);
    std::wstring get_errmsg() const;
    int get_errnum() const;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};
