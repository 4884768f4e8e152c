// Double-to-integer conversions of values that may lie out of range (huge
// coordinates, NaN, opacities outside 0..1). A plain static_cast of such a
// value is undefined behaviour, so every one goes through these helpers.
#ifndef PX_CORE_CHECKED_CONVERT_H
#define PX_CORE_CHECKED_CONVERT_H

#include <cstdint>
#include <limits>

// Truncates toward zero, then limits the result to lo..hi; NaN gives lo.
inline int64_t TruncateClamped(double value, int64_t lo, int64_t hi) {
    if (!(value >= static_cast<double>(lo))) return lo;  // also NaN
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(value);
}

inline int TruncateToInt(double value, int lo, int hi) { return static_cast<int>(TruncateClamped(value, lo, hi)); }

// A byte value: truncated, limited to 0..255.
inline uint8_t TruncateToByte(double value) { return static_cast<uint8_t>(TruncateClamped(value, 0, 255)); }

// Truncated toward zero and saturated to the int32 range.
inline int32_t TruncToInt32(double v) {
    return static_cast<int32_t>(
        TruncateClamped(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// Truncated toward zero and saturated to +-2^62: far outside any image, and
// safe to add small offsets to.
inline int64_t TruncToInt64(double v) {
    constexpr int64_t kLimit = int64_t{1} << 62;
    return TruncateClamped(v, -kLimit, kLimit);
}
// Truncated toward zero and saturated to 0 .. UINT32_MAX.
inline uint32_t TruncToUInt32(double v) {
    return static_cast<uint32_t>(TruncateClamped(v, 0, std::numeric_limits<uint32_t>::max()));
}

#endif
