#include "codecs/bmp/bmp_codec.h"
#include "imaging/draw/rect_fill.h"

#include "codecs/buffered_reader.h"
#include "codecs/codec_util.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kHeadersBytes = kFileHeaderSize + kDibHeaderSize;  // 54

bool BitCountIndexed(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

void PutFileHeader(uint8_t *p, uint32_t fileSize, uint32_t offBits) {
    p[0] = 'B';
    p[1] = 'M';
    WriteLE32(p + 2, fileSize);
    WriteLE32(p + 6, 0);
    WriteLE32(p + 10, offBits);
}

void PutInfoHeader(uint8_t *p, uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                   uint32_t sizeImage, const ResolutionRecord *res, uint32_t colours) {
    DibHeader h;
    h.width = static_cast<int32_t>(width);
    h.height = static_cast<int32_t>(height);
    h.bitCount = static_cast<uint16_t>(bits);
    h.compression = compression;
    h.sizeImage = sizeImage;
    h.xPelsPerMeter = static_cast<int32_t>(res ? res->x : 0);
    h.yPelsPerMeter = static_cast<int32_t>(res ? res->y : 0);
    h.clrUsed = colours;
    h.clrImportant = colours;
    WriteDibHeader(p, h);
}

// A buffer for one file row.
bool AllocRowBuffer(std::vector<uint8_t> &row, size_t bytes, int &error) {
    try {
        row.resize(bytes);
        return true;
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return false;
    }
}

// The file's rows in file order: bottom-up files store the last row first.
// Progress counts rows from the top; readRow fills the buffer and returns the
// error that ends the walk (0 to go on), useRow stores the row at image row y.
// A cancel or a read error keeps the rows read so far.
template <class ReadRow, class UseRow>
void ForEachFileRow(uint32_t h, bool bottomUp, int &error, ReadRow &&readRow, UseRow &&useRow) {
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t y = bottomUp ? h - 1 - i : i;
        if (!ReportProgress(static_cast<int>(h - 1 - y), static_cast<int>(h))) {
            error = kErrCancelled;
            return;
        }
        if (int e = readRow()) {
            error = e;
            return;
        }
        useRow(y);
    }
}

bool WritePalette(CPXIO &io, const RGBQUAD *palette, int colours) {
    std::vector<uint8_t> table(4 * static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) PutRgbQuad(table.data() + 4 * i, palette[i]);
    return table.empty() || io.Write(table.data(), static_cast<UINT32>(table.size()));
}

}  // namespace

// ---- headers ----

bool BmpCodec::ReadHeaders(CPXIO &io, BmpFileHeader &fh, BmpInfoHeader &ih, bool requireSize40) {
    uint8_t f[kFileHeaderSize];
    if (!io.ReadExact(f, kFileHeaderSize)) {
        error = kErrRead;
        return false;
    }
    if (f[0] != 'B' || f[1] != 'M') {
        error = kErrNotBmp;
        return false;
    }
    fh.fileSize = ReadLE32(f + 2);
    fh.offBits = ReadLE32(f + 10);
    uint8_t *b = ih.raw;
    if (!io.ReadExact(b, kDibHeaderSize)) {
        error = kErrRead;
        return false;
    }
    static_cast<DibHeader &>(ih) = ReadDibHeader(b);
    if (requireSize40 && ih.size != kDibHeaderSize) {
        error = kErrNotBmp;
        return false;
    }
    return true;
}

bool BmpCodec::SkipBytes(CPXIO &io, uint64_t count) {
    uint8_t sink[4096];
    while (count > 0) {
        const UINT32 n = static_cast<UINT32>(std::min<uint64_t>(count, sizeof(sink)));
        if (!io.ReadExact(sink, n)) return false;
        count -= n;
    }
    return true;
}

