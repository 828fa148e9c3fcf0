/*
 * splinefacet.cpp - FacetSpline::Init, Refine, GetPoints and the chordal segment test.
 *
 * The first nodes stand at the distinct knots, taken from the top: after a knot is taken the
 * walk skips the knot just below it, and the refinement fills in what it would have given.
 * A span is split at its middle parameter until its end tangents meet within the tolerance of
 * its chord; a straight span passes at once (its tangents lie on the chord).
 */
#include "rasterize/splinefacet.h"

#include "frame/prompts.h"
#include "heap/privheap.h"
#include "rasterize/promptids.h"
#include "zced.h"

#include <algorithm>
#include <cmath>
#include <new>

/* Frees every node: the list belongs to the faceting object. */
static void FreeFacetNodes(FacetNode* n) {
    while (n) {
        FacetNode* next = n->next;
        memFree(n);
        n = next;
    }
}

FacetSpline::~FacetSpline() {
    FreeFacetNodes(m_first);
}

/* A node at the parameter with the spline's point and first derivative there, both taken as
 * the host answers them; null when memory runs out. */
FacetNode* FacetSpline::NewNode(double param) {
    void* block = memAlloc(sizeof(FacetNode));
    if (!block) {
        m_failed = true;
        return nullptr;
    }
    FacetNode* n = new (block) FacetNode{param, {}, {}, nullptr, nullptr};
    m_spline->getPointAtParam(param, n->point);
    m_spline->getFirstDeriv(param, n->deriv);
    return n;
}

bool FacetSpline::Init(const ZcDbSpline* spline, double tolerance, int32_t limit) {
    // A second Init starts afresh.
    FreeFacetNodes(m_first);
    m_first = nullptr;
    m_done = m_failed = false;
    m_spline = spline;
    m_tolerance = tolerance;
    m_limit = limit;
    m_count = 0;
    int degree = 0;
    bool rational = false, closed = false, periodic = false;
    ZcGePoint3dArray controlPoints;
    ZcGeDoubleArray knots, weights;
    double controlTolerance = 0, knotTolerance = 0;
    if (!spline || spline->getNurbsData(degree, rational, closed, periodic, controlPoints, knots,
                                        weights, controlTolerance, knotTolerance) != Zcad::eOk) {
        zcutPrintf(L"Problems extracting Nurbs Data\n");
        return false;
    }
    int n = knots.length();
    double last = n > 0 ? knots[n - 1] : 0;
    for (int i = n - 1; i > 0;) {
        double k = knots[i - 1];
        if (m_first && !(std::fabs(k - last) > knotTolerance)) {
            i -= 1;
            continue;
        }
        FacetNode* node = NewNode(k);
        if (!node) return false;
        node->next = m_first;
        if (m_first) m_first->prev = node;
        m_first = node;
        m_count++;
        last = k;
        i -= 2;
    }
    return true;
}

bool FacetSpline::Refine() {
    if (m_failed || !m_first) return !m_failed;
    FacetNode* cur = m_first;
    FacetNode* next = cur->next;
    do {
        if (!next) {
            m_done = true;
            return true;
        }
        double split = 0, deviation = 0;
        if (SegmentOk(cur, next, &split, &deviation)) {
            cur = next;
            next = next->next;
            continue;
        }
        FacetNode* node = NewNode(split);
        if (!node) return false;
        node->prev = cur;
        node->next = next;
        cur->next = node;
        next->prev = node;
        m_count++;
        next = node;
    } while (m_count <= m_limit);

    const FacetNode* tail = cur;
    while (tail->next)
        tail = tail->next;
    double range = tail->param - m_first->param;
    double fraction = range != 0 ? (cur->param - m_first->param) / range : 0;
    zcutPrintf(GetPrompt(kPromptSplineTooManyPoints), m_limit, fraction * 100);
    zcutPrintf(L"\n");
    return false;
}

bool FacetSpline::GetPoints(ZcGePoint3dArray& points) {
    if (m_failed) return false;
    if (!m_done && !Refine()) return false;
    points.setLogicalLength(m_count);
    int i = 0;
    for (const FacetNode* n = m_first; n; n = n->next)
        points[i++] = n->point;
    return true;
}

bool FacetSplineChordal::SegmentOk(const FacetNode* a, const FacetNode* b, double* split,
                                   double* deviation) {
    ZcGeLine3d tangentA(a->point, a->deriv), tangentB(b->point, b->deriv);
    ZcGeLine3d chord(a->point, b->point);
    ZcGePoint3d q;
    ZcGePoint3d p = tangentA.closestPointTo(tangentB, q);
    *deviation = std::max(chord.distanceTo(p), chord.distanceTo(q));
    if (*deviation <= Tolerance()) return true;
    *split = (a->param + b->param) * 0.5;
    return false;
}
