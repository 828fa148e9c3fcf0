/*
 * shxtext.cpp - text as SHX vectors: the character matrix, the control-code decoder and the
 * string drawer with its bars, bigfont escapes and '?' replacement.
 */
#include "rasterize/shxtext.h"

#include "frame/prompts.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "rasterize/penwidth.h"
#include "rasterize/primitives.h"
#include "rasterize/promptids.h"
#include "shxinternal.h"
#include "zcdb.h"
#include "zced.h"
#include "zwwin.h"
#include "rasterize/rasterstate.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Combines the character transforms in a fixed order: width factor, obliquing, backward, upside
// down, rotation. Rotation comes last so that the slant and both mirrors act along the text's own
// axes and not the drawing's. The insertion point is not part of the matrix; callers pass it
// separately as the origin. Angles are in radians.
void BuildCharMatrix(CharMatrix* out, const TextPlacement* p) {
    CharMatrix m{p->widthFactor, 0, 0, 1};
    const CharMatrix oblique{1, 0, std::tan(p->oblique), 1};
    // m is both an input and the output here and in the mirror steps, so CharMatrixMultiply has to
    // work with an output that aliases its first operand.
    CharMatrixMultiply(&m, &oblique, &m);
    if (p->backward) {
        const CharMatrix mirror{-1, 0, 0, 1};
        CharMatrixMultiply(&m, &mirror, &m);
    }
    if (p->upsideDown) {
        const CharMatrix mirror{1, 0, 0, -1};
        CharMatrixMultiply(&m, &mirror, &m);
    }
    const double c = std::cos(p->rotation), s = std::sin(p->rotation);
    const CharMatrix rotation{c, s, -s, c};
    CharMatrixMultiply(&m, &rotation, out);
}

