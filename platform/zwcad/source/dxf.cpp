// dxf.cpp - ASCII DXF in and out for the host's drawings (the layouts of DXF 2000 to 2013).
//
// Nothing a drawing file holds is lost. Every record read is kept as it stood in the file
// (its raw record) with the object made from it: kinds the host models (the entities of
// zcdb.h, the tables LTYPE, LAYER, STYLE and BLOCK_RECORD, dictionaries and the draw-order
// table) become host objects, every other record a raw object or raw entity. A save writes
// an object the host did not change as its raw record, and a changed one as the host's own
// groups merged, subclass by subclass, with the raw groups the host does not hold (the table
// `kOwned` says which groups a kind holds). A kind the host comes to model later moves from
// raw to modelled by getting its class, its groups and its rows in `kOwned`; the save path
// stays as it is. Header variables, CLASS records and sections the host does not know are
// kept the same way.
//
// Handles, owners, persistent reactors and extension dictionaries are always the host's
// (placeholders in the raw record mark where they stood). Reading checks every value against
// the type of its group code, so what is written back is well formed; a value that does not
// fit refuses the file. Text is decoded by the file's version and code page and written in
// the code page of the version written.
#include "dxfnames.h"
#include "zcimage.h"
#include "zwgroups.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <iconv.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
const DxfWords kW;

// Versions the host writes: release number and $ACADVER value.
struct Version {
    int release;
    const wchar_t* acadver;
};
const Version kVersions[] = {{1009, L"AC1009"}, {1012, L"AC1012"}, {1014, L"AC1014"},
                             {1015, L"AC1015"}, {1018, L"AC1018"}, {1021, L"AC1021"},
                             {1024, L"AC1024"}, {1027, L"AC1027"}, {1032, L"AC1032"}};

int releaseOf(const std::wstring& acadver) {
    for (const Version& v : kVersions)
        if (acadver == v.acadver) return v.release;
    return 0;
}
const wchar_t* acadverOf(int release) {
    for (const Version& v : kVersions)
        if (v.release == release) return v.acadver;
    return L"AC1015";
}

// Placeholders in a raw record for what the host keeps itself (see the file comment).
const int kHandleSlot = -10, kOwnerSlot = -11, kReactorSlot = -12, kXdictSlot = -13;

// Which groups of a kind the host holds, per subclass marker ("" before the first marker,
// "*" for every kind of entity; the code kAll: every group of the subclass). A changed object
// drops these raw groups and writes its own.
const int kAll = -100;
struct Owned {
    const wchar_t* type;
    const wchar_t* marker;
    std::vector<int> codes;
};
const Owned kOwned[] = {
    {L"*", kDxfSubclassEntity, {8, 6, 62, 420, 430, 48, 60, 67}},
    {L"LINE", kDxfSubclassLine, {39, 10, 11, 210}},
    {L"CIRCLE", kDxfSubclassCircle, {10, 40, 210}},
    {L"ARC", kDxfSubclassCircle, {10, 40, 210}},
    {L"ARC", kDxfSubclassArc, {50, 51}},
    {L"POINT", kDxfSubclassPoint, {10}},
    {L"SOLID", kDxfSubclassTrace, {39, 10, 11, 12, 13, 210}},
    {L"TRACE", kDxfSubclassTrace, {39, 10, 11, 12, 13, 210}},
    {L"3DFACE", kDxfSubclassFace, {10, 11, 12, 13, 70}},
    {L"LWPOLYLINE", kDxfSubclassPolyline, {90, 70, 43, 38, 39, 10, 40, 41, 42, 91, 210}},
    {L"POLYLINE", kDxfSubclass2dPolyline, {66, 10, 39, 70, 40, 41, 75, 210}},
    {L"POLYLINE", kDxfSubclass3dPolyline, {66, 10, 70, 75}},
    {L"VERTEX", kDxfSubclass2dVertex, {10, 40, 41, 42, 70, 50, 91}},
    {L"VERTEX", kDxfSubclass3dPolylineVertex, {10, 70}},
    {L"SPLINE", kDxfSubclassSpline, {210, 70, 71, 72, 73, 74, 42, 43, 44, 12, 13, 40, 41, 10, 11}},
    {L"TEXT", kDxfSubclassText, {39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 11, 210, 73}},
    {L"ATTRIB", kDxfSubclassText, {39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 11, 210}},
    {L"ATTRIB", kDxfSubclassAttribute, {kAll}},
    {L"ATTDEF", kDxfSubclassText, {39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 11, 210}},
    {L"ATTDEF", kDxfSubclassAttributeDefinition, {kAll}},
    {L"MTEXT", kDxfSubclassMText, {10, 40, 41, 46, 71, 72, 1, 3, 7, 210, 11, 42, 43, 50, 73, 44}},
    {L"INSERT", kDxfSubclassBlockReference, {66, 2, 10, 41, 42, 43, 50, 70, 71, 44, 45, 210}},
    {L"INSERT", kDxfSubclassMInsertBlock, {66, 2, 10, 41, 42, 43, 50, 70, 71, 44, 45, 210}},
    {L"ELLIPSE", kDxfSubclassEllipse, {10, 11, 210, 40, 41, 42}},
    {L"RAY", kDxfSubclassRay, {10, 11}},
    {L"XLINE", kDxfSubclassXline, {10, 11}},
    {L"SHAPE", kDxfSubclassShape, {39, 10, 40, 2, 50, 41, 51, 210}},
    {L"HATCH", kDxfSubclassHatch, {10, 210, 2,  70, 71, 91, 92, 93, 72, 73,  74, 94, 95,
                                   96, 97,  40, 42, 11, 12, 13, 50, 51, 330, 75, 76, 52,
                                   41, 77,  78, 53, 43, 44, 45, 46, 79, 49,  47, 98}},
    {L"LEADER",
     kDxfSubclassLeader,
     {3, 71, 72, 73, 74, 75, 40, 41, 76, 10, 77, 340, 210, 211, 212, 213}},
    {L"TOLERANCE", kDxfSubclassFcf, {3, 10, 1, 210, 11}},
    {L"DIMENSION", kDxfSubclassDimension, {kAll}},
    {L"BLOCK", kDxfSubclassBlockBegin, {2, 3, 70, 10, 4}},
    {L"TABLE", L"", {2}},
    {L"TABLE", kDxfSubclassSymbolTable, {70}},
    {L"LAYER", kDxfSubclassLayerTableRecord, {2, 70, 62, 420, 430, 6}},
    {L"LTYPE",
     kDxfSubclassLinetypeTableRecord,
     {2, 70, 3, 72, 73, 40, 49, 74, 75, 340, 46, 50, 44, 45, 9}},
    {L"STYLE", kDxfSubclassTextStyleTableRecord, {2, 70, 40, 41, 50, 71, 42, 3, 4}},
    {L"DIMSTYLE", kDxfSubclassDimStyleTableRecord, {kAll}},
    {L"BLOCK_RECORD", kDxfSubclassBlockTableRecord, {2}},
    {L"DICTIONARY", kDxfSubclassDictionary, {3, 350, 360}},
    {L"SORTENTSTABLE", kDxfSubclassSortentsTable, {330, 331, 5}},
    {L"IMAGE",
     kDxfSubclassRasterImage,
     {90, 10, 11, 12, 13, 340, 70, 280, 281, 282, 283, 360, 71, 91, 14}},
    {L"IMAGEDEF", kDxfSubclassRasterImageDef, {90, 1, 10, 11, 280, 281}},
    {L"IMAGEDEF_REACTOR", kDxfSubclassRasterImageDefReactor, {90, 330}},
    {L"RASTERVARIABLES", kDxfSubclassRasterVariables, {90, 70, 71, 72}},
};

// A dimension's other subclasses are held whole too.
bool dimensionSubclass(const std::wstring& marker) {
    for (const wchar_t* m : kDxfDimensionSubclasses)
        if (marker == m) return true;
    return false;
}

// Subclass markers that stand for one another (a block reference that became an array).
bool sameSubclass(const std::wstring& a, const std::wstring& b) {
    auto ref = [](const std::wstring& m) {
        return m == kDxfSubclassBlockReference || m == kDxfSubclassMInsertBlock;
    };
    return a == b || (ref(a) && ref(b));
}

// Points DXF keeps in two dimensions (no z group).
bool flatPoint(const std::wstring& type, int code) {
    return (type == L"LWPOLYLINE" && code == 10) ||
           (type == L"IMAGE" && (code == 13 || code == 14)) ||
           (type == L"IMAGEDEF" && (code == 10 || code == 11));
}

// The x groups of points: a y group (code + 10) must follow, a z group (+ 20) may.
bool isPointCode(int c) {
    return (c >= 10 && c <= 18) || (c >= 110 && c <= 112) || (c >= 210 && c <= 213) ||
           (c >= 1010 && c <= 1013);
}

// The codes of a point group stand for its x, y and z groups.
bool codeIn(const std::vector<int>& codes, int c) {
    for (int k : codes)
        if (k == c || (isPointCode(k) && (c == k + 10 || c == k + 20))) return true;
    return false;
}

// Whether the kind holds group c in the subclass of that marker ("" before the first marker);
// anyMarker: in any of its subclasses (records without markers).
bool owned(const std::wstring& type, bool entity, const std::wstring& marker, int c,
           bool anyMarker) {
    if (type == L"DIMENSION" && dimensionSubclass(marker)) return true;
    for (const Owned& o : kOwned) {
        bool kind = type == o.type || (entity && o.type[0] == L'*');
        bool all = o.codes.size() == 1 && o.codes[0] == kAll;
        if (kind && (anyMarker || sameSubclass(marker, o.marker)) && (all || codeIn(o.codes, c)))
            return true;
    }
    return false;
}

// Angles that DXF keeps in degrees and the host in radians.
bool degreeGroup(const std::wstring& type, int code) {
    struct Angles {
        const wchar_t* type;
        int codes[4];
    };
    static const Angles kAngles[] = {
        {L"ARC", {50, 51}},
        {L"TEXT", {50, 51}},
        {L"ATTRIB", {50, 51}},
        {L"ATTDEF", {50, 51}},
        {L"MTEXT", {50}},
        {L"INSERT", {50}},
        {L"SHAPE", {50, 51}},
        {L"VERTEX", {50}},
        {L"HATCH", {50, 51, 52, 53}},
        {L"DIMENSION", {50, 51, 52, 53}},
        {L"LTYPE", {50}},
        {L"STYLE", {50}},
    };
    for (const Angles& a : kAngles)
        if (type == a.type)
            for (int c : a.codes)
                if (c && c == code) return true;
    return false;
}

// ---- Value types of group codes ----------------------------------------------------------------

enum ValueType { kText, kReal, kInt, kRef, kBinary };

ValueType typeOf(int c) {
    if ((c >= 10 && c <= 59) || (c >= 110 && c <= 149) || (c >= 210 && c <= 239) ||
        (c >= 460 && c <= 469) || (c >= 1010 && c <= 1059))
        return kReal;
    if ((c >= 60 && c <= 99) || (c >= 160 && c <= 179) || (c >= 270 && c <= 299) ||
        (c >= 370 && c <= 389) || (c >= 400 && c <= 409) || (c >= 420 && c <= 429) ||
        (c >= 440 && c <= 459) || (c >= 1060 && c <= 1071))
        return kInt;
    // Group 5 is also text in older records (a dimension style's arrow block); as a handle
    // it is read where it stands for one.
    if (c == 105 || (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || (c >= 480 && c <= 481) ||
        c == 1005)
        return kRef;
    if ((c >= 310 && c <= 319) || c == 1004) return kBinary;
    return kText;
}

std::wstring trim(const std::wstring& s) {
    size_t a = s.find_first_not_of(L" \t"), b = s.find_last_not_of(L" \t");
    return a == std::wstring::npos ? L"" : s.substr(a, b - a + 1);
}

} // namespace

std::wstring zwTrim(const std::wstring& s) {
    return trim(s);
}

namespace {

// A decimal number as DXF writes them (no hexadecimal, no words); finite.
bool decimal(const std::wstring& text, double* out) {
    std::wstring t = trim(text);
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) i++;
    for (; i < t.size() && std::iswdigit(static_cast<wint_t>(t[i])); i++)
        digits++;
    if (i < t.size() && t[i] == L'.')
        for (i++; i < t.size() && std::iswdigit(static_cast<wint_t>(t[i])); i++)
            digits++;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        size_t e = ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) i++;
        size_t d = i;
        for (; i < t.size() && std::iswdigit(static_cast<wint_t>(t[i])); i++) {
        }
        if (i == d || e == i) return false;
    }
    if (i != t.size()) return false;
    errno = 0;
    double v = std::wcstod(t.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    if (out) *out = v;
    return true;
}

bool hexDigits(const std::wstring& t, bool even) {
    if (even && t.size() % 2) return false;
    for (wchar_t c : t)
        if (!std::iswxdigit(static_cast<wint_t>(c))) return false;
    return true;
}

