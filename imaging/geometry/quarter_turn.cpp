#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/geometry/flip.h"
#include "imaging/geometry/rotate_worker.h"
#include "imaging/geometry/scratch.h"
#include "imaging/geometry/turn_tiles.h"

#include <algorithm>
#include <cstring>

namespace {

// Half turns go through source rows in strips of this many rows; quarter
// turns in strips of the transpose's tile height.
constexpr UINT32 kTurnBlock = 128;

// Turned images of at least this many bytes are written past the caches:
// they would not stay there anyway, and each line would first be read from
// memory only to be overwritten.
constexpr uint64_t kStreamBytes = uint64_t(8) << 20;

// Copies source pixel (x, y), for y in [y0, y1) and all x, to its turned
// place. kBytes 0 means `bytes` is known only at run time. Both quarter turns
// are one transpose: clockwise reads the strip's rows bottom up, so that
// turned row x holds source column x from row y1 - 1 to y0; counter-clockwise
// writes turned rows from the last up, so that source column x lands in row
// w - 1 - x.
template <size_t kBytes>
void TurnStrip(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
               UINT32 destinationRowStride, UINT32 type, size_t bytes, UINT32 y0, UINT32 y1, bool stream) {
    const size_t n = kBytes ? kBytes : bytes;
    if (type == kTurnHalf) {
        for (UINT32 y = y0; y < y1; ++y) {
            const BYTE *in = source + ptrdiff_t(y) * sourceRowStride;
            BYTE *out = destination + ptrdiff_t(height - 1 - y) * destinationRowStride + size_t(width) * n;
            for (UINT32 x = 0; x < width; ++x) {
                out -= n;
                std::memcpy(out, in + size_t(x) * n, n);
            }
        }
        return;
    }
    const ptrdiff_t in = ptrdiff_t(sourceRowStride), out = ptrdiff_t(destinationRowStride);
    if (type == kTurnClockwise) {
        // (x, y) -> (h - 1 - y, x)
        TransposePixels(source + ptrdiff_t(y1 - 1) * in, -in, destination + size_t(height - y1) * n, out, width,
                        y1 - y0, n, stream);
    } else {
        // (x, y) -> (y, w - 1 - x)
        TransposePixels(source + ptrdiff_t(y0) * in, in, destination + ptrdiff_t(width - 1) * out + size_t(y0) * n,
                        -out, width, y1 - y0, n, stream);
    }
}

template <size_t kBytes>
int TurnLoop(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
             UINT32 destinationRowStride, UINT32 type, size_t bytes) {
    CallDepthGuard depth;
    // Blocks of rows only when no callback watches row by row, so that a
    // cancel leaves exactly the rows reported as done.
    UINT32 strip = type == kTurnHalf ? kTurnBlock : TransposeTileRows(kBytes ? kBytes : bytes);
    if (ProgressObserved()) strip = 1;
    const bool stream = uint64_t(width) * height * (kBytes ? kBytes : bytes) >= kStreamBytes;
    for (UINT32 y0 = 0; y0 < height; y0 += strip) {
        const UINT32 y1 = std::min(height, y0 + strip);
        TurnStrip<kBytes>(source, width, height, sourceRowStride, destination, destinationRowStride, type, bytes, y0,
                          y1, stream);
        for (UINT32 y = y0; y < y1; ++y)
            if (!ReportProgress(int(y), int(height))) return kErrCancelled;
    }
    return kErrNone;
}

}  // namespace

BOOL RotateWorker::QuickRotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                    BYTE *destination, UINT32 destinationRowStride, UINT32 type,
                                    UINT32 bytesPerPixel) {
    error = kErrNone;
    const uint64_t turnedWidth = type == kTurnHalf ? width : height;
    if (!source || !destination || type > kTurnCounterClockwise ||
        uint64_t(width) * bytesPerPixel > sourceRowStride ||
        turnedWidth * bytesPerPixel > destinationRowStride) {
        error = kErrBadArgument;
        return FALSE;
    }
    auto loop = TurnLoop<0>;
    switch (bytesPerPixel) {
    case 1: loop = TurnLoop<1>; break;
    case 3: loop = TurnLoop<3>; break;
    case 4: loop = TurnLoop<4>; break;
    default: break;
    }
    error = loop(source, width, height, sourceRowStride, destination, destinationRowStride, type, bytesPerPixel);
    return error == kErrNone;
}

BOOL RotateWorker::QuickRotateImageInPlace(BYTE *image, UINT32 width, UINT32 height, UINT32 type,
                                           UINT32 bytesPerPixel) {
    error = kErrNone;
    if (!image || type > kTurnCounterClockwise) {
        error = kErrBadArgument;
        return FALSE;
    }
    auto rowBytes = CheckedSize({width, bytesPerPixel});
    auto turnedRowBytes = CheckedSize({height, bytesPerPixel});
    if (!rowBytes || !turnedRowBytes) {
        error = kErrNoMemory;
        return FALSE;
    }
    if (type == kTurnHalf) {
        ImageWorker flips;
        if (VerticalFlipImage(flips, image, *rowBytes, height))
            HorizontalFlipImage(flips, image, width, height, bytesPerPixel, *rowBytes);
        error = flips.error;
        return error == kErrNone;
    }
    auto scratch = AllocateScratch(*rowBytes, height);
    if (!scratch) {
        error = kErrNoMemory;
        return FALSE;
    }
    // A cancelled turn leaves the image as it was: the scratch is only
    // copied back once every row is in it.
    if (!QuickRotateImage(image, width, height, *rowBytes, scratch.get(), *turnedRowBytes, type, bytesPerPixel))
        return FALSE;
    std::memcpy(image, scratch.get(), size_t(*rowBytes) * height);
    return TRUE;
}

BOOL RotateWorker::QuickRotate1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                   BYTE *destination, UINT32 destinationRowStride, UINT32 flags) {
    error = kErrNone;
    const UINT32 type = flags & 3;
    if (type == 3) return FALSE;
    const uint64_t turnedWidth = type == kTurnHalf ? width : height;
    if (!source || !destination || source == destination || (uint64_t(width) + 7) / 8 > sourceRowStride ||
        (turnedWidth + 7) / 8 > destinationRowStride) {
        error = kErrBadArgument;
        return FALSE;
    }
    const bool setOnly = (flags & 8) != 0;
    CallDepthGuard depth;
    for (UINT32 y = 0; y < height; ++y) {
        const BYTE *in = source + ptrdiff_t(y) * sourceRowStride;
        for (UINT32 x = 0; x < width; ++x) {
            const bool bit = (in[x >> 3] >> (7 - (x & 7))) & 1;
            if (setOnly && !bit) continue;
            UINT32 dx, dy;
            if (type == kTurnClockwise) {
                dx = height - 1 - y;
                dy = x;
            } else if (type == kTurnHalf) {
                dx = width - 1 - x;
                dy = height - 1 - y;
            } else {
                dx = y;
                dy = width - 1 - x;
            }
            BYTE &out = destination[ptrdiff_t(dy) * destinationRowStride + (dx >> 3)];
            const int shift = 7 - int(dx & 7);
            out = bit ? BYTE(out | bitMask[shift]) : BYTE(out & bitClear[shift]);
        }
        if (!ReportProgress(int(y), int(height))) {
            error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
