// Histogram equalization and stretching, per channel (8- and 16-bit samples)
// and on the brightness, HSL lightness and HSV saturation of colour pixels.
//
// The workers raise the call depth while they run, set worker.error and
// return FALSE on failure: 5 for a null image, more than 8 channels, a
// bytesPerPixel other than 3 or 4 or a stride shorter than a row; 1 when a
// table or histogram cannot be had; 14 when the progress callback cancels
// (channels or rows done stay changed).
#ifndef PX_IMAGING_TONE_EQUALIZE_H
#define PX_IMAGING_TONE_EQUALIZE_H

#include "core/workers.h"
#include "imaging/tone/tone_rows.h"
#include "pexilar_win.h"

#include <cstdint>

// Flag 0x100 of the stretch operations: bend the table so that midLevel
// lands in the middle of the range.
inline constexpr UINT kFlagMidLevel = 0x100;

// The stretch table of a histogram of maxLevel + 1 counters: lowPercent of
// the pixels (clamped to 0..100) below lo, highPercent above hi, lo..hi
// mapped linearly onto 0..maxLevel. `table` has maxLevel + 1 entries.
template <class Depth>
void BuildStretchTable(uint64_t pixelCount, double lowPercent, double highPercent, const uint64_t *histogram,
                       typename Depth::Sample *table);
// table[j] := T[table[j]], T sending 0..midLevel onto 0..half and the rest
// onto half..maxLevel (half = maxLevel / 2).
template <class Depth>
void ComposeMidLevelTable(typename Depth::Sample *table, unsigned midLevel);

// Each of R, G, B := c - (m - table[m]) clamped to 0..255, m the pixel's mean
// (R + G + B) / 3; a fourth byte stays. Progress after each row.
BOOL ShiftByBrightnessTable(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                            const BYTE *table);

// Per channel: samples low..high (exchanged when high < low) of each channel
// in the mask spread over 0..maxLevel. Progress after each selected channel.
BOOL HistogramEqualizeImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                            UINT low, UINT high, UINT channelMask);
BOOL HistogramEqualizeImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                            UINT low, UINT high, UINT channelMask);
// Per channel: the stretch table of each channel in flags' low 8 bits, bent
// by midLevel with kFlagMidLevel. Progress after each selected channel.
BOOL HistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                           double lowPercent, double highPercent, UINT midLevel, UINT flags);
BOOL HistogramStretchImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                           double lowPercent, double highPercent, UINT midLevel, UINT flags);

// Colour pixels of 3 or 4 bytes (R, G, B first).
BOOL BrightnessHistogramEqualizeImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                      int rowStride, UINT low, UINT high);
BOOL BrightnessHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                     int rowStride, double lowPercent, double highPercent, UINT midLevel,
                                     UINT flags);
BOOL LightnessHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                    int rowStride, double lowPercent, double highPercent, UINT midLevel, UINT flags);
BOOL SaturationHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                     int rowStride, double lowPercent, double highPercent, UINT midLevel,
                                     UINT flags);

#endif
