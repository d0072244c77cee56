#!/usr/bin/env python3
"""How soon `quorvex photo.jpg` shows its picture under a real X server.

Makes a 6000 x 4000 JPEG of grain (which leaves a layers file little to compress, about
70 MB) with a block of a marker colour in its middle, and its layers file
(qvlayers); starts a private Xvfb screen of 1920 x 1080; then runs bench/first_picture_probe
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

MARKER = (200, 30, 60)


def make_picture(jpeg, width=6000, height=4000):
    """Grain over a mid-grey (which leaves the layers file little to compress), the marker
    in a block of a quarter of the height in the middle."""
    tmp = jpeg + ".part"
    block = height // 4
    x0, y0 = (width - block) // 2, (height - block) // 2
    marker_row = bytes(MARKER) * block
    grain = bytes((v & 127) + 64 for v in range(256))
    with open(tmp, "wb") as out:
        enc = subprocess.Popen(["pnmtojpeg", "-quality=92"], stdin=subprocess.PIPE, stdout=out)
        enc.stdin.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            row = bytearray(os.urandom(width * 3).translate(grain))
            if y0 <= y < y0 + block:
                row[x0 * 3:(x0 + block) * 3] = marker_row
            enc.stdin.write(bytes(row))
        enc.stdin.close()
        if enc.wait() != 0:
            sys.exit("pnmtojpeg failed")
    os.replace(tmp, jpeg)


def start_screen(number):
    screen = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists("/tmp/.X11-unix/X%d" % number):
            return screen
        time.sleep(0.05)
    screen.kill()
    sys.exit("Xvfb did not start")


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

    number = 77
    screen = start_screen(number)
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
