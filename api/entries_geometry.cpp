// Exported entries of resizing by cubic convolution, flips, turns, rotations,
// copy, crop, border and push: each runs its worker in the frame.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/geometry/crop.h"
#include "imaging/geometry/flip.h"
#include "imaging/geometry/rotate_worker.h"
#include "imaging/resize/bicubic.h"
#include "pexilar30.h"

// Runs pixel geometry on buffers the caller owns, giving each call a frame that supplies the
// worker and turns its outcome into a return value and a last error. Arguments reach the worker as
// they came, without checks here, so the limits on sizes, strides and pointers are those of the
// worker functions. Two size queries at the end need no worker and do their checking in place.
// They let a caller learn how large a rotated image will be before allocating the destination for
// a rotation.
BOOL PX_STDCALL _PX3ResizeImageBicubic(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                       BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                       UINT32 bytesPerPixel) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeImageBicubic(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                  bytesPerPixel);
    });
}

// The last argument counts channels, not bytes, because the samples are WORDs: a 16-bit RGB pixel
// is 3 here, though it takes 6 bytes.
BOOL PX_STDCALL _PX3ResizeImageBicubic16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                         WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                         UINT32 channels) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ResizeImageBicubic16(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                    channels);
    });
}

BOOL PX_STDCALL _PX3VerticalFlipImage(BYTE *image, UINT32 rowStride, UINT32 height) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) { return VerticalFlipImage(w, image, rowStride, height); });
}

BOOL PX_STDCALL _PX3HorizontalFlipImage(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                        UINT32 rowStride) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return HorizontalFlipImage(w, image, width, height, bytesPerPixel, rowStride); });
}

BOOL PX_STDCALL _PX3FlipHorizontal1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return FlipHorizontal1Bit(w, image, width, height, rowStride); });
}

// No row stride is taken, so the worker has only width and bytesPerPixel to tell it how long a row
// is. Images with their own stride go through _PX3QuickRotateImage, which takes one for each
// buffer.
BOOL PX_STDCALL _PX3QuickRotateImageInPlace(BYTE *image, UINT32 width, UINT32 height, UINT32 type,
                                            UINT32 bytesPerPixel) {
    return RunFrame<RotateWorker>(
        FALSE, [&](RotateWorker &w) { return w.QuickRotateImageInPlace(image, width, height, type, bytesPerPixel); });
}

BOOL PX_STDCALL _PX3QuickRotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                     BYTE *destination, UINT32 destinationRowStride, UINT32 type,
                                     UINT32 bytesPerPixel) {
    return RunFrame<RotateWorker>(FALSE, [&](RotateWorker &w) {
        return w.QuickRotateImage(source, width, height, sourceRowStride, destination, destinationRowStride, type,
                                  bytesPerPixel);
    });
}

BOOL PX_STDCALL _PX3QuickRotate1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                    BYTE *destination, UINT32 destinationRowStride, UINT32 flags) {
    return RunFrame<RotateWorker>(FALSE, [&](RotateWorker &w) {
        return w.QuickRotate1Bit(source, width, height, sourceRowStride, destination, destinationRowStride, flags);
    });
}

// The destination comes last, after its own stride. Both strides and the row count are UINT32, so
// a mix-up in their order compiles without complaint.
BOOL PX_STDCALL _PX3CopyBuffer(const BYTE *source, UINT32 sourceRowStride, UINT32 rows, UINT32 destinationRowStride,
                               BYTE *destination) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return CopyBuffer(w, source, sourceRowStride, rows, destinationRowStride, destination);
    });
}

BOOL PX_STDCALL _PX3CropImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                              BYTE *destination, UINT32 destinationRowStride, const RECT *rect, UINT32 bytesPerPixel) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return CropImage(w, source, width, height, sourceRowStride, destination, destinationRowStride, rect,
                         bytesPerPixel);
    });
}

BOOL PX_STDCALL _PX3Crop1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                             BYTE *destination, UINT32 destinationRowStride, const RECT *rect) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return Crop1Bit(w, source, width, height, sourceRowStride, destination, destinationRowStride, rect);
    });
}