// Checks a value against its code's type; integers written as whole reals become integers,
// and a value that is not text loses the blanks around it. Answers what is wrong ("" when
// nothing).
const wchar_t* checkValue(int code, std::wstring& value) {
    if (typeOf(code) != kText) value = trim(value);
    switch (typeOf(code)) {
    case kReal:
        return decimal(value, nullptr) ? L"" : L"bad number";
    case kInt: {
        std::wstring t = trim(value);
        size_t i = !t.empty() && (t[0] == L'-' || t[0] == L'+');
        bool plain = i < t.size() && t.size() - i <= 18;
        for (size_t k = i; plain && k < t.size(); k++)
            plain = std::iswdigit(static_cast<wint_t>(t[k])) != 0;
        if (plain) return L"";
        double v = 0;
        if (!decimal(t, &v) || v != std::floor(v) || std::fabs(v) > 1e18) return L"bad number";
        value = std::to_wstring(static_cast<long long>(v));
        return L"";
    }
    case kRef: {
        std::wstring t = trim(value);
        return !t.empty() && hexDigits(t, false) ? L"" : L"bad handle";
    }
    case kBinary:
        return hexDigits(trim(value), true) ? L"" : L"bad binary data";
    default:
        return L"";
    }
}

uint64_t hexHandle(const std::wstring& s) {
    return ZcDbHandle(trim(s).c_str()).value();
}

double realOf(const std::wstring& s) {
    double v = 0;
    decimal(s, &v);
    return v;
}

// ---- Text encoding ---------------------------------------------------------------------------

