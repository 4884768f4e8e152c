// The bilinear resizers of PointWorker: interleaved 8- and 16-bit channels,
// palette images expanded to colour, and 1-bit images to 1 bit or grey.
#include "imaging/resize/bilinear_resize.h"

#include "core/errors.h"
#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "imaging/resize/bilinear.h"
#include "imaging/resize/recent_rows.h"
#include "imaging/resize/resize_args.h"

#include <vector>

namespace {

template <class T>
BOOL ResizeChannels(PointWorker &w, const T *source, uint32_t width, uint32_t height, uint32_t sourceStride,
                    T *target, uint32_t newWidth, uint32_t newHeight, uint32_t targetStride, uint32_t channels) {
    if (!NeedsResampling(w.error, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                         channels))
        return w.error == kErrNone;
    w.error = BilinearResizeRows<T>(
        width, height, newWidth, newHeight, channels, BilinearFinish::kTrunc,
        [&](uint32_t y) { return RowPtr(source, y, sourceStride); },
        [&](uint32_t j) { return RowPtr(target, j, targetStride); }, [](uint32_t) {});
    return w.error == kErrNone;
}

// Checks shared by the palette and 1-bit forms: both buffers, every size, and
// two distinct buffers (the result is computed from the source as it goes).
bool DistinctImagesValid(const void *source, uint32_t width, uint32_t height, const void *target, uint32_t newWidth,
                         uint32_t newHeight) {
    return source && target && source != target && width && height && newWidth && newHeight;
}

// Palette images: a palette, distinct buffers, and strides that cover a row
// of indices and a row of the result.
bool PaletteArgsValid(const BYTE *source, uint32_t width, uint32_t height, uint32_t sourceStride, const BYTE *target,
                      uint32_t newWidth, uint32_t newHeight, uint32_t targetStride, uint32_t targetPixelBytes,
                      const RGBQUAD *palette) {
    return palette && DistinctImagesValid(source, width, height, target, newWidth, newHeight) &&
           sourceStride >= width && targetStride >= static_cast<uint64_t>(targetPixelBytes) * newWidth;
}

inline uint8_t BitAt(const uint8_t *row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Source rows of 1-bit pixels handed to the engine as one byte a pixel,
// through a two-entry table of values.
struct BitRowExpander {
    const BYTE *source;
    uint32_t width, stride;
    uint8_t values[2];
    RecentRows<uint8_t> rows{width};
    const uint8_t *operator()(uint32_t y) {
        return rows.Get(y, [&](uint8_t *row) {
            const BYTE *bits = RowPtr(source, y, stride);
            for (uint32_t x = 0; x < width; ++x) row[x] = values[BitAt(bits, x)];
        });
    }
};

// Source rows of palette indices handed to the engine as the colours of
// their entries, R, G, B (or B, G, R): the channels are interpolated
// independently, so this is the interpolation of palette colours.
struct PaletteRowExpander {
    const BYTE *source;
    uint32_t width, stride;
    const RGBQUAD *palette;
    bool bgr;
    RecentRows<uint8_t> rows{static_cast<size_t>(width) * 3};
    const uint8_t *operator()(uint32_t y) {
        return rows.Get(y, [&](uint8_t *row) {
            const BYTE *indices = RowPtr(source, y, stride);
            for (uint32_t x = 0; x < width; ++x) {
                const RGBQUAD &q = palette[indices[x]];
                row[3 * x] = bgr ? q.rgbBlue : q.rgbRed;
                row[3 * x + 1] = q.rgbGreen;
                row[3 * x + 2] = bgr ? q.rgbRed : q.rgbBlue;
            }
        });
    }
};

bool BitStridesValid(uint32_t width, uint32_t sourceStride, uint64_t targetRowBytes, uint32_t targetStride) {
    return sourceStride >= (static_cast<uint64_t>(width) + 7) / 8 && targetStride >= targetRowBytes;
}

}  // namespace

BOOL ResizeImage(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                 UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    CallDepthGuard depth;
    return ResizeChannels(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                          bytesPerPixel);
}

BOOL ResizeImage16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                   UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    CallDepthGuard depth;
    return ResizeChannels(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride, channels);
}

BOOL ResizeImage8To24(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                      BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, const RGBQUAD *palette,
                      UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!PaletteArgsValid(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, 3,
                          palette)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    PaletteRowExpander expand{source, width, sourceStride, palette, flags != 0};
    w.error = BilinearResizeRows<uint8_t>(
        width, height, newWidth, newHeight, 3, BilinearFinish::kTrunc, expand,
        [&](uint32_t j) { return RowPtr(target, j, targetStride); }, [](uint32_t) {});
    return w.error == kErrNone;
}

BOOL Resize8Bit(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 paletteColors, const RGBQUAD *palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!PaletteArgsValid(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, 1,
                          palette)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (CopyIfSameShape(source, width, height, sourceStride, target, newWidth, newHeight, targetStride, 1u))
        return TRUE;
    // The colours are interpolated as for a 24-bit result, then each target
    // pixel takes the nearest of the caller's colours (at most 256 count).
    CPXColorMatch matcher;
    matcher.SetPalette(palette, paletteColors);
    PaletteRowExpander expand{source, width, sourceStride, palette, false};
    std::vector<uint8_t> colours;
    w.error = BilinearResizeRows<uint8_t>(
        width, height, newWidth, newHeight, 3, BilinearFinish::kTrunc, expand,
        [&](uint32_t) {
            colours.resize(static_cast<size_t>(newWidth) * 3);
            return colours.data();
        },
        [&](uint32_t j) {
            BYTE *row = RowPtr(target, j, targetStride);
            for (uint32_t i = 0; i < newWidth; ++i)
                row[i] = matcher.FindClosest(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
        });
    return w.error == kErrNone;
}

BOOL Resize1Bit(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!DistinctImagesValid(source, width, height, target, newWidth, newHeight) ||
        !BitStridesValid(width, sourceStride, (static_cast<uint64_t>(newWidth) + 7) / 8, targetStride)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    BitRowExpander expand{source, width, sourceStride, {0, 1}};
    std::vector<uint8_t> bits;
    w.error = BilinearResizeRows<uint8_t>(
        width, height, newWidth, newHeight, 1, BilinearFinish::kThreshold, expand,
        [&](uint32_t) {
            bits.resize(newWidth);
            return bits.data();
        },
        [&](uint32_t j) {
            // Only the target's own bits change; the rest of each byte stays.
            BYTE *row = RowPtr(target, j, targetStride);
            for (uint32_t i = 0; i < newWidth; ++i) {
                const BYTE mask = static_cast<BYTE>(0x80u >> (i & 7));
                row[i >> 3] = bits[i] ? static_cast<BYTE>(row[i >> 3] | mask) : static_cast<BYTE>(row[i >> 3] & ~mask);
            }
        });
    return w.error == kErrNone;
}

BOOL ResizeOneTo8Gray(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                      BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!DistinctImagesValid(source, width, height, target, newWidth, newHeight) ||
        !BitStridesValid(width, sourceStride, newWidth, targetStride)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // A clear bit is white and a set bit black, or the reverse with flag bit 0.
    const bool setIsWhite = (flags & 1) != 0;
    BitRowExpander expand{source, width, sourceStride, {setIsWhite ? BYTE(0) : BYTE(255), setIsWhite ? BYTE(255) : BYTE(0)}};
    w.error = BilinearResizeRows<uint8_t>(
        width, height, newWidth, newHeight, 1, BilinearFinish::kTrunc, expand,
        [&](uint32_t j) { return RowPtr(target, j, targetStride); }, [](uint32_t) {});
    return w.error == kErrNone;
}
