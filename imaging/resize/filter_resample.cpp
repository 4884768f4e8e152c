// FilterResampler and the kernel table.
//
// Kernel polynomials are evaluated left to right as written, |x|^3 as
// a * a * a and x^2 as x * x, so 7 |x|^3 is ((7 a) a) a; fractions such as
// 2/3 are the double quotients 2.0 / 3.0 and Mitchell's divisor 6 is a
// division. The build keeps -ffp-contract=off, so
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

double GaussianKernel(double x) { return std::exp(-2.0 * x * x) * std::sqrt(2.0 / kPi); }

double BellKernel(double x) {
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - x * x;
    if (a < 1.5) {
        const double t = a - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

double BSplineKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2.0) {
        const double t = 2.0 - a;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double HermiteKernel(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? 2.0 * a * a * a - 3.0 * x * x + 1.0 : 0.0;
}

double Lanczos3Kernel(double x) {
    if (x == 0.0) return 1.0;
    if (std::fabs(x) < 3.0) return Sinc(x) * Sinc(x / 3.0);
    return 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
double MitchellKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return (7.0 * a * a * a - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (a < 2.0) return (-(7.0 / 3.0) * a * a * a + 12.0 * x * x - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double SincKernel(double x) { return Sinc(x); }

double HanningKernel(double x) { return 0.5 * (std::cos(kPi * x) + 1.0); }

double CatmullRomKernel(double x) {
    const double a = std::fabs(x);
    if (a < 1.0) return 1.5 * a * a * a - 2.5 * x * x + 1.0;
    if (a < 2.0) return -0.5 * a * a * a + 2.5 * x * x - 4.0 * a + 2.0;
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

// Half away from zero (add 0.5 to a positive sum, subtract it from any
// other), truncated, clamped to a byte.
inline BYTE RoundToByte(double sum) { return TruncateToByte(sum > 0.0 ? sum + 0.5 : sum - 0.5); }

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
    return RoundToByte(sum);
}

// The sample rule for up to four interleaved channels at once: the sums run
// side by side (each in list order, so each is the same sum as Sample's),
// which keeps several additions in flight.
template <size_t kCh>
inline void SampleInterleaved(const FilterResampler::Contributor *list, uint32_t count, const BYTE *row, BYTE *out) {
    double sum[kCh] = {};
    unsigned differ = 0;
    const BYTE *first = row + static_cast<size_t>(list[0].pixel) * kCh;
    for (uint32_t c = 0; c < count; ++c) {
        const BYTE *p = row + static_cast<size_t>(list[c].pixel) * kCh;
        const double w = list[c].weight;
        for (size_t k = 0; k < kCh; ++k) {
            sum[k] += w * p[k];
            differ |= static_cast<unsigned>(p[k] != first[k]) << k;
        }
    }
    for (size_t k = 0; k < kCh; ++k) out[k] = (differ >> k) & 1 ? RoundToByte(sum[k]) : first[k];
}

// The same for four source rows at once under one list: up to sixteen sums
// in flight, each still in list order.
template <size_t kCh>
inline void SampleInterleaved4(const FilterResampler::Contributor *list, uint32_t count, const BYTE *const rows[4],
                               const double *const values[4], BYTE *const out[4]) {
    // `values` holds the same rows as doubles (converted once per row, not
    // once per contributor).
    const size_t first = static_cast<size_t>(list[0].pixel) * kCh;
    double sum[4][kCh];
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < kCh; ++k) sum[r][k] = 0.0;
    for (uint32_t c = 0; c < count; ++c) {
        const size_t at = static_cast<size_t>(list[c].pixel) * kCh;
        const double w = list[c].weight;
        for (size_t r = 0; r < 4; ++r)
            for (size_t k = 0; k < kCh; ++k) sum[r][k] += w * values[r][at + k];
    }
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < kCh; ++k) {
            // The all-equal rule: a scan that stops at the first difference.
            const BYTE v0 = rows[r][first + k];
            uint32_t c = 1;
            while (c < count && rows[r][static_cast<size_t>(list[c].pixel) * kCh + k] == v0) ++c;
            out[r][k] = c < count ? RoundToByte(sum[r][k]) : v0;
        }
}

// The sample rule down `n` columns of an intermediate image at once: every
// value of a target row uses the same vertical list, so the sums vectorise
// across the row (lane by lane in list order, the same sums as Sample's).
inline void SampleRowSpan(const FilterResampler::Contributor *list, uint32_t count, const BYTE *image, size_t stride,
                          size_t n, BYTE *out) {
    constexpr size_t kChunk = 256;
    double sum[kChunk];
    uint8_t same[kChunk];
    for (size_t j0 = 0; j0 < n; j0 += kChunk) {
        const size_t m = std::min(kChunk, n - j0);
        const BYTE *first = image + static_cast<size_t>(list[0].pixel) * stride + j0;
        for (size_t j = 0; j < m; ++j) {
            sum[j] = 0.0;
            same[j] = 1;
        }
        for (uint32_t c = 0; c < count; ++c) {
            const BYTE *p = image + static_cast<size_t>(list[c].pixel) * stride + j0;
            const double w = list[c].weight;
            for (size_t j = 0; j < m; ++j) {
                sum[j] += w * p[j];
                same[j] = static_cast<uint8_t>(same[j] & (p[j] == first[j]));
            }
        }
        for (size_t j = 0; j < m; ++j) out[j0 + j] = same[j] ? first[j] : RoundToByte(sum[j]);
    }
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

    // 1-bit mode: a masked source byte is 0 or the pixel's bit.
    BYTE bitValue[256];
    const bool setIsWhite = (r.option & 1) != 0;
    bitValue[0] = setIsWhite ? 0 : 255;
    for (int v = 1; v < 256; ++v) bitValue[v] = setIsWhite ? 255 : 0;
    const bool bgr = (r.option & 1) != 0;

    StepProgress progress;
    const size_t ch = static_cast<size_t>(r.channels);
    // One horizontal sample of every channel of one target column in one
    // source row.
    auto horizontalSample = [&](const BYTE *row, const Contributor *h, uint32_t hCount, BYTE *out) {
        switch (r.mode) {
        case kChannels:
            switch (ch) {
            case 1: SampleInterleaved<1>(h, hCount, row, out); return;
            case 2: SampleInterleaved<2>(h, hCount, row, out); return;
            case 3: SampleInterleaved<3>(h, hCount, row, out); return;
            case 4: SampleInterleaved<4>(h, hCount, row, out); return;
            default: break;
            }
            for (size_t k = 0; k < ch; ++k)
                out[k] = Sample(h, hCount, [&](int32_t p) { return int{row[static_cast<size_t>(p) * ch + k]}; });
            break;
        case kOneBitToGrey:
            out[0] = Sample(h, hCount, [&](int32_t p) { return int{bitValue[row[p >> 3] & (0x80u >> (p & 7))]}; });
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
    };

    // The fast order: the horizontal pass over whole source rows into an
    // intermediate image, then the vertical pass in blocks of target
    // columns. Every sample is the same sum over the same list as in the
    // column order below, so the result is the same bits; only the memory
    // access changes. Progress is reported for each column of a block once
    // the block is done.
    std::vector<BYTE> mid;
    std::vector<Contributor> lists;
    std::vector<uint32_t> hCounts;
    const auto midBytes = CheckedSize({r.height, r.newWidth, channels});
    const auto listBytes = CheckedSize({r.newWidth, xCapacity, sizeof(Contributor)});
    bool wide = midBytes && listBytes && *midBytes <= r.intermediateLimit;
    if (wide) {
        try {
            mid.resize(*midBytes);
            lists.resize(static_cast<size_t>(r.newWidth) * xCapacity);
            hCounts.resize(r.newWidth);
        } catch (const std::bad_alloc &) {
            wide = false;
        }
    }
    if (wide) {
        for (uint32_t x = 0; x < r.newWidth; ++x)
            hCounts[x] = BuildList(&lists[static_cast<size_t>(x) * xCapacity], x, xScale, support, kernel, r.width);
        const size_t midRow = static_cast<size_t>(r.newWidth) * ch;
        uint32_t sy = 0;
        // Four rows at a time for the common pixel sizes.
        if (r.mode == kChannels && ch >= 1 && ch <= 4) {
            std::vector<double> converted;
            try {
                converted.resize(4 * sourceRow);
            } catch (const std::bad_alloc &) {
                error = kErrNoMemory;
                return FALSE;
            }
            for (; sy + 4 <= r.height; sy += 4) {
                const BYTE *rows[4];
                const double *values[4];
                BYTE *outs[4];
                for (uint32_t i = 0; i < 4; ++i) {
                    rows[i] = SignedRow(r.source, sy + i, r.sourceStride);
                    double *v = &converted[i * sourceRow];
                    for (size_t b = 0; b < sourceRow; ++b) v[b] = rows[i][b];
                    values[i] = v;
                }
                for (uint32_t x = 0; x < r.newWidth; ++x) {
                    for (uint32_t i = 0; i < 4; ++i) outs[i] = &mid[static_cast<size_t>(sy + i) * midRow + x * ch];
                    const Contributor *h = &lists[static_cast<size_t>(x) * xCapacity];
                    switch (ch) {
                    case 1: SampleInterleaved4<1>(h, hCounts[x], rows, values, outs); break;
                    case 2: SampleInterleaved4<2>(h, hCounts[x], rows, values, outs); break;
                    case 3: SampleInterleaved4<3>(h, hCounts[x], rows, values, outs); break;
                    default: SampleInterleaved4<4>(h, hCounts[x], rows, values, outs); break;
                    }
                }
            }
        }
        for (; sy < r.height; ++sy) {
            const BYTE *row = SignedRow(r.source, sy, r.sourceStride);
            BYTE *out = &mid[static_cast<size_t>(sy) * midRow];
            for (uint32_t x = 0; x < r.newWidth; ++x)
                horizontalSample(row, &lists[static_cast<size_t>(x) * xCapacity], hCounts[x], out + x * ch);
        }
        constexpr uint32_t kBlock = 64;
        for (uint32_t x0 = 0; x0 < r.newWidth; x0 += kBlock) {
            const uint32_t x1 = std::min(r.newWidth, x0 + kBlock);
            for (uint32_t y = 0; y < r.newHeight; ++y)
                SampleRowSpan(&vertical[static_cast<size_t>(y) * yCapacity], vCounts[y], mid.data() + x0 * ch, midRow,
                              (x1 - x0) * ch, SignedRow(r.target, y, r.targetStride) + x0 * ch);
            for (uint32_t x = x0; x < x1; ++x)
                if (!progress.Done(static_cast<int>(x), static_cast<int>(r.newWidth))) {
                    error = kErrCancelled;
                    return FALSE;
                }
        }
        return TRUE;
    }

    // Column by column, with one column of the horizontal pass in memory.
    BYTE *column = column_.SetSize(static_cast<int>(*columnBytes));
    if (!column) {
        error = kErrNoMemory;
        return FALSE;
    }
    for (uint32_t x = 0; x < r.newWidth; ++x) {
        const uint32_t hCount = BuildList(horizontal.data(), x, xScale, support, kernel, r.width);
        for (uint32_t y = 0; y < r.height; ++y)
            horizontalSample(SignedRow(r.source, y, r.sourceStride), horizontal.data(), hCount,
                             column + static_cast<size_t>(y) * ch);
        for (uint32_t y = 0; y < r.newHeight; ++y) {
            const Contributor *v = &vertical[static_cast<size_t>(y) * yCapacity];
            BYTE *out = SignedRow(r.target, y, r.targetStride) + static_cast<size_t>(x) * ch;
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
