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


def ours_both(build, pattern, program, repetitions=3):
    """Our benchmarks as name -> (wall ms, CPU ms of the timing thread), the best repetition;
    names lose their /min_time:... part."""
    out = subprocess.run([os.path.join(build, program), "--benchmark_filter=" + pattern,
                          "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions],
                         check=True, capture_output=True, text=True).stdout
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
