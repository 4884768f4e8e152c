// Packed DIBs: the size rule, the accessors, the builders from the library's
// image buffers, and the row decoder.
#include "gdi/dib.h"
#include "imaging/colour/conversions.h"

#include "core/byte_order.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/colour/row_convert.h"

#include <cstring>

DibHeader ReadDibHeader(const void *dib) {
    const auto *p = static_cast<const uint8_t *>(dib);
    DibHeader h;
    h.size = ReadLE32(p);
    h.width = static_cast<int32_t>(ReadLE32(p + 4));
    h.height = static_cast<int32_t>(ReadLE32(p + 8));
    h.planes = ReadLE16(p + 12);
    h.bitCount = ReadLE16(p + 14);
    h.compression = ReadLE32(p + 16);
    h.sizeImage = ReadLE32(p + 20);
    h.xPelsPerMeter = static_cast<int32_t>(ReadLE32(p + 24));
    h.yPelsPerMeter = static_cast<int32_t>(ReadLE32(p + 28));
    h.clrUsed = ReadLE32(p + 32);
    h.clrImportant = ReadLE32(p + 36);
    return h;
}

void WriteDibHeader(void *dib, const DibHeader &h) {
    auto *p = static_cast<uint8_t *>(dib);
    WriteLE32(p, h.size);
    WriteLE32(p + 4, static_cast<uint32_t>(h.width));
    WriteLE32(p + 8, static_cast<uint32_t>(h.height));
    WriteLE16(p + 12, h.planes);
    WriteLE16(p + 14, h.bitCount);
    WriteLE32(p + 16, h.compression);
    WriteLE32(p + 20, h.sizeImage);
    WriteLE32(p + 24, static_cast<uint32_t>(h.xPelsPerMeter));
    WriteLE32(p + 28, static_cast<uint32_t>(h.yPelsPerMeter));
    WriteLE32(p + 32, h.clrUsed);
    WriteLE32(p + 36, h.clrImportant);
}

std::optional<uint32_t> DibRowStride(uint64_t width, uint64_t bits) { return CheckedRowBytes(width, bits, 4); }

namespace {

// Dimensions a header can hold (biWidth and biHeight are signed 32-bit).
bool DimensionsValid(uint32_t width, uint32_t height) {
    return width != 0 && height != 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu;
}

// A header as the builders write it: positive height (bottom-up rows), no
// compression, no resolution.
DibHeader BuilderHeader(uint32_t width, uint32_t height, uint16_t bits, uint32_t sizeImage) {
    DibHeader h;
    h.width = static_cast<int32_t>(width);
    h.height = static_cast<int32_t>(height);
    h.bitCount = bits;
    h.sizeImage = sizeImage;
    return h;
}

// Where a builder writes: the caller's buffer, or a new zero-filled block of
// `size` bytes (null with error 1 when the size is refused or not had).
class BuilderBlock {
public:
    BuilderBlock(int &error, void *out, std::optional<uint32_t> size) {
        if (!size) {
            error = kErrNoMemory;
            return;
        }
        if (out) {
            data_ = static_cast<BYTE *>(out);
            return;
        }
        data_ = static_cast<BYTE *>(AllocCallerBlock(*size));
        owned_ = data_ != nullptr;
        if (!data_) error = kErrNoMemory;
    }
    ~BuilderBlock() {
        if (owned_) GlobalFree(data_);
    }
    BuilderBlock(const BuilderBlock &) = delete;
    BuilderBlock &operator=(const BuilderBlock &) = delete;
    BYTE *Data() const { return data_; }
    // The finished DIB: a new block now belongs to the caller.
    void *Release() {
        owned_ = false;
        return data_;
    }

private:
    BYTE *data_ = nullptr;
    bool owned_ = false;
};

// Packed top-down rows of `pixelBytes` bytes a pixel to bottom-up rows of
// `destinationStride`; with `swap` the first and third byte of every pixel
// change places (R, G, B becomes B, G, R). Only pixel bytes are written.
void PutRowsBottomUp(const BYTE *source, BYTE *destination, uint32_t width, uint32_t height,
                     uint32_t destinationStride, uint32_t pixelBytes, bool swap) {
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *in = source + static_cast<size_t>(height - 1 - y) * rowBytes;
        BYTE *row = destination + static_cast<size_t>(y) * destinationStride;
        std::memcpy(row, in, rowBytes);
        if (swap) (pixelBytes == 3 ? SwapRedBlueRow3 : SwapRedBlueRow4)(row, width);
    }
}

