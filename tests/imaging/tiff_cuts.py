#!/usr/bin/env python3
"""Writes cut copies of TIFF files, as a file cut off in a transfer is.

The writers put the directory after the strips, so cutting their files
loses the directory first; each file is laid out again with its directory
and values first and its strips after them (the strips' bytes, counts and
every other entry unchanged), and then cut within its strip data.

usage: tiff_cuts.py OUT_FOLDER FRACTION[,FRACTION...] FILE...
Writes OUT_FOLDER/<name>-whole.tif and OUT_FOLDER/<name>-cut<percent>.tif,
the data cut FRACTION of the way into the strips.
"""

import os
import struct
import sys

SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 13: 4}


def relaid(data):
    order = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(order + "I", data[4:8])[0]
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    entries = []
    for i in range(count):
        at = ifd + 2 + 12 * i
        tag, kind, n = struct.unpack(order + "HHI", data[at:at + 8])
        size = SIZES[kind] * n
        field = data[at + 8:at + 12]
        if size > 4:
            (offset,) = struct.unpack(order + "I", field)
            value = data[offset:offset + size]
        else:
            value = field[:size]
        entries.append((tag, kind, n, value))

    def numbers(tag):
        for t, kind, n, value in entries:
            if t == tag:
                code = {3: "H", 4: "I"}[kind]
                return list(struct.unpack(order + code * n, value))
        raise KeyError(tag)

    strips = [data[o:o + c] for o, c in zip(numbers(273), numbers(279))]
    values_at = 8 + 2 + 12 * count + 4
    values = b""
    placed = []
    for tag, kind, n, value in entries:
        if len(value) > 4:
            placed.append(values_at + len(values))
            values += value + b"\0" * (len(value) & 1)
        else:
            placed.append(None)
    strip_offsets = []
    at = values_at + len(values)
    for s in strips:
        strip_offsets.append(at)
        at += len(s)
    out = data[:2] + struct.pack(order + "HI", 42, 8) + struct.pack(order + "H", count)
    for (tag, kind, n, value), where in zip(entries, placed):
        if tag == 273:
            kind_code = {3: "H", 4: "I"}[kind]
            value = struct.pack(order + kind_code * n, *strip_offsets)
            if len(value) > 4:
                values = values[:where - values_at] + value + values[where - values_at + len(value):]
        field = struct.pack(order + "I", where) if where is not None else value.ljust(4, b"\0")
        out += struct.pack(order + "HHI", tag, kind, n) + field
    out += struct.pack(order + "I", 0)
    head = out + values
    return head, b"".join(strips)


def main():
    folder, fractions, files = sys.argv[1], [float(f) for f in sys.argv[2].split(",")], sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    for name in files:
        with open(name, "rb") as f:
            head, strips = relaid(f.read())
        stem = os.path.splitext(os.path.basename(name))[0]
        with open(os.path.join(folder, stem + "-whole.tif"), "wb") as f:
            f.write(head + strips)
        for fraction in fractions:
            with open(os.path.join(folder, "%s-cut%d.tif" % (stem, round(fraction * 100))), "wb") as f:
                f.write(head + strips[:int(len(strips) * fraction)])


if __name__ == "__main__":
    main()
