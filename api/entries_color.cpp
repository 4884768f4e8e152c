// Exported entries of colour matching and the channel and colour conversions.
#include "core/caller_memory.h"
#include "core/frame.h"
#include "imaging/color_match/color_match.h"
#include "imaging/colour/conversions.h"
#include "pexilar30.h"

#include <new>

// ---- colour matching ----

// The handle is a small fixed block holding the matcher's address.
static CPXColorMatch *&MatcherIn(HPX3COLORMATCHER handle) { return *static_cast<CPXColorMatch **>(handle); }

// Builds a matcher in two allocations, the handle block and the object it points to, and sets its
// palette. The caller owns the handle and gives it back through _PX3DestroyColorMatcher, which
// releases both.
HPX3COLORMATCHER PX_STDCALL _PX3CreateColorMatcher(const RGBQUAD *palette, UINT32 count) {
    return ApiFrame<HPX3COLORMATCHER>(nullptr, [&](CPXThreadState &, int &error) -> HPX3COLORMATCHER {
        HGLOBAL block = AllocCallerBlock(sizeof(CPXColorMatch *));
        // The object is created only if the block exists, so matcher is null when either
        // allocation fails and one test below covers both. nothrow turns a failed allocation into
        // null instead of an exception.
        CPXColorMatch *matcher = block ? new (std::nothrow) CPXColorMatch : nullptr;
        if (!matcher) {
            // If the block was obtained and the object was not, the block would be lost without
            // this, as the caller gets null and has nothing to free.
            if (block) GlobalFree(block);
            error = kErrNoMemory;
            return nullptr;
        }
        // MatcherIn returns a reference to the pointer inside the block, so this assignment writes
        // the address into the handle's memory.
        MatcherIn(block) = matcher;
        matcher->SetPalette(palette, count);
        return block;
    });
}

INT32 PX_STDCALL _PX3FindClosestColor(HPX3COLORMATCHER handle, INT32 red, INT32 green, INT32 blue) {
    return ApiFrame<INT32>(0, [&](CPXThreadState &, int &error) -> INT32 {
        // A null handle has to be caught first because MatcherIn dereferences it. It gives -1 with
        // an error code.
        if (!handle) {
            error = kErrBadArgument;
            return -1;
        }
        CPXColorMatch *matcher = MatcherIn(handle);
        // A block holding no matcher gives 0 without an error, which cannot be told from palette
        // index 0.
        return matcher ? matcher->FindClosest(red, green, blue) : 0;
    });
}

BOOL PX_STDCALL _PX3DestroyColorMatcher(HPX3COLORMATCHER handle) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &error) -> BOOL {
        if (!handle) {
            error = kErrBadArgument;
            return FALSE;
        }
        // The matcher's address is stored in the block, so the object must be deleted before the
        // block is freed. Deleting a null pointer does nothing, so an empty block is fine.
        delete MatcherIn(handle);
        // After this the handle points to released memory, and neither FindClosest nor a second
        // destroy may be called with it.
        GlobalFree(handle);
        return TRUE;
    });
}

BOOL PX_STDCALL _PX3ColorCompare(DWORD colour1, DWORD colour2, UINT32 tolerance) {
    return ApiFrame<BOOL>(FALSE, [&](CPXThreadState &, int &) -> BOOL {
        // The result is mapped to exactly TRUE or FALSE. The error parameter has no name since a
        // mismatch is an answer and not a failure.
        return ColorsMatch(colour1, colour2, tolerance) ? TRUE : FALSE;
    });
}

// ---- channel and colour conversions ----

BOOL PX_STDCALL _PX3ImageToGrayScale(BYTE *image, UINT width, UINT height, UINT bytesPerPixel, INT32 rowStride,
                                     UINT flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // One image pointer serves for input and output here, while the 8-bit variant below leaves
        // its source const and writes to a second buffer.
        return ImageToGrayScale(w, image, width, height, bytesPerPixel, rowStride, flags);
    });
}

