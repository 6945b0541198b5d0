"""PNG files from rows of 8-bit RGB pixels. Standard library only."""
import struct
import zlib


def write_png(path, width, height, rgb_rows):
    """rgb_rows: for each row of `height`, width * 3 bytes."""
    data = bytearray()
    for row in rgb_rows:
        data.append(0)  # no filter
        data += row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(bytes(data), 9)) + chunk(b"IEND", b""))
