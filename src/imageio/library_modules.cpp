// Finding a format library's decoder: the glue's own function when the program links it in, else
// the entry point of the module file beside the executable, opened with dlopen on first use.
// Decodes run on the program thread (and the fuzzer's thread); each module is opened under its
// own once-flag all the same, so that a decode started on another thread could not open it twice.
#include "imageio/library_modules.h"

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "core/process.h"
#include "imageio/decoders.h"
#include "imageio/library_decoders.h"

namespace orv {

// The glue's decoders, declared weak: null in the program, which links no glue and opens the
// modules instead; the tests, fuzzers and benchmarks link them in.
#define ORV_DECODER_MODULE(format, signature, package, extra) \
    [[gnu::weak]] decltype(decode_##format) decode_##format;
#include "imageio/decoder_modules.def"
#undef ORV_DECODER_MODULE

namespace {

// What the program knows of a module: its file, and the glue linked in for its format (run on a
// request, `linked` false when there is none).
struct module_row {
    const char* file;
    bool (*run_linked)(const module_request& r, bool& linked);
};

constexpr module_row rows[] = {
#define ORV_DECODER_MODULE(format, signature, package, extra)              \
    {"orvenna-" #format ".so", [](const module_request& r, bool& linked) { \
         linked = decode_##format != nullptr;                              \
         return linked && run_glue(decode_##format, r);                    \
     }},
#include "imageio/decoder_modules.def"
#undef ORV_DECODER_MODULE
};
static_assert(std::size(rows) == library_module_count);

struct module_slot {
    std::once_flag opened;         // dlopen is attempted once per process
    module_entry entry = nullptr;  // written inside the once-call; null when it failed
};

module_slot slots[library_module_count];

// Opens the module file beside the executable and finds its entry point.
void open_module(module_slot& slot, const char* file) {
    const std::optional<std::string> dir = executable_directory();
    const std::string path = (dir ? *dir : std::string(".")) + "/" + file;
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

module_entry entry_of(library_module m) {
    module_slot& slot = slots[size_t(m)];
    std::call_once(slot.opened, open_module, std::ref(slot), rows[size_t(m)].file);
    return slot.entry;
}

}  // namespace

const char* module_file_name(library_module m) {
    return rows[size_t(m)].file;
}

bool decode_with_module(library_module m, const uint8_t* data, size_t size, uint32_t svg_factor,
                        decoded_picture& out) {
    const module_request request{
        module_interface_version, data, size, svg_factor, decode_pixel_limit,
        decode_memory_limit,      &out};
    bool linked = false;
    const bool decoded = rows[size_t(m)].run_linked(request, linked);
    if (linked) return decoded;
    const module_entry entry = entry_of(m);
    return entry && entry(&request);
}

}  // namespace orv
