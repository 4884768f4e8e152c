// The twenty sample-by-sample overlay modes of a placed image, for 8-bit and
// 16-bit samples: one template over the sample type and its maximum.
#include "imaging/blend/overlay_image.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/blend/placed_rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Modes count from 0, so this is the twentieth. OverlaySamples refuses higher numbers, which lets
// the default branch of CombineMode stand for mode 19.
constexpr UINT32 kLastMode = 19;

// Per-call opacity tables of Max + 1 entries: the double products and their
// truncations (the opacity is already limited to 0..1, so they fit).
template <class Sample, unsigned Max>
struct OverlayTables {
    // Both kinds are indexed by sample value: take by the top's sample, keep by the bottom's. Mode
    // 1 reads the doubles, mode 0 the truncated ones below.
    std::unique_ptr<double[]> take, keep;
    std::unique_ptr<Sample[]> takeInt, keepInt;

    // False when one of the allocations fails, which the caller reports as kErrNoMemory. With Max
    // 255 and opacity 0.5, entry 255 holds 127.5 as a double and 127 as a sample.
    bool Build(double opacity) {
        take.reset(new (std::nothrow) double[Max + 1]);
        keep.reset(new (std::nothrow) double[Max + 1]);
        takeInt.reset(new (std::nothrow) Sample[Max + 1]);
        keepInt.reset(new (std::nothrow) Sample[Max + 1]);
        if (!take || !keep || !takeInt || !keepInt) return false;
        const double rest = 1 - opacity;
        // The counter is wider than a sample: a WORD counter would wrap at 65535 and the loop
        // would not end.
        for (unsigned i = 0; i <= Max; ++i) {
            keep[i] = rest * i;
            take[i] = opacity * i;
            keepInt[i] = static_cast<Sample>(keep[i]);
            takeInt[i] = static_cast<Sample>(take[i]);
        }
        return true;
    }
};

// Op must return a value within the sample range, since its result is narrowed back into the
// bottom row.
template <class Sample, unsigned Max, class Op>
inline void CombineRow(Sample *a, const Sample *b, size_t n, Op op) {
    for (size_t k = 0; k < n; ++k) a[k] = static_cast<Sample>(op(a[k], b[k]));
}

inline int64_t Clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// One covered row of n samples through the mode (mode <= 19, not a copy).
template <class Sample, unsigned Max>
void CombineMode(UINT32 mode, Sample *a, const Sample *b, size_t n, const OverlayTables<Sample, Max> &tables,
                 int64_t threshold, double opacity) {
    using U = unsigned;
    using W = uint64_t;  // 16-bit products do not fit an int
    switch (mode) {
    case 0: {
        // The two parts are truncated before they are added, so the sum can fall one short: at
        // opacity 0.5, two byte samples of 255 give 127 + 127 = 254, where mode 1 adds 127.5 +
        // 127.5 and gives 255.
        const Sample *take = tables.takeInt.get(), *keep = tables.keepInt.get();
        CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return take[y] + keep[x]; });
        break;
    }
    case 1: {
        const double *take = tables.take.get(), *keep = tables.keep.get();
        CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return TruncateClamped(take[y] + keep[x], 0, Max); });
        break;
    }
    case 2: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x & y; }); break;
    case 3: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x | y; }); break;
    case 4: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x ^ y; }); break;
    case 5: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x > y ? x : y; }); break;
    case 6: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x < y ? x : y; }); break;
    case 7: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return x + y > Max ? Max : x + y; }); break;
    // Written as min/max forms, which vectorise.
    case 8: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return (x > y ? x : y) - y; }); break;
    // The top's sample wins strictly above the threshold, in mode 10 strictly below it, so an
    // equal one changes nothing in either mode. Comparing in 64 bits keeps a negative threshold
    // from becoming a large unsigned number.
    case 9: CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return int64_t{y} > threshold ? y : x; }); break;
    case 10: CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return int64_t{y} < threshold ? y : x; }); break;
    case 11: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return (x > y ? x : y) - (x < y ? x : y); }); break;
    case 12: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return W{x} * y / Max; }); break;
    case 13:
        // ((a / M) x b) x opacity, in that order: the products round differently
        // when regrouped.
        CombineRow<Sample, Max>(a, b, n, [=](U x, U y) {
            return TruncateClamped(static_cast<double>(x) / Max * y * opacity, 0, Max);
        });
        break;
    case 14:
        // Multiplies the inverted samples and inverts the result: 100 and 200 give 155 x 55 / 255
        // = 33, then 255 - 33 = 222.
        CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return Max - W{Max - y} * (Max - x) / Max; });
        break;
    case 15:
        // The threshold is an offset here: 100 + 200 - 128 = 172. Signed arithmetic lets a
        // negative sum reach Clamp and become 0.
        CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return Clamp(int64_t{x} + y - threshold, Max); });
        break;
    case 16:
        CombineRow<Sample, Max>(a, b, n, [=](U x, U y) { return Clamp(int64_t{x} + threshold - y, Max); });
        break;
    // The inversion also sets the bits above the sample, which & Max removes; modes 18 and 19 need
    // it too.
    case 17: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return ~(x & y) & Max; }); break;
    case 18: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return ~(x | y) & Max; }); break;
    default: CombineRow<Sample, Max>(a, b, n, [](U x, U y) { return ~(x ^ y) & Max; }); break;
    }
}

