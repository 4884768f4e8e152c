/*
 * Reads TGA images into packed pixel buffers or DIBs, and writes uncompressed TGA files row by
 * row. A read parses the 18-byte header into header_, which the later steps consult. ReadPrologue
 * then consumes the id field and colour map, so that the source stands at the first pixel when
 * DecodeRows starts. DecodeRows pulls pixels through NextPixel, which hides run-length packets,
 * and hands each one to a store callback that knows the output layout. A failure during the rows
 * sets error, yet the block is still returned with what was decoded. Writing goes through
 * InitWriteLines, WriteNextLine per row and DestroyWriteLines, and Write is a loop over these.
 */
#include "codecs/tga/tga_codec.h"

#include "codecs/codec_util.h"
#include "core/debug.h"
#include "core/progress.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kHeaderBytes = 18;
constexpr int kFooterBytes = 26;  // TGA 2.0: two offsets and "TRUEVISION-XFILE.\0"
constexpr int kExtensionBytes = 495;
constexpr uint8_t kTopDown = 0x20;
// Width and height are stored as 16-bit fields, so a larger value could not be written to the
// header.
constexpr UINT32 kMaxTgaDimension = 0xFFFF;

// One entry or pixel of `bytes` bytes: 1 grey, 2 a 5-5-5 word, 3 B, G, R,
// 4 B, G, R, A.
void DecodeColor(const uint8_t *b, int bytes, uint8_t &blue, uint8_t &green, uint8_t &red, uint8_t &alpha) {
    alpha = 255;
    switch (bytes) {
        case 1:
            blue = green = red = b[0];
            break;
        case 2: {
            const uint16_t w = ReadLE16(b);
            // Five-bit samples are shifted up to eight bits without filling the low bits, so 31
            // becomes 248, not 255. The top bit of the word is ignored and alpha stays 255.
            red = static_cast<uint8_t>(((w >> 10) & 31) << 3);
            green = static_cast<uint8_t>(((w >> 5) & 31) << 3);
            blue = static_cast<uint8_t>((w & 31) << 3);
            break;
        }
        case 3:
            blue = b[0], green = b[1], red = b[2];
            break;
        default:
            blue = b[0], green = b[1], red = b[2], alpha = b[3];
            break;
    }
}

}  // namespace

// Leaves the source just after the header, where the id field begins. It accepts any field values;
// each caller checks those it depends on.
BOOL TgaCodec::ReadHeader(CPXIO &io) {
    uint8_t b[kHeaderBytes];
    if (!io.ReadExact(b, kHeaderBytes)) {
        error = kErrRead;
        return FALSE;
    }
    TgaHeader &h = header_;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.mapFirst = ReadLE16(b + 3);
    h.mapLength = ReadLE16(b + 5);
    h.mapEntryBits = b[7];
    h.xOrigin = ReadLE16(b + 8);
    h.yOrigin = ReadLE16(b + 10);
    h.width = ReadLE16(b + 12);
    h.height = ReadLE16(b + 14);
    h.pixelBits = b[16];
    h.descriptor = b[17];
    // Types 9 to 11 are the run-length forms of 1 to 3. Higher values set this too, but TypeKnown
    // or the type tests in ReadEightBit refuse them before pixels are read.
    runLength_ = h.imageType >= 9;
    return TRUE;
}

// 1 and 9 are colour-mapped, 2 and 10 true colour, 3 and 11 grey.
bool TgaCodec::TypeKnown() const {
    const int t = header_.imageType;
    return (t >= 1 && t <= 3) || (t >= 9 && t <= 11);
}

BOOL TgaCodec::GetDims(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *bits) {
    if (!ReadHeader(io)) return FALSE;
    if (header_.pixelBits > 32 || !TypeKnown()) {
        error = kErrTgaType;
        return FALSE;
    }
    if (width) *width = header_.width;
    if (height) *height = header_.height;
    if (bits) *bits = header_.pixelBits;
    return TRUE;
}

