/*
 * splinefacet.h - spline entities as chains of straight segments.
 *
 * Faceting starts from the spline's distinct knots and splits a span at its middle parameter
 * until the span passes the segment test of the faceting class, with a cap on the number of
 * points.  FacetSplineChordal's test measures how far the apex of the two end tangents lies
 * from the chord.  The walker calls Init (tolerance 0.001, limit 10000), then GetPoints, and
 * draws the points in order.
 */
#ifndef ZELRAST_RASTERIZE_SPLINEFACET_H
#define ZELRAST_RASTERIZE_SPLINEFACET_H

#include "zcdb.h"
#include "zcgeom.h"

#include <cstdint>

/* One point of the chain, in parameter order. */
struct FacetNode {
    double param;
    ZcGeVector3d deriv; // first derivative of the spline at param
    ZcGePoint3d point;  // the spline at param
    FacetNode* prev;
    FacetNode* next;
};

class FacetSpline {
  public:
    FacetSpline() = default;
    FacetSpline(const FacetSpline&) = delete;
    FacetSpline& operator=(const FacetSpline&) = delete;

    /* Reads the spline's NURBS data (the spline stays the caller's) and makes the first nodes.
     * False, after "Problems extracting Nurbs Data\n" on the command line, when the host
     * gives no NURBS data; false as well when a node cannot be made. */
    bool Init(const ZcDbSpline* spline, double tolerance, int32_t limit);
    /* Refines (once) and copies the node points in parameter order to the array, whose
     * length becomes the node count.  False when the refinement fails (prompt 904 when the
     * limit is passed, or a node cannot be made). */
    bool GetPoints(ZcGePoint3dArray& points);
    /* Splits spans until each passes SegmentOk; false when more than `limit` nodes would be
     * needed, after prompt 904. */
    bool Refine();

    /* The segment test of a span a-b: true when it may stay a straight segment; otherwise
     * false with the parameter to split at.  deviation receives what the test measured. */
    virtual bool SegmentOk(const FacetNode* a, const FacetNode* b, double* split,
                           double* deviation) = 0;

    double Tolerance() const { return m_tolerance; }
    int32_t NodeCount() const { return m_count; }
    const FacetNode* FirstNode() const { return m_first; }

  protected:
    // Not virtual: faceting objects live on the stack of their user and are never deleted
    // through a base pointer, which the protected destructor forbids.
    ~FacetSpline();

  private:
    FacetNode* NewNode(double param);

    const ZcDbSpline* m_spline = nullptr;
    FacetNode* m_first = nullptr;
    bool m_done = false;
    bool m_failed = false; // a node could not be made
    double m_tolerance = 0;
    int32_t m_count = 0;
    int32_t m_limit = 0;
};

/* The chordal test: the apex of the end tangents within the tolerance of the chord. */
class FacetSplineChordal final : public FacetSpline {
  public:
    ~FacetSplineChordal() = default;
    bool SegmentOk(const FacetNode* a, const FacetNode* b, double* split,
                   double* deviation) override;
};

#endif
