#!/usr/bin/env python3
"""load_image of JPEG and PNG pictures of 2, 12 and 96 megapixels beside PIL's decode of the
same files (PIL reads JPEG through the same libjpeg-turbo), interleaved, each load in a fresh
process on both sides so that both pay for faulting in their own picture memory. Prints the
medians and the ratio per format and size as a Markdown table.

usage: tools/bench_picture_load.py [--runs N] [--build DIR] [--keep DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

PIL_LOAD = r"""
import sys, time
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
t = time.perf_counter()
im = Image.open(sys.argv[1])
im.load()
print('ms %.2f' % ((time.perf_counter() - t) * 1000))
"""


def field(text, name):
    words = text.split()
    return float(words[words.index(name) + 1])


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=7)
    ap.add_argument('--build', default=os.path.join(top, 'build'))
    ap.add_argument('--keep', help='folder for the pictures (made when missing, kept)')
    args = ap.parse_args()
    bench = os.path.join(args.build, 'bench', 'picture_load_bench')
    python = '/usr/bin/python3'  # Debian's interpreter, which has PIL (python3-pil)
    folder = args.keep or tempfile.mkdtemp(prefix='orv-load-bench-')
    names = [f'{size}.{ext}' for ext in ('jpg', 'png') for size in ('2mp', '12mp', '96mp')]
    if not all(os.path.exists(os.path.join(folder, n)) for n in names):
        print(f'writing the pictures into {folder} ...', file=sys.stderr)
        subprocess.run([bench, 'make', folder], check=True, stdout=subprocess.DEVNULL)
    ours = {n: [] for n in names}
    pil = {n: [] for n in names}
    faults = {n: [] for n in names}
    for run in range(args.runs):
        for n in names:
            path = os.path.join(folder, n)
            # Alternate which side goes first, so that neither always finds the file cached
            # warmer.
            order = ('ours', 'pil') if run % 2 == 0 else ('pil', 'ours')
            for side in order:
                if side == 'ours':
                    out = subprocess.run([bench, 'load', path], check=True, capture_output=True,
                                         text=True).stdout
                    ours[n].append(field(out, 'ms'))
                    faults[n].append(field(out, 'faults'))
                else:
                    out = subprocess.run([python, '-c', PIL_LOAD, path], check=True,
                                         capture_output=True, text=True).stdout
                    pil[n].append(field(out, 'ms'))
    print(f'| picture | load_image (median ms) | PIL decode (median ms) | ratio | minor faults |')
    print('|---|---|---|---|---|')
    for n in names:
        o, p = statistics.median(ours[n]), statistics.median(pil[n])
        print(f'| {n} | {o:.1f} | {p:.1f} | {o / p:.2f}x | {statistics.median(faults[n]):.0f} |')
    if not args.keep:
        for n in names:
            os.remove(os.path.join(folder, n))
        os.rmdir(folder)


if __name__ == '__main__':
    main()
