/* Pexilar 3.0 public interface: tone. Include pexilar30.h. */
#ifndef PEXILAR30_TONE_H
#define PEXILAR30_TONE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- histograms and lookup tables ----
 * Every function returns TRUE, or FALSE with the thread's last error: 5 for
 * the null pointers named and for a row stride shorter than a row (in
 * magnitude, when there is more than one row), 14 when the progress callback
 * cancelled (histograms then hold the rows or channels done so far, tables
 * the rows mapped so far). 8-bit and 1-bit strides count bytes, 16-bit
 * strides 16-bit samples. Histograms are caller arrays of 256 (8-bit), 65536
 * (16-bit) or 2 (1-bit) counters, zeroed before counting. */

/* histogram[Y & 0xFF] counts the pixels, Y = trunc((0.587 G + 0.299 R) +
 * 0.114 B) in double precision. flags: 1 pixels are B, G, R; 2 each pixel has
 * a fourth byte, skipped. `unused` is ignored. Error 5: image or histogram
 * null. Progress per row. */
PX3_API BOOL PX_STDCALL _PX3GetBrightnessHistogram(const BYTE *image, UINT width, UINT height, UINT unused,
                                                   INT32 rowStride, UINT *histogram, UINT flags);
/* The same for 16-bit samples into 65536 counters (Y & 0xFFFF). */
PX3_API BOOL PX_STDCALL _PX3GetBrightnessHistogram16(const WORD *image, UINT width, UINT height, UINT unused,
                                                     INT32 rowStride, UINT *histogram, UINT flags);
/* histograms[c][level] counts the levels of channel c; a null histograms[c]
 * is neither cleared nor filled. Error 5: image or histograms null. Progress
 * after each channel (channel, channels). */
PX3_API BOOL PX_STDCALL _PX3GetImageChannelHistograms(const BYTE *image, UINT width, UINT height, UINT channels,
                                                      INT32 rowStride, UINT **histograms);
PX3_API BOOL PX_STDCALL _PX3GetImageChannelHistograms16(const WORD *image, UINT width, UINT height,
                                                        UINT channels, INT32 rowStride, UINT **histograms);
/* counts[0] := the 0 bits, counts[1] := the 1 bits among the width x height
 * pixels of a 1-bit image (leftmost pixel in the most significant bit; bits
 * past the width are not counted). `unused` is ignored. Error 5: image or
 * counts null. */
PX3_API BOOL PX_STDCALL _PX3GetOneBitHistogram(const BYTE *image, UINT width, UINT height, INT32 rowStride,
                                               UINT *counts, UINT unused);
/* In place: channel k := luts[k][channel k] for every channel whose table is
 * not null; `luts` holds `channels` pointers to 256-entry tables. All tables
 * null: TRUE, nothing changes. Error 5: image or luts null. Progress per row. */
PX3_API BOOL PX_STDCALL _PX3ApplyLUTsToImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                             BYTE **luts);
/* The same for 16-bit samples with 65536-entry tables. */
PX3_API BOOL PX_STDCALL _PX3ApplyLUTsToImage16(WORD *image, UINT width, UINT height, UINT channels,
                                               INT32 rowStride, WORD **luts);

/* ---- HSV and HSL ----
 * RGB images are 3 bytes per pixel (R, G, B) at rgbStride bytes a row; HSV
 * and HSL arrays are the caller's width x height x 3 packed doubles in the
 * order (H, S, V) or (H, S, L). H is in degrees, 0 <= H < 360 as produced,
 * -1 for a pixel without hue; V and L are on the 0..255 scale of the bytes;
 * S of HSV is on 0..1, S of HSL is d / (max + min) when L <= 0.5 and
 * d / (2 - max - min) otherwise, so negative for most pixels (0 when that
 * denominator is 0). FALSE with error 5 for a null pointer or a stride
 * shorter than a row; nothing is written then. No progress. */
PX3_API BOOL PX_STDCALL _PX3RGBToHSV(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hsvOut);
/* Also rewrites the hue entry of every pixel with nonzero S to H / 60. A
 * pixel with S = 0 gets the low byte of trunc(V) in all three bytes. */
PX3_API BOOL PX_STDCALL _PX3HSVToRGB(double *hsv, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut);
PX3_API BOOL PX_STDCALL _PX3RGBToHSL(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hslOut);
/* Components clamped to 0..255 and truncated; the array is not changed. */
PX3_API BOOL PX_STDCALL _PX3HSLToRGB(const double *hsl, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut);

