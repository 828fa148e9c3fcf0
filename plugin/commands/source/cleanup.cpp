/*
 * cleanup.cpp - the vector clean-up commands GCALIKE, GCELEV, GCONCEN, GJOIN, GRAHEAD,
 * GRELIMIT and GVSKEW.
 *
 * They pick and select through the host, edit entity lists (zcdbEntMod) or drive the host's
 * own commands.  Every point and entity list is taken as the host gives it (the world
 * coordinate system is the UCS the conversions draw in).
 */
#include "commands/cleanup.h"

#include "frame/config.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "geom.h"
#include "interact/cinfodialog.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "zcdb.h"
#include "zced.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

namespace {

// Names the host defines: its variables, its commands (with the leading underscore, and dot
// where the command must not be redefined), their options, the entity types and the filter
// operators of entity lists.
const wchar_t* const kVarOsmode = L"OSMODE";
const wchar_t* const kVarFilletRadius = L"FILLETRAD";
const wchar_t* const kCmdErase = L"_erase";
const wchar_t* const kCmdEraseJoined = L"_ERASE";
const wchar_t* const kCmdEraseSolids = L"_.erase";
const wchar_t* const kCmdCircle = L"_circle";
const wchar_t* const kCmdChange = L"_.change";
const wchar_t* const kCmdLine = L"_LINE";
const wchar_t* const kCmdTrim = L"_trim";
const wchar_t* const kCmdExtend = L"_extend";
const wchar_t* const kCmdFillet = L"_fillet";
const wchar_t* const kCmdRotate = L"_rotate";
const wchar_t* const kOptProperties = L"_P";
const wchar_t* const kOptElevation = L"_E";
const wchar_t* const kOptReference = L"_R";
const wchar_t* const kTypeArc = L"ARC";
const wchar_t* const kTypeCircle = L"CIRCLE";
const wchar_t* const kTypeLine = L"LINE";
const wchar_t* const kTypeSolid = L"SOLID";
const wchar_t* const kTypeLwPolyline = L"LWPOLYLINE";
const wchar_t* const kTypePolyline = L"POLYLINE";
const wchar_t* const kTypeVertex = L"VERTEX";
const wchar_t* const kFilterOrOpen = L"<or";
const wchar_t* const kFilterOrClose = L"or>";
const wchar_t* const kSelectAll = L"X";

const int kOsmodeEnd = 1;          // end point
const int kOsmodeEndNearest = 513; // end point and nearest
const double kDegreesPerRadian = 57.29577951308232;

// An entity list, released with the object.
struct EntityList {
    explicit EntityList(const zds_name ent) : head(zcdbEntGet(ent)) {}
    explicit EntityList(resbuf* list) : head(list) {}
    ~EntityList() { zcutRelRb(head); }
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;
    resbuf* find(int code) const {
        for (resbuf* rb = head; rb; rb = rb->rbnext)
            if (rb->restype == code || (code == 0 && rb->restype == RTDXF0)) return rb;
        return nullptr;
    }
    bool isType(const wchar_t* type) const {
        resbuf* rb = find(0);
        return rb && rb->resval.rstring && wcscmp(rb->resval.rstring, type) == 0;
    }
    bool point(int code, double out[3]) const {
        resbuf* rb = find(code);
        if (!rb) return false;
        for (int i = 0; i < 3; i++)
            out[i] = rb->resval.rpoint[i];
        return true;
    }
    resbuf* head;
};

// A selection set of the host, freed with the object.
struct SelectionSet {
    SelectionSet() = default;
    ~SelectionSet() { release(); }
    SelectionSet(const SelectionSet&) = delete;
    SelectionSet& operator=(const SelectionSet&) = delete;
    void release() {
        if (held) zcedSSFree(name);
        held = false;
    }
    int32_t length() const {
        int32_t n = 0;
        if (held) zcedSSLength(name, &n);
        return n;
    }
    zds_name name = {0, 0};
    bool held = false;
};

// Command echo goes back on however a command ends.
struct EchoOnAtEnd {
    ~EchoOnAtEnd() { SetCommandEcho(1); }
};

// A host variable as it was found, put back however a command ends.
struct RestoreHostVar {
    explicit RestoreHostVar(const wchar_t* var) : name(var) {
        saved = zcedGetVar(name, &value) == RTNORM;
    }
    ~RestoreHostVar() {
        if (saved) zcedSetVar(name, &value);
    }
    RestoreHostVar(const RestoreHostVar&) = delete;
    RestoreHostVar& operator=(const RestoreHostVar&) = delete;
    const wchar_t* name;
    resbuf value = {};
    bool saved = false;
};

void SetShortVar(const wchar_t* name, int value) {
    resbuf rb = {};
    rb.restype = RTSHORT;
    rb.resval.rint = static_cast<short>(value);
    zcedSetVar(name, &rb);
}

void SetRealVar(const wchar_t* name, double value) {
    resbuf rb = {};
    rb.restype = RTREAL;
    rb.resval.rreal = value;
    zcedSetVar(name, &rb);
}

// A main prompt that is a format taking one real.
std::wstring FormatPrompt(int prompt, double value) {
    wchar_t text[512];
    if (swprintf(text, sizeof text / sizeof text[0], GetPrompt(prompt), value) < 0) text[0] = 0;
    return text;
}

bool SameName(const zds_name a, const zds_name b) {
    return a[0] == b[0] && a[1] == b[1];
}

// How far a line may lie off the joined line and still be joined: 0.2 mm on the paper (about a
// pixel of a coarse scan), in the drawing's units.
double JoinTolerance() {
    constexpr double kJoinToleranceMm = 0.2;
    return DrawingUnitSystem() == 1 ? kJoinToleranceMm / 25.4 : kJoinToleranceMm;
}

// The line GJOIN is building: its two outermost end points along the first line's direction.
// A line joins only when both its ends lie within the tolerance of the line through them, so
// the joined line covers every piece it replaces and a corner is never cut across.
struct JoinedLine {
    JoinedLine(const double s[3], const double e[3], double tol) : tolerance(tol) {
        for (int i = 0; i < 3; i++) {
            firstStart[i] = low[i] = s[i];
            firstEnd[i] = high[i] = e[i];
        }
    }
    // 1 when the line s-e lies on the joined line; *turn (degrees, 0 to 90) and *offset (the
    // farther end's distance from it) say how far it is off either way.
    bool accepts(const double s[3], const double e[3], double* turn, double* offset) const {
        double dx = high[0] - low[0], dy = high[1] - low[1], length = std::hypot(dx, dy);
        double lx = e[0] - s[0], ly = e[1] - s[1];
        double angle = std::atan2(std::fabs(dx * ly - dy * lx), dx * lx + dy * ly);
        *turn = std::min(angle, M_PI - angle) * kDegreesPerRadian;
        if (length <= tolerance) {
            // The joined line is no longer than the tolerance: a line through it joins.
            *turn = 0;
            *offset = PointToLine(low, s, e);
            return *offset <= tolerance;
        }
        auto off = [&](const double p[3]) {
            return std::fabs((p[0] - low[0]) * dy - (p[1] - low[1]) * dx) / length;
        };
        *offset = std::max(off(s), off(e));
        return *offset <= tolerance;
    }
    // Widens the joined line to the outermost of its ends and the line's.
    void add(const double s[3], const double e[3]) {
        const double* points[4] = {low, high, s, e};
        double dx = high[0] - low[0], dy = high[1] - low[1];
        if (std::hypot(dx, dy) <= tolerance) dx = e[0] - s[0], dy = e[1] - s[1];
        int lo = 0, hi = 1;
        double tLo = 0, tHi = 0;
        for (int k = 0; k < 4; k++) {
            double t = (points[k][0] - low[0]) * dx + (points[k][1] - low[1]) * dy;
            if (k == 0 || t < tLo) lo = k, tLo = t;
            if (k == 0 || t > tHi) hi = k, tHi = t;
        }
        double newLow[3], newHigh[3];
        for (int i = 0; i < 3; i++) {
            newLow[i] = points[lo][i];
            newHigh[i] = points[hi][i];
        }
        for (int i = 0; i < 3; i++) {
            low[i] = newLow[i];
            high[i] = newHigh[i];
        }
    }
    // The joined line's ends: it starts at whichever end of the first line is still outermost.
    void ends(double from[3], double to[3]) const {
        bool reversed = !Same(low, firstStart) && Same(high, firstEnd);
        for (int i = 0; i < 3; i++) {
            from[i] = reversed ? high[i] : low[i];
            to[i] = reversed ? low[i] : high[i];
        }
    }
    static bool Same(const double a[3], const double b[3]) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    // Distance of p from the line through a and b (from a when they coincide).
    static double PointToLine(const double p[3], const double a[3], const double b[3]) {
        double dx = b[0] - a[0], dy = b[1] - a[1], length = std::hypot(dx, dy);
        if (length == 0) return std::hypot(p[0] - a[0], p[1] - a[1]);
        return std::fabs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / length;
    }
    double tolerance;
    double firstStart[3], firstEnd[3], low[3], high[3];
};

// The arcs and circles of an interactive selection; false when nothing was selected.
bool SelectArcsAndCircles(SelectionSet& set) {
    resbuf* filter = zcutBuildList(-4, kFilterOrOpen, RTDXF0, kTypeArc, RTDXF0, kTypeCircle, -4,
                                   kFilterOrClose, RTNONE);
    set.held = zcedSSGet(nullptr, nullptr, nullptr, filter, set.name) == RTNORM;
    zcutRelRb(filter);
    return set.held;
}

bool SelectOfType(const wchar_t* mode, const wchar_t* type, SelectionSet& set) {
    resbuf* filter = zcutBuildList(RTDXF0, type, RTNONE);
    set.held = zcedSSGet(mode, nullptr, nullptr, filter, set.name) == RTNORM;
    zcutRelRb(filter);
    return set.held;
}

// Replaces a real or a point group of an entity's list and writes the list back.
void ModifyGroup(const zds_name ent, int code, const double* value) {
    EntityList list(ent);
    resbuf* rb = list.find(code);
    if (!rb) return;
    if (code >= 10 && code < 20)
        for (int i = 0; i < 3; i++)
            rb->resval.rpoint[i] = value[i];
    else
        rb->resval.rreal = *value;
    if (zcdbEntMod(list.head) == RTNORM) zcdbEntUpd(ent);
}

void ModifyEverySetMember(const SelectionSet& set, int code, const double* value) {
    zds_name ent;
    for (int32_t i = 0; zcedSSName(set.name, i, ent) == RTNORM; i++)
        ModifyGroup(ent, code, value);
}

// GRELIMIT: the entity under a point that was asked for.
int EntityAtPoint(double point[3], zds_name ent) {
    zds_matrix xform;
    resbuf* refstk = nullptr;
    int rc = zcedNEntSelP(nullptr, ent, point, 1, xform, &refstk);
    zcutRelRb(refstk);
    return rc;
}

// GRELIMIT: "_trim" or "_extend" of the line picked at `pick` up to the boundary.
void LimitLine(const wchar_t* command, const zds_name boundary, const zds_name line,
               const double pick[3]) {
    zcedCommand(RTSTR, command, RTENAME, boundary, RTSTR, L"", RTLB, RTENAME, line, RTPOINT, pick,
                RTLE, RTSTR, L"", RTNONE);
}

// GVSKEW: the angle a line at `a` degrees is squared to; `a` itself when no axis is near.
double SquaredAngle(double a, double t) {
    if (a > 0 && a <= t) return 0;
    if (a >= 180 - t && a <= 180 + t) return 180;
    if (a >= 360 - t && a <= 360) return 360;
    if (a > 90 - t && a <= 90 + t) return 90;
    if (a >= 270 - t && a <= 270 + t) return 270;
    return a;
}

} // namespace

