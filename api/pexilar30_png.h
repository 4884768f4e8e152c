/* Pexilar 3.0 public interface: png. Include pexilar30.h. */
#ifndef PEXILAR30_PNG_H
#define PEXILAR30_PNG_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- reading ----
 * Errors of every PNG read: 5 null source or output pointer, 38 invalid
 * source, 15 the file is damaged or libpng refused it (also a source that ends
 * early), 16 libpng's structures could not be created. Every read first empties
 * the thread's PNG input text and refills it with the file's tEXt, zTXt and
 * iTXt chunks that come before the image data; the thread's last background
 * (_PX3PNGGetLastBackground) becomes the file's bKGD colour, or zeros. */

/* The IHDR values (colourType and interlace as PNG numbers them) and the pHYs
 * density as stored (0, 0, 0 without pHYs; density may be null). */
PX3_API BOOL PX_STDCALL _PX3GetPNGDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitDepth,
                                       UINT32 *colourType, UINT32 *interlace, ResolutionRecord *density);

/* As _PX3GetPNGDims, and the tRNS colour of a grey or RGB file in red, green,
 * blue and grey (0xFFFFFFFF each when the file has none). `reserved` is
 * ignored; the four colour pointers are required (else error 5). */
PX3_API BOOL PX_STDCALL _PX3GetPNGDimsEx(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitDepth,
                                         UINT32 *colourType, UINT32 *interlace, ResolutionRecord *density,
                                         void *reserved, UINT32 *red, UINT32 *green, UINT32 *blue, UINT32 *grey);

/* The file's palette in palette[256] (all 1024 bytes written: B, G, R and 255
 * or the tRNS alpha in the reserved byte; entries past the PLTE count repeat
 * entry 0) and in *colours the PLTE count, or 2^bitDepth for a grey file
 * without PLTE (grey ramp for depths up to 8). For other files *colours is
 * left as the caller set it. */
PX3_API BOOL PX_STDCALL _PX3GetPNGPalette(HPX3IO source, UINT32 *colours, RGBQUAD *palette);

/* The whole image, top-down rows of exactly the pixel bytes, in a block from
 * the thread's read-allocation callbacks or GlobalAlloc (the caller frees it).
 * bitsPerPixel: 1 (1-bit files only, 8 pixels a byte, MSB first), 8 (palette
 * index or grey byte), 16 (grey and alpha bytes; with flag 4 16-bit grey,
 * little-endian: 16-bit grey files only), 24 (R, G, B; alpha composited over
 * the file's bKGD or the thread's default background), 32 (R, G, B, A), 48
 * (R, G, B 16-bit little-endian: 16-bit RGB and RGBA files), 64 (R, G, B, A
 * 16-bit little-endian). For 1 and 8 bits `palette` (256 entries) is required
 * and filled. Flags: 1 gamma correction with the thread's screen gamma; 2
 * return a packed DIB instead (bitsPerPixel and palette ignored); 4 see 16.
 * Errors: 5 an unsupported depth, 28 the file cannot be delivered at that
 * depth, 17 libpng's row size differs from that depth's, 1 no memory, 14
 * cancelled by the progress callback. After the block was allocated a failure
 * still returns it with the rows read so far: check _PX3GetLastError. */
PX3_API void *PX_STDCALL _PX3ReadPNG(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel,
                                     RGBQUAD *palette, UINT32 flags);

/* ---- line reader (non-interlaced files) ----
 * With a palette: 8-bit rows (indices or grey) and the palette filled; with a
 * null palette: 24-bit R, G, B rows. Flag 1: gamma correction. The source must
 * stay open until the handle is destroyed. Errors of Init: 5, 38, 1, 16, 15;
 * 60 an interlaced file, 28 the file cannot be delivered as 8-bit rows, 17 row
 * size mismatch. */
PX3_API void *PX_STDCALL _PX3InitReadPNGLines(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette,
                                              UINT32 flags);
/* Reads the next row into `row` (width or 3 x width bytes); *rowCount gets the
 * number of rows delivered so far. 5 null handle or arguments, 15 libpng error
 * (also reading past the last row). */
PX3_API BOOL PX_STDCALL _PX3ReadNextPNGLine(void *handle, BYTE *row, UINT32 *rowCount);
/* Reads the end of the file (its text chunks before the image data then
 * become the thread's PNG input text) and frees the handle, also on error 15. */
PX3_API BOOL PX_STDCALL _PX3DestroyReadPNGLines(void *handle);

