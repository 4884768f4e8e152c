#include "codecs/image_result.h"

#include "core/byte_order.h"
#include "core/checked_size.h"

#include <cstring>

std::optional<ReaderDIBLayout> ReaderDIBLayoutOf(UINT32 width, UINT32 height, UINT32 bits) {
    const auto stride = CheckedRowBytes(width, bits, 4);
    if (!stride) return std::nullopt;
    ReaderDIBLayout layout;
    layout.stride = *stride;
    layout.pixelStart = 40 + (bits == 8 ? 256 * 4 : 0);
    const auto size = CheckedSize({layout.stride, height}, layout.pixelStart);
    if (!size) return std::nullopt;
    layout.size = *size;
    return layout;
}

void WriteReaderDIBHeader(uint8_t *block, UINT32 width, UINT32 height, UINT32 bits, const ReaderDIBLayout &layout,
                          const RGBQUAD *palette) {
    std::memset(block, 0, 40);
    WriteLE32(block, 40);
    WriteLE32(block + 4, width);
    WriteLE32(block + 8, height);
    WriteLE16(block + 12, 1);
    WriteLE16(block + 14, static_cast<uint16_t>(bits));
    WriteLE32(block + 20, layout.stride * height);
    WriteLE32(block + 32, bits == 8 ? 256 : 0);
    if (bits == 8) {
        uint8_t *table = block + 40;
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = palette[i].rgbBlue;
            table[4 * i + 1] = palette[i].rgbGreen;
            table[4 * i + 2] = palette[i].rgbRed;
            table[4 * i + 3] = palette[i].rgbReserved;
        }
    }
}

void RowToBGR(uint8_t *row, UINT32 width, UINT32 bytesPerPixel) {
    for (UINT32 x = 0; x < width; ++x, row += bytesPerPixel) {
        const uint8_t t = row[0];
        row[0] = row[2];
        row[2] = t;
    }
}
