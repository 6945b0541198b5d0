#!/usr/bin/env python3
"""Converts an xwd dump of a 24- or 32-bit TrueColor screen to PNG. Standard library only.
usage: xwd_to_png.py IN.xwd OUT.png
Importable: read_xwd() for scripts that piece a picture together."""
import struct
import sys

from png_file import write_png


def shift(mask):
    s = 0
    while mask and not (mask >> s) & 1:
        s += 1
    return s


def read_xwd(data, region=None):
    """The dump's pixels as (width, height, rows of RGB bytes); with region
    (x, y, width, height) in the dump's own coordinates, only that part."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = fields[:20]
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    rx, ry, rw, rh = region or (0, 0, width, height)
    rx, ry = max(rx, 0), max(ry, 0)
    rw, rh = max(min(rw, width - rx), 0), max(min(rh, height - ry), 0)
    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(ry, ry + rh):
        row = bytearray()
        line = data[offset + y * bytes_per_line + rx * step: offset + y * bytes_per_line + (rx + rw) * step]
        for x in range(rw):
            raw = line[x * step:(x + 1) * step]
            value = struct.unpack(order + "I", raw.ljust(4, b"\0") if order == "<" else raw.rjust(4, b"\0"))[0]
            row += bytes(((value & red_mask) >> rs, (value & green_mask) >> gs, (value & blue_mask) >> bs))
        rows.append(row)
    return rw, rh, rows


if __name__ == "__main__":
    write_png(sys.argv[2], *read_xwd(open(sys.argv[1], "rb").read()))
