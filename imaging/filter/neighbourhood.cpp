// 3 x 3 sharpen, blur, median and matrix filters. Each output row is computed
// from three edge-padded copies of the rows above, at and below it, so the
// inner loops index neighbours without edge tests.
#include "core/checked_convert.h"
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"

#include <algorithm>
#include <utility>

namespace {

// The nine samples around sample k of the padded rows a (above), c (centre)
// and b (below); `step` is the channel count.
template <class S>
struct Window {
    // Each pointer sits one pixel into its padded row, so k - step and k + step stay inside the
    // row for k from 0 to width x channels - 1.
    const S *a, *c, *b;
    ptrdiff_t step;
};

// Runs kernel(window, out) for every row: out receives width x channels
// computed samples, of which the selected ones are stored.
template <class S, class Kernel>
BOOL Filter3x3(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
               int dstStride, UINT channelMask, Kernel &&kernel) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!FilterArgsValid(src, srcStride, dst, dstStride, width, channels)) return BadArgument(w);
    const UINT mask = UsedMask(channelMask, channels);
    if (width == 0 || height == 0 || channels == 0) return TRUE;
    // One replicated pixel on each side: width 4 with 3 channels gives (4 + 2) x 3 = 18 samples
    // per padded row.
    const size_t padded = (size_t(width) + 2) * channels;
    // A single block holds the three padded rows and, after them, one unpadded output row; for 4
    // pixels of 3 channels that is 54 + 12 = 66 samples.
    auto block = AllocateFilterBlock<S>(uint64_t(padded) * 3 + uint64_t(width) * channels);
    if (!block) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    S *rows[3] = {block.get(), block.get() + padded, block.get() + 2 * padded};
    S *out = block.get() + 3 * padded;
    // Row 0 has nothing above it, so it fills both the above and the centre slot. In an image of
    // one row it fills the below slot as well.
    PadRow(RowAt(src, 0, srcStride), width, channels, 1, rows[0]);
    std::memcpy(rows[1], rows[0], padded * sizeof(S));
    if (height > 1)
        PadRow(RowAt(src, 1, srcStride), width, channels, 1, rows[2]);
    else
        std::memcpy(rows[2], rows[0], padded * sizeof(S));
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        // The rows for y = 0 are already loaded. For later rows the pointers rotate instead of the
        // samples: centre becomes above, below becomes centre, and the oldest buffer is refilled
        // with row y + 1. This relies on rows being visited in ascending order, one at a time. In
        // an image of height 3, y = 2 sees rows 1, 2 and 2.
        if (y > 0) {
            std::rotate(rows, rows + 1, rows + 3);
            const UINT below = y + 1 < height ? y + 1 : height - 1;
            PadRow(RowAt(src, below, srcStride), width, channels, 1, rows[2]);
        }
        // With no channel selected the destination is left alone. The return ends only this row's
        // callback, not the whole filter.
        if (mask == 0) return;
        // The kernel computes every channel, selected or not; the mask is applied only when the
        // row is stored.
        kernel(Window<S>{rows[0] + channels, rows[1] + channels, rows[2] + channels, ptrdiff_t(channels)}, out,
               size_t(width) * channels);
        StoreSelected(out, width, channels, mask, RowAt(dst, y, dstStride));
    });
}

// The sum of the eight neighbours of sample k.
template <class S>
inline int NeighbourSum(const Window<S> &v, ptrdiff_t k) {
    const ptrdiff_t s = v.step;
    // Sums in int, which is wide enough: eight 16-bit samples reach at most 8 x 65535 = 524280.
    return int(v.a[k - s]) + v.a[k] + v.a[k + s] + v.c[k - s] + v.c[k + s] + v.b[k - s] + v.b[k] + v.b[k + s];
}

inline int ClampLevel(int level) { return level < 0 ? 0 : level > 100 ? 100 : level; }

