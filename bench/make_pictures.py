#!/usr/bin/env python3
"""Writes the pictures that the conversion figures in the README are measured on.

    bench/make_pictures.py FOLDER

cells200_8.bmp   1024 x 1024, 8 bits, 200 distinct 8 x 8 cells
big4096_8.bmp    4096 x 4096, 8 bits, the same cells repeated
cells200_4.bmp   1024 x 1024, 4 bits, 200 distinct cells
cells200_1.bmp   1024 x 1024, 1 bit, 200 distinct cells
sparse_hole.bmp  a 16 x 16 8-bit picture followed by a 1 GiB hole (a sparse file)
"""
import random
import struct
import sys
from pathlib import Path


def bmp(width, height, bits, pixel):
    colors = 1 << bits
    stride = (width * bits + 31) // 32 * 4
    table = b"".join(bytes((i * 37 % 256, i * 91 % 256, i * 13 % 256, 0)) for i in range(colors))
    offset = 14 + 40 + len(table)
    rows = []
    for y in reversed(range(height)):  # bottom-up
        if bits == 8:
            row = bytes(pixel(x, y) for x in range(width))
        else:
            per = 8 // bits
            row = bytearray()
            for x0 in range(0, width, per):
                byte = 0
                for k in range(per):
                    byte = byte << bits | pixel(x0 + k, y) % colors
                row.append(byte)
            row = bytes(row)
        rows.append(row + bytes(stride - len(row)))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 0, 0, colors, 0)
    return header + info + table + data


def cells(count, seed):
    rng = random.Random(seed)
    return [[rng.randrange(256) for _ in range(64)] for _ in range(count)]


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    pattern = cells(200, 1)

    def pixel(x, y):
        cell = pattern[((y // 8) * 131 + x // 8) % 200]
        return cell[(y % 8) * 8 + x % 8]

    (out / "cells200_8.bmp").write_bytes(bmp(1024, 1024, 8, pixel))
    (out / "big4096_8.bmp").write_bytes(bmp(4096, 4096, 8, pixel))
    (out / "cells200_4.bmp").write_bytes(bmp(1024, 1024, 4, pixel))
    (out / "cells200_1.bmp").write_bytes(bmp(1024, 1024, 1, pixel))
    with open(out / "sparse_hole.bmp", "wb") as f:
        f.write(bmp(16, 16, 8, pixel))
        f.truncate(f.tell() + (1 << 30))


if __name__ == "__main__":
    main()
