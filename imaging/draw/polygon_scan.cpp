#include "imaging/draw/polygon_scan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

PolygonScanConverter::PolygonScanConverter(const double *points, UINT32 count) {
    xs_.resize(count);
    ys_.resize(count);
    for (UINT32 i = 0; i < count; ++i) {
        xs_[i] = points[2 * static_cast<size_t>(i)];
        ys_[i] = points[2 * static_cast<size_t>(i) + 1];
        // NaN and infinities have no place on a scanline, and NaN would break
        // the orderings below.
        if (!std::isfinite(xs_[i]) || !std::isfinite(ys_[i])) valid_ = false;
    }
    if (!valid_ || count == 0) return;
    minX_ = *std::min_element(xs_.begin(), xs_.end());
    sorted_.resize(count);
    std::iota(sorted_.begin(), sorted_.end(), 0);
    std::sort(sorted_.begin(), sorted_.end(), [&](int a, int b) { return ys_[a] < ys_[b]; });
}

std::vector<PolygonSpan> PolygonScanConverter::Spans(int width, int height) const {
    std::vector<PolygonSpan> spans;
    ForEachSpan(width, height, [&](const PolygonSpan &span) { spans.push_back(span); });
    return spans;
}

namespace {

// Edge x values can overflow to infinity or NaN for edges of almost no
// height; NaN sorts last so the ordering stays strict.
template <class Edge>
bool Before(const Edge &a, const Edge &b) {
    return a.x < b.x || (!std::isnan(a.x) && std::isnan(b.x));
}

}  // namespace

void PolygonScanConverter::Scan(int width, int height, void (*emit)(void *, const PolygonSpan &),
                                void *context) const {
    const int n = static_cast<int>(sorted_.size());
    if (!valid_ || n == 0 || width <= 0 || height <= 0) return;

    // Scanline y samples the pixel centres at y + 0.5. Rows above the image
    // give no spans, but they are still walked: each edge's x is the sum of
    // its steps from the polygon's first scanline, so the visible rows come
    // out as they would in a taller image. Only a polygon reaching so far
    // above that the walk would cost more than kLeadInWork vertex-rows starts
    // at row 0, its edges evaluated there directly. The range is cut while
    // still in doubles.
    constexpr double kLeadInWork = 1 << 24;
    double first = std::ceil(ys_[sorted_[0]] - 0.5);
    double last = std::floor(ys_[sorted_[n - 1]] - 0.5);
    if (first < 0 && -first * n > kLeadInWork) first = 0;
    last = std::min(last, static_cast<double>(height - 1));
    if (!(first <= last)) return;

    std::vector<ActiveEdge> active;
    auto visit = [&](int edge, int other, double y) {
        if (ys_[other] <= y - 0.5) {
            auto it = std::find_if(active.begin(), active.end(), [&](const ActiveEdge &e) { return e.index == edge; });
            if (it != active.end()) active.erase(it);
        } else if (ys_[other] > y + 0.5) {
            const int a = edge, b = edge + 1 == n ? 0 : edge + 1;
            const int p = ys_[a] < ys_[b] ? a : b, q = p == a ? b : a;
            const double dx = (xs_[q] - xs_[p]) / (ys_[q] - ys_[p]);
            active.push_back({xs_[p] + dx * (y + 0.5 - ys_[p]), dx, edge});
        }
        // Otherwise both ends lie on this scanline's side: a horizontal edge
        // or one already handled, never active.
    };

    int next = 0;
    const double lastColumn = width - 1;
    for (int row = static_cast<int>(first); row <= static_cast<int>(last); ++row) {
        const double y = row;
        while (next < n && ys_[sorted_[next]] <= y + 0.5) {
            const int i = sorted_[next++];
            visit(i == 0 ? n - 1 : i - 1, i == 0 ? n - 1 : i - 1, y);
            visit(i, i + 1 == n ? 0 : i + 1, y);
        }
        // From one scanline to the next the order changes only where edges
        // cross, so an insertion sort does little work.
        for (size_t k = 1; k < active.size(); ++k)
            for (size_t m = k; m > 0 && Before(active[m], active[m - 1]); --m) std::swap(active[m], active[m - 1]);
        for (size_t k = 0; row >= 0 && k + 1 < active.size(); k += 2) {
            const double x1 = active[k].x, x2 = active[k + 1].x;
            double left = std::ceil(x1 - 0.5), right = std::floor(x2 - 0.5);
            if (!(left <= right) || right < 0 || left > lastColumn) continue;
            left = std::max(left, 0.0);
            right = std::min(right, lastColumn);
            emit(context, PolygonSpan{row, static_cast<int>(left), static_cast<int>(right), x1, x2});
        }
        for (ActiveEdge &e : active) e.x += e.dx;
    }
}
