// sysvars.cpp - host system variables: one table of definitions (name, type, where the value
// lives, read-only flag, default, DXF header group), zcedGetVar / zcedSetVar, and the header
// values the database class answers.
//
// Drawing variables live in each database's header (and in the DXF HEADER section); session
// variables live in the host; computed ones (HOSTVER, DWGNAME, DWGPREFIX, WRITESTAT, DBMOD,
// UCS*) are derived when read and cannot be set.
#include "zwstate.h"

#include <cmath>
#include <unistd.h>

namespace {
// Every variable access starts from a row of one table, and values travel as a ZwGroup whose kind
// follows the row's type. Setting looks the row up, converts text or a resbuf to that type, then
// passes one gate that checks scope, range and names before it writes to the host's session map or
// the current database's header. Reading takes the same stores and falls back to the row's default
// text when nothing is stored. The database methods at the end work on their own database's header
// instead, current or not, so they bypass that gate and do their own checks.
enum Scope { kDrawing, kSession, kComputed, kReadOnly /* a drawing variable only the host sets */ };
// What a value may be: any, a whole number from lo to hi, positive (> 0) or not negative.
enum Check { kAny, kRange, kPositive, kNotNegative, kPointStyle };
// Rows are filled by position, so the order of the fields is part of the table's format. A row
// that stops after dxfCode gets kAny and accepts whatever its type can hold.
struct VarDef {
    const wchar_t* name;
    int type; // RTSHORT, RTREAL, RTSTR, RTPOINT (2-D), RT3DPOINT
    Scope scope;
    // Written in the form parseValue reads for the type, such as "420,297" for a point. Computed
    // rows leave it empty, which works because readVar and zwInitHeader never parse a default for
    // them.
    const wchar_t* def;
    int dxfCode; // first group of the header entry (0: not in the header)
    Check check = kAny;
    // Both ends are allowed values. They are read for kRange alone, so other rows leave them at 0.
    int lo = 0, hi = 0;
};

// Names are spelled in capitals because findVar compares them with the upper-cased request. The
// database methods look up several of these names as literals and use the row without a null test,
// so removing or renaming such a row breaks them. The order of the rows is also the order in which
// zwHeaderVariables lists the header.
const VarDef kVars[] = {
    {L"ANGBASE", RTREAL, kDrawing, L"0", 50},
    {L"ANGDIR", RTSHORT, kDrawing, L"0", 70, kRange, 0, 1},
    {L"APBOX", RTSHORT, kSession, L"0", 0, kRange, 0, 1},
    {L"APERTURE", RTSHORT, kSession, L"10", 0, kRange, 1, 50},
    {L"CELTSCALE", RTREAL, kDrawing, L"1", 40, kPositive},
    {L"CLAYER", RTSTR, kDrawing, L"0", 8},
    {L"CMDDIA", RTSHORT, kSession, L"1", 0, kRange, 0, 1},
    {L"CMDECHO", RTSHORT, kSession, L"1", 0, kRange, 0, 1},
    {L"CVPORT", RTSHORT, kSession, L"2", 0, kRange, 1, 32767},
    {L"DBMOD", RTSHORT, kComputed, L"", 0},
    {L"DWGNAME", RTSTR, kComputed, L"", 0},
    {L"DWGPREFIX", RTSTR, kComputed, L"", 0},
    {L"DWGTITLED", RTSHORT, kComputed, L"", 0},
    {L"ELEVATION", RTREAL, kDrawing, L"0", 40},
    {L"EXPERT", RTSHORT, kSession, L"0", 0, kRange, 0, 5},
    {L"EXPLMODE", RTSHORT, kSession, L"1", 0, kRange, 0, 1}, // blocks of any scale explode
    {L"EXTMAX", RT3DPOINT, kReadOnly, L"-1e20,-1e20,-1e20", 10},
    {L"EXTMIN", RT3DPOINT, kReadOnly, L"1e20,1e20,1e20", 10},
    {L"FILEDIA", RTSHORT, kSession, L"1", 0, kRange, 0, 1},
    {L"FILLETRAD", RTREAL, kDrawing, L"0", 40, kNotNegative},
    {L"FILLMODE", RTSHORT, kDrawing, L"1", 70, kRange, 0, 1}, // solids and traces filled
    {L"FONTALT", RTSTR, kSession, L"simplex.shx", 0},         // font taken for one not found
    {L"HIGHLIGHT", RTSHORT, kSession, L"1", 0, kRange, 0, 1},
    {L"HOSTVER", RTSTR, kComputed, L"", 0}, // the host's version, e.g. "24.8 (zwhost stand-in)"
    {L"INSUNITS", RTSHORT, kDrawing, L"4", 70, kRange, 0, 20},
    {L"LASTPOINT", RT3DPOINT, kSession, L"0,0,0", 0},
    {L"LIMCHECK", RTSHORT, kDrawing, L"0", 70, kRange, 0, 1},
    {L"LIMMAX", RTPOINT, kDrawing, L"420,297", 10},
    {L"LIMMIN", RTPOINT, kDrawing, L"0,0", 10},
    {L"LTSCALE", RTREAL, kDrawing, L"1", 40, kPositive},
    {L"LUNITS", RTSHORT, kDrawing, L"2", 70, kRange, 1, 5},
    {L"LUPREC", RTSHORT, kDrawing, L"4", 70, kRange, 0, 8},
    {L"ORTHOMODE", RTSHORT, kDrawing, L"0", 70, kRange, 0, 1},
    {L"OSMODE", RTSHORT, kSession, L"0", 0, kRange, 0, 32767},
    {L"PDMODE", RTSHORT, kDrawing, L"0", 70, kPointStyle},
    {L"PDSIZE", RTREAL, kDrawing, L"0", 40}, // negative: relative to the view
    {L"PICKBOX", RTSHORT, kSession, L"3", 0, kRange, 0, 50},
    {L"PICKFIRST", RTSHORT, kSession, L"1", 0, kRange, 0, 1},
    {L"PROXYNOTICE", RTSHORT, kSession, L"1", 0, kRange, 0, 1}, // objects of absent plug-ins
    {L"SORTENTS", RTSHORT, kDrawing, L"127", 280, kRange, 0, 127},
    {L"TEXTFILL", RTSHORT, kSession, L"0", 0, kRange, 0, 1}, // outline fonts filled
    {L"TEXTSIZE", RTREAL, kDrawing, L"2.5", 40, kPositive},
    {L"TEXTSTYLE", RTSTR, kDrawing, L"Standard", 7},
    {L"TILEMODE", RTSHORT, kDrawing, L"1", 70, kRange, 0, 1},
    {L"UCSORG", RT3DPOINT, kComputed, L"", 0},
    {L"UCSXDIR", RT3DPOINT, kComputed, L"", 0},
    {L"UCSYDIR", RT3DPOINT, kComputed, L"", 0},
    {L"VIEWCTR", RT3DPOINT, kDrawing, L"210,148.5,0", 10},
    {L"VIEWSIZE", RTREAL, kDrawing, L"297", 40, kPositive},
    {L"WRITESTAT", RTSHORT, kComputed, L"", 0},
};

// EXTMIN and EXTMAX are kReadOnly, yet they live in the header like the others: storeVar refuses
// them, while updateExt writes them through setHeader.
bool inHeader(const VarDef& v) {
    return v.scope == kDrawing || v.scope == kReadOnly;
}

// Why the value does not fit the variable ("" when it does).
std::wstring misfit(const VarDef& v, const ZwGroup& g) {
    // Integers are compared as doubles, which is exact for the 16-bit range that both converters
    // enforce on RTSHORT.
    double x = g.kind == ZwGroup::kInt ? static_cast<double>(g.integer) : g.real;
    switch (v.check) {
    case kRange:
        if (x < v.lo || x > v.hi)
            return L"Requires an integer between " + std::to_wstring(v.lo) + L" and " +
                   std::to_wstring(v.hi) + L".";
        return L"";
    case kPositive:
        // A NaN fails this comparison, and the one for kNotNegative, so it is refused like a value
        // of the wrong sign.
        return x > 0 ? L"" : L"Value must be positive and nonzero.";
    case kNotNegative:
        return x >= 0 ? L"" : L"Value must be positive.";
    case kPointStyle: { // 0 to 4, plus 32 (circle) and 64 (square)
        int64_t k = g.integer;
        // The remainder by 32 isolates the base figure from the two flags. 98 is 64 + 32 + 2 and
        // leaves 2, so it fits; 37 leaves 5 and is refused. 100 is the largest sum, 64 + 32 + 4.
        return k >= 0 && k <= 100 && k % 32 <= 4 ? L"" : L"Requires 0 to 4, plus 32 and/or 64.";
    }
    default:
        return L"";
    }
}

// The result points into the static table, so it stays valid and must not be freed. It is null for
// an unknown name, which callers taking names from outside must test.
const VarDef* findVar(const std::wstring& name) {
    std::wstring u = zwUpper(name);
    for (const VarDef& v : kVars)
        if (u == v.name) return &v;
    return nullptr;
}

// Parses "x,y[,z]" or a number into a group of the variable's type.
bool parseValue(const VarDef& v, const std::wstring& text, ZwGroup& g) {
    // The group carries the row's DXF code from the start, so a value stored later needs no second
    // lookup for it.
    g.code = v.dxfCode;
    if (v.type == RTSTR) {
        g.kind = ZwGroup::kText;
        g.text = text;
        return true;
    }
    if (v.type == RTPOINT || v.type == RT3DPOINT) {
        // Zeros beforehand give a coordinate the parser leaves unwritten, such as z in "3,4", the
        // value 0.
        double p[3] = {0, 0, 0};
        if (!zwParsePoint(text, p, nullptr)) return false;
        g.kind = ZwGroup::kPoint;
        // A 2-D variable drops a z that was typed, so "1,2,9" is kept as 1,2,0.
        g.point = ZcGePoint3d(p[0], p[1], v.type == RTPOINT ? 0 : p[2]);
        return true;
    }
    double d = 0;
    if (!zwParseNumber(text, &d)) return false;
    if (v.type == RTSHORT) {
        // Tested before the cast, because converting a double outside the target's range is
        // undefined. 2.5 fails the floor test, as does NaN, which is unequal to itself; infinity
        // passes it but fails the upper limit.
        if (d != std::floor(d) || d < -32768 || d > 32767) return false;
        g.kind = ZwGroup::kInt;
        g.integer = static_cast<int64_t>(d);
    } else {
        g.kind = ZwGroup::kReal;
        g.real = d;
    }
    return true;
}

// The separator stays on the result, so a file name can be appended directly: "/a/b.dwg" gives
// "/a/". A bare file name gives an empty string.
std::wstring folderOf(const std::wstring& path) {
    size_t s = path.find_last_of(L"/\\");
    return s == std::wstring::npos ? L"" : path.substr(0, s + 1);
}

std::wstring cwdSlash() {
    char buf[4096];
    // getcwd fails when the path does not fit the buffer or the folder is gone; the prefix is then
    // empty.
    if (!getcwd(buf, sizeof buf)) return L"";
    return zwWiden(buf) + L"/";
}

// The value of a computed variable (current document).
ZwGroup computed(const VarDef& v) {
    ZwGroup g;
    ZwHost& h = zwHost();
    // May be null when no document is current, so each branch that uses it supplies its own answer
    // for that case.
    ZcApDocument::Impl* d = zwCurDoc();
    std::wstring n = v.name;
    if (n == L"HOSTVER") {
        g.kind = ZwGroup::kText;
        g.text = h.options.hostVersion;
    } else if (n == L"DWGNAME") {
        g.kind = ZwGroup::kText;
        g.text = d ? d->title : L"";
    } else if (n == L"DWGPREFIX") {
        g.kind = ZwGroup::kText;
        // A document without a path has no folder yet, so the working folder stands in, as it does
        // when there is no document.
        g.text = d && !d->path.empty() ? folderOf(d->path) : cwdSlash();
    } else if (n == L"DWGTITLED" || n == L"DBMOD" || n == L"WRITESTAT") {
        // All three are answers of 0 or 1. WRITESTAT is 1 without a document; otherwise a
        // read-only document gives 0, and one with a path needs a file that is writable or does
        // not exist yet, since a missing file is no obstacle to the first save.
        g.kind = ZwGroup::kInt;
        if (n == L"DWGTITLED")
            g.integer = d && !d->path.empty();
        else if (n == L"DBMOD")
            g.integer = d && d->modified ? 1 : 0;
        else
            g.integer = !d || (!d->readOnly &&
                               (d->path.empty() || access(zwNarrow(d->path).c_str(), W_OK) == 0 ||
                                access(zwNarrow(d->path).c_str(), F_OK) != 0));
    } else {
        // The last branch takes every name not matched above, so a new computed variable of
        // another type needs its own branch before this one.
        g.kind = ZwGroup::kPoint;
        // The angle is in radians about the z axis. The y direction is the x direction turned a
        // quarter: angle 0 gives (1,0,0) and (0,1,0).
        double a = d ? d->ucsAngle : 0;
        if (n == L"UCSORG")
            g.point = d ? d->ucsOrigin : ZcGePoint3d();
        else if (n == L"UCSXDIR")
            g.point = ZcGePoint3d(std::cos(a), std::sin(a), 0);
        else
            g.point = ZcGePoint3d(-std::sin(a), std::cos(a), 0);
    }
    return g;
}

// Computed and session variables can be read without a drawing. A drawing variable gives false
// when there is no current database, which zwGetVar turns into RTERROR and zwVarText into an empty
// string.
bool readVar(const VarDef& v, ZwGroup& g) {
    ZwHost& h = zwHost();
    if (v.scope == kComputed) {
        g = computed(v);
        return true;
    }
    if (v.scope == kSession) {
        // Looked up with find, not with brackets, so that reading an unset variable does not
        // insert an empty group that would hide its default.
        auto it = h.sessionVars.find(v.name);
        if (it != h.sessionVars.end()) {
            g = it->second;
            return true;
        }
        return parseValue(v, v.def, g);
    }
    ZcDbDatabase* db = zwCurDb();
    if (!db) return false;
    auto& header = db->zwImpl()->header;
    auto it = header.find(v.name);
    // A header without this entry still answers, with the table's default; the entry is not added.
    if (it == header.end()) return parseValue(v, v.def, g);
    g = it->second;
    return true;
}

// Returns a copy. The setters below change one field of it and store it back, which keeps the kind
// and DXF code. The name must be in the table, since the result of findVar is used untested on the
// fallback path.
ZwGroup headerValue(const ZcDbDatabase* db, const wchar_t* name) {
    auto& header = db->zwImpl()->header;
    auto it = header.find(name);
    if (it != header.end()) return it->second;
    ZwGroup g;
    parseValue(*findVar(name), findVar(name)->def, g);
    return g;
}

// Stores without any check and does not mark a document as modified; callers validate first, and
// storeVar sets the mark itself.
Zcad::ErrorStatus setHeader(ZcDbDatabase* db, const wchar_t* name, const ZwGroup& g) {
    db->zwImpl()->header[name] = g;
    return Zcad::eOk;
}

// A table that cannot be opened counts as not having the name, so storeVar then refuses the value.
// The table is closed before returning, to leave it free for the next open.
bool symbolExists(ZcDbObjectId table, const std::wstring& name) {
    ZcDbSymbolTable* t = nullptr;
    if (zcdbOpenObject(t, table, ZcDb::kForRead) != Zcad::eOk) return false;
    bool has = t->has(name.c_str());
    t->close();
    return has;
}
} // namespace

