/* Pexilar 3.0 public interface: convolution and neighbourhood filters.
 * Include pexilar30.h. */
#ifndef PEXILAR30_FILTERS_H
#define PEXILAR30_FILTERS_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Every filter reads `src` and writes `dst`, two different buffers of the same
 * width, height and channel count (channels interleaved, at most 8). The 8-bit
 * forms take strides in bytes, the 16-bit forms (WORD samples) strides in
 * samples; a stride may be negative for bottom-up rows but must cover a row.
 * Channel c is written only when bit c of channelMask is set; the other
 * channels keep what dst held. Results are truncated toward zero and clamped
 * to the sample range. Each returns TRUE, or FALSE with the last error: 5 bad
 * argument (a null or shared buffer, more than 8 channels, a short stride, an
 * even kernel size; nothing is written then), 1 out of memory, 14 cancelled
 * by the progress callback (rows or channels done stay written).
 */

/* 3 x 3 neighbourhoods, the image's edge pixels replicated outward; progress
 * after each row. level is clamped to 0..100. Sharpen: P - level x 0.005 x
 * (sum of the 8 neighbours - 8 P). Blur: s x (sum of the neighbours / 8, in
 * integers) + (1 - s) x P with s = level x 0.01. */
PX3_API BOOL PX_STDCALL _PX3SharpenImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                         INT32 srcStride, BYTE *dst, INT32 dstStride, INT32 level,
                                         UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3SharpenImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                           INT32 srcStride, WORD *dst, INT32 dstStride, INT32 level,
                                           UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3BlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                      INT32 srcStride, BYTE *dst, INT32 dstStride, INT32 level, UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3BlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                        INT32 srcStride, WORD *dst, INT32 dstStride, INT32 level,
                                        UINT32 channelMask);
/* The median of the nine samples; _PX3MedianCutImage is the same function. */
PX3_API BOOL PX_STDCALL _PX3MedianFilterImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                              INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3MedianCutImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                           INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3MedianFilterImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                                INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 channelMask);
/* sum = the nine samples times matrix[0..8] (above-left, above, above-right,
 * left, centre, right, below-left, below, below-right) in double precision;
 * out = factor x sum, or with blend factor x sum + (1 - factor) x P. A null
 * matrix is error 5. */
PX3_API BOOL PX_STDCALL _PX3ApplyMatrixToImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                               INT32 srcStride, BYTE *dst, INT32 dstStride, BOOL blend,
                                               double factor, const double *matrix, UINT32 channelMask);

/* Convolution with kernelWidth x kernelHeight doubles (row by row, both odd)
 * centred on each pixel, edges replicated. flags bits 0-7 are the channel
 * mask; with bit 8 (0x100) out = scale x sum, without it out = P - scale x
 * sum. Progress after each row. A null kernel or a negative size is error 5. */
PX3_API BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage(const BYTE *src, INT32 width, INT32 height,
                                                          UINT32 channels, INT32 srcStride, BYTE *dst,
                                                          INT32 dstStride, UINT32 kernelWidth, UINT32 kernelHeight,
                                                          const double *kernel, double scale, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage16(const WORD *src, INT32 width, INT32 height,
                                                            UINT32 channels, INT32 srcStride, WORD *dst,
                                                            INT32 dstStride, UINT32 kernelWidth,
                                                            UINT32 kernelHeight, const double *kernel,
                                                            double scale, UINT32 flags);

/* Gaussian blur: 2r + 1 float taps with r = ceil(2.5 sigma), a horizontal
 * then a vertical pass; taps outside the image are dropped and the rest
 * divided by their sum, the result rounded. A sigma of 0, below 0 or NaN
 * copies the selected channels. Progress (2c, 2 x channels) after the first
 * pass of a selected channel c, (2c + 1, 2 x channels) after every channel. */
PX3_API BOOL PX_STDCALL _PX3GaussianBlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                              INT32 srcStride, BYTE *dst, INT32 dstStride, double sigma,
                                              UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3GaussianBlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                                INT32 srcStride, WORD *dst, INT32 dstStride, double sigma,
                                                UINT32 channelMask);
/* Unsharp mask: dst is first the Gaussian blur b of src; then each selected
 * sample o becomes o + trunc((o - b) x amount) where |o - b| > threshold, else
 * o. Progress every third row of that second step, as (rows done across the
 * selected channels / channels, height). */
PX3_API BOOL PX_STDCALL _PX3UnsharpMaskImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                             INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 threshold,
                                             double amount, double sigma, UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3UnsharpMaskImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                               INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 threshold,
                                               double amount, double sigma, UINT32 channelMask);

#endif