// Pushes each sample away from its surroundings. In a flat area the neighbour sum equals 8p and
// the sample is unchanged. At level 100, s is 0.5, so p = 100 with a neighbour sum of 720 gives
// 100 - 0.5 x (720 - 800) = 140.
template <class S, int kMax>
BOOL SharpenT(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
              int dstStride, int level, UINT channelMask) {
    const double s = ClampLevel(level) * 0.005;
    return Filter3x3(w, src, width, height, channels, srcStride, dst, dstStride, channelMask,
                     [s](const Window<S> &v, S *out, size_t n) {
                         for (ptrdiff_t k = 0; k < ptrdiff_t(n); ++k) {
                             const int p = v.c[k];
                             const double r = p - s * (NeighbourSum(v, k) - 8 * p);
                             out[k] = static_cast<S>(TruncateClamped(r, 0, kMax));
                         }
                     });
}

// Mixes each sample with the mean of its eight neighbours, the centre not counting towards that
// mean. Level 0 copies the sample and level 100 replaces it with the mean.
template <class S, int kMax>
BOOL BlurT(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
           int dstStride, int level, UINT channelMask) {
    const double s = ClampLevel(level) * 0.01;
    const double keep = 1 - s;
    return Filter3x3(w, src, width, height, channels, srcStride, dst, dstStride, channelMask,
                     [s, keep](const Window<S> &v, S *out, size_t n) {
                         for (ptrdiff_t k = 0; k < ptrdiff_t(n); ++k) {
                             // The division by 8 is done in int, so the mean loses its fraction
                             // before it is weighted. At level 50 a sum of 807 gives 100, and with
                             // a centre of 60 the result is 0.5 x 100 + 0.5 x 60 = 80.
                             const double r = s * (NeighbourSum(v, k) / 8) + keep * v.c[k];
                             out[k] = static_cast<S>(TruncateClamped(r, 0, kMax));
                         }
                     });
}

template <class S>
inline S Median3(S a, S b, S c) {
    // Limits c to the range between the smaller and the larger of a and b: for 5, 9, 2 the inner
    // min gives 2 and the outer max gives 5.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Each column of three samples sorted into low, middle and high.
template <class S>
void SortColumns(const S *__restrict a, const S *__restrict c, const S *__restrict b, S *__restrict lo,
                 S *__restrict mid, S *__restrict hi, ptrdiff_t count) {
    // The __restrict qualifiers promise that the three outputs overlap neither the inputs nor each
    // other; callers must keep to that.
    for (ptrdiff_t k = 0; k < count; ++k) {
        const S l = std::min(a[k], c[k]), h = std::max(a[k], c[k]);
        lo[k] = std::min(l, b[k]);
        hi[k] = std::max(h, b[k]);
        mid[k] = std::max(l, std::min(h, b[k]));
    }
}

// The median of the nine samples of three sorted columns s apart: the median
// of the largest low, the middle middle and the smallest high.
template <class S>
void MedianOfColumns(const S *__restrict lo, const S *__restrict mid, const S *__restrict hi, S *__restrict out,
                     ptrdiff_t count, ptrdiff_t s) {
    for (ptrdiff_t k = 0; k < count; ++k) {
        // Sorted columns (1, 5, 9), (2, 3, 4) and (6, 7, 8) give a largest low of 6, a middle of 5
        // and a smallest high of 4, whose median 5 is the median of all nine.
        const S low = std::max(std::max(lo[k], lo[k + s]), lo[k + 2 * s]);
        const S high = std::min(std::min(hi[k], hi[k + s]), hi[k + 2 * s]);
        out[k] = Median3(low, Median3(mid[k], mid[k + s], mid[k + 2 * s]), high);
    }
}

// The median of nine. Columns are sorted once per row and shared by the
// three outputs that see them; everything is branch-free min and max, so the
// loops vectorize.
template <class S>
BOOL MedianT(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
             int dstStride, UINT channelMask) {
    // Counts samples, including one padding pixel on each side, because the outermost outputs also
    // need the columns beyond the edge.
    const uint64_t columns = (uint64_t(width) + 2) * channels;
    auto sorted = AllocateFilterBlock<S>(3 * columns);
    if (!sorted) {
        // This exit never reaches Filter3x3, which otherwise raises the call depth and sets the
        // error, so both are done here.
        CallDepthGuard guard;
        w.error = kErrNoMemory;
        return FALSE;
    }
    S *lo = sorted.get(), *mid = lo + columns, *hi = mid + columns;
    return Filter3x3(w, src, width, height, channels, srcStride, dst, dstStride, channelMask,
                     [&](const Window<S> &v, S *out, size_t n) {
                         const ptrdiff_t s = v.step;
                         // Sorting starts at the left padding pixel, so entry k of lo, mid and hi
                         // belongs to sample k - s. Output k therefore finds its left, own and
                         // right columns at k, k + s and k + 2s. The three arrays are overwritten
                         // for each row.
                         SortColumns(v.a - s, v.c - s, v.b - s, lo, mid, hi, ptrdiff_t(n) + 2 * s);
                         MedianOfColumns(lo, mid, hi, out, ptrdiff_t(n), s);
                     });
}

}  // namespace

