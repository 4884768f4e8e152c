/*
 * Parses and builds the headers of a bitmap file and works out the sizes that follow from them. A
 * reader goes strictly forward: ReadBmpHeader leaves the stream behind the info header, a table or
 * mask read comes next, and one of the two skip functions then covers the distance to bfOffBits.
 * That last step trusts the consumed count it is given, so the count must match the bytes really
 * read. Errors come back as return values and nothing is kept between calls.
 */
#include "codecs/bmp/bmp_header.h"

#include "core/byte_order.h"
#include "core/errors.h"

#include <algorithm>

// A nonzero clrUsed wins, unclamped: 1000 gives 1000 even at 8 bits. Otherwise 4 bits give 16, and
// 24 bits with maxBits 8 give 0. The 64-bit result lets callers multiply by 4 without wrapping.
uint64_t DibColourCount(const DibHeader &h, int maxBits) {
    if (h.clrUsed) return h.clrUsed;
    return h.bitCount <= maxBits ? (1ull << h.bitCount) : 0;
}

uint32_t DibAbsHeight(const DibHeader &h) {
    // Subtracting as unsigned avoids negating -2^31, which has no positive int32_t; it comes out
    // as 2^31.
    return h.height < 0 ? 0u - static_cast<uint32_t>(h.height) : static_cast<uint32_t>(h.height);
}

uint64_t DibTableBytes(const DibHeader &h) {
    const uint32_t bits = h.bitCount;
    if (BmpBitCountIndexed(bits)) return 4 * DibColourCount(h, 8);
    if ((bits == 15 || bits == 16 || bits == 32) && h.compression == kBiBitfields) return kDibMasksBytes;
    return 0;
}

int ReadBmpHeader(CPXIO &io, BmpHeader &header, bool requireSize40) {
    uint8_t f[kFileHeaderSize];
    if (!io.ReadExact(f, kFileHeaderSize)) return kErrRead;
    if (f[0] != 'B' || f[1] != 'M') return kErrNotBmp;
    header.fileSize = ReadLE32(f + 2);
    header.offBits = ReadLE32(f + 10);
    if (!io.ReadExact(header.raw, kDibHeaderSize)) return kErrRead;
    header.info = ReadDibHeader(header.raw);
    if (requireSize40 && header.info.size != kDibHeaderSize) return kErrNotBmp;
    return kErrNone;
}

int ReadBmpMasksAndPalette(CPXIO &io, const BmpHeader &header, BmpTable &table, int compressionError) {
    // The masks stand directly behind the info header, so they have to be read before any palette.
    if (header.info.compression == kBiBitfields) {
        uint8_t m[kDibMasksBytes];
        if (!io.ReadExact(m, kDibMasksBytes)) return kErrRead;
        for (int i = 0; i < 3; ++i) table.masks[i] = ReadLE32(m + 4 * i);
        table.hasMasks = true;
    } else if (header.info.compression != kBiRgb) {
        return compressionError;
    }
    const uint32_t bits = header.info.bitCount;
    if (BmpBitCountIndexed(bits)) {
        // Entries past 256 stay unread and are not counted by Consumed(). With 300 colours and
        // pixels at 54 + 1200 = 1254, consumed is 1078 and the seek to the pixels passes the
        // remaining 176 bytes.
        table.entries = static_cast<uint32_t>(std::min<uint64_t>(DibColourCount(header.info, 8), 256));
        if (!ReadBmpPalette(io, table.entries, table.palette)) return kErrRead;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return kErrNotBmp;
    }
    return kErrNone;
}

bool SkipBmpBytes(CPXIO &io, uint64_t count) {
    uint8_t sink[4096];
    // Skips by reading, so a gap can be passed without seeking; a source that ends inside it
    // returns false.
    while (count > 0) {
        const UINT32 n = static_cast<UINT32>(std::min<uint64_t>(count, sizeof(sink)));
        if (!io.ReadExact(sink, n)) return false;
        count -= n;
    }
    return true;
}

// The palette never holds more than 256 entries, whatever the file claims.
bool ReadBmpPalette(CPXIO &io, uint64_t count, RGBQUAD *palette) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, 256));
    uint8_t table[1024];
    if (n && !io.ReadExact(table, 4 * n)) return false;
    for (uint32_t i = 0; i < n; ++i)
        palette[i] = RGBQUAD{table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]};
    return true;
}

// Leaves the stream behind the full table, which ReadBmpPalette alone does not when count exceeds
// 256.
bool ReadBmpColourTable(CPXIO &io, uint64_t count, RGBQUAD *palette) {
    const uint64_t kept = std::min<uint64_t>(count, 256);
    return ReadBmpPalette(io, kept, palette) && SkipBmpBytes(io, 4 * (count - kept));
}

int SkipForwardToBmpPixels(CPXIO &io, const BmpHeader &header, uint64_t consumed) {
    if (header.offBits < consumed || !SkipBmpBytes(io, header.offBits - consumed)) return kErrNotBmp;
    return kErrNone;
}

int SeekToBmpPixels(CPXIO &io, const BmpHeader &header, uint64_t consumed) {
    if (header.offBits > consumed) {
        if (!SkipBmpBytes(io, header.offBits - consumed)) return kErrNotBmp;
    } else if (header.offBits < consumed) {
        // The seek takes a signed 32-bit position, so larger offsets are refused before the cast.
        if (header.offBits > 0x7FFFFFFF || !io.Seek(static_cast<INT32>(header.offBits), 0)) return kErrNotBmp;
    }
    return kErrNone;
}

void PutBmpFileHeader(uint8_t *p, uint32_t fileSize, uint32_t offBits) {
    p[0] = 'B';
    p[1] = 'M';
    WriteLE32(p + 2, fileSize);
    WriteLE32(p + 6, 0);
    WriteLE32(p + 10, offBits);
}

void PutBmpInfoHeader(uint8_t *p, uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                      uint32_t sizeImage, const ResolutionRecord *res, uint32_t colours) {
    DibHeader h;
    h.width = static_cast<int32_t>(width);
    // A positive height marks bottom-up rows. The writers refuse sizes above 0x7FFFFFFF
    // beforehand, so the cast cannot turn the sign.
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
