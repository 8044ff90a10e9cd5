#!/usr/bin/env python3
"""Builds src/graphics/font_data.cpp: the code page 437 glyph tables of 8x8 and 8x16 pixels.

The 8x16 glyphs come from the console-data VGA font (default8x16), whose unicode table is used
to check that every glyph sits at its code page 437 position. Debian ships no 8x8 font in code
page 437 order, so the 8x8 set is taken from the code page 865 font, which differs from 437 in
three positions only (0x9B, 0x9D, 0xAF); those three glyphs (cent, yen, right guillemet) are
taken from the code page 850 8x8 font, where they sit at 0xBD, 0xBE and 0xAF.

Usage: gen_fonts.py [--fonts DIR] [--out FILE] [--check]
"""
import argparse
import gzip
import os
import sys

PSF1_MAGIC = b"\x36\x04"
PSF2_MAGIC = b"\x72\xb5\x4a\x86"


def read_psf(path):
    """Returns (glyph_count, height, width, list of glyph bitmaps as bytes, unicode table or None).

    The unicode table maps glyph index -> list of code point sequences (PSF1 and PSF2)."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    if data[:2] == PSF1_MAGIC:
        mode, charsize = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, height, row_bytes = 8, charsize, 1
        offset = 4
        glyphs = [data[offset + i * charsize: offset + (i + 1) * charsize] for i in range(count)]
        table = None
        if mode & 6:
            table = parse_psf1_unicode(data[offset + count * charsize:], count)
        return count, height, width, row_bytes, glyphs, table
    if data[:4] == PSF2_MAGIC:
        hdr = [int.from_bytes(data[4 + 4 * i: 8 + 4 * i], "little") for i in range(7)]
        _, header_size, flags, count, charsize, height, width = hdr
        row_bytes = (width + 7) // 8
        glyphs = [data[header_size + i * charsize: header_size + (i + 1) * charsize]
                  for i in range(count)]
        table = None
        if flags & 1:
            table = parse_psf2_unicode(data[header_size + count * charsize:], count)
        return count, height, width, row_bytes, glyphs, table
    raise ValueError(f"{path}: not a PSF1 or PSF2 font")


def parse_psf1_unicode(blob, count):
    table, pos = [], 0
    for _ in range(count):
        entries, seq, in_seq = [], [], False
        while pos + 1 < len(blob):
            v = int.from_bytes(blob[pos:pos + 2], "little")
            pos += 2
            if v == 0xFFFF:
                break
            if v == 0xFFFE:
                in_seq = True
                continue
            if in_seq:
                seq.append(v)
            else:
                entries.append(v)
        table.append(entries + ([tuple(seq)] if seq else []))
    return table


def parse_psf2_unicode(blob, count):
    table, pos = [], 0
    for _ in range(count):
        end = blob.index(b"\xff", pos)
        part = blob[pos:end]
        pos = end + 1
        singles = part.split(b"\xfe")[0].decode("utf-8", "replace")
        table.append([ord(c) for c in singles])
    return table


def cp437_code_points():
    """Code point of each byte of code page 437 (control range as the VGA glyphs show them)."""
    low = ("\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
    high = bytes(range(0x80, 0x100)).decode("cp437")
    mid = "".join(chr(c) for c in range(0x20, 0x7F)) + "⌂"
    return [ord(c) for c in low + mid + high]


def row_masks(glyph, height, row_bytes):
    """The leftmost 8 columns of each row as one byte (leftmost pixel in bit 7)."""
    return [glyph[r * row_bytes] for r in range(height)]


def check_unicode_order(table, name):
    want = cp437_code_points()
    bad = [i for i in range(1, 256) if table[i] and want[i] not in table[i]]
    if bad:
        raise SystemExit(f"{name}: glyphs not in code page 437 order at {[hex(b) for b in bad]}")


def build_8x16(fonts):
    count, height, _, row_bytes, glyphs, table = read_psf(os.path.join(fonts, "default8x16.psf.gz"))
    if count < 256 or height != 16:
        raise SystemExit("default8x16: expected 256 glyphs of 16 rows")
    if table:
        check_unicode_order(table, "default8x16")
    return [row_masks(glyphs[i], 16, row_bytes) for i in range(256)]


def build_8x8(fonts):
    _, h865, _, rb865, g865, _ = read_psf(os.path.join(fonts, "cp865-8x8.psf.gz"))
    _, h850, _, rb850, g850, _ = read_psf(os.path.join(fonts, "cp850-8x8.psf.gz"))
    if h865 != 8 or h850 != 8:
        raise SystemExit("expected 8-row fonts")
    glyphs = list(g865[:256])
    # Positions where code page 865 and 437 differ, and where code page 850 keeps the 437 glyph.
    for pos_437, pos_850 in ((0x9B, 0xBD), (0x9D, 0xBE), (0xAF, 0xAF)):
        glyphs[pos_437] = g850[pos_850]
    return [row_masks(g, 8, rb865) for g in glyphs]


def verify_8x8_sources(fonts):
    """Checks the assumptions of build_8x8 against Python's code page tables: 865 differs from
    437 exactly at 0x9B, 0x9D, 0xAF; code page 850 holds those 437 characters at 0xBD, 0xBE, 0xAF;
    and the 850 and 865 8x8 fonts share one design wherever both code pages agree."""
    all_bytes = bytes(range(256))
    c437, c865, c850 = (list(all_bytes.decode(cp)) for cp in ("cp437", "cp865", "cp850"))
    diffs = [i for i in range(256) if c437[i] != c865[i]]
    moved = [c850.index(c437[i]) for i in diffs]
    _, _, _, _, g865, _ = read_psf(os.path.join(fonts, "cp865-8x8.psf.gz"))
    _, _, _, _, g850, _ = read_psf(os.path.join(fonts, "cp850-8x8.psf.gz"))
    design = [i for i in range(256) if c850[i] == c865[i] and g850[i] != g865[i]]
    return diffs, moved, design


def emit(path, g8, g16):
    def table(name, glyphs):
        lines = [f"constexpr uint8_t {name}[256 * {len(glyphs[0])}] = {{"]
        for ch, rows in enumerate(glyphs):
            body = ", ".join(f"0x{r:02X}" for r in rows)
            lines.append(f"    {body},  // 0x{ch:02X}")
        lines.append("};")
        return "\n".join(lines)

    text = [
        "// The built-in code page 437 glyph tables, 8x8 and 8x16, one byte per pixel (1 = ink),",
        "// expanded at compile time from one byte per glyph row. Generated by tools/gen_fonts.py from",
        "// the console-data fonts; do not edit by hand. Read-only data, shared by every thread.",
        "#include <array>",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "namespace orv {",
        "namespace {",
        "",
        table("rows_8x8", g8),
        "",
        table("rows_8x16", g16),
        "",
        "template <size_t N>",
        "constexpr std::array<uint8_t, N * 8> expand(const uint8_t (&rows)[N]) {",
        "  std::array<uint8_t, N * 8> pixels{};",
        "  for (size_t r = 0; r < N; ++r)",
        "    for (size_t c = 0; c < 8; ++c) pixels[r * 8 + c] = (rows[r] >> (7 - c)) & 1;",
        "  return pixels;",
        "}",
        "",
        "}  // namespace",
        "",
        "extern const std::array<uint8_t, 256 * 64> font_data_8x8;",
        "extern const std::array<uint8_t, 256 * 128> font_data_8x16;",
        "alignas(64) constexpr std::array<uint8_t, 256 * 64> font_data_8x8 = expand(rows_8x8);",
        "alignas(64) constexpr std::array<uint8_t, 256 * 128> font_data_8x16 = expand(rows_8x16);",
        "",
        "}  // namespace orv",
        "",
    ]
    with open(path, "w") as f:
        f.write("\n".join(text))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fonts", default="/usr/share/consolefonts")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "src",
                                                  "graphics", "font_data.cpp"))
    ap.add_argument("--check", action="store_true", help="print the 437/865 differences only")
    args = ap.parse_args()
    diffs, moved, design = verify_8x8_sources(args.fonts)
    if args.check:
        print("865 differs from 437 at", [hex(d) for d in diffs], "; in 850 at",
              [hex(m) for m in moved], "; design mismatches", [hex(d) for d in design])
        return
    if diffs != [0x9B, 0x9D, 0xAF] or moved != [0xBD, 0xBE, 0xAF] or design:
        raise SystemExit(f"unexpected font sources: {diffs} {moved} {design}")
    emit(args.out, build_8x8(args.fonts), build_8x16(args.fonts))


if __name__ == "__main__":
    main()
