"""The Wayland wire protocol, spoken directly: what the test clients that
drive a compositor's input (virtual_pointer.py, kwin_pointer.py) share, so
that they need no Wayland bindings."""
import os
import socket
import struct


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


def globals_of(wl):
    """The compositor's registry and its globals, as {interface: (name, version)}."""
    registry = wl.new_id()
    wl.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    found = {}

    def on_event(obj, opcode, payload):
        if obj == registry and opcode == 0:  # wl_registry.global
            name, length = struct.unpack("<II", payload[:8])
            interface = payload[8:8 + length - 1].decode()
            found[interface] = (name, struct.unpack("<I", payload[8 + (length + 3) // 4 * 4:][:4])[0])

    wl.roundtrip(on_event)
    return registry, found


def bind(wl, registry, name, interface, version):
    """A new object bound to global `name`."""
    bound = wl.new_id()
    wl.send(registry, 0, struct.pack("<I", name) + string(interface) + struct.pack("<II", version, bound))
    return bound
