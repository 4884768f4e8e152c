// Histogram equalization and stretching.
#include "imaging/tone/equalize.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/lut.h"

#include <algorithm>
#include <vector>

namespace {

// NaN counts as 0: no pixels clipped.
double ClampPercent(double p) { return !(p > 0) ? 0 : p > 100 ? 100 : p; }

BOOL Cancelled(PointWorker &w) {
    w.error = kErrCancelled;
    return FALSE;
}

// The sum is at most 765, so the truncated mean stays in 0..255 and can index a 256-entry table
// unchecked; (10, 20, 31) gives 61 / 3 = 20.
inline unsigned Mean(const BYTE *p) { return (static_cast<unsigned>(p[0]) + p[1] + p[2]) / 3; }

// Each of R, G, B moves by the change that the table makes to the mean.
void ShiftPixel(BYTE *p, const BYTE *table) {
    const unsigned m = Mean(p);
    // Signed, because the table may brighten: mean 100 with table[100] = 130 gives -30, and (90,
    // 100, 110) becomes (120, 130, 140). The differences between R, G and B survive unless the
    // clamp cuts one off.
    const int shift = static_cast<int>(m) - table[m];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(std::clamp(p[c] - shift, 0, 255));
}

// The shift of every pixel, with or without progress (the brightness
// equalization reports none).
BOOL ShiftRows(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
               const BYTE *table, Progress progress) {
    return ForEachRow(w, height, progress, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) ShiftPixel(p, table);
    });
}

bool ColourArgumentsFit(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride) {
    return image && (bytesPerPixel == 3 || bytesPerPixel == 4) &&
           RowsFitStride(width, height, bytesPerPixel, rowStride);
}

// Two passes per selected channel: count the samples in low..high, then replace them by their
// cumulative share of the range. For 8-bit samples 10, 10, 20, 30, all in range, total is 4 and
// the results are 127, 127, 191, 255.
template <class Depth>
BOOL EqualizeT(PointWorker &w, typename Depth::Sample *image, UINT width, UINT height, UINT channels, int rowStride,
               UINT low, UINT high, UINT channelMask) {
    using T = typename Depth::Sample;
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || channels > 8 || !RowsFitStride(width, height, channels, rowStride)) return BadArgument(w);
    if (high < low) std::swap(low, high);
    std::vector<uint64_t> histogram(Depth::kLevels);
    std::vector<T> table(Depth::kLevels);
    StepProgress progress;
    for (UINT c = 0; c < channels; ++c) {
        if (!(channelMask & (1u << c))) continue;
        // The buffers are allocated once and shared by the channels, so the counts of the previous
        // channel have to go first.
        std::fill(histogram.begin(), histogram.end(), 0);
        uint64_t total = 0;
        for (UINT y = 0; y < height; ++y) {
            const T *p = RowAt(image, y, rowStride) + c;
            for (UINT x = 0; x < width; ++x, p += channels)
                if (*p >= low && *p <= high) ++histogram[*p], ++total;
        }
        // Entries below low come out as 0 and those above high as the maximum, but the rewrite
        // does not read them: it repeats the range test, so samples outside low..high keep their
        // value.
        uint64_t cum = 0;
        for (unsigned j = 0; j < Depth::kLevels; ++j) {
            cum += histogram[j];
            // The division first: 255 / 25 x 25 lands just below 255.
            table[j] = total ? static_cast<T>(TruncateClamped(static_cast<double>(Depth::kMax) /
                                                                  static_cast<double>(total) *
                                                                  static_cast<double>(cum),
                                                              0, Depth::kMax))
                             : T{0};
        }
        for (UINT y = 0; y < height; ++y) {
            T *p = RowAt(image, y, rowStride) + c;
            for (UINT x = 0; x < width; ++x, p += channels)
                if (*p >= low && *p <= high) *p = table[*p];
        }
        if (!progress.Done(static_cast<int>(c), static_cast<int>(channels))) return Cancelled(w);
    }
    return TRUE;
}

