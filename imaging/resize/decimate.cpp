// The decimation workers: box blocks, area-weighted spans, palette images
// and 1-bit images.
#include "imaging/resize/decimate.h"

#include "core/checked_convert.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/color_match/color_match.h"
#include "imaging/signed_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Below this, the fraction of a + r is the rounding of a sum that is
// mathematically whole (the error of i x r + r stays far below it for any
// 32-bit size, while a true fraction is at least 1 / size).
constexpr double kWholeSpanEnd = 1e-11;

// The checks every decimation worker makes: both buffers, every size, a
// target no larger than the source and strides covering their rows.
bool ShrinkArgsValid(const void *source, uint32_t width, uint32_t height, int32_t sourceStride, uint64_t sourceRow,
                     const void *target, uint32_t newWidth, uint32_t newHeight, int32_t targetStride,
                     uint64_t targetRow) {
    // width and height need no zero test of their own: each must be at least its nonzero target
    // size. The row lengths arrive as 64-bit values, so width x channels cannot wrap before the
    // strides are compared with it.
    return source && target && newWidth && newHeight && width >= newWidth && height >= newHeight &&
           StrideCovers(sourceStride, sourceRow) && StrideCovers(targetStride, targetRow);
}

// Widened before the 7 is added, so a width near the 32-bit limit does not wrap. 9 pixels take 2
// bytes.
inline uint64_t BitRowBytes(uint32_t width) { return (static_cast<uint64_t>(width) + 7) / 8; }
// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted right by 5.
inline int BitAt(const BYTE *row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The weights of every target column, built once per call.
struct ColumnSpans {
    std::vector<AreaSpan> spans;
    // Returns false when the table cannot be sized or allocated, which the walk reports as
    // kErrNoMemory. newWidth must not be 0, as it divides the ratio.
    bool Build(uint32_t width, uint32_t newWidth) {
        if (!CheckedSize({newWidth, sizeof(AreaSpan)})) return false;
        try {
            spans.resize(newWidth);
        } catch (const std::bad_alloc &) {
            return false;
        }
        const double r = static_cast<double>(width) / newWidth;
        for (uint32_t j = 0; j < newWidth; ++j) spans[j] = SpanAt(j, r, width);
        return true;
    }
};

// The start is tested before the end, so a span of a single pixel takes its weight from `first`.
// Pixels strictly between the two ends count fully.
inline double WeightAt(const AreaSpan &s, uint32_t p) {
    return p == s.start ? s.first : (p + 1 == s.end ? s.last : 1.0);
}

// The area-weighted walk shared by every area form. For each target row it
// gathers the row weights and their total; for each target pixel it hands
// `emit(row, column, sums, normaliser)` the channel sums, taken rows outer,
// columns inner, of (column weight x row weight) x value(x, k).
// `value.Select(y)` is called once per source row of a span before its
// values. kCh, when not 0, is the channel count known at compile time.
template <size_t kCh, class Value, class Emit>
int AreaWalk(uint32_t width, uint32_t height, uint32_t newWidth, uint32_t newHeight, uint32_t channels,
             Value &&value, Emit &&emit) {
    // Spans, weights and sums are all allocated before the first row is emitted, so running out of
    // memory here leaves the target untouched.
    ColumnSpans columns;
    if (!columns.Build(width, newWidth)) return kErrNoMemory;
    const double ry = static_cast<double>(height) / newHeight;
    const uint32_t n = kCh ? static_cast<uint32_t>(kCh) : channels;
    std::vector<double> rowWeights, columnWeights, sums;
    std::vector<size_t> columnStart;
    try {
        // A span covers at most trunc(r) + 2 pixels.
        rowWeights.reserve(static_cast<size_t>(ry) + 2);
        // Every column's weights, once for the whole call.
        columnStart.resize(static_cast<size_t>(newWidth) + 1);
        // Running totals give column j the slice columnStart[j] up to columnStart[j + 1]. For 5
        // pixels to 2 the starts are 0, 3, 6: source pixel 2 lies in both spans and has an entry
        // in each.
        for (uint32_t j = 0; j < newWidth; ++j)
            columnStart[j + 1] = columnStart[j] + (columns.spans[j].end - columns.spans[j].start);
        if (!CheckedSize({columnStart[newWidth], sizeof(double)})) return kErrNoMemory;
        columnWeights.resize(columnStart[newWidth]);
        sums.resize(n);
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    }
    // The flat weight table lets the inner loop below read a weight by position instead of asking
    // which end of the span a pixel is.
    for (uint32_t j = 0; j < newWidth; ++j) {
        const AreaSpan &cs = columns.spans[j];
        for (uint32_t x = cs.start; x < cs.end; ++x) columnWeights[columnStart[j] + (x - cs.start)] = WeightAt(cs, x);
    }
    StepProgress progress;
    for (uint32_t i = 0; i < newHeight; ++i) {
        // Row spans follow the same rule as the columns but are needed for one target row at a
        // time, so they are not stored.
        const AreaSpan rs = SpanAt(i, ry, height);
        rowWeights.clear();
        double rowTotal = 0.0;
        for (uint32_t y = rs.start; y < rs.end; ++y) {
            // The reserve above covers the longest span, so this does not allocate inside the
            // loop.
            rowWeights.push_back(WeightAt(rs, y));
            rowTotal += rowWeights.back();
        }
        for (uint32_t j = 0; j < newWidth; ++j) {
            const AreaSpan &cs = columns.spans[j];
            const double *cw = &columnWeights[columnStart[j]];
            // With a compile-time channel count the sums live on the stack; the heap vector serves
            // only kCh 0. The array keeps one element in that case because a zero-length array is
            // not valid C++.
            double local[kCh ? kCh : 1];
            double *sum = kCh ? local : sums.data();
            for (uint32_t k = 0; k < n; ++k) sum[k] = 0.0;
            for (uint32_t y = rs.start; y < rs.end; ++y) {
                const double rw = rowWeights[y - rs.start];
                value.Select(y);
                for (uint32_t x = cs.start; x < cs.end; ++x) {
                    // The weights are products, so over the whole block they add up to cs.total x
                    // rowTotal, the normaliser passed to emit. For 5 x 5 to 2 x 2 that is 2.5 x
                    // 2.5 = 6.25.
                    const double w = cw[x - cs.start] * rw;
                    for (uint32_t k = 0; k < n; ++k) sum[k] += w * value(x, k);
                }
            }
            emit(i, j, sum, cs.total * rowTotal);
        }
        // Progress is reported after the row is complete, so a cancel leaves rows 0 to i written
        // and the later ones as they were.
        if (!progress.Done(static_cast<int>(i), static_cast<int>(newHeight))) return kErrCancelled;
    }
    return kErrNone;
}

// Source readers for the area walk: Select(y) picks a row, (x, k) reads.
template <class T, size_t kCh = 0>
struct ChannelValues {
    // Select must run before the first read, since `row` starts null. The stride counts values of
    // T, not bytes.
    const T *source;
    int32_t stride;
    uint32_t channels;
    const T *row = nullptr;
    void Select(uint32_t y) { row = SignedRow(source, y, stride); }
    double operator()(uint32_t x, uint32_t k) const {
        // The index is formed in size_t, so x x channels does not wrap at 32 bits on a 64-bit
        // build.
        return row[static_cast<size_t>(x) * (kCh ? kCh : channels) + k];
    }
};

// Reads colours through the palette so that the walk averages colours; a mean of index numbers
// would have no meaning. Channels come out as red, green, blue whatever the target order, and the
// emitters reorder them.
struct PaletteValues {
    const BYTE *source;
    int32_t stride;
    const RGBQUAD *palette;
    const BYTE *row = nullptr;
    void Select(uint32_t y) { row = SignedRow(source, y, stride); }
    double operator()(uint32_t x, uint32_t k) const {
        const RGBQUAD &q = palette[row[x]];
        return k == 0 ? q.rgbRed : (k == 1 ? q.rgbGreen : q.rgbBlue);
    }
};

// A set bit counts as 255 and a clear bit as 0, so the weighted mean is already a grey level in
// which set is white. The channel argument is ignored, as there is only one.
struct BitValues {
    const BYTE *source;
    int32_t stride;
    const BYTE *row = nullptr;
    void Select(uint32_t y) { row = SignedRow(source, y, stride); }
    double operator()(uint32_t x, uint32_t) const { return BitAt(row, x) ? 255.0 : 0.0; }
};

// 255 for BYTE and 65535 for WORD: the clamp limit of the area form and the basis of the overflow
// limit of the box form.
template <class T>
constexpr uint32_t kSampleMax = std::numeric_limits<T>::max();

// Averages one square block per target pixel with equal weights and integer sums. The side is the
// smaller ratio truncated, so source pixels between blocks may be skipped: 10 columns to 4 with
// side 2 read from 0, 2, 5 and 7, leaving out columns 4 and 9.
template <class T>
BOOL BoxDecimate(int &error, const T *source, uint32_t width, uint32_t height, int32_t sourceStride, T *target,
                 uint32_t newWidth, uint32_t newHeight, int32_t targetStride, uint32_t channels) {
    error = kErrNone;
    const uint64_t sourceRow = static_cast<uint64_t>(width) * channels;
    if (!channels || !ShrinkArgsValid(source, width, height, sourceStride, sourceRow, target, newWidth, newHeight,
                                      targetStride, static_cast<uint64_t>(newWidth) * channels)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Equal sizes are copied without averaging. memmove allows a row to overlap its own
    // destination, as when both buffers are the same.
    if (width == newWidth && height == newHeight) {
        // Each row's pixels: the padding of a row need not exist after the
        // last one.
        for (uint32_t y = 0; y < height; ++y)
            std::memmove(SignedRow(target, y, targetStride), SignedRow(source, y, sourceStride), sourceRow * sizeof(T));
        return TRUE;
    }
    const double rx = static_cast<double>(width) / newWidth, ry = static_cast<double>(height) / newHeight;
    // Keeps the 32-bit block sums from overflowing: side x side is at most rx x ry, and that many
    // samples of the largest value must fit. For 16-bit samples the limit is 65537, so shrinking
    // by 256 x 256 passes and by 257 x 256 is refused.
    if (static_cast<double>(0xFFFFFFFFu / kSampleMax<T>) < rx * ry) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Both ratios are at least 1, so side is at least 1 and the divisor is not 0. Side is also no
    // larger than either source dimension, so height - side and width - side below cannot wrap.
    const uint32_t side = std::min(static_cast<uint32_t>(rx), static_cast<uint32_t>(ry));
    const uint32_t divisor = side * side;
    std::vector<uint32_t> sums(channels);
    StepProgress progress;
    // The block sums with the channel count known at compile time for the
    // common pixel sizes (kCh 0: any count).
    auto run = [&]<size_t kCh>() -> BOOL {
        // n is a constant for the fixed counts, which lets the compiler unroll the channel loops;
        // kCh 0 falls back to the caller's count.
        const uint32_t n = kCh ? static_cast<uint32_t>(kCh) : channels;
        double y = 0.0;
        for (uint32_t i = 0; i < newHeight; ++i, y += ry) {
            // The positions accumulate; a block is kept inside the source.
            const uint32_t top = std::min(static_cast<uint32_t>(y), height - side);
            T *out = SignedRow(target, i, targetStride);
            double x = 0.0;
            for (uint32_t j = 0; j < newWidth; ++j, x += rx) {
                // Repeated addition can drift upward, and without the limit the last block could
                // then reach past the right edge.
                const uint32_t left = std::min(static_cast<uint32_t>(x), width - side);
                uint32_t local[kCh ? kCh : 1];
                uint32_t *sum = kCh ? local : sums.data();
                for (uint32_t k = 0; k < n; ++k) sum[k] = 0;
                for (uint32_t by = 0; by < side; ++by) {
                    const T *p = SignedRow(source, top + by, sourceStride) + static_cast<size_t>(left) * n;
                    for (uint32_t bx = 0; bx < side; ++bx, p += n)
                        for (uint32_t k = 0; k < n; ++k) sum[k] += p[k];
                }
                // Integer division drops the remainder: four samples that sum to 1023 give 255.
                for (uint32_t k = 0; k < n; ++k) out[static_cast<size_t>(j) * n + k] = static_cast<T>(sum[k] / divisor);
            }
            if (!progress.Done(static_cast<int>(i), static_cast<int>(newHeight))) {
                error = kErrCancelled;
                return FALSE;
            }
        }
        return TRUE;
    };
    // The template argument must equal the channel count, because it sets the pixel step and the
    // number of sums as well as the loop length.
    switch (channels) {
    case 1: return run.template operator()<1>();
    case 2: return run.template operator()<2>();
    case 3: return run.template operator()<3>();
    case 4: return run.template operator()<4>();
    default: return run.template operator()<0>();
    }
    return TRUE;
}

// Unlike the box form, this weighs the source pixels a target pixel covers by their overlap, so
// fractional ratios skip nothing. Equal sizes need no special case: each span is then one pixel of
// weight 1.
template <class T>
BOOL AreaDecimate(int &error, const T *source, uint32_t width, uint32_t height, int32_t sourceStride, T *target,
                  uint32_t newWidth, uint32_t newHeight, int32_t targetStride, uint32_t channels) {
    error = kErrNone;
    if (!channels || !ShrinkArgsValid(source, width, height, sourceStride, static_cast<uint64_t>(width) * channels,
                                      target, newWidth, newHeight, targetStride,
                                      static_cast<uint64_t>(newWidth) * channels)) {
        error = kErrBadArgument;
        return FALSE;
    }
    auto emit = [&](uint32_t i, uint32_t j, const double *sums, double normaliser) {
        T *out = SignedRow(target, i, targetStride) + static_cast<size_t>(j) * channels;
        // Multiplying by the reciprocal can round differently from dividing, and the truncation
        // that follows can turn that into a step of one. In doubles 49 x (1 / 49) falls just short
        // of 1, so the two forms are not interchangeable.
        const double scale = 1.0 / normaliser;
        for (uint32_t k = 0; k < channels; ++k)
            out[k] = static_cast<T>(TruncateClamped(sums[k] * scale, 0, kSampleMax<T>));
    };
    // The walk and its reader get the same kCh, so the channels summed and the pixel step used for
    // reading agree.
    auto walk = [&]<size_t kCh>() {
        return AreaWalk<kCh>(width, height, newWidth, newHeight, channels,
                             ChannelValues<T, kCh>{source, sourceStride, channels}, emit);
    };
    switch (channels) {
    case 1: error = walk.template operator()<1>(); break;
    case 2: error = walk.template operator()<2>(); break;
    case 3: error = walk.template operator()<3>(); break;
    case 4: error = walk.template operator()<4>(); break;
    default: error = walk.template operator()<0>(); break;
    }
    return error == kErrNone;
}

}  // namespace

// Maps target sample i to the source interval from i x r to i x r + r, as a half-open pixel range
// with weights for its two ends. For 5 pixels to 2, r is 2.5: span 0 is pixels 0 to 2 with weights
// 1, 1, 0.5, and span 1 is pixels 2 to 4 with 0.5, 1, 1.
AreaSpan SpanAt(uint32_t i, double r, uint32_t size) {
    AreaSpan s;
    // Multiplied afresh for each i rather than accumulated, so rounding errors do not build up
    // along the axis.
    const double a = i * r;
    // The limit keeps the start on a real pixel; size must be at least 1.
    s.start = std::min(static_cast<uint32_t>(TruncToUInt32(a)), size - 1);
    // The share of the start pixel that lies to the right of a: for a = 2.5 it is 0.5.
    s.first = 1 - (a - s.start);
    const double b = a + r;
    const double whole = std::trunc(b);
    const double fraction = b - whole;
    // Held in 64 bits so that adding 1 below cannot wrap.
    uint64_t end = static_cast<uint64_t>(TruncToUInt32(whole));
    // When b is whole, the pixel before it is the last one and counts fully. Without the
    // tolerance, a sum rounded just above a whole number would add a further pixel of almost no
    // weight.
    if (fraction < kWholeSpanEnd) {
        s.last = 1;
    } else {
        s.last = fraction;
        end += 1;
    }
    // A span that would run past the source ends at its last pixel, which then counts fully.
    if (end > size) {
        end = size;
        s.last = 1;
    }
    // Guarantees at least one pixel, so the walk's loops have something to sum.
    s.end = static_cast<uint32_t>(std::max<uint64_t>(end, s.start + 1));
    // The two end weights plus 1 for each pixel between them. Span 0 of 5 to 2 gives 1 + 0.5 + (3
    // - 0 - 2) = 2.5. For a single full pixel the last term is -1, which takes back the end
    // counted twice: 1 + 1 - 1 = 1.
    s.total = s.first + s.last + (static_cast<double>(s.end) - s.start - 2);
    return s;
}

BOOL DecimateWorker::DecimateImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                                   UINT32 newWidth, UINT32 newHeight, INT32 targetStride, UINT32 bytesPerPixel) {
    return BoxDecimate(error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                       bytesPerPixel);
}

