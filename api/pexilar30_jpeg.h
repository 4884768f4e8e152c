/* Pexilar 3.0 public interface: jpeg. Include pexilar30.h. */
#ifndef PEXILAR30_JPEG_H
#define PEXILAR30_JPEG_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- reading ----
 * Flags of the readers:
 *   1     CMYK and YCCK files delivered as 32-bit CMYK (bitsPerPixel 32);
 *         without it they are converted to 24-bit RGB
 *   2     the result is a packed DIB (bottom-up rows, BITMAPINFOHEADER; grey
 *         files give 8 bits with a grey palette) - whole-image read only
 *   4     three-component YCbCr files delivered as Y, Cb, Cr
 *   8     rows padded to 4 bytes and RGB stored B, G, R, still top-down -
 *         whole-image read only, ignored with flag 2
 *   0x10  when decoding ends, the source is moved back to just after the JPEG
 *         stream (the decoder reads ahead)
 * Every read replaces the thread's JPEG input comments and markers with the
 * file's. Errors: 5 bad argument, 38 invalid source, 9 header or decoder
 * error or a depth that the file cannot be delivered in, 1 no memory, 14
 * cancelled, 3 decoding rows failed. */

/* Reads the whole image at bitsPerPixel 8, 24 or 32. Returns the image (free it
 * with GlobalFree, or with the thread's free callback when allocation
 * callbacks are set). A cancelled or failed decode returns the rows read so
 * far with the error set. width and height receive the size after DCT
 * scaling. */
PX3_API void *PX_STDCALL _PX3ReadJPG(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel,
                                     UINT32 flags);

/* Line reader: Init once, ReadNext once per row top to bottom, Destroy once
 * (also after an error). The source must stay open until Destroy. Flags 2 and
 * 8 have no effect here. */
PX3_API void *PX_STDCALL _PX3InitReadJPGLines(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 bitsPerPixel,
                                              UINT32 flags);
/* Decodes the next row into `row` (width x bytes per pixel) and its 0-based
 * index into *rowIndex (may be null). Error 24 after the last row, 3 decode
 * failure. */
PX3_API BOOL PX_STDCALL _PX3ReadNextJPGLine(void *handle, BYTE *row, UINT32 *rowIndex);
/* Frees the handle; FALSE with error 3 when the stream could not be finished
 * (fewer rows read than the image has), the handle freed all the same. */
PX3_API BOOL PX_STDCALL _PX3DestroyReadJPGLines(void *handle);

/* Header queries. bitsPerPixel is 8 (grey), 24 (three components) or 32 (four
 * components); colourSpace is libjpeg's J_COLOR_SPACE (0 unknown, 1 grey, 2
 * RGB, 3 YCbCr, 4 CMYK, 5 YCCK); codingFlags has 1 for progressive and 2 for
 * arithmetic coding; density (may be null) is the JFIF density as stored.
 * Errors 5, 38, 9. */
PX3_API BOOL PX_STDCALL _PX3GetJPGDimsEx2(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                          UINT32 *colourSpace, UINT32 *codingFlags, ResolutionRecord *density);
PX3_API BOOL PX_STDCALL _PX3GetJPGDimsEx(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                         UINT32 *colourSpace, ResolutionRecord *density);
PX3_API BOOL PX_STDCALL _PX3GetJPGDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                       ResolutionRecord *density);

/* ---- writing ----
 * image rows are width x bitsPerPixel / 8 bytes, top-down, without padding:
 * 8 grey, 24 R, G, B (flag 4: Y, Cb, Cr), 32 C, M, Y, K (flag 2: Y, Cb, Cr, K).
 * Flags: 1 progressive, 2 32-bit input is YCCK, 4 24-bit input is YCbCr, 8 no
 * JFIF header. quality 0..100. density may be null (1:1 aspect ratio). Every
 * file gets the thread's output comments, output markers and output ICC
 * profile. Errors: 5 bad argument, 38 invalid destination, 1 no memory, 4
 * encoder or write error, 14 cancelled. */

/* Returns the destination's size after the write, 0 on failure (what was
 * written stays written). */
