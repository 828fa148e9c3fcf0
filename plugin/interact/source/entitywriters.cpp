/*
 * entitywriters.cpp - one CAD entity at a time into the current drawing.
 *
 *   EntMakeLine, EntMakeArc, EntMakeCircle, EntMakeSolid3, EntMakePolyline, AddSplineEntity,
 *   EntMakeText
 *
 * Each list writer builds the entity's list in pieces with zcutBuildList (the colour group is
 * a piece of its own, present only with a pen), joins them, hands the list to zcdbEntMake and
 * redraws the new entity.  Type names are prompts; the polyline's end record is the fixed
 * "SEQEND".  The spline is built as a database object from its fit points and appended to
 * model space.
 */
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "interact/vectoroutput.h"
#include "zced.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr int kPenCount = 16;
constexpr double kMillimetresPerInch = 25.4;
constexpr int kUnitsMillimetre = 2;
constexpr double kTextPi = 3.141592654; // the rotation's own constant, before single precision

// Strings the entity-list format demands.
constexpr const wchar_t* kSequenceEnd = L"SEQEND";
constexpr const wchar_t* kFallbackLayer = L"0"; // the layer every drawing has

// The layer to write on: the caller's, or the current layer read from the host at this call.
class LayerName {
  public:
    explicit LayerName(const wchar_t* layer)
        : owned_(layer ? nullptr
                       : GetStringVariable(GetPrompt(kPromptCurrentLayerVar), nullptr, 0)),
          name_(layer    ? layer
                : owned_ ? owned_
                         : kFallbackLayer) {}
    ~LayerName() { delete[] owned_; }
    LayerName(const LayerName&) = delete;
    LayerName& operator=(const LayerName&) = delete;
    const wchar_t* get() const { return name_; }

  private:
    wchar_t* owned_;
    const wchar_t* name_;
};

// One piece of an entity list; an unwanted piece (the colour without a pen) is left out.
struct ListPiece {
    resbuf* list;
    bool wanted;
};

// The pieces joined in order; null, with every piece released, when a wanted piece could not
// be built.
resbuf* joinPieces(std::initializer_list<ListPiece> pieces) {
    bool complete = true;
    for (const ListPiece& p : pieces)
        if (p.wanted && !p.list) complete = false;
    resbuf *head = nullptr, *tail = nullptr;
    for (const ListPiece& p : pieces) {
        if (!p.list) continue;
        if (!complete) {
            zcutRelRb(p.list);
            continue;
        }
        (tail ? tail->rbnext : head) = p.list;
        for (tail = p.list; tail->rbnext; tail = tail->rbnext) {
        }
    }
    return complete ? head : nullptr;
}

bool hasPen(int pen) {
    return pen >= 0 && pen < kPenCount;
}

// The colour group of a pen: the pen value of the current record's pen table.
ListPiece colourPiece(int pen) {
    if (!hasPen(pen)) return {nullptr, false};
    return {zcutBuildList(62, (int)frame().curImage->penTable[pen].pen, RTNONE), true};
}

void point3(double out[3], double x, double y, double z) {
    out[0] = x, out[1] = y, out[2] = z;
}

double elevation() {
    return interact().vectorOutput.elevation;
}

void reportEntity(int reason) {
    PrintEntityError(GetPrompt(kPromptEntityKind), GetPrompt(reason));
}

// Hands a built list to the host and releases it; a null list is one that could not be
// built.  1 when the drawing took it.
int makeEntity(resbuf* list, bool redraw) {
    if (!list) {
        reportEntity(kPromptEntityListNotBuilt);
        return 0;
    }
    int rc = zcdbEntMake(list);
    zcutRelRb(list);
    if (rc != RTNORM) {
        reportEntity(kPromptEntityRefused);
        return 0;
    }
    zds_name made;
    if (redraw && zcdbEntLast(made) == RTNORM) zcedRedraw(made, 1);
    return 1;
}

// The height of a text: the nearest standard height of the current record (the first one
// even when it is 0; later ones only when not 0 and strictly nearer).  When that is 0 (no
// height configured) the height asked for, which a recognised text measured on the scan; the
// host's text size only when that is not a length either.
double snappedTextHeight(double height) {
    const ImageRecord& r = *frame().curImage;
    double factor = r.units == kUnitsMillimetre ? kMillimetresPerInch : 1.0;
    double choice = r.textHeights[0] * factor;
    double best = std::fabs(height - choice);
    for (int i = 1; i < 8; i++) {
        double candidate = r.textHeights[i] * factor;
        if (candidate == 0) continue;
        if (std::fabs(height - candidate) < best) {
            best = std::fabs(height - candidate);
            choice = candidate;
        }
    }
    if (choice != 0) return choice;
    if (height > 0 && std::isfinite(height)) return height;
    resbuf rb = {};
    if (GetVariableValue(GetPrompt(kPromptTextSizeVar), &rb) == RTNORM && rb.restype == RTREAL)
        return rb.resval.rreal;
    if (rb.restype == RTSTR) delete[] rb.resval.rstring;
    return 0;
}

} // namespace

