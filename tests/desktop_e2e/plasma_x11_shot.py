#!/usr/bin/env python3
"""A screenshot of part of an X11 screen without a compositor, as a person sees it.
usage: plasma_x11_shot.py OUT.png X Y WIDTH HEIGHT

Plasma draws its panel and popups in 32-bit windows; what the screen shows
of those is left out of a dump of the 24-bit root window. Every viewable
window is dumped on its own and laid over the root's picture, lowest first."""
import os, re, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray_e2e"))
from png_file import write_png  # noqa: E402
from xwd_to_png import read_xwd  # noqa: E402

LINE = re.compile(r"^(\s*)(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$")


def dump(window, region):
    which = ["-root"] if window is None else ["-id", window]
    data = subprocess.run(["xwd", "-silent", *which], capture_output=True).stdout
    return read_xwd(data, region) if data else (0, 0, [])


def painting_order(tree):
    """Windows as (id, x, y, width, height), each below the ones after it:
    xwininfo lists children topmost first, and a window under its children."""
    nodes, stack = [], [(-1, [])]
    for line in tree.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        depth = len(m.group(1))
        node = ((m.group(2), int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))), [])
        while stack[-1][0] >= depth:
            stack.pop()
        stack[-1][1].append(node)
        stack.append((depth, node[1]))
        nodes.append(node)

    def walk(children):
        for window, grandchildren in reversed(children):
            yield window
            yield from walk(grandchildren)

    return list(walk(stack[0][1]))


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


def main():
    out, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    _, _, picture = dump(None, (x, y, w, h))
    picture = [bytearray(row) for row in picture]
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for window, wx, wy, ww, wh in painting_order(tree):
        left, top = max(wx, x), max(wy, y)
        right, bottom = min(wx + ww, x + w), min(wy + wh, y + h)
        if ww < 4 or wh < 4 or right <= left or bottom <= top or not viewable(window):
            continue
        pw, _, rows = dump(window, (left - wx, top - wy, right - left, bottom - top))
        for i, row in enumerate(rows):
            picture[top - y + i][(left - x) * 3:(left - x + pw) * 3] = row
    write_png(out, w, h, picture)


if __name__ == "__main__":
    main()
