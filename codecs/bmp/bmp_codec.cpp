// The BMP readers: dimensions, palette, whole images (palette indices, R, G, B
// or R, G, B, A, or the file's packed DIB) and one line at a time. The writers
// are in bmp_writer.cpp, the RLE decoder in bmp_rle.cpp.
#include "codecs/bmp/bmp_codec.h"

#include "codecs/bmp/bmp_header.h"
#include "codecs/bmp/bmp_rle.h"
#include "codecs/codec_util.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <new>

namespace {

// A buffer for one file row.
bool AllocRowBuffer(std::vector<uint8_t> &row, size_t bytes, int &error) {
    // The allocation failure becomes an error code here, so no exception leaves the codec's calls.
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
        // With h = 3 a bottom-up file gives y = 2, 1, 0, a top-down one 0, 1, 2. Only y depends on
        // the order; the file itself is read straight through.
        const uint32_t y = bottomUp ? h - 1 - i : i;
        // Asked before the row is read, so a cancel stops between whole rows. The callers still
        // return their image then, with the error set beside it.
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

}  // namespace

// One header read for every reader: the error goes to the codec.
bool BmpCodec::ReadHeader(CPXIO &io, BmpHeader &header, bool requireSize40) {
    // The assignment also happens on success, which clears an error left by an earlier call on the
    // same codec.
    error = ReadBmpHeader(io, header, requireSize40);
    return error == kErrNone;
}

// Works from the headers alone and does not ask for a 40-byte info header, since nothing behind it
// is read. The height keeps its sign, so a negative value tells the caller that the rows are
// top-down.
BOOL BmpCodec::GetDims(CPXIO &io, UINT32 *width, int *height, int *bitCount, ResolutionRecord *res, UINT32 flags) {
    BmpHeader header;
    if (!ReadHeader(io, header, false)) return FALSE;
    const DibHeader &ih = header.info;
    *width = static_cast<UINT32>(ih.width);
    *height = ih.height;
    *bitCount = ih.bitCount;
    if (res) {
        // Flag 1 passes the header's pixels per metre through as unit 2. Otherwise they are
        // divided down to pixels per centimetre as unit 1, and the integer division drops the
        // fraction: 2835 becomes 28.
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

// Reads the table straight after the two headers, which is why the info header must be exactly 40
// bytes long.
BOOL BmpCodec::GetPalette(CPXIO &io, int *count, RGBQUAD *palette) {
    BmpHeader header;
    if (!ReadHeader(io, header, true)) return FALSE;
    if (!header.Indexed()) {
        error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (!palette || !count) {
        error = kErrBadArgument;
        return FALSE;
    }
    // A header may claim more colours than an index can reach, so the count is cut to 256. Palette
    // entries from n on are left as the caller had them.
    const uint64_t n = std::min<uint64_t>(DibColourCount(header.info, 8), 256);
    if (!ReadBmpPalette(io, n, palette)) {
        error = kErrRead;
        return FALSE;
    }
    *count = static_cast<int>(n);
    return TRUE;
}

// ---- whole-image reads ----

void *BmpCodec::Read(CPXIO &io, UINT32 *width, int *height, int bitDepth, RGBQUAD *palette, UINT32 flags) {
    // Flag 2 comes first: a packed DIB keeps the file's own depth, so bitDepth is not even checked
    // for it.
    if (flags & 2) return ReadDib(io, width, height);
    if (bitDepth == 1 || bitDepth == 8) return ReadIndexed(io, width, height, bitDepth, palette);
    if (bitDepth == 24 || bitDepth == 32) return ReadTrueColor(io, width, height, bitDepth);
    error = kErrBadArgument;
    return nullptr;
}

// Gives indices without converting colours: packed bits at depth 1, a byte per pixel at depth 8. A
// file with more bits than the requested depth is refused, while fewer bits are widened, so a
// 4-bit file can be read at depth 8 but not at depth 1.
void *BmpCodec::ReadIndexed(CPXIO &io, UINT32 *width, int *height, int depth, RGBQUAD *palette) {
    if (!palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    BmpHeader header;
    if (!ReadHeader(io, header, true)) return nullptr;
    const DibHeader &ih = header.info;
    if (ih.bitCount > 8 || ih.bitCount > depth) {
        error = kErrNoPaletteOrDepth;
        return nullptr;
    }
    const uint64_t count = DibColourCount(ih, 8);
    // The whole table has to be consumed, even past 256 entries, because the skip to the pixels
    // and the RLE decoder both count 4 * count bytes as already read.
    if (!ReadBmpColourTable(io, count, palette)) {
        error = kErrRead;
        return nullptr;
    }
    const uint32_t entries = static_cast<uint32_t>(std::min<uint64_t>(count, 256));
    FillPaletteTail(palette, static_cast<int>(entries));
    // The fixed depth of 8 is right for every file that gets here: RLE files have 4 or 8 bits, and
    // the check above has already turned those away for depth 1.
    if (header.Rle()) return DecodeBmpRle(io, header, palette, entries, 8, width, height, error);
    // A negative height is accepted for uncompressed rows; ForEachFileRow then takes them
    // top-down.
    if (ih.compression != kBiRgb || ih.width <= 0 || ih.height == 0 || ih.bitCount == 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    // This path only moves forward, so pixel data said to start inside the colour table is an
    // error. ReadTrueColor seeks back in that case.
    if (int e = SkipForwardToBmpPixels(io, header, kBmpHeadersBytes + 4 * count)) {
        error = e;
        return nullptr;
    }
    const uint32_t w = static_cast<uint32_t>(ih.width), h = DibAbsHeight(ih);
    const auto stride = DibRowStride(w, ih.bitCount);
    if (!stride) {
        error = kErrNoMemory;
        return nullptr;
    }
    // Output rows are not padded to 32 bits: 10 pixels at depth 1 take (10 + 7) / 8 = 2 bytes,
    // where the file row takes 4.
    const uint64_t outRow = depth == 1 ? (static_cast<uint64_t>(w) + 7) / 8 : w;
    OutputImageBuffer out;
    uint8_t *pixels = AllocReaderOutput(out, {outRow, h}, 0, error);
    if (!pixels) return nullptr;
    std::vector<uint8_t> row;
    if (!AllocRowBuffer(row, *stride, error)) return nullptr;
    // Every row must be complete here; a short one ends the walk with a read error and the rows
    // before it are kept.
    ForEachFileRow(
        h, ih.height > 0, error, [&] { return io.ReadExact(row.data(), *stride) ? kErrNone : kErrRead; },
        [&](uint32_t y) {
            uint8_t *o = pixels + static_cast<size_t>(y) * outRow;
            // Depth 1 implies a 1-bit file, so the packed bits can be copied as they are, leaving
            // out the row's padding.
            if (depth == 1)
                std::memcpy(o, row.data(), outRow);
            else
                UnpackIndexRow(row.data(), o, w, ih.bitCount);
        });
    *width = w;
    *height = static_cast<int>(h);
    return out.Release();
}

// Converts every supported file depth to R, G, B or R, G, B, A rows without padding. The width and
// height are zeroed first and set only once the rows have been walked, so an early failure leaves
// them at 0.
void *BmpCodec::ReadTrueColor(CPXIO &io, UINT32 *width, int *height, int depth) {
    *width = 0;
    *height = 0;
    BmpHeader header;
    if (!ReadHeader(io, header, true)) return nullptr;
    const DibHeader &ih = header.info;
    if (ih.width <= 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint32_t bits = ih.bitCount;
    BmpTable table;
    // RLE files branch off before ReadBmpMasksAndPalette, which would refuse their compression.
    // Their table is read to its full length because DecodeBmpRle counts all of it as consumed.
    if (header.Rle()) {
        if (!ReadBmpColourTable(io, DibColourCount(ih, 8), table.palette)) {
            error = kErrRead;
            return nullptr;
        }
        table.entries = static_cast<uint32_t>(std::min<uint64_t>(DibColourCount(ih, 8), 256));
        return DecodeBmpRle(io, header, table.palette, table.entries, depth, width, height, error);
    }
    if (int e = ReadBmpMasksAndPalette(io, header, table, kErrNotBmp)) {
        error = e;
        return nullptr;
    }
    // Consumed() counts just the entries that were read, at most 256, so the surplus of a longer
    // table is passed over here as part of the gap.
    if (int e = SeekToBmpPixels(io, header, table.Consumed())) {
        error = e;
        return nullptr;
    }
    const uint32_t w = static_cast<uint32_t>(ih.width), h = DibAbsHeight(ih);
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
            // The buffer is shared by all rows: without the clearing, a short read would leave the
            // previous row's pixels in the tail.
            std::fill(row.begin(), row.end(), 0);
            // A short last row is accepted; the rest of it stays zero.
            return io.Read(row.data(), *stride) == 0 ? kErrRead : kErrNone;
        },
        [&](uint32_t y) {
            // The destination offset is computed in size_t, as the product can pass 32 bits on a
            // large image. The final arguments ask for an alpha byte at depth 32 and give it the
            // value 255.
            DecodeDIBRow(worker, row.data(), pixels + static_cast<size_t>(y) * w * bpp, w, bits, table.palette,
                         table.entries, table.RowMasks(bits), depth == 32, 255);
        });
    *width = w;
    *height = static_cast<int>(h);
    return out.Release();
}

// Builds one block of info header, table and pixel data, with the rows left in file order and
// encoding. The sizes are settled from the header and the source length before anything is
// allocated.
void *BmpCodec::ReadDib(CPXIO &io, UINT32 *width, int *height) {
    BmpHeader header;
    if (!ReadHeader(io, header, false)) return nullptr;
    const DibHeader &ih = header.info;
    UINT32 sourceSize = 0;
    if (!io.GetSize(&sourceSize)) {
        error = kErrRead;
        return nullptr;
    }
    const uint64_t table = DibTableBytes(ih);
    // A negative width counts as 0 here, as the cast to unsigned would otherwise turn it into a
    // huge row.
    const auto stride = DibRowStride(static_cast<uint32_t>(ih.width < 0 ? 0 : ih.width), ih.bitCount);
    const auto rows = stride ? CheckedSize({*stride, DibAbsHeight(ih)}) : std::nullopt;
    if (!rows || table > kMaxCallerBlock) {
        error = kErrNoMemory;
        return nullptr;
    }
    // Room for the rows the header promises, and for whatever data the file
    // holds after bfOffBits (compressed rows are kept as they are): the
    // block never drops the last bytes of masks-and-pixel files.
    const uint64_t available = sourceSize > header.offBits ? sourceSize - header.offBits : 0;
    // For a 100 x 100 file at 24 bits the rows take 300 * 100 = 30000 bytes. If the file holds
    // 30000 bytes from offset 54 on, the block is 40 + 0 + 30000 = 30040 bytes.
    const uint64_t blockSize = kDibHeaderSize + table + std::max<uint64_t>(*rows, available);
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {1}, blockSize, error);
    if (!base) return nullptr;
    // The header is copied byte for byte rather than rebuilt from its fields, so the caller sees
    // it as the file has it.
    std::memcpy(base, header.raw, kDibHeaderSize);
    if (table && !io.ReadExact(base + kDibHeaderSize, static_cast<UINT32>(table))) {
        error = kErrRead;
        return nullptr;
    }
    const uint64_t consumed = kBmpHeadersBytes + table;
    // A bfOffBits of 54 or 14 is not followed: the pixels are then taken to start right after the
    // table. With 256 colours consumed is 54 + 1024 = 1078, and going back to 54 would deliver the
    // table as pixels.
    if (header.offBits != consumed && header.offBits != kBmpHeadersBytes && header.offBits != kFileHeaderSize) {
        if (int e = SeekToBmpPixels(io, header, consumed)) {
            error = e;
            return nullptr;
        }
    }
    uint64_t filled = kDibHeaderSize + table;
    // A read may return less than asked, so the loop goes on until the block is full or a read
    // gives nothing. A file that ends early is not an error here.
    while (filled < blockSize) {
        const UINT32 n = io.Read(base + filled, static_cast<UINT32>(std::min<uint64_t>(blockSize - filled, 1u << 20)));
        if (n == 0) break;
        filled += n;
    }
    *width = static_cast<UINT32>(ih.width);
    *height = ih.height;
    return out.Release();
}

// ---- line reader ----

BmpReadLinesState *BmpCodec::InitReadLines(CPXIO &io, int *width, int *height, RGBQUAD *palette) {
    // Both outputs are optional, and zeroed at once so that a failure further down leaves 0 in
    // them.
    if (width) *width = 0;
    if (height) *height = 0;
    std::unique_ptr<BmpReadLinesState> s(new (std::nothrow) BmpReadLinesState);
    if (!s) {
        error = kErrNoMemory;
        return nullptr;
    }
    // Code 0 means that ReadHeader has already set the error and it must not be overwritten. The
    // unique_ptr frees the unfinished state on each of these returns.
    auto fail = [&](int code) -> BmpReadLinesState * {
        if (code) error = code;
        return nullptr;
    };
    try {
        // The state holds a CPXIO object of its own because ReadNextLine is given only the state.
        // All header reads below go through it, so the rows continue where they stopped.
        s->io = std::make_unique<CPXIO>(io);
    } catch (const std::bad_alloc &) {
        return fail(kErrNoMemory);
    }
    BmpHeader header;
    if (!ReadHeader(*s->io, header, true)) return fail(0);
    const DibHeader &ih = header.info;
    // RLE files end here with the compression error: the line reader handles BI_RGB and
    // BI_BITFIELDS only.
    if (int e = ReadBmpMasksAndPalette(*s->io, header, s->table, kErrBmpCompression)) return fail(e);
    // Index rows exist only for palette files: above 8 bits a caller's
    // palette would get nothing and its rows no pixels.
    if (palette && !header.Indexed()) return fail(kErrNoPaletteOrDepth);
    if (int e = SeekToBmpPixels(*s->io, header, s->table.Consumed())) return fail(e);
    // The height and row numbers go back as signed 32-bit values: a height
    // of -2^31 has no such magnitude.
    if (ih.width <= 0 || ih.height == 0 || DibAbsHeight(ih) > 0x7FFFFFFFu) return fail(kErrNotBmp);
    const auto stride = DibRowStride(static_cast<uint32_t>(ih.width), ih.bitCount);
    if (!stride) return fail(kErrNoMemory);
    s->width = static_cast<uint32_t>(ih.width);
    s->height = s->rowsLeft = DibAbsHeight(ih);
    s->bitCount = static_cast<int>(ih.bitCount);
    // Passing a palette is what selects index rows; without one, ReadNextLine gives R, G, B even
    // for a palette file.
    s->indexMode = palette != nullptr;
    s->stride = *stride;
    // Only the entries read from the file are copied; the rest of the caller's palette stays
    // untouched.
    if (palette) std::memcpy(palette, s->table.palette, s->table.entries * sizeof(RGBQUAD));
    if (width) *width = static_cast<int>(s->width);
    if (height) *height = static_cast<int>(s->height);
    return PublishLineState(std::move(s));
}

// Reads the next row in file order. The caller's row needs one byte per pixel in index mode and
// three otherwise.
BOOL BmpCodec::ReadNextLine(BmpReadLinesState *s, BYTE *row, int *rowNumber) {
    // The test on s guards rowsLeft, since the argument is evaluated before LineCallReady can look
    // at the pointer.
    if (!LineCallReady(s, row, s && s->rowsLeft > 0, error)) return FALSE;
    try {
        // Allocates on the first call; later calls find the size already right.
        s->row.resize(s->stride);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return FALSE;
    }
    if (!s->io->ReadExact(s->row.data(), s->stride)) {
        error = kErrRead;
        return FALSE;
    }
    const UINT32 bits = static_cast<UINT32>(s->bitCount);
    if (s->indexMode) {
        UnpackIndexRow(s->row.data(), row, s->width, bits);
    } else {
        ImageWorker worker;
        DecodeDIBRow(worker, s->row.data(), row, s->width, bits, s->table.palette, s->table.entries,
                     s->table.RowMasks(bits), FALSE, 255);
    }
    // Counted down only after the row was delivered, so the new value doubles as its row number:
    // with a height of 3 the calls report 2, 1, 0.
    --s->rowsLeft;
    if (rowNumber) *rowNumber = static_cast<int>(s->rowsLeft);
    return TRUE;
}

BOOL BmpCodec::DestroyReadLines(BmpReadLinesState *s) { return DestroyLineState(s, error); }