// Overwrites whatever the header holds for these names. EXTMIN starts at 1e20 and EXTMAX at -1e20,
// an inverted box that updateExt recognises as no extents.
void zwInitHeader(ZcDbDatabase* db) {
    for (const VarDef& v : kVars)
        if (inHeader(v)) {
            ZwGroup g;
            parseValue(v, v.def, g);
            db->zwImpl()->header[v.name] = g;
        }
}

// Header entries of the DXF writer and reader: every drawing variable with its group code.
void zwHeaderVariables(std::vector<std::pair<std::wstring, int>>& out) {
    // Points are marked by a negative number in place of their group code, -2 for two coordinates
    // and -3 for three, so LIMMIN gives -2 and VIEWCTR gives -3. Callers must test for these
    // before using the number as a code.
    for (const VarDef& v : kVars)
        if (inHeader(v))
            out.emplace_back(v.name, v.type == RTPOINT ? -2 : v.type == RT3DPOINT ? -3 : v.dxfCode);
}

int zwGetVar(const std::wstring& name, resbuf* out) {
    const VarDef* v = findVar(name);
    ZwGroup g;
    // The order matters: the row is dereferenced only after the null test. On RTERROR the caller's
    // resbuf is untouched.
    if (!out || !v || !readVar(*v, g)) return RTERROR;
    out->rbnext = nullptr;
    out->restype = static_cast<short>(v->type);
    switch (v->type) {
    case RTSTR:
        // Allocated with new[], with one more character for the terminator. The caller owns it and
        // must release it to match.
        out->resval.rstring = new wchar_t[g.text.size() + 1];
        wcscpy(out->resval.rstring, g.text.c_str());
        break;
    case RTSHORT:
        out->resval.rint = static_cast<short>(g.integer);
        break;
    case RTREAL:
        out->resval.rreal = g.real;
        break;
    default:
        // Both point types end here. A 2-D variable reports z as 0, so the third coordinate is set
        // in either case.
        out->resval.rpoint[0] = g.point.x;
        out->resval.rpoint[1] = g.point.y;
        out->resval.rpoint[2] = v->type == RTPOINT ? 0 : g.point.z;
        break;
    }
    return RTNORM;
}