BOOL PX_STDCALL _PX3GetBorder(const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 rowStride,
                              const RGBQUAD *palette, UINT32 tolerance, UINT32 background, RECT *result,
                              UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // One-bit images have their own search, which takes no palette, tolerance or flags: at
        // that depth these three arguments have no effect. All other depths, even unsupported
        // ones, go to GetBorder.
        if (bitsPerPixel == 1) return GetBorder1Bit(w, image, width, height, rowStride, background, result);
        return GetBorder(w, image, width, height, bitsPerPixel, rowStride, palette, tolerance, background, result,
                         flags);
    });
}

// The unnamed last argument is accepted and dropped; it stays in the signature because callers
// pass it. A single rowStride is handed on for the whole call.
BOOL PX_STDCALL _PX3PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                              UINT32 rowStride, BYTE *destination, const RGBQUAD *palette, UINT32 paletteColours,
                              const POINT *destinationPoint, const POINT *sourcePoint, UINT32) {
    return RunFrame<PushImageWorker>(FALSE, [&](PushImageWorker &w) {
        return w.PushImage(source, width, height, bytesPerPixel, rowStride, destination, palette, paletteColours,
                           destinationPoint, sourcePoint);
    });
}

// The unnamed UINT32 between the destination stride and the palette is ignored. It must keep its
// place, or the arguments after it would shift for existing callers.
BOOL PX_STDCALL _PX3RotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 sourceRowStride, BYTE *destination, UINT32 destinationRowStride, UINT32,
                                const RGBQUAD *palette, UINT32 paletteColours, double angle, UINT32 flags) {
    return RunFrame<RotateWorker>(FALSE, [&](RotateWorker &w) {
        return w.RotateImage(source, width, height, bytesPerPixel, sourceRowStride, destination,
                             destinationRowStride, palette, paletteColours, angle, flags);
    });
}

BOOL PX_STDCALL _PX3RotateOneBitImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                      BYTE *destination, UINT32 destinationRowStride, UINT32, double angle,
                                      UINT32 flags) {
    return RunFrame<RotateWorker>(FALSE, [&](RotateWorker &w) {
        return w.RotateOneBitImage(source, width, height, sourceRowStride, destination, destinationRowStride, angle,
                                   flags);
    });
}

BOOL PX_STDCALL _PX3GetRotatedPixelSize(double angle, UINT32 width, UINT32 height, UINT32 *rotatedWidth,
                                        UINT32 *rotatedHeight) {
    // The computation needs no pixels, so a plain frame without a worker is enough, and errors are
    // set through the reference it passes in.
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        const RotatedBounds b = ComputeRotatedBounds(angle, width, height);
        // A missing output and bounds that do not fit share one error. The test comes before
        // either store, so on failure the caller's cells keep their old values.
        if (!rotatedWidth || !rotatedHeight || !b.fits) {
            error = kErrBadArgument;
            return FALSE;
        }
        *rotatedWidth = b.rotatedWidth;
        *rotatedHeight = b.rotatedHeight;
        return TRUE;
    });
}

UINT32 PX_STDCALL _PX3GetRotatedBufSize(double angle, UINT32 width, UINT32 height, UINT32 bytesPerPixel) {
    return ApiFrame<UINT32>(0, [&](CPXThreadState &, int &error) -> UINT32 {
        const RotatedBounds b = ComputeRotatedBounds(angle, width, height);
        // Each factor is below 2^32, so each partial product fits in 64 bits.
        const uint64_t row = uint64_t(b.rotatedWidth) * bytesPerPixel;
        // The row is tested before it is multiplied by the height: once it is at most 0xFFFFFFFF,
        // the second product cannot pass 64 bits. Without that test, a width of 131072 at 65536
        // bytes per pixel gives a row of 2^33, and a height of 2^31 would wrap the product to 0
        // and look small.
        if (!b.fits || row > 0xFFFFFFFFu || row * b.rotatedHeight > 0xFFFFFFFFu) {
            error = kErrBadArgument;
            // Zero is also the honest answer when bytesPerPixel is 0, and then no error is set, so
            // the last error tells the two cases apart.
            return 0;
        }
        // Rows are counted without padding: rotated bounds of 1000 x 500 at 3 bytes give 3000 *
        // 500 = 1500000. A destination with a longer stride needs more than this.
        return UINT32(row * b.rotatedHeight);
    });
}
