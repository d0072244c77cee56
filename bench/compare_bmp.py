#!/usr/bin/python3
"""Decodes one 6000 x 4000 24-bit BMP file with qvdump --bench (our loader, the window's
road), OpenCV's cv2.imread and Pillow's open + load, side by side in one run, and prints
the medians and the ratios (theirs / ours: above 1 means we are faster).

Usage: bench/compare_bmp.py [build-dir] [runs]   (defaults: build, 9)
Needs python3-opencv, python3-pil and python3-numpy (installed with apt-get when missing).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import ensure_packages  # noqa: E402


def timed(fn, runs):
    """Median and minimum in milliseconds of runs calls after one warm-up call."""
    fn()
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t) * 1000.0)
    return statistics.median(times), min(times)


def ours(build, path, runs):
    err = subprocess.run([os.path.join(build, "qvdump"), "--bench", str(runs), path],
                         check=True, capture_output=True, text=True).stderr
    fields = dict(part.split("=") for part in err.split())
    return float(fields["median_ms"]), float(fields["min_ms"])


def main():
    ensure_packages()
    import cv2
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    cv2.setNumThreads(1)
    # A noisy gradient, like a photograph, written as a plain bottom-up 24-bit BMP.
    y, x = np.mgrid[0:4000, 0:6000]
    rng = np.random.default_rng(1)
    img = np.stack([(x * (c + 1) // 7 + y // 5 + rng.integers(0, 16, x.shape)) & 255 for c in range(3)],
                   axis=2).astype(np.uint8)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "photo-6000x4000.bmp")
        Image.fromarray(img).save(path)
        size_mb = os.path.getsize(path) / 1e6

        def pillow():
            with Image.open(path) as im:
                im.load()

        def opencv():
            if cv2.imread(path, cv2.IMREAD_UNCHANGED) is None:
                raise RuntimeError("OpenCV could not read the file")

        results = [
            ("qvdump --bench (ours)", ours(build, path, runs)),
            ("cv2.imread", timed(opencv, runs)),
            ("PIL Image.open + load", timed(pillow, runs)),
        ]
    base = results[0][1][0]
    print(f"6000 x 4000 24-bit BMP, {size_mb:.1f} MB, {runs} runs after one warm-up (one thread each)")
    print(f"{'decoder':26} {'median ms':>10} {'min ms':>8} {'them/us':>8}")
    for name, (median, minimum) in results:
        print(f"{name:26} {median:10.2f} {minimum:8.2f} {median / base:8.2f}")


if __name__ == "__main__":
    main()
