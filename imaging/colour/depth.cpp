// Sample depth, byte order and 16-bit pixels.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_loop.h"

#include <cstddef>

// Converts the samples of an image row by row: bytes widened to words, words narrowed to bytes,
// the two bytes of a word exchanged, or three bytes packed into one 16-bit pixel. Each function
// checks its pointers, then hands ForEachRow a lambda that converts one row independently of the
// others. The first three treat a row as width * channels plain samples, so channel order does not
// matter to them; they report no progress and so cannot be cancelled midway.
BOOL Convert8bpcTo16bpc(ImageWorker &w, const BYTE *in, UINT width, UINT height, UINT channels, int inStride,
                        WORD *out, int outStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!in || !out || static_cast<const void *>(in) == static_cast<const void *>(out)) return BadArgument(w);
    const size_t samples = static_cast<size_t>(width) * channels;
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const BYTE *s = RowAt(in, y, inStride);
        WORD *d = RowAt(out, y, outStride);
        // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes
        // 65535.
        for (size_t i = 0; i < samples; ++i) d[i] = static_cast<WORD>(s[i] * 257);
    });
}

BOOL Convert16bpcTo8bpc(ImageWorker &w, const WORD *in, UINT width, UINT height, UINT channels, int inStride,
                        BYTE *out, int outStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!in || !out || static_cast<const void *>(in) == static_cast<const void *>(out)) return BadArgument(w);
    const size_t samples = static_cast<size_t>(width) * channels;
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const WORD *s = RowAt(in, y, inStride);
        BYTE *d = RowAt(out, y, outStride);
        for (size_t i = 0; i < samples; ++i) {
            // The high byte, rounded up when the low byte lies more than 128
            // above it (h can be 255 only when l - h <= 0).
            const int h = s[i] >> 8, l = s[i] & 0xFF;
            // For 0x10C0, h = 16 and l = 192; the difference 176 exceeds 128, so the result is 17.
            // A sample widened by Convert8bpcTo16bpc has l == h and returns to its byte.
            d[i] = static_cast<BYTE>(l - h > 128 ? h + 1 : h);
        }
    });
}

BOOL SwapByteOrderIn16bpcImage(ImageWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image) return BadArgument(w);
    const size_t samples = static_cast<size_t>(width) * channels;
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        WORD *p = RowAt(image, y, rowStride);
        for (size_t i = 0; i < samples; ++i) p[i] = static_cast<WORD>(p[i] << 8 | p[i] >> 8);
    });
}

BOOL RGB24ToRGB16(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, WORD *out, BOOL fiveFiveFive,
                  BOOL topBit) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !out) return BadArgument(w);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const unsigned top = (fiveFiveFive && topBit) ? 0x8000u : 0u;
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        // There are no stride parameters: rows must follow each other without padding in both
        // buffers.
        const BYTE *s = rgb + y * rowBytes;
        WORD *d = out + static_cast<size_t>(y) * width;
        for (UINT x = 0; x < width; ++x, s += 3) {
            const unsigned r = s[0], g = s[1], b = s[2];
            // R, G, B = 255, 128, 8 packs to 0xFC01 as 5-6-5 and to 0x7E01 as 5-5-5, or 0xFE01
            // with the top bit.
            d[x] = static_cast<WORD>(fiveFiveFive ? ((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | top)
                                                  : ((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
        }
    });
}
