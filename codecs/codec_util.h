// Small pieces every native codec shares: the reader's output block, the
// BITMAPINFOHEADER of packed-DIB results, and palette copies.
#ifndef PX_CODECS_CODEC_UTIL_H
#define PX_CODECS_CODEC_UTIL_H

#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "pexilar_win.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

inline constexpr uint32_t kInfoHeaderSize = 40;
inline constexpr uint32_t kFileHeaderSize = 14;

// Rows of a packed DIB: padded to whole 32-bit words.
inline uint32_t DibStride(uint32_t width, uint32_t bits) { return ((width * bits + 31) >> 5) << 2; }

// Allocates the block a reader returns, sized product(factors) + addend
// through the checked-size rule. Null with error 1 when the size is refused or
// the allocation fails.
inline uint8_t *AllocReaderOutput(OutputImageBuffer &out, std::initializer_list<uint64_t> factors, uint64_t addend,
                                  int &error) {
    auto size = CheckedSize(factors, addend);
    if (!size || *size == 0 || !out.Alloc(*size)) {
        error = kErrNoMemory;
        return nullptr;
    }
    // A caller's allocator may hand back a block that is not zero-filled
    // (GlobalAlloc's blocks already are).
    if (out.UsesCallbacks()) std::memset(out.Data(), 0, *size);
    return static_cast<uint8_t *>(out.Data());
}

// The 40-byte header of a bottom-up BI_RGB DIB, as the readers write it.
inline void PutDibInfoHeader(uint8_t *p, uint32_t width, uint32_t height, uint32_t bits, uint32_t colorsUsed,
                             uint32_t colorsImportant = 0) {
    std::memset(p, 0, kInfoHeaderSize);
    WriteLE32(p, kInfoHeaderSize);
    WriteLE32(p + 4, width);
    WriteLE32(p + 8, height);
    WriteLE16(p + 12, 1);
    WriteLE16(p + 14, static_cast<uint16_t>(bits));
    WriteLE32(p + 20, DibStride(width, bits) * height);
    WriteLE32(p + 32, colorsUsed);
    WriteLE32(p + 36, colorsImportant);
}

inline void PutRgbQuad(uint8_t *p, const RGBQUAD &q) {
    p[0] = q.rgbBlue;
    p[1] = q.rgbGreen;
    p[2] = q.rgbRed;
    p[3] = q.rgbReserved;
}

inline RGBQUAD MakeRgbQuad(uint8_t red, uint8_t green, uint8_t blue, uint8_t reserved = 0) {
    RGBQUAD q;
    q.rgbBlue = blue;
    q.rgbGreen = green;
    q.rgbRed = red;
    q.rgbReserved = reserved;
    return q;
}

// Entries from `count` to 255 become copies of entry 0 (the readers' rule for
// palettes shorter than 256 entries).
inline void FillPaletteTail(RGBQUAD *palette, int count) {
    for (int i = count < 1 ? 1 : count; i < 256; ++i) palette[i] = palette[0];
}

// The line handles' common steps. A next-line call needs its handle and row
// (else `nullError`) and a row left (else 24); a destroy call its handle.
inline bool LineCallReady(const void *state, const void *row, bool rowLeft, int &error,
                          int nullError = kErrBadArgument) {
    if (!state || !row) {
        error = nullError;
        return false;
    }
    if (!rowLeft) {
        error = kErrPastLastLine;
        return false;
    }
    return true;
}

template <class State>
BOOL DestroyLineState(State *state, int &error, int nullError = kErrBadArgument) {
    if (!state) {
        error = nullError;
        return FALSE;
    }
    delete state;
    return TRUE;
}

// The whole-image writers: `height` rows through the codec's line writer,
// row y taken from rowAt(y), progress (y, height) after each; a failed row or
// a cancel (14) stops the loop.
template <class Codec, class State, class RowAt>
void WriteRowsThroughLines(Codec &codec, State *state, uint32_t height, RowAt &&rowAt) {
    for (uint32_t y = 0; y < height; ++y) {
        if (!codec.WriteNextLine(state, rowAt(y))) return;
        if (!ReportProgress(static_cast<int>(y), static_cast<int>(height))) {
            codec.error = kErrCancelled;
            return;
        }
    }
}

#endif
