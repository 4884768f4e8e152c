// Copying rows between strides, cutting rectangles out of images, finding
// the bounding box of content, and pushing content from one point to another.
#ifndef PX_IMAGING_GEOMETRY_CROP_H
#define PX_IMAGING_GEOMETRY_CROP_H

#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "pexilar_win.h"

// Copies `rows` rows of min(sourceRowStride, destinationRowStride) bytes.
BOOL CopyBuffer(ImageWorker &worker, const BYTE *source, UINT32 sourceRowStride, UINT32 rows,
                UINT32 destinationRowStride, BYTE *destination);
// Copies `rect` (right and bottom exclusive) of the image to the
// destination's rows. Error 5 for null or equal buffers, a rectangle not
// inside the image (inverted ones included) or short strides; 14 on cancel.
BOOL CropImage(ImageWorker &worker, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
               BYTE *destination, UINT32 destinationRowStride, const RECT *rect, UINT32 bytesPerPixel);
// The same for one-bit rows, bit by bit; destination bits beyond the
// rectangle's width keep their values.
BOOL Crop1Bit(ImageWorker &worker, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
              BYTE *destination, UINT32 destinationRowStride, const RECT *rect);

// Bounding rectangle of what differs from the background; right and bottom
// exclusive.
BOOL GetBorder1Bit(ImageWorker &worker, const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                   UINT32 background, RECT *result);
BOOL GetBorder(ImageWorker &worker, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel,
               UINT32 rowStride, const RGBQUAD *palette, UINT32 tolerance, UINT32 background, RECT *result,
               UINT32 flags);

struct PushImageWorker {
    int error = 0;
    CPXColorMatch matcher;

    BOOL PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                   BYTE *destination, const RGBQUAD *palette, UINT32 paletteColours, const POINT *destinationPoint,
                   const POINT *sourcePoint);
};

#endif
