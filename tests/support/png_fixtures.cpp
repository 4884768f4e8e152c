#include "support/png_fixtures.h"

#include "core/byte_order.h"
#include "support/oracle.h"

#include <cstring>

namespace pxtest {

namespace {

PngRead ReadFrom(HPX3IO src, UINT32 bits, UINT32 flags, bool withPalette) {
    PngRead r;
    if (!src) {
        r.error = _PX3GetLastError();
        return r;
    }
    void *block = _PX3ReadPNG(src, &r.width, &r.height, bits, withPalette ? r.palette : nullptr, flags);
    r.error = _PX3GetLastError();
    if (block) {
        size_t size = GlobalSize(block);
        const uint8_t *p = static_cast<const uint8_t *>(block);
        r.pixels.assign(p, p + size);
        GlobalFree(block);
    }
    _PX3CloseSource(src);
    return r;
}

}  // namespace

PngRead ReadPngFile(const std::string &path, UINT32 bits, UINT32 flags, bool withPalette) {
    return ReadFrom(_PX3OpenFileSource(path.c_str()), bits, flags, withPalette);
}

PngRead ReadPngBytes(const std::vector<uint8_t> &bytes, UINT32 bits, UINT32 flags, bool withPalette) {
    return ReadFrom(_PX3OpenMemorySource(bytes.data(), static_cast<UINT32>(bytes.size())), bits, flags, withPalette);
}

std::vector<PngChunk> ListPngChunks(const std::vector<uint8_t> &file) {
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<PngChunk> chunks;
    if (file.size() < 8 || std::memcmp(file.data(), kSig, 8) != 0) return chunks;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        uint32_t length = ReadBE32(file.data() + pos);
        if (length > file.size() - pos - 12) break;
        PngChunk c;
        c.type.assign(reinterpret_cast<const char *>(file.data() + pos + 4), 4);
        c.data.assign(file.begin() + static_cast<ptrdiff_t>(pos + 8),
                      file.begin() + static_cast<ptrdiff_t>(pos + 8 + length));
        chunks.push_back(std::move(c));
        pos += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> WritePngBytes(const uint8_t *image, UINT32 width, UINT32 height, UINT32 stride,
                                   UINT32 bitDepth, UINT32 paletteColours, const RGBQUAD *palette,
                                   UINT32 colourType, double gamma, const ResolutionRecord *density, UINT32 flags,
                                   int *error) {
    std::vector<uint8_t> buffer(1u << 22);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), static_cast<UINT32>(buffer.size()), FALSE);
    UINT32 size = _PX3WritePNG(dest, image, width, height, stride, bitDepth, paletteColours, palette, colourType,
                               gamma, density, flags);
    if (error) *error = _PX3GetLastError();
    _PX3CloseDest(dest);
    buffer.resize(size);
    return buffer;
}

}  // namespace pxtest