const RGBQUAD kBlack = {0, 0, 0, 0};

}  // namespace

UINT32 GetPXDIBSize(ImageWorker &w, UINT32 width, UINT32 height, UINT32 bits, UINT32 colours) {
    CallDepthGuard depth;
    w.error = kErrNone;
    uint64_t table = 0;
    switch (bits) {
    case 1:
        table = 8;  // a two-entry table, whatever the count
        break;
    case 4:
    case 8:
        table = 4ull * colours;
        break;
    case 24:
    case 32:
        break;
    default:
        w.error = kErrBadArgument;
        return 0;
    }
    const auto stride = DibRowStride(width, bits);
    const auto size = stride ? CheckedSize({*stride, height}, kDibHeaderSize + table) : std::nullopt;
    if (!size) {
        w.error = kErrNoMemory;
        return 0;
    }
    return *size;
}

BYTE *DIBPixelStart(ImageWorker &w, const void *dib) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!dib || ReadLE32(static_cast<const BYTE *>(dib)) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    const DibHeader h = ReadDibHeader(dib);
    // In 64 bits: 4 x biClrUsed passes 2^32 from 0x3FFFFFF6 entries on, and
    // a 32-bit size_t would wrap it to a start inside the header. No block
    // can hold a table that large, so such a header is refused.
    uint64_t offset = kDibHeaderSize;
    if (h.bitCount >= 1 && h.bitCount <= 8)
        offset += 4 * static_cast<uint64_t>(h.clrUsed ? h.clrUsed : 1u << h.bitCount);
    else if (h.compression == kBiBitfields)
        offset += kDibMasksBytes;
    if (offset > kMaxCallerBlock) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    return const_cast<BYTE *>(static_cast<const BYTE *>(dib)) + static_cast<size_t>(offset);
}

RGBQUAD *GetDIBColorTable(ImageWorker &w, const void *dib, int *count) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!dib || !count) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    *count = 0;
    const DibHeader h = ReadDibHeader(dib);
    if (h.size != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    if (h.bitCount < 1 || h.bitCount > 8) {
        w.error = kErrNoPaletteOrDepth;
        return nullptr;
    }
    *count = static_cast<int>(h.clrUsed);
    return reinterpret_cast<RGBQUAD *>(const_cast<BYTE *>(static_cast<const BYTE *>(dib)) + kDibHeaderSize);
}

BOOL RGBToDIBRows(ImageWorker &w, const BYTE *rgb, BYTE *destination, UINT32 width, UINT32 height,
                  UINT32 destinationStride, BOOL alreadyBGR) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb || !destination || !width || !height) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    PutRowsBottomUp(rgb, destination, width, height, destinationStride, 3, !alreadyBGR);
    return TRUE;
}

void *RGBToDIB(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, void *out, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgb || !DimensionsValid(width, height)) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    const auto stride = DibRowStride(width, 24);
    BuilderBlock block(w.error, out, stride ? CheckedSize({*stride, height}, kDibHeaderSize) : std::nullopt);
    if (!block.Data()) return nullptr;
    if (!RGBToDIBRows(w, rgb, block.Data() + kDibHeaderSize, width, height, *stride, flags & 1)) return nullptr;
    WriteDibHeader(block.Data(), BuilderHeader(width, height, 24, *stride * height));
    return block.Release();
}

void *RGBAToDIB(ImageWorker &w, const BYTE *rgba, UINT32 width, UINT32 height, void *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!rgba || !DimensionsValid(width, height)) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    // Rows of 32-bit pixels are whole words: no padding.
    const auto imageBytes = CheckedSize({width, 4, height});
    BuilderBlock block(w.error, out, imageBytes ? CheckedSize({*imageBytes}, kDibHeaderSize) : std::nullopt);
    if (!block.Data()) return nullptr;
    PutRowsBottomUp(rgba, block.Data() + kDibHeaderSize, width, height, width * 4, 4, true);
    WriteDibHeader(block.Data(), BuilderHeader(width, height, 32, *imageBytes));
    return block.Release();
}

