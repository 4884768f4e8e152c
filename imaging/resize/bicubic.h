// Bicubic resampling by cubic convolution (Keys kernel, a = -1) over a 4 x 4
// neighbourhood: the resizer for 8- and 16-bit samples and the one-sample
// interpolator used by rotation and warping.
#ifndef PX_IMAGING_RESIZE_BICUBIC_H
#define PX_IMAGING_RESIZE_BICUBIC_H

#include "core/workers.h"
#include "pexilar_win.h"

// The four kernel weights for the samples at offsets -1, 0, +1, +2 from the
// base pixel, for a fraction f in [0, 1). They sum to 1.
void CubicWeights(double f, double w[4]);

// One 8-bit sample interpolated from a 4 x 4 block (block[4 r + c], base pixel
// at r = c = 1) at the fractional parts of x and y; 0..255.
int SampleBicubic4x4(double x, double y, const BYTE block[16]);

// Cubic convolution over 4 x 4 neighbourhoods:
// 8-bit samples with strides in bytes, and 16-bit samples with strides in
// samples. Errors: 5 for null or equal buffers, zero sizes or strides
// shorter than a row; 1 when the tables cannot be had; 14 on cancel (rows
// written so far stay).
BOOL ResizeImageBicubic(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
BOOL ResizeImageBicubic16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
// Either of the above (Sample BYTE or WORD) with its vector kernels allowed or
// not (tests compare the two).
template <class Sample>
BOOL ResizeBicubicSamples(PointWorker &w, const Sample *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                          Sample *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels,
                          bool allowVector);

#endif
