/*
 * pdfwriter.cpp - the document side of the PDF writer stand-in: the PdfWriter members and
 * its exception.
 *
 * One libharu document per begin_document. The output file is opened at begin_document, so
 * that an unwritable path is known at once, and written at end_document by libharu straight
 * into it; a document that is never ended, or whose writing fails, leaves no file behind. libharu
 * reports its errors through a handler that only records them; every call is checked afterwards and
 * a failure goes through one funnel that sets the last error and throws (or, for the two calls the
 * error policy covers, returns -1).
 */
#include "pdfwriter.h"

#include "pdfw_internal.h"
#include "zwsys.h"

#include <fontconfig/fontconfig.h>
#include <hpdf_doc.h>
#include <hpdf_streams.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// libharu's page side limits, in points.
constexpr double kMaxSide = 14400.0;
constexpr double kMinSide = 3.0;

void HPDF_STDCALL recordError(HPDF_STATUS error, HPDF_STATUS detail, void* user);

// The document's output file as a libharu stream. libharu hands everything over in pieces of
// 4 KB at most, and the file system takes a write of a megabyte at a third of the cost of the
// same bytes in such pieces: small pieces gather in a buffer, and the pieces of a coded image,
// handed over in place (PdfwPassage), join into one run of its bytes where they lie, written
// together with the bytes before it. The first failed write's errno is kept.
struct FileSink {
    static constexpr size_t kGather = 1 << 20;
    int fd;
    PdfwPassage* passage;
    int error = 0;
    bool lost = false; // an image's bytes were read but not written on: the file lacks them
    std::vector<unsigned char> gathered;
    const unsigned char* run = nullptr; // coded bytes that follow the gathered ones
    size_t runSize = 0;

    FileSink(int f, PdfwPassage* p) : fd(f), passage(p) { gathered.reserve(kGather); }

    void writeOut(const unsigned char* extra, size_t extraSize) {
        iovec v[3] = {{gathered.data(), gathered.size()},
                      {const_cast<unsigned char*>(run), runSize},
                      {const_cast<unsigned char*>(extra), extraSize}};
        int n = 3, at = 0;
        while (at < n && !error) {
            if (v[at].iov_len == 0) {
                ++at;
                continue;
            }
            ssize_t k = writev(fd, v + at, n - at);
            if (k <= 0) {
                if (k < 0 && errno == EINTR) continue;
                error = k < 0 ? errno : EIO;
                break;
            }
            for (size_t left = (size_t)k; left > 0;) {
                size_t t = std::min(left, v[at].iov_len);
                v[at].iov_base = (char*)v[at].iov_base + t, v[at].iov_len -= t, left -= t;
                if (v[at].iov_len == 0) ++at;
            }
        }
        gathered.clear(), run = nullptr, runSize = 0;
    }
    void put(const unsigned char* ptr, size_t size) {
        if (run || gathered.size() + size > kGather) writeOut(nullptr, 0);
        if (size >= kGather)
            writeOut(ptr, size);
        else
            gathered.insert(gathered.end(), ptr, ptr + size);
    }
    void putInPlace(const unsigned char* from, size_t size) {
        if (run && run + runSize == from) {
            runSize += size;
            return;
        }
        if (run) writeOut(nullptr, 0);
        run = from, runSize = size;
    }
};

HPDF_STATUS sinkWrite(HPDF_Stream stream, const HPDF_BYTE* ptr, HPDF_UINT size) {
    auto* sink = (FileSink*)stream->attr;
    PdfwPassage* p = sink->passage;
    const unsigned char* from = nullptr;
    if (p->buffer) {
        // Only the write of the buffer the image's read left unfilled may follow that read.
        if (ptr == p->buffer && size == p->size)
            from = p->from;
        else
            sink->lost = true;
        p->buffer = nullptr;
    }
    if (sink->error || sink->lost) return HPDF_FILE_IO_ERROR;
    if (from)
        sink->putInPlace(from, size);
    else
        sink->put(ptr, size);
    return sink->error ? HPDF_FILE_IO_ERROR : HPDF_OK;
}

} // namespace