int EntMakeLine(const GeoLine* line, double, int pen, const wchar_t* layer) {
    LayerName on(layer);
    double a[3], b[3];
    point3(a, line->x1, line->y1, elevation());
    point3(b, line->x2, line->y2, elevation());
    makeEntity(joinPieces({{zcutBuildList(RTDXF0, GetPrompt(kPromptLineType), 8, on.get(), 10, a,
                                          11, b, RTNONE),
                            true},
                           colourPiece(pen)}),
               true);
    return 1;
}

int EntMakeArc(const GeoArc* arc, double, int pen, const wchar_t* layer) {
    LayerName on(layer);
    double c[3];
    point3(c, arc->xcenter, arc->ycenter, elevation());
    makeEntity(joinPieces({{zcutBuildList(RTDXF0, GetPrompt(kPromptArcType), 8, on.get(), 10, c, 40,
                                          arc->radius, RTNONE),
                            true},
                           colourPiece(pen),
                           {zcutBuildList(50, arc->stangle, 51, arc->endangle, RTNONE), true}}),
               true);
    return 1;
}

int EntMakeCircle(const GeoCircle* circle, double, int pen, const wchar_t* layer) {
    LayerName on(layer);
    double c[3];
    point3(c, circle->xcenter, circle->ycenter, elevation());
    makeEntity(joinPieces({{zcutBuildList(RTDXF0, GetPrompt(kPromptCircleType), 8, on.get(), 10, c,
                                          40, circle->radius, RTNONE),
                            true},
                           colourPiece(pen)}),
               true);
    return 1;
}

int EntMakeSolid3(const GeoPoint corners[3], int pen, const wchar_t* layer) {
    LayerName on(layer);
    double p[3][3];
    for (int i = 0; i < 3; i++)
        point3(p[i], corners[i].x, corners[i].y, elevation());
    makeEntity(joinPieces({{zcutBuildList(RTDXF0, GetPrompt(kPromptSolidType), 8, on.get(), 10,
                                          p[0], 11, p[1], 12, p[2], 13, p[2], RTNONE),
                            true},
                           colourPiece(pen)}),
               true);
    return 1;
}

// A header without vertices would be a broken entity, so no points write nothing.
int EntMakePolyline(int n, const GeoPoint* vertices, double, int pen, const wchar_t* layer) {
    if (n <= 0 || !vertices) return 1;
    LayerName on(layer);
    resbuf* header = joinPieces(
        {{zcutBuildList(RTDXF0, GetPrompt(kPromptPolylineType), 8, on.get(), RTNONE), true},
         colourPiece(pen),
         {zcutBuildList(38, elevation(), 66, 1, RTNONE), true}});
    if (!makeEntity(header, false)) return 1;
    for (int i = 0; i < n; i++) {
        double p[3];
        point3(p, vertices[i].x, vertices[i].y, elevation());
        if (!makeEntity(
                zcutBuildList(RTDXF0, GetPrompt(kPromptVertexType), 8, on.get(), 10, p, RTNONE),
                false))
            return 1;
    }
    makeEntity(zcutBuildList(RTDXF0, kSequenceEnd, RTNONE), true);
    return 1;
}

int AddSplineEntity(int n, const GeoPoint* vertices, double, int colour, const wchar_t* layer) {
    if (n <= 0 || !vertices) return 0;
    ZcGePoint3dArray fitPoints;
    for (int i = 0; i < n; i++)
        fitPoints.append(ZcGePoint3d(vertices[i].x, vertices[i].y, elevation()));
    auto* spline = new ZcDbSpline(fitPoints, 4, 0.0);
    if (colour > 0 && colour < 256) spline->setColorIndex((int16_t)colour);
    if (layer) spline->setLayer(layer);
    ZcDbBlockTableRecord* space = OpenModelSpace(ZcDb::kForWrite);
    if (!space) {
        delete spline;
        return 0;
    }
    Zcad::ErrorStatus es = space->appendZcDbEntity(spline);
    space->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nError - cannot append the spline: %s", zcadErrorStatusText(es));
        delete spline;
        return 0;
    }
    spline->close();
    return 1;
}

int EntMakeText(double height, const GeoPoint* insertion, int angle, const wchar_t* text, int pen,
                const wchar_t* layer) {
    if (!text || !insertion) return 0;
    LayerName on(layer);
    wchar_t* style = GetStringVariable(GetPrompt(kPromptTextStyleVar), nullptr, 0);
    double at[3];
    point3(at, insertion->x, insertion->y, 0);
    double rotation = (double)(float)((int16_t)angle / 180.0 * kTextPi);
    makeEntity(joinPieces({{zcutBuildList(RTDXF0, GetPrompt(kPromptTextType), 8, on.get(), 10, at,
                                          40, snappedTextHeight(height), 7, style ? style : L"", 1,
                                          text, RTNONE),
                            true},
                           colourPiece(pen),
                           {zcutBuildList(50, rotation, RTNONE), true}}),
               true);
    delete[] style;
    return 1;
}
