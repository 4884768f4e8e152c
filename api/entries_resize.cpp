// Exported entries of bilinear and nearest-neighbour resizing.
#include "core/frame.h"
#include "core/workers.h"
#include "pexilar30.h"

BOOL PX_STDCALL _PX3ResizeImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.ResizeImage(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                             bytesPerPixel);
    });
}

BOOL PX_STDCALL _PX3ResizeImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                                  UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.ResizeImage16(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                               channels);
    });
}

BOOL PX_STDCALL _PX3SimpleResampleImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                        UINT32 bytesPerPixel) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.SimpleResampleImage(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                     bytesPerPixel);
    });
}

BOOL PX_STDCALL _PX3SimpleResampleImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                          UINT32 channels) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.SimpleResampleImage16(source, width, height, sourceStride, target, newWidth, newHeight,
                                       targetStride, channels);
    });
}

BOOL PX_STDCALL _PX3Resize8Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 paletteColors,
                               const RGBQUAD *palette) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.Resize8Bit(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                            paletteColors, palette);
    });
}

BOOL PX_STDCALL _PX3ResizeImage8To24(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                     BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                     const RGBQUAD *palette, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.ResizeImage8To24(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                  palette, flags);
    });
}

BOOL PX_STDCALL _PX3Resize1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.Resize1Bit(source, width, height, sourceStride, target, newWidth, newHeight, targetStride);
    });
}

BOOL PX_STDCALL _PX3ResizeOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                     BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                     UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.ResizeOneTo8Gray(source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                  flags);
    });
}

BOOL PX_STDCALL _PX3ResizeRGBMasked(const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                                    UINT32 newHeight, DWORD maskColor) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.ResizeRGBMasked(source, width, height, target, newWidth, newHeight, maskColor);
    });
}
