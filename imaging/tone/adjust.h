// Tone and colour adjustments of 8-bit images: brightness and contrast
// through a curve, gamma, saturation through a colour matrix, automatic
// brightness, red-eye removal, embossing, and per-channel tables followed by
// a 3 x 4 colour matrix.
//
// The workers set worker.error and return FALSE on failure: 5 for the bad
// arguments each names and for a stride shorter than a row, 1 when a
// temporary cannot be had, 14 when the progress callback cancels (whole rows
// done stay changed).
#ifndef PX_IMAGING_TONE_ADJUST_H
#define PX_IMAGING_TONE_ADJUST_H

#include "core/workers.h"
#include "pexilar_win.h"

// Flags of the brightness and contrast operation.
inline constexpr UINT kFlagCurve3Points = 2;   // wins over kFlagCurve7Points
inline constexpr UINT kFlagCurve7Points = 4;
inline constexpr UINT kFlagKeepAlpha = 1;      // with 4 channels: the fourth stays
inline constexpr UINT kFlagShiftBrightness = 0x100;
inline constexpr UINT kFlagLightness = 0x200;

// The 256-byte table of the brightness and contrast curve: brightness
// clamped to -1..1, contrast to -0.99..0.99 (NaN as 0), 3, 5 or 7 control
// points by flags.
void BuildBrightnessContrastTable(double brightness, double contrast, UINT flags, BYTE *table);

// HSL lightness through a table: L' = table[trunc(L)], hue and saturation
// kept; 3- or 4-byte pixels, the fourth byte stays. No progress.
BOOL ApplyLightnessTable(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                         const BYTE *table);

// Error 5: image null, channels not 1..4. Progress per row except with
// kFlagLightness.
BOOL AdjustBrightnessContrast(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                              double brightness, double contrast, UINT flags);
// table[i] = trunc(pow(i / 256, 1 / gamma) x 256), at most 255 (gamma 0:
// exponent 1); with 4 channels the fourth only with flags bit 0. Error 5:
// image null, gamma negative or NaN. Progress per row.
BOOL AdjustGamma(PointWorker &w, BYTE *image, UINT width, UINT height, UINT channels, int rowStride, double gamma,
                 UINT flags);
// The saturation matrix of `level` (1 keeps the image, 0 gives grey).
// Error 5: image null, bytesPerPixel not 3 or 4. Progress per row.
BOOL ModifyImageSaturation(PointWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                           double level);
// R, G, B move by the change that equalizing (mode 1) or stretching a grey
// copy makes. Error 5: rgb null; 1: an empty image or no grey copy. Progress
// per row of the final pass.
BOOL AutoBrightnessRGB(PointWorker &w, BYTE *rgb, UINT width, UINT height, int rowStride, UINT low, UINT high,
                       UINT mode);
// Red bytes of saturated red pixels inside rect (clipped to the image) :=
// (G + B) >> 1. Packed rows. Error 5: rgb or rect null, width or height 0.
BOOL ApplyRedEyeFilter(PointWorker &w, BYTE *rgb, UINT width, UINT height, const RECT *rect,
                       UINT saturationThreshold, int hueTolerance);
// Shade of the interior pixels of a grey image under a light at
// (azimuth, elevation), into 3-byte pixels of out, optionally modulating a
// colour image where mask (if any) is not 0. Error 5: grey or out null,
// width, height or depth 0. Progress per row (y - 1, height).
BOOL EmbossRGB(PointWorker &w, const BYTE *grey, UINT width, UINT height, int greyStride, double azimuth,
               double elevation, UINT depth, const BYTE *colour, int colourStride, BYTE *out, int outStride,
               const BYTE *mask, int maskStride, UINT flags);
// Per channel tables (768 bytes, red first; null: identity), then
// out = m[4k] R + m[4k+1] G + m[4k+2] B + m[4k+3], clamped. Error 5: rgb or
// matrix null. No progress.
BOOL ApplyLUTAndCrossoverMatrixToRGB(PointWorker &w, BYTE *rgb, UINT width, UINT height, int rowStride,
                                     const BYTE *luts, const double *matrix);

#endif
