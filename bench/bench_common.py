"""Helpers shared by the side-by-side comparison scripts: the third-party packages they need,
best-of timing in wall and CPU time, and reading our Google Benchmark results."""
import json
import os
import re
import subprocess
import sys
import time


def ensure_packages():
    try:
        import cv2  # noqa: F401
        import numpy  # noqa: F401
        import PIL  # noqa: F401
        return
    except ImportError:
        pass
    # Debian's packages live with Debian's interpreter.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    subprocess.run(["apt-get", "install", "-y", "python3-opencv", "python3-pil", "python3-numpy"],
                   check=True)


def best_of(fn, repeat=7):
    fn()
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times) * 1000.0


def best_of_both(fn, repeat=7):
    """(wall ms, CPU ms of this process), each the best of `repeat` runs after a warm-up. On a
    loaded machine the CPU time of a one-thread run is the fairer figure."""
    fn()
    walls, cpus = [], []
    for _ in range(repeat):
        t, c = time.perf_counter(), time.process_time()
        fn()
        walls.append(time.perf_counter() - t)
        cpus.append(time.process_time() - c)
    return min(walls) * 1000.0, min(cpus) * 1000.0


def ours_both(build, pattern, program, repetitions=3, min_time=None):
    """Our benchmarks as name -> (wall ms, CPU ms of the timing thread), the best repetition;
    names lose their /min_time:... part. min_time (seconds) shortens each repetition."""
    args = [os.path.join(build, program), "--benchmark_filter=" + pattern,
            "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions]
    if min_time is not None:
        args.append("--benchmark_min_time=%g" % min_time)
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = re.sub(r"/min_time:[0-9.]+", "", b["run_name"])
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        real, cpu = b["real_time"] * unit, b["cpu_time"] * unit
        old = result.get(name)
        result[name] = (min(real, old[0]), min(cpu, old[1])) if old else (real, cpu)
    return result


def flat_rgb(np, width=6000, height=4000, seed=1):
    """The flat synthetic picture: straight ramps in x and y with four bits of noise. Rows
    differ little from their neighbours, so predictors and run-length coders do well on it."""
    y, x = np.mgrid[0:height, 0:width]
    rng = np.random.default_rng(seed)
    return np.stack([(x * (c + 1) // 7 + y // 5 + rng.integers(0, 16, x.shape)) & 255 for c in range(3)],
                    axis=2).astype(np.uint8)


def photo_rgb(np, width=6000, height=4000, seed=1):
    """A photograph-like picture: smooth gradients of light and colour across the frame,
    texture at several scales (fine grain, foliage-like blotches, edges) and sensor noise,
    so that compressed files are as large and as slow to decode as a real photograph's."""
    rng = np.random.default_rng(seed)
    yy = np.linspace(0.0, 1.0, height, dtype=np.float32)[:, None]
    xx = np.linspace(0.0, 1.0, width, dtype=np.float32)[None, :]

    def blotches(cell):
        # Random values on a coarse grid, enlarged with bilinear steps: soft-edged texture.
        h, w = height // cell + 2, width // cell + 2
        g = rng.standard_normal((h, w)).astype(np.float32)
        fy = np.arange(height, dtype=np.float32) / cell
        fx = np.arange(width, dtype=np.float32) / cell
        iy, ix = fy.astype(np.int32), fx.astype(np.int32)
        ty, tx = (fy - iy)[:, None], (fx - ix)[None, :]
        top = g[iy][:, ix] * (1 - tx) + g[iy][:, ix + 1] * tx
        bottom = g[iy + 1][:, ix] * (1 - tx) + g[iy + 1][:, ix + 1] * tx
        return top * (1 - ty) + bottom * ty

    light = 0.55 + 0.35 * np.sin(3.0 * xx + 1.0) * np.cos(2.0 * yy - 0.5)
    texture = 18 * blotches(37) + 9 * blotches(6) + 5 * blotches(2)
    # A few hard edges, as objects against a background.
    edges = 40 * ((np.sin(7.0 * xx + 5.0 * yy) > 0.6) & (np.cos(11.0 * yy) > 0.2))
    out = np.empty((height, width, 3), np.uint8)
    for c, (gain, tint) in enumerate([(210, 0.9), (190, 1.0), (170, 1.15)]):
        value = gain * light * (tint - 0.25 * yy) + texture + edges * (c - 1)
        value += rng.normal(0.0, 3.0, (height, width)).astype(np.float32)
        out[:, :, c] = np.clip(value, 0, 255).astype(np.uint8)
    return out
