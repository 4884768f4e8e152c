#include "codecs/wbmp/wbmp_codec.h"

#include "codecs/codec_util.h"
#include "core/progress.h"

#include <algorithm>
#include <vector>

namespace {

// A multi-byte integer: 7 bits a byte, most significant group first, the top
// bit set on every byte but the last. Leading zero groups are allowed in any
// number; a value that no longer fits 32 bits is refused.
bool ReadMultiByte(CPXIO &io, UINT32 &value) {
    uint64_t v = 0;
    for (;;) {
        uint8_t b;
        if (!io.ReadExact(&b, 1)) return false;
        v = (v << 7) | (b & 0x7Fu);
        if (v > 0xFFFFFFFFu) return false;
        if (!(b & 0x80)) break;
    }
    value = static_cast<UINT32>(v);
    return true;
}

bool WriteMultiByte(CPXIO &io, UINT32 value) {
    uint8_t bytes[5];
    int n = 0;
    // Groups from the first non-zero one; at least one byte.
    for (int shift = 28; shift >= 0; shift -= 7) {
        uint8_t group = static_cast<uint8_t>((value >> shift) & 0x7F);
        if (n == 0 && group == 0 && shift != 0) continue;
        bytes[n++] = group;
    }
    for (int i = 0; i < n - 1; ++i) bytes[i] |= 0x80;
    return io.Write(bytes, static_cast<UINT32>(n)) != FALSE;
}

}  // namespace

BOOL WbmpCodec::ReadHeader(CPXIO &io, UINT32 &width, UINT32 &height) {
    uint8_t head[2];
    if (!io.ReadExact(head, 2) || head[0] != 0 || head[1] != 0 || !ReadMultiByte(io, width) ||
        !ReadMultiByte(io, height)) {
        error = kErrBadWbmpHeader;
        return FALSE;
    }
    return TRUE;
}

void *WbmpCodec::Read(CPXIO &io, UINT32 *width, UINT32 *height, RGBQUAD *palette, int depth, UINT32 flags) {
    const bool dib = (flags & 2) != 0;
    if (dib) {
        depth = 1;
    } else if (!palette) {
        error = kErrBadArgument;
        return nullptr;
    }
    UINT32 w = 0, h = 0;
    if (!ReadHeader(io, w, h)) return nullptr;
    if (w == 0 || h == 0) {
        error = kErrBadWbmpHeader;
        return nullptr;
    }
    // A DIB's biWidth and biHeight are signed 32-bit fields: larger
    // dimensions cannot be described, and no such image fits in memory.
    if (dib && (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)) {
        error = kErrNoMemory;
        return nullptr;
    }
    const uint64_t fileRow = (static_cast<uint64_t>(w) + 7) / 8;
    const uint64_t outRow = dib ? uint64_t{DibRowStride(w, 1).value_or(0)} : depth == 1 ? fileRow : w;
    const uint32_t headerBytes = dib ? kDibHeaderSize + 8 : 0;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {outRow, h}, headerBytes, error);
    if (!base) return nullptr;
    RGBQUAD black = MakeRgbQuad(0, 0, 0, 0), white = MakeRgbQuad(0xFF, 0xFF, 0xFF, 0xFF);
    if (dib) {
        PutDibInfoHeader(base, w, h, 1, 2);
        PutRgbQuad(base + kDibHeaderSize, black);
        PutRgbQuad(base + kDibHeaderSize + 4, white);
    } else {
        palette[0] = black;
        palette[1] = white;
    }
    uint8_t *pixels = base + headerBytes;
    std::vector<uint8_t> row(static_cast<size_t>(fileRow));
    for (UINT32 y = 0; y < h; ++y) {
        uint8_t *dst = pixels + static_cast<size_t>(dib ? h - 1 - y : y) * outRow;
        if (!io.ReadExact(depth == 1 ? dst : row.data(), static_cast<UINT32>(fileRow))) {
            error = kErrRead;
            break;
        }
        if (depth != 1)
            for (UINT32 x = 0; x < w; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (!ReportProgress(static_cast<int>(y), static_cast<int>(h))) {
            error = kErrCancelled;
            break;
        }
    }
    *width = w;
    *height = h;
    return out.Release();
}

UINT32 WbmpCodec::Write(CPXIO &io, const BYTE *image, UINT32 width, UINT32 height) {
    if (!image) {
        error = kErrBadArgument;
        return 0;
    }
    static const uint8_t kHeader[2] = {0, 0};
    if (!io.Write(kHeader, 2) || !WriteMultiByte(io, width) || !WriteMultiByte(io, height)) {
        error = kErrWrite;
        return 0;
    }
    // In 64 bits: with a 32-bit size_t, width + 7 wraps for the widest rows.
    const size_t rowBytes = static_cast<size_t>((uint64_t{width} + 7) / 8);
    std::vector<uint8_t> row(rowBytes);
    for (UINT32 y = 0; y < height; ++y) {
        const BYTE *src = image + static_cast<size_t>(y) * width;
        std::fill(row.begin(), row.end(), 0);
        for (UINT32 x = 0; x < width; ++x)
            if (src[x]) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        if (rowBytes && !io.Write(row.data(), static_cast<UINT32>(rowBytes))) {
            error = kErrWrite;
            return 0;
        }
        if (!ReportProgress(static_cast<int>(y), static_cast<int>(height))) {
            error = kErrCancelled;
            break;
        }
    }
    // Like the other writers: 0 whenever the error is set (a cancel).
    UINT32 pos = 0;
    if (error != kErrNone || !io.GetPos(&pos)) return 0;
    return pos;
}
