// Hardware images (textures) and the 2-D drawing path: upload with power-of-two and mipmap
// fallbacks, draw_image_rect with its vertex batch, and the OpenGL state cache. Window thread,
// except creation with a deferred upload, which any thread may do (the image store hooks).
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "display/gl/gl_state.h"
#include "display/gl/renderer.h"
#include "display/window_requests.h"
#include "graphics/nearest.h"

namespace orv {

placement current_placement;

namespace {

// Records never move; a handle is index + 1. Slots are claimed with a compare-exchange on
// `state`, so the program thread (deferred creations) and the window thread may both create.
hardware_img hardware_images[hardware_img_capacity];

// The OpenGL state cache: what the context is known to hold. An unknown value (none) makes the
// next setter act. Window thread only.
struct gl_state_cache {
    std::optional<int32_t> render_target;  // window_target, or > 0 a hardware image
    std::optional<gl_mode> mode;
    std::optional<bool> blend;
    std::optional<bool> depth_test;  // only ever off, with the alpha test passing always
    std::optional<bool> culling;     // only ever off
    std::optional<uint32_t> bound_texture;
};
gl_state_cache gl;

// The vertex batch: 2-D positions and texture coordinates, two triangles per rectangle, drawn by
// flush_batch. Window thread only.
struct vertex_batch {
    std::vector<float> positions;
    std::vector<float> coords;
};
vertex_batch batch;

int32_t next_power_of_two(int32_t v) {
    int32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

void clear_gl_errors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The padded copy of a padded texture: rows copied, the last column and row repeated once. Empty
// when the memory for it cannot be had (the caller then falls back to mipmaps).
std::vector<uint32_t> pad_picture(const uint32_t* pixels, int32_t w, int32_t h, int32_t tw,
                                  int32_t th) {
    std::vector<uint32_t> out;
    try {
        out.resize(size_t(tw) * th, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(&out[size_t(y) * tw], pixels + size_t(y) * w, size_t(w) * 4);
        if (w < tw) out[size_t(y) * tw + w] = pixels[size_t(y) * w + w - 1];
    }
    if (h < th) std::memcpy(&out[size_t(h) * tw], &out[size_t(h - 1) * tw], size_t(tw) * 4);
    return out;
}

void upload_texture(hardware_img& img, const uint32_t* pixels) {
    flush_batch();
    int32_t w = img.width.load(std::memory_order_relaxed);
    int32_t h = img.height.load(std::memory_order_relaxed);
    glGenTextures(1, &img.texture);
    glBindTexture(GL_TEXTURE_2D, img.texture);
    gl.bound_texture.reset();
    clear_gl_errors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    img.kind = texture_kind::exact;
    img.texture_width = w;
    img.texture_height = h;
    if (glGetError() != GL_NO_ERROR) {
        int32_t tw = next_power_of_two(w), th = next_power_of_two(h);
        std::vector<uint32_t> padded = pad_picture(pixels, w, h, tw, th);
        clear_gl_errors();
        if (!padded.empty()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         padded.data());
            img.kind = texture_kind::padded;
            img.texture_width = tw;
            img.texture_height = th;
        }
        if (padded.empty() || glGetError() != GL_NO_ERROR) {
            img.kind = texture_kind::mipmapped;
            img.texture_width = w;
            img.texture_height = h;
            GLint e =
                gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            if (e != 0) show_alert("gluBuild2DMipmaps failed: %i", static_cast<int>(e));
        }
    }
    img.min_filter = img.mag_filter = img.wrap = std::nullopt;
}

// Claims a free record; 0 when the table is full.
int32_t claim_hardware_img() {
    for (int32_t i = 0; i < hardware_img_capacity; ++i) {
        hardware_img_state expected = hardware_img_state::free;
        if (hardware_images[i].state.compare_exchange_strong(
                expected, hardware_img_state::being_created, std::memory_order_acq_rel))
            return i + 1;
    }
    return 0;
}

void set_blend(bool on) {
    if (gl.blend == on) return;
    flush_batch();
    gl.blend = on;
    if (!on) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    if (framebuffer_objects_available.load(std::memory_order_relaxed) && glBlendFuncSeparateEXT)
        glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void set_fixed_2d_state() {
    if (gl.depth_test != false) {
        flush_batch();
        glDisable(GL_DEPTH_TEST);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        gl.depth_test = false;
    }
    if (gl.culling != false) {
        flush_batch();
        glDisable(GL_CULL_FACE);
        gl.culling = false;
    }
}

bool framebuffer_objects() {
    return framebuffer_objects_available.load(std::memory_order_relaxed) && glBindFramebufferEXT &&
           glGenFramebuffersEXT && glFramebufferTexture2DEXT && glCheckFramebufferStatusEXT &&
           glDeleteFramebuffersEXT;
}

void select_window_target() {
    if (gl.render_target == window_target) return;
    flush_batch();
    set_gl_mode(gl_mode::none);
    if (framebuffer_objects_available.load(std::memory_order_relaxed) && glBindFramebufferEXT)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.render_target = window_target;
}

// Uploads the pixels a deferred creation kept.
void ensure_texture(hardware_img& img) {
    if (img.texture) return;
    upload_texture(img, img.deferred_pixels);
    std::free(img.deferred_pixels);
    img.deferred_pixels = nullptr;
}

// Gives the image a framebuffer object that draws into its texture; false when the driver cannot
// make one complete. It has no depth buffer: draws into images never use the depth test.
bool ensure_framebuffer(hardware_img& img) {
    if (img.framebuffer) return true;
    ensure_texture(img);
    glGenFramebuffersEXT(1, &img.framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, img.framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              img.texture, 0);
    const bool complete =
        glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (complete) return true;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &img.framebuffer);
    img.framebuffer = 0;
    gl.render_target.reset();
    return false;
}

// Makes hardware image `handle` the render target: its framebuffer object is bound and the
// projection covers its texture, row 0 of the image being the texture's first row.
bool select_image_target(int32_t handle, hardware_img& img) {
    if (gl.render_target == handle) return true;
    flush_batch();
    set_gl_mode(gl_mode::none);
    if (!ensure_framebuffer(img)) return false;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, img.framebuffer);
    gl.render_target = handle;
    return true;
}

void bind_texture(hardware_img& img, bool smooth) {
    ensure_texture(img);
    if (gl.bound_texture != img.texture) {
        flush_batch();
        glBindTexture(GL_TEXTURE_2D, img.texture);
        gl.bound_texture = img.texture;
    }
    int32_t filter = (smooth || img.kind == texture_kind::mipmapped) ? GL_LINEAR : GL_NEAREST;
    if (img.min_filter != filter || img.mag_filter != filter) {
        flush_batch();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        img.min_filter = img.mag_filter = filter;
    }
    if (img.wrap != GL_CLAMP_TO_EDGE) {
        flush_batch();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        img.wrap = GL_CLAMP_TO_EDGE;
    }
}

// Makes room for one more rectangle (12 floats in each array). The arrays grow by doubling; when
// that memory cannot be had the queued triangles are drawn first and the room they leave is
// used, since nothing may throw out of the display callback. False: the rectangle is dropped.
bool batch_room_for_rectangle() {
    constexpr size_t floats = 12;
    size_t used = batch.positions.size();
    if (batch.positions.capacity() - used >= floats && batch.coords.capacity() - used >= floats)
        return true;
    try {
        batch.positions.reserve(used * 2 + 96);
        batch.coords.reserve(used * 2 + 96);
        return true;
    } catch (const std::bad_alloc&) {
        flush_batch();
        return batch.positions.capacity() >= floats && batch.coords.capacity() >= floats;
    }
}

void append_vertex(float x, float y, float u, float v) {
    batch.positions.push_back(x);
    batch.positions.push_back(y);
    batch.coords.push_back(u);
    batch.coords.push_back(v);
}

// Texture coordinates of one axis: each edge inset by 0.01 texel; reversed source coordinates
// mirror the image and keep the same insets.
void texture_span(int32_t s1, int32_t s2, int32_t size, float& t1, float& t2) {
    float lo = (static_cast<float>(s1 < s2 ? s1 : s2) + 0.01f) / static_cast<float>(size);
    float hi = (static_cast<float>(s1 < s2 ? s2 : s1) + 0.99f) / static_cast<float>(size);
    t1 = s1 <= s2 ? lo : hi;
    t2 = s1 <= s2 ? hi : lo;
}

}  // namespace

hardware_img* find_hardware_img(int32_t handle) {
    if (handle < 1 || handle > hardware_img_capacity) return nullptr;
    hardware_img& img = hardware_images[handle - 1];
    return img.state.load(std::memory_order_acquire) == hardware_img_state::live ? &img : nullptr;
}

void forget_gl_state() {
    gl = gl_state_cache{};
}

int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags) {
    if (width <= 0 || height <= 0 || !pixels) return 0;
    int32_t handle = claim_hardware_img();
    if (!handle) return 0;
    hardware_img& img = hardware_images[handle - 1];
    img.width.store(width, std::memory_order_relaxed);
    img.height.store(height, std::memory_order_relaxed);
    img.blend_off.store(0, std::memory_order_relaxed);
    img.texture = img.framebuffer = 0;
    img.deferred_pixels = nullptr;
    img.min_filter = img.mag_filter = img.wrap = std::nullopt;
    if (flags & hardware_img_defer_upload) {
        uint32_t* kept = pixels;
        if (flags & hardware_img_copy_pixels) {
            kept = static_cast<uint32_t*>(std::malloc(size_t(width) * size_t(height) * 4));
            if (!kept) {
                img.state.store(hardware_img_state::free, std::memory_order_release);
                return 0;
            }
            std::memcpy(kept, pixels, size_t(width) * size_t(height) * 4);
        }
        img.deferred_pixels = kept;
    } else {
        upload_texture(img, pixels);
    }
    img.state.store(hardware_img_state::live, std::memory_order_release);
    return handle;
}

