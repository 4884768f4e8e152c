// What the two-buffer filters share: the argument check, edge-replicated row
// copies and the store that leaves unselected channels alone.
#ifndef PX_IMAGING_FILTER_FILTER_ROWS_H
#define PX_IMAGING_FILTER_FILTER_ROWS_H

#include "core/checked_size.h"
#include "imaging/filter/filters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// A stride in samples covers a row of `rowSamples` when its magnitude does
// (a negative stride walks a bottom-up image).
inline bool StrideCovers(int stride, uint64_t rowSamples) {
    const int64_t s = stride;
    return static_cast<uint64_t>(s < 0 ? -s : s) >= rowSamples;
}

// The refusals every two-buffer filter shares (error 5).
template <class S>
bool FilterArgsValid(const S *src, int srcStride, const S *dst, int dstStride, uint64_t width, UINT channels) {
    if (!src || !dst || src == dst || channels > kMaxFilterChannels) return false;
    const uint64_t row = width * channels;
    return StrideCovers(srcStride, row) && StrideCovers(dstStride, row);
}

// The channel bits of `mask` that exist in a pixel of `channels`.
inline UINT UsedMask(UINT mask, UINT channels) { return mask & ((1u << channels) - 1u) & 0xFFu; }

// count elements of T, or null when the size limit refuses them or the
// memory cannot be had (the caller reports error 1).
template <class T>
std::unique_ptr<T[]> AllocateFilterBlock(uint64_t count) {
    if (!CheckedSize({count ? count : 1, sizeof(T)})) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count ? count : 1]);
}

// Copies a row of `width` pixels into `out` with `pad` replicated pixels on
// each side: out[(pad + x) * channels + c] is sample c of pixel
// clamp(x, 0, width - 1).
template <class S>
void PadRow(const S *row, size_t width, size_t channels, size_t pad, S *out) {
    const size_t rowSamples = width * channels;
    for (size_t p = 0; p < pad; ++p) std::memcpy(out + p * channels, row, channels * sizeof(S));
    std::memcpy(out + pad * channels, row, rowSamples * sizeof(S));
    const S *last = row + rowSamples - channels;
    for (size_t p = 0; p < pad; ++p) std::memcpy(out + (pad + width + p) * channels, last, channels * sizeof(S));
}

// Writes the selected channels of a computed row to the destination row.
template <class S>
void StoreSelected(const S *computed, size_t width, size_t channels, UINT mask, S *dst) {
    if (mask == (1u << channels) - 1u) {
        std::memcpy(dst, computed, width * channels * sizeof(S));
        return;
    }
    for (size_t c = 0; c < channels; ++c) {
        if (!(mask & (1u << c))) continue;
        for (size_t x = 0; x < width; ++x) dst[x * channels + c] = computed[x * channels + c];
    }
}

#endif