// Reads min(count, 256) entries and skips the rest of the table; the palette
// never holds more than 256 entries, whatever the file claims.
bool BmpCodec::ReadPalette(CPXIO &io, uint64_t count, RGBQUAD *palette) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, 256));
    uint8_t table[1024];
    if (n && !io.ReadExact(table, 4 * n)) return false;
    for (uint32_t i = 0; i < n; ++i) palette[i] = RGBQUAD{table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]};
    return true;
}

// The whole colour table of `count` entries: the first 256 into the palette,
// the rest read past. Fails on a short read (error 3 for the caller).
bool BmpCodec::ReadWholeTable(CPXIO &io, uint64_t count, RGBQUAD *palette) {
    const uint64_t kept = std::min<uint64_t>(count, 256);
    return ReadPalette(io, kept, palette) && SkipBytes(io, 4 * (count - kept));
}

// Moves to bfOffBits from `consumed` bytes: a gap is read past (a short read
// is error 6), an overlap sought back to.
bool BmpCodec::SkipToPixels(CPXIO &io, const BmpFileHeader &fh, uint64_t consumed) {
    if (fh.offBits > consumed) {
        if (!SkipBytes(io, fh.offBits - consumed)) {
            error = kErrNotBmp;
            return false;
        }
    } else if (fh.offBits < consumed) {
        if (fh.offBits > 0x7FFFFFFF || !io.Seek(static_cast<INT32>(fh.offBits), 0)) {
            error = kErrNotBmp;
            return false;
        }
    }
    return true;
}

BOOL BmpCodec::GetDims(CPXIO &io, UINT32 *width, int *height, int *bitCount, ResolutionRecord *res, UINT32 flags) {
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, false)) return FALSE;
    *width = static_cast<UINT32>(ih.width);
    *height = ih.height;
    *bitCount = ih.bitCount;
    if (res) {
        if (flags & 1) {
            res->x = static_cast<UINT32>(ih.xPelsPerMeter);
            res->y = static_cast<UINT32>(ih.yPelsPerMeter);
            res->unit = 2;
        } else {
            res->x = static_cast<UINT32>(ih.xPelsPerMeter / 100);
            res->y = static_cast<UINT32>(ih.yPelsPerMeter / 100);
            res->unit = 1;
        }
    }
    return TRUE;
}

BOOL BmpCodec::GetPalette(CPXIO &io, int *count, RGBQUAD *palette) {
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, true)) return FALSE;
    if (!BitCountIndexed(ih.bitCount)) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (!palette || !count) {
        error = kErrBadArgument;
        return FALSE;
    }
    const uint64_t n = std::min<uint64_t>(ih.ColorCount(8), 256);
    if (!ReadPalette(io, n, palette)) {
        error = kErrRead;
        return FALSE;
    }
    *count = static_cast<int>(n);
    return TRUE;
}

// ---- whole-image reads ----

void *BmpCodec::Read(CPXIO &io, UINT32 *width, int *height, int bitDepth, RGBQUAD *palette, UINT32 flags) {
    if (flags & 2) return ReadDib(io, width, height);
    if (bitDepth == 1 || bitDepth == 8) return ReadIndexed(io, width, height, bitDepth, palette);
    if (bitDepth == 24 || bitDepth == 32) return ReadTrueColor(io, width, height, bitDepth);
    error = kErrBadArgument;
    return nullptr;
}