int SelectTriangleSolids(const zds_name set, zds_name result) {
    if (zcedSSAdd(nullptr, nullptr, result) != RTNORM) return RTERROR;
    zds_name ent;
    for (int32_t i = 0; zcedSSName(set, i, ent) == RTNORM; i++) {
        EntityList list(ent);
        double third[3], fourth[3];
        if (list.point(12, third) && list.point(13, fourth) && third[0] == fourth[0] &&
            third[1] == fourth[1])
            zcedSSAdd(ent, result, result);
    }
    return RTNORM;
}

int Cmd_GCALIKE(int32_t) {
    EchoOnAtEnd echo;
    CleanupSettings& settings = interact().cleanup;
    SetCommandEcho(0);
    SelectionSet set;
    if (!SelectArcsAndCircles(set)) return 1;

    // Only an arc or a circle gives a radius; any other pick asks again.
    zds_name reference;
    double pick[3], centre[3] = {0, 0, 0}, radius = 0;
    bool circle = false;
    for (;;) {
        int rc = zcedEntSel(GetPrompt(kPromptPickReference), reference, pick);
        if (rc == RTCAN) return 0;
        if (rc != RTNORM) continue;
        EntityList list(reference);
        resbuf* r = list.find(40);
        circle = list.isType(kTypeCircle);
        if ((circle || list.isType(kTypeArc)) && r && list.point(10, centre)) {
            radius = r->resval.rreal;
            break;
        }
    }

    double diameter = 2 * radius;
    const wchar_t* keywords = GetPrompt(kPromptRadiusKeywords);
    wchar_t word[kInputBufferChars];
    int rc = RTERROR;
    while (rc == RTERROR || rc == RTKWORD) {
        if (!settings.diameterMode) {
            zcedInitGet(RSG_NOZERO | RSG_NONEG, keywords);
            rc = zcedGetDist(centre, FormatPrompt(kPromptRadius, radius).c_str(), &radius);
            if (rc == RTCAN) return 0;
            if (rc == RTKWORD) {
                word[0] = 0;
                zcedGetInput(word, kInputBufferChars);
                settings.diameterMode = wcscasecmp(word, GetPrompt(kPromptWordDiameter)) == 0;
            }
        }
        if (settings.diameterMode) {
            zcedInitGet(RSG_NOZERO | RSG_NONEG, keywords);
            rc = zcedGetDist(centre, FormatPrompt(kPromptDiameter, diameter).c_str(), &diameter);
            if (rc == RTCAN) return 0;
            if (rc == RTKWORD) {
                word[0] = 0;
                zcedGetInput(word, kInputBufferChars);
                settings.diameterMode = wcscasecmp(word, GetPrompt(kPromptWordDiameter)) == 0;
            }
        }
    }
    if (settings.diameterMode) radius = diameter / 2;

    if (circle) {
        zcedCommand(RTSTR, kCmdErase, RTENAME, reference, RTSTR, L"", RTNONE);
        zcedCommand(RTSTR, kCmdCircle, RT3DPOINT, centre, RTREAL, radius, RTNONE);
    } else {
        ModifyGroup(reference, 40, &radius);
    }
    if (zcedSSMemb(reference, set.name) == RTNORM) zcedSSDel(reference, set.name);
    ModifyEverySetMember(set, 40, &radius);
    return 1;
}

