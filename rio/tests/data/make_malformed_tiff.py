#!/usr/bin/env python3
"""Writes the malformed TIFF files of the raster file library tests, one tiny file per fault.

Run from this folder; the files are committed, so this only documents how they were made.
Each file is one little-endian bilevel page of 16 x 2 pixels (two pages for the cycle)."""
import struct

SHORT, LONG, ASCII = 3, 4, 2


def entry(tag, typ, count, value):
    if typ == SHORT and count == 1:
        return struct.pack("<HHIHH", tag, typ, count, value, 0)
    return struct.pack("<HHII", tag, typ, count, value)


def page(ifd, strip_at, strip_len, extra=(), next_ifd=0, compression=1):
    tags = [entry(256, LONG, 1, 16), entry(257, LONG, 1, 2), entry(258, SHORT, 1, 1),
            entry(259, SHORT, 1, compression), entry(262, SHORT, 1, 0),
            entry(273, LONG, 1, strip_at), entry(278, LONG, 1, 2),
            entry(279, LONG, 1, strip_len)]
    tags = [t for t in tags if struct.unpack_from("<H", t)[0] not in [e[0] for e in extra]]
    tags += [entry(*e) for e in extra]
    tags.sort(key=lambda t: struct.unpack_from("<H", t)[0])
    return struct.pack("<H", len(tags)) + b"".join(tags) + struct.pack("<I", next_ifd)


def file(first_ifd, *blocks):
    return b"II" + struct.pack("<HI", 42, first_ifd) + b"".join(blocks)


PIXELS = bytes([0xF0, 0x0F, 0x00, 0xFF])
IFD = 12  # after the header and the four pixel bytes
P2 = IFD + 2 + 8 * 12 + 4  # a second page right after the first

files = {
    "tiff-cyclic-ifd.tif": file(IFD, PIXELS, page(IFD, 8, 4, next_ifd=P2),
                                page(P2, 8, 4, next_ifd=IFD)),
    "tiff-ifd-past-end.tif": file(0x00FFFFF0, PIXELS),
    "tiff-huge-entry-count.tif": file(IFD, PIXELS, struct.pack("<H", 65535) + bytes(12)),
    "tiff-huge-strip-count.tif": file(IFD, PIXELS, page(IFD, 8, 4, [(273, LONG, 0x40000000, 8)])),
    "tiff-strip-table-past-end.tif": file(IFD, PIXELS,
                                          page(IFD, 8, 4, [(273, LONG, 2, 0x7FFFFF00),
                                                           (279, LONG, 2, 0x7FFFFF00)])),
    "tiff-strip-past-end.tif": file(IFD, PIXELS, page(IFD, 0x7FFFFF00, 4)),
    "tiff-strip-too-short.tif": file(IFD, PIXELS, page(IFD, 8, 3)),
    "tiff-name-past-end.tif": file(IFD, PIXELS, page(IFD, 8, 4, [(269, ASCII, 0x7FFFFFFF, 8)])),
    "tiff-resolution-past-end.tif": file(IFD, PIXELS, page(IFD, 8, 4, [(282, 5, 1, 0x7FFFFFF0)])),
    "tiff-g4-truncated.tif": file(IFD, bytes([0x26, 0xA0, 0x00, 0x00]),
                                  page(IFD, 8, 1, compression=4)),
}

# Tables that disagree on how many strips or tiles there are: two tiles by their byte counts,
# one by their offsets; and a second StripOffsets table, longer than the byte counts read
# before it, out of tag order.
TILES_AT = IFD + 2 + 12 * 12 + 4
files["tiff-tile-tables-differ.tif"] = file(
    IFD, PIXELS, page(IFD, 8, 4, [(322, LONG, 1, 16), (323, LONG, 1, 1), (324, LONG, 1, 8),
                                  (325, LONG, 2, TILES_AT)]), struct.pack("<II", 2, 2))
STRIPS_AT = IFD + 2 + 8 * 12 + 4
late_offsets = (entry(256, LONG, 1, 16) + entry(257, LONG, 1, 2) + entry(258, SHORT, 1, 1) +
                entry(259, SHORT, 1, 1) + entry(262, SHORT, 1, 0) + entry(278, LONG, 1, 1) +
                entry(279, LONG, 1, 2) + entry(273, LONG, 2, STRIPS_AT))
files["tiff-strip-offsets-after-counts.tif"] = file(
    IFD, PIXELS, struct.pack("<H", 8) + late_offsets + struct.pack("<I", 0),
    struct.pack("<II", 8, 10))

for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
