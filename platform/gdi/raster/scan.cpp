/*
 * Turns figures into runs of pixels by sweeping down the rows of a box. ScanFigures makes edges of
 * the sides that meet a row, sorts them by first row, keeps those crossing the current row in an
 * active list and turns their sorted crossings into runs under the fill rule. RegionOfFigures
 * gathers these runs row by row and relies on the rows coming in increasing order.
 */
#include "gdi/raster/scan.h"

#include "core/checked_convert.h"

#include <algorithm>
#include <cmath>

namespace pxw::raster {

namespace {

struct Edge {
    double x0, y0, slope;  // x at row y is x0 + (y - y0) slope
    int32_t first, last;   // rows whose sample lies on the edge
    int dir;               // +1 downwards, -1 upwards
};

struct Crossing {
    double x;
    int dir;
};

// The first integer at or above v, limited to lo..hi.
int32_t CeilClamped(double v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(TruncateClamped(std::ceil(v), lo, hi));
}

}  // namespace

void ScanFigures(const Figures &figures, FillRule rule, const PixelBox &box,
                 const std::function<void(int32_t, int32_t, int32_t)> &span) {
    // One point out of range drops the whole set, not just its own figure.
    if (box.right <= box.left || box.bottom <= box.top || !Finite(figures)) return;
    std::vector<Edge> edges;
    for (const Figure &f : figures) {
        const size_t n = f.pts.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            Pt a = f.pts[i], b = f.pts[(i + 1) % n];
            // A horizontal side has no row to cross, and its slope would divide by zero.
            if (a.y == b.y) continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            // Rows y with a.y <= y < b.y.
            const int32_t first = CeilClamped(a.y, box.top, box.bottom);
            // A side from y = 1.5 to 4 covers rows 2 and 3. Row 4 is left to the side that starts
            // there, so a path running on through a shared vertex is counted once.
            const int32_t last = CeilClamped(b.y, box.top, box.bottom) - 1;
            if (first > last) continue;
            // The start point stays unclamped, so x is right even when the edge begins above the
            // box.
            edges.push_back({a.x, a.y, (b.x - a.x) / (b.y - a.y), first, last, dir});
        }
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge &p, const Edge &q) { return p.first < q.first; });
    std::vector<const Edge *> active;
    std::vector<Crossing> xs;
    size_t next = 0;
    int32_t y = edges.front().first;
    while (y < box.bottom && (next < edges.size() || !active.empty())) {
        if (active.empty() && next < edges.size() && edges[next].first > y) y = edges[next].first;
        while (next < edges.size() && edges[next].first == y) active.push_back(&edges[next++]);
        xs.clear();
        for (const Edge *e : active) xs.push_back({e->x0 + (y - e->y0) * e->slope, e->dir});
        std::sort(xs.begin(), xs.end(), [](const Crossing &p, const Crossing &q) { return p.x < q.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Two nested squares of the same direction count 1, 2, 1 across a row: the middle is a
            // hole under EvenOdd and filled under Winding.
            winding += rule == FillRule::Winding ? xs[i].dir : 1;
            const bool inside = rule == FillRule::Winding ? winding != 0 : (winding & 1) != 0;
            if (!inside) continue;
            // Pixels x with xs[i].x <= x < xs[i + 1].x.
            const int32_t x0 = CeilClamped(xs[i].x, box.left, box.right);
            // Crossings at 2.3 and 5 give pixels 3 and 4; those at 2.3 and 2.9 hold no sample and
            // give no run.
            const int32_t x1 = CeilClamped(xs[i + 1].x, box.left, box.right);
            if (x1 > x0) span(y, x0, x1);
        }
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge *e) { return e->last <= y; }),
                     active.end());
        ++y;
    }
}

Region RegionOfFigures(const Figures &figures, FillRule rule, const PixelBox &box) {
    Region out;
    int32_t row = 0;
    bool haveRow = false;
    std::vector<Span> spans;
    ScanFigures(figures, rule, box, [&](int32_t y, int32_t x0, int32_t x1) {
        if (haveRow && y != row) {
            out.AppendRow(row, spans);
            spans.clear();
        }
        row = y;
        haveRow = true;
        // Runs of one row come in order, but two may touch.
        if (!spans.empty() && spans.back().x1 >= x0)
            spans.back().x1 = std::max(spans.back().x1, x1);
        else
            spans.push_back({x0, x1});
    });
    // The callback stores a row only when the next one starts, so the last is stored here.
    if (haveRow) out.AppendRow(row, spans);
    return out;
}

}  // namespace pxw::raster
