/* Pexilar 3.0 public interface: tiff. Include pexilar30.h. */
#ifndef PEXILAR30_TIFF_H
#define PEXILAR30_TIFF_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- reading ----
 * Pages (directories) count from 0. Common errors: 5 null source or output
 * pointer, or a page the file lacks; 38 invalid source; 20 not a (classic)
 * TIFF file, or libtiff failed to decode. */

/* One page into a new image (from the thread's read-allocation callbacks or
 * GlobalAlloc; the caller frees it), put upright from its Orientation tag.
 * bitDepth 1: 0 is white, palette white then black; 8: one palette index or
 * grey value a byte, the 256-entry palette written; 24: R, G, B; 32: R, G, B,
 * A. palette is required for 1 and 8. Flags: 1 ignore the Orientation tag
 * (8, 24 and 32 bits only), 2 return a packed DIB at the depth the page calls
 * for (bitDepth and palette unused), 4 with 32 bits deliver 8-bit CMYK pixels
 * as their four bytes. Errors besides the common ones: 3 the source cannot be
 * moved to its start (or a 1-bit strip or tile failed), 28 a page the chosen
 * depth cannot take (a 1-bit page with more than one sample, a colour page
 * asked for 8 bits), 17 unsupported depth, 1 no memory, 14 cancelled. */
PX3_API void *PX_STDCALL _PX3ReadTIFF(HPX3IO source, UINT32 *width, UINT32 *height, INT32 bitDepth,
                                      RGBQUAD *palette, INT32 page, INT32 flags);

/* ---- queries: each reads the source from its current position (seek it to
 * 0 first) ---- */

/* Width, height and bits per pixel (bits per sample x samples per pixel); the
 * resolution, when asked for, as stored: trunc(XResolution),
 * trunc(YResolution), ResolutionUnit (0 when absent). */
PX3_API BOOL PX_STDCALL _PX3GetTIFFDims(HPX3IO source, INT32 page, UINT32 *width, UINT32 *height,
                                        UINT32 *bitsPerPixel, ResolutionRecord *resolution);
/* TRUE for a one-bit page; FALSE with 28 otherwise, 2 when the file does not
 * open. */
PX3_API BOOL PX_STDCALL _PX3IsOneBitTIFF(HPX3IO source, INT32 page);
/* The number of pages, 0 on failure. */
PX3_API UINT32 PX_STDCALL _PX3GetTIFFPageCount(HPX3IO source);

/* One tag's value in *value (not cleared first; a BSTR or SAFEARRAY stored
 * belongs to the caller, free it with VariantClear): VT_UI4 for 256, 257,
 * 322, 323, 332 and 34665; VT_UI2 for 258, 259, 262, 274, 296, 334; VT_R4 for
 * 282, 283; VT_BSTR for the text tags 269, 270, 271, 272, 285, 305, 306, 315,
 * 316, 333 (first ink), 337; VT_ARRAY | VT_UI2 for 338 (a null array when the
 * page has none). A numeric tag the page lacks: FALSE, error 54, the type and
 * 0; a text tag it lacks: FALSE, error 1, a null BSTR; other tags: VT_NULL,
 * FALSE, error 54. */
PX3_API BOOL PX_STDCALL _PX3GetTIFFTag(HPX3IO source, INT32 page, INT32 tag, VARIANT *value);
/* The bytes of a tag that holds a data block (700 XMP, 32932 annotations,
 * 33723 IPTC, 34377 Photoshop resources, 34675 ICC profile, ...) in a new
 * GlobalAlloc block (the caller frees it). 54 the page lacks the tag, 17 a tag
 * of another kind, 1 no memory. On failure *data is null and *length 0. */
PX3_API BOOL PX_STDCALL _PX3GetTIFFBinaryTag(HPX3IO source, INT32 page, INT32 tag, HGLOBAL *data, UINT32 *length,
                                             UINT32 reserved);
/* _PX3GetTIFFBinaryTag of tag 32932; a null source is error 38. */
PX3_API BOOL PX_STDCALL _PX3GetTIFFAnnotationsTag(HPX3IO source, INT32 page, HGLOBAL *data, UINT32 *length,
                                                  UINT32 reserved);

/* ---- writing ----
 * Images are packed rows, top row first: 1 bit (MSB first), 4 bits (high
 * nibble first), 8 bits, 24 bits R, G, B, 32 bits R, G, B, A (or C, M, Y, K).
 * compression is a TIFF code (1 none, 4 Group 4 for 1-bit pages, 5 LZW, 7
 * JPEG, 8 or 32946 Deflate, 32773 PackBits); codes a layout cannot take are
 * written uncompressed. Flags: 1 append to the existing file (a destination
 * opened with append), 2 write 4 and 8-bit pages as grey without a colour
 * map, 4 write 32-bit pages as CMYK, 8 write 1-bit pages as min-is-black, 16
 * add a differencing predictor to LZW and Deflate. Each page gets the thread's
 * TIFF settings and data blocks, its output ICC profile and its output tags.
 * Results: the destination's size after writing, 0 on failure (what was
 * written stays). Errors: 5 bad argument (a null image, or a 4 or 8-bit page
 * with a colour map but no palette), 38 invalid destination, 1 no memory, 20
 * libtiff could not open the destination, 4 a write failed, 14 cancelled. */
