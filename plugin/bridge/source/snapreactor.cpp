/*
 * snapreactor.cpp - the point-input reactor of the automatic raster snap and its filter's
 * installation.
 */
#include "snapreactor.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/prompts.h"

#include <memory>

namespace {

RasterSnapContext& context() {
    return session().snap;
}

// The current document's input point manager, or null.
ZcEdInputPointManager* currentManager() {
    ZcApDocManager* documents = zcDocManagerPtr();
    ZcApDocument* document = documents ? documents->curDocument() : nullptr;
    return document ? document->inputPointManager() : nullptr;
}

} // namespace

void ZelContextReactor::beginGetPoint(const ZcGePoint3d*, const wchar_t*, int, const wchar_t*) {
    if (!context().autoSnapOn) return;
    if (InstallPointFilter(&context())) return;
    zcutPrintf(L"Cannot install point filter.\n");
    zcutPrintf(L"%s", GetPrompt(kPromptAutoSnapUnavailable));
}

void ZelContextReactor::endGetPoint(int, const ZcGePoint3d&, const wchar_t*) {
    RemovePointFilter(&context());
}

int IsAutoSnapOn() {
    return context().autoSnapOn;
}

int InstallRasterSnapReactor() {
    RasterSnapContext& c = context();
    // Added twice, the first manager would be forgotten while it still calls the reactor.
    if (c.reactorAdded) RemoveRasterSnapReactor();
    ZcEdInputPointManager* manager = currentManager();
    if (!manager || manager->addInputContextReactor(&c.reactor) != Zcad::eOk) {
        c.reactorManager = nullptr;
        return 0;
    }
    c.reactorManager = manager;
    c.reactorAdded = 1;
    return 1;
}

int RemoveRasterSnapReactor() {
    RasterSnapContext& c = context();
    if (c.reactorAdded && c.reactorManager) {
        ZcApDocManager* documents = zcDocManagerPtr();
        if (!documents || !documents->curDocument()) return 0;
        std::unique_ptr<ZcApDocumentIterator> it(documents->newZcApDocumentIterator());
        for (; it && !it->done(); it->step()) {
            ZcEdInputPointManager* manager = it->document()->inputPointManager();
            if (manager != c.reactorManager) continue;
            c.reactorAdded = 0;
            if (manager->removeInputContextReactor(&c.reactor) != Zcad::eOk) {
                c.reactorManager = nullptr;
                return 0;
            }
            break;
        }
    }
    c.reactorAdded = 0;
    c.reactorManager = nullptr;
    return 1;
}

int InstallPointFilter(RasterSnapContext* c) {
    if (c->autoSnapOn != 1) return 1;
    ZcEdInputPointManager* manager = currentManager();
    if (!manager) return 0;
    // The points of a transparent command are asked inside the waiting prompt: taking our own
    // filter for the previous one would leave it registered for good and lose the one before.
    if (c->filterInstalled && c->filter && manager->currentPointFilter() == c->filter) return 1;
    c->previousFilter = manager->currentPointFilter();
    if (c->previousFilter && manager->revokePointFilter() != Zcad::eOk) {
        c->previousFilter = nullptr;
        return 0;
    }
    if (c->filter && manager->registerPointFilter(c->filter) == Zcad::eOk) {
        c->filterInstalled = 1;
        return 1;
    }
    if (c->previousFilter) manager->registerPointFilter(c->previousFilter);
    c->previousFilter = nullptr;
    return 0;
}

int RemovePointFilter(RasterSnapContext* c) {
    if (!c->filterInstalled) return 1;
    ZcEdInputPointManager* manager = currentManager();
    if (!manager) return 0;
    c->filterInstalled = 0;
    if (manager->revokePointFilter() != Zcad::eOk) {
        c->previousFilter = nullptr;
        return 0;
    }
    if (c->previousFilter) manager->registerPointFilter(c->previousFilter);
    c->previousFilter = nullptr;
    return 1;
}
