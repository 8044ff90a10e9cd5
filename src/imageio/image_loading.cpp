// load_image and file_exists: reads the option words and the mode, runs the decoders in their
// fixed order (PCX, the general decoder, QOI, SVG), scales, and stores the picture as a 32-bit,
// 256-colour or hardware image. Program thread only.
#include "imageio/image_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/image_store.h"
#include "imageio/colour_reduction.h"
#include "imageio/decoders.h"
#include "imageio/library_decoders.h"
#include "imageio/pcx_decoder.h"
#include "imageio/picture_bounds.h"
#include "imageio/picture_prefetch.h"
#include "imageio/picture_scaling.h"

namespace orv {
namespace {

struct load_request {
    int32_t mode = load_mode_32bit;  // or load_mode_palette
    bool hardware = false;
    bool adaptive = false;
    bool from_memory = false;
    int scaler = 0;
};

std::string upper_copy(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return u;
}

bool contains(std::string_view haystack, std::string_view word) {
    return haystack.find(word) != std::string_view::npos;
}

// Mode and option words; false (error 5 raised) for a given mode that is not allowed.
bool read_request(int32_t mode, std::string_view options, int32_t passed, load_request& req) {
    if (passed & load_mode_given) {
        if (mode != load_mode_32bit && mode != load_mode_hardware && mode != load_mode_palette &&
            mode != load_mode_adaptive) {
            signal_error(error_illegal_function_call);
            return false;
        }
        req.mode = mode & ~load_mode_variant;
        req.hardware = mode == load_mode_hardware;
        req.adaptive = mode == load_mode_adaptive;
    } else {
        const image_record* dest = dest_page();
        req.mode = dest && dest->bits_per_pixel == 32 ? load_mode_32bit : load_mode_palette;
    }
    if ((passed & load_options_given) && !options.empty()) {
        const std::string upper = upper_copy(options);
        if (req.mode == load_mode_32bit && contains(upper, "HARDWARE")) req.hardware = true;
        if (req.mode == load_mode_palette && contains(upper, "ADAPTIVE")) req.adaptive = true;
        req.from_memory = contains(upper, "MEMORY");
        req.scaler = scaler_index(upper);
    }
    return true;
}

struct free_bytes {
    void operator()(uint8_t* p) const { std::free(p); }
};

// A file's bytes, in a buffer left uninitialised until read into (picture memory).
struct file_bytes {
    std::unique_ptr<uint8_t[], free_bytes> data;
    size_t size = 0;
    size_t capacity = 0;
    bool at_end = false;  // the whole file has been read