template <class Sample, unsigned Max>
BOOL OverlaySamples(int &error, Sample *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                    const Sample *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                    double opacity, UINT32 mode) {
    error = kErrNone;
    if (!bottom || !top || static_cast<const void *>(bottom) == static_cast<const void *>(top) || channels == 0) {
        error = kErrBadArgument;
        return FALSE;
    }
    CoveredRect r{0, 0, 0, 0, x, y};
    // The clip comes before the stride and mode checks, so a top image that misses the bottom
    // returns TRUE even when those arguments would be refused.
    if (!ClipOverlayRect(&r.x0, &r.y0, &r.x1, &r.y1, static_cast<INT32>(width), static_cast<INT32>(height),
                         static_cast<INT32>(topWidth), static_cast<INT32>(topHeight), x, y))
        return TRUE;
    // Rows may not overlap: a stride shorter than a row is refused.
    if (!StrideHoldsRow(rowStride, width, channels) || !StrideHoldsRow(topRowStride, topWidth, channels) ||
        mode > kLastMode) {
        error = kErrBadArgument;
        return FALSE;
    }
    // NaN counts as 0 both ways.
    const double o = opacity > 1 ? 1.0 : (opacity > 0 ? opacity : 0.0);
    // Modes 9, 10, 15 and 16 read opacity as a sample level, not a fraction, so it is taken before
    // the limit to 0..1: 128 gives threshold 128 while o is 1.
    const int64_t threshold = std::isnan(opacity) ? 0 : TruncToInt64(opacity);
    const bool tableMode = mode <= 1;
    // The other modes still act at opacity 0: mode 13 then writes 0, and the bitwise ones ignore
    // opacity.
    if (tableMode && o == 0) return TRUE;
    // At full opacity keep is all zeros and take[i] is i, so a plain copy gives the same samples
    // without tables.
    const bool copy = tableMode && o == 1;
    OverlayTables<Sample, Max> tables;
    if (tableMode && !copy && !tables.Build(o)) {
        error = kErrNoMemory;
        return FALSE;
    }
    const size_t n = static_cast<size_t>(r.x1 - r.x0) * channels;
    return ForEachCoveredRow(error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &c, int j) {
        Sample *a = RowStart(bottom, static_cast<ptrdiff_t>(rowStride), j) + static_cast<ptrdiff_t>(c.x0) * channels;
        // Covered coordinates belong to the bottom; subtracting the position gives the top's:
        // placed at x = -5, bottom column 0 reads top column 5.
        const Sample *b = RowStart(top, static_cast<ptrdiff_t>(topRowStride), static_cast<ptrdiff_t>(j) - c.y) +
                          (static_cast<ptrdiff_t>(c.x0) - c.x) * channels;
        if (copy)
            std::memcpy(a, b, n * sizeof(Sample));
        else
            CombineMode<Sample, Max>(mode, a, b, n, tables, threshold, opacity);
    });
}

}  // namespace

BOOL OverlayImage(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                  const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                  double opacity, UINT32 mode) {
    CallDepthGuard depth;
    return OverlaySamples<BYTE, 255>(w.error, bottom, width, height, channels, rowStride, top, topWidth, topHeight,
                                     topRowStride, x, y, opacity, mode);
}

BOOL OverlayImage16(PointWorker &w, WORD *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                    const WORD *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                    double opacity, UINT32 mode) {
    CallDepthGuard depth;
    return OverlaySamples<WORD, 65535>(w.error, bottom, width, height, channels, rowStride, top, topWidth, topHeight,
                                       topRowStride, x, y, opacity, mode);
}
