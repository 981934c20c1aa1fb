#!/usr/bin/env python3
"""Draws the program's icon, quorvane.png (256 x 256, RGBA), with the standard library only.

A blue tile with a circular arrow (the figures are recomputed) over the run's progress
bar, filled in its three colour bands. Each pixel is sampled 4 x 4 times for smooth
edges. Run it from this folder to redraw the icon: python3 draw-icon.py
"""
import math
import struct
import zlib

SIZE = 256
SAMPLES = 4

# The bar's bands, each a vertical gradient between its two colours.
GREEN = ((0, 255, 0), (225, 255, 225))
YELLOW = ((255, 255, 0), (255, 255, 202))
ORANGE = ((255, 169, 83), (255, 211, 168))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def in_round_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


# The circular arrow: a ring from START to END degrees (clockwise on screen) with a head.
RING_CENTRE = (128.0, 90.0)
RING_INNER, RING_OUTER = 30.0, 46.0
ARC_START, ARC_END = 60.0, 330.0


def arrow_head():
    angle = math.radians(ARC_END)
    mid = (RING_INNER + RING_OUTER) / 2
    base = (RING_CENTRE[0] + mid * math.cos(angle), RING_CENTRE[1] + mid * math.sin(angle))
    radial = (math.cos(angle), math.sin(angle))
    tangent = (-math.sin(angle), math.cos(angle))
    half = 20.0
    tip = (base[0] + tangent[0] * 22, base[1] + tangent[1] * 22)
    return ((base[0] + radial[0] * half, base[1] + radial[1] * half),
            (base[0] - radial[0] * half, base[1] - radial[1] * half), tip)


HEAD = arrow_head()

BAR = (40, 150, 216, 194)       # frame: left, top, right, bottom
FILL = (47, 157, 209, 187)      # inside the frame
FILLED = 0.95                   # the bar shows 95 %


def colour_at(x, y):
    """The colour (r, g, b, alpha 0..1) of the point (x, y)."""
    if not in_round_rect(x, y, 16, 16, 240, 240, 44):
        return (0, 0, 0, 0.0)
    colour = mix((74, 128, 186), (30, 64, 110), (y - 16) / 224)

    dx, dy = x - RING_CENTRE[0], y - RING_CENTRE[1]
    r = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(dy, dx)) % 360
    if (RING_INNER <= r <= RING_OUTER and ARC_START <= angle <= ARC_END) or in_triangle(x, y, *HEAD):
        colour = (255, 255, 255)

    if in_round_rect(x, y, *BAR, 8):
        colour = (250, 250, 250)
        left, top, right, bottom = FILL
        end = left + (right - left) * FILLED
        if left <= x <= end and top <= y <= bottom:
            share = (x - left) / (right - left)
            band = GREEN if share < 0.70 else YELLOW if share < 0.90 else ORANGE
            colour = mix(band[0], band[1], (y - top) / (bottom - top))
    return (*colour, 1.0)


def draw():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    cr, cg, cb, ca = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    r, g, b, a = r + cr * ca, g + cg * ca, b + cb * ca, a + ca
            n = SAMPLES * SAMPLES
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    with open("quorvane.png", "wb") as out:
        out.write(png(SIZE, SIZE, draw()))
