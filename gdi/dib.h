// The packed DIB: one block holding a BITMAPINFOHEADER, the colour table (or
// the three BI_BITFIELDS masks) and bottom-up rows padded to 32 bits, the
// layout GDI's DIB functions take. Readers that return a DIB, the DIB
// conversions and the DIB resizer and overlay build and read them through
// this header.
#ifndef PX_GDI_DIB_H
#define PX_GDI_DIB_H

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

#endif
