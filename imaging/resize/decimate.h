// Decimation: shrinking by averaging each target pixel's source area. Box
// decimation averages square blocks of whole pixels; area-weighted
// decimation takes exact fractional spans, the edge pixels of a span
// weighing their covered fraction. Targets are never larger than sources.
//
// Strides are signed (a negative one walks upwards from the first row
// given) and count bytes, or samples for the 16-bit forms; a stride shorter
// than its row in magnitude is error 5. Every worker reports progress after
// each target row and ends with error 14 when the callback cancels (the rows
// written so far stay).
#ifndef PX_IMAGING_RESIZE_DECIMATE_H
#define PX_IMAGING_RESIZE_DECIMATE_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

// One target index's source span along an axis: pixels start .. end - 1,
// the first weighing `first`, the last `last`, those between 1.
struct AreaSpan {
    uint32_t start = 0, end = 0;
    double first = 1, last = 1, total = 1;
};

// The span of target index i for ratio r = source size / target size:
// a = i r, start = trunc(a), first = 1 - (a - start); the span ends at
// a + r, whose fraction is the last weight. A fraction below 1e-11 is the
// rounding of a + r that lands just above a whole number: it counts as 0
// (last weight 1, end trunc(a + r)), and the end never passes the source.
AreaSpan SpanAt(uint32_t i, double r, uint32_t size);

// The decimation workers (the bodies of the decimation exports, and what the
// DIB resizer and smooth text call). Errors: 5 for a null buffer (or
// palette), a zero size or channel count, a target larger than the source or
// a short stride; 1 when the span tables cannot be had; 14 on cancel.
struct DecimateWorker {
    int error = 0;

    // Box: the l x l block at each target position (source positions grow by
    // width / newWidth and height / newHeight), l the lesser whole ratio;
    // the integer mean, rounded down. Equal sizes copy the rows. A ratio
    // product above 16,843,009 (65,537 for 16-bit samples) is error 5: the
    // block sum would not fit in 32 bits.
    BOOL DecimateImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                       UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 bytesPerPixel);
    BOOL DecimateImage16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride, WORD *target,
                         UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 channels);
    // Area-weighted: trunc(sum x (1 / (column total x row total))), the sum
    // taken rows outer, columns inner, of (column weight x row weight) x value.
    BOOL DecimateImageArea(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                           UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 bytesPerPixel);
    BOOL DecimateImageArea16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride, WORD *target,
                             UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 channels);
    // Palette images, area-weighted over the entries' colours: the nearest
    // of the first paletteColours entries, or the colour itself as R, G, B
    // (B, G, R with bit 0 of flags).
    BOOL Decimate8Bit(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                      UINT32 newWidth, UINT32 newHeight, INT32 targetStride, const RGBQUAD *palette,
                      UINT32 paletteColours);
    BOOL Decimate8BitTo24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                          UINT32 newWidth, UINT32 newHeight, INT32 targetStride, const RGBQUAD *palette,
                          UINT32 flags);
    // 1-bit to 1-bit: area-weighted with set bits worth 255; a target bit is
    // set when trunc(sum / normaliser) is above the threshold, the other bits
    // of its byte kept.
    BOOL Decimate1BitImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                           UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 threshold);
    // 1-bit to 8-bit grey (set bits black, or white with bit 0 of flags):
    // block counts at half and quarter size and at 8, 16 or 32 times
    // narrower with whole row blocks, area-weighted otherwise.
    BOOL Decimate1BitTo8Gray(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                             UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 flags);

private:
    CallDepthGuard depth_;
};

#endif
