/* Pexilar 3.0 public interface: text drawn with GDI fonts. Include pexilar30.h. */
#ifndef PEXILAR30_TEXT_H
#define PEXILAR30_TEXT_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Text into the caller's images: RGB (3 bytes a pixel), RGBA (4), 8-bit
 * palette images and 1-bit images, each with its own row stride in bytes.
 *
 * text: ANSI (Windows-1252), or UTF-16 when flags has bit 2 (4); NUL-ended;
 * empty when its first character is 0. The box (right and bottom exclusive)
 * is in image pixels, rows counted from the top, or from the bottom with
 * flags bit 1 (2: a bottom-up image, as in a DIB). format: DrawTextEx
 * formats (DT_CALCRECT is ignored); 0 measures the box from the text (its
 * left and top stay). flags bit 0 (1) exchanges the colour's red and blue
 * (B, G, R images). Colours are 0x00BBGGRR.
 *
 * The forms without the suffix 2 make a font of `face` at `fontHeight`
 * (negative: the em in pixels; positive: the character cell), weight 400.
 * The forms with suffix 2 take the caller's LOGFONTA.
 *
 * Returns TRUE, also without drawing when the text is empty or the box does
 * not lie inside the image (left, top, right or bottom past the width or
 * height) or has no area. Errors: 5 a null image, text, font or box, or an
 * inverted box; 10 a DC or bitmap could not be had; 18 the font could not be
 * made; 1 out of memory.
 */
PX3_API BOOL PX_STDCALL _PX3DrawTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                          const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                          UINT32 format, UINT32 flags, UINT32 colour);
PX3_API BOOL PX_STDCALL _PX3DrawTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                           const void *text, const LOGFONTA *font, const RECT *box, UINT32 format,
                                           UINT32 flags, UINT32 colour);
/* RGBA: flags & 24 chooses the alpha: 0 the colour blended at the thread's
 * text transparency and that alpha stored; 8 only the alpha of text pixels
 * set, to the colour's top byte; 16 the colour written as it is, its top
 * byte as alpha; 24 the colour blended at the text transparency, the
 * pixels' alpha kept. */
PX3_API BOOL PX_STDCALL _PX3DrawTextOnRGBA(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                           const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                           UINT32 format, UINT32 flags, UINT32 colour);
PX3_API BOOL PX_STDCALL _PX3DrawTextOnRGBA2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                            const void *text, const LOGFONTA *font, const RECT *box,
                                            UINT32 format, UINT32 flags, UINT32 colour);
/* 8-bit: the text colour is palette[colourIndex]; each text pixel takes the
 * palette entry nearest to the blend. Error 5 also for no palette or an
 * index at or past paletteColours. */
PX3_API BOOL PX_STDCALL _PX3DrawTextOn8Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                           const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                           UINT32 format, UINT32 flags, UINT32 colourIndex, const RGBQUAD *palette,
                                           UINT32 paletteColours);
PX3_API BOOL PX_STDCALL _PX3DrawTextOn8Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                            const void *text, const LOGFONTA *font, const RECT *box,
                                            UINT32 format, UINT32 flags, UINT32 colourIndex,
                                            const RGBQUAD *palette, UINT32 paletteColours);
/* 1-bit: text pixels set the image's bits (bitValue nonzero) or clear them. */
PX3_API BOOL PX_STDCALL _PX3DrawTextOn1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                           const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                           UINT32 format, UINT32 flags, BOOL bitValue);
PX3_API BOOL PX_STDCALL _PX3DrawTextOn1Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                            const void *text, const LOGFONTA *font, const RECT *box,
                                            UINT32 format, UINT32 flags, BOOL bitValue);
/* The size DrawTextEx gives the text in the box with the format: both
 * outputs 0 for an empty text. Error 5 also for a null output. */
PX3_API BOOL PX_STDCALL _PX3GetTextLineSize(const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                            UINT32 format, UINT32 flags, UINT32 *width, UINT32 *height);
PX3_API BOOL PX_STDCALL _PX3GetTextLineSize2(const void *text, const LOGFONTA *font, const RECT *box,
                                             UINT32 format, UINT32 flags, UINT32 *width, UINT32 *height);
/* Antialiased text on RGB: rendered at `scale` times the font and box,
 * shrunk back by box averaging and blended at the thread's text
 * transparency. Scale 0 draws nothing; a negative scale is error 5. The
 * thread's progress callback gets (step, 9) at steps 0, 1, 3, 4, 5, 6 and 8;
 * 0 cancels with error 14. */
PX3_API BOOL PX_STDCALL _PX3DrawSmoothTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                                const void *text, const char *face, INT32 fontHeight, INT32 scale,
                                                const RECT *box, UINT32 format, UINT32 flags, UINT32 colour);
PX3_API BOOL PX_STDCALL _PX3DrawSmoothTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                                 const void *text, const LOGFONTA *font, INT32 scale,
                                                 const RECT *box, UINT32 format, UINT32 flags, UINT32 colour);
/* The calling thread's text transparency: 1 (the default) draws opaque
 * text, 0 none; values are limited to 0..1 (NaN gives 0). Nonzero when the
 * thread has a state. */
PX3_API BOOL PX_STDCALL _PX3SetTextTransparency(double level);

#endif /* PEXILAR30_TEXT_H */
