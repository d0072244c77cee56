#!/usr/bin/python3
"""Every reader against its peers on two 6000 x 4000 RGB pictures, side by side in one run,
one thread each:

  flat   straight ramps with four bits of noise (the picture of the older comparisons:
         rows differ little, so predictors and run-length coders do well on it);
  photo  a photograph-like picture: smooth gradients, texture at several scales, edges and
         sensor noise.

Each picture is written as TIFF by tiffcp with 16-row strips (uncompressed, LZW and Deflate
with predictor 2, PackBits, JPEG q90), as a 32-bit Targa (Pillow writes it bottom-up; a
top-down twin shows what the origin costs), a P6 of 8 bits, a GIF of 256 colours and a 24-bit
PCX, into QV_BENCH_DIR (default /tmp/qv_readers_bench), where bench_readers finds them.

Two ways, each a matched pair:
  file    whole loads from the file (from the page cache): our command-line tool's --bench
          (a fresh component and bitmap per load, as "Open Image" does) against Pillow's
          Image.open(path).load() and OpenCV's imread(path, IMREAD_UNCHANGED);
  memory  decodes of the file's bytes already in memory into fresh pictures: bench_readers'
          readers/memory_fresh against Pillow's Image.open(BytesIO(bytes)).load() and
          OpenCV's imdecode.
Pillow's GIF is its palette picture converted to RGB (ours gives 24 bits). OpenCV reads
neither Targa nor GIF nor PCX. Beside each row: our decode into a reused bitmap (the work
without fresh pages), and the floor measured in the same run: the file (or the bytes) read
once plus one pass over a fresh bitmap of the picture's size.

Figures are processor times in ms, the best over all rounds; every tool takes its cases in
turn within a round, rounds interleave the tools. Ratios are the fastest peer's time over
ours (above 1: we are faster), beside the target of the reader's row.

Usage: bench/compare_readers.py [build-dir] [rounds] [runs]   (defaults: build, 3, 3)
       bench/compare_readers.py --files     (only write the files)
Needs python3-pil, python3-opencv, python3-numpy and libtiff-tools (tiffcp).
"""
import io
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of_both, ensure_packages, flat_rgb, ours_both, photo_rgb  # noqa: E402

BENCH_DIR = os.environ.get("QV_BENCH_DIR", "/tmp/qv_readers_bench")
PICTURES = ["flat", "photo"]
# (label, file form, target ratio of the fastest peer's time over ours)
ROWS = [
    ("TIFF Deflate + predictor", "tiff_zip.tif", 1.0),
    ("TIFF JPEG q90", "tiff_jpeg.tif", 0.95),
    ("TIFF uncompressed", "tiff_none.tif", 2.0),
    ("TIFF LZW + predictor", "tiff_lzw.tif", 1.5),
    ("TIFF PackBits", "tiff_packbits.tif", 1.5),
    ("Targa 32-bit", "tga32.tga", 1.5),
    ("Targa 32-bit top-down", "tga32_top.tga", 1.5),
    ("P6 8-bit", "p6.ppm", 2.0),
    ("GIF 256 colours", "gif256.gif", 1.5),
    ("PCX 24-bit", "pcx24.pcx", 1.5),
]
TIFF_CODECS = {"tiff_none.tif": "none", "tiff_lzw.tif": "lzw:2", "tiff_zip.tif": "zip:2",
               "tiff_packbits.tif": "packbits", "tiff_jpeg.tif": "jpeg:90"}


def path_of(picture, form):
    return os.path.join(BENCH_DIR, picture + "_" + form)


def write_files():
    import numpy as np
    from PIL import Image

    os.makedirs(BENCH_DIR, exist_ok=True)
    for picture, make in (("flat", flat_rgb), ("photo", photo_rgb)):
        if all(os.path.exists(path_of(picture, form)) for _, form, _ in ROWS):
            continue
        print("writing the", picture, "files into", BENCH_DIR, file=sys.stderr)
        image = Image.fromarray(make(np))
        source = path_of(picture, "source.tif")
        image.save(source)
        for form, codec in TIFF_CODECS.items():
            subprocess.run(["tiffcp", "-r", "16", "-c", codec, source, path_of(picture, form)],
                           check=True)
        os.remove(source)
        rgba = image.convert("RGBA")
        rgba.save(path_of(picture, "tga32.tga"), compression=None)
        rgba.save(path_of(picture, "tga32_top.tga"), compression=None, orientation=1)
        image.save(path_of(picture, "p6.ppm"))
        image.quantize(256).save(path_of(picture, "gif256.gif"))
        image.save(path_of(picture, "pcx24.pcx"))


