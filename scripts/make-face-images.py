#!/usr/bin/python3
"""Cuts the three face pictures of the face tests out of three real, frontal
faces that Debian ships, and writes them under tests/data/faces/ as 400 x 300
PNG files in which the face spans about 140 pixels. The tests derive their
320 x 240 camera frames from these (shifts, scale, brightness).

Needs the Debian packages opencv-doc (messi5.jpg), python3-skimage
(astronaut.png), python-matplotlib-data (grace_hopper.jpg) and python3-pil. Run it with Debian's python3 and commit the
PNG files; the tests themselves do not need the packages."""
import os
import sys

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "faces")
SIZE = (400, 300)
FACE = 140.0  # face width wanted in the written picture

# (source file, face centre x, y and width in the source as the frontal-face
# cascade finds it, output name)
SOURCES = [
    ("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", 224.5, 114.5, 95.0, "face-a.png"),
    ("/usr/share/doc/opencv-doc/examples/data/messi5.jpg", 245.5, 112.5, 39.0, "face-b.png"),
    ("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", 265.5, 219.5, 229.0, "face-c.png"),
]


def main():
    os.makedirs(ROOT, exist_ok=True)
    for path, cx, cy, width, name in SOURCES:
        if not os.path.exists(path):
            sys.exit("missing %s: install opencv-doc, python3-skimage and python-matplotlib-data" % path)
        scale = FACE / width
        w = SIZE[0] / scale
        h = SIZE[1] / scale
        box = (cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)
        image = Image.open(path).convert("RGB")
        # A box past the picture's edge reaches into plain grey around it.
        over = max(0, -box[0], -box[1], box[2] - image.width, box[3] - image.height)
        cut = box
        if over > 0:
            pad = int(over) + 1
            canvas = Image.new("RGB", (image.width + 2 * pad, image.height + 2 * pad), (128, 128, 128))
            canvas.paste(image, (pad, pad))
            image = canvas
            cut = tuple(v + pad for v in box)
        out = image.resize(SIZE, Image.BICUBIC, box=cut)
        out.info.pop("icc_profile", None)  # plain sRGB pixels, no colour profile
        out.save(os.path.join(ROOT, name), optimize=True, icc_profile=None)
        print("%s: %s box %s" % (name, path, tuple(round(v, 1) for v in box)))


if __name__ == "__main__":
    main()
