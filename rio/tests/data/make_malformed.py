#!/usr/bin/env python3
"""Writes the malformed-file corpus of the raster file library tests, one tiny file per fault.

Run from this folder; the files are committed, so this only documents how they were made."""
import struct


def be16(*values):
    return b"".join(struct.pack(">H", v & 0xFFFF) for v in values)


def pcx_header(xmax, ymax, bpl, bpp=1, planes=1):
    h = bytearray(128)
    h[0], h[1], h[2], h[3] = 10, 5, 1, bpp
    struct.pack_into("<HH", h, 8, xmax & 0xFFFF, ymax & 0xFFFF)
    h[65] = planes
    struct.pack_into("<H", h, 66, bpl)
    return bytes(h)


def run_record(start, end):
    def value(v):
        v &= 0xFFFFFFFF
        return struct.pack(">H", v & 0xFFFF) + struct.pack("<H", v >> 16)
    return value(start) + value(end)


END_OF_ROW = run_record(65535, 65535)


def own_header(version, columns, rows, byte_aligned=0, lsb_first=0):
    h = bytearray(128)
    h[0:4] = b"ZEL "
    h[4], h[5], h[6], h[7] = version, 1, 3, 2
    struct.pack_into(">IIIII", h, 10, 128, 0, 2000, 2000, rows)
    struct.pack_into(">I", h, 30, columns)
    struct.pack_into(">H", h, 50, 1)
    h[53], h[54] = byte_aligned, lsb_first
    return bytes(h)


files = {
    "pcx-truncated-header.pcx": pcx_header(15, 1, 2)[:60],
    "pcx-negative-size.pcx": pcx_header(-1, -1, 2) + bytes([0xC1, 0xFF]) * 4,
    "pcx-run-past-row-end.pcx": pcx_header(15, 1, 2) + bytes([0xFF, 0x00, 0xC1, 0xFF, 0xC1, 0xFF]),
    "pcx-truncated-row.pcx": pcx_header(15, 1, 2) + bytes([0x00]),
    "pcx-eight-bit.pcx": pcx_header(15, 1, 16, bpp=8) + bytes(32),
    "rlc-truncated-header.rlc": be16(3)[:1] + b"\x00\x0a",
    "rlc-negative-size.rlc": be16(-1, 10, 0),
    "rlc-too-many-runs.rlc": be16(1, 4) + be16(1000) + be16(1, 1) * 1000,
    "rlc-reversed-pair.rlc": be16(1, 10) + be16(2, 7, 6, 8, 10),
    "rlc-truncated-row.rlc": be16(2, 10) + be16(1, 3, 4) + be16(2, 1),
    "runs-reversed-pair.run": run_record(9, 4) + run_record(12, 14) + END_OF_ROW,
    "runs-negative-run.run": run_record(-5, 3) + run_record(-1, -7) + END_OF_ROW,
    "runs-truncated-record.run": run_record(1, 2) + END_OF_ROW + run_record(3, 4)[:5],
    # zero fill far longer than the bit register, crossing many refills, before any EOL ends
    "own-g3-endless-fill.g3": own_header(1, 64, 4, 1, 1) + bytes(20000),
}

for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
