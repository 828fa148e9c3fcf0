/*
 * icrtables.cpp - the classifier's tables, the search orientations and their maps.
 *
 *   icrInit, icrBuildMap, icrResetState
 *
 * The recognition engine's pi is 3.141592654, and a map's angle and its sine and cosine are
 * rounded to single precision before the cells are placed; the truncations of the cell
 * positions depend on both, so they are kept exactly.
 */
#include "icrpriv.h"

#include "heap/privheap.h"

#include <cmath>
#include <cstring>

IcrPatternSet* icrPatternSets = nullptr;
IcrOrientationMap* icrOrientationMaps = nullptr;
int16_t* icrSearchAngles = nullptr;
int32_t icrSearchAngleCount = 0;

// Rows are indexed by one offset and columns by the other. Both tables stay null until
// icrBuildTables has filled them, and icrResetState makes them null again.
int32_t (*icrBlurTable)[ICR_BLUR_EXTENT + 1] = nullptr;
int32_t (*icrProductTable)[ICR_PRODUCTS] = nullptr;
int32_t icrLastFileID = 0;
uint32_t icrHeaderSeed = ICR_HEADER_SEED;

namespace {

constexpr double ICR_PI = 3.141592654;

// Builds both tables or neither: the globals are set only after both allocations succeed and every
// entry is filled. A repeated icrInit finds them in place and returns at once.
bool icrBuildTables() {
    if (icrBlurTable && icrProductTable) return true;
    auto* blur = static_cast<int32_t(*)[ICR_BLUR_EXTENT + 1]>(
        memAlloc(sizeof(int32_t) * (ICR_BLUR_EXTENT + 1) * (ICR_BLUR_EXTENT + 1)));
    auto* product = static_cast<int32_t(*)[ICR_PRODUCTS]>(
        memAlloc(sizeof(int32_t) * ICR_PRODUCTS * ICR_PRODUCTS));
    if (!blur || !product) {
        memFree(blur);
        memFree(product);
        return false;
    }
    for (int j = 0; j <= ICR_BLUR_EXTENT; j++)
        for (int k = 0; k <= ICR_BLUR_EXTENT; k++) {
            float q = float(j * j + k * k) / float(ICR_BLUR_DIVISOR);
            // The conversion drops the fraction. The entry at 0, 0 is 255 / e^0 = 255, the
            // largest, and values fall as j and k grow.
            blur[j][k] = int32_t(255.0 / std::exp(double(q)));
        }
    for (int j = 0; j < ICR_PRODUCTS; j++)
        for (int k = 0; k < ICR_PRODUCTS; k++)
            product[j][k] = j * k;
    icrBlurTable = blur;
    icrProductTable = product;
    return true;
}

void icrFreeMaps(IcrOrientationMap* map) {
    while (map) {
        // The link must be read before its node is freed.
        IcrOrientationMap* next = map->next;
        memFree(map);
        map = next;
    }
}

} // namespace

// Fills the cells for one angle but leaves map->next alone, so the caller must set it.
void icrBuildMap(IcrOrientationMap* map, int16_t angle) {
    map->angle = angle;
    float t = float(double(angle) / 180.0 * ICR_PI);
    float s = float(std::sin(double(t)));
    float c = float(std::cos(double(t)));
    for (int j = 0; j < ICR_GRID; j++)
        for (int k = 0; k < ICR_GRID; k++) {
            // Turns the cell about the grid's centre at 9.5; adding 10 instead of 9.5 makes the
            // truncation round to the nearest cell. At angle 0, j = 3 gives int(-6.5 + 10) = 3; at
            // 90, first becomes k and second 19 - j.
            int first = int((j - 9.5) * c + (k - 9.5) * s + 10);
            int second = int((k - 9.5) * c - (j - 9.5) * s + 10);
            if (first > 19 || second > 19 || second < 0) first = ICR_OUTSIDE;
            map->source[j][k][0] = int8_t(first);
            map->source[j][k][1] = int8_t(second);
            // A negative first is not caught by the test above, so it is turned into -1 here.
            map->index[j * ICR_GRID + k] = int16_t(first < 0 ? -1 : first * ICR_GRID + second);
        }
}

int icrInit(const int16_t* orientations, int32_t count) {
    if (count < 0 || (count > 0 && !orientations)) return 0;
    if (!icrBuildTables()) return 0;

    /* The new angles and maps are built aside, so a failure leaves the old ones working. */
    int16_t* angles = static_cast<int16_t*>(memAlloc(sizeof(int16_t) * size_t(count)));
    if (!angles) return 0;
    IcrOrientationMap* maps = nullptr;
    // Appending through tail keeps the maps in the order of the angles, so the i-th map belongs to
    // icrSearchAngles[i].
    IcrOrientationMap** tail = &maps;
    for (int32_t i = 0; i < count; i++) {
        angles[i] = orientations[i];
        auto* map = static_cast<IcrOrientationMap*>(memAlloc(sizeof(IcrOrientationMap)));
        if (!map) {
            icrFreeMaps(maps);
            memFree(angles);
            return 0;
        }
        icrBuildMap(map, orientations[i]);
        // Ends the list before the map is linked, so icrFreeMaps can walk it if a later allocation
        // fails.
        map->next = nullptr;
        *tail = map;
        tail = &map->next;
    }
    // Nothing can fail from here on. The input was already copied, so orientations may even point
    // at the old icrSearchAngles.
    memFree(icrSearchAngles);
    icrFreeMaps(icrOrientationMaps);
    icrSearchAngles = angles;
    icrSearchAngleCount = count;
    icrOrientationMaps = maps;
    return 1;
}

// Puts the globals back to their starting values; icrInit must run again before the tables or maps
// are used.
void icrResetState(void) {
    icrFreeSets(&icrPatternSets);
    icrFreeMaps(icrOrientationMaps);
    icrOrientationMaps = nullptr;
    memFree(icrSearchAngles);
    icrSearchAngles = nullptr;
    icrSearchAngleCount = 0;
    memFree(icrBlurTable);
    memFree(icrProductTable);
    icrBlurTable = nullptr;
    icrProductTable = nullptr;
    icrLastFileID = 0;
    icrHeaderSeed = ICR_HEADER_SEED;
}
