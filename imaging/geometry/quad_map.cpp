/*
 * Computes projective matrices between quadrilaterals, tests vertex lists for convexity and wraps
 * point sets into hulls. The matrices rest on one primitive, the map of the unit square onto a
 * quad: an adjugate turns it round and a product joins two of them, so ComputeQuadToQuad leads
 * from destination positions to source positions. Their overall scale is left as it falls, because
 * dividing by W cancels it. Convexity is decided in exact integer arithmetic, while the maps and
 * the hull's angles use doubles.
 */
#include "imaging/geometry/quad_map.h"

#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/errors.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// An absolute bound in coordinate units. Corners taken from POINT are whole numbers, so for them
// the test amounts to equality with zero.
constexpr double kAffineLimit = 1e-13;

void CornersOf(const POINT p[4], const int order[4], double q[4][2]) {
    for (int i = 0; i < 4; ++i) {
        q[i][0] = p[order[i]].x;
        q[i][1] = p[order[i]].y;
    }
}

struct Magnitude128 {
    uint64_t hi, lo;
};

Magnitude128 MultiplyMagnitudes(uint64_t a, uint64_t b) {
    // Long multiplication on 32-bit halves. mid adds three values below 2^32, so it cannot
    // overflow, and its upper half is the carry into hi. For a = b = 2^32 just p11 is 1, giving hi
    // = 1, lo = 0.
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

int SignOf(int64_t v) { return (v > 0) - (v < 0); }

// The sign of cross(a - c, b - c), exactly: differences of 32-bit coordinates
// need 33 bits, their products 66, more than any integer type every target
// has (32-bit Windows lacks __int128), so the products are compared as
// 128-bit magnitudes.
int CrossSign(const POINT &a, const POINT &b, const POINT &c) {
    const int64_t ax = int64_t{a.x} - c.x, ay = int64_t{a.y} - c.y;
    const int64_t bx = int64_t{b.x} - c.x, by = int64_t{b.y} - c.y;
    const int sp = SignOf(ax) * SignOf(by), sq = SignOf(ay) * SignOf(bx);
    if (sp != sq) return sp > sq ? 1 : -1;
    if (sp == 0) return 0;
    const auto magnitude = [](int64_t v) { return static_cast<uint64_t>(v < 0 ? -v : v); };
    const Magnitude128 p = MultiplyMagnitudes(magnitude(ax), magnitude(by));
    const Magnitude128 q = MultiplyMagnitudes(magnitude(ay), magnitude(bx));
    const int order = p.hi != q.hi ? (p.hi > q.hi ? 1 : -1) : (p.lo != q.lo ? (p.lo > q.lo ? 1 : -1) : 0);
    // Of two negative products the one with the larger magnitude is the smaller, so the order
    // flips: -6 against -4 has order 1 and returns -1.
    return sp > 0 ? order : -order;
}

}  // namespace

bool MapSquareToQuad(const double q[4][2], Matrix3 &out) {
    const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1];
    const double x2 = q[2][0], y2 = q[2][1], x3 = q[3][0], y3 = q[3][1];
    // Both sums vanish when q0 + q2 = q1 + q3, the mark of a parallelogram, which needs no
    // perspective terms.
    const double px = x0 - x1 + x2 - x3, py = y0 - y1 + y2 - y3;
    if (px > -kAffineLimit && px < kAffineLimit && py > -kAffineLimit && py < kAffineLimit) {
        out = Matrix3{{{x1 - x0, y1 - y0, 0}, {x2 - x1, y2 - y1, 0}, {x0, y0, 1}}};
        return true;
    }
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    // Zero when q1, q2 and q3 lie on one line; g and h divide by it.
    const double del = dx1 * dy2 - dx2 * dy1;
    if (del == 0) return false;
    // Cramer's rule for the perspective terms. The quad (0,0), (2,0), (1,1), (0,1) has px = -1, py
    // = 0, del = -1, so g = 0 and h = 1; the square's corner (1,1) then gives [2 2 2], which
    // divides to (1,1).
    const double g = (px * dy2 - py * dx2) / del, h = (dx1 * py - dy1 * px) / del;
    out = Matrix3{{{x1 - x0 + g * x1, y1 - y0 + g * y1, g}, {x3 - x0 + h * x3, y3 - y0 + h * y3, h}, {x0, y0, 1}}};
    return true;
}

// adj is written while a is still being read, so they must be different objects.
double Matrix3Adjoint(const Matrix3 &a, Matrix3 &adj) {
    const auto &m = a.m;
    adj.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];
}

void Matrix3Multiply(const Matrix3 &a, const Matrix3 &b, Matrix3 &out) {
    // Built aside so that out may be the same object as a or b.
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    out = r;
}

void TransformPoint3(const Matrix3 &m, double x, double y, double out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + m.m[2][j];
}

bool MapQuadToRect(double xa, double ya, double xb, double yb, const double quad[4][2], Matrix3 &out) {
    const double du = xb - xa, dv = yb - ya;
    Matrix3 r;
    if (du == 0 || dv == 0 || !MapSquareToQuad(quad, r)) return false;
    // Puts the rectangle-to-square step in front of r: u = (x - xa) / du, v = (y - ya) / dv. Row 2
    // takes its offset from the divided rows, so this loop must finish before the next.
    for (int j = 0; j < 3; ++j) {
        r.m[0][j] /= du;
        r.m[1][j] /= dv;
    }
    for (int j = 0; j < 3; ++j) r.m[2][j] -= xa * r.m[0][j] + ya * r.m[1][j];
    Matrix3Adjoint(r, out);
    return true;
}

