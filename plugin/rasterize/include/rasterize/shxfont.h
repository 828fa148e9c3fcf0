/*
 * shxfont.h - SHX font files (shapes, bigfont, unifont), the cache of open fonts and the
 * lookup of shapes by number or name.  The interpreter that draws a shape's bytes is in
 * shxdraw.h.
 *
 * A font is opened by name through the cache (ShxOpenFont): six slots, the least recently
 * used font giving way to a seventh.  Shapes and unifont files are read whole into memory;
 * a bigfont keeps its shape bytes in the file and reads one shape at a time into a shape
 * buffer, which goes to a process-wide free list when the shape has been drawn.  Every count,
 * offset and length read from a file is checked against the file and the bytes in memory, so
 * a hostile file gives a message and a failure, never a read outside what was read.
 *
 * Messages (main prompt table, printed on the command line after a new line, naming the
 * font): 449 not found, 450 cannot be opened, 451 cut short, 452 not a font, 453 no font
 * information, 454 out of memory, 455 a shape and '?' both missing, 456 and 457 a bigfont
 * shape outside the file.
 */
#ifndef ZELRAST_RASTERIZE_SHXFONT_H
#define ZELRAST_RASTERIZE_SHXFONT_H

#include "rasterize/shxformat.h"

#include <cstdint>
#include <cstdio>

struct ShxIndexEntry {
    int32_t number;  // 0 to 65535 (16-bit numbers of every kind taken unsigned)
    int32_t length;  // bytes of the shape, its name included
    uint32_t offset; // bigfont: file offset; in-memory fonts: offset in the font's bytes
};

// A bigfont shape read from the file; bytes follow the record in the same block.
struct ShxShapeBuffer {
    ShxShapeBuffer* next;
    int32_t capacity;
    int32_t remaining; // bytes of the shape held
    uint8_t* bytes;
};

struct ShxFont {
    uint32_t useStamp;
    char name[256]; // as asked, ".shx" appended when it had no '.'
    char path[1024];
    ShxShapeBuffer* inUse; // most recent first
    FILE* file;            // bigfont only, while open
    int64_t fileSize;
    ShxKind kind;
    uint8_t above, below, modes;
    int16_t version; // 10 for "1.0", 11 for "1.1", else 0
    int32_t shapeCount;
    int16_t pfbTwin;    // 1 when "<name>.pfb" lies on the support path
    int32_t bufferSize; // bigfont: the largest shape + 15
    ShxIndexEntry* index;
    uint8_t* ranges; // bigfont: count byte, then count pairs {first, last}
    uint8_t* bytes;  // shapes and unifont: every shape's bytes
    uint32_t byteCount;
};

struct ShxFontInfo {
    int32_t above, below, modes;
};

inline constexpr int kShxCacheSlots = 6;

// The process-wide font state: the cache slots with their use counter, the free shape
// buffers, and the shape numbers of the special signs in version-1.0 fonts.
struct ShxFontCache {
    ShxFont* slots[kShxCacheSlots];
    uint32_t useCounter;
    ShxShapeBuffer* freeBuffers;
    int32_t version10Signs[3]; // degree, plus/minus, diameter: prompts 569 to 571
};
// The process's one font cache, the same object for the whole run.
ShxFontCache& shxFontCache();

// Codes of the special signs as the text decoder hands them over.
enum : int32_t { SHX_SIGN_DEGREE = 5000, SHX_SIGN_PLUSMINUS = 5001, SHX_SIGN_DIAMETER = 5002 };

// The font of that name, from the cache or read from the support path.  name is a caller's
// buffer with room for ".shx", which is appended when the name has no '.'.  With noFontInfo
// 0 the font information (shape 0) is read and handed back in info (may be null).  Null
// after a message when the font cannot be found or read.
ShxFont* ShxOpenFont(char* name, int noFontInfo, ShxFontInfo* info);
// The path of a font file: the name (".shx" appended in place when it has no '.') on the
// support path, else the font the host variable "FONTALT" names, else "simplex.shx".  A
// TrueType file name (".ttf", ".ttc", ".otf") is never taken as a shape font: it goes to the
// alternatives at once.  1 with path (1024 bytes) filled; 0 after message 449, which names a
// font once a run (ShxForgetReportedFonts starts a run).
int ShxFindFontFile(char* name, char* path);
// How many failures the font layer has reported so far (a missing font reported earlier in
// the run counts again): an entity that fails while it grows has had its cause said.
uint32_t ShxFontFailures();
// The missing fonts reported so far are forgotten: the next run names them again.
void ShxForgetReportedFonts();
// Reads a font file into a new record in a cache slot (evicting the least recently used
// font when all six are taken).  Null after a message.
ShxFont* ShxReadFontFile(int noFontInfo, const char* path);

// The first command byte of a shape (after its name), by name when name is not empty, else
// by number; null when there is none.  Shapes and unifont files map the sign codes 5000 to
// 5002 by version and fall back to the '?' shape (message 455 when that is missing too);
// a bigfont answers null silently and holds the shape in a buffer until ShxReleaseShape.
const uint8_t* ShxFindShape(ShxFont* font, int32_t number, const char* name);
// The end of the shape whose bytes hold p (one past its last byte), or null when p lies in
// none of the font's shapes.  The interpreter reads no byte at or past it.
const uint8_t* ShxShapeEnd(const ShxFont* font, const uint8_t* p);
// true when the byte is the first byte of a double-byte shape of a bigfont.
bool ShxInBigfontRange(const ShxFont* font, uint8_t byte);
// The most recent shape buffer of a bigfont goes to the free list; nothing for other fonts.
void ShxReleaseShape(ShxFont* font);
// Closes a bigfont's file; the font stays cached and reopens it at its next ShxOpenFont.
void ShxCloseFile(ShxFont* font);
// Frees the font and everything it holds and clears its cache slot.  Safe on null.
void ShxFreeFont(ShxFont* font);
// Frees every cached font and the free shape buffers and restores the initial state (the
// version-1.0 sign numbers 127 to 129, the use counter 0).
void ShxResetFontCache();

#endif