// Characters 0x80..0x9F of code page 1252 (0: unassigned there).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page 1252 byte of a character, or 0 when it has none. The five unassigned bytes
// stand for themselves, so any byte reads and writes back unchanged.
unsigned char cp1252Byte(uint32_t c) {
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

    std::wstring decode(const std::string& bytes) {
        std::wstring raw;
        bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            raw.assign(bytes.begin(), bytes.end());
        else if (m_utf8)
            raw = utf8(bytes);
        else if (m_in == kNone || !convert(m_in, bytes, raw))
            raw = cp1252(bytes);
        return unescape(raw);
    }

    std::string encode(const std::wstring& v) {
        std::string out;
        char buf[16];
        auto unit = [&](unsigned u) {
            std::snprintf(buf, sizeof buf, "\\U+%04X", u);
            out += buf;
        };
        for (wchar_t wc : v) {
            uint32_t c = static_cast<uint32_t>(wc);
            if (c >= 0x20 && c < 0x7F) {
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

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    bool m_utf8;
    iconv_t m_in = kNone, m_out = kNone;

    template <class Unit> static void escape(uint32_t c, Unit unit) {
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    static std::wstring cp1252(const std::string& bytes) {
        std::wstring raw;
        for (char ch : bytes) {
            unsigned char c = static_cast<unsigned char>(ch);
            uint16_t high = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : 0;
            raw += static_cast<wchar_t>(high ? high : c);
        }
        return raw;
    }
    // UTF-8; a byte that does not fit becomes U+FFFD.
    static std::wstring utf8(const std::string& s) {
        std::wstring out = zwWiden(s);
        for (wchar_t& c : out)
            if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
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
    // \U+XXXX escapes (with UTF-16 surrogate pairs joined).
    static std::wstring unescape(const std::wstring& raw) {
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

// ---- Reading: lines, sections, records ---------------------------------------------------------

struct Pair {
    int code;
    std::wstring value;
    size_t line;
};

struct Section {
    std::wstring name;
    std::vector<Pair> pairs;
};

struct Fail {
    size_t line = 0;
    std::wstring what;
    bool failed() const { return !what.empty(); }
    void set(size_t l, const std::wstring& w) { // the first fault in the file is told
        if (!failed() || (l && l <= line)) line = l, what = w;
    }
};

// The file as pairs of group code and value text (comments dropped).
bool readPairs(const std::string& data, std::vector<Pair>& out, Fail& fail) {
    std::vector<std::pair<int, std::string>> raw;
    std::vector<size_t> lines;
    size_t pos = 0, line = 0;
    auto next = [&](std::string& s) {
        if (pos >= data.size()) return false;
        size_t e = data.find('\n', pos);
        s = data.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? data.size() : e + 1;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        line++;
        return true;
    };
    std::string c, v;
    while (next(c)) {
        size_t a = c.find_first_not_of(" \t"), b = c.find_last_not_of(" \t");
        std::string t = a == std::string::npos ? "" : c.substr(a, b - a + 1);
        bool ok = !t.empty() && t.size() <= 5 &&
                  std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        int code = ok ? std::atoi(t.c_str()) : -1;
        if (!ok || code > 1071) {
            fail.set(line, L"bad group code");
            return false;
        }
        if (!next(v)) {
            fail.set(line, L"group without a value");
            return false;
        }
        if (code == 999) continue; // comment
        raw.emplace_back(code, v);
        lines.push_back(line);
    }
    // The version and code page say how to read text.
    std::wstring version, codePage;
    for (size_t i = 0; i + 1 < raw.size(); i++) {
        if (raw[i].first != 9) continue;
        std::wstring name = trim(zwWiden(raw[i].second));
        if (name == std::wstring(L"$") + kW.acadver) version = trim(zwWiden(raw[i + 1].second));
        if (name == std::wstring(L"$") + kW.codepage) codePage = trim(zwWiden(raw[i + 1].second));
    }
    TextCodec codec(releaseOf(version) >= 1021, codePage);
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); i++)
        out.push_back({raw[i].first, codec.decode(raw[i].second), lines[i]});
    return true;
}

std::vector<Section> sections(const std::vector<Pair>& pairs) {
    std::vector<Section> out;
    Section* cur = nullptr;
    for (size_t i = 0; i < pairs.size(); i++) {
        const Pair& p = pairs[i];
        std::wstring word = p.code == 0 ? trim(p.value) : L"";
        if (word == kW.section) {
            bool named = i + 1 < pairs.size() && pairs[i + 1].code == 2;
            out.push_back({named ? trim(pairs[i + 1].value) : L"", {}});
            cur = &out.back();
            i += named;
            continue;
        }
        if (word == kW.endsec) {
            cur = nullptr;
            continue;
        }
        if (word == kW.eof) break;
        if (cur) cur->pairs.push_back(p);
    }
    return out;
}

// What one object or entity record refers to, resolved once everything exists.
struct Links {
    uint64_t owner = 0, xdict = 0;
    std::vector<uint64_t> reactors;
    int space = 0; // an entity of the ENTITIES section: 1 model space, 2 paper space
};

// One record: its type, the raw record (placeholders for handle, owner, reactors and
// extension dictionary) and what those held.
struct Parsed {
    std::wstring type;
    ZwRawRecord* raw = nullptr;
    uint64_t handle = 0;
    Links links;
    size_t line = 0;
};

void freeParsed(std::vector<Parsed>& recs) {
    for (Parsed& p : recs)
        delete p.raw;
    recs.clear();
}

// Splits a section into records and checks their values.
std::vector<Parsed> records(const std::vector<Pair>& pairs, Fail& fail) {
    std::vector<Parsed> out;
    for (size_t i = 0; i < pairs.size();) {
        if (pairs[i].code != 0) { // groups before the first record belong to no record
            i++;
            continue;
        }
        Parsed r;
        r.type = trim(pairs[i].value);
        r.line = pairs[i].line;
        r.raw = new ZwRawRecord;
        r.raw->type = r.type;
        auto& g = r.raw->groups;
        bool marker = false, handle = false, owner = false;
        for (i++; i < pairs.size() && pairs[i].code != 0; i++) {
            int c = pairs[i].code;
            std::wstring v = pairs[i].value;
            const wchar_t* bad = checkValue(c, v);
            if (*bad) fail.set(pairs[i].line, bad);
            std::wstring t = c == 102 ? trim(v) : L"";
            if (t == kW.reactors || t == kW.xdictionary) {
                bool react = t == kW.reactors;
                g.push_back({react ? kReactorSlot : kXdictSlot, L""});
                for (i++; i < pairs.size() && pairs[i].code != 0 && pairs[i].code != 102; i++) {
                    std::wstring w = pairs[i].value;
                    if (*checkValue(pairs[i].code, w)) fail.set(pairs[i].line, L"bad handle");
                    if (react && pairs[i].code == 330) r.links.reactors.push_back(hexHandle(w));
                    if (!react && pairs[i].code == 360) r.links.xdict = hexHandle(w);
                }
                if (i < pairs.size() && pairs[i].code == 0) i--;
                continue;
            }
            if ((c == 5 || c == 105) && !marker) { // a second one before the markers means nothing
                if (!handle) g.push_back({kHandleSlot, std::to_wstring(c)});
                if (!handle) r.handle = hexHandle(v);
                handle = true;
                continue;
            }
            if (c == 330 && !owner && !marker) {
                owner = true;
                r.links.owner = hexHandle(v);
                g.push_back({kOwnerSlot, L""});
                continue;
            }
            if (c == 100) marker = true;
            g.push_back({c, v});
        }
        out.push_back(std::move(r));
    }
    return out;
}

const ZwRawGroup* rawGroup(const ZwRawRecord& r, int code) {
    for (const ZwRawGroup& g : r.groups)
        if (g.code == code) return &g;
    return nullptr;
}

const ZwGroup* groupOf(const ZwGroupList& g, int code) {
    for (const ZwGroup& x : g)
        if (x.code == code) return &x;
    return nullptr;
}

// The extended data of a raw record as the host holds it (application by application).
ZwGroupList xdataGroups(const ZwRawRecord& raw) {
    ZwGroupList g;
    const auto& p = raw.groups;
    bool in = false;
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i].code;
        in |= c == 1001;
        if (!in || c < 1000) continue;
        ZwGroup x;
        x.code = c;
        if (isPointCode(c)) {
            x.kind = ZwGroup::kPoint;
            x.point.x = realOf(p[i].value);
            if (i + 1 < p.size() && p[i + 1].code == c + 10) x.point.y = realOf(p[++i].value);
            if (i + 1 < p.size() && p[i + 1].code == c + 20) x.point.z = realOf(p[++i].value);
        } else if (typeOf(c) == kReal) {
            x.kind = ZwGroup::kReal;
            x.real = realOf(p[i].value);
        } else if (typeOf(c) == kInt) {
            x.kind = ZwGroup::kInt;
            x.integer = std::wcstoll(trim(p[i].value).c_str(), nullptr, 10);
        } else {
            x.text = typeOf(c) == kText ? p[i].value : trim(p[i].value);
        }
        g.push_back(x);
    }
    return g;
}

// ---- Reading: building the drawing -------------------------------------------------------------

struct Reader {
    ZcDbDatabase* db;
    ZcDbDatabase::Impl* d;
    std::map<uint64_t, ZcDbObject*> byHandle;
    std::vector<std::pair<ZcDbObject*, Links>> links;
    struct DictEntry {
        std::wstring key;
        uint64_t handle;
        int code;
    };
    std::vector<std::pair<ZcDbDictionary*, std::vector<DictEntry>>> dicts;
    std::vector<ZcDbSortentsTable*> sorts;
    std::vector<std::pair<ZcDbLayerTableRecord*, std::wstring>> layerLinetypes;
    std::set<const ZcDbObject*> children; // owned by an entity or a block's record
    std::set<const ZcDbObject*> repaired; // changed by the reading: written as the host has them
    std::map<std::wstring, int> dropped;  // what could not be kept, by kind
    std::vector<std::wstring> notes;
    Fail fail;
    uint64_t nod = 0;

    explicit Reader(ZcDbDatabase* database) : db(database), d(database->zwImpl()) {}

    // Adds an object with its raw record (taken over) under the record's handle, or a new one
    // when the file gave none, gave 0 or gave one twice.
    ZcDbSlot* add(ZcDbObject* o, Parsed& p, const Links& l) {
        if (p.raw) o->zwLoadXdata(xdataGroups(*p.raw));
        o->zwSetRaw(p.raw);
        p.raw = nullptr;
        uint64_t h = byHandle.count(p.handle) ? 0 : p.handle;
        ZcDbSlot* s = zwDbAddWithHandle(db, o, h);
        if (!s) {
            fail.set(p.line, L"no handle left for the object");
            delete o;
            return nullptr;
        }
        s->writer = false;
        byHandle[s->handle] = o;
        links.emplace_back(o, l);
        return s;
    }
    ZcDbObject* find(uint64_t h) const {
        auto it = byHandle.find(h);
        return it == byHandle.end() ? nullptr : it->second;
    }
    void drop(const std::wstring& what) { dropped[what]++; }
};

// The host's typed groups of a raw record: points joined, angles in radians; extended data,
// application groups and placeholders left out. part 1: only the common part (before the
// second subclass marker), part 2: only what follows it, 0: everything.
ZwGroupList typedGroups(const ZwRawRecord& raw, int part) {
    ZwGroupList g;
    const auto& p = raw.groups;
    bool anyMarker = std::any_of(p.begin(), p.end(), [](auto& x) { return x.code == 100; });
    int markers = 0;
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i].code;
        if (c < 0) continue;
        if (c >= 1000) break;
        if (c == 102 && trim(p[i].value).rfind(L"{", 0) == 0) {
            while (i + 1 < p.size() && !(p[i + 1].code == 102 && trim(p[i + 1].value) == L"}"))
                i++;
            i++;
            continue;
        }
        if (c == 100) markers++;
        bool common = anyMarker ? markers <= 1 : owned(L"*", true, L"", c, true);
        if ((part == 1 && !common) || (part == 2 && common)) continue;
        ZwGroup x;
        x.code = c;
        switch (typeOf(c)) {
        case kReal:
            if (isPointCode(c)) {
                x.kind = ZwGroup::kPoint;
                x.point.x = realOf(p[i].value);
                if (i + 1 < p.size() && p[i + 1].code == c + 10) x.point.y = realOf(p[++i].value);
                if (i + 1 < p.size() && p[i + 1].code == c + 20) x.point.z = realOf(p[++i].value);
            } else {
                x.kind = ZwGroup::kReal;
                x.real = realOf(p[i].value);
                if (degreeGroup(raw.type, c)) x.real = x.real * M_PI / 180.0;
            }
            break;
        case kInt:
            x.kind = ZwGroup::kInt;
            x.integer = std::wcstoll(trim(p[i].value).c_str(), nullptr, 10);
            break;
        case kRef:
            x.kind = ZwGroup::kHandle;
            x.text = trim(p[i].value);
            break;
        default:
            x.text = p[i].value;
        }
        g.push_back(x);
    }
    return g;
}

// ---- Header and classes ---------------------------------------------------------------------

// A header variable holds one value: one group, or the groups of one point.
bool wellFormedVariable(const ZwHeaderVar& v) {
    const auto& g = v.groups;
    if (v.name.empty()) return false;
    if (g.size() == 1) return !isPointCode(g[0].code);
    return (g.size() == 2 || g.size() == 3) && isPointCode(g[0].code) &&
           g[1].code == g[0].code + 10 && (g.size() == 2 || g[2].code == g[0].code + 20);
}

void readHeader(Reader& r, const std::vector<Pair>& pairs, uint64_t& seed) {
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    for (size_t i = 0; i < pairs.size(); i++) {
        if (pairs[i].code != 9) continue;
        std::wstring name = trim(pairs[i].value);
        bool named = !name.empty() && name[0] == L'$';
        if (named) name.erase(0, 1);
        ZwHeaderVar var{named ? name : L"", {}};
        for (; i + 1 < pairs.size() && pairs[i + 1].code != 9 && pairs[i + 1].code != 0; i++) {
            std::wstring v = pairs[i + 1].value;
            const wchar_t* bad = checkValue(pairs[i + 1].code, v);
            if (*bad) r.fail.set(pairs[i + 1].line, bad);
            var.groups.push_back({pairs[i + 1].code, v});
        }
        if (!wellFormedVariable(var)) {
            r.drop(L"header variable with a malformed value");
            continue;
        }
        auto first = [&](int code) -> const ZwRawGroup* {
            for (const ZwRawGroup& g : var.groups)
                if (g.code == code) return &g;
            return nullptr;
        };
        if (name == kW.acadver && !var.groups.empty())
            r.d->dxfVersion = releaseOf(trim(var.groups[0].value));
        if (name == kW.codepage && !var.groups.empty()) r.d->codePage = trim(var.groups[0].value);
        if (name == kW.handseed && !var.groups.empty()) seed = hexHandle(var.groups[0].value);
        for (auto& [vn, code] : vars) {
            if (vn != name || var.groups.empty()) continue;
            ZwGroup g = r.d->header[vn];
            if (code == -2 || code == -3) {
                const ZwRawGroup *x = first(10), *y = first(20), *z = first(30);
                if (!x) continue;
                g.point = ZcGePoint3d(realOf(x->value), y ? realOf(y->value) : 0,
                                      z && code == -3 ? realOf(z->value) : 0);
            } else if (g.kind == ZwGroup::kText) {
                g.text = var.groups[0].value;
            } else if (g.kind == ZwGroup::kReal) {
                double v = 0;
                if (!decimal(var.groups[0].value, &v)) continue;
                g.real = v;
            } else {
                double v = 0;
                if (!decimal(var.groups[0].value, &v)) continue;
                g.integer = static_cast<int64_t>(v);
            }
            r.d->header[vn] = g;
        }
        r.d->headerVars.push_back(std::move(var));
    }
}

// ---- Tables ---------------------------------------------------------------------------------

ZcDbSymbolTable* newTable(const std::wstring& name) {
    if (name == L"LTYPE") return new ZcDbLinetypeTable;
    if (name == L"LAYER") return new ZcDbLayerTable;
    if (name == L"STYLE") return new ZcDbTextStyleTable;
    if (name == L"DIMSTYLE") return new ZcDbDimStyleTable;
    if (name == L"BLOCK_RECORD") return new ZcDbBlockTable;
    return nullptr;
}

ZcDbObjectId& tableSlot(ZcDbDatabase::Impl* d, const std::wstring& name) {
    return name == L"LTYPE"      ? d->linetypeTable
           : name == L"LAYER"    ? d->layerTable
           : name == L"STYLE"    ? d->styleTable
           : name == L"DIMSTYLE" ? d->dimStyleTable
                                 : d->blockTable;
}

// A text style that names a shape file (flag 1) has no name of its own; complex line types
// find their shapes through it.
bool shapeFileStyle(const std::wstring& type, const ZwGroupList& g) {
    const ZwGroup* flags = groupOf(g, 70);
    return type == L"STYLE" && flags && (flags->integer & 1) != 0;
}

// A record of one of the tables the host models, filled from its groups; null when it has no
// name and needs one.
ZcDbSymbolTableRecord* newRecord(Reader& r, const std::wstring& type, const ZwGroupList& g) {
    const ZwGroup* name = groupOf(g, 2);
    bool nameless = !name || trim(name->text).empty();
    if (nameless && !shapeFileStyle(type, g)) return nullptr;
    ZcDbSymbolTableRecord* rec = nullptr;
    if (type == L"LAYER") {
        auto* l = new ZcDbLayerTableRecord;
        if (const ZwGroup* lt = groupOf(g, 6)) r.layerLinetypes.emplace_back(l, lt->text);
        rec = l;
    } else if (type == L"LTYPE") {
        rec = new ZcDbLinetypeTableRecord;
    } else if (type == L"STYLE") {
        rec = new ZcDbTextStyleTableRecord;
    } else if (type == L"DIMSTYLE") {
        rec = new ZcDbDimStyleTableRecord;
    } else {
        rec = new ZcDbBlockTableRecord;
    }
    rec->zwGroupsIn(g);
    rec->zwSetNameDirect(name ? name->text : L"");
    return rec;
}

void readTables(Reader& r, std::vector<Parsed>& recs) {
    ZcDbSymbolTable* table = nullptr;
    ZwRawObject* rawTable = nullptr;
    std::wstring tname;
    for (Parsed& p : recs) {
        if (p.type == kW.table) {
            const ZwRawGroup* n = rawGroup(*p.raw, 2);
            tname = n ? trim(n->value) : L"";
            table = newTable(tname);
            rawTable = nullptr;
            if (table && !tableSlot(r.d, tname).isNull()) { // a second table of that name
                delete table;
                table = nullptr;
            }
            ZcDbObject* o = table ? static_cast<ZcDbObject*>(table)
                                  : (rawTable = new ZwRawObject(ZwRawObject::kTable));
            ZcDbSlot* s = r.add(o, p, p.links);
            if (!s) return;
            r.d->tables.push_back(ZcDbObjectId(s));
            if (table) tableSlot(r.d, tname) = ZcDbObjectId(s);
        } else if (p.type == kW.endtab) {
            table = nullptr, rawTable = nullptr;
        } else if (rawTable) {
            Links l = p.links;
            l.owner = 0;
            auto* rec = new ZwRawObject(ZwRawObject::kTableRecord);
            ZcDbSlot* s = r.add(rec, p, l);
            if (!s) return;
            rec->zwSetOwnerDirect(rawTable->objectId());
            rawTable->zwChildren().append(ZcDbObjectId(s));
        } else if (table && p.type == tname) {
            ZcDbSymbolTableRecord* sr = newRecord(r, p.type, typedGroups(*p.raw, 0));
            if (!sr || (*sr->zwName() && table->has(sr->zwName()))) {
                r.drop(p.type + (sr ? L" record named twice" : L" record without a name"));
                delete sr;
                continue;
            }
            Links l = p.links;
            l.owner = 0;
            ZcDbSlot* s = r.add(sr, p, l);
            if (!s) return;
            sr->zwSetOwnerDirect(table->objectId());
            const_cast<ZcDbObjectIdArray&>(table->zwRecords()).append(sr->objectId());
        } else {
            r.drop(p.type + L" outside its table");
        }
    }
}

// ---- Entities -------------------------------------------------------------------------------

ZcDbBlockTableRecord* ensureBlockRecord(Reader& r, const std::wstring& name, uint64_t handle);

// An entity the host models, filled from its groups; null when the host does not model it or
// cannot hold what this one says.
// owner: the complex entity a sub-entity (vertex, attribute) belongs to, which makes it.
ZcDbEntity* modelledEntity(const Parsed& p, const ZcDbEntity* owner = nullptr) {
    bool sub = p.type == kW.vertex || p.type == kW.attrib;
    if ((sub && !owner) || p.type == kW.seqend) return nullptr;
    ZwGroupList g = typedGroups(*p.raw, 0);
    ZcDbEntity* e = owner ? owner->zwNewSub(p.type) : zwCreateEntity(p.type, g);
    if (!e || !zwHasRequiredGroups(p.type, g)) {
        delete e;
        return nullptr;
    }
    e->zwCommonIn(typedGroups(*p.raw, 1));
    if (e->zwGroupsIn(g) != Zcad::eOk || !zwEntitySound(e)) {
        delete e;
        return nullptr;
    }
    return e;
}

ZwRawEntity* rawEntity(const Parsed& p) {
    auto* e = new ZwRawEntity;
    e->zwCommonIn(typedGroups(*p.raw, 1));
    return e;
}

// The entities of a section: complex ones take the records that follow them (vertices or
// attributes and the end marker). blockOwner: the record of the block being read (null in
// the ENTITIES section).
void readEntities(Reader& r, std::vector<Parsed>& recs, bool inBlocks) {
    ZcDbBlockTableRecord* block = nullptr;
    ZcDbObjectId begin;
    for (size_t i = 0; i < recs.size() && !r.fail.failed(); i++) {
        Parsed& p = recs[i];
        if (inBlocks && p.type == kW.block) {
            ZcDbObject* o = r.find(p.links.owner);
            block = o ? ZcDbBlockTableRecord::cast(o) : nullptr;
            const ZwRawGroup* n = rawGroup(*p.raw, 2);
            if (!block && n) block = ensureBlockRecord(r, trim(n->value), p.links.owner);
            if (!block || !block->zwBlockBegin().isNull()) {
                r.drop(block ? L"BLOCK defined twice" : L"BLOCK without a name");
                for (; i + 1 < recs.size() && recs[i + 1].type != kW.endblk; i++) {
                }
                i++;
                block = nullptr;
                continue;
            }
            // The block's base point, flags and description are its record's.
            ZwGroupList bg = typedGroups(*p.raw, 0);
            if (const ZwGroup* f = groupOf(bg, 70)) block->zwSetFlags(static_cast<int>(f->integer));
            if (const ZwGroup* o = groupOf(bg, 10)) block->zwSetOriginDirect(o->point);
            if (const ZwGroup* d = groupOf(bg, 4)) block->zwSetCommentsDirect(d->text);
            ZwRawEntity* e = rawEntity(p);
            Links l = p.links;
            l.owner = block->objectId().handle().value();
            ZcDbSlot* s = r.add(e, p, l);
            if (!s) return;
            r.children.insert(e);
            begin = ZcDbObjectId(s);
            block->zwSetBlockEnds(begin, ZcDbObjectId());
            continue;
        }
        if (inBlocks && p.type == kW.endblk) {
            if (!block) {
                r.drop(L"ENDBLK without its BLOCK");
                continue;
            }
            ZwRawEntity* e = rawEntity(p);
            Links l = p.links;
            l.owner = block->objectId().handle().value();
            ZcDbSlot* s = r.add(e, p, l);
            if (!s) return;
            r.children.insert(e);
            block->zwSetBlockEnds(begin, ZcDbObjectId(s));
            block = nullptr;
            continue;
        }
        if (inBlocks && !block) {
            r.drop(p.type + L" outside a block");
            continue;
        }
        if (p.type == kW.vertex || p.type == kW.attrib || p.type == kW.seqend) {
            r.drop(L"stray " + p.type);
            continue;
        }
        // Complex entities: POLYLINE with its vertices, INSERT with attributes (66 = 1).
        const wchar_t* childType = nullptr;
        if (p.type == kW.polyline) childType = kW.vertex;
        if (p.type == kW.insert) {
            const ZwRawGroup* follow = rawGroup(*p.raw, 66);
            if (follow && realOf(follow->value) == 1) childType = kW.attrib;
        }
        size_t last = i;
        while (childType && last + 1 < recs.size() && recs[last + 1].type == childType)
            last++;
        bool hasEnd = childType && last + 1 < recs.size() && recs[last + 1].type == kW.seqend;
        ZcDbEntity* e = modelledEntity(p);
        if (e && childType && !e->zwSubList()) {
            delete e;
            e = nullptr;
        }
        for (size_t k = i + 1; e && k <= last; k++) { // every sub-entity must be one it holds
            ZcDbEntity* v = modelledEntity(recs[k], e);
            if (!v) {
                delete e;
                e = nullptr;
            }
            delete v;
        }
        bool modelled = e != nullptr;
        if (!e) e = rawEntity(p);
        Links l = p.links;
        if (block) {
            l.owner = block->objectId().handle().value();
        } else {
            const ZwRawGroup* space = rawGroup(*p.raw, 67);
            l.space = space && realOf(space->value) == 1 ? 2 : 1;
        }
        ZcDbSlot* s = r.add(e, p, l);
        if (!s) return;
        if (!childType) continue;
        ZwSubEntityList* subs = modelled ? e->zwSubList() : nullptr;
        auto* raw = modelled ? nullptr : static_cast<ZwRawEntity*>(e);
        auto child = [&](Parsed& c, ZcDbEntity* k) {
            Links kl = c.links;
            kl.owner = s->handle;
            kl.space = 0;
            ZcDbSlot* ks = r.add(k, c, kl);
            if (!ks) return false;
            r.children.insert(k);
            if (raw) raw->zwChildren().append(ZcDbObjectId(ks));
            return true;
        };
        for (size_t k = i + 1; k <= last; k++) {
            ZcDbEntity* v = subs ? modelledEntity(recs[k], e) : rawEntity(recs[k]);
            if (subs) zwAdoptSub(e, v);
            if (!child(recs[k], v)) return;
        }
        Parsed synth;
        if (!hasEnd) { // a complex entity must end with its marker
            synth.type = kW.seqend;
            synth.raw = new ZwRawRecord{kW.seqend, {{100, kW.entity}, {8, e->layer()}}};
            wchar_t h[20];
            ZcDbObjectId(s).handle().getIntoAsciiBuffer(h, 20);
            r.notes.push_back(L"DXF: made the missing end marker of " + p.type + L" " + h);
        }
        Parsed& endRec = hasEnd ? recs[last + 1] : synth;
        ZcDbEntity* end = subs ? static_cast<ZcDbEntity*>(new ZcDbSequenceEnd) : rawEntity(endRec);
        if (subs) {
            end->zwCommonIn(typedGroups(*endRec.raw, 1));
            subs->seqend = static_cast<ZcDbSequenceEnd*>(end);
        }
        if (!child(endRec, end)) return;
        i = hasEnd ? last + 1 : last;
    }
}

// ---- Objects --------------------------------------------------------------------------------

void readObjects(Reader& r, std::vector<Parsed>& recs) {
    for (Parsed& p : recs) {
        if (r.fail.failed()) return;
        if (p.type == kW.dictionary) {
            auto* dict = new ZcDbDictionary;
            ZwGroupList g = typedGroups(*p.raw, 0);
            uint64_t owner = p.links.owner;
            ZcDbSlot* s = r.add(dict, p, p.links);
            if (!s) return;
            if (r.nod == 0 && owner == 0) r.nod = s->handle;
            std::vector<Reader::DictEntry> entries;
            for (size_t i = 0; i + 1 < g.size(); i++)
                if (g[i].code == 3 && (g[i + 1].code == 350 || g[i + 1].code == 360))
                    entries.push_back({g[i].text, hexHandle(g[i + 1].text), g[i + 1].code});
            r.dicts.emplace_back(dict, entries);
        } else if (p.type == kW.sortents) {
            auto* t = new ZcDbSortentsTable;
            if (!r.add(t, p, p.links)) return;
            r.sorts.push_back(t);
        } else if (p.type == kW.imageDef || p.type == kW.imageReactor ||
                   p.type == kW.rasterVariables) {
            // A reactor's owner (its image) comes with the links.
            ZwGroupList g = typedGroups(*p.raw, 0);
            ZcDbObject* o = nullptr;
            if (p.type == kW.imageDef) {
                auto* d = new ZcDbRasterImageDef;
                d->zwGroupsIn(g);
                o = d;
            } else if (p.type == kW.rasterVariables) {
                auto* v = new ZcDbRasterVariables;
                v->zwGroupsIn(g);
                o = v;
            } else {
                o = new ZcDbRasterImageDefReactor;
            }
            if (!r.add(o, p, p.links)) return;
        } else {
            if (!r.add(new ZwRawObject(ZwRawObject::kObject), p, p.links)) return;
        }
    }
}

// ---- Completing the drawing ---------------------------------------------------------------------

// Owners, extension dictionaries, reactors, dictionary entries, layer line types.
void resolve(Reader& r) {
    for (auto& [o, l] : r.links) {
        if (ZcDbObject* owner = r.find(l.owner); owner && owner != o)
            o->zwSetOwnerDirect(owner->objectId());
        if (ZcDbObject* x = r.find(l.xdict); x && ZcDbDictionary::cast(x))
            o->zwSetExtDict(x->objectId());
        for (uint64_t h : l.reactors)
            if (ZcDbObject* x = r.find(h)) o->zwPersistent().append(x->objectId());
    }
    for (auto& [dict, entries] : r.dicts)
        for (auto& e : entries)
            if (ZcDbObject* x = r.find(e.handle))
                dict->zwEntries().push_back({e.key, x->objectId(), e.code});
    // An image's definition and reactor, where the file has them.
    for (auto& [o, l] : r.links)
        if (auto* image = ZcDbRasterImage::cast(o)) {
            ZcDbObjectId def, reactor;
            for (const ZwGroup& g : typedGroups(*o->zwRaw(), 2)) {
                ZcDbObject* x = g.kind == ZwGroup::kHandle ? r.find(hexHandle(g.text)) : nullptr;
                if (g.code == 340 && ZcDbRasterImageDef::cast(x)) def = x->objectId();
                if (g.code == 360 && ZcDbRasterImageDefReactor::cast(x)) reactor = x->objectId();
            }
            image->zwSetLinks(def, reactor);
            if (!zwEntitySound(image)) // the definition's size would take it out of range
                image->zwSetLinks(ZcDbObjectId(), reactor);
        }
    ZcDbSlot* lts = r.d->linetypeTable.slot();
    for (auto& [layer, name] : r.layerLinetypes) {
        ZcDbObjectId id;
        if (lts && static_cast<ZcDbSymbolTable*>(lts->obj)->getAt(name.c_str(), id) == Zcad::eOk) {
            layer->zwSlot()->writer = true;
            layer->setLinetypeObjectId(id);
            layer->zwSlot()->writer = false;
        }
    }
}

template <class T> ZcDbObjectId ensureTable(Reader& r, const std::wstring& name) {
    ZcDbObjectId& id = tableSlot(r.d, name);
    if (!id.isNull()) return id;
    auto* t = new T;
    ZcDbSlot* s = zwDbAddWithHandle(r.db, t, 0);
    if (!s) {
        delete t;
        r.fail.set(0, L"no handle left for the object");
        return id;
    }
    s->writer = false;
    id = ZcDbObjectId(s);
    r.byHandle[s->handle] = t;
    r.d->tables.push_back(id);
    return id;
}

// Adds a record under that name (unchecked: the file's names stand) when the table lacks one,
// under the handle given when that is free.
ZcDbObjectId ensureRecord(ZcDbObjectId table, const std::wstring& name,
                          ZcDbSymbolTableRecord* fresh, uint64_t handle = 0) {
    auto* t = static_cast<ZcDbSymbolTable*>(table.slot()->obj);
    ZcDbObjectId id;
    if (t->getAt(name.c_str(), id) == Zcad::eOk) {
        delete fresh;
        return id;
    }
    ZcDbSlot* s = zwDbAddWithHandle(table.database(), fresh, handle);
    if (!s) {
        delete fresh;
        return id;
    }
    s->writer = false;
    fresh->zwSetNameDirect(name);
    fresh->zwSetOwnerDirect(table);
    const_cast<ZcDbObjectIdArray&>(t->zwRecords()).append(ZcDbObjectId(s));
    return ZcDbObjectId(s);
}

// The record of a block the file names only by its BLOCK entity: it takes the handle the
// entity names as its owner, which other objects (layouts) refer to.
ZcDbBlockTableRecord* ensureBlockRecord(Reader& r, const std::wstring& name, uint64_t handle) {
    if (name.empty()) return nullptr;
    ZcDbObjectId bt = ensureTable<ZcDbBlockTable>(r, L"BLOCK_RECORD");
    if (bt.isNull()) return nullptr;
    ZcDbObjectId id =
        ensureRecord(bt, name, new ZcDbBlockTableRecord, r.byHandle.count(handle) ? 0 : handle);
    if (id.isNull()) return nullptr;
    r.byHandle[id.handle().value()] = id.slot()->obj;
    return static_cast<ZcDbBlockTableRecord*>(id.slot()->obj);
}

// What a drawing must have: the named objects dictionary, the four tables, the two layout
// blocks, layer "0", the standard line types and text style; every layer named by an
// entity. Entities join the block they were read in, those of the ENTITIES section model or
// paper space.
void complete(Reader& r) {
    ZcDbObject* nodObj = r.find(r.nod);
    ZcDbObjectId nod = nodObj ? nodObj->objectId() : ZcDbObjectId();
    if (nod.isNull()) {
        auto* dict = new ZcDbDictionary;
        ZcDbSlot* s = zwDbAddWithHandle(r.db, dict, 0);
        if (!s) {
            delete dict;
            r.fail.set(0, L"no handle left for the object");
            return;
        }
        s->writer = false;
        nod = ZcDbObjectId(s);
    }
    ZcDbObjectId bt = ensureTable<ZcDbBlockTable>(r, L"BLOCK_RECORD");
    ZcDbObjectId lt = ensureTable<ZcDbLayerTable>(r, L"LAYER");
    ZcDbObjectId ltt = ensureTable<ZcDbLinetypeTable>(r, L"LTYPE");
    ZcDbObjectId st = ensureTable<ZcDbTextStyleTable>(r, L"STYLE");
    ensureTable<ZcDbDimStyleTable>(r, L"DIMSTYLE");
    if (r.fail.failed()) return;
    ZcDbObjectId ms = ensureRecord(bt, ZCDB_MODEL_SPACE, new ZcDbBlockTableRecord);
    ZcDbObjectId ps = ensureRecord(bt, ZCDB_PAPER_SPACE, new ZcDbBlockTableRecord);
    for (const wchar_t* n : {L"ByBlock", L"ByLayer", L"Continuous"})
        ensureRecord(ltt, n, new ZcDbLinetypeTableRecord);
    ensureRecord(lt, L"0", new ZcDbLayerTableRecord);
    ensureRecord(st, L"Standard", new ZcDbTextStyleTableRecord);
    if (ms.isNull() || ps.isNull()) {
        r.fail.set(0, L"no handle left for the object");
        return;
    }
    zwDbSetDefaults(r.db, nod, bt, lt, ltt, st, ms, ps);
    // A block record made from its BLOCK entity gets back the extension dictionary that names
    // it as its owner.
    for (auto& [dict, entries] : r.dicts) {
        ZcDbSlot* os = dict->ownerId().slot();
        auto* btr = os && os->obj ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
        if (btr && btr->extensionDictionary().isNull()) btr->zwSetExtDict(dict->objectId());
    }
    for (auto& [o, l] : r.links) {
        auto* e = ZcDbEntity::cast(o);
        if (!e) continue;
        if (!ZwRawEntity::cast(e) && !trim(e->layer()).empty()) // the host looks layers up
            ensureRecord(lt, e->layer(), new ZcDbLayerTableRecord);
        if (r.children.count(e)) continue;
        ZcDbBlockTableRecord* btr = nullptr;
        if (l.space) {
            btr = static_cast<ZcDbBlockTableRecord*>((l.space == 2 ? ps : ms).slot()->obj);
            e->zwSetOwnerDirect(btr->objectId());
        } else if (ZcDbObject* owner = r.find(l.owner)) {
            btr = ZcDbBlockTableRecord::cast(owner);
        }
        if (btr) btr->zwEntitiesMutable().append(e->objectId());
    }
}

// A draw-order table must name its block (group 330); one that does not is given the block
// whose extension dictionary holds it, or dropped.
void checkDrawOrders(Reader& r) {
    for (ZcDbSortentsTable* t : r.sorts) {
        const ZwRawRecord* raw = t->zwRaw();
        const ZwRawGroup* named = rawGroup(*raw, 330); // the owner's is a placeholder
        ZcDbObject* b = named ? r.find(hexHandle(named->value)) : nullptr;
        auto* btr = b ? ZcDbBlockTableRecord::cast(b) : nullptr;
        bool repaired = false;
        if (!btr) { // the block whose extension dictionary holds the table
            ZcDbSlot* x = t->ownerId().slot();
            ZcDbSlot* xo = x && x->obj ? x->obj->ownerId().slot() : nullptr;
            btr = xo && xo->obj ? ZcDbBlockTableRecord::cast(xo->obj) : nullptr;
            repaired = btr != nullptr;
        }
        wchar_t h[20];
        t->objectId().handle().getIntoAsciiBuffer(h, 20);
        if (!btr) {
            r.notes.push_back(L"DXF: dropped the draw-order table " + std::wstring(h) +
                              L": its block is missing");
            t->zwSlot()->erased = true;
            for (auto& [dict, entries] : r.dicts) { // no dictionary names it any more
                auto& es = dict->zwEntries();
                size_t before = es.size();
                es.erase(std::remove_if(es.begin(), es.end(),
                                        [&](auto& e) { return e.id == t->objectId(); }),
                         es.end());
                if (es.size() != before) r.repaired.insert(dict);
            }
            continue;
        }
        if (repaired)
            r.notes.push_back(L"DXF: the draw-order table " + std::wstring(h) +
                              L" did not name its block; it takes the block that holds it");
        t->zwSlot()->writer = true;
        t->setBlockId(btr->objectId());
        t->zwSlot()->writer = false;
        if (repaired) r.repaired.insert(t);
        // The entities draw in the order of their sort handles: the table's, or their own.
        std::map<uint64_t, uint64_t> sortHandle; // entity -> sort handle
        ZwGroupList g = typedGroups(*raw, 0);
        for (size_t i = 0; i + 1 < g.size(); i++)
            if (g[i].code == 331 && g[i + 1].code == 5)
                sortHandle[hexHandle(g[i].text)] = hexHandle(g[i + 1].text);
        std::vector<std::pair<uint64_t, ZcDbObjectId>> keyed;
        for (const ZcDbObjectId& id : btr->zwEntities()) {
            uint64_t eh = id.handle().value();
            auto it = sortHandle.find(eh);
            keyed.emplace_back(it == sortHandle.end() ? eh : it->second, id);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ZcDbObjectIdArray order;
        for (auto& [k, id] : keyed)
            order.append(id);
        t->zwSetOrder(order);
    }
}

// Entities keep the order of their handles within their block (the order they were made).
void sortBlocks(Reader& r) {
    for (auto& [h, o] : r.byHandle)
        if (auto* b = ZcDbBlockTableRecord::cast(o)) {
            ZcDbObjectIdArray& ents = b->zwEntitiesMutable();
            std::sort(ents.begin(), ents.end(), [](const ZcDbObjectId& a, const ZcDbObjectId& b) {
                return a.handle().value() < b.handle().value();
            });
        }
}

// The definitions the drawing records as loaded are loaded, as the host does when it opens a
// drawing (their files are looked for beside the drawing too); one whose file cannot be found
// or read stays unloaded, and a note says so. What the file says of the picture (its size and
// resolution) replaces what the drawing said, and the next save writes it.
bool sameTyped(const ZwGroup& a, const ZwGroup& b);

void loadImages(Reader& r, const std::wstring& path) {
    if (!*r.db->zwFileName()) r.db->zwSetFileName(path.c_str());
    for (auto& [h, s] : r.d->slots) {
        auto* def = s->obj && !s->erased ? ZcDbRasterImageDef::cast(s->obj) : nullptr;
        if (!def || !def->zwLoadFlag() || !*def->sourceFileName()) continue;
        ZwGroupList before, after;
        def->zwGroupsOut(before);
        s->writer = true;
        Zcad::ErrorStatus es = def->load();
        s->writer = s->wroteSinceOpen = s->graphicsSinceOpen = false;
        def->zwGroupsOut(after);
        if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), sameTyped))
            r.repaired.insert(def);
        if (es != Zcad::eOk)
            r.notes.push_back(std::wstring(L"DXF: the image ") + def->sourceFileName() +
                              (es == Zcad::eFileNotFound ? L" was not found" : L" cannot be read") +
                              L"; its definition stays unloaded");
    }
}

