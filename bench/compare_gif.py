#!/usr/bin/python3
"""GIF decoding and animation composition, side by side in one run on the same files:

  1. one 6000 x 4000 frame of 256 colours (a photograph-like picture) decoded to 24-bit
     pixels: our loader (bench_gif, the window's road from the file), Pillow's open + load +
     convert("RGB"), OpenCV's VideoCapture reading the one frame (its imread has no GIF
     decoder before 4.11), and giflib's gif2rgb writing its RGB output to /dev/null;
  2. frame 299 of a 300-frame 480 x 270 animation as a player shows it: our loader from a
     fresh component, Pillow's open + seek(299) + convert("RGBA");
  3. every frame of that animation in order: our loader through one component, Pillow
     seeking through the frames, each converted to RGBA, and OpenCV's VideoCapture reading
     them (composed, as BGR without alpha).

All run on one thread; figures are the best of several runs, in wall and CPU time (the CPU
time of the timing thread for ours and Pillow, of the child process for gif2rgb). Ratios are
theirs / ours: above 1 means we are faster.

Usage: bench/compare_gif.py [build-dir] [runs]   (defaults: build, 5)
Needs python3-pil and python3-numpy (installed with apt-get when missing) and giflib-tools.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import best_of_both, ensure_packages, ours_both  # noqa: E402


def cube_palette():
    table = []
    for r in range(6):
        for g in range(7):
            for b in range(6):
                table += [r * 51, g * 42, b * 51]
    for i in range(4):
        table += [40 + i * 50] * 3
    return table


def photo_indices(np, width, height, shift=0, seed=1):
    """Smooth ramps with a little noise, mapped into the 6 x 7 x 6 cube."""
    y, x = np.mgrid[0:height, 0:width]
    x = x + shift
    noise = np.random.default_rng(seed).integers(0, 512, size=(height, width))
    r = ((x // 7 + y // 13) + (noise & 7)) % 256
    g = ((x // 11 + y // 5) + ((noise >> 3) & 7)) % 256
    b = ((y // 9 + 128) + ((noise >> 6) & 7)) % 256
    return ((r * 6 // 256) * 42 + (g * 7 // 256) * 6 + b * 6 // 256).astype(np.uint8)


def child_best(cmd, runs):
    """(wall ms, CPU ms of the child) of a command, the best of runs after a warm-up."""
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        walls.append(time.perf_counter() - t)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return min(walls) * 1000.0, min(cpus) * 1000.0


def main():
    ensure_packages()
    import numpy as np
    from PIL import Image

    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    palette = cube_palette()
    with tempfile.TemporaryDirectory() as folder:
        photo = os.path.join(folder, "photo-6000x4000.gif")
        image = Image.fromarray(photo_indices(np, 6000, 4000), "P")
        image.putpalette(palette)
        image.save(photo)
        anim = os.path.join(folder, "anim-300x480x270.gif")
        frames = []
        for i in range(300):
            frame = Image.fromarray(photo_indices(np, 480, 270, shift=i * 3, seed=i), "P")
            frame.putpalette(palette)
            frames.append(frame)
        frames[0].save(anim, save_all=True, append_images=frames[1:], duration=40, loop=0, disposal=1)

        os.environ["QV_BENCH_GIF_PHOTO"] = photo
        os.environ["QV_BENCH_GIF_ANIMATION"] = anim
        ours = ours_both(build, "gif/(load_file|compose_last|walk_all)", "bench_gif", repetitions=runs)

        def pillow_decode():
            with Image.open(photo) as im:
                im.convert("RGB")

        def pillow_last():
            with Image.open(anim) as im:
                im.seek(299)
                im.convert("RGBA")

        def pillow_walk():
            with Image.open(anim) as im:
                for i in range(im.n_frames):
                    im.seek(i)
                    im.convert("RGBA")

        rows = [
            ("6000 x 4000 frame to 24 bits", [
                ("ours (LoadFromFile)", ours["gif/load_file/6000x4000"]),
                ("Pillow open+load+RGB", best_of_both(pillow_decode, runs)),
            ]),
            ("frame 299 of 300, composed", [
                ("ours (fresh component)", ours["gif/compose_last/300"]),
                ("Pillow seek(299)+RGBA", best_of_both(pillow_last, runs)),
            ]),
            ("all 300 frames in order", [
                ("ours (one component)", ours["gif/walk_all/300"]),
                ("Pillow seek each+RGBA", best_of_both(pillow_walk, runs)),
            ]),
        ]
        try:
            import cv2
        except ImportError:
            cv2 = None
        if cv2 is not None and cv2.VideoCapture(photo).isOpened():
            cv2.setNumThreads(1)

            def opencv_read_all(path):
                capture = cv2.VideoCapture(path)
                count = 0
                while capture.read()[0]:
                    count += 1
                capture.release()
                return count

            rows[0][1].append(("OpenCV VideoCapture", best_of_both(lambda: opencv_read_all(photo), runs)))
            rows[2][1].append(("OpenCV VideoCapture (BGR)", best_of_both(lambda: opencv_read_all(anim), runs)))
        if shutil.which("gif2rgb"):
            rows[0][1].append(("giflib gif2rgb -1", child_best(["gif2rgb", "-1", "-o", os.devnull, photo], runs)))
        photo_mb = os.path.getsize(photo) / 1e6
        anim_mb = os.path.getsize(anim) / 1e6

    print(f"photo {photo_mb:.1f} MB, animation {anim_mb:.1f} MB; best of {runs} runs, one thread each")
    print(f"{'case':32} {'decoder':26} {'wall ms':>9} {'CPU ms':>9} {'CPU them/us':>12}")
    for case, results in rows:
        base_cpu = results[0][1][1]
        for name, (wall, cpu) in results:
            print(f"{case:32} {name:26} {wall:9.1f} {cpu:9.1f} {cpu / base_cpu:12.2f}")
            case = ""


if __name__ == "__main__":
    main()
