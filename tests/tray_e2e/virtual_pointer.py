#!/usr/bin/env python3
"""Clicks at a point of a wlroots compositor's screen through a virtual pointer.

Usage: virtual_pointer.py X Y WIDTH HEIGHT
(WIDTH and HEIGHT: the size of the layout the point is in.)

A headless compositor has no input devices, so its clients have no pointer to
receive clicks on. This speaks the Wayland wire protocol itself, so that the
test needs no Wayland bindings: it creates a zwlr_virtual_pointer_v1 on the
default seat, waits for the clients to take the new pointer, moves it to the
point and clicks the left button.
"""
import struct
import sys
import time

from wayland_wire import Connection, bind, globals_of

BTN_LEFT = 0x110


def main():
    x, y, width, height = (int(value) for value in sys.argv[1:5])
    wl = Connection()
    registry, found = globals_of(wl)
    if "zwlr_virtual_pointer_manager_v1" not in found:
        raise SystemExit("the compositor offers no virtual pointer")
    manager = bind(wl, registry, found["zwlr_virtual_pointer_manager_v1"][0], "zwlr_virtual_pointer_manager_v1", 1)
    pointer = wl.new_id()
    wl.send(manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer(seat: default)
    wl.roundtrip()

    def stamp():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    wl.send(pointer, 1, struct.pack("<IIIII", stamp(), x, y, width, height))  # motion_absolute
    wl.send(pointer, 4)  # frame
    wl.roundtrip()
    # The clients bind their pointer when the seat gains one; a click before
    # that would reach nobody.
    time.sleep(0.5)
    wl.send(pointer, 1, struct.pack("<IIIII", stamp(), x, y, width, height))
    wl.send(pointer, 4)
    for state in (1, 0):
        wl.send(pointer, 2, struct.pack("<III", stamp(), BTN_LEFT, state))  # button
        wl.send(pointer, 4)
        wl.roundtrip()
        time.sleep(0.05)
    time.sleep(0.2)
    wl.send(pointer, 8)  # destroy


if __name__ == "__main__":
    main()
