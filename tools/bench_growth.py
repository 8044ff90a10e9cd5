#!/usr/bin/env python3
"""The viewer's growing window, step by step: under a private 1920 x 1080 Xvfb with openbox the
viewer opens a small picture and its window grows from 672 x 420 by 112 x 70 to 1568 x 980. The
window manager's frame sizes are read from the root window's ConfigureNotify events (xev), each
timed as it arrives, and the CPU time of all the viewer's threads is read at each size. Prints,
per program, the median time of a step (from one size to the next) and the CPU time a step costs.
    tools/bench_growth.py               RUNS (5) interleaved runs of each program
    VIEWERS: comma-separated viewer binaries to compare (default: the build's viewer), RUNS
"""
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_common as bc  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))
STEPS = 8  # 672 x 420 to 1568 x 980


def write_bmp(path, w, h):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes(((x * 7) & 0xFF, (y * 5) & 0xFF, 0x40))
        data += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def cpu_ms(pid):
    return sum(t.cpu_ns for t in bc.tasks(pid).values()) / 1e6


def one_run(viewer, picture):
    """[(seconds, cpu ms)] at each new window size of the growth."""
    xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                           text=True, bufsize=1)
    time.sleep(0.3)
    sizes, seen = [], set()
    proc = None

    def read():
        for line in xev.stdout:
            m = re.search(r"width (\d+), height (\d+)", line)
            if not m or proc is None:
                continue
            size = (int(m.group(1)), int(m.group(2)))
            if size[0] < 650 or size in seen:
                continue
            seen.add(size)
            try:
                sizes.append((time.monotonic(), cpu_ms(proc.pid)))
            except OSError:
                pass

    reader = threading.Thread(target=read, daemon=True)
    proc = subprocess.Popen([viewer, picture], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    reader.start()
    end = time.monotonic() + 60
    while len(sizes) < STEPS + 1 and time.monotonic() < end:
        time.sleep(0.1)
    time.sleep(0.3)
    proc.kill()
    proc.wait()
    xev.kill()
    xev.wait()
    return sizes[:STEPS + 1]


def main():
    viewers = os.environ.get("VIEWERS", bc.viewer_path()).split(",")
    steps = {v: [] for v in viewers}
    cpu = {v: [] for v in viewers}
    with tempfile.TemporaryDirectory() as tmp:
        picture = os.path.join(tmp, "small.bmp")
        write_bmp(picture, 64, 40)
        saved = bc.SCREEN
        bc.SCREEN = (1920, 1080)
        with bc.XServer():
            wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            for _ in range(RUNS):
                for v in viewers:
                    sizes = one_run(v, picture)
                    if len(sizes) < 2:
                        continue
                    for (t0, c0), (t1, c1) in zip(sizes, sizes[1:]):
                        steps[v].append((t1 - t0) * 1000)
                        cpu[v].append(c1 - c0)
            wm.kill()
        bc.SCREEN = saved
    print("load %s, %d cores, %d runs" % (" ".join(open("/proc/loadavg").read().split()[:3]),
                                         os.cpu_count(), RUNS))
    print("| viewer | steps seen | step, median (min-max) | CPU per step, median |")
    print("|---|---|---|---|")
    for v in viewers:
        if not steps[v]:
            print("| %s | 0 | - | - |" % v)
            continue
        print("| %s | %d | %.0f ms (%.0f-%.0f) | %.1f ms |"
              % (v, len(steps[v]), statistics.median(steps[v]), min(steps[v]), max(steps[v]),
                 statistics.median(cpu[v])))


if __name__ == "__main__":
    main()
