// Copying rows between strides, cutting rectangles out of images, finding
// the bounding box of content, and pushing content from one point to another.
#ifndef PX_IMAGING_GEOMETRY_CROP_H
#define PX_IMAGING_GEOMETRY_CROP_H

#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "pexilar_win.h"

// Copy, crop and border.
// CopyBuffer copies `rows` rows of min(sourceRowStride,
// destinationRowStride) bytes. The crops copy `rect` (right and bottom
// exclusive) to the destination's rows: error 5 for null or equal
// buffers, a rectangle not inside the image (inverted ones included) or
// short strides; 14 on cancel; the one-bit crop keeps the destination
// bits beyond the rectangle's width. The border searches give the
// bounding rectangle of what differs from the background, right and
// bottom exclusive.
BOOL CopyBuffer(ImageWorker &w, const BYTE *source, UINT32 sourceRowStride, UINT32 rows, UINT32 destinationRowStride,
                BYTE *destination);
BOOL CropImage(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
               BYTE *destination, UINT32 destinationRowStride, const RECT *rect, UINT32 bytesPerPixel);
BOOL Crop1Bit(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
              BYTE *destination, UINT32 destinationRowStride, const RECT *rect);
BOOL GetBorder1Bit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 background,
                   RECT *result);
BOOL GetBorder(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 rowStride,
               const RGBQUAD *palette, UINT32 tolerance, UINT32 background, RECT *result, UINT32 flags);

struct PushImageWorker {
    int error = 0;
    CPXColorMatch matcher;

    BOOL PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                   BYTE *destination, const RGBQUAD *palette, UINT32 paletteColours, const POINT *destinationPoint,
                   const POINT *sourcePoint);
};

#endif