// Handles left for new objects: a drawing that leaves fewer is refused.
const uint64_t kHandleRoom = 0x10000;

bool settleHandles(Reader& r, uint64_t seed) {
    uint64_t next = r.d->nextHandle;
    if (next == 0 || next > ~uint64_t{0} - kHandleRoom) {
        r.fail.set(0, L"its handles reach the end of the handle range; it has no room for new "
                      L"objects");
        return false;
    }
    if (seed > next) {
        if (seed <= ~uint64_t{0} - kHandleRoom)
            r.d->nextHandle = seed;
        else
            r.notes.push_back(L"DXF: the handle seed is near the end of the handle range; new "
                              L"handles follow the highest one in the file");
    }
    return true;
}

} // namespace

ZwGroupList zwTypedGroups(const ZwRawRecord& raw, int part) {
    return typedGroups(raw, part);
}

// ---- Reading: entry --------------------------------------------------------------------------

Zcad::ErrorStatus zwReadDxf(ZcDbDatabase* db, const std::wstring& path, std::wstring* error) {
    auto setError = [&](const std::wstring& e) {
        if (error) *error = e;
    };
    FILE* f = std::fopen(zwNarrow(path).c_str(), "rb");
    if (!f) {
        setError(L"Cannot open " + path + L": " + zwWiden(std::strerror(errno)));
        return Zcad::eFileAccessErr;
    }
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    if (data.compare(0, std::strlen(kW.binarySentinel), kW.binarySentinel) == 0) {
        setError(L"DXF: binary DXF is not supported: " + path);
        return Zcad::eFileAccessErr;
    }
    std::vector<Pair> pairs;
    Fail fail;
    if (!readPairs(data, pairs, fail)) {
        setError(L"DXF line " + std::to_wstring(fail.line) + L": " + fail.what);
        return Zcad::eFileAccessErr;
    }
    std::vector<Section> secs = sections(pairs);
    pairs.clear();
    auto has = [&](const wchar_t* name) {
        return std::any_of(secs.begin(), secs.end(), [&](auto& s) { return s.name == name; });
    };
    if (!has(kW.entities) && !has(kW.header)) {
        setError(L"DXF: no HEADER or ENTITIES section in " + path);
        return Zcad::eBadDxfSequence;
    }
    Reader r(db);
    uint64_t seed = 0;
    for (const Section& sec : secs) // every point has its y value (readers rely on it)
        for (size_t i = 0; i < sec.pairs.size(); i++)
            if (isPointCode(sec.pairs[i].code) &&
                (i + 1 >= sec.pairs.size() || sec.pairs[i + 1].code != sec.pairs[i].code + 10))
                r.fail.set(sec.pairs[i].line, L"a point without its y value");
    // Records of the known sections, in file order; values checked.
    std::map<std::wstring, std::vector<Parsed>> parsed;
    std::set<std::wstring> done;
    for (Section& s : secs) {
        if (s.name == kW.header) {
            readHeader(r, s.pairs, seed);
        } else if (s.name == kW.classes || s.name == kW.tables || s.name == kW.blocks ||
                   s.name == kW.entities || s.name == kW.objects) {
            std::vector<Parsed> recs = records(s.pairs, r.fail);
            auto& into = parsed[s.name];
            for (Parsed& p : recs)
                into.push_back(std::move(p));
        } else {
            std::vector<ZwRawGroup> groups;
            for (const Pair& p : s.pairs) {
                std::wstring v = p.value;
                const wchar_t* bad = checkValue(p.code, v);
                if (*bad) r.fail.set(p.line, bad);
                groups.push_back({p.code, v});
            }
            r.d->otherSections.emplace_back(s.name, std::move(groups));
        }
    }
    // A handle given twice belongs to the record that gave it last (as other readers take
    // it); the others get new handles. New objects take handles above every one of the file.
    std::map<uint64_t, Parsed*> last;
    for (Section& sec : secs)
        if (parsed.count(sec.name) && !done.count(sec.name)) {
            done.insert(sec.name);
            for (Parsed& p : parsed[sec.name])
                if (p.handle) {
                    if (auto it = last.find(p.handle); it != last.end()) it->second->handle = 0;
                    last[p.handle] = &p;
                }
        }
    uint64_t top = last.empty() ? 0 : last.rbegin()->first;
    r.d->nextHandle = top == ~uint64_t{0} ? 0 : std::max(r.d->nextHandle, top + 1);
    auto freeAll = [&] {
        for (auto& [name, recs] : parsed)
            freeParsed(recs);
    };
    if (!r.fail.failed()) settleHandles(r, seed);
    if (r.fail.failed()) {
        freeAll();
        setError(r.fail.line ? L"DXF line " + std::to_wstring(r.fail.line) + L": " + r.fail.what
                             : L"DXF: " + r.fail.what);
        return Zcad::eBadDxfSequence;
    }
    for (Parsed& p : parsed[kW.classes])
        if (p.type == kW.classRecord) {
            r.d->classes.push_back(*p.raw);
        } else {
            r.drop(p.type + L" among the classes");
        }
    readTables(r, parsed[kW.tables]);
    if (!r.fail.failed()) readEntities(r, parsed[kW.blocks], true);
    if (!r.fail.failed()) readEntities(r, parsed[kW.entities], false);
    if (!r.fail.failed()) readObjects(r, parsed[kW.objects]);
    freeAll();
    if (!r.fail.failed()) {
        resolve(r);
        complete(r);
    }
    if (!r.fail.failed() && !zwDxfEnsureStructure(db)) r.fail.set(0, L"no handle left");
    if (r.fail.failed()) {
        setError(r.fail.line ? L"DXF line " + std::to_wstring(r.fail.line) + L": " + r.fail.what
                             : L"DXF: " + r.fail.what);
        return Zcad::eBadDxfSequence;
    }
    sortBlocks(r);
    checkDrawOrders(r);
    loadImages(r, path);
    // What was read is the drawing as it stands: nothing is changed yet.
    for (auto& [h, s] : r.d->slots)
        if (s->obj) s->obj->zwSetModified(r.repaired.count(s->obj) != 0);
    std::wstring report;
    for (const std::wstring& note : r.notes)
        report += (report.empty() ? L"" : L"\n") + note;
    if (!r.dropped.empty()) {
        std::wstring s = L"DXF: dropped";
        for (auto& [what, count] : r.dropped)
            s += L" " + std::to_wstring(count) + L" " + what + L";";
        s.pop_back();
        report += (report.empty() ? L"" : L"\n") + s;
    }
    if (error) *error = report;
    return Zcad::eOk;
}

