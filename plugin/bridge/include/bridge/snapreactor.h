/*
 * snapreactor.h - the watch on point input that carries the automatic raster snap: while an
 * image is active, a reactor on the current document's input point manager puts the snap's
 * point filter in place at the start of each point prompt (when automatic snapping is on) and
 * takes it away at the end, giving back the filter that was there before.
 *
 * The filter itself and the snap commands that switch it on come with the raster snaps; until
 * then the context holds no filter and automatic snapping stays off.
 * Results are 1 (done) or 0.
 */
#ifndef ZELRAST_BRIDGE_SNAPREACTOR_H
#define ZELRAST_BRIDGE_SNAPREACTOR_H

#include "zced.h"

#include <cstdint>

class ZelContextReactor : public ZcEdInputContextReactor {
  public:
    ~ZelContextReactor() override = default;
    void beginGetPoint(const ZcGePoint3d* base, const wchar_t* prompt, int initGetFlags,
                       const wchar_t* keywords) override;
    void endGetPoint(int status, const ZcGePoint3d& point, const wchar_t* keyword) override;
};

struct RasterSnapContext {
    int32_t snapCommandActive = 0; // 1 while a snap command asks its own points
    ZelContextReactor reactor;
    int32_t reactorAdded = 0;
    ZcEdInputPointManager* reactorManager = nullptr; // only compared, never used once stale
    // The automatic snap's filter; null until the raster snaps supply it.
    ZcEdInputPointFilter* filter = nullptr;
    ZcEdInputPointFilter* previousFilter = nullptr;
    int32_t filterInstalled = 0;
    int32_t autoSnapOn = 0;
};

int IsAutoSnapOn();
// Adds the reactor to the current document's input point manager (taking it out of where it
// was added before first).
int InstallRasterSnapReactor();
// Takes the reactor out of the document whose manager it was added to; 0 only without a
// current document or when the host refuses the removal.
int RemoveRasterSnapReactor();
// With automatic snapping on: the current filter revoked and kept, the snap's filter
// registered (the kept one back on failure).  1 with automatic snapping off.
int InstallPointFilter(RasterSnapContext* context);
// The snap's filter revoked and the kept one registered again; 1 when none is installed.
int RemovePointFilter(RasterSnapContext* context);

#endif