struct PdfWriter::State {
    bool errorReturn = false;
    HPDF_Doc doc = nullptr;
    int out = -1;
    PdfwPassage passage;
    std::string path;
    HPDF_Page page = nullptr;
    std::vector<PdfwImage> images;
    std::map<std::string, HPDF_Font> fonts; // by font file
    int errnum = 0;
    std::wstring errmsg;
    HPDF_STATUS hpdfError = 0, hpdfDetail = 0;

    [[noreturn]] void fail(int num, const std::wstring& msg, const wchar_t* api) {
        errnum = num, errmsg = msg;
        throw Exception(num, msg, api);
    }
    // The failure of a call covered by the error policy: -1, or the exception.
    int failOrReturn(int num, const std::wstring& msg, const wchar_t* api) {
        if (!errorReturn) fail(num, msg, api);
        errnum = num, errmsg = msg;
        return -1;
    }
    // Throws when libharu recorded an error since the last check.
    void check(const wchar_t* api) {
        if (!doc || HPDF_GetError(doc) == HPDF_OK) return;
        wchar_t text[96];
        swprintf(text, 96, L"PDF writer error 0x%04lX (detail %lu)", (unsigned long)hpdfError,
                 (unsigned long)hpdfDetail);
        HPDF_ResetError(doc);
        fail(PDFW_ERR_LIBRARY, text, api);
    }
    void needDocument(const wchar_t* api, bool pageOpen) {
        if (!doc) fail(PDFW_ERR_SCOPE, L"Function must not be called outside a document", api);
        if (pageOpen && !page) fail(PDFW_ERR_SCOPE, L"Function must be called inside a page", api);
        if (!pageOpen && page) fail(PDFW_ERR_SCOPE, L"Function must not be called in a page", api);
    }
    void needEmptyOptions(const std::wstring& optlist, const wchar_t* api) {
        if (!optlist.empty()) fail(PDFW_ERR_OPTION, L"Unknown option list '" + optlist + L"'", api);
    }
    void dropDocument() {
        for (const PdfwImage& im : images)
            if (im.params && !HPDF_Dict_GetItem(im.image, "DecodeParms", HPDF_OCLASS_ARRAY))
                HPDF_Dict_Free(im.params);
        if (doc) HPDF_Free(doc);
        doc = nullptr, page = nullptr;
        images.clear(), fonts.clear();
        if (out >= 0) {
            close(out), out = -1;
            remove(path.c_str());
        }
    }
};

namespace {

void HPDF_STDCALL recordError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* s = static_cast<PdfWriter::State*>(user);
    s->hpdfError = error, s->hpdfDetail = detail;
}

// The text option list of fit_textline, split into its keys.
struct TextOptions {
    std::wstring fontname, encoding;
    bool embedding = false;
    double fontsize = 0;
};

bool parseTextOptions(const std::wstring& list, TextOptions* o, std::wstring* bad) {
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == L' ')
            ++i;
        if (i >= list.size()) break;
        size_t eq = list.find_first_of(L"= ", i);
        std::wstring key = list.substr(i, eq == std::wstring::npos ? std::wstring::npos : eq - i);
        std::wstring value;
        i = eq == std::wstring::npos ? list.size() : eq;
        if (i < list.size() && list[i] == L'=') {
            ++i;
            if (i < list.size() && list[i] == L'{') {
                size_t close = list.find(L'}', i);
                if (close == std::wstring::npos) return *bad = key, false;
                value = list.substr(i + 1, close - i - 1), i = close + 1;
            } else {
                size_t end = list.find(L' ', i);
                value = list.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
                i = end == std::wstring::npos ? list.size() : end;
            }
        }
        if (key == L"fontname" && !value.empty()) {
            o->fontname = value;
        } else if (key == L"encoding" && (value == L"unicode" || value == L"winansi")) {
            o->encoding = value;
        } else if (key == L"embedding" && (value.empty() || value == L"true")) {
            o->embedding = true;
        } else if (key == L"fontsize" && !value.empty()) {
            wchar_t* end = nullptr;
            o->fontsize = wcstod(value.c_str(), &end);
            if (*end || !std::isfinite(o->fontsize) || o->fontsize <= 0 || o->fontsize > 10000)
                return *bad = key, false;
        } else {
            return *bad = key, false;
        }
    }
    if (o->fontname.empty() || o->encoding.empty() || o->fontsize == 0)
        return *bad = L"(fontname, encoding and fontsize are needed)", false;
    return true;
}