// ---- Structure every drawing has -------------------------------------------------------------

namespace {

ZwRawRecord* rawOf(const std::wstring& type, std::vector<ZwRawGroup> groups) {
    return new ZwRawRecord{type, std::move(groups)};
}

// Adds an object with a raw record; null when no handle is left.
template <class T> T* addRaw(ZcDbDatabase* db, T* o, ZwRawRecord* raw, ZcDbObjectId owner) {
    o->zwSetRaw(raw);
    ZcDbSlot* s = zwDbAddWithHandle(db, o, 0);
    if (!s) {
        delete o;
        return nullptr;
    }
    s->writer = false;
    o->zwSetOwnerDirect(owner);
    return o;
}

// A record of the table of registered applications (APPID); false when no handle is left.
bool addAppRecord(ZcDbDatabase* db, ZwRawObject* table, const std::wstring& name) {
    auto* rec = addRaw(db, new ZwRawObject(ZwRawObject::kTableRecord),
                       rawOf(L"APPID", {{kHandleSlot, L"5"},
                                        {kOwnerSlot, L""},
                                        {100, kW.symbolRecord},
                                        {100, kW.regAppRecord},
                                        {2, name},
                                        {70, L"0"}}),
                       table->objectId());
    if (!rec) return false;
    table->zwChildren().append(rec->objectId());
    return true;
}

std::wstring tableName(const ZcDbObject* t) {
    if (ZcDbLinetypeTable::cast(t)) return L"LTYPE";
    if (ZcDbLayerTable::cast(t)) return L"LAYER";
    if (ZcDbTextStyleTable::cast(t)) return L"STYLE";
    if (ZcDbDimStyleTable::cast(t)) return L"DIMSTYLE";
    if (ZcDbBlockTable::cast(t)) return L"BLOCK_RECORD";
    const ZwRawGroup* n = t->zwRaw() ? rawGroup(*t->zwRaw(), 2) : nullptr;
    return n ? trim(n->value) : L"";
}

} // namespace

