// Packed DIBs to the library's image buffers: R, G, B or R, G, B, A rows,
// one index a pixel or packed 1-bit rows, always top row first; and the
// decoder of run-length-encoded DIBs.
#ifndef PX_GDI_DIB_CONVERT_H
#define PX_GDI_DIB_CONVERT_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

// Whole-DIB forms: the bits at the DIB's pixel start, the table at offset
// 40. Errors: 5 null pointer, a biSize other than 40, a negative width, or
// rows beyond the end of a DIB that is a live global block; 7 compression
// other than 0, 3 and RLE8 at 8 bits or RLE4 at 4 bits; 1 an output above
// the caller-memory limit.
BOOL DIBToRGB(ImageWorker &w, const void *dib, BYTE *out);
BOOL DIBToRGBA(ImageWorker &w, const void *dib, BYTE alpha, BYTE *out);
// The same with the pieces apart. BI_BITFIELDS masks are the 12 bytes after
// the header. `bitsLimit` bounds what may be read from `bits` (SIZE_MAX when
// unknown).
BOOL DIBPartsToRGB(ImageWorker &w, const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *table, BYTE *out,
                   size_t bitsLimit = SIZE_MAX);
BOOL DIBPartsToRGBA(ImageWorker &w, const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *table,
                    BYTE alpha, BYTE *out, size_t bitsLimit = SIZE_MAX);
// Indexed DIB to one index a byte (outBits 8) or packed 1-bit rows (outBits
// 1, a 1-bit DIB only), with its colour table. Errors: 28 outBits not 1 or 8,
// a DIB depth of 0, above 8 or above outBits, an unknown compression; 5; 7
// and 1 from the RLE decoder.
BOOL DIBToColormapped(ImageWorker &w, const void *dib, UINT32 outBits, int *colours, RGBQUAD palette[256],
                      BYTE *out);

// BI_RLE8 (8 bits) and BI_RLE4 (4 bits) data to packed output rows of 8
// (indices), 24 (R, G, B) or 32 (R, G, B, 255) bits, top row first. The data
// end at biSizeImage when it is nonzero, else at `dataLimit` (the rest of
// the live block that holds them); with neither known the data are refused
// (error 5). Decoding stops at the end-of-bitmap code, at the data's end and
// once the rows are used up. Errors: 5, 28 outBits, 7 compression, 1.
BOOL DecodeDIBRle(ImageWorker &w, const BYTE *data, UINT32 outBits, const BITMAPINFOHEADER *header,
                  const RGBQUAD *table, BYTE *out, size_t dataLimit);

// Bytes readable from `p` when it lies at `offset` in a live global block
// starting at `block`; SIZE_MAX when `block` is not one.
size_t BytesAfterInBlock(const void *block, size_t offset);

#endif
