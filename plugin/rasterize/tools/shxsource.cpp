/*
 * shxsource.cpp - the shape font notation and its compiler (shxsource.h).
 *
 * A description is parsed line by line into tokens (blank-separated, a double-quoted text is
 * one token); each command word takes a fixed number of operand tokens, except the lists of
 * "moves", "bulges" and "raw", which take every following token that starts like a number.
 * Every operand is range-checked against the byte it becomes, so a description that
 * compiles spells its bytes exactly.
 */
#include "shxsource.h"

#include "rasterize/shxformat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Carries the position and the first error through all the parsing functions. It holds the source
// name by reference, so the string given to parseShxSource must outlive it; line counts from 1
// once the first line is being read.
struct Parser {
    const std::string& name;
    int line = 0;
    std::string error;

    // Keeps only the first message, so the most precise one wins: in "ranges 0-70000" the number
    // check reports the value outside 0..65535, and the general "a range is FIRST-LAST" that
    // follows is dropped. It returns false so a caller can fail and report in one return
    // statement.
    bool fail(const std::string& what) {
        if (error.empty()) error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

/* Splits a line into tokens; a double-quoted text keeps its blanks (the quotes stay on). */
bool tokenize(Parser& p, const std::string& text, std::vector<std::string>& tokens) {
    size_t i = 0;
    while (i < text.size()) {
        // A '#' opens a comment only where a token would begin; inside a word or a quoted text it
        // is an ordinary character, so '#' in single quotes still works as a number.
        if (text[i] == '#') break;
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            ++i;
            continue;
        }
        size_t start = i;
        if (text[i] == '"') {
            // The text ends at the very next double quote, backslash or not, because escapes are
            // decoded only later by unquote. A quote inside a name therefore has to be written
            // \x22.
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos) return p.fail("unterminated text");
            i = close + 1;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                ++i;
        }
        tokens.push_back(text.substr(start, i - start));
    }
    return true;
}

// Decides where the open-ended operand lists stop. No command word begins with a digit, a sign or
// an apostrophe, so the next command on the line ends the list; a malformed number is still taken
// and then reported by the number parser.
bool startsNumber(const std::string& t) {
    return !t.empty() &&
           (isdigit((unsigned char)t[0]) || t[0] == '-' || t[0] == '+' || t[0] == '\'');
}

/* A decimal, 0x hex or 'c' number. */
bool parseNumber(Parser& p, const std::string& t, long& value) {
    if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        value = (unsigned char)t[1];
        return true;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. Base 0 also reads a leading zero as octal: 010 is 8.
    errno = 0;
    char* end = nullptr;
    value = strtol(t.c_str(), &end, 0);
    // The empty token needs its own test, since strtol leaves end on the terminator there and it
    // would pass as 0. Empty parts do occur, when parseGroup splits "1,,2".
    if (t.empty() || errno || *end) return p.fail("not a number: " + t);
    return true;
}

