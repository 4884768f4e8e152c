/*
 * Decodes and encodes PCX images row by row, with whole-image calls built on top of the row calls.
 * Reading goes InitReadLines, ReadNextLine per row, DestroyReadLines; writing follows the same
 * three steps, and its last step also appends the palette of an 8-bit file, so skipping it leaves
 * such a file incomplete. The state object made by the Init call carries the header, palette, line
 * buffer and its own CPXIO copy between calls. Read and Write run these steps for a complete
 * picture. Failures are reported through the codec's `error` beside the return value.
 */
#include "codecs/pcx/pcx_codec.h"

#include "codecs/codec_util.h"
#include "core/progress.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 10;
// The 256-colour palette at the end of a version 5 file: 12, then 256 R, G, B.
constexpr int kTrailingPaletteBytes = 769;
constexpr uint8_t kPaletteMarker = 12;
constexpr int kMaxRun = 63;  // six count bits

// Accepted layouts are one plane of packed pixels, several one-bit planes, or three 8-bit planes;
// PixelIndex and the 24-bit branch of ReadNextLine cover just these.
bool SupportedLayout(uint32_t planes, uint32_t bits) {
    if (planes == 1) return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if (bits == 1) return planes == 2 || planes == 4 || planes == 8;
    return planes == 3 && bits == 8;
}

