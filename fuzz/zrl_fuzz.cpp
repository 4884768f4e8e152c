// Arbitrary bytes as a ZRL file through every read path: the queries, the
// whole-image reads (rows and DIB) and the line reader, plain and with the
// password of the enciphered seeds.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadAll(const uint8_t *data, size_t size, const char *password) {
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    if (!src) return;
    UINT32 w = 0, h = 0, bits = 0, colours = 0;
    RGBQUAD palette[256];
    _PX3GetZRLPalette(src, password, &colours, palette);
    _PX3Seek(src, 0, 0);
    if (_PX3GetZRLDims(src, &w, &h, &bits, password) && uint64_t(w) * h * 4 <= kWholeImageLimit) {
        for (int output = 1; output <= 4; ++output) {
            _PX3Seek(src, 0, 0);
            if (void *image = _PX3ReadZRL(src, &w, &h, password, output, palette, 0)) GlobalFree(image);
        }
        _PX3Seek(src, 0, 0);
        if (void *dib = _PX3ReadZRL(src, &w, &h, password, 0, nullptr, 2)) GlobalFree(dib);
    }
    _PX3Seek(src, 0, 0);
    if (HPX3ZRLREAD lines = _PX3InitReadZRLLines(src, &w, &h, 4, palette, password)) {
        std::vector<BYTE> row(size_t(w) * 4 + 1);
        UINT32 number = 0;
        for (UINT32 y = 0; y <= h && _PX3ReadNextZRLLine(lines, row.data(), &number); ++y) {
        }
        _PX3DestroyReadZRLLines(lines);
    }
    for (UINT32 i = 0; i < _PX3GetZRLInputTagCount(); ++i) {
        HGLOBAL tag = nullptr;
        UINT32 length = 0;
        if (_PX3GetZRLInputTag(i, &tag, &length)) GlobalFree(tag);
    }
    _PX3CloseSource(src);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    ReadAll(data, size, nullptr);
    ReadAll(data, size, "fuzz");
    return 0;
}
