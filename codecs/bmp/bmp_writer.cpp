// The BMP writers: uncompressed rows (whole images and one line at a time),
// BI_RLE8 files and packed DIBs behind a file header.
#include "codecs/bmp/bmp_codec.h"

#include "codecs/bmp/bmp_header.h"
#include "codecs/bmp/bmp_rle.h"
#include "codecs/codec_util.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"

#include <algorithm>
#include <new>

namespace {

// With no colours the table is empty, palette is not touched and may be null, and nothing is
// written.
bool WritePalette(CPXIO &io, const RGBQUAD *palette, int colours) {
    std::vector<uint8_t> table(4 * static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) PutRgbQuad(table.data() + 4 * i, palette[i]);
    return table.empty() || io.Write(table.data(), static_cast<UINT32>(table.size()));
}

}  // namespace

// Checks all sizes, writes both headers and the palette through io, and only then builds the state
// for the rows. Nothing reaches the destination when an argument is refused.
BmpWriteLinesState *BmpCodec::InitWriteLines(CPXIO &io, UINT32 width, UINT32 height, int bitCount, int colours,
                                             const RGBQUAD *palette, const ResolutionRecord *res) {
    if (BmpBitCountIndexed(static_cast<uint32_t>(bitCount))) {
        // The table holds at most 2^bitCount entries.
        if (!palette || colours < 0 || colours > (1 << bitCount)) {
            error = kErrBadArgument;
            return nullptr;
        }
    } else if (bitCount == 16 || bitCount == 24) {
        // Direct-colour files get no table. The caller's count is dropped so that the pixel
        // offset, the header fields and WritePalette all agree on 0.
        colours = 0;
    } else {
        error = kErrBadArgument;
        return nullptr;
    }
    const auto stride = DibRowStride(width, static_cast<uint64_t>(bitCount));
    // For 256 colours the pixels start at 54 + 1024 = 1078.
    const uint32_t offset = kBmpHeadersBytes + 4 * static_cast<uint32_t>(colours);
    // Each size is computed only if the one before it held, so an overflow at any step ends up as
    // an empty fileSize and is refused below.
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
    uint8_t headers[kBmpHeadersBytes];
    PutBmpFileHeader(headers, *fileSize, offset);
    // The height goes in as positive, which makes the file bottom-up: whoever calls WriteNextLine
    // must supply the bottom row first.
    PutBmpInfoHeader(headers + kFileHeaderSize, width, height, static_cast<uint32_t>(bitCount), kBiRgb, *imageSize,
                     res, static_cast<uint32_t>(colours));
    if (!io.Write(headers, kBmpHeadersBytes)) {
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
    // Computed in 64 bits because width * bitCount can pass 32. A width of 10 at 1 bit gives (10 +
    // 7) / 8 = 2 bytes, while the file row has 4.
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
    // Zeroes the padding at the end of the file row, which the copy below does not reach.
    std::fill(s->row.begin(), s->row.end(), 0);
    std::memcpy(s->row.data(), row, s->inputRowBytes);
    // The file stores B, G, R. The swap is done in the state's buffer, so the caller's row is not
    // changed.
    if (s->bitCount == 24) SwapRedBlueRow3(s->row.data(), s->width);
    if (!s->io->Write(s->row.data(), s->fileStride)) {
        error = kErrWrite;
        return FALSE;
    }
    // Counted only once written; when the count reaches the height, further calls are refused.
    ++s->rowsWritten;
    return TRUE;
}

BOOL BmpCodec::DestroyWriteLines(BmpWriteLinesState *s) { return DestroyLineState(s, error); }

// Flag 1 wins over flag 2. The RLE writer takes 8-bit indices whatever bitCount says, and the DIB
// writer takes everything from the block's own header. Plain images go through the line writer, so
// both ways of writing share one row format.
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
    // With a height of 3, the calls pass rows 2, 1, 0.
    WriteRowsWithProgress(error, height, [&](uint32_t i) {
        return WriteNextLine(s, image + static_cast<size_t>(height - 1 - i) * rowBytes) != FALSE;
    });
    // Reached after a failed or cancelled row as well, so the state is released on each path that
    // created it.
    DestroyWriteLines(s);
    return WrittenSize(error, io);
}

