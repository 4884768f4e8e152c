// The image filters over fuzzed sizes, strides, kernels, structuring
// elements, sigmas and flags. Every buffer is exactly as large as its
// arguments say (rows of the last row's pixels only, no padding after it), so
// the sanitizer sees any access beyond them.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A caller image of `rows` rows of `rowSamples` samples at `stride` samples
// (negative: bottom-up, the first row at the end of the block).
template <class S>
struct Image {
    std::vector<S> block;
    // Points at the first row inside `block`, so the block must keep its size and outlive every
    // use of this pointer. A copied Image would still point into the original's block.
    S *base = nullptr;
    Image(uint32_t rows, uint64_t rowSamples, int stride, const uint8_t *fill, size_t fillSize) {
        const uint64_t magnitude = uint64_t(stride < 0 ? -int64_t(stride) : stride);
        // The last row contributes only its samples, not a full stride. With 3 rows of 10 samples
        // at stride -12 that is 2 * 12 + 10 = 34 samples.
        const size_t count = rows ? size_t((rows - 1) * magnitude + rowSamples) : 0;
        block.resize(count ? count : 0);
        // The fill repeats over the whole block. For 16-bit samples, 257 copies the byte into both
        // halves (0x12 becomes 0x1212), so the full range is reached. Without fill, samples are
        // their own index, cut to the type.
        for (size_t i = 0; i < count; ++i) block[i] = S(fillSize ? fill[i % fillSize] * (sizeof(S) == 2 ? 257 : 1) : i);
        base = block.data();
        // The first row is the last one stored: in the 3-row example at stride -12 it starts at
        // sample 24, and two steps of -12 end at sample 0.
        if (stride < 0 && rows) base += size_t((rows - 1) * magnitude);
        if (!count) base = reinterpret_cast<S *>(alignof(S) * 16);  // a non-null pointer nothing may touch
    }
};

// The top five byte values select extreme sigmas; the rest give 0 to 15.625 in steps of 1/16, so
// 40 is 2.5.
double Sigma(uint8_t b) {
    switch (b) {
        case 255: return std::numeric_limits<double>::quiet_NaN();
        case 254: return std::numeric_limits<double>::infinity();
        case 253: return 1e12;
        case 252: return -2;
        case 251: return 1e-300;
        default: return b / 16.0;
    }
}