bool MapQuadToQuad(const double source[4][2], const double destination[4][2], Matrix3 &out) {
    Matrix3 s, t, adj;
    if (!MapSquareToQuad(destination, s) || !MapSquareToQuad(source, t)) return false;
    // A destination parallelogram flattened to a line passes the affine branch of MapSquareToQuad;
    // its zero determinant stops it here.
    if (Matrix3Adjoint(s, adj) == 0) return false;
    // With row vectors the left factor acts first: destination to square, then square to source.
    Matrix3Multiply(adj, t, out);
    return true;
}

bool ComputeQuadToQuad(const POINT s[4], const POINT d[4], Matrix3 &out) {
    static const int kInOrder[4] = {0, 1, 2, 3}, kFromSecond[4] = {1, 2, 3, 0};
    double dq[4][2];
    if (s[0].y == s[1].y && s[2].y == s[3].y && s[1].x == s[2].x && s[3].x == s[0].x) {
        CornersOf(d, kInOrder, dq);
        return MapQuadToRect(s[0].x, s[0].y, s[2].x, s[2].y, dq, out);
    }
    // Here the edge from s0 to s1 is vertical, so the rectangle is read from s1, and the
    // destination corners shift by one to stay paired.
    if (s[0].x == s[1].x && s[2].x == s[3].x && s[1].y == s[2].y && s[0].y == s[3].y) {
        CornersOf(d, kFromSecond, dq);
        return MapQuadToRect(s[1].x, s[1].y, s[3].x, s[3].y, dq, out);
    }
    double sq[4][2];
    CornersOf(s, kInOrder, sq);
    CornersOf(d, kInOrder, dq);
    return MapQuadToQuad(sq, dq, out);
}

bool IsConvexVertexList(const POINT *points, size_t n, bool reversed) {
    if (n == 0) return true;
    auto at = [&](size_t i) -> const POINT & { return points[reversed ? n - 1 - i : i]; };
    size_t e = 0;
    for (size_t i = 1; i < n; ++i)
        if (at(i).y > at(e).y) e = i;
    for (size_t i = 0; i < n; ++i) {
        const POINT &cur = at(i), &next = at((i + 1) % n), &prev = at((i + n - 1) % n);
        // The first test checks the turn at each vertex, the second that vertex e lies on the
        // inner side of each edge. A five-pointed star turns the same way throughout and fails
        // just the second.
        if (CrossSign(cur, prev, next) > 0 || CrossSign(cur, at(e), next) > 0) return false;
    }
    return true;
}

double PseudoAngle(const POINT &p, const POINT &q) {
    const double dx = static_cast<double>(int64_t{q.x} - p.x), dy = static_cast<double>(int64_t{q.y} - p.y);
    // Directions (1,1), (-1,1), (-1,-1) and (1,-1) give 45, 135, 225 and 315. Between the
    // diagonals and axes the value keeps the order but not the true angle: (2,1) gives 30.
    double t = (dx == 0 && dy == 0) ? 0 : dy / (std::fabs(dx) + std::fabs(dy));
    if (dx < 0)
        t = 2 - t;
    else if (dy < 0)
        t = t + 4;
    return 90 * t;
}

std::vector<POINT> WrapConvexHull(const POINT *points, size_t count) {
    if (count == 0) return {};
    std::vector<POINT> p(points, points + count);
    size_t start = 0;
    for (size_t i = 1; i < count; ++i)
        if (p[i].y < p[start].y || (p[i].y == p[start].y && p[i].x < p[start].x)) start = i;
    double previous = 0;
    size_t m = 0;
    for (;; ++m) {
        // p[0..m] holds the hull found so far and the rest are candidates, so the swap keeps every
        // point in the array.
        std::swap(p[m], p[start]);
        double best = 360.0;
        size_t chosen = count;  // none
        auto consider = [&](size_t j) {
            const double a = PseudoAngle(p[m], p[j]);
            // Edge angles may not fall below the previous edge's, which drives the wrap round
            // once. On a tie the later candidate wins.
            if (a >= previous && a <= best) {
                best = a;
                chosen = j;
            }
        };
        for (size_t j = m + 1; j < count; ++j) consider(j);
        // The start point is tried last, so on a tie it closes the hull.
        if (m > 0) consider(0);
        if (chosen == 0 || chosen == count || m + 1 == count) break;
        previous = best;
        start = chosen;
    }
    return std::vector<POINT>(p.begin(), p.begin() + static_cast<ptrdiff_t>(m + 1));
}

int ComputeConvexHull(const POINT *points, UINT32 count, POINT **hull, UINT32 *hullCount) {
    if (!hull || !hullCount) return kErrBadArgument;
    *hull = nullptr;
    *hullCount = 0;
    if (!points || count < 3) return kErrBadArgument;
    const std::vector<POINT> wrapped = WrapConvexHull(points, count);
    if (wrapped.size() < 3) return kErrPolygonNotConvex;
    const auto bytes = CheckedSize({wrapped.size(), sizeof(POINT)});
    auto *block = bytes ? static_cast<POINT *>(AllocCallerBlock(*bytes)) : nullptr;
    if (!block) return kErrNoMemory;
    // Reversed, so that PolygonIsConvex, which walks its list backwards, meets the wrapping order
    // again.
    for (size_t i = 0; i < wrapped.size(); ++i) block[i] = wrapped[wrapped.size() - 1 - i];
    *hull = block;
    *hullCount = static_cast<UINT32>(wrapped.size());
    return kErrNone;
}
