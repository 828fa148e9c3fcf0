/*
 * imagepages.cpp - image files of several pages; see imagepages.h.
 *
 *   ImageFilePageCount, IsTiffFileFormat, SameImageFile, ScratchPageFile, ReplaceImageFilePage,
 *   RefuseOnePageOverMany
 *
 * The file library runs on the work heap, which is only there inside an engine call: these
 * calls open a level of their own.
 */
#include "imagepages.h"

#include "bridge/promptids.h"
#include "files/replace.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "heap/workheap.h"
#include "rio.h"
#include "zced.h"
#include "zwsys.h"
#include "zwwin.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sys/stat.h>
#include <unistd.h>

// Counts the pages of image files and swaps a single page of a TIFF without losing the others. The
// count decides whether a plain overwrite would drop pages, which RefuseOnePageOverMany turns into
// a refusal. For a page swap, the new page is first written to the file from ScratchPageFile, then
// ReplaceImageFilePage builds the whole new file beside the target and lets the shared routine
// exchange them. Library calls sit inside a WorkHeapScope that must be held first.
int ImageFilePageCount(const wchar_t* path) {
    if (!path || !path[0]) return 0;
    FILE* file = std::fopen(zwHostBytes(path).c_str(), "rb");
    if (!file) return 0;
    unsigned char head[4] = {};
    // Byte order mark and the number 42 in that order: 73 73 42 0 or 77 77 0 42. A file shorter
    // than four bytes is no TIFF and counts as one page.
    bool tiff = std::fread(head, 1, 4, file) == 4 &&
                ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                 (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
    int pages = 1;
    if (tiff) {
        WorkHeapScope heap;
        int counted = heap.held() ? rioTiffPageCount(file) : 1;
        // Zero from the library also becomes -1, because 0 is kept for a file that did not open.
        pages = counted > 0 ? counted : -1; // a chain that cannot be walked may hold more pages
    }
    std::fclose(file);
    return pages;
}

bool IsTiffFileFormat(int format) {
    return format == RIO_FMT_TIFF || format == RIO_FMT_TIFF_STRIPS || format == RIO_FMT_AIMS ||
           format == RIO_FMT_TIFF_RAW || format == RIO_FMT_TIFF_G3 || format == RIO_FMT_TIFF_TILED;
}

// Equal text matches even when no such file exists. Otherwise both must exist with the same device
// and inode, so a link or a relative name matches its target.
bool SameImageFile(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    if (std::wcscmp(a, b) == 0) return true;
    struct stat sa, sb;
    return ::stat(zwHostBytes(a).c_str(), &sa) == 0 && ::stat(zwHostBytes(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::wstring ScratchPageFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zelpageXXXXXX";
    // mkstemp creates the file and writes the unique name over the six X's in place. The
    // descriptor is closed because writers open the file by name; removing the file is left to the
    // caller.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return L"";
    ::close(fd);
    return zwHostText(name);
}

int ReplaceImageFilePage(const wchar_t* path, int page, const std::wstring& pageFile) {
    std::string target = zwHostBytes(path), piece = zwHostBytes(pageFile.c_str());
    int status = 0;
    // The callback fills the temporary file while the target is still intact and readable as the
    // source of the other pages. Returning false reports the new file as not complete; status
    // keeps the library's cause for the message below.
    ReplaceOutcome o = zelReplaceFile(target, [&](const char* temporary) {
        FILE* old = std::fopen(target.c_str(), "rb");
        FILE* fresh = std::fopen(piece.c_str(), "rb");
        FILE* out = std::fopen(temporary, "wb");
        {
            WorkHeapScope heap;
            status = !heap.held()             ? RIO_ERR_MEMORY
                     : !old || !fresh || !out ? RIO_ERR_STREAM
                                              : rioTiffReplacePage(old, page, fresh, out);
        }
        if (old) std::fclose(old);
        if (fresh) std::fclose(fresh);
        // Buffered bytes may reach the disk only at fclose, so a full disk can first show here and
        // must count as a failure.
        bool closed = !out || std::fclose(out) == 0;
        return status == RIO_OK && closed;
    });
    if (o.ok()) return 1;
    wchar_t line[2048];
    // These two codes come from the page rebuild itself, so the message says the pages cannot be
    // kept; other failures get the replacement routine's text.
    if (status == RIO_ERR_HEADER || status == RIO_ERR_PARAM) {
        zwSnwprintf(line, 2048, GetPrompt(kPromptPagesNotKept), path);
        zcutPrintf(L"\n%ls", line);
    } else {
        zcutPrintf(L"\n%ls.", zwHostText(zelReplaceFaultText(o, target)).c_str());
    }
    return 0;
}

// True means the user has been told and the caller must not write.
bool RefuseOnePageOverMany(const wchar_t* path) {
    const int pages = ImageFilePageCount(path);
    // A path that cannot be opened, such as a new file, counts 0 and passes, as does 1; 3 or -1 is
    // refused.
    if (pages >= 0 && pages <= 1) return false;
    wchar_t line[2048];
    if (pages < 0)
        zwSnwprintf(line, 2048, GetPrompt(kPromptPagesNotKept), path);
    else
        zwSnwprintf(line, 2048, GetPrompt(kPromptOnePageOverMany), path, pages);
    PromptText(line);
    return true;
}