template <class S>
void RunFilters(uint8_t op, FuzzInput &p) {
    // Parameters are taken in a fixed order, so moving or adding a read changes what every saved
    // input means. Inputs that end early supply zeros, and zero sizes are among the cases tried.
    const uint32_t width = p.Byte() % 40, height = p.Byte() % 40, channels = p.Byte() % 10;
    const uint8_t strideByte = p.Byte();
    const uint8_t mask = p.Byte();
    const int64_t rowSamples = int64_t(width) * channels;
    // The low three bits add padding and bit 6 takes one sample away. For 15 samples a row, 0x42
    // gives 16, 0x40 gives 14 (one short) and 0xC0 gives -14.
    int stride = int(rowSamples + (strideByte & 7)) - ((strideByte & 0x40) ? 1 : 0);  // may be short
    if (strideByte & 0x80) stride = -stride;
    const uint32_t kw = p.Byte() % 12, kh = p.Byte() % 12;
    const int level = int8_t(p.Byte());
    const double sigma = Sigma(p.Byte());
    const uint8_t extra = p.Byte();
    size_t restSize;
    // Rest does not consume anything, so the source image and the kernel are both built from these
    // same bytes.
    const uint8_t *rest = p.Rest(restSize);

    Image<S> src(height, uint64_t(rowSamples), stride, rest, restSize);
    Image<S> dst(height, uint64_t(rowSamples), stride, nullptr, 0);
    std::vector<double> kernel(size_t(kw) * kh);
    // Coefficients run from -4 to 3.96875, and byte 160 gives 1.0. With no bytes left, each one is
    // 1/32.
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = (restSize ? int(rest[i % restSize]) - 128 : 1) / 32.0;
    // A kernel with a zero side is passed as a null pointer.
    const double *k = kernel.empty() ? nullptr : kernel.data();
    const double matrix[9] = {kernel.size() > 8 ? kernel[8] : 1, -1, 0, 2, 1, 0.5, -0.25, 0, 3};
    const UINT32 w = width, h = height, ch = channels;
    const bool wide = sizeof(S) == 2;
    // Both arms of each conditional below compile for either sample type, which is why the
    // pointers are cast; only the arm matching S runs.
    switch (op % 7) {
        case 0:
            wide ? _PX3SharpenImage16((const WORD *)src.base, w, h, ch, stride, (WORD *)dst.base, stride, level, mask)
                 : _PX3SharpenImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, level, mask);
            break;
        case 1:
            wide ? _PX3BlurImage16((const WORD *)src.base, w, h, ch, stride, (WORD *)dst.base, stride, level, mask)
                 : _PX3BlurImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, level, mask);
            break;
        case 2:
            wide ? _PX3MedianFilterImage16((const WORD *)src.base, w, h, ch, stride, (WORD *)dst.base, stride, mask)
                 : _PX3MedianFilterImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, mask);
            break;
        case 3:
            // Only the 8-bit instantiation calls this one; for 16-bit samples the case does
            // nothing.
            if (!wide)
                _PX3ApplyMatrixToImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, extra & 1,
                                       (extra >> 1) / 16.0, matrix, mask);
            break;
        case 4: {
            // The mask is a single byte, so flag 0x100 has to come from another bit.
            const UINT32 flags = mask | ((extra & 1) ? 0x100u : 0u);
            // Only the argument is negated; the blocks are still sized from the positive width.
            const INT32 sw = (extra & 2) ? -INT32(w) : INT32(w);
            wide ? _PX3ApplyConvolutionFilterToImage16((const WORD *)src.base, sw, INT32(h), ch, stride,
                                                       (WORD *)dst.base, stride, kw, kh, k, extra / 64.0, flags)
                 : _PX3ApplyConvolutionFilterToImage((const BYTE *)src.base, sw, INT32(h), ch, stride,
                                                     (BYTE *)dst.base, stride, kw, kh, k, extra / 64.0, flags);
            break;
        }
        case 5:
            wide ? _PX3GaussianBlurImage16((const WORD *)src.base, w, h, ch, stride, (WORD *)dst.base, stride, sigma,
                                           mask)
                 : _PX3GaussianBlurImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, sigma,
                                         mask);
            break;
        case 6:
            wide ? _PX3UnsharpMaskImage16((const WORD *)src.base, w, h, ch, stride, (WORD *)dst.base, stride, extra,
                                          level / 8.0, sigma, mask)
                 : _PX3UnsharpMaskImage((const BYTE *)src.base, w, h, ch, stride, (BYTE *)dst.base, stride, extra,
                                        level / 8.0, sigma, mask);
            break;
    }
}

