/* Pexilar 3.0 public interface: codecs. Include pexilar30.h. */
#ifndef PEXILAR30_CODECS_H
#define PEXILAR30_CODECS_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* Images that readers return come from the thread's allocation callbacks
 * (_PX3SetFileReadAllocCallbacks) or, when none are set, from GlobalAlloc:
 * the caller frees them. Rows run top to bottom without padding unless a
 * function says otherwise; with flags value 2 a reader returns a packed DIB
 * (BITMAPINFOHEADER, colour table, bottom-up rows padded to 4 bytes) instead.
 * A reader that stops on a cancel (14) or on data that ends early (3) still
 * returns the rows read so far, with the error set. Progress is reported once
 * a row. A source or destination stays open until a line handle made on it
 * is destroyed. */

/* ---- file-type detection ---- */

/* The format of the data behind a source: 0 not recognised, 1 BMP, 2 GIF,
 * 3 JPEG, 4 PNG, 5 PCX, 6 TIFF, 7 WMF, 8 EMF, 9 KVX, 10 PSD, 11 enciphered
 * ZRL, 12 ZRL, 13 WBMP, 14 TGA, 15 Photo CD overview pack, 16 Photo CD
 * image, 17 JPEG 2000, 18 JPEG 2000 codestream at offset 4, 19 OLE compound
 * file. Looks at the first 44 bytes, the extension of a file source's name
 * (.wbmp, .wbm, .tga), a TGA footer and offset 2048. The source's position
 * is left where the probing ended. Errors: 3 nothing could be read (or the
 * footer probe failed), 5 null source, 38 not a live source. */
PX3_API INT32 PX_STDCALL _PX3GuessFileType(HPX3IO source);

/* ---- BMP ---- */

/* Width, height as stored (negative for a top-down file) and bit count. res
 * (may be null): with flags bit 0 the header's pixels per metre and unit 2,
 * else pixels per centimetre (truncated) and unit 1. Errors: 3, 5, 6 (not
 * "BM"), 38. */
PX3_API BOOL PX_STDCALL _PX3GetBMPDims(HPX3IO source, UINT32 *width, INT32 *height, INT32 *bitCount,
                                       ResolutionRecord *res);
PX3_API BOOL PX_STDCALL _PX3GetBMPDimsEx(HPX3IO source, UINT32 *width, INT32 *height, INT32 *bitCount,
                                         ResolutionRecord *res, UINT32 flags);
/* The colour table of a 1-, 4- or 8-bit file (at most 256 entries). Errors:
 * 3, 5, 6, 28 (above 8 bits), 38. */
PX3_API BOOL PX_STDCALL _PX3GetBMPPalette(HPX3IO source, INT32 *count, RGBQUAD *palette);
/* bitDepth 1 (1-bit files: packed rows) or 8 (files up to 8 bits, RLE4 and
 * RLE8 included: one index a byte; palette of 256 entries, required, the
 * entries past the file's copying entry 0), 24 (R, G, B) or 32 (R, G, B, A;
 * alpha 255 unless the file has 32-bit pixels). flags value 2: the file's
 * DIB as it is stored (compressed data stays compressed). *height is
 * positive except for a DIB of a top-down file. Errors: 1, 3, 5, 6, 7 (a
 * compression the RLE decoder cannot take), 14, 28 (a depth below the
 * file's), 38. */
PX3_API void *PX_STDCALL _PX3ReadBMP(HPX3IO source, UINT32 *width, INT32 *height, INT32 bitDepth, RGBQUAD *palette,
                                     UINT32 flags);
/* Uncompressed and BI_BITFIELDS files line by line, in file order (bottom
 * row first for a bottom-up file). With a palette (files up to 8 bits only,
 * else 28) each row is one index a byte; without, R, G, B. *rowNumber gets
 * the row's index from the top of a bottom-up image. Errors: 1, 3, 5, 6, 7,
 * 24 (past the last row), 28, 38. */
