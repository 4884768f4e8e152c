// Exported entries of the convolution and neighbourhood filters, morphology,
// despeckling, deinterlacing and arrays of doubles.
#include "core/frame.h"
#include "imaging/filter/filters.h"
#include "imaging/filter/morphology.h"
#include "pexilar30.h"

// Runs image filters behind a C interface: each entry passes its arguments unchanged to a function
// of the same purpose, inside a frame that supplies a worker, or to another entry that does so.
// The worker goes in as the first argument and carries the error code, while the returned BOOL
// tells success from failure. Entries ending in 16 call the same function name as their 8-bit
// partners, and the pixel pointer type selects the overload. No argument is checked at this level,
// so null pointers, sizes and strides are left to the filter functions.
BOOL PX_STDCALL _PX3SharpenImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                 BYTE *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    // FALSE is both the value returned on failure and the source of the frame's result type, which
    // is why only the worker type is named.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return SharpenImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3SharpenImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                   WORD *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    // The WORD pointers alone select the 16-bit overload of SharpenImage. Casting src or dst to
    // BYTE here would still compile if both were cast, and would run the 8-bit filter on 16-bit
    // samples.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return SharpenImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3BlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                              BYTE *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    // Takes the same argument list as sharpening, so only the function name separates the two; a
    // slip when copying one entry from the other would go unnoticed by the compiler.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return BlurImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3BlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                WORD *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    // The level is passed as given, with no scaling for the wider samples.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return BlurImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3MedianFilterImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                      INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 channelMask) {
    // There is no level argument: the caller controls only which channels take part, through the
    // mask.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MedianFilterImage(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
    });
}

BOOL PX_STDCALL _PX3MedianCutImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                   BYTE *dst, INT32 dstStride, UINT32 channelMask) {
    // Despite its name this is a second name for the median filter. It calls the exported entry
    // and adds no frame of its own, so the error is stored once, by the inner call, and both names
    // behave alike.
    return _PX3MedianFilterImage(src, width, height, channels, srcStride, dst, dstStride, channelMask);
}

BOOL PX_STDCALL _PX3MedianFilterImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                        INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 channelMask) {
    // The 16-bit median has no counterpart to the second name above.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MedianFilterImage(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
    });
}

BOOL PX_STDCALL _PX3ApplyMatrixToImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                       INT32 srcStride, BYTE *dst, INT32 dstStride, BOOL blend, double factor,
                                       const double *matrix, UINT32 channelMask) {
    // The matrix arrives as a bare pointer with no dimensions, so its size is a fixed agreement
    // between the caller and ApplyMatrixToImage; nothing here can detect one that is too short.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyMatrixToImage(w, src, width, height, channels, srcStride, dst, dstStride, blend, factor, matrix,
                                  channelMask);
    });
}

BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage(const BYTE *src, INT32 width, INT32 height, UINT32 channels,
                                                  INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 kernelWidth,
                                                  UINT32 kernelHeight, const double *kernel, double scale,
                                                  UINT32 flags) {
    // Here the kernel does come with its width and height, so a 3 by 5 kernel means 15 doubles.
    // Width and height of the image are signed in this entry, unlike most of the others, and
    // negative values are passed on as they are. The last argument is a set of flags, not a
    // channel mask.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyConvolutionFilter(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                      kernelHeight, kernel, scale, flags);
    });
}

BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage16(const WORD *src, INT32 width, INT32 height, UINT32 channels,
                                                    INT32 srcStride, WORD *dst, INT32 dstStride,
                                                    UINT32 kernelWidth, UINT32 kernelHeight, const double *kernel,
                                                    double scale, UINT32 flags) {
    // The kernel and its scale stay double for both sample sizes, so one kernel can serve this
    // entry and the 8-bit one.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyConvolutionFilter(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                      kernelHeight, kernel, scale, flags);
    });
}

