// Separable filtered resampling with fourteen reconstruction kernels: a
// horizontal pass per target column into a column buffer, then a vertical
// pass down that column. Weights are the kernel's own (never normalised), so
// a kernel whose weights do not sum to 1 brightens or darkens detail, while
// a flat run is copied exactly (the all-equal shortcut).
#ifndef PX_IMAGING_RESIZE_FILTER_RESAMPLE_H
#define PX_IMAGING_RESIZE_FILTER_RESAMPLE_H

#include "core/containers.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

// A kernel: weight at a distance in source pixels after scaling.
using ResampleKernel = double (*)(double);

// Filter codes 0..13 (box, triangle, Hamming, Gaussian, bell, B-spline,
// Hermite, B-spline, Lanczos3, Mitchell, sinc, Hermite, Hanning,
// Catmull-Rom): the kernel and its support. Returns 0, or 5 for another code
// (kernel and support then untouched).
int SelectResampleFilter(ResampleKernel *kernel, double *support, uint32_t filter);

// What the resampler reads: mode 0 any number of 8-bit channels; mode 1
// 1-bit rows (most significant bit first) to 8-bit grey, bit 0 of option
// making set bits white; mode 2 8-bit palette indices to R, G, B (B, G, R
// with bit 0 of option) through `palette`, which holds every index used.
struct ResampleRequest {
    const BYTE *source = nullptr;
    uint32_t width = 0, height = 0;
    BYTE *target = nullptr;
    uint32_t newWidth = 0, newHeight = 0;
    int32_t channels = 0;
    uint32_t filter = 0;
    int32_t sourceStride = 0, targetStride = 0;
    const RGBQUAD *palette = nullptr;
    uint32_t option = 0;
    uint32_t mode = 0;
    // The largest intermediate image (height x newWidth x channels bytes)
    // the resampler takes for its fast order; beyond it, or without the
    // memory, it works column by column with the same result.
    uint64_t intermediateLimit = uint64_t{1} << 28;
};

class FilterResampler {
public:
    enum Mode : uint32_t { kChannels = 0, kOneBitToGrey = 1, kPaletteToRgb = 2 };

    // One weight of a contributor list: the source pixel it reads (already
    // reflected into the source) and its weight.
    struct Contributor {
        int32_t pixel;
        double weight;
    };

    int error = 0;

    FilterResampler();
    FilterResampler(const FilterResampler &) = delete;
    FilterResampler &operator=(const FilterResampler &) = delete;

    // Errors: 5 for a null buffer or palette (mode 2), a zero size or channel
    // count, a stride shorter than its row in magnitude, an unknown mode or
    // filter; 68 when the new width or height is below the kernel's reach; 1
    // when the lists or the column buffer cannot be had; 14 on cancel (the
    // target columns before the current one are complete). Progress is one
    // call per target column, reported only when this is the thread's
    // outermost operation.
    BOOL Resample(const ResampleRequest &request);

    // The kernel's reach in whole pixels: trunc(support + 0.999999999).
    static uint32_t Reach(double support);
    // The capacity a contributor list needs for `scale` (target / source).
    static uint64_t ListCapacity(double scale, double support);
    // Fills `list` for target position i, returns its count.
    static uint32_t BuildList(Contributor *list, uint32_t i, double scale, double support, ResampleKernel kernel,
                              uint32_t size);

private:
    CallDepthGuard depth_;
    PXArray<BYTE> column_;
};

#endif
