// Stack worker objects: each carries the error code its API frame stores, and
// keeps the thread's call depth right while it works.
#ifndef PX_CORE_WORKERS_H
#define PX_CORE_WORKERS_H

#include "core/thread_state.h"
#include "pexilar_win.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct MaskShift;
struct EllipseHalfWidth;


struct BasicWorker {
    int error = 0;

    // Quadrilateral warp and convexity tests (imaging/geometry/quad_warp.cpp).
    // s and d are the four source and destination corners.
    BOOL PolygonWarpImage(const BYTE *source, UINT32 sourceWidth, UINT32 sourceHeight, UINT32 sourceRowStride,
                          BYTE *destination, UINT32 destinationWidth, UINT32 destinationHeight,
                          UINT32 destinationRowStride, const POINT *const s[4], const POINT *const d[4],
                          UINT32 bitsPerPixel, const RGBQUAD *palette, UINT32 paletteColours, UINT32 flags);
    BOOL PolygonIsConvex(const POINT *points, UINT32 count);
    BOOL QuadrilateralIsConvex(const POINT *p1, const POINT *p2, const POINT *p3, const POINT *p4);
};

struct PointWorker {
    int error = 0;
    BYTE bitMask[8];
    PointWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }

    // Bilinear and nearest-neighbour resizing (imaging/resize/). Strides of the
    // 16-bit forms count samples.
    BOOL ResizeImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                     UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
    BOOL ResizeImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                       UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
    BOOL SimpleResampleImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                             UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
    BOOL SimpleResampleImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
    BOOL Resize8Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                    UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 paletteColors,
                    const RGBQUAD *palette);
    BOOL ResizeImage8To24(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                          UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, const RGBQUAD *palette,
                          UINT32 flags);
    BOOL Resize1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                    UINT32 newWidth, UINT32 newHeight, UINT32 targetStride);
    BOOL ResizeOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                          UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 flags);
    BOOL ResizeRGBMasked(const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                         UINT32 newHeight, DWORD maskColor);
    // Cubic convolution over 4 x 4 neighbourhoods (imaging/resize/bicubic.cpp):
    // 8-bit samples with strides in bytes, and 16-bit samples with strides in
    // samples. Errors: 5 for null or equal buffers, zero sizes or strides
    // shorter than a row; 1 when the tables cannot be had; 14 on cancel (rows
    // written so far stay).
    BOOL ResizeImageBicubic(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                            UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
    BOOL ResizeImageBicubic16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                              UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
    // Alpha blends and mask blends (imaging/blend/alpha_blend.cpp).
    BOOL AlphaBlendRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top, UINT32 topWidth,
                       UINT32 topHeight, UINT32 topRowStride, const BYTE *alpha, INT32 x, INT32 y);
    BOOL AlphaBlendRGBA(BYTE *bottom, UINT32 bottomPixelBytes, UINT32 width, UINT32 height, UINT32 rowStride,
                        const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y);
    BOOL AlphaBlend8BitGray(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                            UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
    BOOL AlphaBlendSolidColor(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 colour,
                              UINT32 flags);
    BOOL AlphaBlendColor(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                         const BYTE *mask, UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, UINT32 colour,
                         INT32 x, INT32 y, UINT32 flags);
    BOOL BlendMaskColorsRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                            UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours,
                            INT32 x, INT32 y, UINT32 flags);
    BOOL BlendMaskColorsRGBA(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                             UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours,
                             INT32 x, INT32 y, UINT32 flags);
    BOOL BlendMaskColors8Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                             UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, INT32 x, INT32 y,
                             UINT32 paletteColours, const RGBQUAD *palette, const RGBQUAD *colours);

    // One-bit overlays (imaging/blend/overlay_1bit.cpp).
    BOOL Overlay1Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top, UINT32 topWidth,
                     UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
    BOOL Overlay1BitEx(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                       UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
    BOOL Overlay1BitMasked(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                           UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *mask,
                           UINT32 maskRowStride, INT32 x, INT32 y, UINT32 flags);

    // The twenty overlay modes (imaging/blend/overlay_image.cpp); the 16-bit
    // form counts its strides in samples.
    BOOL OverlayImage(BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride, const BYTE *top,
                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity,
                      UINT32 mode);
    BOOL OverlayImage16(WORD *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                        const WORD *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                        double opacity, UINT32 mode);
    // Opacity, transparency and palette overlays, the shaded rectangle and
    // the fade mask (imaging/blend/opacity_overlays.cpp).
    BOOL OverlayRGBOnRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                          UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity);
    BOOL OverlayRGBTrans(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                         UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity,
                         UINT32 transparentColour, UINT32 tolerance, UINT32 flags);
    BOOL Overlay8Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 paletteColours,
                     const RGBQUAD *bottomPalette, const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                     UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity,
                     UINT32 transparentIndex, UINT32 flags);
    BOOL OverlayImage8BitAlpha(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                               UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                               UINT32 paletteColours, const RGBQUAD *palette);
    BOOL Overlay8BitToRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                          UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x,
                          INT32 y, double opacity, UINT32 flags);
    BOOL OverlayImage8BitAlphaOnRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                    UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                    const RGBQUAD *topPalette, INT32 x, INT32 y, UINT32 flags);
    BOOL OverlayImageDouble(double *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const double *top,
                            UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                            UINT32 valuesPerPixel, UINT32 ignored);
    BOOL FillTransparentRectOnImage(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                    UINT32 rowStride, const RECT *rect, UINT32 colour, double opacity,
                                    UINT32 flags);
    BOOL MakeRectFadeMask(BYTE *mask, UINT32 width, UINT32 height, double fraction);
    // Packed DIB onto packed DIB (imaging/blend/dib_overlay.cpp); the two
    // forms it dispatches to take headers it has checked.
    BOOL OverlayDIBOnDIB(BYTE *bottom, const BYTE *top, INT32 x, INT32 y, UINT32 flags, UINT32 ignored,
                         double opacity);
    BOOL OverlayDIB1BitOn1Bit(BYTE *bottom, const BYTE *top, INT32 x, INT32 y);
    BOOL OverlayDIBPaletteOn8Bit(BYTE *bottom, const BYTE *top, INT32 x, INT32 y);
};