template <class Depth>
BOOL StretchT(PointWorker &w, typename Depth::Sample *image, UINT width, UINT height, UINT channels, int rowStride,
              double lowPercent, double highPercent, UINT midLevel, UINT flags) {
    using T = typename Depth::Sample;
    CallDepthGuard guard;
    w.error = kErrNone;
    // The limit of 8 fits the tables array below and keeps the highest channel bit, 0x80, clear of
    // kFlagMidLevel, 0x100, in the same flags word.
    if (!image || channels > 8 || !RowsFitStride(width, height, channels, rowStride)) return BadArgument(w);
    if (width == 0 || height == 0) return TRUE;
    std::vector<uint64_t> histogram(Depth::kLevels);
    std::vector<T> table(Depth::kLevels);
    const T *tables[8] = {};
    StepProgress progress;
    for (UINT c = 0; c < channels; ++c) {
        if (!(flags & (1u << c))) continue;
        std::fill(histogram.begin(), histogram.end(), 0);
        for (UINT y = 0; y < height; ++y) {
            const T *p = RowAt(image, y, rowStride) + c;
            for (UINT x = 0; x < width; ++x, p += channels) ++histogram[*p];
        }
        // The cast widens before the product: 65536 x 65536 would be 0 in 32 bits.
        BuildStretchTable<Depth>(static_cast<uint64_t>(width) * height, lowPercent, highPercent, histogram.data(),
                                 table.data());
        // The mask keeps midLevel a valid index of the bend table; at 8 bits 0x180 counts as 0x80.
        if (flags & kFlagMidLevel) ComposeMidLevelTable<Depth>(table.data(), midLevel & Depth::kMax);
        tables[c] = table.data();
        // ApplyLUTsToImage resets and sets the error of its worker, so it gets one of its own; the
        // code is carried over to w on failure, a cancel between rows included.
        PointWorker inner;
        const BOOL applied = ApplyLUTsToImage(inner, image, width, height, channels, rowStride, tables);
        // Cleared before the next channel: table is refilled for that one, and a slot left set
        // would send this channel through it as well.
        tables[c] = nullptr;
        if (!applied) {
            w.error = inner.error;
            return FALSE;
        }
        if (!progress.Done(static_cast<int>(c), static_cast<int>(channels))) return Cancelled(w);
    }
    return TRUE;
}

// The colour stretches: the histogram of index(pixel) over every pixel, its
// stretch table (bent on request), then pixel(p, table) on every pixel with
// progress after each row.
template <class Index, class Pixel>
BOOL ColourStretch(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                   double lowPercent, double highPercent, UINT midLevel, UINT flags, Index &&index, Pixel &&pixel) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!ColourArgumentsFit(image, width, height, bytesPerPixel, rowStride)) return BadArgument(w);
    if (width == 0 || height == 0) return TRUE;
    std::vector<uint64_t> histogram(256);
    for (UINT y = 0; y < height; ++y) {
        const BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) ++histogram[index(p)];
    }
    BYTE table[256];
    BuildStretchTable<Depth8>(static_cast<uint64_t>(width) * height, lowPercent, highPercent, histogram.data(),
                              table);
    if (flags & kFlagMidLevel) ComposeMidLevelTable<Depth8>(table, midLevel & 0xFF);
    // Starts after the histogram is complete, because pixel overwrites the very bytes that index
    // reads.
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) pixel(p, table);
    });
}

}  // namespace