int Cmd_GCELEV(int32_t) {
    EchoOnAtEnd echo;
    CleanupSettings& settings = interact().cleanup;
    if (settings.contourInterval == 0) settings.contourInterval = 5;
    if (!RunCinfoDialog()) return 0;
    if (settings.contourInterval == 0) settings.contourInterval = 5;
    SetCommandEcho(0);
    double elevation = settings.baseElevation;
    for (;;) {
        zds_name ent;
        double pick[3];
        zcedInitGet(0, GetPrompt(kPromptContourKeywords));
        int rc = zcedEntSel(GetPrompt(kPromptPickContour), ent, pick);
        if (rc == RTCAN) return 0;
        if (rc == RTKWORD) return 1;
        if (rc != RTNORM) continue;
        EntityList list(ent);
        if (list.isType(kTypeLwPolyline)) {
            zcedCommand(RTSTR, kCmdChange, RTENAME, ent, RTSTR, L"", RTSTR, kOptProperties, RTSTR,
                        kOptElevation, RTREAL, elevation, RTSTR, L"", RTNONE);
        } else if (list.isType(kTypePolyline)) {
            double at[3];
            if (!list.point(10, at)) continue;
            at[2] = elevation;
            ModifyGroup(ent, 10, at);
        } else {
            continue;
        }
        zcutPrintf(L"%ls", FormatPrompt(kPromptElevationSet, elevation).c_str());
        elevation += settings.contourInterval;
    }
}

