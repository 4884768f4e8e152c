// Exported entries of the GDI interop: DIB and HBITMAP conversion, drawing to
// DCs, capture, palettes and resource bitmaps.
#include "core/frame.h"
#include "core/workers.h"
#include "gdi/dc_draw.h"
#include "gdi/dib_convert.h"
#include "gdi/hbitmap.h"
#include "pexilar30.h"

namespace {

// Common path of most entries here: it supplies the ImageWorker and takes the result type from
// failValue. That is why entries returning a handle or a DIB pass a cast null; a bare nullptr
// would deduce the wrong type.
template <class T, class Call>
T Gdi(T failValue, Call &&call) {
    return RunFrame<ImageWorker>(failValue, std::forward<Call>(call));
}

}  // namespace

BOOL PX_STDCALL _PX3DIBToRGB(const PXDIB *dib, BYTE *rgbOut) {
    return Gdi(FALSE, [&](ImageWorker &w) { return DIBToRGB(w, dib, rgbOut); });
}

BOOL PX_STDCALL _PX3DIBToRGBA(const PXDIB *dib, BYTE alpha, BYTE *rgbaOut) {
    // One alpha value is given for the whole call, ahead of the output pointer.
    return Gdi(FALSE, [&](ImageWorker &w) { return DIBToRGBA(w, dib, alpha, rgbaOut); });
}

BOOL PX_STDCALL _PX3DIBPartsToRGB(const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *colourTable,
                                  BYTE *rgbOut) {
    // Header, colour table and pixels come as separate pointers instead of one packed DIB. The
    // extra last argument is worked out from bits alone, since the pixels need not lie behind the
    // header.
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DIBPartsToRGB(w, bits, header, colourTable, rgbOut, BytesAfterInBlock(bits, 0));
    });
}

BOOL PX_STDCALL _PX3DIBToColormapped(const PXDIB *dib, INT32 outBits, INT32 *colours, RGBQUAD *palette, BYTE *out) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // The cast turns a negative depth into a large one: -1 becomes 4294967295. Rejecting it is
        // therefore up to the depth check in DIBToColormapped, not to a test for values below
        // zero.
        return DIBToColormapped(w, dib, static_cast<UINT32>(outBits), colours, palette, out);
    });
}

PXDIB *PX_STDCALL _PX3HBITMAPToDIB(HBITMAP bitmap, HPALETTE palette) {
    // The conversion result is cast to the exported pointer type, and null stays null on failure.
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
        // Negative sizes must be refused before the casts below, which would turn -1 into
        // 4294967295. Zero passes this test and is left to RGBToHBITMAP.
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
    // With no thread state there is nowhere to store a code, so FALSE is the only report.
    if (!state) return FALSE;
    if (!bitmap) {
        state->lastError = kErrBadArgument;
        return FALSE;
    }
    BITMAP bm{};
    // GetObject returns the number of bytes it stored, so comparing it with the full structure
    // size catches other kinds of GDI object as well as plain failure: a palette handle, for
    // instance, yields 2 bytes.
    if (GetObject(bitmap, sizeof(BITMAP), &bm) != static_cast<int>(sizeof(BITMAP))) {
        state->lastError = kErrUnsupported;
        return FALSE;
    }
    // Either output may be null when the caller wants only the other. They are written on success
    // only; a failed call leaves them untouched, unlike the DIB accessors, which clear theirs
    // first.
    if (width) *width = bm.bmWidth;
    if (height) *height = bm.bmHeight;
    return TRUE;
}

BOOL PX_STDCALL _PX3SetHBITMAPCreateMethod(INT32 method) {
    CPXThreadState *state = GetThreadState();
    if (!state) return FALSE;
    // Any value other than 1 selects method 0, so 2 and -1 both give 0 and the call still returns
    // TRUE. The choice is held in the thread state and applies to the calling thread only.
    state->hbitmapMethod = method == 1 ? 1 : 0;
    return TRUE;
}

