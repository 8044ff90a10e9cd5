// Glue to stb_image, the general decoder. Debian's libstb already carries the implementation,
// so only the declarations are included here. Program thread only (stb keeps global state).
#include <stb_image.h>

#include <climits>
#include <cstdlib>

#include "imageio/decoders.h"
#include "imageio/own_decoders.h"
#include "imageio/picture_bounds.h"

namespace orv {

bool decode_general(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size == 0 || size > INT_MAX) return false;
    // JPEG and PNG belong to their own libraries, which read every variant and write the image
    // store's word order. A JPEG libjpeg refuses stays refused, as other viewers refuse it:
    // stb_image would finish a frame that no scan has filled (one without a start of scan) from
    // component planes it never wrote. stb_image stays for the PNGs libpng refuses (Apple's CgBI
    // form).
    const general_format format = general_format_of(data, size);
    if (format == general_format::jpeg) return decode_jpeg(data, size, out);
    if (format == general_format::png && decode_png(data, size, out)) return true;
    if (decode_own_format(data, size, out)) return true;
    // Our HDR decoder reads every file stb_image reads, and stb_image loops forever on a cut
    // run-length scanline (a count of zero read past the end): what ours refuses stays refused.
    if (general_format_of(data, size) == general_format::hdr) return false;
    const int len = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    // The decoder allocates the whole picture its header declares before it reads any pixel,
    // and reads zeros past the end of the data. So the declared size is checked first: within
    // the image record's limits, backed by the bytes there are, and within the memory budget.
    // A PNG-like stream also has its chunks checked: stb_image reserves an IDAT's declared length
    // before reading it.
    if (!stbi_info_from_memory(data, len, &width, &height, &channels)) return false;
    if (!picture_size_ok(uint32_t(width), uint32_t(height))) return false;
    declared_picture declared{uint32_t(width), uint32_t(height), uint32_t(channels), false};
    declared.sixteen_bits = stbi_is_16_bit_from_memory(data, len) != 0;
    if (!general_size_backed(format, data, size, declared)) return false;
    if (format == general_format::png && !png_stream_backed(data, size)) return false;
    if (!decode_memory_fits(uint64_t(width) * uint64_t(height) *
                            general_peak_bytes_per_pixel(format))) {
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, len, &width, &height, &channels, 4);
    if (!pixels) return false;
    if (width <= 0 || height <= 0 || !picture_size_ok(uint32_t(width), uint32_t(height))) {
        stbi_image_free(pixels);
        return false;
    }
    out.reset();
    out.rgba = pixels;
    // stb_image allocates with malloc (the default allocator of the packaged library), so plain
    // free releases the pixels and an image may take the buffer over without a copy.
    out.release = std::free;
    out.width = uint32_t(width);
    out.height = uint32_t(height);
    return true;
}

}  // namespace orv