int Cmd_GCONCEN(int32_t) {
    EchoOnAtEnd echo;
    SetCommandEcho(0);
    SelectionSet set;
    if (!SelectArcsAndCircles(set)) return 1;
    double centre[3] = {0, 0, 0};
    for (bool found = false; !found;) {
        zds_name ent;
        double pick[3];
        zcedInitGet(0, GetPrompt(kPromptCentreKeywords));
        int rc = zcedEntSel(GetPrompt(kPromptPickCentre), ent, pick);
        if (rc == RTCAN) return 0;
        if (rc == RTKWORD) {
            // Enter here asks again: no centre is made up.
            for (;;) {
                rc = zcedGetPoint(nullptr, GetPrompt(kPromptCentrePoint), centre);
                if (rc == RTCAN) return 0;
                if (rc == RTNORM) break;
            }
            found = true;
        } else if (rc == RTNORM) {
            found = EntityList(ent).point(10, centre);
        }
    }
    ModifyEverySetMember(set, 10, centre);
    return 1;
}

int Cmd_GJOIN(int32_t) {
    EchoOnAtEnd echo;
    RestoreHostVar osmode(kVarOsmode);
    SetShortVar(kVarOsmode, kOsmodeEnd);
    SetCommandEcho(0);

    zds_name first;
    double s[3], e[3];
    for (;;) {
        double at[3];
        int rc = zcedGetPoint(nullptr, GetPrompt(kPromptPickFirstLine), at);
        if (rc == RTCAN) return 0;
        if (rc != RTNORM) continue;
        rc = EntityAtPoint(at, first);
        if (rc == RTCAN) return 0;
        if (rc != RTNORM) continue;
        EntityList list(first);
        if (list.isType(kTypeLine) && list.point(10, s) && list.point(11, e)) break;
    }
    JoinedLine join(s, e, JoinTolerance());
    SelectionSet set;
    set.held = zcedSSAdd(first, nullptr, set.name) == RTNORM;
    if (!set.held) return 0;

    for (;;) {
        zds_name ent;
        double pick[3];
        int rc = zcedEntSel(GetPrompt(kPromptPickNextObject), ent, pick);
        if (rc == RTCAN) return 0;
        bool picked = rc == RTNORM;
        if ((!picked && set.length() == 1) || (picked && SameName(ent, first))) {
            zcutPrintf(L"%ls", GetPrompt(kPromptPickAnotherLine));
            continue;
        }
        if (!picked) break;
        EntityList list(ent);
        if (!list.isType(kTypeLine) || !list.point(10, s) || !list.point(11, e)) {
            zcutPrintf(L"%ls", GetPrompt(kPromptNotALine));
            continue;
        }
        if (zcedSSMemb(ent, set.name) == RTNORM) continue;
        double turn = 0, offset = 0;
        if (!join.accepts(s, e, &turn, &offset)) {
            zcutPrintf(GetPrompt(kPromptJoinRefused), turn, offset, join.tolerance);
            continue;
        }
        join.add(s, e);
        zcedSSAdd(ent, set.name, set.name);
    }
    double from[3], to[3];
    join.ends(from, to);
    int joined = static_cast<int>(set.length());
    zcedCommand(RTSTR, kCmdLine, RT3DPOINT, from, RT3DPOINT, to, RTSTR, L"", RTNONE);
    zcedCommand(RTSTR, kCmdEraseJoined, RTPICKS, set.name, RTSTR, L"", RTNONE);
    zcutPrintf(GetPrompt(kPromptJoined), joined, from[0], from[1], to[0], to[1]);
    return 1;
}

