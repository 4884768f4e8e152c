// Horizontal and vertical shears into a destination widened (or heightened)
// by |shift|: whole-pixel copies or two-tap interpolation along each line.
#include "imaging/geometry/shear.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "imaging/draw/rect_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One shear, along rows (X) or columns (Y). A "line" is a source row (X) or
// column (Y); `length` its pixels, `lines` their number.
struct ShearPlan {
    const BYTE *source;
    BYTE *destination;
    // Signed and pointer-wide, so offsets such as line * sourceStride are not computed in 32 bits,
    // where a large image would wrap.
    ptrdiff_t sourceStride, destinationStride, pixel;
    bool alongRows;
    // For columns the row stride and the pixel size trade places, so the loops in Shear can step
    // along k without knowing the axis.
    const BYTE *Source(int64_t line, int64_t k) const {
        return alongRows ? source + line * sourceStride + k * pixel : source + k * sourceStride + line * pixel;
    }
    BYTE *Destination(int64_t line, int64_t k) const {
        return alongRows ? destination + line * destinationStride + k * pixel
                         : destination + k * destinationStride + line * pixel;
    }
};

// Checks the arguments, fills the whole destination, then writes each source line over the fill at
// its own offset, so pixels no line reaches keep the fill. Both modes need that fill to come
// first. On FALSE after a cancel, the lines already written stay in the destination.
BOOL Shear(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
           UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill,
           UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours, bool alongRows) {
    int &error = w.error;
    error = kErrNone;
    // Widened before negating: -INT32_MIN does not fit in 32 bits, but as int64_t it gives
    // 2147483648.
    const uint64_t magnitude = static_cast<uint64_t>(shift < 0 ? -int64_t{shift} : int64_t{shift});
    const uint64_t length = alongRows ? width : height, lines = alongRows ? height : width;
    const uint64_t wide = length + magnitude;  // the destination's extent along the lines
    const uint64_t destWidth = alongRows ? wide : width, destHeight = alongRows ? height : wide;
    // The extents are 64-bit sums and products, so an oversized width + |shift| is rejected here
    // instead of wrapping. The stride must also fit in an int, because the fill functions take it
    // as one.
    if (!source || !destination || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) ||
        destWidth > std::numeric_limits<UINT32>::max() || destHeight > std::numeric_limits<UINT32>::max() ||
        sourceRowStride < uint64_t{width} * bytesPerPixel || destinationRowStride < destWidth * bytesPerPixel ||
        destinationRowStride > static_cast<UINT32>(std::numeric_limits<int>::max())) {
        error = kErrBadArgument;
        return FALSE;
    }
    const int stride = static_cast<int>(destinationRowStride);
    const bool filled =
        bytesPerPixel == 1
            ? FillSolidRect8Bit(w, destination, static_cast<UINT32>(destWidth), static_cast<UINT32>(destHeight), stride,
                                0, 0, static_cast<int64_t>(destWidth), static_cast<int64_t>(destHeight),
                                static_cast<BYTE>(fill))
            : FillSolidRect(w, destination, static_cast<UINT32>(destWidth), static_cast<UINT32>(destHeight),
                            static_cast<int>(bytesPerPixel), stride, 0, 0, static_cast<int64_t>(destWidth),
                            static_cast<int64_t>(destHeight), fill, 0);
    if (!filled) return FALSE;
    const bool interpolated = flags == 0;
    // Indices cannot be averaged, so blending needs the palette's colours; whole-pixel copies do
    // without it.
    if (interpolated && bytesPerPixel == 1 && !palette) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Keeps the division for t below away from zero lines.
    if (lines == 0) return TRUE;
    const ShearPlan plan{source, destination, static_cast<ptrdiff_t>(sourceRowStride),
                         static_cast<ptrdiff_t>(destinationRowStride), static_cast<ptrdiff_t>(bytesPerPixel),
                         alongRows};
    // Signed change of offset per line: shift 3 over 4 lines gives 0.75, shift -3 gives -0.75.
    const double t = static_cast<double>(shift) / static_cast<double>(lines);
    const size_t pixel = bytesPerPixel;
    StepProgress progress;
    auto done = [&](uint64_t i) {
        if (progress.Done(static_cast<int>(i), static_cast<int>(lines))) return true;
        error = kErrCancelled;
        return false;
    };
    if (!interpolated) {
        // With shift 3 over 4 lines, s runs 3, 2.25, 1.5, 0.75 and the lines start at 3, 2, 1, 0.
        // With shift -3 it runs 0, 0.75, 1.5, 2.25, giving 0, 0, 1, 2.
        double s = std::max(shift, 0);
        for (uint64_t i = 0; i < lines; ++i, s -= t) {
            // Repeated subtraction gathers rounding error; the limits 0 and magnitude keep at +
            // length within the destination's extent.
            const int64_t at = TruncateClamped(s, 0, static_cast<int64_t>(magnitude));
            // A row is contiguous and moves in one copy; a column's pixels lie a stride apart and
            // go one by one.
            if (alongRows)
                std::memcpy(plan.Destination(i, at), plan.Source(i, 0), length * pixel);
            else
                for (uint64_t k = 0; k < length; ++k) std::memcpy(plan.Destination(i, at + k), plan.Source(i, k), pixel);
            if (!done(i)) return FALSE;
        }
        return TRUE;
    }
    // The fill colour in pixel order (the order FillSolidRect writes), or for
    // indices the fill index's palette colour.
    const UINT32 count = std::min(paletteColours, CPXColorMatch::kMaxPaletteEntries);
    // Indices at or beyond count read as black, so a short palette is never overrun.
    auto colourOf = [&](unsigned index) { return index < count ? palette[index] : RGBQUAD{0, 0, 0, 0}; };
    CPXColorMatch match;
    BYTE fillPixel[4] = {static_cast<BYTE>(fill), static_cast<BYTE>(fill >> 8), static_cast<BYTE>(fill >> 16),
                         static_cast<BYTE>(fill >> 24)};
    if (bytesPerPixel == 1) {
        match.SetPalette(palette, count);
        const RGBQUAD q = colourOf(fill & 0xFF);
        fillPixel[0] = q.rgbRed;
        fillPixel[1] = q.rgbGreen;
        fillPixel[2] = q.rgbBlue;
    }
    const size_t channels = bytesPerPixel == 1 ? 3 : pixel;
    // Positions outside the line give the fill colour, which blends the line's two ends into the
    // background. Indexed pixels come out as red, green, blue, the order FindClosest is given
    // below.
    auto channelsAt = [&](uint64_t line, int64_t k, BYTE out[4]) {
        if (k < 0 || static_cast<uint64_t>(k) >= length) {
            std::memcpy(out, fillPixel, 4);
            return;
        }
        const BYTE *p = plan.Source(static_cast<int64_t>(line), k);
        if (bytesPerPixel != 1) {
            std::memcpy(out, p, pixel);
            return;
        }
        const RGBQUAD q = colourOf(*p);
        out[0] = q.rgbRed;
        out[1] = q.rgbGreen;
        out[2] = q.rgbBlue;
    };
    const double len = static_cast<double>(length);
    for (uint64_t i = 0; i < lines; ++i) {
        // The line's offset, computed afresh for each line. Shift 3 over 4 lines gives 3, 2.25,
        // 1.5, 0.75; for a negative shift, subtracting it moves the range up from zero, so -3
        // gives 0, 0.75, 1.5, 2.25.
        double c = static_cast<double>(lines - i) * t;
        if (shift < 0) c -= shift;
        for (uint64_t j = 0; j < wide; ++j) {
            // Destination pixel j seen as a fractional position in the source line.
            const double d = static_cast<double>(j) - c;
            // trunc(d) from -1 to length: for d in (-2, -1) that is -1, so
            // x0 = -2 (the fill) and x1 = 0 still blend in.
            const double td = std::trunc(d);
            if (!(td >= -1 && td <= len)) continue;
            const double f = std::floor(d);
            const int64_t x0 = static_cast<int64_t>(f), x1 = static_cast<int64_t>(d + 1);
            // For c = 2.25 and j = 2, d is -0.25, so x0 = -1 (fill) weighs 0.25 and x1 = 0 weighs
            // 0.75. The weights sum to 1, so a blend stays between its two inputs.
            const double w0 = 1 - (d - f), w1 = 1 - w0;
            BYTE a[4], b[4], r[4];
            channelsAt(i, x0, a);
            channelsAt(i, x1, b);
            for (size_t k = 0; k < channels; ++k) r[k] = TruncateToByte(w1 * b[k] + w0 * a[k]);
            BYTE *out = plan.Destination(static_cast<int64_t>(i), static_cast<int64_t>(j));
            // The blended colour goes back to an index, so the result can only use colours the
            // palette has.
            if (bytesPerPixel == 1)
                *out = match.FindClosest(r[0], r[1], r[2]);
            else
                std::memcpy(out, r, pixel);
        }
        if (!done(i)) return FALSE;
    }
    return TRUE;
}

}  // namespace

// Shifts rows sideways: a positive shift moves the top row furthest right, a negative one moves
// the lower rows further the lower they are. destinationRowStride must hold width + |shift|
// pixels.
BOOL ShearImageX(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                 UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill,
                 UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours) {
    // Lives until Shear has returned, so its progress reports happen inside the guard.
    CallDepthGuard depth;
    return Shear(w, source, width, height, bytesPerPixel, sourceRowStride, destination, shift, destinationRowStride,
                 fill, flags, palette, paletteColours, true);
}

// The same shear along columns: a positive shift moves the leftmost column furthest down. The
// destination needs height + |shift| rows, while its stride need only hold width pixels.
BOOL ShearImageY(ImageWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                 UINT32 sourceRowStride, BYTE *destination, INT32 shift, UINT32 destinationRowStride, UINT32 fill,
                 UINT32 flags, const RGBQUAD *palette, UINT32 paletteColours) {
    CallDepthGuard depth;
    return Shear(w, source, width, height, bytesPerPixel, sourceRowStride, destination, shift, destinationRowStride,
                 fill, flags, palette, paletteColours, false);
}