// The standard tables in their order (those the host does not model as raw tables: VPORT,
// VIEW, UCS, APPID with the record "ACAD", DIMSTYLE) and the begin and end markers of every
// block. False when no handle was left for them.
bool zwDxfEnsureStructure(ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    auto& tables = d->tables;
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const ZcDbObjectId& id) { return !id.isValid(); }),
                 tables.end());
    const wchar_t* order[] = {L"VPORT", L"LTYPE", L"LAYER",    L"STYLE",       L"VIEW",
                              L"UCS",   L"APPID", L"DIMSTYLE", L"BLOCK_RECORD"};
    size_t at = 0; // where the next missing table goes: after the last standard one found
    for (const wchar_t* name : order) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](const ZcDbObjectId& id) {
            return tableName(id.slot()->obj) == name;
        });
        if (it != tables.end()) {
            at = static_cast<size_t>(it - tables.begin()) + 1;
            continue;
        }
        ZcDbObjectId id;
        std::wstring n = name;
        if (n == L"LTYPE" || n == L"LAYER" || n == L"STYLE" || n == L"BLOCK_RECORD" ||
            n == L"DIMSTYLE") {
            id = tableSlot(d, n);
        } else {
            std::vector<ZwRawGroup> g = {
                {kHandleSlot, L"5"}, {kOwnerSlot, L""}, {100, kW.symbolTable}, {70, L"0"}};
            auto* t = addRaw(db, new ZwRawObject(ZwRawObject::kTable), rawOf(kW.table, g),
                             ZcDbObjectId());
            if (!t) return false;
            if (n == L"APPID" && !addAppRecord(db, t, kDxfHostApplication)) return false;
            const_cast<ZwRawRecord*>(t->zwRaw())->groups.insert(t->zwRaw()->groups.begin(), {2, n});
            id = t->objectId();
        }
        if (id.isNull()) continue;
        tables.insert(tables.begin() + static_cast<long>(at), id);
        at++;
    }
    ZcDbSlot* bts = d->blockTable.slot();
    if (!bts || !bts->obj) return true;
    for (const ZcDbObjectId& rid : static_cast<ZcDbSymbolTable*>(bts->obj)->zwRecords()) {
        if (!rid.isValid()) continue;
        auto* btr = static_cast<ZcDbBlockTableRecord*>(rid.slot()->obj);
        ZcDbObjectId begin = btr->zwBlockBegin(), end = btr->zwBlockEnd();
        if (begin.isNull() || !begin.isValid()) {
            std::wstring name = btr->zwName();
            auto* b = addRaw(db, new ZwRawEntity,
                             rawOf(kW.block, {{kHandleSlot, L"5"},
                                              {kOwnerSlot, L""},
                                              {100, kW.entity},
                                              {8, L"0"},
                                              {100, kW.blockBegin},
                                              {2, name},
                                              {70, L"0"},
                                              {10, L"0.0"},
                                              {20, L"0.0"},
                                              {30, L"0.0"},
                                              {3, name},
                                              {1, L""}}),
                             rid);
            if (!b) return false;
            begin = b->objectId();
        }
        if (end.isNull() || !end.isValid()) {
            auto* e = addRaw(db, new ZwRawEntity,
                             rawOf(kW.endblk, {{kHandleSlot, L"5"},
                                               {kOwnerSlot, L""},
                                               {100, kW.entity},
                                               {8, L"0"},
                                               {100, kW.blockEnd}}),
                             rid);
            if (!e) return false;
            end = e->objectId();
        }
        btr->zwSetBlockEnds(begin, end);
    }
    return true;
}

// ---- Registered applications ---------------------------------------------------------------

namespace {

ZwRawObject* appidTable(ZcDbDatabase* db) {
    for (const ZcDbObjectId& id : db->zwImpl()->tables)
        if (id.isValid() && !id.isErased() && tableName(id.slot()->obj) == L"APPID")
            return ZwRawObject::cast(id.slot()->obj);
    return nullptr;
}

} // namespace

bool zwAppRegistered(ZcDbDatabase* db, const std::wstring& name) {
    ZwRawObject* t = db ? appidTable(db) : nullptr;
    if (!t) return false;
    for (const ZcDbObjectId& id : t->zwChildren()) {
        if (!id.isValid() || id.isErased() || !id.slot()->obj->zwRaw()) continue;
        const ZwRawGroup* n = rawGroup(*id.slot()->obj->zwRaw(), 2);
        if (n && zwIEquals(trim(n->value), name)) return true;
    }
    return false;
}

