/* Pexilar 3.0 public interface: the library's own formats, ZRL and KVX.
 * Include pexilar30.h.
 *
 * Their ciphers are fixed by the formats and obscure files rather than protect
 * them: KVX keys are 56 bits of an unsalted hash of the password, its header
 * is enciphered in ECB mode and its CBC chain starts from the key; a null KVX
 * password selects a fixed key. Use them to keep casual readers out, not for
 * secrets. */
#ifndef PEXILAR30_OWNFORMATS_H
#define PEXILAR30_OWNFORMATS_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* Line-by-line handles (null when an Init function fails). The source or
 * destination must stay open until the handle is destroyed. */
typedef void *HPX3ZRLREAD;
typedef void *HPX3ZRLWRITE;
typedef void *HPX3KVXREAD;
typedef void *HPX3KVXWRITE;

/* ---- ZRL ----
 * Pixels of 1 byte (palette index), 2 bytes (little-endian word: bit 15 alpha
 * flag, red bits 10-14, green 5-9, blue 0-4), 3 bytes (R,G,B) or 4 bytes
 * (R,G,B,A); rows packed, top row first; width and height at most 65535.
 * Rows go in blocks of `rowsPerBlock` rows (0 means 1), each filtered by
 * `filterFlags` (1 Sub, 2 Up, 4 Paeth, any sum up to 7) and deflated. A
 * non-empty password enciphers everything after the magic; a null or empty one
 * writes a plain file. The palette (RGBQUADs, the fourth byte stored as alpha)
 * is needed only for 1 byte a pixel with paletteColours above 0; up to 256.
 * Tags: `tagCount` blocks of tagLengths[i] bytes at tagData[i].
 * Errors: 5 bad argument, 38 invalid destination, 1 out of memory, 4 write
 * failed, 49 no cipher, 50 deflate failed, 24 fewer rows than the height when
 * the writer is destroyed, 14 cancelled. */

/* Whole image: bitsPerPixel 8 to 32 (bits / 8 bytes a pixel). Returns the
 * destination's size after writing, or 0. `reserved` is not used. */
PX3_API UINT32 PX_STDCALL _PX3WriteZRL(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height,
                                       const char *password, INT32 bitsPerPixel, INT32 rowsPerBlock,
                                       INT32 filterFlags, INT32 paletteColours, const RGBQUAD *palette,
                                       const BYTE *const *tagData, const UINT32 *tagLengths, INT32 tagCount,
                                       UINT_PTR reserved);
/* Writes everything up to the first block; bytesPerPixel 1-4. */
PX3_API HPX3ZRLWRITE PX_STDCALL _PX3InitWriteZRLLines(HPX3IO dest, UINT32 width, UINT32 height,
                                                      const char *password, INT32 bytesPerPixel,
                                                      INT32 rowsPerBlock, INT32 filterFlags, INT32 paletteColours,
                                                      const RGBQUAD *palette, const BYTE *const *tagData,
                                                      const UINT32 *tagLengths, INT32 tagCount, UINT_PTR reserved);
/* One row of width x bytes-per-pixel bytes; rows past the height are dropped
 * (TRUE). A block is written when it is full. */
PX3_API BOOL PX_STDCALL _PX3WriteNextZRLLine(HPX3ZRLWRITE handle, const BYTE *row);
/* Writes the last block and frees the handle (also on failure). */
PX3_API BOOL PX_STDCALL _PX3DestroyWriteZRLLines(HPX3ZRLWRITE handle);

/* Reading. outputBytes: 1 indices (1-byte files only), 2 the 16-bit word,
 * 3 R,G,B, 4 R,G,B,A. `palette` (256 entries, may be null) receives the file's
 * palette for output 1. The password is ignored for a plain file. Every open
 * replaces the thread's ZRL input tags with the file's.
 * Errors: 5, 38, 1, 3 read failed or file too short, 52 not ZRL or bad
 * structure (also a wrong password), 48, 51 damaged block (also a wrong
 * password), 14 cancelled. */

/* Whole image; flags bit value 2: a packed DIB at the file's depth (8 bits
 * with the palette, 24 bits, or 32 bits for 2 and 4 bytes a pixel), and
 * outputBytes and palette are not used. Returns the image (GlobalFree it, or
 * the free callback when allocation callbacks are set) or null. */
PX3_API void *PX_STDCALL _PX3ReadZRL(HPX3IO source, UINT32 *width, UINT32 *height, const char *password,
                                     INT32 outputBytes, RGBQUAD *palette, UINT32 flags);
PX3_API HPX3ZRLREAD PX_STDCALL _PX3InitReadZRLLines(HPX3IO source, UINT32 *width, UINT32 *height,
                                                    INT32 outputBytes, RGBQUAD *palette, const char *password);
/* Stores the next row (width x outputBytes bytes) and its index (0 first). */
PX3_API BOOL PX_STDCALL _PX3ReadNextZRLLine(HPX3ZRLREAD handle, BYTE *row, UINT32 *rowNumber);
PX3_API BOOL PX_STDCALL _PX3DestroyReadZRLLines(HPX3ZRLREAD handle);
/* Width, height and bits per pixel (8 x bytes a pixel). */
PX3_API BOOL PX_STDCALL _PX3GetZRLDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                       const char *password);
/* The file's palette count and 256 entries (zero after the file's ones; all
 * zero for a file that is not 1 byte a pixel). */
PX3_API BOOL PX_STDCALL _PX3GetZRLPalette(HPX3IO source, const char *password, UINT32 *colours,
                                          RGBQUAD *palette);
/* The tags of the thread's last ZRL open. */
PX3_API UINT32 PX_STDCALL _PX3GetZRLInputTagCount(void);
/* A copy of tag `index` (GlobalFree it) and its length. FALSE, error left as
 * it was, for an index out of range or an empty tag; 5 null pointer; 1. */
PX3_API BOOL PX_STDCALL _PX3GetZRLInputTag(UINT32 index, HGLOBAL *data, UINT32 *length);

#endif