int Cmd_GRAHEAD(int32_t) {
    EchoOnAtEnd echo;
    wchar_t word[kInputBufferChars] = {};
    zcedInitGet(0, GetPrompt(kPromptArrowKeywords));
    int rc = zcedGetKword(GetPrompt(kPromptArrowQuestion), word, kInputBufferChars);
    if (rc == RTCAN) return 0;
    SetCommandEcho(0);
    SelectionSet solids;
    if (rc == RTNONE || (rc == RTNORM && wcscasecmp(word, GetPrompt(kPromptWordInteractive)) == 0))
        SelectOfType(nullptr, kTypeSolid, solids);
    else if (rc == RTNORM && wcscasecmp(word, GetPrompt(kPromptWordAll)) == 0)
        SelectOfType(kSelectAll, kTypeSolid, solids);
    else
        return 1;
    if (!solids.held) {
        zcutPrintf(L"%ls", GetPrompt(kPromptNoSolids));
        return 1;
    }
    SelectionSet triangles;
    triangles.held = SelectTriangleSolids(solids.name, triangles.name) == RTNORM;
    // ERASE with an empty set would stop at its own selection prompt.
    if (triangles.length() > 0)
        zcedCommand(RTSTR, kCmdEraseSolids, RTPICKS, triangles.name, RTSTR, L"", RTNONE);
    return 1;
}