bool update_hardware_img_rows(int32_t handle, int32_t width, int32_t height, const uint32_t* pixels,
                              int32_t first, int32_t last) {
    hardware_img* img = find_hardware_img(handle);
    if (!img || !img->texture || img->kind != texture_kind::exact) return false;
    if (img->width.load(std::memory_order_relaxed) != width ||
        img->height.load(std::memory_order_relaxed) != height)
        return false;
    if (first < 0) first = 0;
    if (last > height - 1) last = height - 1;
    if (first > last) return true;
    flush_batch();  // queued triangles sample the texture as it was
    if (gl.bound_texture != img->texture) {
        glBindTexture(GL_TEXTURE_2D, img->texture);
        gl.bound_texture = img->texture;
    }
    clear_gl_errors();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, last - first + 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels + size_t(first) * size_t(width));
    return glGetError() == GL_NO_ERROR;
}

void free_hardware_img(int32_t handle) {
    hardware_img* img = find_hardware_img(handle);
    if (!img) {
        show_alert("free_hardware_img: image does not exist");
        terminate_process(0);
    }
    flush_batch();
    if (gl.render_target == handle) {  // its framebuffer object goes: the window is bound again
        set_gl_mode(gl_mode::none);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        gl.render_target.reset();
    }
    if (img->texture) {
        glDeleteTextures(1, &img->texture);
        if (gl.bound_texture == img->texture) gl.bound_texture.reset();
    }
    if (img->framebuffer && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &img->framebuffer);
    std::free(img->deferred_pixels);
    img->deferred_pixels = nullptr;
    img->texture = img->framebuffer = 0;
    img->state.store(hardware_img_state::free, std::memory_order_release);
}

