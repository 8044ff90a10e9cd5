// Glue to libwebp: still pictures are decoded straight into our buffer; an animation is put
// together by the demux library's frame composer, and its first frame is kept. Both deliver
// B, G, R, A bytes, the image store's 0xAARRGGBB words.
// Program thread only (and the fuzzer's thread).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "imageio/format_signatures.h"
#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

bool decode_still(const uint8_t* data, size_t size, const WebPBitstreamFeatures& f,
                  decoded_picture& out) {
    decoded_picture pic;
    if (!allocate_picture(pic, uint32_t(f.width), uint32_t(f.height))) return false;
    const size_t stride = size_t{pic.width} * 4;
    if (!WebPDecodeBGRAInto(data, size, pic.rgba, pic.byte_size(), int(stride))) return false;
    pic.order = pixel_order::argb_words;
    out = std::move(pic);
    return true;
}

using anim_decoder_ref = library_ref<WebPAnimDecoder, WebPAnimDecoderDelete>;

bool decode_first_frame(const uint8_t* data, size_t size, decoded_picture& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData input{data, size};
    anim_decoder_ref dec{WebPAnimDecoderNew(&input, &options)};
    if (!dec.p) return false;
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(dec.p, &info)) return false;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.p, &frame, &timestamp) || !frame) return false;
    decoded_picture pic;
    if (!allocate_picture(pic, info.canvas_width, info.canvas_height)) return false;
    std::memcpy(pic.rgba, frame, pic.byte_size());
    pic.order = pixel_order::argb_words;
    out = std::move(pic);
    return true;
}

}  // namespace

bool decode_webp(const uint8_t* data, size_t size, decoded_picture& out) {
    if (!is_webp_signature(data, size)) return false;
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return false;
    if (features.width <= 0 || features.height <= 0) return false;
    // The frame composer of an animation keeps two canvases of its own besides our buffer.
    const uint64_t canvas_bytes = uint64_t(features.width) * uint64_t(features.height) * 4;
    const uint64_t extra = features.has_animation ? 2 * canvas_bytes : 0;
    if (!picture_fits_memory(uint32_t(features.width), uint32_t(features.height), extra)) {
        return false;
    }
    return features.has_animation ? decode_first_frame(data, size, out)
                                  : decode_still(data, size, features, out);
}

}  // namespace orv