void *BmpCodec::ReadIndexed(CPXIO &io, UINT32 *width, int *height, int depth, RGBQUAD *palette) {
    if (!palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, true)) return nullptr;
    if (ih.bitCount > 8 || ih.bitCount > depth) {
        error = kErrNoPaletteOrDepth;
        return nullptr;
    }
    const uint64_t count = ih.ColorCount(8);
    if (!ReadWholeTable(io, count, palette)) {
        error = kErrRead;
        return nullptr;
    }
    FillPaletteTail(palette, static_cast<int>(std::min<uint64_t>(count, 256)));
    if ((ih.compression == 2 && ih.bitCount == 4) || (ih.compression == 1 && ih.bitCount == 8)) {
        if (!io.Rewind()) {
            error = kErrRead;
            return nullptr;
        }
        return DecodeRle(io, width, height, 8);
    }
    if (ih.compression != 0 || ih.width <= 0 || ih.height == 0 || ih.bitCount == 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint64_t table = 4 * count;
    if (fh.offBits < kHeadersBytes + table) {
        error = kErrNotBmp;
        return nullptr;
    }
    if (!SkipBytes(io, fh.offBits - kHeadersBytes - table)) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint32_t w = static_cast<uint32_t>(ih.width), h = ih.AbsHeight();
    const auto stride = DibRowStride(w, ih.bitCount);
    if (!stride) {
        error = kErrNoMemory;
        return nullptr;
    }
    const uint64_t outRow = depth == 1 ? (static_cast<uint64_t>(w) + 7) / 8 : w;
    OutputImageBuffer out;
    uint8_t *pixels = AllocReaderOutput(out, {outRow, h}, 0, error);
    if (!pixels) return nullptr;
    std::vector<uint8_t> row;
    if (!AllocRowBuffer(row, *stride, error)) return nullptr;
    ForEachFileRow(
        h, ih.height > 0, error, [&] { return io.ReadExact(row.data(), *stride) ? kErrNone : kErrRead; },
        [&](uint32_t y) {
            uint8_t *o = pixels + static_cast<size_t>(y) * outRow;
            if (depth == 1)
                std::memcpy(o, row.data(), outRow);
            else
                UnpackIndexRow(row.data(), o, w, ih.bitCount);
        });
    *width = w;
    *height = static_cast<int>(h);
    return out.Release();
}

