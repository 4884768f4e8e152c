// Copying rows between strides, cutting rectangles out of images, finding
// the bounding box of content, and pushing content from one point to another.
#ifndef PX_IMAGING_GEOMETRY_CROP_H
#define PX_IMAGING_GEOMETRY_CROP_H

#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "pexilar_win.h"

// CopyBuffer, the crops and the border searches are ImageWorker methods
// (core/workers.h).

struct PushImageWorker {
    int error = 0;
    CPXColorMatch matcher;

    BOOL PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                   BYTE *destination, const RGBQUAD *palette, UINT32 paletteColours, const POINT *destinationPoint,
                   const POINT *sourcePoint);
};

#endif
