#!/usr/bin/env python3
"""Draws the pictures of the screens (menu symbol, person silhouette, card
reader, keyboard key symbols) as PNG files under ui/qml/TEV/. Plain Python,
no imaging library: every pixel is sampled from simple shapes, 4x4 per pixel
for smooth edges. Run it after changing a picture and commit the PNG files."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "qml", "TEV")
SS = 4  # samples per pixel side


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shapes):
    """shapes: list of (inside(x, y) -> bool, (r, g, b, a)); later shapes paint over earlier ones."""
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = (0, 0, 0, 0)
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    a = colour[3] / 255.0
                    acc[0] += colour[0] * a
                    acc[1] += colour[1] * a
                    acc[2] += colour[2] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [int(round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], int(round(alpha * 255))))
        pixels.append(row)
    return pixels


def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


WHITE = (255, 255, 255, 255)
BLUE = (28, 92, 156, 255)
LIGHT = (53, 162, 236, 255)
GREY = (150, 150, 150, 255)
DARK = (60, 60, 60, 255)


def menu():
    w = h = 40
    shapes = [(rect(4, 7 + i * 10, 36, 13 + i * 10, 3), WHITE) for i in range(3)]
    write_png(os.path.join(ROOT, "img", "menu.png"), w, h, render(w, h, shapes))


def person():
    w = h = 320
    shapes = [
        (rect(0, 0, 320, 320), (214, 220, 228, 255)),
        (circle(160, 118, 62), (120, 132, 148, 255)),
        (both(ellipse(160, 330, 125, 120), lambda x, y: y <= 320), (120, 132, 148, 255)),
    ]
    write_png(os.path.join(ROOT, "img", "person.png"), w, h, render(w, h, shapes))


def cardreader():
    w, h = 300, 240
    shapes = [
        # reader body with its slot and lamp
        (rect(40, 90, 260, 230, 18), DARK),
        (rect(60, 108, 240, 118, 4), (30, 30, 30, 255)),
        (circle(230, 205, 8), (1, 148, 68, 255)),
        # the card held over it
        (rect(70, 20, 230, 120, 10), LIGHT),
        (rect(86, 40, 116, 62, 4), (240, 200, 80, 255)),
        (rect(86, 84, 200, 92, 3), WHITE),
        (rect(86, 100, 170, 106, 3), WHITE),
    ]
    write_png(os.path.join(ROOT, "img", "cardreader.png"), w, h, render(w, h, shapes))


def backspace():
    w, h = 50, 70
    body = polygon([(4, 35), (18, 20), (46, 20), (46, 50), (18, 50)])
    shapes = [(body, WHITE)]
    # the cross cut out of the arrow body
    def cross(x, y):
        u, v = x - 30, y - 35
        return abs(u - v) < 2.6 and abs(u) < 8 and abs(v) < 8 or abs(u + v) < 2.6 and abs(u) < 8 and abs(v) < 8
    shapes.append((cross, (0, 0, 0, 0)))
    write_png(os.path.join(ROOT, "colibri", "images", "backspace_50x70.png"), w, h, render(w, h, shapes))


def enter():
    w, h = 50, 70
    shapes = [
        (rect(38, 14, 45, 44), WHITE),
        (rect(16, 38, 45, 45), WHITE),
        (polygon([(4, 41.5), (18, 28), (18, 55)]), WHITE),
    ]
    write_png(os.path.join(ROOT, "colibri", "images", "enter_50x70.png"), w, h, render(w, h, shapes))


if __name__ == "__main__":
    menu()
    person()
    cardreader()
    backspace()
    enter()
