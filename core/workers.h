// Stack worker objects: each carries the error code its API frame stores, and
// keeps the thread's call depth right while it works.
#ifndef PX_CORE_WORKERS_H
#define PX_CORE_WORKERS_H

#include "core/thread_state.h"
#include "pexilar_win.h"

struct BasicWorker {
    int error = 0;
};

struct PointWorker {
    int error = 0;
    BYTE bitMask[8];
    PointWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }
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
