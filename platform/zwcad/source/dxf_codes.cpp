// dxf_codes.cpp - the rules on DXF group codes: the versions written, which groups each kind
// the host models holds (`kOwned`), the angles kept in degrees, the value type of every code
// and the check each value passes when it is read.
#include "dxf_read.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cwctype>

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
std::string trim(const std::string& s) {
    return std::string(trimmed(s));
}

bool decimal(std::string_view text, double* out) {
    std::string_view t = trimmed(text);
    size_t i = 0, digits = 0;
    auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
    for (; digit(i); i++)
        digits++;
    if (i < t.size() && t[i] == '.')
        for (i++; digit(i); i++)
            digits++;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t e = ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
        size_t d = i;
        for (; digit(i); i++) {
        }
        if (i == d || e == i) return false;
    }
    if (i != t.size()) return false;
    // The form was checked above; the conversion rounds as strtod does but takes no sign "+".
    double v = 0;
    if (t[0] == '+') t.remove_prefix(1);
    if (std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc()) // out of range
        v = std::strtod(std::string(t).c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    if (out) *out = v;
    return true;
}
bool decimal(const std::wstring& text, double* out) {
    for (wchar_t c : text)
        if (c >= 0x80) return false;
    return decimal(std::string(text.begin(), text.end()), out);
}

const wchar_t* checkValue(int code, std::string& value) {
    ValueType type = typeOf(code);
    if (type != kText && trimmed(value).size() != value.size()) value = trim(value);
    switch (type) {
    case kReal:
        return decimal(value, nullptr) ? L"" : L"bad number";
    case kInt: {
        const std::string& t = value;
        size_t i = !t.empty() && (t[0] == '-' || t[0] == '+');
        bool plain = i < t.size() && t.size() - i <= 18;
        for (size_t k = i; plain && k < t.size(); k++)
            plain = t[k] >= '0' && t[k] <= '9';
        if (plain) return L"";
        double v = 0;
        if (!decimal(t, &v) || v != std::floor(v) || std::fabs(v) > 1e18) return L"bad number";
        value = std::to_string(static_cast<long long>(v));
        return L"";
    }
    case kRef:
        return !value.empty() && hexDigits(value, false) ? L"" : L"bad handle";
    case kBinary:
        return hexDigits(value, true) ? L"" : L"bad binary data";
    default:
        return L"";
    }
}
const wchar_t* checkValue(int code, std::wstring& value) {
    std::string packed = zwPackText(value);
    const wchar_t* bad = checkValue(code, packed);
    value = zwUnpackText(packed);
    return bad;
}

uint64_t hexHandle(std::string_view s) {
    std::string_view t = trimmed(s);
    uint64_t v = 0;
    for (char c : t) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0 || v >> 60) return 0; // as a handle of the host reads it
        v = v << 4 | static_cast<uint64_t>(d);
    }
    return v;
}
uint64_t hexHandle(const std::wstring& s) {
    return ZcDbHandle(trim(s).c_str()).value();
}

double realOf(std::string_view s) {
    double v = 0;
    decimal(s, &v);
    return v;
}
double realOf(const std::wstring& s) {
    double v = 0;
    decimal(s, &v);
    return v;
}

std::string asGiven(std::string_view given, const std::string& checked) {
    // Not every reader takes a number with tabs around it.
    return given.find('\t') == std::string::npos && trimmed(given) == checked ? std::string(given)
                                                                              : checked;
}

const wchar_t* checkOrLoose(int code, std::string& value, size_t line, LoosePointers& loose) {
    const wchar_t* bad = checkValue(code, value);
    if (*bad && typeOf(code) == kRef) {
        loose.add(line);
        return L"";
    }
    return bad;
}

} // namespace zwdxf

std::wstring zwTrim(const std::wstring& s) {
    return zwdxf::trim(s);
}
