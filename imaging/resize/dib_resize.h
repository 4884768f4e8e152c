// Resizing a packed DIB into a new packed DIB of the same depth and palette,
// the worker chosen by a method number and the depth.
#ifndef PX_IMAGING_RESIZE_DIB_RESIZE_H
#define PX_IMAGING_RESIZE_DIB_RESIZE_H

#include "pexilar_win.h"

#include <cstdint>

// The method numbers: 0..13 filtered resampling with that filter code (24-
// and 32-bit DIBs), 15 bicubic, 16 box and 17 area-weighted decimation when
// both sides shrink, 18 nearest neighbour; other numbers bilinear. Palette
// and 1-bit DIBs use the palette and 1-bit workers (see _PX3ResizeDIB).
enum ResizeMethod : int32_t {
    kResizeFilterLast = 13,
    kResizeBicubic = 15,
    kResizeBoxDecimate = 16,
    kResizeAreaDecimate = 17,
    kResizeNearest = 18,
};

// The new DIB (a GlobalAlloc block the caller frees) through *result, or
// null with `error` set: 5 for a null DIB or result pointer, a header other
// than 40 bytes, a compressed or top-down DIB, a depth other than 1, 4, 8,
// 24 or 32, or a zero size; 1 out of memory; a worker's own error (68, 14,
// 1) after which nothing is left allocated.
BOOL ResizePackedDIB(int &error, const void *dib, UINT32 newWidth, UINT32 newHeight, HGLOBAL *result,
                     int32_t method);

#endif
