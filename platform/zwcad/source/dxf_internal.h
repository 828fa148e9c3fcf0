// dxf_internal.h - what the DXF reader (dxf.cpp and the parts dxf_read.h lists) and writer
// (dxf_write.cpp) share: the text codec, the placeholders of raw records and the rules on group
// codes (not installed).
#pragma once

#include "dxfnames.h"
#include "zwgroups.h"

#include <cctype>
#include <cwctype>

#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zwdxf {

// ---- Strings the DXF format demands ------------------------------------------------------------

struct DxfWords {
    const wchar_t *section = L"SECTION", *endsec = L"ENDSEC", *eof = L"EOF";
    const wchar_t *header = L"HEADER", *classes = L"CLASSES", *tables = L"TABLES",
                  *blocks = L"BLOCKS", *entities = L"ENTITIES", *objects = L"OBJECTS";
    const wchar_t *table = L"TABLE", *endtab = L"ENDTAB", *block = L"BLOCK", *endblk = L"ENDBLK";
    const wchar_t *seqend = L"SEQEND", *vertex = L"VERTEX", *attrib = L"ATTRIB";
    const wchar_t *polyline = L"POLYLINE", *insert = L"INSERT", *classRecord = L"CLASS";
    const wchar_t *dictionary = L"DICTIONARY", *sortents = L"SORTENTSTABLE";
    const wchar_t *image = L"IMAGE", *imageDef = L"IMAGEDEF", *imageReactor = L"IMAGEDEF_REACTOR",
                  *rasterVariables = L"RASTERVARIABLES";
    const wchar_t *reactors = kDxfReactorsGroup, *xdictionary = kDxfXdictionaryGroup;
    const wchar_t *acadver = kDxfVersionVariable + 1 /* without the "$" */, *handseed = L"HANDSEED",
                  *codepage = L"DWGCODEPAGE";
    const wchar_t* defaultCodePage = L"ANSI_1252";
    // Subclass markers the host writes itself.
    const wchar_t *entity = kDxfSubclassEntity, *symbolTable = kDxfSubclassSymbolTable,
                  *symbolRecord = kDxfSubclassSymbolTableRecord,
                  *dimStyleTable = kDxfSubclassDimStyleTable,
                  *layerRecord = kDxfSubclassLayerTableRecord,
                  *ltypeRecord = kDxfSubclassLinetypeTableRecord,
                  *styleRecord = kDxfSubclassTextStyleTableRecord,
                  *blockRecord = kDxfSubclassBlockTableRecord,
                  *regAppRecord = kDxfSubclassRegAppTableRecord,
                  *blockBegin = kDxfSubclassBlockBegin, *blockEnd = kDxfSubclassBlockEnd,
                  *dictionaryClass = kDxfSubclassDictionary,
                  *sortentsClass = kDxfSubclassSortentsTable;
    const char* binarySentinel = kDxfBinarySentinel;
};
inline const DxfWords kW;

// The version marker written for a release (AC1015 for one not known).
const wchar_t* acadverOf(int release);

// Placeholders in a raw record for what the host keeps itself (see dxf.cpp).
// The owner's slot holds the owner the file named; the count's (a table's) how many records
// the table held when it was read.
inline constexpr int kHandleSlot = -10, kOwnerSlot = -11, kReactorSlot = -12, kXdictSlot = -13,
                     kCountSlot = -14;

bool sameSubclass(const std::wstring& a, const std::wstring& b);
// True for the point codes a kind keeps without z.
bool flatPoint(const std::wstring& type, int code);
bool isPointCode(int c);
// True when the host holds group c of the kind's subclass marker.
bool owned(const std::wstring& type, bool entity, const std::wstring& marker, int c,
           bool anyMarker);
// True for the angles DXF keeps in degrees.
bool degreeGroup(const std::wstring& type, int code);
std::wstring trim(const std::wstring& s);
std::string trim(const std::string& s);
// s without the blanks and tabs around it, as a view into s.
inline std::wstring_view trimmed(const std::wstring& s) {
    size_t a = s.find_first_not_of(L" \t");
    if (a == std::wstring::npos) return {};
    return std::wstring_view(s).substr(a, s.find_last_not_of(L" \t") - a + 1);
}
// s without the blanks and tabs around it (packed text).
inline std::string_view trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}
// Whether a packed value is the word w (ASCII), blanks around it aside.
inline bool isWord(std::string_view packed, const wchar_t* w) {
    std::string_view t = trimmed(packed);
    size_t i = 0;
    for (; i < t.size() && w[i]; i++)
        if (static_cast<wchar_t>(static_cast<unsigned char>(t[i])) != w[i]) return false;
    return i == t.size() && !w[i];
}
// A checked decimal value (0 for none).
double realOf(const std::wstring& s);
double realOf(std::string_view s);
// The DXF name of a symbol table.
std::wstring tableName(const ZcDbObject* t);