/* ---- writing ----
 * bitDepth and colourType are PNG's IHDR values; rows are in PNG's layout for
 * them (R, G, B order; 16-bit samples little-endian). paletteColours 1..256
 * with a palette writes PLTE (cut to 2^bitDepth for palette images); flags: 1
 * Adam7 interlacing (whole-image writer only), 2 tRNS from the palette's
 * reserved bytes (palette images; an RGB image with a palette gets tRNS only
 * from _PX3PNGSetTransparencyIndex, an image with alpha none). gamma > 0 writes
 * gAMA; density (null: 1, 1, unit 0) writes pHYs. Every file also gets tIME
 * (current UTC), bKGD, tRNS from _PX3PNGSetTransparencyIndex, the thread's
 * output text and its output ICC profile as iCCP "icm" (a profile that libpng
 * refuses for this image, also one it refuses only while writing, such as a
 * PCS illuminant other than D50, is left out and a debug message sent). bKGD
 * is the thread's default background in the image's own sample depth: one
 * that does not fit it (red 300 in an 8-bit RGBA image, a grey level of 4 in a
 * 2-bit image, an index past the palette) is left out, with a debug message,
 * and the image is written all the same. Errors: 5 null destination or image, or a
 * palette count without a palette; 38; 16; 4 write failed or libpng refused
 * the image; 1 no memory; 14 cancelled. */

/* Returns the destination's size after the write, or 0 when an error is set
 * (what was written stays written). */
PX3_API UINT32 PX_STDCALL _PX3WritePNG(HPX3IO destination, const BYTE *image, UINT32 width, UINT32 height,
                                       UINT32 rowStride, UINT32 bitDepth, UINT32 paletteColours,
                                       const RGBQUAD *palette, UINT32 colourType, double gamma,
                                       const ResolutionRecord *density, UINT32 flags);
/* Writes every chunk before the image data and returns the line handle (null
 * on error). `reserved` is ignored. The destination must stay open until the
 * handle is destroyed. */
PX3_API void *PX_STDCALL _PX3InitWritePNGLines(HPX3IO destination, UINT32 width, UINT32 height, UINT32 reserved,
                                               UINT32 bitDepth, UINT32 paletteColours, const RGBQUAD *palette,
                                               UINT32 colourType, double gamma, const ResolutionRecord *density,
                                               UINT32 flags);
/* Writes the next row, top to bottom. 5 null handle or row, 24 all rows are
 * written already, 4 libpng error. */
PX3_API BOOL PX_STDCALL _PX3WriteNextPNGLine(void *handle, const BYTE *row);
/* Writes IEND and frees the handle (also when that fails: error 4). */
PX3_API BOOL PX_STDCALL _PX3DestroyWritePNGLines(void *handle);

/* ---- settings and text (the calling thread's) ---- */

/* The display gamma of gamma-corrected reads (default 2.9; 0 or less: no
 * correction). Returns nonzero when the thread has a state. */
PX3_API BOOL PX_STDCALL _PX3PNGSetScreenGamma(double gamma);
/* The background that transparency is flattened over when a file has no bKGD,
 * and that writers store as bKGD: index (low byte) and 16-bit values in the
 * units of the image read or written. */
PX3_API BOOL PX_STDCALL _PX3PNGSetDefBackground(UINT32 index, UINT32 red, UINT32 green, UINT32 blue, UINT32 grey);
/* The bKGD colour of the last PNG read (zeros when it had none); returns the
 * grey value. */
PX3_API UINT32 PX_STDCALL _PX3PNGGetLastBackground(UINT32 *index, UINT32 *red, UINT32 *green, UINT32 *blue,
                                                   UINT32 *grey);
/* set TRUE: writers store this colour as tRNS; FALSE: they stop doing so. */
PX3_API BOOL PX_STDCALL _PX3PNGSetTransparencyIndex(BOOL set, UINT32 index, UINT32 red, UINT32 green, UINT32 blue,
                                                    UINT32 grey);

/* The text chunks of the last PNG read. */
PX3_API UINT32 PX_STDCALL _PX3GetPNGInputTextCount(void);
/* Entry `index`: two GlobalAlloc NUL-terminated copies (the caller frees both)
 * and the compression flag (1 zTXt, 0 tEXt). 5 index not below the count or a
 * null pointer; 1 no memory. */
PX3_API BOOL PX_STDCALL _PX3GetPNGInputText(UINT32 index, HGLOBAL *text, HGLOBAL *keyword, INT32 *compression);
PX3_API BOOL PX_STDCALL _PX3ClearPNGInputText(void);
/* Appends a text chunk for the writers: zTXt when compression is not 0, tEXt
 * otherwise. The keyword is 1 to 79 printable Latin-1 characters, without
 * leading, trailing or consecutive spaces (else error 5); a null text is
 * error 5. */
PX3_API BOOL PX_STDCALL _PX3AddPNGOutputText(const char *text, const char *keyword, INT32 compression);
PX3_API BOOL PX_STDCALL _PX3ClearPNGOutputText(void);
/* The output text list becomes a copy of the input text list. */
PX3_API BOOL PX_STDCALL _PX3CopyPNGInputMetadataToOutputMetadata(void);

#endif