void *EightBitToDIB(ImageWorker &w, const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours, UINT32 bits,
                    const RGBQUAD *palette, void *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // A table of 1 to 256 colours is required: with biClrUsed 0 every reader
    // would take the table to hold 2^bits entries that the block lacks.
    if (!image8 || !palette || colours == 0 || colours > 256 || !DimensionsValid(width, height) || bits > 0xFFFF) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    const auto stride = DibRowStride(width, bits);
    BuilderBlock block(w.error, out,
                       stride ? CheckedSize({*stride, height}, kDibHeaderSize + 4ull * colours) : std::nullopt);
    if (!block.Data()) return nullptr;
    DibHeader h = BuilderHeader(width, height, static_cast<uint16_t>(bits), *stride * height);
    h.clrUsed = h.clrImportant = colours;
    WriteDibHeader(block.Data(), h);
    std::memcpy(block.Data() + kDibHeaderSize, palette, 4 * static_cast<size_t>(colours));
    // Other depths get the header and table only.
    if (bits == 1 || bits == 4 || bits == 8) {
        // Each row is packed on its own (completed with zero bits); the
        // packer's own w.error does not concern the result.
        ImageWorker packer;
        BYTE *rows = block.Data() + kDibHeaderSize + 4 * static_cast<size_t>(colours);
        for (uint32_t y = 0; y < height; ++y)
            PackIndexBits(packer, image8 + static_cast<size_t>(height - 1 - y) * width, width, 1,
                          static_cast<int>(width),  // below 2^31, checked above
                          rows + static_cast<size_t>(y) * *stride, bits);
    }
    return block.Release();
}

void *OneBitToDIB(ImageWorker &w, const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette, void *out) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image1 || !palette || !DimensionsValid(width, height)) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    const auto stride = DibRowStride(width, 1);
    BuilderBlock block(w.error, out, stride ? CheckedSize({*stride, height}, kDibHeaderSize + 8) : std::nullopt);
    if (!block.Data()) return nullptr;
    DibHeader h = BuilderHeader(width, height, 1, *stride * height);
    h.clrUsed = 2;
    WriteDibHeader(block.Data(), h);
    std::memcpy(block.Data() + kDibHeaderSize, palette, 8);
    const size_t rowBytes = (static_cast<size_t>(width) + 7) >> 3;
    BYTE *rows = block.Data() + kDibHeaderSize + 8;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows + static_cast<size_t>(y) * *stride, image1 + static_cast<size_t>(height - 1 - y) * rowBytes,
                    rowBytes);
    return block.Release();
}

void *AllocateDIB(ImageWorker &w, UINT32 width, UINT32 height, UINT32 bits, const RGBQUAD *palette, UINT32 colours) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const bool indexed = bits <= 8;
    if (bits > 32 || (indexed && (!palette || colours < 2 || colours > 256)) || !DimensionsValid(width, height)) {
        w.error = kErrBadArgument;
        return nullptr;
    }
    // The size rule gives a 1-bit DIB two entries and a DIB above 8 bits
    // none; the header then says so too, so that no reader looks for a table
    // beyond the block.
    if (bits == 1) colours = 2;
    if (!indexed) colours = 0;
    const UINT32 size = GetPXDIBSize(w, width, height, bits, colours);
    if (!size) return nullptr;
    BuilderBlock block(w.error, nullptr, size);
    if (!block.Data()) return nullptr;
    DibHeader h = BuilderHeader(width, height, static_cast<uint16_t>(bits), *DibRowStride(width, bits) * height);
    h.clrUsed = colours;
    WriteDibHeader(block.Data(), h);
    if (colours) std::memcpy(block.Data() + kDibHeaderSize, palette, 4 * static_cast<size_t>(colours));
    return block.Release();
}

