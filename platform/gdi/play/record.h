// One metafile record as bytes: every read is checked against its size.
#ifndef PX_PLATFORM_GDI_PLAY_RECORD_H
#define PX_PLATFORM_GDI_PLAY_RECORD_H

#include "gdi/gdi_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pxw::play {

// Borrows the bytes without owning or copying them, so the buffer must outlive the record. The
// readers build little-endian values byte by byte and test no bounds themselves: call Has for the
// range first.
struct Record {
    const uint8_t *p;
    size_t n;

    // Subtracting after the first test cannot wrap, as offset + bytes could. With n = 10, (8, 2)
    // fits and (8, 3) does not.
    bool Has(uint64_t offset, uint64_t bytes) const { return offset <= n && bytes <= n - offset; }
    uint8_t U8(size_t o) const { return p[o]; }
    uint16_t U16(size_t o) const { return static_cast<uint16_t>(p[o] | (p[o + 1] << 8)); }
    int16_t I16(size_t o) const { return static_cast<int16_t>(U16(o)); }
    uint32_t U32(size_t o) const {
        return p[o] | (static_cast<uint32_t>(p[o + 1]) << 8) | (static_cast<uint32_t>(p[o + 2]) << 16) |
               (static_cast<uint32_t>(p[o + 3]) << 24);
    }
    int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
    float F32(size_t o) const {
        const uint32_t v = U32(o);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
};

}  // namespace pxw::play

#endif
