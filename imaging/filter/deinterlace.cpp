// Removal of interlacing in place, and the extraction of one field.
//
// Rows are handled over their width x bytesPerPixel bytes of pixels: the
// padding after a row is not part of the image, and the last row's padding
// need not exist in the caller's buffer at all.
//
// Deinterlacing raises no call depth of its own, so the resizers and the
// overlay of mode 2 report their progress as the outermost operation.
#include "core/checked_size.h"
#include "core/errors.h"
#include "imaging/blend/overlay_image.h"
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"
#include "imaging/filter/morphology.h"
#include "imaging/resize/bicubic.h"
#include "imaging/resize/bilinear_resize.h"
#include "imaging/resize/filter_resample.h"

#include <cstring>

namespace {

enum DeinterlaceMode : UINT { kLineDoubling = 0, kInterpolation = 1, kResampling = 2, kFieldAveraging = 3 };

// How mode 2 resizes each field: flags & 0x1C.
constexpr UINT kFieldResizeMask = 0x1C;
constexpr UINT kFieldBicubic = 4, kFieldHanning = 8, kFieldLanczos3 = 12;
// Filter codes of the filtered resampler.
constexpr uint32_t kHanningFilter = 12, kLanczos3Filter = 8;

// out = the byte-wise mean (sum >> 1) of rows a and b.
void MeanRow(const BYTE *a, const BYTE *b, BYTE *out, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = BYTE((a[i] + b[i]) >> 1);
}

BOOL Refuse(BasicWorker &w, int error) {
    w.error = error;
    return FALSE;
}

// One field (width x half rows, packed) resized to width x height (packed);
// returns the resizer's error.
int ResizeField(const BYTE *field, UINT width, UINT half, UINT height, UINT bytesPerPixel, size_t row, BYTE *target,
                UINT method) {
    if (method == kFieldHanning || method == kFieldLanczos3) {
        ResampleRequest request;
        request.source = field;
        request.width = width;
        request.height = half;
        request.target = target;
        request.newWidth = width;
        request.newHeight = height;
        request.channels = int32_t(bytesPerPixel);
        request.filter = method == kFieldHanning ? kHanningFilter : kLanczos3Filter;
        request.sourceStride = int32_t(row);
        request.targetStride = int32_t(row);
        request.mode = FilterResampler::kChannels;
        FilterResampler resampler;
        resampler.Resample(request);
        return resampler.error;
    }
    PointWorker p;
    if (method == kFieldBicubic)
        ResizeImageBicubic(p, field, width, half, UINT32(row), target, width, height, UINT32(row), bytesPerPixel);
    else
        ResizeImage(p, field, width, half, UINT32(row), target, width, height, UINT32(row), bytesPerPixel);
    return p.error;
}

// Mode 2: both fields resized to the full height, the even one laid over the
// odd one at opacity 0.5 (overlay mode 0). A failed step ends the call with
// its error (68 for a size below the filter's reach, 14, 1); buffers that
// cannot be had are error 5. The result is copied into the image last, so a
// failed step leaves the image as it was.
BOOL ResampleFields(BasicWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                    UINT flags) {
    if (width == 0 || height == 0 || bytesPerPixel == 0) return TRUE;
    const UINT half = height / 2;
    const auto rowBytes = CheckedSize({width, bytesPerPixel});
    const auto fieldBytes = CheckedSize({width, half, bytesPerPixel});
    const auto fullBytes = CheckedSize({width, height, bytesPerPixel});
    std::unique_ptr<BYTE[]> even, odd, evenFull, oddFull;
    if (rowBytes && fieldBytes && fullBytes) {
        even = AllocateFilterBlock<BYTE>(*fieldBytes);
        odd = AllocateFilterBlock<BYTE>(*fieldBytes);
        evenFull = AllocateFilterBlock<BYTE>(*fullBytes);
        oddFull = AllocateFilterBlock<BYTE>(*fullBytes);
    }
    if (!even || !odd || !evenFull || !oddFull) return Refuse(w, kErrBadArgument);
    const size_t row = *rowBytes;
    for (UINT k = 0; k < half; ++k) {
        std::memcpy(even.get() + size_t(k) * row, RowAt(image, 2 * k, rowStride), row);
        std::memcpy(odd.get() + size_t(k) * row, RowAt(image, 2 * k + 1, rowStride), row);
    }
    const UINT method = flags & kFieldResizeMask;
    int error = ResizeField(even.get(), width, half, height, bytesPerPixel, row, evenFull.get(), method);
    if (!error) error = ResizeField(odd.get(), width, half, height, bytesPerPixel, row, oddFull.get(), method);
    if (!error) {
        PointWorker p;
        OverlayImage(p, oddFull.get(), width, height, bytesPerPixel, UINT32(row), evenFull.get(), width, height,
                     UINT32(row), 0, 0, 0.5, 0);
        error = p.error;
    }
    if (error) return Refuse(w, error);
    for (UINT y = 0; y < height; ++y) std::memcpy(RowAt(image, y, rowStride), oddFull.get() + size_t(y) * row, row);
    return TRUE;
}

}  // namespace

BOOL Deinterlace(BasicWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                 UINT flags) {
    w.error = kErrNone;
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    if (!image || height % 2 != 0 || !StrideCovers(rowStride, rowBytes)) return Refuse(w, kErrBadArgument);
    const size_t bytes = size_t(rowBytes);
    const bool keepEven = (flags & kDeinterlaceKeepEven) != 0;
    const UINT pairs = height / 2;
    auto row = [&](uint64_t y) { return RowAt(image, UINT(y), rowStride); };
    switch (flags & 3) {
        case kLineDoubling:
            for (UINT k = 0; k < pairs; ++k) {
                BYTE *even = row(2 * uint64_t(k)), *odd = row(2 * uint64_t(k) + 1);
                if (keepEven)
                    std::memcpy(odd, even, bytes);
                else
                    std::memcpy(even, odd, bytes);
            }
            return TRUE;
        case kInterpolation:
            // Rows 0 and height - 2 (odd field kept) or 1 and height - 1 (even
            // field kept) keep their contents.
            for (uint64_t k = 1; k + 2 <= pairs; ++k) {
                if (keepEven)
                    MeanRow(row(2 * k), row(2 * k + 2), row(2 * k + 1), bytes);
                else
                    MeanRow(row(2 * k - 1), row(2 * k + 1), row(2 * k), bytes);
            }
            return TRUE;
        case kResampling:
            return ResampleFields(w, image, width, height, bytesPerPixel, rowStride, flags);
        default:
            for (UINT k = 0; k < pairs; ++k) {
                BYTE *even = row(2 * uint64_t(k)), *odd = row(2 * uint64_t(k) + 1);
                MeanRow(even, odd, even, bytes);
                std::memcpy(odd, even, bytes);
            }
            return TRUE;
    }
}

BOOL DeinterlaceCollapse(BasicWorker &w, const BYTE *src, UINT width, UINT height, UINT bytesPerPixel, int srcStride,
                         BYTE *dst, UINT flags) {
    w.error = kErrNone;
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    if (!src || !dst || height % 2 != 0 || !StrideCovers(srcStride, rowBytes)) return Refuse(w, kErrBadArgument);
    const UINT first = (flags & kDeinterlaceKeepEven) ? 1 : 0;
    for (UINT k = 0; k < height / 2; ++k)
        std::memcpy(dst + size_t(k) * size_t(rowBytes), RowAt(src, 2 * k + first, srcStride), size_t(rowBytes));
    return TRUE;
}
