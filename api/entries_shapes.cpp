// Exported entries of the warp, hull, shears, deskew, flood fills and
// ellipses: each runs its worker in the frame.
#include "core/errors.h"
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/draw/ellipse.h"
#include "imaging/draw/flood_fill.h"
#include "imaging/geometry/deskew.h"
#include "imaging/geometry/quad_map.h"
#include "imaging/geometry/quad_warp.h"
#include "imaging/geometry/shear.h"
#include "pexilar30.h"

// The corners come as eight separate pointers: s1 to s4 lie in the source, d1 to d4 in the
// destination. The order matters, because each source corner is matched with the destination
// corner of the same number.
BOOL PX_STDCALL _PX3PolygonWarpImage(const BYTE *source, UINT32 sourceWidth, UINT32 sourceHeight,
                                     UINT32 sourceRowStride, BYTE *destination, UINT32 destinationWidth,
                                     UINT32 destinationHeight, UINT32 destinationRowStride, const POINT *s1,
                                     const POINT *s2, const POINT *s3, const POINT *s4, const POINT *d1,
                                     const POINT *d2, const POINT *d3, const POINT *d4, UINT32 bitsPerPixel,
                                     const RGBQUAD *palette, UINT32 paletteColours, UINT32 flags) {
    // Only the pointers are gathered, so no point is read here and a null corner reaches
    // PolygonWarpImage as a null element. Index i must mean the same corner in both arrays, s[0]
    // with d[0] and so on.
    const POINT *const s[4] = {s1, s2, s3, s4}, *const d[4] = {d1, d2, d3, d4};
    return RunFrame<BasicWorker>(FALSE, [&](BasicWorker &w) {
        return PolygonWarpImage(w, source, sourceWidth, sourceHeight, sourceRowStride, destination, destinationWidth,
                                destinationHeight, destinationRowStride, s, d, bitsPerPixel, palette, paletteColours,
                                flags);
    });
}

// FALSE is both the answer for a shape that isn't convex and the frame's default result, so the
// return value alone doesn't tell the two apart.
BOOL PX_STDCALL _PX3PolygonIsConvex(const POINT *points, UINT32 count) {
    return RunFrame<BasicWorker>(FALSE, [&](BasicWorker &w) { return PolygonIsConvex(w, points, count); });
}

// Takes four separate points, in the order given, where _PX3PolygonIsConvex takes an array and a
// count.
BOOL PX_STDCALL _PX3QuadrilateralIsConvex(const POINT *p1, const POINT *p2, const POINT *p3, const POINT *p4) {
    return RunFrame<BasicWorker>(FALSE, [&](BasicWorker &w) { return QuadrilateralIsConvex(w, p1, p2, p3, p4); });
}

// The hull comes back through a pointer to a pointer, so the caller supplies no array and learns
// the number of points from hullCount.
BOOL PX_STDCALL _PX3GetConvexHull(const POINT *points, UINT32 count, POINT **hull, UINT32 *hullCount) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) {
        // ComputeConvexHull returns its error code instead of setting it in a worker, so a plain
        // ApiFrame is enough. The code is stored for the frame, and 0 means success.
        error = ComputeConvexHull(points, count, hull, hullCount);
        return error == 0 ? TRUE : FALSE;
    });
}

// The shift is signed, so the shear can go either way. No destination size is passed, only its row
// stride, so the caller must provide a buffer large enough for the sheared result.
BOOL PX_STDCALL _PX3ShearImageX(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride,
                                UINT32 fill, UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ShearImageX(w, source, width, height, bytesPerPixel, sourceRowStride, destination, shift,
                           destinationRowStride, fill, flags, palette, paletteColours);
    });
}

// Has the same parameter list as _PX3ShearImageX, so mixing up the two still compiles. Here too
// the destination's size is not passed and the buffer must fit the result.
BOOL PX_STDCALL _PX3ShearImageY(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride,
                                UINT32 fill, UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ShearImageY(w, source, width, height, bytesPerPixel, sourceRowStride, destination, shift,
                           destinationRowStride, fill, flags, palette, paletteColours);
    });
}

