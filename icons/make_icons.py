#!/usr/bin/env python3
"""Draws the window icon and the packaging icons of Trelvo Desktop.

The picture: a square with rounded corners filling the image but for a transparent
one-pixel margin (at 32 px: 30 x 30, corner radius 4), a vertical gradient from
violet-blue through blue to teal, a one-pixel rim lighter than the fill, and the
product's initial "T" a few shades lighter than the gradient, barely visible.
Every size is drawn from the same geometry on a 32-unit grid, anti-aliased by
coverage, so the output is the same bytes on every run (only the standard library
is used; PNGs are written with zlib at a fixed level).

Run from anywhere: python3 icons/make_icons.py  (writes next to this script)
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

FILL_STOPS = [(0.0, (0x78, 0x74, 0xF2)), (0.5, (0x68, 0x9C, 0xE0)), (1.0, (0x56, 0xC7, 0xCB))]
RIM_TOP = (0x81, 0x77, 0xFF)
RIM_BOTTOM = (0x58, 0xD4, 0xD4)
INITIAL_LIGHTEN = 0.10  # share of white mixed into the fill under the initial


def clamp(value, low=0.0, high=1.0):
    return max(low, min(high, value))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def gradient(stops, t):
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


def rounded_rect_distance(x, y, left, top, right, bottom, radius):
    """Signed distance from (x, y) to the rounded rectangle: negative inside."""
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = (max(qx, 0.0) ** 2 + max(qy, 0.0) ** 2) ** 0.5
    return outside + min(max(qx, qy), 0.0) - radius


def rect_coverage(x, y, left, top, right, bottom, scale):
    """Share of the pixel centred at (x, y) that the rectangle covers (both axes)."""
    half = 0.5 * scale
    cover_x = clamp((min(x + half, right) - max(x - half, left)) / scale)
    cover_y = clamp((min(y + half, bottom) - max(y - half, top)) / scale)
    return cover_x * cover_y


def draw(size):
    """Returns the straight-alpha RGBA bytes of the icon at `size` x `size`."""
    s = size / 32.0
    left, top, right, bottom, radius = 1 * s, 1 * s, 31 * s, 31 * s, 4 * s
    # The initial "T" on the 32-unit grid: a bar and a stem.
    bar = (10.5 * s, 9 * s, 21.5 * s, 12 * s)
    stem = (14.5 * s, 12 * s, 17.5 * s, 23 * s)
    out = bytearray()
    for row in range(size):
        y = row + 0.5
        t = clamp((y - top) / (bottom - top))
        fill = gradient(FILL_STOPS, t)
        rim = mix(RIM_TOP, RIM_BOTTOM, t)
        for column in range(size):
            x = column + 0.5
            distance = rounded_rect_distance(x, y, left, top, right, bottom, radius)
            alpha = clamp(0.5 - distance)
            if alpha <= 0.0:
                out += b"\0\0\0\0"
                continue
            initial = max(rect_coverage(x, y, *bar, 1.0), rect_coverage(x, y, *stem, 1.0))
            colour = mix(fill, mix(fill, (255, 255, 255), INITIAL_LIGHTEN), initial)
            # The rim: the outermost pixel (scaled) inside the edge.
            rim_share = clamp(distance + s + 0.5)
            colour = mix(colour, rim, rim_share)
            out += bytes(int(round(c)) for c in colour) + bytes([int(round(alpha * 255))])
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\0" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """A Windows icon holding PNG images: [(size, png_bytes)]."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return header + entries + data


def icns(images):
    """An Apple icon family holding PNG images: [(type_code, png_bytes)]."""
    body = b"".join(code + struct.pack(">I", 8 + len(image)) + image for code, image in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    pixels = {size: draw(size) for size in (16, 32, 48, 64, 128, 256, 512)}
    pngs = {size: png(size, rgba) for size, rgba in pixels.items()}
    outputs = {
        "window-icon.rgba": pixels[32],
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.png": pngs[512],
        "icon.ico": ico([(16, pngs[16]), (32, pngs[32]), (48, pngs[48]), (256, pngs[256])]),
        "icon.icns": icns([(b"ic11", pngs[32]), (b"ic12", pngs[64]), (b"ic07", pngs[128]),
                           (b"ic08", pngs[256]), (b"ic13", pngs[256]), (b"ic09", pngs[512]),
                           (b"ic14", pngs[512])]),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