// Entry i is i with its eight bits in reverse order, built by the compiler.
inline constexpr std::array<BYTE, 256> kBitReverse = [] {
    std::array<BYTE, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (i & (1u << b)) r |= 0x80u >> b;
        t[i] = static_cast<BYTE>(r);
    }
    return t;
}();

struct ImageWorker {
    int error = 0;
    BYTE bitMask[8];
    // One table for every worker: the BMP line reader builds a worker a row.
    static constexpr const std::array<BYTE, 256> &bitReverse = kBitReverse;
    ImageWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }

    // Conversions that codecs and other operations call directly
    // (imaging/colour/); each sets `error` and returns FALSE on failure.
    BOOL PackIndexBits(const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits);
    BOOL Pack8BitBuffer(const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits,
                        BOOL rowAligned, int dstStride);
    BOOL UnpackBufferTo8Bit(const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst);
    BOOL EightBitToRGB(const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out, int outStride,
                       UINT unused, const RGBQUAD *palette, UINT flags);
    BOOL RGBToRGBA(const BYTE *rgb, UINT width, UINT height, int rgbStride, BYTE *out, int outStride, BYTE alpha);
    BOOL ImageToGrayScale8Bit(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                              BYTE *out, int outStride, UINT flags);

    // Flips in place (imaging/geometry/flip.cpp). Vertical: row i and row
    // height - 1 - i change places (rowStride bytes each); progress (2 i,
    // height) per pair. Horizontal: the pixels of every row are mirrored.
    // One-bit: the mirrored row starts at bit 7 of its first byte again.
    // Errors: 5 null image (or a stride shorter than the row), 1 no scratch
    // row, 14 cancel.
    BOOL VerticalFlipImage(BYTE *image, UINT32 rowStride, UINT32 height);
    BOOL HorizontalFlipImage(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride);
    BOOL FlipHorizontal1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride);
    // Shifts `bytes` bytes left by `bits` (1..7) as one big-endian bit string;
    // zeros enter at the right end (the row is never read past its last byte).
    static void ShiftRowLeftBits(BYTE *row, size_t bytes, unsigned bits);

    // Copy, crop and border (imaging/geometry/crop.cpp, border.cpp).
    // CopyBuffer copies `rows` rows of min(sourceRowStride,
    // destinationRowStride) bytes. The crops copy `rect` (right and bottom
    // exclusive) to the destination's rows: error 5 for null or equal
    // buffers, a rectangle not inside the image (inverted ones included) or
    // short strides; 14 on cancel; the one-bit crop keeps the destination
    // bits beyond the rectangle's width. The border searches give the
    // bounding rectangle of what differs from the background, right and
    // bottom exclusive.
    BOOL CopyBuffer(const BYTE *source, UINT32 sourceRowStride, UINT32 rows, UINT32 destinationRowStride,
                    BYTE *destination);
    BOOL CropImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
                   UINT32 destinationRowStride, const RECT *rect, UINT32 bytesPerPixel);
    BOOL Crop1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
                  UINT32 destinationRowStride, const RECT *rect);
    BOOL GetBorder1Bit(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 background,
                       RECT *result);
    BOOL GetBorder(const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 rowStride,
                   const RGBQUAD *palette, UINT32 tolerance, UINT32 background, RECT *result, UINT32 flags);

    // Packed DIBs (gdi/dib.h). DIBs are addressed by their first byte; the
    // builders return the caller's buffer when one is given, else a new
    // zero-filled GlobalAlloc block (null on failure, with the error set).
    UINT32 GetPXDIBSize(UINT32 width, UINT32 height, UINT32 bits, UINT32 colours);
    BYTE *DIBPixelStart(const void *dib);
    RGBQUAD *GetDIBColorTable(const void *dib, int *count);
    void *RGBToDIB(const BYTE *rgb, UINT32 width, UINT32 height, void *out, UINT32 flags);
    void *RGBAToDIB(const BYTE *rgba, UINT32 width, UINT32 height, void *out);
    void *EightBitToDIB(const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours, UINT32 bits,
                        const RGBQUAD *palette, void *out);
    void *OneBitToDIB(const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette, void *out);
    void *AllocateDIB(UINT32 width, UINT32 height, UINT32 bits, const RGBQUAD *palette, UINT32 colours);
    BOOL RGBToDIBRows(const BYTE *rgb, BYTE *destination, UINT32 width, UINT32 height, UINT32 destinationStride,
                      BOOL alreadyBGR);
    // One DIB row of `bits` per pixel to `width` pixels of R, G, B, or R, G,
    // B, A when alphaWanted. Indices at or beyond paletteCount decode as
    // black. masks (red, green, blue) apply to 16-bit rows; null means 5-5-5.
    BOOL DecodeDIBRow(const BYTE *source, BYTE *destination, UINT32 width, UINT32 bits, const RGBQUAD *palette,
                      UINT32 paletteCount, const UINT32 *masks, BOOL alphaWanted, BYTE alpha);
    BOOL ComputeMaskShifts(const UINT32 *masks, MaskShift shifts[3]);
    // Polygon fills and the one-bit span setter (imaging/draw/polygon_fill.cpp).
    void SetBitSpan(BYTE *image, INT32 rowStride, int64_t row, int64_t first, int64_t last, int bit);
    BOOL PolygonFillImage(BYTE *image, int width, int height, int bytesPerPixel, int rowStride, const double *points,
                          UINT32 count, const BYTE *pattern, int patternWidth, int patternHeight,
                          int patternRowStride, UINT32 colour, double opacity, const RGBQUAD *palette,
                          int paletteColours, UINT32 flags);
    BOOL PolygonFill1Bit(BYTE *image, int width, int height, int rowStride, const double *points, UINT32 count,
                         int bit);

    // Solid rectangles of (x, y, w, h) and lines (imaging/draw/rect_fill.cpp, line.cpp).
    BOOL FillSolidRect(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 x,
                       UINT32 y, int64_t w, int64_t h, UINT32 colour, UINT32 flags);
    BOOL FillSolidRect8Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y, int64_t w,
                           int64_t h, BYTE value);
    BOOL FillSolidRectSingleChannel(BYTE *image, UINT32 width, UINT32 height, int channels, int rowStride,
                                    UINT32 x, UINT32 y, int64_t w, int64_t h, BYTE value, UINT32 channelMask);
    BOOL FillSolidRect1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y,
                           int64_t w, int64_t h, int bit);
    BOOL DrawLine(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 colour,
                  POINT from, POINT to, UINT32 flags);
    BOOL DrawLine1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT from, POINT to);

    // Shears into a destination widened (X) or heightened (Y) by |shift|
    // (imaging/geometry/shear.cpp).
    BOOL ShearImageX(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 sourceRowStride,
                     BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill, UINT32 flags,
                     const RGBQUAD *palette, UINT32 paletteColours);
    BOOL ShearImageY(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 sourceRowStride,
                     BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill, UINT32 flags,
                     const RGBQUAD *palette, UINT32 paletteColours);
    // The skew of a one-bit page in degrees (imaging/geometry/deskew.cpp);
    // the winning distance row and count go to the optional outputs.
    BOOL FindDeskewAngleOneBit(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                               UINT32 minimumVotes, UINT32 stepsPerDegree, UINT32 maxAngle, double *angle,
                               int64_t *winningRow, UINT32 *winningCount);
    // Ellipses (imaging/draw/ellipse.cpp): outlines and filled forms.
    BOOL DrawEllipse(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 colour,
                     POINT centre, int rx, int ry, UINT32 flags);
    BOOL DrawEllipse1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre, int rx,
                         int ry);
    BOOL FillEllipse(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 colour,
                     POINT centre, int rx, int ry, double opacity, const RGBQUAD *palette, int paletteColours,
                     UINT32 flags);
    BOOL FillEllipse1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre, int rx,
                         int ry);
    std::vector<EllipseHalfWidth> EllipseHalfWidths(int rx, int ry);
    // Flood fills and colour-match masks (imaging/draw/flood_fill.cpp).
    BOOL FloodFillImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                        const POINT *seed, UINT32 colour, int mode, UINT32 tolerance, UINT32 flags);
    BOOL FloodFill8Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, const POINT *seed, UINT32 value,
                       int mode, UINT32 tolerance);
    BOOL ColorMatchMask(const BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, BYTE *mask,
                        int maskRowStride, const POINT *seed, UINT32 colour, int mode, UINT32 tolerance,
                        UINT32 flags);
    BOOL ColorMatchMask8Bit(const BYTE *image, UINT32 width, UINT32 height, int rowStride, BYTE *mask,
                            int maskRowStride, const POINT *seed, UINT32 value, int mode, UINT32 tolerance,
                            UINT32 flags);
};

// Raises the thread's call depth for its lifetime: a member of codec objects,
// and the first local of every ImageWorker and PointWorker method, so the
// depth drops again on every way out, exceptions included.
class CallDepthGuard {
public:
    CallDepthGuard() { IncrementCallDepth(); }
    ~CallDepthGuard() { DecrementCallDepth(); }
    CallDepthGuard(const CallDepthGuard &) = delete;
    CallDepthGuard &operator=(const CallDepthGuard &) = delete;
};

#endif