/* ---- equalization and stretching ----
 * In place. TRUE, or FALSE with the thread's last error: 5 for a null image,
 * channels above 8, bytesPerPixel other than 3 or 4, or a stride shorter than
 * a row; 1 out of memory; 14 cancelled (channels or rows done stay changed).
 * Channel masks: bit c (value 2^c) selects channel c. Percentages are clamped
 * to 0..100. In the Ex forms, flags holds the channel mask (channel forms) in
 * bits 0-7, and bit 8 (0x100) bends the table so that level midLevel (its low
 * 8 or 16 bits) lands at 127 or 32767; the forms without Ex pass their mask
 * or flags on unchanged with midLevel 0. Colour pixels are R, G, B (and a
 * fourth byte, kept). Width or height 0 succeeds at once for stretches. */

/* Each selected channel's samples in low..high (exchanged when high < low)
 * spread over 0..255 (or 0..65535) by their cumulative histogram; other
 * samples stay. Progress after each selected channel (channel, channels). */
PX3_API BOOL PX_STDCALL _PX3HistogramEqualizeImage(BYTE *image, UINT width, UINT height, UINT channels,
                                                   INT32 rowStride, UINT low, UINT high, UINT channelMask);
PX3_API BOOL PX_STDCALL _PX3HistogramEqualizeImage16(WORD *image, UINT width, UINT height, UINT channels,
                                                     INT32 rowStride, UINT low, UINT high, UINT channelMask);
/* Each selected channel: lowPercent of its samples go to 0, highPercent to
 * the top, the rest are mapped linearly. Progress after each selected
 * channel. */
PX3_API BOOL PX_STDCALL _PX3HistogramStretchImage(BYTE *image, UINT width, UINT height, UINT channels,
                                                  INT32 rowStride, double lowPercent, double highPercent,
                                                  UINT channelMask);
PX3_API BOOL PX_STDCALL _PX3HistogramStretchImage16(WORD *image, UINT width, UINT height, UINT channels,
                                                    INT32 rowStride, double lowPercent, double highPercent,
                                                    UINT channelMask);
PX3_API BOOL PX_STDCALL _PX3HistogramStretchImageEx(BYTE *image, UINT width, UINT height, UINT channels,
                                                    INT32 rowStride, double lowPercent, double highPercent,
                                                    UINT midLevel, UINT flags);
PX3_API BOOL PX_STDCALL _PX3HistogramStretchImage16Ex(WORD *image, UINT width, UINT height, UINT channels,
                                                      INT32 rowStride, double lowPercent, double highPercent,
                                                      UINT midLevel, UINT flags);
/* Means (R + G + B) / 3 within low..high spread over 0..255 (means below
 * go to 0, above to 255); every pixel's R, G, B move by the change of its
 * mean, clamped. No progress. */
PX3_API BOOL PX_STDCALL _PX3BrightnessHistogramEqualizeImage(BYTE *image, UINT width, UINT height,
                                                             UINT bytesPerPixel, INT32 rowStride, UINT low,
                                                             UINT high);
/* The stretch of the means; pixels move by the change of their mean.
 * Progress per row. */
PX3_API BOOL PX_STDCALL _PX3BrightnessHistogramStretchImage(BYTE *image, UINT width, UINT height,
                                                            UINT bytesPerPixel, INT32 rowStride, double lowPercent,
                                                            double highPercent);
PX3_API BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageEx(BYTE *image, UINT width, UINT height,
                                                              UINT bytesPerPixel, INT32 rowStride,
                                                              double lowPercent, double highPercent, UINT midLevel,
                                                              UINT flags);
/* The stretch of the HSL lightness (max + min) / 2; hue and saturation kept.
 * Progress per row. */
PX3_API BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageInHSL(BYTE *image, UINT width, UINT height,
                                                                 UINT bytesPerPixel, INT32 rowStride,
                                                                 double lowPercent, double highPercent, UINT flags);
PX3_API BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageInHSLEx(BYTE *image, UINT width, UINT height,
                                                                   UINT bytesPerPixel, INT32 rowStride,
                                                                   double lowPercent, double highPercent,
                                                                   UINT midLevel, UINT flags);
/* The stretch of the HSV saturation (max - min) / max; hue and value kept.
 * Progress per row. */
PX3_API BOOL PX_STDCALL _PX3SaturationHistogramStretchImage(BYTE *image, UINT width, UINT height,
                                                            UINT bytesPerPixel, INT32 rowStride, double lowPercent,
                                                            double highPercent, UINT flags);
PX3_API BOOL PX_STDCALL _PX3SaturationHistogramStretchImageEx(BYTE *image, UINT width, UINT height,
                                                              UINT bytesPerPixel, INT32 rowStride,
                                                              double lowPercent, double highPercent, UINT midLevel,
                                                              UINT flags);

