// Exported entries of histograms, lookup tables, equalization, stretching and
// the tone and colour adjustments: each runs its worker in the frame.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/tone/adjust.h"
#include "imaging/tone/equalize.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/lut.h"
#include "pexilar30.h"

// Measures and changes the tone and colour of images by handing each call to an imaging function,
// run with a worker that RunFrame supplies. The 8-bit and 16-bit entries call the same function
// name, and the BYTE or WORD pointer selects the overload. Several stretch entries and the plain
// emboss are short forms that call their Ex entry with fixed values, so the frame is entered only
// there. The entries check no arguments themselves. The unnamed UINT here is accepted and ignored.
BOOL PX_STDCALL _PX3GetBrightnessHistogram(const BYTE *image, UINT width, UINT height, UINT, INT32 rowStride,
                                           UINT *histogram, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

// The const WORD pointer is what selects the 16-bit overload, so a cast to BYTE here would compile
// and read the samples as bytes. The unnamed UINT is ignored, as in the 8-bit entry.
BOOL PX_STDCALL _PX3GetBrightnessHistogram16(const WORD *image, UINT width, UINT height, UINT, INT32 rowStride,
                                             UINT *histogram, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

// histograms is a table of pointers to the caller's count arrays, not one flat array, so each
// array has to be reached through its own pointer.
BOOL PX_STDCALL _PX3GetImageChannelHistograms(const BYTE *image, UINT width, UINT height, UINT channels,
                                              INT32 rowStride, UINT **histograms) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

BOOL PX_STDCALL _PX3GetImageChannelHistograms16(const WORD *image, UINT width, UINT height, UINT channels,
                                                INT32 rowStride, UINT **histograms) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

// The unnamed last UINT stays in the signature but has no effect; the function called takes no
// flags.
BOOL PX_STDCALL _PX3GetOneBitHistogram(const BYTE *image, UINT width, UINT height, INT32 rowStride, UINT *counts,
                                       UINT) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return GetOneBitHistogram(w, image, width, height, rowStride, counts); });
}

// The image is not const and there is no output buffer, so the pixels are replaced in place. Keep
// a copy if the originals are needed.
BOOL PX_STDCALL _PX3ApplyLUTsToImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                     BYTE **luts) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}

// Both the image and the tables are WORD here, and they must change type together for the 16-bit
// overload to match.
BOOL PX_STDCALL _PX3ApplyLUTsToImage16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                       WORD **luts) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}

// Runs on an ImageWorker, unlike the histogram entries with their PointWorker. Only the RGB side
// has a stride; none can be given for the double array.
BOOL PX_STDCALL _PX3RGBToHSV(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hsvOut) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RgbToHsv(w, rgb, width, height, rgbStride, hsvOut); });
}

// hsv is not const, while the HSL counterpart takes a const array. A caller should therefore not
// count on the HSV values being unchanged afterwards.
BOOL PX_STDCALL _PX3HSVToRGB(double *hsv, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return HsvToRgb(w, hsv, width, height, rgbStride, rgbOut); });
}

// The parameters match _PX3RGBToHSV in type and order, so the compiler will not notice if one is
// called for the other. Convert back with the entry of the same colour model.
BOOL PX_STDCALL _PX3RGBToHSL(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hslOut) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RgbToHsl(w, rgb, width, height, rgbStride, hslOut); });
}

// The const hsl array cannot be written through this pointer, so it can be converted again, which
// the HSV version does not promise.
BOOL PX_STDCALL _PX3HSLToRGB(const double *hsl, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut) {
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return HslToRgb(w, hsl, width, height, rgbStride, rgbOut); });
}

// low, high and channelMask are three UINT values in a row. Swapping them compiles, so keep their
// order the same as in the function called.
BOOL PX_STDCALL _PX3HistogramEqualizeImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                           UINT low, UINT high, UINT channelMask) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return HistogramEqualizeImage(w, image, width, height, channels, rowStride, low, high, channelMask);
    });
}

BOOL PX_STDCALL _PX3HistogramEqualizeImage16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                             UINT low, UINT high, UINT channelMask) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return HistogramEqualizeImage(w, image, width, height, channels, rowStride, low, high, channelMask);
    });
}

