// Projective maps between quadrilaterals (3 x 3 matrices on row vectors: a
// point (x, y) maps as [x y 1] M = [X Y W] to (X / W, Y / W)), the convexity
// test that guards them, and the gift-wrapping convex hull.
#ifndef PX_IMAGING_GEOMETRY_QUAD_MAP_H
#define PX_IMAGING_GEOMETRY_QUAD_MAP_H

#include "pexilar_win.h"

#include <cstdint>
#include <vector>

struct Matrix3 {
    double m[3][3];
};

// The map of the unit square's corners (0,0), (1,0), (1,1), (0,1) onto q0..q3
// (x, y pairs); affine when the quad is a parallelogram to within 1e-13.
// False when the quad is degenerate.
bool MapSquareToQuad(const double q[4][2], Matrix3 &out);
// The adjugate (transposed cofactors), which inverts a projective map up to
// scale; returns the determinant.
double Matrix3Adjoint(const Matrix3 &a, Matrix3 &adjugate);
void Matrix3Multiply(const Matrix3 &a, const Matrix3 &b, Matrix3 &out);
// [x y 1] M.
void TransformPoint3(const Matrix3 &m, double x, double y, double out[3]);
// The map of the quad onto the rectangle with corners (xa, ya), (xb, yb);
// false for an empty rectangle or a degenerate quad.
bool MapQuadToRect(double xa, double ya, double xb, double yb, const double quad[4][2], Matrix3 &out);
// The map of destination points to source points; false when either quad
// is degenerate.
bool MapQuadToQuad(const double source[4][2], const double destination[4][2], Matrix3 &out);
// Destination to source for corners s[i] -> d[i], using the rectangle form
// when the source corners form an axis-aligned rectangle.
bool ComputeQuadToQuad(const POINT s[4], const POINT d[4], Matrix3 &out);

// Both turn tests over the vertex list (clockwise on a screen whose rows grow
// downward); collinear vertices pass, as does an empty list. `reversed`
// walks the list from its last vertex.
bool IsConvexVertexList(const POINT *points, size_t count, bool reversed = false);

// PseudoAngle(p, q) in [0, 360): increases with the direction's angle from +x
// toward +y; 0 when the points coincide.
double PseudoAngle(const POINT &p, const POINT &q);
// Gift wrapping from the point of least y (then least x); the hull in
// wrapping order (empty input: empty).
std::vector<POINT> WrapConvexHull(const POINT *points, size_t count);
// The hull in the reverse of the wrapping order, in a new zero-filled
// GlobalAlloc block the caller frees with GlobalFree. Returns the error: 5
// for a null argument or fewer than 3 points, 61 for fewer than 3 hull points,
// 1 without memory; *hull is null and *hullCount 0 on failure.
int ComputeConvexHull(const POINT *points, UINT32 count, POINT **hull, UINT32 *hullCount);

#endif
