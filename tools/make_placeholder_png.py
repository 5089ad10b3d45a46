#!/usr/bin/env python3
"""Draws the placeholder picture written for a picture whose data is not
available, and prints it as a C++ source file.

    tools/make_placeholder_png.py > src/doc2rtf/PlaceholderPicture.cpp

The picture is a 120 x 120 pixel, 8-bit RGB PNG showing three lines of black
text on white: "Picture not", "available on", "this machine". It is padded
with an ancillary chunk to exactly 1,245 bytes, the size the RTF group that
carries it was laid out for. Only the standard library is used (zlib and
struct); the glyphs are a small proportional bitmap font defined below.
"""

import struct
import sys
import zlib

WIDTH = 120
HEIGHT = 120
TARGET_SIZE = 1245
SCALE = 2          # every font pixel becomes SCALE x SCALE image pixels
LINE_PITCH = 20    # image pixels from one baseline to the next
LINES = ["Picture not", "available on", "this machine"]

# Glyphs: rows from the top of the ascender (row 0) to the baseline (row 6),
# '#' = ink. Width is the row length; one blank column separates glyphs.
FONT = {
    "P": ["####.",
          "#...#",
          "#...#",
          "####.",
          "#....",
          "#....",
          "#...."],
    "a": ["....",
          "....",
          ".###",
          "...#",
          ".###",
          "#..#",
          ".###"],
    "b": ["#...",
          "#...",
          "###.",
          "#..#",
          "#..#",
          "#..#",
          "###."],
    "c": ["....",
          "....",
          ".###",
          "#...",
          "#...",
          "#...",
          ".###"],
    "e": ["....",
          "....",
          ".##.",
          "#..#",
          "####",
          "#...",
          ".###"],
    "h": ["#...",
          "#...",
          "###.",
          "#..#",
          "#..#",
          "#..#",
          "#..#"],
    "i": ["#",
          ".",
          "#",
          "#",
          "#",
          "#",
          "#"],
    "l": ["#.",
          "#.",
          "#.",
          "#.",
          "#.",
          "#.",
          ".#"],
    "m": [".....",
          ".....",
          "####.",
          "#.#.#",
          "#.#.#",
          "#.#.#",
          "#.#.#"],
    "n": ["....",
          "....",
          "###.",
          "#..#",
          "#..#",
          "#..#",
          "#..#"],
    "o": ["....",
          "....",
          ".##.",
          "#..#",
          "#..#",
          "#..#",
          ".##."],
    "r": ["...",
          "...",
          "#.#",
          "##.",
          "#..",
          "#..",
          "#.."],
    "s": ["....",
          "....",
          ".###",
          "#...",
          ".##.",
          "...#",
          "###."],
    "t": [".#..",
          ".#..",
          "###.",
          ".#..",
          ".#..",
          ".#..",
          "..##"],
    "u": ["....",
          "....",
          "#..#",
          "#..#",
          "#..#",
          "#..#",
          ".###"],
    "v": [".....",
          ".....",
          "#...#",
          "#...#",
          ".#.#.",
          ".#.#.",
          "..#.."],
    " ": ["..",
          "..",
          "..",
          "..",
          "..",
          "..",
          ".."],
}
GLYPH_ROWS = 7


def line_width(text):
    return sum(len(FONT[ch][0]) + 1 for ch in text) - 1


def draw():
    """Rows of WIDTH pixels, True = ink."""
    ink = [[False] * WIDTH for _ in range(HEIGHT)]
    block = (len(LINES) - 1) * LINE_PITCH + GLYPH_ROWS * SCALE
    top = (HEIGHT - block) // 2
    for n, text in enumerate(LINES):
        y0 = top + n * LINE_PITCH
        x = (WIDTH - line_width(text) * SCALE) // 2
        for ch in text:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, cell in enumerate(row):
                    if cell != "#":
                        continue
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            ink[y0 + gy * SCALE + dy][x + gx * SCALE + dx] = True
            x += (len(glyph[0]) + 1) * SCALE
    return ink


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    raw = bytearray()
    for row in draw():
        raw.append(0)  # filter type None
        for on in row:
            raw += b"\x00\x00\x00" if on else b"\xff\xff\xff"
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    image = chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    tail = chunk(b"IEND", b"")
    room = TARGET_SIZE - len(head) - len(image) - len(tail)
    # A tEXt chunk costs 12 bytes plus its keyword, NUL and text.
    keyword = b"Comment\x00"
    if room < 12 + len(keyword):
        sys.exit("compressed image too large: %d bytes left" % room)
    text = b"Placeholder: the picture is not available on this machine."
    text = (text + b" " * room)[: room - 12 - len(keyword)]
    padding = chunk(b"tEXt", keyword + text)
    data = head + padding + image + tail
    assert len(data) == TARGET_SIZE
    return data


def main():
    data = png()
    out = sys.stdout
    out.write("// Generated by tools/make_placeholder_png.py; do not edit.\n")
    out.write('#include "doc2rtf/PlaceholderPicture.h"\n\n')
    out.write("namespace vel {\n\n")
    out.write("const std::array<uint8_t, kPlaceholderPngSize> kPlaceholderPng = {\n")
    for i in range(0, len(data), 12):
        out.write("    " + " ".join("0x%02x," % b for b in data[i : i + 12]) + "\n")
    out.write("};\n\n")
    out.write("}  // namespace vel\n")


if __name__ == "__main__":
    main()