PX3_API void *PX_STDCALL _PX3InitReadBMPLines(HPX3IO source, INT32 *width, INT32 *height, RGBQUAD *palette);
PX3_API BOOL PX_STDCALL _PX3ReadNextBMPLine(void *handle, void *row, INT32 *rowNumber);
PX3_API BOOL PX_STDCALL _PX3DestroyReadBMPLines(void *handle);
/* bitCount 1, 4 or 8 (packed rows; palette with `colours` entries, at most
 * 2^bitCount), 16 (5-5-5 words) or 24 (R, G, B rows); rows top-down. flags
 * value 1: an RLE8 file from one index a byte (the destination must be able
 * to seek back, else 4); value 2: `image` is a packed DIB written as it is.
 * Returns the destination's size, 0 on failure. Errors: 1 (also a failed
 * header write), 4, 5, 14, 38. */
PX3_API UINT32 PX_STDCALL _PX3WriteBMP(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 bitCount,
                                       INT32 colours, const RGBQUAD *palette, const ResolutionRecord *res,
                                       UINT32 flags);
/* The first row written is the bottom row of the image. Errors: 1, 5, 38. */
PX3_API void *PX_STDCALL _PX3InitWriteBMPLines(HPX3IO dest, UINT32 width, UINT32 height, INT32 bitCount,
                                               INT32 colours, const RGBQUAD *palette, const ResolutionRecord *res,
                                               UINT32 flags);
/* Errors: 4, 5, 24. */
PX3_API BOOL PX_STDCALL _PX3WriteNextBMPLine(void *handle, const void *row);
PX3_API BOOL PX_STDCALL _PX3DestroyWriteBMPLines(void *handle);

/* ---- GIF ---- */

/* The first image of a GIF87a or GIF89a file as one palette index a byte
 * (width x height bytes), or with flags value 2 as an 8-bit packed DIB with
 * 256 colours. width and height are the image's; transparentIndex is -1 when
 * the file declares none; palette (256 entries) gets the image's colours with
 * a reserved byte of 0 for the transparent entry and 0xFF for the others.
 * Null output pointers are not written. Errors: 1, 3 (no image, or its data
 * missing), 5, 12 (not a GIF, bad colour table or code size), 14, 38. */
PX3_API void *PX_STDCALL _PX3ReadGIFTo8Bit(HPX3IO source, INT32 *width, INT32 *height, INT32 *transparentIndex,
                                           RGBQUAD *palette, UINT32 flags);
/* The logical screen's size, bits per pixel of the global table and, when
 * palette is not null, the global table (256 entries, the rest 0). For GIF89a
 * the blocks up to the first image are read, so a transparent colour declared
 * before it is reported (-1 for none); *interlaced is the first image's
 * interlace flag (FALSE for GIF87a, whose images are not looked at).
 * Errors: 3, 5, 12, 38. */
PX3_API BOOL PX_STDCALL _PX3GetGIFDims(HPX3IO source, INT32 *width, INT32 *height, INT32 *bitsPerPixel,
                                       INT32 *transparentIndex, RGBQUAD *palette);
PX3_API BOOL PX_STDCALL _PX3GetGIFDimsEx(HPX3IO source, INT32 *width, INT32 *height, INT32 *bitsPerPixel,
                                         INT32 *transparentIndex, RGBQUAD *palette, BOOL *interlaced);

/* What a multi-frame read reports. */
typedef struct PX3GifInfo {
    INT32 frameCount; /* records in the thread's frame list after the read */
    INT32 screenWidth;
    INT32 screenHeight;
    INT32 loopCount; /* 0 without a looping extension */
    INT32 backgroundIndex;
    INT32 transparentIndex; /* -1 for none */
    RGBQUAD palette[256];   /* the global table (reserved bytes untouched) */
} PX3GifInfo;

/* One frame as _PX3GetGIFFrame reports it. The pixel block (width x height
 * indices, rows top-down) belongs to the thread's frame list: do not free it;
 * it is freed by _PX3ClearGIFFrames and when the thread's state goes.
 * A frame is clipped to the logical screen: width, height and the pixels
 * cover only its part inside the screen (left and top stay as the file
 * gives them); a frame wholly outside has width and height 0 and pixels
 * NULL. A screen of width or height 0 (left unset by some writers) clips
 * nothing. */
typedef struct PX3GifFrame {
    INT32 frameIndex; /* 0-based within the read that added it */
    INT32 one;        /* always 1 */
    HGLOBAL pixels;
    INT32 width;
    INT32 height;
    INT32 left;
    INT32 top;
    INT32 delay; /* hundredths of a second */
    INT32 disposal;
    INT32 userInput;
    INT32 localPalette; /* 1 when the frame had its own colour table */
    INT32 transparentIndex; /* -1 for none */
    RGBQUAD palette[256];   /* the frame's table, else the global one; reserved 0 */
} PX3GifFrame;

