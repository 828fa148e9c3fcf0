/*
 * colorrows.h - private to the colour image files: the whole open image as a row provider
 * whose rows are checked to hold the accessor's pixels.
 */
#ifndef ZELRAST_COMMANDS_COLORROWS_H
#define ZELRAST_COMMANDS_COLORROWS_H

#include "commands/colorimage.h"

#include <memory>

// The whole open image as rows whose buffers hold width pixels of the accessor's depth;
// null with the step's message when the provider is missing, not valid, or its rows are
// shorter than that depth needs (a definition whose depth is not its picture's).
std::unique_ptr<Ztil::RowProviderInterface>
colWholeImage(const Ztil::Image& image, const PixelAccessor& access, const wchar_t* step);

#endif
