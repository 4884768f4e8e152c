// HSV and HSL models on the 0..255 scale of the bytes: V and L are 0..255,
// S of HSV 0..1, S of HSL follows its formula (negative for most pixels),
// H in degrees with -1 for a pixel without hue.
#ifndef PX_IMAGING_TONE_HSV_HSL_H
#define PX_IMAGING_TONE_HSV_HSL_H

#include "core/workers.h"
#include "pexilar_win.h"

struct HueSatValue {
    double h, s, v;
};

// One pixel to HSV: black gives (-1, 0, 0), other greys hue 0.
HueSatValue RgbToHsvPixel(unsigned r, unsigned g, unsigned b);
// The hue of a pixel with d = max - min > 0, in degrees 0..360.
double HueOf(double r, double g, double b, double max, double d);
// One HSV pixel to bytes by the six sectors: i = trunc(H / 60), every i
// outside 0..4 (6 included) the last sector; components truncated, clamped.
void HsvSectorsToRgb(double h60, double s, double v, BYTE *rgb);

// One pixel to HSL, results in the order H, L, S. Greys get H = -1, S = 0; a
// pixel with 2 - max - min = 0 (max 2, min 0) gets S = 0.
void RgbToHslPixel(unsigned r, unsigned g, unsigned b, double &h, double &l, double &s);
// One HSL pixel (arguments H, L, S) to bytes, clamped and truncated.
void HslToRgbPixel(double h, double l, double s, BYTE *rgb);

// The conversion exports' workers: RGB rows at `rgbStride` bytes, arrays of
// width x height x 3 packed doubles. HSV to RGB leaves H / 60 in the hue entry
// of every pixel with nonzero S. Error 5: a null pointer or a stride shorter
// than a row.
BOOL RgbToHsv(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, double *hsv);
BOOL HsvToRgb(ImageWorker &w, double *hsv, UINT width, UINT height, int rgbStride, BYTE *rgb);
BOOL RgbToHsl(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, double *hsl);
BOOL HslToRgb(ImageWorker &w, const double *hsl, UINT width, UINT height, int rgbStride, BYTE *rgb);

#endif
