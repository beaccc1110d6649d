#!/usr/bin/python3
"""make_bombs.py FOLDER: writes the picture bombs of the hostile fixtures.

bomb.png  a PNG whose header declares 100000 x 100000 pixels, with ten rows of data (3 KB)
bomb.gif  a GIF with a 65535 x 65535 canvas and 2000 frames of one pixel (30 KB)
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows):
    raw = b"".join(b"\0" + bytes(width * 3) for _ in range(rows))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def gif(width, height, frames):
    # Two colours; each frame one pixel at the corner (LZW code size 2: clear, index 0, end).
    frame = b"\x2c" + struct.pack("<HHHH", 0, 0, 1, 1) + b"\x00" + b"\x02\x02\x44\x01\x00"
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
            + frame * frames + b";")


folder = sys.argv[1]
with open(folder + "/bomb.png", "wb") as out:
    out.write(png(100000, 100000, 10))
with open(folder + "/bomb.gif", "wb") as out:
    out.write(gif(65535, 65535, 2000))
