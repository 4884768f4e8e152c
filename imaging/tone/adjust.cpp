// Tone and colour adjustments.
#include "imaging/tone/adjust.h"
#include "imaging/colour/conversions.h"

#include "core/checked_convert.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/tone/equalize.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/lut.h"
#include "imaging/tone/tone_rows.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// NaN is taken as 0 (no change) before clamping.
double ClampOrZero(double v, double lo, double hi) { return v != v ? 0 : v < lo ? lo : v > hi ? hi : v; }

// Doubles, because control points fall between levels: contrast 0.5 puts the first one at x 63.5.
struct CurvePoint {
    double x, y;
};

bool ColourPixels(UINT bytesPerPixel) { return bytesPerPixel == 3 || bytesPerPixel == 4; }

}  // namespace

// Places 3, 5 or 7 control points, joins them with straight lines into 256 curve values, then adds
// the brightness shift and truncates to bytes. AdjustBrightnessContrast feeds the result to
// whichever worker its flags select.
void BuildBrightnessContrastTable(double brightness, double contrast, UINT flags, BYTE *table) {
    const double b = ClampOrZero(brightness, -1, 1), c = ClampOrZero(contrast, -0.99, 0.99);
    const int n = (flags & kFlagCurve3Points) ? 3 : (flags & kFlagCurve7Points) ? 7 : 5;
    CurvePoint p[7];
    CurvePoint &first = p[0], &last = p[n - 1];
    // Negative contrast pulls the end points together in y, positive contrast in x. At -0.5 the
    // ends are (0, 63.5) and (255, 191.5), a flatter curve; at 0.5 they are (63.5, 0) and (191.5,
    // 255), a steeper one.
    if (c < 0) {
        first = {0, -127 * c};
        last = {255, 255 + 127 * c};
    } else {
        first = {127 * c, 0};
        last = {255 - 127 * c, 255};
    }
    p[n / 2] = {128, 128};
    // At contrast 0, t is 1 and the inner points sit on the diagonal, (64, 64) for instance, so
    // the table is the identity before brightness. A smaller t holds inner points nearer the level
    // of their end: at contrast 0.5 with 5 points, p[1] is (95.75, 32), where a straight line
    // would give y 64. That bends the curve into an S.
    const double t = 1 - std::fabs(c);
    if (n == 5) {
        p[1] = {(128 + p[0].x) / 2, p[0].y + t * (128 - p[0].y) / 2};
        p[3] = {(128 + p[4].x) / 2, p[4].y - t * (p[4].y - 128) / 2};
    } else if (n == 7) {
        // p[2] and p[4] come first because p[1] and p[5] are interpolated from them.
        p[2] = {(128 + p[0].x) / 2, p[0].y + t * (128 - p[0].y) / 2};
        p[4] = {(128 + p[6].x) / 2, p[6].y - t * (p[6].y - 128) / 2};
        p[1] = {(p[2].x + p[0].x) / 2, p[0].y + t * (p[2].y - p[0].y) / 2};
        p[5] = {(p[4].x + p[6].x) / 2, p[6].y - t * (p[6].y - p[4].y) / 2};
    }
    double curve[256];
    // Levels below the first point belong to no segment and keep this 0. With contrast 0.5 the
    // segments start at level 63, so 0 to 62 stay black.
    for (int i = 0; i < 256; ++i) curve[i] = i < 129 ? 0 : 255;
    for (int k = 0; k + 1 < n; ++k) {
        // The points lie within 0..255 and rise in x, so these are exact
        // small integers.
        const int s = static_cast<int>(p[k].x);
        const double dx = p[k + 1].x - p[k].x, dy = p[k + 1].y - p[k].y;
        // The last segment runs on to 255 even when its end point lies further left; the clamp
        // holds the values past that point at 255. An inner segment may share its final level with
        // the next one, whose value then wins because it is written later.
        const int e = k + 2 == n ? 255 : std::min(255, s + static_cast<int>(dx));
        // The order of the segment's arithmetic is pinned: P(k).y + (j dy) / dx.
        for (int j = 0; j <= e - s; ++j) curve[s + j] = std::clamp(p[k].y + (j * dy) / dx, 0.0, 255.0);
    }
    // Brightness moves the finished curve up or down: 0.2 adds 51 to every level, and the clamp
    // keeps the sum inside a byte.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(std::clamp(curve[i] + 255 * b, 0.0, 255.0));
}

