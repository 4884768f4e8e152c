// Painting on a surface: spans and pixels through a clip region, with a
// solid, hatched or patterned paint and a binary raster operation.
#ifndef PX_PLATFORM_GDI_RASTER_CANVAS_H
#define PX_PLATFORM_GDI_RASTER_CANVAS_H

#include "gdi/gdi_state.h"
#include "gdi/raster/region.h"
#include "gdi/raster/scan.h"
#include "gdi/raster/stroke.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pxw::raster {

// What a span is painted with, as raw values of the surface.
struct Paint {
    enum class Kind { None, Solid, Hatch, Pattern } kind = Kind::None;
    uint32_t value = 0;        // solid colour, hatch lines
    uint32_t back = 0;         // hatch background
    bool opaqueBack = true;    // hatch background painted (OPAQUE mode)
    int hatch = 0;             // HS_HORIZONTAL .. HS_DIAGCROSS
    std::shared_ptr<const std::vector<uint32_t>> tile;  // pattern, rows top first
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t originX = 0, originY = 0;  // brush origin, device pixels
};

// The binary raster operations (R2_BLACK 1 .. R2_WHITE 16) on raw values.
uint32_t Rop2(int rop, uint32_t dst, uint32_t pen, uint32_t mask);

class Canvas {
public:
    explicit Canvas(const Surface &surface);
    const Surface &Target() const { return surface_; }
    PixelBox Box() const { return {0, 0, surface_.width, surface_.height}; }
    // The clip: none (the whole surface) or a region within the surface.
    void SetClip(const Region *clip) { clip_ = clip; }
    const Region *Clip() const { return clip_; }
    void SetRop2(int rop) { rop_ = rop; }

    void FillSpan(int32_t y, int32_t x0, int32_t x1, const Paint &paint) const;
    void FillFigures(const Figures &figures, FillRule rule, const Paint &paint) const;
    // A pen's lines along the figures in the colour `value`.
    void Stroke(const Figures &figures, const PenShape &pen, uint32_t value) const;
    void Plot(int32_t x, int32_t y, uint32_t value) const;

private:
    void PaintRun(int32_t y, int32_t x0, int32_t x1, const Paint &paint) const;
    const Surface &surface_;
    const Region *clip_ = nullptr;
    int rop_ = 13;  // R2_COPYPEN
    uint32_t mask_;
};

}  // namespace pxw::raster

#endif
