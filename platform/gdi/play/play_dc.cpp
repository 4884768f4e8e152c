/*
 * Plays GDI-style drawing calls onto a pixel surface. Logical points pass through the world
 * transform, the window/viewport mapping and a base transform to become device points, from which
 * shapes are built as figures. Outside a path these are filled with the current brush and stroked
 * with the current pen, after the clip and raster operation of the current state have been handed
 * to the canvas. Between BeginPath and a call that consumes or aborts the path, line, curve and
 * box calls collect their device points in one shared path instead. SaveDc and RestoreDc copy the
 * whole drawing state, but not the path or the fixed-viewport flag.
 */
#include "gdi/play/play_dc.h"

#include "core/checked_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pxw::play {

using raster::Figure;
using raster::FigureBuilder;
using raster::Figures;
using raster::FillRule;
using raster::Paint;
using raster::PixelBox;
using raster::Region;
using raster::RegionOp;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Saved states beyond this many are not kept (each holds a clip region).
constexpr size_t kMaxSavedStates = 4096;
// Largest stretched DIB, in device pixels along one side: the nearest-
// neighbour transfer maps every destination column and row.
constexpr int64_t kMaxDibSide = int64_t{1} << 16;
// RLE data is decoded into a full image first.
constexpr uint64_t kMaxRlePixels = uint64_t{1} << 26;
// Pattern brush tiles beyond this many pixels are painted as their colour.
constexpr uint64_t kMaxTilePixels = 1u << 16;

constexpr uint32_t kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kDstInvert = 0x00550009;

