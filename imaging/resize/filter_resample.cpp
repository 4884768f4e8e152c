// FilterResampler and the kernel table.
//
// Kernel polynomials are evaluated left to right as written, each power
// formed first (|x|^3 as a * a * a, x^2 as x * x) and then multiplied by its
// coefficient; fractions such as 2/3 are the double quotients 2.0 / 3.0 and
// Mitchell's divisor 6 is a division. The build keeps -ffp-contract=off, so
// the results are the same bits on every machine.
#include "imaging/resize/filter_resample.h"

#include "core/checked_convert.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/signed_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    x = x * kPi;
    return std::sin(x) / x;
}

double BoxKernel(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

double TriangleKernel(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

double HammingKernel(double x) { return 0.54 + 0.46 * std::cos(kPi * x); }

double GaussianKernel(double x) { return std::exp(-2.0 * (x * x)) * std::sqrt(2.0 / kPi); }

double BellKernel(double x) {
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - x * x;
    if (a < 1.5) {
        const double t = a - 1.5;
        return 0.5 * (t * t);
    }
    return 0.0;
}

double BSplineKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return 0.5 * (a * a * a) - x * x + 2.0 / 3.0;
    if (a < 2.0) {
        const double t = 2.0 - a;
        return (t * t * t) / 6.0;
    }
    return 0.0;
}

double HermiteKernel(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? 2.0 * (a * a * a) - 3.0 * (x * x) + 1.0 : 0.0;
}

double Lanczos3Kernel(double x) {
    if (x == 0.0) return 1.0;
    if (std::fabs(x) < 3.0) return Sinc(x) * Sinc(x / 3.0);
    return 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
double MitchellKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return (7.0 * (a * a * a) - 12.0 * (x * x) + 16.0 / 3.0) / 6.0;
    if (a < 2.0) return (-(7.0 / 3.0) * (a * a * a) + 12.0 * (x * x) - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double SincKernel(double x) { return Sinc(x); }

double HanningKernel(double x) { return 0.5 * (std::cos(kPi * x) + 1.0); }

double CatmullRomKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return 1.5 * (a * a * a) - 2.5 * (x * x) + 1.0;
    if (a < 2.0) return -0.5 * (a * a * a) + 2.5 * (x * x) - 4.0 * a + 2.0;
    return 0.0;
}

struct FilterEntry {
    ResampleKernel kernel;
    double support;
};

const FilterEntry kFilters[] = {
    {BoxKernel, 0.5},     {TriangleKernel, 1.0}, {HammingKernel, 1.0},  {GaussianKernel, 1.25},
    {BellKernel, 1.5},    {BSplineKernel, 2.0},  {HermiteKernel, 1.0},  {BSplineKernel, 2.0},
    {Lanczos3Kernel, 3.0}, {MitchellKernel, 2.0}, {SincKernel, 4.0},     {HermiteKernel, 1.0},
    {HanningKernel, 1.0}, {CatmullRomKernel, 2.0},
};

// The sample rule: a list of one, or of values all equal to the first, gives
// the first value untouched; otherwise the weighted sum rounded half away
// from zero and clamped to a byte. `value(pixel)` reads a source value.
template <class Value>
inline BYTE Sample(const FilterResampler::Contributor *list, uint32_t count, Value &&value) {
    const int first = value(list[0].pixel);
    uint32_t n = 1;
    while (n < count && value(list[n].pixel) == first) ++n;
    if (n == count) return static_cast<BYTE>(first);
    double sum = 0.0;
    for (uint32_t c = 0; c < count; ++c) sum += list[c].weight * value(list[c].pixel);
    return TruncateToByte(sum > 0.0 ? sum + 0.5 : sum - 0.5);
}

}  // namespace

int SelectResampleFilter(ResampleKernel *kernel, double *support, uint32_t filter) {
    if (filter >= sizeof(kFilters) / sizeof(kFilters[0])) return kErrBadArgument;
    if (kernel) *kernel = kFilters[filter].kernel;
    if (support) *support = kFilters[filter].support;
    return kErrNone;
}

FilterResampler::FilterResampler() = default;

uint32_t FilterResampler::Reach(double support) { return static_cast<uint32_t>(support + 0.999999999); }

uint64_t FilterResampler::ListCapacity(double scale, double support) {
    const double width = scale < 1.0 ? support / scale : support;
    // The window [centre - width, centre + width] holds at most 2 width + 1
    // integers; two more cover the rounding of its ends.
    return static_cast<uint64_t>(TruncToInt64(2.0 * width)) + 3;
}

uint32_t FilterResampler::BuildList(Contributor *list, uint32_t i, double scale, double support,
                                    ResampleKernel kernel, uint32_t size) {
    const bool shrinking = scale < 1.0;
    const double width = shrinking ? support / scale : support;
    const double centre = i / scale;
    const int64_t left = TruncToInt64(std::ceil(centre - width));
    const int64_t right = TruncToInt64(std::floor(centre + width));
    const uint64_t capacity = ListCapacity(scale, support);
    const int64_t last = static_cast<int64_t>(size) - 1;
    uint32_t count = 0;
    for (int64_t j = left; j <= right && count < capacity; ++j) {
        const double weight = shrinking ? scale * kernel((centre - static_cast<double>(j)) * scale)
                                        : kernel(centre - static_cast<double>(j));
        // Reflected once at each edge; a source smaller than the window can
        // leave the reflection outside, and such an index is clamped.
        int64_t pixel = j < 0 ? -j : (j > last ? 2 * static_cast<int64_t>(size) - j - 1 : j);
        pixel = std::clamp<int64_t>(pixel, 0, last);
        list[count++] = {static_cast<int32_t>(pixel), weight};
    }
    return count;
}

BOOL FilterResampler::Resample(const ResampleRequest &r) {
    error = kErrNone;
    if (!r.source || !r.target || r.channels <= 0 || !r.width || !r.height || !r.newWidth || !r.newHeight) {
        error = kErrBadArgument;
        return FALSE;
    }
    const uint64_t channels = static_cast<uint64_t>(r.channels);
    uint64_t sourceRow = 0, targetRow = static_cast<uint64_t>(r.newWidth) * channels;
    switch (r.mode) {
    case kChannels:
        sourceRow = static_cast<uint64_t>(r.width) * channels;
        break;
    case kOneBitToGrey:
        sourceRow = (static_cast<uint64_t>(r.width) + 7) / 8;
        break;
    case kPaletteToRgb:
        sourceRow = r.width;
        if (!r.palette) error = kErrBadArgument;
        break;
    default:
        error = kErrBadArgument;
    }
    if ((r.mode == kOneBitToGrey && r.channels != 1) || (r.mode == kPaletteToRgb && r.channels != 3) ||
        static_cast<uint64_t>(std::llabs(r.sourceStride)) < sourceRow ||
        static_cast<uint64_t>(std::llabs(r.targetStride)) < targetRow)
        error = kErrBadArgument;
    if (error) return FALSE;

    ResampleKernel kernel = nullptr;
    double support = 0.0;
    error = SelectResampleFilter(&kernel, &support, r.filter);
    if (error) return FALSE;
    const uint32_t reach = Reach(support);
    if (r.newWidth < reach || r.newHeight < reach) {
        error = kErrBelowFilterSupport;
        return FALSE;
    }

    // Vertical lists: one per target row, built once.
    const double yScale = static_cast<double>(r.newHeight) / r.height;
    const double xScale = static_cast<double>(r.newWidth) / r.width;
    const uint64_t yCapacity = ListCapacity(yScale, support), xCapacity = ListCapacity(xScale, support);
    const auto vBytes = CheckedSize({r.newHeight, yCapacity, sizeof(Contributor)});
    const auto hBytes = CheckedSize({xCapacity, sizeof(Contributor)});
    const auto columnBytes = CheckedSize({r.height, channels});
    if (!vBytes || !hBytes || !columnBytes) {
        error = kErrNoMemory;
        return FALSE;
    }
    std::vector<Contributor> vertical, horizontal;
    std::vector<uint32_t> vCounts;
    try {
        vertical.resize(static_cast<size_t>(r.newHeight) * yCapacity);
        vCounts.resize(r.newHeight);
        horizontal.resize(xCapacity);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    for (uint32_t y = 0; y < r.newHeight; ++y)
        vCounts[y] = BuildList(&vertical[static_cast<size_t>(y) * yCapacity], y, yScale, support, kernel, r.height);

    BYTE *column = column_.SetSize(static_cast<int>(*columnBytes));
    if (!column) {
        error = kErrNoMemory;
        return FALSE;
    }
    // 1-bit mode: a masked source byte is 0 or the pixel's bit.
    BYTE bitValue[256];
    const bool setIsWhite = (r.option & 1) != 0;
    bitValue[0] = setIsWhite ? 0 : 255;
    for (int v = 1; v < 256; ++v) bitValue[v] = setIsWhite ? 255 : 0;
    const bool bgr = (r.option & 1) != 0;

    StepProgress progress;
    const size_t ch = static_cast<size_t>(r.channels);
    for (uint32_t x = 0; x < r.newWidth; ++x) {
        const uint32_t hCount = BuildList(horizontal.data(), x, xScale, support, kernel, r.width);
        const Contributor *h = horizontal.data();
        for (uint32_t y = 0; y < r.height; ++y) {
            const BYTE *row = SignedRow(r.source, y, r.sourceStride);
            BYTE *out = column + static_cast<size_t>(y) * ch;
            switch (r.mode) {
            case kChannels:
                for (size_t k = 0; k < ch; ++k)
                    out[k] = Sample(h, hCount, [&](int32_t p) { return int{row[static_cast<size_t>(p) * ch + k]}; });
                break;
            case kOneBitToGrey:
                out[0] = Sample(h, hCount, [&](int32_t p) {
                    return int{bitValue[row[p >> 3] & (0x80u >> (p & 7))]};
                });
                break;
            default:
                out[0] = Sample(h, hCount, [&](int32_t p) {
                    const RGBQUAD &q = r.palette[row[p]];
                    return int{bgr ? q.rgbBlue : q.rgbRed};
                });
                out[1] = Sample(h, hCount, [&](int32_t p) { return int{r.palette[row[p]].rgbGreen}; });
                out[2] = Sample(h, hCount, [&](int32_t p) {
                    const RGBQUAD &q = r.palette[row[p]];
                    return int{bgr ? q.rgbRed : q.rgbBlue};
                });
                break;
            }
        }
        for (uint32_t y = 0; y < r.newHeight; ++y) {
            const Contributor *v = &vertical[static_cast<size_t>(y) * yCapacity];
            BYTE *out = r.target + static_cast<ptrdiff_t>(y) * r.targetStride + static_cast<size_t>(x) * ch;
            for (size_t k = 0; k < ch; ++k)
                out[k] = Sample(v, vCounts[y], [&](int32_t p) { return int{column[static_cast<size_t>(p) * ch + k]}; });
        }
        if (!progress.Done(static_cast<int>(x), static_cast<int>(r.newWidth))) {
            error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
