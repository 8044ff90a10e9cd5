// Finding a format library's decoder: the glue's own function when the program links it in, else
// the entry point of the module file beside the executable, opened with dlopen on first use.
// Decodes run on the program thread (and the fuzzer's thread); each module is opened under its
// own once-flag all the same, so that a decode started on another thread could not open it twice.
#include "imageio/library_modules.h"

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/process.h"
#include "imageio/decoders.h"
#include "imageio/library_decoders.h"

namespace orv {

// The glue's decoders, declared weak: null in the program, which links no glue and opens the
// modules instead; the tests, fuzzers and benchmarks link them in.
[[gnu::weak]] bool decode_webp(const uint8_t* data, size_t size, decoded_picture& out);
[[gnu::weak]] bool decode_avif(const uint8_t* data, size_t size, decoded_picture& out);
[[gnu::weak]] bool decode_heif(const uint8_t* data, size_t size, decoded_picture& out);
[[gnu::weak]] bool decode_jxl(const uint8_t* data, size_t size, decoded_picture& out);
[[gnu::weak]] bool decode_tiff(const uint8_t* data, size_t size, decoded_picture& out);
[[gnu::weak]] bool decode_svg(const uint8_t* data, size_t size, uint32_t factor,
                              decoded_picture& out);

namespace {

constexpr size_t module_count = 6;

struct module_slot {
    const char* file;
    std::once_flag opened;         // dlopen is attempted once per process
    module_entry entry = nullptr;  // written inside the once-call; null when it failed
};

module_slot modules[module_count] = {
    {"orvenna-webp.so", {}, nullptr}, {"orvenna-avif.so", {}, nullptr},
    {"orvenna-heif.so", {}, nullptr}, {"orvenna-jxl.so", {}, nullptr},
    {"orvenna-tiff.so", {}, nullptr}, {"orvenna-svg.so", {}, nullptr},
};

// The decoder linked into this program, when it is.
bool decode_linked(library_module m, const uint8_t* data, size_t size, uint32_t svg_factor,
                   decoded_picture& out, bool& linked) {
    using still = bool (*)(const uint8_t*, size_t, decoded_picture&);
    still d = nullptr;
    switch (m) {
        case library_module::webp:
            d = decode_webp;
            break;
        case library_module::avif:
            d = decode_avif;
            break;
        case library_module::heif:
            d = decode_heif;
            break;
        case library_module::jxl:
            d = decode_jxl;
            break;
        case library_module::tiff:
            d = decode_tiff;
            break;
        case library_module::svg:
            linked = decode_svg != nullptr;
            return linked && decode_svg(data, size, svg_factor, out);
    }
    linked = d != nullptr;
    return linked && d(data, size, out);
}

// Opens the module file beside the executable and finds its entry point.
void open_module(module_slot& slot) {
    const std::optional<std::string> dir = executable_directory();
    const std::string path = (dir ? *dir : std::string(".")) + "/" + slot.file;
    // RTLD_LOCAL: the module's libraries serve the module only, and nothing of ours is looked up
    // in them. RTLD_NOW: a missing symbol is found here rather than in the middle of a decode.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "orvenna: cannot open the decoder module %s: %s\n", path.c_str(),
                     dlerror());
        return;
    }
    slot.entry = reinterpret_cast<module_entry>(dlsym(handle, module_entry_name));
    if (!slot.entry) {
        std::fprintf(stderr, "orvenna: the decoder module %s has no entry point %s\n", path.c_str(),
                     module_entry_name);
    }
}

module_entry entry_of(module_slot& slot) {
    std::call_once(slot.opened, open_module, std::ref(slot));
    return slot.entry;
}

}  // namespace

const char* module_file_name(library_module m) {
    return modules[size_t(m)].file;
}

bool decode_with_module(library_module m, const uint8_t* data, size_t size, uint32_t svg_factor,
                        decoded_picture& out) {
    bool linked = false;
    const bool decoded = decode_linked(m, data, size, svg_factor, out, linked);
    if (linked) return decoded;
    const module_entry entry = entry_of(modules[size_t(m)]);
    if (!entry) return false;
    const module_request request{
        module_interface_version, data, size, svg_factor, decode_pixel_limit,
        decode_memory_limit,      &out};
    return entry(&request);
}

}  // namespace orv