BOOL PX_STDCALL _PX3HistogramStretchImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                          double lowPercent, double highPercent, UINT channelMask) {
    // midLevel is fixed at 0, and the channel mask goes into the parameter the Ex entry calls
    // flags. A mask of 5 arrives there as flags 5, so any change to the meaning of those flags
    // also changes this entry.
    return _PX3HistogramStretchImageEx(image, width, height, channels, rowStride, lowPercent, highPercent, 0,
                                       channelMask);
}

BOOL PX_STDCALL _PX3HistogramStretchImage16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                            double lowPercent, double highPercent, UINT channelMask) {
    // As in the 8-bit form, 0 is the midLevel and the mask travels as flags. The call must name
    // the 16-bit Ex entry, since a WORD pointer does not convert to BYTE.
    return _PX3HistogramStretchImage16Ex(image, width, height, channels, rowStride, lowPercent, highPercent, 0,
                                         channelMask);
}

// The full form of the 8-bit stretch. The last two arguments are both UINT, so a caller who swaps
// midLevel and flags gets no compiler error.
BOOL PX_STDCALL _PX3HistogramStretchImageEx(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                            double lowPercent, double highPercent, UINT midLevel, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return HistogramStretchImage(w, image, width, height, channels, rowStride, lowPercent, highPercent,
                                     midLevel, flags);
    });
}

// HistogramStretchImage is overloaded on the pixel pointer, so this body reads the same as the
// 8-bit one. A parameter added to one should be added to the other.
BOOL PX_STDCALL _PX3HistogramStretchImage16Ex(WORD *image, UINT width, UINT height, UINT channels,
                                              INT32 rowStride, double lowPercent, double highPercent, UINT midLevel,
                                              UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return HistogramStretchImage(w, image, width, height, channels, rowStride, lowPercent, highPercent,
                                     midLevel, flags);
    });
}

// There is no channel mask, unlike _PX3HistogramEqualizeImage, so a caller cannot limit the work
// to chosen channels through this entry.
BOOL PX_STDCALL _PX3BrightnessHistogramEqualizeImage(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                     INT32 rowStride, UINT low, UINT high) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return BrightnessHistogramEqualizeImage(w, image, width, height, bytesPerPixel, rowStride, low, high);
    });
}

BOOL PX_STDCALL _PX3BrightnessHistogramStretchImage(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                    INT32 rowStride, double lowPercent, double highPercent) {
    // The two zeros are midLevel and flags, in that order. This short form has no flags parameter,
    // so a caller who needs either value must use the Ex entry.
    return _PX3BrightnessHistogramStretchImageEx(image, width, height, bytesPerPixel, rowStride, lowPercent,
                                                 highPercent, 0, 0);
}

BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageEx(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                      INT32 rowStride, double lowPercent, double highPercent,
                                                      UINT midLevel, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return BrightnessHistogramStretchImage(w, image, width, height, bytesPerPixel, rowStride, lowPercent,
                                               highPercent, midLevel, flags);
    });
}

BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageInHSL(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                         INT32 rowStride, double lowPercent, double highPercent,
                                                         UINT flags) {
    // Only midLevel is fixed, at 0; the caller's flags pass through. That differs from
    // _PX3BrightnessHistogramStretchImage, which fixes both.
    return _PX3BrightnessHistogramStretchImageInHSLEx(image, width, height, bytesPerPixel, rowStride, lowPercent,
                                                      highPercent, 0, flags);
}

BOOL PX_STDCALL _PX3BrightnessHistogramStretchImageInHSLEx(BYTE *image, UINT width, UINT height,
                                                           UINT bytesPerPixel, INT32 rowStride, double lowPercent,
                                                           double highPercent, UINT midLevel, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        // The entry says brightness but the work is done by LightnessHistogramStretchImage, a
        // different function from the one behind _PX3BrightnessHistogramStretchImageEx. A change
        // to one does not carry over to the other.
        return LightnessHistogramStretchImage(w, image, width, height, bytesPerPixel, rowStride, lowPercent,
                                              highPercent, midLevel, flags);
    });
}

BOOL PX_STDCALL _PX3SaturationHistogramStretchImage(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                    INT32 rowStride, double lowPercent, double highPercent,
                                                    UINT flags) {
    // The 0 before flags is midLevel. Leaving it out would move flags into the wrong place and
    // leave the call one argument short.
    return _PX3SaturationHistogramStretchImageEx(image, width, height, bytesPerPixel, rowStride, lowPercent,
                                                 highPercent, 0, flags);
}

