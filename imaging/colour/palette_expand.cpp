// Palette indices to colour, and three channels to four.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_convert.h"
#include "imaging/colour/row_loop.h"

#include <cstdint>

namespace {

// Each entry is the output pixel's bytes with byte 0 in the low byte.
void BuildExpansionTable(const RGBQUAD *palette, UINT flags, bool withAlpha, uint32_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD &q = palette[i];
        const uint32_t first = (flags & kFlagBGR) ? q.rgbBlue : q.rgbRed;
        const uint32_t third = (flags & kFlagBGR) ? q.rgbRed : q.rgbBlue;
        table[i] = first | static_cast<uint32_t>(q.rgbGreen) << 8 | third << 16 |
                   (withAlpha ? static_cast<uint32_t>(q.rgbReserved) << 24 : 0);
    }
}

BOOL ExpandIndices(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out,
                   int outStride, const RGBQUAD *palette, UINT flags, bool withAlpha) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image8 || !out || !palette) return BadArgument(w);
    uint32_t table[256];
    BuildExpansionTable(palette, flags, withAlpha, table);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const BYTE *in = RowAt(image8, y, inStride);
        BYTE *o = RowAt(out, y, outStride);
        if (withAlpha)
            IndexRowToRGBA(in, o, width, table);
        else
            IndexRowToRGB(in, o, width, table);
    });
}

}  // namespace

BOOL ImageWorker::EightBitToRGB(const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out, int outStride,
                                UINT, const RGBQUAD *palette, UINT flags) {
    return ExpandIndices(*this, image8, width, height, inStride, out, outStride, palette, flags, false);
}

BOOL EightBitToRGBA(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out,
                    int outStride, const RGBQUAD *palette, UINT flags) {
    return ExpandIndices(w, image8, width, height, inStride, out, outStride, palette, flags, true);
}

BOOL ImageWorker::RGBToRGBA(const BYTE *rgb, UINT width, UINT height, int rgbStride, BYTE *out, int outStride,
                            BYTE alpha) {
    CallDepthGuard guard;
    error = kErrNone;
    if (!rgb || !out) return BadArgument(*this);
    return ForEachRow(*this, height, Progress::kPerRow,
                      [&](UINT y) { RGBRowToRGBA(RowAt(rgb, y, rgbStride), RowAt(out, y, outStride), width, alpha); });
}