void *BmpCodec::ReadTrueColor(CPXIO &io, UINT32 *width, int *height, int depth) {
    *width = 0;
    *height = 0;
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, true)) return nullptr;
    if (ih.width <= 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint32_t bits = ih.bitCount;
    if ((ih.compression == 2 && bits == 4) || (ih.compression == 1 && bits == 8)) {
        if (!io.Rewind()) {
            error = kErrRead;
            return nullptr;
        }
        return DecodeRle(io, width, height, depth);
    }
    UINT32 masks[3] = {};
    bool hasMasks = false;
    if (ih.compression == 3) {
        uint8_t m[12];
        if (!io.ReadExact(m, 12)) {
            error = kErrRead;
            return nullptr;
        }
        for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(m + 4 * i);
        hasMasks = true;
    } else if (ih.compression != 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint64_t count = ih.ColorCount(31);
    RGBQUAD palette[256] = {};
    uint64_t entries = 0;
    if (BitCountIndexed(bits)) {
        entries = std::min<uint64_t>(count, 256);
        if (!ReadPalette(io, entries, palette)) {
            error = kErrRead;
            return nullptr;
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        error = kErrNotBmp;
        return nullptr;
    }
    if (!SkipToPixels(io, fh, kHeadersBytes + 4 * entries + (hasMasks ? 12 : 0))) return nullptr;
    const uint32_t w = static_cast<uint32_t>(ih.width), h = ih.AbsHeight();
    const auto stride = DibRowStride(w, bits);
    if (!stride || h == 0) {
        error = h == 0 ? kErrNotBmp : kErrNoMemory;
        return nullptr;
    }
    const uint32_t bpp = static_cast<uint32_t>(depth) / 8;
    OutputImageBuffer out;
    uint8_t *pixels = AllocReaderOutput(out, {w, h, bpp}, 0, error);
    if (!pixels) return nullptr;
    std::vector<uint8_t> row;
    if (!AllocRowBuffer(row, *stride, error)) return nullptr;
    ImageWorker worker;
    ForEachFileRow(
        h, ih.height > 0, error,
        [&] {
            std::fill(row.begin(), row.end(), 0);
            // A short last row is accepted; the rest of it stays zero.
            return io.Read(row.data(), *stride) == 0 ? kErrRead : kErrNone;
        },
        [&](uint32_t y) {
            DecodeDIBRow(worker, row.data(), pixels + static_cast<size_t>(y) * w * bpp, w, bits, palette,
                         static_cast<UINT32>(entries), bits == 16 && hasMasks ? masks : nullptr, depth == 32, 255);
        });
    *width = w;
    *height = static_cast<int>(h);
    return out.Release();
}

void *BmpCodec::ReadDib(CPXIO &io, UINT32 *width, int *height) {
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, false)) return nullptr;
    UINT32 sourceSize = 0;
    if (!io.GetSize(&sourceSize)) {
        error = kErrRead;
        return nullptr;
    }
    const uint32_t bits = ih.bitCount;
    uint64_t table = 0;
    if (BitCountIndexed(bits))
        table = 4 * ih.ColorCount(8);
    else if ((bits == 15 || bits == 16 || bits == 32) && ih.compression == 3)
        table = 12;
    const auto stride = DibRowStride(static_cast<uint32_t>(ih.width < 0 ? 0 : ih.width), bits);
    const auto rows = stride ? CheckedSize({*stride, ih.AbsHeight()}) : std::nullopt;
    if (!rows || table > kMaxCallerBlock) {
        error = kErrNoMemory;
        return nullptr;
    }
    // Room for the rows the header promises, and for whatever data the file
    // holds after bfOffBits (compressed rows are kept as they are): the
    // block never drops the last bytes of masks-and-pixel files.
    const uint64_t available = sourceSize > fh.offBits ? sourceSize - fh.offBits : 0;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {1}, kDibHeaderSize + table + std::max<uint64_t>(*rows, available), error);
    if (!base) return nullptr;
    const uint64_t blockSize = kDibHeaderSize + table + std::max<uint64_t>(*rows, available);
    std::memcpy(base, ih.raw, kDibHeaderSize);
    if (table && !io.ReadExact(base + kDibHeaderSize, static_cast<UINT32>(table))) {
        error = kErrRead;
        return nullptr;
    }
    const uint64_t consumed = kHeadersBytes + table;
    if (fh.offBits != consumed && fh.offBits != kHeadersBytes && fh.offBits != kFileHeaderSize &&
        !SkipToPixels(io, fh, consumed)) {
        return nullptr;
    }
    const uint64_t pixelsAt = kDibHeaderSize + table;
    uint64_t filled = pixelsAt;
    while (filled < blockSize) {
        const UINT32 n = io.Read(base + filled, static_cast<UINT32>(std::min<uint64_t>(blockSize - filled, 1u << 20)));
        if (n == 0) break;
        filled += n;
    }
    *width = static_cast<UINT32>(ih.width);
    *height = ih.height;
    return out.Release();
}