// Palette index of pixel x in a decoded line (planes after one another, each
// bytesPerLine bytes; plane i gives bit i of a multi-plane pixel).
inline uint32_t PixelIndex(const uint8_t *line, const PcxHeader &h, uint32_t x) {
    if (h.planes == 1) {
        // Packed pixels start at the high end of a byte. With 4 bits, x = 3 gives bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, the low nibble.
        const uint32_t bit = x * h.bitsPerPixel;
        return (line[bit >> 3] >> (8 - h.bitsPerPixel - (bit & 7))) & ((1u << h.bitsPerPixel) - 1);
    }
    uint32_t v = 0;
    // With four planes, a pixel set in planes 0 and 2 yields 1 | 4 = 5.
    for (uint32_t p = 0; p < h.planes; ++p)
        v |= ((line[p * h.bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1u) << p;
    return v;
}

}  // namespace

BOOL PcxCodec::ReadHeader(CPXIO &io, PcxHeader &h) {
    uint8_t b[kHeaderBytes];
    if (!io.Rewind() || !io.ReadExact(b, kHeaderBytes) || b[0] != kManufacturer ||
        (b[1] != 0 && b[1] != 2 && b[1] != 3 && b[1] != 5)) {
        error = kErrNotPcx;
        return FALSE;
    }
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bitsPerPixel = b[3];
    h.xmin = ReadLE16(b + 4);
    h.ymin = ReadLE16(b + 6);
    h.xmax = ReadLE16(b + 8);
    h.ymax = ReadLE16(b + 10);
    h.hres = ReadLE16(b + 12);
    h.vres = ReadLE16(b + 14);
    std::memcpy(h.colorMap, b + 16, 48);
    h.reserved = b[64];
    h.planes = b[65];
    h.bytesPerLine = ReadLE16(b + 66);
    h.paletteInfo = ReadLE16(b + 68);
    return TRUE;
}

// Moves the stream to its end when it looks for the trailing palette, so a caller that goes on to
// read rows must seek again. Total bits of 8 or more keep the trailer's colours or a grey ramp;
// smaller depths replace the first entries.
void PcxCodec::BuildPalette(CPXIO &io, const PcxHeader &h, RGBQUAD *palette) {
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    uint8_t trailer[kTrailingPaletteBytes];
    const bool has256 = h.version == 5 && h.manufacturer == kManufacturer && h.TotalBits() == 8;
    if (has256 && io.Seek(-kTrailingPaletteBytes, 2) && io.ReadExact(trailer, kTrailingPaletteBytes) &&
        trailer[0] == kPaletteMarker) {
        for (int i = 0; i < 256; ++i)
            palette[i] = MakeRgbQuad(trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]);
    } else {
        for (int i = 0; i < 256; ++i) palette[i] = MakeRgbQuad(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    const uint32_t total = h.TotalBits();
    if (total >= 8) return;
    int used;
    // A single one-bit plane is black and white whatever the header's colour map holds.
    if (h.planes == 1 && h.bitsPerPixel == 1) {
        palette[0] = MakeRgbQuad(0, 0, 0);
        palette[1] = MakeRgbQuad(255, 255, 255);
        used = 2;
    } else {
        // The header map holds 48 bytes, 16 entries, so the count is capped: 2 bits use 4 entries,
        // 4 bits use 16, 6 bits would ask for 64.
        used = std::min(1 << total, 16);
        for (int i = 0; i < used; ++i)
            palette[i] = MakeRgbQuad(h.colorMap[3 * i], h.colorMap[3 * i + 1], h.colorMap[3 * i + 2]);
    }
    FillPaletteTail(palette, used);
}

BOOL PcxCodec::GetDims(CPXIO &io, UINT32 *width, UINT32 *height, UINT32 *bits) {
    PcxHeader h;
    if (!ReadHeader(io, h)) return FALSE;
    if (width) *width = h.Width();
    if (height) *height = h.Height();
    if (bits) *bits = h.TotalBits();
    return TRUE;
}

BOOL PcxCodec::GetPalette(CPXIO &io, int *count, RGBQUAD *palette) {
    if (!count || !palette) {
        error = kErrBadArgument;
        return FALSE;
    }
    PcxHeader h;
    if (!ReadHeader(io, h)) return FALSE;
    if (h.TotalBits() > 8) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    BuildPalette(io, h, palette);
    *count = 256;
    return TRUE;
}

PcxReadLinesState *PcxCodec::InitReadLines(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, int &depth,
                                           UINT32 flags) {
    // Zeroed up front, so a failed call leaves 0 in both.
    if (width) *width = 0;
    if (height) *height = 0;
    std::unique_ptr<PcxReadLinesState> s(new (std::nothrow) PcxReadLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    auto fail = [&](int code) -> PcxReadLinesState * {
        error = code;
        return nullptr;
    };
    PcxHeader &h = s->header;
    if (!ReadHeader(io, h)) return fail(kErrNotPcx);
    const uint32_t total = h.TotalBits();
    if (h.Width() == 0 || h.Height() == 0 || total == 0 || !SupportedLayout(h.planes, h.bitsPerPixel))
        return fail(kErrNoPaletteOrDepth);
    if (total > 32) return fail(kErrNotPcx);
    // Every plane of a line must hold the width's pixels: a shorter line
    // would make the decoder read past it.
    if (static_cast<uint64_t>(h.bytesPerLine) * 8 < static_cast<uint64_t>(h.Width()) * h.bitsPerPixel)
        return fail(kErrNotPcx);
    // Flag 2 hands the file's own depth back through `depth`; otherwise the caller's depth is a
    // request and must be 1, 8 or 24.
    if (flags & 2) {
        depth = static_cast<int>(total);
    } else if (depth != 1 && depth != 8 && depth != 24) {
        return fail(kErrBadArgument);
    }
    // Pixels can be widened but not reduced: a 4-bit file can go out as 8 or 24 bits, a 24-bit one
    // not as 8.
    if (static_cast<uint32_t>(depth) < total) return fail(kErrNoPaletteOrDepth);
    s->depth = depth;
    s->width = h.Width();
    s->height = h.Height();
    s->totalBits = total;
    s->mask = (1u << (total > 8 ? 8 : total)) - 1;
    BuildPalette(io, h, s->palette);
    if (depth <= 8 && palette) std::memcpy(palette, s->palette, sizeof(s->palette));
    try {
        s->line.resize(static_cast<size_t>(h.bytesPerLine) * h.planes);
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        return fail(kErrNoMemory);
    }
    // BuildPalette may have left the source at its end, so the row data's start is set explicitly.
    if (!s->io->Seek(kHeaderBytes, 0)) return fail(kErrNoMemory);
    s->reader.Attach(s->io.get());
    if (width) *width = s->width;
    if (height) *height = s->height;
    return PublishLineState(std::move(s));
}

BOOL PcxCodec::ReadNextLine(PcxReadLinesState *s, BYTE *row, int *rowNumber) {
    if (!LineCallReady(s, row, s && s->rowsRead < s->height, error)) return FALSE;
    if (static_cast<uint32_t>(s->depth) < s->totalBits) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    const PcxHeader &h = s->header;
    // Deliverable are 24-bit files, one-bit files unchanged, and indices or colours for the rest.
    // A depth of 2 or 4, possible through flag 2, stops here.
    if (s->totalBits != 24 && !(s->totalBits == 1 && s->depth == 1) && s->depth != 8 && s->depth != 24) {
        error = kErrUnsupported;
        return FALSE;
    }
    const uint32_t w = s->width;
    // For 10 pixels: 30 bytes at depth 24, 10 at depth 8, 2 at depth 1.
    const size_t outBytes = s->depth == 24 ? 3 * size_t(w) : s->depth == 8 ? w : (size_t(w) + 7) / 8;
    if (!s->missingRow.empty()) {
        // The data has ended: every further line is the same all-zero line,
        // converted once (a header can claim 65535 long lines of nothing).
        std::memcpy(row, s->missingRow.data(), outBytes);
        if (rowNumber) *rowNumber = static_cast<int>(s->rowsRead);
        ++s->rowsRead;
        return TRUE;
    }
    // Decode one line; a run is cut at the line's end, and missing data
    // leaves zeros.
    uint8_t *line = s->line.data();
    const size_t n = s->line.size();
    std::fill(s->line.begin(), s->line.end(), 0);
    size_t at = 0;
    uint8_t b;
    bool ended = false;
    while (at < n) {
        if (!s->reader.Next(b)) {
            ended = true;
            break;
        }
        size_t count = 1;
        // Two high bits set mark a run with its length in the low six: C5 07 means five bytes of
        // 07. Other bytes stand for themselves, and a count of 0 adds nothing.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (!s->reader.Next(b)) {
                ended = true;
                break;
            }
        }
        // The cut keeps memset inside the buffer; the rest of an overlong run is dropped, not
        // carried to the next line. A run may cross from one plane into the next.
        count = std::min(count, n - at);
        std::memset(line + at, b, count);
        at += count;
    }
    if (s->totalBits == 24) {
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = line[c * h.bytesPerLine + x];
    } else if (s->totalBits == 1 && s->depth == 1) {
        std::memcpy(row, line, (w + 7) / 8);
    } else if (s->depth == 8) {
        for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<BYTE>(PixelIndex(line, h, x));
    } else {
        for (uint32_t x = 0; x < w; ++x) {
            const RGBQUAD &q = s->palette[PixelIndex(line, h, x)];
            row[3 * x] = q.rgbRed;
            row[3 * x + 1] = q.rgbGreen;
            row[3 * x + 2] = q.rgbBlue;
        }
    }
    // Kept only when the data ended before this line got a byte; a line cut off midway still holds
    // real pixels and must not be repeated.
    if (ended && at == 0) s->missingRow.assign(row, row + outBytes);
    if (rowNumber) *rowNumber = static_cast<int>(s->rowsRead);
    ++s->rowsRead;
    return TRUE;
}

BOOL PcxCodec::DestroyReadLines(PcxReadLinesState *s) { return DestroyLineState(s, error); }

void *PcxCodec::Read(CPXIO &io, UINT32 *width, UINT32 *height, int depth, RGBQUAD *palette, UINT32 flags) {
    const bool dib = (flags & 2) != 0;
    RGBQUAD local[256];
    UINT32 w = 0, h = 0;
    // `depth` is a by-value copy here; with flag 2 the call overwrites it with the file's depth,
    // which the sizes below depend on.
    PcxReadLinesState *s = InitReadLines(io, &w, &h, dib ? local : palette, depth, flags);
    if (!s) return nullptr;
    if (dib && depth != 1 && depth != 8 && depth != 24) {
        // Two- and four-bit pixels have no DIB form here; a block whose
        // header promised a colour table it lacks would mislead its reader.
        error = kErrUnsupported;
        DestroyReadLines(s);
        return nullptr;
    }
    const uint64_t rowBytes = dib          ? uint64_t{DibRowStride(w, static_cast<uint64_t>(depth)).value_or(0)}
                              : depth == 1 ? (static_cast<uint64_t>(w) + 7) / 8
                                           : static_cast<uint64_t>(w) * depth / 8;
    // The 40-byte header plus 4 bytes a colour: 40 + 2 * 4 = 48 and 40 + 256 * 4 = 1064.
    const uint32_t headerBytes = !dib ? 0 : depth == 1 ? 48 : depth == 8 ? 1064 : 40;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {rowBytes, h}, headerBytes, error);
    if (!base) {
        DestroyReadLines(s);
        return nullptr;
    }
    if (dib) {
        PutDibInfoHeader(base, w, h, static_cast<uint32_t>(depth), depth == 24 ? 0 : 1u << depth);
        const int entries = depth == 8 ? 256 : depth == 1 ? 2 : 0;
        for (int i = 0; i < entries; ++i) PutRgbQuad(base + kDibHeaderSize + 4 * i, s->palette[i]);
    }
    uint8_t *pixels = base + headerBytes;
    for (UINT32 y = 0; y < h; ++y) {
        // DIB rows are stored bottom-up: with h = 3, file row 0 lands in slot 2.
        uint8_t *row = pixels + (dib ? h - 1 - y : y) * rowBytes;
        if (!ReadNextLine(s, row, nullptr)) break;
        if (dib && depth == 24) SwapRedBlueRow3(row, w);
        if (!ReportProgress(static_cast<int>(y), static_cast<int>(h))) {
            error = kErrCancelled;
            break;
        }
    }
    // Reached after an early break too, so a failed or cancelled read still sets the dimensions
    // and returns the block.
    DestroyReadLines(s);
    if (width) *width = w;
    if (height) *height = h;
    return out.Release();
}

