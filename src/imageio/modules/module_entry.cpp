// The entry point of a decoder module: the program's request is checked for its interface
// version, the module's own copy of the decode limits takes on the program's, and the glue
// compiled into this module (ORV_MODULE_DECODE names its function, decode_<format>) decodes.
// Memory running out inside the libraries' C++ is a failed decode, never an exception crossing
// into the program. Called on the program's program thread only (and the fuzzer's thread).
#include <new>

#include "imageio/decoders.h"
#include "imageio/library_decoders.h"
#include "imageio/library_modules.h"

extern "C" __attribute__((visibility("default"))) bool orvenna_module_decode(
    const orv::module_request* request) {
    if (!request || request->version != orv::module_interface_version || !request->out) {
        return false;
    }
    orv::decode_pixel_limit = request->pixel_limit;
    orv::decode_memory_limit = request->memory_limit;
    try {
        return orv::run_glue(orv::ORV_MODULE_DECODE, *request);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
