#include "gdi/raster/geometry.h"

#include <algorithm>

namespace pxw::raster {

namespace {

// Largest coordinate a figure may have, in pixels: far beyond any surface,
// small enough that sums and products of coordinates stay exact integers'
// neighbours in a double.
constexpr double kCoordLimit = 1e9;
// How far a flattened curve may stray from the true one, in pixels.
constexpr double kFlatness = 0.1;
constexpr int kMaxCurveSegments = 1024;

}  // namespace

void FigureBuilder::MoveTo(Pt p) {
    if (open_ && figures_.back().pts.size() < 2) figures_.pop_back();
    figures_.push_back(Figure{{p}, false});
    current_ = p;
    open_ = true;
}

void FigureBuilder::LineTo(Pt p) {
    if (!open_) MoveTo(current_);
    figures_.back().pts.push_back(p);
    current_ = p;
}

void FigureBuilder::BezierTo(Pt c1, Pt c2, Pt p) {
    if (!open_) MoveTo(current_);
    const Pt p0 = current_;
    // The second differences of the control polygon bound the distance from
    // the curve to chords of n equal parameter steps by 3/4 d / n^2.
    const double ax = p0.x - 2 * c1.x + c2.x, ay = p0.y - 2 * c1.y + c2.y;
    const double bx = c1.x - 2 * c2.x + p.x, by = c1.y - 2 * c2.y + p.y;
    const double dd = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    double steps = std::ceil(std::sqrt(0.75 * dd / kFlatness));
    if (!(steps >= 1)) steps = 1;  // also NaN
    const int n = steps > kMaxCurveSegments ? kMaxCurveSegments : static_cast<int>(steps);
    std::vector<Pt> &pts = figures_.back().pts;
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        pts.push_back({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y});
    }
    pts.push_back(p);
    current_ = p;
}

void FigureBuilder::Close() {
    if (!open_) return;
    Figure &f = figures_.back();
    f.closed = true;
    // Drawing goes on from the figure's start, in a new figure.
    current_ = f.pts.front();
    open_ = false;
}

bool Finite(const Figures &figures) {
    for (const Figure &f : figures)
        for (const Pt &p : f.pts)
            if (!(std::fabs(p.x) <= kCoordLimit && std::fabs(p.y) <= kCoordLimit)) return false;
    return true;
}

}  // namespace pxw::raster