/* Appends every image of a GIF89a file to the thread's frame list (frames of
 * earlier reads stay until _PX3ClearGIFFrames). Errors: 1, 3 (data ends
 * before the trailer; the frames read so far stay listed), 5, 8 (GIF87a),
 * 12, 14, 38. */
PX3_API BOOL PX_STDCALL _PX3ReadMultiFrameGIFTo8Bit(HPX3IO source, PX3GifInfo *info);
/* The same, with the info's fields stored through the pointers (null ones are
 * skipped); palette takes 256 entries. The last argument is not used. */
PX3_API BOOL PX_STDCALL _PX3ReadMultiFrameGIFTo8BitEx(HPX3IO source, INT32 *frameCount, INT32 *width, INT32 *height,
                                                      INT32 *loopCount, INT32 *backgroundIndex,
                                                      INT32 *transparentIndex, RGBQUAD *palette, UINT32 unused);
/* Records in the thread's frame list. */
PX3_API INT32 PX_STDCALL _PX3GetGIFFrameCount(void);
/* Copies record `index`; FALSE with error 5 for a null pointer or an index
 * outside the list. */
PX3_API BOOL PX_STDCALL _PX3GetGIFFrame(UINT32 index, PX3GifFrame *frame);
/* The same fields through pointers (all required; palette takes 256 entries).
 * Success leaves the last error unchanged. */
PX3_API BOOL PX_STDCALL _PX3GetGIFFrameEx(UINT32 index, HGLOBAL *pixels, INT32 *width, INT32 *height, INT32 *left,
                                          INT32 *top, INT32 *delay, INT32 *disposal, INT32 *userInput,
                                          INT32 *localPalette, INT32 *transparentIndex, RGBQUAD *palette,
                                          UINT32 unused);
PX3_API BOOL PX_STDCALL _PX3GetGIFFrameEx2(UINT32 index, HGLOBAL *pixels, INT32 *width, INT32 *height, INT32 *left,
                                           INT32 *top, INT32 *delay, INT32 *disposal, INT32 *userInput,
                                           INT32 *localPalette, INT32 *transparentIndex, INT32 *interlaced,
                                           RGBQUAD *palette, UINT32 unused);
