// Grey from colour.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_loop.h"

namespace {

// The 8-bit weights sum to 1024: integer arithmetic, truncated, no rounding.
inline BYTE Grey8(const BYTE *p, UINT flags) {
    const unsigned r = (flags & kFlagBGR) ? p[2] : p[0];
    const unsigned g = p[1];
    const unsigned b = (flags & kFlagBGR) ? p[0] : p[2];
    return static_cast<BYTE>((306 * r + 601 * g + 117 * b) >> 10);
}

// The two channel orders add the three terms in different orders, which can
// differ in the last place (white gives 65535 for R, G, B and 65534 for
// B, G, R): keep each order as it stands.
inline WORD Grey16(const WORD *p, UINT flags) {
    double y;
    if (flags & kFlagBGR)
        y = (0.299 * p[2] + 0.587 * p[1]) + 0.114 * p[0];
    else
        y = (0.587 * p[1] + 0.114 * p[2]) + 0.299 * p[0];
    return static_cast<WORD>(static_cast<int>(y));
}

}  // namespace

BOOL ImageToGrayScale(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                      UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || (bytesPerPixel != 3 && bytesPerPixel != 4)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) p[0] = p[1] = p[2] = Grey8(p, flags);
    });
}

BOOL ImageToGrayScale8Bit(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                          BYTE *out, int outStride, UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !out || (bytesPerPixel != 3 && bytesPerPixel != 4)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const BYTE *p = RowAt(image, y, rowStride);
        BYTE *o = RowAt(out, y, outStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) o[x] = Grey8(p, flags);
    });
}

BOOL ImageToGrayScale16(ImageWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                        UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || (channels != 3 && channels != 4)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        WORD *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += channels) p[0] = p[1] = p[2] = Grey16(p, flags);
    });
}
