/* Pexilar 3.0 public interface: palette building, mapping and dithering,
 * colour counting. Include pexilar30.h. */
#ifndef PEXILAR30_QUANTIZE_H
#define PEXILAR30_QUANTIZE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Images are caller buffers, rows top to bottom, `stride` bytes from one
 * row's start to the next (negative: upwards from the first row given).
 * Functions returning BOOL give TRUE, or FALSE with the last error: 5 a null
 * buffer, a stride shorter than its row in magnitude or a count out of range,
 * 1 out of memory, 14 cancelled by the progress callback.
 */

/* ---- palette building ----
 * flags: 1 pixels B, G, R (else R, G, B); 2 four bytes a pixel (the fourth
 * ignored); 8 the octree builder (else the 5-bit cell quantizer). colors is
 * clamped to 1..256; every palette entry's red, green and blue are written
 * (zeros beyond the entries found), reserved bytes are left alone.
 * colorsFound may be null. Progress: the octree reports once per row, the
 * cell quantizer four steps (0..3 of 4). */
PX3_API BOOL PX_STDCALL _PX3Get8BitPaletteFromRGBEx(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                                    UINT32 colors, RGBQUAD *palette, UINT32 *colorsFound,
                                                    UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3Get8BitPaletteFromRGB(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                                  UINT32 colors, RGBQUAD *palette, UINT32 flags);

/* ---- mapping ----
 * Output: one index a pixel, rows of outStride bytes. paletteColors above
 * 256 is error 5. Pixels are 3 bytes, R, G, B or B, G, R with bit 0 of
 * flags. */

/* The nearest of the first paletteColors entries of every pixel (lowest
 * index on ties). Progress after every pixel, as (row, height). */
PX3_API BOOL PX_STDCALL _PX3RGBTo8BitBestFit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                             INT32 outStride, UINT32 paletteColors, const RGBQUAD *palette,
                                             UINT32 flags);
/* Error diffusion in serpentine rows: mode nonzero Floyd-Steinberg, 0 half
 * to the next pixel and half below. errorLimit (clamped to 0..127) bounds
 * each channel's error. Every 5-bit cell of the colour cube keeps the entry
 * found for the first colour that reached it. Progress once per row. */
PX3_API BOOL PX_STDCALL _PX3RGBTo8BitDithered(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                              INT32 outStride, UINT32 paletteColors, const RGBQUAD *palette,
                                              INT32 mode, INT32 errorLimit, UINT32 flags);
/* Builds a palette of up to `colors` entries into `palette` (flags as for
 * _PX3Get8BitPaletteFromRGBEx), then maps the image onto it as
 * _PX3RGBTo8BitDithered does; with flag 2 the mapping reads 4-byte pixels
 * too. Progress for the mapping rows only. */
PX3_API BOOL PX_STDCALL _PX3QuantizeRGBTo8Bit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                              INT32 outStride, UINT32 colors, RGBQUAD *palette, INT32 mode,
                                              INT32 errorLimit, UINT32 flags);

/* ---- colour counting and palette utilities ---- */

/* The number of distinct colours (the first three bytes of each pixel), or
 * 0 with the last error (5: null image, bytesPerPixel below 3; 1). Bit 0 of
 * flags: two passes over a 1 MB bit set, else four over 512 KB. */
PX3_API UINT32 PX_STDCALL _PX3CountImageColors(const BYTE *image, UINT32 width, UINT32 height, INT32 bytesPerPixel,
                                               INT32 stride, UINT32 flags);
/* Writes the first maxColors distinct colours in scan order as 4-byte
 * entries laid out like RGBQUAD (the fourth byte untouched); returns the
 * number written, 0 on failure (5, 1, 14). Bit 0 of flags: pixels B, G, R. */
PX3_API UINT32 PX_STDCALL _PX3GetFirstNColorsInRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride,
                                                   UINT32 maxColors, BYTE *entries, UINT32 flags);
/* Adds the occurrences of each index to counts[256] (not cleared first). */
PX3_API BOOL PX_STDCALL _PX3FindColorsUsedIn8BitImage(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                                      INT32 *counts);
/* Exchanges index1 and index2 in width x height packed bytes and their two
 * palette entries (all four bytes). */
PX3_API BOOL PX_STDCALL _PX3SwapPaletteEntriesIn8Bit(BYTE *image, UINT32 width, UINT32 height, RGBQUAD *palette,
                                                     BYTE index1, BYTE index2);


/* ---- RGBA median-cut quantizer ----
 * 32-bit pixels R, G, B, A (B, G, R, A with bit 0 of flags) to one index a
 * pixel, with a palette whose fourth byte is the entry's alpha. colors is
 * clamped to 1..256; above 32767 distinct colours the sample precision is
 * halved until they fit. Entries of full alpha take the top indices.
 * With dither, Floyd-Steinberg diffusion in serpentine rows that starts from
 * random errors (seeded from the time: results differ between runs).
 * colorsFound (may be null) gets the number of entries. Progress once per
 * row. */
PX3_API BOOL PX_STDCALL _PX3QuantizeRGBATo8Bit(const BYTE *rgba, UINT32 width, UINT32 height, INT32 stride,
                                               BYTE *out, INT32 outStride, INT32 colors, RGBQUAD *palette,
                                               BOOL dither, INT32 *colorsFound, UINT32 flags);

#endif
