#!/usr/bin/python3
"""Decodes the same 6000 x 4000 files of the simple formats with our loader (the window's road:
bench_simple_formats' simple/load_file/*), with OpenCV's cv2.imread where it reads the format
and with Pillow's open + load, side by side in one run, one thread each, and prints the best
wall and CPU times and the ratios (theirs / ours on CPU time: above 1 means we are faster).

The files (a 24-bit run-length Targa, a 32-bit uncompressed Targa, a P6 of 8 and of 16 bits, an
8-bit and a 24-bit PCX) are a noisy gradient written by Pillow (the 16-bit P6 by numpy) into
QV_BENCH_DIR (default /tmp/qv_simple_bench), where the benchmark program takes them from.

Usage: bench/compare_simple_formats.py [build-dir]   (default: build)
Needs python3-opencv, python3-pil and python3-numpy (installed with apt-get when missing).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of_both, ensure_packages, ours_both  # noqa: E402

BENCH_DIR = os.environ.get("QV_BENCH_DIR", "/tmp/qv_simple_bench")


def write_files():
    import numpy as np
    from PIL import Image

    os.makedirs(BENCH_DIR, exist_ok=True)
    y, x = np.mgrid[0:4000, 0:6000]
    rng = np.random.default_rng(1)
    rgb = np.stack([(x * (c + 1) // 7 + y // 5 + rng.integers(0, 16, x.shape)) & 255 for c in range(3)],
                   axis=2).astype(np.uint8)
    image = Image.fromarray(rgb)
    path = lambda name: os.path.join(BENCH_DIR, name)  # noqa: E731
    image.save(path("rgb24_rle.tga"), compression="tga_rle")
    image.convert("RGBA").save(path("rgba32.tga"), compression=None)
    image.save(path("rgb8.ppm"))
    wide = (rgb.astype(np.uint16) * 257 ^ rng.integers(0, 256, rgb.shape, dtype=np.uint16)).astype(">u2")
    with open(path("rgb16.ppm"), "wb") as f:
        f.write(b"P6\n6000 4000\n65535\n")
        f.write(wide.tobytes())
    image.quantize(256).save(path("pal8.pcx"))
    image.save(path("rgb24.pcx"))
    return path


def timed(fn):
    """best_of_both, with fewer runs for a decoder that takes seconds (Pillow's 16-bit P6 is
    decoded in Python)."""
    start = time.process_time()
    fn()
    return best_of_both(fn, 7 if time.process_time() - start < 1.0 else 2)


def main():
    ensure_packages()
    import cv2
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    cv2.setNumThreads(1)
    path = write_files()
    os.environ["QV_BENCH_DIR"] = BENCH_DIR
    mine = ours_both(build, "simple/load_file/", "bench_simple_formats")

    def pillow(name):
        def run():
            with Image.open(path(name)) as im:
                im.load()
        return run

    def opencv(name):
        def run():
            if cv2.imread(path(name), cv2.IMREAD_UNCHANGED) is None:
                raise RuntimeError("OpenCV could not read " + name)
        return run

    rows = [
        ("Targa 24-bit run-length", "tga_rle24", "rgb24_rle.tga", False),
        ("Targa 32-bit plain", "tga_raw32", "rgba32.tga", False),
        ("P6 8-bit", "ppm8", "rgb8.ppm", True),
        ("P6 16-bit", "ppm16", "rgb16.ppm", True),
        ("PCX 8-bit", "pcx_pal8", "pal8.pcx", False),
        ("PCX 24-bit", "pcx_rgb24", "rgb24.pcx", False),
    ]
    print("6000 x 4000, best of 7 after a warm-up (2 when a decode takes seconds), one thread;"
          " times in ms, wall / CPU")
    print(f"{'case':24} {'ours':>15} {'OpenCV':>15} {'Pillow':>15} {'ratio':>6}")
    for label, key, name, has_cv in rows:
        ours = mine["simple/load_file/" + key]
        theirs = {"Pillow": timed(pillow(name))}
        if has_cv:
            theirs["OpenCV"] = timed(opencv(name))
        fastest = min(cpu for _, cpu in theirs.values())
        cell = lambda t: f"{t[0]:6.1f} / {t[1]:6.1f}" if t else f"{'-':>15}"  # noqa: E731
        print(f"{label:24} {cell(ours):>15} {cell(theirs.get('OpenCV')):>15} {cell(theirs['Pillow']):>15} "
              f"{fastest / ours[1]:6.2f}")


if __name__ == "__main__":
    main()
