// Small pieces every native codec shares: the reader's output block, the
// BITMAPINFOHEADER of packed-DIB results, and palette copies.
#ifndef PX_CODECS_CODEC_UTIL_H
#define PX_CODECS_CODEC_UTIL_H

#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/io/cpxio.h"
#include "core/line_registry.h"
#include "core/output_buffer.h"
#include "core/progress.h"
#include "gdi/dib.h"
#include "pexilar_win.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

inline constexpr uint32_t kFileHeaderSize = 14;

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
    DibHeader h;
    h.width = static_cast<int32_t>(width);
    h.height = static_cast<int32_t>(height);
    h.bitCount = static_cast<uint16_t>(bits);
    h.sizeImage = DibRowStride(width, bits).value_or(0) * height;
    h.clrUsed = colorsUsed;
    h.clrImportant = colorsImportant;
    WriteDibHeader(p, h);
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
    if (!ReclaimLineState(state)) {
        error = kErrInvalidIO;
        return FALSE;
    }
    return TRUE;
}

// The loop of every whole-image writer: row y of `height` goes to
// writeRow(y), which returns false on failure (its error set); progress
// (y, height) after each row, a cancel ending with 14. False when the loop
// stopped early.
template <class WriteRow>
bool WriteRowsWithProgress(int &error, uint32_t height, WriteRow &&writeRow) {
    for (uint32_t y = 0; y < height; ++y) {
        if (!writeRow(y)) return false;
        if (!ReportProgress(static_cast<int>(y), static_cast<int>(height))) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

// What a whole-image writer returns: the destination's size, or 0 when the
// write failed (the bytes written stay written) or the size cannot be had.
inline UINT32 WrittenSize(int error, CPXIO &io) {
    UINT32 size = 0;
    if (error != kErrNone || !io.GetSize(&size)) return 0;
    return size;
}

#endif
