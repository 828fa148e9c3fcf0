#!/usr/bin/env python3
"""Writes the malformed files of the tiled, segmented and G4-page formats (C4 and B4, FileNET
IMG, DI, MMR, Intergraph, the raw bitmap and the tagged container), one tiny file per fault.

Run from this folder; the files are committed, so this only documents how they were made.  The
coded data are white rows: a white row against a white row above is the G4 code 1 (V0)."""
import struct

# ---- C4 and B4: 128-byte little-endian header, 4-byte table entries, the tiles ----


def c4_header(table=128, rows=1, bytes_per_row=8, form=4, format_word=1, data=0):
    h = bytearray(128)
    struct.pack_into("<Ihh", h, 0, table, rows, bytes_per_row)
    struct.pack_into(">I", h, 8, data)
    struct.pack_into(">H", h, 28, format_word)
    h[36] = form
    return bytes(h)


def c4_entry(tile, count):
    return struct.pack("<HH", tile, count)


V0_ROWS_THEN_NOTHING = bytes([0x80])  # one white row, then the data ends

# ---- MMR: records of 0x9B, a code letter and big-endian numbers ----


def mmr_size(columns, rows):
    return bytes([0x9B, 0x5F, 0, 0x12]) + struct.pack(">IIII", 0, rows, columns, rows) + bytes(2)


def mmr_coding(order=0, compression=7):
    return bytes([0x9B, 0x5D, 0, 2, order, compression])


MMR_NAME = bytes([0x9B, 0x4E, 0, 2, 0x30, 0x31])

# ---- DI: 164-byte little-endian header ----


def di_header(columns=64, rows=4, kind=4, blocks=(0, 0, 0, 0, 0)):
    h = bytearray(164)
    h[0:2] = b"DI"
    for i, b in enumerate(blocks):
        struct.pack_into("<I", h, 48 + 16 * i, b)
    struct.pack_into("<HII", h, 132, kind, columns, rows)
    return bytes(h)

# ---- FileNET IMG: big-endian; the tiled variant with its image header at 1024 ----


def img_segments(segments):
    table = b"".join(struct.pack(">BBH", c, r, len(d)) for c, r, d in segments)
    return table + b"".join(d for _, _, d in segments)


def img_tile(segments, magic=0x33323349, count=None):
    n = len(segments) if count is None else count
    return struct.pack(">II", magic, n) + img_segments(segments)


def img_tiled(columns, rows, tile_w, tile_h, tiles, image_magic=0x12345678):
    head = struct.pack(">IIIIIII", 0x03000000, 2, 2, columns, rows, 1, 1024).ljust(1024, b"\0")
    image = struct.pack(">IIIHHIIIIII", image_magic, 3, 2, 0, 0, 300, 0, columns, rows,
                        tile_w, tile_h)
    directory, body = b"", b""
    at = 40 + 8 * len(tiles)
    for t in tiles:
        directory += struct.pack(">II", at + len(body), len(t))
        body += t
    return head + image + directory + body


def img_simple(columns, rows, segments, count=None):
    n = len(segments) if count is None else count
    return bytes([2, 0]) + struct.pack(">hhh", n, columns, rows) + img_segments(segments)

# ---- Intergraph: 256-byte blocks, little-endian; the data right after the first block ----


def ig_header(data_type, columns, rows):
    h = bytearray(256)
    h[0], h[1] = 8, 9
    struct.pack_into("<H", h, 2, 126)
    h[4] = data_type
    struct.pack_into("<HH", h, 184, columns, 0)
    struct.pack_into("<H", h, 188, rows)
    return bytes(h)

# ---- the tagged container: big-endian, tags of four characters ----


def tagged(tile_w=16, tile_h=4, columns=32, rows=4, next_block=0, tiles=()):
    """File header, one directory block at 20 whose first entry points at a record at 248, the
    image record at 264 and its tile directory; tiles follow."""
    b = bytearray(b"xHM_\0\0\0\0" + b"0FD_" + struct.pack(">II", 1, 20))
    block = bytearray(228)
    struct.pack_into(">I", block, 0, next_block)
    struct.pack_into(">I", block, 32, 248)
    b += block
    b += b"0AR_" + struct.pack(">III", 264, 0, 1)
    image = bytearray(92)
    image[0:4] = b"6RI_"
    struct.pack_into(">Id", image, 4, 4, 300.0)
    struct.pack_into(">IIII", image, 64, columns, rows, tile_w, tile_h)
    b += image
    at = len(b) + 12 * len(tiles)
    for t in tiles:
        b += struct.pack(">IiHH", at, len(t), 0, 0)
        at += len(t)
    for t in tiles:
        b += t
    return bytes(b)


