#!/usr/bin/python3
"""Runs our resampling and rendering benchmarks and the same operations in OpenCV and Pillow,
side by side in one run on identical input sizes, and prints the ratios.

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
    rows = [
        # (our benchmark, their label, their function per thread count)
        ("rfLanczos3/" + shrink, "Pillow resize LANCZOS", lambda n: best_of_both(lambda: big_pil.resize((1500, 1000), Image.LANCZOS))),
        ("rfBicubic/" + shrink, "Pillow resize BICUBIC", lambda n: best_of_both(lambda: big_pil.resize((1500, 1000), Image.BICUBIC))),
        ("rfTriangle/" + shrink, "Pillow resize BILINEAR", lambda n: best_of_both(lambda: big_pil.resize((1500, 1000), Image.BILINEAR))),
        ("rfFastLinear/" + shrink, "Pillow reduce(4)", lambda n: best_of_both(lambda: big_pil.reduce(4))),
        ("rfNone/" + shrink, "cv2.resize NEAREST", lambda n: best_of_both(lambda: cv2.resize(big, (1500, 1000), interpolation=cv2.INTER_NEAREST))),
        ("rfNone/" + enlarge, "cv2.resize NEAREST", lambda n: best_of_both(lambda: cv2.resize(hd, (3840, 2160), interpolation=cv2.INTER_NEAREST))),
        ("rfLanczos3/" + enlarge, "cv2.resize LANCZOS4", lambda n: best_of_both(lambda: cv2.resize(hd, (3840, 2160), interpolation=cv2.INTER_LANCZOS4), 3)),
        ("rfBicubic/" + enlarge, "cv2.resize CUBIC", lambda n: best_of_both(lambda: cv2.resize(hd, (3840, 2160), interpolation=cv2.INTER_CUBIC))),
        ("rfLanczos3/" + shrink, "cv2.resize LANCZOS4", lambda n: best_of_both(lambda: cv2.resize(big, (1500, 1000), interpolation=cv2.INTER_LANCZOS4), 3)),
        ("rfBicubic/" + shrink, "cv2.resize AREA", lambda n: best_of_both(lambda: cv2.resize(big, (1500, 1000), interpolation=cv2.INTER_AREA))),
    ]
    mine = ours_both(build, "resample/", "bench_resample")
    # On one thread the ratio is of CPU times (fair on a loaded machine); on two, of wall times.
    print(f"{'operation':40} {'thr':>3} {'wall ms':>8} {'cpu ms':>8} {'their wall':>10} {'their cpu':>9} "
          f"{'them/us':>8}  tool")
    for threads in (1, 2):
        cv2.setNumThreads(threads)
        for bench, label, theirs in rows:
            key = f"resample/{bench}/threads:{threads}/real_time"
            if key not in mine:
                continue
            # Pillow runs on one thread whatever is asked.
            t = theirs(threads)
            wall, cpu = mine[key]
            ratio = t[1] / cpu if threads == 1 else t[0] / wall
            print(f"{bench:40} {threads:>3} {wall:8.2f} {cpu:8.2f} {t[0]:10.2f} {t[1]:9.2f} {ratio:8.2f}  {label}")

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
