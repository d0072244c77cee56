#!/usr/bin/python3
"""Large images on the layers-file roads, with wall time and peak resident size of every step
measured by /usr/bin/time -v, each step in a process of its own, in one run:

  a photograph-like JPEG of WIDTH x HEIGHT (generated here in strips and encoded by
  libjpeg-turbo through pnmtojpeg, never kept in memory whole) with two 1500 x 1000 layers
  over it; qvlayers building its layers file and qvdump --layers reading it back, as a user
  runs them; and the steps of bench_large_layers: decoding the JPEG, loading and saving the
  layers file beside zlib's own inflate and deflate of the same data at the same level, and
  the window's whole road (the JPEG, the layers file, Fit, a paint), one step after the other
  and as the window takes it now (the reads on worker threads, a reduced picture first).

Like is compared with like: the load fills bitmaps whose fresh pages a helper thread faults
in, so its floor inflates into bitmaps allocated and filled the same way (and both run again
without the helper, QV_PREFAULT=0); the save syncs its file to disk, and so does its floor;
every figure of a row comes from the same process (the fastest of --repeat).

Usage: bench/compare_layers_large.py [build-dir] [--size 24000x16000] [--work DIR]
                                     [--before DIR]
  --before DIR   also runs the qvdump and qvlayers found in DIR (an older build) on the same
                 files, for a before/after table.
  --size 40000x25000 is the 1-gigapixel road: about 6 GB at its peak (the decoded image and
                 the layers file's layers, both held while the file replaces the layers).
Needs python3-numpy, netpbm (pnmtojpeg) and /usr/bin/time.
"""
import argparse
import json
import os
import re
import subprocess
import sys

TIME = "/usr/bin/time"


def photo_like_strips(width, height, rows_per_strip=256):
    """Rows of a smooth picture with some detail: broad tonal gradients, soft round shapes and
    a faint fine texture, as RGB bytes, a strip at a time."""
    import numpy as np
    x = np.arange(width, dtype=np.float32) / width
    # Separable pieces: along x, along y, and their products make the picture.
    ax = np.stack([np.sin(5.0 * x + c) for c in (0.0, 1.3, 2.1)])
    bx = np.stack([np.exp(-((x - c) / 0.08) ** 2) for c in (0.3, 0.62, 0.8)])
    tx = np.sin(x * width * 0.37).astype(np.float32)
    for y0 in range(0, height, rows_per_strip):
        rows = min(rows_per_strip, height - y0)
        y = (np.arange(y0, y0 + rows, dtype=np.float32) / height)[:, None]
        ty = np.sin(np.arange(y0, y0 + rows, dtype=np.float32) * 0.29)[:, None]
        strip = np.empty((rows, width, 3), dtype=np.uint8)
        for c in range(3):
            v = 110 + 50 * ax[c][None, :] * np.cos(3.0 * y + c) + 70 * (1 - y) * (c == 2)
            v = v + 60 * bx[c][None, :] * np.exp(-((y - 0.3 - 0.2 * c) / 0.1) ** 2)
            v = v + 3 * tx[None, :] * ty
            strip[:, :, c] = np.clip(v, 0, 255).astype(np.uint8)
        yield strip.tobytes()


def make_jpeg(path, width, height, quality=90):
    tmp = path + ".part"
    with open(tmp, "wb") as out:
        enc = subprocess.Popen(["pnmtojpeg", "-quality=%d" % quality], stdin=subprocess.PIPE, stdout=out)
        enc.stdin.write(b"P6\n%d %d\n255\n" % (width, height))
        for strip in photo_like_strips(width, height):
            enc.stdin.write(strip)
        enc.stdin.close()
        if enc.wait() != 0:
            sys.exit("pnmtojpeg failed")
    os.replace(tmp, path)


def timed(cmd, env=None):
    """(wall s, CPU s (user + system), peak resident MB, the command's stdout) of one run
    under time -v."""
    run = subprocess.run([TIME, "-v"] + cmd, capture_output=True, text=True, env=env)
    if run.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), run.stderr[-2000:]))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", run.stderr)
    h, m, s = wall.groups()
    seconds = int(h or 0) * 3600 + int(m) * 60 + float(s)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1)) / 1024.0
    cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % kind, run.stderr).group(1)) for kind in ("User", "System"))
    return seconds, cpu, rss, run.stdout


first_pictures = {}
counters = {}


