// Packed DIBs to image buffers, and the RLE decoder.
#include "gdi/dib_convert.h"

#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Widening to 64 bits before the negation matters for INT32_MIN, whose positive value, 2147483648,
// does not fit in 32 bits.
uint64_t AbsHeight(int32_t h) { return h < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h)) : static_cast<uint64_t>(h); }

// Colour-table entries the row decoder may read: biClrUsed, or 2^bits for 1
// to 8 bits when it is 0, at most 256 (no index reaches further).
uint32_t TableCount(const DibHeader &h) {
    if (h.bitCount < 1 || h.bitCount > 8) return 0;
    // A declared count above the depth's reach is cut down: a 4-bit DIB gets 16 entries for a
    // biClrUsed of 0 or 100, and 10 for a biClrUsed of 10.
    const uint32_t most = 1u << h.bitCount;
    return h.clrUsed == 0 || h.clrUsed > most ? most : h.clrUsed;
}

// Whether the header and table (the first `pixelStart` bytes) lie inside
// the DIB's block, when the DIB is a live block.
bool TableInBlock(const void *dib, size_t pixelStart) {
    // Asking at offset 0 gives the whole block's size. SIZE_MAX means the size cannot be known,
    // and the check then passes.
    const size_t size = BytesAfterInBlock(dib, 0);
    return size == SIZE_MAX || pixelStart <= size;
}

// The parts of a whole DIB: bits at the pixel start, table at offset 40, and
// how much of the block follows the bits when the DIB is a live block.
struct DibParts {
    const BYTE *bits = nullptr;
    const RGBQUAD *table = nullptr;
    // SIZE_MAX means unknown, which PartsToPixels takes as no limit for uncompressed rows.
    size_t bitsLimit = SIZE_MAX;
};

// Works out the pieces that DIBToRGB and DIBToRGBA pass on to the parts forms. When DIBPixelStart
// finds no pixel start, w.error stays as that call left it.
bool SplitDib(ImageWorker &w, const void *dib, DibParts &parts) {
    if (!dib) {
        w.error = kErrBadArgument;
        return false;
    }
    parts.bits = DIBPixelStart(w, dib);
    if (!parts.bits) return false;
    parts.table = reinterpret_cast<const RGBQUAD *>(static_cast<const BYTE *>(dib) + kDibHeaderSize);
    const size_t offset = static_cast<size_t>(parts.bits - static_cast<const BYTE *>(dib));
    // This must come before the limit is taken, because BytesAfterInBlock turns an offset past the
    // end into 0 and would hide that the header and table do not fit.
    if (!TableInBlock(dib, offset)) {
        w.error = kErrBadArgument;
        return false;
    }
    parts.bitsLimit = BytesAfterInBlock(dib, offset);
    return true;
}

