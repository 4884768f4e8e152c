// Quarter and half turns, and rotation by any angle with nearest, bilinear
// or bicubic sampling.
#ifndef PX_IMAGING_GEOMETRY_ROTATE_WORKER_H
#define PX_IMAGING_GEOMETRY_ROTATE_WORKER_H

#include "pexilar_win.h"

#include <cstdint>

// Quarter-turn codes: source pixel (x, y) of a w x h image goes to
// (h - 1 - y, x) for kTurnClockwise, (w - 1 - x, h - 1 - y) for kTurnHalf and
// (y, w - 1 - x) for kTurnCounterClockwise.
enum : UINT32 { kTurnClockwise = 0, kTurnHalf = 1, kTurnCounterClockwise = 2 };

// Where a rotation by `angle` radians about the top-left corner puts the
// image: the extremes of the turned corners and the rotated size.
struct RotatedBounds {
    double s, c;
    double minX, maxX, minY, maxY;
    double width, height;  // trunc(max - min + 0.5), as doubles
    bool fits;             // both sizes fit in 32 bits
    UINT32 rotatedWidth, rotatedHeight;
};
RotatedBounds ComputeRotatedBounds(double angle, UINT32 width, UINT32 height);

struct RotateWorker {
    int error = 0;
    BYTE bitMask[8];
    BYTE bitClear[8];
    RotateWorker() {
        for (int i = 0; i < 8; ++i) {
            bitMask[i] = static_cast<BYTE>(1u << i);
            bitClear[i] = static_cast<BYTE>(~(1u << i));
        }
    }

    BOOL QuickRotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
                          UINT32 destinationRowStride, UINT32 type, UINT32 bytesPerPixel);
    // The image has packed rows (width x bytesPerPixel bytes); after a
    // quarter turn it is height pixels wide and width tall.
    BOOL QuickRotateImageInPlace(BYTE *image, UINT32 width, UINT32 height, UINT32 type, UINT32 bytesPerPixel);
    // flags bits 0-1: the type (3: FALSE with error 0); bit 3: only set
    // source bits are written.
    BOOL QuickRotate1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride, BYTE *destination,
                         UINT32 destinationRowStride, UINT32 flags);
    BOOL RotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 sourceRowStride,
                     BYTE *destination, UINT32 destinationRowStride, const RGBQUAD *palette, UINT32 paletteColours,
                     double angle, UINT32 flags);
    BOOL RotateOneBitImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                           BYTE *destination, UINT32 destinationRowStride, double angle, UINT32 flags);

};

#endif