BOOL PX_STDCALL _PX3ImageToGrayScale16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                       UINT flags) {
    // The image is a WORD pointer, and rowStride is passed on without scaling, so its unit is the
    // one ImageToGrayScale16 uses.
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return ImageToGrayScale16(w, image, width, height, channels, rowStride, flags); });
}

BOOL PX_STDCALL _PX3ImageToGrayScale8Bit(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                         INT32 rowStride, BYTE *out, INT32 outStride, UINT flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ImageToGrayScale8Bit(w, image, width, height, bytesPerPixel, rowStride, out, outStride, flags);
    });
}

BOOL PX_STDCALL _PX3RGBToBGR(BYTE *image, UINT width, UINT height, INT32 rowStride) {
    // Exchanging red and blue twice restores the original, so this call also turns BGR into RGB.
    return RunFrame<ImageWorker>(FALSE,
                                 [&](ImageWorker &w) { return SwapRedBlue(w, image, width, height, rowStride, 3); });
}

BOOL PX_STDCALL _PX3RGBAToBGRA(BYTE *image, UINT width, UINT height, INT32 rowStride) {
    return RunFrame<ImageWorker>(FALSE,
                                 [&](ImageWorker &w) { return SwapRedBlue(w, image, width, height, rowStride, 4); });
}

BOOL PX_STDCALL _PX3RGBToBGR16(WORD *image, UINT width, UINT height, INT32 rowStride) {
    // The last argument counts channels and not bytes: it is 3 as in the 8-bit version although a
    // pixel takes 6 bytes here. The WORD pointer is what selects the 16-bit form of SwapRedBlue.
    return RunFrame<ImageWorker>(FALSE,
                                 [&](ImageWorker &w) { return SwapRedBlue(w, image, width, height, rowStride, 3); });
}

BOOL PX_STDCALL _PX3RGBAToBGRA16(WORD *image, UINT width, UINT height, INT32 rowStride) {
    // Four channels of 16 bits, 8 bytes per pixel, with the same swap.
    return RunFrame<ImageWorker>(FALSE,
                                 [&](ImageWorker &w) { return SwapRedBlue(w, image, width, height, rowStride, 4); });
}

BOOL PX_STDCALL _PX3RGBToRGBA(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, BYTE *out, INT32 outStride,
                              BYTE alpha) {
    // alpha is one byte for the whole image; use _PX3CombineRGBAndAToRGBA for a value per pixel.
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RGBToRGBA(w, rgb, width, height, rgbStride, out, outStride, alpha); });
}

BOOL PX_STDCALL _PX3SplitImage(const BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                               BYTE **channelBuffers, INT32 bufferStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // channelBuffers is an array of pointers, and one bufferStride applies to the buffers in
        // common, so they must share a row layout.
        return SplitImage(w, image, width, height, channels, rowStride, channelBuffers, bufferStride);
    });
}

BOOL PX_STDCALL _PX3SplitImage16(const WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                 WORD **channelBuffers, INT32 bufferStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Same function name as the 8-bit entry; the WORD pointers choose the variant, so changing
        // a pointer type here would change how samples are read.
        return SplitImage(w, image, width, height, channels, rowStride, channelBuffers, bufferStride);
    });
}

BOOL PX_STDCALL _PX3CombineImageChannels(BYTE **channelBuffers, UINT width, UINT height, UINT channels,
                                         INT32 bufferStride, BYTE *out, INT32 outStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Counterpart of _PX3SplitImage: the buffers are now the input, and the arguments come in
        // a different order, with bufferStride ahead of the output.
        return CombineImageChannels(w, channelBuffers, width, height, channels, bufferStride, out, outStride);
    });
}

BOOL PX_STDCALL _PX3CombineImageChannels16(WORD **channelBuffers, UINT width, UINT height, UINT channels,
                                           INT32 bufferStride, WORD *out, INT32 outStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return CombineImageChannels(w, channelBuffers, width, height, channels, bufferStride, out, outStride);
    });
}

