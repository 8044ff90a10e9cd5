// Build-time generator of the viewer's default picture: a large, detailed PNG of our own making
// (a Mandelbrot rendering under a test chart of fine lines, gratings, colour bars and small text).
// Single-threaded host tool; usage: gen_default_picture OUTPUT.png [width height]
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orv {
namespace {

// Paints a picture in layers on an in-memory RGB canvas, then filters, deflates and frames it as a
// PNG. The fractal goes first because it overwrites every pixel; the grid is blended over it, and
// the chart is drawn last. All drawing ends in the canvas's put or blend, which drop points
// outside the picture, so shapes may hang over an edge. The pixel buffer must be sized to width x
// height x 3 before the first drawing call.
struct canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom

    void put(int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
    }
    // Mixes c over the pixel with weight a (0..255), so grid lines stay visible on any background.
    void blend(int x, int y, uint32_t c, int a) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        for (int i = 0; i < 3; ++i) {
            int src = static_cast<int>((c >> (16 - 8 * i)) & 255);
            // Integer mix, rounded down: white at weight 110 over a channel value of 100 gives
            // (255 * 110 + 100 * 145) / 255 = 166. Weight 255 replaces the pixel and weight 0
            // leaves it as it was.
            p[i] = static_cast<uint8_t>((src * a + p[i] * (255 - a)) / 255);
        }
    }
    void box(int x0, int y0, int x1, int y1, uint32_t c) {
        // Both corners are inclusive, so x0 = 0 and x1 = 59 fill 60 columns.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(x, y, c);
    }
};

// ---- Mandelbrot background, smooth-coloured ----