bool zwRegisterApp(ZcDbDatabase* db, const std::wstring& name) {
    if (zwAppRegistered(db, name)) return true;
    if (!zwDxfEnsureStructure(db)) return false;
    ZwRawObject* t = appidTable(db);
    if (!t) return false;
    if (!addAppRecord(db, t, name)) return false;
    t->zwSetModified(true);
    return true;
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

struct Writer {
    std::string out;
    TextCodec codec;
    int release;
    std::wstring failure; // what could not be written

    Writer(int rel, const std::wstring& codePage) : codec(rel >= 1021, codePage), release(rel) {}

    void line(int c, const std::string& v) {
        char code[16];
        std::snprintf(code, sizeof code, "%3d\n", c);
        out += code;
        out += v;
        out += '\n';
    }
    void code(int c, const std::wstring& v) { line(c, codec.encode(v)); }
    void real(int c, double v, const ZcDbObject* o = nullptr, int digits = 17) {
        if (!std::isfinite(v)) {
            if (failure.empty()) {
                wchar_t h[20] = L"?";
                if (o) o->objectId().handle().getIntoAsciiBuffer(h, 20);
                failure = L"a value that is not a finite number (object " + std::wstring(h) + L")";
            }
            v = 0;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", digits, v == 0 ? 0.0 : v);
        if (!std::strchr(buf, 'e') && !std::strchr(buf, '.')) std::strcat(buf, ".0");
        line(c, buf);
    }
    void integer(int c, int64_t v) { line(c, std::to_string(v)); }
    void handle(int c, uint64_t h) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        line(c, buf);
    }
    void handle(int c, ZcDbObjectId id) {
        handle(c, id.isNull() || !id.isValid() || id.isErased() ? 0 : id.handle().value());
    }
    void point(int c, const ZcGePoint3d& p, bool z, const ZcDbObject* o = nullptr) {
        real(c, p.x, o);
        real(c + 10, p.y, o);
        if (z) real(c + 20, p.z, o);
    }
    void raw(const ZwRawGroup& g) {
        if (g.code >= 0) code(g.code, g.value);
    }
};

// One typed group of the host's; degrees for the angles DXF keeps in degrees.
void writeTyped(Writer& w, const std::wstring& type, const ZwGroup& x, const ZcDbObject* o) {
    switch (x.kind) {
    case ZwGroup::kText:
        if (type == L"MTEXT" && x.code == 1) { // long contents: 3 groups, then the rest
            size_t pos = 0;
            for (; x.text.size() - pos > 250; pos += 250)
                w.code(3, x.text.substr(pos, 250));
            w.code(1, x.text.substr(pos));
            break;
        }
        w.code(x.code, x.text);
        break;
    case ZwGroup::kReal:
        if (degreeGroup(type, x.code)) // without the noise of the conversion
            w.real(x.code, x.real * 180.0 / M_PI, o, 15);
        else
            w.real(x.code, x.real, o);
        break;
    case ZwGroup::kInt:
        w.integer(x.code, x.integer);
        break;
    case ZwGroup::kPoint:
        w.point(x.code, x.point, !flatPoint(type, x.code) && !x.flat, o);
        break;
    case ZwGroup::kHandle:
        if (x.id.isNull() && !x.text.empty())
            w.code(x.code, x.text);
        else
            w.handle(x.code, x.id);
        break;
    }
}

// A raw record cut where the host writes its own parts: the groups before the first
// subclass marker (placeholders left out), one run per subclass, and the extended data.
// An object embedded in a subclass (from its 101 group on) stays whole with the subclass.
struct Cut {
    std::vector<const ZwRawGroup*> head;
    struct Seg {
        std::wstring marker;
        int occurrence;
        std::vector<const ZwRawGroup*> groups, embedded;
    };
    std::vector<Seg> segs;
    std::vector<const ZwRawGroup*> xdata;
    bool markers = false;
};

Cut cut(const ZwRawRecord* raw) {
    Cut c;
    if (!raw) return c;
    bool inXdata = false, embedded = false;
    for (const ZwRawGroup& g : raw->groups) {
        if (g.code < 0) continue;
        if (g.code == 1001) inXdata = true;
        if (inXdata) {
            c.xdata.push_back(&g);
        } else if (g.code == 100) {
            int n = 0;
            for (const Cut::Seg& s : c.segs)
                n += s.marker == trim(g.value);
            c.segs.push_back({trim(g.value), n, {&g}, {}});
            c.markers = true;
            embedded = false;
        } else if (c.segs.empty()) {
            c.head.push_back(&g);
        } else {
            embedded |= g.code == 101;
            (embedded ? c.segs.back().embedded : c.segs.back().groups).push_back(&g);
        }
    }
    return c;
}

// The host's groups of a modelled object cut the same way (typed).
struct ModelCut {
    ZwGroupList head;
    struct Seg {
        std::wstring marker;
        int occurrence;
        ZwGroupList groups; // the marker first
    };
    std::vector<Seg> segs;
};

ModelCut cutModel(const ZwGroupList& g) {
    ModelCut m;
    for (const ZwGroup& x : g) {
        if (x.code == 100) {
            int n = 0;
            for (const ModelCut::Seg& s : m.segs)
                n += s.marker == x.text;
            m.segs.push_back({x.text, n, {x}});
        } else if (m.segs.empty()) {
            m.head.push_back(x);
        } else {
            m.segs.back().groups.push_back(x);
        }
    }
    return m;
}

const ZwGroupList* modelBody(ZcDbObject* o, const std::wstring& type, bool paper,
                             ZwGroupList& store);

// Writes one record: type, handle, the host's reactors, extension dictionary and owner,
// then the body: the raw one unchanged (model null) or the host's groups merged with the raw
// groups it does not hold; the extended data last.
bool sameTyped(const ZwGroup& a, const ZwGroup& b) {
    return a.code == b.code && a.kind == b.kind && a.text == b.text && a.real == b.real &&
           a.integer == b.integer && a.point == b.point && a.id == b.id;
}

// Whether g is what a new object of the kind holds (a default a file may leave out).
bool isDefault(const std::wstring& type, const ZwGroup& g) {
    static std::map<std::wstring, ZwGroupList> defaults;
    auto it = defaults.find(type);
    if (it == defaults.end()) {
        ZwGroupList d;
        if (ZcDbEntity* e = zwCreateEntity(type)) {
            e->zwCommonOut(d);
            e->zwGroupsOut(d);
            delete e;
        }
        it = defaults.emplace(type, d).first;
    }
    for (const ZwGroup& d : it->second)
        if (d.code == g.code) return sameTyped(d, g);
    return false;
}

void writeRecord(Writer& w, const ZcDbObject* o, const std::wstring& type, const ZwGroupList* model,
                 const wchar_t* tableName = nullptr) {
    const ZwRawRecord* raw = o->zwRaw();
    w.code(0, type);
    if (tableName) w.code(2, tableName);
    int handleCode = type == L"DIMSTYLE" ? 105 : 5;
    if (raw)
        for (const ZwRawGroup& g : raw->groups)
            if (g.code == kHandleSlot) handleCode = std::stoi(g.value);
    w.handle(handleCode, o->objectId());
    std::vector<ZcDbObjectId> live;
    for (const ZcDbObjectId& id : *o->reactors())
        if (id.isValid() && !id.isErased()) live.push_back(id);
    if (!live.empty()) {
        w.code(102, kW.reactors);
        for (ZcDbObjectId id : live)
            w.handle(330, id);
        w.code(102, L"}");
    }
    ZcDbObjectId x = o->extensionDictionary();
    if (x.isValid() && !x.isErased()) {
        w.code(102, kW.xdictionary);
        w.handle(360, x);
        w.code(102, L"}");
    }
    Cut c = cut(raw);
    bool entity = ZcDbEntity::cast(o) != nullptr;
    // Before the first marker: application groups (written before the owner), or the whole
    // body of a record without markers (after it).
    if (c.markers)
        for (const ZwRawGroup* g : c.head)
            if (!model || !owned(type, entity, L"", g->code, false)) w.raw(*g);
    w.handle(330, o->ownerId());
    if (!c.markers)
        for (const ZwRawGroup* g : c.head)
            if (!model || !owned(type, entity, L"", g->code, true)) w.raw(*g);
    if (!model) {
        for (const Cut::Seg& s : c.segs) {
            for (const ZwRawGroup* g : s.groups)
                w.raw(*g);
            for (const ZwRawGroup* g : s.embedded)
                w.raw(*g);
        }
    } else {
        ModelCut m = cutModel(*model);
        for (const ZwGroup& g : m.head)
            writeTyped(w, type, g, o);
        std::vector<bool> done(c.segs.size(), false);
        auto rawSeg = [&](const std::wstring& marker, int occ) -> int {
            for (size_t i = 0; i < c.segs.size(); i++)
                if (sameSubclass(c.segs[i].marker, marker) && c.segs[i].occurrence == occ)
                    return static_cast<int>(i);
            // An entity's first subclass is the common one, whatever its marker says.
            if (entity && marker == kW.entity && !c.segs.empty() &&
                std::none_of(m.segs.begin(), m.segs.end(),
                             [&](auto& s) { return s.marker == c.segs[0].marker; }))
                return 0;
            return -1;
        };
        auto writeRawSeg = [&](size_t i) { // a subclass the host does not write
            for (const ZwRawGroup* g : c.segs[i].groups)
                w.raw(*g);
            for (const ZwRawGroup* g : c.segs[i].embedded)
                w.raw(*g);
            done[i] = true;
        };
        for (const ModelCut::Seg& ms : m.segs) {
            int ri = rawSeg(ms.marker, ms.occurrence);
            if (ri >= 0)
                for (int k = 0; k < ri; k++)
                    if (!done[static_cast<size_t>(k)] &&
                        std::none_of(m.segs.begin(), m.segs.end(), [&](auto& s) {
                            return s.marker == c.segs[static_cast<size_t>(k)].marker &&
                                   s.occurrence == c.segs[static_cast<size_t>(k)].occurrence;
                        }))
                        writeRawSeg(static_cast<size_t>(k));
            for (size_t k = 0; k < ms.groups.size(); k++) {
                const ZwGroup& g = ms.groups[k];
                bool mine = k == 0 || owned(type, entity, ms.marker, g.code, false);
                bool rawHas = false;
                const auto& where = ri >= 0 ? c.segs[static_cast<size_t>(ri)].groups : c.head;
                if (ri >= 0 || !c.markers)
                    for (const ZwRawGroup* rg : where)
                        rawHas |= rg->code == g.code ||
                                  (isPointCode(g.code) &&
                                   (rg->code == g.code + 10 || rg->code == g.code + 20));
                if (!rawHas && raw && k > 0 && isDefault(type, g))
                    continue; // the file left out what a new one holds anyway
                if (mine || !rawHas) writeTyped(w, type, g, o); // else a default the raw has
            }
            if (ri >= 0) {
                const Cut::Seg& rs = c.segs[static_cast<size_t>(ri)];
                for (const ZwRawGroup* rg : rs.groups)
                    if (rg->code != 100 && !owned(type, entity, ms.marker, rg->code, false))
                        w.raw(*rg);
                if (!owned(type, entity, ms.marker, 101, false)) // else the host writes it
                    for (const ZwRawGroup* rg : rs.embedded)
                        w.raw(*rg);
                done[static_cast<size_t>(ri)] = true;
            }
        }
        for (size_t k = 0; k < c.segs.size(); k++)
            if (!done[k]) writeRawSeg(k);
    }
    // Extended data: as the drawing gave it, or the host's once it changed it.
    if (raw && !o->zwXdataChanged()) {
        for (const ZwRawGroup* g : c.xdata)
            w.raw(*g);
    } else {
        for (const ZwGroup& g : o->zwXdata())
            writeTyped(w, L"", g, o);
    }
}

// ---- The host's groups of what it models ------------------------------------------------------

int liveRecords(const ZcDbObject* t) {
    int n = 0;
    if (auto* st = ZcDbSymbolTable::cast(t)) {
        for (const ZcDbObjectId& id : st->zwRecords())
            n += id.isValid() && !id.isErased();
    } else if (auto* rt = ZwRawObject::cast(t)) {
        for (const ZcDbObjectId& id : const_cast<ZwRawObject*>(rt)->zwChildren())
            n += id.isValid() && !id.isErased();
    }
    return n;
}

// Whether a draw-order table's raw record still fits: its block and every entity it names.
bool sortentsRawFits(const ZcDbSortentsTable* t) {
    ZcDbSlot* bs = t->blockId().slot();
    if (!bs || !bs->obj || bs->erased || !t->zwRaw()) return false;
    ZcDbDatabase* db = t->database();
    for (const ZwGroup& g : typedGroups(*t->zwRaw(), 0)) {
        if (g.code != 331) continue;
        ZcDbObjectId id;
        if (db->getZcDbObjectId(id, false, ZcDbHandle(g.text.c_str())) != Zcad::eOk ||
            !id.isValid() || id.isErased())
            return false;
    }
    return true;
}

// An image whose definition was erased (detached) keeps its place in the drawing; the file
// names no definition and no reactor for it, so that it still loads.
bool imageDefErased(const ZcDbRasterImage* image) {
    ZcDbSlot* s = image->imageDefId().slot();
    return s && (s->erased || !s->obj);
}

// The reactor of such an image is not written.
bool reactorWritten(const ZcDbRasterImageDefReactor* r) {
    ZcDbSlot* os = r->ownerId().slot();
    auto* image = os && os->obj ? ZcDbRasterImage::cast(os->obj) : nullptr;
    return !image || (!os->erased && !imageDefErased(image));
}

// The DXF type of the objects the host models in the OBJECTS section ("" for others).
const wchar_t* objectDxfName(const ZcDbObject* o) {
    if (ZcDbDictionary::cast(o)) return kW.dictionary;
    if (ZcDbSortentsTable::cast(o)) return kW.sortents;
    if (ZcDbRasterImageDef::cast(o)) return kW.imageDef;
    if (ZcDbRasterImageDefReactor::cast(o)) return kW.imageReactor;
    if (ZcDbRasterVariables::cast(o)) return kW.rasterVariables;
    return L"";
}

// The host's groups of an object it models (null for raw objects): what a changed one
// writes. Also fills in the defaults of groups a new record must have.
const ZwGroupList* modelBody(ZcDbObject* o, const std::wstring& type, bool paper, ZwGroupList& g) {
    g.clear();
    if (auto* e = ZcDbEntity::cast(o)) {
        e->zwCommonOut(g);
        if (paper) g.insert(g.begin() + 1, gInt(67, 1));
        if (type == kW.block) {
            ZcDbSlot* os = e->ownerId().slot();
            auto* btr = os ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
            std::wstring name = btr ? btr->zwName() : L"";
            g.push_back(gText(100, kW.blockBegin));
            g.push_back(gText(2, name));
            g.push_back(gInt(70, btr ? btr->zwFlags() : 0));
            g.push_back(gPoint(10, btr ? btr->origin() : ZcGePoint3d()));
            g.push_back(gText(3, name));
            if (btr && *btr->comments()) g.push_back(gText(4, btr->comments()));
        } else if (!ZwRawEntity::cast(e)) {
            e->zwGroupsOut(g);
        }
        if (auto* image = ZcDbRasterImage::cast(e); image && imageDefErased(image))
            for (ZwGroup& x : g)
                if (x.code == 360) x.id = ZcDbObjectId();
        return &g;
    }
    if (type == kW.table) {
        g.push_back(gText(100, kW.symbolTable));
        g.push_back(gInt(70, liveRecords(o)));
        if (ZcDbDimStyleTable::cast(o) && !o->zwRaw()) { // a new one's own subclass
            g.push_back(gText(100, kW.dimStyleTable));
            g.push_back(gInt(71, 0));
        }
        return &g;
    }
    if (auto* r = ZcDbSymbolTableRecord::cast(o)) {
        g.push_back(gText(100, kW.symbolRecord));
        r->zwGroupsOut(g);
        return &g;
    }
    if (auto* d = ZcDbDictionary::cast(o)) {
        g.push_back(gText(100, kW.dictionaryClass));
        g.push_back(gInt(281, 1));
        for (auto& e : d->zwEntries()) {
            if (!e.id.isValid() || e.id.isErased()) continue;
            g.push_back(gText(3, e.key));
            g.push_back(gRef(e.code == 360 ? 360 : 350, e.id));
        }
        return &g;
    }
    if (auto* d = ZcDbRasterImageDef::cast(o)) {
        d->zwGroupsOut(g);
        return &g;
    }
    if (auto* rr = ZcDbRasterImageDefReactor::cast(o)) {
        rr->zwGroupsOut(g);
        return &g;
    }
    if (auto* v = ZcDbRasterVariables::cast(o)) {
        v->zwGroupsOut(g);
        return &g;
    }
    if (auto* st = ZcDbSortentsTable::cast(o)) {
        g.push_back(gText(100, kW.sortentsClass));
        g.push_back(gRef(330, st->blockId()));
        ZcDbObjectIdArray order;
        st->getFullDrawOrder(order);
        auto* btr = ZcDbBlockTableRecord::cast(st->blockId().slot()->obj);
        std::vector<ZcDbObjectId> created;
        for (const ZcDbObjectId& e : btr->zwEntities())
            if (!e.isErased()) created.push_back(e);
        // Entity i of the draw order takes the handle of entity i of the creation order as
        // its sort handle; those already in place need no entry.
        for (int i = 0; i < order.length() && static_cast<size_t>(i) < created.size(); i++) {
            if (order[i] == created[static_cast<size_t>(i)]) continue;
            g.push_back(gRef(331, order[i]));
            g.push_back(gRef(5, created[static_cast<size_t>(i)]));
        }
        return &g;
    }
    return nullptr;
}

// ---- Sections ---------------------------------------------------------------------------------

// Writes an object as its raw record or merged (see writeRecord).
void writeObjectRecord(Writer& w, ZcDbObject* o, bool paper = false,
                       const wchar_t* tableName = nullptr) {
    const ZwRawRecord* raw = o->zwRaw();
    std::wstring type = raw ? raw->type : L"";
    if (auto* e = ZcDbEntity::cast(o); e && !ZwRawEntity::cast(e)) type = e->zwDxfName();
    if (!raw && ZcDbSymbolTableRecord::cast(o)) type = tableName ? tableName : L"";
    if (*objectDxfName(o)) type = objectDxfName(o);
    ZwGroupList store;
    const ZwGroupList* model = modelBody(o, type, paper, store);
    bool rawFits = raw && !o->isModified();
    if (auto* image = ZcDbRasterImage::cast(o)) rawFits = rawFits && !imageDefErased(image);
    if (auto* st = ZcDbSortentsTable::cast(o)) rawFits = rawFits && sortentsRawFits(st);
    if (ZcDbDictionary::cast(o) && rawFits) // every entry still names an object
        for (const ZwGroup& g : typedGroups(*raw, 0))
            if (g.code == 350 || g.code == 360) {
                ZcDbObjectId id;
                rawFits = rawFits &&
                          o->database()->getZcDbObjectId(id, false, ZcDbHandle(g.text.c_str())) ==
                              Zcad::eOk &&
                          id.isValid() && !id.isErased();
            }
    if (type == kW.block && raw) { // the block's name, flags and base point are its record's
        ZwGroupList bg = typedGroups(*raw, 0);
        const ZwGroup *n = groupOf(bg, 2), *f = groupOf(bg, 70), *at = groupOf(bg, 10);
        ZcDbSlot* os = o->ownerId().slot();
        auto* btr = os ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
        rawFits = rawFits && n && btr && trim(n->text) == btr->zwName() &&
                  (f ? f->integer : 0) == btr->zwFlags() &&
                  (at ? at->point : ZcGePoint3d()) == btr->origin();
    }
    if (paper && raw && rawFits) {
        const ZwRawGroup* space = rawGroup(*raw, 67);
        rawFits = space && realOf(space->value) == 1;
    }
    writeRecord(w, o, type, rawFits ? nullptr : model);
}

void writeEntity(Writer& w, ZcDbEntity* e, bool paper) {
    writeObjectRecord(w, e, paper);
    for (const ZcDbObjectId& id : zwSubEntities(e))
        if (id.isValid() && !id.isErased())
            writeObjectRecord(w, static_cast<ZcDbEntity*>(id.slot()->obj), paper);
}

void writeHeader(Writer& w, ZcDbDatabase* db, uint64_t seed) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.header);
    w.code(9, std::wstring(L"$") + kW.acadver);
    w.code(1, acadverOf(w.release));
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    std::set<std::wstring> written = {kW.acadver};
    auto modelled = [&](const std::wstring& name, const ZwHeaderVar* raw) {
        for (auto& [vn, code] : vars) {
            if (vn != name) continue;
            auto it = d->header.find(vn);
            if (it == d->header.end()) return false;
            const ZwGroup& g = it->second;
            w.code(9, L"$" + name);
            if (code == -2 || code == -3) {
                bool hasZ = code == -3;
                if (raw) { // the shape the file gave
                    hasZ = false;
                    for (const ZwRawGroup& x : raw->groups)
                        hasZ |= x.code == 30;
                }
                w.point(10, g.point, hasZ);
            } else if (g.kind == ZwGroup::kText) {
                w.code(code, g.text);
            } else if (g.kind == ZwGroup::kReal) {
                w.real(code, g.real);
            } else {
                w.integer(code, g.integer);
            }
            return true;
        }
        return false;
    };
    auto special = [&](const std::wstring& name) {
        if (name == kW.handseed) {
            w.code(9, L"$" + name);
            w.handle(5, seed);
        } else if (name == kW.codepage) {
            w.code(9, L"$" + name);
            w.code(3, d->codePage);
        } else {
            return false;
        }
        return true;
    };
    for (const ZwHeaderVar& v : d->headerVars) {
        if (written.count(v.name)) continue;
        written.insert(v.name);
        if (special(v.name) || modelled(v.name, &v)) continue;
        w.code(9, L"$" + v.name);
        for (const ZwRawGroup& g : v.groups)
            w.raw(g);
    }
    for (const wchar_t* name : {kW.codepage, kW.handseed})
        if (!written.count(name)) special(name), written.insert(name);
    // The host's variables a drawing file did not have, where they say something.
    ZcDbDatabase fresh(false);
    for (auto& [name, code] : vars) {
        if (written.count(name)) continue;
        auto now = d->header.find(name), def = fresh.zwImpl()->header.find(name);
        bool same = now != d->header.end() && def != fresh.zwImpl()->header.end() &&
                    now->second.text == def->second.text && now->second.real == def->second.real &&
                    now->second.integer == def->second.integer &&
                    now->second.point == def->second.point;
        if (d->dxfVersion == 0 || !same) modelled(name, nullptr);
    }
    w.code(0, kW.endsec);
}