// Each pixel is converted to HSL, given a new lightness and written back in place, one row at a
// time. AdjustBrightnessContrast passes its curve table here for kFlagLightness.
BOOL ApplyLightnessTable(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                         const BYTE *table) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !table || !ColourPixels(bytesPerPixel) || !RowsFitStride(width, height, bytesPerPixel, rowStride))
        return BadArgument(w);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) {
            double h, l, s;
            RgbToHslPixel(p[0], p[1], p[2], h, l, s);
            // trunc(L) is 0..255 already; the ends are where the table is
            // read for levels below 1 and above 254.
            HslToRgbPixel(h, table[TruncateClamped(l, 0, 255)], s, p);
        }
    });
}

// The adjustments that end in one of the table workers leave the call depth
// to that worker, so that it reports the progress.
BOOL AdjustBrightnessContrast(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                              double brightness, double contrast, UINT flags) {
    w.error = kErrNone;
    if (!image || channels < 1 || channels > 4 || !RowsFitStride(width, height, channels, rowStride))
        return BadArgument(w);
    BYTE table[256];
    BuildBrightnessContrastTable(brightness, contrast, flags, table);
    // Tested before kFlagLightness, so this mode wins when both flags are set. With 1 or 2
    // channels neither applies and the plain per-channel tables are used.
    if (ColourPixels(channels) && (flags & kFlagShiftBrightness))
        return ShiftByBrightnessTable(w, image, width, height, channels, rowStride, table);
    if (ColourPixels(channels) && (flags & kFlagLightness))
        return ApplyLightnessTable(w, image, width, height, channels, rowStride, table);
    const BYTE *luts[4] = {table, table, table, table};
    // A null entry marks a channel that is left alone.
    if (channels == 4 && (flags & kFlagKeepAlpha)) luts[3] = nullptr;
    return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts);
}

BOOL AdjustGamma(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride, double gamma,
                 UINT flags) {
    w.error = kErrNone;
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!image || !(gamma >= 0) || !RowsFitStride(width, height, channels, rowStride)) return BadArgument(w);
    // Gamma 0 would divide by zero; exponent 1 gives the identity table instead. With gamma 2 the
    // exponent is 0.5, and level 64 becomes sqrt(0.25) x 256 = 128.
    const double e = gamma == 0 ? 1 : 1 / gamma;
    BYTE table[256];
    // A huge gamma sends every level to pow(x, ~0) x 256 = 256: the top
    // entry is 255.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(TruncateClamped(std::pow(i / 256.0, e) * 256, 0, 255));
    // At least one entry, so that no channels is an empty table array, not a null one.
    std::vector<const BYTE *> luts(channels ? channels : 1, table);
    // Bit 0 has the opposite sense to kFlagKeepAlpha, which has the same value: here a set bit
    // includes the fourth channel, there it protects it.
    if (channels == 4 && !(flags & 1)) luts[3] = nullptr;
    return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts.data());
}

// Blends each channel with the pixel's weighted grey: out = level x channel + (1 - level) x grey.
// At level 0.5, (200, 100, 100) has grey 130.86 and becomes (165, 115, 115).
BOOL ModifyImageSaturation(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                           double level) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !ColourPixels(bytesPerPixel) || !RowsFitStride(width, height, bytesPerPixel, rowStride))
        return BadArgument(w);
    const double s = level;
    // The three weights sum to 1, so each matrix row also sums to 1 and a grey pixel keeps its
    // value, up to truncation, whatever the level.
    const double rw = (1 - s) * 0.3086, gw = (1 - s) * 0.6094, bw = (1 - s) * 0.0820;
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) {
            // Read before any byte is written, since all three outputs need the original values.
            const double R = p[0], G = p[1], B = p[2];
            p[0] = TruncateToByte((rw + s) * R + gw * G + bw * B);
            p[1] = TruncateToByte(rw * R + (gw + s) * G + bw * B);
            p[2] = TruncateToByte(rw * R + gw * G + (bw + s) * B);
        }
    });
}

