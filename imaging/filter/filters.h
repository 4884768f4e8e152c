// Neighbourhood filters that read a source image and write a separate
// destination of the same size: 3 x 3 sharpen, blur and median, a 3 x 3
// matrix, convolution with an odd-sized kernel, Gaussian blur and unsharp
// masking. Channels are interleaved (at most 8); the 8-bit forms take strides
// in bytes, the 16-bit forms strides in samples, and a stride may be negative
// (bottom-up rows) but never shorter than a row.
//
// Each raises the call depth while it runs, sets worker.error and returns
// FALSE on failure: 5 for a null or shared buffer, more than 8 channels, a
// short stride or an even kernel (found before anything is written), 1 when a
// temporary cannot be had, 14 on cancel (rows or channels done stay done).
// Channels whose bit is clear in the mask keep the destination's contents.
#ifndef PX_IMAGING_FILTER_FILTERS_H
#define PX_IMAGING_FILTER_FILTERS_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <vector>

// Interleaved channels a filter works on at most: one mask bit each.
inline constexpr UINT kMaxFilterChannels = 8;
// Bit 8 of the convolution's flags: write the plain weighted sum instead of
// the centre sample minus the scaled sum.
inline constexpr UINT kConvolvePlainSum = 0x100;

// 3 x 3 neighbourhoods, edges replicated. Sharpen: P - level x 0.005 x
// (sum(N) - 8 P); blur: s (sum(N) / 8) + (1 - s) P with s = level x 0.01;
// level clamped to 0..100.
BOOL SharpenImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride, BYTE *dst,
                  int dstStride, int level, UINT channelMask);
BOOL SharpenImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride, WORD *dst,
                  int dstStride, int level, UINT channelMask);
BOOL BlurImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride, BYTE *dst,
               int dstStride, int level, UINT channelMask);
BOOL BlurImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride, WORD *dst,
               int dstStride, int level, UINT channelMask);
BOOL MedianFilterImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                       BYTE *dst, int dstStride, UINT channelMask);
BOOL MedianFilterImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                       WORD *dst, int dstStride, UINT channelMask);
// sum = the nine samples times matrix[0..8] (row by row) in double; out =
// trunc(factor x sum), or with blend trunc(factor x sum + (1 - factor) x P).
BOOL ApplyMatrixToImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                        BYTE *dst, int dstStride, BOOL blend, double factor, const double *matrix,
                        UINT channelMask);

// kernelWidth x kernelHeight doubles row by row, both odd, centred on the
// pixel with edges replicated. flags: bits 0-7 the channel mask, plus
// kConvolvePlainSum (out = scale x sum; else out = P - scale x sum).
BOOL ApplyConvolutionFilter(ImageWorker &w, const BYTE *src, int width, int height, UINT channels, int srcStride,
                            BYTE *dst, int dstStride, UINT kernelWidth, UINT kernelHeight, const double *kernel,
                            double scale, UINT flags);
BOOL ApplyConvolutionFilter(ImageWorker &w, const WORD *src, int width, int height, UINT channels, int srcStride,
                            WORD *dst, int dstStride, UINT kernelWidth, UINT kernelHeight, const double *kernel,
                            double scale, UINT flags);

// The 2r + 1 weights of a Gaussian of `sigma`, r = ceil(2.5 sigma), each
// computed in double, divided by the double sum of all of them and then
// rounded to float. A sigma that is not above 0 (NaN too), or one so small
// that the weights are not finite numbers, gives the single tap {1}. False
// when the taps cannot be had (a radius beyond the size limit).
bool BuildGaussianTaps(double sigma, std::vector<float> &taps);

// Separable Gaussian: a horizontal pass into a float temporary, then a
// vertical pass; taps outside the image are dropped and the rest divided by
// their sum. Progress (2c, 2 x channels) after the horizontal pass of a
// selected channel c and (2c + 1, 2 x channels) after every channel.
BOOL GaussianBlurImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                       BYTE *dst, int dstStride, double sigma, UINT channelMask);
BOOL GaussianBlurImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                       WORD *dst, int dstStride, double sigma, UINT channelMask);
// Blurs into dst, then each selected sample o with blurred value b becomes
// clamp(o + trunc((o - b) x amount)) where |o - b| > threshold, else o.
BOOL UnsharpMaskImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                      BYTE *dst, int dstStride, UINT threshold, double amount, double sigma, UINT channelMask);
BOOL UnsharpMaskImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                      WORD *dst, int dstStride, UINT threshold, double amount, double sigma, UINT channelMask);

#endif
