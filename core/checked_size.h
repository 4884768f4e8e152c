// Sizes computed from file or caller values.
//
// Every product of dimensions, depths and counts goes through CheckedSize: it
// works in 64 bits and refuses anything above the largest block the library
// hands out, so a reader turns a hostile header into error 1 before it
// allocates anything.
#ifndef PX_CORE_CHECKED_SIZE_H
#define PX_CORE_CHECKED_SIZE_H

#include <cstdint>
#include <initializer_list>
#include <optional>

// The largest block the library allocates for a caller (GlobalAlloc's limit on
// the 32-bit system).
inline constexpr uint64_t kMaxCallerBlock = 0x7FFDEFFE;

// The product of `factors` plus `addend`, or nullopt when it (or any partial
// product) exceeds kMaxCallerBlock.
inline std::optional<uint32_t> CheckedSize(std::initializer_list<uint64_t> factors, uint64_t addend = 0) {
    uint64_t value = 1;
    for (uint64_t f : factors) {
        if (f == 0) {
            value = 0;
            break;
        }
        if (f > kMaxCallerBlock || value > kMaxCallerBlock / f) return std::nullopt;
        value *= f;
    }
    if (addend > kMaxCallerBlock || value > kMaxCallerBlock - addend) return std::nullopt;
    return static_cast<uint32_t>(value + addend);
}

// Bytes in one row of `width` pixels of `bitsPerPixel`, rounded up to a
// multiple of `alignBytes` (1 for packed rows, 4 for DIB rows).
inline std::optional<uint32_t> CheckedRowBytes(uint64_t width, uint64_t bitsPerPixel, uint64_t alignBytes = 1) {
    auto bits = CheckedSize({width, bitsPerPixel}, 7);
    if (!bits || alignBytes == 0) return std::nullopt;
    uint64_t bytes = *bits / 8;
    uint64_t padded = (bytes + alignBytes - 1) / alignBytes * alignBytes;
    if (padded > kMaxCallerBlock) return std::nullopt;
    return static_cast<uint32_t>(padded);
}

#endif
