#!/usr/bin/env bash
# Loads every file of a folder (recursively) through load_image, as the viewer does, and compares
# the pixels with a reference decoder installed on this machine: dwebp for WebP, avifdec for AVIF,
# heif-convert for HEIF/HEIC, djxl for JPEG XL, rsvg-convert for SVG, ImageMagick for Radiance HDR
# and for what PIL cannot give as 8-bit RGBA, PIL for the rest (both with the EXIF orientation
# applied). Neither PIL nor ImageMagick applies an embedded ICC profile here.
# Prints one line per difference and a count per family (the first folder level below DIR).
#   tools/corpus_check.sh DIR
# A lossless format differs when any sample differs (pixels transparent in both are equal
# whatever their colour); a lossy one (JPEG, WebP, AVIF, HEIF, JPEG XL) when the mean difference
# is above 1 level or the largest above 16. A file no reference reads is left out of the count;
# one the reference reads and load_image refuses counts as a difference.
# Not part of the tests. Needs the project built (build/load_picture, or $ORV_BUILD_DIR) and
# Debian's python3 with PIL; every helper program is run with an argument list, never a shell.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: tools/corpus_check.sh DIR" >&2; exit 2; }
loader=${ORV_BUILD_DIR:-$top/build}/load_picture
[ -x "$loader" ] || { echo "build load_picture first: cmake --build build --target load_picture" >&2; exit 2; }
exec /usr/bin/python3 - "$loader" "$1" <<'PY'
import gzip, io, os, shutil, subprocess, sys, tempfile
from collections import defaultdict
from PIL import Image, ImageChops, ImageOps, ImageStat

loader, root = sys.argv[1], sys.argv[2]
Image.MAX_IMAGE_PIXELS = None
LOSSY = {"jpeg", "webp", "avif", "heif", "jxl"}
tmp = tempfile.mkdtemp(prefix="corpus_check.")


def run(args, timeout=120):
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=timeout)
    except (subprocess.TimeoutExpired, OSError):
        return None


def read_pam(data):
    # Header lines up to ENDHDR, then rows of R, G, B, A bytes.
    fields, pos = {}, 0
    while True:
        end = data.index(b"\n", pos)
        line = data[pos:end].decode("ascii", "replace")
        pos = end + 1
        if line == "ENDHDR":
            break
        parts = line.split()
        if len(parts) >= 2:
            fields[parts[0]] = parts[1]
    w, h, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
    mode = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}[depth]
    return Image.frombytes(mode, (w, h), data[pos:pos + w * h * depth]).convert("RGBA")


def kind_of(path, head):
    name = path.lower()
    if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
        return "webp"
    if head[4:8] == b"ftyp":
        return "avif" if head[8:12] in (b"avif", b"avis") else "heif"
    if head[:2] == b"\xff\x0a" or head[:12] == b"\0\0\0\x0cJXL \r\n\x87\n":
        return "jxl"
    if head[:2] == b"\xff\xd8":
        return "jpeg"
    if head[:10] == b"#?RADIANCE" or head[:6] == b"#?RGBE":
        return "hdr"
    if name.endswith((".svg", ".svgz")) or head.lstrip(b"\xef\xbb\xbf \t\r\n")[:1] == b"<":
        return "svg"
    if head[:2] == b"\x1f\x8b":
        try:
            if gzip.decompress(open(path, "rb").read()).lstrip()[:1] == b"<":
                return "svg"
        except Exception:
            pass
    return "other"


def through_png(args, out, errors_allowed=False):
    r = run(args)
    if r is None or (r.returncode != 0 and not errors_allowed) or not os.path.exists(out):
        return None
    try:
        im = Image.open(out).convert("RGBA")
        im.reported_error = r.returncode != 0
        return im
    except Exception:  # a tool that failed may leave a broken file behind
        return None
    finally:
        os.remove(out)


def magick(path):
    out = os.path.join(tmp, "ref.png")
    # ImageMagick reports an error for a truncated file but still writes what it decoded, as
    # load_image keeps what a cut-off run-length stream gave.
    return through_png(["convert", path + "[0]", "-auto-orient", "-depth", "8", "PNG32:" + out],
                       out, True)