bool parseInRange(Parser& p, const std::string& t, long low, long high, long& value) {
    if (!parseNumber(p, t, value)) return false;
    if (value < low || value > high)
        return p.fail(t + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return true;
}

/* A comma-separated group of exactly `count` signed bytes. */
bool parseGroup(Parser& p, const std::string& t, size_t count, std::vector<uint8_t>& out) {
    size_t start = 0, taken = 0;
    // The bound includes t.size() so that a trailing comma yields one more, empty part and fails
    // instead of being ignored. "3,-4" gives the bytes 0x03 0xFC.
    while (start <= t.size()) {
        size_t comma = t.find(',', start);
        std::string part = t.substr(start, comma == std::string::npos ? comma : comma - start);
        long v;
        if (!parseInRange(p, part, -128, 127, v)) return false;
        out.push_back((uint8_t)v);
        ++taken;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (taken != count)
        return p.fail("'" + t + "' needs " + std::to_string(count) + " values joined by commas");
    return true;
}

/* The octant byte of commands 10 and 11: start octant in the high nibble, span in the low
 * one.  Clockwise sets the sign bit for command 10 and negates the byte for command 11, as the
 * reader takes them. */
bool octantByte(Parser& p, const std::string& s, const std::string& n, bool cw, bool negate,
                uint8_t& out) {
    long start, span;
    if (!parseInRange(p, s, 0, 7, start) || !parseInRange(p, n, 0, 7, span)) return false;
    const int value = (int)(start << 4 | span);
    // Negating 0 gives 0 again, so the direction would be lost; the sign-bit form has no such gap,
    // as 0 becomes 0x80.
    if (cw && negate && value == 0) return p.fail("a clockwise fractional arc needs s or n");
    // Start 2 and span 3 make 0x23. Clockwise turns that into 0xA3 for command 10 and into -35,
    // stored as 0xDD, for command 11. Both operands stop at 7, so the top bit is free beforehand.
    out = (uint8_t)(!cw ? value : negate ? -value : value | 0x80);
    return true;
}

/* One command word and its operands from tokens[i...]; i is left after the last one used. */
bool parseCommand(Parser& p, const ShxSourceFont& font, const std::vector<std::string>& tk,
                  size_t& i, std::vector<uint8_t>& out) {
    const std::string& w = tk[i++];
    // Must be asked before any tk[i] is read, since nothing else keeps the index inside the line.
    // By then i has moved past the command word to its first operand.
    auto need = [&](size_t n) {
        return i + n <= tk.size() ? true
                                  : p.fail("'" + w + "' needs " + std::to_string(n) + " operands");
    };
    static const struct {
        const char* word;
        uint8_t code;
    } plain[] = {{"end", SHX_END},   {"down", SHX_PEN_DOWN}, {"up", SHX_PEN_UP},
                 {"push", SHX_PUSH}, {"pop", SHX_POP},       {"vert", SHX_VERTICAL}};
    for (const auto& c : plain)
        if (w == c.word) {
            out.push_back(c.code);
            return true;
        }
    long v;
    if (w == "div" || w == "mul") {
        if (!need(1) || !parseInRange(p, tk[i++], 0, 255, v)) return false;
        out.push_back(w == "div" ? SHX_SCALE_DIV : SHX_SCALE_MUL);
        out.push_back((uint8_t)v);
        return true;
    }
    // A unifont takes a two-byte number, high byte first: 300 becomes 0x01 0x2C. Other kinds have
    // one byte and refuse 0, because a 0 in that place introduces the longer form that "subx"
    // writes.
    if (w == "sub") {
        const bool wide = font.kind == SHX_KIND_UNIFONT;
        if (!need(1) || !parseInRange(p, tk[i++], wide ? 0 : 1, wide ? 65535 : 255, v))
            return false;
        out.push_back(SHX_SUBSHAPE);
        if (wide) out.push_back((uint8_t)(v >> 8));
        out.push_back((uint8_t)v);
        return true;
    }
    if (w == "subx") {
        if (!need(5) || !parseInRange(p, tk[i], 0, 65535, v)) return false;
        out.insert(out.end(), {SHX_SUBSHAPE, 0, (uint8_t)(v >> 8), (uint8_t)v});
        // The four operands after the shape number are signed bytes, copied in the order written.
        for (int k = 1; k <= 4; ++k) {
            if (!parseInRange(p, tk[i + k], -128, 127, v)) return false;
            out.push_back((uint8_t)v);
        }
        i += 5;
        return true;
    }
    if (w == "move" || w == "bulge") {
        // The command byte goes out before its operands are checked. A failure then leaves a
        // partial command in the shape, but it also ends the whole parse with an error.
        out.push_back(w == "move" ? SHX_MOVE : SHX_BULGE_ARC);
        return need(1) && parseGroup(p, tk[i++], w == "move" ? 2 : 3, out);
    }
    if (w == "moves" || w == "bulges") {
        out.push_back(w == "moves" ? SHX_MOVES : SHX_BULGE_ARCS);
        const size_t first = i;
        for (; i < tk.size() && startsNumber(tk[i]); ++i)
            if (!parseGroup(p, tk[i], w == "moves" ? 2 : 3, out)) return false;
        if (i == first) return p.fail("'" + w + "' needs at least one group");
        // Two zero bytes end either list, although a bulge group has three values. "moves 3,4
        // -2,0" gives the command byte, then 3, 4, 0xFE, 0, 0, 0.
        out.insert(out.end(), {0, 0});
        return true;
    }
    if (w == "arc" || w == "farc") {
        const size_t n = w == "arc" ? 3 : 5;
        if (!need(n)) return false;
        // The optional "cw" stands after the fixed operands, so it is looked up ahead and i steps
        // over it only at the end. In both forms the octant start and span are the last two
        // operands, which lets one octantByte call serve both.
        const bool cw = i + n < tk.size() && tk[i + n] == "cw";
        uint8_t oct = 0;
        if (!octantByte(p, tk[i + n - 2], tk[i + n - 1], cw, w == "farc", oct)) return false;
        if (w == "arc") {
            if (!parseInRange(p, tk[i], 0, 255, v)) return false;
            out.insert(out.end(), {SHX_OCTANT_ARC, (uint8_t)v, oct});
        } else {
            long s, e, r;
            if (!parseInRange(p, tk[i], 0, 255, s) || !parseInRange(p, tk[i + 1], 0, 255, e) ||
                !parseInRange(p, tk[i + 2], 0, 65535, r))
                return false;
            // The radius is the only two-byte operand here, high byte first: 300 is stored as 1,
            // 0x2C.
            out.insert(out.end(), {SHX_FRACTION_ARC, (uint8_t)s, (uint8_t)e, (uint8_t)(r >> 8),
                                   (uint8_t)r, oct});
        }
        i += n + (cw ? 1 : 0);
        return true;
    }
    if (w == "vec") {
        long len, dir;
        if (!need(2) || !parseInRange(p, tk[i], 0, 15, len) ||
            !parseInRange(p, tk[i + 1], 0, 15, dir))
            return false;
        // Length sits in the high nibble and direction in the low one, so length 3 in direction 4
        // is 0x34. A length of 0 would leave a byte among the command codes.
        if ((len << 4 | dir) < SHX_FIRST_VECTOR) return p.fail("a vector of length 0");
        out.push_back((uint8_t)(len << 4 | dir));
        i += 2;
        return true;
    }
    // Writes three plain bytes with no command byte before them.
    if (w == "info") {
        if (!need(3)) return false;
        for (int k = 0; k < 3; ++k) {
            if (!parseInRange(p, tk[i + k], 0, 255, v)) return false;
            out.push_back((uint8_t)v);
        }
        i += 3;
        return true;
    }
    if (w == "raw") {
        const size_t first = i;
        for (; i < tk.size() && startsNumber(tk[i]); ++i) {
            // Accepts both the signed and the unsigned spelling of a byte: -1 and 255 both store
            // 0xFF.
            if (!parseInRange(p, tk[i], -128, 255, v)) return false;
            out.push_back((uint8_t)v);
        }
        return i > first ? true : p.fail("'raw' needs at least one byte");
    }
    return p.fail("unknown command '" + w + "'");
}

// Strips the surrounding quotes and decodes \r, \n and \xHH; a backslash before another character
// gives that character itself. "\x41" becomes A. It expects a token that isQuoted has accepted.
std::string unquote(const std::string& t) {
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        // The second condition keeps the closing quote from being taken as the escaped character,
        // so a backslash just before it stays a backslash.
        if (t[i] == '\\' && i + 2 < t.size()) {
            char c = t[++i];
            if (c == 'r')
                out += '\r';
            else if (c == 'n')
                out += '\n';
            else if (c == 'x' && i + 2 < t.size()) {
                out += (char)strtol(t.substr(i + 1, 2).c_str(), nullptr, 16);
                i += 2;
            } else
                out += c;
        } else {
            out += t[i];
        }
    }
    return out;
}

bool isQuoted(const std::string& t) {
    return t.size() >= 2 && t.front() == '"' && t.back() == '"';
}

/* A statement that is not a command: font, ranges, shape and the malformed-file overrides.
 * false with handled set when it was one and failed. */
bool parseStatement(Parser& p, ShxSourceFont& font, const std::vector<std::string>& tk,
                    bool& handled) {
    // Set first, so every return but the last one claims the line. Statements are recognised only
    // by a line's first word.
    handled = true;
    const std::string& w = tk[0];
    long v;
    if (w == "font") {
        // The index found here is stored as the font's kind and later compared with the SHX_KIND
        // constants, so the order of these words must follow their values.
        static const char* const kinds[] = {"shapes", "bigfont", "unifont"};
        for (int k = 0; k < 3; ++k)
            if (tk.size() >= 2 && tk[1] == kinds[k]) font.kind = k;
        if (font.kind < 0 || tk.size() > 3) return p.fail("font KIND [VERSION]");
        if (tk.size() == 3) font.version = tk[2];
        if (font.version.size() != 3) return p.fail("a version has three characters");
        return true;
    }
    if (font.kind < 0) return p.fail("the first statement is 'font'");
    if (w == "ranges") {
        for (size_t k = 1; k < tk.size(); ++k) {
            // The first dash splits the range, so neither end can be negative. Several "ranges"
            // lines add up.
            size_t dash = tk[k].find('-');
            long first, last;
            if (dash == std::string::npos ||
                !parseInRange(p, tk[k].substr(0, dash), 0, 65535, first) ||
                !parseInRange(p, tk[k].substr(dash + 1), 0, 65535, last))
                return p.fail("a range is FIRST-LAST");
            font.ranges.emplace_back((int)first, (int)last);
        }
        return true;
    }
    if (w == "shape") {
        if (tk.size() < 2 || tk.size() > 3 || (tk.size() == 3 && !isQuoted(tk[2])))
            return p.fail("shape NUMBER [\"NAME\"]");
        // A 16-bit number may be written signed or unsigned; put16 stores -1 and 65535 as the same
        // two bytes.
        if (!parseInRange(p, tk[1], -32768, 65535, v)) return false;
        ShxSourceShape shape;
        shape.number = (int)v;
        if (tk.size() == 3) shape.name = unquote(tk[2]);
        // The commands on the following lines go to the last shape in the list. Shapes stay in
        // source order, and repeated numbers are neither merged nor refused.
        font.shapes.push_back(shape);
        return true;
    }
    if (w == "header") {
        if (tk.size() != 2 || !isQuoted(tk[1])) return p.fail("header \"TEXT\"");
        font.headerOverride = unquote(tk[1]);
        font.hasHeaderOverride = true;
        return true;
    }
    if (w == "truncate" || w == "count") {
        // Zero is a real value for both, which is why the encoder tests these overrides with >= 0.
        if (tk.size() != 2 || !parseInRange(p, tk[1], 0, 0x7fffffff, v)) return false;
        (w == "truncate" ? font.truncateAt : font.countOverride) = v;
        return true;
    }
    if (w == "offset" || w == "length") {
        if (font.shapes.empty()) return p.fail("'" + w + "' belongs to a shape");
        if (tk.size() != 2 || !parseInRange(p, tk[1], -32768, 0xffffffffL, v)) return false;
        (w == "offset" ? font.shapes.back().offsetOverride : font.shapes.back().lengthOverride) = v;
        return true;
    }
    // Returning true with handled false tells parseShxSource to read the line as commands.
    handled = false;
    return true;
}

// Low byte first: 0x1234 is stored as 34 12, and -2 as FE FF.
void put16(std::string& b, long v) {
    b += (char)(v & 0xff);
    b += (char)((v >> 8) & 0xff);
}

void put32(std::string& b, unsigned long v) {
    put16(b, (long)(v & 0xffff));
    put16(b, (long)(v >> 16));
}

/* The stored bytes of a shape: its name, the 0 that ends it, its commands. */
std::string shapeBytes(const ShxSourceShape& s) {
    std::string b = s.name;
    b += '\0';
    b.append(s.commands.begin(), s.commands.end());
    return b;
}

// The length counts the name and its ending 0 too: a two-letter name with five command bytes gives
// 8. An override changes only the length the file declares, never the bytes written. It is
// compared with kNoOverride because negative lengths are allowed.
long storedLength(const ShxSourceShape& s) {
    return s.lengthOverride != kNoOverride ? s.lengthOverride : (long)shapeBytes(s).size();
}

std::string headerText(const ShxSourceFont& font) {
    if (font.hasHeaderOverride) return font.headerOverride;
    for (const ShxHeaderWord& h : kShxHeaderWords)
        if (h.kind == font.kind)
            return std::string(h.word) + " " + font.version + "\r\n" + (char)kShxHeaderEndMark;
    return {};
}

} // namespace

