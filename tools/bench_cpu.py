#!/usr/bin/env python3
"""CPU time of the viewer per thread, read from /proc/PID/task/*/schedstat, in three states: the
pointer still with the magnifier off, the pointer still with the magnifier on (x4, 600), and the
same after the two-minute slowdown (the viewer untouched for more than 120 s), with the process's
wake-ups per second (the voluntary context switches of all its threads). Runs under a private
Xvfb with Mesa's software OpenGL on a 3000 x 2000 noise picture and prints a Markdown table
(percent of one core; gl-driver is the sum of the OpenGL driver's threads).
    tools/bench_cpu.py          takes about two and a half minutes
    ORV_BUILD_DIR (build), VIEWER (another binary to measure), CPU_SECONDS (5; twice that at rest)
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_common as bc  # noqa: E402

SECONDS = float(os.environ.get("CPU_SECONDS", "5"))
ROLES = ["window", "program", "frame", "timer", "gl-driver"]
# After its last input the viewer rests; a second later it gives back the memory it does not need
# at rest, once (one draw that wakes the GL driver's threads). The samples of a still pointer begin
# after that, so that they measure the rest itself.
SETTLE_SECONDS = 2.5


def sample(pid, seconds):
    """Percent of one core per role, and the process's wake-ups per second."""
    a = bc.tasks(pid)
    t0 = time.time()
    time.sleep(seconds)
    b = bc.tasks(pid)
    wall = time.time() - t0
    roles = bc.thread_roles(pid, b)
    per_role = {r: 0.0 for r in ROLES}
    none = bc.Task("", 0, 0)
    for tid, t in b.items():
        per_role[roles[tid]] += 100.0 * (t.cpu_ns - a.get(tid, none).cpu_ns) / (wall * 1e9)
    wakeups = sum(t.wakeups - a.get(tid, none).wakeups for tid, t in b.items()) / wall
    return per_role, wakeups


def main():
    bc.build(["orvenna", "motion_latency"])
    rows = []
    with bc.XServer(), bc.temp_dir() as work:
        picture = bc.noise_picture(work)
        v = bc.start_viewer(picture, magnify_key=None)
        time.sleep(SETTLE_SECONDS)
        rows.append(("magnifier off, pointer still", sample(v.pid, SECONDS)))
        bc.subprocess.run([bc.tool("motion_latency"), "key", "c"], check=True)
        touched = time.time()
        time.sleep(SETTLE_SECONDS)
        rows.append(("magnifier on (x4, 600), pointer still", sample(v.pid, SECONDS)))
        time.sleep(max(0.0, touched + 124 - time.time()))
        rows.append(("after the two-minute slowdown", sample(v.pid, 2 * SECONDS)))
        rss = bc.peak_rss_mb(v.pid)
        bc.stop_viewer(v)
    print("Load average %s on %d cores; percent of one core over %g s (%g s at rest)."
          % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(), SECONDS,
             2 * SECONDS))
    print()
    print("| state | process | " + " | ".join(ROLES) + " | wake-ups/s |")
    print("|---|---|" + "---|" * len(ROLES) + "---|")
    for name, (per_role, wakeups) in rows:
        print("| %s | %.2f | %s | %.1f |" % (name, sum(per_role.values()),
                                             " | ".join("%.2f" % per_role[r] for r in ROLES),
                                             wakeups))
    print()
    print("Peak RSS of the viewer: %.0f MB" % rss)


if __name__ == "__main__":
    main()
