/*
 * magickread.h - a picture file as ImageMagick decodes it, as one-bit pixels: an independent
 * reader for tests of the files we write.
 *
 * Test equipment only.  The picture is asked for as an 8-bit PGM and thresholded here: this
 * ImageMagick's PBM writer clears some 130 MB before it writes, seconds a call, where the PGM
 * writer takes a tenth of one.
 */
#ifndef ZELRAST_TESTSUPPORT_MAGICKREAD_H
#define ZELRAST_TESTSUPPORT_MAGICKREAD_H

#include "runcommand.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct MagickPixels {
    int columns = 0, rows = 0;
    std::vector<uint8_t> px; // row by row, 1 = ink (darker than mid grey)
    bool read() const { return columns > 0 && rows > 0; }
};

// What `convert` makes of its input `from` ("'a.cal'", "cals:'a.cg4'", or "-" with `pipe` the
// command it reads, up to its "|"), thresholded at mid grey; nothing read when it cannot.
inline MagickPixels magickPixelsOf(const std::string& from, const std::string& pipe = "") {
    std::string pgm =
        runCommand(pipe + "convert " + from + " -colorspace gray -depth 8 pgm:- 2>/dev/null");
    MagickPixels m;
    std::istringstream in(pgm);
    std::string magic;
    int columns = 0, rows = 0, most = 0;
    in >> magic >> columns >> rows >> most;
    if (magic != "P5" || columns <= 0 || rows <= 0 || most != 255) return m;
    in.get();
    std::string body((size_t)columns * rows, '\0');
    if (!in.read(body.data(), (std::streamsize)body.size())) return m;
    m.columns = columns;
    m.rows = rows;
    m.px.reserve(body.size());
    for (char v : body)
        m.px.push_back((uint8_t)v < 128);
    return m;
}

// ImageMagick's decode of a file; `coder` names its format where the name does not ("cals:").
inline MagickPixels magickPixels(const std::string& path, const std::string& coder = "") {
    return magickPixelsOf(coder + "'" + path + "'");
}

#endif
