// Convolution with an odd-sized kernel of doubles, edges replicated. The
// image is first copied with kernelWidth / 2 replicated pixels on each side of
// every row; each output row then accumulates kernel row by kernel row, tap
// by tap, over whole rows of samples. Every sample's sum thus takes its terms
// in the kernel's row-major order, as the plain double loop does.
#include "core/checked_convert.h"
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"

namespace {

// Both public overloads run through this template, which differs between them only in sample type
// and upper clamp. It checks the arguments, pads the whole source, then sums and writes one output
// row at a time. The kernel reads only the padded copy, so rows already written cannot leak into
// later sums. All rows share one sums buffer, so they must be processed one after another.
template <class S, int kMax>
BOOL ConvolveT(ImageWorker &w, const S *src, int width, int height, UINT channels, int srcStride, S *dst,
               int dstStride, UINT kernelWidth, UINT kernelHeight, const double *kernel, double scale,
               UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    // An even size has no centre tap; this test also turns away a size of zero.
    if (width < 0 || height < 0 || !kernel || kernelWidth % 2 == 0 || kernelHeight % 2 == 0 ||
        !FilterArgsValid(src, srcStride, dst, dstStride, uint64_t(width), channels))
        return BadArgument(w);
    const UINT mask = UsedMask(flags, channels);
    if (width == 0 || height == 0 || channels == 0) return TRUE;
    const bool plainSum = (flags & kConvolvePlainSum) != 0;
    const size_t halfW = kernelWidth / 2, halfH = kernelHeight / 2;
    const size_t rowSamples = size_t(width) * channels;

    // Five taps on 100 pixels give halfW = 2 and 104 padded pixels. A size that CheckedSize
    // rejects leaves both buffers null and ends as kErrNoMemory below.
    const uint64_t paddedPixels = uint64_t(width) + 2 * uint64_t(halfW);
    const auto paddedSamples = CheckedSize({paddedPixels, channels});
    std::unique_ptr<S[]> padded;
    std::unique_ptr<double[]> sums;
    if (mask && paddedSamples) {
        padded = AllocateFilterBlock<S>(uint64_t(*paddedSamples) * uint32_t(height));
        sums = AllocateFilterBlock<double>(rowSamples);
    }
    if (mask && (!padded || !sums)) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    if (mask)
        for (int y = 0; y < height; ++y)
            PadRow(RowAt(src, UINT(y), srcStride), size_t(width), channels, halfW,
                   padded.get() + size_t(y) * *paddedSamples);

    // With no channel selected nothing was allocated, so the callback must return before it
    // touches the buffers.
    return ForEachRow(w, UINT(height), Progress::kPerRow, [&](UINT y) {
        if (!mask) return;
        double *acc = sums.get();
        for (size_t i = 0; i < rowSamples; ++i) acc[i] = 0;
        for (size_t k = 0; k < kernelHeight; ++k) {
            // Signed 64-bit arithmetic lets rows above the image go negative before clamping: y =
            // 0 with halfH = 1 and k = 0 gives -1, which reads row 0.
            const int64_t r = int64_t(y) - int64_t(halfH) + int64_t(k);
            const int64_t row = r < 0 ? 0 : r >= height ? height - 1 : r;
            const S *line = padded.get() + size_t(row) * *paddedSamples;
            const double *taps = kernel + k * kernelWidth;
            for (size_t l = 0; l < kernelWidth; ++l) {
                const double t = taps[l];
                // The line starts halfW pixels left of the image, so tap l meets pixel x + l -
                // halfW; the kernel is applied unflipped.
                const S *in = line + l * channels;
                for (size_t i = 0; i < rowSamples; ++i) acc[i] += t * in[i];
            }
        }
        const S *p = RowAt(src, y, srcStride);
        S *out = RowAt(dst, y, dstStride);
        for (size_t c = 0; c < channels; ++c) {
            // Sums cover every channel, but unselected ones are not written to dst.
            if (!(mask & (1u << c))) continue;
            for (size_t i = c; i < rowSamples; i += channels) {
                // With a source sample of 100, scale 0.5 and a sum of 60, the plain form gives 30
                // and the other 70.
                const double v = plainSum ? scale * acc[i] : p[i] - scale * acc[i];
                out[i] = static_cast<S>(TruncateClamped(v, 0, kMax));
            }
        }
    });
}

}  // namespace

BOOL ApplyConvolutionFilter(ImageWorker &w, const BYTE *src, int width, int height, UINT channels, int srcStride,
                            BYTE *dst, int dstStride, UINT kernelWidth, UINT kernelHeight, const double *kernel,
                            double scale, UINT flags) {
    return ConvolveT<BYTE, 255>(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                kernelHeight, kernel, scale, flags);
}
BOOL ApplyConvolutionFilter(ImageWorker &w, const WORD *src, int width, int height, UINT channels, int srcStride,
                            WORD *dst, int dstStride, UINT kernelWidth, UINT kernelHeight, const double *kernel,
                            double scale, UINT flags) {
    return ConvolveT<WORD, 65535>(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                  kernelHeight, kernel, scale, flags);
}
