// Exported entries of text drawn with GDI fonts: each runs a TextWorker in
// the frame.
#include "core/frame.h"
#include "gdi/text_worker.h"
#include "pexilar30.h"

// Draws or measures text with a TextWorker supplied by RunFrame, and keeps one text setting in the
// thread state. The entries differ in pixel format and in how the font is given: a face with a
// height, or a whole LOGFONTA where the name ends in 2. Arguments reach the worker method
// unchanged, so checking them is left to that method. The transparency setter is the exception: it
// ignores the worker and writes to the CPXThreadState that RunFrame hands to its lambda.
BOOL PX_STDCALL _PX3DrawTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                  const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                  UINT32 colour) {
    // The lambda captures the parameters by reference, so it is valid only while this call lasts.
    // RunFrame must run it before returning and must not keep it for later.
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOnRGB(image, width, height, rowStride, text, face, fontHeight, box, format, flags, colour);
    });
}

// LOGFONTA already holds the height and the face name, so neither is a separate argument. It can
// also carry weight, italics and rotation, which the face form has no way to express.
BOOL PX_STDCALL _PX3DrawTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                   const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                   UINT32 colour) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOnRGB2(image, width, height, rowStride, text, font, box, format, flags, colour);
    });
}

// The parameter list is the same as the RGB form's, so the compiler cannot catch a mix-up. Only
// the entry name picks the layout: ten pixels take 30 bytes as RGB but 40 as RGBA.
BOOL PX_STDCALL _PX3DrawTextOnRGBA(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                   const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                   UINT32 colour) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOnRGBA(image, width, height, rowStride, text, face, fontHeight, box, format, flags, colour);
    });
}

BOOL PX_STDCALL _PX3DrawTextOnRGBA2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                    const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                    UINT32 colour) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOnRGBA2(image, width, height, rowStride, text, font, box, format, flags, colour);
    });
}

// The colour is a palette index here, not a colour value. The number of entries travels beside the
// palette because an RGBQUAD pointer does not carry its length.
BOOL PX_STDCALL _PX3DrawTextOn8Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                   const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                   UINT32 colourIndex, const RGBQUAD *palette, UINT32 paletteColours) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOn8Bit(image, width, height, rowStride, text, face, fontHeight, box, format, flags,
                                colourIndex, palette, paletteColours);
    });
}

BOOL PX_STDCALL _PX3DrawTextOn8Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                    const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                    UINT32 colourIndex, const RGBQUAD *palette, UINT32 paletteColours) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOn8Bit2(image, width, height, rowStride, text, font, box, format, flags, colourIndex,
                                 palette, paletteColours);
    });
}

// bitValue is passed on as given and is not reduced to 0 or 1 here, so a caller's -1 arrives as
// -1.
BOOL PX_STDCALL _PX3DrawTextOn1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                   const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                   BOOL bitValue) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOn1Bit(image, width, height, rowStride, text, face, fontHeight, box, format, flags,
                                bitValue);
    });
}

BOOL PX_STDCALL _PX3DrawTextOn1Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                    const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                    BOOL bitValue) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawTextOn1Bit2(image, width, height, rowStride, text, font, box, format, flags, bitValue);
    });
}

// The return value is taken up by success or failure, so the measured size comes back through
// width and height.
BOOL PX_STDCALL _PX3GetTextLineSize(const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                    UINT32 format, UINT32 flags, UINT32 *width, UINT32 *height) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.GetTextLineSize(text, face, fontHeight, box, format, flags, width, height);
    });
}

BOOL PX_STDCALL _PX3GetTextLineSize2(const void *text, const LOGFONTA *font, const RECT *box, UINT32 format,
                                     UINT32 flags, UINT32 *width, UINT32 *height) {
    return RunFrame<TextWorker>(
        FALSE, [&](TextWorker &w) { return w.GetTextLineSize2(text, font, box, format, flags, width, height); });
}

// fontHeight and scale are neighbouring INT32 values, so swapping them still compiles. Keep this
// order the same in the worker call.
BOOL PX_STDCALL _PX3DrawSmoothTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                        const void *text, const char *face, INT32 fontHeight, INT32 scale,
                                        const RECT *box, UINT32 format, UINT32 flags, UINT32 colour) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawSmoothTextOnRGB(image, width, height, rowStride, text, face, fontHeight, scale, box, format,
                                     flags, colour);
    });
}

BOOL PX_STDCALL _PX3DrawSmoothTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                         const void *text, const LOGFONTA *font, INT32 scale, const RECT *box,
                                         UINT32 format, UINT32 flags, UINT32 colour) {
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &w) {
        return w.DrawSmoothTextOnRGB2(image, width, height, rowStride, text, font, scale, box, format, flags,
                                      colour);
    });
}

BOOL PX_STDCALL _PX3SetTextTransparency(double level) {
    // The two-parameter lambda is how an entry gets at the thread state. The worker is left
    // unnamed because this setting does not need it.
    return RunFrame<TextWorker>(FALSE, [&](TextWorker &, CPXThreadState &state) {
        // The level goes through ClampTextTransparency and the entry then returns TRUE, so no
        // level is refused here. The value belongs to one thread's state: another thread must set
        // its own, and it is gone once the thread detaches.
        state.textTransparency = ClampTextTransparency(level);
        return TRUE;
    });
}
