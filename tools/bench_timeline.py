#!/usr/bin/env python3
"""One start of the viewer on a large picture, as a timeline: under the start-up benchmark's
private Xvfb with openbox, the times (from just before the program is started) at which the
viewer's window first appears, its growing window takes its first and its last size (from the
root window's ConfigureNotify events, read through xev: the window manager's frame, 672 x 420 and
up) and the picture's red block is first on the screen (the start-up benchmark's probe). Runs each viewer RUNS times interleaved and prints the medians.
    tools/bench_timeline.py       VIEWERS: comma-separated viewer binaries (default: the build's
                                  viewer), RUNS (5), KIND ("12000 JPEG": one of bench_startup's
                                  pictures), PICTURES (a folder that keeps the generated picture)
"""
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_common as bc  # noqa: E402
import bench_startup as bs  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))
KIND = os.environ.get("KIND", "12000 JPEG")


def one_start(probe, viewer, picture):
    """{event: ms}: window, first step, last step, picture (None when not seen)."""
    xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                           text=True, bufsize=1)
    time.sleep(0.3)
    sizes = []  # (ms, (w, h)) of each new size of a window of 650 pixels or wider
    t0 = [None]

    def read_events():
        for line in xev.stdout:
            m = re.search(r"width (\d+), height (\d+)", line)
            if not m or t0[0] is None:
                continue
            size = (int(m.group(1)), int(m.group(2)))
            if not sizes or sizes[-1][1] != size:
                sizes.append(((time.monotonic() - t0[0]) * 1000.0, size))

    reader = threading.Thread(target=read_events, daemon=True)
    reader.start()
    bc.xdotool("mousemove", "1280", "800")
    t0[0] = time.monotonic()
    proc = subprocess.Popen([viewer, picture], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    shown = None
    while time.monotonic() - t0[0] < bs.TIMEOUT and proc.poll() is None:
        if probe.block_shown():
            shown = (time.monotonic() - t0[0]) * 1000.0
            break
        time.sleep(0.001)
    time.sleep(0.2)
    proc.terminate()
    proc.wait()
    xev.kill()
    xev.wait()
    end = time.monotonic() + 5
    while probe.block_shown() and time.monotonic() < end:
        time.sleep(0.05)
    if os.environ.get("SHOW_SIZES"):
        print(sizes, file=sys.stderr)
    out = {"picture": shown}
    grown = [ms for ms, (w, _) in sizes if w >= 650]  # the growth's steps, 672 x 420 and up
    if sizes:
        out["window"] = sizes[0][0]
    if grown:
        out["first step"] = grown[0]
        out["last step"] = grown[-1]
    return out


def main():
    viewers = os.environ.get("VIEWERS", bc.viewer_path()).split(",")
    if "VIEWERS" not in os.environ:
        bc.build(["orvenna"])
    kind = next(k for k in bs.KINDS if k[0] == KIND)
    events = ["window", "first step", "last step", "picture"]
    got = {(v, e): [] for v in viewers for e in events}
    with bc.XServer(), bs.WindowManager(), bc.temp_dir() as temp:
        work = os.environ.get("PICTURES") or temp
        os.makedirs(work, exist_ok=True)
        picture = bs.make_picture(work, *kind)
        probe = bs.RootProbe()
        for run in range(RUNS):
            order = bc.run_order(viewers, run)
            for v in order:
                for e, ms in one_start(probe, v, picture).items():
                    if ms is not None:
                        got[v, e].append(ms)
            print("run %d done" % (run + 1), file=sys.stderr)
        probe.close()
    print("Load average %s on %d cores; %s, %d interleaved runs, medians in ms from the start."
          % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(),
             bs.TITLES[KIND], RUNS))
    print()
    print("| viewer | " + " | ".join(events) + " |")
    print("|---|" + "---|" * len(events))
    for v in viewers:
        cells = ["%.0f" % statistics.median(got[v, e]) if got[v, e] else "-" for e in events]
        print("| %s | %s |" % (v, " | ".join(cells)))


if __name__ == "__main__":
    main()
