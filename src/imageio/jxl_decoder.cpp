// Glue to libjxl: the decoder reports the basic information (the size) before it asks for an
// output buffer, so the check runs before any pixel memory is taken; decoding stops after the
// first full frame. The library turns the frames upright (orientation) and unpremultiplies alpha.
// Colours: pictures stored in the format's own colour space (XYB, all lossy ones) are asked for
// in sRGB, which the library produces itself; pictures kept in their original colour space
// (lossless ones, float samples) that is not sRGB are delivered as 16-bit samples and converted
// from the profile the library describes them by to 8-bit sRGB with LittleCMS.
// Program thread only (and the fuzzer's thread).
#include <jxl/decode.h>
#include <lcms2.h>

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

using jxl_decoder_ref = library_ref<JxlDecoder, JxlDecoderDestroy>;

using profile_ref = library_ref<void, cmsCloseProfile>;
using transform_ref = library_ref<void, cmsDeleteTransform>;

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

JxlColorEncoding srgb_encoding(bool grey) {
    JxlColorEncoding e{};
    e.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    e.white_point = JXL_WHITE_POINT_D65;
    e.primaries = JXL_PRIMARIES_SRGB;
    e.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    e.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return e;
}

bool is_srgb(const JxlColorEncoding& e) {
    const bool srgb_primaries =
        e.color_space == JXL_COLOR_SPACE_GRAY ||
        (e.color_space == JXL_COLOR_SPACE_RGB && e.primaries == JXL_PRIMARIES_SRGB);
    return srgb_primaries && e.white_point == JXL_WHITE_POINT_D65 &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// What the decoded samples are, and how they become sRGB.
struct sample_colour {
    bool grey = false;
    std::vector<uint8_t> icc;  // empty: the samples are sRGB already, 8 bits are asked for
    std::unique_ptr<uint16_t[]> samples;
    JxlPixelFormat format() const {
        return {grey ? 2u : 4u, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    }
};

// At the colour event: XYB pictures are asked for in sRGB; for the others the profile of the
// samples is kept when they are not sRGB. False on a library error.
bool choose_colour(JxlDecoder* d, const JxlBasicInfo& info, sample_colour& colour) {
    colour.grey = info.num_color_channels == 1;
    if (!info.uses_original_profile) {
        const JxlColorEncoding srgb = srgb_encoding(colour.grey);
        if (JxlDecoderSetPreferredColorProfile(d, &srgb) != JXL_DEC_SUCCESS) return false;
    }
    JxlColorEncoding data{};
    if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) ==
            JXL_DEC_SUCCESS &&
        is_srgb(data)) {
        return true;
    }
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > UINT_MAX || !decode_memory_fits(size)) {
        return true;  // no profile to convert from: the samples are shown as they are
    }
    colour.icc.resize(size);
    if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, colour.icc.data(),
                                       size) != JXL_DEC_SUCCESS) {
        colour.icc.clear();
    }
    return true;
}

// The 16-bit samples through their profile into the picture's 8-bit sRGB words, alpha copied.
// A profile LittleCMS cannot use gives the samples reduced to 8 bits unconverted.
void samples_to_srgb(const sample_colour& colour, decoded_picture& pic) {
    const size_t count = size_t{pic.width} * pic.height;
    profile_ref source{
        cmsOpenProfileFromMem(colour.icc.data(), cmsUInt32Number(colour.icc.size()))};
    profile_ref srgb{cmsCreate_sRGBProfile()};
    transform_ref t;
    if (source.p && srgb.p) {
        t.p = cmsCreateTransform(source.p, colour.grey ? TYPE_GRAYA_16 : TYPE_RGBA_16, srgb.p,
                                 TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    }
    const uint16_t* from = colour.samples.get();
    const size_t channels = colour.grey ? 2 : 4;
    if (t.p) {
        constexpr size_t band = size_t{1} << 20;
        for (size_t done = 0; done < count; done += band) {
            const size_t n = count - done < band ? count - done : band;
            cmsDoTransform(t.p, from + done * channels, pic.rgba + done * 4, cmsUInt32Number(n));
        }
    } else {
        uint8_t* to = pic.rgba;
        for (size_t i = 0; i < count; ++i, from += channels, to += 4) {
            const auto eight = [](uint16_t v) { return uint8_t((v * 255u + 32767u) / 65535u); };
            to[2] = eight(from[0]);
            to[1] = eight(from[colour.grey ? 0 : 1]);
            to[0] = eight(from[colour.grey ? 0 : 2]);
            to[3] = eight(from[channels - 1]);
        }
    }
    pic.order = pixel_order::argb_words;
}

// Gives the library the buffer for the frame: our picture for 8-bit sRGB, else 16-bit samples.
bool set_out_buffer(JxlDecoder* d, sample_colour& colour, decoded_picture& pic) {
    size_t needed = 0;
    if (colour.icc.empty()) {
        return pic && JxlDecoderImageOutBufferSize(d, &rgba_8, &needed) == JXL_DEC_SUCCESS &&
               needed == pic.byte_size() &&
               JxlDecoderSetImageOutBuffer(d, &rgba_8, pic.rgba, needed) == JXL_DEC_SUCCESS;
    }
    const JxlPixelFormat format = colour.format();
    const size_t expected = size_t{pic.width} * pic.height * format.num_channels * 2;
    if (!pic || JxlDecoderImageOutBufferSize(d, &format, &needed) != JXL_DEC_SUCCESS ||
        needed != expected || !decode_memory_fits(uint64_t{needed} + pic.byte_size())) {
        return false;
    }
    colour.samples.reset(new (std::nothrow) uint16_t[needed / 2]);
    return colour.samples &&
           JxlDecoderSetImageOutBuffer(d, &format, colour.samples.get(), needed) == JXL_DEC_SUCCESS;
}

}  // namespace

bool decode_jxl(const uint8_t* data, size_t size, decoded_picture& out) {
    if (!is_jxl(data, size)) return false;
    jxl_decoder_ref dec{JxlDecoderCreate(nullptr)};
    if (!dec.p) return false;
    if (JxlDecoderSubscribeEvents(dec.p, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                             JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec.p, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.p, data, size) != JXL_DEC_SUCCESS) {
        return false;
    }
    JxlDecoderCloseInput(dec.p);
    decoded_picture pic;
    JxlBasicInfo info{};
    sample_colour colour;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.p);
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(dec.p, &info) != JXL_DEC_SUCCESS || !check_size(info)) {
                return false;
            }
            // The frames come out turned upright: orientations 5 to 8 swap the sides.
            const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const uint32_t width = transposed ? info.ysize : info.xsize;
            const uint32_t height = transposed ? info.xsize : info.ysize;
            if (!allocate_picture(pic, width, height)) return false;
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            if (!choose_colour(dec.p, info, colour)) return false;
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            if (!set_out_buffer(dec.p, colour, pic)) return false;
        } else if (status == JXL_DEC_FULL_IMAGE) {
            if (colour.samples) samples_to_srgb(colour, pic);
            out = std::move(pic);
            return true;
        } else {
            return false;  // an error, or the input ended before the first frame was complete
        }
    }
}

}  // namespace orv
