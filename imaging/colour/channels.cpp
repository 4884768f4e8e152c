// Channel order, interleaving and channel shifts.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_convert.h"
#include "imaging/colour/row_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Swaps samples 0 and 2 of the pixels in place. Byte images go through the row helpers, where a
// channel count other than 3 takes the four-channel one; wider samples step by channels and need
// at least three of them.
template <class T>
BOOL SwapRedBlueT(ImageWorker &w, T *image, UINT width, UINT height, int rowStride, UINT channels) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        T *p = RowAt(image, y, rowStride);
        if constexpr (sizeof(T) == 1) {
            if (channels == 3)
                SwapRedBlueRow3(p, width);
            else
                SwapRedBlueRow4(p, width);
        } else {
            for (UINT x = 0; x < width; ++x, p += channels) std::swap(p[0], p[2]);
        }
    });
}

// Separates interleaved samples into one plane per channel. buffers must hold channels entries; a
// row is walked once per channel, starting at sample c and stepping a whole pixel, so with 4
// channels pixel 2 of channel 1 comes from sample 9.
template <class T>
BOOL SplitImageT(ImageWorker &w, const T *image, UINT width, UINT height, UINT channels, int rowStride, T **buffers,
                 int bufferStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !buffers || channels == 0) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const T *row = RowAt(image, y, rowStride);
        for (UINT c = 0; c < channels; ++c) {
            // A null entry skips that channel, so a caller can extract just the planes it wants.
            if (!buffers[c]) continue;
            T *out = RowAt(buffers[c], y, bufferStride);
            const T *p = row + c;
            for (UINT x = 0; x < width; ++x, p += channels) out[x] = *p;
        }
    });
}

// The inverse of SplitImageT: the same walk, with the interleaved image as the destination.
template <class T>
BOOL CombineImageChannelsT(ImageWorker &w, T **buffers, UINT width, UINT height, UINT channels, int bufferStride,
                           T *out, int outStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!buffers || !out || channels == 0) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        T *row = RowAt(out, y, outStride);
        for (UINT c = 0; c < channels; ++c) {
            // A channel without a buffer keeps the samples already in out, so planes can be merged
            // into an existing image.
            if (!buffers[c]) continue;
            const T *in = RowAt(buffers[c], y, bufferStride);
            T *p = row + c;
            for (UINT x = 0; x < width; ++x, p += channels) *p = in[x];
        }
    });
}

// Splits four-sample pixels into colour and alpha. Either output may be null, but not both, since
// there would be nothing to write.
template <class T>
BOOL SplitRGBAT(ImageWorker &w, const T *rgba, UINT width, UINT height, int rgbaStride, T *rgbOut, int rgbStride,
                T *alphaOut, int alphaStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgba || (!rgbOut && !alphaOut)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const T *p = RowAt(rgba, y, rgbaStride);
        T *rgb = rgbOut ? RowAt(rgbOut, y, rgbStride) : nullptr;
        T *a = alphaOut ? RowAt(alphaOut, y, alphaStride) : nullptr;
        for (UINT x = 0; x < width; ++x, p += 4) {
            // rgb moves on 3 samples while p moves 4, and the test keeps a null rgb from being
            // advanced.
            if (rgb) {
                rgb[0] = p[0];
                rgb[1] = p[1];
                rgb[2] = p[2];
                rgb += 3;
            }
            if (a) a[x] = p[3];
        }
    });
}

// Builds four-sample pixels from three-sample ones. alpha may be null; the pixels then get
// defaultAlpha, which must be in the units of T, as it is stored unscaled.
template <class T>
BOOL CombineRGBAT(ImageWorker &w, const T *rgb, UINT width, UINT height, int rgbStride, const T *alpha,
                  int alphaStride, T *out, int outStride, T defaultAlpha) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !out) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const T *s = RowAt(rgb, y, rgbStride);
        const T *a = alpha ? RowAt(alpha, y, alphaStride) : nullptr;
        T *d = RowAt(out, y, outStride);
        for (UINT x = 0; x < width; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = a ? a[x] : defaultAlpha;
        }
    });
}

// The bytes an image of `rows` rows of `rowBytes` bytes, `stride` apart,
// covers, relative to its first row.
struct ByteSpan {
    // Half-open: lo is 0 or negative, hi lies one past the last byte.
    ptrdiff_t lo, hi;
};
// Needs at least one row. A negative stride puts later rows before the first: 3 rows of 8 bytes at
// stride -10 span -20..8, at stride 10 they span 0..28.
ByteSpan SpanOf(int rows, int stride, size_t rowBytes) {
    const ptrdiff_t last = static_cast<ptrdiff_t>(rows - 1) * stride;
    return {std::min<ptrdiff_t>(0, last), std::max<ptrdiff_t>(0, last) + static_cast<ptrdiff_t>(rowBytes)};
}