// Converts a value given as a resbuf into the variable's type; false when it does not fit.
static bool groupFromResbuf(const VarDef& v, const resbuf* in, ZwGroup& g) {
    // A false result can leave g partly filled, so the caller must drop it, as zwSetVar does.
    g.code = v.dxfCode;
    switch (v.type) {
    case RTSTR:
        if (in->restype != RTSTR || !in->resval.rstring) return false;
        g.kind = ZwGroup::kText;
        g.text = in->resval.rstring;
        return true;
    case RTSHORT:
        if (in->restype != RTSHORT && in->restype != RTLONG) return false;
        g.kind = ZwGroup::kInt;
        g.integer = in->restype == RTSHORT ? in->resval.rint : in->resval.rlong;
        // The limit is checked on the wide integer, before anything narrows it: an RTLONG of 40000
        // is refused rather than wrapped to a negative short.
        return g.integer >= -32768 && g.integer <= 32767;
    case RTREAL:
        g.kind = ZwGroup::kReal;
        // Real variables also take an angle or a short, so 2 can be given for 2.0. An RTLONG is
        // not converted and gives false.
        if (in->restype == RTREAL || in->restype == RTANG)
            g.real = in->resval.rreal;
        else if (in->restype == RTSHORT)
            g.real = in->resval.rint;
        else
            return false;
        return true;
    default:
        if (in->restype != RTPOINT && in->restype != RT3DPOINT) return false;
        g.kind = ZwGroup::kPoint;
        // The z is used only when both the value and the variable are 3-D. A 2-D value given to a
        // 3-D variable gets z 0, and its third coordinate is not read.
        g.point =
            ZcGePoint3d(in->resval.rpoint[0], in->resval.rpoint[1],
                        in->restype == RT3DPOINT && v.type == RT3DPOINT ? in->resval.rpoint[2] : 0);
        return true;
    }
}

