#!/usr/bin/python3
"""Runs our resampling and rendering benchmarks and the same operations in OpenCV and Pillow,
side by side in one run on identical input sizes, and prints the ratios of the like-for-like
pairs (same size, threads, filter and timed work); other pairs are shown labelled, without a
ratio. Pillow resizes on one thread, so it appears in the one-thread table only.

Usage: bench/compare_resample.py [build-dir]   (default: build)
Needs python3-opencv, python3-pil and python3-numpy (installed with apt-get when missing).
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of, best_of_both, ensure_packages, ours_both  # noqa: E402,F401


def ours(build, pattern, program):
    out = subprocess.run([os.path.join(build, program), "--benchmark_filter=" + pattern,
                          "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "min" or (b.get("aggregate_name") == "mean" and b["run_name"] not in result):
            result[b["run_name"]] = b["real_time"]
    # The minimum of the repetitions when present, else the mean.
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            result.setdefault(b["run_name"], b["real_time"])
    return result


def main():
    ensure_packages()
    import cv2
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rng = np.random.default_rng(1)
    big = rng.integers(0, 256, (4000, 6000, 3), dtype=np.uint8)
    hd = rng.integers(0, 256, (1080, 1920, 3), dtype=np.uint8)
    big_pil = Image.fromarray(big)
    hd_pil = Image.fromarray(hd)

    shrink = "6000x4000->1500x1000"
    enlarge = "1920x1080->3840x2160"

    def pil(image, size, flag):
        return lambda n: best_of_both(lambda: image.resize(size, flag))

    def cv(image, size, flag, repeat=7):
        return lambda n: best_of_both(lambda: cv2.resize(image, size, interpolation=flag), repeat)

    # (our benchmark, their label, their function per thread count, why the pair is not like
    # for like or None when it is, whether the tool runs on one thread only). Only like-for-like
    # pairs give a ratio; the others are shown for orientation, labelled.
    rows = [
        ("rfLanczos3/" + shrink, "Pillow resize LANCZOS", pil(big_pil, (1500, 1000), Image.LANCZOS), None, True),
        ("rfTriangle/" + shrink, "Pillow resize BILINEAR", pil(big_pil, (1500, 1000), Image.BILINEAR), None, True),
        ("rfBicubic/" + shrink, "cv2.resize AREA", cv(big, (1500, 1000), cv2.INTER_AREA), None, False),
        ("rfFastLinear/" + shrink, "Pillow reduce(4)", lambda n: best_of_both(lambda: big_pil.reduce(4)), None, True),
        ("rfNone/" + shrink, "cv2.resize NEAREST", cv(big, (1500, 1000), cv2.INTER_NEAREST), None, False),
        ("rfNone/" + enlarge, "cv2.resize NEAREST", cv(hd, (3840, 2160), cv2.INTER_NEAREST), None, False),
        ("rfLanczos3/" + enlarge, "Pillow resize LANCZOS", pil(hd_pil, (3840, 2160), Image.LANCZOS), None, True),
        ("rfBicubic/" + enlarge, "cv2.resize CUBIC (a = -0.75; ours a = -1, same 4 x 4 work)",
         cv(hd, (3840, 2160), cv2.INTER_CUBIC), None, False),
        ("rfBicubic/" + enlarge, "Pillow resize BICUBIC (a = -0.5; ours a = -1, same 4 x 4 work)",
         pil(hd_pil, (3840, 2160), Image.BICUBIC), None, True),
        ("rfBicubic/" + shrink, "Pillow resize BICUBIC", pil(big_pil, (1500, 1000), Image.BICUBIC),
         "other filter: ours averages by coverage, Pillow widens a cubic kernel", True),
        ("rfLanczos3/" + shrink, "cv2.resize LANCZOS4", cv(big, (1500, 1000), cv2.INTER_LANCZOS4, 3),
         "other filter: 8 x 8 taps, not widened for reduction; ours widens Lanczos-3", False),
        ("rfLanczos3/" + enlarge, "cv2.resize LANCZOS4", cv(hd, (3840, 2160), cv2.INTER_LANCZOS4, 3),
         "other filter: 8 x 8 taps against Lanczos-3's 6 x 6", False),
    ]
    mine = ours_both(build, "resample/", "bench_resample")
    # On one thread the ratio is of CPU times (fair on a loaded machine); on two, of wall times.
    print(f"{'operation':40} {'thr':>3} {'wall ms':>8} {'cpu ms':>8} {'their wall':>10} {'their cpu':>9} "
          f"{'them/us':>8}  tool")
    for threads in (1, 2):
        cv2.setNumThreads(threads)
        for bench, label, theirs, unmatched, one_thread in rows:
            key = f"resample/{bench}/threads:{threads}/real_time"
            # A one-thread tool has no place in the two-thread table.
            if key not in mine or (one_thread and threads > 1):
                continue
            t = theirs(threads)
            wall, cpu = mine[key]
            ratio = f"{(t[1] / cpu if threads == 1 else t[0] / wall):8.2f}" if unmatched is None else f"{'-':>8}"
            note = f"  [not like for like: {unmatched}]" if unmatched else ""
            print(f"{bench:40} {threads:>3} {wall:8.2f} {cpu:8.2f} {t[0]:10.2f} {t[1]:9.2f} {ratio}  {label}{note}")
    print("Pillow reduce(4) averages 4 x 4 source pixels, rfFastLinear start..end inclusive (5 x 5): "
          "the same box mean, with more work on our side.")

    render = (ours_both(build, "render/", "bench_render")
              if os.path.exists(os.path.join(build, "bench_render")) else {})
    if render:
        frame = rng.integers(0, 256, (1080, 1920, 3), dtype=np.uint8)
        out = np.empty_like(frame)
        memcpy_ms = best_of_both(lambda: np.copyto(out, frame), 20)
        print()
        print(f"{'render case':52} {'wall ms':>8} {'cpu ms':>8}  reference")
        for name, (wall, cpu) in sorted(render.items()):
            note = ""
            if "one_to_one" in name:
                note = (f"numpy copy of the drawn bytes {memcpy_ms[1]:.2f} ms CPU, "
                        f"ratio {cpu / memcpy_ms[1]:.2f}")
            print(f"{name:52} {wall:8.3f} {cpu:8.3f}  {note}")


if __name__ == "__main__":
    main()
