#!/usr/bin/env python3
"""Writes a 32 x 32 icon at 8 bits per pixel with a 1-bit mask from a P6 PPM."""
import struct
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + w * h * 3]
    return w, h, [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]


def main(src, dst):
    w, h, px = read_ppm(src)
    assert (w, h) == (32, 32)
    palette = sorted(set(px))
    assert len(palette) <= 256, len(palette)
    index = {c: i for i, c in enumerate(palette)}
    palette += [(0, 0, 0)] * (256 - len(palette))

    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 8, 0, w * h + h * 4, 0, 0, 256, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    xor = b"".join(bytes(index[px[y * w + x]] for x in range(w)) for y in reversed(range(h)))
    mask = bytes(h * 4)  # every pixel opaque
    image = header + colours + xor + mask
    assert len(image) == 2216

    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 8, len(image), 6 + 16)
    open(dst, "wb").write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
