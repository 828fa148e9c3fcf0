/*
 * mapparam.cpp - the MAP parameter block: settings in the caller's units and their pixel
 * values for a DPI.
 *
 *   set_mapparam_val, set_mapparam_bol, set_mapparam_pens, set_mapparam_units, get_mapparam,
 *   get_mapparam_pens.
 *
 * The block lives in the library state for the process, so a conversion that sets nothing sees
 * what the previous one set.  The getters convert every length and pen width in one pass and
 * keep the results for that DPI; every setter of a value, the pens or the units makes the next
 * getter convert again.  Doubles become ints saturated at the int range, NaN as 0, so that no
 * setting can make the conversion overflow.
 */
#include <cmath>

#include "vrstate.h"

static constexpr const char vrMapSource[] = "tracelib/source/mapparam";
static constexpr long vrMapUnitsLine = 97;
static constexpr double vrMillimetresPerInch = 25.4;

static void mapReport(long line, const char* message) {
    VrReportError(vrMapSource, line, VR_LEVEL_SEVERE, VR_ERR_INTERNAL, message, nullptr, 0);
}

static int mapIsInteger(int32_t id) {
    return id == VR_MAP_SMOOTHING || id == VR_MAP_SMALL_DESTINATION;
}

/* v truncated toward zero, saturated at the int range; NaN gives 0. */
static int32_t mapTruncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

/* v rounded half away from zero, saturated as mapTruncate. */
static int32_t mapRound(double v) {
    return mapTruncate(v < 0 ? v - 0.5 : v + 0.5);
}

/* Pixel values of every length and pen width for dpi.  Units other than 'I', 'M' and 'P' are
 * reported; when the hook returns, every value becomes 1. */
static void mapConvert(int32_t dpi) {
    VrMapParams& m = vrState.mapParams;
    double d = dpi;
    auto toPixels = [&](double v) {
        return m.units == 'I'   ? mapRound(v * d)
               : m.units == 'M' ? mapRound(v / vrMillimetresPerInch * d)
                                : mapRound(v);
    };
    int valid = m.units == 'I' || m.units == 'M' || m.units == 'P';
    if (!valid) mapReport(vrMapUnitsLine, "get_param - invalid Units");
    for (int32_t id = 0; id < VR_MAP_VALUES; id++)
        m.pixels[id] = mapIsInteger(id) ? 0 : valid ? toPixels(m.lengths[id]) : 1;
    for (int32_t i = 0; i < VR_MAP_PENS; i++)
        m.penPixels[i] = valid ? toPixels(m.pens[i]) : 1;
    m.dpi = d;
    m.converted = 1;
}

static void mapEnsureConverted(int32_t dpi) {
    const VrMapParams& m = vrState.mapParams;
    if (!m.converted || m.dpi != static_cast<double>(dpi)) mapConvert(dpi);
}

void set_mapparam_val(int32_t id, double value) {
    VrMapParams& m = vrState.mapParams;
    if (id < 0 || id >= VR_MAP_VALUES) {
        mapReport(__LINE__, "set_mapparam_val() - illegal param id");
        return;
    }
    if (mapIsInteger(id))
        m.integers[id] = mapTruncate(value);
    else
        m.lengths[id] = value;
    m.converted = 0;
}

void set_mapparam_bol(int32_t id, int32_t value) {
    if (id < 2 || id > 5) {
        mapReport(__LINE__, "set_mapparam_bol() - illegal param id");
        return;
    }
    vrState.mapParams.flags[id] = value;
}

void set_mapparam_pens(const double widths[VR_MAP_PENS]) {
    VrMapParams& m = vrState.mapParams;
    if (!widths) {
        mapReport(__LINE__, "set_mapparam_pens() - no widths");
        return;
    }
    for (int32_t i = 0; i < VR_MAP_PENS; i++)
        m.pens[i] = widths[i];
    m.converted = 0;
}

void set_mapparam_units(char units) {
    vrState.mapParams.units = units;
    vrState.mapParams.converted = 0;
}

int32_t get_mapparam(int32_t id, int32_t dpi) {
    if (id < 0 || id >= VR_MAP_VALUES) {
        mapReport(__LINE__, "get_mapparam() - illegal param id");
        return 1;
    }
    mapEnsureConverted(dpi);
    const VrMapParams& m = vrState.mapParams;
    return mapIsInteger(id) ? m.integers[id] : m.pixels[id];
}

void get_mapparam_pens(int32_t selector, int32_t dpi, int32_t out[VR_MAP_PENS]) {
    if (selector != 0) mapReport(__LINE__, "get_mapparam - invalid param id");
    mapEnsureConverted(dpi);
    for (int32_t i = 0; i < VR_MAP_PENS; i++)
        out[i] = vrState.mapParams.penPixels[i];
}