PX3_API UINT32 PX_STDCALL _PX3WriteJPG(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height, UINT32 quality,
                                       UINT32 bitsPerPixel, const ResolutionRecord *density, UINT32 flags);
/* Line writer: Init writes the headers and markers; WriteNext exactly height
 * times; Destroy once (FALSE with error 4 when not every row was written; the
 * handle is freed all the same). The destination must stay open until
 * Destroy. */
PX3_API void *PX_STDCALL _PX3InitWriteJPGLines(HPX3IO dest, UINT32 width, UINT32 height, UINT32 quality,
                                               UINT32 bitsPerPixel, const ResolutionRecord *density, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3WriteNextJPGLine(void *handle, const BYTE *row);
PX3_API BOOL PX_STDCALL _PX3DestroyWriteJPGLines(void *handle);

/* ---- comments and markers ----
 * Input lists hold what the thread's last JPEG read found: comments (COM) and
 * APP1..APP14 markers. A marker record is 4 zero bytes followed by the
 * marker's payload (the bytes after its length field), so its length is the
 * payload's + 4. Output lists go into every JPEG the thread writes. Blocks
 * returned are GlobalAlloc blocks the caller frees. Errors: 5 index out of
 * range or null argument, 1 no memory. */
PX3_API UINT32 PX_STDCALL _PX3GetJPGInputTextCount(void);
/* A NUL-terminated copy of comment `index`. */
PX3_API char *PX_STDCALL _PX3GetJPGInputText(UINT32 index);
PX3_API BOOL PX_STDCALL _PX3ClearJPGInputText(void);
PX3_API UINT32 PX_STDCALL _PX3GetJPGInputMarkerCount(void);
PX3_API BOOL PX_STDCALL _PX3GetJPGInputMarkerInfo(UINT32 index, UINT32 *length, UINT32 *markerId);
PX3_API BOOL PX_STDCALL _PX3GetJPGInputMarker(UINT32 index, HGLOBAL *data, UINT32 *length, UINT32 *markerId);
PX3_API BOOL PX_STDCALL _PX3ClearJPGInputMarkers(void);
/* Adds a comment (its bytes up to the NUL) to every later JPEG write; empty
 * comments are kept but not written. */
PX3_API BOOL PX_STDCALL _PX3AddJPGOutputText(const char *text);
PX3_API BOOL PX_STDCALL _PX3ClearJPGOutputText(void);
/* Adds a marker (markerId 0xE0..0xEF or 0xFE; others: error 5) with `length`
 * payload bytes, written as they are. A length of 0 adds nothing. Writers
 * refuse payloads above 65533 bytes (error 4). */
PX3_API BOOL PX_STDCALL _PX3AddJPGOutputMarker(const BYTE *data, UINT32 length, UINT32 markerId);
PX3_API BOOL PX_STDCALL _PX3ClearJPGOutputMarkers(void);
/* Replaces the output lists with the input lists (marker payloads without
 * their 4-byte prefix). Returns 0; the last error is 0. */
PX3_API UINT32 PX_STDCALL _PX3CopyJPGInputMetadataToOutputMetadata(void);

/* ---- settings (per thread; nonzero when the thread has a state) ---- */
/* Encoder DCT: 1 slow integer, 2 fast integer, 3 floating point; other values
 * keep the encoder's default (slow integer). */
PX3_API BOOL PX_STDCALL _PX3SetJPGDCT(INT32 method);
/* Encoder smoothing 0..100 (larger values become 100). */
PX3_API BOOL PX_STDCALL _PX3SetJPGSmoothingFactor(UINT32 factor);
/* Per-component sampling factors for the encoder (ten entries each, clamped to
 * 1..4); either pointer null returns to the encoder's defaults. */
PX3_API BOOL PX_STDCALL _PX3SetJPGDownsampleFactors(const UINT32 *horizontal, const UINT32 *vertical);
/* Decoder scaling numerator/denominator; the readers round it to 1/1, 1/2,
 * 1/4 or 1/8 (the smallest of those not below it; 1/8 for anything smaller). */
PX3_API BOOL PX_STDCALL _PX3SetJPGDCTScaleFactors(INT32 numerator, INT32 denominator);

/* ---- copying with new markers ----
 * Copies a JPEG from the source's position to the destination without
 * decoding it, inserting the thread's output comments, (flag 0x400) output ICC
 * profile and output markers before the frame header (flag 4: before the
 * first scan). Flags: 1 keep comments, 2 keep APPn markers, with 2: 8 drop
 * APP1, 0x10 drop APP13, 0x20 drop APP2. Errors: 5, 38, 3 source ended inside
 * the header, 4 write failed or an output marker too long, 9 not a JPEG or a
 * malformed header. */
PX3_API BOOL PX_STDCALL _PX3CopyJPGWithNewMarkers(HPX3IO source, HPX3IO dest, UINT32 flags);

/* ---- lossless transformations ----
 * Rearrange the DCT coefficients of the JPEG at the source's position into a
 * complete new JPEG at the destination, without decoding: image quality is
 * untouched. Only whole iMCUs (the MCU of the output, 8 x 8 pixels for one
 * component) can be mirrored: partial edge iMCUs are trimmed away unless flag
 * 0x200 keeps them, and then they stay unmirrored.
 * Low byte of flags: 1 flip horizontal, 2 flip vertical, 3 transverse (across
 * the anti-diagonal), 4 transpose (across the main diagonal), 5 rotate 90
 * degrees clockwise, 6 rotate 180, 7 rotate 270, anything else a plain copy.
 * Flag bits: 0x100 keep only the luminance (YCbCr and grey files), 0x200 keep
 * partial edge iMCUs, 0x400 progressive output.
 * The comments and APPn markers are copied (an Exif APP1 first gets its pixel
 * dimensions updated, and the output then has no JFIF header); the thread's
 * JPEG input lists are emptied. Errors: 5 null argument, 38 invalid source or
 * destination, 9 libjpeg error, an invalid crop or a greyscale conversion the
 * file does not allow, 14 cancelled by the progress callback (FALSE: the
 * destination then holds an unfinished stream). Progress is reported per band
 * of block rows. */
PX3_API BOOL PX_STDCALL _PX3JPGTransform(HPX3IO source, HPX3IO dest, UINT32 flags);
/* Crops to the rectangle (pixels of the output, right and bottom exclusive),
 * widened left and up to whole iMCUs. The low byte of flags is ignored. */
PX3_API BOOL PX_STDCALL _PX3JPGTransformCrop(HPX3IO source, HPX3IO dest, const RECT *crop, UINT32 flags);
/* TRUE when transform code `transform` (1..7) leaves no partial edge iMCU
 * unmirrored, so the result is exact without trimming; FALSE otherwise or on
 * error (5, 38, 9). */
PX3_API BOOL PX_STDCALL _PX3CanDoLosslessTransform(HPX3IO source, UINT32 transform);
/* The iMCU size in pixels (8 x 8 for one-component files); 0 on error
 * (5, 38, 9). */
PX3_API BOOL PX_STDCALL _PX3GetJPGMCUSize(HPX3IO source, int *mcuWidth, int *mcuHeight);

/* ---- ICC profiles ----
 * Extracts the embedded ICC profile of a JPEG (PNG and TIFF: error 45 for
 * now). Returns TRUE with a GlobalAlloc block (caller frees) and its length;
 * FALSE with error 0 when the file has none. Errors: 5 null or unsupported
 * source, 38, 3 the source cannot be rewound, 9 JPEG header error, 1. */
PX3_API BOOL PX_STDCALL _PX3GetICCProfile(HPX3IO source, UINT32 pageIndex, HGLOBAL *profile, UINT32 *length,
                                          UINT32 reserved);
/* Sets the profile every later JPEG write embeds (a copy). A length of 0
 * removes it and returns FALSE with error 1; null data with a length: 5. */
PX3_API BOOL PX_STDCALL _PX3SetOutputICCProfile(const BYTE *data, UINT32 length, UINT32 reserved);

#endif
