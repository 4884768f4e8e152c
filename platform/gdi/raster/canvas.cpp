/*
 * Draws filled figures, spans, strokes and single pixels onto a surface, within its bounds and an
 * optional clip. Figures are scanned into horizontal spans, which FillSpan trims to the surface
 * and the row's clip before PaintRun writes them without further bounds tests. Thin strokes go
 * pixel by pixel through Plot, which does its own tests, while wider ones become an outline filled
 * like any other figure. Both writers combine source and destination by the operation in rop_,
 * where 13 is a plain copy.
 */
#include "gdi/raster/canvas.h"

#include <algorithm>

namespace pxw::raster {

namespace {

// Whether (x, y) lies on a line of an 8 x 8 hatch.
bool OnHatch(int hatch, int32_t x, int32_t y) {
    // The mask also gives 0 to 7 for negative offsets (-1 becomes 7), so the hatch continues
    // unbroken left of and above its origin.
    const int32_t u = x & 7, v = y & 7;
    const bool horizontal = v == 0, vertical = u == 0;
    const bool forward = ((u - v) & 7) == 0, backward = ((u + v) & 7) == 7;
    switch (hatch) {
    case 0: return horizontal;
    case 1: return vertical;
    case 2: return forward;
    case 3: return backward;
    case 4: return horizontal || vertical;
    case 5: return forward || backward;
    default: return false;
    }
}

// The remainder takes the sign of v, so a negative one is shifted up: -1 with n = 8 gives 7. n
// must be positive, which FillSpan ensures for tiles.
int32_t Wrap(int64_t v, int32_t n) {
    const int64_t r = v % n;
    return static_cast<int32_t>(r < 0 ? r + n : r);
}

}  // namespace

// Complementing sets bits above the pixel's depth, and m removes them: with m = 15, ~5 becomes 10.
// Cases without m expect d and p to lie within it already.
uint32_t Rop2(int rop, uint32_t d, uint32_t p, uint32_t m) {
    switch (rop) {
    case 1: return 0;                    // R2_BLACK
    case 2: return ~(d | p) & m;         // R2_NOTMERGEPEN
    case 3: return d & ~p & m;           // R2_MASKNOTPEN
    case 4: return ~p & m;               // R2_NOTCOPYPEN
    case 5: return ~d & p & m;           // R2_MASKPENNOT
    case 6: return ~d & m;               // R2_NOT
    case 7: return (d ^ p) & m;          // R2_XORPEN
    case 8: return ~(d & p) & m;         // R2_NOTMASKPEN
    case 9: return d & p;                // R2_MASKPEN
    case 10: return ~(d ^ p) & m;        // R2_NOTXORPEN
    case 11: return d;                   // R2_NOP
    case 12: return (d | ~p) & m;        // R2_MERGENOTPEN
    case 14: return (~d | p) & m;        // R2_MERGEPENNOT
    case 15: return (d | p) & m;         // R2_MERGEPEN
    case 16: return m;                   // R2_WHITE
    default: return p;                   // R2_COPYPEN
    }
}

// Depths of 24 and more take the constant, which also avoids an undefined shift by 32; 4 bits give
// 15.
Canvas::Canvas(const Surface &surface) : surface_(surface) {
    // Raw values carry colour only: a 32-bit pixel's fourth byte stays 0.
    mask_ = surface.bits >= 24 ? 0xFFFFFFu : (1u << surface.bits) - 1;
}

void Canvas::Plot(int32_t x, int32_t y, uint32_t value) const {
    if (x < 0 || y < 0 || x >= surface_.width || y >= surface_.height) return;
    // Without a clip the whole surface is open; with one, a row it lacks hides the pixel.
    if (clip_) {
        const std::vector<Span> *row = clip_->Row(y);
        if (!row) return;
        bool in = false;
        for (const Span &s : *row)
            if (x >= s.x0 && x < s.x1) in = true;
        if (!in) return;
    }
    surface_.Put(x, y, rop_ == 13 ? value : Rop2(rop_, surface_.Get(x, y), value, mask_));
}

// The caller must have trimmed y and the half-open range x0 to x1 to the surface, and checked a
// pattern's tile.
void Canvas::PaintRun(int32_t y, int32_t x0, int32_t x1, const Paint &paint) const {
    const bool copy = rop_ == 13;
    if (paint.kind == Paint::Kind::Solid && copy && surface_.bits == 32) {
        uint8_t *row = surface_.Row(y) + static_cast<size_t>(x0) * 4;
        const uint8_t b0 = static_cast<uint8_t>(paint.value), b1 = static_cast<uint8_t>(paint.value >> 8),
                      b2 = static_cast<uint8_t>(paint.value >> 16), b3 = static_cast<uint8_t>(paint.value >> 24);
        for (int32_t x = x0; x < x1; ++x, row += 4) {
            row[0] = b0;
            row[1] = b1;
            row[2] = b2;
            row[3] = b3;
        }
        return;
    }
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t v = paint.value;
        if (paint.kind == Paint::Kind::Hatch) {
            if (!OnHatch(paint.hatch, x - paint.originX, y - paint.originY)) {
                // A transparent hatch leaves the pixels between its lines untouched, whatever the
                // raster operation.
                if (!paint.opaqueBack) continue;
                v = paint.back;
            }
        } else if (paint.kind == Paint::Kind::Pattern) {
            // Widening before the subtraction keeps a distant origin from overflowing. With
            // originX 3 and a tile 8 wide, x = 1 gives -2, which wraps to column 6.
            const int32_t u = Wrap(static_cast<int64_t>(x) - paint.originX, paint.tileWidth);
            const int32_t w = Wrap(static_cast<int64_t>(y) - paint.originY, paint.tileHeight);
            v = (*paint.tile)[static_cast<size_t>(w) * static_cast<size_t>(paint.tileWidth) + static_cast<size_t>(u)];
        }
        surface_.Put(x, y, copy ? v : Rop2(rop_, surface_.Get(x, y), v, mask_));
    }
}