BOOL PX_STDCALL _PX3DrawHBITMAP(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 width, INT32 height,
                                HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // Drawing without a crop is the cropped form with the source corner at 0, 0, so both
        // entries share one implementation and its error codes.
        return DrawHBITMAPCropped(w, dc, bitmap, x, y, 0, 0, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3DrawHBITMAPCropped(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 srcX, INT32 srcY,
                                       INT32 width, INT32 height, HPALETTE palette) {
    // The destination corner comes first, then the source corner, then the size. All six are
    // INT32, so the order is not checked by the compiler.
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DrawHBITMAPCropped(w, dc, bitmap, x, y, srcX, srcY, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3DrawRGB(HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                            INT32 width, INT32 height, HPALETTE palette) {
    // The image size describes the buffer, while the later width and height describe the drawing;
    // they are separate pairs of the same type.
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DrawRGB(w, dc, rgb, imageWidth, imageHeight, x, y, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3DrawRGBCrop(HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                                INT32 cropX, INT32 cropY, INT32 cropWidth, INT32 cropHeight, HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // The braces build the crop rectangle in the order left, top, width, height, not left,
        // top, right, bottom.
        return DrawRGBCrop(w, dc, rgb, imageWidth, imageHeight, x, y, {cropX, cropY, cropWidth, cropHeight}, palette);
    });
}

BOOL PX_STDCALL _PX3StretchDrawRGB(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 xDest, INT32 yDest,
                                   INT32 destWidth, INT32 destHeight) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // 24 is the number of bits per pixel handed to the routine shared by the three depths. The
        // null stands where the 8-bit and 1-bit entries pass their colour table, which 24-bit
        // pixels do not use.
        return StretchDrawImage(w, dc, rgb, 24, width, height, nullptr, xDest, yDest, destWidth, destHeight);
    });
}

BOOL PX_STDCALL _PX3StretchDrawRGBCropped(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 xDest,
                                          INT32 yDest, INT32 cropX, INT32 cropY, INT32 cropWidth, INT32 cropHeight) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // No destination size is passed, only the corner and the crop rectangle, so this entry
        // offers the caller no separate choice of scale.
        return StretchDrawCropped(w, dc, rgb, 24, width, height, nullptr, xDest, yDest,
                                  {cropX, cropY, cropWidth, cropHeight});
    });
}

BOOL PX_STDCALL _PX3DrawRGBA(HDC dc, const BYTE *rgba, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                             INT32 width, INT32 height, HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        return DrawRGBA(w, dc, rgba, imageWidth, imageHeight, x, y, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3Draw8Bit(HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                             const RGBQUAD *palette256, INT32 x, INT32 y, INT32 width, INT32 height, HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // Two palettes are involved: palette256 gives the colours that the pixel values index, up
        // to 256 at 8 bits, and palette is the GDI palette handle. DrawIndexed is shared with the
        // 1-bit entry and told apart by the depth.
        return DrawIndexed(w, dc, image8, 8, imageWidth, imageHeight, palette256, x, y, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3Draw8BitCrop(HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                                 const RGBQUAD *palette256, INT32 x, INT32 y, INT32 cropX, INT32 cropY,
                                 INT32 cropWidth, INT32 cropHeight, HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // Cropping has a function of its own here, so a change to DrawIndexed does not reach this
        // entry directly.
        return Draw8BitCrop(w, dc, image8, imageWidth, imageHeight, palette256, x, y,
                            {cropX, cropY, cropWidth, cropHeight}, palette);
    });
}

BOOL PX_STDCALL _PX3StretchDraw8Bit(HDC dc, const BYTE *image8, INT32 width, INT32 height, const RGBQUAD *palette256,
                                    INT32 xDest, INT32 yDest, INT32 destWidth, INT32 destHeight) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // The stretching entries take no palette handle, only the colour table of the image.
        return StretchDrawImage(w, dc, image8, 8, width, height, palette256, xDest, yDest, destWidth, destHeight);
    });
}

