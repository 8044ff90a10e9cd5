// Alpha blending of 32-bit pixels: the component and alpha lookup tables and the per-pixel rule
// shared by the blit and the drawing operations. The alpha table is built once on the program
// thread (when the first 32-bit image is created); the component table is built 64 KiB at a time,
// the first time a source alpha needs it, so that pictures without translucent pixels never
// make its 16 MiB resident. Entries never change once built.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// Builds the alpha table unless it exists. create_image calls it for the first 32-bit image; the
// blit calls it again before blending so that images made any other way still blend correctly.
void ensure_blend_tables();

// Read-only views of the tables (valid only after ensure_blend_tables):
//   component[(a << 16) | (s << 8) | d]: source alpha a, source channel s, destination channel d,
//     readable for alpha a once component_ready[a] is set (component_for_alpha sees to it);
//   alpha[(j << 8) | i]: combined alpha of destination alpha j and source alpha i (symmetric).
struct blend_tables {
    const uint8_t* component;
    const uint8_t* alpha;
    const std::atomic<uint8_t>* component_ready;  // 256 flags, set (release) once a block is built
};
blend_tables get_blend_tables();

// Builds the component entries of source alpha a (once; later calls return at once).
void build_component_block(uint32_t a);

// The component entries of source alpha a: component_for_alpha(t, a)[(s << 8) | d].
inline const uint8_t* component_for_alpha(const blend_tables& t, uint32_t a) {
    if (t.component_ready[a].load(std::memory_order_acquire) == 0) build_component_block(a);
    return t.component + (a << 16);
}

// The blending rule for source colour s drawn over destination colour d (blending on).
// Opaque and fully transparent sources cost a compare; the two 50 % alphas average the channels
// with an add and a shift; every other alpha costs four table lookups.
inline uint32_t blend_over(const blend_tables& t, uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    const uint32_t da = d >> 24;
    if (a == 128 || a == 127) {
        const uint32_t colour = ((d & 0xFEFEFEu) + (s & 0xFEFEFEu)) >> 1;
        return colour | (uint32_t(t.alpha[(a << 8) | da]) << 24);
    }
    const uint8_t* by_alpha = component_for_alpha(t, a);
    const uint32_t r = by_alpha[(((s >> 16) & 0xFF) << 8) | ((d >> 16) & 0xFF)];
    const uint32_t g = by_alpha[(((s >> 8) & 0xFF) << 8) | ((d >> 8) & 0xFF)];
    const uint32_t b = by_alpha[((s & 0xFF) << 8) | (d & 0xFF)];
    return (uint32_t(t.alpha[(da << 8) | a]) << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace orv
