// Mirroring images in place: rows top to bottom, pixels within rows, and the
// bits of one-bit rows.
#ifndef PX_IMAGING_GEOMETRY_FLIP_H
#define PX_IMAGING_GEOMETRY_FLIP_H

#include "core/workers.h"
#include "pexilar_win.h"

// Swaps row i with row height - 1 - i (rowStride bytes each). Errors: 5 null
// image, 1 no scratch row, 14 cancel (progress (2 i, height) per pair).
BOOL VerticalFlipImage(ImageWorker &worker, BYTE *image, UINT32 rowStride, UINT32 height);

// Mirrors the pixels of every row. Errors: 5 null image or a stride shorter
// than width x bytesPerPixel, 1, 14.
BOOL HorizontalFlipImage(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                         UINT32 rowStride);

// Mirrors a one-bit image (MSB first); the mirrored row starts at bit 7 of its
// first byte again. Errors: 5 null image or a short stride, 1, 14.
BOOL FlipHorizontal1Bit(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride);

// Shifts `bytes` bytes left by `bits` (1..7) as one big-endian bit string;
// zeros enter at the right end (the row is never read past its last byte).
void ShiftRowLeftBits(BYTE *row, size_t bytes, unsigned bits);

#endif