// True when t is hexadecimal digits (an even count of them when asked).
inline bool hexDigits(const std::wstring& t, bool even) {
    if (even && t.size() % 2) return false;
    for (wchar_t c : t)
        if (!std::iswxdigit(static_cast<wint_t>(c))) return false;
    return true;
}

inline bool hexDigits(std::string_view t, bool even) {
    if (even && t.size() % 2) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The groups of a record as views into it, in buf (reused by the caller from record to record).
inline const std::vector<ZwRawView>& rawViews(const ZwRawRecord& r, std::vector<ZwRawView>& buf) {
    buf.clear();
    r.forEach([&](const ZwRawView& v) { buf.push_back(v); });
    return buf;
}
// The first group of the code (a copy: the record's list is not made for it).
inline std::optional<ZwRawGroup> rawGroup(const ZwRawRecord& r, int code) {
    std::optional<ZwRawGroup> out;
    r.forEach([&](const ZwRawView& g) {
        if (!out && g.code == code) out.emplace(g.code, ZwPacked(g.packed));
    });
    return out;
}
// The database's slot of a modelled symbol table (the block table for any other name).
inline ZcDbObjectId& tableSlot(ZcDbDatabase::Impl* d, const std::wstring& name) {
    return name == L"LTYPE"      ? d->linetypeTable
           : name == L"LAYER"    ? d->layerTable
           : name == L"STYLE"    ? d->styleTable
           : name == L"DIMSTYLE" ? d->dimStyleTable
                                 : d->blockTable;
}

// Two typed groups alike in code, kind and value.
inline bool sameTyped(const ZwGroup& a, const ZwGroup& b) {
    return a.code == b.code && a.kind == b.kind && a.text == b.text && a.real == b.real &&
           a.integer == b.integer && a.point == b.point && a.id == b.id;
}
inline const ZwGroup* groupOf(const ZwGroupList& g, int code) {
    for (const ZwGroup& x : g)
        if (x.code == code) return &x;
    return nullptr;
}

// ---- Text encoding ---------------------------------------------------------------------------

// Characters 0x80..0x9F of code page 1252 (0: unassigned there).
inline constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page 1252 byte of a character, or 0 when it has none. The five unassigned bytes
// stand for themselves, so any byte reads and writes back unchanged.
inline unsigned char cp1252Byte(uint32_t c) {
    if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0) return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] && kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Text of one value line: UTF-8 (files from AC1021 on) or the drawing's code page, then the
