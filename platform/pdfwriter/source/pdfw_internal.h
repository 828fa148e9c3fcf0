// pdfw_internal.h - what the document side and the image side of the PDF writer stand-in
// share: the loaded image record and the image loader.
#pragma once

#include <hpdf.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Bytes that a resize leaves unset: a coded strip is read over them at once, and zeroing an
// A0 page's 1.5 MB first was a tenth of a page's time.
template <class T> struct PdfwNoInit : std::allocator<T> {
    template <class U> struct rebind { using other = PdfwNoInit<U>; };
    template <class U> void construct(U* p) noexcept { ::new ((void*)p) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new ((void*)p) U(std::forward<A>(a)...);
    }
};
using PdfwBytes = std::vector<unsigned char, PdfwNoInit<unsigned char>>;

// How a coded image's bytes reach the file without libharu's copies: libharu reads a stream
// into its own 4 KB buffer and writes that buffer on, so the image's reader, while the
// document is written, only notes where the bytes lie, and the document's sink, handed that
// same buffer, writes them from there instead.
struct PdfwPassage {
    bool armed = false;                    // the document is being written through the sink
    const unsigned char* buffer = nullptr; // libharu's buffer a read left unfilled
    const unsigned char* from = nullptr;   // the bytes that read stands for
    size_t size = 0;
};

// The coded bytes of a stencil's stream, held until the document is freed: libharu's memory
// streams copy byte by byte, so the stream reads them from here. They are bytes of our own, or
// the pages of the file a G4 strip that goes out as it is lies in, mapped: the strip is not
// copied, and the file is kept open so that the document's end can see whether it was
// written since (its size and time of last write).
struct PdfwCoded {
    const unsigned char* data = nullptr;
    size_t size = 0;
    PdfwBytes own;
    void* map = nullptr;
    size_t mapLength = 0;
    int fd = -1;
    long long fileSize = 0;
    timespec written{};
    std::string path;

    PdfwCoded() = default;
    PdfwCoded(const PdfwCoded&) = delete;
    PdfwCoded& operator=(const PdfwCoded&) = delete;
    ~PdfwCoded();
    // True when the mapped file was written or cut since it was read.
    bool changed() const;
};

// One image loaded into a document: its XObject, its size in pixels and its resolution.
struct PdfwImage {
    HPDF_Image image = nullptr;
    unsigned width = 0, height = 0;
    double dpiX = 72, dpiY = 72;
    bool stencil = false; // a bitonal image drawn as a mask painted black
    bool open = false;
    std::shared_ptr<const PdfwCoded> coded; // a stencil's
    // A stencil's decode parameters: libharu takes them into the document only as it writes
    // it, so a document freed unwritten leaves them to us.
    HPDF_Dict params = nullptr;
};

// Loads the image file (bytes of its name) into the document, its type found from its first
// bytes. 0 with *out filled, or a PdfWriterError number with *message set; nothing is added
// to the document on failure that a page could reach.
// A stencil's stream hands its bytes over through *passage (kept as long as the document).
int pdfwLoadImage(HPDF_Doc doc, PdfwPassage* passage, const std::string& path, PdfwImage* out,
                  std::wstring* message);

// The largest picture a loader holds in memory at once, in bytes; a larger one is refused.
constexpr unsigned long long kPdfwMaxImageBytes = 1ull << 31;

// The widest vectors, in bits, the end-of-block check below takes on this processor: 512,
// 256, or 0 (words of 64 bits).
int pdfwG4VectorBits();
// True when a CCITT G4 strip's bytes hold no end-of-line but the end-of-block that closes them,
// with nothing but zero bits after it (g4scan.cpp); its quick pass in vectors of the given
// width (one the processor has).
bool pdfwG4EndsWhole(const unsigned char* bytes, size_t size, int vectorBits = pdfwG4VectorBits());
