// Grey dilation and erosion with a non-flat structuring element, edges
// replicated. The image is copied with size / 2 replicated pixels on each
// side of every row; each output row then takes the running maximum (or
// minimum) over the element's rows and columns across whole rows at once.
//
// Element values are first limited to -256 .. 256: a pixel plus any larger
// value already reaches the 255 cap (dilation) or the 0 floor (erosion), and
// a pixel plus any smaller one never passes the starting value, so the
// results equal those of exact 64-bit sums while the loops add 16-bit values.
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"
#include "imaging/filter/morphology.h"

#include <algorithm>

namespace {

template <bool kDilate>
BOOL MorphologyT(ImageWorker &w, const BYTE *src, int width, int height, int srcStride, const int *element,
                 int size, BYTE *dst, int dstStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!src || !dst || !element || src == dst || size <= 0 || size % 2 == 0 || width < 0 || height < 0 ||
        !StrideCovers(srcStride, uint64_t(width)) || !StrideCovers(dstStride, uint64_t(width)))
        return BadArgument(w);
    if (width == 0 || height == 0) return TRUE;
    const uint64_t taps = uint64_t(size) * uint64_t(size);
    const size_t half = size_t(size / 2);
    const auto paddedWidth = CheckedSize({uint64_t(width) + 2 * uint64_t(half)});
    std::unique_ptr<BYTE[]> padded;
    std::unique_ptr<int16_t[]> weights, acc;
    if (paddedWidth) {
        padded = AllocateFilterBlock<BYTE>(uint64_t(*paddedWidth) * uint32_t(height));
        weights = AllocateFilterBlock<int16_t>(taps);
        acc = AllocateFilterBlock<int16_t>(uint64_t(width));
    }
    if (!padded || !weights || !acc) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    for (uint64_t i = 0; i < taps; ++i) weights[i] = int16_t(std::clamp(element[i], -256, 256));
    for (int y = 0; y < height; ++y)
        PadRow(RowAt(src, UINT(y), srcStride), size_t(width), 1, half, padded.get() + size_t(y) * *paddedWidth);

    const size_t n = size_t(width);
    return ForEachRow(w, UINT(height), Progress::kPerRow, [&](UINT y) {
        int16_t *a = acc.get();
        std::fill(a, a + n, int16_t(kDilate ? 0 : 255));
        for (size_t i = 0; i < size_t(size); ++i) {
            const int64_t r = int64_t(y) - int64_t(half) + int64_t(i);
            const int64_t row = r < 0 ? 0 : r >= height ? height - 1 : r;
            const BYTE *line = padded.get() + size_t(row) * *paddedWidth;
            const int16_t *e = weights.get() + i * size_t(size);
            for (size_t j = 0; j < size_t(size); ++j) {
                const int16_t ej = e[j];
                const BYTE *p = line + j;
                if (kDilate)
                    for (size_t x = 0; x < n; ++x) a[x] = std::max(a[x], int16_t(p[x] + ej));
                else
                    for (size_t x = 0; x < n; ++x) a[x] = std::min(a[x], int16_t(p[x] - ej));
            }
        }
        BYTE *out = RowAt(dst, y, dstStride);
        for (size_t x = 0; x < n; ++x) out[x] = BYTE(std::clamp<int16_t>(a[x], 0, 255));
    });
}

}  // namespace

BOOL MorphoDilationGray(ImageWorker &w, const BYTE *src, int width, int height, int srcStride, const int *element,
                        int size, BYTE *dst, int dstStride) {
    return MorphologyT<true>(w, src, width, height, srcStride, element, size, dst, dstStride);
}
BOOL MorphoErosionGray(ImageWorker &w, const BYTE *src, int width, int height, int srcStride, const int *element,
                       int size, BYTE *dst, int dstStride) {
    return MorphologyT<false>(w, src, width, height, srcStride, element, size, dst, dstStride);
}
