"""Shared pieces of the display benchmarks: building, a private Xvfb, the noise picture, starting
the viewer with its magnifier on, and reading a process's threads from /proc (tasks)."""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ORV_BUILD_DIR", os.path.join(TOP, "build"))
# A desktop wider than 1919 pixels gives the viewer its 1568 x 980 screen.
SCREEN = (2560, 1600)
SCREEN_W, SCREEN_H = 1568, 980
PICTURE_W, PICTURE_H = 3000, 2000


def build(targets):
    if not os.path.exists(os.path.join(BUILD, "build.ninja")):
        subprocess.run(["cmake", "-S", TOP, "-B", BUILD, "-G", "Ninja"], check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target"] + targets, check=True,
                   stdout=subprocess.DEVNULL)


def tool(name):
    return os.path.join(BUILD, "bench", name)


def viewer_path():
    return os.environ.get("VIEWER", os.path.join(BUILD, "src", "viewer", "orvenna"))


class XServer:
    """A private Xvfb; DISPLAY and software OpenGL are set in os.environ while it runs."""

    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten",
             "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        num = b""
        while not num.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            num += chunk
        os.close(r)
        os.environ["DISPLAY"] = ":" + num.decode().strip()
        os.environ["LIBGL_ALWAYS_SOFTWARE"] = "1"
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def noise_picture(directory):
    path = os.path.join(directory, "noise.bmp")
    subprocess.run([tool("motion_latency"), "noise", path, str(PICTURE_W), str(PICTURE_H)],
                   check=True)
    return path


def xdotool(*args):
    subprocess.run(["xdotool"] + list(args), check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def wait_for_screen_window(timeout=90):
    """Waits until a top-level window of the screen size stands at (13, 13); True when it did."""
    wanted = "%dx%d+13+13" % (SCREEN_W, SCREEN_H)
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True)
        if wanted in r.stdout:
            return True
        time.sleep(0.3)
    return False


def start_viewer(picture, magnify_key="c"):
    """Starts the viewer on the picture, the pointer over it, the magnifier on (c: x4, 600)."""
    xdotool("mousemove", "600", "500")
    proc = subprocess.Popen([viewer_path(), picture], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if not wait_for_screen_window():
        proc.kill()
        sys.exit("the viewer's window never reached its screen size")
    time.sleep(1.0)
    if magnify_key:
        subprocess.run([tool("motion_latency"), "key", magnify_key], check=True)
    time.sleep(1.0)
    return proc


def start_presenter(mode, *extra):
    proc = subprocess.Popen([tool("bare_presenter"), mode, str(SCREEN_W), str(SCREEN_H),
                             str(PICTURE_W), str(PICTURE_H)] + [str(e) for e in extra],
                            stdout=subprocess.PIPE, text=True)
    return proc


def stop_viewer(proc):
    subprocess.run([tool("motion_latency"), "key", "q"], check=False)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


Task = collections.namedtuple("Task", "name cpu_ns wakeups")


def tasks(pid):
    """{tid: Task(name, cpu nanoseconds, voluntary context switches)} of every thread of the
    process, from /proc/PID/task/*/{comm,schedstat,status}; each voluntary switch is a wake-up
    after the thread blocked. A thread that ends while it is read is left out."""
    out = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open(os.path.join(task, tid, "comm")) as f:
                name = f.read().strip()
            with open(os.path.join(task, tid, "schedstat")) as f:
                ns = int(f.read().split()[0])
            with open(os.path.join(task, tid, "status")) as f:
                switches = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(),
                                         re.M).group(1))
        except (OSError, AttributeError):
            continue
        out[int(tid)] = Task(name, ns, switches)
    return out


def thread_roles(pid, times):
    """{tid: role} of the threads in `times` (tasks of the process). Names the runtime's threads:
    the window thread is the process; the timer and frame threads name themselves; the program
    thread is started just before the timer thread. Everything else belongs to the OpenGL driver
    (Mesa's raster, queue and cache threads)."""
    roles = {}
    timer = [tid for tid, t in times.items() if t.name == "orv-timer"]
    for tid, t in times.items():
        name = t.name
        if tid == pid:
            roles[tid] = "window"
        elif name == "orv-timer":
            roles[tid] = "timer"
        elif name == "orv-frame":
            roles[tid] = "frame"
        else:
            roles[tid] = "gl-driver"
    unnamed = sorted(t for t in times if roles[t] == "gl-driver"
                     and not times[t].name.startswith("llvmpipe"))
    if timer:
        before = [t for t in unnamed if t < timer[0]]
        if before:
            roles[max(before)] = "program"
    elif len(unnamed) >= 3:
        # A build whose threads carry no names: program, timer and frame are the last started.
        for tid, role in zip(unnamed[-3:], ["program", "timer", "frame"]):
            roles[tid] = role
    return roles


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def temp_dir():
    return tempfile.TemporaryDirectory(prefix="orv-bench-")


def run_order(items, run):
    """The order of `items` for interleaved run number `run`: a balanced Latin square, so that
    over len(items) runs (2 x len(items) for an odd count) every item follows every other item
    equally often within a run. A program started right after another start of the same kind of
    program can find memory the other just gave back ready for it, and starts faster than after a
    different program: a plain rotation lets the same program always follow the same one."""
    n = len(items)
    first, low, high = [0], 1, n - 1
    while len(first) < n:
        first.append(low)
        low += 1
        if len(first) < n:
            first.append(high)
            high -= 1
    row = [(i + run) % n for i in first]
    if n % 2 and (run // n) % 2:
        row.reverse()
    return [items[i] for i in row]