// Fills table slots from mapFirst on, and needs the source to stand just after the id field. Slots
// below mapFirst keep what the caller put there, which is why both callers zero the table first.
bool TgaCodec::ReadColorMap(CPXIO &io, RGBQUAD *table, int &count) {
    const TgaHeader &h = header_;
    // Rounds up to whole bytes: a 15-bit entry takes 2. Entries wider than 4 bytes are still
    // stepped over at full size, but only their first 4 are decoded.
    const int bytes = (h.mapEntryBits + 7) / 8;
    // The whole map is read even if part of it falls outside the table, because the pixel data
    // follows directly after it.
    std::vector<uint8_t> map(static_cast<size_t>(h.mapLength) * bytes);
    if (!map.empty() && !io.ReadExact(map.data(), static_cast<UINT32>(map.size()))) return false;
    for (int i = 0; i < h.mapLength; ++i) {
        const int slot = h.mapFirst + i;
        if (slot > 255) break;  // entries beyond the 256-entry table are dropped
        RGBQUAD &q = table[slot];
        if (bytes == 0) continue;
        DecodeColor(map.data() + static_cast<size_t>(i) * bytes, std::min(bytes, 4), q.rgbBlue, q.rgbGreen, q.rgbRed,
                    q.rgbReserved);
    }
    // The count includes the unused slots before mapFirst: a map of 16 entries starting at 16
    // gives 32.
    count = std::min(h.mapFirst + h.mapLength, 256);
    FillPaletteTail(table, count);
    return true;
}

// The palette must have room for 256 entries, as all of them are cleared whatever the map's
// length. Grey files without a map are refused here, whereas ReadEightBit gives them a grey ramp.
BOOL TgaCodec::GetPalette(CPXIO &io, int *count, RGBQUAD *palette) {
    if (!count || !palette) {
        error = kErrBadArgument;
        return FALSE;
    }
    if (!ReadHeader(io)) return FALSE;
    if (header_.pixelBits > 8) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    *count = 0;
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    if (!TypeKnown() || header_.colorMapType == 0) {
        error = kErrTgaType;
        return FALSE;
    }
    // The id length is a single byte, so 255 bytes hold the longest one. The content is read only
    // to move past it.
    uint8_t id[255];
    if (header_.idLength && !io.ReadExact(id, header_.idLength)) {
        error = kErrRead;
        return FALSE;
    }
    int n = 0;
    if (!ReadColorMap(io, palette, n)) {
        error = kErrRead;
        return FALSE;
    }
    *count = n;
    return TRUE;
}

// Needs pixelBits of at most 32, since b holds four bytes; ReadTrueColor and ReadEightBit check
// this before decoding.
bool TgaCodec::ReadRawPixel(Pixel &p) {
    const int bytes = (header_.pixelBits + 7) / 8;
    uint8_t b[4] = {};
    for (int i = 0; i < bytes; ++i)
        if (!reader_.Next(b[i])) return false;
    // The index matters only to mapped and 8-bit reads, the colours only to true-colour ones. Both
    // are filled because this method does not know which store will use them.
    p.index = bytes >= 2 ? ReadLE16(b) : b[0];
    DecodeColor(b, bytes, p.blue, p.green, p.red, p.alpha);
    return true;
}

// Returns one pixel per call, keeping the state of the open packet in packetLeft_, repeat_ and
// current_ between calls.
bool TgaCodec::NextPixel(Pixel &p) {
    if (!runLength_) return ReadRawPixel(p);
    if (packetLeft_ == 0) {
        uint8_t h;
        if (!reader_.Next(h)) return false;
        // The low seven bits hold the count less one, the top bit marks a repeat. So 0x83 means
        // one stored pixel used 4 times, and 0x02 means 3 pixels stored one by one.
        packetLeft_ = (h & 0x7F) + 1;
        repeat_ = (h & 0x80) != 0;
        // Packets may run across rows: only the count and the pixel persist.
        if (repeat_ && !ReadRawPixel(current_)) return false;
    }
    --packetLeft_;
    if (repeat_) {
        p = current_;
        return true;
    }
    return ReadRawPixel(p);
}

