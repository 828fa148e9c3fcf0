#!/usr/bin/env python3
"""Writes icr-reference.pat, the small reference pattern file (type 2) of the classifier
tests; icr-reference.txt beside it gives its layout byte by byte.

Run from this folder; the file is committed, so this only documents how it was made."""

import struct


def record(ident, orient, size, gorient, gsize, cell):
    """One 416-byte record: 8 id bytes, four big-endian signed words, 20 lines of 20 cells."""
    out = ident.ljust(8, b"\0")[:8] + struct.pack(">hhhh", orient, size, gorient, gsize)
    for a in range(20):
        out += bytes(cell(a, b) for b in range(20))
    return out


header = struct.pack(">10H", 0x4000, 2, 0, 2, 20, 20, 39, 0, 17, 5)
records = [
    record(b"A", 0, 30, 0, 28, lambda a, b: 255 if a == b else 0),
    record(b"bc", 90, 14, 0, 12, lambda a, b: a * 12 + b),
    record(b"12345678", -90, 300, 7, 0, lambda a, b: 255 if (a, b) == (19, 0) else 0),
]
with open("icr-reference.pat", "wb") as f:
    f.write(header + b"".join(records))
