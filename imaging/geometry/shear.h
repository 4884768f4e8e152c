// Shearing images along one axis.
#ifndef PX_IMAGING_GEOMETRY_SHEAR_H
#define PX_IMAGING_GEOMETRY_SHEAR_H

#include "core/workers.h"
#include "pexilar_win.h"

// Shears into a destination widened (X) or heightened (Y) by |shift|
//.
BOOL ShearImageX(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                 UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill,
                 UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours);
BOOL ShearImageY(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                 UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill,
                 UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours);

#endif
