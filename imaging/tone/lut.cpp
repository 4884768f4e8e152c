// Histograms and per-channel lookup tables.
#include "imaging/tone/lut.h"

#include "core/errors.h"
#include "core/progress.h"
#include "imaging/tone/tone_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Maps the `count` channels listed in `active` (with their tables) through
// the tables, for the pixels of one row.
template <class T>
void MapRow(T *p, UINT width, UINT channels, const UINT *active, const T *const *tables, UINT count) {
    // A full set of tables means that active is 0, 1, 2, because ApplyLUTsT lists the channels in
    // rising order; tables[i] then belongs to channel i and active need not be read. The same
    // holds for the 4-channel branch.
    if (count == channels && channels == 3) {
        const T *t0 = tables[0], *t1 = tables[1], *t2 = tables[2];
        for (UINT x = 0; x < width; ++x, p += 3) {
            p[0] = t0[p[0]];
            p[1] = t1[p[1]];
            p[2] = t2[p[2]];
        }
    } else if (count == channels && channels == 4) {
        const T *t0 = tables[0], *t1 = tables[1], *t2 = tables[2], *t3 = tables[3];
        for (UINT x = 0; x < width; ++x, p += 4) {
            p[0] = t0[p[0]];
            p[1] = t1[p[1]];
            p[2] = t2[p[2]];
            p[3] = t3[p[3]];
        }
    } else if (count == 1) {
        // One table, as in the channel-by-channel stretch: start at its channel and step over
        // whole pixels. Single-channel images come here too.
        const T *t = tables[0];
        T *q = p + active[0];
        for (UINT x = 0; x < width; ++x, q += channels) *q = t[*q];
    } else {
        for (UINT x = 0; x < width; ++x, p += channels)
            for (UINT i = 0; i < count; ++i) p[active[i]] = tables[i][p[active[i]]];
    }
}

// Drops the null entries of luts once, so that the row loop need not test them: {A, null, B}
// becomes active {0, 2} and tables {A, B}. luts must have one entry per channel, and a table one
// entry per value of T, since samples index it unchecked.
template <class T>
BOOL ApplyLUTsT(PointWorker &w, T *image, UINT width, UINT height, UINT channels, int rowStride,
                const T *const *luts) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !luts || !RowsFitStride(width, height, channels, rowStride)) return BadArgument(w);
    std::vector<UINT> active;
    std::vector<const T *> tables;
    for (UINT c = 0; c < channels; ++c) {
        if (!luts[c]) continue;
        active.push_back(c);
        tables.push_back(luts[c]);
    }
    // No table set counts as success, without a progress call.
    if (active.empty()) return TRUE;
    const UINT count = static_cast<UINT>(active.size());
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        MapRow(RowAt(image, y, rowStride), width, channels, active.data(), tables.data(), count);
    });
}

template <class Depth>
BOOL BrightnessHistogramT(PointWorker &w, const typename Depth::Sample *image, UINT width, UINT height,
                          int rowStride, UINT *histogram, UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    // Flag 2 means four samples per pixel, the fourth skipped; the step also feeds the stride
    // check, so it is settled first.
    const UINT step = (flags & 2) ? 4 : 3;
    if (!image || !histogram || !RowsFitStride(width, height, step, rowStride)) return BadArgument(w);
    // Cleared after the checks, so a rejected call leaves the caller's counters as they were.
    std::fill(histogram, histogram + Depth::kLevels, 0u);
    const bool bgr = (flags & 1) != 0;
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const typename Depth::Sample *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += step) {
            const double r = bgr ? p[2] : p[0], b = bgr ? p[0] : p[2];
            // At most 65535 x 1.0 and never negative: the conversion is exact.
            const unsigned level = static_cast<unsigned>(PixelBrightness(r, p[1], b));
            // The mask bounds the index to the Depth::kLevels counters.
            ++histogram[level & Depth::kMax];
        }
    });
}