// Stores a value as the host does: read-only variables and values out of their range are
// refused (*why says why) and change nothing; a drawing's variable marks it modified.
static int storeVar(const VarDef& v, const ZwGroup& g, std::wstring* why = nullptr) {
    ZwHost& h = zwHost();
    // Gives every refusal the same form: the reason goes out if the caller asked for one, and the
    // return value is RTERROR.
    auto refuse = [&](const std::wstring& text) {
        if (why) *why = text;
        return RTERROR;
    };
    if (v.scope == kComputed || v.scope == kReadOnly)
        return refuse(L"Cannot set " + std::wstring(v.name) + L": it is read-only.");
    if (std::wstring m = misfit(v, g); !m.empty()) return refuse(m);
    if (v.scope == kSession) {
        // Session values need no open drawing, so they are stored before the database is looked
        // up.
        h.sessionVars[v.name] = g;
        return RTNORM;
    }
    ZcDbDatabase* db = zwCurDb();
    if (!db) return refuse(L"No drawing is open.");
    std::wstring n = v.name;
    // The header keeps a name, not an object id, so the name must exist in this drawing's table
    // now, or the header would refer to nothing.
    if (n == L"CLAYER" && !symbolExists(db->layerTableId(), g.text))
        return refuse(L"Layer \"" + g.text + L"\" not found.");
    if (n == L"TEXTSTYLE" && !symbolExists(db->textStyleTableId(), g.text))
        return refuse(L"Text style \"" + g.text + L"\" not found.");
    setHeader(db, v.name, g);
    // The mark is set only if the current document owns the database just changed; a current
    // database that belongs to no such document leaves it alone.
    if (ZcApDocument::Impl* d = zwCurDoc(); d && d->db.get() == db) d->modified = true;
    return RTNORM;
}