bool isCustom(const ZcDbObject* o) {
    return o->isA() && o->isA()->dxfName();
}

// The classes of the image kinds the drawing holds, which readers find in the CLASSES
// section: DXF name, class name, proxy flags, whether it is an entity.
struct ImageClass {
    const wchar_t *dxfName, *className;
    int proxyFlags, entity;
};
const ImageClass kImageClasses[] = {
    {L"IMAGE", kDxfSubclassRasterImage, 2175, 1},
    {L"IMAGEDEF", kDxfSubclassRasterImageDef, 0, 0},
    {L"IMAGEDEF_REACTOR", kDxfSubclassRasterImageDefReactor, 1, 0},
    {L"RASTERVARIABLES", kDxfSubclassRasterVariables, 0, 0},
};

// The image kinds a save writes.
std::set<std::wstring> imageKindsWritten(ZcDbDatabase* db) {
    std::set<std::wstring> kinds;
    for (auto& [h, s] : db->zwImpl()->slots) {
        ZcDbObject* o = s->obj;
        if (!o || s->erased) continue;
        if (ZcDbRasterImage::cast(o)) kinds.insert(kW.image);
        if (ZcDbRasterImageDef::cast(o) || ZcDbRasterVariables::cast(o))
            kinds.insert(objectDxfName(o));
        if (auto* r = ZcDbRasterImageDefReactor::cast(o); r && reactorWritten(r))
            kinds.insert(kW.imageReactor);
    }
    return kinds;
}

void writeClasses(Writer& w, ZcDbDatabase* db, const std::set<ZcRxClass*>& custom) {
    w.code(0, kW.section);
    w.code(2, kW.classes);
    std::set<std::wstring> listed;
    for (const ZwRawRecord& c : db->zwImpl()->classes) {
        w.code(0, kW.classRecord);
        for (const ZwRawGroup& g : c.groups)
            w.raw(g);
        if (const ZwRawGroup* n = rawGroup(c, 1)) listed.insert(trim(n->value));
    }
    std::set<std::wstring> kinds = imageKindsWritten(db);
    for (const ImageClass& c : kImageClasses) {
        if (!kinds.count(c.dxfName) || listed.count(c.dxfName)) continue;
        w.code(0, kW.classRecord);
        w.code(1, c.dxfName);
        w.code(2, c.className);
        w.code(3, kDxfImageClassApplication);
        w.integer(90, c.proxyFlags);
        if (w.release >= 1018) w.integer(91, 0);
        w.integer(280, 0);
        w.integer(281, c.entity);
    }
    for (ZcRxClass* c : custom) {
        if (listed.count(c->dxfName())) continue;
        w.code(0, kW.classRecord);
        w.code(1, c->dxfName());
        w.code(2, c->name());
        w.code(3, c->appName() ? c->appName() : L"");
        w.integer(90, c->proxyFlags());
        w.integer(91, 0);
        w.integer(280, 0);
        w.integer(281, 0);
    }
    w.code(0, kW.endsec);
}

void writeTables(Writer& w, ZcDbDatabase* db) {
    w.code(0, kW.section);
    w.code(2, kW.tables);
    for (const ZcDbObjectId& tid : db->zwImpl()->tables) {
        if (!tid.isValid() || tid.isErased()) continue;
        ZcDbObject* t = tid.slot()->obj;
        std::wstring name = tableName(t);
        ZwGroupList store;
        writeRecord(w, t, kW.table, modelBody(t, kW.table, false, store), name.c_str());
        const ZcDbObjectIdArray* recs = nullptr;
        if (auto* st = ZcDbSymbolTable::cast(t)) recs = &st->zwRecords();
        if (auto* rt = ZwRawObject::cast(t)) recs = &rt->zwChildren();
        for (const ZcDbObjectId& id : *recs)
            if (id.isValid() && !id.isErased())
                writeObjectRecord(w, id.slot()->obj, false, name.c_str());
        w.code(0, kW.endtab);
    }
    w.code(0, kW.endsec);
}

void writeBlocks(Writer& w, ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.blocks);
    auto* bt = static_cast<ZcDbSymbolTable*>(d->blockTable.slot()->obj);
    for (const ZcDbObjectId& rid : bt->zwRecords()) {
        if (!rid.isValid() || rid.isErased()) continue;
        auto* btr = static_cast<ZcDbBlockTableRecord*>(rid.slot()->obj);
        auto marker = [&](ZcDbObjectId id) {
            if (id.isValid() && !id.isErased())
                writeObjectRecord(w, static_cast<ZcDbEntity*>(id.slot()->obj));
        };
        marker(btr->zwBlockBegin());
        // Model and paper space entities go to the ENTITIES section.
        if (rid != d->modelSpace && rid != d->paperSpace)
            for (const ZcDbObjectId& id : btr->zwEntities())
                if (id.isValid() && !id.isErased())
                    writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj), false);
        marker(btr->zwBlockEnd());
    }
    w.code(0, kW.endsec);
}

void writeEntities(Writer& w, ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.entities);
    for (ZcDbObjectId space : {d->modelSpace, d->paperSpace}) {
        ZcDbSlot* s = space.slot();
        if (!s || !s->obj) continue;
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(s->obj)->zwEntities())
            if (id.isValid() && !id.isErased())
                writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj), space == d->paperSpace);
    }
    w.code(0, kW.endsec);
}

// Objects of the OBJECTS section, root dictionary first, then in the order they came.
void writeObjects(Writer& w, ZcDbDatabase* db, const std::map<ZcDbObject*, ZcDbObject*>& repl,
                  std::vector<std::wstring>& notes) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.objects);
    std::vector<ZcDbSlot*> objs;
    for (auto& [h, s] : d->slots) {
        if (!s->obj || s->erased) continue;
        ZcDbObject* o = s->obj;
        auto* raw = ZwRawObject::cast(o);
        bool object = *objectDxfName(o) || (raw && raw->zwPlace() == ZwRawObject::kObject) ||
                      isCustom(o) || repl.count(o);
        if (object) objs.push_back(s.get());
    }
    std::stable_sort(objs.begin(), objs.end(), [&](ZcDbSlot* a, ZcDbSlot* b) {
        bool an = a == d->nod.slot(), bn = b == d->nod.slot();
        return an != bn ? an : a->seq < b->seq;
    });
    for (ZcDbSlot* s : objs) {
        ZcDbObject* o = s->obj;
        auto it = repl.find(o);
        ZcDbObject* written = it == repl.end() ? nullptr : it->second;
        if (auto* st = ZcDbSortentsTable::cast(o)) {
            ZcDbSlot* bs = st->blockId().slot();
            if (!bs || !bs->obj || bs->erased || !ZcDbBlockTableRecord::cast(bs->obj)) {
                wchar_t h[20];
                o->objectId().handle().getIntoAsciiBuffer(h, 20);
                notes.push_back(L"Draw-order table " + std::wstring(h) +
                                L" left out: its block is gone.");
                continue;
            }
        }
        if (auto* rr = ZcDbRasterImageDefReactor::cast(o); rr && !reactorWritten(rr)) continue;
        if (isCustom(o) || (written && isCustom(written))) {
            ZcDbObject* out = written ? written : o;
            ZwGroupList g = {gText(100, out->isA()->name())};
            writeRecord(w, o, out->isA()->dxfName(), &g);
            continue;
        }
        writeObjectRecord(w, o);
    }
    w.code(0, kW.endsec);
}

void writeOtherSections(Writer& w, ZcDbDatabase* db) {
    for (auto& [name, groups] : db->zwImpl()->otherSections) {
        w.code(0, kW.section);
        w.code(2, name);
        for (const ZwRawGroup& g : groups)
            w.raw(g);
        w.code(0, kW.endsec);
    }
}

} // namespace

bool zwDxfCanWrite(int release) {
    return release == 1015 || release == 1018 || release == 1021 || release == 1024 ||
           release == 1027;
}

std::string zwDxfText(ZcDbDatabase* db, int release,
                      const std::map<ZcDbObject*, ZcDbObject*>& replacements, std::wstring* error) {
    if (!zwDxfEnsureStructure(db)) {
        if (error) *error = L"no handle is left for the drawing's block markers";
        return "";
    }
    ZcDbDatabase::Impl* d = db->zwImpl();
    Writer w(release, d->codePage);
    std::set<ZcRxClass*> classes;
    for (auto& [h, s] : d->slots)
        if (s->obj && !s->erased && isCustom(s->obj)) classes.insert(s->obj->isA());
    for (auto& [o, r] : replacements)
        if (r && isCustom(r)) classes.insert(r->isA());
    uint64_t seed = d->nextHandle ? d->nextHandle : ~uint64_t{0};
    std::vector<std::wstring> notes;
    writeHeader(w, db, seed);
    writeClasses(w, db, classes);
    writeTables(w, db);
    writeBlocks(w, db);
    writeEntities(w, db);
    writeObjects(w, db, replacements, notes);
    writeOtherSections(w, db);
    w.code(0, kW.eof);
    for (const std::wstring& n : notes)
        if (zwHostOrNull()) zwOut(n + L"\n");
    if (!w.failure.empty()) {
        if (error) *error = w.failure;
        return "";
    }
    return w.out;
}

Zcad::ErrorStatus ZcDbDatabase::dxfOut(const wchar_t* fileName, int, ZcDb::ZcDbDwgVersion ver) {
    int release = ver == ZcDb::kDHL_Unknown ? 1015 : static_cast<int>(ver);
    if (!zwDxfCanWrite(release)) return Zcad::eInvalidDwgVersion;
    std::wstring error;
    std::string text = zwDxfText(this, release, {}, &error);
    if (text.empty()) return Zcad::eInvalidInput;
    return zwWriteFileReplacing(fileName ? fileName : L"", text, &error) ? Zcad::eOk
                                                                         : Zcad::eFileAccessErr;
}

Zcad::ErrorStatus ZcDbDatabase::readDxfFile(const wchar_t* fileName) {
    std::wstring err;
    Zcad::ErrorStatus es = zwReadDxf(this, fileName ? fileName : L"", &err);
    if (!err.empty() && zwHostOrNull()) zwOut(err + L"\n");
    return es;
}

// ---- Replacing a file --------------------------------------------------------------------------

namespace {

bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A temporary file in dir that has no name until it is complete (where the file system
// allows), so that nothing half-written is ever left beside the drawing.
int openNameless(const std::string& dir) {
#ifdef O_TMPFILE
    return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)dir;
    return -1;
#endif
}

} // namespace

// Replaces the file at path by bytes so that a failure at any point leaves the old file as it
// was: the bytes go to a temporary file beside it, which takes the old file's mode and owner
// and then its name. A symbolic link is followed; a file that may not be written, or one
// whose owner cannot be kept, is refused.
bool zwWriteFileReplacing(const std::wstring& path, const std::string& bytes, std::wstring* error) {
    auto failed = [&](const std::wstring& why) {
        if (error) *error = why;
        return false;
    };
    std::string target = zwNarrow(path);
    if (target.empty()) return failed(L"no file name");
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return failed(path + L" is not a regular file");
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        if (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
            return failed(path + L" is read-only");
        if (st.st_uid != ::geteuid() && ::geteuid() != 0)
            return failed(path + L" belongs to another user");
    }
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
    std::string tmp = target + ".zwsaveXXXXXX";
    int fd = openNameless(dir);
    bool nameless = fd >= 0;
    if (!nameless) fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return failed(L"cannot write in " + zwWiden(dir) + L": " + zwWiden(std::strerror(errno)));
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 &&
              (!exists || ::fchown(fd, st.st_uid, st.st_gid) == 0) && ::fsync(fd) == 0;
    int err = errno;
    bool named = !nameless; // a temporary file with a name exists
    if (ok && nameless) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        for (int attempt = 0; attempt < 16; attempt++) { // a free temporary name
            tmp = target + ".zwsave" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
            named = ::linkat(AT_FDCWD, self, AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (named || errno != EEXIST) break;
        }
        ok = named;
        err = errno;
    }
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        if (named) ::unlink(tmp.c_str());
        return failed(L"cannot write " + path + L": " + zwWiden(std::strerror(err)));
    }
    return true;
}
