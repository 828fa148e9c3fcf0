/*
 * warpmesh.cpp - the triangle mesh of the control-point warp: BuildWarpTriangles and
 * FreeWarpTriangles.
 *
 * The mesh is a Delaunay triangulation of the source control points inside the unit square
 * (the picture scaled to 1 x 1), built incrementally: a fan of four triangles from the
 * square's corners to the first point inside the square, then every further point inside is
 * put into the triangle that holds it, which is split in three, and the edges opposite the new
 * point are flipped while the point lies inside the circle of the triangle across them
 * (Lawson).  Every triangle carries the destination points beside its source vertices, so the
 * same mesh seen through them is the destination triangulation.
 *
 * All triangles turn the same way (the cross product of their first two edges is negative, x
 * the column and y the row) and vertices are shared by pointer, so edges are matched by
 * pointers, never by coordinates.  Coincident, collinear and on-edge points give triangles of
 * no area; they stay in the mesh with consistent neighbours, a point on a circle does not
 * flip, and a flip that would not give two triangles of the mesh's turn is not made, so the
 * mesh always covers the square.  Everything lives in the work heap.
 */
#include <cmath>

#include "geom.h"
#include "reditstate.h"

namespace {

/* A triangle waiting for its edge k (the one opposite the inserted point) to be tested; the
 * neighbour is read when the entry is taken, since flips may have replaced it. */
struct MeshEdge {
    WarpTriangle* t;
    int k;
};

struct MeshBuild {
    WarpTriangle* head = nullptr;
    WarpTriangle* tail = nullptr;
    GeoPoint* corners = nullptr;
    MeshEdge* stack = nullptr;
    int32_t depth = 0, room = 0;
};

inline int next3(int k) {
    return k == 2 ? 0 : k + 1;
}
inline int prev3(int k) {
    return k == 0 ? 2 : k - 1;
}

/* Twice the signed area of a, b, c: negative for the mesh's turn. */
inline double meshCross(const GeoPoint* a, const GeoPoint* b, const GeoPoint* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

inline bool meshInSquare(const GeoPoint* p) {
    return p->x >= 0 && p->x <= 1 && p->y >= 0 && p->y <= 1;
}

WarpTriangle* meshNew(GeoPoint* s0, GeoPoint* s1, GeoPoint* s2, GeoPoint* d0, GeoPoint* d1,
                      GeoPoint* d2) {
    WarpTriangle* t = static_cast<WarpTriangle*>(AllocRastMemoryZeroed(1, sizeof(WarpTriangle)));
    if (!t) return nullptr;
    t->src[0] = s0, t->src[1] = s1, t->src[2] = s2;
    t->dst[0] = d0, t->dst[1] = d1, t->dst[2] = d2;
    return t;
}

void meshAppend(MeshBuild* b, WarpTriangle* t) {
    t->next = nullptr;
    if (b->tail)
        b->tail->next = t;
    else
        b->head = t;
    b->tail = t;
}

/* Unlinks t from the list and frees it. */
void meshRemove(MeshBuild* b, WarpTriangle* t) {
    WarpTriangle* before = nullptr;
    for (WarpTriangle* u = b->head; u && u != t; u = u->next)
        before = u;
    if (before)
        before->next = t->next;
    else
        b->head = t->next;
    if (b->tail == t) b->tail = before;
    heapFree(rastHeap, t);
}

/* In neighbour n, the pointer across the edge a -> b of a triangle that was old now points to
 * now.  Nothing for a missing neighbour. */
void meshRelink(WarpTriangle* n, const GeoPoint* a, const GeoPoint* b, WarpTriangle* now) {
    if (!n) return;
    for (int i = 0; i < 3; i++)
        if (n->src[i] == b && n->src[next3(i)] == a) {
            n->nb[i] = now;
            return;
        }
}

bool meshPush(MeshBuild* b, WarpTriangle* t, int k) {
    if (!t->nb[k]) return true; /* the square's border has nothing across it */
    if (b->depth == b->room) {
        int32_t room = b->room ? b->room * 2 : 32;
        void* grown = heapReAlloc(rastHeap, b->stack, sizeof(MeshEdge) * (size_t)room);
        if (!grown) return false;
        b->stack = static_cast<MeshEdge*>(grown);
        b->room = room;
    }
    b->stack[b->depth++] = MeshEdge{t, k};
    return true;
}

/* The fan of four triangles from the corners to (c, d). */
bool meshFan(MeshBuild* b, GeoPoint* c, GeoPoint* d) {
    GeoPoint* k = b->corners; /* (0, 0), (1, 0), (1, 1), (0, 1) */
    WarpTriangle* t[4] = {
        meshNew(&k[0], &k[3], c, &k[0], &k[3], d), meshNew(&k[0], c, &k[1], &k[0], d, &k[1]),
        meshNew(&k[1], c, &k[2], &k[1], d, &k[2]), meshNew(&k[2], c, &k[3], &k[2], d, &k[3])};
    bool ok = t[0] && t[1] && t[2] && t[3];
    for (WarpTriangle* u : t)
        if (u) meshAppend(b, u); /* freed with the list when not complete */
    if (!ok) return false;
    const int across[4][3] = {{-1, 3, 1}, {0, 2, -1}, {1, 3, -1}, {2, 0, -1}};
    for (int i = 0; i < 4; i++)
        for (int e = 0; e < 3; e++)
            t[i]->nb[e] = across[i][e] < 0 ? nullptr : t[across[i][e]];
    return true;
}

/* The first triangle of the list that holds p (its border included), or null. */
WarpTriangle* meshLocate(const MeshBuild* b, const GeoPoint* p) {
    for (WarpTriangle* t = b->head; t; t = t->next) {
        int k = 0;
        while (k < 3) {
            const GeoPoint *u = t->src[k], *v = t->src[next3(k)];
            if ((u->x - p->x) * (v->y - p->y) - (u->y - p->y) * (v->x - p->x) > 0) break;
            k++;
        }
        if (k == 3) return t;
    }
    return nullptr;
}

/* Splits t in three at (p, q) and queues the three outer edges.  false when memory ran out
 * (t is then untouched). */
bool meshSplit(MeshBuild* b, WarpTriangle* t, GeoPoint* p, GeoPoint* q) {
    WarpTriangle* n[3];
    for (int j = 0; j < 3; j++) {
        n[j] = meshNew(t->src[j], t->src[next3(j)], p, t->dst[j], t->dst[next3(j)], q);
        if (!n[j]) {
            for (int i = 0; i < j; i++)
                heapFree(rastHeap, n[i]);
            return false;
        }
    }
    for (int j = 0; j < 3; j++) {
        n[j]->nb[0] = t->nb[j];
        meshRelink(t->nb[j], t->src[j], t->src[next3(j)], n[j]);
        n[j]->nb[1] = n[next3(j)];
        n[j]->nb[2] = n[prev3(j)];
        meshAppend(b, n[j]);
    }
    meshRemove(b, t);
    for (int j = 0; j < 3; j++)
        if (!meshPush(b, n[j], 0)) return false;
    return true;
}

/* Whether o lies inside the circle through x's source vertices; collinear vertices have no
 * circle, and a point on the circle (within rounding) is not inside. */
bool meshInCircle(const WarpTriangle* x, const GeoPoint* o) {
    GeoCircle c;
    if (!geoCircleFrom3Points(x->src[0], x->src[1], x->src[2], &c)) return false;
    return std::hypot(o->x - c.xcenter, o->y - c.ycenter) < c.radius * (1 - 1e-12);
}

/* Tests edge k of x (opposite the inserted point) and flips it when the point across lies in
 * x's circle.  false when memory ran out. */
bool meshLegalise(MeshBuild* b, WarpTriangle* x, int k) {
    WarpTriangle* y = x->nb[k];
    if (!y) return true;
    const int k1 = next3(k), m = prev3(k);
    int j = 0;
    while (j < 3 && !(y->src[j] == x->src[k1] && y->src[next3(j)] == x->src[k]))
        j++;
    if (j == 3) return true; /* cannot happen in a consistent mesh */
    const int jo = prev3(j);
    GeoPoint *o = y->src[jo], *od = y->dst[jo];
    if (!meshInCircle(x, o)) return true;
    if (!(meshCross(x->src[k], o, x->src[m]) < 0 && meshCross(x->src[k1], x->src[m], o) < 0))
        return true; /* not a convex quadrilateral in doubles: keep the edge */
    WarpTriangle* a = meshNew(x->src[k], o, x->src[m], x->dst[k], od, x->dst[m]);
    WarpTriangle* c = a ? meshNew(x->src[k1], x->src[m], o, x->dst[k1], x->dst[m], od) : nullptr;
    if (!c) {
        heapFree(rastHeap, a);
        return false;
    }
    a->nb[0] = y->nb[next3(j)];
    a->nb[1] = c;
    a->nb[2] = x->nb[m];
    c->nb[0] = x->nb[k1];
    c->nb[1] = a;
    c->nb[2] = y->nb[jo];
    meshRelink(a->nb[0], a->src[0], a->src[1], a);
    meshRelink(a->nb[2], a->src[2], a->src[0], a);
    meshRelink(c->nb[0], c->src[0], c->src[1], c);
    meshRelink(c->nb[2], c->src[2], c->src[0], c);
    meshRemove(b, x);
    meshRemove(b, y);
    meshAppend(b, a);
    meshAppend(b, c);
    return meshPush(b, a, 0) && meshPush(b, c, 2);
}

/* Inserts (p, q); a point that no triangle holds is passed over.  false when memory ran
 * out. */
bool meshInsert(MeshBuild* b, GeoPoint* p, GeoPoint* q) {
    WarpTriangle* t = meshLocate(b, p);
    if (!t) return true;
    b->depth = 0;
    if (!meshSplit(b, t, p, q)) return false;
    while (b->depth > 0) {
        MeshEdge e = b->stack[--b->depth];
        if (!meshLegalise(b, e.t, e.k)) return false;
    }
    return true;
}

void meshFreeList(WarpTriangle* t) {
    while (t) {
        WarpTriangle* next = t->next;
        heapFree(rastHeap, t);
        t = next;
    }
}

} // namespace

int BuildWarpTriangles(reditWarp* warp, WarpTriangle** mesh) {
    *mesh = nullptr;
    const int32_t n = warp->numberOfPoints;
    TPicture* p = reditState.curPicture;
    if (n <= 0 || !p || !warp->sourcePoints || !warp->destPoints) return 0;
    const double w = rastGetImageWidth(p), h = rastGetImageHeight(p);
    for (int32_t i = 0; i < n; i++) {
        warp->sourcePoints[i].x /= w, warp->sourcePoints[i].y /= h;
        warp->destPoints[i].x /= w, warp->destPoints[i].y /= h;
    }
    int32_t first = 0;
    while (first < n && !meshInSquare(&warp->sourcePoints[first]))
        first++;
    if (first == n) return 0;
    MeshBuild b;
    b.corners = static_cast<GeoPoint*>(AllocRastMemoryZeroed(4, sizeof(GeoPoint)));
    bool ok = b.corners != nullptr;
    if (ok) {
        b.corners[1] = GeoPoint{1, 0};
        b.corners[2] = GeoPoint{1, 1};
        b.corners[3] = GeoPoint{0, 1};
        ok = meshFan(&b, &warp->sourcePoints[first], &warp->destPoints[first]);
    }
    for (int32_t i = first + 1; ok && i < n; i++)
        if (meshInSquare(&warp->sourcePoints[i]))
            ok = meshInsert(&b, &warp->sourcePoints[i], &warp->destPoints[i]);
    heapFree(rastHeap, b.stack);
    if (!ok) {
        meshFreeList(b.head);
        heapFree(rastHeap, b.corners);
        return rastRaise(RAST_ERR_MEMORY, "BuildWarpTriangles");
    }
    for (WarpTriangle* t = b.head; t; t = t->next)
        t->corners = b.corners;
    *mesh = b.head;
    return 1;
}

void FreeWarpTriangles(WarpTriangle** mesh) {
    if (!mesh || !*mesh) return;
    GeoPoint* corners = (*mesh)->corners;
    meshFreeList(*mesh);
    heapFree(rastHeap, corners);
    *mesh = nullptr;
}
