// Mirroring images in place: rows top to bottom, pixels within rows, and the
// bits of one-bit rows.
#ifndef PX_IMAGING_GEOMETRY_FLIP_H
#define PX_IMAGING_GEOMETRY_FLIP_H

#include "core/workers.h"
#include "pexilar_win.h"

// Flips in place. Vertical: row i and row
// height - 1 - i change places (rowStride bytes each); progress (2 i,
// height) per pair. Horizontal: the pixels of every row are mirrored.
// One-bit: the mirrored row starts at bit 7 of its first byte again.
// Errors: 5 null image (or a stride shorter than the row), 1 no scratch
// row, 14 cancel.
BOOL VerticalFlipImage(ImageWorker &w, BYTE *image, UINT32 rowStride, UINT32 height);
BOOL HorizontalFlipImage(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                         UINT32 rowStride);
BOOL FlipHorizontal1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride);
// Shifts `bytes` bytes left by `bits` (1..7) as one big-endian bit string;
// zeros enter at the right end (the row is never read past its last byte).
void ShiftRowLeftBits(BYTE *row, size_t bytes, unsigned bits);

#endif
