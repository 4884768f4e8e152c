/*
 * Lays out a packed DIB in memory, writes its header and colour table, and swaps red and blue in a
 * row. ReadRowsIntoImage uses these in order: the layout gives the size to allocate, the header
 * goes in first, then each 3- or 4-byte row is swapped after it is read.
 */
#include "codecs/image_result.h"

#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"

#include <cstring>

std::optional<ReaderDIBLayout> ReaderDIBLayoutOf(UINT32 width, UINT32 height, UINT32 bits) {
    const auto stride = DibRowStride(width, bits);
    if (!stride) return std::nullopt;
    ReaderDIBLayout layout;
    layout.stride = *stride;
    // A 5 x 2 image of 8 bits has a stride of 8, pixels from 40 + 1024 = 1064, and a size of 1064
    // + 2 x 8 = 1080.
    layout.pixelStart = kDibHeaderSize + (bits == 8 ? 256 * 4 : 0);
    const auto size = CheckedSize({layout.stride, height}, layout.pixelStart);
    if (!size) return std::nullopt;
    layout.size = *size;
    return layout;
}

void WriteReaderDIBHeader(uint8_t *block, UINT32 width, UINT32 height, UINT32 bits, const ReaderDIBLayout &layout,
                          const RGBQUAD *palette) {
    DibHeader header;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.bitCount = static_cast<uint16_t>(bits);
    header.sizeImage = layout.stride * height;
    header.clrUsed = bits == 8 ? 256 : 0;
    WriteDibHeader(block, header);
    if (bits == 8) std::memcpy(block + kDibHeaderSize, palette, 256 * sizeof(RGBQUAD));
}

void RowToBGR(uint8_t *row, UINT32 width, UINT32 bytesPerPixel) {
    if (bytesPerPixel == 3)
        SwapRedBlueRow3(row, width);
    else
        SwapRedBlueRow4(row, width);
}