// Only reports what it finds through DebugMessage and never sets error. It moves the source
// position, so it has to run after the pixels are decoded.
void TgaCodec::ProbeFooter(CPXIO &io) {
    // The footer is optional (TGA 2.0): a file without one, or too short to
    // hold one, is complete all the same.
    uint8_t f[kFooterBytes];
    if (!io.Seek(-kFooterBytes, 2) || !io.ReadExact(f, kFooterBytes)) return;
    // The 18 bytes compared are the 17 visible characters and the terminating null.
    if (std::memcmp(f + 8, "TRUEVISION-XFILE.", 18) != 0) return;
    DebugMessage(0, "Found TGA footer\n");
    const uint32_t extension = ReadLE32(f), developer = ReadLE32(f + 4);
    uint8_t ext[kExtensionBytes];
    // Seek takes a signed 32-bit offset, so a larger value would turn negative in the cast.
    if (extension != 0 && extension <= 0x7FFFFFFF && io.Seek(static_cast<INT32>(extension), 0) &&
        io.ReadExact(ext, kExtensionBytes))
        DebugMessage(0, "Found TGA extension\n");
    if (developer != 0) DebugMessage(0, "TGA has developer ext\n");
}

// Brings the source from the end of the header to the first pixel and leaves a 256-entry table. A
// map in the file is loaded even for unmapped types, and then takes precedence over the grey ramp.
bool TgaCodec::ReadPrologue(CPXIO &io, RGBQUAD *table, bool mapped, bool greyRamp) {
    const TgaHeader &h = header_;
    uint8_t id[255];
    if (h.idLength && !io.ReadExact(id, h.idLength)) {
        error = kErrRead;
        return false;
    }
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    if (h.colorMapType) {
        int n;
        if (!ReadColorMap(io, table, n)) {
            error = kErrRead;
            return false;
        }
    } else if (mapped) {
        // A mapped image without a map has no colours to look up.
        error = kErrTgaType;
        return false;
    } else if (greyRamp) {
        for (int i = 0; i < 256; ++i) table[i] = MakeRgbQuad(uint8_t(i), uint8_t(i), uint8_t(i), 255);
    }
    // A 0-bit pixel takes no bytes, so any number of them would "decode"
    // from nothing: refused as unusable, like a zero size.
    if (h.width == 0 || h.height == 0 || h.pixelBits == 0) {
        error = kErrTgaType;
        return false;
    }
    return true;
}

template <class Store>
void TgaCodec::DecodeRows(CPXIO &io, uint8_t *pixels, uint64_t rowBytes, bool dib, Store &&store) {
    const TgaHeader &h = header_;
    reader_.Attach(&io);
    // Output row order: a top-down file fills from the top; DIB rows run the
    // other way.
    const bool fromTop = ((h.descriptor & kTopDown) != 0) != dib;
    for (uint32_t y = 0; y < h.height; ++y) {
        uint8_t *row = pixels + (fromTop ? y : h.height - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < h.width; ++x) {
            Pixel p;
            if (!NextPixel(p)) {
                error = kErrRead;
                // Returning here leaves the rows already stored in place; the callers do not
                // discard the block.
                return;
            }
            store(row, x, p);
        }
        if (!ReportProgress(static_cast<int>(y), h.height)) {
            error = kErrCancelled;
            return;
        }
    }
}

