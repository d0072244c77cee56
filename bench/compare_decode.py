#!/usr/bin/python3
"""Decodes the same 6000 x 4000 JPEG (quality 90) and RGB / RGBA PNG files with our readers,
with OpenCV's imread and with Pillow (both built on the same libjpeg-turbo and libpng), side
by side in one run, and prints the ratios; then the peak resident size of qvdump decoding
the JPEG, when qvdump is built.

Usage: bench/compare_decode.py [build-dir]   (default: build)
Needs python3-opencv, python3-pil and python3-numpy (installed with apt-get when missing).
"""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of, ensure_packages  # noqa: E402

BENCH_DIR = os.environ.get("QV_BENCH_DIR", "/tmp/qv_decode_bench")


def ours(build):
    env = dict(os.environ, QV_BENCH_DIR=BENCH_DIR)
    out = subprocess.run([os.path.join(build, "bench_decode"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True, text=True, env=env).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].replace("/real_time", "")
        best[name] = min(best.get(name, float("inf")), b["real_time"])
    return best


def qvdump_bench(build, path, runs=7):
    """The fastest of qvdump's timed loads (the whole load as Open Image does it); None
    when qvdump is not built or fails."""
    tool = os.path.join(build, "qvdump")
    if not os.path.exists(tool):
        return None
    run = subprocess.run([tool, "--bench", str(runs), path], capture_output=True, text=True)
    m = re.search(r"min_ms=([0-9.]+)", run.stderr)
    return float(m.group(1)) if run.returncode == 0 and m else None


def peak_rss_mb(build, path):
    tool = os.path.join(build, "qvdump")
    if not os.path.exists(tool) or not os.path.exists("/usr/bin/time"):
        return None
    # One load (after the warm-up one, freed before it); no output image is made.
    run = subprocess.run(["/usr/bin/time", "-v", tool, "--bench", "1", path], capture_output=True, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    return int(m.group(1)) / 1024.0 if m else None


def main():
    ensure_packages()
    import cv2
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    cv2.setNumThreads(1)
    mine = ours(build)  # also writes the images when missing
    jpg, rgb, rgba = (os.path.join(BENCH_DIR, n) for n in ("photo.jpg", "rgb.png", "rgba.png"))

    def pil(path):
        return lambda: Image.open(path).load()

    rows = [
        ("JPEG 6000x4000 q90", "BM_JpegFile", jpg, lambda: cv2.imread(jpg, cv2.IMREAD_COLOR), pil(jpg)),
        ("PNG 6000x4000 RGB", "BM_PngFile/rgb", rgb, lambda: cv2.imread(rgb, cv2.IMREAD_UNCHANGED), pil(rgb)),
        ("PNG 6000x4000 RGBA", "BM_PngFile/rgba", rgba, lambda: cv2.imread(rgba, cv2.IMREAD_UNCHANGED), pil(rgba)),
    ]
    # The ratio is ours over the faster of the two (below 1: we are faster), all on one thread.
    print(f"{'case':22} {'ours ms':>9} {'qvdump':>9} {'OpenCV':>9} {'Pillow':>9} {'us/best':>7}")
    for label, key, path, cv, pl in rows:
        t_cv, t_pil = best_of(cv), best_of(pl)
        t_ours = mine[key]
        t_dump = qvdump_bench(build, path)
        ratio = t_ours / min(t_cv, t_pil)
        dump = f"{t_dump:9.1f}" if t_dump is not None else f"{'-':>9}"
        print(f"{label:22} {t_ours:9.1f} {dump} {t_cv:9.1f} {t_pil:9.1f} {ratio:7.3f}")
    full, preview = mine["BM_JpegFile"], mine["BM_JpegPreview400x300"]
    print(f"JPEG preview 400x300 (1/8): {preview:.1f} ms, {full / preview:.1f}x faster than the full decode")
    print(f"libraries alone: libjpeg {mine['BM_LibjpegAlone']:.1f} ms, libpng RGB {mine['BM_LibpngAlone/rgb']:.1f} ms, "
          f"RGBA {mine['BM_LibpngAlone/rgba']:.1f} ms")
    rss = peak_rss_mb(build, jpg)
    if rss is not None:
        print(f"qvdump peak resident size on the JPEG: {rss:.1f} MB (bitmap 68.7 MB + 25 MB allowed)")


if __name__ == "__main__":
    main()
