// The aliased scan converter: a pixel is inside a set of closed figures
// when its sample point, the integer position (x, y), is; a point on a left
// or top edge is inside, one on a right or bottom edge is not. Figures with
// integer vertices therefore fill as GDI fills: the right and bottom edges
// are left out.
#ifndef PX_PLATFORM_GDI_RASTER_SCAN_H
#define PX_PLATFORM_GDI_RASTER_SCAN_H

#include "gdi/raster/geometry.h"
#include "gdi/raster/region.h"

#include <cstdint>
#include <functional>

namespace pxw::raster {

enum class FillRule { EvenOdd, Winding };  // ALTERNATE, WINDING

struct PixelBox {
    int32_t left, top, right, bottom;  // exclusive right and bottom
};

// Calls `span(y, x0, x1)` for the runs of inside pixels x0 .. x1 - 1 of each
// row, within `box`, rows in increasing order. Every figure counts as closed.
void ScanFigures(const Figures &figures, FillRule rule, const PixelBox &box,
                 const std::function<void(int32_t, int32_t, int32_t)> &span);

// The inside pixels of `figures` within `box` as a region.
Region RegionOfFigures(const Figures &figures, FillRule rule, const PixelBox &box);

}  // namespace pxw::raster

#endif
