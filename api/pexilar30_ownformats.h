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

/* ---- KVX ----
 * Pixel types: 1 palette index (8 bits, always 256 palette entries stored),
 * 2 the 16-bit 5-5-5 word (red bits 10-14; 16 bits), 3 R,G,B (24 bits); rows
 * packed, top row first; width and height at most 65535. Cipher modes of the
 * row records: 1 Blowfish-ECB, 2 Blowfish-CBC, 3 stream cipher, 4 ECB then
 * stream, 5 stream then ECB, 6 CBC then stream. The key is a 7-byte hash of
 * the password; a null password selects the fixed key of the format.
 * Every write takes the thread's output info texts, identifier and tags. */

/* Whole image: depth 24 (R,G,B) or 8 (indices, `palette` of 256 entries).
 * Returns the destination's size after writing, or 0. Errors: 5, 38, 1,
 * 4 write failed, 50 a row does not compress into twice its size (very narrow
 * images), 14 cancelled. `reserved` is not used. */
PX3_API UINT32 PX_STDCALL _PX3WriteKVX(HPX3IO dest, const BYTE *image, UINT32 width, UINT32 height,
                                       const char *password, INT32 mode, INT32 depth, const RGBQUAD *palette,
                                       UINT_PTR reserved);
/* bitsPerPixel 8, 16 or 24 (pixel type bits / 8). Writes everything up to the
 * first row. */
PX3_API HPX3KVXWRITE PX_STDCALL _PX3InitWriteKVXLines(HPX3IO dest, UINT32 width, UINT32 height,
                                                      const RGBQUAD *palette, INT32 bitsPerPixel,
                                                      const char *password, INT32 mode, UINT_PTR reserved);
/* One row record; a row past the height is error 5. */
PX3_API BOOL PX_STDCALL _PX3WriteNextKVXLine(HPX3KVXWRITE handle, const BYTE *row);
/* Frees the handle; a file closed early lacks its last rows. */
PX3_API BOOL PX_STDCALL _PX3DestroyWriteKVXLines(HPX3KVXWRITE handle);

/* Output settings of the thread. A tag has a name of up to 4 characters and
 * `length` bytes (stored padded with zeros to a multiple of 8); length 0 adds
 * nothing (FALSE). Tags that would push the header past 65535 bytes make the
 * next write fail with 5. */
PX3_API BOOL PX_STDCALL _PX3AddKVXOutputTag(const char *name, const void *data, UINT32 length);
PX3_API void PX_STDCALL _PX3ClearKVXOutputTags(void);
/* Both texts (only their first 32 characters reach a file) and the 128-byte
 * identifier; a null pointer is error 5 and changes nothing. */
PX3_API BOOL PX_STDCALL _PX3SetKVXOutputInfo(const char *info1, const char *info2, const BYTE *id);
/* A new 128-byte identifier from the time and the two texts (not stored). */
PX3_API BOOL PX_STDCALL _PX3MakeKVXID(const char *text1, const char *text2, BYTE *id);

/* Reading. depth 8 gives palette indices of a pixel-type-1 file and needs
 * `palette` (256 entries: blue, green and red are set, the fourth bytes left
 * as they were); depth 24 gives R,G,B. Every open replaces the thread's KVX
 * input tags; a successful one also its identifier and info texts.
 * Errors: 5, 38, 1, 3 read failed or bad length, 28 no palette or not a
 * palette file at depth 8, 43 bad header (also a wrong password), 44 not KVX,
 * 51 damaged row (also a wrong password), 14 cancelled. */

/* Whole image; flags bit value 2: a packed DIB (8 bits with the palette, or
 * 24). Returns the image (GlobalFree it, or the free callback when allocation
 * callbacks are set) or null. */
PX3_API void *PX_STDCALL _PX3ReadKVX(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth,
                                     RGBQUAD *palette, const char *password, UINT32 flags);
/* Rows of width bytes (depth 8, palette files) or width x 3 bytes. */
PX3_API HPX3KVXREAD PX_STDCALL _PX3InitReadKVXLines(HPX3IO source, UINT32 *width, UINT32 *height, INT32 depth,
                                                    RGBQUAD *palette, const char *password);
/* The next row; `rowNumber` is not written. */
PX3_API BOOL PX_STDCALL _PX3ReadNextKVXLine(HPX3KVXREAD handle, BYTE *row, UINT32 *rowNumber);
PX3_API BOOL PX_STDCALL _PX3DestroyReadKVXLines(HPX3KVXREAD handle);
/* Width, height and bits per pixel (8 x pixel type). */
PX3_API BOOL PX_STDCALL _PX3GetKVXDims(HPX3IO source, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                                       const char *password);
/* 256 entries of a palette file (colours 256); other files 28, colours 0. */
PX3_API BOOL PX_STDCALL _PX3GetKVXPalette(HPX3IO source, const char *password, UINT32 *colours,
                                          RGBQUAD *palette);
/* The file's 128-byte identifier; no password needed, the thread's state is
 * not touched. */
PX3_API BOOL PX_STDCALL _PX3GetKVXID(HPX3IO source, BYTE *id);
/* The tags of the thread's last KVX open. */
PX3_API UINT32 PX_STDCALL _PX3GetKVXInputTagCount(void);
/* Tag `index`: its name (up to 4 characters and a terminator) and a copy of
 * its padded data (GlobalFree it). FALSE, error left as it was, for an index
 * out of range or an empty tag; 5 null pointer; 1. */
PX3_API BOOL PX_STDCALL _PX3GetKVXInputTag(UINT32 index, char *name, HGLOBAL *data, UINT32 *length);
/* Info texts of the last file read (32 bytes each, zero-padded, no terminator
 * for a 32-character text) and its identifier; zeros before the first read. */
PX3_API BOOL PX_STDCALL _PX3GetKVXInputInfo(char *info1, char *info2, BYTE *id);

#endif
