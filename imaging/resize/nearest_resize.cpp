// Nearest-neighbour resampling of interleaved 8- and 16-bit channels.
#include "imaging/resize/nearest_resize.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/resize/bilinear.h"
#include "imaging/resize/resize_args.h"

#include <new>
#include <vector>

namespace {

// The bytes of two images (rows of `stride` values, the last one `width`
// pixels long) share no address.
template <class T>
bool Apart(const T *a, uint32_t aRows, uint32_t aStride, uint32_t aWidth, const T *b, uint32_t bRows,
           uint32_t bStride, uint32_t bWidth, uint32_t channels) {
    const T *aEnd = a + (static_cast<size_t>(aRows) - 1) * aStride + static_cast<size_t>(aWidth) * channels;
    const T *bEnd = b + (static_cast<size_t>(bRows) - 1) * bStride + static_cast<size_t>(bWidth) * channels;
    return aEnd <= b || bEnd <= a;
}

// kChannels 0: `channels` at run time; else the compiler sees the count.
template <class T, uint32_t kChannels>
void CopyPixelsOf(const T *in, T *out, const size_t *column, uint32_t count, uint32_t channels) {
    const uint32_t n = kChannels ? kChannels : channels;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < n; ++k) out[static_cast<size_t>(i) * n + k] = in[column[i] + k];
}

// Target pixel i of a row takes the source pixel at value offset column[i].
template <class T>
void CopyPixels(const T *in, T *out, const size_t *column, uint32_t count, uint32_t channels) {
    switch (channels) {
    case 1: return CopyPixelsOf<T, 1>(in, out, column, count, 1);
    case 2: return CopyPixelsOf<T, 2>(in, out, column, count, 2);
    case 3: return CopyPixelsOf<T, 3>(in, out, column, count, 3);
    case 4: return CopyPixelsOf<T, 4>(in, out, column, count, 4);
    default: return CopyPixelsOf<T, 0>(in, out, column, count, channels);
    }
}

template <class T>
BOOL Resample(PointWorker &w, const T *source, uint32_t width, uint32_t height, uint32_t sourceStride, T *target,
              uint32_t newWidth, uint32_t newHeight, uint32_t targetStride, uint32_t channels) {
    if (!NeedsResampling(w.error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                         channels))
        return w.error == kErrNone;
    if (!CheckedSize({newWidth, channels})) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    try {
        const StepProgress progress;
        // Source column of target column i is i x width / newWidth and source
        // row of target row j is j x height / newHeight, in integers (64-bit,
        // so wide images do not wrap).
        std::vector<size_t> column(newWidth);
        for (uint32_t i = 0; i < newWidth; ++i)
            column[i] = static_cast<size_t>(static_cast<uint64_t>(i) * width / newWidth) * channels;
        // Without a callback the channel passes are invisible: when the
        // buffers do not overlap, whole pixels are copied in one pass.
        if (!progress.Active() && Apart(source, height, sourceStride, width, target, newHeight, targetStride,
                                        newWidth, channels)) {
            for (uint32_t j = 0; j < newHeight; ++j)
                CopyPixels(RowPtr(source, static_cast<uint32_t>(static_cast<uint64_t>(j) * height / newHeight),
                                  sourceStride),
                           RowPtr(target, j, targetStride), column.data(), newWidth, channels);
            return TRUE;
        }
        // One pass per channel, each reported as a step of `channels`.
        for (uint32_t k = 0; k < channels; ++k) {
            for (uint32_t j = 0; j < newHeight; ++j) {
                const T *in = RowPtr(source, static_cast<uint32_t>(static_cast<uint64_t>(j) * height / newHeight),
                                    sourceStride) + k;
                T *out = RowPtr(target, j, targetStride) + k;
                for (uint32_t i = 0; i < newWidth; ++i) out[static_cast<size_t>(i) * channels] = in[column[i]];
            }
            if (!progress.Done(static_cast<int>(k), static_cast<int>(channels))) {
                w.error = kErrCancelled;
                return FALSE;
            }
        }
        return TRUE;
    } catch (const std::bad_alloc &) {
        w.error = kErrNoMemory;
        return FALSE;
    }
}

}  // namespace

BOOL SimpleResampleImage(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                         BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    CallDepthGuard depth;
    return Resample(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride, bytesPerPixel);
}

BOOL SimpleResampleImage16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                           WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    CallDepthGuard depth;
    return Resample(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride, channels);
}
