// Exported entries of blending and raster drawing: each runs its worker in
// the frame.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/blend/alpha_blend.h"
#include "imaging/blend/overlay_1bit.h"
#include "imaging/draw/line.h"
#include "imaging/draw/polygon_fill.h"
#include "imaging/draw/rect_fill.h"
#include "pexilar30.h"

#include <cstdint>

namespace {

// A RECT covers columns left..right and rows top..bottom - 1; the origin is
// taken unsigned, so a negative left or top lies past the image. Sizes are
// 64-bit: right - left + 1 cannot overflow.
template <class Fill>
BOOL FillRect(const RECT *rect, Fill &&fill) {
    // The null test sits inside the lambda because the error code is stored in the worker, which
    // the frame hands in by reference. A test ahead of RunFrame would have no worker to write to.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) -> BOOL {
        if (!rect) {
            w.error = kErrBadArgument;
            return FALSE;
        }
        // Widening right and bottom before the subtraction keeps the arithmetic in 64 bits. A RECT
        // of left 2, top 3, right 5, bottom 7 gives x = 2, y = 3, a width of 5 - 2 + 1 = 4 and a
        // height of 7 - 3 = 4. With right = left - 1 the width is 0, and a smaller right makes it
        // negative; such sizes reach the fill as they are. A left of -1 arrives as x = 4294967295
        // while the width is still counted from -1.
        return fill(w, static_cast<UINT32>(rect->left), static_cast<UINT32>(rect->top),
                    int64_t{rect->right} - rect->left + 1, int64_t{rect->bottom} - rect->top);
    });
}

// Shared front of the two line entries: it checks the end points and passes them to the callable
// by value. It has the same name as the imaging function but takes three arguments, so overload
// resolution keeps the two apart.
template <class Draw>
BOOL DrawLine(const POINT *from, const POINT *to, Draw &&draw) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) -> BOOL {
        // Both pointers are tested before the call below dereferences them; a single null one is
        // enough to end with kErrBadArgument and FALSE.
        if (!from || !to) {
            w.error = kErrBadArgument;
            return FALSE;
        }
        return draw(w, *from, *to);
    });
}

}  // namespace

// The alpha values come in a buffer of their own that has no stride argument, so its row layout is
// a matter for AlphaBlendRGB. The position x, y is signed while the sizes are unsigned.
BOOL PX_STDCALL _PX3AlphaBlendRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                  UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *alpha,
                                  INT32 x, INT32 y) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AlphaBlendRGB(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, alpha, x, y);
    });
}

BOOL PX_STDCALL _PX3AlphaBlendRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                   UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        // The literal 3 is the bottom image's bytes per pixel. It is the one argument that differs
        // from _PX3AlphaBlendRGBAToRGBA, so a change in AlphaBlendRGBA affects both exports.
        return AlphaBlendRGBA(w, bottom, 3, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y);
    });
}

BOOL PX_STDCALL _PX3AlphaBlendRGBAToRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                         const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                         INT32 x, INT32 y) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        // Same worker function as for the three-byte bottom image, now told that a bottom pixel
        // takes 4 bytes.
        return AlphaBlendRGBA(w, bottom, 4, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y);
    });
}

// Here the caller supplies bytesPerPixel, and the value is passed on unchecked by this entry;
// which depths are accepted is settled in AlphaBlendColor. The mask brings its own size and
// stride, so it need not match the image.
BOOL PX_STDCALL _PX3AlphaBlendColor(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                    UINT32 rowStride, const BYTE *mask, UINT32 maskWidth, UINT32 maskHeight,
                                    UINT32 maskRowStride, UINT32 colour, INT32 x, INT32 y, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AlphaBlendColor(w, image, width, height, bytesPerPixel, rowStride, mask, maskWidth, maskHeight,
                               maskRowStride, colour, x, y, flags);
    });
}

BOOL PX_STDCALL _PX3AlphaBlend8BitGray(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                       const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                       INT32 x, INT32 y, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AlphaBlend8BitGray(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                                  flags);
    });
}

// There is no top image and no position among the arguments, so a caller cannot limit the blend to
// a part of the image other than by passing a shifted pointer and smaller sizes.
BOOL PX_STDCALL _PX3AlphaBlendSolidColor(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 colour,
                                         UINT32 flags) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return AlphaBlendSolidColor(w, image, width, height, rowStride, colour, flags); });
}

