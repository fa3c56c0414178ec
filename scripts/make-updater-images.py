#!/usr/bin/env python3
"""Draws the update wizard's pictures (tick, cross, spinner, icons, title
panel, stripes) into updater/images. Plain Python, no imaging library."""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'updater', 'images')


def png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))
    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(segments, width, rgb):
    def pixel(x, y):
        d = min(seg_dist(x + 0.5, y + 0.5, *s) for s in segments)
        a = max(0.0, min(1.0, width / 2.0 + 0.5 - d))
        return bytes(rgb) + bytes([int(a * 255)])
    return pixel


def disc(cx, cy, r, rgb, inner=None):
    def pixel(x, y):
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        a = max(0.0, min(1.0, r + 0.5 - d))
        if inner:
            sub = inner(x, y)
            if sub[3] > 0:
                return sub
        return bytes(rgb) + bytes([int(a * 255)])
    return pixel


def gif(path, w, h, frames, palette):
    # Uncompressed LZW: a clear code before every run of codes keeps the code size fixed.
    bits = 8
    clear, end = 1 << bits, (1 << bits) + 1
    size = bits + 1

    def lzw(indices):
        out, acc, n = bytearray(), 0, 0
        codes = []
        for i, v in enumerate(indices):
            if i % 250 == 0:
                codes.append(clear)
            codes.append(v)
        codes.append(end)
        for c in codes:
            acc |= c << n
            n += size
            while n >= 8:
                out.append(acc & 0xff)
                acc >>= 8
                n -= 8
        if n:
            out.append(acc & 0xff)
        blocks = bytearray()
        for i in range(0, len(out), 255):
            part = out[i:i + 255]
            blocks.append(len(part))
            blocks.extend(part)
        return bytes(blocks) + b'\x00'

    pal = bytearray()
    for i in range(256):
        pal.extend(palette[i] if i < len(palette) else (0, 0, 0))
    data = b'GIF89a' + struct.pack('<HHBBB', w, h, 0xF7, 0, 0) + bytes(pal)
    data += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for f in frames:
        data += b'\x21\xF9\x04\x09' + struct.pack('<H', 8) + b'\x00\x00'  # 80 ms, transparent index 0
        data += b'\x2C' + struct.pack('<HHHHB', 0, 0, w, h, 0) + bytes([bits]) + lzw(f)
    data += b'\x3B'
    with open(path, 'wb') as fh:
        fh.write(data)


def main():
    os.makedirs(os.path.join(OUT, 'wizard'), exist_ok=True)
    green, red, white, blue = (46, 160, 67), (210, 40, 40), (255, 255, 255), (52, 131, 157)
    png(os.path.join(OUT, 'ok.png'), 18, 18, stroke([(3, 9.5, 7.5, 14), (7.5, 14, 15, 4)], 2.6, green))
    png(os.path.join(OUT, 'nook.png'), 16, 16, stroke([(3.5, 3.5, 12.5, 12.5), (12.5, 3.5, 3.5, 12.5)], 2.6, red))
    png(os.path.join(OUT, 'ok-white.png'), 32, 32, stroke([(6, 17, 13, 24), (13, 24, 26, 8)], 4, white))
    q = stroke([(11.5, 11, 13, 8.5), (13, 8.5, 16, 7.5), (16, 7.5, 19, 8.5), (19, 8.5, 20.5, 11),
                (20.5, 11, 19.5, 14), (19.5, 14, 16, 16.5), (16, 16.5, 16, 19.5), (16, 23.5, 16, 24)], 3, blue)
    png(os.path.join(OUT, 'help.png'), 32, 32, disc(16, 16, 15, white, q))
    png(os.path.join(OUT, 'wizard', 'ok.png'), 64, 64,
        disc(32, 32, 30, (220, 240, 224), stroke([(16, 33, 27, 44), (27, 44, 48, 20)], 7, green)))
    png(os.path.join(OUT, 'titlePanel.png'), 16, 16,
        lambda x, y: bytes(blue) + bytes([255]) if y >= 13 else bytes((255, 255, 255, 255)))
    png(os.path.join(OUT, 'stripe.png'), 4, 4,
        lambda x, y: bytes((214, 214, 214, 255)) if (x + y) % 4 == 0 else bytes((225, 225, 225, 255)))
    gif(os.path.join(OUT, 'stripe.gif'), 4, 4, [[1 if (i % 4 + i // 4) % 4 == 0 else 2 for i in range(16)]],
        [(0, 0, 0), (214, 214, 214), (225, 225, 225)])
    # Spinner: eight dots, the bright one moving round.
    palette = [(255, 255, 255)] + [(int(52 + (220 - 52) * k / 7.0), int(131 + (220 - 131) * k / 7.0),
                                   int(157 + (220 - 157) * k / 7.0)) for k in range(8)]
    frames = []
    for f in range(8):
        idx = []
        for y in range(16):
            for x in range(16):
                v = 0
                for d in range(8):
                    ang = 2 * math.pi * d / 8
                    cx, cy = 8 + 5.5 * math.cos(ang), 8 + 5.5 * math.sin(ang)
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 1.7:
                        v = 1 + (d - f) % 8
                idx.append(v)
        frames.append(idx)
    gif(os.path.join(OUT, 'roller.gif'), 16, 16, frames, palette)
    return 0


if __name__ == '__main__':
    sys.exit(main())