// Runs a cumulative sum up the histogram: lo is the first level where it reaches lowCount, hi the
// first where it reaches highCount. With 2 pixels at 50, 4 at 100, 2 at 200 and 25 percent at both
// ends, the counts are 2 and 6, so lo = 50, hi = 100 and table[75] = 127.
template <class Depth>
void BuildStretchTable(uint64_t pixelCount, double lowPercent, double highPercent, const uint64_t *histogram,
                       typename Depth::Sample *table) {
    using T = typename Depth::Sample;
    // Within 0..100 both counts below lie in 0..pixelCount; a negative one would wrap to a huge
    // number in the unsigned cast.
    lowPercent = ClampPercent(lowPercent);
    highPercent = ClampPercent(highPercent);
    const double pixels = static_cast<double>(pixelCount);
    const uint64_t lowCount = static_cast<uint64_t>(TruncToInt64(pixels * (lowPercent * 0.01)));
    const uint64_t highCount = static_cast<uint64_t>(TruncToInt64(pixels * (1 - highPercent * 0.01)));
    unsigned lo = 0, hi = 0;
    bool haveLo = false;
    uint64_t sum = 0;
    for (unsigned n = 0; n <= Depth::kMax; ++n) {
        sum += histogram[n];
        // Tested before the break, so a level that satisfies both limits becomes lo and hi at
        // once. With lowPercent 0 the limit is 0, which level 0 meets even when its counter is
        // empty, so lo is 0.
        if (!haveLo && sum >= lowCount) lo = n, haveLo = true;
        if (sum >= highCount) {
            hi = n;
            break;
        }
    }
    // hi is still 0 if the sum never reached highCount; lowering lo to it keeps the unsigned hi -
    // lo from wrapping.
    if (lo >= hi) lo = hi;
    for (unsigned i = 0; i <= Depth::kMax; ++i) {
        if (hi == lo) {
            table[i] = 0;
            continue;
        }
        const double v = static_cast<double>(Depth::kMax) / static_cast<double>(hi - lo) *
                         (static_cast<double>(i) - static_cast<double>(lo));
        table[i] = static_cast<T>(TruncateClamped(v, 0, Depth::kMax));
    }
}

// Builds two straight segments that meet at m, then looks the stretched values up in them, so m
// counts on the scale after the stretch. For 8 bits and m = 64, bend[32] = 63, bend[64] = 127 and
// bend[160] = 191. m must not exceed Depth::kMax, or the first loop runs past bend.
template <class Depth>
void ComposeMidLevelTable(typename Depth::Sample *table, unsigned m) {
    using T = typename Depth::Sample;
    const double half = (Depth::kLevels - 1) * 0.5;
    std::vector<T> bend(Depth::kLevels);
    unsigned i = 0;
    // m = 0 has no lower segment and would divide by zero; i then stays 0 and the upper loop fills
    // bend from its first entry, which gets half.
    if (m != 0)
        for (; i <= m; ++i) bend[i] = static_cast<T>(TruncateClamped(half / m * i, 0, Depth::kMax));
    // At m = kMax the first loop has filled bend and the slope would have a zero denominator.
    // Otherwise i goes on where that loop stopped.
    if (m < Depth::kMax) {
        const double slope = half / static_cast<double>(Depth::kLevels - m - 1);
        for (; i <= Depth::kMax; ++i)
            bend[i] = static_cast<T>(
                TruncateClamped(half + slope * (static_cast<double>(i) - static_cast<double>(m)), 0, Depth::kMax));
    }
    for (unsigned j = 0; j <= Depth::kMax; ++j) table[j] = bend[table[j]];
}

template void BuildStretchTable<Depth8>(uint64_t, double, double, const uint64_t *, BYTE *);
template void BuildStretchTable<Depth16>(uint64_t, double, double, const uint64_t *, WORD *);
template void ComposeMidLevelTable<Depth8>(BYTE *, unsigned);
template void ComposeMidLevelTable<Depth16>(WORD *, unsigned);

BOOL ShiftByBrightnessTable(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                            const BYTE *table) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!table || !ColourArgumentsFit(image, width, height, bytesPerPixel, rowStride)) return BadArgument(w);
    return ShiftRows(w, image, width, height, bytesPerPixel, rowStride, table, Progress::kPerRow);
}

BOOL HistogramEqualizeImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                            UINT low, UINT high, UINT channelMask) {
    return EqualizeT<Depth8>(w, image, width, height, channels, rowStride, low, high, channelMask);
}
BOOL HistogramEqualizeImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                            UINT low, UINT high, UINT channelMask) {
    return EqualizeT<Depth16>(w, image, width, height, channels, rowStride, low, high, channelMask);
}
BOOL HistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                           double lowPercent, double highPercent, UINT midLevel, UINT flags) {
    return StretchT<Depth8>(w, image, width, height, channels, rowStride, lowPercent, highPercent, midLevel, flags);
}
BOOL HistogramStretchImage(PointWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                           double lowPercent, double highPercent, UINT midLevel, UINT flags) {
    return StretchT<Depth16>(w, image, width, height, channels, rowStride, lowPercent, highPercent, midLevel, flags);
}

