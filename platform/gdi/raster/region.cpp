/*
 * Holds a set of pixels as bands of rows that share one span list, and combines two such sets.
 * Combine cuts both regions at every band boundary, so each strip between two cuts has a single
 * span list per side, and CombineSpans then does the same cutting along x. The strips go through
 * Append, which merges equal neighbours and keeps the bands sorted and disjoint, as the binary
 * search in Row needs.
 */
#include "gdi/raster/region.h"

#include <algorithm>

namespace pxw::raster {

namespace {

// The spans of `a` op `b`, by walking the boundaries of both in order.
std::vector<Span> CombineSpans(const std::vector<Span> &a, const std::vector<Span> &b, RegionOp op) {
    // Neither list changes between two neighbouring cuts, so testing x0 decides the whole piece.
    // With a = {0, 10} and b = {4, 6} the cuts are 0, 4, 6, 10, and Diff yields {0, 4} and {6,
    // 10}.
    std::vector<int32_t> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (const Span &s : a) xs.insert(xs.end(), {s.x0, s.x1});
    for (const Span &s : b) xs.insert(xs.end(), {s.x0, s.x1});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const int32_t x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].x1 <= x0) ++ia;
        while (ib < b.size() && b[ib].x1 <= x0) ++ib;
        const bool inA = ia < a.size() && a[ia].x0 <= x0;
        const bool inB = ib < b.size() && b[ib].x0 <= x0;
        bool in = false;
        switch (op) {
        case RegionOp::And: in = inA && inB; break;
        case RegionOp::Or: in = inA || inB; break;
        case RegionOp::Xor: in = inA != inB; break;
        case RegionOp::Diff: in = inA && !inB; break;
        }
        if (!in) continue;
        // Pieces that touch become one span: {0, 4} Or {4, 8} gives {0, 8}. Append compares span
        // lists for equality and would miss equal rows if they were split differently.
        if (!out.empty() && out.back().x1 == x0)
            out.back().x1 = x1;
        else
            out.push_back({x0, x1});
    }
    return out;
}

const std::vector<Span> kNoSpans;

// The cursor only moves forward, so calls sharing one must pass rising y. The result refers into
// `bands` or to kNoSpans, never to a temporary.
const std::vector<Span> &SpansAt(const std::vector<Band> &bands, size_t &cursor, int32_t y) {
    while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
    if (cursor < bands.size() && bands[cursor].top <= y) return bands[cursor].spans;
    return kNoSpans;
}

}  // namespace

Region Region::FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Region r;
    if (right > left && bottom > top) r.bands_.push_back({top, bottom, {{left, right}}});
    return r;
}

void Region::Append(int32_t top, int32_t bottom, std::vector<Span> spans) {
    if (spans.empty() || bottom <= top) return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back({top, bottom, std::move(spans)});
}

void Region::AppendRow(int32_t y, const std::vector<Span> &spans) {
    // A row above the end of the last band is dropped, since adding it would break the band order.
    if (!bands_.empty() && y < bands_.back().bottom) return;
    Append(y, y + 1, spans);
}

Region Region::Combine(const Region &a, const Region &b, RegionOp op) {
    std::vector<int32_t> ys;
    for (const Band &band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    for (const Band &band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    size_t ca = 0, cb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const std::vector<Span> &sa = SpansAt(a.bands_, ca, ys[i]);
        const std::vector<Span> &sb = SpansAt(b.bands_, cb, ys[i]);
        if (sa.empty() && sb.empty()) continue;
        out.Append(ys[i], ys[i + 1], CombineSpans(sa, sb, op));
    }
    return out;
}

void Region::Offset(int32_t dx, int32_t dy) {
    // Moved coordinates stay in the 32-bit range; a region pushed that far
    // lies outside every surface anyway.
    auto moved = [](int32_t v, int32_t by) {
        // The sum is taken in 64 bits, so it cannot overflow before the clamp.
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, INT32_MIN / 2, INT32_MAX / 2));
    };
    for (Band &band : bands_) {
        band.top = moved(band.top, dy);
        band.bottom = moved(band.bottom, dy);
        for (Span &s : band.spans) {
            s.x0 = moved(s.x0, dx);
            s.x1 = moved(s.x1, dx);
        }
    }
}

const std::vector<Span> *Region::Row(int32_t y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int32_t v, const Band &band) { return v < band.bottom; });
    // The search finds the first band ending below y, but y may still lie in the gap above that
    // band.
    if (it == bands_.end() || it->top > y) return nullptr;
    return &it->spans;
}

}  // namespace pxw::raster
