#!/usr/bin/env python3
"""Time to first picture of the viewer beside nsxiv and feh (each when installed), under a private
Xvfb with openbox and Mesa's software OpenGL. Five generated pictures (1920 x 1080 PNG, 4000 x 3000
JPEG, PNG and WebP, 12000 x 8000 JPEG), each with a red block over the top-left eighth of its
width and height on a background that is never red (the viewer's own magnifier mask is magenta,
and it is drawn before the picture); the programs run interleaved, RUNS times per picture, the
peers in a window of the viewer's final size and place (-g 1568x980+13+13: openbox places a
window as large as the screen partly off it), showing the whole picture scaled down to it (feh
with --scale-down). A run's time goes from just before the program is
started until a probe that reads rows of the root window (XGetImage through libX11) finds a run
of red pixels. The programs
are then left alone for a moment and their rest is measured: wake-ups per second (the voluntary
context switches of all threads), CPU (the threads' scheduler time) and anonymous and peak memory.
Prints two Markdown tables: start times with the viewer's ratio to the faster peer of each run
(the viewer's time less the 450 ms its growing window is meant to take), and the figures at rest.
    tools/bench_startup.py          RUNS (5) runs per program and picture
    HUGE=1 tools/bench_startup.py   the huge pictures instead: 30000 x 20000 PNG, 20000 x 20000 JPEG
    ORV_BUILD_DIR (build), VIEWER (the binary to measure), VIEWER_BEFORE (a second viewer binary,
    e.g. a build of an older commit, measured as one more program), RUNS, REST_SECONDS (3),
    SETTLE_SECONDS (1.5), KINDS (comma-separated picture names to run, e.g. "1920 PNG,4000 JPEG"),
    TIMEOUT (30 seconds per start), PICTURES (a folder that keeps the generated pictures for the
    next run; by default they are made in a temporary folder and removed), CHART (a file to which
    the start times are drawn as an SVG bar chart, e.g. docs/startup.svg)
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import time

try:
    from PIL import Image
except ImportError:  # another Python first in PATH; Debian's has python3-pil
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("bench_startup needs PIL (Debian: python3-pil)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_common as bc  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))
REST_SECONDS = float(os.environ.get("REST_SECONDS", "3"))
SETTLE_SECONDS = float(os.environ.get("SETTLE_SECONDS", "1.5"))
TIMEOUT = float(os.environ.get("TIMEOUT", "30"))
# The window grows from 672 x 420 to 1568 x 980 in 9 steps of 50 ms before the picture is drawn.
GROWTH_MS = 450
PEER_GEOMETRY = "1568x980+13+13"

KINDS = [  # name, width, height, PIL format, save options
    ("1920 PNG", 1920, 1080, "PNG", {"compress_level": 6}),
    ("4000 JPEG", 4000, 3000, "JPEG", {"quality": 90}),
    ("4000 PNG", 4000, 3000, "PNG", {"compress_level": 6}),
    ("4000 WebP", 4000, 3000, "WEBP", {"quality": 90, "method": 4}),
    ("12000 JPEG", 12000, 8000, "JPEG", {"quality": 90}),
]
# The huge pictures (HUGE=1 runs these instead): 600 and 400 megapixels, 2.4 and 1.6 GB decoded.
# The PNG is written at zlib level 1, which makes it in a minute instead of several; its decode
# costs about the same.
HUGE_KINDS = [
    ("30000 PNG", 30000, 20000, "PNG", {"compress_level": 1}),
    ("20000 JPEG", 20000, 20000, "JPEG", {"quality": 90}),
]
TITLES = {"1920 PNG": "1920 x 1080 PNG", "4000 JPEG": "4000 x 3000 JPEG",
          "4000 PNG": "4000 x 3000 PNG", "4000 WebP": "4000 x 3000 WebP",
          "12000 JPEG": "12000 x 8000 JPEG", "30000 PNG": "30000 x 20000 PNG",
          "20000 JPEG": "20000 x 20000 JPEG"}


def make_picture(directory, name, width, height, fmt, options):
    """Gradients in red and blue over noise in green held at 96 and above (so nothing but the
    block is near red), like a photograph to the decoders; the block is pure red. A
    picture already in the folder is used as it is."""
    path = os.path.join(directory, "%s.%s" % (name.replace(" ", "-"), fmt.lower()))
    if os.path.exists(path):
        return path
    tile = Image.effect_noise((512, 512), 40).point(lambda v: 96 + v * 159 // 255)
    noise = Image.new("L", (width, height))
    for y in range(0, height, 512):
        for x in range(0, width, 512):
            noise.paste(tile.rotate(90 * ((x + y) // 512 % 4)), (x, y))
    red = Image.linear_gradient("L").rotate(90).resize((width, height))
    blue = Image.linear_gradient("L").resize((width, height))
    picture = Image.merge("RGB", (red, noise, blue))
    picture.paste((255, 0, 0), (0, 0, width // 8, height // 8))
    picture.save(path, fmt, **options)
    return path


class RootProbe:
    """Looks for the picture's red block on the root window: reads two columns of pixels, at
    x = 160 and 200 from the top of the screen down to y = 640, and looks for 16 red pixels in a
    row (Xvfb's 24-bit visual stores B, G, R, X bytes; each channel is tested on its own bytes, so
    that no match can straddle two pixels). Every program shows the block across those columns: its
    window's top-left is at (13, 13), and the block spans at least x = 143 to 209 wherever the
    picture is placed in the window (a picture as wide as 4:3 or wider; see main for the square
    one). Two short requests a pass keep the probe's own load (with the X server's) small;
    reading whole rows of the screen took about 0.7 of a core, which on a two-core machine slowed
    a program in proportion to the threads it keeps busy."""
    HIGH = bytes(1 if v >= 0xD0 else 0 for v in range(256))
    LOW = bytes(1 if v <= 0x30 else 0 for v in range(256))
    RUN = b"\x01" * 16
    COLUMNS = (160, 200)
    DEPTH = 640

    @classmethod
    def red_run(cls, pixels):
        """The first pixel of a run of 16 red pixels in the line of pixels, or -1."""
        red = int.from_bytes(pixels[2::4].translate(cls.HIGH), "little")
        green = int.from_bytes(pixels[1::4].translate(cls.LOW), "little")
        blue = int.from_bytes(pixels[0::4].translate(cls.LOW), "little")
        found = (red & green & blue).to_bytes(len(pixels) // 4, "little")
        return found.find(cls.RUN)

    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("cannot open the display for the probe")
        self.root = x.XDefaultRootWindow(self.dpy)

    def column(self, x):
        image = self.x.XGetImage(self.dpy, self.root, x, 0, 1, self.DEPTH, 0xFFFFFFFF, 2)
        if not image:
            return b""
        # XImage: int width, height, xoffset, format; char *data; ... int bytes_per_line at 44.
        data = ctypes.c_void_p.from_address(image + 16).value
        line = ctypes.c_int.from_address(image + 44).value
        out = b"".join(ctypes.string_at(data + y * line, 4) for y in range(self.DEPTH)) \
            if line != 4 else ctypes.string_at(data, 4 * self.DEPTH)
        self.x.XDestroyImage(image)
        return out

    def block_shown(self):
        return any(self.red_run(self.column(x)) >= 0 for x in self.COLUMNS)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def programs():
    out = [("orvenna", [bc.viewer_path()])]
    if os.environ.get("VIEWER_BEFORE"):
        out.append(("orvenna before", [os.environ["VIEWER_BEFORE"]]))
    if shutil.which("nsxiv"):
        out.append(("nsxiv", ["nsxiv", "-g", PEER_GEOMETRY]))
    if shutil.which("feh"):
        # feh shows a picture larger than its window unscaled and centred, which would hide the
        # block; scaled down to the window, as nsxiv does by default, it shows the whole picture.
        out.append(("feh", ["feh", "--scale-down", "-g", PEER_GEOMETRY]))
    return out


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        m = re.search(r"^%s:\s+(\d+)" % field, f.read(), re.M)
    return int(m.group(1)) if m else 0


def measure_rest(pid):
    """Wake-ups per second, CPU percent of one core, RssAnon and VmHWM in MB."""
    a = bc.tasks(pid)
    t0 = time.monotonic()
    time.sleep(REST_SECONDS)
    b = bc.tasks(pid)
    wall = time.monotonic() - t0
    none = bc.Task("", 0, 0)
    switches = sum(t.wakeups - a.get(tid, none).wakeups for tid, t in b.items())
    ns = sum(t.cpu_ns - a.get(tid, none).cpu_ns for tid, t in b.items())
    return (switches / wall, 100.0 * ns / (wall * 1e9), status_kb(pid, "RssAnon") / 1024.0,
            status_kb(pid, "VmHWM") / 1024.0)


def one_start(probe, command, picture):
    """Milliseconds to the first picture (None on a timeout) and the figures at rest."""
    bc.xdotool("mousemove", "1280", "800")
    t0 = time.monotonic()
    proc = subprocess.Popen(command + [picture], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    shown = None
    while time.monotonic() - t0 < TIMEOUT and proc.poll() is None:
        if probe.block_shown():
            shown = (time.monotonic() - t0) * 1000.0
            break
        time.sleep(0.001)
    rest = None
    if shown is not None:
        time.sleep(SETTLE_SECONDS)
        if proc.poll() is None:
            rest = measure_rest(proc.pid)
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    # The next start must not see this one's picture.
    end = time.monotonic() + 5
    while probe.block_shown() and time.monotonic() < end:
        time.sleep(0.05)
    return shown, rest


class WindowManager:
    def __enter__(self):
        self.proc = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while time.time() < end:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True)
            if "window id" in r.stdout:
                break
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def median(xs):
    return bc.percentile(xs, 50)


def spread(xs):
    return "%.0f ms (%.0f-%.0f)" % (median(xs), min(xs), max(xs)) if xs else "-"


CHART_COLOURS = {"orvenna": "#c0392b", "orvenna before": "#e59866", "nsxiv": "#2e86c1",
                 "feh": "#7d8c8d"}


def chart_svg(kinds, labels, times, note):
    """The median start time of each program on each picture as horizontal bars, grouped by
    picture, with a line from the fastest to the slowest run; written with the standard library
    only (SVG text)."""
    bar, gap, left, width, top = 16, 14, 150, 520, 48
    scale_max = max([max(v) for v in times.values() if v] + [1.0])
    step = 500 if scale_max <= 4000 else 1000
    scale_max = step * (int(scale_max // step) + 1)
    group = bar * len(labels) + gap
    height = top + group * len(kinds) + 50
    px = lambda ms: left + width * ms / scale_max  # noqa: E731
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif"'
           ' font-size="12">' % (left + width + 90, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="18" font-size="14">Time to the first picture (ms; bar: median, line: '
           'fastest to slowest run)</text>' % left,
           '<text x="%d" y="34" fill="#555">%s</text>' % (left, note)]
    for ms in range(0, int(scale_max) + 1, step):
        x = px(ms)
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>'
                   % (x, top - 4, x, height - 40))
        out.append('<text x="%.1f" y="%d" text-anchor="middle" fill="#555">%d</text>'
                   % (x, height - 26, ms))
    for i, (name, *_) in enumerate(kinds):
        y0 = top + i * group
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>'
                   % (left - 8, y0 + bar * len(labels) / 2 + 4, TITLES[name]))
        for j, label in enumerate(labels):
            xs = times[name, label]
            if not xs:
                continue
            y = y0 + j * bar
            colour = CHART_COLOURS.get(label, "#888")
            out.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>'
                       % (left, y + 2, px(median(xs)) - left, bar - 4, colour))
            out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="black"/>'
                       % (px(min(xs)), y + bar // 2, px(max(xs)), y + bar // 2))
            out.append('<text x="%.1f" y="%d" fill="#333">%s %.0f</text>'
                       % (px(max(xs)) + 4, y + bar - 4, label, median(xs)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if not os.environ.get("VIEWER"):
        bc.build(["orvenna"])
    wanted = os.environ.get("KINDS")
    kinds = [k for k in (HUGE_KINDS if os.environ.get("HUGE") else KINDS) if not wanted or k[0] in [w.strip() for w in wanted.split(",")]]
    progs = programs()
    times = {(k[0], p): [] for k in kinds for p, _ in progs}
    rests = {(k[0], p): [] for k in kinds for p, _ in progs}
    timeouts = {(k[0], p): 0 for k in kinds for p, _ in progs}
    run_times = {}  # (kind, run) -> {program: ms}
    if os.environ.get("HUGE"):
        # nsxiv and feh centre the square picture in their window, which puts its block at
        # x = 307 to 429 of the screen: a third column finds it there.
        RootProbe.COLUMNS = (160, 200, 360)
    with bc.XServer(), WindowManager(), bc.temp_dir() as temp:
        work = os.environ.get("PICTURES") or temp
        os.makedirs(work, exist_ok=True)
        probe = RootProbe()
        for name, w, h, fmt, options in kinds:
            picture = make_picture(work, name, w, h, fmt, options)
            for run in range(RUNS):
                # Interleaved, each program following every other equally often.
                order = bc.run_order(progs, run)
                for label, command in order:
                    ms, rest = one_start(probe, command, picture)
                    if ms is None:
                        timeouts[name, label] += 1
                        continue
                    times[name, label].append(ms)
                    run_times.setdefault((name, run), {})[label] = ms
                    if rest:
                        rests[name, label].append(rest)
                print("%s run %d done" % (name, run + 1), file=sys.stderr)
            if work == temp:
                os.remove(picture)
        probe.close()

    labels = [p for p, _ in progs]
    if os.environ.get("CHART"):
        note = "%s; load average %s at the end, %d cores; %d runs per program and picture" % (
            time.strftime("%Y-%m-%d"), " ".join(open("/proc/loadavg").read().split()[:3]),
            os.cpu_count(), RUNS)
        with open(os.environ["CHART"], "w") as f:
            f.write(chart_svg(kinds, labels, times, note))
    print("Load average %s on %d cores; %d interleaved runs per program and picture; the "
          "screen 2560 x 1600 (the viewer's window grows to 1568 x 980)."
          % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(), RUNS))
    print()
    viewers = [p for p in labels if p.startswith("orvenna")]
    head = ["picture"] + ["%s (median, min-max)" % p for p in labels]
    peers = [p for p in labels if not p.startswith("orvenna")]
    if peers:
        head += ["(%s - %d ms) / the faster peer, median of runs (min-max)" % (v, GROWTH_MS)
                 for v in viewers]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, *_ in kinds:
        cells = [TITLES[name]]
        for p in labels:
            cell = spread(times[name, p])
            if timeouts[name, p]:
                cell += ", %d timed out" % timeouts[name, p]
            cells.append(cell)
        if peers:
            for v in viewers:
                # Each run's ratio to the peer that was faster in that run.
                ratios = [(r[v] - GROWTH_MS) / min(r[p] for p in peers if p in r)
                          for (k, _), r in run_times.items()
                          if k == name and v in r and any(p in r for p in peers)]
                cells.append("%.2fx (%.2f-%.2f)" % (median(ratios), min(ratios), max(ratios))
                             if ratios else "-")
        print("| " + " | ".join(cells) + " |")
    print()
    print("At rest, %g s after the picture appeared, over %g s (medians of the runs):"
          % (SETTLE_SECONDS, REST_SECONDS))
    print()
    print("| picture | program | wake-ups/s | CPU (% of a core) | RssAnon (MB) | VmHWM (MB) |")
    print("|---|---|---|---|---|---|")
    for name, *_ in kinds:
        for p in labels:
            r = rests[name, p]
            if not r:
                continue
            print("| %s | %s | %.1f | %.2f | %.0f | %.0f |"
                  % (TITLES[name], p, median([x[0] for x in r]), median([x[1] for x in r]),
                     median([x[2] for x in r]), median([x[3] for x in r])))


if __name__ == "__main__":
    main()
