#!/usr/bin/env python3
"""Taps a Qt program's window through Qt's TUIO touch plugin (libqt5gui5's
tuiotouch, loaded with QT_QPA_GENERIC_PLUGINS=tuiotouch): one finger down at
a point and up again, sent as TUIO 1.1 cursor bundles (OSC over UDP) to
127.0.0.1. Used where the screen has no input device of its own, such as
cage's headless backend.

    tuio-tap.py WIDTHxHEIGHT X Y [PORT]

X and Y are pixels of a window of WIDTH x HEIGHT; PORT defaults to 3333."""
import socket
import struct
import sys
import time


def pad(data):
    return data + b"\0" * (4 - len(data) % 4)


def message(address, *args):
    tags, data = ",", b""
    for a in args:
        if isinstance(a, str):
            tags += "s"
            data += pad(a.encode())
        elif isinstance(a, int):
            tags += "i"
            data += struct.pack(">i", a)
        else:
            tags += "f"
            data += struct.pack(">f", a)
    return pad(address.encode()) + pad(tags.encode()) + data


def bundle(*messages):
    out = pad(b"#bundle") + struct.pack(">Q", 1)  # time tag 1: at once
    for m in messages:
        out += struct.pack(">i", len(m)) + m
    return out


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    width, height = (float(v) for v in sys.argv[1].split("x"))
    x, y = float(sys.argv[2]) / width, float(sys.argv[3]) / height
    port = int(sys.argv[4]) if len(sys.argv) == 5 else 3333
    # Frame numbers and the finger's id grow from tap to tap.
    frame = int(time.time() * 1000) % 2**30
    finger = frame
    cur = "/tuio/2Dcur"
    frames = [
        [message(cur, "alive", finger), message(cur, "set", finger, x, y, 0.0, 0.0, 0.0)],
        [message(cur, "alive", finger), message(cur, "set", finger, x, y, 0.0, 0.0, 0.0)],
        [message(cur, "alive")],
    ]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for i, f in enumerate(frames):
        s.sendto(bundle(*f, message(cur, "fseq", frame + i)), ("127.0.0.1", port))
        time.sleep(0.08)


main()
