/*
 * imgdoc.cpp - the images-to-PDF program: wmain, RunImageDocJob, OpenPdfDocument,
 * AddImagePage, AddPlaceholderPage, FinishPdfDocument, ShowPdfWarning, IsTemporaryImageCopy.
 *
 * The job is read value by value: "Author", "PDF" (deleted at once), then "Image1" up to
 * "Image99", each deleted right after its read, the list ending at the first value that
 * cannot be read. Every offered image becomes a page through the PDF writer; the files it
 * offered are deleted only when they are the plug-in's own temporary copies, since any
 * program of the user can write the job and a named file that is not our copy is user data.
 * With no image page the document gets a placeholder page, so the PDF always opens.
 */
#include "imgdoc.h"

#include "pdfjob/regimagedoc.h"
#include "pdfwriter.h"
#include "zwsys.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

// The program's texts, as its users see them (a box shows its text whole: no line end).
constexpr const wchar_t* kCaption = L"ZEL PDF Creator";
constexpr const wchar_t* kCreator = L"ZELKovaline Series Application";
constexpr const wchar_t* kPlaceholderText = L"No images were written to this file.";
constexpr const wchar_t* kPlaceholderFont = L"fontname={Helvetica} encoding=unicode embedding "
                                            L"fontsize=24";
constexpr const wchar_t* kNotAccessible = L"PDFError: Image filenames not accessible";
constexpr const wchar_t* kNoPdfName = L"PDFError: No PDF filename provided";
constexpr const wchar_t* kNoValidImages = L"PDFError: No valid image filenames provided";
constexpr const wchar_t* kOpenError = L"PDFError API Open Error: %ls";
constexpr const wchar_t* kOpenPdfException = L"PDFError Api exception occurred %d : %ls";
constexpr const wchar_t* kOpenStdException = L"PDFError_api C++ exception occurred %ls ";
constexpr const wchar_t* kOpenOtherException = L"PDFError_api Generic C++ exception occurred %ls ";
constexpr const wchar_t* kLoadError = L"PDFError_api load_image error occurred: %d;   message: %ls";
constexpr const wchar_t* kPageException = L"PDFError API Exception error: %d;  message: %ls ";
constexpr const wchar_t* kPlaceholderException = L"PDFError API exception occurred %d : %ls";
constexpr const wchar_t* kCloseException =
    L"PDFError API close exception occurred: %d;  message: %ls";

constexpr int kMaxImages = 99;

// The one PDF writer of the process; made when the document is opened, gone when it ends.
std::unique_ptr<PdfWriter> g_pdf;

std::wstring format(const wchar_t* fmt, ...) {
    std::wstring out(256, L'\0');
    for (;;) {
        va_list ap;
        va_start(ap, fmt);
        int n = vswprintf(out.data(), out.size(), fmt, ap);
        va_end(ap);
        if (n >= 0 && (size_t)n < out.size()) return out.resize((size_t)n), out;
        if (out.size() > (1u << 20)) return std::wstring(fmt);
        out.resize(out.size() * 4);
    }
}

// One line of the capture file: the caption, the kind of box and its text with backslashes
// and line ends escaped, so a text ending in a line end still shows it.
std::string boxLine(const std::wstring& text) {
    std::string line = zwHostBytes(kCaption) + "|warning|ok|";
    for (char c : zwHostBytes(text)) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line + "\n";
}

void keepFileNote(const std::wstring& path) {
    std::fprintf(stderr, "ZelImageDoc: kept %s: not a temporary image copy of the plug-in\n",
                 zwHostBytes(path).c_str());
}

bool fileExists(const std::wstring& path) {
    struct stat st;
    return ::stat(zwHostBytes(path).c_str(), &st) == 0;
}

/* "imagei", one to four digits, ".tif": the names the host gives its temporary copies. */
bool IsTemporaryCopyName(const char* name) {
    if (std::strncmp(name, "imagei", 6) != 0) return false;
    const char* p = name + 6;
    int digits = 0;
    while (digits < 5 && *p >= '0' && *p <= '9') {
        p++;
        digits++;
    }
    return digits >= 1 && digits <= 4 && std::strcmp(p, ".tif") == 0;
}

} // namespace