PX3_API UINT32 PX_STDCALL _PX3WriteTIFF(HPX3IO destination, const BYTE *image, INT32 width, INT32 height,
                                        INT32 bitsPerPixel, const RGBQUAD *palette, INT32 compression,
                                        const ResolutionRecord *resolution, INT32 flags);
/* count pages from parallel arrays; resolutions may be null (or hold nulls). */
PX3_API UINT32 PX_STDCALL _PX3WriteMultiTIFF(HPX3IO destination, const BYTE *const *images, const INT32 *widths,
                                             const INT32 *heights, const INT32 *bitsPerPixel,
                                             const RGBQUAD *const *palettes, const INT32 *compressions,
                                             const ResolutionRecord *const *resolutions, INT32 count, INT32 flags);
/* Pages from a callback that fills in one page a call and returns 0 when there
 * are no more. The resolution record is the writer's own, zeroed before the
 * first call and kept between calls. */
typedef BOOL(PX_STDCALL *PX3TiffPageCallback)(void **image, INT32 *width, INT32 *height, RGBQUAD **palette,
                                               INT32 *bitsPerPixel, INT32 *compression,
                                               ResolutionRecord *resolution, UINT_PTR user);
PX3_API UINT32 PX_STDCALL _PX3WriteTiffMultiViaCB(HPX3IO destination, PX3TiffPageCallback callback, UINT_PTR user,
                                                  INT32 flags);

/* One page row by row: Init, then exactly height WriteNext calls, then
 * Destroy (which finishes the file). The destination must stay open until
 * Destroy. A row too many is error 24, a failed row 4. Init reports the last
 * output tag's status as the last error while still returning its handle. */
PX3_API void *PX_STDCALL _PX3InitWriteTIFFLines(HPX3IO destination, INT32 width, INT32 height, INT32 bitsPerPixel,
                                                const RGBQUAD *palette, INT32 compression,
                                                const ResolutionRecord *resolution, INT32 flags);
PX3_API BOOL PX_STDCALL _PX3WriteNextTIFFLine(void *handle, const BYTE *row);
PX3_API BOOL PX_STDCALL _PX3DestroyWriteTIFFLines(void *handle);

/* ---- settings of the calling thread (they return TRUE when they ran) ---- */

/* Rows per strip of written pages: -1 (the default) lets libtiff choose, 0 or
 * below -1 mean one row per strip. */
PX3_API BOOL PX_STDCALL _PX3SetTIFFOutputStripSize(INT32 rowsPerStrip);
/* JPEG quality of JPEG-compressed pages (default 75). */
PX3_API BOOL PX_STDCALL _PX3SetTIFFJPGQuality(INT32 quality);
/* The Orientation value written on every page (default 1); the last error is
 * kept. */
PX3_API BOOL PX_STDCALL _PX3SetTIFFOrientation(INT32 orientation);
/* Whether the reader takes an extra sample of unspecified meaning as
 * unassociated alpha; the last error is kept. */
PX3_API BOOL PX_STDCALL _PX3SetTIFFReadUnknown4thChannelAsAlpha(BOOL enable);
/* A data block written as a whole tag on every page: 700 XMP, 32932
 * annotations, 34377 Photoshop resources, 33723 IPTC (stored only). A null
 * data pointer empties it. Other tags: error 54 (the ICC profile is set with
 * _PX3SetOutputICCProfile). */
PX3_API BOOL PX_STDCALL _PX3SetTIFFBinaryTag(INT32 tag, const void *data, UINT32 length, UINT32 reserved);
PX3_API BOOL PX_STDCALL _PX3SetTIFFAnnotationsTag(const void *data, UINT32 length, UINT32 reserved);
/* The tag-34377 block (Photoshop image resources, which carry IPTC data). */
PX3_API BOOL PX_STDCALL _PX3SetTIFFOutputIPTCDataBlock(const void *data, UINT32 length);
/* Appends a caller-defined tag set on every written page after the writer's
 * own tags: count values (copied) of a TIFF type (1 BYTE, 2 ASCII, 3 SHORT, 4
 * LONG, 5 RATIONAL, 7 UNDEFINED, 8 SSHORT, 9 SLONG, 10 SRATIONAL, 11 FLOAT, 12
 * DOUBLE). Several values must be VARIANTs of the type's form: VT_UI1 for
 * BYTE, ASCII and UNDEFINED, VT_I2 for SHORT and SSHORT, VT_I4 for LONG and
 * SLONG, VT_R4 for RATIONAL, SRATIONAL and FLOAT, VT_R8 for DOUBLE. Tags the
 * writers set themselves are not written. Null values with a count above 0,
 * or a negative count: FALSE, error 5; else TRUE, the last error kept. */
PX3_API BOOL PX_STDCALL _PX3AddTIFFOutputTag(INT32 tag, INT32 count, INT32 type, const VARIANT *values);
PX3_API BOOL PX_STDCALL _PX3ClearTIFFOutputTags(void);

#endif /* PEXILAR30_TIFF_H */