void *TgaCodec::ReadTrueColor(CPXIO &io, UINT32 *width, UINT32 *height, int depth, bool dib) {
    const TgaHeader &h = header_;
    if (dib) {
        // For a DIB the requested depth is ignored: 24 and 32-bit files keep theirs, and others,
        // such as 16-bit ones, become 24.
        depth = (h.pixelBits == 24 || h.pixelBits == 32) ? h.pixelBits : 24;
    } else if (depth != 24 && depth != 32) {
        error = kErrBadArgument;
        return nullptr;
    }
    if (h.pixelBits < 8 || h.pixelBits > 32 || !TypeKnown()) {
        error = kErrTgaType;
        return nullptr;
    }
    RGBQUAD table[256];
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    if (!ReadPrologue(io, table, mapped, false)) return nullptr;
    const uint32_t bpp = static_cast<uint32_t>(depth) / 8;
    // DIB rows are padded to a multiple of four bytes, buffer rows are packed. At 24 bits, 5
    // pixels take 16 bytes in a DIB and 15 in a buffer.
    const uint64_t rowBytes =
        dib ? DibRowStride(h.width, static_cast<uint32_t>(depth)).value_or(0) : uint64_t(h.width) * bpp;
    const uint32_t headerBytes = dib ? kDibHeaderSize : 0;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {rowBytes, h.height}, headerBytes, error);
    if (!base) return nullptr;
    if (dib) PutDibInfoHeader(base, h.width, h.height, static_cast<uint32_t>(depth), 0);
    DecodeRows(io, base + headerBytes, rowBytes, dib, [&](uint8_t *row, uint32_t x, Pixel &p) {
        if (mapped) {
            // The table holds 256 entries: indices of 16-bit pixels wrap
            // into it rather than reading past it.
            const RGBQUAD &q = table[p.index & 0xFF];
            p.red = q.rgbRed, p.green = q.rgbGreen, p.blue = q.rgbBlue, p.alpha = q.rgbReserved;
        }
        // DIB pixels are B, G, R(, A); buffers R, G, B(, A).
        uint8_t *o = row + x * bpp;
        o[0] = dib ? p.blue : p.red, o[1] = p.green, o[2] = dib ? p.red : p.blue;
        if (bpp == 4) o[3] = p.alpha;
    });
    if (width) *width = h.width;
    if (height) *height = h.height;
    ProbeFooter(io);
    return out.Release();
}

// Stores indices rather than colours; grey files use their sample as an index into the ramp. The
// caller's palette is filled only for a plain buffer, since a DIB carries its own.
void *TgaCodec::ReadEightBit(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, bool dib) {
    const TgaHeader &h = header_;
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    const bool grey = h.imageType == 3 || h.imageType == 11;
    if (h.pixelBits > 8 || (!mapped && !grey)) {
        error = kErrNoPaletteOrDepth;
        return nullptr;
    }
    // Pixels of no bits would take no data at all: a header could then
    // claim 65535 x 65535 of them for free.
    if (h.pixelBits == 0) {
        error = kErrTgaType;
        return nullptr;
    }
    RGBQUAD table[256];
    if (!ReadPrologue(io, table, mapped, true)) return nullptr;
    const uint64_t rowBytes = dib ? DibRowStride(h.width, 8).value_or(0) : h.width;
    // The extra 1024 bytes are the DIB's colour table, 256 entries of 4 bytes between header and
    // pixels.
    const uint32_t headerBytes = dib ? kDibHeaderSize + 1024 : 0;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {rowBytes, h.height}, headerBytes, error);
    if (!base) return nullptr;
    if (dib) {
        PutDibInfoHeader(base, h.width, h.height, 8, 256);
        for (int i = 0; i < 256; ++i) PutRgbQuad(base + kDibHeaderSize + 4 * i, table[i]);
    } else if (palette) {
        std::memcpy(palette, table, sizeof(table));
    }
    DecodeRows(io, base + headerBytes, rowBytes, dib,
               [](uint8_t *row, uint32_t x, const Pixel &p) { row[x] = static_cast<uint8_t>(p.index); });
    if (width) *width = h.width;
    if (height) *height = h.height;
    ProbeFooter(io);
    return out.Release();
}

void *TgaCodec::Read(CPXIO &io, UINT32 *width, UINT32 *height, int depth, RGBQUAD *palette, UINT32 flags) {
    // Flag 2 asks for a DIB, whose depth follows from the file, so the depth argument is not
    // checked on this path.
    if (flags & 2) {
        if (!ReadHeader(io)) return nullptr;
        return header_.pixelBits <= 8 ? ReadEightBit(io, width, height, palette, true)
                                      : ReadTrueColor(io, width, height, depth, true);
    }
    if (depth != 8 && depth != 24 && depth != 32) {
        error = kErrBadArgument;
        return nullptr;
    }
    if (!ReadHeader(io)) return nullptr;
    return depth == 8 ? ReadEightBit(io, width, height, palette, false) : ReadTrueColor(io, width, height, depth, false);
}