// Reads exactly four codes, so the caller must have checked that they exist. Letters of either
// case count: '0','0','b','0' gives 176. A code that is no hex digit gives 0, which "0000" gives
// too, so callers treat 0 as no escape.
int32_t HexCode4(const int32_t* codes) {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t c = codes[i];
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

// Counts two bytes for each wide character, without the terminating zero: L"ab" gives 4, and a
// null pointer gives 0.
int32_t WideByteLength(const wchar_t* text) {
    return text ? static_cast<int32_t>(2 * wcslen(text)) : 0;
}

// Nonzero when the host's text fill variable is on. A variable that cannot be read, or one that is
// not an integer, counts as off. A string answer is freed here because the result buffer owns it.
int TextFillEnabled() {
    resbuf rb{};
    if (zcedGetVar(GetPrompt(kPromptTextFillVariable), &rb) != RTNORM) return 0;
    if (rb.restype == RTSHORT) return rb.resval.rint;
    if (rb.restype == RTLONG) return static_cast<int>(rb.resval.rlong);
    if (rb.restype == RTSTR) delete[] rb.resval.rstring;
    return 0;
}

namespace {

constexpr UINT kUtf8CodePage = 65001;

// One well-formed UTF-8 sequence (no overlong form, no surrogate, at most U+10FFFF) at s:
// its length, with the code point in *code; 0 when s holds none.
int utf8Sequence(const unsigned char* s, int32_t* code) {
    const unsigned char b = s[0];
    int length;
    int32_t value, least;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and bytes above
    // 0xF4 because they would pass U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, value = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, value = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, value = b & 0x07, least = 0x10000;
    else
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0; // also stops at the terminating zero
        // Each trail byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = value << 6 | (s[i] & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 passes the loop with value 0
    // and fails here, being below 0x800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

} // namespace

// A state machine over the bytes: 0 plain text, 1 after "%", 2 after "%%", 3 inside a "%%" number,
// 4 after a backslash, 5 after "\U", 6 at the four hex digits. No code is written without at least
// one byte read for it, so an array with one entry per byte of text is enough. Returns the count;
// no terminator is written.
int32_t DecodeShxText(int32_t* codes, const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const bool utf8 = GetACP() == kUtf8CodePage;
    // Under UTF-8 a backslash is never a trail byte, so "\U+" is read as a single-byte page does.
    const bool escapes = utf8 || IsSbcsOrLeadByte('\\');
    int32_t n = 0, number = 0;
    int state = 0, digits = 0;
    while (*s) {
        // The four digits are taken in one go, before the general read below, so none of them is
        // tested as a control character. "\U+00B0" becomes the single code 176.
        if (state == 6) {
            char hex[5] = {};
            for (int i = 0; i < 4; ++i) {
                if (!s[i]) return n; // ends inside the sequence: nothing for it
                hex[i] = static_cast<char>(s[i]);
            }
            codes[n++] = static_cast<int32_t>(strtol(hex, nullptr, 16));
            s += 4;
            state = 0;
            continue;
        }
        int32_t c = *s;
        // utf8Sequence leaves c alone when it fails, so a malformed byte goes through as its own
        // value and the walk moves on by one. On other code pages each byte becomes one code, and
        // DrawShxCode pairs the lead and trail bytes of a bigfont.
        int length = utf8 && c >= 0x80 ? utf8Sequence(s, &c) : 0;
        s += length ? length : 1;
        switch (state) {
        case 0:
            if (c == '%')
                state = 1;
            else if (c == '\\' && escapes)
                state = 4;
            else
                codes[n++] = c;
            break;
        case 1:
            if (c == '%') {
                state = 2;
            } else if (c == '\\' && escapes) {
                // The percent sign turned out to be plain text, so it is written now; the
                // backslash may still start an escape of its own.
                codes[n++] = '%';
                state = 4;
            } else {
                // A single percent sign is ordinary text: "5%x" keeps both the sign and the
                // character after it.
                codes[n++] = '%';
                codes[n++] = c;
                state = 0;
            }
            break;
        case 2:
            state = 0;
            switch (c) {
            case '%':
                codes[n++] = '%';
                break;
            case 'o':
            case 'O':
                // The overline and underline codes stay in the array as switches; DrawShxCodes
                // acts on them and never passes them to a font.
                codes[n++] = SHX_CODE_OVERLINE;
                break;
            case 'u':
            case 'U':
                codes[n++] = SHX_CODE_UNDERLINE;
                break;
            case 'd':
            case 'D':
                codes[n++] = SHX_SIGN_DEGREE;
                break;
            case 'p':
            case 'P':
                codes[n++] = SHX_SIGN_PLUSMINUS;
                break;
            case 'c':
            case 'C':
                codes[n++] = SHX_SIGN_DIAMETER;
                break;
            case '\\':
                state = 4;
                break;
            default:
                if (c >= '0' && c <= '9') number = c - '0', digits = 1, state = 3;
                break; // anything else drops "%%" and itself
            }
            break;
        case 3:
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
                // The third digit closes the number by itself, so a digit that follows is text:
                // "%%0651" gives code 65 and then '1'.
                if (++digits == 3) codes[n++] = number, state = 0;
            } else {
                // A shorter number is closed by the first character that is no digit, and that
                // character is kept: "%%65x" gives 65 and 'x'.
                codes[n++] = number;
                codes[n++] = c;
                state = 0;
            }
            break;
        case 4:
            if (c == 'U') {
                state = 5;
            } else {
                // A backslash that starts no "\U" is put back together with its follower. This
                // also leaves "\M+" sequences whole for DrawShxCode, which reads them from the
                // codes.
                codes[n++] = '\\';
                codes[n++] = c;
                state = 0;
            }
            break;
        case 5:
            if (c == '+') {
                state = 6;
            } else {
                // What was held back while waiting for the plus sign is written out again, so
                // "\Ux" comes through unchanged.
                codes[n++] = '\\';
                codes[n++] = 'U';
                codes[n++] = c;
                state = 0;
            }
            break;
        }
    }
    return n;
}

namespace {

// The open fonts of one string and what drawing its characters shares.
struct ShxStringFonts {
    ShxFont* main;
    ShxFont* big;
    const char* mainName;
};

// A font opened by a name the caller may not write to.  Null after a message.
ShxFont* openNamed(const char* name) {
    char buffer[1100];
    // Keeps four characters and the terminating zero free behind the name in the writable buffer
    // handed to ShxOpenFont; names of up to 1095 characters pass.
    if (strlen(name) + 5 > sizeof buffer) {
        ShxMessage(kPromptShxNotFound, name);
        return nullptr;
    }
    strcpy(buffer, name);
    ShxFontInfo info{};
    return ShxOpenFont(buffer, 0, &info);
}

// The bar of one overline or underline, from its start to the pen, through M and the origin.
int drawBar(const GeoPoint& start, double endX, double endY, const CharMatrix* m,
            const GeoPoint* origin, double penWidth, const XformChain* chain) {
    const double segment[4] = {start.x, start.y, endX, endY};
    return DrawShxSegment(segment, m, origin, penWidth, chain);
}

// Draws codes[*at] (and the sequence it starts) at the pen: the bigfont first when the code
// asks for it and holds the shape, else the main font with its '?' replacement.  *at is left
// on the last code used.  0, or 2.
int DrawShxCode(const int32_t* codes, int32_t count, int32_t* at, const ShxStringFonts* fonts,
                const GeoPoint* origin, const CharMatrix* m, ShxPenState* pen, double height,
                double rotation, int vertical, const XformChain* chain, double penWidth, int fill) {
    int32_t i = *at;
    const int32_t code = codes[i];
    int32_t bigNumber = -1;
    int32_t mainNumber = code;
    const int32_t left = count - i - 1; // codes after this one
    // "\U+" with four digits spans seven codes, hence six more after this one. It is taken as an
    // escape only for a unifont main font and a nonzero value; otherwise the backslash is drawn as
    // a character.
    if (code == '\\' && left >= 6 && codes[i + 1] == 'U' && codes[i + 2] == '+' && fonts->main &&
        fonts->main->kind == SHX_KIND_UNIFONT && HexCode4(codes + i + 3) != 0) {
        mainNumber = HexCode4(codes + i + 3);
        i += 6;
    } else if (code == '\\' && left >= 7 && codes[i + 1] == 'M' && codes[i + 2] == '+' &&
               fonts->big && HexCode4(codes + i + 4) != 0) {
        // "\M+" has one more character before its four hex digits, so the digits start at offset 4
        // and the sequence spans eight codes.
        bigNumber = HexCode4(codes + i + 4);
        i += 7;
        mainNumber = codes[i];
    } else if (code == ' ' && fonts->big) {
        bigNumber = ' ';
    } else if (fonts->big && code >= 0 && code < 256 && left >= 1 &&
               ShxInBigfontRange(fonts->big, static_cast<uint8_t>(code))) {
        // Two codes form one bigfont number, lead byte first: 0x82 and 0xA0 give 130 * 256 + 160 =
        // 33440. A lead byte that ends the text has no partner and is looked up in the main font.
        bigNumber = code * 256 + (codes[i + 1] & 0xFF);
        ++i;
        mainNumber = codes[i];
    }
    *at = i;
    ShxFont* font = nullptr;
    const uint8_t* shape = nullptr;
    // A bigNumber still at -1 means the code does not concern the bigfont. A bigfont that lacks
    // the shape is no error, as the main font is tried next.
    if (bigNumber >= 0) {
        shape = ShxFindShape(fonts->big, bigNumber, nullptr);
        if (shape) font = fonts->big;
    }
    if (!shape) {
        if (!fonts->main) {
            ShxMessage(kPromptShxNotFound, fonts->mainName);
            return 2;
        }
        font = fonts->main;
        shape =
            ShxFindShape(font, mainNumber, nullptr); // '?' stands in; null when it is missing too
        if (!shape) return 2;
    }
    if (font->above == 0) { // a font without height cannot be scaled to the text
        ShxReleaseShape(font);
        ShxMessage(kPromptShxNoFontInfo, font->name);
        return 2;
    }
    // Scales the font's own height above the baseline to the text height: a text 5 high in a font
    // with above 20 gets 0.25.
    double scale = height / font->above;
    // The mode is set for each character, since the bigfont and the main font may differ in it.
    // DrawShxCodes sets it back to 0 after the string.
    if (fill) rasterize().strokeBatch.mode = font->pfbTwin;
    return ShxDrawShape(font, shape, origin, m, pen, &scale, rotation, vertical, chain, penWidth,
                        1);
}

} // namespace

// Draws with the bars enabled and drops the final pen position, which only callers of DrawShxCodes
// receive.
int DrawShxString(const char* text, const char* fontName, const char* bigfontName,
                  const TextPlacement* placement, int vertical, const XformChain* chain,
                  double penWidth) {
    ShxPenState pen;
    return DrawShxCodes(text, fontName, bigfontName, placement, vertical, chain, penWidth, 1, &pen);
}

int DrawShxCodes(const char* text, const char* fontName, const char* bigfontName,
                 const TextPlacement* placement, int vertical, const XformChain* chain,
                 double penWidth, int bars, ShxPenState* penOut) {
    ShxStringFonts fonts{nullptr, nullptr, fontName ? fontName : ""};
    // A null or empty name is no failure yet: fonts.main stays null, and DrawShxCode reports it
    // only when a character needs the main font.
    if (fontName && *fontName && !(fonts.main = openNamed(fontName))) return 2;
    if (bigfontName && *bigfontName && !(fonts.big = openNamed(bigfontName))) {
        if (fonts.main) ShxCloseFile(fonts.main);
        return 2;
    }
    const size_t length = strlen(text);
    // One entry per byte is the most DecodeShxText can fill. From here on there is no early
    // return, so the clean-up at the end runs after failures too.
    int32_t* codes = static_cast<int32_t*>(memAlloc((length + 1) * sizeof(int32_t)));
    if (!codes) {
        if (fonts.main) ShxCloseFile(fonts.main);
        if (fonts.big) ShxCloseFile(fonts.big);
        return 2;
    }
    const int32_t count = DecodeShxText(codes, text);
    CharMatrix m;
    BuildCharMatrix(&m, placement);
    const GeoPoint origin{placement->x, placement->y};
    const double h = placement->height;
    const int fill = TextFillEnabled();
    ShxPenState& pen = *penOut;
    pen = ShxPenState{0, 0, 0, 0};
    // The bars: [0] overline, [1] underline; a count of 1 means switched on at start.
    GeoPoint barStart[2] = {};
    int barCount[2] = {0, 0};
    // Bar heights relative to the pen: for h = 10 the overline lies at 12 and the underline at -2.
    const double barY[2] = {1.2 * h, -h / 5};
    int result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        if (codes[i] == SHX_CODE_OVERLINE || codes[i] == SHX_CODE_UNDERLINE) {
            if (!bars) continue;
            const int bar = codes[i] == SHX_CODE_OVERLINE ? 0 : 1;
            // Both ends of a bar are moved left by 0.15 of the height, 1.5 for h = 10, so a bar
            // keeps the length the pen travelled.
            const double x = pen.x - 0.15 * h, y = pen.y + barY[bar];
            // The first switch only records where the bar starts; the second draws it and resets
            // the count, so a third begins a new bar.
            if (++barCount[bar] == 1) {
                barStart[bar] = GeoPoint{x, y};
            } else {
                barCount[bar] = 0;
                result = drawBar(barStart[bar], x, y, &m, &origin, penWidth, chain);
            }
            continue;
        }
        // DrawShxCode moves i to the last code it used, and the loop's own increment then steps to
        // the next character.
        result = DrawShxCode(codes, count, &i, &fonts, &origin, &m, &pen, h, placement->rotation,
                             vertical, chain, penWidth, fill);
    }
    // A bar still switched on when the text ends is drawn up to the final pen position. After a
    // failure nothing more is drawn.
    for (int bar = 0; bar < 2 && result == 0; ++bar)
        if (barCount[bar] == 1)
            result = drawBar(barStart[bar], pen.x - 0.15 * h, pen.y + barY[bar], &m, &origin,
                             penWidth, chain);
    if (fill)
        rasterize().strokeBatch.mode = 0; // later primitives of the picture are drawn, not batched
    if (fonts.main) ShxCloseFile(fonts.main);
    if (fonts.big) ShxCloseFile(fonts.big);
    memFree(codes);
    return result;
}