void set_gl_mode(gl_mode mode) {
    if (gl.mode == mode) return;
    flush_batch();
    gl.mode = mode;
    if (mode != gl_mode::two_dimensional) return;
    const hardware_img* target = gl.render_target.value_or(window_target) > 0
                                     ? find_hardware_img(*gl.render_target)
                                     : nullptr;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (target) {
        // The texture's first row (the image's top row) is row 0 of the framebuffer, so y grows
        // upward here as the image's rows do.
        glViewport(0, 0, target->texture_width, target->texture_height);
        glOrtho(0.0, target->texture_width, 0.0, target->texture_height, -1.0, 1.0);
    } else {
        int32_t ww = window_width.load(std::memory_order_relaxed);
        int32_t wh = window_height.load(std::memory_order_relaxed);
        glViewport(0, 0, ww, wh);
        glOrtho(0.0, ww, wh, 0.0, -1.0, 1.0);  // y grows downward
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void flush_batch() {
    if (batch.positions.empty()) return;
    glVertexPointer(2, GL_FLOAT, 0, batch.positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, batch.coords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.positions.size() / 2));
    batch.positions.clear();
    batch.coords.clear();
}

namespace {

// The window pixels a page rectangle (corners in order) covers under placement p.
image_rect window_pixels(const image_rect& r, const placement& p) {
    image_rect w;
    w.x1 = nearest_even(static_cast<float>(r.x1) * p.scale_x) + p.x_offset;
    w.y1 = nearest_even(static_cast<float>(r.y1) * p.scale_y) + p.y_offset;
    w.x2 = w.x1 + static_cast<int32_t>(static_cast<float>(r.x2 - r.x1 + 1) * p.scale_x + 0.99f) - 1;
    w.y2 = w.y1 + static_cast<int32_t>(static_cast<float>(r.y2 - r.y1 + 1) * p.scale_y + 0.99f) - 1;
    return w;
}

}  // namespace

void draw_image_rect(image_rect to, int32_t source, int32_t destination, image_rect from,
                     bool blend, bool smooth) {
    hardware_img* src = find_hardware_img(source);
    if (!src) return;
    hardware_img* dst = destination > 0 ? find_hardware_img(destination) : nullptr;
    // An image cannot be read and drawn into at once; without framebuffer objects nothing can be
    // drawn into an image (the program thread refuses such blits before queuing them).
    if (destination != window_target && (!dst || dst == src || !framebuffer_objects())) return;
    if (to.x1 > to.x2) std::swap(to.x1, to.x2), std::swap(from.x1, from.x2);
    if (to.y1 > to.y2) std::swap(to.y1, to.y2), std::swap(from.y1, from.y2);
    image_rect pixels = to;
    if (dst) {
        ensure_texture(*src);  // before the target is bound: an upload flushes the batch
        if (!select_image_target(destination, *dst)) return;
        set_gl_mode(gl_mode::two_dimensional);
    } else {
        select_window_target();
        set_gl_mode(gl_mode::two_dimensional);
        pixels = window_pixels(to, current_placement);
    }
    bind_texture(*src, smooth);
    set_blend(blend);
    set_fixed_2d_state();
    float u1, u2, v1, v2;
    texture_span(from.x1, from.x2, src->texture_width, u1, u2);
    texture_span(from.y1, from.y2, src->texture_height, v1, v2);
    if (!batch_room_for_rectangle()) return;
    float l = static_cast<float>(pixels.x1), t = static_cast<float>(pixels.y1);
    float r = static_cast<float>(pixels.x2 + 1), b = static_cast<float>(pixels.y2 + 1);
    append_vertex(l, t, u1, v1);
    append_vertex(r, t, u2, v1);
    append_vertex(l, b, u1, v2);
    append_vertex(l, b, u1, v2);
    append_vertex(r, t, u2, v1);
    append_vertex(r, b, u2, v2);
}

}  // namespace orv