// Tones a packed grey copy of the image, then shifts each colour pixel by the difference between
// its own brightness and the toned grey. The colour image is changed only in the final pass, so a
// failure in an earlier step leaves it untouched.
BOOL AutoBrightnessRGB(PointWorker &w, BYTE *rgb, UINT width, UINT height, int rowStride, UINT low, UINT high,
                       UINT mode) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !RowsFitStride(width, height, 3, rowStride)) return BadArgument(w);
    const auto pixels = CheckedSize({width, height});
    if (!pixels || *pixels == 0) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    std::vector<BYTE> grey;
    try {
        grey.resize(*pixels);
    } catch (const std::bad_alloc &) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    // The nested steps run one call level deeper and stay silent.
    const int greyStride = static_cast<int>(width);
    ImageWorker greyWorker;
    // The nested steps use workers of their own, so their error code has to be copied to w on
    // failure.
    if (!ImageToGrayScale8Bit(greyWorker, rgb, width, height, 3, rowStride, grey.data(), greyStride, 0)) {
        w.error = greyWorker.error;
        return FALSE;
    }
    PointWorker inner;
    BOOL toned;
    if (mode == 1) {
        toned = HistogramEqualizeImage(inner, grey.data(), width, height, 1, greyStride, low, high, 1);
    } else {
        // A high above 255 clips nothing at the top (a negative percentage).
        const double lowPercent = low * (100.0 / 255);
        // The subtraction is done in signed 64 bits because an unsigned one would wrap for a high
        // above 255. A low of 51 and a high of 204 each give 20 percent.
        const double highPercent = static_cast<double>(255 - static_cast<int64_t>(high)) * (100.0 / 255);
        toned = HistogramStretchImage(inner, grey.data(), width, height, 1, greyStride, lowPercent, highPercent, 0, 1);
    }
    if (!toned) {
        w.error = inner.error;
        return FALSE;
    }
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        BYTE *p = RowAt(rgb, y, rowStride);
        const BYTE *g = grey.data() + static_cast<size_t>(y) * width;
        for (UINT x = 0; x < width; ++x, p += 3) {
            const int brightness = static_cast<int>(PixelBrightness(p[0], p[1], p[2]));
            // A pixel of brightness 90 whose toned grey is 120 gets v = -30, so 30 is added to R,
            // G and B alike. The differences between channels survive except where the clamp cuts
            // in.
            const int v = brightness - g[x];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(std::clamp(p[c] - v, 0, 255));
        }
    });
}

BOOL ApplyRedEyeFilter(PointWorker &w, BYTE *rgb, UINT width, UINT height, const RECT *rect,
                       UINT saturationThreshold, int hueTolerance) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !rect || width == 0 || height == 0) return BadArgument(w);
    // Clipped to the image: a rectangle reaching outside it wrote past the
    // caller's rows.
    const auto clip = [](int64_t v, UINT size) { return static_cast<UINT>(std::clamp<int64_t>(v, 0, size)); };
    // An empty or inverted rectangle, or one wholly outside the image, leaves no pixels to visit
    // and the call still succeeds.
    const UINT left = clip(rect->left, width), right = clip(rect->right, width);
    const UINT top = clip(rect->top, height), bottom = clip(rect->bottom, height);
    const double threshold = saturationThreshold * 0.01;
    // The tolerance moves both hue limits together, a third of a degree per unit. 80 gives g = 10,
    // which accepts hues below 10 or above 310; 50 gives limits of 0 and 300. The division
    // truncates toward zero, so 0 gives -16.
    const int64_t g = (static_cast<int64_t>(hueTolerance) - 50) / 3;
    const double lowHue = static_cast<double>(g), highHue = static_cast<double>(g + 300);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (UINT y = top; y < bottom; ++y) {
        BYTE *p = rgb + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(left) * 3;
        for (UINT x = left; x < right; ++x, p += 3) {
            const HueSatValue c = RgbToHsvPixel(p[0], p[1], p[2]);
            // Saturation must exceed the threshold strictly; a setting of 40 means 0.4.
            if (c.s > threshold && (c.h < lowHue || (highHue < c.h && c.h < 360)))
                p[0] = static_cast<BYTE>((p[1] + p[2]) >> 1);
        }
    }
    return TRUE;
}