def pil(path):
    try:
        im = Image.open(path)
        im.seek(0)
        im = ImageOps.exif_transpose(im)
        # PIL keeps the high byte of 16-bit samples (ImageMagick rounds) and has its own CMYK
        # conversion: those files go to ImageMagick.
        if im.mode in ("I", "I;16", "I;16B", "I;16L", "F", "CMYK", "LAB", "YCbCr"):
            return None
        if im.format == "TIFF" and max(im.tag_v2.get(258, (8,))) > 8:
            return None
        if im.format == "PNG" and open(path, "rb").read(25)[24:25] == b"\x10":
            return None
        return im.convert("RGBA")
    except Exception:
        return None


def references(path, kind):
    # The decoders that may judge this file, best first, each as (name, function giving RGBA).
    out = os.path.join(tmp, "ref.png")
    tools = {
        "webp": [("dwebp", lambda: run_pam(["dwebp", path, "-pam", "-o", "-"]))],
        "avif": [("avifdec", lambda: through_png(["avifdec", "-d", "8", path, out], out))],
        "heif": [("heif-convert", lambda: through_png(["heif-convert", path, out], out))],
        "jxl": [("djxl", lambda: through_png(["djxl", path, out, "--bits_per_sample=8"], out))],
        "svg": [("rsvg-convert", lambda: through_png(["rsvg-convert", path, "-o", out], out))],
        "hdr": [("ImageMagick", lambda: magick(path))],
    }
    # Test suites keep the picture they expect beside some files (name.bmp.png): it judges first.
    expected = path + ".png"
    if os.path.exists(expected):
        first = [("the suite's expected PNG", lambda: Image.open(expected).convert("RGBA"))]
    else:
        first = []
    if kind in tools:
        return first + [(n, f) for n, f in tools[kind] if n == "ImageMagick" or shutil.which(n)]
    return first + [("PIL", lambda: pil(path)), ("ImageMagick", lambda: magick(path))]



def run_pam(args):
    r = run(args)
    return read_pam(r.stdout) if r is not None and r.returncode == 0 else None


def ours(path):
    r = run([loader, path])
    if r is None or r.returncode != 0:
        return None
    try:
        return read_pam(r.stdout)
    except Exception:
        return None


def compare(a, b):
    # Pixels transparent in both pictures are equal whatever colour they carry.
    diff = ImageChops.difference(a, b)
    both_clear = ImageChops.lighter(a.getchannel("A"), b.getchannel("A")).point(
        lambda v: 255 if v else 0)
    diff = ImageChops.multiply(diff, Image.merge("RGBA", [both_clear] * 4))
    largest = max(hi for _, hi in diff.getextrema())
    mean = sum(ImageStat.Stat(diff).mean) / 4
    return largest, mean


counts = defaultdict(lambda: [0, 0, 0])  # family: compared, differing, no reference
for dirpath, dirs, files in os.walk(root):
    dirs.sort()
    for f in sorted(files):
        path = os.path.join(dirpath, f)
        rel = os.path.relpath(path, root)
        if f.lower().endswith((".md", ".txt")):
            continue
        family = rel.split(os.sep)[0] if os.sep in rel else "."
        with open(path, "rb") as fh:
            head = fh.read(64)
        kind = kind_of(path, head)
        mine = ours(path)
        c = counts[family]
        # The file agrees when it matches any reference that reads it; otherwise the line names
        # the closest.
        line, judged, best = None, False, None
        for by, decode in references(path, kind):
            ref = decode()
            if ref is None:
                continue
            judged = True
            if mine is None:
                line = line or f"refused (the reference {by} gives {ref.width} x {ref.height})"
                continue
            if mine.size != ref.size:
                line = line or f"size {mine.width} x {mine.height}, {by} {ref.width} x {ref.height}"
                continue
            largest, mean = compare(mine, ref)
            bad = (mean > 1.0 or largest > 16) if kind in LOSSY else largest > 0
            if not bad:
                line = None
                break
            if getattr(ref, "reported_error", False):
                by += " (reporting an error)"
            if best is None or mean < best[1]:
                best = (largest, mean, by)
            line = f"max {best[0]} mean {best[1]:.2f} against {best[2]}"
        if not judged:
            c[2] += 1
            continue
        c[0] += 1
        if line:
            c[1] += 1
            print(f"{rel}: {line}", flush=True)

shutil.rmtree(tmp, ignore_errors=True)
total = [0, 0, 0]
print("\nfamily: differing / compared (no reference)")
for family in sorted(counts):
    c = counts[family]
    total = [t + v for t, v in zip(total, c)]
    print(f"{family}: {c[1]} / {c[0]} ({c[2]})")
print(f"total: {total[1]} / {total[0]} ({total[2]})")
PY