// The argument list is identical to those of the brightness and HSL Ex entries, so only the
// function called inside decides which quantity is stretched.
BOOL PX_STDCALL _PX3SaturationHistogramStretchImageEx(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                      INT32 rowStride, double lowPercent, double highPercent,
                                                      UINT midLevel, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return SaturationHistogramStretchImage(w, image, width, height, bytesPerPixel, rowStride,
                                               lowPercent, highPercent, midLevel, flags);
    });
}

// brightness and contrast are neighbouring doubles and go on in that order. Their ranges are not
// limited here.
BOOL PX_STDCALL _PX3AdjustBrightnessContrast(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                             double brightness, double contrast, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AdjustBrightnessContrast(w, image, width, height, channels, rowStride, brightness, contrast, flags);
    });
}

// gamma is passed on without a check, so values such as 0 or a negative number reach AdjustGamma
// as they are.
BOOL PX_STDCALL _PX3AdjustGamma(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride, double gamma,
                                UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AdjustGamma(w, image, width, height, channels, rowStride, gamma, flags);
    });
}

// level is a double, so an integer argument is converted: passing 50 hands over 50.0. No scaling
// to a fraction is done here.
BOOL PX_STDCALL _PX3ModifyImageSaturation(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                          INT32 rowStride, double level) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ModifyImageSaturation(w, image, width, height, bytesPerPixel, rowStride, level);
    });
}

// There is no channel count because the format is fixed as RGB. low, high and mode are all UINT
// and must keep this order.
BOOL PX_STDCALL _PX3AutoBrightnessRGB(BYTE *rgb, UINT width, UINT height, INT32 rowStride, UINT low, UINT high,
                                      UINT mode) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return AutoBrightnessRGB(w, rgb, width, height, rowStride, low, high, mode);
    });
}

// No row stride can be given, so the row layout has to follow from the width inside
// ApplyRedEyeFilter. hueTolerance is signed while saturationThreshold is not, so a negative
// threshold would turn into a very large number.
BOOL PX_STDCALL _PX3ApplyRedEyeFilter(BYTE *rgb, UINT width, UINT height, const RECT *rect,
                                      UINT saturationThreshold, INT32 hueTolerance) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ApplyRedEyeFilter(w, rgb, width, height, rect, saturationThreshold, hueTolerance);
    });
}

BOOL PX_STDCALL _PX3EmbossRGB(const BYTE *grey, UINT width, UINT height, INT32 greyStride, double azimuth,
                              double elevation, UINT depth, const BYTE *colour, INT32 colourStride, BYTE *out,
                              INT32 outStride) {
    // The null and the two zeros stand for no mask, a mask stride of 0 and no flags. The other
    // arguments go on unchanged, so this equals calling the Ex entry with those three values.
    return _PX3EmbossRGBEx(grey, width, height, greyStride, azimuth, elevation, depth, colour, colourStride, out,
                           outStride, nullptr, 0, 0);
}

// grey, colour and mask are const inputs, and the result goes to out. Each of the four buffers has
// its own stride, so their rows may be padded differently.
BOOL PX_STDCALL _PX3EmbossRGBEx(const BYTE *grey, UINT width, UINT height, INT32 greyStride, double azimuth,
                                double elevation, UINT depth, const BYTE *colour, INT32 colourStride, BYTE *out,
                                INT32 outStride, const BYTE *mask, INT32 maskStride, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return EmbossRGB(w, grey, width, height, greyStride, azimuth, elevation, depth, colour, colourStride, out,
                         outStride, mask, maskStride, flags);
    });
}

// luts is one flat BYTE pointer here, not the table of pointers that _PX3ApplyLUTsToImage takes,
// so the same argument cannot serve both. The rgb buffer is the only non-const one and receives
// the result.
BOOL PX_STDCALL _PX3ApplyLUTAndCrossoverMatrixToRGB(BYTE *rgb, UINT width, UINT height, INT32 rowStride,
                                                    const BYTE *luts, const double *matrix) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return ApplyLUTAndCrossoverMatrixToRGB(w, rgb, width, height, rowStride, luts, matrix);
    });
}
