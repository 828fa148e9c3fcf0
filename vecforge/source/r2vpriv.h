/*
 * r2vpriv.h - what the post-pass (r2vsnap.cpp) and its ring closing (r2vring.cpp) share:
 * work tables, angles, the style codes of owned pieces and the junction reference repair.
 *
 * Not installed: only the two files of the post-pass include it.
 */
#ifndef ZELRAST_VECFORGE_R2VPRIV_H
#define ZELRAST_VECFORGE_R2VPRIV_H

#include <cstdint>

#include "rast.h"
#include "tpicture.h"
#include "vrdbutil.h"

namespace vrpost {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTurn = 2 * kPi;
inline constexpr int32_t kTableGrowth = 100;
inline constexpr uint8_t kStyleSolid = 0;
inline constexpr uint8_t kStyleDashed = 1;
inline constexpr uint8_t kStyleReplaced = 255;

/* A table on the work heap; a push that cannot grow it fails and leaves it as it was. */
template <typename T> class WorkTable {
  public:
    WorkTable() = default;
    WorkTable(const WorkTable&) = delete;
    WorkTable& operator=(const WorkTable&) = delete;
    ~WorkTable() {
        if (items && rastHeap) heapFree(rastHeap, items);
    }
    bool push(const T& v) {
        if (count == capacity) {
            if (!rastHeap) return false;
            size_t bytes = sizeof(T) * static_cast<size_t>(capacity + kTableGrowth);
            void* grown =
                items ? heapReAlloc(rastHeap, items, bytes) : heapAlloc(rastHeap, bytes, 0);
            if (!grown) return false;
            items = static_cast<T*>(grown);
            capacity += kTableGrowth;
        }
        items[count++] = v;
        return true;
    }
    T* items = nullptr;
    int32_t count = 0;

  private:
    int32_t capacity = 0;
};

void vrRequireForm(const VrRecord* r, bool extended, const char* message);
bool vrHasOwner(const VrRecord* r);
uint16_t vrPixel(double v);
double vrAngleAt(double cx, double cy, VrPoint p); /* in [0, 2 pi) */
void vrRepairReferences(VrRecord* junction, VrRecord* r, int32_t wanted);

/* The picture the conversion read, while the post-pass runs with one (vrSetPostPassPicture). */
extern const TPicture* vrInkPicture;

/* The ring closing of the promotion, in the order it runs them. */
void vrCloseNearCompleteArcs();
void vrCloseWholeArcs();
void vrCloseRings();
void vrDropRingHairs();
/* The spurs into the tips of acute corners go. */
void vrDropCornerTips();
/* Without the promotion, pieces going straight on through a junction of their own join. */
void vrJoinStraightPieces();
/* Arcs traced whole become circles without the promotion too. */
void vrCloseRoundArcs();

} // namespace vrpost

#endif