// Addresses are compared as integers because the two pointers may belong to different buffers.
// Blocks that merely touch do not count as overlapping.
bool Overlap(const BYTE *a, ByteSpan sa, const BYTE *b, ByteSpan sb) {
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a) + sa.lo, a1 = reinterpret_cast<uintptr_t>(a) + sa.hi;
    const uintptr_t b0 = reinterpret_cast<uintptr_t>(b) + sb.lo, b1 = reinterpret_cast<uintptr_t>(b) + sb.hi;
    return a0 < b1 && b0 < a1;
}

}  // namespace

// The paired byte and WORD overloads from here on pick the sample type; the call-depth guard, the
// error reset and the argument checks sit in the templates.
BOOL SwapRedBlue(ImageWorker &w, BYTE *image, UINT width, UINT height, int rowStride, UINT channels) {
    return SwapRedBlueT(w, image, width, height, rowStride, channels);
}
BOOL SwapRedBlue(ImageWorker &w, WORD *image, UINT width, UINT height, int rowStride, UINT channels) {
    return SwapRedBlueT(w, image, width, height, rowStride, channels);
}

BOOL SplitImage(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                BYTE **buffers, int bufferStride) {
    return SplitImageT(w, image, width, height, channels, rowStride, buffers, bufferStride);
}
BOOL SplitImage(ImageWorker &w, const WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                WORD **buffers, int bufferStride) {
    return SplitImageT(w, image, width, height, channels, rowStride, buffers, bufferStride);
}

BOOL CombineImageChannels(ImageWorker &w, BYTE **buffers, UINT width, UINT height, UINT channels, int bufferStride,
                          BYTE *out, int outStride) {
    return CombineImageChannelsT(w, buffers, width, height, channels, bufferStride, out, outStride);
}
BOOL CombineImageChannels(ImageWorker &w, WORD **buffers, UINT width, UINT height, UINT channels, int bufferStride,
                          WORD *out, int outStride) {
    return CombineImageChannelsT(w, buffers, width, height, channels, bufferStride, out, outStride);
}

BOOL SplitRGBAToRGBPlusA(ImageWorker &w, const BYTE *rgba, UINT width, UINT height, int rgbaStride, BYTE *rgbOut,
                         int rgbStride, BYTE *alphaOut, int alphaStride) {
    return SplitRGBAT(w, rgba, width, height, rgbaStride, rgbOut, rgbStride, alphaOut, alphaStride);
}
BOOL SplitRGBAToRGBPlusA(ImageWorker &w, const WORD *rgba, UINT width, UINT height, int rgbaStride, WORD *rgbOut,
                         int rgbStride, WORD *alphaOut, int alphaStride) {
    return SplitRGBAT(w, rgba, width, height, rgbaStride, rgbOut, rgbStride, alphaOut, alphaStride);
}

BOOL CombineRGBAndAToRGBA(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, const BYTE *alpha,
                          int alphaStride, BYTE *out, int outStride, BYTE defaultAlpha) {
    return CombineRGBAT(w, rgb, width, height, rgbStride, alpha, alphaStride, out, outStride, defaultAlpha);
}
// The 16-bit form's default alpha is a byte value (0..255), not 0..65535.
BOOL CombineRGBAndAToRGBA(ImageWorker &w, const WORD *rgb, UINT width, UINT height, int rgbStride, const WORD *alpha,
                          int alphaStride, WORD *out, int outStride, UINT defaultAlpha) {
    return CombineRGBAT(w, rgb, width, height, rgbStride, alpha, alphaStride, out, outStride,
                        static_cast<WORD>(defaultAlpha & 0xFF));
}

