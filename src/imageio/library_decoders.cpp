// Which format library is asked, and in what order: each file signature (format_signatures.h)
// is checked here, in the program, and only a file that carries one opens the module of that
// library (library_modules.h). The modules, their signatures and their order are the rows of
// decoder_modules.def. Program thread only (and the fuzzer's thread).
#include "imageio/library_decoders.h"

#include <cstring>
#include <iterator>

#include "imageio/format_signatures.h"
#include "imageio/library_modules.h"

namespace orv {
namespace {

bool starts_with(const uint8_t* data, size_t size, const char* bytes, size_t n) {
    return size >= n && std::memcmp(data, bytes, n) == 0;
}

// The major brand or one of the compatible brands of the 'ftyp' box is `brand`.
bool has_brand(const uint8_t* data, size_t size, const char* brand) {
    if (size < 12 || !is_iso_media_signature(data, size)) return false;
    if (std::memcmp(data + 8, brand, 4) == 0) return true;
    const size_t box =
        size_t{data[0]} << 24 | size_t{data[1]} << 16 | size_t{data[2]} << 8 | data[3];
    const size_t end = box < size ? box : size;
    for (size_t at = 16; at + 4 <= end; at += 4) {
        if (std::memcmp(data + at, brand, 4) == 0) return true;
    }
    return false;
}

bool is_avif(const uint8_t* data, size_t size) {
    return has_brand(data, size, "avif") || has_brand(data, size, "avis");
}

// SVG text: after an optional UTF-8 byte-order mark and white space, markup begins; or the
// gzip-compressed form librsvg also reads.
bool may_be_svg(const uint8_t* data, size_t size) {
    if (starts_with(data, size, "\x1f\x8b", 2)) return true;
    size_t at = starts_with(data, size, "\xef\xbb\xbf", 3) ? 3 : 0;
    while (at < size &&
           (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) {
        ++at;
    }
    return at < size && data[at] == '<';
}

using signature_test = bool (*)(const uint8_t*, size_t);

// Each module's signature test, by library_module.
constexpr signature_test signatures[] = {
#define ORV_DECODER_MODULE(format, signature, package, extra) signature,
#include "imageio/decoder_modules.def"
#undef ORV_DECODER_MODULE
};
static_assert(std::size(signatures) == library_module_count);

bool may_open(library_module m, const uint8_t* data, size_t size) {
    return signatures[size_t(m)](data, size);
}

}  // namespace

bool may_be_library_format(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < library_module_count; ++i) {
        if (may_open(library_module(i), data, size)) return true;
    }
    return false;
}

bool decode_library_formats(const uint8_t* data, size_t size, decoded_picture& out) {
    for (size_t i = 0; i < library_module_count; ++i) {
        const library_module m = library_module(i);
        if (m == library_module::svg) continue;  // tried on its own, with its scale factor
        if (may_open(m, data, size) && decode_with_module(m, data, size, 0, out)) return true;
    }
    return false;
}

bool decode_library_svg(const uint8_t* data, size_t size, uint32_t factor, decoded_picture& out) {
    return may_open(library_module::svg, data, size) &&
           decode_with_module(library_module::svg, data, size, factor, out);
}

}  // namespace orv
