// Pens: one-pixel lines stepped from pixel to pixel, wide lines as outlines
// that the scan converter fills, and dash patterns for both.
#ifndef PX_PLATFORM_GDI_RASTER_STROKE_H
#define PX_PLATFORM_GDI_RASTER_STROKE_H

#include "gdi/raster/geometry.h"
#include "gdi/raster/scan.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pxw::raster {

enum class Cap { Round, Square, Flat };
enum class Join { Round, Bevel, Miter };

struct PenShape {
    double width = 1;  // device pixels; 1 or less: one-pixel lines
    Cap cap = Cap::Round;
    Join join = Join::Round;
    double miterLimit = 10;
    // Lengths in device pixels of dash, gap, dash, gap ...; empty: solid.
    std::vector<double> dashes;
};

// The pixels of one-pixel lines through the figures' points (rounded to the
// nearest pixel), one pixel per step along the longer axis; the last point
// of an open figure is left out, as GDI leaves out a line's end. Only pixels
// inside `box` are reported; dashes count pixels.
void ThinLinePixels(const Figures &figures, const std::vector<double> &dashes, const PixelBox &box,
                    const std::function<void(int32_t, int32_t)> &pixel);

// The outline of wide lines along the figures, as figures to fill with the
// winding rule (every piece is turned the same way, so their union fills).
// Pieces wholly outside `cull`, when given, are left out: closed pieces
// there change no winding number inside it.
Figures WideLineOutline(const Figures &figures, const PenShape &pen, const PixelBox *cull = nullptr);

// The figures cut into their dashes (open figures).
Figures Dashed(const Figures &figures, const std::vector<double> &dashes);

}  // namespace pxw::raster

#endif