// The shared body of the RGB and RGBA forms. Uncompressed and bitfield DIBs are decoded here row
// by row through DecodeDIBRow; any other compression goes to DecodeDIBRle, which refuses the ones
// it does not handle. The callers clear w.error first, so the early TRUE returns leave it at
// kErrNone.
BOOL PartsToPixels(ImageWorker &w, const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *table,
                   bool alphaWanted, BYTE alpha, BYTE *out, size_t bitsLimit) {
    if (!bits || !header || !out || ReadLE32(reinterpret_cast<const BYTE *>(header)) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const DibHeader h = ReadDibHeader(header);
    const UINT32 outBits = alphaWanted ? 32 : 24;
    const UINT32 *masks = nullptr;
    UINT32 maskWords[3];
    // The three masks sit where a colour table would otherwise begin, so a caller holding separate
    // pieces must still keep these 12 bytes directly behind the header. `masks` stays null for
    // plain RGB data.
    if (h.compression == kBiBitfields) {
        const BYTE *m = reinterpret_cast<const BYTE *>(header) + kDibHeaderSize;
        for (int j = 0; j < 3; ++j) maskWords[j] = ReadLE32(m + 4 * j);
        masks = maskWords;
    } else if (h.compression != kBiRgb) {
        return DecodeDIBRle(w, bits, outBits, header, table, out, bitsLimit);
    }
    if (h.width < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const uint64_t rows = AbsHeight(h.height);
    if (rows == 0 || h.width == 0) return TRUE;
    const auto stride = DibRowStride(static_cast<uint64_t>(h.width), h.bitCount);
    // The product itself is not used. The check refuses an output too large to address before the
    // first byte is written.
    const auto outSize = CheckedSize({static_cast<uint64_t>(h.width), rows, outBits / 8});
    if (!stride || !outSize) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    const bool known = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
                       h.bitCount == 24 || h.bitCount == 32;
    if (!known) return TRUE;  // a depth the row decoder does not know leaves the output alone
    // One check in 64 bits covers every row read below: a stride of 12 and 10 rows need 120 bytes
    // behind `bits`.
    if (bitsLimit != SIZE_MAX && static_cast<uint64_t>(*stride) * rows > bitsLimit) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Output rows carry no padding, unlike DIB rows, which fill up to four bytes: 3 pixels of 24
    // bits take 12 bytes in the DIB and 9 in the output.
    const size_t outRow = static_cast<size_t>(h.width) * (outBits / 8);
    const uint32_t count = TableCount(h);
    for (uint64_t r = 0; r < rows; ++r) {
        // A positive height means the bottom row is stored first. With 3 rows, output row 0 then
        // reads stored row 2; with a height of -3 it reads stored row 0.
        const uint64_t stored = h.height < 0 ? r : rows - 1 - r;
        // A failing row ends the conversion with the rows before it already written to `out`.
        if (!DecodeDIBRow(w, bits + static_cast<size_t>(stored) * *stride, out + static_cast<size_t>(r) * outRow,
                          static_cast<UINT32>(h.width), h.bitCount, table, count, masks, alphaWanted, alpha))
            return FALSE;
    }
    w.error = kErrNone;
    return TRUE;
}

}  // namespace

size_t BytesAfterInBlock(const void *block, size_t offset) {
    // GlobalSize answers 0 for anything that is not a live block, without
    // reading it.
    const SIZE_T size = GlobalSize(const_cast<void *>(block));
    if (size == 0) return SIZE_MAX;
    // Offsets at or past the end give 0 instead of wrapping round: in a block of 100 bytes, offset
    // 40 leaves 60 and offset 140 leaves 0.
    return offset >= size ? 0 : size - offset;
}

BOOL DIBPartsToRGB(ImageWorker &w, const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *table, BYTE *out,
                   size_t bitsLimit) {
    CallDepthGuard depth;
    w.error = kErrNone;
    return PartsToPixels(w, bits, header, table, false, 0, out, bitsLimit);
}

BOOL DIBPartsToRGBA(ImageWorker &w, const BYTE *bits, const BITMAPINFOHEADER *header, const RGBQUAD *table,
                    BYTE alpha, BYTE *out, size_t bitsLimit) {
    CallDepthGuard depth;
    w.error = kErrNone;
    return PartsToPixels(w, bits, header, table, true, alpha, out, bitsLimit);
}

BOOL DIBToRGB(ImageWorker &w, const void *dib, BYTE *out) {
    CallDepthGuard depth;
    DibParts p;
    if (!SplitDib(w, dib, p)) return FALSE;
    return DIBPartsToRGB(w, p.bits, static_cast<const BITMAPINFOHEADER *>(dib), p.table, out, p.bitsLimit);
}

BOOL DIBToRGBA(ImageWorker &w, const void *dib, BYTE alpha, BYTE *out) {
    CallDepthGuard depth;
    DibParts p;
    if (!SplitDib(w, dib, p)) return FALSE;
    return DIBPartsToRGBA(w, p.bits, static_cast<const BITMAPINFOHEADER *>(dib), p.table, alpha, out, p.bitsLimit);
}

// Fills the whole output with entry 0, then runs the code stream over it from the bottom line up.
// Pixels the stream jumps over or never reaches therefore keep entry 0, and data that end early
// still count as success.
BOOL DecodeDIBRle(ImageWorker &w, const BYTE *data, UINT32 outBits, const BITMAPINFOHEADER *header,
                  const RGBQUAD *table, BYTE *out, size_t dataLimit) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!data || !header || !out || ReadLE32(reinterpret_cast<const BYTE *>(header)) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    if (outBits != 8 && outBits != 24 && outBits != 32) {
        w.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    const DibHeader h = ReadDibHeader(header);
    // Compression and depth have to agree: RLE8 data declared as 4 bits a pixel are refused, as is
    // any compression that is not RLE.
    const bool four = h.compression == kBiRle4 && h.bitCount == 4;
    if (!four && !(h.compression == kBiRle8 && h.bitCount == 8)) {
        w.error = kErrBmpCompression;
        return FALSE;
    }
    if (h.width < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const uint64_t rows = AbsHeight(h.height);
    const uint64_t width = static_cast<uint64_t>(h.width);
    const uint64_t pixelBytes = outBits / 8;
    const auto outSize = CheckedSize({width, rows, pixelBytes});
    if (!outSize) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    // The data's end: biSizeImage, else the rest of the block that holds them.
    const size_t end = h.sizeImage ? std::min<size_t>(h.sizeImage, dataLimit) : dataLimit;
    // When both limits are known the smaller one holds: a biSizeImage of 500 with 300 bytes left
    // in the block ends the data at 300.
    if (end == SIZE_MAX) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const uint32_t count = TableCount(h);
    // Output bytes of each index (8 bits: the index itself).
    std::vector<std::array<BYTE, 4>> colour;
    try {
        colour.resize(256);
    } catch (const std::bad_alloc &) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    // Each index is decoded once as a one-pixel row of 8 bits, for RLE4 as well, so the colours
    // come from the same row decoder as those of uncompressed DIBs. Without a table the count
    // passed is 0.
    if (outBits != 8) {
        for (uint32_t i = 0; i < 256; ++i) {
            const BYTE index = static_cast<BYTE>(i);
            DecodeDIBRow(w, &index, colour[i].data(), 1, 8, table, table ? count : 0, nullptr, outBits == 32, 255);
        }
    } else {
        for (uint32_t i = 0; i < 256; ++i) colour[i][0] = static_cast<BYTE>(i);
    }
    // Every pixel starts as entry 0.
    for (size_t i = 0; i < *outSize; i += pixelBytes) std::memcpy(out + i, colour[0].data(), pixelBytes);
    // Both positions are signed and 64 bits wide: y drops below 0 when the rows are used up, which
    // ends the loop, and x may be moved past the width by a delta code.
    int64_t x = 0;
    int64_t y = static_cast<int64_t>(rows) - 1;  // the first line is the bottom one
    size_t at = 0;
    const size_t outRow = static_cast<size_t>(width * pixelBytes);
    // Pixels past the row's end are dropped; x advances by the pixels kept.
    auto emit = [&](BYTE index) {
        if (static_cast<uint64_t>(x) >= width) return;
        std::memcpy(out + static_cast<size_t>(y) * outRow + static_cast<size_t>(x) * pixelBytes, colour[index].data(),
                    pixelBytes);
        ++x;
    };
    // Every read of `data` goes through here, so `at` cannot pass `end`. At the end of the data it
    // returns false and leaves `b` unchanged.
    auto next = [&](BYTE &b) {
        if (at >= end) return false;
        b = data[at++];
        return true;
    };
    BYTE n = 0, v = 0;
    // Testing y before each code is enough for emit, because y changes only in the end-of-line and
    // delta codes, which write no pixels.
    while (y >= 0 && next(n)) {
        if (n == 0 && (at - 1) % 2 == 1) {
            // A zero count at an odd offset: an empty run, its value byte skipped.
            if (!next(v)) break;
            continue;
        }
        if (!next(v)) break;
        if (n) {
            // An RLE4 run alternates the two halves of its value byte, high half first: a count of
            // 5 with 0x3A gives 3, A, 3, A, 3.
            for (int k = 0; k < n && static_cast<uint64_t>(x) < width; ++k)
                emit(four ? static_cast<BYTE>((k & 1) ? v & 0x0F : v >> 4) : v);
            continue;
        }
        // After a zero count the second byte is a code: 0 ends the line, 1 ends the bitmap, 2
        // moves the position, and 3 to 255 give the length of a run of literal indices.
        if (v == 0) {
            --y;
            x = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            BYTE dx = 0, dy = 0;
            if (!next(dx) || !next(dy)) break;
            x += dx;
            // Moving up the picture lowers y, as output rows count from the top: from x 4, y 9, a
            // delta of 3 and 2 leads to x 7, y 7.
            y -= dy;
        } else {
            // RLE4 packs two indices in a byte. For v = 5 that is 3 bytes; the low half of the
            // third is not emitted, since 2 * 2 + 1 is not below 5, and one pad byte follows
            // because 3 is odd.
            const size_t bytes = four ? (v + 1u) / 2 : v;
            for (size_t k = 0; k < bytes; ++k) {
                BYTE b = 0;
                if (!next(b)) return TRUE;
                if (four) {
                    emit(static_cast<BYTE>(b >> 4));
                    if (2 * k + 1 < v) emit(static_cast<BYTE>(b & 0x0F));
                } else {
                    emit(b);
                }
            }
            // Literal runs are padded to an even number of bytes. Without this skip the next count
            // would be read from the pad byte.
            if (bytes & 1) {
                BYTE pad = 0;
                if (!next(pad)) break;
            }
        }
    }
    return TRUE;
}

// Finds the bits from its own table size, then hands RLE data to the decoder or copies or unpacks
// plain rows. `palette` is filled before the pixels are decoded, so it may be written even when
// the call fails later; `colours` is set only on success.
BOOL DIBToColormapped(ImageWorker &w, const void *dib, UINT32 outBits, int *colours, RGBQUAD palette[256],
                      BYTE *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (outBits != 8 && outBits != 1) {
        w.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (!dib || !out || ReadLE32(static_cast<const BYTE *>(dib)) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const DibHeader h = ReadDibHeader(dib);
    if (h.bitCount == 0 || h.bitCount > 8 || h.bitCount > outBits) {
        w.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (h.compression != kBiRgb && h.compression != kBiRle8 && h.compression != kBiRle4) {
        w.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (h.width < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // For a 4-bit DIB with a biClrUsed of 0, n is 16 and the bits start at 40 + 64 = 104.
    const uint32_t n = std::min<uint32_t>(h.clrUsed ? h.clrUsed : 1u << h.bitCount, 256);
    const auto *base = static_cast<const BYTE *>(dib);
    const size_t start = kDibHeaderSize + 4 * static_cast<size_t>(n);
    if (!TableInBlock(dib, start)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const size_t available = BytesAfterInBlock(dib, start);
    const auto *table = reinterpret_cast<const RGBQUAD *>(base + kDibHeaderSize);
    // Only the first n entries are written; the rest of the caller's 256 keep their contents.
    if (palette) std::memcpy(palette, table, 4 * static_cast<size_t>(n));
    // Asking the decoder for 8 bits gives plain indices. With outBits 1 the DIB has 1 bit a pixel,
    // and the decoder refuses that depth.
    if (h.compression != kBiRgb) {
        if (!DecodeDIBRle(w, base + start, 8, static_cast<const BITMAPINFOHEADER *>(dib), table, out, available))
            return FALSE;
        if (colours) *colours = static_cast<int>(n);
        return TRUE;
    }
    const uint64_t rows = AbsHeight(h.height);
    const uint64_t width = static_cast<uint64_t>(h.width);
    const auto stride = DibRowStride(width, h.bitCount);
    // Packed 1-bit rows round up to whole bytes: 10 pixels take 2 bytes.
    const uint64_t outStride = outBits == 8 ? width : (width + 7) / 8;
    if (!stride || !CheckedSize({outStride, rows})) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    if (available != SIZE_MAX && static_cast<uint64_t>(*stride) * rows > available) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    for (uint64_t r = 0; r < rows; ++r) {
        const BYTE *row = base + start + static_cast<size_t>(h.height < 0 ? r : rows - 1 - r) * *stride;
        BYTE *o = out + static_cast<size_t>(r * outStride);
        // Equal depths need only a copy, which drops the DIB's row padding. Shallower indices are
        // spread out to one a byte.
        if (outBits == h.bitCount)
            std::memcpy(o, row, static_cast<size_t>(outStride));
        else
            UnpackIndexRow(row, o, static_cast<UINT>(width), h.bitCount);
    }
    if (colours) *colours = static_cast<int>(n);
    return TRUE;
}