// The TrueType file fontconfig matches to a font name ("" when none). A configuration of our
// own, released after the match, so the writer leaves no fontconfig state behind.
std::string matchFontFile(const std::string& name) {
    std::string file;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pat = config ? FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())) : nullptr;
    if (!pat) {
        if (config) FcConfigDestroy(config);
        return file;
    }
    FcPatternAddString(pat, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
        size_t dot = file.rfind('.');
        std::string ext = dot == std::string::npos ? "" : file.substr(dot);
        if (strcasecmp(ext.c_str(), ".ttf") != 0) file.clear();
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    FcConfigDestroy(config);
    return file;
}

// Text in the Windows Latin-1 code page as the font's simple encoding holds it; false when a
// character lies outside it.
bool toLatin1(const std::wstring& text, std::string* out) {
    for (wchar_t c : text) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0xff) return false;
        out->push_back((char)(unsigned char)c);
    }
    return true;
}

} // namespace

PdfWriter::Exception::Exception(int errnum, const std::wstring& errmsg, const std::wstring& apiname)
    : std::runtime_error(zwHostBytes(errmsg)), m_errnum(errnum), m_errmsg(errmsg),
      m_apiname(apiname) {}

PdfWriter::PdfWriter() : m_state(std::make_unique<State>()) {}

PdfWriter::~PdfWriter() {
    m_state->dropDocument();
}

void PdfWriter::set_option(const std::wstring& optlist) {
    if (optlist != L"errorpolicy=return")
        m_state->fail(PDFW_ERR_OPTION, L"Unknown option list '" + optlist + L"'", L"set_option");
    m_state->errorReturn = true;
}