// Puts a file header in front of a block that already has its info header, table and rows. The
// caller gives no length: the block must hold as many bytes as its own header implies.
UINT32 BmpCodec::WriteDib(CPXIO &io, const BYTE *dib) {
    const DibHeader ih = ReadDibHeader(dib);
    const uint64_t table = DibTableBytes(ih);
    const auto stride = DibRowStride(static_cast<uint32_t>(ih.width < 0 ? 0 : ih.width), ih.bitCount);
    // For 100 x 100 at 24 bits the body is 40 + 30000 = 30040 bytes and the file 30054.
    const auto body = stride ? CheckedSize({*stride, DibAbsHeight(ih)}, kDibHeaderSize + table) : std::nullopt;
    const auto fileSize = body ? CheckedSize({*body}, kFileHeaderSize) : std::nullopt;
    if (!fileSize) {
        error = kErrBadArgument;
        return 0;
    }
    uint8_t fileHeader[kFileHeaderSize];
    PutBmpFileHeader(fileHeader, *fileSize, static_cast<uint32_t>(kBmpHeadersBytes + table));
    if (!io.Write(fileHeader, kFileHeaderSize) || !io.Write(dib, *body)) {
        error = kErrWrite;
        return 0;
    }
    return WrittenSize(error, io);
}

// Writes 8-bit indices as BI_RLE8. The encoded length is known only at the end, so the headers go
// out with placeholder sizes and are patched afterwards, which needs a destination that can seek.
UINT32 BmpCodec::WriteRle8(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height, int colours,
                           const RGBQUAD *palette, const ResolutionRecord *res) {
    if (!palette || colours < 0 || colours > 256 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error = kErrBadArgument;
        return 0;
    }
    UINT32 start = 0;
    // The bitmap need not begin at position 0 of the destination, so the later seek back is
    // measured from here.
    io.GetPos(&start);
    const uint32_t offset = kBmpHeadersBytes + 4 * static_cast<uint32_t>(colours);
    uint8_t headers[kBmpHeadersBytes];
    PutBmpFileHeader(headers, 0, offset);
    PutBmpInfoHeader(headers + kFileHeaderSize, width, height, 8, kBiRle8, 0xFFFFFFFF, res,
                     static_cast<uint32_t>(colours));
    if (!io.Write(headers, kBmpHeadersBytes)) {
        error = kErrNoMemory;  // as the uncompressed writer reports a failed header
        return 0;
    }
    if (!WritePalette(io, palette, colours)) {
        error = kErrWrite;
        return 0;
    }
    // The encoder wants an even count. An odd width gets one extra zero index, which stays zero
    // because the row copy never covers it; a decoder drops it as lying past the right edge.
    const uint32_t n = width + (width & 1);
    std::vector<uint8_t> buf(n, 0), enc;
    // Room for the worst row: two bytes for each index plus the end-of-line escape, so the vector
    // does not grow inside the loop.
    enc.reserve(2 * static_cast<size_t>(n) + 4);
    uint64_t encodedBytes = 0;
    for (uint32_t r = 0; r < height; ++r) {
        const BYTE *src = image + static_cast<size_t>(height - 1 - r) * width;
        std::memcpy(buf.data(), src, width);
        enc.clear();
        EncodeBmpRle8Row(buf.data(), n, enc);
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
    // Both size fields have 32 bits, so a larger total cannot be recorded and counts as a failed
    // write.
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
    // Back to the size field in steps a 32-bit relative seek can make: past
    // 2 GB of output one offset would be cut to a forward seek.
    int64_t back = int64_t{pos} - (int64_t{start} + 2);
    // From position 3000000000 with start 0, back is 2999999998: one full step of 2147483647
    // leaves 852516351 for the final seek.
    for (; ok && back > INT32_MAX; back -= INT32_MAX) ok = io.Seek(-INT32_MAX, 1) != FALSE;
    ok = ok && back >= -int64_t{INT32_MAX} && io.Seek(static_cast<INT32>(-back), 1) && io.Write(field, 4);
    WriteLE32(field, imageSize);
    // The write above ended 6 bytes into the file, and the image size field lies at 14 + 20 = 34,
    // so the stream moves on by 28.
    ok = ok && io.Seek(static_cast<INT32>(34 - 6), 1) && io.Write(field, 4);
    if (!ok) {
        error = kErrWrite;
        return 0;
    }
    return WrittenSize(error, io);
}
