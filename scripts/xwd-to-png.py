#!/usr/bin/env python3
"""Converts an X window dump (xwd, 24/32 bits per pixel TrueColor, ZPixmap) into a PNG
file, optionally cropped:  xwd-to-png.py IN.xwd OUT.png [X Y WIDTH HEIGHT]"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header_size = struct.unpack(">I", data[0:4])[0]
    fields = struct.unpack(">25I", data[0:100])
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colormap_entries = fields[19]
    if bits_per_pixel not in (24, 32):
        sys.exit("xwd-to-png: only dumps of 24 or 32 bits per pixel are read")
    size = bits_per_pixel // 8
    start = header_size + 12 * colormap_entries
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = (shift(red_mask), shift(green_mask), shift(blue_mask))
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + size * width]
        row = bytearray()
        for x in range(width):
            p = int.from_bytes(line[size * x:size * (x + 1)], order)
            row += bytes(((p >> shifts[0]) & 255, (p >> shifts[1]) & 255, (p >> shifts[2]) & 255))
        rows.append(row)
    return width, height, rows


def write_png(path, rows):
    width, height = len(rows[0]) // 3, len(rows)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    if len(sys.argv) not in (3, 7):
        sys.exit(__doc__)
    _, _, rows = read_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        rows = [r[3 * x:3 * (x + w)] for r in rows[y:y + h]]
    write_png(sys.argv[2], rows)


if __name__ == "__main__":
    main()
