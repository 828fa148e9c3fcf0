/*
 * jigs.cpp - the dragged shapes: CZelArcJig, CZelCircleJig, CZelRotatedRectangleJig,
 * CZelCenterRectangleJig, CZelPolyJig, their run functions RunArcJig, RunCircleJig,
 * RunRotatedRectangleJig, RunCenterRectangleJig, RunPolyJig, and the questions DragArc3P,
 * DragCircleCenterRadius, DragCircle2P, DragRotatedRectangle, DragPolygon, and the two stubs
 * JigStubInt and JigStubPair.
 *
 * The host calls sampler() for every cursor position and update() unless the sampler
 * answered kNoChange; the jig's entity is what the host draws meanwhile.  A sampler compares
 * the cursor with the last sample under the host's tolerance, so a cursor that did not move
 * costs no redraw.  The rectangle's width is the cursor's distance from the first side: the
 * cursor is projected along the side onto the perpendicular through its second corner.
 */
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "interact/interactstate.h"
#include "interact/jigs.h"
#include "interact/promptids.h"
#include "geom.h"

#include <memory>
#include <new>

namespace {

// Input controls of the samplers: 3-D points and no limits check (224), or no negative and
// no zero answer (96).
constexpr int kArcAndCircleControls = 224;
constexpr int kRectangleControls = 96;
// The engine's "memory ran out", which a rectangle jig that cannot be made reports.
constexpr int kJigFailedMessage = 27;

ZcGePoint3d point3(const double p[3]) {
    return ZcGePoint3d(p[0], p[1], p[2]);
}

void store3(const ZcGePoint3d& p, double out[3]) {
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

ZcGePoint3d planePoint(const GeoPoint& p) {
    return ZcGePoint3d(p.x, p.y, 0);
}

// The drawing's normal (UCS x crossed with UCS y) and line-type scale for a jig polyline.
void setPolylineDefaults(ZcDbPolyline* polyline) {
    polyline->setClosed(true);
    if (ZcDbDatabase* db = WorkingDatabase()) {
        polyline->setNormal(db->ucsxdir().crossProduct(db->ucsydir()));
        polyline->setLinetypeScale(db->celtscale());
    }
}

void addVertex(ZcDbPolyline* polyline, unsigned index, const GeoPoint& p) {
    if (polyline->addVertexAt(index, ZcGePoint2d(p.x, p.y), 0., -1., -1.) != Zcad::eOk)
        throw std::bad_alloc();
}

GeoPoint polylineVertex(const ZcDbPolyline* polyline, unsigned i) {
    ZcGePoint2d p;
    polyline->getPointAt(i, p);
    return {p.x, p.y};
}

// The sampler's answer when the cursor stayed where it was.
ZcEdJig::DragStatus unchanged(ZcEdJig::DragStatus status) {
    return status == ZcEdJig::kNormal ? ZcEdJig::kNoChange : status;
}

} // namespace

// ---- the arc through three points ---------------------------------------------------------

CZelArcJig::CZelArcJig(const GeoPoint& first, const GeoPoint& second)
    : m_first(first), m_second(second) {}

/* The third point follows the cursor; on the line through the first two there is no arc,
 * and the last one stays shown. */
ZcEdJig::DragStatus CZelArcJig::sampler() {
    setUserInputControls(kArcAndCircleControls);
    ZcGePoint3d p;
    DragStatus status = acquirePoint(p, planePoint(m_second));
    double* last = interact().jigSamples.arcPoint;
    // The last sample is shared by every arc jig: a new jig whose first sample repeats the
    // previous jig's last point must still compute its arc.
    if (p.isEqualTo(point3(last)) && status == kNormal && m_arc.radius > 0) return kNoChange;
    store3(p, last);
    m_third = {p.x, p.y};
    GeoArc arc;
    if (!geoArcFrom3Points(&m_first, &m_second, &m_third, &arc)) return kNoChange;
    m_arc = arc;
    return status;
}

bool CZelArcJig::update() {
    if (m_entity) {
        m_entity->setCenter(ZcGePoint3d(m_arc.xcenter, m_arc.ycenter, 0));
        m_entity->setRadius(m_arc.radius);
        m_entity->setStartAngle(m_arc.stangle);
        m_entity->setEndAngle(m_arc.endangle);
    }
    return true;
}

// ---- the circle ----------------------------------------------------------------------------

CZelCircleJig::CZelCircleJig(const ZcGePoint3d& point)
    : m_centre(point), m_fixed(point), m_dragged(0, 0, 0) {}

ZcEdJig::DragStatus CZelCircleJig::sampler() {
    setUserInputControls(kArcAndCircleControls);
    JigSamples& last = interact().jigSamples;
    if (m_radiusMode) {
        DragStatus status = acquireDist(m_radius, m_centre);
        if (m_radius != last.circleRadius) {
            last.circleRadius = m_radius;
            return status;
        }
        return unchanged(status);
    }
    DragStatus status = acquirePoint(m_dragged, m_fixed);
    if (m_dragged.isEqualTo(point3(last.circlePoint))) return unchanged(status);
    store3(m_dragged, last.circlePoint);
    return status;
}

/* Two-point mode: the centre halfway between the fixed and the dragged point; a dragged point
 * on the fixed one keeps the radius it had (0.025 at first). */
bool CZelCircleJig::update() {
    if (!m_radiusMode) {
        m_centre = m_fixed + (m_dragged - m_fixed) * 0.5;
        double d = m_fixed.distanceTo(m_dragged);
        if (d > 0) m_radius = d / 2;
    }
    if (m_entity) {
        m_entity->setCenter(m_centre);
        m_entity->setRadius(m_radius);
    }
    return true;
}

// ---- the rotated rectangles ----------------------------------------------------------------

CZelRotatedRectangleJig::CZelRotatedRectangleJig(const GeoPoint& c0, const GeoPoint& c1)
    : m_c0(planePoint(c0)), m_c1(planePoint(c1)) {
    std::unique_ptr<ZcDbPolyline> polyline(new ZcDbPolyline(4));
    addVertex(polyline.get(), 0, c0);
    addVertex(polyline.get(), 1, c1);
    addVertex(polyline.get(), 2, c1);
    addVertex(polyline.get(), 3, c0);
    setPolylineDefaults(polyline.get());
    m_direction = (m_c1 - m_c0).normal();
    m_across = ZcGeLine3d(m_c1, m_direction.perpVector());
    m_polyline = polyline.release();
}

CZelRotatedRectangleJig::~CZelRotatedRectangleJig() {
    delete m_polyline;
}

ZcEdJig::DragStatus CZelRotatedRectangleJig::sampler() {
    setUserInputControls(kRectangleControls);
    setSpecialCursorType(kCrosshair);
    DragStatus status = acquirePoint(m_point, m_c1);
    if (m_point.isEqualTo(m_lastSample)) return unchanged(status);
    m_lastSample = m_point;
    return status;
}

bool CZelRotatedRectangleJig::projectCursor(ZcGePoint3d& p) const {
    return ZcGeLine3d(m_point, m_direction).intersectWith(m_across, p);
}

bool CZelRotatedRectangleJig::update() {
    ZcGePoint3d p;
    if (!projectCursor(p)) return true; // a side of no length: nothing to follow
    ZcGePoint3d q = m_c0 + (p - m_c1);
    m_polyline->setPointAt(2, ZcGePoint2d(p.x, p.y));
    m_polyline->setPointAt(3, ZcGePoint2d(q.x, q.y));
    return true;
}

GeoPoint CZelRotatedRectangleJig::vertex(unsigned i) const {
    return polylineVertex(m_polyline, i);
}

bool CZelCenterRectangleJig::update() {
    ZcGePoint3d p;
    if (!projectCursor(p)) return true;
    ZcGePoint3d q = m_c0 + (p - m_c1);
    ZcGeLine2d centreLine(ZcGePoint2d(m_c0.x, m_c0.y), ZcGePoint2d(m_c1.x, m_c1.y));
    ZcGePoint2d p2(p.x, p.y), q2(q.x, q.y);
    m_polyline->setPointAt(2, p2);
    m_polyline->setPointAt(3, q2);
    m_polyline->setPointAt(1, ZcGePoint2d(p2).mirror(centreLine));
    m_polyline->setPointAt(0, ZcGePoint2d(q2).mirror(centreLine));
    return true;
}

// ---- the polygon that follows the cursor ---------------------------------------------------

CZelPolyJig::CZelPolyJig(const GeoPoint& base, const GeoPoint vertices[4])
    : m_lastSample(0, 0, 0), m_acquired(0, 0, 0), m_base(planePoint(base)) {
    std::unique_ptr<ZcDbPolyline> polyline(new ZcDbPolyline(4));
    for (unsigned i = 0; i < 4; i++)
        addVertex(polyline.get(), i, vertices[i]);
    setPolylineDefaults(polyline.get());
    m_polyline = polyline.release();
}

CZelPolyJig::~CZelPolyJig() {
    delete m_polyline;
}

ZcEdJig::DragStatus CZelPolyJig::sampler() {
    setUserInputControls(kRectangleControls);
    setSpecialCursorType(kCrosshair);
    DragStatus status = acquirePoint(m_acquired, m_base);
    if (m_firstSample) {
        m_lastSample = m_acquired;
        m_firstSample = false;
        return status;
    }
    if (m_acquired.isEqualTo(m_lastSample) && status == kNormal) return kNoChange;
    return status;
}

bool CZelPolyJig::update() {
    m_polyline->transformBy(ZcGeMatrix3d::translation(m_acquired - m_lastSample));
    m_lastSample = m_acquired;
    return true;
}

GeoPoint CZelPolyJig::vertex(unsigned i) const {
    return polylineVertex(m_polyline, i);
}

// ---- run functions -------------------------------------------------------------------------

int RunArcJig(const GeoPoint* first, const GeoPoint* second, const wchar_t* prompt, GeoArc* out) {
    std::unique_ptr<CZelArcJig> jig(new (std::nothrow) CZelArcJig(*first, *second));
    if (!jig) return 0;
    zcedPrompt(L"\n");
    std::unique_ptr<ZcDbArc> arc(new (std::nothrow) ZcDbArc);
    if (!arc) return 0;
    jig->setEntity(arc.get());
    jig->setDispPrompt(L"%s", prompt ? prompt : L"");
    if (jig->drag() != ZcEdJig::kNormal) return 0;
    *out = jig->arc();
    return 1;
}

int RunCircleJig(const wchar_t* prompt, const double point[3], GeoCircle* out, int32_t radiusMode) {
    std::unique_ptr<CZelCircleJig> jig(new (std::nothrow) CZelCircleJig(point3(point)));
    if (!jig) return 0;
    jig->setRadiusMode(radiusMode);
    std::unique_ptr<ZcDbCircle> circle(new (std::nothrow) ZcDbCircle);
    if (!circle) return 0;
    jig->setEntity(circle.get());
    jig->setDispPrompt(L"%s", prompt ? prompt : L"");
    if (jig->drag() != ZcEdJig::kNormal) return 0;
    *out = jig->circle();
    return 1;
}

namespace {

/* One drag of a rectangle jig from corners 0 and 1; on success the polyline's vertices from
 * `from` to 3 replace those corners.  Nothing of the jig may escape to the host. */
template <class Jig>
int runRectangleJig(GeoPoint corners[4], const wchar_t* prompt, unsigned from) {
    try {
        Jig jig(corners[0], corners[1]);
        zcedPrompt(L"\n");
        jig.setDispPrompt(L"%s", prompt ? prompt : L"");
        if (jig.drag() != ZcEdJig::kNormal) return 0;
        for (unsigned i = from; i < 4; i++)
            corners[i] = jig.vertex(i);
        return 1;
    } catch (...) {
        ReportRasterEditError(kJigFailedMessage);
        return 0;
    }
}

} // namespace

int RunRotatedRectangleJig(GeoPoint corners[4], const wchar_t* prompt) {
    return runRectangleJig<CZelRotatedRectangleJig>(corners, prompt, 2);
}

int RunCenterRectangleJig(GeoPoint corners[4], const wchar_t* prompt) {
    return runRectangleJig<CZelCenterRectangleJig>(corners, prompt, 0);
}

int RunPolyJig(GeoPoint vertices[4], const GeoPoint* base, GeoPoint* out, const wchar_t* prompt) {
    try {
        CZelPolyJig jig(*base, vertices);
        zcedPrompt(L"\n");
        jig.setDispPrompt(L"%s", prompt ? prompt : L"");
        jig.setFirstSample();
        if (jig.drag() != ZcEdJig::kNormal) return 0;
        *out = jig.acquired();
        for (unsigned i = 0; i < 4; i++)
            vertices[i] = jig.vertex(i);
        return 1;
    } catch (...) {
        ReportRasterEditError(kJigFailedMessage);
        return 0;
    }
}

int DragPolygon(GeoPoint vertices[4], const GeoPoint* base, GeoPoint* out) {
    zcedPrompt(L"\n\n");
    GeoPoint dragged;
    if (!RunPolyJig(vertices, base, &dragged, GetPrompt(kPromptSecondPoint))) {
        zcedPrompt(L"\n");
        return 0;
    }
    *out = dragged;
    return 1;
}

// ---- drag questions ------------------------------------------------------------------------

int DragArc3P(const wchar_t* firstPrompt, const wchar_t* secondPrompt, const wchar_t* thirdPrompt,
              GeoArc* out) {
    GeoPoint first, second;
    if (!PromptPointOrKeyword(nullptr, nullptr, firstPrompt, &first)) return 0;
    if (!PromptNextPoint(1, secondPrompt, zcedGetPoint, 0, nullptr, &first, &second)) return 0;
    return RunArcJig(&first, &second, thirdPrompt, out);
}

int DragCircleCenterRadius(const wchar_t* centrePrompt, const wchar_t* radiusPrompt,
                           GeoCircle* out) {
    if (!centrePrompt || !radiusPrompt) return 0;
    zcedPrompt(L"\n");
    double centre[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, centrePrompt, centre) != RTNORM) return 0;
    zcedPrompt(L"\n");
    resbuf ucs, world;
    ucs.restype = world.restype = RTSHORT;
    ucs.resval.rint = 1;
    world.resval.rint = 0;
    double w[3] = {centre[0], centre[1], centre[2]};
    zcedTrans(centre, &ucs, &world, 0, w);
    return RunCircleJig(radiusPrompt, w, out, 1);
}

int DragCircle2P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                 const wchar_t* secondPrompt, GeoCircle* out) {
    GeoPoint first;
    if (!PromptPointOrKeyword(table, keywords, firstPrompt, &first)) return 0;
    zcutPrintf(L"\n");
    const double point[3] = {first.x, first.y, 0};
    return RunCircleJig(secondPrompt, point, out, 0);
}

int DragRotatedRectangle(const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                         const wchar_t* widthPrompt, GeoPoint corners[4]) {
    if (!PromptPointOrKeyword(nullptr, nullptr, firstPrompt, &corners[0])) return 0;
    if (!PromptNextPoint(1, secondPrompt, zcedGetPoint, 0, nullptr, &corners[0], &corners[1]))
        return 0;
    return RunRotatedRectangleJig(corners, widthPrompt);
}

int JigStubInt(int32_t) {
    return 0;
}

bool JigStubPair(const void*, const void*) {
    return true;
}
