/*
 * Mirrors images in place with the help of one scratch row. The vertical flip swaps pairs of rows;
 * the horizontal flip saves each row and writes its pixels back in reverse. The one-bit flip runs
 * the horizontal one on whole bytes, then reverses the bits in each byte and shifts out the
 * padding that has come to the front. A cancel partway leaves the image partly flipped.
 */
#include "imaging/geometry/flip.h"

#include "core/errors.h"
#include "core/progress.h"
#include "imaging/geometry/scratch.h"

#include <cstring>

BOOL VerticalFlipImage(ImageWorker &w, BYTE *image, UINT32 rowStride, UINT32 height) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (height == 0) return TRUE;
    auto scratch = AllocateScratch(rowStride);
    if (!scratch) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    // Rounded up so that the middle row of an odd height is also counted for progress: height 5
    // gives 3 turns, of which 2 swap.
    const UINT32 pairs = (height + 1) / 2;
    for (UINT32 i = 0; i < pairs; ++i) {
        const UINT32 other = height - 1 - i;
        // The middle row of an odd height stays where it is.
        if (other != i) {
            BYTE *a = image + ptrdiff_t(i) * rowStride;
            BYTE *b = image + ptrdiff_t(other) * rowStride;
            std::memcpy(scratch.get(), a, rowStride);
            std::memcpy(a, b, rowStride);
            std::memcpy(b, scratch.get(), rowStride);
        }
        if (!ReportProgress(int(2 * i), int(height))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

// The pixel size is a template argument so that each memcpy has a constant length. The two rows
// must not overlap, hence the scratch copy in the caller.
template <size_t kBytes>
void MirrorRow(BYTE *out, const BYTE *in, UINT32 width) {
    // Starts one past the last pixel and steps back before each read.
    const BYTE *from = in + size_t(width) * kBytes;
    for (UINT32 j = 0; j < width; ++j) {
        from -= kBytes;
        std::memcpy(out + size_t(j) * kBytes, from, kBytes);
    }
}

void MirrorRowAny(BYTE *out, const BYTE *in, UINT32 width, size_t bytes) {
    switch (bytes) {
    case 1: return MirrorRow<1>(out, in, width);
    case 2: return MirrorRow<2>(out, in, width);
    case 3: return MirrorRow<3>(out, in, width);
    case 4: return MirrorRow<4>(out, in, width);
    default:
        for (UINT32 j = 0; j < width; ++j) std::memcpy(out + j * bytes, in + (width - 1 - j) * bytes, bytes);
    }
}

}  // namespace

BOOL HorizontalFlipImage(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                         UINT32 rowStride) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    if (!image || rowBytes > rowStride) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Only the pixels are saved and rewritten, so padding bytes between rows keep their values.
    auto scratch = AllocateScratch(rowBytes);
    if (!scratch) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    for (UINT32 i = 0; i < height; ++i) {
        BYTE *row = image + ptrdiff_t(i) * rowStride;
        std::memcpy(scratch.get(), row, rowBytes);
        MirrorRowAny(row, scratch.get(), width, bytesPerPixel);
        if (!ReportProgress(int(i), int(height))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

// Works from left to right, so the next byte is still unshifted when its high bits are taken: 01
// 80 shifted by 1 becomes 03 00.
void ShiftRowLeftBits(BYTE *row, size_t bytes, unsigned bits) {
    for (size_t k = 0; k < bytes; ++k) {
        const unsigned next = k + 1 < bytes ? row[k + 1] : 0;
        row[k] = static_cast<BYTE>((row[k] << bits) | (next >> (8 - bits)));
    }
}

BOOL FlipHorizontal1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride) {
    w.error = kErrNone;
    if (!image) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Leaves before the stride is checked, so an empty image succeeds with any stride.
    if (width == 0 || height == 0) return TRUE;
    const UINT32 bytes = UINT32((uint64_t(width) + 7) / 8);
    if (!HorizontalFlipImage(w, image, bytes, height, 1, rowStride)) return FALSE;
    // Unused bits at the end of the last byte lead the row once it is mirrored. Width 10 takes 2
    // bytes with 6 spare bits, so the row moves left by 6 to start at bit 7 again.
    const unsigned padding = unsigned(8 * uint64_t(bytes) - width);
    for (UINT32 i = 0; i < height; ++i) {
        BYTE *row = image + ptrdiff_t(i) * rowStride;
        for (UINT32 k = 0; k < bytes; ++k) row[k] = w.bitReverse[row[k]];
        if (padding) ShiftRowLeftBits(row, bytes, padding);
    }
    return TRUE;
}
