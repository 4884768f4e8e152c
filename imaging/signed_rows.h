// Rows of caller images addressed with signed strides: a negative stride
// walks upwards from the first row given. Row addresses are computed in
// pointer-sized arithmetic, so no 32-bit product wraps.
#ifndef PX_IMAGING_SIGNED_ROWS_H
#define PX_IMAGING_SIGNED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <class T>
inline T *SignedRow(T *base, uint32_t row, int32_t stride) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}

// A stride reaches past a row of `rowValues` values (bytes or samples) in
// magnitude.
inline bool StrideCovers(int32_t stride, uint64_t rowValues) {
    return static_cast<uint64_t>(std::llabs(static_cast<long long>(stride))) >= rowValues;
}

#endif
