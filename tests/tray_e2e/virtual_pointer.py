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
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                obj, header = struct.unpack("<II", self.buffer[:8])
                size = header >> 16
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield obj, header & 0xFFFF, payload
            data = self.sock.recv(65536)
            if not data:
                raise SystemExit("the compositor closed the connection")
            self.buffer += data

    def roundtrip(self, on_event=lambda *event: None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        for obj, opcode, payload in self.events():
            if obj == callback and opcode == 0:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                raise SystemExit("protocol error: %r" % payload)
            on_event(obj, opcode, payload)


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    x, y, width, height = (int(value) for value in sys.argv[1:5])
    wl = Connection()
    registry = wl.new_id()
    wl.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_ = {}

    def on_event(obj, opcode, payload):
        if obj == registry and opcode == 0:  # wl_registry.global
            name, length = struct.unpack("<II", payload[:8])
            interface = payload[8:8 + length - 1].decode()
            globals_[interface] = name

    wl.roundtrip(on_event)
    name = globals_.get("zwlr_virtual_pointer_manager_v1")
    if name is None:
        raise SystemExit("the compositor offers no virtual pointer")
    manager = wl.new_id()
    wl.send(registry, 0, struct.pack("<I", name) + string("zwlr_virtual_pointer_manager_v1")
            + struct.pack("<II", 1, manager))  # wl_registry.bind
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