uint32_t palette_colour(double t) {
    // A cyclic palette from cosine waves: deep blue through white to orange.
    const double pi2 = 6.283185307179586;
    // The three channels follow the same wave with shifted phases, and t and t + 1 give the same
    // colour. For t = 0 the result is red 255, green 202, blue 88.
    double r = 0.5 + 0.5 * std::cos(pi2 * (t + 0.00));
    double g = 0.5 + 0.5 * std::cos(pi2 * (t + 0.15));
    double b = 0.5 + 0.5 * std::cos(pi2 * (t + 0.30));
    auto byte = [](double v) {
        return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
    };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

void draw_mandelbrot(canvas& cv) {
    const double cx = -0.75, cy = 0.0;
    // One scale serves both axes, so the fractal isn't stretched when the proportions change. At
    // 3840 x 2400 the view runs from about -2.35 to 0.85 on the real axis and from -1 to 1 on the
    // imaginary one.
    const double scale = 3.2 / cv.width;  // complex units per pixel
    const int max_iter = 400;
    for (int py = 0; py < cv.height; ++py) {
        double ci = cy + (py - cv.height / 2.0) * scale;
        for (int px = 0; px < cv.width; ++px) {
            double cr = cx + (px - cv.width / 2.0) * scale;
            double zr = 0, zi = 0;
            int n = 0;
            // The limit is on the squared magnitude, so a point escapes at 16. A magnitude of 2
            // would already prove divergence, but the larger one makes the smooth count below more
            // accurate.
            while (n < max_iter && zr * zr + zi * zi < 256.0) {
                // The new real part waits in t because the next line still needs the old zr.
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                ++n;
            }
            // Points that never escaped get a flat dark blue. One that crosses the limit exactly
            // on step 400 is treated the same way.
            if (n == max_iter) {
                cv.put(px, py, 0x000010);
                continue;
            }
            // Turns the whole step count into a continuous one, which hides the bands between
            // counts. A squared magnitude of 256 gives n - 1 and 65536 gives n - 2, so one more
            // squaring cancels one more step. The loop ended at 256 or more, so both logarithms
            // have valid arguments.
            double smooth = n + 1 - std::log2(std::log2(zr * zr + zi * zi) / 2.0);
            // The factor 0.035 makes the palette repeat about every 29 steps.
            cv.put(px, py, palette_colour(smooth * 0.035));
        }
    }
}

// ---- 5 x 7 bitmap font for labels ----

struct glyph {
    char ch;
    // Top row first, with five characters in each; draw_text reads columns 0 to 4 and paints a dot
    // only for '#'.
    const char* rows[7];
};

// Searched from start to end by find_glyph. A character without an entry, such as the space, is
// left blank in the text.
const glyph font[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
};

const glyph* find_glyph(char ch) {
    // Lower case shares the capitals' shapes: 'a' is 97 and becomes 65, 'A'.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    for (const glyph& g : font)
        if (g.ch == ch) return &g;
    return nullptr;
}

// Draws text with its top-left at (x, y), each font dot a scale x scale square, on a dark plate
// so that it reads against the fractal.
void draw_text(canvas& cv, int x, int y, const std::string& text, int scale, uint32_t colour) {
    // Each character takes six dots, five for the glyph and one for the gap. The plate starts one
    // dot before the text and ends one dot below its seven rows: "1 PX" at scale 1 gets a plate 26
    // pixels wide and 9 high.
    int w = static_cast<int>(text.size()) * 6 * scale + scale;
    for (int py = y - scale; py < y + 8 * scale; ++py)
        for (int px = x - scale; px < x + w; ++px) cv.blend(px, py, 0x000000, 150);
    for (size_t i = 0; i < text.size(); ++i) {
        const glyph* g = find_glyph(text[i]);
        // The position comes from i, so a skipped character still takes up its six dots.
        if (!g) continue;
        int gx = x + static_cast<int>(i) * 6 * scale;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (g->rows[r][c] == '#')
                    cv.box(gx + c * scale, y + r * scale, gx + c * scale + scale - 1,
                           y + r * scale + scale - 1, colour);
    }
}

// ---- test chart elements ----

void draw_grid(canvas& cv) {
    for (int y = 0; y < cv.height; ++y)
        for (int x = 0; x < cv.width; ++x) {
            // Each pixel is blended at most once, even where lines cross, and the 500-pixel test
            // comes first so that the stronger weight wins on lines that are multiples of both.
            bool major = x % 500 == 0 || y % 500 == 0;
            bool minor = x % 100 == 0 || y % 100 == 0;
            if (major)
                cv.blend(x, y, 0xFFFFFF, 220);
            else if (minor)
                cv.blend(x, y, 0xFFFFFF, 110);
        }
    // Labels go on after all lines are drawn. With the offset of 4, the plate begins 3 pixels in
    // from the lines and doesn't cover them.
    for (int y = 0; y < cv.height; y += 100)
        for (int x = 0; x < cv.width; x += 500)
            draw_text(cv, x + 4, y + 4, std::to_string(x) + "," + std::to_string(y), 1, 0xFFFF80);
}

void draw_siemens_star(canvas& cv, int cx, int cy, int radius, int spokes) {
    const double pi = 3.141592653589793;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            double d = std::sqrt(double(x) * x + double(y) * y);
            if (d > radius) continue;
            // Shifts the angle from -pi..pi to 0..2 pi, so the sector number below can't be
            // negative.
            double a = std::atan2(double(y), double(x)) + pi;
            // Each spoke is a black and a white sector, so 36 spokes make 72 sectors of 5 degrees.
            // An angle of exactly 2 pi gives sector 72, which is even and therefore black like
            // sector 0, so the seam doesn't show.
            bool black = static_cast<int>(a / (2 * pi) * spokes * 2) % 2 == 0;
            cv.put(cx + x, cy + y, black ? 0x000000 : 0xFFFFFF);
        }
}