// Strides count 16-bit samples, not bytes: they are checked against width x channels and step a
// WORD pointer. The same holds for DecimateImageArea16.
BOOL DecimateWorker::DecimateImage16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                     WORD *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                     UINT32 channels) {
    return BoxDecimate(error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                       channels);
}

BOOL DecimateWorker::DecimateImageArea(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                       BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                       UINT32 bytesPerPixel) {
    return AreaDecimate(error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                        bytesPerPixel);
}

BOOL DecimateWorker::DecimateImageArea16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                         WORD *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                         UINT32 channels) {
    return AreaDecimate(error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                        channels);
}

// Averages in colour and then looks for the nearest palette entry, so blended pixels still come
// out as indices. Equal sizes take this path too, so indices are matched again rather than copied.
BOOL DecimateWorker::Decimate8Bit(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride, BYTE *target,
                                  UINT32 newWidth, UINT32 newHeight, INT32 targetStride, const RGBQUAD *palette,
                                  UINT32 paletteColours) {
    error = kErrNone;
    if (!palette ||
        !ShrinkArgsValid(source, width, height, sourceStride, width, target, newWidth, newHeight, targetStride,
                         newWidth)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // The matcher is loaded once, before the walk, because the emitter queries it for each target
    // pixel.
    CPXColorMatch match;
    match.SetPalette(palette, paletteColours);
    error = AreaWalk<3>(width, height, newWidth, newHeight, 3, PaletteValues{source, sourceStride, palette},
                     [&](uint32_t i, uint32_t j, const double *sums, double normaliser) {
                         const double scale = 1.0 / normaliser;
                         SignedRow(target, i, targetStride)[j] = match.FindClosest(
                             TruncateToByte(sums[0] * scale), TruncateToByte(sums[1] * scale),
                             TruncateToByte(sums[2] * scale));
                     });
    return error == kErrNone;
}

// Averages as Decimate8Bit does but stores the mean colour itself, so no matching is needed and
// the palette's length is not asked for.
BOOL DecimateWorker::Decimate8BitTo24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                      BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                      const RGBQUAD *palette, UINT32 flags) {
    error = kErrNone;
    if (!palette || !ShrinkArgsValid(source, width, height, sourceStride, width, target, newWidth, newHeight,
                                     targetStride, static_cast<uint64_t>(newWidth) * 3)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Only bit 0 selects B, G, R here, whereas ResizeImage8To24 does so for any nonzero flags.
    const bool bgr = (flags & 1) != 0;
    error = AreaWalk<3>(width, height, newWidth, newHeight, 3, PaletteValues{source, sourceStride, palette},
                     [&](uint32_t i, uint32_t j, const double *sums, double normaliser) {
                         const double scale = 1.0 / normaliser;
                         BYTE *out = SignedRow(target, i, targetStride) + static_cast<size_t>(j) * 3;
                         const BYTE red = TruncateToByte(sums[0] * scale), green = TruncateToByte(sums[1] * scale),
                                    blue = TruncateToByte(sums[2] * scale);
                         out[0] = bgr ? blue : red;
                         out[1] = green;
                         out[2] = bgr ? red : blue;
                     });
    return error == kErrNone;
}

// Turns each block into a mean level from 0 to 255 and sets the target bit where that level
// exceeds the threshold.
BOOL DecimateWorker::Decimate1BitImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                       BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                       UINT32 threshold) {
    error = kErrNone;
    if (!ShrinkArgsValid(source, width, height, sourceStride, BitRowBytes(width), target, newWidth, newHeight,
                         targetStride, BitRowBytes(newWidth))) {
        error = kErrBadArgument;
        return FALSE;
    }
    error = AreaWalk<1>(width, height, newWidth, newHeight, 1, BitValues{source, sourceStride},
                     [&](uint32_t i, uint32_t j, const double *sums, double normaliser) {
                         // The byte is changed one bit at a time, so bits beyond newWidth in the
                         // last byte of a row keep their old values.
                         BYTE &out = SignedRow(target, i, targetStride)[j >> 3];
                         const BYTE bit = static_cast<BYTE>(0x80u >> (j & 7));
                         // The mean is truncated first and the comparison is strict. Two set bits
                         // in a 2 x 2 block give 127.5, hence 127: a threshold of 126 sets the bit
                         // and 127 clears it. With a threshold of 255 or more no bit is set.
                         if (static_cast<uint64_t>(TruncateClamped(sums[0] / normaliser, 0, 255)) > threshold)
                             out = static_cast<BYTE>(out | bit);
                         else
                             out = static_cast<BYTE>(out & ~bit);
                     });
    return error == kErrNone;
}

