// Glue to libjxl: the decoder reports the basic information (the size) before it asks for an
// output buffer, so the check runs before any pixel memory is taken; decoding stops after the
// first full frame. Program thread only (and the fuzzer's thread).
#include <jxl/decode.h>

#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

using jxl_decoder_ref = library_ref<JxlDecoder, JxlDecoderDestroy>;

constexpr JxlPixelFormat rgba_8{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

bool is_jxl(const uint8_t* data, size_t size) {
    const JxlSignature s = JxlSignatureCheck(data, size);
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

// The library keeps frames of its own (float planes for the modular and VarDCT stages) besides
// ours: three float planes, about 16 bytes per pixel more, is what the memory check counts.
constexpr uint64_t library_bytes_per_pixel = 16;

bool check_size(const JxlBasicInfo& info) {
    const uint64_t pixels = uint64_t{info.xsize} * info.ysize;
    return picture_fits_memory(info.xsize, info.ysize, pixels * library_bytes_per_pixel);
}

}  // namespace

bool decode_jxl(const uint8_t* data, size_t size, decoded_picture& out) {
    if (!is_jxl(data, size)) return false;
    jxl_decoder_ref dec{JxlDecoderCreate(nullptr)};
    if (!dec.p) return false;
    if (JxlDecoderSubscribeEvents(dec.p, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.p, data, size) != JXL_DEC_SUCCESS) {
        return false;
    }
    JxlDecoderCloseInput(dec.p);
    decoded_picture pic;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.p);
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(dec.p, &info) != JXL_DEC_SUCCESS || !check_size(info)) {
                return false;
            }
            // The frames come out turned upright: orientations 5 to 8 swap the sides.
            const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const uint32_t width = transposed ? info.ysize : info.xsize;
            const uint32_t height = transposed ? info.xsize : info.ysize;
            if (!allocate_picture(pic, width, height)) return false;
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t needed = 0;
            if (!pic || JxlDecoderImageOutBufferSize(dec.p, &rgba_8, &needed) != JXL_DEC_SUCCESS ||
                needed != pic.byte_size() ||
                JxlDecoderSetImageOutBuffer(dec.p, &rgba_8, pic.rgba, needed) != JXL_DEC_SUCCESS) {
                return false;
            }
        } else if (status == JXL_DEC_FULL_IMAGE) {
            out = std::move(pic);
            return true;
        } else {
            return false;  // an error, or the input ended before the first frame was complete
        }
    }
}

}  // namespace orv
