/*
 * Copies rows between buffers of different strides and cuts rectangles out of images, by whole
 * bytes or by single bits. Both crops validate through CheckCrop, which also fills in a CropArea,
 * and then give CropRows a function that copies one row. CropRows chooses the rows and moves the
 * destination on; it touches the worker's error only on cancel, so the crops clear it first.
 */
#include "imaging/geometry/crop.h"

#include "core/errors.h"
#include "core/progress.h"

#include <algorithm>
#include <cstring>

BOOL CopyBuffer(ImageWorker &w, const BYTE *source, UINT32 sourceRowStride, UINT32 rows, UINT32 destinationRowStride,
                BYTE *destination) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!source || !destination) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // The shorter stride keeps each copy inside both rows. Where the destination rows are longer,
    // their remaining bytes keep their old contents.
    const size_t bytes = std::min(sourceRowStride, destinationRowStride);
    for (UINT32 i = 0; i < rows; ++i)
        std::memcpy(destination + ptrdiff_t(i) * destinationRowStride, source + ptrdiff_t(i) * sourceRowStride, bytes);
    return TRUE;
}

namespace {

// Top left corner and size in pixels, filled by CheckCrop before its range tests; use it only when
// that returned true.
struct CropArea {
    int64_t x, y, w, h;
};

// The rectangle in 64-bit signed arithmetic, so that inverted or negative
// rectangles cannot wrap into seemingly valid ones.
bool CheckCrop(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, const BYTE *destination,
               UINT32 destinationRowStride, const RECT *rect, uint64_t bitsPerPixel, CropArea &area) {
    if (!source || !destination || source == destination || !rect) return false;
    area = {rect->left, rect->top, int64_t(rect->right) - rect->left, int64_t(rect->bottom) - rect->top};
    // An empty rectangle passes if its corner lies inside the image, and the crop then succeeds
    // without copying. At width 10, left 8 and right 11 fail because 8 + 3 > 10.
    if (area.x < 0 || area.y < 0 || area.w < 0 || area.h < 0 || area.x >= width || area.y >= height ||
        area.x + area.w > width || area.y + area.h > height)
        return false;
    // The source stride must hold a full image row, the destination stride only a row of the
    // rectangle.
    return (uint64_t(width) * bitsPerPixel + 7) / 8 <= sourceRowStride &&
           (uint64_t(area.w) * bitsPerPixel + 7) / 8 <= destinationRowStride;
}

// Walks every source row, handing the ones inside the rectangle to copyRow
// with their destination row, and reports progress per source row.
template <class CopyRow>
BOOL CropRows(ImageWorker &worker, const BYTE *source, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
              UINT32 destinationRowStride, const CropArea &area, CopyRow &&copyRow) {
    CallDepthGuard depth;
    BYTE *out = destination;
    for (UINT32 i = 0; i < height; ++i) {
        // The destination pointer moves only for copied rows, so source row area.y lands in
        // destination row 0. A cancel leaves the rows copied so far in place.
        if (i >= area.y && i < area.y + area.h) {
            copyRow(source + ptrdiff_t(i) * sourceRowStride, out);
            out += destinationRowStride;
        }
        if (!ReportProgress(int(i), int(height))) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

BOOL CropImage(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
               BYTE *destination, UINT32 destinationRowStride, const RECT *rect, UINT32 bytesPerPixel) {
    w.error = kErrNone;
    CropArea area;
    if (!CheckCrop(source, width, height, sourceRowStride, destination, destinationRowStride, rect,
                   uint64_t(bytesPerPixel) * 8, area)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // CheckCrop has bounded x + w by the width and the row by the stride, so offset + bytes stays
    // within a source row.
    const size_t offset = size_t(area.x) * bytesPerPixel, bytes = size_t(area.w) * bytesPerPixel;
    return CropRows(w, source, height, sourceRowStride, destination, destinationRowStride, area,
                    [&](const BYTE *in, BYTE *out) { std::memcpy(out, in + offset, bytes); });
}

BOOL Crop1Bit(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
              BYTE *destination, UINT32 destinationRowStride, const RECT *rect) {
    w.error = kErrNone;
    CropArea area;
    if (!CheckCrop(source, width, height, sourceRowStride, destination, destinationRowStride, rect, 1, area)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    return CropRows(w, source, height, sourceRowStride, destination, destinationRowStride, area,
                    [&](const BYTE *in, BYTE *out) {
                        // Goes bit by bit because the rectangle may start in mid-byte while each
                        // output row starts at bit 7.
                        for (int64_t j = 0; j < area.w; ++j) {
                            const int64_t s = area.x + j;
                            const BYTE bit = BYTE(0x80u >> (j & 7));
                            // Moves the wanted bit up to bit 7 for the test: s = 10 takes byte 1
                            // shifted left by 2. Both outcomes write, so the destination need not
                            // be cleared beforehand.
                            if ((in[s >> 3] << (s & 7)) & 0x80)
                                out[j >> 3] |= bit;
                            else
                                out[j >> 3] &= BYTE(~bit);
                        }
                    });
}