BOOL SharpenImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride, BYTE *dst,
                  int dstStride, int level, UINT channelMask) {
    return SharpenT<BYTE, 255>(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
}
BOOL SharpenImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride, WORD *dst,
                  int dstStride, int level, UINT channelMask) {
    return SharpenT<WORD, 65535>(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
}
BOOL BlurImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride, BYTE *dst,
               int dstStride, int level, UINT channelMask) {
    return BlurT<BYTE, 255>(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
}
BOOL BlurImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride, WORD *dst,
               int dstStride, int level, UINT channelMask) {
    return BlurT<WORD, 65535>(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
}
BOOL MedianFilterImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                       BYTE *dst, int dstStride, UINT channelMask) {
    // No maximum is passed, since a median is one of the samples it was taken from and needs no
    // clamping.
    return MedianT(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
}
BOOL MedianFilterImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                       WORD *dst, int dstStride, UINT channelMask) {
    return MedianT(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
}

BOOL ApplyMatrixToImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                        BYTE *dst, int dstStride, BOOL blend, double factor, const double *matrix,
                        UINT channelMask) {
    // Has to come before the coefficients are copied below, which is ahead of the argument checks
    // in Filter3x3.
    if (!matrix) return BadArgument(w);
    const double m[9] = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4],
                         matrix[5], matrix[6], matrix[7], matrix[8]};
    // Used only when blending. A factor above 1 makes it negative, which pushes the result away
    // from the original sample: 1.5 gives -0.5.
    const double keep = 1 - factor;
    return Filter3x3(w, src, width, height, channels, srcStride, dst, dstStride, channelMask,
                     [&](const Window<BYTE> &v, BYTE *out, size_t n) {
                         const ptrdiff_t s = v.step;
                         for (ptrdiff_t k = 0; k < ptrdiff_t(n); ++k) {
                             const double sum = v.a[k - s] * m[0] + v.a[k] * m[1] + v.a[k + s] * m[2] +
                                                v.c[k - s] * m[3] + v.c[k] * m[4] + v.c[k + s] * m[5] +
                                                v.b[k - s] * m[6] + v.b[k] * m[7] + v.b[k + s] * m[8];
                             // The sum is not normalized, so a matrix of nine ones needs a factor
                             // of 1/9 to keep a flat area's level. With sum 200, centre 100 and
                             // factor 0.25, blending gives 50 + 75 = 125, and without it the
                             // result is 50.
                             const double r = blend ? factor * sum + keep * v.c[k] : factor * sum;
                             out[k] = TruncateToByte(r);
                         }
                     });
}