BOOL PX_STDCALL _PX3SplitRGBAToRGBPlusA(const BYTE *rgba, UINT width, UINT height, INT32 rgbaStride, BYTE *rgbOut,
                                        INT32 rgbStride, BYTE *alphaOut, INT32 alphaStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Three strides are in play, one per buffer. A packed row of 10 pixels has 40 bytes in the
        // source, 30 in the colour output and 10 in the alpha output, so they must not be mixed
        // up.
        return SplitRGBAToRGBPlusA(w, rgba, width, height, rgbaStride, rgbOut, rgbStride, alphaOut, alphaStride);
    });
}

BOOL PX_STDCALL _PX3SplitRGBAToRGBPlusA16(const WORD *rgba, UINT width, UINT height, INT32 rgbaStride, WORD *rgbOut,
                                          INT32 rgbStride, WORD *alphaOut, INT32 alphaStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return SplitRGBAToRGBPlusA(w, rgba, width, height, rgbaStride, rgbOut, rgbStride, alphaOut, alphaStride);
    });
}

BOOL PX_STDCALL _PX3CombineRGBAndAToRGBA(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride,
                                         const BYTE *alpha, INT32 alphaStride, BYTE *out, INT32 outStride,
                                         BYTE defaultAlpha) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // defaultAlpha is passed along with the alpha plane, and alpha itself is not tested here.
        return CombineRGBAndAToRGBA(w, rgb, width, height, rgbStride, alpha, alphaStride, out, outStride,
                                    defaultAlpha);
    });
}

// defaultAlpha is a UINT although a sample is a WORD, so values above 65535 can be passed and are
// not narrowed in this entry.
BOOL PX_STDCALL _PX3CombineRGBAndAToRGBA16(const WORD *rgb, UINT width, UINT height, INT32 rgbStride,
                                           const WORD *alpha, INT32 alphaStride, WORD *out, INT32 outStride,
                                           UINT defaultAlpha) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return CombineRGBAndAToRGBA(w, rgb, width, height, rgbStride, alpha, alphaStride, out, outStride,
                                    defaultAlpha);
    });
}

BOOL PX_STDCALL _PX3ReorderChannels(BYTE *image, UINT width, UINT height, UINT bytesPerPixel, INT32 rowStride,
                                    BYTE *out, INT32 outStride, const BYTE *order, UINT orderCount) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // orderCount is the length of order and is passed apart from bytesPerPixel; this entry
        // does not require the two to be equal.
        return ReorderChannels(w, image, width, height, bytesPerPixel, rowStride, out, outStride, order, orderCount);
    });
}

BOOL PX_STDCALL _PX38BitToRGB(const BYTE *image8, UINT width, UINT height, INT32 inStride, BYTE *out,
                              INT32 outStride, UINT32 unused, const RGBQUAD *palette, UINT flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // The parameter called unused is still handed to EightBitToRGB, whereas _PX38BitToRGBA
        // drops the one in the same place.
        return EightBitToRGB(w, image8, width, height, inStride, out, outStride, unused, palette, flags);
    });
}

BOOL PX_STDCALL _PX38BitToRGBA(const BYTE *image8, UINT width, UINT height, INT32 inStride, BYTE *out,
                               INT32 outStride, UINT32, const RGBQUAD *palette, UINT flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return EightBitToRGBA(w, image8, width, height, inStride, out, outStride, palette, flags);
    });
}

BOOL PX_STDCALL _PX3Convert8bpcTo16bpc(const BYTE *in, UINT width, UINT height, UINT channels, INT32 inStride,
                                       WORD *out, INT32 outStride, UINT32) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Input and output have different sample types, so a packed row of 10 pixels with 3
        // channels goes from 30 to 60 bytes and cannot be converted in place.
        return Convert8bpcTo16bpc(w, in, width, height, channels, inStride, out, outStride);
    });
}

