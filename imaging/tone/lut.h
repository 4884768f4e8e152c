// Histograms and per-channel lookup tables (8-bit and 16-bit samples).
//
// Every function raises the call depth while it runs, sets worker.error and
// returns FALSE on failure: 5 for a null image, table array or histogram and
// for a stride shorter than a row, 14 when the progress callback cancels.
#ifndef PX_IMAGING_TONE_LUT_H
#define PX_IMAGING_TONE_LUT_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

// The worker of the table exports, called by the other tone operations and
// the flood fill's colour masks on their own PointWorker. In place: channel k
// of every pixel := luts[k][channel k] for every non-null luts[k]; `luts`
// holds `channels` pointers to 256 (8-bit) or 65536 (16-bit) entries. All
// tables null: TRUE at once. Progress after each row (silent when nested).
// Strides count samples.
BOOL ApplyLUTsToImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                      const BYTE *const *luts);
BOOL ApplyLUTsToImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                      const WORD *const *luts);

// Brightness trunc((0.587 G + 0.299 R) + 0.114 B) of 3- or 4-sample pixels
// (flags: 1 B, G, R order; 2 a fourth sample) counted at its low 8 or 16 bits
// into 256 or 65536 counters. Progress after each row.
BOOL GetBrightnessHistogram(PointWorker &w, const BYTE *image, UINT width, UINT height, int rowStride,
                            UINT *histogram, UINT flags);
BOOL GetBrightnessHistogram(PointWorker &w, const WORD *image, UINT width, UINT height, int rowStride,
                            UINT *histogram, UINT flags);

// Levels of each channel with a non-null histogram. Progress after each
// channel, counted or skipped.
BOOL GetImageChannelHistograms(PointWorker &w, const BYTE *image, UINT width, UINT height, UINT channels,
                               int rowStride, UINT *const *histograms);
BOOL GetImageChannelHistograms(PointWorker &w, const WORD *image, UINT width, UINT height, UINT channels,
                               int rowStride, UINT *const *histograms);

// counts[0] and counts[1]: clear and set bits among the width x height pixels
// of a 1-bit image (leftmost pixel in the most significant bit).
BOOL GetOneBitHistogram(PointWorker &w, const BYTE *image, UINT width, UINT height, int rowStride, UINT *counts);

// The brightness of a colour pixel as the histograms and the automatic
// brightness compute it: the sum in this order, in double precision.
inline double PixelBrightness(double r, double g, double b) { return (0.587 * g + 0.299 * r) + 0.114 * b; }

#endif