// BMP RLE (Windows bitmap format, "Bitmap Compression"): count and value
// pairs, escapes 0 0 end of line, 0 1 end of bitmap, 0 2 dx dy delta and
// 0 n absolute runs padded to 16 bits; rows run bottom-up.
void *BmpCodec::DecodeRle(CPXIO &io, UINT32 *width, int *height, int depth) {
    *width = 0;
    *height = 0;
    if (depth != 8 && depth != 24 && depth != 32) {
        error = kErrNoPaletteOrDepth;
        return nullptr;
    }
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(io, fh, ih, true)) return nullptr;
    const uint64_t count = ih.ColorCount(8);
    const uint32_t bits = ih.bitCount;
    if (!((ih.compression == 2 && bits == 4) || (ih.compression == 1 && bits == 8))) {
        error = kErrBmpCompression;
        return nullptr;
    }
    RGBQUAD palette[256] = {};
    const uint32_t entries = static_cast<uint32_t>(std::min<uint64_t>(count, 256));
    if (!ReadWholeTable(io, count, palette)) {
        error = kErrRead;
        return nullptr;
    }
    if (fh.offBits < kHeadersBytes + 4 * count || !SkipBytes(io, fh.offBits - kHeadersBytes - 4 * count)) {
        error = kErrNotBmp;
        return nullptr;
    }
    // The encoded rows run bottom-up: a top-down RLE file does not exist.
    if (ih.width <= 0 || ih.height <= 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint32_t w = static_cast<uint32_t>(ih.width), h = static_cast<uint32_t>(ih.height);
    const uint32_t bpp = static_cast<uint32_t>(depth) / 8;
    OutputImageBuffer out;
    uint8_t *pixels = AllocReaderOutput(out, {w, h, bpp}, 0, error);
    if (!pixels) return nullptr;
    ImageWorker worker;
    if (depth != 8) {
        // Pixels the data never reaches (deltas, short rows) keep entry 0.
        const UINT32 colour = palette[0].rgbRed | (palette[0].rgbGreen << 8) | (palette[0].rgbBlue << 16) | 0xFF000000u;
        FillSolidRect(worker, pixels, w, h, static_cast<int>(bpp), static_cast<int>(w * bpp), 0, 0, w, h, colour, 0);
    }
    *width = w;
    *height = static_cast<int>(h);

    uint8_t run[256];
    int64_t x = 0, y = static_cast<int64_t>(h) - 1;
    int64_t reported = -1;
    auto output = [&](uint32_t n) {
        if (y < 0 || x >= w) {
            x += n;
            return;
        }
        const uint32_t m = static_cast<uint32_t>(std::min<int64_t>(n, static_cast<int64_t>(w) - x));
        uint8_t *o = pixels + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * bpp;
        if (depth == 8)
            UnpackIndexRow(run, o, m, bits);
        else
            DecodeDIBRow(worker, run, o, m, bits, palette, entries, nullptr, depth == 32, 255);
        x += n;
    };
    BufferedReader reader(&io);
    uint64_t offset = 0;  // from the start of the pixel data
    auto next = [&](uint8_t &b) {
        if (!reader.Next(b)) return false;
        ++offset;
        return true;
    };
    for (;;) {
        if (y >= 0 && y != reported) {
            reported = y;
            if (!ReportProgress(static_cast<int>(h - y - 1), static_cast<int>(h))) {
                error = kErrCancelled;
                return out.Release();
            }
        }
        const bool even = (offset & 1) == 0;
        uint8_t n, v;
        if (!next(n)) break;
        if (n != 0) {
            if (!next(v)) break;
            if (bits == 8)
                std::memset(run, v, n);
            else
                std::memset(run, v, (n + 1u) / 2);
            output(n);
            continue;
        }
        if (!even) continue;  // a zero at an odd offset is padding
        uint8_t code;
        if (!next(code)) break;
        if (code == 0) {
            --y;
            x = 0;
        } else if (code == 1) {
            return out.Release();
        } else if (code == 2) {
            uint8_t dx, dy;
            if (!next(dx) || !next(dy)) break;
            x += dx;
            y -= dy;
        } else {
            const uint32_t bytes = bits == 8 ? code : (code + 1u) / 2;
            bool ok = true;
            for (uint32_t i = 0; i < bytes && ok; ++i) ok = next(run[i]);
            if (!ok) break;
            if (bytes & 1) {
                uint8_t pad;
                if (!next(pad)) break;
            }
            output(code);
        }
    }
    error = kErrRead;
    return out.Release();
}

// ---- line reader ----