int PdfWriter::begin_document(const std::wstring& filename, const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"begin_document";
    if (s.doc) s.fail(PDFW_ERR_SCOPE, L"A document is already open", api);
    s.needEmptyOptions(optlist, api);
    if (filename.empty()) return s.failOrReturn(PDFW_ERR_ARGUMENT, L"Empty file name", api);
    std::string path = zwHostBytes(filename);
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return s.failOrReturn(PDFW_ERR_CREATE,
                              L"Couldn't open PDF file '" + filename + L"' for writing (" +
                                  zwHostText(strerror(errno)) + L")",
                              api);
    s.doc = HPDF_New(recordError, &s);
    if (!s.doc) {
        close(out);
        remove(path.c_str());
        s.fail(PDFW_ERR_MEMORY, L"Out of memory", api);
    }
    s.out = out, s.path = path;
    HPDF_SetCompressionMode(s.doc, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(s.doc);
    HPDF_SetCurrentEncoder(s.doc, "UTF-8");
    s.check(api);
    return 1;
}

void PdfWriter::set_info(const std::wstring& key, const std::wstring& value) {
    State& s = *m_state;
    const wchar_t* api = L"set_info";
    if (!s.doc) s.fail(PDFW_ERR_SCOPE, L"Function must not be called outside a document", api);
    static const std::pair<const wchar_t*, HPDF_InfoType> keys[] = {
        {L"Creator", HPDF_INFO_CREATOR},
        {L"Author", HPDF_INFO_AUTHOR},
        {L"Title", HPDF_INFO_TITLE},
        {L"Subject", HPDF_INFO_SUBJECT},
        {L"Keywords", HPDF_INFO_KEYWORDS}};
    for (const auto& k : keys) {
        if (key != k.first) continue;
        HPDF_SetInfoAttr(s.doc, k.second, zwHostBytes(value).c_str());
        s.check(api);
        return;
    }
    s.fail(PDFW_ERR_ARGUMENT, L"Unknown document information key '" + key + L"'", api);
}

int PdfWriter::load_image(const std::wstring& imagetype, const std::wstring& filename,
                          const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"load_image";
    if (!s.doc) s.fail(PDFW_ERR_SCOPE, L"Function must not be called outside a document", api);
    if (imagetype != L"auto")
        s.fail(PDFW_ERR_ARGUMENT, L"Unknown image type '" + imagetype + L"'", api);
    s.needEmptyOptions(optlist, api);
    PdfwImage image;
    std::wstring message;
    int rc = pdfwLoadImage(s.doc, &s.passage, zwHostBytes(filename), &image, &message);
    if (rc) return s.failOrReturn(rc, message, api);
    image.open = true;
    s.images.push_back(image);
    return (int)s.images.size() - 1;
}

void PdfWriter::close_image(int image) {
    State& s = *m_state;
    if (image < 0 || (size_t)image >= s.images.size() || !s.images[(size_t)image].open)
        s.fail(PDFW_ERR_ARGUMENT, L"Invalid image handle", L"close_image");
    s.images[(size_t)image].open = false;
}

void PdfWriter::begin_page_ext(double width, double height, const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"begin_page_ext";
    s.needDocument(api, false);
    s.needEmptyOptions(optlist, api);
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        s.fail(PDFW_ERR_ARGUMENT, L"Page size must be positive and finite", api);
    HPDF_Page page = HPDF_AddPage(s.doc);
    s.check(api);
    HPDF_Page_SetWidth(page, (HPDF_REAL)std::clamp(width, kMinSide, kMaxSide));
    HPDF_Page_SetHeight(page, (HPDF_REAL)std::clamp(height, kMinSide, kMaxSide));
    s.check(api);
    s.page = page;
}

void PdfWriter::fit_image(int image, double x, double y, const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"fit_image";
    s.needDocument(api, true);
    if (image < 0 || (size_t)image >= s.images.size() || !s.images[(size_t)image].open)
        s.fail(PDFW_ERR_ARGUMENT, L"Invalid image handle", api);
    if (!std::isfinite(x) || !std::isfinite(y))
        s.fail(PDFW_ERR_ARGUMENT, L"Position must be finite", api);
    bool adjust = optlist == L"adjustpage";
    if (!adjust) s.needEmptyOptions(optlist, api);
    const PdfwImage& im = s.images[(size_t)image];
    double w = im.width * 72.0 / im.dpiX, h = im.height * 72.0 / im.dpiY;
    if (adjust) {
        // A page beyond the writer's limit is scaled down into it, image and all.
        double pw = x + w, ph = y + h, big = std::max(pw, ph);
        double k = big > kMaxSide ? kMaxSide / big : 1.0;
        x *= k, y *= k, w *= k, h *= k;
        if (!(pw * k > 0 && ph * k > 0))
            s.fail(PDFW_ERR_ARGUMENT, L"Image does not fit a page at this position", api);
        HPDF_Page_SetWidth(s.page, (HPDF_REAL)std::max(pw * k, kMinSide));
        HPDF_Page_SetHeight(s.page, (HPDF_REAL)std::max(ph * k, kMinSide));
        s.check(api);
    }
    if (im.stencil) HPDF_Page_SetGrayFill(s.page, 0);
    HPDF_Page_DrawImage(s.page, im.image, (HPDF_REAL)x, (HPDF_REAL)y, (HPDF_REAL)w, (HPDF_REAL)h);
    s.check(api);
}

void PdfWriter::fit_textline(const std::wstring& text, double x, double y,
                             const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"fit_textline";
    s.needDocument(api, true);
    if (!std::isfinite(x) || !std::isfinite(y))
        s.fail(PDFW_ERR_ARGUMENT, L"Position must be finite", api);
    TextOptions o;
    std::wstring bad;
    if (!parseTextOptions(optlist, &o, &bad))
        s.fail(PDFW_ERR_OPTION, L"Unknown or bad option '" + bad + L"'", api);
    std::string latin;
    if (!toLatin1(text, &latin))
        s.fail(PDFW_ERR_ARGUMENT, L"Text has characters outside the font's encoding", api);
    std::string file = matchFontFile(zwHostBytes(o.fontname));
    if (file.empty()) s.fail(PDFW_ERR_FONT, L"Font '" + o.fontname + L"' not found", api);
    HPDF_Font& font = s.fonts[file];
    if (!font) {
        // Always embedded: a viewer without the font must still show the same glyphs.
        const char* name = HPDF_LoadTTFontFromFile(s.doc, file.c_str(), HPDF_TRUE);
        s.check(api);
        font = HPDF_GetFont(s.doc, name, "WinAnsiEncoding");
        s.check(api);
    }
    HPDF_Page_BeginText(s.page);
    HPDF_Page_SetFontAndSize(s.page, font, (HPDF_REAL)o.fontsize);
    HPDF_Page_TextOut(s.page, (HPDF_REAL)x, (HPDF_REAL)y, latin.c_str());
    HPDF_Page_EndText(s.page);
    s.check(api);
}

void PdfWriter::end_page_ext(const std::wstring& optlist) {
    State& s = *m_state;
    s.needDocument(L"end_page_ext", true);
    s.needEmptyOptions(optlist, L"end_page_ext");
    s.page = nullptr;
}

void PdfWriter::end_document(const std::wstring& optlist) {
    State& s = *m_state;
    const wchar_t* api = L"end_document";
    s.needDocument(api, false);
    s.needEmptyOptions(optlist, api);
    if (HPDF_GetCurrentPage(s.doc) == nullptr)
        s.fail(PDFW_ERR_SCOPE, L"Document has no pages", api);
    // A G4 strip goes out from its file's pages: a file written since it was read would put
    // other bytes in the page than those checked, or none.
    for (const PdfwImage& im : s.images) {
        if (!im.coded || !im.coded->changed()) continue;
        std::wstring name = zwHostText(im.coded->path);
        s.dropDocument();
        s.fail(PDFW_ERR_WRITE,
               L"Couldn't write PDF output (the image file '" + name +
                   L"' was written while the document was made)",
               api);
    }
    // libharu writes straight into the file: its memory stream copies byte by byte, and the
    // document went through it twice (saved into it, then read out of it).
    FileSink sink(s.out, &s.passage);
    HPDF_Stream file = HPDF_CallbackWriter_New(s.doc->mmgr, sinkWrite, &sink);
    if (file) {
        if (s.doc->stream) HPDF_Stream_Free(s.doc->stream);
        s.doc->stream = file;
        s.passage.armed = true;
        HPDF_SaveToStream(s.doc);
        sink.lost = sink.lost || s.passage.buffer;
        s.passage = {};
        if (!sink.error) sink.writeOut(nullptr, 0);
    }
    if (sink.error == 0 && !sink.lost) s.check(api);
    HPDF_ResetError(s.doc);
    if (sink.lost) {
        s.dropDocument();
        s.fail(PDFW_ERR_LIBRARY, L"PDF writer error: an image's bytes did not reach the file", api);
    }
    int err = file ? sink.error : ENOMEM;
    if (close(s.out) != 0 && !err) err = errno ? errno : EIO;
    s.out = -1;
    if (err) {
        remove(s.path.c_str());
        s.dropDocument();
        s.fail(PDFW_ERR_WRITE, L"Couldn't write PDF output (" + zwHostText(strerror(err)) + L")",
               api);
    }
    s.dropDocument();
}

std::wstring PdfWriter::get_errmsg() const {
    return m_state->errmsg;
}

int PdfWriter::get_errnum() const {
    return m_state->errnum;
}