    // A buffer of `wanted` bytes that keeps the contents read so far; false when memory runs out.
    bool grow(size_t wanted) {
        std::unique_ptr<uint8_t[], free_bytes> bigger(
            static_cast<uint8_t*>(allocate_picture_bytes(wanted)));
        if (!bigger) return false;
        if (size) std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = wanted;
        return true;
    }
};

// Closes the descriptor on every way out of read_file.
struct open_file {
    int fd;
    ~open_file() {
        if (fd >= 0) close(fd);
    }
};

// Reads on until `enough` bytes are in or the file ends; false on a read error, when memory runs
// out, or beyond INT_MAX bytes, more than any decoder takes. A regular file's buffer has one byte
// more than its size, so that it is read in one call and the next call meets the end without a
// copy; pipes (and files that grow) double the buffer as they go.
bool read_until(int fd, size_t enough, file_bytes& out) {
    constexpr size_t limit = size_t{INT_MAX};
    while (!out.at_end && out.size < enough) {
        if (out.size == out.capacity) {
            if (out.size > limit) return false;
            if (!out.grow(std::min(out.capacity * 2, limit + 1))) return false;
        }
        const ssize_t got = read(fd, out.data.get() + out.size, out.capacity - out.size);
        if (got == 0) out.at_end = true;
        if (got < 0 && errno != EINTR) return false;
        if (got > 0) out.size += size_t(got);
    }
    return true;
}

// The whole file, or false when it cannot be opened or read, or when its first bytes show that
// no decoder takes it (a large file that is no picture is not read whole). Only regular files
// and pipes are read: a directory or a device (endless /dev/zero) is no picture.
bool read_file(const std::string& path, file_bytes& bytes) {
    const open_file f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return false;
    struct stat st {};
    if (fstat(f.fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) return false;
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > INT_MAX) return false;  // no decoder takes it
    const size_t expected = S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 65535;
    if (!bytes.grow(std::min(expected, picture_sniff_size) + 1)) return false;
    if (!read_until(f.fd, picture_sniff_size, bytes)) return false;
    if (!may_hold_picture(bytes.data.get(), bytes.size)) return false;
    if (!bytes.at_end && bytes.capacity < expected + 1 && !bytes.grow(expected + 1)) return false;
    return read_until(f.fd, SIZE_MAX, bytes);
}

// Tries the decoders in order; `is_svg` tells the caller that the picture is already scaled.
bool decode_any(const uint8_t* data, size_t size, uint32_t factor, decoded_picture& pic,
                bool& is_svg) {
    is_svg = false;
    if (looks_like_pcx(data, size) && decode_pcx(data, size, pic)) return true;
    if (decode_general(data, size, pic)) return true;
    if (decode_qoi(data, size, pic)) return true;
    is_svg = decode_library_svg(data, size, factor, pic);
    if (is_svg) return true;
    // The platform's format libraries (WebP, AVIF, HEIF, JPEG XL, TIFF) come last, so that a file
    // the decoders above accept loads exactly as it always did.
    return decode_library_formats(data, size, pic);
}

// R, G, B, A bytes become 0xAARRGGBB words (bytes B, G, R, A) by swapping the first and third
// byte of every pixel, a word at a time so that the compiler can do several pixels per step.
void rgba_to_argb(decoded_picture& pic) {
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        std::memcpy(p, &v, 4);
    }
}

// A 32-bit image of the picture. It takes the decoder's malloc'ed buffer over when it can: a
// large picture is tens of megabytes, and a copy into a fresh buffer touches every page again.
int32_t image_of_picture(decoded_picture& pic) {
    if (error_pending()) return -1;
    if (uint8_t* buffer = pic.take_malloc_buffer()) {
        const uint32_t slot =
            adopt_image_buffer(buffer, int32_t(pic.width), int32_t(pic.height), 32);
        if (slot) return -int32_t(slot);
        std::free(buffer);
        return -1;
    }
    const int32_t handle =
        new_image(int32_t(pic.width), int32_t(pic.height), image_mode_32bit, image_mode_given);
    if (handle == -1 || error_pending()) return -1;
    std::memcpy(image_at(uint32_t(-handle))->pixels, pic.rgba, pic.byte_size());
    return handle;
}

int32_t store_32(decoded_picture& pic, bool hardware) {
    const int32_t handle = image_of_picture(pic);
    if (handle == -1) return -1;
    if (!hardware) return handle;
    // copy_image raises error 5 when no renderer takes hardware images, and free_image does
    // nothing while an error is pending: raise it only after the 32-bit image is gone, so that it
    // cannot leak.
    if (!hardware_hooks().create_from_pixels) {
        free_image(handle, image_handle_given);
        signal_error(error_illegal_function_call);
        return -1;
    }
    const int32_t hw = copy_image(handle, image_mode_hardware, image_mode_given);
    free_image(handle, image_handle_given);
    return hw;
}

int32_t store_256(const decoded_picture& pic, bool adaptive) {
    const int32_t handle =
        new_image(int32_t(pic.width), int32_t(pic.height), image_mode_palette, image_mode_given);
    if (handle == -1 || error_pending()) return -1;
    image_record* r = image_at(uint32_t(-handle));
    // The decoder's buffer is malloc'ed and therefore suitably aligned for 32-bit words.
    const auto* argb = reinterpret_cast<const uint32_t*>(pic.rgba);
    reduce_to_256(argb, pic.width, pic.height,
                  adaptive ? palette_choice::adaptive : palette_choice::fixed, vga_palette_256(),
                  r->pixels, r->palette);
    return handle;
}

// Decodes and scales into 0xAARRGGBB words; false when nothing could decode the data.
bool decode_for(const uint8_t* data, size_t size, const load_request& req, decoded_picture& pic) {
    const uint32_t factor = scaler_factor(req.scaler);
    bool is_svg = false;
    if (!decode_any(data, size, factor, pic, is_svg)) return false;
    // The scalers work on R, G, B, A bytes: a picture delivered as words goes back to bytes first
    // (the swap is its own inverse).
    if (!is_svg && req.scaler != 0 && pic.order == pixel_order::argb_words) {
        rgba_to_argb(pic);
        pic.order = pixel_order::rgba_bytes;
    }
    if (!is_svg && !apply_scaler(pic, req.scaler)) return false;
    if (pic.order == pixel_order::rgba_bytes) rgba_to_argb(pic);
    pic.order = pixel_order::argb_words;
    return true;
}

int32_t store_picture(decoded_picture& pic, const load_request& req) {
    return req.mode == load_mode_32bit ? store_32(pic, req.hardware) : store_256(pic, req.adaptive);
}

// A picture whose rows are still being decoded: a plain 32-bit image takes its buffer over at
// once and each operation waits for the rows it reads; any other request (and a pending error)
// waits for the whole decode first and is stored as usual.
int32_t store_streamed(decoded_picture& pic, pending_rows& rows, const load_request& req) {
    if (req.mode != load_mode_32bit || req.hardware || error_pending()) {
        wait_rows_ended(rows);
        return store_picture(pic, req);
    }
    const int32_t width = int32_t(pic.width), height = int32_t(pic.height);
    uint8_t* buffer = pic.take_malloc_buffer();
    const uint32_t slot = adopt_image_buffer(buffer, width, height, 32);
    if (!slot) {
        cancel_rows(rows);
        std::free(buffer);
        return -1;
    }
    attach_pending_rows(slot, rows);
    return -int32_t(slot);
}

int32_t load_from_bytes(const uint8_t* data, size_t size, const load_request& req) {
    decoded_picture pic;
    if (!decode_for(data, size, req, pic)) return -1;
    return store_picture(pic, req);
}

// Reading the file and the option words allocate through the standard library. Memory running
// out there (a file larger than the process may hold) is the "could not load" result, not an
// exception leaving the runtime operation. The image itself is made last and with malloc, so
// nothing is left behind when the exception comes.
template <class Load>
int32_t minus_one_when_memory_runs_out(Load&& load) noexcept {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t load_named(std::string_view name, int32_t mode, std::string_view options, int32_t passed) {
    load_request req;
    if (!read_request(mode, options, passed, req)) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    if (req.from_memory) return load_from_bytes(bytes, name.size(), req);
    // A name with a zero byte inside would silently open a different, shorter name.
    if (name.find('\0') != std::string_view::npos) return -1;
    const std::string path(name);
    // Start-up may have decoded this file already, while the window was being made.
    decoded_picture prefetched;
    pending_rows* rows = nullptr;
    if (req.scaler == 0 && take_prefetched_picture(path, prefetched, rows))
        return rows ? store_streamed(prefetched, *rows, req) : store_picture(prefetched, req);
    file_bytes file;
    if (!read_file(path, file) || file.size == 0) return -1;
    return load_from_bytes(file.data.get(), file.size, req);
}

}  // namespace

bool decode_picture_file(const std::string& path, decoded_picture& out) {
    file_bytes file;
    if (!read_file(path, file) || file.size == 0) return false;
    return decode_for(file.data.get(), file.size, load_request{}, out);
}

int32_t load_image_text(std::string_view name, int32_t mode, std::string_view options,
                        int32_t passed) {
    if (error_pending() || name.empty()) return -1;
    return minus_one_when_memory_runs_out([&] { return load_named(name, mode, options, passed); });
}

int32_t load_image_from_memory(const void* data, size_t size, int32_t mode,
                               std::string_view options, int32_t passed) {
    if (error_pending() || size == 0) return -1;
    return minus_one_when_memory_runs_out([&] {
        load_request req;
        if (!read_request(mode, options, passed, req)) return -1;
        return load_from_bytes(static_cast<const uint8_t*>(data), size, req);
    });
}

int32_t load_image(const rt_string* name, int32_t mode, const rt_string* options, int32_t passed) {
    const std::string_view n =
        name && name->length > 0
            ? std::string_view(reinterpret_cast<const char*>(name->data), size_t(name->length))
            : std::string_view();
    const std::string_view o = options && options->length > 0
                                   ? std::string_view(reinterpret_cast<const char*>(options->data),
                                                      size_t(options->length))
                                   : std::string_view();
    return load_image_text(n, mode, o, passed);
}

int32_t file_exists_text(std::string_view name) {
    if (error_pending()) return 0;
    if (name.find('\0') != std::string_view::npos) return 0;
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? -1 : 0;
}

int32_t file_exists(const rt_string* name) {
    if (!name || name->length <= 0) return file_exists_text({});
    return file_exists_text(
        std::string_view(reinterpret_cast<const char*>(name->data), size_t(name->length)));
}

}  // namespace orv