// Line pairs of 1 to 4 pixels, vertical and horizontal, in a labelled block.
void draw_gratings(canvas& cv, int x0, int y0) {
    for (int k = 1; k <= 4; ++k) {
        // Blocks are 100 pixels wide at a pitch of 110, which leaves a 10-pixel gap between them.
        int bx = x0 + (k - 1) * 110;
        // Here k is the width of one line, not of a pair: for k = 3, columns 0 to 2 are black and
        // 3 to 5 white.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) cv.put(bx + x, y0 + y, (x / k) % 2 ? 0xFFFFFF : 0x000000);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                cv.put(bx + x, y0 + 110 + y, (y / k) % 2 ? 0xFFFFFF : 0x000000);
        draw_text(cv, bx, y0 + 218, std::to_string(k) + " PX", 1, 0xFFFFFF);
    }
}

void draw_colour_bars(canvas& cv, int x0, int y0) {
    const uint32_t bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                             0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    // Eight bars of 60 pixels make 480, the same width as the ramps below.
    for (int i = 0; i < 8; ++i) cv.box(x0 + i * 60, y0, x0 + i * 60 + 59, y0 + 119, bars[i]);
    // Grey, red, green and blue ramps in single steps.
    for (int x = 0; x < 480; ++x) {
        // Dividing by 479 makes the last column reach exactly 255. Each level is one or two
        // columns wide: columns 0 and 1 give 0, and column 2 gives 1.
        uint32_t v = static_cast<uint32_t>(x * 255 / 479);
        cv.box(x0 + x, y0 + 130, x0 + x, y0 + 159, v << 16 | v << 8 | v);
        cv.box(x0 + x, y0 + 160, x0 + x, y0 + 179, v << 16);
        cv.box(x0 + x, y0 + 180, x0 + x, y0 + 199, v << 8);
        cv.box(x0 + x, y0 + 200, x0 + x, y0 + 219, v);
    }
}

// Concentric 1-pixel rings: a zone plate that shows every resampling error.
void draw_rings(canvas& cv, int cx, int cy, int radius) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            double d2 = double(x) * x + double(y) * y;
            if (d2 > double(radius) * radius) continue;
            // Bands are equal steps of the squared distance, so they get thinner outwards. With
            // radius 160 a step is 240: the central disc reaches about 15 pixels out, while bands
            // at the rim are about 0.75 pixel wide.
            bool on = static_cast<long>(d2 / (radius * 1.5)) % 2 == 0;
            cv.put(cx + x, cy + y, on ? 0xF0F0F0 : 0x101030);
        }
}

// Most items have fixed positions from the top left; the second star and the last label are placed
// from the bottom right corner. Small pictures lose whatever falls outside, and a 64 x 64 one
// shows none of the chart.
void draw_chart(canvas& cv) {
    draw_text(cv, 120, 120, "ORVENNA TEST CHART", 5, 0xFFFFFF);
    draw_text(cv, 120, 170, "MAGNIFY ME: Z X C V B N M. SCROLL: ARROWS OR SPACE + MOUSE.", 2,
              0xE0E0FF);
    draw_text(cv, 120, 200,
              "FINE PRINT 1 PX: THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789", 1,
              0xFFFFFF);
    draw_siemens_star(cv, 320, 480, 180, 36);
    draw_gratings(cv, 560, 300);
    draw_colour_bars(cv, 1020, 300);
    draw_rings(cv, 1250, 760, 160);
    draw_siemens_star(cv, cv.width - 400, cv.height - 400, 300, 72);
    draw_text(cv, cv.width - 900, cv.height - 80,
              "BOTTOM RIGHT CORNER " + std::to_string(cv.width) + " X " + std::to_string(cv.height),
              3, 0xFFFFFF);
}

// ---- PNG writer (8-bit RGB, per-row filter choice, zlib stream) ----

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as PNG requires: 3840 becomes 00 00 0F 00.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, without the type or the checksum.
    put_u32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the start offset taken after the
    // length was written.
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<uint32_t>(crc));
}

