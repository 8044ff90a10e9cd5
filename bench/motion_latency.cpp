// Motion-to-photon: moves the pointer with XTest and polls a root-window pixel near the new pointer
// position with XGetImage until it changes, for whatever program shows a lens (or a picture that
// follows the pointer) there. Prints one latency in milliseconds per line.
//   motion_latency measure X0 Y0 MOVES [STEP [REST_MS]]   zig-zag moves of STEP (20) pixels from
//                                               (X0, Y0), each after a still pointer for REST_MS
//                                               (by default 60-100 ms, varied)
//   motion_latency key NAME                     presses and releases one key (an X keysym name)
//   motion_latency noise FILE W H               writes a W x H 24-bit BMP of random pixels
// Runs under the X server in DISPLAY; needs no window of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The probe: a 2 x 2 block read at once, so one unlucky pixel of equal colour cannot hide a change.
uint64_t probe(Display* d, Window root, int x, int y) {
    XImage* img = XGetImage(d, root, x, y, 2, 2, AllPlanes, ZPixmap);
    if (!img) return 0;
    uint64_t v = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) v = v * 16777619u ^ XGetPixel(img, i, j);
    XDestroyImage(img);
    return v;
}

int measure(int x0, int y0, int moves, int step, int rest_ms) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    Window root = DefaultRootWindow(d);
    int screen = DefaultScreen(d);
    XTestFakeMotionEvent(d, screen, x0, y0, CurrentTime);
    XFlush(d);
    sleep_ms(rest_ms > 500 ? rest_ms : 500);
    int x = x0, y = y0, direction = 1;
    for (int i = 0; i < moves; ++i) {
        if (i % 10 == 0 && i) direction = -direction;
        int nx = x + direction * step;
        // The probe sits inside the lens (its radius is at least 50 pixels), off the pointer.
        int px = nx + 37, py = y + 23;
        uint64_t before = probe(d, root, px, py);
        XTestFakeMotionEvent(d, screen, nx, y, CurrentTime);
        XFlush(d);
        steady::time_point t0 = steady::now();
        double ms = -1;
        for (;;) {
            double elapsed = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
            if (probe(d, root, px, py) != before) {
                ms = elapsed;
                break;
            }
            if (elapsed > 3000) break;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        if (ms < 0)
            std::printf("timeout\n");
        else
            std::printf("%.2f\n", ms);
        std::fflush(stdout);
        x = nx;
        // Let the screen settle; vary the phase against any cadence.
        sleep_ms(rest_ms > 0 ? rest_ms : 60 + (i * 7) % 40);
    }
    XCloseDisplay(d);
    return 0;
}

int press_key(const char* name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
    if (!code) return 1;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XFlush(d);
    sleep_ms(30);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    XCloseDisplay(d);
    return 0;
}

void put_le(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 24-bit uncompressed BMP (rows bottom-up, padded to 4 bytes) of random pixels.
int write_noise(const char* path, int w, int h) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    uint32_t row_bytes = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<unsigned char> head;
    head.push_back('B');
    head.push_back('M');
    put_le(head, 54 + row_bytes * uint32_t(h), 4);
    put_le(head, 0, 4);
    put_le(head, 54, 4);
    put_le(head, 40, 4);
    put_le(head, uint32_t(w), 4);
    put_le(head, uint32_t(h), 4);
    put_le(head, 1, 2);
    put_le(head, 24, 2);
    put_le(head, 0, 4);
    put_le(head, row_bytes * uint32_t(h), 4);
    put_le(head, 2835, 4);
    put_le(head, 2835, 4);
    put_le(head, 0, 4);
    put_le(head, 0, 4);
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> row(row_bytes, 0);
    uint32_t state = 88172645u;
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < size_t(w) * 3; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[i] = static_cast<unsigned char>(state >> 24);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "measure" && argc >= 5)
        return measure(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                       argc > 5 ? std::atoi(argv[5]) : 20, argc > 6 ? std::atoi(argv[6]) : 0);
    if (what == "key" && argc >= 3) return press_key(argv[2]);
    if (what == "noise" && argc >= 5)
        return write_noise(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: see the top of motion_latency.cpp\n");
    return 2;
}
