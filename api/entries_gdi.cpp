// Exported entries of the GDI interop: DIB and HBITMAP conversion.
#include "core/frame.h"
#include "core/workers.h"
#include "gdi/dib_convert.h"
#include "gdi/hbitmap.h"
#include "pexilar30.h"

namespace {

template <class T, class Call>
T Gdi(T failValue, Call &&call) {
    return RunFrame<ImageWorker>(failValue, std::forward<Call>(call));
}

}  // namespace

BOOL PX_STDCALL _PX3DIBToRGB(const PXDIB *dib, BYTE *rgbOut) {
    return Gdi(FALSE, [&](ImageWorker &w) { return DIBToRGB(w, dib, rgbOut); });
}

BOOL PX_STDCALL _PX3DIBToRGBA(const PXDIB *dib, BYTE alpha, BYTE *rgbaOut) {
    return Gdi(FALSE, [&](ImageWorker &w) { return DIBToRGBA(w, dib, alpha, rgbaOut); });
}

BOOL PX_STDCALL _PX3DIBPartsToRGB(const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *colourTable,
                                  BYTE *rgbOut) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DIBPartsToRGB(w, bits, header, colourTable, rgbOut, BytesAfterInBlock(bits, 0));
    });
}

BOOL PX_STDCALL _PX3DIBToColormapped(const PXDIB *dib, INT32 outBits, INT32 *colours, RGBQUAD *palette, BYTE *out) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DIBToColormapped(w, dib, static_cast<UINT32>(outBits), colours, palette, out);
    });
}

PXDIB *PX_STDCALL _PX3HBITMAPToDIB(HBITMAP bitmap, HPALETTE palette) {
    return Gdi(static_cast<PXDIB *>(nullptr),
               [&](ImageWorker &w) { return static_cast<PXDIB *>(HBITMAPToDIB(w, bitmap, palette)); });
}

BOOL PX_STDCALL _PX3HBITMAPToRGB(HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE *rgbOut) {
    return Gdi(FALSE, [&](ImageWorker &w) { return HBITMAPToRGB(w, bitmap, dc, palette, rgbOut); });
}

BOOL PX_STDCALL _PX3HBITMAPToRGBA(HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE alpha, BYTE *rgbaOut) {
    return Gdi(FALSE, [&](ImageWorker &w) { return HBITMAPToRGBA(w, bitmap, dc, palette, alpha, rgbaOut); });
}

HBITMAP PX_STDCALL _PX3DIBToHBITMAP(const PXDIB *dib, HPALETTE palette, HDC dc) {
    return Gdi(static_cast<HBITMAP>(nullptr), [&](ImageWorker &w) { return DIBToHBITMAP(w, dib, palette, dc); });
}

HBITMAP PX_STDCALL _PX3RGBToHBITMAP(const BYTE *rgb, INT32 width, INT32 height, HPALETTE palette, HDC dc) {
    return Gdi(static_cast<HBITMAP>(nullptr), [&](ImageWorker &w) -> HBITMAP {
        if (width < 0 || height < 0) {
            w.error = kErrBadArgument;
            return nullptr;
        }
        return RGBToHBITMAP(w, rgb, static_cast<UINT32>(width), static_cast<UINT32>(height), palette, dc);
    });
}

BOOL PX_STDCALL _PX3GetHBITMAPDimensions(HBITMAP bitmap, INT32 *width, INT32 *height) {
    // Success leaves the thread's last error as it was, which the frame
    // (storing every outcome) would not.
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    if (!bitmap) {
        state->lastError = kErrBadArgument;
        return FALSE;
    }
    BITMAP bm{};
    if (GetObject(bitmap, sizeof(BITMAP), &bm) != static_cast<int>(sizeof(BITMAP))) {
        state->lastError = kErrUnsupported;
        return FALSE;
    }
    if (width) *width = bm.bmWidth;
    if (height) *height = bm.bmHeight;
    return TRUE;
}

BOOL PX_STDCALL _PX3SetHBITMAPCreateMethod(INT32 method) {
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    state->hbitmapMethod = method == 1 ? 1 : 0;
    return TRUE;
}
