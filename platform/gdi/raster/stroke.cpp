#include "gdi/raster/stroke.h"

#include "core/checked_convert.h"

#include <algorithm>
#include <cmath>

namespace pxw::raster {

namespace {

constexpr double kPi = 3.14159265358979323846;
// More dashes than this along one figure draw it solid: no picture needs
// them, and a hostile one must not make millions of pieces.
constexpr double kMaxDashes = 100000;
// Points an outline may hold: a pen of a million pixels with dashes or
// round joins at every vertex makes discs of hundreds of points each, and
// a hostile picture must not make millions of them. Past this, the outline
// stops where it is.
constexpr size_t kMaxOutlinePoints = size_t{1} << 20;

// Counts the points of the figures added to `out` since the last call.
struct OutlineTally {
    size_t figures = 0, points = 0;
    bool Over(const Figures &out) {
        for (; figures < out.size(); ++figures) points += out[figures].pts.size();
        return points > kMaxOutlinePoints;
    }
};

int64_t RoundPixel(double v) { return TruncToInt64(std::floor(v + 0.5)); }

// Whether step k (counted along the figure) falls on a dash.
bool OnDash(const std::vector<double> &dashes, double period, int64_t k) {
    if (dashes.empty()) return true;
    double phase = std::fmod(static_cast<double>(k), period);
    for (size_t i = 0; i < dashes.size(); ++i) {
        if (phase < dashes[i]) return (i & 1) == 0;
        phase -= dashes[i];
    }
    return false;
}

double Period(const std::vector<double> &dashes) {
    double p = 0;
    for (double d : dashes) p += d;
    return p;
}

// Steps 0 .. count-1 of the line from (ax, ay) along the major axis; the
// minor coordinate is rounded from the exact line.
void StepLine(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t base, const std::vector<double> &dashes,
              double period, const PixelBox &box, const std::function<void(int32_t, int32_t)> &pixel) {
    const int64_t dx = bx - ax, dy = by - ay;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    const int64_t dMajor = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
    const int64_t dMinor = xMajor ? dy : dx;
    const int64_t major0 = xMajor ? ax : ay, minor0 = xMajor ? ay : ax;
    const int64_t lo = xMajor ? box.left : box.top, hi = (xMajor ? box.right : box.bottom) - 1;
    const int64_t mlo = xMajor ? box.top : box.left, mhi = (xMajor ? box.bottom : box.right) - 1;
    // Steps whose major coordinate lies in the box.
    int64_t i0 = 0, i1 = n - 1;
    if (dMajor > 0) {
        i0 = std::max(i0, lo - major0);
        i1 = std::min(i1, hi - major0);
    } else {
        i0 = std::max(i0, major0 - hi);
        i1 = std::min(i1, major0 - lo);
    }
    // ... and whose minor coordinate does, within a step either way.
    if (dMinor != 0) {
        const double slope = static_cast<double>(dMinor) / static_cast<double>(n);
        double ta = (static_cast<double>(mlo - 1 - minor0)) / slope, tb = (static_cast<double>(mhi + 1 - minor0)) / slope;
        if (ta > tb) std::swap(ta, tb);
        i0 = std::max(i0, TruncToInt64(std::floor(ta)));
        i1 = std::min(i1, TruncToInt64(std::ceil(tb)));
    } else if (minor0 < mlo || minor0 > mhi) {
        return;
    }
    const int64_t am = std::llabs(dMinor), sMinor = dMinor < 0 ? -1 : 1;
    for (int64_t i = i0; i <= i1; ++i) {
        const int64_t major = major0 + i * dMajor;
        // round(i |dMinor| / n), halves rounded up, in integers.
        const int64_t minor = minor0 + sMinor * ((2 * i * am + n) / (2 * n));
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
        if (!OnDash(dashes, period, base + i)) continue;
        pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
}

// Whether points lie wholly outside a box (widened by a pixel).
bool Outside(const std::vector<Pt> &pts, double grow, const PixelBox *cull) {
    if (!cull) return false;
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Pt &p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return x1 + grow < cull->left - 1 || x0 - grow > cull->right + 1 || y1 + grow < cull->top - 1 ||
           y0 - grow > cull->bottom + 1;
}

// A polygon turned counter-clockwise in device space (y down: positive area).
void AddTurned(Figures &out, std::vector<Pt> pts) {
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Pt &a = pts[i], &b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    out.push_back(Figure{std::move(pts), true});
}

void AddDisc(Figures &out, Pt c, double r) {
    int n = 8;
    if (r > 0.1) {
        const double step = std::acos(1 - 0.1 / r);
        const double want = std::ceil(kPi / step);
        n = want > 512 ? 512 : (want < 8 ? 8 : static_cast<int>(want));
    }
    std::vector<Pt> pts;
    pts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    AddTurned(out, std::move(pts));
}

}  // namespace

void ThinLinePixels(const Figures &figures, const std::vector<double> &dashes, const PixelBox &box,
                    const std::function<void(int32_t, int32_t)> &pixel) {
    if (!Finite(figures) || box.right <= box.left || box.bottom <= box.top) return;
    const double period = Period(dashes);
    const std::vector<double> none;
    const std::vector<double> &pattern = period > 0 ? dashes : none;
    for (const Figure &f : figures) {
        const size_t n = f.pts.size();
        if (n < 2) continue;
        int64_t base = 0;
        const size_t segments = f.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const Pt a = f.pts[i], b = f.pts[(i + 1) % n];
            const int64_t ax = RoundPixel(a.x), ay = RoundPixel(a.y), bx = RoundPixel(b.x), by = RoundPixel(b.y);
            StepLine(ax, ay, bx, by, base, pattern, period, box, pixel);
            base += std::max(std::llabs(bx - ax), std::llabs(by - ay));
        }
    }
}

Figures WideLineOutline(const Figures &figures, const PenShape &pen, const PixelBox *cull) {
    Figures out;
    const double h = pen.width / 2;
    if (!(h > 0) || !Finite(figures)) return out;
    OutlineTally tally;
    for (const Figure &f : figures) {
        if (tally.Over(out)) return out;
        std::vector<Pt> p;
        for (const Pt &q : f.pts)
            if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-9) p.push_back(q);
        bool closed = f.closed;
        if (closed && p.size() > 1 && std::hypot(p.front().x - p.back().x, p.front().y - p.back().y) <= 1e-9)
            p.pop_back();
        if (p.size() < 2) {
            // A dot: a pen with round or square ends still marks it.
            if (p.size() == 1 && pen.cap == Cap::Round) AddDisc(out, p[0], h);
            if (p.size() == 1 && pen.cap == Cap::Square)
                AddTurned(out, {{p[0].x - h, p[0].y - h}, {p[0].x + h, p[0].y - h}, {p[0].x + h, p[0].y + h},
                                {p[0].x - h, p[0].y + h}});
            continue;
        }
        if (p.size() == 2) closed = false;
        const size_t n = p.size();
        const size_t segments = closed ? n : n - 1;
        // Unit directions and normals (scaled to half the width) per segment.
        std::vector<Pt> dir(segments), nor(segments);
        for (size_t i = 0; i < segments; ++i) {
            const Pt a = p[i], b = p[(i + 1) % n];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            dir[i] = {(b.x - a.x) / len, (b.y - a.y) / len};
            nor[i] = {-dir[i].y * h, dir[i].x * h};
        }
        for (size_t i = 0; i < segments; ++i) {
            if (tally.Over(out)) return out;
            Pt a = p[i], b = p[(i + 1) % n];
            if (!closed && pen.cap == Cap::Square) {
                if (i == 0) a = {a.x - dir[i].x * h, a.y - dir[i].y * h};
                if (i + 1 == segments) b = {b.x + dir[i].x * h, b.y + dir[i].y * h};
            }
            const Pt m = nor[i];
            std::vector<Pt> quad = {{a.x + m.x, a.y + m.y}, {b.x + m.x, b.y + m.y}, {b.x - m.x, b.y - m.y}, {a.x - m.x, a.y - m.y}};
            if (!Outside(quad, 0, cull)) AddTurned(out, std::move(quad));
        }
        if (!closed && pen.cap == Cap::Round) {
            if (!Outside({p.front()}, h, cull)) AddDisc(out, p.front(), h);
            if (!Outside({p.back()}, h, cull)) AddDisc(out, p.back(), h);
        }
        // Joins at the vertices between two segments.
        const size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? n : n - 1;
        for (size_t v = firstJoin; v < lastJoin; ++v) {
            if (tally.Over(out)) return out;
            const size_t in = (v + segments - 1) % segments, outSeg = v % segments;
            const Pt c = p[v];
            if (Outside({c}, h, cull)) continue;
            const double cross = dir[in].x * dir[outSeg].y - dir[in].y * dir[outSeg].x;
            const double dot = dir[in].x * dir[outSeg].x + dir[in].y * dir[outSeg].y;
            if (std::fabs(cross) < 1e-12 && dot > 0) continue;
            // A round join whose arc stays within a tenth of a pixel of the
            // bevel's chord is the bevel (flattened curves turn a little at
            // every vertex).
            const bool roundJoin = pen.join == Join::Round && h * (1 - std::sqrt(std::max(0.0, (1 + dot) / 2))) > 0.1;
            if (roundJoin) {
                AddDisc(out, c, h);
                continue;
            }
            // The outer side is the one the path turns away from.
            const double s = cross > 0 ? -1 : 1;
            const Pt n1{nor[in].x * s, nor[in].y * s}, n2{nor[outSeg].x * s, nor[outSeg].y * s};
            const Pt e1{c.x + n1.x, c.y + n1.y}, e2{c.x + n2.x, c.y + n2.y};
            if (pen.join == Join::Miter) {
                // The tip lies along the bisector of the normals, at h / cos of
                // half the angle between them.
                const double cosHalf = std::sqrt(std::max(0.0, (1 + (n1.x * n2.x + n1.y * n2.y) / (h * h)) / 2));
                if (cosHalf > 1e-9 && 1 / cosHalf <= pen.miterLimit) {
                    const double bx = n1.x + n2.x, by = n1.y + n2.y, bl = std::hypot(bx, by);
                    if (bl > 1e-12) {
                        const double reach = h / cosHalf;
                        AddTurned(out, {c, e1, {c.x + bx / bl * reach, c.y + by / bl * reach}, e2});
                        continue;
                    }
                }
            }
            AddTurned(out, {c, e1, e2});
        }
    }
    return out;
}