/* Empties the thread's frame list and frees every pixel block. */
PX3_API BOOL PX_STDCALL _PX3ClearGIFFrames(void);
/* Not provided by this library: 0 with error 45. */
PX3_API void *PX_STDCALL _PX3ReadGIFToRGB(HPX3IO source, INT32 *width, INT32 *height, INT32 *transparentIndex,
                                          UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3ReadMultiFrameGIFToRGB(HPX3IO source, void *info);

/* Writes one image of one palette index a byte (rows top-down): GIF87a, or
 * GIF89a with a graphic control extension when transparentIndex is 0 or
 * more. bitsPerPixel 1..8 sets the colour table (2^bitsPerPixel entries from
 * palette); indices are taken modulo that table. Width and height at most
 * 65535. Returns the destination's size, 0 when the error is not 0.
 * Errors: 4, 5, 14 (the file is complete but holds only the rows done), 38. */
PX3_API UINT32 PX_STDCALL _PX3Write8BitToGIF(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height,
                                             BOOL interlaced, INT32 backgroundIndex, INT32 transparentIndex,
                                             UINT32 bitsPerPixel, const RGBQUAD *palette);
/* Animated GIF89a: writes the header, the global table and, when loopSwitch
 * is 0 or more, the looping extension with loopCount. Returns a handle for
 * _PX3AddGIFFrame and _PX3DestroyMultiGIF, which frees it; the destination
 * stays open until then. Errors: 1, 4, 5. */
PX3_API void *PX_STDCALL _PX3InitWriteMultiframedGIF(HPX3IO dest, UINT32 screenWidth, UINT32 screenHeight,
                                                     UINT32 bitsPerPixel, const RGBQUAD *globalPalette,
                                                     INT32 backgroundIndex, INT32 transparentIndex, UINT32 loopCount,
                                                     INT32 loopSwitch);
/* Appends a frame. flags: bits 0-2 disposal method, 0x08 write localPalette
 * as the frame's table, 0x10 interlaced, 0x20 user input. bitsPerPixel is
 * clamped to 1..8; delay in hundredths of a second. Errors: 4, 5, 14. */
PX3_API BOOL PX_STDCALL _PX3AddGIFFrame(void *handle, const BYTE *image, UINT32 width, UINT32 height, UINT32 left,
                                        UINT32 top, UINT32 delay, INT32 transparentIndex, UINT32 bitsPerPixel,
                                        const RGBQUAD *localPalette, UINT32 flags);
/* Writes the trailer and frees the handle (also when the write fails: 4). */
PX3_API BOOL PX_STDCALL _PX3DestroyMultiGIF(void *handle);

/* ---- WBMP (type 0: 1 white, 0 black) ---- */

/* Errors: 5 (null source or size pointer), 38, 53 (not a type 0 WBMP). */
PX3_API BOOL PX_STDCALL _PX3GetWBMPDims(HPX3IO source, UINT32 *width, UINT32 *height);
/* depth 1: packed rows of (width + 7) / 8 bytes, leftmost pixel in the top
 * bit; any other depth: one byte a pixel, 0 or 1. flags value 2: a 1-bit DIB.
 * palette (2 entries, required unless flags value 2): black, white.
 * Errors: 1, 3, 5, 14, 38, 53. */
PX3_API void *PX_STDCALL _PX3ReadWBMP(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette, INT32 depth,
                                      UINT32 flags);
/* image: one byte a pixel, non-zero white. Returns the destination's position
 * after writing, 0 on failure. Errors: 4, 5, 14, 38. */
PX3_API UINT32 PX_STDCALL _PX3WriteWBMP(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, UINT32 unused);

/* ---- PCX ---- */

/* Width, height and planes x bits per plane. Errors: 5, 22 (not PCX), 38. */
PX3_API BOOL PX_STDCALL _PX3GetPCXDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel);
/* 256 entries: the file's trailing palette, the header's map for files below
 * 8 bits, or a grey ramp; *count is 256. Errors: 5, 22, 28 (above 8 bits), 38. */
PX3_API BOOL PX_STDCALL _PX3GetPCXPalette(HPX3IO source, INT32 *count, RGBQUAD *palette);
/* depth 1 (1-bit files only, packed rows), 8 (one index a byte, palette of
 * 256 entries) or 24 (R, G, B); flags value 2: a DIB of the file's own depth
 * (1, 8 or 24; 2- and 4-bit files give 17 and no block). Data that ends
 * early decodes as zeros. After a cancel (14) the rows read so far come
 * back with the error set. Errors: 1, 5, 14, 17, 22, 28 (a depth below the
 * file's), 38. */
PX3_API void *PX_STDCALL _PX3ReadPCX(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth, RGBQUAD *palette,
                                     UINT32 flags);
/* Line by line: palette given means 8-bit rows (one index a byte), null
 * means 24-bit rows. Each next line fills one row of width pixels and stores
 * its 0-based number. Errors: 1, 5, 22, 24 (past the last row), 28, 38. */
PX3_API void *PX_STDCALL _PX3InitReadPCXLines(HPX3IO source, UINT32 *width, UINT32 *height, RGBQUAD *palette);
PX3_API BOOL PX_STDCALL _PX3ReadNextPCXLine(void *handle, void *row, INT32 *rowNumber);
PX3_API BOOL PX_STDCALL _PX3DestroyReadPCXLines(void *handle);
/* Writes version 5: depth 8 (one index a byte, palette of 256 entries written
 * at the end) or 24 (R, G, B rows, three planes). The padded bytes per
 * line must fit 16 bits (width up to 65534), height up to 65535. Returns
 * the destination's size, 0 on failure (what was written stays written).
 * Errors: 1, 4, 5, 14, 38. */
PX3_API UINT32 PX_STDCALL _PX3WritePCX(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 depth,
                                       const RGBQUAD *palette, UINT32 unused);
PX3_API void *PX_STDCALL _PX3InitWritePCXLines(HPX3IO dest, UINT32 width, UINT32 height, INT32 depth,
                                               const RGBQUAD *palette, UINT32 unused);