def qvdump_bench(build, path, runs):
    """(wall ms, CPU ms) of our tool's least load over runs."""
    err = subprocess.run([os.path.join(build, "qvdump"), "--bench", str(runs), path],
                         check=True, capture_output=True, text=True).stderr
    values = dict(re.findall(r"(\w+)=([0-9.]+)", err))
    return float(values["min_ms"]), float(values["min_cpu_ms"])


def main():
    ensure_packages()
    if sys.argv[1:] == ["--files"]:
        write_files()
        return
    import cv2
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    cv2.setNumThreads(1)
    write_files()
    os.environ["QV_BENCH_DIR"] = BENCH_DIR
    files = [(picture, form) for picture in PICTURES for _, form, _ in ROWS]
    data = {f: open(path_of(*f), "rb").read() for f in files}

    def pillow(f, way):
        def run():
            with Image.open(path_of(*f) if way == "file" else io.BytesIO(data[f])) as im:
                im.load()
                if im.mode == "P":
                    im.convert("RGB")
        return run

    def opencv(f, way):
        buffer = np.frombuffer(data[f], np.uint8)

        def run():
            if way == "file":
                picture = cv2.imread(path_of(*f), cv2.IMREAD_UNCHANGED)
            else:
                picture = cv2.imdecode(buffer, cv2.IMREAD_UNCHANGED)
            if picture is None:
                raise RuntimeError("OpenCV cannot read " + path_of(*f))
        return run

    readable = {f for f in files if cv2.imread(path_of(*f), cv2.IMREAD_UNCHANGED) is not None}
    best = {}

    def keep(key, both):
        old = best.get(key)
        best[key] = both if old is None else (min(old[0], both[0]), min(old[1], both[1]))

    for _ in range(rounds):
        for f in files:
            keep(("ours", "file", f), qvdump_bench(build, path_of(*f), runs))
        # Whole loads from the file are timed by qvdump above; a short minimum time keeps a
        # round of these 80 benchmarks within minutes (each decode takes tens of ms).
        mine = ours_both(build, "readers/memory|floor/", "bench_readers", repetitions=runs,
                         min_time=0.2)
        for f in files:
            name = f[0] + "_" + f[1]
            keep(("ours", "memory", f), mine["readers/memory_fresh/" + name])
            keep(("reused", "memory", f), mine["readers/memory_reused/" + name])
            keep(("floor", "file", f), mine["floor/file/" + name])
            keep(("floor", "memory", f), mine["floor/memory/" + name])
        for f in files:
            for way in ("file", "memory"):
                keep(("Pillow", way, f), best_of_both(pillow(f, way), runs))
        for f in files:
            for way in ("file", "memory"):
                if f in readable:
                    keep(("OpenCV", way, f), best_of_both(opencv(f, way), runs))

    load = os.getloadavg()
    print(f"Best of {rounds} rounds x {runs} runs; processor ms (wall ms in the ours column); "
          f"load average at the end {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} on {os.cpu_count()} cores")
    nan = (float("nan"), float("nan"))
    for picture in PICTURES:
        for way, title in (("file", "whole loads from the file"),
                           ("memory", "decodes of the bytes in memory, fresh picture")):
            print(f"\n{picture}, {title}")
            print(f"{'file':26} {'ours (wall)':>16} {'Pillow':>8} {'OpenCV':>8} {'ratio':>6} "
                  f"{'target':>6} {'reused':>8} {'floor':>8} {'ours/floor':>10}")
            for label, form, target in ROWS:
                f = (picture, form)
                ours = best[("ours", way, f)]
                peers = [best[(tool, way, f)][1] for tool in ("Pillow", "OpenCV") if (tool, way, f) in best]
                ratio = min(peers) / ours[1]
                floor = best[("floor", way, f)][1]
                print(f"{label:26} {ours[1]:7.1f} ({ours[0]:6.1f}) {best[('Pillow', way, f)][1]:8.1f} "
                      f"{best.get(('OpenCV', way, f), nan)[1]:8.1f} {ratio:6.2f} {target:6.2f} "
                      f"{best[('reused', 'memory', f)][1]:8.1f} {floor:8.1f} {ours[1] / floor:10.2f}"
                      f"{'' if ratio >= target else '  below target'}")


if __name__ == "__main__":
    main()