// Builds the value byte by byte, lowest first, so the pointer needs no alignment and the host's
// byte order does not matter. The caller must have four readable bytes.
uint32_t ReadU32(const uint8_t *p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. With limits of 2^30 either way,
// the difference of two results can reach 2^31, so subtract them in 64 bits as DrawDib does.
int32_t RoundToInt(double v) {
    return static_cast<int32_t>(TruncateClamped(std::floor(v + 0.5), -(int64_t{1} << 30), int64_t{1} << 30));
}

// The sine is subtracted because y grows downwards on the device: a growing t runs
// counter-clockwise on screen, and t = pi/2 is the top of the ellipse.
Pt EllipsePoint(Pt c, double rx, double ry, double t) { return {c.x + rx * std::cos(t), c.y - ry * std::sin(t)}; }

// An elliptic arc as cubic Béziers of at most a quarter turn each, control
// points mapped by `dev`. The figure must already stand at the arc's start.
template <class Dev>
void AppendArc(FigureBuilder &fb, const Dev &dev, Pt c, double rx, double ry, double t0, double sweep) {
    // A transform of NaNs or infinities leaves no angle to count turns by.
    if (!std::isfinite(sweep) || !std::isfinite(t0)) return;
    // A full turn is four quarters, but rounding may put the quotient a hair above 4; the 1e-9
    // keeps that from becoming a fifth piece. The minimum of 1 avoids dividing by zero below when
    // the sweep is zero.
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    // The usual handle length for a Bézier approximation of an arc, about 0.5523 for a quarter
    // turn. It takes the sign of the sweep, so the handles also point the right way for clockwise
    // arcs.
    const double delta = sweep / n, k = 4.0 / 3.0 * std::tan(delta / 4);
    for (int i = 0; i < n; ++i) {
        const double a = t0 + delta * i, b = a + delta;
        const Pt p0 = EllipsePoint(c, rx, ry, a), p3 = EllipsePoint(c, rx, ry, b);
        // Derivatives of EllipsePoint with respect to t at both ends; handles along them make
        // neighbouring pieces join without a kink.
        const Pt d0{-rx * std::sin(a), -ry * std::cos(a)}, d3{-rx * std::sin(b), -ry * std::cos(b)};
        fb.BezierTo(dev({p0.x + k * d0.x, p0.y + k * d0.y}), dev({p3.x - k * d3.x, p3.y - k * d3.y}), dev(p3));
    }
}

template <class Dev>
void AppendEllipse(FigureBuilder &fb, const Dev &dev, Pt lo, Pt hi) {
    // The arc starts at angle 0, the rightmost point, so the MoveTo below must go there before
    // AppendArc continues from it.
    const Pt c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
    const double rx = (hi.x - lo.x) / 2, ry = (hi.y - lo.y) / 2;
    fb.MoveTo(dev({c.x + rx, c.y}));
    AppendArc(fb, dev, c, rx, ry, 0, 2 * kPi);
    fb.Close();
}

template <class Dev>
void AppendRect(FigureBuilder &fb, const Dev &dev, Pt lo, Pt hi) {
    fb.MoveTo(dev(lo));
    fb.LineTo(dev({hi.x, lo.y}));
    fb.LineTo(dev(hi));
    fb.LineTo(dev({lo.x, hi.y}));
    fb.Close();
}

template <class Dev>
void AppendRoundRect(FigureBuilder &fb, const Dev &dev, Pt lo, Pt hi, double rx, double ry) {
    // Radii stop at half a side, so oversized corners meet in the middle instead of crossing. The
    // negated test below also catches NaN, which then gives a plain rectangle.
    rx = std::min(rx, (hi.x - lo.x) / 2);
    ry = std::min(ry, (hi.y - lo.y) / 2);
    if (!(rx > 0) || !(ry > 0)) {
        AppendRect(fb, dev, lo, hi);
        return;
    }
    // The outline runs clockwise on screen from the top edge, so its corners are negative quarter
    // turns. Each line must end where the next arc starts: the top right corner, for instance,
    // goes from pi/2 (top) to 0 (right).
    const double q = -kPi / 2;
    fb.MoveTo(dev({lo.x + rx, lo.y}));
    fb.LineTo(dev({hi.x - rx, lo.y}));
    AppendArc(fb, dev, {hi.x - rx, lo.y + ry}, rx, ry, kPi / 2, q);
    fb.LineTo(dev({hi.x, hi.y - ry}));
    AppendArc(fb, dev, {hi.x - rx, hi.y - ry}, rx, ry, 0, q);
    fb.LineTo(dev({lo.x + rx, hi.y}));
    AppendArc(fb, dev, {lo.x + rx, hi.y - ry}, rx, ry, -kPi / 2, q);
    fb.LineTo(dev({lo.x, lo.y + ry}));
    AppendArc(fb, dev, {lo.x + rx, lo.y + ry}, rx, ry, kPi, q);
    fb.Close();
}

// The pixel rectangle around points.
PixelBox BoundingBox(const Pt *c, size_t n) {
    // Needs at least one point, since the first one seeds the limits.
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {RoundToInt(x0), RoundToInt(y0), RoundToInt(x1), RoundToInt(y1)};
}

bool DepthKnown(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

bool DibSource::Load(const uint8_t *info, size_t infoBytes, const uint8_t *bits, size_t bitsBytes, uint32_t lines) {
    if (!info || infoBytes < 4 || !bits) return false;
    const uint32_t headerSize = ReadU32(info);
    // A header is either the 12-byte core form or at least 40 bytes long. Requiring it to fit in
    // the record is also what keeps the depth reads at offsets 10 and 14 in bounds.
    if ((headerSize != 12 && headerSize < 40) || headerSize > infoBytes) return false;
    // The header, masks and colour table as the layer reads them, padded
    // with zeros when the record holds a shorter table than the header asks.
    uint32_t depth = headerSize == 12 ? ReadU16(info + 10) : ReadU16(info + 14);
    if (!DepthKnown(depth)) return false;
    const size_t entry = headerSize == 12 ? 3 : 4;
    // Room for three 4-byte masks and a full colour table behind the header. An 8-bit image with a
    // 40-byte header wants 40 + 12 + 256 * 4 = 1076 bytes; core headers use 3-byte entries.
    const size_t want = headerSize + 12 + (depth <= 8 ? (size_t{1} << depth) * entry : 0);
    std::vector<uint8_t> header(want, 0);
    std::memcpy(header.data(), info, std::min(want, infoBytes));
    if (!ParseDibInfo(reinterpret_cast<const BITMAPINFO *>(header.data()), layout)) return false;
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    // A negative height marks rows stored top-down. It is widened before negation because the
    // smallest 32-bit value has no positive counterpart.
    const uint64_t rows = static_cast<uint64_t>(layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height);
    if (rle) {
        // The byte count of run-length data does not follow from the dimensions, so here the
        // decoded size is limited instead.
        if (static_cast<uint64_t>(layout.width) * rows > kMaxRlePixels) return false;
    } else {
        // A nonzero `lines` says how many scan lines the caller supplies, and the size check then
        // covers just those; zero means the full height.
        const uint64_t present = lines ? std::min<uint64_t>(lines, rows) : rows;
        if (DibStride(layout.width, layout.bits) * present > bitsBytes) return false;
    }
    return SurfaceOverDib(layout, bits, view, store, bitsBytes);
}

// Copies the pixels into a tile, so the brush does not depend on the surface afterwards. A mono
// tile keeps the bits 0 and 1 instead of colours, since BrushPaint picks the colours when
// painting.
BrushDef PatternBrush(const Surface &view, bool mono) {
    BrushDef b;
    b.style = 3;  // BS_PATTERN
    // With no pixels there is no tile, and BrushPaint then falls through to a solid fill in the
    // brush's colour.
    if (view.width <= 0 || view.height <= 0) return b;
    const uint64_t pixels = static_cast<uint64_t>(view.width) * static_cast<uint64_t>(view.height);
    if (pixels > kMaxTilePixels) {
        // Too large to keep: painted in its first pixel's colour.
        b.style = 0;
        b.colour = RefFromColour(view.ToColour(view.Get(0, 0)));
        return b;
    }
    auto tile = std::make_shared<std::vector<Colour>>();
    tile->reserve(static_cast<size_t>(pixels));
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x)
            tile->push_back(mono ? (view.Get(x, y) & 1) : view.ToColour(view.Get(x, y)));
    b.tile = tile;
    b.tileWidth = view.width;
    b.tileHeight = view.height;
    b.monoTile = mono;
    return b;
}

PlayDc::PlayDc(const Surface &target, const Affine &base) : canvas_(target), base_(base) {}

// Sets the device units per millimetre that SetMapMode uses for the metric modes. Unusable values,
// NaN included, leave the old ones, and a metric mode already in force does not change until it is
// set again.
void PlayDc::SetReference(double x, double y) {
    if (x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) {
        refX_ = x;
        refY_ = y;
    }
}

// From here on the viewport setters are ignored. The flag lies outside state_, so RestoreDc leaves
// it set, whereas the viewport origin and extent belong to the saved state.
void PlayDc::FixViewport(Pt org, Pt ext) {
    state_.vpOrg = org;
    state_.vpExt = ext;
    viewportFixed_ = true;
}

// Rebuilt from the state on each call, so no cached matrix has to be kept in step with the
// setters. The division relies on SetWindowExt refusing zero extents.
Affine PlayDc::Full() const {
    const State &s = state_;
    double sx = 1, sy = 1;
    if (s.mapMode != MM_TEXT || viewportFixed_) {
        sx = s.vpExt.x / s.winExt.x;
        sy = s.vpExt.y / s.winExt.y;
        // Both axes take the smaller scale but keep their own direction: 2 and -3 become 2 and -2.
        if (s.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    }
    // The translation makes the window origin land on the viewport origin.
    const Affine page{sx, 0, 0, sy, s.vpOrg.x - s.winOrg.x * sx, s.vpOrg.y - s.winOrg.y * sy};
    // Compose applies its second argument first, so a point goes through world, then page, then
    // base.
    return raster::Compose(base_, raster::Compose(page, s.world));
}

Pt PlayDc::ToDevice(Pt p) const {
    Pt q = Full().Apply(p);
    // Device positions are kept to a sixteenth of a pixel, as GDI keeps them
    // in 28.4 fixed point, so shapes that land a hair off a pixel edge fill
    // as if on it.
    if (std::fabs(q.x) < 1e9 && std::fabs(q.y) < 1e9) {
        // For example 10.97 * 16 + 0.5 = 176.02, whose floor 176 gives exactly 11. Huge and NaN
        // coordinates skip this step.
        q.x = std::floor(q.x * 16 + 0.5) / 16;
        q.y = std::floor(q.y * 16 + 0.5) / 16;
    }
    return q;
}

void PlayDc::SetMapMode(int mode) {
    // Units per millimetre of the metric modes.
    double units = 0;
    switch (mode) {
    case MM_TEXT:
        state_.winExt = state_.vpExt = {1, 1};
        break;
    case 2: units = 10; break;            // MM_LOMETRIC
    case 3: units = 100; break;           // MM_HIMETRIC
    case 4: units = 100 / 25.4; break;    // MM_LOENGLISH
    case 5: units = 1000 / 25.4; break;   // MM_HIENGLISH
    case 6: units = 1440 / 25.4; break;   // MM_TWIPS
    // The scaled modes leave `units` at zero and so keep the extents already in force.
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: break;
    default: return;
    }
    if (viewportFixed_) {
        // A fitted picture keeps its viewport; only the scaled modes apply.
        if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) state_.mapMode = mode;
        return;
    }
    state_.mapMode = mode;
    // The window extent holds logical units per millimetre and the viewport extent device units
    // per millimetre. With 10 units and a reference of 4, one logical unit is 0.4 pixels. The y
    // extent is negative because metric modes count upwards.
    if (units > 0) {
        state_.winExt = {units, units};
        state_.vpExt = {refX_, -refY_};
    }
}

void PlayDc::SetWindowExt(double x, double y) {
    // Full divides by the window extent, so a zero must not get in.
    if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
    // With a fixed viewport the window extent is accepted in any mode, since it then sets the
    // scale by which the picture fits.
    if (state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC || viewportFixed_) state_.winExt = {x, y};
}

void PlayDc::SetViewportExt(double x, double y) {
    if (viewportFixed_ || x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
    if (state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC) state_.vpExt = {x, y};
}

void PlayDc::SetViewportOrg(double x, double y) {
    if (!viewportFixed_) state_.vpOrg = {x, y};
}

void PlayDc::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    // Going through the setter means that a product of zero or infinity leaves the extent as it
    // was, and that the mode rules apply here too.
    SetWindowExt(state_.winExt.x * xNum / xDen, state_.winExt.y * yNum / yDen);
}

void PlayDc::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    SetViewportExt(state_.vpExt.x * xNum / xDen, state_.vpExt.y * yNum / yDen);
}

