// Text drawn into image buffers with GDI fonts: the text is rendered white
// on black into a monochrome bitmap through DrawTextEx, the bitmap becomes a
// one-bit mask, and the mask is blended into the image with the text colour
// (RGB, RGBA, 8-bit palette images) or copied bit by bit (1-bit images).
// Smooth text renders at a multiple of the size and shrinks the coverage
// back by box decimation.
//
// Text is ANSI, or UTF-16 with flag bit 2 (4); empty when its first
// character (byte, or 16-bit unit) is 0. Flags: 1 the colour's red and blue
// exchanged (B, G, R images), 2 the image's rows run bottom-up (the box's top
// is counted from the bottom), 8 and 16 the alpha mode of RGBA targets.
#ifndef PX_GDI_TEXT_WORKER_H
#define PX_GDI_TEXT_WORKER_H

#include "pexilar_win.h"

#include <vector>

struct TextWorker {
    int error = 0;

    // The size DrawTextEx gives the text in the box with the format (plus
    // DT_CALCRECT). Errors: 5 a null output or box, 10 no DC or the font not
    // selected, 18 no font.
    BOOL GetTextLineSize2(const void *text, const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                          UINT32 *width, UINT32 *height);
    BOOL DrawTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                        const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags, UINT32 colour);
    BOOL DrawTextOnRGBA2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                         const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags, UINT32 colour);
    BOOL DrawTextOn8Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                         const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags, UINT32 colourIndex,
                         const RGBQUAD *palette, UINT32 paletteColours);
    BOOL DrawTextOn1Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                         const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags, BOOL bitValue);
    BOOL DrawSmoothTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                              const LOGFONTA *font, INT32 scale, const RECT *box, UINT32 format, UINT32 flags,
                              UINT32 colour);

    // The forms that make their font from a face name and a height.
    BOOL GetTextLineSize(const void *text, const char *face, INT32 fontHeight, const RECT *box, UINT32 format,
                         UINT32 flags, UINT32 *width, UINT32 *height);
    BOOL DrawTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                       const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                       UINT32 colour);
    BOOL DrawTextOnRGBA(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                        const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                        UINT32 colour);
    BOOL DrawTextOn8Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                        const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                        UINT32 colourIndex, const RGBQUAD *palette, UINT32 paletteColours);
    BOOL DrawTextOn1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                        const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                        BOOL bitValue);
    BOOL DrawSmoothTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                             const char *face, INT32 fontHeight, INT32 scale, const RECT *box, UINT32 format,
                             UINT32 flags, UINT32 colour);
};

// The text rendered into a boxWidth x boxHeight one-bit mask: rows of
// (maskWidth + 7) / 8 bytes without padding, most significant bit first,
// 1 = text; top row first, or bottom row first with flag bit 1. Errors: 10
// a DC, bitmap or selection failing, 18 no font, 1 no memory, those of the
// bitmap's conversion to a DIB.
BOOL RenderTextMask(int &error, const void *text, const LOGFONTA *font, UINT32 boxWidth, UINT32 boxHeight,
                    UINT32 format, UINT32 flags, UINT32 *maskWidth, UINT32 *maskHeight, std::vector<BYTE> *mask);

// The LOGFONTA of the font the face-and-height forms use (weight 400,
// pitch and family 48, the quality given). Errors: 10 no DC, 18 no font.
bool MakeFaceFont(int &error, const char *face, INT32 height, BYTE quality, LOGFONTA *font);

// The thread's text transparency, 0..1 (1 opaque), and the alpha it gives.
double ClampTextTransparency(double level);
BYTE TextAlpha();

#endif