// Treats the grey image as a height map: the brightness slope around each pixel gives a surface
// normal, and its angle to the light gives the shade.
BOOL EmbossRGB(PointWorker &w, const BYTE *grey, UINT width, UINT height, int greyStride, double azimuth,
               double elevation, UINT depth, const BYTE *colour, int colourStride, BYTE *out, int outStride,
               const BYTE *mask, int maskStride, UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!grey || !out || width == 0 || height == 0 || depth == 0 || !RowsFitStride(width, height, 1, greyStride) ||
        !RowsFitStride(width, height, 3, outStride) || (colour && !RowsFitStride(width, height, 3, colourStride)) ||
        (mask && !RowsFitStride(width, height, 1, maskStride)))
        return BadArgument(w);
    // The light direction scaled to a length just under 256, so that a normal facing it yields a
    // shade that fits a byte. Angles are in radians.
    const int lx = TruncToInt32(std::cos(elevation) * std::cos(azimuth) * 255.9);
    const int ly = TruncToInt32(std::cos(elevation) * std::sin(azimuth) * 255.9);
    const int lz = TruncToInt32(std::sin(elevation) * 255.9);
    // The fixed height of every normal. A larger depth makes it smaller, so the same slope tilts
    // the normal further and shades more strongly.
    const int nz = static_cast<int>(1530u / depth);
    const int nz2 = nz * nz;
    const BYTE flatShade = static_cast<BYTE>(lz & 0xFF);
    StepProgress progress;
    // Border pixels lack a full 3 x 3 neighbourhood, so they are skipped and their bytes in out
    // are not written. An image under 3 pixels in either direction gets no output but still
    // succeeds.
    for (UINT y = 1; y + 1 < height; ++y) {
        const BYTE *above = RowAt(grey, y - 1, greyStride), *row = RowAt(grey, y, greyStride);
        const BYTE *below = RowAt(grey, y + 1, greyStride);
        const BYTE *c = colour ? RowAt(colour, y, colourStride) : nullptr;
        const BYTE *m = mask ? RowAt(mask, y, maskStride) : nullptr;
        BYTE *o = RowAt(out, y, outStride);
        for (UINT x = 1; x + 1 < width; ++x) {
            // Left column minus right column, then below minus above. Grey rising by 10 per pixel
            // to the right gives nx = -60 and ny = 0.
            const int nx = (above[x - 1] + row[x - 1] + below[x - 1]) - (above[x + 1] + row[x + 1] + below[x + 1]);
            const int ny = (below[x - 1] + below[x] + below[x + 1]) - (above[x - 1] + above[x] + above[x + 1]);
            BYTE shade;
            // Handled apart because nz is 0 once depth exceeds 1530, and a level spot would then
            // divide by a zero length.
            if (nx == 0 && ny == 0) {
                shade = flatShade;
            } else {
                // Negative means the surface faces away from the light, hence black. With the
                // light overhead (lz 255), depth 2 (nz 765) and a full black-to-white edge (nx
                // 765), the shade is 255 / sqrt(2), truncated to 180.
                const int dot = nx * lx + ny * ly + nz * lz;
                shade = dot < 0 ? BYTE{0}
                                : static_cast<BYTE>(static_cast<int>(dot / std::sqrt(static_cast<double>(
                                                                               nx * nx + ny * ny + nz2))) &
                                                    0xFF);
            }
            BYTE *px = o + 3 * static_cast<size_t>(x);
            // Without a colour image the shade itself is stored as grey, and the mask has no
            // effect.
            if (!c) {
                px[0] = px[1] = px[2] = shade;
                continue;
            }
            const BYTE *cp = c + 3 * static_cast<size_t>(x);
            // Bit 0 divides by 128 instead of 256, so shade 128 keeps the colour and brighter
            // shades lighten it. Colour 200 under shade 180 gives 140 without the bit, and 281 cut
            // to 255 with it.
            for (int k = 0; k < 3; ++k) {
                if (m && m[x] == 0)
                    px[k] = cp[k];
                else if (flags & 1)
                    px[k] = static_cast<BYTE>(std::min((cp[k] * shade) >> 7, 255));
                else
                    px[k] = static_cast<BYTE>((cp[k] * shade) >> 8);
            }
        }
        // A cancel after the last interior row still ends in failure, although every row has been
        // written by then.
        if (!progress.Done(static_cast<int>(y - 1), ProgressCount(height))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

// Looks each channel up in its own table, then mixes the three results through the matrix, in
// place.
BOOL ApplyLUTAndCrossoverMatrixToRGB(PointWorker &w, BYTE *rgb, UINT width, UINT height, int rowStride,
                                     const BYTE *luts, const double *matrix) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!rgb || !matrix || !RowsFitStride(width, height, 3, rowStride)) return BadArgument(w);
    // Three 256-entry tables in a row. It is declared at function scope because luts may point
    // into it until the row loop ends.
    BYTE identity[768];
    if (!luts) {
        for (int i = 0; i < 768; ++i) identity[i] = static_cast<BYTE>(i & 0xFF);
        luts = identity;
    }
    const double *m = matrix;
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        BYTE *p = RowAt(rgb, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += 3) {
            // All three lookups precede the first store, because each output byte depends on every
            // input channel. The values stay on the 0 to 255 scale, so the constants m[3], m[7]
            // and m[11] are offsets in levels.
            const double r = luts[p[0]], g = luts[256 + p[1]], b = luts[512 + p[2]];
            p[0] = TruncateToByte(m[0] * r + m[1] * g + m[2] * b + m[3]);
            p[1] = TruncateToByte(m[4] * r + m[5] * g + m[6] * b + m[7]);
            p[2] = TruncateToByte(m[8] * r + m[9] * g + m[10] * b + m[11]);
        }
    });
}
