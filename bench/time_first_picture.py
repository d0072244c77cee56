#!/usr/bin/env python3
"""How soon `quorvex photo.jpg` shows its picture under a real X server.

Makes a 6000 x 4000 photograph-like JPEG (whose pixels leave a layers file little to
compress) with a block of a marker colour in its middle, and its layers file (qvlayers); starts a private Xvfb screen of 1920 x 1080; then runs bench/first_picture_probe
on `quorvex photo.jpg` several times, which reads the screen back every few milliseconds and
reports when the window appeared and when the marker (the picture) was on the screen, in
seconds after the launch.

Usage: bench/time_first_picture.py [build-dir] [--before DIR] [--runs 7] [--work DIR]
  --before DIR   also times the quorvex of an older build, alternating with this one
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import ensure_packages, photo_rgb  # noqa: E402

MARKER = (200, 30, 60)


def make_picture(jpeg, width=6000, height=4000):
    """A photograph-like picture (bench_common.photo_rgb) with a camera's noise, the marker in a block of a quarter
    of the height in the middle."""
    import numpy as np
    from PIL import Image
    # Sensor noise as a small camera leaves it: little for Deflate to take away.
    noise = np.random.default_rng(2).normal(0.0, 20.0, (height, width, 3)).astype(np.float32)
    pixels = np.clip(photo_rgb(np, width, height).astype(np.float32) + noise, 0, 255).astype(np.uint8)
    block = height // 4
    x0, y0 = (width - block) // 2, (height - block) // 2
    pixels[y0:y0 + block, x0:x0 + block] = MARKER
    tmp = jpeg + ".part"
    Image.fromarray(pixels).save(tmp, "JPEG", quality=92)
    os.replace(tmp, jpeg)


def start_screen():
    """A private Xvfb screen; (the process, its display number) once it takes clients."""
    read_end, write_end = os.pipe()
    screen = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                               "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        screen.kill()
        sys.exit("Xvfb did not start")
    return screen, int(number)


def probe(probe_path, quorvex, jpeg, env):
    run = subprocess.run([probe_path] + [str(c) for c in MARKER] + ["--", quorvex, jpeg],
                         capture_output=True, text=True, env=env)
    if run.returncode != 0:
        sys.exit("the picture never showed: %s %s" % (run.stdout, run.stderr[-500:]))
    appeared, shown = (float(v) for v in run.stdout.split())
    return appeared, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--before", default=None)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--work", default="/tmp/qv_first_picture")
    args = parser.parse_args()
    ensure_packages()
    build = os.path.abspath(args.build)
    os.makedirs(args.work, exist_ok=True)
    jpeg = os.path.join(args.work, "photo.jpg")
    if not os.path.exists(jpeg):
        make_picture(jpeg)
    lyr = jpeg + ".lyr"
    if not os.path.exists(lyr):
        subprocess.run([os.path.join(build, "qvlayers"), lyr, jpeg], check=True, stdout=subprocess.DEVNULL)
    print("Machine: %s" % open("/proc/loadavg").read().split()[:3])
    print("photo.jpg 6000 x 4000: JPEG %.1f MB, layers file %.1f MB" %
          (os.path.getsize(jpeg) / 2 ** 20, os.path.getsize(lyr) / 2 ** 20))

    screen, number = start_screen()
    env = dict(os.environ, DISPLAY=":%d" % number, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    probe_path = os.path.join(build, "first_picture_probe")
    builds = [("this build", build)] + ([("before", os.path.abspath(args.before))] if args.before else [])
    times = {label: [] for label, _ in builds}
    try:
        # Warm the page cache, then alternate the builds run by run.
        probe(probe_path, os.path.join(build, "quorvex"), jpeg, env)
        for _ in range(args.runs):
            for label, folder in builds:
                times[label].append(probe(probe_path, os.path.join(folder, "quorvex"), jpeg, env))
    finally:
        screen.kill()
        screen.wait()
    print("\n%-12s %18s %18s   (seconds after launch, median and best of %d)" %
          ("quorvex", "window appeared", "picture shown", args.runs))
    for label, runs in times.items():
        appeared = [a for a, _ in runs]
        shown = [s for _, s in runs]
        print("%-12s %10.3f %7.3f %10.3f %7.3f" %
              (label, statistics.median(appeared), min(appeared), statistics.median(shown), min(shown)))


if __name__ == "__main__":
    main()
