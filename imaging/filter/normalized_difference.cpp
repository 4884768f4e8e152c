// The normalized difference (a - b) / (a + b) of two grey images, mapped
// onto bytes.
#include "core/checked_convert.h"
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"
#include "imaging/filter/morphology.h"

#include <utility>

BOOL FindNormalizedDifference(ImageWorker &w, const BYTE *a, const BYTE *b, BYTE *out, UINT width, UINT height,
                              double low, double high, double minimumSum) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!a || !b || !out || low == high) return BadArgument(w);
    if (low > high) std::swap(low, high);
    if (low < -1) low = -1;
    const double top = high < 1 ? high : 1;
    const double toBytes = 1 / (top - low);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const size_t start = size_t(y) * width;
        for (size_t x = start; x < start + width; ++x) {
            const int s = a[x] + b[x];
            const double r = s >= minimumSum && s != 0 ? double(a[x] - b[x]) / s : double(a[x] - b[x]) / -1;
            // Products outside the int range (a range top - low near 0)
            // saturate before the low 8 bits are kept.
            out[x] = BYTE(uint32_t(TruncToInt32((r - low) * 255 * toBytes)) & 0xFF);
        }
    });
}