// low and high limit what is counted, not what is changed: ShiftRows moves all pixels. Once
// something is counted, means below the range map to 0 and those above it to 255, so with low = 50
// a pixel (20, 30, 40) has shift 30 and becomes (0, 0, 10).
BOOL BrightnessHistogramEqualizeImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                      int rowStride, UINT low, UINT high) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!ColourArgumentsFit(image, width, height, bytesPerPixel, rowStride)) return BadArgument(w);
    const UINT lo = std::min(low, high), hi = std::max(low, high);
    std::vector<uint64_t> histogram(256);
    uint64_t total = 0;
    for (UINT y = 0; y < height; ++y) {
        const BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) {
            const unsigned m = Mean(p);
            if (m >= lo && m <= hi) ++histogram[m], ++total;
        }
    }
    BYTE table[256];
    uint64_t cum = 0;
    for (int i = 0; i < 256; ++i) {
        cum += histogram[i];
        // In 64 bits: a 32-bit signed cum x 255 overflows above 8,421,504
        // counted pixels.
        table[i] = total ? static_cast<BYTE>(cum * 255 / total) : BYTE{0};
    }
    return ShiftRows(w, image, width, height, bytesPerPixel, rowStride, table, Progress::kNone);
}

// Counting and shifting both go by Mean, so a pixel moves by the entry of the level it was counted
// at.
BOOL BrightnessHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                     int rowStride, double lowPercent, double highPercent, UINT midLevel,
                                     UINT flags) {
    return ColourStretch(w, image, width, height, bytesPerPixel, rowStride, lowPercent, highPercent, midLevel, flags,
                         Mean, ShiftPixel);
}

BOOL LightnessHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                    int rowStride, double lowPercent, double highPercent, UINT midLevel,
                                    UINT flags) {
    // Half the sum of max and min in integers, the same level that pixel below gets by truncating
    // l: 101 and 50 give 75 here and 75.5 there.
    const auto lightness = [](const BYTE *p) {
        return (static_cast<unsigned>(std::max({p[0], p[1], p[2]})) + std::min({p[0], p[1], p[2]})) / 2;
    };
    const auto pixel = [](BYTE *p, const BYTE *table) {
        double h, l, s;
        // Hue and saturation come from the old bytes and are kept; the table replaces l alone. A
        // grey has h = -1, and HslToRgbPixel then writes the new level to all three bytes.
        RgbToHslPixel(p[0], p[1], p[2], h, l, s);
        HslToRgbPixel(h, table[TruncateClamped(l, 0, 255)], s, p);
    };
    return ColourStretch(w, image, width, height, bytesPerPixel, rowStride, lowPercent, highPercent, midLevel, flags,
                         lightness, pixel);
}

BOOL SaturationHistogramStretchImage(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                     int rowStride, double lowPercent, double highPercent, UINT midLevel,
                                     UINT flags) {
    const auto saturation = [](const BYTE *p) {
        const double M = std::max({p[0], p[1], p[2]}), m = std::min({p[0], p[1], p[2]});
        // Black would divide by zero, so it counts at level 0. For max 200 and min 100 the level
        // is 100 x 1.275, truncated to 127.
        return M == 0 ? 0u : static_cast<unsigned>((M - m) * (255.0 / M)) & 0xFFu;
    };
    const auto pixel = [](BYTE *p, const BYTE *table) {
        const HueSatValue c = RgbToHsvPixel(p[0], p[1], p[2]);
        const double s = table[static_cast<unsigned>(c.s * 255)] * (1.0 / 255);
        // The new saturation decides, not the old: a faintly coloured pixel that the table sends
        // to 0 turns grey at its V, with the hue dropped.
        if (s == 0)
            p[0] = p[1] = p[2] = static_cast<BYTE>(c.v);
        else
            HsvSectorsToRgb(c.h / 60, s, c.v, p);
    };
    return ColourStretch(w, image, width, height, bytesPerPixel, rowStride, lowPercent, highPercent, midLevel, flags,
                         saturation, pixel);
}