int zwSetVar(const std::wstring& name, const resbuf* in) {
    const VarDef* v = findVar(name);
    ZwGroup g;
    if (!in || !v || !groupFromResbuf(*v, in, g)) return RTERROR;
    return storeVar(*v, g);
}

// The null test comes before the call because building a std::wstring from a null pointer is
// undefined.
int zcedGetVar(const wchar_t* name, resbuf* result) {
    return name ? zwGetVar(name, result) : RTERROR;
}
int zcedSetVar(const wchar_t* name, const resbuf* value) {
    return name ? zwSetVar(name, value) : RTERROR;
}

bool zwVarKnown(const std::wstring& name) {
    return findVar(name) != nullptr;
}

std::wstring zwVarText(const std::wstring& name) {
    const VarDef* v = findVar(name);
    ZwGroup g;
    // The host is tested before readVar, which calls zwHost() whatever the scope. An empty result
    // can mean an unknown name, no host, no drawing, or a text variable that is empty.
    if (!v || !zwHostOrNull() || !readVar(*v, g)) return L"";
    switch (g.kind) {
    case ZwGroup::kText:
        return g.text;
    case ZwGroup::kInt:
        return std::to_wstring(g.integer);
    case ZwGroup::kReal:
        return zwNum(g.real);
    default:
        if (v->type == RTPOINT) return zwNum(g.point.x) + L"," + zwNum(g.point.y);
        return zwNum(g.point.x) + L"," + zwNum(g.point.y) + L"," + zwNum(g.point.z);
    }
}