files = {
    # C4 and B4
    "c4-truncated-header.c4": c4_header()[:60],
    "c4-table-offset-64.c4": c4_header(table=64) + c4_entry(0, 1) + bytes([0xE0]),
    "c4-table-form-9.c4": c4_header(form=9) + c4_entry(0, 1) + bytes([0xE0]),
    "c4-zero-bytes-per-row.c4": c4_header(bytes_per_row=0),
    "c4-negative-rows.c4": c4_header(rows=-3),
    "c4-tile-number-past-table.c4": c4_header() + c4_entry(5, 1) + bytes([0x80]),
    "c4-tile-numbered-twice.c4": c4_header(bytes_per_row=128) + c4_entry(0, 1) + c4_entry(0, 1)
    + bytes([0x80, 0x80]),
    "c4-tile-cut-short.c4": c4_header(rows=3) + c4_entry(0, 40) + V0_ROWS_THEN_NOTHING,
    "b4-format-word-2.b4": c4_header(format_word=2) + c4_entry(0, 1) + bytes([0x80]),
    # MMR
    "mmr-record-cut-off.mmr": MMR_NAME + mmr_coding() + bytes([0x9B, 0x5F, 0, 0x12, 0]),
    "mmr-bit-order-9.mmr": mmr_size(64, 1) + mmr_coding(order=9) + bytes([0x01]),
    "mmr-compression-4.mmr": mmr_size(64, 1) + mmr_coding(compression=4) + bytes([0x01]),
    "mmr-unknown-record.mmr": MMR_NAME + bytes([0x9B, 0x41, 0, 2, 0, 0]) + mmr_size(64, 1),
    "mmr-no-size.mmr": MMR_NAME + mmr_coding() + bytes([0x01, 0, 0, 0]),
    # two white rows (1 1, stored least significant bit first), then the page ends
    "mmr-page-cut-short.mmr": mmr_size(64, 8) + mmr_coding() + bytes([0x03]),
    # DI
    "di-short-header.di": di_header()[:100],
    "di-blocks-past-end.di": di_header(blocks=(0, 1000, 0, 0, 0)) + bytes([0xFF]),
    "di-kind-3.di": di_header(kind=3) + bytes([0xFF]),
    "di-zero-columns.di": di_header(columns=0) + bytes([0xFF]),
    "di-page-cut-short.di": di_header(rows=5) + bytes([0xE0]),  # three white rows
    # FileNET IMG
    "img-variant-4.img": bytes([4]) + bytes(40),
    "img-bad-image-magic.img": img_tiled(8, 2, 8, 2, [img_tile([(0, 2, b"")])],
                                         image_magic=0x12345679),
    "img-zero-tile-width.img": img_tiled(8, 2, 0, 2, [img_tile([(0, 2, b"")])]),
    "img-bad-tile-magic.img": img_tiled(8, 2, 8, 2, [img_tile([(0, 2, b"")], magic=0x33323348)]),
    "img-tile-directory-past-end.img": img_tiled(80000, 80000, 8, 2, [img_tile([(0, 2, b"")])]),
    "img-segment-count-past-file.img": img_tiled(8, 2, 8, 2,
                                                 [img_tile([(0, 2, b"")], count=0x10000000)]),
    "img-negative-segment-count.img": img_simple(8, 2, [(0, 2, b"")], count=-1),
    "img-segments-end-early.img": img_simple(8, 4, [(0, 2, b"")]),
    "img-unknown-coding.img": img_simple(8, 4, [(0, 1, b""), (9, 3, b"\xff")]),
    "img-raw-segment-cut-short.img": img_simple(16, 3, [(1, 3, b"\xff\x00\x0f")]),
    # Intergraph
    "ig-short-header.ig": ig_header(24, 64, 2)[:100],
    "ig-zero-columns.ig": ig_header(24, 0, 2) + bytes(4),
    "ig-type-65.ig": ig_header(65, 64, 2) + bytes(16),
    # 16 columns: a repeat of five FF bytes cut at the row's two; then 80 80
    "ig-repeat-past-row-end.ig": ig_header(9, 16, 2) + bytes([0xC5, 0x00, 0x7F, 0x7F]),
    "ig-runs-cut-short.ig": ig_header(9, 16, 2) + bytes([0x7F, 0x7F, 0xC1]),
    # the raw bitmap: 1000 bytes of a 3.8 MB picture
    "raw-cut-short.raw": bytes([0x12]) + bytes(999),
    # the tagged container
    "tagged-looping-directory.tag": tagged(next_block=20)[:248],
    "tagged-zero-tile-width.tag": tagged(tile_w=0, tiles=[b"\x80"]),
    "tagged-tile-directory-past-end.tag": tagged(tile_w=1, tile_h=1, columns=4000, rows=4000),
    "tagged-wrong-file-tag.tag": tagged(tiles=[b"\x80", b"\x80"]).replace(b"0FD_", b"0FE_"),
    "tagged-tile-cut-short.tag": tagged(tiles=[V0_ROWS_THEN_NOTHING, b"\xf0"]),
}

for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
