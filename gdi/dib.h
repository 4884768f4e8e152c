// The packed DIB: one block holding a BITMAPINFOHEADER, the colour table (or
// the three BI_BITFIELDS masks) and bottom-up rows padded to 32 bits, the
// layout GDI's DIB functions take. Readers that return a DIB, the DIB
// conversions and the DIB resizer and overlay build and read them through
// this header.
#ifndef PX_GDI_DIB_H
#define PX_GDI_DIB_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>
#include <optional>

inline constexpr uint32_t kDibHeaderSize = 40;
// biCompression values.
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiRle8 = 1;
inline constexpr uint32_t kBiRle4 = 2;
inline constexpr uint32_t kBiBitfields = 3;
// BI_BITFIELDS: red, green and blue masks follow the header, 12 bytes.
inline constexpr uint32_t kDibMasksBytes = 12;

// The header's fields, read and written little-endian field by field (a DIB
// may sit at any address, and the layout is fixed whatever the compiler's).
struct DibHeader {
    uint32_t size = kDibHeaderSize;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
DibHeader ReadDibHeader(const void *dib);
void WriteDibHeader(void *dib, const DibHeader &header);

// ((width x bits + 31) >> 5) << 2, the one row stride of DIBs and BMP files;
// nullopt above the caller-memory limit (no such row can be allocated).
std::optional<uint32_t> DibRowStride(uint64_t width, uint64_t bits);

// How one BI_BITFIELDS mask is brought to a byte: the mask's top bit moves to
// bit 7, by `count` bits to the left or to the right.
struct MaskShift {
    uint32_t count = 0;
    bool right = false;
    uint32_t Apply(uint32_t value) const { return right ? value >> count : value << count; }
};

// Builders and readers of packed DIBs, each addressed by its first byte. The
// builders return the caller's buffer when one is given, else a new
// zero-filled GlobalAlloc block (null on failure, with the error set).
UINT32 GetPXDIBSize(ImageWorker &w, UINT32 width, UINT32 height, UINT32 bits, UINT32 colours);
BYTE *DIBPixelStart(ImageWorker &w, const void *dib);
RGBQUAD *GetDIBColorTable(ImageWorker &w, const void *dib, int *count);
void *RGBToDIB(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, void *out, UINT32 flags);
void *RGBAToDIB(ImageWorker &w, const BYTE *rgba, UINT32 width, UINT32 height, void *out);
void *EightBitToDIB(ImageWorker &w, const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours, UINT32 bits,
                    const RGBQUAD *palette, void *out);
void *OneBitToDIB(ImageWorker &w, const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette, void *out);
void *AllocateDIB(ImageWorker &w, UINT32 width, UINT32 height, UINT32 bits, const RGBQUAD *palette, UINT32 colours);
BOOL RGBToDIBRows(ImageWorker &w, const BYTE *rgb, BYTE *destination, UINT32 width, UINT32 height,
                  UINT32 destinationStride, BOOL alreadyBGR);
// One DIB row of `bits` per pixel to `width` pixels of R, G, B, or R, G,
// B, A when alphaWanted. Indices at or beyond paletteCount decode as
// black. masks (red, green, blue) apply to 16-bit rows; null means 5-5-5.
BOOL DecodeDIBRow(ImageWorker &w, const BYTE *source, BYTE *destination, UINT32 width, UINT32 bits,
                  const RGBQUAD *palette, UINT32 paletteCount, const UINT32 *masks, BOOL alphaWanted, BYTE alpha);
BOOL ComputeMaskShifts(const UINT32 *masks, MaskShift shifts[3]);

#endif
