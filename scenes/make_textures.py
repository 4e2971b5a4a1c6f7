#!/usr/bin/env python3
"""Writes the sample scenes' texture images: PNG through zlib, JPEG through the small baseline
encoder below (YCbCr, no subsampling, the standard tables), so no image tool is needed.

    python3 scenes/make_textures.py     # rewrites scenes/textures/*
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "textures")


# ---- PNG -----------------------------------------------------------------------------------------
def png(path, width, height, pixels, alpha=False):
    """pixels: rows of (r, g, b) or (r, g, b, a) tuples."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for p in row:
            raw.extend(p[:4] if alpha else p[:3])
    colour_type = 6 if alpha else 2
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---- Baseline JPEG ---------------------------------------------------------------------------------
ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21,
    28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61,
    54, 47, 55, 62, 63]

LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51,
    87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99,
    99, 99, 99] + [99] * 32

# Huffman tables of the standard's annex K: code counts by length 1..16, then the symbols.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a353637"
    "38393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999aa2a3"
    "a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def write(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # stuffing: 0xFF in the data is followed by 0
                self.acc = self.n = 0

    def flush(self):
        if self.n:
            self.write((1 << (8 - self.n)) - 1, 8 - self.n)  # pad with ones


def magnitude(v):
    bits = 0 if v == 0 else abs(v).bit_length()
    return bits, (v if v >= 0 else v + (1 << bits) - 1)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += block[y * 8 + x] * COS[u][x] * COS[v][y]
            cu = 1 / math.sqrt(2) if u == 0 else 1.0
            cv = 1 / math.sqrt(2) if v == 0 else 1.0
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def jpeg(path, width, height, pixels):
    assert width % 8 == 0 and height % 8 == 0
    planes = [[0.0] * (width * height) for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[y][x][:3]
            i = y * width + x
            planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b
    quant = [LUMA_Q, CHROMA_Q, CHROMA_Q]
    dc_codes = [huffman_codes(DC_LUMA), huffman_codes(DC_CHROMA), huffman_codes(DC_CHROMA)]
    ac_codes = [huffman_codes(AC_LUMA), huffman_codes(AC_CHROMA), huffman_codes(AC_CHROMA)]
    bits = BitWriter()
    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):  # interleaved: one block of each component per unit
                block = [planes[c][(by + y) * width + bx + x] for y in range(8) for x in range(8)]
                coefficients = fdct(block)
                q = [int(round(coefficients[ZIGZAG[k]] / quant[c][ZIGZAG[k]])) for k in range(64)]
                size, value = magnitude(q[0] - previous_dc[c])
                previous_dc[c] = q[0]
                code, length = dc_codes[c][size]
                bits.write(code, length)
                bits.write(value, size)
                run = 0
                for k in range(1, 64):
                    if q[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        code, length = ac_codes[c][0xF0]
                        bits.write(code, length)
                        run -= 16
                    size, value = magnitude(q[k])
                    code, length = ac_codes[c][(run << 4) | size]
                    bits.write(code, length)
                    bits.write(value, size)
                    run = 0
                if run:
                    code, length = ac_codes[c][0x00]  # end of block
                    bits.write(code, length)
    bits.flush()

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    data = b"\xFF\xD8"
    data += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for i, table in enumerate([LUMA_Q, CHROMA_Q]):
        data += segment(0xDB, bytes([i]) + bytes(table[ZIGZAG[k]] for k in range(64)))
    data += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for klass, index, table in [(0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA), (1, 1, AC_CHROMA)]:
        data += segment(0xC4, bytes([(klass << 4) | index]) + bytes(table[0]) + bytes(table[1]))
    data += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    data += bytes(bits.out) + b"\xFF\xD9"
    with open(path, "wb") as f:
        f.write(data)


# ---- The pictures ----------------------------------------------------------------------------------
def brick(size=64):
    rows = []
    for y in range(size):
        row = []
        course = y // 8
        for x in range(size):
            shifted = (x + (8 if course % 2 else 0)) % 16
            mortar = y % 8 == 7 or shifted == 15
            grain = ((x * 7 + y * 13) % 11) * 3
            row.append((200, 195, 185) if mortar else (160 + grain, 70 + grain // 2, 45))
        rows.append(row)
    return rows


def wood(size=64):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            ring = math.sin((x + 6 * math.sin(y / 9.0)) / 3.0)
            t = 0.5 + 0.5 * ring
            row.append((int(120 + 70 * t), int(75 + 45 * t), int(35 + 20 * t)))
        rows.append(row)
    return rows


def tiles(size=32):
    """Roof tiles with see-through gaps (the alpha channel)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            gap = x % 8 == 0 or y % 8 == 0
            row.append((90, 40, 30, 0) if gap else (150 - (y % 8) * 6, 55, 40, 255))
        rows.append(row)
    return rows


def grass(size=32):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            n = (x * 31 + y * 17 + (x * y) % 7) % 23
            row.append((40 + n, 110 + 2 * n, 35 + n // 2))
        rows.append(row)
    return rows


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "brick.png"), 64, 64, brick())
    png(os.path.join(OUT, "roof_tiles.png"), 32, 32, tiles(), alpha=True)
    jpeg(os.path.join(OUT, "wood.jpg"), 64, 64, wood())
    jpeg(os.path.join(OUT, "grass.jpg"), 32, 32, grass())
