// Conversions of doubles that may lie outside the integer range (huge
// coordinates, NaN): an out-of-range static_cast is undefined behaviour, so
// these check first and saturate. NaN gives the lower bound.
#ifndef PX_CORE_DOUBLE_TO_INT_H
#define PX_CORE_DOUBLE_TO_INT_H

#include <cstdint>
#include <limits>

// trunc(v) toward zero, saturated to the int32 range.
inline int32_t TruncToInt32(double v) {
    if (!(v > -2147483649.0)) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// trunc(v) toward zero, saturated to +-2^62 (far outside any image, and safe
// to add small offsets to).
inline int64_t TruncToInt64(double v) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    if (!(v > -kLimit)) return -static_cast<int64_t>(kLimit);
    if (v >= kLimit) return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

// trunc(v) toward zero, saturated to 0 .. UINT32_MAX.
inline uint32_t TruncToUInt32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

#endif
