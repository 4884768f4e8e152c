// Row and buffer converters shared by the codecs, the DIB code and the
// conversion exports. None of them touches the thread state.
#ifndef PX_IMAGING_COLOUR_ROW_CONVERT_H
#define PX_IMAGING_COLOUR_ROW_CONVERT_H

#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

// Exchange bytes 0 and 2 of every 3-byte (4-byte) pixel of a contiguous
// buffer of width x height pixels, in place.
void SwapRedBlueRGB(BYTE *buffer, UINT width, UINT height);
void SwapRedBlueRGBA(BYTE *buffer, UINT width, UINT height);

// The same over one run of `pixels` pixels (the exports' rows).
void SwapRedBlueRow3(BYTE *row, size_t pixels);
void SwapRedBlueRow4(BYTE *row, size_t pixels);

// One byte per pixel from a packed index row: 1-bit pixels most significant
// bit first, 4-bit pixels high nibble first, 8-bit pixels copied. Other depths
// leave `out` untouched.
void UnpackIndexRow(const BYTE *packed, BYTE *out, UINT pixelCount, UINT bitsPerPixel);

// Depth 2: each 2-bit value (most significant pair first) becomes a nibble,
// high nibble first; an odd last value fills the high nibble of a last byte
// whose low nibble is 0. Depth 4: copies (pixelCount + 1) / 2 bytes. Other
// depths do nothing.
void ExpandTwoBitRowToFourBit(const BYTE *in, BYTE *out, UINT bitsPerPixel, UINT pixelCount);

// 3-byte pixels to 4-byte pixels: the three bytes in their order, then alpha.
void RGBRowToRGBA(const BYTE *rgb, BYTE *out, size_t pixels, BYTE alpha);

// Palette expansion through a table of 256 entries, each the output pixel's
// bytes in memory order (byte 0 in the low byte): 3 or 4 bytes per pixel.
void IndexRowToRGB(const BYTE *index, BYTE *out, size_t pixels, const uint32_t table[256]);
void IndexRowToRGBA(const BYTE *index, BYTE *out, size_t pixels, const uint32_t table[256]);

#endif