// ---- writing ----

PcxWriteLinesState *PcxCodec::InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int depth,
                                             const RGBQUAD *palette) {
    // xmax and ymax are 16-bit fields, and so is the padded bytes per line.
    // A height of 65536 would wrap to 0 in ymax - ymin + 1. The padded line
    // is formed in 64 bits: a width of 2^32 - 1 would wrap it to 0.
    const uint64_t paddedLine = uint64_t{width} + (width & 1);
    if ((depth != 24 && !(depth == 8 && palette)) || width == 0 || height == 0 || paddedLine > 0xFFFF ||
        height > 0xFFFF) {
        error = kErrBadArgument;
        return nullptr;
    }
    const uint32_t lineBytes = static_cast<uint32_t>(paddedLine);
    std::unique_ptr<PcxWriteLinesState> s(new (std::nothrow) PcxWriteLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    PcxHeader &h = s->header;
    uint8_t b[kHeaderBytes] = {};
    b[0] = kManufacturer;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    // xmin and ymin stay zero, and the maxima are inclusive: a width of 100 is stored as 99.
    WriteLE16(b + 8, static_cast<uint16_t>(width - 1));
    WriteLE16(b + 10, static_cast<uint16_t>(height - 1));
    WriteLE16(b + 12, 96);
    WriteLE16(b + 14, 96);
    b[65] = depth == 8 ? 1 : 3;
    WriteLE16(b + 66, static_cast<uint16_t>(lineBytes));
    WriteLE16(b + 68, 1);
    h.planes = b[65];
    h.bytesPerLine = static_cast<uint16_t>(lineBytes);
    // Copied because it is written only by DestroyWriteLines, after the last row.
    if (depth == 8) std::memcpy(s->palette, palette, sizeof(s->palette));
    if (!io.Write(b, kHeaderBytes)) {
        error = kErrWrite;
        return nullptr;
    }
    try {
        s->lineBytes = lineBytes * h.planes;
        s->line.resize(s->lineBytes);
        s->encoded.reserve(2 * static_cast<size_t>(lineBytes));
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
    s->width = width;
    s->height = height;
    return PublishLineState(std::move(s));
}

BOOL PcxCodec::WriteNextLine(PcxWriteLinesState *s, const BYTE *row) {
    if (!LineCallReady(s, row, s && s->rowsWritten < s->height, error)) return FALSE;
    const uint32_t bpl = s->header.bytesPerLine;
    const uint32_t planes = s->header.planes;
    // Clears the pad byte that an odd width leaves at each plane's end.
    std::fill(s->line.begin(), s->line.end(), 0);
    // Splits interleaved pixels into planes: with width 5 and bpl 6, the green of pixel 2 goes to
    // 6 + 2 = 8.
    for (uint32_t x = 0; x < s->width; ++x)
        for (uint32_t p = 0; p < planes; ++p) s->line[p * bpl + x] = row[planes * x + p];
    // Each plane is encoded on its own: runs never cross planes.
    std::vector<uint8_t> &enc = s->encoded;
    enc.clear();
    for (uint32_t p = 0; p < planes; ++p) {
        const uint8_t *src = s->line.data() + p * bpl;
        uint32_t i = 0;
        while (i < bpl) {
            uint32_t run = 1;
            while (i + run < bpl && run < kMaxRun && src[i + run] == src[i]) ++run;
            // A lone byte from C0 up would read as a count, so C5 is stored as C1 C5. Seventy
            // bytes of 07 become FF 07 C7 07, runs of 63 and 7.
            if (run > 1 || src[i] >= 0xC0) enc.push_back(static_cast<uint8_t>(0xC0 | run));
            enc.push_back(src[i]);
            i += run;
        }
    }
    if (!s->io->Write(enc.data(), static_cast<UINT32>(enc.size()))) {
        error = kErrWrite;
        return FALSE;
    }
    ++s->rowsWritten;
    return TRUE;
}

BOOL PcxCodec::DestroyWriteLines(PcxWriteLinesState *handle) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Ownership returns to this scope, so the state is freed on each return below.
    const std::unique_ptr<PcxWriteLinesState> s = ReclaimLineState(handle);
    if (!s) {
        error = kErrInvalidIO;
        return FALSE;
    }
    if (s->header.planes == 1) {
        uint8_t trailer[kTrailingPaletteBytes];
        trailer[0] = kPaletteMarker;
        for (int i = 0; i < 256; ++i) {
            trailer[1 + 3 * i] = s->palette[i].rgbRed;
            trailer[2 + 3 * i] = s->palette[i].rgbGreen;
            trailer[3 + 3 * i] = s->palette[i].rgbBlue;
        }
        // Without its palette an 8-bit file reads as grey: a failure here is
        // a failed write.
        if (!s->io->Write(trailer, kTrailingPaletteBytes) && error == kErrNone) error = kErrWrite;
    }
    // `error` is not cleared here, so a failure recorded by an earlier row call also makes this
    // return FALSE.
    return error == kErrNone ? TRUE : FALSE;
}

UINT32 PcxCodec::Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int depth, const RGBQUAD *palette) {
    if (!image || (depth != 8 && depth != 24)) {
        error = kErrBadArgument;
        return 0;
    }
    PcxWriteLinesState *s = InitWriteLines(io, width, height, depth, palette);
    if (!s) return 0;
    // Rows in `image` are packed without padding, top row first.
    const size_t rowBytes = static_cast<size_t>(width) * (depth / 8);
    WriteRowsWithProgress(error, height, [&](uint32_t y) {
        return WriteNextLine(s, image + static_cast<size_t>(y) * rowBytes) != FALSE;
    });
    // Runs after a failed or cancelled row as well, since it frees the state.
    DestroyWriteLines(s);
    return WrittenSize(error, io);
}