// Exact common ratios are handled by counting bits, and the rest go through the area walk. By
// default set bits are black; flag bit 0 makes them white.
BOOL DecimateWorker::Decimate1BitTo8Gray(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                         BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                         UINT32 flags) {
    error = kErrNone;
    if (!ShrinkArgsValid(source, width, height, sourceStride, BitRowBytes(width), target, newWidth, newHeight,
                         targetStride, newWidth)) {
        error = kErrBadArgument;
        return FALSE;
    }
    const bool setIsWhite = (flags & 1) != 0;
    // 64-bit copies keep products such as 32 x nw from wrapping and matching a ratio by accident.
    const uint64_t w = width, h = height, nw = newWidth, nh = newHeight;
    // Whole blocks of bits: counts over side x side blocks (half and
    // quarter size), or over whole bytes across f rows.
    uint32_t blockW = 0, blockH = 0;
    // The ratio must be exact in both directions, so that the blocks tile the source without a
    // remainder. The byte-wide case below accepts any whole vertical factor.
    if (w == 2 * nw && h == 2 * nh) {
        blockW = blockH = 2;
    } else if (w == 4 * nw && h == 4 * nh) {
        blockW = blockH = 4;
    } else if ((w == 8 * nw || w == 16 * nw || w == 32 * nw) && h % nh == 0) {
        blockW = static_cast<uint32_t>(w / nw);
        blockH = static_cast<uint32_t>(h / nh);
    }
    // blockW stays 0 when no whole-block ratio fits. The walk treats set bits as 255, so the
    // default polarity, where they are black, inverts the mean before truncating it.
    if (!blockW) {
        error = AreaWalk<1>(width, height, newWidth, newHeight, 1, BitValues{source, sourceStride},
                         [&](uint32_t i, uint32_t j, const double *sums, double normaliser) {
                             const double level = sums[0] / normaliser;
                             SignedRow(target, i, targetStride)[j] =
                                 TruncateToByte(setIsWhite ? level : 255.0 - level);
                         });
        return error == kErrNone;
    }
    StepProgress progress;
    for (uint32_t i = 0; i < newHeight; ++i) {
        BYTE *out = SignedRow(target, i, targetStride);
        for (uint32_t j = 0; j < newWidth; ++j) {
            uint64_t count = 0;
            for (uint32_t by = 0; by < blockH; ++by) {
                // Row i x blockH + by stays below height, because blockH x newHeight equals it in
                // each of the block cases.
                const BYTE *row = SignedRow(source, static_cast<uint32_t>(static_cast<uint64_t>(i) * blockH + by),
                                      sourceStride);
                // A block of 8, 16 or 32 columns starts on a byte boundary, so its set bits can be
                // counted by whole bytes; bit order within a byte does not matter.
                if (blockW >= 8) {
                    const BYTE *bytes = row + static_cast<size_t>(j) * (blockW / 8);
                    for (uint32_t b = 0; b < blockW / 8; ++b) count += static_cast<uint64_t>(__builtin_popcount(bytes[b]));
                } else {
                    for (uint32_t bx = 0; bx < blockW; ++bx) count += BitAt(row, j * blockW + bx);
                }
            }
            uint32_t level;
            // Kept apart from the general formula because the levels differ: two set bits give 128
            // here, while 255 x 2 / 4 would truncate to 127.
            if (blockW == 2) {
                // 0..4 set bits of a 2 x 2 block.
                static const BYTE kBlack[5] = {255, 192, 128, 64, 0}, kWhite[5] = {0, 64, 128, 192, 255};
                level = (setIsWhite ? kWhite : kBlack)[count];
            } else if (blockW == 4 && blockH == 4) {
                // Steps of 16 per set bit: 1 gives 239 and 15 gives 15. A full count would reach
                // -1 and wrap in unsigned arithmetic, so it is set to 0. Inverted for white, 8
                // bits give 128 and 16 give 255.
                level = count < 16 ? 255 - 16 * static_cast<uint32_t>(count) : 0;
                if (setIsWhite) level = 255 - level;
            } else {
                // The division truncates before the inversion, so the order matters at half
                // coverage: 8 set bits in an 8 x 2 block give v = 127, stored as 127 when set is
                // white and as 128 otherwise.
                const uint64_t v = (255 * count) / (static_cast<uint64_t>(blockW) * blockH);
                level = static_cast<uint32_t>(setIsWhite ? v : 255 - v);
            }
            out[j] = static_cast<BYTE>(level);
        }
        // The counting path reports progress itself, since it bypasses AreaWalk. On a cancel, the
        // rows finished so far remain in the target.
        if (!progress.Done(static_cast<int>(i), static_cast<int>(newHeight))) {
            error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