// Output byte j of a pixel comes from input byte order[j]: order 2, 1, 0 turns 10, 20, 30 into 30,
// 20, 10. Entries may repeat. With fewer entries than bytes per pixel, the remaining output bytes
// are left as they were.
BOOL ReorderChannels(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                     BYTE *out, int outStride, const BYTE *order, UINT orderCount) {
    CallDepthGuard guard;
    w.error = kErrNone;
    // More entries than bytes per pixel would write into the next pixel and
    // past the last one.
    if (!image || !order || orderCount == 0 || orderCount > bytesPerPixel) return BadArgument(w);
    // Entries are checked before a row is touched, so a refused call leaves the image unchanged;
    // an entry equal to bytesPerPixel would already read the next pixel.
    for (UINT j = 0; j < orderCount; ++j)
        if (order[j] >= bytesPerPixel) return BadArgument(w);

    // The same rows as output is the in-place case: gather first, or a
    // permutation reads bytes it has already overwritten.
    const bool inPlace = !out || (out == image && outStride == rowStride);
    std::vector<BYTE> gathered(inPlace ? orderCount : 0);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        if (inPlace) {
            for (UINT x = 0; x < width; ++x, p += bytesPerPixel) {
                for (UINT j = 0; j < orderCount; ++j) gathered[j] = p[order[j]];
                std::memcpy(p, gathered.data(), orderCount);
            }
        } else {
            // Writes directly, which relies on out sharing no bytes with the image.
            BYTE *o = RowAt(out, y, outStride);
            for (UINT x = 0; x < width; ++x, p += bytesPerPixel, o += bytesPerPixel)
                for (UINT j = 0; j < orderCount; ++j) o[j] = p[order[j]];
        }
    });
}

// Moves the channels selected by channelMask (bit i for channel i) by dx and dy and copies the
// others from their own place. An output pixel looks back to its source: with dx 2, column 5 reads
// column 3, while columns 0 and 1 get fill.
BOOL ShiftImageChannels(ImageWorker &w, const BYTE *src, int width, int height, UINT channels, int srcStride,
                        BYTE *dst, int dstStride, int dx, int dy, BYTE fill, UINT channelMask) {
    CallDepthGuard guard;
    w.error = kErrNone;
    const bool shifted = dx != 0 || dy != 0;
    if (!src || !dst || channels > 8 || (!shifted && srcStride != dstStride)) return BadArgument(w);
    // An empty image succeeds; from here on there is at least one row, as height - 1 and SpanOf
    // require.
    if (width <= 0 || height <= 0) return TRUE;
    const size_t rowBytes = static_cast<size_t>(width) * channels;

    if (!shifted) {
        // One block from the first row to the last row's last pixel: the
        // padding after the last row may lie beyond the caller's buffer.
        if (dstStride >= 0) {
            // The strides are equal here, so one move carries the padding between rows along: 3
            // rows of 12 bytes at stride 16 take 44 bytes, not 48. memmove allows the two blocks
            // to overlap.
            std::memmove(dst, src, static_cast<size_t>(height - 1) * static_cast<size_t>(dstStride) + rowBytes);
        } else {
            // With a negative stride the later rows lie before dst, so a single block starting
            // there would miss them.
            for (int y = 0; y < height; ++y)
                std::memmove(RowAt(dst, static_cast<UINT>(y), dstStride), RowAt(src, static_cast<UINT>(y), srcStride),
                             rowBytes);
        }
        return TRUE;
    }

    // Shifted channels read pixels that an overlapping destination may
    // already have overwritten: read from a copy then.
    const ByteSpan srcSpan = SpanOf(height, srcStride, rowBytes);
    // Declared outside the branch because src may point into it until the last row is done.
    std::vector<BYTE> copy;
    if (Overlap(src, srcSpan, dst, SpanOf(height, dstStride, rowBytes))) {
        copy.assign(src + srcSpan.lo, src + srcSpan.hi);
        // copy begins at the lowest byte, so the first row sits -lo bytes in: with lo = -20 it is
        // at copy.data() + 20, and the source stride, negative or not, still works.
        src = copy.data() - srcSpan.lo;
    }
    return ForEachRow(w, static_cast<UINT>(height), Progress::kPerRow, [&](UINT yu) {
        const int y = static_cast<int>(yu);
        const BYTE *own = RowAt(src, yu, srcStride);
        const int64_t sy = static_cast<int64_t>(y) - dy;  // 64 bits: dy may be any int
        const bool rowInside = sy >= 0 && sy < height;
        // Null for a source row outside the image; it is not read then, because inside is false
        // too.
        const BYTE *moved = rowInside ? RowAt(src, static_cast<UINT>(sy), srcStride) : nullptr;
        BYTE *d = RowAt(dst, yu, dstStride);
        for (int x = 0; x < width; ++x) {
            const int64_t sx = static_cast<int64_t>(x) - dx;
            const bool inside = rowInside && sx >= 0 && sx < width;
            for (UINT i = 0; i < channels; ++i) {
                BYTE v;
                if (!(channelMask & (1u << i)))
                    v = own[static_cast<size_t>(x) * channels + i];
                else
                    v = inside ? moved[static_cast<size_t>(sx) * channels + i] : fill;
                d[static_cast<size_t>(x) * channels + i] = v;
            }
        }
    });
}
