// Loads one picture file through load_image, as the viewer does (mode 32, no options), and writes
// its pixels to standard output as a PAM file (TUPLTYPE RGB_ALPHA, straight alpha), for
// tools/corpus_check.sh to compare with other decoders. Exit status 1 when the file does not load.
// With --prefetch the file is decoded ahead as the viewer's start-up does, and the rows are
// written as the decode delivers them, which must give the same bytes (a PNG whose data is sound
// is then always handed over before its last row, whichever of the decode's threads is faster).
// Host tool, called from one thread (load_image may decode a large JPEG on a second thread of
// its own); usage: load_picture [--prefetch] FILE > OUT.pam
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/image_loading.h"
#include "imageio/picture_prefetch.h"
#include "imageio/png_decoder.h"

int main(int argc, char** argv) {
    const bool prefetch = argc == 3 && std::strcmp(argv[1], "--prefetch") == 0;
    if (argc != 2 && !prefetch) {
        std::fprintf(stderr, "usage: load_picture [--prefetch] FILE > OUT.pam\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    orv::image_store_init();
    if (prefetch) {
        orv::png_offer_waits_for_check.store(1);
        orv::prefetch_picture(path);
    }
    const int32_t handle = orv::load_image_text(path, 32, {}, orv::load_mode_given);
    if (handle == -1) return 1;
    const orv::image_record& r = *orv::image_at(uint32_t(-handle));
    std::printf("P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                unsigned(r.width), unsigned(r.height));
    // The image holds 0xAARRGGBB words; PAM wants R, G, B, A bytes.
    std::vector<uint8_t> row(size_t{r.width} * 4);
    const auto* words = reinterpret_cast<const uint32_t*>(r.pixels);
    for (uint32_t y = 0; y < r.height; ++y) {
        orv::wait_for_rows(r, y + 1);
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint32_t v = words[size_t{y} * r.width + x];
            row[x * 4 + 0] = uint8_t(v >> 16);
            row[x * 4 + 1] = uint8_t(v >> 8);
            row[x * 4 + 2] = uint8_t(v);
            row[x * 4 + 3] = uint8_t(v >> 24);
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return 0;
}
