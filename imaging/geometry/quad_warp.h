// Mapping one quadrilateral of an image onto another, and the convexity tests
// the warp and its exports use.
#ifndef PX_IMAGING_GEOMETRY_QUAD_WARP_H
#define PX_IMAGING_GEOMETRY_QUAD_WARP_H

#include "core/workers.h"
#include "pexilar_win.h"

// Quadrilateral warp and convexity tests.
// s and d are the four source and destination corners.
BOOL PolygonWarpImage(BasicWorker &w, const BYTE *source, UINT32 sourceWidth, UINT32 sourceHeight,
                      UINT32 sourceRowStride, BYTE *destination, UINT32 destinationWidth, UINT32 destinationHeight,
                      UINT32 destinationRowStride, const POINT *const s[4], const POINT *const d[4],
                      UINT32 bitsPerPixel, const RGBQUAD *palette, UINT32 paletteColours, UINT32 flags);
BOOL PolygonIsConvex(BasicWorker &w, const POINT *points, UINT32 count);
BOOL QuadrilateralIsConvex(BasicWorker &w, const POINT *p1, const POINT *p2, const POINT *p3, const POINT *p4);

#endif
