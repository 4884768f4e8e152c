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

// The resizers are PointWorker::ResizeImageBicubic and its 16-bit twin
// (core/workers.h).

#endif