bool zwSetVarText(const std::wstring& name, const std::wstring& text, std::wstring* why) {
    const VarDef* v = findVar(name);
    ZwGroup g;
    if (!v) {
        if (why) *why = L"Unknown variable name.";
        return false;
    }
    // Failures of form are explained here, by type; a value of the right form but out of range,
    // such as 7 for EXPERT, gets its message from storeVar.
    if (!parseValue(*v, text, g)) {
        if (why)
            *why = v->type == RTSTR     ? L"Invalid value."
                   : v->type == RTSHORT ? L"Requires an integer value."
                   : v->type == RTREAL  ? L"Requires numeric value."
                                        : L"Requires a point (x,y or x,y,z).";
        return false;
    }
    return storeVar(*v, g, why) == RTNORM;
}

// ---- Header values of the database ------------------------------------------------------------

ZcGeVector3d ZcDbDatabase::ucsxdir() const {
    // The UCS is kept in the document, not in the header, so the open documents are searched for
    // the one that owns this database. A database without a document, or a missing host, gets the
    // world X axis.
    ZwHost* h = zwHostOrNull();
    for (size_t i = 0; h && i < h->docs.size(); i++)
        if (h->docs[i]->db.get() == this)
            return {std::cos(h->docs[i]->ucsAngle), std::sin(h->docs[i]->ucsAngle), 0};
    return ZcGeVector3d::kXAxis;
}
ZcGeVector3d ZcDbDatabase::ucsydir() const {
    ZcGeVector3d x = ucsxdir();
    // A quarter turn in the plane, (x, y) to (-y, x), which keeps the two axes perpendicular
    // whatever ucsxdir answered.
    return {-x.y, x.x, 0};
}
ZcGePoint3d ZcDbDatabase::ucsorg() const {
    ZwHost* h = zwHostOrNull();
    for (size_t i = 0; h && i < h->docs.size(); i++)
        if (h->docs[i]->db.get() == this) return h->docs[i]->ucsOrigin;
    return ZcGePoint3d::kOrigin;
}
double ZcDbDatabase::celtscale() const {
    return headerValue(this, L"CELTSCALE").real;
}
Zcad::ErrorStatus ZcDbDatabase::setCeltscale(double s) {
    // Written as a negated test so that NaN, for which s > 0 is false, is refused too; isfinite
    // then excludes infinity.
    if (!(s > 0) || !std::isfinite(s)) return Zcad::eInvalidInput;
    ZwGroup g = headerValue(this, L"CELTSCALE");
    g.real = s;
    return setHeader(this, L"CELTSCALE", g);
}
int16_t ZcDbDatabase::insunits() const {
    return static_cast<int16_t>(headerValue(this, L"INSUNITS").integer);
}
Zcad::ErrorStatus ZcDbDatabase::setInsunits(int16_t u) {
    // These limits repeat those of the INSUNITS row, because setHeader checks nothing; change both
    // together.
    if (u < 0 || u > 20) return Zcad::eOutOfRange;
    ZwGroup g = headerValue(this, L"INSUNITS");
    g.integer = u;
    return setHeader(this, L"INSUNITS", g);
}
ZcGePoint2d ZcDbDatabase::limmin() const {
    // The header holds limits as 3-D points with z 0, so dropping z loses nothing.
    return headerValue(this, L"LIMMIN").point.convert2d();
}
ZcGePoint2d ZcDbDatabase::limmax() const {
    return headerValue(this, L"LIMMAX").point.convert2d();
}
Zcad::ErrorStatus ZcDbDatabase::setLimmin(const ZcGePoint2d& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Zcad::eInvalidInput;
    ZwGroup g = headerValue(this, L"LIMMIN");
    g.point = ZcGePoint3d(p.x, p.y, 0);
    return setHeader(this, L"LIMMIN", g);
}
Zcad::ErrorStatus ZcDbDatabase::setLimmax(const ZcGePoint2d& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Zcad::eInvalidInput;
    ZwGroup g = headerValue(this, L"LIMMAX");
    g.point = ZcGePoint3d(p.x, p.y, 0);
    return setHeader(this, L"LIMMAX", g);
}
ZcGePoint3d ZcDbDatabase::extmin() const {
    // Comes back as stored, so a drawing without known extents gives a minimum greater than its
    // maximum. Callers should compare the two before using them.
    return headerValue(this, L"EXTMIN").point;
}
ZcGePoint3d ZcDbDatabase::extmax() const {
    return headerValue(this, L"EXTMAX").point;
}
double ZcDbDatabase::textsize() const {
    return headerValue(this, L"TEXTSIZE").real;
}
Zcad::ErrorStatus ZcDbDatabase::setTextsize(double s) {
    if (!(s > 0) || !std::isfinite(s)) return Zcad::eInvalidInput;
    ZwGroup g = headerValue(this, L"TEXTSIZE");
    g.real = s;
    return setHeader(this, L"TEXTSIZE", g);
}
bool ZcDbDatabase::tilemode() const {
    return headerValue(this, L"TILEMODE").integer != 0;
}
int16_t ZcDbDatabase::pdmode() const {
    return static_cast<int16_t>(headerValue(this, L"PDMODE").integer);
}
Zcad::ErrorStatus ZcDbDatabase::setPdmode(int16_t mode) {
    ZwGroup g = headerValue(this, L"PDMODE");
    g.integer = mode;
    // Uses the table's own rule, so this setter and storeVar accept the same modes. g is a copy,
    // and a refusal leaves the header as it was.
    if (!misfit(*findVar(L"PDMODE"), g).empty()) return Zcad::eInvalidInput;
    return setHeader(this, L"PDMODE", g);
}
double ZcDbDatabase::pdsize() const {
    return headerValue(this, L"PDSIZE").real;
}
Zcad::ErrorStatus ZcDbDatabase::setPdsize(double size) {
    // Zero and negative sizes are accepted, since a negative one has a meaning of its own; only
    // NaN and infinity are refused.
    if (!std::isfinite(size)) return Zcad::eInvalidInput;
    ZwGroup g = headerValue(this, L"PDSIZE");
    g.real = size;
    return setHeader(this, L"PDSIZE", g);
}