BOOL PX_STDCALL _PX3StretchDraw8BitCropped(HDC dc, const BYTE *image8, INT32 width, INT32 height,
                                           const RGBQUAD *palette256, INT32 xDest, INT32 yDest, INT32 cropX,
                                           INT32 cropY, INT32 cropWidth, INT32 cropHeight) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // The depth of 8 must agree with the pixel format of image8, as the shared routine has
        // nothing else to learn it from.
        return StretchDrawCropped(w, dc, image8, 8, width, height, palette256, xDest, yDest,
                                  {cropX, cropY, cropWidth, cropHeight});
    });
}

BOOL PX_STDCALL _PX3Draw1Bit(HDC dc, const BYTE *image1, INT32 imageWidth, INT32 imageHeight, const RGBQUAD *palette2,
                             INT32 x, INT32 y, INT32 width, INT32 height, HPALETTE palette) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // At a depth of 1 a pixel can only be 0 or 1, so two table entries are enough.
        return DrawIndexed(w, dc, image1, 1, imageWidth, imageHeight, palette2, x, y, width, height, palette);
    });
}

BOOL PX_STDCALL _PX3StretchDraw1Bit(HDC dc, const BYTE *image1, INT32 width, INT32 height, const RGBQUAD *palette2,
                                    INT32 xDest, INT32 yDest, INT32 destWidth, INT32 destHeight) {
    return Gdi(FALSE, [&](ImageWorker &w) {
        // Same routine as the 24-bit and 8-bit stretch entries, so a change there affects all
        // three depths.
        return StretchDrawImage(w, dc, image1, 1, width, height, palette2, xDest, yDest, destWidth, destHeight);
    });
}

BOOL PX_STDCALL _PX3DrawTransparentBitmap(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, COLORREF transparent) {
    // A COLORREF keeps red in its lowest byte: pure red is 0x0000FF and pure blue is 0xFF0000.
    return Gdi(FALSE, [&](ImageWorker &w) { return DrawTransparentBitmap(w, dc, bitmap, x, y, transparent); });
}

BOOL PX_STDCALL _PX3DrawTransparentRGB(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 x, INT32 y,
                                       COLORREF transparent) {
    // The size stands before the position here, the reverse of the bitmap drawing entries, and no
    // palette handle is taken.
    return Gdi(FALSE, [&](ImageWorker &w) { return DrawTransparentRGB(w, dc, rgb, width, height, x, y, transparent); });
}

BOOL PX_STDCALL _PX3StretchDrawDIB(HDC dc, const PXDIB *dib, INT32 xDest, INT32 yDest, INT32 destWidth,
                                   INT32 destHeight) {
    // The DIB header carries the image size and depth, so only the destination rectangle has to be
    // passed.
    return Gdi(FALSE, [&](ImageWorker &w) { return StretchDrawDIB(w, dc, dib, xDest, yDest, destWidth, destHeight); });
}

HPALETTE PX_STDCALL _PX3RGBQUADToHPALETTE(const RGBQUAD *palette, UINT32 count) {
    // The count travels separately because the pointer says nothing about the number of entries.
    return Gdi(static_cast<HPALETTE>(nullptr), [&](ImageWorker &w) { return RGBQUADToHPALETTE(w, palette, count); });
}

BOOL PX_STDCALL _PX3DCToRGB(HDC dc, INT32 x, INT32 y, INT32 width, INT32 height, BYTE *rgbOut) {
    // Position and size are signed and passed on unchecked; rgbOut has no length, so the caller
    // must size it for the requested area.
    return Gdi(FALSE, [&](ImageWorker &w) { return DCToRGB(w, dc, x, y, width, height, rgbOut); });
}

HBITMAP PX_STDCALL _PX3LoadResourceBitmap(HINSTANCE module, const char *name, HPALETTE palette) {
    // The null handle is the failure result, and the reason for it is left in the thread's last
    // error by the frame.
    return Gdi(static_cast<HBITMAP>(nullptr),
               [&](ImageWorker &w) { return LoadResourceBitmap(w, module, name, palette); });
}