BOOL PX_STDCALL _PX3Convert16bpcTo8bpc(const WORD *in, UINT width, UINT height, UINT channels, INT32 inStride,
                                       BYTE *out, INT32 outStride, UINT32) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return Convert16bpcTo8bpc(w, in, width, height, channels, inStride, out, outStride);
    });
}

BOOL PX_STDCALL _PX3SwapByteOrderIn16bpcImage(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                              UINT32) {
    // Works on the image itself, and swapping the bytes a second time restores it, so one entry
    // serves both directions.
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return SwapByteOrderIn16bpcImage(w, image, width, height, channels, rowStride); });
}

BOOL PX_STDCALL _PX3RGB24ToRGB16(const BYTE *rgb, UINT width, UINT height, WORD *out, BOOL fiveFiveFive,
                                 BOOL topBit) {
    // Neither buffer has a stride argument, so callers must use the row layout that RGB24ToRGB16
    // assumes. Three fields of 5 bits fill 15 of the 16 bits, which leaves one bit over in that
    // format.
    return RunFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RGB24ToRGB16(w, rgb, width, height, out, fiveFiveFive, topBit); });
}

BOOL PX_STDCALL _PX3Pack8BitBuffer(const BYTE *src, UINT width, UINT height, INT32 srcStride, BYTE *dst, UINT bits,
                                   BOOL rowAligned, INT32 dstStride) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // Packing shrinks the rows: 10 pixels at 4 bits need 5 bytes instead of 10, so srcStride
        // and dstStride are separate values.
        return Pack8BitBuffer(w, src, width, height, srcStride, dst, bits, rowAligned, dstStride);
    });
}

BOOL PX_STDCALL _PX3UnpackBufferTo8Bit(const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst) {
    // Takes no strides and no alignment choice, unlike the packing entry, so it can be given just
    // the one layout that UnpackBufferTo8Bit expects.
    return RunFrame<ImageWorker>(FALSE,
                                 [&](ImageWorker &w) { return UnpackBufferTo8Bit(w, src, width, height, bits, dst); });
}

BOOL PX_STDCALL _PX3ColorReplaceImage(BYTE *image, UINT width, UINT height, UINT bytesPerPixel, INT32 rowStride,
                                      UINT oldColour, UINT newColour, UINT tolerance, UINT flags) {
    // This frame checks the depth itself, before any worker exists.
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)
        return ApiFrame<BOOL>(FALSE, [](CPXThreadState &, int &error) -> BOOL {
            // ApiFrame hands over the error variable directly, so a depth such as 2 is refused
            // without a worker. The image is not touched on this path.
            error = kErrBadArgument;
            return FALSE;
        });
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ColorReplaceImage(w, image, width, height, bytesPerPixel, rowStride, oldColour, newColour, tolerance,
                                 flags);
    });
}

BOOL PX_STDCALL _PX3Create8BitMaskFromColor(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                            INT32 rowStride, BYTE *mask, INT32 maskStride, UINT colour,
                                            UINT tolerance, BYTE maskValue, UINT flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // The image is const and the result goes to mask, with maskValue as a byte chosen by the
        // caller, so the mask need not be 0 and 255.
        return Create8BitMaskFromColor(w, image, width, height, bytesPerPixel, rowStride, mask, maskStride, colour,
                                       tolerance, maskValue, flags);
    });
}

BOOL PX_STDCALL _PX3ShiftImageChannels(const BYTE *src, INT32 width, INT32 height, UINT channels, INT32 srcStride,
                                       BYTE *dst, INT32 dstStride, INT32 dx, INT32 dy, BYTE fill, UINT channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        // dx and dy are signed, so the shift can go either way on both axes. Moving a 10-pixel row
        // by dx = 2 leaves 2 pixels without a source, which is where fill comes in.
        return ShiftImageChannels(w, src, width, height, channels, srcStride, dst, dstStride, dx, dy, fill,
                                  channelMask);
    });
}