/* ---- tone and colour adjustments ----
 * 8-bit images, in place unless said. TRUE, or FALSE with the thread's last
 * error: 5 for the bad arguments named and a stride shorter than a row, 1 out
 * of memory, 14 cancelled (whole rows done stay changed). Colour pixels are
 * R, G, B with a fourth byte where bytesPerPixel or channels is 4. Angles are
 * in radians. "Progress" means the progress callback after each row. */

/* A curve through 3 (flags 2), 7 (flags 4) or 5 control points from contrast
 * (clamped to -0.99..0.99), raised by 255 x brightness (clamped to -1..1);
 * NaN counts as 0. Applied to every channel (flags 1 with 4 channels: the
 * fourth stays); flags 0x100 with 3 or 4 channels: to the pixel's mean, every
 * colour byte moving with it; else flags 0x200 with 3 or 4 channels: to the
 * HSL lightness (no progress then). Error 5: image null, channels not 1..4.
 * Progress. */
PX3_API BOOL PX_STDCALL _PX3AdjustBrightnessContrast(BYTE *image, UINT width, UINT height, UINT channels,
                                                     INT32 rowStride, double brightness, double contrast,
                                                     UINT flags);
/* level := trunc(pow(level / 256, 1 / gamma) x 256), at most 255; gamma 0
 * changes nothing. With 4 channels the fourth only when flags bit 0 is set.
 * Error 5: image null, gamma negative or NaN. Progress. */
PX3_API BOOL PX_STDCALL _PX3AdjustGamma(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                        double gamma, UINT flags);
/* The saturation matrix of `level` with the weights 0.3086, 0.6094, 0.0820:
 * 1 keeps the image, 0 makes it grey, above 1 saturates, below 0 inverts the
 * colours around the grey. Error 5: image null, bytesPerPixel not 3 or 4.
 * Progress. */
PX3_API BOOL PX_STDCALL _PX3ModifyImageSaturation(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                  INT32 rowStride, double level);
/* 3-byte pixels: a grey copy is equalized over low..high (mode 1) or
 * stretched clipping low / 255 and (255 - high) / 255 of its pixels (other
 * modes); each pixel's R, G, B then move by the change of its grey. Error 5:
 * rgb null; 1: width or height 0, or no memory for the copy. Progress. */
PX3_API BOOL PX_STDCALL _PX3AutoBrightnessRGB(BYTE *rgb, UINT width, UINT height, INT32 rowStride, UINT low,
                                              UINT high, UINT mode);
/* Packed 3-byte rows. Inside rect (right and bottom exclusive, clipped to the
 * image) every pixel whose HSV saturation exceeds saturationThreshold / 100
 * and whose hue is below g or between g + 300 and 360, g = (hueTolerance -
 * 50) / 3, gets red := (green + blue) >> 1. Error 5: rgb or rect null, width
 * or height 0. */
PX3_API BOOL PX_STDCALL _PX3ApplyRedEyeFilter(BYTE *rgb, UINT width, UINT height, const RECT *rect,
                                              UINT saturationThreshold, INT32 hueTolerance);
/* The shade of each interior pixel of a grey image (1 byte a pixel) under a
 * light at azimuth and elevation, with surface depth `depth` (larger is
 * flatter), into out's 3-byte pixels; the outermost rows and columns of out
 * stay. With a colour image (3 bytes a pixel) each channel is c x shade / 256
 * instead. Error 5: grey or out null, width, height or depth 0. Progress
 * (y - 1, height). */
PX3_API BOOL PX_STDCALL _PX3EmbossRGB(const BYTE *grey, UINT width, UINT height, INT32 greyStride, double azimuth,
                                      double elevation, UINT depth, const BYTE *colour, INT32 colourStride,
                                      BYTE *out, INT32 outStride);
/* The same; where mask (1 byte a pixel, or null) is 0 the colour pixel is
 * copied; flags bit 0: c x shade / 128, at most 255. */
PX3_API BOOL PX_STDCALL _PX3EmbossRGBEx(const BYTE *grey, UINT width, UINT height, INT32 greyStride,
                                        double azimuth, double elevation, UINT depth, const BYTE *colour,
                                        INT32 colourStride, BYTE *out, INT32 outStride, const BYTE *mask,
                                        INT32 maskStride, UINT flags);
/* 3-byte pixels through the tables (768 bytes: red, green, blue; null for
 * none), then red := m0 R + m1 G + m2 B + m3, green := m4 R + ... + m7,
 * blue := m8 R + ... + m11, clamped to 0..255 and truncated. Error 5: rgb or
 * matrix null. */
PX3_API BOOL PX_STDCALL _PX3ApplyLUTAndCrossoverMatrixToRGB(BYTE *rgb, UINT width, UINT height, INT32 rowStride,
                                                            const BYTE *luts, const double *matrix);

#endif /* PEXILAR30_TONE_H */
