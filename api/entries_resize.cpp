// Exported entries of bilinear and nearest-neighbour resizing.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/resize/bilinear_resize.h"
#include "imaging/resize/masked_resize.h"
#include "imaging/resize/nearest_resize.h"
#include "pexilar30.h"

// Strides are unsigned in this group, while the filter and decimation entries take INT32. A
// negative stride can't be expressed: -300 would arrive as 4294966996. Keep this in mind when
// moving a caller from one group to the other.
BOOL PX_STDCALL _PX3ResizeImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        // The resizers are free functions, so the worker goes in as the first argument instead of
        // being the object called. All entries of this group follow this pattern with the same
        // PointWorker type.
        return ResizeImage(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                           bytesPerPixel);
    });
}

// Samples are WORDs and the pixel size is given in channels, so a caller moving from the 8-bit
// entry must not pass bytes per pixel.
BOOL PX_STDCALL _PX3ResizeImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                                  UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeImage16(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                             channels);
    });
}

// Takes the same arguments in the same order as _PX3ResizeImage, so a caller can switch between
// the two methods by changing only the name.
BOOL PX_STDCALL _PX3SimpleResampleImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                        UINT32 bytesPerPixel) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return SimpleResampleImage(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                   bytesPerPixel);
    });
}

// Mirrors _PX3ResizeImage16 argument for argument, again with channels in place of bytes per
// pixel.
BOOL PX_STDCALL _PX3SimpleResampleImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                          UINT32 channels) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return SimpleResampleImage16(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                     channels);
    });
}

// The entry count comes before the palette here, the reverse of _PX3Decimate8Bit, and Resize8Bit
// keeps this order.
BOOL PX_STDCALL _PX3Resize8Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 paletteColors,
                               const RGBQUAD *palette) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Resize8Bit(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                          paletteColors, palette);
    });
}

// The target has three bytes per pixel and the source one, so the two strides differ even at equal
// sizes: 100 pixels need at least 300 bytes in the target and 100 in the source. No palette entry
// count is passed.
BOOL PX_STDCALL _PX3ResizeImage8To24(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                     BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                     const RGBQUAD *palette, UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeImage8To24(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                palette, flags);
    });
}

// Neither a threshold nor flags can be given, unlike in _PX3Decimate1BitImage, so the caller has
// no say in how target bits are chosen.
BOOL PX_STDCALL _PX3Resize1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return Resize1Bit(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride);
    });
}

// Source rows are packed bits and target rows are whole bytes: 100 pixels fill 13 bytes in the
// source but 100 in the target. Each stride must suit its own format.
BOOL PX_STDCALL _PX3ResizeOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                     BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                     UINT32 flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeOneTo8Gray(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                flags);
    });
}

// The only entry of this group without strides, so the caller can't describe its own row padding
// for either image. The layout follows from the widths by whatever rule ResizeRGBMasked applies.
BOOL PX_STDCALL _PX3ResizeRGBMasked(const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                                    UINT32 newHeight, DWORD maskColor) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeRGBMasked(w, source, width, height, target, newWidth, newHeight, maskColor);
    });
}