int Cmd_GRELIMIT(int32_t) {
    EchoOnAtEnd echo;
    RestoreHostVar osmode(kVarOsmode);
    SetShortVar(kVarOsmode, kOsmodeEnd);
    SetCommandEcho(0);
    for (;;) {
        zds_name line, boundary;
        double linePick[3], start[3], end[3];
        for (;;) {
            zcedInitGet(0, nullptr);
            // A point not given (Enter, cancel) ends the command; no line there asks again.
            if (zcedGetPoint(nullptr, GetPrompt(kPromptPickLineToLimit), linePick) != RTNORM)
                return 0;
            if (EntityAtPoint(linePick, line) != RTNORM) continue;
            EntityList list(line);
            if (list.isType(kTypeLine) && list.point(10, start) && list.point(11, end)) break;
        }
        SetShortVar(kVarOsmode, kOsmodeEndNearest);
        double boundaryPick[3];
        for (;;) {
            zcedInitGet(RSG_NONULL | RSG_NOZERO, nullptr);
            int rc = zcedGetPoint(nullptr, GetPrompt(kPromptPickNextObject), boundaryPick);
            if (rc == RTCAN) return 0;
            if (rc == RTNORM && EntityAtPoint(boundaryPick, boundary) == RTNORM) break;
        }
        // The nested pick answers an old-style polyline's vertex: the boundary is its owner.
        if (EntityList vertex(boundary); vertex.isType(kTypeVertex))
            if (resbuf* owner = vertex.find(330)) {
                boundary[0] = owner->resval.rlname[0];
                boundary[1] = owner->resval.rlname[1];
            }
        EntityList edge(boundary);
        double b0[3], b1[3];
        if (edge.isType(kTypeLine) && edge.point(10, b0) && edge.point(11, b1)) {
            bool atEnd = (boundaryPick[0] == b0[0] && boundaryPick[1] == b0[1]) ||
                         (boundaryPick[0] == b1[0] && boundaryPick[1] == b1[1]);
            if (!atEnd) {
                double crossing[3];
                bool crosses = zcdbInters(start, end, b0, b1, 1, crossing) == RTNORM;
                LimitLine(crosses ? kCmdTrim : kCmdExtend, boundary, line, linePick);
            } else {
                RestoreHostVar radius(kVarFilletRadius);
                SetRealVar(kVarFilletRadius, 0.0);
                zcedCommand(RTSTR, kCmdFillet, RTENAME, line, RTENAME, boundary, RTNONE);
            }
        } else if (edge.isType(kTypeArc) || edge.isType(kTypeCircle) ||
                   edge.isType(kTypeLwPolyline) || edge.isType(kTypePolyline)) {
            LimitLine(kCmdTrim, boundary, line, linePick);
            EntityList after(line);
            double s[3], e[3];
            if (after.point(10, s) && after.point(11, e) && s[0] == start[0] && s[1] == start[1] &&
                s[2] == start[2] && e[0] == end[0] && e[1] == end[1] && e[2] == end[2])
                LimitLine(kCmdExtend, boundary, line, linePick);
        }
        zcutPrintf(L"\n%ls\n", GetPrompt(kPromptNextLimitLine));
    }
}

int Cmd_GVSKEW(int32_t) {
    EchoOnAtEnd echo;
    CleanupSettings& settings = interact().cleanup;
    SetCommandEcho(0);
    SelectionSet lines;
    if (!SelectOfType(nullptr, kTypeLine, lines)) return 0;
    for (;;) {
        double t = settings.skewTolerance;
        zcedInitGet(RSG_NOZERO | RSG_NONEG, nullptr);
        int rc = zcedGetReal(FormatPrompt(kPromptSkewTolerance, t).c_str(), &t);
        if (rc == RTCAN || rc == RTERROR) return 0;
        if (t >= 1 && t <= 10) {
            settings.skewTolerance = t;
            break;
        }
    }
    const double t = settings.skewTolerance;
    zds_name ent;
    for (int32_t i = 0; zcedSSName(lines.name, i, ent) == RTNORM; i++) {
        EntityList list(ent);
        double s[3], e[3];
        if (!list.point(10, s) || !list.point(11, e)) continue;
        double a = zcutAngle(s, e) * kDegreesPerRadian;
        if (a == 0 || a == 90 || a == 180 || a == 270 || a == 360) continue;
        GeoPoint from = {s[0], s[1]}, to = {e[0], e[1]}, mid;
        geoMidpoint(&from, &to, &mid);
        double middle[3] = {mid.x, mid.y, 0};
        zcedCommand(RTSTR, kCmdRotate, RTENAME, ent, RTSTR, L"", RT3DPOINT, middle, RTSTR,
                    kOptReference, RT3DPOINT, s, RT3DPOINT, e, RTREAL, SquaredAngle(a, t), RTNONE);
    }
    return 1;
}