// Counts one channel at a time over the whole image; a null entry in histograms skips that
// channel, though progress is still reported for it.
template <class T>
BOOL ChannelHistogramsT(PointWorker &w, const T *image, UINT width, UINT height, UINT channels, int rowStride,
                        UINT *const *histograms) {
    // 256 counters for bytes, 65536 for 16-bit samples; the caller's arrays must be that long.
    constexpr size_t kLevels = size_t{1} << (8 * sizeof(T));
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !histograms || !RowsFitStride(width, height, channels, rowStride)) return BadArgument(w);
    // All cleared before any counting: a cancel then leaves zeros, not old values, for the
    // channels not reached, and one array given for two channels collects the sum of both.
    for (UINT c = 0; c < channels; ++c)
        if (histograms[c]) std::fill(histograms[c], histograms[c] + kLevels, 0u);
    StepProgress progress;
    for (UINT c = 0; c < channels; ++c) {
        if (UINT *h = histograms[c]) {
            for (UINT y = 0; y < height; ++y) {
                const T *p = RowAt(image, y, rowStride) + c;
                for (UINT x = 0; x < width; ++x, p += channels) ++h[*p];
            }
        }
        if (!progress.Done(static_cast<int>(c), ProgressCount(channels))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

BOOL ApplyLUTsToImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                      const BYTE *const *luts) {
    return ApplyLUTsT(w, image, width, height, channels, rowStride, luts);
}

BOOL ApplyLUTsToImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                      const WORD *const *luts) {
    return ApplyLUTsT(w, image, width, height, channels, rowStride, luts);
}

BOOL GetBrightnessHistogram(PointWorker &w, const BYTE *image, UINT width, UINT height, int rowStride,
                            UINT *histogram, UINT flags) {
    return BrightnessHistogramT<Depth8>(w, image, width, height, rowStride, histogram, flags);
}

BOOL GetBrightnessHistogram(PointWorker &w, const WORD *image, UINT width, UINT height, int rowStride,
                            UINT *histogram, UINT flags) {
    return BrightnessHistogramT<Depth16>(w, image, width, height, rowStride, histogram, flags);
}

BOOL GetImageChannelHistograms(PointWorker &w, const BYTE *image, UINT width, UINT height, UINT channels,
                               int rowStride, UINT *const *histograms) {
    return ChannelHistogramsT(w, image, width, height, channels, rowStride, histograms);
}

BOOL GetImageChannelHistograms(PointWorker &w, const WORD *image, UINT width, UINT height, UINT channels,
                               int rowStride, UINT *const *histograms) {
    return ChannelHistogramsT(w, image, width, height, channels, rowStride, histograms);
}

BOOL GetOneBitHistogram(PointWorker &w, const BYTE *image, UINT width, UINT height, int rowStride, UINT *counts) {
    CallDepthGuard guard;
    w.error = kErrNone;
    // Rounds up without forming width + 7, which could wrap near the 32-bit limit; width 13 needs
    // 2 bytes.
    const UINT rowBytes = width / 8 + (width % 8 ? 1 : 0);
    if (!image || !counts || !RowsFitStride(rowBytes, height, 1, rowStride)) return BadArgument(w);
    uint64_t ones = 0;
    // For width 13, whole is 1 and rest is 5, which makes the mask 0xF8: the pixels sit in the
    // high bits of the last byte.
    const UINT whole = width / 8, rest = width % 8;
    // The bits of the last byte beyond the width are not pixels.
    const unsigned lastMask = rest ? (0xFFu << (8 - rest)) & 0xFFu : 0;
    for (UINT y = 0; y < height; ++y) {
        const BYTE *row = RowAt(image, y, rowStride);
        for (UINT i = 0; i < whole; ++i) ones += static_cast<unsigned>(std::popcount(row[i]));
        // With width a multiple of 8 there is no such byte, and row[whole] would lie beyond the
        // row's pixels.
        if (rest) ones += static_cast<unsigned>(std::popcount(static_cast<unsigned>(row[whole] & lastMask)));
    }
    // Zeros are not counted but follow from the total, in 64 bits so that the product and the
    // difference are right before the final cut to 32.
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // The counters are 32-bit; larger images wrap as the caller's type does.
    counts[0] = static_cast<UINT>(pixels - ones);
    counts[1] = static_cast<UINT>(ones);
    return TRUE;
}
