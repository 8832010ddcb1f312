#!/usr/bin/env python3
"""Writes the no-drop pointer: the arrow with a slashed circle at its lower
right, 32 x 32, monochrome (AND mask and XOR image), hot spot at the tip."""
import math
import struct
import sys

SIZE = 32
HOT_SPOT = (0, 0)

# X black, o white, anything else shows what is under the pointer.
ARROW = """
X
XX
XoX
XooX
XoooX
XooooX
XoooooX
XooooooX
XoooooooX
XooooooooX
XoooooooooX
XooooooXXXXX
XoooXooX
XooX XooX
XoX  XooX
XX    XooX
X     XooX
       XooX
       XooX
        XX
"""

# The sign: centre, edge of the black ring inside and out, white rim beyond,
# and a slash from top left to bottom right, all in pixels.
CENTRE = (18.5, 22.5)
RING_IN, RING_OUT, RIM = 3.8, 5.8, 6.9
SLASH_HALF = 1.0


def draw():
    px = [[" "] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(ARROW.strip("\n").split("\n")):
        for x, c in enumerate(row):
            px[y][x] = c
    cx, cy = CENTRE
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d > RIM:
                continue
            across = abs(dx - dy) / math.sqrt(2)  # distance from the slash's line
            black = RING_IN <= d <= RING_OUT or (d < RING_IN and across <= SLASH_HALF)
            px[y][x] = "X" if black else "o"
    return px


def rows_bits(px, bit):
    """1-bit rows, bottom row first, leftmost pixel in the high bit."""
    out = b""
    for row in reversed(px):
        value = 0
        for c in row:
            value = value << 1 | bit(c)
        out += struct.pack(">I", value)
    return out


def main(dst):
    px = draw()
    xor = rows_bits(px, lambda c: c == "o")
    mask = rows_bits(px, lambda c: c not in "Xo")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    colours = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + colours + xor + mask
    assert len(image) == 304

    cursordir = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, *HOT_SPOT, len(image), 6 + 16)
    open(dst, "wb").write(cursordir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
