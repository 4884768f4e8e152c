/* Pexilar 3.0 public interface: convolution and neighbourhood filters,
 * morphology, despeckling, deinterlacing and arrays of doubles.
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

/* ---- morphology, despeckling, deinterlacing, arrays of doubles ---- */

/* Grey dilation and erosion: src and dst are different 8-bit grey images
 * (strides in bytes), element is size x size integers row by row, size odd
 * and positive. Dilation writes the largest pixel + element over the
 * neighbourhood (from 0, capped at 255), erosion the smallest pixel - element
 * (from 255, floored at 0); pixels outside the image repeat the edge.
 * Progress after each row. Errors 5 (a null or shared buffer, a bad size, a
 * short stride), 1, 14. */
PX3_API BOOL PX_STDCALL _PX3MorphoDilationGray(const BYTE *src, INT32 width, INT32 height, INT32 srcStride,
                                               const INT32 *element, INT32 size, BYTE *dst, INT32 dstStride);
PX3_API BOOL PX_STDCALL _PX3MorphoErosionGray(const BYTE *src, INT32 width, INT32 height, INT32 srcStride,
                                              const INT32 *element, INT32 size, BYTE *dst, INT32 dstStride);
/* Removes speckles from each selected channel of an interleaved 8-bit image
 * (at most 8 channels) in place, by hulling in four directions; pixels
 * outside the image count as 0. Progress (c, 3) after every channel c.
 * Errors 5, 1, 14. */
PX3_API BOOL PX_STDCALL _PX3DespeckleImage(BYTE *image, UINT32 width, UINT32 height, UINT32 channels,
                                           INT32 rowStride, UINT32 channelMask);
/* out = low 8 bits of trunc((r - low) x 255 / (top - low)) for the packed
 * grey images a, b and out, where r = (a - b) / (a + b) when a + b is not 0
 * and at least minimumSum, else b - a; low and high are exchanged when low >
 * high, low is at least -1 and top = min(high, 1). low equal to high is
 * error 5. Progress after each row. */
PX3_API BOOL PX_STDCALL _PX3FindNormalizedDifference(const BYTE *a, const BYTE *b, BYTE *out, UINT32 width,
                                                     UINT32 height, double low, double high, double minimumSum);
/* Each value v of channel c of an image of doubles (rowStride in doubles)
 * becomes (v + offset[c]) x scale[c], then at least minimum[c] and at most
 * maximum[c]. Progress (c, channels) after each channel. */
PX3_API BOOL PX_STDCALL _PX3DoubleArrayOffset(double *image, UINT32 width, UINT32 height, UINT32 channels,
                                              INT32 rowStride, const double *offset, const double *scale,
                                              const double *minimum, const double *maximum);
/* Deinterlaces an image of an even height in place; flags & 3 is the mode:
 * 0 copies each row of the kept field over its partner, 1 replaces the rows
 * of the other field by the mean of their neighbours (except the first and
 * last pair), 3 gives both rows of a pair their mean. In modes 0 and 1 flag
 * value 4 keeps the even rows (0, 2, ...), else the odd rows are kept. Mode 2
 * resizes both fields to the full height, by flags & 0x1C: 4 bicubic, 8
 * filtered (Hanning), 12 filtered (Lanczos3), else bilinear, and lays the
 * even one over the odd one at opacity 0.5; the resizers and the overlay
 * report their own progress, and a failing step ends the call with its
 * error (68 an image below the filter's reach, 14, 1; 5 when the field
 * buffers cannot be had), the image unchanged. Only the pixels of each row
 * (width x bytesPerPixel bytes) are touched. */
PX3_API BOOL PX_STDCALL _PX3Deinterlace(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                        INT32 rowStride, UINT32 flags);
/* Copies rows 0, 2, 4 ... (or with flag value 4 rows 1, 3, 5 ...) of src to
 * dst as a packed image of height / 2 rows. Errors 5 (null buffers, an odd
 * height, a short stride). */
PX3_API BOOL PX_STDCALL _PXDeinterlaceCollapse(const BYTE *src, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                               INT32 srcStride, BYTE *dst, UINT32 flags);

#endif