// Works one line at a time, so a line may hold several commands but no command can run over to the
// next. The result depends on p.error alone, whichever way the loop ends; after a failure, font
// holds what was read up to the fault.
bool parseShxSource(const std::string& text, const std::string& sourceName, ShxSourceFont& font,
                    std::string& error) {
    Parser p{sourceName, 0, {}};
    font = ShxSourceFont();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++p.line;
        std::vector<std::string> tk;
        if (!tokenize(p, text.substr(start, end - start), tk)) break;
        start = end + 1;
        if (tk.empty()) continue;
        bool handled = false;
        if (!parseStatement(p, font, tk, handled)) break;
        if (handled) continue;
        if (font.shapes.empty()) {
            p.fail("commands before the first shape");
            break;
        }
        for (size_t i = 0; i < tk.size();)
            if (!parseCommand(p, font, tk, i, font.shapes.back().commands)) break;
        // The break above leaves only the inner loop, so the error has to be tested again to stop
        // reading lines.
        if (!p.error.empty()) break;
    }
    if (p.error.empty() && font.kind < 0) p.fail("no 'font' statement");
    error = p.error;
    return error.empty();
}

bool encodeShxFont(const ShxSourceFont& font, std::string& bytes, std::string& error) {
    bytes = headerText(font);
    const long count = (long)font.shapes.size();
    // Keeps the true length within a signed 16-bit field. The check ignores length overrides.
    for (const ShxSourceShape& s : font.shapes)
        if (shapeBytes(s).size() > 32767) {
            error = "shape " + std::to_string(s.number) + " is longer than 32767 bytes";
            return false;
        }
    if (font.kind == SHX_KIND_SHAPES) {
        long first = 0, last = 0;
        for (const ShxSourceShape& s : font.shapes) {
            // The address comparison seeds both bounds from the first shape, so they are right for
            // any order and for negative numbers; a font without shapes keeps 0 and 0.
            if (&s == &font.shapes.front() || s.number < first) first = s.number;
            if (&s == &font.shapes.front() || s.number > last) last = s.number;
        }
        put16(bytes, first);
        put16(bytes, last);
        put16(bytes, font.countOverride >= 0 ? font.countOverride : count);
        for (const ShxSourceShape& s : font.shapes) {
            put16(bytes, s.number);
            put16(bytes, storedLength(s));
        }
        // The table holds no offsets, so the data must follow in exactly the table's order.
        for (const ShxSourceShape& s : font.shapes)
            bytes += shapeBytes(s);
    } else if (font.kind == SHX_KIND_BIGFONT) {
        put16(bytes, count);
        // Only this second count can be overridden; the one before it stays the true number of
        // shapes.
        put16(bytes, font.countOverride >= 0 ? font.countOverride : count);
        put16(bytes, (long)font.ranges.size());
        for (const auto& r : font.ranges) {
            put16(bytes, r.first);
            put16(bytes, r.second);
        }
        // Offsets count from the start of the file, header included. A table entry takes 8 bytes:
        // number 2, length 2, offset 4. With 30 bytes written so far and two shapes, the first
        // shape starts at 46, and if it is 10 bytes long the second starts at 56.
        unsigned long offset = (unsigned long)(bytes.size() + 8 * font.shapes.size());
        for (const ShxSourceShape& s : font.shapes) {
            put16(bytes, s.number);
            put16(bytes, storedLength(s));
            put32(bytes, s.offsetOverride >= 0 ? (unsigned long)s.offsetOverride : offset);
            // Advances by the true size even where the length or offset is overridden, so one
            // falsified entry does not shift the shapes after it.
            offset += (unsigned long)shapeBytes(s).size();
        }
        for (const ShxSourceShape& s : font.shapes)
            bytes += shapeBytes(s);
    } else {
        if (font.shapes.empty() || font.shapes.front().number != 0) {
            error = "a unifont begins with shape 0, its font information";
            return false;
        }
        const std::string info = shapeBytes(font.shapes.front());
        // Shape 0 is stored ahead of the glyphs and is not counted among them, hence the 1 taken
        // off; the check above ensures there is at least one shape.
        const unsigned long entries =
            font.countOverride >= 0 ? (unsigned long)font.countOverride : (unsigned long)count - 1;
        put32(bytes, entries);
        put16(bytes, (long)info.size());
        bytes += info;
        // Each glyph's number and length stand directly before its bytes, with no separate table.
        for (size_t k = 1; k < font.shapes.size(); ++k) {
            const ShxSourceShape& s = font.shapes[k];
            put16(bytes, s.number);
            put16(bytes, storedLength(s));
            bytes += shapeBytes(s);
        }
    }
    // Cutting comes last, so the counts, lengths and offsets still describe the whole file. A
    // limit at or beyond the end changes nothing.
    if (font.truncateAt >= 0 && (size_t)font.truncateAt < bytes.size())
        bytes.resize((size_t)font.truncateAt);
    error.clear();
    return true;
}