/* Rows go out top row first. Errors: 4, 5, 24. */
PX3_API BOOL PX_STDCALL _PX3WriteNextPCXLine(void *handle, const void *row);
/* Writes the 8-bit palette (a failure there is error 4) and frees the handle. */
PX3_API BOOL PX_STDCALL _PX3DestroyWritePCXLines(void *handle);

/* ---- TGA ---- */

/* Errors: 3, 5, 32 (image type or depth not read), 38. */
PX3_API BOOL PX_STDCALL _PX3GetTGADims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel);
/* The colour map in entries first..first+length-1; *count = first + length,
 * at most 256; the entries after it copy entry 0. Errors: 3, 5, 28 (above 8
 * bits a pixel), 32 (no colour map or unknown type), 38. */
PX3_API BOOL PX_STDCALL _PX3GetTGAPalette(HPX3IO source, INT32 *count, RGBQUAD *palette);
/* depth 8 (colour-mapped or grey files: one byte a pixel, palette of 256
 * entries), 24 (R, G, B) or 32 (R, G, B, A); flags value 2: a DIB (8-bit for
 * files of 8 bits or less, else 24 or 32 as the file). The header is read
 * at the source's current position. After a short read (3) or a cancel (14)
 * the rows read so far come back with the error set. Errors: 1, 3, 5, 14,
 * 28, 32 (unknown type, no pixel bits, zero size, mapped without a map), 38. */
PX3_API void *PX_STDCALL _PX3ReadTGA(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth, RGBQUAD *palette,
                                     UINT32 flags);
/* Uncompressed, top-down: depth 8 (one index a byte, 256-entry 24-bit map
 * from palette), 24 (R, G, B rows) or 32 (R, G, B, A rows). Width and height
 * 1..65535. Returns the destination's size, 0 on failure (what was written
 * stays written). Errors: 1, 4, 5, 14, 38. */
PX3_API UINT32 PX_STDCALL _PX3WriteTGA(HPX3IO dest, const void *image, UINT32 width, UINT32 height, INT32 depth,
                                       const RGBQUAD *palette, UINT32 unused);
PX3_API void *PX_STDCALL _PX3InitWriteTGALines(HPX3IO dest, UINT32 width, UINT32 height, INT32 depth,
                                               const RGBQUAD *palette, UINT32 unused);
/* Errors: 1 (null handle or row), 4, 24. */
PX3_API BOOL PX_STDCALL _PX3WriteNextTGALine(void *handle, const void *row);
/* Error 1 for a null handle. */
PX3_API BOOL PX_STDCALL _PX3DestroyWriteTGALines(void *handle);

/* ---- any format ----
 * The format is guessed (for an unrecognised signature, the extension of a
 * file source's name decides), its own read export reads the file, and the
 * result is expanded where the call wants more: 8-bit images through their
 * palette, RGB to RGBA with alpha 255. Results are always GlobalAlloc blocks,
 * also while allocation callbacks are set (they are put back afterwards); a
 * partial image that the reader returns with its error set is returned with
 * that error. Errors: 5 null arguments, 38 invalid source, 2 (RGB, RGBA) or 5
 * (DIB) an unknown format, 52 (RGB, RGBA) or 5 (DIB) an enciphered ZRL file,
 * 47 a CMYK or other PSD that no DIB holds, 1 no memory, and the format
 * reader's errors. TIFF files are read from their first page, Photo CD packs
 * at resolution 3 (768 x 512), metafiles (WMF, placeable WMF, EMF) from any
 * kind of source at their own size on black (a DIB of the screen's depth). */

/* Top-down R, G, B rows. */
PX3_API void *PX_STDCALL _PX3ReadImageToRGB(HPX3IO source, int *width, int *height);
/* Top-down R, G, B, A rows (BMP, PNG, TGA and ZRL keep their alpha). */
PX3_API void *PX_STDCALL _PX3ReadImageToRGBA(HPX3IO source, int *width, int *height);
/* A packed DIB: 24 bits, or the depth of a palette, grey-1-bit or 8-bit RGBA
 * PNG (1, 4, 8 or 32), a GIF's 8 bits, a WBMP's 1 bit, a TIFF page's 1, 8 or
 * 32 bits. */
PX3_API void *PX_STDCALL _PX3ReadImageToDIB(HPX3IO source);

#endif
