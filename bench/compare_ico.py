#!/usr/bin/python3
"""Reads every image of one icon file of 10 images (16 to 256 pixels: 32-bit bitmap images
with their AND masks, the 128 and 256 pixel ones PNG-compressed) with qvdump --bench --frame
(our loader, the window's road, one image per load) and with Pillow (open, pick the size,
load), side by side in one run, and prints the sums and the ratio (theirs / ours: above 1
means we are faster). The open dialog's frame strip reads exactly this.

Usage: bench/compare_ico.py [build-dir] [runs]   (defaults: build, 25)
Needs python3-pil and python3-numpy (installed with apt-get when missing).
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of, ensure_packages  # noqa: E402

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
PNG_SIZES = {128, 256}


def picture(np, size):
    y, x = np.mgrid[0:size, 0:size]
    r = np.hypot(x - size / 2, y - size / 2)
    rgba = np.stack([(x * 255 // size), (y * 255 // size), (255 - x * 255 // size),
                     np.where(r < size * 0.45, 255, np.where(r < size * 0.5, 128, 0))], axis=2)
    return rgba.astype(np.uint8)


def bitmap_image(np, rgba):
    """A 32-bit device-independent bitmap with its AND mask, rows bottom-up."""
    size = rgba.shape[0]
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    bgra = rgba[::-1, :, [2, 1, 0, 3]].tobytes()
    and_row = (size + 31) // 32 * 4
    mask = np.packbits(rgba[::-1, :, 3] == 0, axis=1)
    mask = np.pad(mask, ((0, 0), (0, and_row - mask.shape[1]))).tobytes()
    return header + bgra + mask


def icon_file(np, Image):
    images = []
    for s in SIZES:
        rgba = picture(np, s)
        if s in PNG_SIZES:
            out = io.BytesIO()
            Image.fromarray(rgba, "RGBA").save(out, "PNG")
            images.append(out.getvalue())
        else:
            images.append(bitmap_image(np, rgba))
    data = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for s, img in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return data + b"".join(images)


def ours(build, path, frame, runs):
    err = subprocess.run([os.path.join(build, "qvdump"), "--bench", str(runs), "--frame", str(frame), path],
                         check=True, capture_output=True, text=True).stderr
    fields = dict(part.split("=") for part in err.split())
    return float(fields["min_ms"])


def main():
    ensure_packages()
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "ten-sizes.ico")
        with open(path, "wb") as f:
            f.write(icon_file(np, Image))

        def pillow_all():
            for s in SIZES:
                with Image.open(path) as im:
                    im.size = (s, s)
                    im.load()

        theirs = best_of(pillow_all, runs)
        per_frame = [ours(build, path, i, runs) for i in range(len(SIZES))]
        mine = sum(per_frame)
        print("icon of %d images (%d bytes), best of %d, one thread" % (len(SIZES), os.path.getsize(path), runs))
        for s, t in zip(SIZES, per_frame):
            print("  ours %3d x %-3d %s %7.3f ms" % (s, s, "PNG" if s in PNG_SIZES else "BMP", t))
        print("every image: ours %.3f ms, Pillow %.3f ms, ratio %.2fx" % (mine, theirs, theirs / mine))


if __name__ == "__main__":
    main()
