#!/usr/bin/python3
"""Loads 6000 x 4000 RGB TIFF files (uncompressed, LZW with predictor 2, Deflate with
predictor 2, PackBits, JPEG; strips of 16 rows as libtiff's tiffcp writes them) and a
5100 x 6600 Group 4 fax page with our loader (bench_tiff, the window's road), Pillow's
open + load and OpenCV's imread (both on libtiff), side by side in one run, one thread
each, and prints the best wall and CPU times and the ratios (theirs / ours: above 1 means
we are faster). On a shared machine the CPU times are the fair figures.

Usage: bench/compare_tiff.py [build-dir] [repeat] [rounds]   (defaults: build, 7, 3)
Needs python3-opencv, python3-pil, python3-numpy and libtiff-tools (tiffcp).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of_both, ensure_packages, ours_both  # noqa: E402

BENCH_DIR = os.environ.get("QV_BENCH_DIR", "/tmp/qv_tiff_bench")
CASES = [
    ("uncompressed", "none.tif", None),
    ("LZW + predictor", "lzw.tif", "lzw:2"),
    ("Deflate + predictor", "zip.tif", "zip:2"),
    ("PackBits", "packbits.tif", "packbits"),
    ("JPEG q90", "jpeg.tif", "jpeg:90"),
]


def write_files():
    import numpy as np
    from PIL import Image, ImageDraw

    os.makedirs(BENCH_DIR, exist_ok=True)
    plain = os.path.join(BENCH_DIR, "none.tif")
    if not os.path.exists(plain):
        # A noisy gradient, like a photograph.
        y, x = np.mgrid[0:4000, 0:6000]
        rng = np.random.default_rng(1)
        img = np.stack([(x * (c + 1) // 7 + y // 5 + rng.integers(0, 16, x.shape)) & 255 for c in range(3)],
                       axis=2).astype(np.uint8)
        Image.fromarray(img).save(plain)
    for _, name, codec in CASES:
        path = os.path.join(BENCH_DIR, name)
        if codec and not os.path.exists(path):
            subprocess.run(["tiffcp", "-r", "16", "-c", codec, plain, path], check=True)
    fax = os.path.join(BENCH_DIR, "g4.tif")
    if not os.path.exists(fax):
        # A letter-size page at 600 dpi: lines of word-like blocks, as a scanned text page.
        page = Image.new("1", (5100, 6600), 1)
        draw = ImageDraw.Draw(page)
        rng = np.random.default_rng(2)
        for top in range(400, 6200, 90):
            x = 400
            while x < 4700:
                w = int(rng.integers(60, 400))
                draw.rectangle([x, top, min(x + w, 4700), top + 40], fill=0)
                x += w + int(rng.integers(30, 60))
        page.save(fax, compression="group4")


def main():
    ensure_packages()
    import cv2
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    cv2.setNumThreads(1)
    write_files()
    env_dir = dict(os.environ, QV_BENCH_DIR=BENCH_DIR)
    os.environ.update(env_dir)

    def pil(path):
        def load():
            with Image.open(path) as im:
                im.load()
        return load

    def cv(path):
        def load():
            if cv2.imread(path, cv2.IMREAD_UNCHANGED) is None:
                raise RuntimeError("OpenCV could not read " + path)
        return load

    def zlib_strips(path):
        # zlib's own inflate of the same Deflate strips, without the predictor: the floor for a
        # reader on zlib. Pillow and OpenCV inflate through libtiff, which Debian builds on a
        # different whole-buffer inflater, so their Deflate row is not a like-for-like pair.
        import zlib
        with Image.open(path) as im:
            offsets, counts = im.tag_v2[273], im.tag_v2[279]
        with open(path, "rb") as f:
            data = f.read()
        strips = [data[o:o + c] for o, c in zip(offsets, counts)]

        def inflate():
            for strip in strips:
                zlib.decompress(strip)
        return inflate

    rows = [(label, name) for label, name, _ in CASES] + [("Group 4 fax 5100x6600", "g4.tif")]
    # Rounds that take each tool through every case in turn, so that a machine whose speed
    # drifts treats them alike; each figure is the best over all rounds. A tool's cases run
    # together: on a virtual machine, memory another process has just given back can cost
    # the next one extra faults for a while, which would fall on whoever runs next.
    best = {}

    def keep(key, both):
        old = best.get(key)
        best[key] = both if old is None else (min(old[0], both[0]), min(old[1], both[1]))

    for _ in range(rounds):
        mine = ours_both(build, "BM_TiffFile", "bench_tiff")
        for _, name in rows:
            keep(("ours", name), mine["BM_TiffFile/" + name.split(".")[0]])
        for _, name in rows:
            keep(("Pillow", name), best_of_both(pil(os.path.join(BENCH_DIR, name)), repeat))
        for _, name in rows:
            if name != "g4.tif":
                keep(("OpenCV", name), best_of_both(cv(os.path.join(BENCH_DIR, name)), repeat))
        keep(("zlib", "zip.tif"), best_of_both(zlib_strips(os.path.join(BENCH_DIR, "zip.tif")), repeat))

    print(f"TIFF loads, best of {rounds} rounds x {repeat} runs, wall / CPU ms; "
          "ratio = their CPU / our CPU")
    print(f"{'case':24} {'ours':>15} {'Pillow':>15} {'OpenCV':>15} {'vs Pillow':>10} {'vs OpenCV':>10}")
    nan = (float("nan"), float("nan"))
    for label, name in rows:
        our_wall, our_cpu = best[("ours", name)]
        pil_wall, pil_cpu = best[("Pillow", name)]
        cv_wall, cv_cpu = best.get(("OpenCV", name), nan)
        print(f"{label:24} {our_wall:7.1f}/{our_cpu:7.1f} {pil_wall:7.1f}/{pil_cpu:7.1f} "
              f"{cv_wall:7.1f}/{cv_cpu:7.1f} {pil_cpu / our_cpu:10.2f} {cv_cpu / our_cpu:10.2f}")
        if name == "zip.tif":
            z_wall, z_cpu = best[("zlib", name)]
            print(f"{'  zlib inflate alone':24} {'':15} {z_wall:7.1f}/{z_cpu:7.1f} (floor of a zlib "
                  f"reader: ours / zlib = {our_cpu / z_cpu:.2f})")


if __name__ == "__main__":
    main()
