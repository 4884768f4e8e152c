// HSV and HSL conversions of 3-byte R, G, B pixels.
#include "imaging/tone/hsv_hsl.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "imaging/tone/tone_rows.h"

#include <algorithm>
#include <cstddef>

// Turns R, G, B bytes into hue with saturation and value or lightness and back, one pixel at a
// time, and runs the same pixel functions over whole images. Both forward conversions share HueOf
// and return early for pixels whose channels are equal, so its division does not meet 0. The way
// back splits the hue into six sectors and picks among a high, a low and an in-between level. The
// image workers check their arguments, then walk rows of bytes beside packed rows of doubles.
double HueOf(double r, double g, double b, double max, double d) {
    double h;
    if (max == r)
        h = (g - b) / d;
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h = 60 * h;
    // h is negative just in the red branch with g < b: (200, 100, 150) gives -0.5, so -30, moved
    // up to 330.
    if (h < 0) h += 360;
    return h;
}

HueSatValue RgbToHsvPixel(unsigned r, unsigned g, unsigned b) {
    const double R = r, G = g, B = b;
    const double M = std::max({R, G, B}), m = std::min({R, G, B}), d = M - m;
    if (M == 0) return {-1, 0, 0};
    const double s = d / M;
    if (s == 0) return {0, 0, M};
    return {HueOf(R, G, B, M, d), s, M};
}

void HsvSectorsToRgb(double h60, double s, double v, BYTE *rgb) {
    // A hue far outside 0..360 (or NaN) lands in the last sector.
    const int64_t i = TruncToInt64(h60);
    const double f = h60 - static_cast<double>(i);
    // p is the low channel; q falls and t rises with f, so neighbouring sectors join without a
    // jump. H = 90, s = 0.5, v = 200 gives i = 1, f = 0.5 and the bytes (150, 200, 100).
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    rgb[0] = TruncateToByte(r);
    rgb[1] = TruncateToByte(g);
    rgb[2] = TruncateToByte(b);
}

void RgbToHslPixel(unsigned r, unsigned g, unsigned b, double &h, double &l, double &s) {
    const double R = r, G = g, B = b;
    const double M = std::max({R, G, B}), m = std::min({R, G, B}), d = M - m;
    l = (M + m) * 0.5;
    if (M == m) {
        s = 0;
        h = -1;
        return;
    }
    // The comparison is with 0.5 on the 0..255 scale, so all but the darkest
    // pixels take the second form; its denominator is 0 for max 2, min 0,
    // whose saturation is taken as 0.
    if (l <= 0.5) {
        s = d / (M + m);
    } else {
        // Negative once M + m exceeds 2, and s with it: 200 and 100 give 100 / -298, about -0.336.
        const double denominator = 2 - M - m;
        s = denominator == 0 ? 0 : d / denominator;
    }
    h = HueOf(R, G, B, M, d);
}

void HslToRgbPixel(double h, double l, double s, BYTE *rgb) {
    if (h < 0) {
        rgb[0] = rgb[1] = rgb[2] = TruncateToByte(l);
        return;
    }
    // Undoes RgbToHslPixel with the same 0.5 limit, so a negative s is expected: l = 150 with s =
    // 100 / -298 leads back to m2 = 200, the highest channel, and m1 = 100, the lowest.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    // Must come before ratio, which divides by m2.
    if (m2 <= 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double m1 = 2 * l - m2;
    const double hh = (h / 360) * 6;
    const int64_t i = TruncToInt64(hh);
    const double f = hh - static_cast<double>(i);
    const double ratio = (m2 - m1) / m2;
    const double v = m2;
    // (v r) f, as the sector values were first written.
    const double a = m1 + v * ratio * f, b = v - v * ratio * f;
    double R, G, B;
    switch (i) {
    case 1: R = b, G = v, B = m1; break;
    case 2: R = m1, G = v, B = a; break;
    case 3: R = m1, G = b, B = v; break;
    case 4: R = a, G = m1, B = v; break;
    case 5: R = v, G = m1, B = b; break;
    default: R = v, G = a, B = m1; break;
    }
    rgb[0] = TruncateToByte(R);
    rgb[1] = TruncateToByte(G);
    rgb[2] = TruncateToByte(B);
}

namespace {

// Row y of a packed array of 3 doubles per pixel.
template <class D>
D *ModelRow(D *base, UINT y, UINT width) {
    return base + static_cast<size_t>(y) * width * 3;
}

}  // namespace

BOOL RgbToHsv(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, double *hsv) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !hsv || !RowsFitStride(width, height, 3, rgbStride)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const BYTE *p = RowAt(rgb, y, rgbStride);
        double *o = ModelRow(hsv, y, width);
        for (UINT x = 0; x < width; ++x, p += 3, o += 3) {
            const HueSatValue c = RgbToHsvPixel(p[0], p[1], p[2]);
            o[0] = c.h;
            o[1] = c.s;
            o[2] = c.v;
        }
    });
}

BOOL HsvToRgb(ImageWorker &w, double *hsv, UINT width, UINT height, int rgbStride, BYTE *rgb) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!hsv || !rgb || !RowsFitStride(width, height, 3, rgbStride)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        double *p = ModelRow(hsv, y, width);
        BYTE *o = RowAt(rgb, y, rgbStride);
        for (UINT x = 0; x < width; ++x, p += 3, o += 3) {
            const double s = p[1], v = p[2];
            if (s == 0) {
                // The low byte of trunc(V), unclamped.
                o[0] = o[1] = o[2] = static_cast<BYTE>(TruncToInt64(v) & 0xFF);
                continue;
            }
            // Written back into the caller's array, so a second call on it divides again: 120
            // becomes 2, then 0.033.
            p[0] = p[0] / 60;
            HsvSectorsToRgb(p[0], s, v, o);
        }
    });
}

BOOL RgbToHsl(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, double *hsl) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !hsl || !RowsFitStride(width, height, 3, rgbStride)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const BYTE *p = RowAt(rgb, y, rgbStride);
        double *o = ModelRow(hsl, y, width);
        // The array holds H, S, L while the pixel function yields H, L, S, hence o[2] before o[1];
        // HslToRgb swaps them back the same way.
        for (UINT x = 0; x < width; ++x, p += 3, o += 3) RgbToHslPixel(p[0], p[1], p[2], o[0], o[2], o[1]);
    });
}

BOOL HslToRgb(ImageWorker &w, const double *hsl, UINT width, UINT height, int rgbStride, BYTE *rgb) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!hsl || !rgb || !RowsFitStride(width, height, 3, rgbStride)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        const double *p = ModelRow(hsl, y, width);
        BYTE *o = RowAt(rgb, y, rgbStride);
        for (UINT x = 0; x < width; ++x, p += 3, o += 3) HslToRgbPixel(p[0], p[2], p[1], o);
    });
}