namespace {

// The placement groups that TEXT and SHAPE lists share: insertion point, height, width
// factor, rotation and obliquing; other groups are left to the caller.
void shxReadPlacementGroup(const resbuf* rb, TextPlacement* p) {
    // Only x and y of the insertion point are used. The angles are stored as they come and go
    // straight into the sine, cosine and tangent of BuildCharMatrix.
    switch (rb->restype) {
    case 10:
        p->x = rb->resval.rpoint[0], p->y = rb->resval.rpoint[1];
        break;
    case 40:
        p->height = rb->resval.rreal;
        break;
    case 41:
        p->widthFactor = rb->resval.rreal;
        break;
    case 50:
        p->rotation = rb->resval.rreal;
        break;
    case 51:
        p->oblique = rb->resval.rreal;
        break;
    }
}

} // namespace

// Walks the style table for shape files and draws the named shape from the first one that opens.
// Returns 2 when that file lacks the shape or memory runs out; when no shape file opens, the
// result stays 0.
int RasterizeShapeEntity(const resbuf* entity, const XformChain* chain, double penWidth) {
    TextPlacement p{};
    // Stands when the entity carries no group 41; a factor of 0 would flatten the shape to no
    // width.
    p.widthFactor = 1;
    const wchar_t* wideName = nullptr;
    for (const resbuf* rb = entity; rb; rb = rb->rbnext) {
        switch (rb->restype) {
        case 2:
            wideName = rb->resval.rstring;
            break;
        default:
            shxReadPlacementGroup(rb, &p);
            break;
        }
    }
    char* name = WideToAnsiAlloc(wideName ? wideName : L"");
    if (!name) {
        zcutPrintf(L"\n");
        zcutPrintf(GetPrompt(kPromptNoMemoryFor), wideName ? wideName : L"");
        return 2;
    }
    CharMatrix m;
    BuildCharMatrix(&m, &p);
    const GeoPoint origin{p.x, p.y};
    int result = 0;
    // The second argument 1 restarts the table walk at its first record, and 0 continues it.
    for (resbuf* style = zcdbTblNext(GetPrompt(kPromptStyleTable), 1); style;
         style = zcdbTblNext(GetPrompt(kPromptStyleTable), 0)) {
        int flags = 0;
        const wchar_t* file = nullptr;
        // Flags and file name are gathered over the whole record first, because the test below
        // needs both and should not depend on their order.
        for (const resbuf* rb = style; rb; rb = rb->rbnext) {
            if (rb->restype == 70)
                flags = rb->resval.rint;
            else if (rb->restype == 3)
                file = rb->resval.rstring;
        }
        char path[1100];
        ShxFont* font = nullptr;
        // Bit 1 of the flags marks a style record that stands for a shape file; text styles are
        // skipped.
        if ((flags & 1) && file && WideToAnsi(file, path, 1024))
            font = ShxOpenFont(path, 1, nullptr);
        // Releasing the record has to wait until the name is converted, since file points into it.
        zcutRelRb(style);
        if (!font) continue; // a shape file that cannot be read is passed over
        const uint8_t* shape = ShxFindShape(font, 0, name);
        if (!shape) {
            result = 2; // later shape files are not searched
            break;
        }
        ShxPenState pen{0, 0, 0, 0};
        double scale = p.height; // shape files have no font information to scale by
        result =
            ShxDrawShape(font, shape, &origin, &m, &pen, &scale, p.rotation, 0, chain, penWidth, 1);
        break;
    }
    memFree(name);
    return result;
}

