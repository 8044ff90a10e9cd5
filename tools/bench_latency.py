#!/usr/bin/env python3
"""Motion-to-photon and frames per second of the viewer beside a bare presenter, under a private
Xvfb with Mesa's software OpenGL. The viewer shows a 3000 x 2000 noise picture with its magnifier
at x4 and 600 pixels; the pointer moves 20 pixels at a time through XTest and a root pixel inside
the lens is polled with XGetImage until it changes. The bare presenter (bench/bare_presenter.cpp)
redraws the same screen size from a picture of the same size on every motion event. Frames per
second of a 1568 x 980 screen where a few pixels change (busy) or every pixel changes (busy_whole)
come from bench/display_fps, unpaced and at the viewer's own pace, and from the presenter's busy
mode. The first response after a rest: RESTED_MOVES moves, each after the pointer was still for
2 s (the viewer then rests long enough to give back its resting memory). Prints a Markdown table.
    tools/bench_latency.py              RUNS (3) runs of MOVES (100) moves per program, and
                                        RESTED_MOVES (5) moves after a rest per run
    ORV_BUILD_DIR (build), VIEWER and DISPLAY_FPS (other binaries to measure, e.g. a build of
    an older commit), RUNS, MOVES, RESTED_MOVES, FPS_SECONDS (5)
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_common as bc  # noqa: E402

RUNS = int(os.environ.get("RUNS", "3"))
MOVES = int(os.environ.get("MOVES", "100"))
FPS_SECONDS = float(os.environ.get("FPS_SECONDS", "5"))
RESTED_MOVES = int(os.environ.get("RESTED_MOVES", "5"))
REST_MS = 2000


def measure_moves(moves=MOVES, rest_ms=0):
    r = subprocess.run([bc.tool("motion_latency"), "measure", "600", "500", str(moves), "20",
                        str(rest_ms)], capture_output=True, text=True, check=True)
    samples, timeouts = [], 0
    for line in r.stdout.split():
        if line == "timeout":
            timeouts += 1
        else:
            samples.append(float(line))
    return samples, timeouts


# The runtime's frames/s cases: display_fps's mode, and its display_now calls per second (0:
# unpaced; 250: the viewer's own pace, one display_now per wait-loop pass).
FPS_CASES = [
    ("busy", 0, "a few pixels of a 1568 x 980 screen change, unpaced"),
    ("busy_whole", 0, "every pixel changes, unpaced"),
    ("busy_whole", 250, "every pixel changes, 250 display_now/s as the viewer's loop"),
]


def viewer_fps(mode, rate):
    exe = os.environ.get("DISPLAY_FPS", bc.tool("display_fps"))
    env = dict(os.environ, ORV_BENCH_MODE=mode, ORV_BENCH_SECONDS=str(FPS_SECONDS),
               ORV_BENCH_RATE=str(rate))
    r = subprocess.run([exe], capture_output=True, text=True, env=env, timeout=FPS_SECONDS + 60,
                       stdin=subprocess.DEVNULL)
    m = re.search(r"presented_fps=([0-9.]+)", r.stdout)
    return float(m.group(1)) if m else float("nan")


def presenter_fps():
    p = bc.start_presenter("busy", FPS_SECONDS)
    out, _ = p.communicate(timeout=FPS_SECONDS + 60)
    m = re.search(r"fps=([0-9.]+)", out)
    return float(m.group(1)) if m else float("nan")


def main():
    bc.build(["orvenna", "bare_presenter", "motion_latency", "display_fps"])
    lat = {"viewer": [], "presenter": []}
    rested = {"viewer": [], "presenter": []}
    per_run = {"viewer": [], "presenter": []}  # each run's samples, for the per-run ratios
    timeouts = {"viewer": 0, "presenter": 0}
    rss = {"viewer": [], "presenter": []}
    fps = {case[:2]: {"viewer": [], "presenter": []} for case in FPS_CASES}
    with bc.XServer(), bc.temp_dir() as work:
        picture = bc.noise_picture(work)
        for run in range(RUNS):
            v = bc.start_viewer(picture)
            s, t = measure_moves()
            lat["viewer"] += s
            per_run["viewer"].append(s)
            timeouts["viewer"] += t
            s, t = measure_moves(RESTED_MOVES, REST_MS)
            rested["viewer"] += s
            timeouts["viewer"] += t
            rss["viewer"].append(bc.peak_rss_mb(v.pid))
            bc.stop_viewer(v)

            bc.xdotool("mousemove", "600", "500")
            p = bc.start_presenter("motion")
            p.stdout.readline()  # "ready"
            bc.wait_for_screen_window()
            time.sleep(1.0)
            s, t = measure_moves()
            lat["presenter"] += s
            per_run["presenter"].append(s)
            timeouts["presenter"] += t
            s, t = measure_moves(RESTED_MOVES, REST_MS)
            rested["presenter"] += s
            timeouts["presenter"] += t
            rss["presenter"].append(bc.peak_rss_mb(p.pid))
            p.kill()
            p.wait()

            presenter = presenter_fps()
            for mode, rate, _ in FPS_CASES:
                fps[mode, rate]["viewer"].append(viewer_fps(mode, rate))
                fps[mode, rate]["presenter"].append(presenter)
            print("run %d done" % (run + 1), file=sys.stderr)

    def row(name, fn, fmt):
        a, b = fn("viewer"), fn("presenter")
        ratio = "%.2fx" % (a / b) if b else "-"
        print("| %s | %s | %s | %s |" % (name, fmt % a, fmt % b, ratio))

    def median(xs):
        return bc.percentile(xs, 50)

    print("Load average %s on %d cores; %d runs of %d moves per program (pooled)."
          % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(), RUNS, MOVES))
    print()
    print("| figure | viewer | bare presenter | ratio |")
    print("|---|---|---|---|")
    row("motion-to-photon p50 (ms)", lambda k: bc.percentile(lat[k], 50), "%.1f")
    row("motion-to-photon p90 (ms)", lambda k: bc.percentile(lat[k], 90), "%.1f")
    for q in (50, 90):
        ratios = [bc.percentile(v, q) / bc.percentile(p, q)
                  for v, p in zip(per_run["viewer"], per_run["presenter"]) if v and p]
        print("| motion-to-photon p%d ratio, median of the %d runs' ratios | | | %.2fx |"
              % (q, len(ratios), median(ratios) if ratios else float("nan")))
    row("motion-to-photon max (ms)", lambda k: max(lat[k]) if lat[k] else float("nan"), "%.1f")
    row("motion-to-photon after a %d s rest, p50 (ms)" % (REST_MS // 1000),
        lambda k: bc.percentile(rested[k], 50), "%.1f")
    row("motion-to-photon after a %d s rest, max (ms)" % (REST_MS // 1000),
        lambda k: max(rested[k]) if rested[k] else float("nan"), "%.1f")
    row("moves without a change within 3 s", lambda k: timeouts[k], "%d")
    for mode, rate, title in FPS_CASES:
        f = fps[mode, rate]
        row("frames/s, %s (median)" % title, lambda k: median(f[k]), "%.1f")
        print("| frames/s ratio, %s, median of the runs' ratios | | | %.2fx |"
              % (title, median([a / b for a, b in zip(f["viewer"], f["presenter"]) if b])))
    row("peak RSS, 3000 x 2000 picture (MB, median)", lambda k: median(rss[k]), "%.0f")


if __name__ == "__main__":
    main()