// ---- writing ----

TgaWriteLinesState *TgaCodec::InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int depth,
                                             const RGBQUAD *palette) {
    // Width and height are 16-bit header fields.
    if (width == 0 || height == 0 || width > kMaxTgaDimension || height > kMaxTgaDimension ||
        (depth != 24 && depth != 32 && !(depth == 8 && palette))) {
        error = kErrBadArgument;
        return nullptr;
    }
    // The unique_ptr frees the state on each early return below, until PublishLineState takes it
    // over.
    std::unique_ptr<TgaWriteLinesState> s(new (std::nothrow) TgaWriteLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    uint8_t b[kHeaderBytes] = {};
    WriteLE16(b + 12, static_cast<uint16_t>(width));
    WriteLE16(b + 14, static_cast<uint16_t>(height));
    if (depth == 32) {
        b[2] = 2, b[16] = 32, b[17] = 0x28;  // top-down, 8 alpha bits
    } else if (depth == 24) {
        b[2] = 2, b[16] = 24, b[17] = 0x20;
    } else {
        b[1] = 1, b[2] = 1;
        // 256 map entries of 24 bits each, indexed by 8-bit pixels.
        WriteLE16(b + 5, 256);
        b[7] = 24, b[16] = 8, b[17] = 0x20;
    }
    bool ok = io.Write(b, kHeaderBytes) != FALSE;
    if (ok && depth == 8) {
        uint8_t map[256 * 3];
        for (int i = 0; i < 256; ++i) {
            map[3 * i] = palette[i].rgbBlue;
            map[3 * i + 1] = palette[i].rgbGreen;
            map[3 * i + 2] = palette[i].rgbRed;
        }
        ok = io.Write(map, sizeof(map)) != FALSE;
    }
    if (!ok) {
        error = kErrWrite;
        return nullptr;
    }
    s->bytesPerPixel = static_cast<uint32_t>(depth) / 8;
    s->width = width;
    s->height = height;
    try {
        s->row.resize(static_cast<size_t>(width) * s->bytesPerPixel);
        // The state holds its own CPXIO, copied from the caller's, for the later row calls.
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
    return PublishLineState(std::move(s));
}

// Takes the next row from the top, as packed R,G,B(,A) or indices. Calls beyond the declared
// height are refused by the readiness check.
BOOL TgaCodec::WriteNextLine(TgaWriteLinesState *s, const BYTE *row) {
    if (!LineCallReady(s, row, s && s->rowsWritten < s->height, error, kErrNoMemory)) return FALSE;
    // The red and blue swap is done on a copy, so the caller's row stays unchanged.
    std::memcpy(s->row.data(), row, s->row.size());
    if (s->bytesPerPixel == 3) SwapRedBlueRow3(s->row.data(), s->width);
    if (s->bytesPerPixel == 4) SwapRedBlueRow4(s->row.data(), s->width);
    if (!s->io->Write(s->row.data(), static_cast<UINT32>(s->row.size()))) {
        error = kErrWrite;
        return FALSE;
    }
    ++s->rowsWritten;
    return TRUE;
}

BOOL TgaCodec::DestroyWriteLines(TgaWriteLinesState *s) { return DestroyLineState(s, error, kErrNoMemory); }

UINT32 TgaCodec::Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette) {
    if (!image) {
        error = kErrBadArgument;
        return 0;
    }
    TgaWriteLinesState *s = InitWriteLines(io, width, height, depth, palette);
    if (!s) return 0;
    const size_t rowBytes = static_cast<size_t>(width) * s->bytesPerPixel;
    WriteRowsWithProgress(error, height, [&](uint32_t y) {
        return WriteNextLine(s, image + static_cast<size_t>(y) * rowBytes) != FALSE;
    });
    // Runs after a failed or cancelled loop too, so the state is released in each case.
    DestroyWriteLines(s);
    return WrittenSize(error, io);
}
