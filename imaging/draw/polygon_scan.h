// Scan conversion of a polygon into horizontal spans sampled at pixel
// centres: the active-edge algorithm with the even-odd rule, so concave and
// self-intersecting polygons work.
#ifndef PX_IMAGING_DRAW_POLYGON_SCAN_H
#define PX_IMAGING_DRAW_POLYGON_SCAN_H

#include "pexilar_win.h"

#include <vector>

struct PolygonSpan {
    int y;
    int left;   // first column
    int right;  // last column (inclusive)
    double exactLeft;
    double exactRight;
};

class PolygonScanConverter {
public:
    // points: count (x, y) pairs; the polygon closes from the last point to
    // the first.
    PolygonScanConverter(const double *points, UINT32 count);

    // False when a coordinate is not finite (such a polygon has no spans).
    bool Valid() const { return valid_; }

    // The spans inside a width x height image, in scanline order and left to
    // right: rows and columns are limited to the image while they are still
    // doubles, so huge coordinates never become huge loops or integers.
    std::vector<PolygonSpan> Spans(int width, int height) const;

    // The same spans handed to emit(span) one by one, without storing them.
    template <class Emit>
    void ForEachSpan(int width, int height, Emit &&emit) const {
        Scan(width, height, [](void *context, const PolygonSpan &span) { (*static_cast<Emit *>(context))(span); },
             &emit);
    }

    double MinX() const { return minX_; }

private:
    struct ActiveEdge {
        double x;
        double dx;
        int index;  // edge i joins vertex i and vertex i + 1 (the last: vertex 0)
    };

    void Scan(int width, int height, void (*emit)(void *, const PolygonSpan &), void *context) const;

    std::vector<double> xs_, ys_;
    std::vector<int> sorted_;
    double minX_ = 0;
    bool valid_ = true;
};

#endif
