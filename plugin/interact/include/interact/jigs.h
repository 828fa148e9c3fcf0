/*
 * jigs.h - shapes given by dragging: an arc through three points, a circle by centre and
 * radius or by two diameter points, and a rectangle of any direction whose width follows the
 * cursor; the run functions that drag them once and the questions other code asks for them.
 *
 * A jig lives for one run function: made, dragged, deleted.  Its temporary host entity is
 * never added to a database.  Sampling answers kNoChange when the input did not move, so the
 * host keeps what it shows: an arc keeps its last valid shape while the third point lies on
 * the line through the first two.  The last samples are shared by all jigs of a class (the
 * interaction state's JigSamples) and outlive the runs.  Points are drawing units of the
 * current UCS, except where a line says world.  Results: 1 when the drag ended with a point,
 * 0 otherwise (cancel, Enter, a keyword), the output then untouched.
 */
#ifndef ZELRAST_INTERACT_JIGS_H
#define ZELRAST_INTERACT_JIGS_H

#include "frame/keywords.h"
#include "georecords.h"
#include "zced.h"

#include <cstdint>

class CZelArcJig final : public ZcEdJig {
  public:
    CZelArcJig(const GeoPoint& first, const GeoPoint& second);
    DragStatus sampler() override;
    bool update() override;
    ZcDbEntity* entity() const override { return m_entity; }
    void setEntity(ZcDbArc* arc) { m_entity = arc; }
    const GeoArc& arc() const { return m_arc; }

  private:
    GeoPoint m_first, m_second, m_third = {0, 0};
    GeoArc m_arc = {0, 0, 0, 0, 0};
    ZcDbArc* m_entity = nullptr; // the run function's
};

class CZelCircleJig final : public ZcEdJig {
  public:
    explicit CZelCircleJig(const ZcGePoint3d& point);
    DragStatus sampler() override;
    bool update() override;
    ZcDbEntity* entity() const override { return m_entity; }
    void setEntity(ZcDbCircle* circle) { m_entity = circle; }
    void setRadiusMode(int32_t on) { m_radiusMode = on; }
    GeoCircle circle() const { return {m_centre.x, m_centre.y, m_radius}; }

  private:
    ZcGePoint3d m_centre, m_fixed, m_dragged;
    double m_radius = 0.025;
    int32_t m_radiusMode = 0;
    ZcDbCircle* m_entity = nullptr; // the run function's
};

// The rectangle's first side runs from c0 to c1; the cursor, projected onto the perpendicular
// through c1, gives corner 2, and corner 3 lies as far from c0.  The centre-line variant
// mirrors both about the line c0-c1, so its width is twice the cursor's distance.
class CZelRotatedRectangleJig : public ZcEdJig {
  public:
    // Throws std::bad_alloc when the polyline cannot be made.
    CZelRotatedRectangleJig(const GeoPoint& c0, const GeoPoint& c1);
    ~CZelRotatedRectangleJig() override;
    DragStatus sampler() override;
    bool update() override;
    ZcDbEntity* entity() const override { return m_polyline; }
    // Vertex i (x, y) of the polyline.
    GeoPoint vertex(unsigned i) const;

  protected:
    ZcGePoint3d m_c0, m_c1, m_point, m_lastSample;
    ZcGeVector3d m_direction;
    ZcGeLine3d m_across; // through c1, perpendicular to the side
    ZcDbPolyline* m_polyline = nullptr;
    // The cursor projected onto the line across the side's end; false when the host found no
    // meeting point (the polyline then stays as it was).
    bool projectCursor(ZcGePoint3d& p) const;
};

class CZelCenterRectangleJig final : public CZelRotatedRectangleJig {
  public:
    using CZelRotatedRectangleJig::CZelRotatedRectangleJig;
    bool update() override;
};

// A four-vertex polygon that follows the cursor's movement from its first sample.
class CZelPolyJig final : public ZcEdJig {
  public:
    // Throws std::bad_alloc when a vertex cannot be added.
    CZelPolyJig(const GeoPoint& base, const GeoPoint vertices[4]);
    ~CZelPolyJig() override;
    DragStatus sampler() override;
    bool update() override;
    ZcDbEntity* entity() const override { return m_polyline; }
    void setFirstSample() { m_firstSample = true; }
    GeoPoint vertex(unsigned i) const;
    GeoPoint acquired() const { return {m_acquired.x, m_acquired.y}; }

  private:
    ZcGePoint3d m_lastSample, m_acquired, m_base;
    ZcDbPolyline* m_polyline = nullptr;
    bool m_firstSample = false;
};

// Run functions.
int RunArcJig(const GeoPoint* first, const GeoPoint* second, const wchar_t* prompt, GeoArc* out);
// radiusMode 1: the radius is the cursor's distance from point; 0: point and the cursor are
// the ends of a diameter.  out = {centre x, centre y, radius}.
int RunCircleJig(const wchar_t* prompt, const double point[3], GeoCircle* out, int32_t radiusMode);
// Corners 0 and 1 given; fills corners 2 and 3.  A jig that cannot be made, or any exception
// on the way, reports REDIT_RES_MEMORY and answers 0.
int RunRotatedRectangleJig(GeoPoint corners[4], const wchar_t* prompt);
// Kept without a caller: corners 0 to 1 are the centre line; all four corners replaced.
int RunCenterRectangleJig(GeoPoint corners[4], const wchar_t* prompt);
int RunPolyJig(GeoPoint vertices[4], const GeoPoint* base, GeoPoint* out, const wchar_t* prompt);
int DragPolygon(GeoPoint vertices[4], const GeoPoint* base, GeoPoint* out);
// Two stubs kept with the jigs: the first answers 0, the second true, whatever they are given.
int JigStubInt(int32_t value);
bool JigStubPair(const void* first, const void* second);

// Drag questions.  The first point of DragArc3P and DragRotatedRectangle has no keywords.
int DragArc3P(const wchar_t* firstPrompt, const wchar_t* secondPrompt, const wchar_t* thirdPrompt,
              GeoArc* out);
// The centre in out is in world coordinates (the host's radius drag works there).
int DragCircleCenterRadius(const wchar_t* centrePrompt, const wchar_t* radiusPrompt,
                           GeoCircle* out);
int DragCircle2P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                 const wchar_t* secondPrompt, GeoCircle* out);
int DragRotatedRectangle(const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                         const wchar_t* widthPrompt, GeoPoint corners[4]);

#endif
