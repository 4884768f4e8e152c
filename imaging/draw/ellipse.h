// Ellipse outlines and filled ellipses, and the midpoint trace they share.
#ifndef PX_IMAGING_DRAW_ELLIPSE_H
#define PX_IMAGING_DRAW_ELLIPSE_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>
#include <functional>
#include <vector>

// Radii above this are refused (error 5): the 64-bit decision values grow as
// radius^3 (4 b2 x the x offset reaches about 2^59 at 2^19).
inline constexpr int kMaxEllipseRadius = 1 << 19;

// One table entry of the filled forms: the largest x offset k reached on
// vertical offset y.
struct EllipseHalfWidth {
    int64_t k = 0, y = 0;
    bool set = false;
};

// step(k, y) for the start point (0, ry) and after every step of either
// region; nothing after the start when a radius is 0.
using EllipseStep = std::function<void(int64_t, int64_t)>;
void TraceEllipse(int rx, int ry, const EllipseStep &step);

// Ellipses: outlines and filled forms.
BOOL DrawEllipse(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                 UINT32 colour, POINT centre, int rx, int ry, UINT32 flags);
BOOL DrawEllipse1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre,
                     int rx, int ry);
BOOL FillEllipse(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                 UINT32 colour, POINT centre, int rx, int ry, double opacity, const RGBQUAD *palette,
                 int paletteColours, UINT32 flags);
BOOL FillEllipse1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre,
                     int rx, int ry);
std::vector<EllipseHalfWidth> EllipseHalfWidths(int rx, int ry);

#endif
