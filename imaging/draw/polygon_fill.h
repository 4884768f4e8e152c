// Filling polygons with colours or patterns, and setting spans of one-bit rows.
#ifndef PX_IMAGING_DRAW_POLYGON_FILL_H
#define PX_IMAGING_DRAW_POLYGON_FILL_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

// Declares the polygon fills for byte-sized and one-bit pixels, with the span setter for one-bit
// rows. FillSolidRect1Bit calls SetBitSpan once per row, and its last column is inclusive: x = 3
// and w = 5 pass 3 and 7.
void SetBitSpan(ImageWorker &w, BYTE *image, INT32 rowStride, int64_t row, int64_t first, int64_t last, int bit);
BOOL PolygonFillImage(ImageWorker &w, BYTE *image, int width, int height, int bytesPerPixel, int rowStride,
                      const double *points, UINT32 count, const BYTE *pattern, int patternWidth, int patternHeight,
                      int patternRowStride, UINT32 colour, double opacity, const RGBQUAD *palette, int paletteColours,
                      UINT32 flags);
BOOL PolygonFill1Bit(ImageWorker &w, BYTE *image, int width, int height, int rowStride, const double *points,
                     UINT32 count, int bit);

#endif
