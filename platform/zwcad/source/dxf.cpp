// dxf.cpp - ASCII DXF for the host's drawings (the layouts of DXF 2000 to 2013): reading here,
// writing in dxf_write.cpp, the structure every drawing must hold in dxf_structure.cpp.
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
#include "dxf_internal.h"
#include "zcimage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <set>
#include <span>
#include <string_view>

namespace zwdxf {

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

} // namespace zwdxf

using namespace zwdxf;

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

} // namespace

namespace zwdxf {

double realOf(const std::wstring& s) {
    double v = 0;
    decimal(s, &v);
    return v;
}

} // namespace zwdxf

namespace {
// ---- Reading: lines, sections, records ---------------------------------------------------------

struct Pair {
    int code;
    std::wstring value;
    size_t line;
};

struct Section {
    std::wstring name;
    std::span<const Pair> pairs; // in the file's pairs, which outlive it
    bool cut = false;            // the file ends inside it
};

struct Fail {
    size_t line = 0;
    std::wstring what;
    bool failed() const { return !what.empty(); }
    void set(size_t l, const std::wstring& w) { // the first fault in the file is told
        if (!failed() || (l && l <= line)) line = l, what = w;
    }
};

// What a damaged file could not give as written, one line each ("line N: what").
using Damage = std::vector<std::wstring>;
void damaged(Damage& damage, size_t line, const std::wstring& what) {
    damage.push_back(L"line " + std::to_wstring(line) + L": " + what);
}

// The file as pairs of group code and value text. Comments before the first section are kept
// in comments, others dropped. A file that ends inside a group (a cut file) loses that group,
// and invalid UTF-8 reads as U+FFFD: both go to damage.
bool readPairs(const std::string& data, std::vector<Pair>& out, Fail& fail, Damage& damage,
               std::vector<std::wstring>& comments, long& lowerEscapes) {
    std::vector<std::pair<int, std::string_view>> raw; // views into data
    std::vector<size_t> lines;
    size_t pairCount = static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) / 2 + 1;
    raw.reserve(pairCount);
    lines.reserve(pairCount);
    size_t pos = 0, line = 0;
    auto next = [&](std::string_view& s) {
        if (pos >= data.size()) return false;
        size_t e = data.find('\n', pos);
        s = std::string_view(data).substr(pos,
                                          e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? data.size() : e + 1;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        line++;
        return true;
    };
    std::string_view c, v;
    while (next(c)) {
        size_t a = c.find_first_not_of(" \t"), b = c.find_last_not_of(" \t");
        std::string_view t = a == std::string::npos ? "" : c.substr(a, b - a + 1);
        bool ok = !t.empty() && t.size() <= 5 &&
                  std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        int code = 0;
        for (char ch : ok ? t : std::string_view())
            code = code * 10 + (ch - '0');
        if (!ok) code = -1;
        if (!ok || code > 1071) {
            fail.set(line, L"bad group code");
            return false;
        }
        if (!next(v)) {
            damaged(damage, line, L"the file ends inside a group; the group is lost");
            break;
        }
        if (code == 999) { // comment
            if (raw.empty()) comments.push_back(zwWiden(std::string(v)));
            continue;
        }
        raw.emplace_back(code, v);
        lines.push_back(line);
    }
    // The version and code page say how to read text.
    std::wstring version, codePage;
    for (size_t i = 0; i + 1 < raw.size(); i++) {
        if (raw[i].first != 9) continue;
        std::wstring name = trim(zwWiden(std::string(raw[i].second)));
        std::wstring value = trim(zwWiden(std::string(raw[i + 1].second)));
        if (name == std::wstring(L"$") + kW.acadver) version = value;
        if (name == std::wstring(L"$") + kW.codepage) codePage = value;
    }
    TextCodec codec(releaseOf(version) >= 1021, codePage);
    out.reserve(raw.size());
    size_t badLine = 0, bad = 0;
    for (size_t i = 0; i < raw.size(); i++) {
        out.push_back({raw[i].first, codec.decode(raw[i].second), lines[i]});
        if (codec.invalidBytes() != bad && !badLine) badLine = lines[i] + 1;
        bad = codec.invalidBytes();
    }
    lowerEscapes = codec.lowerEscapes();
    if (bad)
        damaged(damage, badLine,
                std::to_wstring(bad) + L" byte" + (bad == 1 ? L"" : L"s") +
                    L" of invalid UTF-8 (from here on), read as U+FFFD");
    return true;
}

// The sections of the file. An ENDSEC followed by more of the section (not by the next
// SECTION or EOF) is read past, as other writers leave one inside the HEADER; notes says so.
// A file without its EOF, or whose last section is not closed, was cut: damage says so.
std::vector<Section> sections(std::vector<Pair>& pairs, std::vector<std::wstring>& notes,
                              Damage& damage) {
    auto word = [&](size_t i) { return pairs[i].code == 0 ? trim(pairs[i].value) : L""; };
    // Stray markers go first, so that each section is one run of the pairs.
    std::wstring open;
    std::vector<size_t> stray;
    for (size_t i = 0; i < pairs.size(); i++) {
        std::wstring w = word(i);
        if (w == kW.section) open = i + 1 < pairs.size() ? trim(pairs[i + 1].value) : L"";
        if (w != kW.endsec) continue;
        bool more = i + 1 < pairs.size() && word(i + 1) != kW.section && word(i + 1) != kW.eof;
        if (!open.empty() && more) {
            notes.push_back(L"DXF: read past a stray ENDSEC inside the " + open +
                            L" section (line " + std::to_wstring(pairs[i].line) + L")");
            stray.push_back(i);
        }
    }
    for (size_t k = stray.size(); k-- > 0;)
        pairs.erase(pairs.begin() + static_cast<long>(stray[k]));
    std::vector<Section> out;
    bool eof = false, inside = false;
    size_t begin = 0;
    auto close = [&](size_t end) {
        if (inside) out.back().pairs = std::span<const Pair>(pairs).subspan(begin, end - begin);
        inside = false;
    };
    size_t i = 0;
    for (; i < pairs.size(); i++) {
        std::wstring w = word(i);
        if (w == kW.section) {
            close(i);
            bool named = i + 1 < pairs.size() && pairs[i + 1].code == 2;
            out.push_back({named ? trim(pairs[i + 1].value) : L"", {}});
            inside = true;
            i += named;
            begin = i + 1;
        } else if (w == kW.endsec) {
            close(i);
        } else if (w == kW.eof) {
            eof = true;
            break;
        }
    }
    Section* cur = inside ? &out.back() : nullptr;
    close(i);
    size_t last = pairs.empty() ? 0 : pairs.back().line + 1;
    if (cur) {
        damaged(damage, last, L"the file ends inside the " + cur->name + L" section");
        cur->cut = true;
    } else if (!eof)
        damaged(damage, last, L"the file ends without its end marker (EOF)");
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

// The value as the file wrote it (blanks around it too) when checking it changed no more than
// those blanks, so that a record written back unchanged is the same bytes.
std::wstring asGiven(const std::wstring& given, const std::wstring& checked) {
    return trim(given) == checked ? given : checked;
}

// Pointer groups whose value is no handle (other writers put a name there, or nothing).
struct LoosePointers {
    size_t count = 0, firstLine = 0;
    void add(size_t line) {
        if (!count++) firstLine = line;
    }
};

// Checks a value; a pointer that is no handle is kept as the text it is and counted.
const wchar_t* checkOrLoose(int code, std::wstring& value, size_t line, LoosePointers& loose) {
    const wchar_t* bad = checkValue(code, value);
    if (*bad && typeOf(code) == kRef) {
        loose.add(line);
        return L"";
    }
    return bad;
}

// Splits a section into records and checks their values. A pointer that is no handle stays
// the text it is (loose counts it); in a reactor list it is left out.
std::vector<Parsed> records(std::span<const Pair> pairs, Fail& fail, LoosePointers& loose) {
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
            const wchar_t* bad = checkOrLoose(c, v, pairs[i].line, loose);
            if (*bad) fail.set(pairs[i].line, bad);
            std::wstring t = c == 102 ? trim(v) : L"";
            if (t == kW.reactors || t == kW.xdictionary) {
                bool react = t == kW.reactors;
                g.push_back({react ? kReactorSlot : kXdictSlot, L""});
                for (i++; i < pairs.size() && pairs[i].code != 0 && pairs[i].code != 102; i++) {
                    std::wstring w = pairs[i].value;
                    if (*checkValue(pairs[i].code, w)) {
                        loose.add(pairs[i].line);
                        continue;
                    }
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
                g.push_back({kOwnerSlot, v}); // what a record the host leaves alone writes
                continue;
            }
            if (c == 100) marker = true;
            g.push_back({c, v == pairs[i].value ? std::move(v) : asGiven(pairs[i].value, v)});
        }
        out.push_back(std::move(r));
    }
    return out;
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
    LoosePointers loose;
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

void readHeader(Reader& r, std::span<const Pair> pairs, uint64_t& seed) {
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
            const wchar_t* bad = checkOrLoose(pairs[i + 1].code, v, pairs[i + 1].line, r.loose);
            if (*bad) r.fail.set(pairs[i + 1].line, bad);
            var.groups.push_back({pairs[i + 1].code, asGiven(pairs[i + 1].value, v)});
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
                // A real beyond 64 bits (or NaN) has no integer: it is not converted.
                if (!decimal(var.groups[0].value, &v) || !(v >= -0x1p63 && v < 0x1p63)) continue;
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
            // How many records the table held: while it holds as many, its count is written
            // as the file gave it.
            if (ZcDbObject* t = table ? static_cast<ZcDbObject*>(table) : rawTable)
                const_cast<ZwRawRecord*>(t->zwRaw())
                    ->groups.push_back(
                        {kCountSlot, std::to_wstring(table ? table->zwRecords().length()
                                                           : rawTable->zwChildren().length())});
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
                std::erase_if(r.layerLinetypes, [sr](const auto& e) { return e.first == sr; });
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

// A layout (LAYOUT object) whose block pointer (330 of its own subclass) names no block record, as
// in a file without a BLOCK_RECORD table, takes its block by the rule layouts follow: "Model" the
// model space, the others in tab order *Paper_Space, *Paper_Space0, *Paper_Space1 and so on.
// Other readers refuse a layout whose block is missing.
// The first group of the code in the subclass of that marker; null when there is none.
ZwRawGroup* groupIn(ZwRawRecord& raw, const wchar_t* marker, int code) {
    bool in = false;
    for (ZwRawGroup& g : raw.groups) {
        if (g.code == 100) in = trim(g.value) == marker;
        if (in && g.code == code) return &g;
    }
    return nullptr;
}

void linkLayouts(Reader& r, ZcDbObjectId bt) {
    std::vector<std::pair<long long, ZwRawRecord*>> paper;
    auto* table = static_cast<ZcDbSymbolTable*>(bt.slot()->obj);
    auto link = [&](ZwRawRecord* raw, const std::wstring& block) {
        ZcDbObjectId id;
        if (table->getAt(block.c_str(), id) != Zcad::eOk) return;
        wchar_t h[20];
        id.handle().getIntoAsciiBuffer(h, 20);
        groupIn(*raw, kDxfSubclassLayout, 330)->value = h;
        const ZwRawGroup* n = groupIn(*raw, kDxfSubclassLayout, 1);
        r.notes.push_back(L"DXF: the layout " + (n ? trim(n->value) : L"") +
                          L" named no block; it takes " + block);
    };
    for (auto& [o, l] : r.links) {
        auto* raw = ZwRawObject::cast(o) ? const_cast<ZwRawRecord*>(o->zwRaw()) : nullptr;
        if (!raw || raw->type != L"LAYOUT") continue;
        const ZwRawGroup* block = groupIn(*raw, kDxfSubclassLayout, 330);
        if (!block || r.find(hexHandle(block->value))) continue;
        const ZwRawGroup *name = groupIn(*raw, kDxfSubclassLayout, 1),
                         *tab = groupIn(*raw, kDxfSubclassLayout, 71);
        if (name && zwIEquals(trim(name->value), L"Model"))
            link(raw, ZCDB_MODEL_SPACE);
        else
            paper.emplace_back(tab ? std::wcstoll(tab->value.c_str(), nullptr, 10) : 0, raw);
    }
    std::stable_sort(paper.begin(), paper.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < paper.size(); i++)
        link(paper[i].second, ZCDB_PAPER_SPACE + (i ? std::to_wstring(i - 1) : std::wstring()));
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
    linkLayouts(r, bt);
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

namespace {

// The last item of a section the file ends inside may be cut short (a line without its end
// point, a table record without its name): the header's last variable, or the last record
// elsewhere, is left out and damage names it.
void dropCutTail(Section& s, Damage& damage) {
    bool header = s.name == kW.header;
    int start = header ? 9 : 0;
    for (size_t i = s.pairs.size(); i-- > 0;) {
        if (s.pairs[i].code != start) continue;
        std::wstring what = trim(s.pairs[i].value);
        if (!header && (what == kW.endtab || what == kW.endblk || what == kW.seqend)) return;
        damaged(damage, s.pairs[i].line,
                (header ? L"the header variable " : L"the record ") + what +
                    L" is cut short; it is left out");
        s.pairs = s.pairs.first(i);
        return;
    }
}

} // namespace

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
    Damage damage;
    std::vector<std::wstring> comments, notes;
    long lowerEscapes = 0;
    if (!readPairs(data, pairs, fail, damage, comments, lowerEscapes)) {
        setError(L"DXF line " + std::to_wstring(fail.line) + L": " + fail.what);
        return Zcad::eFileAccessErr;
    }
    data.clear();
    data.shrink_to_fit();
    std::vector<Section> secs = sections(pairs, notes, damage);
    auto has = [&](const wchar_t* name) {
        return std::any_of(secs.begin(), secs.end(), [&](auto& s) { return s.name == name; });
    };
    if (!has(kW.entities) && !has(kW.header)) {
        setError(L"DXF: no HEADER or ENTITIES section in " + path);
        return Zcad::eBadDxfSequence;
    }
    Reader r(db);
    r.notes = std::move(notes);
    r.d->comments = std::move(comments);
    r.d->lowerEscapes = lowerEscapes;
    uint64_t seed = 0;
    for (Section& s : secs) // what the cut left of the last item read is not taken
        if (s.cut) dropCutTail(s, damage);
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
            std::vector<Parsed> recs = records(s.pairs, r.fail, r.loose);
            auto& into = parsed[s.name];
            for (Parsed& p : recs)
                into.push_back(std::move(p));
        } else {
            std::vector<ZwRawGroup> groups;
            for (const Pair& p : s.pairs) {
                std::wstring v = p.value;
                const wchar_t* bad = checkOrLoose(p.code, v, p.line, r.loose);
                if (*bad) r.fail.set(p.line, bad);
                groups.push_back({p.code, v});
            }
            r.d->otherSections.emplace_back(s.name, std::move(groups));
        }
    }
    pairs = {}; // everything is in the records now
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
    if (r.loose.count)
        r.notes.push_back(L"DXF: " + std::to_wstring(r.loose.count) + L" pointer group" +
                          (r.loose.count == 1 ? L" names" : L"s name") +
                          L" no object (a name or nothing where a handle belongs, first at line " +
                          std::to_wstring(r.loose.firstLine) + L"); kept as read");
    r.d->damage = damage;
    std::wstring report;
    if (!damage.empty()) {
        report = L"The drawing file " + path + L" is damaged:";
        for (const std::wstring& d : damage)
            report += L"\n  " + d;
        report += L"\nWhat could be read is open; the first save over the file asks first.";
    }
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
