// Argument checks and the equal-size copy shared by the bilinear and
// nearest-neighbour resizers.
#ifndef PX_IMAGING_RESIZE_RESIZE_ARGS_H
#define PX_IMAGING_RESIZE_RESIZE_ARGS_H

#include "core/errors.h"
#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A source and target of `channels` values a pixel with strides counted in
// values: every size nonzero, both buffers given, each stride at least a row.
inline bool ResizeArgsValid(const void *source, uint32_t width, uint32_t height, uint32_t sourceStride,
                            const void *target, uint32_t newWidth, uint32_t newHeight, uint32_t targetStride,
                            uint32_t channels) {
    if (!source || !target || !width || !height || !newWidth || !newHeight || !channels) return false;
    return sourceStride >= static_cast<uint64_t>(width) * channels &&
           targetStride >= static_cast<uint64_t>(newWidth) * channels;
}

// Same sizes and strides: the rows are copied as one block that ends with the
// last row's pixels, so nothing is read or written beyond the last row (a
// buffer need not hold the padding of its last row).
template <class T>
inline bool CopyIfSameShape(const T *source, uint32_t width, uint32_t height, uint32_t sourceStride, T *target,
                            uint32_t newWidth, uint32_t newHeight, uint32_t targetStride, uint32_t channels) {
    if (width != newWidth || height != newHeight || sourceStride != targetStride) return false;
    const size_t count = static_cast<size_t>(height - 1) * sourceStride + static_cast<size_t>(width) * channels;
    std::memmove(target, source, count * sizeof(T));
    return true;
}

// The start every channel resizer shares: false when the call is already
// over (refused with error 5, or the equal-shape copy done).
template <class T>
inline bool NeedsResampling(int &error, const T *source, uint32_t width, uint32_t height, uint32_t sourceStride,
                            T *target, uint32_t newWidth, uint32_t newHeight, uint32_t targetStride,
                            uint32_t channels) {
    error = kErrNone;
    if (!ResizeArgsValid(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, channels)) {
        error = kErrBadArgument;
        return false;
    }
    return !CopyIfSameShape(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, channels);
}

template <class T>
inline const T *RowPtr(const T *base, uint32_t row, uint32_t stride) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}
template <class T>
inline T *RowPtr(T *base, uint32_t row, uint32_t stride) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}

#endif
