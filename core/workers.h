// Stack worker objects: each carries the error code its API frame stores, and
// keeps the thread's call depth right while it works.
#ifndef PX_CORE_WORKERS_H
#define PX_CORE_WORKERS_H

#include "core/thread_state.h"
#include "pexilar_win.h"

#include <cstdint>

struct MaskShift;


struct BasicWorker {
    int error = 0;
};

struct PointWorker {
    int error = 0;
    BYTE bitMask[8];
    PointWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }

    // Bilinear and nearest-neighbour resizing (imaging/resize/). Strides of the
    // 16-bit forms count samples.
    BOOL ResizeImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                     UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
    BOOL ResizeImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                       UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
    BOOL SimpleResampleImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                             UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
    BOOL SimpleResampleImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                               UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
    BOOL ResizeImage8To24(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                          UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, const RGBQUAD *palette,
                          UINT32 flags);
    BOOL Resize1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                    UINT32 newWidth, UINT32 newHeight, UINT32 targetStride);
    BOOL ResizeOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                          UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 flags);
    BOOL ResizeRGBMasked(const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                         UINT32 newHeight, DWORD maskColor);
};

struct ImageWorker {
    int error = 0;
    BYTE bitMask[8];
    BYTE bitReverse[256];
    ImageWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
        for (int i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80u >> b;
            bitReverse[i] = static_cast<BYTE>(r);
        }
    }

    // Conversions that codecs and other operations call directly
    // (imaging/colour/); each sets `error` and returns FALSE on failure.
    BOOL PackIndexBits(const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits);
    BOOL Pack8BitBuffer(const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits,
                        BOOL rowAligned, int dstStride);
    BOOL UnpackBufferTo8Bit(const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst);
    BOOL EightBitToRGB(const BYTE *image8, UINT width, UINT height, int inStride, BYTE *out, int outStride,
                       UINT unused, const RGBQUAD *palette, UINT flags);
    BOOL RGBToRGBA(const BYTE *rgb, UINT width, UINT height, int rgbStride, BYTE *out, int outStride, BYTE alpha);
    BOOL ImageToGrayScale8Bit(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                              BYTE *out, int outStride, UINT flags);

    // Packed DIBs (gdi/dib.h). DIBs are addressed by their first byte; the
    // builders return the caller's buffer when one is given, else a new
    // zero-filled GlobalAlloc block (null on failure, with the error set).
    UINT32 GetPXDIBSize(UINT32 width, UINT32 height, UINT32 bits, UINT32 colours);
    BYTE *DIBPixelStart(const void *dib);
    RGBQUAD *GetDIBColorTable(const void *dib, int *count);
    void *RGBToDIB(const BYTE *rgb, UINT32 width, UINT32 height, void *out, UINT32 flags);
    void *RGBAToDIB(const BYTE *rgba, UINT32 width, UINT32 height, void *out);
    void *EightBitToDIB(const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours, UINT32 bits,
                        const RGBQUAD *palette, void *out);
    void *OneBitToDIB(const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette, void *out);
    void *AllocateDIB(UINT32 width, UINT32 height, UINT32 bits, const RGBQUAD *palette, UINT32 colours);
    BOOL RGBToDIBRows(const BYTE *rgb, BYTE *destination, UINT32 width, UINT32 height, UINT32 destinationStride,
                      BOOL alreadyBGR);
    // One DIB row of `bits` per pixel to `width` pixels of R, G, B, or R, G,
    // B, A when alphaWanted. Indices at or beyond paletteCount decode as
    // black. masks (red, green, blue) apply to 16-bit rows; null means 5-5-5.
    BOOL DecodeDIBRow(const BYTE *source, BYTE *destination, UINT32 width, UINT32 bits, const RGBQUAD *palette,
                      UINT32 paletteCount, const UINT32 *masks, BOOL alphaWanted, BYTE alpha);
    BOOL ComputeMaskShifts(const UINT32 *masks, MaskShift shifts[3]);
};

// Raises the thread's call depth for its lifetime: a member of codec objects,
// and the first local of every ImageWorker and PointWorker method, so the
// depth drops again on every way out, exceptions included.
class CallDepthGuard {
public:
    CallDepthGuard() { IncrementCallDepth(); }
    ~CallDepthGuard() { DecrementCallDepth(); }
    CallDepthGuard(const CallDepthGuard &) = delete;
    CallDepthGuard &operator=(const CallDepthGuard &) = delete;
};

#endif
