#!/usr/bin/env python3
"""Draws the skin picture and the icon, and synthesises the chime, into resources/.

Only the standard library is used, so the resources can be remade on any machine:
    python3 scripts/make_resources.py
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")

KEY = (255, 0, 0)  # outside the window; the skin's bottom-left pixel

GLYPHS = {
    "t": [".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "k": ["#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."],
}


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def text_pixels(text, left, top, scale):
    lit = set()
    for n, ch in enumerate(text):
        for row, line in enumerate(GLYPHS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            lit.add((left + (n * 6 + col) * scale + dx, top + row * scale + dy))
    return lit


SKIN_SCALES = (1, 1.25, 1.5, 2, 3)


def skin(scale=1):
    """The skin for one scale of the screen, drawn at that scale so that lines and letters stay
    sharp; at 1 it is the skin itself, the window's shape is cut from."""
    width, height = round(508 * scale), round(324 * scale)
    body = (2, 40, 505, 321, 16)
    tab = (10, 4, 236, 60, 12)
    top_colour, bottom_colour = (46, 60, 92), (20, 26, 42)
    edge = (104, 128, 176)

    def inside(x, y, inset=0):
        l, t, r, b, rad = body
        tl, tt, tr, tb, trad = tab
        return (in_round_rect(x, y, l + inset, t + inset, r - inset, b - inset, rad - inset)
                or in_round_rect(x, y, tl + inset, tt + inset, tr - inset, tb - inset, trad - inset))

    def snap(v):
        return int(round(v * scale))

    # Lines one pixel wide at 1 are as many whole pixels wide at every scale, and the title's
    # pixel letters are drawn in blocks of whole pixels.
    line = max(1, round(scale))
    block = max(1, round(3 * scale))
    title = set()
    for (x, y) in text_pixels("tavik", 0, 0, 1):
        for dy in range(block):
            for dx in range(block):
                title.add((snap(26) + x * block + dx, snap(16) + y * block + dy))
    frame = (snap(14), snap(106), snap(491), snap(291))

    # The window's shape comes from the skin at 1, and the window system scales it: every pixel
    # here that touches a pixel of that shape is drawn, so no pixel of the shape shows through.
    def covered(x, y):
        for ux in range(int(x / scale), int(math.ceil((x + 1) / scale))):
            for vy in range(int(y / scale), int(math.ceil((y + 1) / scale))):
                if inside(ux, vy):
                    return True
        return False

    def pixel(x, y):
        # The design is drawn at the pixel's centre, in the skin's own coordinates.
        u, v = (x + 0.5) / scale - 0.5, (y + 0.5) / scale - 0.5
        if not inside(u, v):
            return edge if scale != 1 and covered(x, y) else KEY
        if not inside(u, v, 2):
            return edge
        if (x, y) in title:
            return (244, 200, 64)
        # The presence area, where the texts and panels lie.
        left, top, right, bottom = frame
        if left <= x < right + line and top <= y < bottom + line:
            if x < left + line or x >= right or y < top + line or y >= bottom:
                return (72, 90, 128)
            return (12, 16, 28)
        # A thin rule above the status line.
        if snap(24) <= x < snap(484) + line and snap(293) <= y < snap(293) + line:
            return (60, 74, 106)
        # Presence lamp at the end of the title tab.
        if (u - 206) ** 2 + (v - 32) ** 2 <= 49:
            return (64, 220, 96) if (u - 204) ** 2 + (v - 30) ** 2 > 4 else (190, 255, 200)
        return mix(top_colour, bottom_colour, v / 324)

    name = "skin.png" if scale == 1 else "skin@%gx.png" % scale
    write_png(os.path.join(OUT, name), width, height, pixel)


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon(size):
    """The icon drawn for one size: a speech bubble with a lamp, on the skin's colours."""
    scale = size / 64

    def pixel(x, y):
        # Sampled at the pixel's centre on the 64-unit design grid.
        u, v = (x + 0.5) / scale - 0.5, (y + 0.5) / scale - 0.5
        if not in_round_rect(u, v, 0, 0, 63, 63, 12):
            return (20, 26, 42)
        if in_round_rect(u, v, 10, 12, 53, 42, 10) or (22 <= u <= 30 and 40 <= v <= 52 and u - 22 <= 52 - v):
            if (u - 32) ** 2 + (v - 27) ** 2 <= 64:
                return (64, 220, 96)
            return (244, 200, 64)
        return mix((46, 60, 92), (20, 26, 42), v / 64)

    return pixel


def icons():
    write_png(os.path.join(OUT, "tavik.png"), 64, 64, icon(64))
    folder = os.path.join(OUT, "icons")
    os.makedirs(folder, exist_ok=True)
    for size in ICON_SIZES:
        write_png(os.path.join(folder, "%d.png" % size), size, size, icon(size))
    write_ico(os.path.join(OUT, "tavik.ico"), [os.path.join(folder, "%d.png" % size) for size in ICON_SIZES])


def write_ico(path, pngs):
    """The Windows icon: the PNG pictures as they are, which Windows reads since Vista."""
    images = []
    for png in pngs:
        with open(png, "rb") as f:
            images.append(f.read())
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for data in images:
        width, height = struct.unpack(">II", data[16:24])
        # A size of 256 is written as 0.
        ico += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(ico + b"".join(images))


def chime():
    rate, seconds = 22050, 0.45
    frames = bytearray()
    count = int(rate * seconds)
    for n in range(count):
        t = n / rate
        # Two bell-like partials, the second entering a little later, fading out.
        first = math.sin(2 * math.pi * 1318.5 * t) * math.exp(-t * 7)
        second = math.sin(2 * math.pi * 1975.5 * t) * math.exp(-(t - 0.12) * 8) if t >= 0.12 else 0.0
        attack = min(1.0, n / 200)
        release = min(1.0, (count - n) / 400)
        value = 0.45 * (first + 0.8 * second) * attack * release
        frames.append(max(0, min(255, int(round(128 + 127 * value)))))
    with wave.open(os.path.join(OUT, "chime.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for scale in SKIN_SCALES:
        skin(scale)
    icons()
    chime()
