// Points, affine maps and figures in device space: what the record player
// hands to the scan converter and the stroker.
#ifndef PX_PLATFORM_GDI_RASTER_GEOMETRY_H
#define PX_PLATFORM_GDI_RASTER_GEOMETRY_H

#include <cmath>
#include <vector>

namespace pxw::raster {

struct Pt {
    double x = 0, y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f: the layout of a GDI XFORM
// (eM11, eM12, eM21, eM22, eDx, eDy).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Pt Apply(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Whether axes stay axes (no rotation or shear).
    bool AxisAligned() const { return b == 0 && c == 0; }
    // The factor by which lengths grow, on average over directions.
    double Scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

// outer(inner(p)).
inline Affine Compose(const Affine &outer, const Affine &inner) {
    Affine r;
    r.a = outer.a * inner.a + outer.c * inner.b;
    r.b = outer.b * inner.a + outer.d * inner.b;
    r.c = outer.a * inner.c + outer.c * inner.d;
    r.d = outer.b * inner.c + outer.d * inner.d;
    r.e = outer.a * inner.e + outer.c * inner.f + outer.e;
    r.f = outer.b * inner.e + outer.d * inner.f + outer.f;
    return r;
}

// The map back; the identity when `m` has no inverse.
inline Affine Inverse(const Affine &m) {
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) > 1e-300)) return Affine{};
    Affine r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.e = -(r.a * m.e + r.c * m.f);
    r.f = -(r.b * m.e + r.d * m.f);
    return r;
}

inline Affine Translation(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
inline Affine Scaling(double x, double y) { return Affine{x, 0, 0, y, 0, 0}; }

// One figure of a path: points in order, closed or open.
struct Figure {
    std::vector<Pt> pts;
    bool closed = false;
};
using Figures = std::vector<Figure>;

// Builds figures from lines and cubic Béziers; curves are flattened into
// enough segments that no chord strays more than about a tenth of a pixel.
class FigureBuilder {
public:
    void MoveTo(Pt p);
    void LineTo(Pt p);
    void BezierTo(Pt c1, Pt c2, Pt p);
    void Close();
    bool HasCurrent() const { return open_; }
    Pt Current() const { return current_; }
    Figures &Result() { return figures_; }
    void Clear() {
        figures_.clear();
        open_ = false;
    }

private:
    Figures figures_;
    Pt current_;
    bool open_ = false;  // a figure is being built
};

// The points that are not finite or lie beyond any device: such figures are
// dropped, so no later step converts an absurd value.
bool Finite(const Figures &figures);

}  // namespace pxw::raster

#endif