BOOL PX_STDCALL _PX3GaussianBlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                      INT32 srcStride, BYTE *dst, INT32 dstStride, double sigma,
                                      UINT32 channelMask) {
    // The strength is given as a double sigma instead of the integer level used by the plain blur,
    // so the two blurs cannot share a setting.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return GaussianBlurImage(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3GaussianBlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                        INT32 srcStride, WORD *dst, INT32 dstStride, double sigma,
                                        UINT32 channelMask) {
    // Sigma has the same type in both depths and is passed without conversion.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return GaussianBlurImage(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3UnsharpMaskImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                     INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 threshold, double amount,
                                     double sigma, UINT32 channelMask) {
    // Amount comes before sigma. Both are doubles, so swapping them compiles without a warning and
    // only shows in the picture.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return UnsharpMaskImage(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount,
                                sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3UnsharpMaskImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                       INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 threshold,
                                       double amount, double sigma, UINT32 channelMask) {
    // The threshold is an integer for both depths and is not rescaled here, so a caller moving
    // from 8-bit to 16-bit samples has to choose a new one.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return UnsharpMaskImage(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount,
                                sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3MorphoDilationGray(const BYTE *src, INT32 width, INT32 height, INT32 srcStride,
                                       const INT32 *element, INT32 size, BYTE *dst, INT32 dstStride) {
    // The argument order differs from the filters above: the structuring element and its size
    // stand between the source stride and the destination. One size describes the element, with no
    // separate width and height, and there is no channel count or mask.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MorphoDilationGray(w, src, width, height, srcStride, element, size, dst, dstStride);
    });
}

BOOL PX_STDCALL _PX3MorphoErosionGray(const BYTE *src, INT32 width, INT32 height, INT32 srcStride,
                                      const INT32 *element, INT32 size, BYTE *dst, INT32 dstStride) {
    // The signature is identical to that of dilation, so the two can be exchanged by accident;
    // only the function called here tells them apart.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MorphoErosionGray(w, src, width, height, srcStride, element, size, dst, dstStride);
    });
}

BOOL PX_STDCALL _PX3DespeckleImage(BYTE *image, UINT32 width, UINT32 height, UINT32 channels, INT32 rowStride,
                                   UINT32 channelMask) {
    // Works in place: there is one image pointer and one stride, so a caller who still needs the
    // original must copy it first.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return DespeckleImage(w, image, width, height, channels, rowStride, channelMask);
    });
}

BOOL PX_STDCALL _PX3FindNormalizedDifference(const BYTE *a, const BYTE *b, BYTE *out, UINT32 width, UINT32 height,
                                             double low, double high, double minimumSum) {
    // No strides and no channel count are passed, so the layout of the three buffers follows from
    // width and height alone. The three doubles go in the order low, high, minimumSum, and the
    // compiler cannot catch a mix-up.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return FindNormalizedDifference(w, a, b, out, width, height, low, high, minimumSum);
    });
}

BOOL PX_STDCALL _PX3DoubleArrayOffset(double *image, UINT32 width, UINT32 height, UINT32 channels, INT32 rowStride,
                                      const double *offset, const double *scale, const double *minimum,
                                      const double *maximum) {
    // Changes the array of doubles in place. Offset, scale, minimum and maximum are four pointers
    // of the same type, so their order here must follow the order of the declaration.
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return DoubleArrayOffset(w, image, width, height, channels, rowStride, offset, scale, minimum, maximum);
    });
}

BOOL PX_STDCALL _PX3Deinterlace(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel, INT32 rowStride,
                                UINT32 flags) {
    // Uses a BasicWorker where the filters above use an ImageWorker; the worker type must match
    // the first parameter of the function called. The image is changed in place.
    return RunFrame<BasicWorker>(
        FALSE, [&](BasicWorker &w) { return Deinterlace(w, image, width, height, bytesPerPixel, rowStride, flags); });
}

BOOL PX_STDCALL _PXDeinterlaceCollapse(const BYTE *src, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                       INT32 srcStride, BYTE *dst, UINT32 flags) {
    // Unlike the in-place form, this one writes to a separate buffer, and only the source has a
    // stride. The exported name lacks the 3 that the other entries carry; callers bind to it by
    // that spelling, so changing it would break them.
    return RunFrame<BasicWorker>(FALSE, [&](BasicWorker &w) {
        return DeinterlaceCollapse(w, src, width, height, bytesPerPixel, srcStride, dst, flags);
    });
}
