/*
 * shx_fuzz.cpp - the fuzz target of the SHX font code (shx_fuzz.h).
 */
#include "shx_fuzz.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "heap/privheap.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxdraw.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Only ever turned off while drawing: each check is and-ed in, so one bad number stays recorded
// until shxFuzzFont sets the flag again for the next input.
bool g_allFinite = true;

// Reads n doubles in a row from v, so callers that pass a record's first field rely on the
// following fields being adjacent doubles.
bool finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

/* The engine's stand-in: checks the numbers of every handle it is given. */
reditResult checkingEngine(const reditRequest& request) {
    const int32_t code = request.code();
    if (code == REDIT_LINE) {
        const GeoLine& l = request.record<REDIT_LINE>()->source;
        g_allFinite &= finite(&l.x1, 4);
    } else if (code == REDIT_ARC) {
        const GeoArc& a = request.record<REDIT_ARC>()->source;
        g_allFinite &= finite(&a.xcenter, 5);
    } else if (code == REDIT_CIRCLE) {
        const GeoCircle& c = request.record<REDIT_CIRCLE>()->source;
        g_allFinite &= finite(&c.xcenter, 3);
    } else if (code == REDIT_FONT) {
        const GeoPolyline& p = request.record<REDIT_FONT>()->poly;
        for (int32_t i = 0; i < p.vertcnt; ++i)
            g_allFinite &= finite(&p.vertlst[i].x, 2);
    }
    // The answer is the same for bad numbers and for unchecked request codes; the verdict travels
    // only through g_allFinite.
    return REDIT_OK;
}

/* The scratch file the bytes go through, one per process. */
const std::string& scratchPath() {
    // Built on the first call and reused, so successive inputs overwrite one file, while the
    // process id keeps parallel processes apart.
    static const std::string path =
        std::string(P_tmpdir) + "/zelshxfuzz" + std::to_string(getpid()) + ".shx";
    return path;
}

void drawEveryShape(ShxFont* font) {
    const GeoPoint origin{500, 500};
    const CharMatrix matrix{0.5, 0.1, -0.2, 0.5};
    // A placement that makes arcs elliptical, so that bulge arcs are faceted in one pass.
    const XformChain stretch{1.5, 0.5, 0.2, 10, 10, 0, 0, nullptr};
    const int32_t count = font->shapeCount < kShxFuzzShapes ? font->shapeCount : kShxFuzzShapes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = font->index[i].number;
        for (int vertical = 0; vertical < 2; ++vertical) {
            const uint8_t* commands = ShxFindShape(font, number, nullptr);
            if (!commands) continue;
            // Pen and scale are passed by pointer, so they start afresh for each pass and nothing
            // carries over from the previous shape.
            ShxPenState pen{0, 0, 0, 0};
            double scale = 1;
            rasterize().strokeBatch.mode =
                vertical; // the batch in one pass, single strokes in the other
            ShxDrawShape(font, commands, &origin, &matrix, &pen, &scale, 0.3, vertical,
                         vertical ? &stretch : nullptr, 2.0, 1);
        }
        // By name: the name stored before the commands the number found.
        if (const uint8_t* named = ShxFindShape(font, number, nullptr)) {
            const bool big = font->kind == SHX_KIND_BIGFONT;
            const uint8_t* start = big ? font->inUse->bytes : font->bytes + font->index[i].offset;
            const int64_t length = big ? font->inUse->remaining : font->index[i].length;
            // The name is copied out before the release below, because for a big font start points
            // into font->inUse. With the commands 6 bytes after start, the precision is 5, which
            // drops the byte just before the commands. A distance of 1 leaves the name empty and
            // skips the lookup; longer names are cut to 63 characters.
            char name[64] = "";
            if (named > start && named - start <= length)
                snprintf(name, sizeof name, "%.*s", (int)(named - start - 1), (const char*)start);
            ShxReleaseShape(font);
            if (name[0] && ShxFindShape(font, 0, name)) ShxReleaseShape(font);
        }
    }
    for (int32_t sign : {(int32_t)SHX_SIGN_DEGREE, (int32_t)SHX_SIGN_PLUSMINUS,
                         (int32_t)SHX_SIGN_DIAMETER, (int32_t)0x4E00})
        if (ShxFindShape(font, sign, nullptr)) ShxReleaseShape(font);
    ShxInBigfontRange(font, 0x81);
}

} // namespace

int shxFuzzFont(const uint8_t* data, size_t size) {
    FILE* f = fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    // An empty input skips fwrite, as data may then be null, and still leaves an empty file to
    // read.
    const bool written = size == 0 || fwrite(data, 1, size, f) == size;
    // fclose comes first in the test so that the file is closed even after a short write. A file
    // that could not be written counts as no finding.
    if (fclose(f) != 0 || !written) return 0;

    ShxResetFontCache();
    RasterizeResetState();
    rasterize().engine = checkingEngine;
    session().halfPixel = 0;
    ImageRecord& r = *frame().curImage;
    r.pixelWidth = r.pixelHeight = 1000;
    g_allFinite = true;
    // Counted after the resets, so blocks left from earlier work do not distort the comparison
    // made after the closing resets.
    const long blocks = heapLiveBlocks(heapProcess());
    for (int noFontInfo = 0; noFontInfo < 2; ++noFontInfo)
        if (ShxFont* font = ShxReadFontFile(noFontInfo, scratchPath().c_str())) {
            drawEveryShape(font);
            ShxFreeFont(font);
        }
    ShxResetFontCache();
    RasterizeResetState();
    const bool leaked = heapLiveBlocks(heapProcess()) != blocks;
    remove(scratchPath().c_str());
    return leaked || !g_allFinite ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The trap turns a finding into a crash, which is how libFuzzer notices it and keeps the
    // input.
    if (shxFuzzFont(data, size)) __builtin_trap();
    return 0;
}
