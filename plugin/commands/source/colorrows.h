/*
 * colorrows.h - private to the colour image files: the whole open image as a row provider
 * whose rows are checked to hold the accessor's pixels, and the table from a pixel value to
 * its colour slot.
 */
#ifndef ZELRAST_COMMANDS_COLORROWS_H
#define ZELRAST_COMMANDS_COLORROWS_H

#include "commands/colorimage.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// The whole open image as rows whose buffers hold width pixels of the accessor's depth;
// null with the step's message when the provider is missing, not valid, or its rows are
// shorter than that depth needs (a definition whose depth is not its picture's).
std::unique_ptr<Ztil::RowProviderInterface>
colWholeImage(const Ztil::Image& image, const PixelAccessor& access, const wchar_t* step);

// Value to slot, for at most kCountLimit values, the values kept by the caller in an array
// indexed by slot: a power of two about four times that, so probes stay short.
class ColourSlots {
  public:
    static constexpr uint32_t kSize = 1024;
    static_assert(kSize >= 2 * CIsmColorImage::kCountLimit && (kSize & (kSize - 1)) == 0);

    ColourSlots() { std::fill(std::begin(mSlot), std::end(mSlot), -1); }
    // The slot of the value, or -1 with *at the place where it goes.
    int find(uint32_t value, const int32_t* colours, uint32_t* at) const {
        uint32_t h = (value * 0x9E3779B1u) >> 22;
        while (mSlot[h] >= 0 && static_cast<uint32_t>(colours[mSlot[h]]) != value)
            h = (h + 1) & (kSize - 1);
        *at = h;
        return mSlot[h];
    }
    void add(uint32_t at, int slot) { mSlot[at] = static_cast<int16_t>(slot); }

  private:
    int16_t mSlot[kSize];
};

#endif
