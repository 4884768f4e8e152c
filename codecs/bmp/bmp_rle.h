// BMP run-length encoding (Windows bitmap format, "Bitmap Compression"):
// count and value pairs, escapes 0 0 end of line, 0 1 end of bitmap, 0 2 dx dy
// delta and 0 n absolute runs padded to 16 bits; rows run bottom-up.
#ifndef PX_CODECS_BMP_BMP_RLE_H
#define PX_CODECS_BMP_BMP_RLE_H

#include "codecs/bmp/bmp_header.h"
#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <cstdint>
#include <vector>

// Decodes a BI_RLE4 or BI_RLE8 file (header.Rle()) whose whole colour table
// has been read, the first `entries` entries into `palette`: depth 8 gives
// palette indices, 24 and 32 R, G, B (and A = 255), pixels the data never
// reaches keeping entry 0. Errors: 6 for a bfOffBits inside the table or a
// file that is not bottom-up; 1 for a size the checked-size rule refuses; 14
// on cancel and 3 for data that ends before its end-of-bitmap escape, both
// returning the rows decoded so far.
void *DecodeBmpRle(CPXIO &io, const BmpHeader &header, const RGBQUAD *palette, uint32_t entries, int depth,
                   UINT32 *width, int *height, int &error);

// Appends one row of `n` indices (n even) encoded as BI_RLE8, with its
// end-of-line escape: literal runs of more than two bytes that differ from
// their neighbours, encoded runs of up to 255 equal bytes otherwise.
void EncodeBmpRle8Row(const uint8_t *row, uint32_t n, std::vector<uint8_t> &out);

#endif
