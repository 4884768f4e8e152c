// Exported entries of the packed DIB.
#include "core/byte_order.h"
#include "core/frame.h"
#include "core/workers.h"
#include "gdi/dib.h"
#include "pexilar30.h"

namespace {

// The accessors check their arguments themselves: a null DIB or output, or
// a biSize other than 40, is error 5.
template <class Field>
BOOL HeaderField(const PXDIB *dib, INT32 *value, Field &&field) {
    // Cleared before the checks, so a caller that ignores a FALSE result reads 0 and not a
    // leftover value.
    if (value) *value = 0;
    // The null tests must come first, because ReadLE32 then reads the DIB's first four bytes.
    // These hold biSize, the bytes 28 00 00 00 for a 40-byte header.
    if (!dib || !value || ReadLE32(reinterpret_cast<const BYTE *>(dib)) != kDibHeaderSize) {
        SetLastErrorCode(kErrBadArgument);
        return FALSE;
    }
    *value = field(ReadDibHeader(dib));
    // No frame surrounds this function, so success has to clear the last error itself.
    SetLastErrorCode(kErrNone);
    return TRUE;
}

// Gives the conversion results the exported pointer type; a null block stays null, so failure
// passes through.
PXDIB *AsDib(void *block) { return static_cast<PXDIB *>(block); }

}  // namespace

BOOL PX_STDCALL _PX3DIBWidth(const PXDIB *dib, INT32 *width) {
    return HeaderField(dib, width, [](const DibHeader &h) { return h.width; });
}

BOOL PX_STDCALL _PX3DIBHeight(const PXDIB *dib, INT32 *height) {
    // The height is handed on with no change of sign.
    return HeaderField(dib, height, [](const DibHeader &h) { return h.height; });
}

BOOL PX_STDCALL _PX3DIBBitCount(const PXDIB *dib, INT32 *bitCount) {
    return HeaderField(dib, bitCount, [](const DibHeader &h) { return static_cast<INT32>(h.bitCount); });
}

BYTE *PX_STDCALL _PX3DIBPixelStart(PXDIB *dib) {
    // The worker is here only to carry the error code out of DIBPixelStart; its code is stored
    // after the call on success as well as on failure.
    ImageWorker worker;
    BYTE *start = DIBPixelStart(worker, dib);
    SetLastErrorCode(worker.error);
    return start;
}

RGBQUAD *PX_STDCALL _PX3GetDIBPalette(PXDIB *dib, INT32 *count) {
    // The count is cleared first, so each failing path below returns null together with a count of
    // 0.
    if (count) *count = 0;
    if (!dib || !count || ReadLE32(reinterpret_cast<const BYTE *>(dib)) != kDibHeaderSize) {
        SetLastErrorCode(kErrBadArgument);
        return nullptr;
    }
    const DibHeader h = ReadDibHeader(dib);
    // Only depths up to 8 bits are treated as having a colour table. When clrUsed is 0 the count
    // is the full range of the depth: 16 for 4 bits, 256 for 8 bits.
    if (h.bitCount > 8) {
        SetLastErrorCode(kErrNoPaletteOrDepth);
        return nullptr;
    }
    *count = static_cast<INT32>(h.clrUsed ? h.clrUsed : 1u << h.bitCount);
    // The table starts right behind the 40-byte header. The pointer leads into the caller's own
    // DIB, so it is valid only as long as that block and must not be freed separately.
    return reinterpret_cast<RGBQUAD *>(reinterpret_cast<BYTE *>(dib) + kDibHeaderSize);
}

UINT32 PX_STDCALL _PX3GetDIBRowStride(UINT32 width, UINT32 bitsPerPixel) {
    // The stride is optional: an empty one becomes 0 with kErrNoMemory. DIB rows are padded to a
    // multiple of four bytes, so 3 pixels at 24 bits need 9 bytes and take 12.
    const auto stride = DibRowStride(width, bitsPerPixel);
    SetLastErrorCode(stride ? kErrNone : kErrNoMemory);
    return stride.value_or(0);
}

UINT32 PX_CDECL _PX3GetPXDIBSize(UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 colours) {
    return RunFrame<ImageWorker>(0u,
                                 [&](ImageWorker &w) { return GetPXDIBSize(w, width, height, bitsPerPixel, colours); });
}

PXDIB *PX_STDCALL _PX3RGBToDIB(const BYTE *rgb, UINT32 width, UINT32 height, PXDIB *out) {
    // The null is cast because the frame takes its result type from the failure value, and a bare
    // nullptr would not give PXDIB *.
    return RunFrame<ImageWorker>(static_cast<PXDIB *>(nullptr),
                                 [&](ImageWorker &w) { return AsDib(RGBToDIB(w, rgb, width, height, out, 0)); });
}

PXDIB *PX_STDCALL _PX3RGBAToDIB(const BYTE *rgba, UINT32 width, UINT32 height, PXDIB *out) {
    return RunFrame<ImageWorker>(static_cast<PXDIB *>(nullptr),
                                 [&](ImageWorker &w) { return AsDib(RGBAToDIB(w, rgba, width, height, out)); });
}

PXDIB *PX_STDCALL _PX38BitToDIB(const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours,
                                UINT32 bitsPerPixel, const RGBQUAD *palette, PXDIB *out) {
    return RunFrame<ImageWorker>(static_cast<PXDIB *>(nullptr), [&](ImageWorker &w) {
        // The colour count comes before the bit depth; both are UINT32, so a swap would compile
        // unnoticed.
        return AsDib(EightBitToDIB(w, image8, width, height, colours, bitsPerPixel, palette, out));
    });
}

PXDIB *PX_STDCALL _PX31BitToDIB(const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette,
                                PXDIB *out) {
    return RunFrame<ImageWorker>(static_cast<PXDIB *>(nullptr), [&](ImageWorker &w) {
        // No colour count or depth is passed here, unlike the 8-bit form, since one bit per pixel
        // allows just two colours.
        return AsDib(OneBitToDIB(w, image1, width, height, palette, out));
    });
}