ZcDbObjectId ZcDbDatabase::clayer() const {
    ZcDbObjectId id;
    ZcDbLayerTable* t = nullptr;
    if (zcdbOpenObject(t, layerTableId(), ZcDb::kForRead) == Zcad::eOk) {
        // The stored name may no longer be in the table, for example after a layer was removed, so
        // layer "0" is taken instead.
        if (t->getAt(headerValue(this, L"CLAYER").text.c_str(), id) != Zcad::eOk)
            t->getAt(L"0", id);
        t->close();
    }
    return id;
}
Zcad::ErrorStatus ZcDbDatabase::setClayer(ZcDbObjectId layer) {
    ZcDbLayerTableRecord* r = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(r, layer, ZcDb::kForRead);
    if (es != Zcad::eOk) return es;
    ZwGroup g = headerValue(this, L"CLAYER");
    // The name is copied out before the record is closed, after which r must not be used.
    g.text = r->zwName();
    r->close();
    return setHeader(this, L"CLAYER", g);
}
ZcDbObjectId ZcDbDatabase::textstyle() const {
    ZcDbObjectId id;
    ZcDbTextStyleTable* t = nullptr;
    if (zcdbOpenObject(t, textStyleTableId(), ZcDb::kForRead) == Zcad::eOk) {
        // Unlike clayer(), there is no second name to try when the lookup fails.
        t->getAt(headerValue(this, L"TEXTSTYLE").text.c_str(), id);
        t->close();
    }
    return id;
}

