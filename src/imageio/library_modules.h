// The decoders built on the platform's format libraries live in loadable modules of ours
// (orvenna-webp.so, ... beside the executable), each linking its library, so that a process
// loads librsvg, libavif and the rest, with everything they depend on, only when it meets a file
// of their format. Programs that link the decoders in (the tests, fuzzers and benchmarks) call
// them directly. Program thread only (and the fuzzer's thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// One per row of decoder_modules.def, in its order.
enum class library_module : uint8_t {
#define ORV_DECODER_MODULE(format, signature, package, extra) format,
#include "imageio/decoder_modules.def"
#undef ORV_DECODER_MODULE
};

inline constexpr size_t library_module_count = 0
#define ORV_DECODER_MODULE(format, signature, package, extra) +1
#include "imageio/decoder_modules.def"
#undef ORV_DECODER_MODULE
    ;

// What the program hands a module: the encoded bytes, the SVG scale factor, and the limits the
// module's own copy of the decode settings takes on for the call.
struct module_request {
    uint32_t version;  // module_interface_version of the program that built the request
    const uint8_t* data;
    size_t size;
    uint32_t svg_factor;
    uint64_t pixel_limit;   // decode_pixel_limit
    uint64_t memory_limit;  // decode_memory_limit
    decoded_picture* out;
};

// Raised whenever module_request or decoded_picture changes shape: a module of another build
// refuses the call instead of misreading it.
inline constexpr uint32_t module_interface_version = 1;

// The one C entry point every module exports: true and the picture in *out, or false.
using module_entry = bool (*)(const module_request*);
inline constexpr const char* module_entry_name = "orvenna_module_decode";

// The file name of a module, "orvenna-<format>.so", looked for in the executable's folder.
const char* module_file_name(library_module m);

// Runs a glue function on a request, whichever of the two shapes it has: a still picture's
// decoder, or SVG's, which takes the scale factor. The program calls linked glue through these,
// and each module's entry point calls its own glue.
inline bool run_glue(bool (*glue)(const uint8_t*, size_t, decoded_picture&),
                     const module_request& r) {
    return glue(r.data, r.size, *r.out);
}
inline bool run_glue(bool (*glue)(const uint8_t*, size_t, uint32_t, decoded_picture&),
                     const module_request& r) {
    return glue(r.data, r.size, r.svg_factor, *r.out);
}

// Decodes through the module's decoder: linked in, or else loaded on first use (and kept for the
// life of the process). A module that cannot be loaded is reported once on stderr with the
// loader's reason; the decode then fails like any file the decoder refuses.
bool decode_with_module(library_module m, const uint8_t* data, size_t size, uint32_t svg_factor,
                        decoded_picture& out);

}  // namespace orv
