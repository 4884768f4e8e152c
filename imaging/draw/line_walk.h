// Bresenham's walk between two integer points, in 64-bit arithmetic, visiting
// only the steps whose major coordinate lies in a window: a line whose ends
// lie far outside the image costs no more than its visible part.
#ifndef PX_IMAGING_DRAW_LINE_WALK_H
#define PX_IMAGING_DRAW_LINE_WALK_H

#include <cstdint>

namespace linewalk {

// floor((a * b + c) / d) for a, b < 2^34, c < 2^35, 0 < d < 2^35 and a
// result below 2^64, without a 128-bit type (32-bit builds have none): the
// product from 32-bit halves, then shift-and-subtract division.
inline uint64_t MulAddDivPortable(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    const uint64_t aL = a & 0xFFFFFFFFu, aH = a >> 32, bL = b & 0xFFFFFFFFu, bH = b >> 32;
    const uint64_t ll = aL * bL, lh = aL * bH, hl = aH * bL, hh = aH * bH;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += c;
    hi += lo < c;
    uint64_t q = 0, r = 0;
    for (int i = 127; i >= 0; --i) {
        r = (r << 1) | ((i >= 64 ? hi >> (i - 64) : lo >> i) & 1u);  // r < 2d: no overflow
        if (r >= d) {
            r -= d;
            if (i < 64) q |= uint64_t{1} << i;
        }
    }
    return q;
}

inline uint64_t MulAddDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
#if defined(__SIZEOF_INT128__)
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + c) / d);
#else
    return MulAddDivPortable(a, b, c, d);
#endif
}

// Calls plot(x, y, first) for (x0, y0) and for every later point of the
// walk whose major coordinate lies in [lo, hi] (x for an x-major line, y for
// a y-major one). The decisions are the classic ones: x-major, e starts at
// 2 ady - adx; each step moves x, and y as well when e >= 0 (then
// e += 2 ady - 2 adx, else e += 2 ady); y-major alike with the roles
// exchanged. Skipped steps are jumped over in closed form: after K steps of
// an x-major walk y has moved floor((2 ady K + adx) / (2 adx)) times, which
// is the one count that keeps e within [2 ady - 2 adx, 2 ady).
template <class Plot>
void Walk(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t xlo, int64_t xhi, int64_t ylo, int64_t yhi,
          Plot &&plot) {
    plot(x0, y0, true);
    const int64_t adx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const int64_t ady = y1 >= y0 ? y1 - y0 : y0 - y1;
    const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    const bool xMajor = ady < adx;
    // Major axis a, minor axis b.
    const int64_t da = xMajor ? adx : ady, db = xMajor ? ady : adx;
    const int64_t sa = xMajor ? sx : sy, sb = xMajor ? sy : sx;
    const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const int64_t lo = xMajor ? xlo : ylo, hi = xMajor ? xhi : yhi;
    if (da == 0) return;
    // Steps k = 1..da put the major coordinate at a0 + sa k.
    int64_t kFirst = sa > 0 ? lo - a0 : a0 - hi;
    int64_t kLast = sa > 0 ? hi - a0 : a0 - lo;
    if (kFirst < 1) kFirst = 1;
    if (kLast > da) kLast = da;
    if (kFirst > kLast) return;
    const int64_t skipped = kFirst - 1;
    const int64_t moves = static_cast<int64_t>(MulAddDiv(2 * static_cast<uint64_t>(db), static_cast<uint64_t>(skipped),
                                                         static_cast<uint64_t>(da), 2 * static_cast<uint64_t>(da)));
    // e after `skipped` steps: e0 + 2 db K - 2 da moves, always within
    // [2 db - 2 da, 2 db); the unsigned products wrap, their difference does not.
    const int64_t e0 = 2 * db - da;
    int64_t e = e0 + static_cast<int64_t>(2 * static_cast<uint64_t>(db) * static_cast<uint64_t>(skipped) -
                                             2 * static_cast<uint64_t>(da) * static_cast<uint64_t>(moves));
    int64_t a = a0 + sa * skipped, b = b0 + sb * moves;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        a += sa;
        if (e < 0) {
            e += 2 * db;
        } else {
            e += 2 * db - 2 * da;
            b += sb;
        }
        if (xMajor)
            plot(a, b, false);
        else
            plot(b, a, false);
    }
}

}  // namespace linewalk

#endif
