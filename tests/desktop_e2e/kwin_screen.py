#!/usr/bin/python3
"""Looks at a KWin session's screen through org.kde.KWin.ScreenShot2.

Usage:
  kwin_screen.py save X Y W H FILE      the area's pixels, as KWin gives them
  kwin_screen.py png FILE OUT.png       a saved area as a PNG
  kwin_screen.py same FILE FILE         exits 0 when both hold the same pixels

KWin writes the image into a pipe it is handed, and only then answers, so
the pipe is read while the call waits. KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
lets a client that is not Spectacle ask. Needs the system's Python, for GLib.
"""
import os
import struct
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray_e2e"))
from png_file import write_png  # noqa: E402

# QImage::Format_ARGB32_Premultiplied and Format_ARGB32 and Format_RGB32: on
# a little-endian machine, each pixel is the bytes B, G, R, A.
FOUR_BYTE_FORMATS = {4, 5, 6}


def capture(x, y, width, height):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    chunks = []

    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            chunks.append(pipe.read())

    reader = threading.Thread(target=drain)
    reader.start()
    options = {"native-resolution": GLib.Variant("b", True)}
    try:
        reply, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
            GLib.Variant("(iiuua{sv}h)", (x, y, width, height, options, index)), GLib.VariantType("(a{sv})"),
            Gio.DBusCallFlags.NONE, 10000, fds, None)
    finally:
        # Our copy of the pipe's writing end goes, so that the reader ends.
        del fds
    reader.join(10)
    info = reply.unpack()[0]
    if info.get("format") not in FOUR_BYTE_FORMATS:
        raise SystemExit("KWin sent an image in format %r" % info.get("format"))
    return info["width"], info["height"], info["stride"], chunks[0] if chunks else b""


def save(path, image):
    width, height, stride, data = image
    with open(path, "wb") as out:
        out.write(struct.pack("<III", width, height, stride) + data)


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height, stride = struct.unpack("<III", data[:12])
    return width, height, stride, data[12:]


def pixel_rows(image):
    width, height, stride, data = image
    return [data[y * stride:y * stride + width * 4] for y in range(height)]


def to_png(image, path):
    width, height, _, _ = image
    rows = []
    for line in pixel_rows(image):
        row = bytearray(width * 3)
        row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(row)
    write_png(path, width, height, rows)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "save":
        save(args[4], capture(*(int(value) for value in args[:4])))
    elif command == "png":
        to_png(load(args[0]), args[1])
    elif command == "same":
        sys.exit(0 if load(args[0]) == load(args[1]) else 1)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
