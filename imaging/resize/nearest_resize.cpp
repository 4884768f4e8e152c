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
