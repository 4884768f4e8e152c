// Double-to-integer conversions of values that may lie out of range (huge
// coordinates, NaN, opacities outside 0..1). A plain static_cast of such a
// value is undefined behaviour, so every one goes through these helpers.
#ifndef PX_CORE_CHECKED_CONVERT_H
#define PX_CORE_CHECKED_CONVERT_H

#include <cstdint>

// Truncates toward zero, then limits the result to lo..hi; NaN gives lo.
inline int64_t TruncateClamped(double value, int64_t lo, int64_t hi) {
    if (!(value >= static_cast<double>(lo))) return lo;  // also NaN
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(value);
}

inline int TruncateToInt(double value, int lo, int hi) { return static_cast<int>(TruncateClamped(value, lo, hi)); }

// A byte value: truncated, limited to 0..255.
inline uint8_t TruncateToByte(double value) { return static_cast<uint8_t>(TruncateClamped(value, 0, 255)); }

#endif