void Canvas::FillSpan(int32_t y, int32_t x0, int32_t x1, const Paint &paint) const {
    if (paint.kind == Paint::Kind::None || y < 0 || y >= surface_.height) return;
    if (paint.kind == Paint::Kind::Pattern && (!paint.tile || paint.tileWidth <= 0 || paint.tileHeight <= 0)) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, surface_.width);
    if (x1 <= x0) return;
    if (!clip_) {
        PaintRun(y, x0, x1, paint);
        return;
    }
    const std::vector<Span> *row = clip_->Row(y);
    if (!row) return;
    for (const Span &s : *row) {
        // A span 2 to 10 against clip spans 0 to 4 and 6 to 20 paints 2 to 4 and 6 to 10. Clip
        // spans must not overlap, or XOR would hit a pixel twice.
        const int32_t a = std::max(x0, s.x0), b = std::min(x1, s.x1);
        if (b > a) PaintRun(y, a, b, paint);
    }
}

void Canvas::FillFigures(const Figures &figures, FillRule rule, const Paint &paint) const {
    if (paint.kind == Paint::Kind::None) return;
    ScanFigures(figures, rule, Box(), [&](int32_t y, int32_t x0, int32_t x1) { FillSpan(y, x0, x1, paint); });
}

void Canvas::Stroke(const Figures &figures, const PenShape &pen, uint32_t value) const {
    if (pen.width <= 1) {
        ThinLinePixels(figures, pen.dashes, Box(), [&](int32_t x, int32_t y) { Plot(x, y, value); });
        return;
    }
    Paint solid;
    solid.kind = Paint::Kind::Solid;
    solid.value = value;
    const PixelBox box = Box();
    // Dashes are cut before widening, so each dash gets an outline of its own. Winding keeps
    // overlaps of pieces running the same way filled, where an even-odd rule would leave holes.
    const Figures outline = WideLineOutline(pen.dashes.empty() ? figures : Dashed(figures, pen.dashes), pen, &box);
    FillFigures(outline, FillRule::Winding, solid);
}

}  // namespace pxw::raster
