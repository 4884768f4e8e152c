// Exported entries of the overlays: each runs its worker in the frame.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/blend/dib_overlay.h"
#include "imaging/blend/opacity_overlays.h"
#include "imaging/blend/overlay_image.h"
#include "pexilar30.h"

// Lays one picture, rectangle or mask over pixels that the caller owns, changing the bottom buffer
// in place. Control takes the same path each time: RunFrame gets FALSE as its first argument and
// supplies a PointWorker, and the lambda passes that worker with the caller's arguments to the
// function that does the blending. No state is kept here between calls, so the entries can be
// called in any order. The parameter order differs from entry to entry, so check each signature
// before copying a call.
BOOL PX_STDCALL _PX3OverlayImage(BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                                 const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                                 INT32 y, double opacity, UINT32 mode) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayImage(w, bottom, width, height, channels, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                            opacity, mode);
    });
}

// Samples are WORDs here, but both strides go on as the caller gave them, with no conversion
// between bytes and samples. The offsets x and y are signed, so a negative position reaches the
// worker as a negative number.
BOOL PX_STDCALL _PX3OverlayImage16(WORD *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                                   const WORD *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                                   INT32 y, double opacity, UINT32 mode) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayImage16(w, bottom, width, height, channels, rowStride, top, topWidth, topHeight, topRowStride, x,
                              y, opacity, mode);
    });
}

// There is no channel count and no mode: the bottom and top layouts are fixed by the choice of
// this entry.
BOOL PX_STDCALL _PX3OverlayRGBOnRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                     UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                                     double opacity) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayRGBOnRGBA(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                                opacity);
    });
}

// The colour to leave out, its tolerance and the flags follow opacity and reach the worker
// unchanged.
BOOL PX_STDCALL _PX3OverlayRGBTrans(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                    UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                                    double opacity, UINT32 transparentColour, UINT32 tolerance, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayRGBTrans(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                               opacity, transparentColour, tolerance, flags);
    });
}

// Both pictures hold palette indices, so each brings its own palette. One count, paletteColours,
// is passed for the two, and transparentIndex is an index rather than a colour value.
BOOL PX_STDCALL _PX3Overlay8Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 paletteColours,
                                const RGBQUAD *bottomPalette, const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity,
                                UINT32 transparentIndex, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Overlay8Bit(w, bottom, width, height, rowStride, paletteColours, bottomPalette, top, topWidth, topHeight,
                           topRowStride, topPalette, x, y, opacity, transparentIndex, flags);
    });
}

// The count and palette come last here, after x and y, whereas _PX3Overlay8Bit takes its count
// right after the row stride. A single palette is passed and there is no opacity argument.
BOOL PX_STDCALL _PX3OverlayImage8BitAlpha(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                          const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                          INT32 x, INT32 y, UINT32 paletteColours, const RGBQUAD *palette) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayImage8BitAlpha(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                                     paletteColours, palette);
    });
}

// Just the top picture needs a palette, as the bottom one holds colours directly. No colour count
// goes with it, so the worker gets the palette's address alone.
BOOL PX_STDCALL _PX3Overlay8BitToRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                                     UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                     const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Overlay8BitToRGB(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, topPalette,
                                x, y, opacity, flags);
    });
}

// Takes the same arguments as _PX3Overlay8BitToRGB except opacity, so a call cannot be moved from
// one to the other without dropping that value.
BOOL PX_STDCALL _PX3OverlayImage8BitAlphaOnRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                               const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                               UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x, INT32 y,
                                               UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayImage8BitAlphaOnRGB(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride,
                                          topPalette, x, y, flags);
    });
}

// The last argument is still handed to the worker, whatever its name says, so keep it in the call
// when changing the list.
BOOL PX_STDCALL _PX3OverlayImageDouble(double *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                       const double *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                       INT32 x, INT32 y, UINT32 valuesPerPixel, UINT32 ignored) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayImageDouble(w, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride, x, y,
                                  valuesPerPixel, ignored);
    });
}

// The bytes per pixel come before the row stride, both as UINT32, so swapping them would compile
// without a warning. The rectangle goes on as a pointer and is not clipped to the image here.
BOOL PX_STDCALL _PX3FillTransparentRectOnImage(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                               UINT32 rowStride, const RECT *rect, UINT32 colour, double opacity,
                                               UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return FillTransparentRectOnImage(w, image, width, height, bytesPerPixel, rowStride, rect, colour, opacity,
                                          flags);
    });
}

// A mask has no stride argument: width and height alone describe its layout.
BOOL PX_STDCALL _PX3MakeRectFadeMask(BYTE *mask, UINT32 width, UINT32 height, double fraction) {
    return RunFrame<PointWorker>(FALSE,
                                 [&](PointWorker &w) { return MakeRectFadeMask(w, mask, width, height, fraction); });
}

// The sizes are not passed, since a DIB describes itself in its header. The worker takes plain
// bytes, hence the casts; the one for top keeps const, so the source stays read-only. Flags come
// before opacity here.
BOOL PX_STDCALL _PX3OverlayDIBOnDIB(PXDIB *bottom, const PXDIB *top, INT32 x, INT32 y, UINT32 flags, UINT32 ignored,
                                    double opacity) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return OverlayDIBOnDIB(w, reinterpret_cast<BYTE *>(bottom), reinterpret_cast<const BYTE *>(top), x, y, flags,
                               ignored, opacity);
    });
}
