#!/usr/bin/env python3
"""Asks the application's web page, through the engine's remote-debugging port, to evaluate one
JavaScript expression as if the user had done it, and prints the value. Standard library only.
usage: devtools.py PORT EXPRESSION      (prints the page's URL with EXPRESSION "location.href")"""
import base64, json, os, socket, struct, sys, urllib.request

port, expression = sys.argv[1], sys.argv[2]
targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json" % port, timeout=5))
pages = [t for t in targets if t.get("type") == "page"]
# A blank window a page opened is not the page the user looks at.
page = next((t for t in pages if t.get("url") and not t["url"].startswith("about:")), pages[0])
path = page["webSocketDebuggerUrl"].split(port, 1)[1]

sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
key = base64.b64encode(os.urandom(16)).decode()
sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, port, key)).encode())
head = b""
while b"\r\n\r\n" not in head:
    head += sock.recv(1)
if b" 101 " not in head.split(b"\r\n", 1)[0]:
    sys.exit("devtools: no websocket: %r" % head)

def send(text):
    data = text.encode()
    mask = os.urandom(4)
    n = len(data)
    header = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n))
    sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

def read_exact(n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError
        out += chunk
    return out

def receive():
    first, second = read_exact(2)
    n = second & 0x7F
    if n == 126:
        n = struct.unpack(">H", read_exact(2))[0]
    elif n == 127:
        n = struct.unpack(">Q", read_exact(8))[0]
    return first & 0x0F, read_exact(n)

send(json.dumps({"id": 1, "method": "Runtime.evaluate",
                 "params": {"expression": expression, "userGesture": True, "returnByValue": True}}))
while True:
    opcode, payload = receive()
    if opcode != 1:
        continue
    message = json.loads(payload)
    if message.get("id") == 1:
        print(message.get("result", {}).get("result", {}).get("value", ""))
        break
