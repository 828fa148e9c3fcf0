#!/usr/bin/env python3
"""Writes the malformed reference and parameter files of the matcher tests, one tiny file per
fault.

Run from this folder; the files are committed, so this only documents how they were made."""


def record(name_line, rows, colon=": 1"):
    """A reference record: the '-' line, the class line, the ':' line, then the rows."""
    lines = ["------", name_line]
    if colon is not None:
        lines.append(colon)
    lines += ["|" + r for r in rows]
    return "\n".join(lines) + "\n"


BLOCK = ["**", "**"]
BAR = ["*", "*", "*"]

files = {
    "srf-over-fifty-records.srf": "".join(
        record("'r%02d'" % i, ["*" * (1 + i % 5)] * 2) for i in range(60)),
    "srf-oversize-image.srf": record("'big'", ["*" * 250] + ["*"] * 79) + record("'small'", BLOCK),
    "srf-no-star.srf": record("'a'", BLOCK) + record("'blank'", ["....", "    "]) +
    record("'b'", BAR),
    "srf-missing-quote.srf": record("'a'", BLOCK) + record("noquote", BLOCK) +
    record("'c'", BLOCK),
    "srf-missing-colon.srf": record("'a'", BLOCK) + record("'b'", BLOCK, colon=None) +
    record("'c'", BLOCK),
    "srf-missing-rows.srf": record("'a'", BLOCK) + record("'b'", []) + record("'c'", BLOCK),
    "srf-long-class-name.srf": record("'ABCDEFGHIJKLMNOPQRSTUVWXYZ'", BLOCK) +
    record("x 'open", BAR),
    "srf-no-record.srf": "'a'\n: 1\n|**\n|**\n",
    "srf-empty.srf": "",
    "cfg-one-number.cfg": "0.9\n",
    "cfg-not-a-number.cfg": "0.9\nheavy\n",
    "cfg-not-finite-penalty.cfg": "nan\n1.0\n",
    "cfg-not-finite-weight.cfg": "0.5\ninf\n",
    "cfg-long-first-line.cfg": "0.7" + " " * 2000 + "9.5\n2.5\n",
}

for name, text in files.items():
    with open(name, "w", newline="\n") as f:
        f.write(text)
