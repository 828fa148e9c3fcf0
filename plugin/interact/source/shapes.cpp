/*
 * shapes.cpp - the shape questions GetTwoPoints, GetLine, GetLineOptionalEnd, GetWindow,
 * GetArc3P, GetCircle3P, GetRotatedRectanglePolygon and the small geometry beside them,
 * CircleThroughThreePoints, CircleOnTwoPoints, WindowToPolygon.
 *
 * Each question is a first point (PromptPointOrKeyword with the caller's keywords) followed
 * by points asked from the one before with a rubber band; the answers are then put into the
 * record the caller asked for.  The arc through three points takes its direction from the
 * angles of the three points about the centre, so that it always passes the middle point.
 */
#include "frame/prompts.h"
#include "interact/input.h"
#include "interact/jigs.h"
#include "interact/promptids.h"
#include "interact/shapes.h"
#include "zced.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// The first point: the given one, or asked with the keywords.
int firstPoint(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
               const GeoPoint* given, GeoPoint* out) {
    if (given) {
        *out = *given;
        return 1;
    }
    return PromptPointOrKeyword(table, keywords, prompt, out);
}

int nextPoint(const wchar_t* prompt, const GeoPoint* from, GeoPoint* out) {
    return PromptNextPoint(1, prompt, zcedGetPoint, 0, nullptr, from, out);
}

// Three points asked one after the other, the later ones from the one before.
int threePoints(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                const wchar_t* secondPrompt, const wchar_t* thirdPrompt, const GeoPoint* given,
                GeoPoint p[3]) {
    return firstPoint(table, keywords, firstPrompt, given, &p[0]) &&
           nextPoint(secondPrompt, &p[0], &p[1]) && nextPoint(thirdPrompt, &p[1], &p[2]);
}

double hostAngle(const GeoPoint& from, const GeoPoint& to) {
    const double a[3] = {from.x, from.y, 0}, b[3] = {to.x, to.y, 0};
    return zcutAngle(a, b);
}

// The counter-clockwise sweep from a to b, in [0, 2 pi).
double sweep(double a, double b) {
    double d = std::fmod(b - a, kTwoPi);
    return d < 0 ? d + kTwoPi : d;
}

// Three points on one line: prompt 8, and the question fails.
int collinear() {
    ReportMessage(GetPrompt(kPromptPointsCollinear));
    return 0;
}

} // namespace

int GetTwoPoints(const wchar_t* firstPrompt, const wchar_t* secondPrompt, GeoLine* out) {
    GeoPoint a, b;
    if (!PromptPointOrKeyword(nullptr, nullptr, firstPrompt, &a) ||
        !nextPoint(secondPrompt, &a, &b))
        return 0;
    *out = {a.x, a.y, b.x, b.y};
    return 1;
}

int GetLine(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
            const wchar_t* secondPrompt, const GeoPoint* first, GeoLine* out) {
    GeoPoint a, b;
    if (!firstPoint(table, keywords, firstPrompt, first, &a) || !nextPoint(secondPrompt, &a, &b))
        return 0;
    *out = {a.x, a.y, b.x, b.y};
    return 1;
}

int GetLineOptionalEnd(const KeywordEntry* table, const wchar_t* keywords,
                       const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                       const GeoPoint* first, GeoLine* out) {
    GeoPoint a, b = {out->x2, out->y2};
    if (!firstPoint(table, keywords, firstPrompt, first, &a)) return 0;
    if (!PromptNextPoint(0, secondPrompt, zcedGetPoint, 0, nullptr, &a, &b) &&
        GetLastInputStatus() != kInputEnter)
        return 0;
    *out = {a.x, a.y, b.x, b.y};
    return 1;
}

int GetWindow(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
              const wchar_t* cornerPrompt, const GeoPoint* first, GeoExtents* out) {
    GeoPoint a, b;
    if (!firstPoint(table, keywords, firstPrompt, first, &a) ||
        !PromptNextPoint(1, cornerPrompt, zcedGetCorner, 0, nullptr, &a, &b))
        return 0;
    *out = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    return 1;
}

int GetArc3P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
             const wchar_t* secondPrompt, const wchar_t* thirdPrompt, const GeoPoint* first,
             GeoArc* out, GeoPoint* firstOut) {
    GeoPoint p[3];
    if (!firstPoint(table, keywords, firstPrompt, first, &p[0])) return 0;
    if (firstOut) *firstOut = p[0];
    if (!nextPoint(secondPrompt, &p[0], &p[1]) || !nextPoint(thirdPrompt, &p[1], &p[2])) return 0;
    GeoPoint c;
    double radius;
    if (!CircleThroughThreePoints(&p[0], &p[1], &p[2], &c, &radius)) return collinear();
    double a1 = hostAngle(c, p[0]), a2 = hostAngle(c, p[1]), a3 = hostAngle(c, p[2]);
    bool passes = sweep(a1, a2) < sweep(a1, a3);
    *out = {c.x, c.y, radius, passes ? a1 : a3, passes ? a3 : a1};
    return 1;
}

int GetCircle3P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                const wchar_t* secondPrompt, const wchar_t* thirdPrompt, GeoCircle* out) {
    GeoPoint p[3];
    if (!threePoints(table, keywords, firstPrompt, secondPrompt, thirdPrompt, nullptr, p)) return 0;
    GeoPoint c;
    double radius;
    if (!CircleThroughThreePoints(&p[0], &p[1], &p[2], &c, &radius)) return collinear();
    *out = {c.x, c.y, radius};
    return 1;
}

int GetRotatedRectanglePolygon(const KeywordEntry* table, const wchar_t* keywords,
                               const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                               const wchar_t* widthPrompt, GeoPolyline* poly) {
    poly->vertcnt = 5;
    poly->closed = 1;
    GeoPoint* v = poly->vertlst;
    if (!PromptPointOrKeyword(table, keywords, firstPrompt, &v[0]) ||
        !nextPoint(secondPrompt, &v[0], &v[1]) || !RunRotatedRectangleJig(v, widthPrompt))
        return 0;
    v[4] = v[0];
    return 1;
}

int CircleThroughThreePoints(const GeoPoint* p1, const GeoPoint* p2, const GeoPoint* p3,
                             GeoPoint* centre, double* radius) {
    double x1 = p1->x - p3->x, y1 = p1->y - p3->y;
    double x2 = p2->x - p3->x, y2 = p2->y - p3->y;
    double e = 2 * (x2 * y1 - x1 * y2);
    if (e == 0) {
        *centre = {0, 0};
        *radius = 0;
        return 0;
    }
    double f = x2 * x2 + y2 * y2, g = x1 * x1 + y1 * y1;
    centre->x = p3->x + (y1 * f - y2 * g) / e;
    centre->y = p3->y + (x2 * g - x1 * f) / e;
    *radius = std::hypot(p3->x - centre->x, p3->y - centre->y);
    return 1;
}

int CircleOnTwoPoints(const GeoPoint* p1, const GeoPoint* p2, GeoPoint* centre, double* radius) {
    *centre = {(p1->x + p2->x) / 2, (p1->y + p2->y) / 2};
    *radius = std::hypot(p1->x - centre->x, p1->y - centre->y);
    return 1;
}

void WindowToPolygon(const GeoExtents* w, GeoPolyline* poly) {
    poly->vertcnt = 5;
    GeoPoint* v = poly->vertlst;
    v[0] = {w->xmin, w->ymin};
    v[1] = {w->xmin, w->ymax};
    v[2] = {w->xmax, w->ymax};
    v[3] = {w->xmax, w->ymin};
    v[4] = {w->xmin, w->ymin};
}