BOOL PX_STDCALL _PX3Overlay1Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                                UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Overlay1Bit(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y, flags);
    });
}

BOOL PX_STDCALL _PX3Overlay1BitEx(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                  UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                                  UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Overlay1BitEx(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y, flags);
    });
}

// The mask has a stride but no width or height. It therefore has to be laid out for the dimensions
// already given for the other images.
BOOL PX_STDCALL _PX3Overlay1BitMasked(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *mask,
                                      UINT32 maskRowStride, INT32 x, INT32 y, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Overlay1BitMasked(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, mask,
                                 maskRowStride, x, y, flags);
    });
}

// Sizes and strides are signed int here, unlike in the blending entries, and the vertices are
// doubles. They go on without a conversion, so count must be in the unit PolygonFillImage expects.
BOOL PX_STDCALL _PX3PolygonFillImage(BYTE *image, int width, int height, int bytesPerPixel, int rowStride,
                                     const double *points, UINT32 count, const BYTE *pattern, int patternWidth,
                                     int patternHeight, int patternRowStride, UINT32 colour, double opacity,
                                     const RGBQUAD *palette, int paletteColours, UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return PolygonFillImage(w, image, width, height, bytesPerPixel, rowStride, points, count, pattern, patternWidth,
                                patternHeight, patternRowStride, colour, opacity, palette, paletteColours, flags);
    });
}

// The last parameter has no name and is dropped, so its value has no effect on the result.
BOOL PX_STDCALL _PX3PolygonFill1Bit(BYTE *image, int width, int height, int rowStride, const double *points,
                                    UINT32 count, int bit, UINT32) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return PolygonFill1Bit(w, image, width, height, rowStride, points, count, bit); });
}

BOOL PX_STDCALL _PX3FillSolidRect(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                                  const RECT *rect, UINT32 colour, UINT32 flags) {
    return FillRect(rect, [&](ImageWorker &w, UINT32 x, UINT32 y, int64_t cw, int64_t ch) -> BOOL {
        // One byte per pixel takes a separate path: the colour is cut to its low byte, so
        // 0x00112233 fills with 0x33, and flags is not passed on. The other depths go to
        // FillSolidRect with the full colour and the flags.
        if (bytesPerPixel == 1)
            return FillSolidRect8Bit(w, image, width, height, rowStride, x, y, cw, ch, static_cast<BYTE>(colour));
        return FillSolidRect(w, image, width, height, bytesPerPixel, rowStride, x, y, cw, ch, colour, flags);
    });
}

BOOL PX_STDCALL _PX3FillSolidRectSingleChannel(BYTE *image, UINT32 width, UINT32 height, int channels,
                                               int rowStride, const RECT *rect, BYTE value, UINT32 channelMask) {
    return FillRect(rect, [&](ImageWorker &w, UINT32 x, UINT32 y, int64_t cw, int64_t ch) {
        // x, y, cw and ch come from FillRect already converted, so this lambda adds just the
        // channel arguments.
        return FillSolidRectSingleChannel(w, image, width, height, channels, rowStride, x, y, cw, ch, value,
                                          channelMask);
    });
}

BOOL PX_STDCALL _PX3FillSolidRect1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, const RECT *rect,
                                      int bit) {
    return FillRect(rect, [&](ImageWorker &w, UINT32 x, UINT32 y, int64_t cw, int64_t ch) {
        return FillSolidRect1Bit(w, image, width, height, rowStride, x, y, cw, ch, bit);
    });
}

BOOL PX_STDCALL _PX3DrawLineOnImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                                    UINT32 colour, const POINT *from, const POINT *to, UINT32 flags) {
    return DrawLine(from, to, [&](ImageWorker &w, POINT a, POINT b) {
        // This call has ten arguments and starts with the worker, so it resolves to the imaging
        // function and not back to the template around it.
        return DrawLine(w, image, width, height, bytesPerPixel, rowStride, colour, a, b, flags);
    });
}

// The pixel value is a bit instead of a colour, and the unnamed last parameter is ignored.
BOOL PX_STDCALL _PX3DrawLineOn1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit,
                                   const POINT *from, const POINT *to, UINT32) {
    return DrawLine(from, to, [&](ImageWorker &w, POINT a, POINT b) {
        return DrawLine1Bit(w, image, width, height, rowStride, bit, a, b);
    });
}