// \U+XXXX escapes of characters outside it.
class TextCodec {
  public:
    TextCodec(bool utf8, const std::wstring& codePage) : m_utf8(utf8) {
        std::wstring cp = zwUpper(trim(codePage));
        std::string name;
        for (const wchar_t* prefix : {L"ANSI_", L"DOS"})
            if (cp.rfind(prefix, 0) == 0 && cp.size() > wcslen(prefix))
                name = "CP" + zwNarrow(cp.substr(wcslen(prefix)));
        if (!utf8 && !name.empty() && name != "CP1252") {
            m_in = iconv_open("WCHAR_T", name.c_str());
            m_out = iconv_open(name.c_str(), "WCHAR_T");
        }
    }
    ~TextCodec() {
        if (m_in != kNone) iconv_close(m_in);
        if (m_out != kNone) iconv_close(m_out);
    }
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // decode's text, packed; a plain ASCII value is taken as it is.
    std::string decodePacked(std::string_view bytes) {
        return plain(bytes) ? std::string(bytes) : zwPackText(decode(bytes));
    }
    // ASCII without escapes: the bytes are the text.
    static bool plain(std::string_view bytes) {
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
               bytes.find("\\U+") == std::string_view::npos;
    }
    // encode of a packed text; plain printable ASCII is written as it is.
    std::string encodePacked(std::string_view packed) {
        bool plain = std::all_of(packed.begin(), packed.end(),
                                 [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
        return plain ? std::string(packed) : encode(zwUnpackText(packed));
    }

    std::wstring decode(std::string_view bytes) {
        std::wstring raw;
        bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            raw.assign(bytes.begin(), bytes.end());
        else if (m_utf8)
            raw = utf8(std::string(bytes), m_invalid);
        else if (m_in == kNone || !convert(m_in, std::string(bytes), raw))
            raw = cp1252(bytes);
        return unescape(std::move(raw), m_lowerEscapes);
    }

    std::string encode(const std::wstring& v) {
        std::string out;
        char buf[16];
        auto unit = [&](unsigned u) {
            std::snprintf(buf, sizeof buf, m_lowerEscapes > 0 ? "\\U+%04x" : "\\U+%04X", u);
            out += buf;
        };
        for (wchar_t wc : v) {
            uint32_t c = static_cast<uint32_t>(wc);
            if ((c >= 0x20 && c < 0x7F) || c == '\t') { // a tab keeps the line as it is
                out += static_cast<char>(c);
            } else if (c == 0) {
            } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) {
                unit(c); // would break the line structure or is not a character
            } else if (c > 0x10FFFF) {
                unit(0xFFFD);
            } else if (m_utf8) {
                out += zwNarrow(std::wstring(1, wc));
            } else if (m_out != kNone) {
                std::string b;
                if (convertOne(wc, b))
                    out += b;
                else
                    escape(c, unit);
            } else if (unsigned char b = cp1252Byte(c)) {
                out += static_cast<char>(b);
            } else {
                escape(c, unit);
            }
        }
        return out;
    }

    // Bytes of the values decoded so far that were not UTF-8 where UTF-8 was due.
    size_t invalidBytes() const { return m_invalid; }
    // Escapes with lower-case digits read less those with upper-case ones: above 0, the text
    // came from a writer that writes them so, and encode does the same.
    long lowerEscapes() const { return m_lowerEscapes; }
    void setLowerEscapes(long n) { m_lowerEscapes = n; }

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    bool m_utf8;
    size_t m_invalid = 0;
    long m_lowerEscapes = 0;
    iconv_t m_in = kNone, m_out = kNone;

    template <class Unit> static void escape(uint32_t c, Unit unit) {
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    static std::wstring cp1252(std::string_view bytes) {
        std::wstring raw;
        for (char ch : bytes) {
            unsigned char c = static_cast<unsigned char>(ch);
            uint16_t high = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : 0;
            raw += static_cast<wchar_t>(high ? high : c);
        }
        return raw;
    }
    // UTF-8; a byte that does not fit becomes U+FFFD and is counted.
    static std::wstring utf8(const std::string& s, size_t& invalid) {
        std::wstring out = zwWiden(s);
        long replaced = 0; // U+FFFD made of what was not UTF-8, less those the text holds
        for (wchar_t& c : out) {
            if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
            replaced += c == 0xFFFD;
        }
        for (size_t at = s.find("\xEF\xBF\xBD"); at != std::string::npos;
             at = s.find("\xEF\xBF\xBD", at + 3))
            replaced--;
        invalid += static_cast<size_t>(std::max(replaced, 0L));
        return out;
    }
    static bool convert(iconv_t cd, const std::string& bytes, std::wstring& out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<wchar_t> buf(bytes.size() + 4);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size(), outLeft = buf.size() * sizeof(wchar_t);
        char* o = reinterpret_cast<char*>(buf.data());
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return false;
        out.assign(buf.data(), buf.size() - outLeft / sizeof(wchar_t));
        return true;
    }
    bool convertOne(wchar_t c, std::string& out) {
        iconv(m_out, nullptr, nullptr, nullptr, nullptr);
        char buf[16];
        char* in = reinterpret_cast<char*>(&c);
        char* o = buf;
        size_t inLeft = sizeof c, outLeft = sizeof buf;
        if (iconv(m_out, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return false;
        out.assign(buf, sizeof buf - outLeft);
        return true;
    }
    // \U+XXXX escapes (with UTF-16 surrogate pairs joined); lower counts those written with
    // lower-case digits less those with upper-case ones.
    static std::wstring unescape(std::wstring raw, long& lower) {
        if (raw.find(L"\\U+") == std::wstring::npos) return raw;
        std::wstring out;
        auto hex4 = [&](size_t at, unsigned& u) {
            if (at + 4 > raw.size() || !hexDigits(raw.substr(at, 4), false)) return false;
            u = static_cast<unsigned>(std::wcstoul(raw.substr(at, 4).c_str(), nullptr, 16));
            return true;
        };
        for (size_t i = 0; i < raw.size(); i++) {
            unsigned u = 0, lo = 0;
            if (raw.compare(i, 3, L"\\U+") != 0 || !hex4(i + 3, u)) {
                out += raw[i];
                continue;
            }
            std::wstring digits = raw.substr(i + 3, 4);
            bool hasLower = std::any_of(digits.begin(), digits.end(), iswlower),
                 hasUpper = std::any_of(digits.begin(), digits.end(), iswupper);
            lower += hasLower && !hasUpper ? 1 : hasUpper && !hasLower ? -1 : 0;
            i += 6;
            if (u >= 0xD800 && u < 0xDC00 && raw.compare(i + 1, 3, L"\\U+") == 0 &&
                hex4(i + 4, lo) && lo >= 0xDC00 && lo < 0xE000) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 7;
                continue;
            }
            out += static_cast<wchar_t>(u);
        }
        return out;
    }
};

} // namespace zwdxf