BmpReadLinesState *BmpCodec::InitReadLines(CPXIO &io, int *width, int *height, RGBQUAD *palette) {
    if (width) *width = 0;
    if (height) *height = 0;
    std::unique_ptr<BmpReadLinesState> s(new (std::nothrow) BmpReadLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    auto fail = [&](int code) -> BmpReadLinesState * {
        if (code) error = code;
        return nullptr;
    };
    try {
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        return fail(kErrNoMemory);
    }
    BmpFileHeader fh;
    BmpInfoHeader ih;
    if (!ReadHeaders(*s->io, fh, ih, true)) return fail(0);
    if (ih.compression == 3) {
        uint8_t m[12];
        if (!s->io->ReadExact(m, 12)) return fail(kErrRead);
        for (int i = 0; i < 3; ++i) s->masks[i] = ReadLE32(m + 4 * i);
        s->hasMasks = true;
    } else if (ih.compression != 0) {
        return fail(kErrBmpCompression);
    }
    const uint32_t bits = ih.bitCount;
    const uint64_t count = ih.ColorCount(31);
    uint64_t entries = 0;
    if (BitCountIndexed(bits)) {
        entries = std::min<uint64_t>(count, 256);
        if (!ReadPalette(*s->io, entries, s->palette)) return fail(kErrRead);
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return fail(kErrNotBmp);
    }
    // Index rows exist only for palette files: above 8 bits a caller's
    // palette would get nothing and its rows no pixels.
    if (palette && !BitCountIndexed(bits)) return fail(kErrNoPaletteOrDepth);
    if (!SkipToPixels(*s->io, fh, kHeadersBytes + 4 * entries + (s->hasMasks ? 12 : 0))) return fail(0);
    // The height and row numbers go back as signed 32-bit values: a height
    // of -2^31 has no such magnitude.
    if (ih.width <= 0 || ih.height == 0 || ih.AbsHeight() > 0x7FFFFFFFu) return fail(kErrNotBmp);
    const auto stride = DibRowStride(static_cast<uint32_t>(ih.width), bits);
    if (!stride) return fail(kErrNoMemory);
    s->width = static_cast<uint32_t>(ih.width);
    s->height = s->rowsLeft = ih.AbsHeight();
    s->bitCount = static_cast<int>(bits);
    s->indexMode = palette != nullptr;
    s->paletteCount = static_cast<uint32_t>(entries);
    s->stride = *stride;
    if (palette) std::memcpy(palette, s->palette, entries * sizeof(RGBQUAD));
    if (width) *width = static_cast<int>(s->width);
    if (height) *height = static_cast<int>(s->height);
    return PublishLineState(std::move(s));
}

BOOL BmpCodec::ReadNextLine(BmpReadLinesState *s, BYTE *row, int *rowNumber) {
    if (!LineCallReady(s, row, s && s->rowsLeft > 0, error)) return FALSE;
    try {
        s->row.resize(s->stride);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    if (!s->io->ReadExact(s->row.data(), s->stride)) {
        error = kErrRead;
        return FALSE;
    }
    if (s->indexMode) {
        UnpackIndexRow(s->row.data(), row, s->width, static_cast<UINT>(s->bitCount));
    } else {
        ImageWorker worker;
        DecodeDIBRow(worker, s->row.data(), row, s->width, static_cast<UINT32>(s->bitCount), s->palette,
                     s->paletteCount, s->bitCount == 16 && s->hasMasks ? s->masks : nullptr, FALSE, 255);
    }
    --s->rowsLeft;
    if (rowNumber) *rowNumber = static_cast<int>(s->rowsLeft);
    return TRUE;
}

BOOL BmpCodec::DestroyReadLines(BmpReadLinesState *s) { return DestroyLineState(s, error); }

// ---- writing ----

BmpWriteLinesState *BmpCodec::InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int bitCount, int colours,
                                             const RGBQUAD *palette, const ResolutionRecord *res) {
    if (BitCountIndexed(static_cast<uint32_t>(bitCount))) {
        // The table holds at most 2^bitCount entries.
        if (!palette || colours < 0 || colours > (1 << bitCount)) {
            error = kErrBadArgument;
            return nullptr;
        }
    } else if (bitCount == 16 || bitCount == 24) {
        colours = 0;
    } else {
        error = kErrBadArgument;
        return nullptr;
    }
    const auto stride = DibRowStride(width, static_cast<uint64_t>(bitCount));
    const uint32_t offset = kHeadersBytes + 4 * static_cast<uint32_t>(colours);
    const auto imageSize = stride ? CheckedSize({*stride, height}) : std::nullopt;
    const auto fileSize = imageSize ? CheckedSize({*imageSize}, offset) : std::nullopt;
    if (!fileSize || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error = kErrBadArgument;
        return nullptr;
    }
    std::unique_ptr<BmpWriteLinesState> s(new (std::nothrow) BmpWriteLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    uint8_t headers[kHeadersBytes];
    PutFileHeader(headers, *fileSize, offset);
    PutInfoHeader(headers + kFileHeaderSize, width, height, static_cast<uint32_t>(bitCount), 0, *imageSize, res,
                  static_cast<uint32_t>(colours));
    if (!io.Write(headers, kHeadersBytes)) {
        error = kErrNoMemory;  // the format's writers report a failed header as 1
        return nullptr;
    }
    if (!WritePalette(io, palette, colours)) {
        error = kErrWrite;
        return nullptr;
    }
    s->width = width;
    s->height = height;
    s->bitCount = bitCount;
    s->inputRowBytes = static_cast<uint32_t>((static_cast<uint64_t>(width) * bitCount + 7) / 8);
    s->fileStride = *stride;
    try {
        s->row.resize(*stride);
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return nullptr;
    }
    return PublishLineState(std::move(s));
}

BOOL BmpCodec::WriteNextLine(BmpWriteLinesState *s, const BYTE *row) {
    if (!LineCallReady(s, row, s && s->rowsWritten < s->height, error)) return FALSE;
    std::fill(s->row.begin(), s->row.end(), 0);
    std::memcpy(s->row.data(), row, s->inputRowBytes);
    if (s->bitCount == 24) SwapRedBlueRow3(s->row.data(), s->width);
    if (!s->io->Write(s->row.data(), s->fileStride)) {
        error = kErrWrite;
        return FALSE;
    }
    ++s->rowsWritten;
    return TRUE;
}

BOOL BmpCodec::DestroyWriteLines(BmpWriteLinesState *s) { return DestroyLineState(s, error); }

UINT32 BmpCodec::Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int bitCount, int colours,
                       const RGBQUAD *palette, const ResolutionRecord *res, UINT32 flags) {
    if (!image) {
        error = kErrBadArgument;
        return 0;
    }
    if (flags & 1) return WriteRle8(io, image, width, height, colours, palette, res);
    if (flags & 2) return WriteDib(io, image);
    BmpWriteLinesState *s = InitWriteLines(io, width, height, bitCount, colours, palette, res);
    if (!s) return 0;
    // The caller's rows are top-down; the file's first row is the bottom one.
    const size_t rowBytes = s->inputRowBytes;
    WriteRowsWithProgress(error, height, [&](uint32_t i) {
        return WriteNextLine(s, image + static_cast<size_t>(height - 1 - i) * rowBytes) != FALSE;
    });
    DestroyWriteLines(s);
    return WrittenSize(error, io);
}

UINT32 BmpCodec::WriteDib(CPXIO &io, const BYTE *dib) {
    BmpInfoHeader ih;
    const uint32_t bits = ReadLE16(dib + 14);
    const uint32_t compression = ReadLE32(dib + 16);
    const uint32_t clrUsed = ReadLE32(dib + 32);
    const int32_t w = static_cast<int32_t>(ReadLE32(dib + 4)), h = static_cast<int32_t>(ReadLE32(dib + 8));
    uint64_t table = 0;
    if (BitCountIndexed(bits))
        table = 4ull * (clrUsed ? clrUsed : 1u << bits);
    else if ((bits == 15 || bits == 16 || bits == 32) && compression == 3)
        table = 12;
    ih.height = h;
    const auto stride = DibRowStride(static_cast<uint32_t>(w < 0 ? 0 : w), bits);
    const auto body = stride ? CheckedSize({*stride, ih.AbsHeight()}, kDibHeaderSize + table) : std::nullopt;
    const auto fileSize = body ? CheckedSize({*body}, kFileHeaderSize) : std::nullopt;
    if (!fileSize) {
        error = kErrBadArgument;
        return 0;
    }
    uint8_t fileHeader[kFileHeaderSize];
    PutFileHeader(fileHeader, *fileSize, static_cast<uint32_t>(kHeadersBytes + table));
    if (!io.Write(fileHeader, kFileHeaderSize) || !io.Write(dib, *body)) {
        error = kErrWrite;
        return 0;
    }
    UINT32 size = 0;
    io.GetSize(&size);
    return size;
}

UINT32 BmpCodec::WriteRle8(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int colours,
                           const RGBQUAD *palette, const ResolutionRecord *res) {
    if (!palette || colours < 0 || colours > 256 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error = kErrBadArgument;
        return 0;
    }
    UINT32 start = 0;
    io.GetPos(&start);
    const uint32_t offset = kHeadersBytes + 4 * static_cast<uint32_t>(colours);
    uint8_t headers[kHeadersBytes];
    PutFileHeader(headers, 0, offset);
    PutInfoHeader(headers + kFileHeaderSize, width, height, 8, 1, 0xFFFFFFFF, res, static_cast<uint32_t>(colours));
    if (!io.Write(headers, kHeadersBytes)) {
        error = kErrNoMemory;  // as the uncompressed writer reports a failed header
        return 0;
    }
    if (!WritePalette(io, palette, colours)) {
        error = kErrWrite;
        return 0;
    }
    const uint32_t n = width + (width & 1);
    std::vector<uint8_t> buf(n, 0), enc;
    enc.reserve(2 * static_cast<size_t>(n) + 4);
    uint64_t encodedBytes = 0;
    for (uint32_t r = 0; r < height; ++r) {
        const BYTE *src = image + static_cast<size_t>(height - 1 - r) * width;
        std::memcpy(buf.data(), src, width);
        enc.clear();
        uint32_t i = 0;
        while (i < n) {
            if (i + 1 < n - 1) {
                // A literal run: bytes that differ from their neighbour, up
                // to 255, ending before a pair of equal bytes.
                uint32_t j = 1;
                for (;;) {
                    if (buf[i + j] == buf[i + j - 1] || j >= 255) {
                        --j;
                        break;
                    }
                    ++j;
                    if (i + j >= n - 1) break;
                }
                if (j > 2) {
                    enc.push_back(0);
                    enc.push_back(static_cast<uint8_t>(j));
                    enc.insert(enc.end(), buf.begin() + i, buf.begin() + i + j);
                    if (j & 1) enc.push_back(0);
                    i += j;
                    continue;
                }
            }
            uint32_t k = 1;
            while (i + k < n && k < 255 && buf[i + k] == buf[i]) ++k;
            enc.push_back(static_cast<uint8_t>(k));
            enc.push_back(buf[i]);
            i += k;
        }
        enc.push_back(0);
        enc.push_back(0);
        if (!io.Write(enc.data(), static_cast<UINT32>(enc.size()))) {
            error = kErrWrite;
            return 0;
        }
        encodedBytes += enc.size();
    }
    static const uint8_t kEndOfBitmap[2] = {0, 1};
    if (!io.Write(kEndOfBitmap, 2)) {
        error = kErrWrite;
        return 0;
    }
    encodedBytes += 2;
    if (encodedBytes + offset > 0xFFFFFFFFu) {
        error = kErrWrite;
        return 0;
    }
    const uint32_t imageSize = static_cast<uint32_t>(encodedBytes);
    uint8_t field[4];
    // Patch the sizes, seeking relative to the current position; a
    // destination that cannot seek back keeps a file with no sizes, which is
    // a failed write.
    UINT32 pos = 0;
    bool ok = io.GetPos(&pos) != FALSE;
    WriteLE32(field, imageSize + offset);
    ok = ok && io.Seek(static_cast<INT32>(static_cast<int64_t>(start) + 2 - pos), 1) && io.Write(field, 4);
    WriteLE32(field, imageSize);
    ok = ok && io.Seek(static_cast<INT32>(34 - 6), 1) && io.Write(field, 4);
    if (!ok) {
        error = kErrWrite;
        return 0;
    }
    UINT32 size = 0;
    io.GetSize(&size);
    return size;
}