// The grey and in-place operations: morphology, despeckling, the normalized
// difference, arrays of doubles, deinterlacing and field extraction.
void RunOthers(uint8_t op, FuzzInput &p) {
    const uint32_t width = p.Byte() % 40, height = p.Byte() % 40, channels = p.Byte() % 10;
    const uint8_t strideByte = p.Byte();
    const uint8_t mask = p.Byte();
    const uint32_t size = p.Byte() % 12;
    const uint8_t extra = p.Byte(), flags = p.Byte();
    size_t restSize;
    const uint8_t *rest = p.Rest(restSize);
    // Same stride encoding as in RunFilters, but worked out per case because the samples in a row
    // differ: width for grey images, width times channels for the others.
    auto strideFor = [&](int64_t rowSamples) {
        int s = int(rowSamples + (strideByte & 7)) - ((strideByte & 0x40) ? 1 : 0);
        return (strideByte & 0x80) ? -s : s;
    };
    switch (op % 7) {
        case 0:
        case 1: {
            const int stride = strideFor(width);
            Image<BYTE> src(height, width, stride, rest, restSize), dst(height, width, stride, nullptr, 0);
            std::vector<INT32> element(size_t(size) * size);
            // The large factor reaches the ends of INT32 without overflowing: -128 * 0x1000000 is
            // exactly the minimum, and 127 * 0x1000000 is 2130706432.
            for (size_t i = 0; i < element.size(); ++i)
                element[i] = restSize ? (int32_t(rest[i % restSize]) - 128) * ((extra & 1) ? 0x1000000 : 1) : 0;
            const INT32 sw = (extra & 2) ? -INT32(width) : INT32(width);
            const INT32 *e = element.empty() ? nullptr : element.data();
            if (op % 7 == 0)
                _PX3MorphoDilationGray(src.base, sw, INT32(height), stride, e, INT32(size), dst.base, stride);
            else
                _PX3MorphoErosionGray(src.base, sw, INT32(height), stride, e, INT32(size), dst.base, stride);
            break;
        }
        case 2: {
            const int stride = strideFor(int64_t(width) * channels);
            // A single image serves as input and output, since the operation works in place.
            Image<BYTE> img(height, uint64_t(width) * channels, stride, rest, restSize);
            _PX3DespeckleImage(img.base, width, height, channels, stride, mask);
            break;
        }
        case 3: {
            // These arrays have no stride: width times height bytes, and null pointers when that
            // is zero.
            const size_t n = size_t(width) * height;
            std::vector<BYTE> a(n), b(n), out(n);
            for (size_t i = 0; i < n; ++i) a[i] = restSize ? rest[i % restSize] : 0, b[i] = BYTE(i * 7);
            // Both limits lie between -2.56 and 2.54 and are independent, so low may exceed high.
            const double low = (int(extra) - 128) / 50.0, high = (int(flags) - 128) / 50.0;
            _PX3FindNormalizedDifference(n ? a.data() : nullptr, n ? b.data() : nullptr, n ? out.data() : nullptr,
                                         width, height, low, high, size * 20.0);
            break;
        }
        case 4: {
            const int stride = strideFor(int64_t(width) * channels);
            Image<double> img(height, uint64_t(width) * channels, stride, rest, restSize);
            // At least one element keeps the pointer valid for zero channels. The four array
            // arguments share this vector; with 3 channels and extra 10 it holds -20, -10, 0.
            std::vector<double> v(channels ? channels : 1);
            for (size_t i = 0; i < v.size(); ++i) v[i] = double(int(i) - 2) * extra;
            _PX3DoubleArrayOffset(img.base, width, height, channels, stride, v.data(), v.data(), v.data(), v.data());
            break;
        }
        case 5: {
            const uint32_t bpp = channels;
            const int stride = strideFor(int64_t(width) * bpp);
            Image<BYTE> img(height, uint64_t(width) * bpp, stride, rest, restSize);
            _PX3Deinterlace(img.base, width, height, bpp, stride, flags);
            break;
        }
        case 6: {
            const uint32_t bpp = channels;
            const int stride = strideFor(int64_t(width) * bpp);
            Image<BYTE> img(height, uint64_t(width) * bpp, stride, rest, restSize);
            // Room for half the rows, rounded down and without padding: 4 x 5 pixels at bpp 3 need
            // 4 * 3 * 2 = 24 bytes. The minimum of 1 avoids an empty vector.
            std::vector<BYTE> out(std::max<size_t>(size_t(width) * bpp * (height / 2), 1));
            _PXDeinterlaceCollapse(img.base, width, height, bpp, stride, out.data(), flags);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput p(data, size);
    // Bit 6 is tested first, so bit 7 picks 16-bit samples only when bit 6 is clear. RunOthers
    // gets the whole byte, so there both bits also count in op % 7: 0x40 is 64 and selects case 1.
    const uint8_t op = p.Byte();
    if (op & 0x40)
        RunOthers(op, p);
    else if (op & 0x80)
        RunFilters<WORD>(op & 0x3F, p);
    else
        RunFilters<BYTE>(op & 0x3F, p);
    return 0;
}
