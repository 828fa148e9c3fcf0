// zelgdi.h - the part of the system's font engine (the graphics device interface of the
// operating system) that the TrueType text path calls: memory device contexts, the mapping of
// logical units, logical fonts, text metrics and extents, monochrome bitmaps, a white fill,
// text output and reading pixels back.  Names, arguments and answers are the platform's.
//
// FreeType draws the glyphs and fontconfig finds the font file for a typeface name (after the
// private fonts the process added), as the platform's font mapper would: the typeface must be the
// family of an installed font or one the font configuration names as its equal (a metric alias);
// when the typeface matches nothing installed, CreateFontW fails (null) instead of falling back to
// some other font.
//
// What the stand-in keeps of the platform's rules:
// - A memory device context has a vertical and horizontal resolution of 96 and starts with a
//   1 x 1 monochrome bitmap; bitmaps made compatible with it are monochrome (white 1, black 0
//   in GetBitmapBits rows, each row padded to 16 bits).  Only memory contexts exist here.
// - Fonts: height > 0 is the cell height (ascent + descent), height < 0 the character (em)
//   height, 0 a default of 16 pixels; width 0 keeps the face's proportions, any other width
//   is the average character width the font is stretched to.  The escapement turns the text
//   counter-clockwise in tenths of a degree about the reference point.  A bold weight (600 and
//   above) or italic the matched face lacks is made by emboldening or slanting the outlines.
// - TextOutW places the top-left corner of the text's cell at the reference point (the text
//   alignment is always top-left) and paints the cell's background opaque white.
// - Logical coordinates map to device pixels through the window and viewport of
//   MM_ANISOTROPIC (MM_TEXT: one to one); font sizes follow the y ratio of the mapping.
//
// Declared beside the dialog layer's own drawing classes (zwafx.h), never with them: the two
// are separate models and a file includes one of them.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef uint8_t BYTE;
typedef int32_t LONG;
typedef uint32_t COLORREF;
typedef struct ZelGdiDC* HDC;
typedef struct ZelGdiObject* HGDIOBJ;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HRGN;

struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
// Right and bottom lie outside the rectangle.
struct RECT {
    LONG left, top, right, bottom;
};

// The fields of the platform's text metrics that the stand-in fills (device pixels).
struct TEXTMETRICW {
    LONG tmHeight, tmAscent, tmDescent;
    LONG tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth;
    LONG tmWeight;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmCharSet, tmPitchAndFamily;
};

#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<uint8_t>(r) |                                               \
                           (static_cast<uint32_t>(static_cast<uint8_t>(g)) << 8) |                 \
                           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16)))
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

enum { LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
enum { PS_SOLID = 0 };
enum { TRANSPARENT = 1, OPAQUE = 2 };
enum { WHITE_BRUSH = 0, BLACK_BRUSH = 4, BLACK_PEN = 7 };
enum { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7 };
enum { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2 };
enum { FW_DONTCARE = 0, FW_NORMAL = 400, FW_SEMIBOLD = 600, FW_BOLD = 700 };
enum { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2 };
enum { OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, PROOF_QUALITY = 2 };
// Pitch and family are or-ed together: plain constants of one type.
constexpr uint32_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr uint32_t FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;

// Private fonts: the faces of a font file that the process adds for itself (FR_PRIVATE) are
// found by their family name before the installed fonts, until the file is removed as often
// as it was added.  AddFontResourceExW answers the number of faces added (0: not a font file).
// GetFontResourceInfoW with type 1 copies the family name of the file's first face (a wide
// string with its terminator) into buffer when *size bytes hold it, and sets *size to the
// bytes it needs.
constexpr uint32_t FR_PRIVATE = 0x10;
int AddFontResourceExW(const wchar_t* file, uint32_t flags, void* reserved);
BOOL RemoveFontResourceExW(const wchar_t* file, uint32_t flags, void* reserved);
BOOL GetFontResourceInfoW(const wchar_t* file, uint32_t* size, void* buffer, uint32_t type);

// Device contexts.  A null context asks for a memory context like the screen's.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
int SetMapMode(HDC dc, int mode);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL LPtoDP(HDC dc, POINT* points, int count);
// Only the removal of the clip region (a null region) is kept: SIMPLEREGION.
int SelectClipRgn(HDC dc, HRGN region);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

// Objects.  SelectObject answers the object it replaced, null on failure (a bitmap too large
// or of the wrong kind, or an object of another context); stock objects are never deleted.
HGDIOBJ GetStockObject(int index);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                  uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                  uint32_t pitchAndFamily, const wchar_t* faceName);
// A monochrome bitmap; null for sizes below 1, above 32767 or beyond 256 MB.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, unsigned type);
BOOL DeleteObject(HGDIOBJ object);
// Rows of a monochrome bitmap, top first, padded to 16 bits; answers the bytes copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);

// The platform's description of a bitmap; GetObjectW fills it for bitmaps only (the bytes
// answered, 0 for other objects or a short buffer).
struct BITMAP {
    LONG bmType, bmWidth, bmHeight, bmWidthBytes;
    uint16_t bmPlanes, bmBitsPixel;
    void* bmBits;
};
int GetObjectW(HGDIOBJ object, int size, void* out);

// Text and pixels (logical coordinates).  Without a font of its own selected (a new context
// holds the system font's place) a context measures and draws nothing: FALSE.  An extent
// above 2^28 pixels fails as well.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);
BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count);
// The brush must be a brush (a stock one here); nonzero on success.
int FillRect(HDC dc, const RECT* rect, HGDIOBJ brush);
COLORREF GetPixel(HDC dc, int x, int y); // CLR_INVALID outside the bitmap
