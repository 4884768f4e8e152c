// The images that the own-format readers return: packed top-down rows, or a
// packed DIB (a BITMAPINFOHEADER, the colour table for 8 bits, then bottom-up
// rows padded to 4 bytes).
#ifndef PX_CODECS_IMAGE_RESULT_H
#define PX_CODECS_IMAGE_RESULT_H

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "pexilar_win.h"

#include <cstdint>
#include <optional>

struct ReaderDIBLayout {
    UINT32 stride = 0;     // bytes of one row
    UINT32 pixelStart = 0; // header and colour table
    UINT32 size = 0;       // the whole block
};

// The layout of a width x height DIB of 8, 24 or 32 bits (8 bits carry 256
// table entries); nullopt when it exceeds the caller-memory limit.
std::optional<ReaderDIBLayout> ReaderDIBLayoutOf(UINT32 width, UINT32 height, UINT32 bits);

// Writes the header {40, width, height (bottom-up), 1 plane, bits, BI_RGB,
// stride x height, no resolution, 256 colours used for 8 bits else 0} and, for
// 8 bits, the 256 palette entries.
void WriteReaderDIBHeader(uint8_t *block, UINT32 width, UINT32 height, UINT32 bits, const ReaderDIBLayout &layout,
                          const RGBQUAD *palette);

// Turns one row of R,G,B (or R,G,B,A) pixels into B,G,R (B,G,R,A) in place.
void RowToBGR(uint8_t *row, UINT32 width, UINT32 bytesPerPixel);

// Reads `height` rows of `outBytes` bytes a pixel through readRow(row), which
// returns an API error, into a new OutputImageBuffer: top row first as packed
// rows, or into a DIB of outBytes x 8 bits from its last row upward (3- and
// 4-byte rows turned to B,G,R order). Progress is reported after each row. On
// any failure the image is freed, `error` set and null returned.
template <class ReadRow>
void *ReadRowsIntoImage(int &error, UINT32 width, UINT32 height, UINT32 outBytes, bool dib, const RGBQUAD *palette,
                        ReadRow &&readRow) {
    std::optional<ReaderDIBLayout> layout;
    if (dib) {
        layout = ReaderDIBLayoutOf(width, height, outBytes * 8);
    } else if (auto size = CheckedSize({width, height, outBytes})) {
        layout = ReaderDIBLayout{width * outBytes, 0, *size};
    }
    OutputImageBuffer image;
    if (!layout || !image.Alloc(layout->size ? layout->size : 1)) {
        error = kErrNoMemory;
        return nullptr;
    }
    uint8_t *base = static_cast<uint8_t *>(image.Data());
    if (dib) WriteReaderDIBHeader(base, width, height, outBytes * 8, *layout, palette);
    for (UINT32 i = 0; i < height; ++i) {
        const UINT32 at = dib ? height - 1 - i : i;
        uint8_t *row = base + layout->pixelStart + static_cast<size_t>(at) * layout->stride;
        error = readRow(row);
        if (error == kErrNone && dib && outBytes >= 3) RowToBGR(row, width, outBytes);
        if (error == kErrNone && !ReportProgress(static_cast<int>(i), static_cast<int>(height))) error = kErrCancelled;
        if (error != kErrNone) {
            return nullptr;
        }
    }
    return image.Release();
}

#endif