// Filtered scanlines: each row gets the filter (none, sub or up) with the smallest sum of
// absolute residuals, the usual heuristic that keeps the file small.
std::vector<uint8_t> filtered_rows(const canvas& cv) {
    size_t stride = static_cast<size_t>(cv.width) * 3;
    std::vector<uint8_t> out;
    out.reserve((stride + 1) * cv.height);
    std::vector<uint8_t> cand[3];
    for (auto& c : cand) c.resize(stride);
    for (int y = 0; y < cv.height; ++y) {
        const uint8_t* row = &cv.rgb[y * stride];
        // The first row has no row above, and PNG defines the missing bytes as zero. The pointer
        // refers to unfiltered pixels, which is what a decoder has rebuilt by then.
        const uint8_t* up = y ? row - stride : nullptr;
        long best_sum = -1;
        int best = 0;
        for (int f = 0; f < 3; ++f) {
            long sum = 0;
            for (size_t i = 0; i < stride; ++i) {
                // The loop index doubles as the PNG filter number: 0 none, 1 sub, 2 up. Sub looks
                // three bytes back to reach the same channel of the pixel on the left.
                uint8_t pred = f == 1 ? (i >= 3 ? row[i - 3] : 0) : f == 2 ? (up ? up[i] : 0) : 0;
                uint8_t v = static_cast<uint8_t>(row[i] - pred);
                cand[f][i] = v;
                // Residuals wrap modulo 256 and are weighed as signed values: 5 predicted as 10 is
                // stored as 251 and counts as 5.
                sum += v < 128 ? v : 256 - v;
            }
            // The negative start value makes filter 0 the first choice; on a tie the lower number
            // stays.
            if (best_sum < 0 || sum < best_sum) best_sum = sum, best = f;
        }
        // Every row is preceded by its filter number, so the result has stride + 1 bytes a row,
        // 11521 at a width of 3840.
        out.push_back(static_cast<uint8_t>(best));
        out.insert(out.end(), cand[best].begin(), cand[best].end());
    }
    return out;
}

bool write_png(const canvas& cv, const char* path) {
    std::vector<uint8_t> raw = filtered_rows(cv);
    // The worst-case size for this input, so compress2 can't run out of room. It replaces
    // packed_size with the real length, and the resize then drops the unused tail.
    uLongf packed_size = compressBound(raw.size());
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6) != Z_OK) return false;
    packed.resize(packed_size);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, static_cast<uint32_t>(cv.width));
    put_u32(ihdr, static_cast<uint32_t>(cv.height));
    ihdr.insert(ihdr.end(),
                {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filter, no interlace
    put_chunk(file, "IHDR", ihdr);
    put_chunk(file, "IDAT", packed);
    put_chunk(file, "IEND", {});

    // Written under a temporary name and renamed, so an interrupted build never leaves half a file.
    std::string tmp = std::string(path) + ".part";
    // The temporary file sits beside the target, so the rename stays within one file system.
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Closing comes first in the expression so that it happens even after a short write. It also
    // flushes buffered bytes, so its failure counts as a write error.
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path) == 0;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [width height]\n", argv[0]);
        return 2;
    }
    orv::canvas cv;
    cv.width = argc == 4 ? std::atoi(argv[2]) : 3840;
    cv.height = argc == 4 ? std::atoi(argv[3]) : 2400;
    // Text without a leading number makes atoi return 0, which this check rejects too. The upper
    // bound limits the pixel buffer to 16384 x 16384 x 3 bytes, about 805 million.
    if (cv.width < 64 || cv.height < 64 || cv.width > 16384 || cv.height > 16384) {
        std::fprintf(stderr, "picture size out of range\n");
        return 2;
    }
    cv.rgb.assign(static_cast<size_t>(cv.width) * cv.height * 3, 0);
    orv::draw_mandelbrot(cv);
    orv::draw_grid(cv);
    orv::draw_chart(cv);
    if (!orv::write_png(cv, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
