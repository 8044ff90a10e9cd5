// Glue to libwebp: still pictures are decoded straight into our buffer; an animation is put
// together by the demux library's frame composer, and its first frame is kept. Both deliver
// B, G, R, A bytes, the image store's 0xAARRGGBB words. An extended file's ICC profile (ICCP
// chunk) is converted to sRGB and its EXIF orientation (EXIF chunk) applied.
// Program thread only (and the fuzzer's thread).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "imageio/colour_profile.h"
#include "imageio/format_signatures.h"
#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/orientation.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

// A RIFF file starts with "RIFF", its size and its form type ("WEBP"); the first chunk follows.
constexpr size_t riff_header_size = 12;

bool decode_still(const uint8_t* data, size_t size, const WebPBitstreamFeatures& f,
                  decoded_picture& out) {
    decoded_picture pic;
    if (!allocate_picture(pic, uint32_t(f.width), uint32_t(f.height))) return false;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    // A second thread filters the decoded rows of a lossy picture while the next ones are
    // decoded: the same pixels, sooner by as much as the filtering costs.
    config.options.use_threads = 1;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pic.rgba;
    config.output.u.RGBA.stride = int(size_t{pic.width} * 4);
    config.output.u.RGBA.size = pic.byte_size();
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);  // the memory is ours: this frees only the library's state
    if (status != VP8_STATUS_OK) return false;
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

using demuxer_ref = library_ref<WebPDemuxer, WebPDemuxDelete>;

struct chunk_ref {
    WebPChunkIterator it{};
    bool found = false;
    chunk_ref(const WebPDemuxer* d, const char* fourcc)
        : found(WebPDemuxGetChunk(d, fourcc, 1, &it)) {}
    ~chunk_ref() {
        if (found) WebPDemuxReleaseChunkIterator(&it);
    }
};

// The colour profile and orientation of an extended file (VP8X); a simple file has neither.
// A profile that cannot be used leaves the colours as they are.
bool apply_metadata(const uint8_t* data, size_t size, decoded_picture& pic) {
    if (size < riff_header_size + 4 || std::memcmp(data + riff_header_size, "VP8X", 4) != 0) {
        return true;
    }
    const WebPData input{data, size};
    const demuxer_ref demux{WebPDemux(&input)};
    if (!demux.p) return true;
    if (const chunk_ref icc(demux.p, "ICCP"); icc.found) {
        convert_profile_to_srgb(icc.it.chunk.bytes, icc.it.chunk.size, pic);
    }
    const chunk_ref exif(demux.p, "EXIF");
    if (!exif.found) return true;
    return apply_orientation(pic, exif_orientation(exif.it.chunk.bytes, exif.it.chunk.size));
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
    decoded_picture pic;
    const bool decoded = features.has_animation ? decode_first_frame(data, size, pic)
                                                : decode_still(data, size, features, pic);
    if (!decoded || !apply_metadata(data, size, pic)) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
