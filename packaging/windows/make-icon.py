#!/usr/bin/env python3
"""Draws cendrix.ico: a disk platter on a dark tile, one sector of it wiped
white, at 16, 32 and 48 pixels. Standard library only; `--png FILE` also
writes the 48-pixel picture as a PNG to look at."""
import math
import struct
import sys
import zlib

TILE = (0x1F, 0x3A, 0x5F)
PLATTER = (0xC9, 0xD1, 0xDC)
WIPED = (0xFF, 0xFF, 0xFF)
HUB = (0x4A, 0x55, 0x63)
ARM = (0xE0, 0x5A, 0x2B)
SUPERSAMPLE = 4


def colour_at(x, y):
    """The colour and opacity at a point of the unit square (y downwards)."""
    # A tile with rounded corners.
    r = 0.16
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    dx, dy = x - 0.5, y - 0.5
    d = math.hypot(dx, dy)
    # The arm: a thick line from the lower right corner towards the hub.
    ax, ay, bx, by = 0.88, 0.88, 0.62, 0.62
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    if math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) < 0.055:
        return ARM
    if d < 0.075:
        return HUB
    if d < 0.38:
        angle = math.degrees(math.atan2(-dy, dx)) % 360
        return WIPED if 20 <= angle <= 110 else PLATTER
    return TILE


def render(size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            covered = acc[3]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // covered, acc[1] // covered, acc[2] // covered, 255 * covered // (n * n)))
        rows.append(row)
    return rows


def bmp_entry(size, rows):
    """An icon image as ICO keeps it: a BITMAPINFOHEADER of twice the height,
    bottom-up BGRA pixels, then the AND mask (all shown; alpha decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def ico(sizes):
    images = [bmp_entry(s, render(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def png(rows):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    target = "cendrix.ico"
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--png":
        with open(args[1], "wb") as f:
            f.write(png(render(48)))
        args = args[2:]
    if args:
        target = args[0]
    with open(target, "wb") as f:
        f.write(ico([16, 32, 48]))


if __name__ == "__main__":
    main()
