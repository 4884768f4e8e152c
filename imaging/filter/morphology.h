// Grey morphology, speckle removal, the normalized difference of two grey
// images, offset-scale-clamp over arrays of doubles, and deinterlacing.
// Each sets worker.error and returns FALSE on failure: 5 for a bad argument
// (found before anything is written), 1 when a work buffer cannot be had, 14
// on cancel (rows or channels done stay changed).
#ifndef PX_IMAGING_FILTER_MORPHOLOGY_H
#define PX_IMAGING_FILTER_MORPHOLOGY_H

#include "core/workers.h"
#include "pexilar_win.h"

// Dilation (the largest pixel + element over the size x size neighbourhood,
// from 0, capped at 255) and erosion (the smallest pixel - element, from 255,
// floored at 0); edges replicated, size odd and positive, element size x size
// integers row by row. Progress after each row.
BOOL MorphoDilationGray(ImageWorker &w, const BYTE *src, int width, int height, int srcStride, const int *element,
                        int size, BYTE *dst, int dstStride);
BOOL MorphoErosionGray(ImageWorker &w, const BYTE *src, int width, int height, int srcStride, const int *element,
                       int size, BYTE *dst, int dstStride);

// Speckle removal by hulling in four directions, each selected channel of the
// interleaved image in place. Progress (c, 3) after every channel c.
BOOL DespeckleImage(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                    UINT channelMask);

// out = the low 8 bits of trunc((r - low) x 255 x (1 / (top - low))) with r =
// (a - b) / (a + b), or b - a when a + b is 0 or below minimumSum; all three
// images packed. Progress after each row.
BOOL FindNormalizedDifference(ImageWorker &w, const BYTE *a, const BYTE *b, BYTE *out, UINT width, UINT height,
                              double low, double high, double minimumSum);

// v = (v + offset[c]) x scale[c], then clamped to minimum[c] .. maximum[c];
// rowStride counts doubles. Progress (c, channels) after each channel.
BOOL DoubleArrayOffset(ImageWorker &w, double *image, UINT width, UINT height, UINT channels, int rowStride,
                       const double *offset, const double *scale, const double *minimum, const double *maximum);

// Deinterlacing in place: flags & 3 is the mode (0 line doubling, 1
// interpolation, 2 resampling both fields, 3 field averaging); in modes 0 and
// 1 flag value 4 keeps the even field instead of the odd one. Height even.
inline constexpr UINT kDeinterlaceKeepEven = 4;
BOOL Deinterlace(BasicWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                 UINT flags);
// One field to a packed half-height image: rows 0, 2, 4 ... or, with flag
// value 4, rows 1, 3, 5 ...
BOOL DeinterlaceCollapse(BasicWorker &w, const BYTE *src, UINT width, UINT height, UINT bytesPerPixel, int srcStride,
                         BYTE *dst, UINT flags);

#endif
