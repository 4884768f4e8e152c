// The row loop shared by the operations that place one image on another:
// clip, walk the covered rows top to bottom, report progress after each.
#ifndef PX_IMAGING_BLEND_PLACED_ROWS_H
#define PX_IMAGING_BLEND_PLACED_ROWS_H

#include "core/errors.h"
#include "imaging/blend/alpha_table.h"
#include "core/progress.h"

#include <cstddef>
#include <cstdint>

template <class T>
inline T *RowStart(T *base, ptrdiff_t stride, ptrdiff_t row) {
    return base + row * stride;
}

// True when `stride` (in the same units) holds a row of `width` pixels of
// `unitsPerPixel` each; the product is taken in 64 bits.
inline bool StrideHoldsRow(uint64_t stride, uint64_t width, uint64_t unitsPerPixel) {
    return stride >= width * unitsPerPixel;
}

struct CoveredRect {
    int x0, y0, x1, y1;
    INT32 x, y;  // where the top's pixel (0, 0) lies
};

// Clips and then calls row(rect, j) for each covered destination row j.
// Returns false with error 14 when the progress callback cancels. Nothing
// covered: true at once, without a progress call.
template <class RowFn>
bool ForEachCoveredRow(int &error, UINT32 width, UINT32 height, UINT32 topWidth, UINT32 topHeight, INT32 x,
                       INT32 y, RowFn &&row) {
    CoveredRect r{0, 0, 0, 0, x, y};
    if (!ClipOverlayRect(&r.x0, &r.y0, &r.x1, &r.y1, static_cast<INT32>(width), static_cast<INT32>(height),
                         static_cast<INT32>(topWidth), static_cast<INT32>(topHeight), x, y))
        return true;
    StepProgress progress;
    const int rows = r.y1 - r.y0;
    for (int j = r.y0; j < r.y1; ++j) {
        row(r, j);
        if (!progress.Done(j - r.y0, rows)) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

#endif
