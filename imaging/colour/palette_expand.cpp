// Palette indices to colour, and three channels to four.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_convert.h"
#include "imaging/colour/row_loop.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Entries first..last of the table, each the output pixel's bytes with byte
// 0 in the low byte.
void FillExpansionTable(const RGBQUAD *palette, UINT flags, bool withAlpha, uint32_t table[256], unsigned first,
                        unsigned last) {
    for (unsigned i = first; i <= last; ++i) {
        const RGBQUAD &q = palette[i];
        const uint32_t red = (flags & kFlagBGR) ? q.rgbBlue : q.rgbRed;
        const uint32_t blue = (flags & kFlagBGR) ? q.rgbRed : q.rgbBlue;
        table[i] = red | static_cast<uint32_t>(q.rgbGreen) << 8 | blue << 16 |
                   (withAlpha ? static_cast<uint32_t>(q.rgbReserved) << 24 : 0);
    }
}

// The largest index of a row (16 at a time where SSE2 is there: the scan
// runs before every row's expansion and must cost little beside it).
BYTE RowMaximum(const BYTE *row, UINT width) {
    UINT x = 0;
    BYTE m = 0;
#ifdef __SSE2__
    if (width >= 16) {
        __m128i v = _mm_setzero_si128();
        for (; x + 16 <= width; x += 16)
            v = _mm_max_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x)));
        v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
        v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
        v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
        v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
        m = static_cast<BYTE>(_mm_cvtsi128_si32(v));
    }
#endif
    for (; x < width; ++x) m = row[x] > m ? row[x] : m;
    return m;
}

BOOL ExpandIndices(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out,
                   int outStride, const RGBQUAD *palette, UINT flags, bool withAlpha) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image8 || !out || !palette) return BadArgument(w);
    // The caller's palette need only hold the entries its image uses (two for
    // a 1-bit image, sixteen for a 4-bit one): the table grows to the largest
    // index met so far, so no entry beyond it is read.
    uint32_t table[256];
    unsigned entries = 0;
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const BYTE *in = RowAt(image8, y, inStride);
        BYTE *o = RowAt(out, y, outStride);
        if (width == 0) return;
        const unsigned top = RowMaximum(in, width);
        if (top >= entries) {
            FillExpansionTable(palette, flags, withAlpha, table, entries, top);
            entries = top + 1;
        }
        if (withAlpha)
            IndexRowToRGBA(in, o, width, table);
        else
            IndexRowToRGB(in, o, width, table);
    });
}

}  // namespace

BOOL EightBitToRGB(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out, int outStride,
                   UINT, const RGBQUAD *palette, UINT flags) {
    return ExpandIndices(w, image8, width, height, inStride, out, outStride, palette, flags, false);
}

BOOL EightBitToRGBA(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out,
                    int outStride, const RGBQUAD *palette, UINT flags) {
    return ExpandIndices(w, image8, width, height, inStride, out, outStride, palette, flags, true);
}

BOOL RGBToRGBA(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, BYTE *out, int outStride,
               BYTE alpha) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !out) return BadArgument(w);
    return ForEachRow(w, height, Progress::kPerRow,
                      [&](UINT y) { RGBRowToRGBA(RowAt(rgb, y, rgbStride), RowAt(out, y, outStride), width, alpha); });
}