void PlayDc::ModifyWorld(const Affine &m, uint32_t mode) {
    switch (mode) {
    case 1: state_.world = Affine{}; break;
    // The record's transform applies first (left) or last (right).
    case 2: state_.world = raster::Compose(state_.world, m); break;
    case 3: state_.world = raster::Compose(m, state_.world); break;
    case 4: state_.world = m; break;
    default: break;
    }
}

void PlayDc::SaveDc() {
    // Copies clip, pen, brush, font, mapping and position together. At the limit the call does
    // nothing, so a relative RestoreDc counts back from the last state that was kept.
    if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

void PlayDc::RestoreDc(int32_t which) {
    // Negative: that many levels back; positive: the state saved as level
    // `which` (the first SaveDC is level 1).
    int64_t keep = which < 0 ? static_cast<int64_t>(saved_.size()) + which : static_cast<int64_t>(which) - 1;
    if (which == 0 || keep < 0 || keep >= static_cast<int64_t>(saved_.size())) return;
    // The state must be moved out before the resize destroys it. The restored level and those
    // above it are dropped, so a level can be restored once.
    state_ = std::move(saved_[static_cast<size_t>(keep)]);
    saved_.resize(static_cast<size_t>(keep));
}

// The definition is copied into the state, so SaveDc and RestoreDc carry it along. Objects of
// other kinds change nothing.
void PlayDc::Select(const GdiObject &object) {
    switch (object.kind) {
    case GdiObject::Kind::Pen: state_.pen = object.pen; break;
    case GdiObject::Kind::Brush: state_.brush = object.brush; break;
    case GdiObject::Kind::Font: state_.font = object.font; break;
    default: break;
    }
}

// The top byte of a COLORREF is not part of the colour and is masked off before conversion to the
// surface's own pixel format.
uint32_t PlayDc::Raw(COLORREF c) const { return canvas_.Target().FromColour(ColourFromRef(c & 0xFFFFFF)); }

// Run this before drawing on the canvas, because selecting, restoring or clipping changes state_
// without telling the canvas. Callers that need their own raster operation must set it after this
// call, or it is overwritten.
void PlayDc::Prepare() {
    canvas_.SetClip(state_.clipped ? &state_.clip : nullptr);
    canvas_.SetRop2(state_.rop2);
}

Paint PlayDc::BrushPaint() const {
    const BrushDef &b = state_.brush;
    Paint p;
    p.originX = RoundToInt(state_.brushOrg.x);
    p.originY = RoundToInt(state_.brushOrg.y);
    switch (b.style) {
    // Returns the Paint as constructed, with just the brush origin filled in.
    case 1: return p;  // BS_NULL
    case 2:            // BS_HATCHED
        p.kind = Paint::Kind::Hatch;
        p.value = Raw(b.colour);
        p.back = Raw(state_.back);
        p.opaqueBack = state_.bkMode == OPAQUE;
        p.hatch = static_cast<int>(b.hatch);
        return p;
    default: break;
    }
    // The presence of a tile decides here, not the style, so a pattern brush without one is
    // painted solid.
    if (b.tile && b.tileWidth > 0 && b.tileHeight > 0) {
        auto raw = std::make_shared<std::vector<uint32_t>>(b.tile->size());
        const uint32_t fore = Raw(state_.text), backValue = Raw(state_.back);
        // In a mono tile 1 takes the background colour and 0 the text colour. Resolving them on
        // each use lets later colour changes affect a brush that is already selected.
        for (size_t i = 0; i < raw->size(); ++i)
            (*raw)[i] = b.monoTile ? ((*b.tile)[i] ? backValue : fore)
                                   : canvas_.Target().FromColour((*b.tile)[i]);
        p.kind = Paint::Kind::Pattern;
        p.tile = raw;
        p.tileWidth = b.tileWidth;
        p.tileHeight = b.tileHeight;
        return p;
    }
    p.kind = Paint::Kind::Solid;
    p.value = Raw(b.colour);
    return p;
}

// Translates the selected pen into a stroke shape in device pixels. Returns false when the pen
// draws nothing, and callers must then skip the stroke.
bool PlayDc::PenShape(raster::PenShape &shape) const {
    const PenDef &pen = state_.pen;
    const uint32_t style = pen.style & 0xF;
    if (pen.null || style == 5) return false;  // PS_NULL
    const double scale = Full().Scale();
    double w = pen.cosmetic ? 1 : pen.width * scale;
    // Written as a negation so that NaN also becomes 1. A width of 3 at scale 0.25 would be 0.75
    // and is drawn one pixel wide.
    if (!(w >= 1)) w = 1;
    if (w > 1e6) w = 1e6;
    shape.width = w;
    shape.miterLimit = state_.miterLimit;
    if (pen.extended) {
        const uint32_t cap = pen.style & 0xF00, join = pen.style & 0xF000;
        shape.cap = cap == 0x100 ? raster::Cap::Square : (cap == 0x200 ? raster::Cap::Flat : raster::Cap::Round);
        shape.join = join == 0x1000 ? raster::Join::Bevel : (join == 0x2000 ? raster::Join::Miter : raster::Join::Round);
    }
    // Dashes: one-pixel pens count pixels, wide ones widths; pens of
    // CreatePen wider than a pixel draw solid, as in GDI.
    static const std::vector<double> kThin[5] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    static const std::vector<double> kWide[5] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    shape.dashes.clear();
    if (style >= 1 && style <= 4 && (pen.extended || w <= 1)) {
        // Style 1 on a one-pixel pen gives 18 pixels on and 6 off; on an extended pen 4 pixels
        // wide it gives 3 * 4 = 12 on and 4 off.
        for (double v : (w <= 1 ? kThin : kWide)[style]) shape.dashes.push_back(w <= 1 ? v : v * w);
    } else if (style == 7) {  // PS_USERSTYLE
        // User lengths are pixels for cosmetic pens and logical units otherwise, hence the scale.
        for (double v : pen.userStyle) shape.dashes.push_back(std::fabs(v) * (pen.cosmetic ? 1 : scale));
    } else if (style == 8) {  // PS_ALTERNATE
        shape.dashes = {1, 1};
    }
    for (double &v : shape.dashes)
        if (!std::isfinite(v)) v = 0;
    return true;
}

// Expects figures already in device coordinates. Inside a path `fill` and `rule` are dropped,
// since the call that later consumes the path decides how it is painted. Otherwise the fill comes
// first so that the pen lies on top.
void PlayDc::Draw(Figures &figures, bool fill, FillRule rule) {
    if (inPath_) {
        AddToPath(figures);
        return;
    }
    Prepare();
    if (fill) canvas_.FillFigures(figures, rule, BrushPaint());
    raster::PenShape shape;
    if (PenShape(shape)) canvas_.Stroke(figures, shape, Raw(state_.pen.colour));
}

// The figures hold points without curves, so lines are enough to copy them. Starting each with
// MoveTo keeps it apart from whatever the path held before.
void PlayDc::AddToPath(const Figures &figures) {
    for (const Figure &f : figures) {
        if (f.pts.empty()) continue;
        path_.MoveTo(f.pts[0]);
        for (size_t i = 1; i < f.pts.size(); ++i) path_.LineTo(f.pts[i]);
        if (f.closed) path_.Close();
    }
}

PlayDc::BoxSpace PlayDc::MakeBoxSpace(Pt a, Pt b) const {
    BoxSpace s;
    const Affine full = Full();
    // Without rotation or shear the corners are mapped first and the box is built in whole device
    // terms, which the one-pixel adjustments below depend on. Otherwise it stays in logical units
    // and its outline points are mapped one by one.
    s.device = full.AxisAligned();
    if (s.device) {
        a = ToDevice(a);
        b = ToDevice(b);
    } else {
        s.toDevice = full;
    }
    s.lo = {std::min(a.x, b.x), std::min(a.y, b.y)};
    s.hi = {std::max(a.x, b.x), std::max(a.y, b.y)};
    s.strokeLo = s.lo;
    s.strokeHi = s.hi;
    if (s.device) {
        // The right and bottom edges of a GDI box are exclusive, so a box from 10 to 20 is stroked
        // from 10 to 19. The maximum keeps an empty box from turning inside out.
        s.strokeHi = {std::max(s.lo.x, s.hi.x - 1), std::max(s.lo.y, s.hi.y - 1)};
        raster::PenShape shape;
        if ((state_.pen.style & 0xF) == 6 && PenShape(shape) && shape.width > 1) {
            // PS_INSIDEFRAME: the pen's outer edge runs along the box.
            const double in = (shape.width - 1) / 2;
            const Pt c{(s.strokeLo.x + s.strokeHi.x) / 2, (s.strokeLo.y + s.strokeHi.y) / 2};
            s.strokeLo = {std::min(c.x, s.strokeLo.x + in), std::min(c.y, s.strokeLo.y + in)};
            s.strokeHi = {std::max(c.x, s.strokeHi.x - in), std::max(c.y, s.strokeHi.y - in)};
        }
    }
    return s;
}

void PlayDc::DrawBoxFigure(bool closed, const Figures &fill, const Figures &stroke) {
    if (inPath_) {
        // A path receives the full box, not the outline reduced for the pen, as no pen is applied
        // until the path is stroked.
        AddToPath(fill);
        return;
    }
    Prepare();
    if (closed) canvas_.FillFigures(fill, FillRule::Winding, BrushPaint());
    raster::PenShape shape;
    if (PenShape(shape)) canvas_.Stroke(stroke, shape, Raw(state_.pen.colour));
}

// The current position is kept in logical units, so a later change of transform moves the start of
// the next line. The point put into the path is in device units and stays where it is.
void PlayDc::MoveTo(Pt p) {
    state_.current = p;
    if (inPath_) path_.MoveTo(ToDevice(p));
}

void PlayDc::LineTo(Pt p) {
    if (inPath_) {
        // A path that has no point yet starts from the current position, which may have been set
        // before BeginPath.
        if (!path_.HasCurrent()) path_.MoveTo(ToDevice(state_.current));
        path_.LineTo(ToDevice(p));
    } else {
        Figures f{Figure{{ToDevice(state_.current), ToDevice(p)}, false}};
        Draw(f, false, FillRule::Winding);
    }
    state_.current = p;
}

// Neither uses nor moves the current position, unlike PolylineTo.
void PlayDc::Polyline(const std::vector<Pt> &pts) {
    if (pts.size() < 2) return;
    Figure f;
    for (const Pt &p : pts) f.pts.push_back(ToDevice(p));
    Figures fs{std::move(f)};
    Draw(fs, false, FillRule::Winding);
}

void PlayDc::PolylineTo(const std::vector<Pt> &pts) {
    if (pts.empty()) return;
    if (inPath_) {
        if (!path_.HasCurrent()) path_.MoveTo(ToDevice(state_.current));
        for (const Pt &p : pts) path_.LineTo(ToDevice(p));
    } else {
        Figure f{{ToDevice(state_.current)}, false};
        for (const Pt &p : pts) f.pts.push_back(ToDevice(p));
        Figures fs{std::move(f)};
        Draw(fs, false, FillRule::Winding);
    }
    state_.current = pts.back();
}

void PlayDc::Polygon(const std::vector<Pt> &pts) { PolyPolygon({pts}); }

void PlayDc::PolyPolygon(const std::vector<std::vector<Pt>> &polys) {
    Figures fs;
    for (const auto &poly : polys) {
        if (poly.size() < 2) continue;
        Figure f{{}, true};
        for (const Pt &p : poly) f.pts.push_back(ToDevice(p));
        fs.push_back(std::move(f));
    }
    // The polygons go out in one call so that the fill rule acts across them: under even-odd, a
    // polygon inside another leaves a hole.
    Draw(fs, true, state_.polyFill == 2 ? FillRule::Winding : FillRule::EvenOdd);
}

void PlayDc::PolyPolyline(const std::vector<std::vector<Pt>> &polys) {
    Figures fs;
    for (const auto &poly : polys) {
        if (poly.size() < 2) continue;
        Figure f;
        for (const Pt &p : poly) f.pts.push_back(ToDevice(p));
        fs.push_back(std::move(f));
    }
    Draw(fs, false, FillRule::Winding);
}

void PlayDc::PolyBezier(const std::vector<Pt> &pts) {
    // One start point plus three per curve: 4, 7, 10 and so on. With another count nothing is
    // drawn.
    if (pts.size() < 4 || (pts.size() - 1) % 3 != 0) return;
    FigureBuilder fb;
    fb.MoveTo(ToDevice(pts[0]));
    for (size_t i = 1; i + 2 < pts.size(); i += 3) fb.BezierTo(ToDevice(pts[i]), ToDevice(pts[i + 1]), ToDevice(pts[i + 2]));
    Draw(fb.Result(), false, FillRule::Winding);
}

void PlayDc::PolyBezierTo(const std::vector<Pt> &pts) {
    if (pts.size() < 3 || pts.size() % 3 != 0) return;
    FigureBuilder local;
    // Inside a path the curves are added straight to it and continue its open figure; outside,
    // they collect locally and are drawn at the end. The other methods that extend from the
    // current position do the same.
    FigureBuilder &fb = inPath_ ? path_ : local;
    if (!fb.HasCurrent()) fb.MoveTo(ToDevice(state_.current));
    for (size_t i = 0; i + 2 < pts.size(); i += 3) fb.BezierTo(ToDevice(pts[i]), ToDevice(pts[i + 1]), ToDevice(pts[i + 2]));
    if (!inPath_) Draw(local.Result(), false, FillRule::Winding);
    state_.current = pts.back();
}

// `types` must hold an entry for each point, as it is read with the same index.
void PlayDc::PolyDraw(const std::vector<Pt> &pts, const uint8_t *types) {
    // PT_CLOSEFIGURE 1, PT_LINETO 2, PT_BEZIERTO 4, PT_MOVETO 6.
    FigureBuilder local;
    FigureBuilder &fb = inPath_ ? path_ : local;
    if (!fb.HasCurrent()) fb.MoveTo(ToDevice(state_.current));
    for (size_t i = 0; i < pts.size(); ++i) {
        const uint8_t t = types[i];
        if ((t & 6) == 6) {
            fb.MoveTo(ToDevice(pts[i]));
        } else if ((t & 6) == 4) {
            // A curve without its three points ends the loop; what was built before it is still
            // drawn.
            if (i + 2 >= pts.size()) break;
            fb.BezierTo(ToDevice(pts[i]), ToDevice(pts[i + 1]), ToDevice(pts[i + 2]));
            // Steps to the curve's end point, so the current position and the close flag below are
            // both taken from that point.
            i += 2;
        } else {
            fb.LineTo(ToDevice(pts[i]));
        }
        state_.current = pts[i];
        if (types[i] & 1) fb.Close();
    }
    if (!inPath_) Draw(local.Result(), false, FillRule::Winding);
}

// Runs the same outline builder twice, for the filled box and for the slightly smaller stroked
// one, so the two shapes cannot drift apart.
template <class Append>
void PlayDc::DrawBox(Pt a, Pt b, const Append &append) {
    const BoxSpace s = MakeBoxSpace(a, b);
    auto dev = [&](Pt p) { return s.Dev(p); };
    FigureBuilder fill, stroke;
    append(fill, dev, s.lo, s.hi);
    append(stroke, dev, s.strokeLo, s.strokeHi);
    DrawBoxFigure(true, fill.Result(), stroke.Result());
}

void PlayDc::Rectangle(Pt a, Pt b) {
    DrawBox(a, b, [](FigureBuilder &fb, const auto &dev, Pt lo, Pt hi) { AppendRect(fb, dev, lo, hi); });
}

void PlayDc::RoundRect(Pt a, Pt b, Pt corner) {
    // Corner sizes in logical units; in device pixels when the box is built there.
    const Affine full = Full();
    // The corner is the full width and height of an ellipse, hence the halving. A corner 20 wide
    // at scale 0.5 gives a device radius of 5.
    double rx = std::fabs(corner.x) / 2, ry = std::fabs(corner.y) / 2;
    if (full.AxisAligned()) {
        rx *= std::fabs(full.a);
        ry *= std::fabs(full.d);
    }
    DrawBox(a, b, [&](FigureBuilder &fb, const auto &dev, Pt lo, Pt hi) { AppendRoundRect(fb, dev, lo, hi, rx, ry); });
}

void PlayDc::Ellipse(Pt a, Pt b) {
    DrawBox(a, b, [](FigureBuilder &fb, const auto &dev, Pt lo, Pt hi) { AppendEllipse(fb, dev, lo, hi); });
}

void PlayDc::Arc(Pt a, Pt b, Pt start, Pt end, ArcKind kind) {
    const BoxSpace s = MakeBoxSpace(a, b);
    auto dev = [&](Pt p) { return s.Dev(p); };
    // The two points must be in the same space as the box, or the angles measured from its centre
    // would be wrong.
    const Pt st = s.device ? ToDevice(start) : start, en = s.device ? ToDevice(end) : end;
    const Affine full = Full();
    // A mirroring transform reverses the sense of rotation. This matters just when the arc is
    // built in logical units; a box built on the device has the mirroring behind it.
    const bool mirrored = !s.device && full.a * full.d - full.b * full.c < 0;
    // Counter-clockwise as seen on the device, unless SetArcDirection says
    // otherwise.
    const bool increasing = (state_.arcDirection != 2) != mirrored;
    auto build = [&](FigureBuilder &fb, Pt lo, Pt hi, bool moveFirst) {
        const Pt c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
        const double rx = (hi.x - lo.x) / 2, ry = (hi.y - lo.y) / 2;
        // Finds where the ray from the centre meets the ellipse; the point need not lie on it.
        // Multiplying by the opposite radius gives the ellipse's own angle without dividing by a
        // flat box's zero radius. With radii 100 and 50 and an offset of (100, -50), both
        // arguments are 5000 and the angle is pi/4.
        const double t0 = std::atan2(-(st.y - c.y) * rx, (st.x - c.x) * ry);
        const double t1 = std::atan2(-(en.y - c.y) * rx, (en.x - c.x) * ry);
        double sweep = t1 - t0;
        // Forces the sweep to the wanted direction. From 3pi/4 to -3pi/4 the difference is -1.5pi,
        // which becomes +0.5pi. Equal angles turn into a full ellipse.
        if (increasing) {
            if (sweep <= 1e-12) sweep += 2 * kPi;
        } else if (sweep >= -1e-12) {
            sweep -= 2 * kPi;
        }
        const Pt first = EllipsePoint(c, rx, ry, t0);
        if (kind == ArcKind::Pie) {
            fb.MoveTo(dev(c));
            fb.LineTo(dev(first));
        } else if (moveFirst) {
            fb.MoveTo(dev(first));
        } else {
            fb.LineTo(dev(first));
        }
        AppendArc(fb, dev, c, rx, ry, t0, sweep);
        if (kind == ArcKind::Pie || kind == ArcKind::Chord) fb.Close();
        return EllipsePoint(c, rx, ry, t0 + sweep);
    };
    if (kind == ArcKind::ArcTo) {
        FigureBuilder local;
        FigureBuilder &fb = inPath_ ? path_ : local;
        if (!fb.HasCurrent()) fb.MoveTo(ToDevice(state_.current));
        const Pt last = build(fb, s.lo, s.hi, false);
        const Pt lastDevice = dev(last);
        // The arc's end is in box space, but the current position is logical, so it goes to the
        // device and back through the inverse transform.
        state_.current = raster::Inverse(Full()).Apply(lastDevice);
        if (!inPath_) Draw(local.Result(), false, FillRule::Winding);
        return;
    }
    FigureBuilder fill, stroke;
    build(fill, s.lo, s.hi, true);
    build(stroke, s.strokeLo, s.strokeHi, true);
    // An open arc is stroked without a fill; chords and pies get both.
    DrawBoxFigure(kind != ArcKind::Arc, fill.Result(), stroke.Result());
}

void PlayDc::AngleArc(Pt centre, double radius, double startDegrees, double sweepDegrees) {
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return;
    // Limiting the sweep to ten turns limits AppendArc to 40 curve pieces.
    const double t0 = startDegrees * kPi / 180, sweep = std::clamp(sweepDegrees, -3600.0, 3600.0) * kPi / 180;
    auto dev = [&](Pt p) { return ToDevice(p); };
    FigureBuilder local;
    FigureBuilder &fb = inPath_ ? path_ : local;
    if (!fb.HasCurrent()) fb.MoveTo(ToDevice(state_.current));
    // The current position is joined to the start of the arc by a line, even when the sweep is
    // zero.
    fb.LineTo(dev(EllipsePoint(centre, radius, radius, t0)));
    if (sweep != 0) AppendArc(fb, dev, centre, radius, radius, t0, sweep);
    state_.current = EllipsePoint(centre, radius, radius, t0 + sweep);
    if (!inPath_) Draw(local.Result(), false, FillRule::Winding);
}

void PlayDc::SetPixel(Pt p, COLORREF colour) {
    const Pt d = ToDevice(p);
    Prepare();
    // Overrides the state's raster operation with a plain copy; the clip set by Prepare still
    // holds. The pixel is drawn at once, even while a path is open.
    canvas_.SetRop2(13);
    canvas_.Plot(RoundToInt(d.x), RoundToInt(d.y), Raw(colour));
}

void PlayDc::PatBlt(Pt origin, Pt size, uint32_t rop) {
    Paint paint;
    int rop2 = 13;
    switch (rop) {
    case kPatCopy: paint = BrushPaint(); break;
    case kPatInvert:
        paint = BrushPaint();
        rop2 = 7;  // R2_XORPEN
        break;
    case kDstInvert:
        paint.kind = Paint::Kind::Solid;
        rop2 = 6;  // R2_NOT
        break;
    case BLACKNESS:
    case WHITENESS:
        paint.kind = Paint::Kind::Solid;
        paint.value = canvas_.Target().FromColour(rop == BLACKNESS ? 0 : 0xFFFFFF);
        break;
    // Other raster operations are left undrawn.
    default: return;
    }
    // Mapping the four corners separately keeps the area right when turned or sheared. A negative
    // size reverses the outline, which the winding rule fills just the same.
    Figures fs{Figure{{ToDevice(origin), ToDevice({origin.x + size.x, origin.y}),
                       ToDevice({origin.x + size.x, origin.y + size.y}), ToDevice({origin.x, origin.y + size.y})},
                      true}};
    Prepare();
    canvas_.SetRop2(rop2);
    canvas_.FillFigures(fs, FillRule::Winding, paint);
}

void PlayDc::DrawDib(Pt origin, Pt size, const Surface &src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                     uint32_t rop) {
    const Affine full = Full();
    Pt p0 = ToDevice(origin), p1 = ToDevice({origin.x + size.x, origin.y + size.y});
    if (!full.AxisAligned()) {
        // Turned or sheared: the picture goes into the bounding box.
        const Pt q0 = ToDevice({origin.x + size.x, origin.y}), q1 = ToDevice({origin.x, origin.y + size.y});
        const Pt lo{std::min({p0.x, p1.x, q0.x, q1.x}), std::min({p0.y, p1.y, q0.y, q1.y})};
        const Pt hi{std::max({p0.x, p1.x, q0.x, q1.x}), std::max({p0.y, p1.y, q0.y, q1.y})};
        p0 = lo;
        p1 = hi;
    }
    const int32_t x0 = RoundToInt(p0.x), y0 = RoundToInt(p0.y), x1 = RoundToInt(p1.x), y1 = RoundToInt(p1.y);
    // A negative size is kept and passed on, so a mirrored picture stays mirrored.
    const int64_t dw = static_cast<int64_t>(x1) - x0, dh = static_cast<int64_t>(y1) - y0;
    if (dw == 0 || dh == 0 || std::llabs(dw) > kMaxDibSide || std::llabs(dh) > kMaxDibSide) return;
    if (std::llabs(sw) > kMaxDibSide || std::llabs(sh) > kMaxDibSide) return;
    const Surface &dst = canvas_.Target();
    const COLORREF text = state_.text, back = state_.back;
    if (!state_.clipped) {
        Transfer(src, sx, sy, sw, sh, dst, x0, y0, static_cast<int>(dw), static_cast<int>(dh), rop, 0xFFFFFF, text,
                 back);
        return;
    }
    // Through a clip: the transfer goes to a copy of the covered pixels, of
    // which those inside the clip go back.
    const int32_t bx0 = std::max(0, std::min(x0, x1)), bx1 = std::min(dst.width, std::max(x0, x1));
    const int32_t by0 = std::max(0, std::min(y0, y1)), by1 = std::min(dst.height, std::max(y0, y1));
    if (bx1 <= bx0 || by1 <= by0) return;
    Surface tmp = dst;
    tmp.width = bx1 - bx0;
    tmp.height = by1 - by0;
    tmp.topDown = true;
    tmp.owned.clear();
    if (!AllocateSurface(tmp)) return;
    // The copy starts with the existing pixels because a raster operation may combine the source
    // with them.
    for (int32_t y = by0; y < by1; ++y)
        for (int32_t x = bx0; x < bx1; ++x) tmp.Put(x - bx0, y - by0, dst.Get(x, y));
    // The offset may be negative: a picture starting at -20 with the copy starting at 0 is
    // transferred to -20, which keeps the source scaling unchanged.
    Transfer(src, sx, sy, sw, sh, tmp, x0 - bx0, y0 - by0, static_cast<int>(dw), static_cast<int>(dh), rop, 0xFFFFFF,
             text, back);
    for (int32_t y = by0; y < by1; ++y) {
        const std::vector<raster::Span> *row = state_.clip.Row(y);
        if (!row) continue;
        for (const raster::Span &s : *row)
            for (int32_t x = std::max(bx0, s.x0); x < std::min(bx1, s.x1); ++x)
                dst.Put(x, y, tmp.Get(x - bx0, y - by0));
    }
}

void PlayDc::BeginPath() {
    // Starting again discards a path that was not used. Its points are in device units, so later
    // transform changes do not move them.
    inPath_ = true;
    path_.Clear();
}

void PlayDc::AbortPath() {
    inPath_ = false;
    path_.Clear();
}

void PlayDc::CloseFigure() {
    if (inPath_) path_.Close();
}

void PlayDc::FillPath() {
    inPath_ = false;
    Prepare();
    // The result must be used before the path is cleared. Selecting a clip follows the same order.
    canvas_.FillFigures(path_.Result(), state_.polyFill == 2 ? FillRule::Winding : FillRule::EvenOdd, BrushPaint());
    path_.Clear();
}

void PlayDc::StrokePath() {
    inPath_ = false;
    Prepare();
    raster::PenShape shape;
    if (PenShape(shape)) canvas_.Stroke(path_.Result(), shape, Raw(state_.pen.colour));
    path_.Clear();
}

void PlayDc::StrokeAndFillPath() {
    inPath_ = false;
    Prepare();
    // The fill comes before the stroke, so the pen covers the edge of the filled area; both read
    // the same path before it is cleared.
    canvas_.FillFigures(path_.Result(), state_.polyFill == 2 ? FillRule::Winding : FillRule::EvenOdd, BrushPaint());
    raster::PenShape shape;
    if (PenShape(shape)) canvas_.Stroke(path_.Result(), shape, Raw(state_.pen.colour));
    path_.Clear();
}

void PlayDc::SelectClipPath(uint32_t mode) {
    inPath_ = false;
    const Region r = raster::RegionOfFigures(
        path_.Result(), state_.polyFill == 2 ? FillRule::Winding : FillRule::EvenOdd, canvas_.Box());
    path_.Clear();
    CombineClip(r, mode);
}

void PlayDc::WidenPath() {
    raster::PenShape shape;
    // A thin or null pen leaves the path as it is.
    if (!PenShape(shape) || shape.width <= 1) return;
    const PixelBox box = canvas_.Box();
    Figures outline = raster::WideLineOutline(path_.Result(), shape, &box);
    // The outline's pieces overlap: their union is what a fill of the
    // widened path covers, so it is made one region's worth of figures.
    const Region r = raster::RegionOfFigures(outline, FillRule::Winding, box);
    path_.Clear();
    // A band is a run of rows sharing the same spans, and each span becomes a closed rectangle:
    // band 4 to 6 with span 10 to 15 gives corners (10, 4) and (15, 6). They do not overlap, so
    // either fill rule covers the same area.
    for (const raster::Band &band : r.Bands())
        for (const raster::Span &s : band.spans) {
            path_.MoveTo({static_cast<double>(s.x0), static_cast<double>(band.top)});
            path_.LineTo({static_cast<double>(s.x1), static_cast<double>(band.top)});
            path_.LineTo({static_cast<double>(s.x1), static_cast<double>(band.bottom)});
            path_.LineTo({static_cast<double>(s.x0), static_cast<double>(band.bottom)});
            path_.Close();
        }
}

Region PlayDc::CurrentClip() const {
    const PixelBox box = canvas_.Box();
    // Having no clip counts as the whole surface, which lets the first exclusion cut from
    // something.
    return state_.clipped ? state_.clip : Region::FromRect(box.left, box.top, box.right, box.bottom);
}

void PlayDc::CombineClip(const Region &r, uint32_t mode) {
    const PixelBox box = canvas_.Box();
    const Region surface = Region::FromRect(box.left, box.top, box.right, box.bottom);
    Region out;
    switch (mode) {
    case 1: out = Region::Combine(CurrentClip(), r, RegionOp::And); break;
    case 2: out = Region::Combine(CurrentClip(), r, RegionOp::Or); break;
    case 3: out = Region::Combine(CurrentClip(), r, RegionOp::Xor); break;
    case 4: out = Region::Combine(CurrentClip(), r, RegionOp::Diff); break;
    case 5: out = r; break;
    default: return;
    }
    // Cuts the result to the surface, since a replacement or union may reach beyond it. The clip
    // may end up empty; it still counts as set, and then nothing is drawn.
    state_.clip = Region::Combine(out, surface, RegionOp::And);
    state_.clipped = true;
}

PixelBox PlayDc::DeviceBox(Pt a, Pt b) const {
    // All four corners are needed, since under rotation two opposite ones do not bound the
    // rectangle.
    const Pt c[4] = {ToDevice(a), ToDevice(b), ToDevice({a.x, b.y}), ToDevice({b.x, a.y})};
    return BoundingBox(c, 4);
}

void PlayDc::IntersectClipRect(Pt a, Pt b) {
    const PixelBox r = DeviceBox(a, b);
    CombineClip(Region::FromRect(r.left, r.top, r.right, r.bottom), 1);
}

void PlayDc::ExcludeClipRect(Pt a, Pt b) {
    const PixelBox r = DeviceBox(a, b);
    CombineClip(Region::FromRect(r.left, r.top, r.right, r.bottom), 4);
}

void PlayDc::OffsetClip(double dx, double dy) {
    if (!state_.clipped) return;
    const Affine full = Full();
    // A shift is a direction, not a position, so the transform's translation is left out.
    state_.clip.Offset(RoundToInt(full.a * dx + full.c * dy), RoundToInt(full.b * dx + full.d * dy));
    // Trims the moved clip to the surface again. What was pushed off the edge is lost and does not
    // return with an opposite shift.
    CombineClip(state_.clip, 5);
}

void PlayDc::SelectClipRects(const std::vector<RECT> &rects, uint32_t mode) {
    // Replacing the clip with no rectangles removes clipping. In the other modes an empty list
    // acts as an empty region, so an intersection leaves nothing to draw on.
    if (rects.empty() && mode == 5) {
        state_.clipped = false;
        state_.clip = Region{};
        return;
    }
    // The union of the rectangles: their outlines, all turned the same way,
    // filled by the winding rule.
    Figures boxes;
    for (const RECT &rc : rects) {
        // These rectangles go through the base transform alone, as world and window mapping do not
        // apply to them. Taking four corners also covers a base that turns or mirrors.
        const Pt c[4] = {base_.Apply({static_cast<double>(rc.left), static_cast<double>(rc.top)}),
                         base_.Apply({static_cast<double>(rc.right), static_cast<double>(rc.bottom)}),
                         base_.Apply({static_cast<double>(rc.left), static_cast<double>(rc.bottom)}),
                         base_.Apply({static_cast<double>(rc.right), static_cast<double>(rc.top)})};
        const PixelBox b = BoundingBox(c, 4);
        if (b.right <= b.left || b.bottom <= b.top) continue;
        const double l = b.left, t = b.top, r = b.right, btm = b.bottom;
        boxes.push_back(Figure{{{l, t}, {r, t}, {r, btm}, {l, btm}}, true});
    }
    const Region all = raster::RegionOfFigures(boxes, FillRule::Winding, canvas_.Box());
    CombineClip(all, mode);
}

}  // namespace pxw::play
