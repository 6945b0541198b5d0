#!/usr/bin/env python3
"""A pointer of KWin's own for a headless session, driven from standard input.

Usage: kwin_pointer.py, then lines on standard input:
  move X Y    moves the pointer to X, Y of the compositor's layout
  click X Y   moves there, then presses and releases the left button
  scroll X Y  moves there, then turns the wheel one step down
Each line is answered with "ok" once KWin has taken it.

A virtual KWin has no input devices, so its clients have no pointer. This
speaks the Wayland wire protocol itself (no bindings needed) and binds KWin's
org_kde_kwin_fake_input, which KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 opens to
any client. The device lives as long as this process: started before the
desktop's clients, they find a pointer on the seat from their start, and a
click needs no wait for them to bind one.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray_e2e"))
from wayland_wire import Connection, bind, globals_of, string  # noqa: E402

BTN_LEFT = 0x110
AUTHENTICATE, BUTTON, AXIS, POINTER_MOTION_ABSOLUTE = 0, 2, 3, 9
VERTICAL_SCROLL, WHEEL_STEP = 0, 15


def fixed(value):
    return struct.pack("<i", int(value * 256))


def main():
    wl = Connection()
    registry, found = globals_of(wl)
    if "org_kde_kwin_fake_input" not in found:
        raise SystemExit("KWin offers no fake input")
    name, version = found["org_kde_kwin_fake_input"]
    if version < 3:
        raise SystemExit("KWin's fake input has no absolute motion")
    device = bind(wl, registry, name, "org_kde_kwin_fake_input", 3)
    wl.send(device, AUTHENTICATE, string("session test") + string("clicks where a user would"))
    wl.roundtrip()
    print("ok", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        x, y = float(words[1]), float(words[2])
        wl.send(device, POINTER_MOTION_ABSOLUTE, fixed(x) + fixed(y))
        wl.roundtrip()
        if words[0] == "click":
            for state in (1, 0):
                wl.send(device, BUTTON, struct.pack("<II", BTN_LEFT, state))
                wl.roundtrip()
        elif words[0] == "scroll":
            wl.send(device, AXIS, struct.pack("<I", VERTICAL_SCROLL) + fixed(WHEEL_STEP))
            wl.roundtrip()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