void ShowPdfWarning(const std::wstring& text) {
    std::string line = boxLine(text);
    std::fputs(line.c_str(), stderr);
    const char* capture = std::getenv(kBoxCaptureVariable);
    if (!capture || !*capture) return;
    if (FILE* f = std::fopen(capture, "ab")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

bool IsTemporaryImageCopy(const std::wstring& path) {
    std::string bytes = zwHostBytes(path);
    size_t slash = bytes.rfind('/');
    if (slash == std::string::npos) return false;
    if (!IsTemporaryCopyName(bytes.c_str() + slash + 1)) return false;
    const char* temp = std::getenv("TMPDIR");
    std::string folder = temp && *temp ? temp : "/tmp";
    char* a = realpath(bytes.substr(0, slash).c_str(), nullptr);
    char* b = realpath(folder.c_str(), nullptr);
    bool same = a && b && std::string(a) == b;
    std::free(a), std::free(b);
    struct stat st;
    return same && ::lstat(bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenPdfDocument(const std::wstring& pdfPath, const wchar_t* author) {
    try {
        g_pdf = std::make_unique<PdfWriter>();
        g_pdf->set_option(L"errorpolicy=return");
        if (g_pdf->begin_document(pdfPath, L"") == -1) {
            ShowPdfWarning(format(kOpenError, g_pdf->get_errmsg().c_str()));
            return false;
        }
        g_pdf->set_info(L"Creator", kCreator);
        if (author && *author) g_pdf->set_info(L"Author", author);
        return true;
    } catch (const PdfWriter::Exception& e) {
        ShowPdfWarning(format(kOpenPdfException, e.get_errnum(), e.get_errmsg().c_str()));
    } catch (const std::exception& e) {
        ShowPdfWarning(format(kOpenStdException, zwHostText(e.what()).c_str()));
    } catch (...) {
        ShowPdfWarning(format(kOpenOtherException, L""));
    }
    return false;
}

int AddImagePage(const std::wstring& imagePath) {
    if (!g_pdf) return -1;
    try {
        int image = g_pdf->load_image(L"auto", imagePath, L"");
        if (image == -1) {
            ShowPdfWarning(format(kLoadError, g_pdf->get_errnum(), g_pdf->get_errmsg().c_str()));
            return 3;
        }
        g_pdf->begin_page_ext(10, 10, L"");
        g_pdf->fit_image(image, 0, 0, L"adjustpage");
        g_pdf->close_image(image);
        g_pdf->end_page_ext(L"");
        return 0;
    } catch (const PdfWriter::Exception& e) {
        ShowPdfWarning(format(kPageException, e.get_errnum(), e.get_errmsg().c_str()));
        return 2;
    }
}

int AddPlaceholderPage() {
    if (!g_pdf) return -1;
    try {
        g_pdf->begin_page_ext(500, 800, L"");
        g_pdf->fit_textline(kPlaceholderText, 30, 20, kPlaceholderFont);
        g_pdf->end_page_ext(L"");
        return 0;
    } catch (const PdfWriter::Exception& e) {
        ShowPdfWarning(format(kPlaceholderException, e.get_errnum(), e.get_errmsg().c_str()));
        return 2;
    }
}

int FinishPdfDocument(int imagePages) {
    if (!g_pdf) return -1;
    if (imagePages == 0) AddPlaceholderPage();
    try {
        g_pdf->end_document(L"");
    } catch (const PdfWriter::Exception& e) {
        // The writer is left to the end of the process, as after any failed end.
        ShowPdfWarning(format(kCloseException, e.get_errnum(), e.get_errmsg().c_str()));
        return e.get_errnum();
    }
    g_pdf.reset();
    return 0;
}

bool RunImageDocJob() {
    CZelRegistryImageDoc job;
    if (!job.OpenPdfJobKey()) {
        ShowPdfWarning(kNotAccessible);
        return false;
    }
    std::wstring author, pdfPath, imagePath;
    job.ReadValue(L"Author", author);
    job.ReadValue(L"PDF", pdfPath);
    job.DeleteValue(L"PDF");
    if (pdfPath.empty()) {
        ShowPdfWarning(kNoPdfName);
        return false;
    }
    if (!OpenPdfDocument(pdfPath, author.c_str())) {
        ShowPdfWarning(kNoValidImages);
        return false;
    }
    int pages = 0;
    for (int n = 1; n <= kMaxImages; ++n) {
        std::wstring name = CZelRegistryImageDoc::ImageValueName(n);
        bool read = job.ReadValue(name.c_str(), imagePath);
        job.DeleteValue(name.c_str());
        if (!read) break;
        if (imagePath.size() <= 3) continue; // not a path
        if (AddImagePage(imagePath) == 0) ++pages;
        if (!fileExists(imagePath)) continue;
        if (IsTemporaryImageCopy(imagePath))
            zwRemoveFile(zwHostBytes(imagePath).c_str());
        else
            keepFileNote(imagePath);
    }
    FinishPdfDocument(pages);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = L"open";
    info.lpFile = pdfPath.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);

    if (pages == 0) {
        ShowPdfWarning(kNoValidImages);
        return false;
    }
    return true;
}

int wmain(int, wchar_t**) {
    try {
        RunImageDocJob();
    } catch (const std::exception& e) {
        // The starter does not wait for this program; only the exit code stays the same.
        std::fprintf(stderr, "ZelImageDoc: %s\n", e.what());
    }
    return 1;
}