def bench_step(build, name, env, repeat):
    """(the step's own wall s and CPU s as the benchmark timed it, the process's CPU s, its
    peak MB) of the fastest of `repeat` processes: every figure of the row comes from that one
    process. The step's CPU time is its main thread's; the process's includes the storage's
    helper that faults in fresh pages."""
    best = None
    for _ in range(repeat):
        _, cpu, rss, out = timed([os.path.join(build, "bench_large_layers"), "--benchmark_filter=^%s/" % name,
                                   "--benchmark_format=json"], env)
        runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
        if not runs or runs[0].get("error_occurred"):
            sys.exit("%s failed: %s" % (name, runs[0].get("error_message") if runs else out))
        this = (runs[0]["real_time"] / 1000.0, runs[0]["cpu_time"] / 1000.0, cpu, rss)
        first_pictures.setdefault(name, []).append(runs[0].get("first_picture_s", 0.0))
        counters[name] = runs[0]
        if best is None or this[0] < best[0]:
            best = this
    return best


def row_len(width, bytes_per_pixel):
    return (width * bytes_per_pixel * 8 + 31) // 32 * 4


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--size", default="24000x16000")
    parser.add_argument("--work", default=None)
    parser.add_argument("--before", default=None)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    work = args.work or "/tmp/qv_layers_large_%dx%d" % (width, height)
    os.makedirs(work, exist_ok=True)
    build = os.path.abspath(args.build)

    jpeg = os.path.join(work, "big.jpg")
    small = [os.path.join(work, "small%d.jpg" % i) for i in (1, 2)]
    if not os.path.exists(jpeg):
        make_jpeg(jpeg, width, height)
    for i, path in enumerate(small):
        if not os.path.exists(path):
            make_jpeg(path, 1500, 1000, quality=85 + i)
    lyr = os.path.join(work, "big.jpg.lyr")
    layers_args = [lyr, jpeg, small[0] + "@%d,%d" % (width // 5, height // 4),
                   small[1] + "@%d,%d,rot=30,selected" % (width // 2, height // 2)]

    decoded = (row_len(width, 3) * height + 2 * row_len(1500, 3) * 1000) / 2 ** 20
    print("Machine: %s" % open("/proc/loadavg").read().split()[:3])
    print("Image %d x %d: JPEG %.1f MB; decoded layers %.0f MB" % (width, height, os.path.getsize(jpeg) / 2 ** 20, decoded))

    tools = [("qvlayers (decode + save)", ["qvlayers"] + layers_args),
             ("qvdump --layers (load)", ["qvdump", "--layers", lyr]),
             ("qvdump --bench 1 (2 JPEG decodes)", ["qvdump", "--bench", "1", jpeg])]
    print("\n%-36s %8s %8s %8s" % ("tool run", "wall s", "CPU s", "peak MB"))
    for label, cmd in tools:
        wall, cpu, rss, _ = timed([os.path.join(build, cmd[0])] + cmd[1:])
        print("%-36s %8.2f %8.2f %8.0f" % (label, wall, cpu, rss))
        if args.before and cmd[0] != "qvdump" or args.before and "--layers" in cmd:
            # The older build writes a file of its own and reads the same file.
            old = [os.path.join(args.before, cmd[0])] + [lyr + ".before" if a == lyr and cmd[0] == "qvlayers" else a
                                                          for a in cmd[1:]]
            wall, cpu, rss, _ = timed(old)
            print("%-36s %8.2f %8.2f %8.0f" % ("  before: " + label, wall, cpu, rss))
    print("Layers file: %.1f MB" % (os.path.getsize(lyr) / 2 ** 20))

    env = dict(os.environ, QV_LARGE_JPEG=jpeg, QV_LARGE_LYR=lyr)
    steps = ["large/jpeg_decode", "large/jpeg_reduced_decode", "large/zlib_inflate", "large/zlib_inflate_held",
             "large/libdeflate_inflate", "large/libdeflate_inflate_held", "large/layers_load",
             "large/zlib_deflate", "large/layers_save", "large/open_road", "large/open_road_at_once",
             "large/rotate_drag_step", "large/rotate_bake"]
    results = {}
    print("\nThe fastest of %d processes each (every figure of a row from that process)" % args.repeat)
    print("%-40s %12s %12s %14s %8s" % ("step", "step wall s", "step CPU s", "process CPU s", "peak MB"))
    for name in steps:
        results[name] = bench_step(build, name, env, args.repeat)
        print("%-40s %12.2f %12.2f %14.2f %8.0f" % ((name,) + results[name]))
    # The same without the helper that faults in fresh pages of very large bitmaps: the load
    # and its floor alike.
    alone = dict(env, QV_PREFAULT="0")
    for name in ("large/jpeg_decode", "large/layers_load", "large/zlib_inflate_held",
                 "large/libdeflate_inflate_held", "large/open_road"):
        results[name + " (no prefault)"] = bench_step(build, name, alone, args.repeat)
        print("%-40s %12.2f %12.2f %14.2f %8.0f" % ((name + " (no prefault)",) + results[name + " (no prefault)"]))

    t = {k: v[0] for k, v in results.items()}
    peak = {k: v[3] for k, v in results.items()}
    print("\nRatios of step wall times, and peaks (targets in brackets):")
    print("  load / libdeflate inflate held            %.2f  [<= 1.3]" %
          (t["large/layers_load"] / t["large/libdeflate_inflate_held"]))
    print("  load / libdeflate inflate held, both no prefault %.2f  [<= 1.3]" %
          (t["large/layers_load (no prefault)"] / t["large/libdeflate_inflate_held (no prefault)"]))
    print("  load / zlib inflate held                  %.2f" %
          (t["large/layers_load"] / t["large/zlib_inflate_held"]))
    print("  load / zlib inflate held, both no prefault %.2f" %
          (t["large/layers_load (no prefault)"] / t["large/zlib_inflate_held (no prefault)"]))
    print("  load / zlib inflate (codec alone)         %.2f" % (t["large/layers_load"] / t["large/zlib_inflate"]))
    print("  save / zlib deflate, both synced          %.2f  [<= 1.2]" % (t["large/layers_save"] / t["large/zlib_deflate"]))
    print("  road / (decode + inflate held)            %.2f  [<= 1.2]" %
          (t["large/open_road"] / (t["large/jpeg_decode"] + t["large/zlib_inflate_held"])))
    print("  road / (decode + inflate held), no prefault %.2f" %
          (t["large/open_road (no prefault)"] /
           (t["large/jpeg_decode (no prefault)"] + t["large/zlib_inflate_held (no prefault)"])))
    print("  road at once / road one after the other    %.2f" % (t["large/open_road_at_once"] / t["large/open_road"]))
    print("  road at once: first fitted picture after   %.2f s  [<= 1] (the reduced decode alone %.2f s); whole road %.2f s  [<= 3]" %
          (min(first_pictures["large/open_road_at_once"]), t["large/jpeg_reduced_decode"], t["large/open_road_at_once"]))
    # The drag step's benchmark runs 60 steps; its wall time is their mean.
    print("  rotation drag step of layer 0 at 1920 x 1080  %.1f ms  [<= 8]; bake on leaving the mode %.2f s" %
          (t["large/rotate_drag_step"] * 1000, t["large/rotate_bake"]))
    largest = counters["large/libdeflate_inflate_held"].get("largest_block_mb", 0.0)
    print("  load peak - decoded layers     %+.0f MB  [<= largest compressed block %.0f + 64]" %
          (peak["large/layers_load"] - decoded, largest))
    # The save's process loads the layers first: its peak is the load's.
    print("  save peak - decoded layers     %+.0f MB  [<= largest compressed block %.0f + 64]" %
          (peak["large/layers_save"] - decoded, largest))
    print("  decode peak - decoded image    %+.0f MB  [<= 64]" %
          (peak["large/jpeg_decode"] - row_len(width, 3) * height / 2 ** 20))
    back_buffer = row_len(1200, 3) * 800 / 2 ** 20
    print("  road peak - (image + layers + back buffer)  %+.0f MB  [<= largest compressed block + 64]" %
          (peak["large/open_road"] - row_len(width, 3) * height / 2 ** 20 - decoded - back_buffer))
    print("  road at once peak - (layers + back buffer)  %+.0f MB  (the reduced picture, the JPEG's, the largest block %.0f)" %
          (peak["large/open_road_at_once"] - decoded - back_buffer, largest))
    for leftover in (lyr + ".out", lyr + ".zlib", lyr + ".before"):
        if os.path.exists(leftover):
            os.remove(leftover)


if __name__ == "__main__":
    main()
