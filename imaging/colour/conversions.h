// The workers of the channel and colour conversion exports, and (at the end)
// the conversions that codecs and other operations call directly. Each
// raises the call depth while it runs, sets worker.error and returns FALSE on
// failure; arguments are checked before any pixel is written.
#ifndef PX_IMAGING_COLOUR_CONVERSIONS_H
#define PX_IMAGING_COLOUR_CONVERSIONS_H

#include "core/workers.h"
#include "pexilar_win.h"

// Flag bit 0 of the colour operations: pixels are B, G, R instead of R, G, B.
inline constexpr UINT kFlagBGR = 1;

// Grey: 8-bit pixels (306 R + 601 G + 117 B) >> 10 into the three colour
// bytes; 16-bit pixels the truncated double 0.299 R + 0.587 G + 0.114 B.
BOOL ImageToGrayScale(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                      UINT flags);
BOOL ImageToGrayScale16(ImageWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                        UINT flags);

// Exchange of channels 0 and 2 of 3- or 4-channel pixels in place.
BOOL SwapRedBlue(ImageWorker &w, BYTE *image, UINT width, UINT height, int rowStride, UINT channels);
BOOL SwapRedBlue(ImageWorker &w, WORD *image, UINT width, UINT height, int rowStride, UINT channels);

// Interleaved pixels to one buffer per channel and back; a null channel
// buffer is skipped.
BOOL SplitImage(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT channels, int rowStride,
                BYTE **buffers, int bufferStride);
BOOL SplitImage(ImageWorker &w, const WORD *image, UINT width, UINT height, UINT channels, int rowStride,
                WORD **buffers, int bufferStride);
BOOL CombineImageChannels(ImageWorker &w, BYTE **buffers, UINT width, UINT height, UINT channels, int bufferStride,
                          BYTE *out, int outStride);
BOOL CombineImageChannels(ImageWorker &w, WORD **buffers, UINT width, UINT height, UINT channels, int bufferStride,
                          WORD *out, int outStride);

// Four-channel pixels to three channels plus alpha and back.
BOOL SplitRGBAToRGBPlusA(ImageWorker &w, const BYTE *rgba, UINT width, UINT height, int rgbaStride, BYTE *rgbOut,
                         int rgbStride, BYTE *alphaOut, int alphaStride);
BOOL SplitRGBAToRGBPlusA(ImageWorker &w, const WORD *rgba, UINT width, UINT height, int rgbaStride, WORD *rgbOut,
                         int rgbStride, WORD *alphaOut, int alphaStride);
BOOL CombineRGBAndAToRGBA(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, const BYTE *alpha,
                          int alphaStride, BYTE *out, int outStride, BYTE defaultAlpha);
BOOL CombineRGBAndAToRGBA(ImageWorker &w, const WORD *rgb, UINT width, UINT height, int rgbStride, const WORD *alpha,
                          int alphaStride, WORD *out, int outStride, UINT defaultAlpha);

// Channel j of each result pixel := channel order[j] of the input pixel.
BOOL ReorderChannels(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                     BYTE *out, int outStride, const BYTE *order, UINT orderCount);

// Palette expansion with the entry's reserved byte as alpha.
BOOL EightBitToRGBA(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out,
                    int outStride, const RGBQUAD *palette, UINT flags);

// Sample depth and byte order.
BOOL Convert8bpcTo16bpc(ImageWorker &w, const BYTE *in, UINT width, UINT height, UINT channels, int inStride,
                        WORD *out, int outStride);
BOOL Convert16bpcTo8bpc(ImageWorker &w, const WORD *in, UINT width, UINT height, UINT channels, int inStride,
                        BYTE *out, int outStride);
BOOL SwapByteOrderIn16bpcImage(ImageWorker &w, WORD *image, UINT width, UINT height, UINT channels, int rowStride);
BOOL RGB24ToRGB16(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, WORD *out, BOOL fiveFiveFive,
                  BOOL topBit);

// Colour replacement, colour masks and channel shifts.
BOOL ColorReplaceImage(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                       UINT oldColour, UINT newColour, UINT tolerance, UINT flags);
BOOL Create8BitMaskFromColor(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                             int rowStride, BYTE *mask, int maskStride, UINT colour, UINT tolerance, BYTE maskValue,
                             UINT flags);
BOOL ShiftImageChannels(ImageWorker &w, const BYTE *src, int width, int height, UINT channels, int srcStride,
                        BYTE *dst, int dstStride, int dx, int dy, BYTE fill, UINT channelMask);

// Conversions that codecs and other operations call directly.
BOOL PackIndexBits(ImageWorker &w, const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits);
BOOL Pack8BitBuffer(ImageWorker &w, const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits,
                    BOOL rowAligned, int dstStride);
BOOL UnpackBufferTo8Bit(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst);
BOOL EightBitToRGB(ImageWorker &w, const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out, int outStride,
                   UINT unused, const RGBQUAD *palette, UINT flags);
BOOL RGBToRGBA(ImageWorker &w, const BYTE *rgb, UINT width, UINT height, int rgbStride, BYTE *out, int outStride,
               BYTE alpha);
BOOL ImageToGrayScale8Bit(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                          BYTE *out, int outStride, UINT flags);

#endif