BOOL ComputeMaskShifts(const UINT32 *masks, MaskShift shifts[3]) {
    CallDepthGuard depth;
    if (!masks || !shifts) return FALSE;
    for (int j = 0; j < 3; ++j) {
        const uint32_t mask = masks[j] & 0xFFFF;
        // The top of the lowest run of set bits; a run that reaches the word's
        // end, or a zero mask, ends at bit 15.
        int bit = 0;
        while (bit < 16 && !(mask & (1u << bit))) ++bit;
        while (bit < 16 && (mask & (1u << bit))) ++bit;
        const int top = bit == 16 ? 15 : bit - 1;
        // A top bit of 8 moves right by one (a left shift of -1 would be
        // meaningless).
        shifts[j] = top <= 7 ? MaskShift{static_cast<uint32_t>(7 - top), false}
                             : MaskShift{static_cast<uint32_t>(top - 7), true};
    }
    return TRUE;
}

BOOL DecodeDIBRow(ImageWorker &worker, const BYTE *source, BYTE *destination, UINT32 width, UINT32 bits,
                  const RGBQUAD *palette, UINT32 paletteCount, const UINT32 *masks, BOOL alphaWanted, BYTE alpha) {
    CallDepthGuard depth;
    worker.error = kErrNone;
    if (!source || !destination) {
        worker.error = kErrBadArgument;
        return FALSE;
    }
    const size_t step = alphaWanted ? 4 : 3;
    auto put = [&](uint32_t x, uint32_t r, uint32_t g, uint32_t b, BYTE a) {
        BYTE *o = destination + x * step;
        o[0] = static_cast<BYTE>(r);
        o[1] = static_cast<BYTE>(g);
        o[2] = static_cast<BYTE>(b);
        if (alphaWanted) o[3] = a;
    };
    auto putIndex = [&](uint32_t x, uint32_t index) {
        const RGBQUAD &q = (palette && index < paletteCount) ? palette[index] : kBlack;
        put(x, q.rgbRed, q.rgbGreen, q.rgbBlue, alpha);
    };
    switch (bits) {
    case 1:
        for (uint32_t x = 0; x < width; ++x) putIndex(x, (source[x >> 3] >> (7 - (x & 7))) & 1);
        return TRUE;
    case 4:
        for (uint32_t x = 0; x < width; ++x) putIndex(x, (x & 1) ? source[x >> 1] & 0x0F : source[x >> 1] >> 4);
        return TRUE;
    case 8:
        for (uint32_t x = 0; x < width; ++x) putIndex(x, source[x]);
        return TRUE;
    case 16: {
        MaskShift shift[3];
        const bool fields = ComputeMaskShifts(masks, shift);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t w = ReadLE16(source + 2 * static_cast<size_t>(x));
            if (fields) {
                // The channel's bits moved to the top of a byte; the low bits
                // are not filled in (a 5-bit channel reaches 248).
                put(x, shift[0].Apply(w & masks[0] & 0xFFFF) & 0xFF, shift[1].Apply(w & masks[1] & 0xFFFF) & 0xFF,
                    shift[2].Apply(w & masks[2] & 0xFFFF) & 0xFF, alpha);
            } else {
                put(x, ((w >> 10) & 31) * 255 / 31, ((w >> 5) & 31) * 255 / 31, (w & 31) * 255 / 31, alpha);
            }
        }
        return TRUE;
    }
    case 24:
        if (alphaWanted) {
            RGBRowToRGBA(source, destination, width, alpha);
            SwapRedBlueRow4(destination, width);
        } else {
            std::memcpy(destination, source, 3 * static_cast<size_t>(width));
            SwapRedBlueRow3(destination, width);
        }
        return TRUE;
    case 32:
        // The pixel's own fourth byte, never the alpha argument.
        if (alphaWanted) {
            std::memcpy(destination, source, 4 * static_cast<size_t>(width));
            SwapRedBlueRow4(destination, width);
            return TRUE;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const BYTE *p = source + 4 * static_cast<size_t>(x);
            put(x, p[2], p[1], p[0], 0);
        }
        return TRUE;
    default:
        worker.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
}
