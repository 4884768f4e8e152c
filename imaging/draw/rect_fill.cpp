// Solid rectangles on images of 1, 3 or 4 bytes a pixel, on one channel of an
// interleaved image, and on one-bit images.
#include "imaging/draw/rect_fill.h"

#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/draw/pixel_run.h"
#include "imaging/draw/polygon_fill.h"

#include <cstring>

namespace {

// The rectangle's origin is unsigned, so a negative left or top lies past
// the image. Widths and heights are cut to the image; true when some pixel
// remains.
bool ClipFillRect(UINT32 width, UINT32 height, UINT32 x, UINT32 y, int64_t &w, int64_t &h) {
    if (x >= width || y >= height) return false;
    if (w > static_cast<int64_t>(width) - x) w = static_cast<int64_t>(width) - x;
    if (h > static_cast<int64_t>(height) - y) h = static_cast<int64_t>(height) - y;
    return w > 0 && h > 0;
}

// The checks every fill starts with: error 5 for a null image or a bad
// depth; false as well when nothing remains to draw (then error stays 0).
bool StartFill(int &error, const BYTE *image, bool depthOk, UINT32 width, UINT32 height, UINT32 x, UINT32 y,
               int64_t &w, int64_t &h) {
    if (!image || !depthOk) {
        error = kErrBadArgument;
        return false;
    }
    return ClipFillRect(width, height, x, y, w, h);
}

inline BYTE *Row(BYTE *image, int rowStride, int64_t row) { return image + static_cast<ptrdiff_t>(row) * rowStride; }

// Fills h rows of w pixels of `bpp` bytes. A pixel of equal bytes is a
// memset: one block when the rows follow each other with no gap (a buffer
// may be a view into a larger image, and its last row may end without
// padding, so the gap is never written), else one per row.
bool FillPixels(int &error, BYTE *image, int rowStride, UINT32 x, UINT32 y, int64_t w, int64_t h, int bpp,
                const BYTE *pixel) {
    bool uniform = true;
    for (int k = 1; k < bpp; ++k) uniform = uniform && pixel[k] == pixel[0];
    const int64_t rowBytes = w * bpp;
    StepProgress progress;
    const int rows = static_cast<int>(h);
    if (uniform && rowStride == rowBytes) {
        std::memset(Row(image, rowStride, y) + static_cast<ptrdiff_t>(x) * bpp, pixel[0],
                    static_cast<size_t>(rowBytes * h));
        for (int j = 0; j < rows; ++j)
            if (!progress.Done(j, rows)) {
                error = kErrCancelled;
                return false;
            }
        return true;
    }
    for (int64_t j = 0; j < h; ++j) {
        BYTE *p = Row(image, rowStride, y + j) + static_cast<ptrdiff_t>(x) * bpp;
        if (uniform)
            std::memset(p, pixel[0], static_cast<size_t>(rowBytes));
        else
            FillPixelRun(p, pixel, bpp, w);
        if (!progress.Done(static_cast<int>(j), rows)) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

}  // namespace

BOOL FillSolidRect(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                   UINT32 x, UINT32 y, int64_t w, int64_t h, UINT32 colour, UINT32 flags) {
    CallDepthGuard depth;
    worker.error = kErrNone;
    if (!StartFill(worker.error, image, bytesPerPixel == 3 || bytesPerPixel == 4, width, height, x, y, w, h))
        return worker.error ? FALSE : TRUE;
    const BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    const BYTE pixel[4] = {(flags & 1) ? blue : red, green, (flags & 1) ? red : blue,
                           static_cast<BYTE>(colour >> 24)};
    return FillPixels(worker.error, image, rowStride, x, y, w, h, bytesPerPixel, pixel) ? TRUE : FALSE;
}

BOOL FillSolidRect8Bit(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y,
                       int64_t w, int64_t h, BYTE value) {
    CallDepthGuard depth;
    worker.error = kErrNone;
    if (!StartFill(worker.error, image, true, width, height, x, y, w, h)) return worker.error ? FALSE : TRUE;
    return FillPixels(worker.error, image, rowStride, x, y, w, h, 1, &value) ? TRUE : FALSE;
}

BOOL FillSolidRectSingleChannel(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int channels,
                                int rowStride, UINT32 x, UINT32 y, int64_t w, int64_t h, BYTE value,
                                UINT32 channelMask) {
    CallDepthGuard depth;
    worker.error = kErrNone;
    // A channel mask has one bit for each of at most 8 channels.
    if (!StartFill(worker.error, image, channels <= 8, width, height, x, y, w, h)) return worker.error ? FALSE : TRUE;
    StepProgress progress;
    for (int i = 0; i < channels; ++i) {
        if (!(channelMask & (1u << i))) continue;
        for (int64_t j = 0; j < h; ++j) {
            BYTE *p = Row(image, rowStride, y + j) + static_cast<ptrdiff_t>(x) * channels + i;
            for (int64_t k = 0; k < w; ++k, p += channels) *p = value;
        }
        if (!progress.Done(i, channels)) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL FillSolidRect1Bit(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y,
                       int64_t w, int64_t h, int bit) {
    CallDepthGuard depth;
    worker.error = kErrNone;
    if (!StartFill(worker.error, image, true, width, height, x, y, w, h)) return worker.error ? FALSE : TRUE;
    StepProgress progress;
    for (int64_t j = 0; j < h; ++j) {
        SetBitSpan(worker, image, rowStride, y + j, x, x + w - 1, bit);
        if (!progress.Done(static_cast<int>(j), static_cast<int>(h))) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