Figures Dashed(const Figures &figures, const std::vector<double> &dashes) {
    const double period = Period(dashes);
    if (!(period > 0) || !Finite(figures)) return figures;
    double total = 0;
    for (const Figure &f : figures)
        for (size_t i = 0; i + 1 < f.pts.size() + (f.closed ? 1 : 0); ++i) {
            const Pt a = f.pts[i], b = f.pts[(i + 1) % f.pts.size()];
            total += std::hypot(b.x - a.x, b.y - a.y);
        }
    if (total / period > kMaxDashes) return figures;
    Figures out;
    for (const Figure &f : figures) {
        const size_t n = f.pts.size();
        if (n < 2) continue;
        size_t entry = 0;
        double left = dashes[0];  // of the current entry
        bool on = true;
        Figure piece;
        piece.pts.push_back(f.pts[0]);
        const size_t segments = f.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            Pt a = f.pts[i];
            const Pt b = f.pts[(i + 1) % n];
            double len = std::hypot(b.x - a.x, b.y - a.y);
            while (len > 0) {
                const double take = std::min(len, left);
                const Pt m{a.x + (b.x - a.x) * (take / len), a.y + (b.y - a.y) * (take / len)};
                if (on) piece.pts.push_back(m);
                a = m;
                len -= take;
                left -= take;
                if (left <= 0) {
                    if (on && piece.pts.size() > 1) out.push_back(piece);
                    piece.pts.clear();
                    on = !on;
                    entry = (entry + 1) % dashes.size();
                    left = dashes[entry];
                    if (on) piece.pts.push_back(a);
                }
            }
        }
        if (on && piece.pts.size() > 1) out.push_back(piece);
    }
    return out;
}

}  // namespace pxw::raster