namespace {

// The first group of that code in a table record (null when the record or group is missing).
// The caller frees *record.
const resbuf* recordGroup(const wchar_t* table, const wchar_t* name, int code, resbuf** record) {
    *record = name ? zcdbTblSearch(table, name, 0) : nullptr;
    // The group returned lies inside *record, so its value must be read before the caller releases
    // the record.
    for (const resbuf* rb = *record; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}

} // namespace

// Gathers the entity's groups, settles the pen width from the colour, reads the font names from
// the text style and hands the narrow text to DrawShxString. Returns 2 without a text group or
// memory, otherwise the drawer's result.
int RasterizeShxText(int32_t /*blockDepth*/, int32_t /*typeRow*/, const resbuf* entity,
                     const XformChain* chain, double penWidth, int penTableInUse,
                     int32_t parentColour, int grasterFlag) {
    TextPlacement p{};
    p.widthFactor = 1;
    const wchar_t *text = nullptr, *styleName = nullptr, *layerName = nullptr;
    int32_t colour = 0;
    for (const resbuf* rb = entity; rb; rb = rb->rbnext) {
        switch (rb->restype) {
        case 1:
            text = rb->resval.rstring;
            break;
        case 7:
            styleName = rb->resval.rstring;
            break;
        case 8:
            layerName = rb->resval.rstring;
            break;
        default:
            shxReadPlacementGroup(rb, &p);
            break;
        case 62:
            colour = rb->resval.rint;
            break;
        case 71:
            // Group 71 is a bit field: 2 mirrors the text left to right, 4 turns it upside down,
            // and 6 does both.
            p.backward = (rb->resval.rint & 2) != 0;
            p.upsideDown = (rb->resval.rint & 4) != 0;
            break;
        case 72:
            p.horizontalJustify = rb->resval.rint;
            break;
        case 73:
            p.verticalJustify = rb->resval.rint;
            break;
        }
    }
    if (!text) return 2;
    // An empty text has nothing to draw and counts as success, unlike a missing one.
    if (!*text) return 0;
    if (penTableInUse) {
        // Colour 0 means the entity does not settle it: the parent's colour is tried first, then
        // the layer's. The width passed in is replaced only when a pen table is in use.
        if (colour == 0) colour = parentColour;
        if (colour == 0) {
            resbuf* layer;
            const resbuf* rb = recordGroup(GetPrompt(kPromptLayerTable), layerName, 62, &layer);
            if (rb) colour = rb->resval.rint;
            zcutRelRb(layer);
        }
        penWidth = PenWidthForColour(penWidth, colour, grasterFlag);
    }
    // Both start empty, so a style without a font or bigfont group leaves an empty name, which
    // DrawShxCodes takes as no font to open.
    char font[1100] = "", bigfont[1100] = "";
    int vertical = 0;
    // A style the table lacks (drawings of other writers name one) is read as the default
    // style, as the host's audit repairs such a text.
    resbuf* style = styleName ? zcdbTblSearch(GetPrompt(kPromptStyleTable), styleName, 0) : nullptr;
    if (!style)
        style = zcdbTblSearch(GetPrompt(kPromptStyleTable), GetPrompt(kPromptDefaultTextStyle), 0);
    for (const resbuf* rb = style; rb; rb = rb->rbnext) {
        if (rb->restype == 3 && rb->resval.rstring)
            WideToAnsi(rb->resval.rstring, font, 1024);
        else if (rb->restype == 4 && rb->resval.rstring)
            WideToAnsi(rb->resval.rstring, bigfont, 1024);
        else if (rb->restype == 70)
            vertical = (rb->resval.rint & 4) != 0;
    }
    // The names are already copied into the local buffers, so the record can go before drawing
    // starts.
    zcutRelRb(style);
    char* narrow = WideToAnsiAlloc(text);
    if (!narrow) {
        zcutPrintf(L"\n");
        zcutPrintf(GetPrompt(kPromptNoMemoryFor), text);
        return 2;
    }
    const int result = DrawShxString(narrow, font, bigfont, &p, vertical, chain, penWidth);
    memFree(narrow);
    return result;
}