// Entities whose extents the host does not know (those it does not model) keep the extents
// the drawing had, which can then only grow.
void ZcDbDatabase::updateExt(bool) {
    ZcDbExtents ext;
    bool unknown = false;
    ZcDbSlot* ms = m_impl->modelSpace.slot();
    // Without a model space the loop below does not run, and the extents end up as the empty,
    // inverted box.
    auto* btr = ms ? ZcDbBlockTableRecord::cast(ms->obj) : nullptr;
    for (int i = 0; btr && i < btr->zwEntities().length(); i++) {
        ZcDbSlot* s = btr->zwEntities()[i].slot();
        ZcDbExtents e;
        // Erased objects keep their place in the list but must not widen the extents.
        if (!s || !s->obj || s->erased) continue;
        if (static_cast<ZcDbEntity*>(s->obj)->getGeomExtents(e) == Zcad::eOk)
            ext.addExt(e);
        else
            unknown |= ZwRawEntity::cast(s->obj) != nullptr;
    }
    ZwGroup lo = headerValue(this, L"EXTMIN"), hi = headerValue(this, L"EXTMAX");
    if (unknown) {
        // The inverted box fails this test, 1e20 <= -1e20 being false. With an unknown entity and
        // no earlier extents there is nothing to vouch for its size, so the header stays
        // unchanged.
        if (!(lo.point.x <= hi.point.x && lo.point.y <= hi.point.y)) return; // none known
        // Adding both old corners makes the result the union of the old box and the measured one,
        // so the unknown entities stay covered.
        ext.addPoint(lo.point);
        ext.addPoint(hi.point);
    }
    if (ext.isValid()) {
        lo.point = ext.minPoint();
        hi.point = ext.maxPoint();
    } else {
        // The same inverted values as the table's defaults, so the next call again reads them as
        // no extents.
        lo.point = ZcGePoint3d(1e20, 1e20, 1e20);
        hi.point = ZcGePoint3d(-1e20, -1e20, -1e20);
    }
    setHeader(this, L"EXTMIN", lo);
    setHeader(this, L"EXTMAX", hi);
}
