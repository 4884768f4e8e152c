// The row kernels of the bicubic resizer: a source row interpolated at the
// target columns (into doubles), and four such rows combined into a target row.
#ifndef PX_IMAGING_RESIZE_BICUBIC_ROWS_H
#define PX_IMAGING_RESIZE_BICUBIC_ROWS_H

#include "imaging/resize/resize_windows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Per target sample (target column x channels + channel): the four source
// samples of its neighbourhood and their weights; and, for the vector
// kernels, the windows that hold a group's neighbours.
struct CubicColumns {
    size_t n = 0;
    std::vector<uint32_t> offsets[4];
    std::vector<double> weights[4];
    // Every fraction is 0: the weights are -0, 1, 0, -0 and each sum is the
    // sample at offset 1 exactly (adding zeros to it changes nothing).
    bool whole = true;
    ResizeWindows windows;

    // Throws std::bad_alloc.
    CubicColumns(uint32_t width, uint32_t newWidth, uint32_t channels, uint32_t sampleBytes, bool vectorPlan);
};

// The four source positions (-1, 0, +1, +2 around the base) of a sampling
// position, repeated at the image's edges.
void CubicTaps(double pos, int64_t size, int64_t taps[4]);

// out[e] = ((s0 w0 + s1 w1) + s2 w2) + s3 w3 over the row's samples.
template <class Sample>
using CubicHorizontalFn = void (*)(const CubicColumns &, const Sample *row, double *out);
// out[k] = trunc(clamp((((h0 wy0 + h1 wy1) + h2 wy2) + h3 wy3) + 0.5, 0, max)).
// With fy = 0 (weights -0, 1, 0, -0) the sum is h1 exactly and only h[1] is
// read.
template <class Sample>
using CubicVerticalFn = void (*)(const double *const h[4], const double wy[4], bool baseOnly, size_t n,
                                 Sample *out);

template <class Sample>
struct CubicRowPick {
    CubicHorizontalFn<Sample> horizontal;
    CubicVerticalFn<Sample> vertical;
    bool vectorPlan;
};
// allowVector false: the plain loops whatever the processor has.
CubicRowPick<uint8_t> PickCubicRows8(bool allowVector);
CubicRowPick<uint16_t> PickCubicRows16(bool allowVector);

#endif