BOOL PX_STDCALL _PX3FindDeskewAngleOneBit(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                          double *angle, UINT32 stepsPerDegree, UINT32 maxAngle, UINT32 /*ignored*/) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // FindDeskewAngleOneBit takes more than this entry offers: the 0 after the row stride and
        // the two null pointers at the end are fixed here. The angle pointer also moves behind the
        // two search settings, so the argument order differs from the entry's.
        return FindDeskewAngleOneBit(w, image, width, height, rowStride, 0, stepsPerDegree, maxAngle, angle, nullptr,
                                     nullptr);
    });
}

BOOL PX_STDCALL _PX3FloodFillImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                                   const POINT *seed, UINT32 colour, int mode, UINT32 tolerance, UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // A pixel size of 1 goes to the 8-bit fill, which takes no flags, so flags have no effect
        // there. Any other value, even 0 or a negative one, goes to FloodFillImage, which receives
        // it along with the flags.
        return bytesPerPixel == 1 ? FloodFill8Bit(w, image, width, height, rowStride, seed, colour, mode, tolerance)
                                  : FloodFillImage(w, image, width, height, bytesPerPixel, rowStride, seed, colour,
                                                   mode, tolerance, flags);
    });
}

BOOL PX_STDCALL _PX3GetColorMatchMaskFromImage(const BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel,
                                               int rowStride, BYTE *mask, int maskRowStride, const POINT *seed,
                                               UINT32 colour, int mode, UINT32 tolerance, UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Split by pixel size as in _PX3FloodFillImage, but here both paths receive the flags. The
        // image is const and the result goes to a separate mask with its own row stride.
        return bytesPerPixel == 1 ? ColorMatchMask8Bit(w, image, width, height, rowStride, mask, maskRowStride, seed,
                                                       colour, mode, tolerance, flags)
                                  : ColorMatchMask(w, image, width, height, bytesPerPixel, rowStride, mask,
                                                   maskRowStride, seed, colour, mode, tolerance, flags);
    });
}

BOOL PX_STDCALL _PX3DrawEllipseOnImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                                       UINT32 colour, const POINT *centre, int rx, int ry, BOOL filled,
                                       double opacity, const RGBQUAD *palette, int paletteColours, UINT32 flags) {
    // The return type is spelled out because the lambda has several return statements, and without
    // it their types would have to match exactly.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) -> BOOL {
        // Checked before the call because both branches dereference centre. The other arguments go
        // on unchecked.
        if (!centre) {
            w.error = kErrBadArgument;
            return FALSE;
        }
        // Opacity, palette and paletteColours go only to the filled version. An outline is drawn
        // without them, so an opacity of 0.5 has no effect when filled is FALSE.
        return filled ? FillEllipse(w, image, width, height, bytesPerPixel, rowStride, colour, *centre, rx, ry, opacity,
                                    palette, paletteColours, flags)
                      : DrawEllipse(w, image, width, height, bytesPerPixel, rowStride, colour, *centre, rx, ry, flags);
    });
}

// Works on packed bits, so a bit value takes the place of the colour, and there is no opacity or
// palette. The last parameter is ignored.
BOOL PX_STDCALL _PX3DrawEllipseOn1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit,
                                      const POINT *centre, int rx, int ry, BOOL filled, UINT32 /*unused*/) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) -> BOOL {
        if (!centre) {
            w.error = kErrBadArgument;
            return FALSE;
        }
        // Any nonzero value of filled selects the solid ellipse. Both versions take the same
        // arguments, and the centre has been checked for null by now.
        return filled ? FillEllipse1Bit(w, image, width, height, rowStride, bit, *centre, rx, ry)
                      : DrawEllipse1Bit(w, image, width, height, rowStride, bit, *centre, rx, ry);
    });
}
