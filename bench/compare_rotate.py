#!/usr/bin/python3
"""Runs our rotation benchmarks and the same rotation in OpenCV, Pillow and ImageMagick, side by
side in one run, on 6000 x 4000 RGB inputs rotated by 30 degrees onto the bounding-box canvas,
at one and at two threads, and prints the ratios of the like-for-like pairs; the other rows (the
ImageMagick process, another method) are labelled and have no ratio. Pillow rotates on one
thread and appears in the one-thread table only.

Usage: bench/compare_rotate.py [build-dir]   (default: build)
Needs python3-opencv, python3-pil, python3-numpy and imagemagick (ImageMagick is skipped when
its `convert` is missing).
"""
import math
import resource
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of, best_of_both, ensure_packages, ours_both  # noqa: E402

ANGLE = 30.0
W, H = 6000, 4000


def bounding_box_affine(cv2, angle):
    """The affine matrix and canvas size that rotate a W x H image onto its bounding box."""
    rad = math.radians(angle)
    c, s = abs(math.cos(rad)), abs(math.sin(rad))
    nw, nh = int(round(W * c + H * s)), int(round(W * s + H * c))
    m = cv2.getRotationMatrix2D((W / 2.0, H / 2.0), angle, 1.0)
    m[0, 2] += nw / 2.0 - W / 2.0
    m[1, 2] += nh / 2.0 - H / 2.0
    return m, (nw, nh)


def imagemagick_ms(path, threads):
    """(wall ms, CPU ms of the child process), the best of two runs after a warm-up."""
    convert = shutil.which("convert")
    if not convert:
        return None
    out = path + ".out.ppm"
    cmd = [convert, "-limit", "thread", str(threads), path, "-background", "black",
           "-rotate", str(-ANGLE), out]
    subprocess.run(cmd, check=True)  # warm-up (and the file cache)
    walls, cpus = [], []
    for _ in range(2):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(cmd, check=True)
        walls.append(time.perf_counter() - t)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    os.remove(out)
    return min(walls) * 1000.0, min(cpus) * 1000.0


def main():
    ensure_packages()
    import cv2
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rng = np.random.default_rng(7)
    yy, xx = np.mgrid[0:H, 0:W]
    base = ((xx + yy) // 40).astype(np.int32)
    img = np.clip(base[..., None] + rng.integers(0, 16, (H, W, 3)), 0, 255).astype(np.uint8)
    pil = Image.fromarray(img)
    m, size = bounding_box_affine(cv2, ANGLE)
    tmp = tempfile.mkdtemp()
    ppm = os.path.join(tmp, "in.ppm")
    pil.save(ppm)

    def warp(flag):
        return lambda n: best_of_both(lambda: cv2.warpAffine(img, m, size, flags=flag), 3)

    def pil_rotate(flag):
        return lambda n: best_of_both(lambda: pil.rotate(ANGLE, flag, expand=True), 2)

    # (our quality, their label, their function per thread count, why the pair is not like for
    # like or None when it is, whether the tool runs on one thread only). Only like-for-like
    # pairs (same size, threads, method and timed work) give a ratio.
    rows = [
        ("nearest", "cv2.warpAffine NEAREST", warp(cv2.INTER_NEAREST), None, False),
        ("nearest", "Pillow rotate NEAREST", pil_rotate(Image.NEAREST), None, True),
        ("bilinear", "cv2.warpAffine LINEAR", warp(cv2.INTER_LINEAR), None, False),
        ("bilinear", "Pillow rotate BILINEAR", pil_rotate(Image.BILINEAR), None, True),
        ("bicubic", "cv2.warpAffine CUBIC (a = -0.75; ours a = -1, same 4 x 4 work)", warp(cv2.INTER_CUBIC),
         None, False),
        ("bicubic", "Pillow rotate BICUBIC (a = -0.5; ours a = -1, same 4 x 4 work)", pil_rotate(Image.BICUBIC),
         None, True),
        ("fast", "ImageMagick -rotate (three shears)", lambda n: imagemagick_ms(ppm, n),
         "a whole process: start-up, reading and writing PPM files around the rotation", False),
        ("fast", "cv2.warpAffine LINEAR", warp(cv2.INTER_LINEAR),
         "other method: a bilinear warp against our three shears", False),
    ]
    mine = ours_both(build, "rotate/", "bench_rotate")
    # Reading 72 MB and writing the 140 MB canvas: the memory-bandwidth floor, measured here.
    canvas = np.empty((size[1], size[0], 3), np.uint8)
    floor_ms = best_of(lambda: (canvas.fill(0), img.sum(dtype=np.uint64)), 3)
    print(f"memory floor (write canvas + read source): {floor_ms:.1f} ms wall")
    # On one thread the ratio is of CPU times (fair on a loaded machine); on two, of wall times.
    print(f"{'ours':10} {'thr':>3} {'wall ms':>9} {'cpu ms':>8} {'x floor':>8} {'theirs wall':>11} "
          f"{'theirs cpu':>10} {'them/us':>8}  tool")
    for threads in (1, 2):
        cv2.setNumThreads(threads)
        for quality, label, theirs, unmatched, one_thread in rows:
            key = f"rotate/{quality}/30/6000x4000/threads:{threads}/real_time"
            # Pillow rotates on one thread: it has no place in the two-thread table.
            if key not in mine or (one_thread and threads > 1):
                continue
            t = theirs(threads)
            if t is None:
                continue
            wall, cpu = mine[key]
            ratio = f"{(t[1] / cpu if threads == 1 else t[0] / wall):8.2f}" if unmatched is None else f"{'-':>8}"
            note = f"  [not like for like: {unmatched}]" if unmatched else ""
            print(f"{quality:10} {threads:>3} {wall:9.1f} {cpu:8.1f} {wall / floor_ms:8.2f} {t[0]:11.1f} "
                  f"{t[1]:10.1f} {ratio}  {label}{note}")
    for key, (wall, cpu) in sorted(mine.items()):
        if "/virtual" in key:
            print(f"{key}: {wall:.2f} ms wall, {cpu:.2f} ms CPU")
    shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
