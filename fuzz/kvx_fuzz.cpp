// Arbitrary bytes as a KVX file through every read path: the identifier, the
// queries, the whole-image reads (rows and DIB, 8 and 24 bits) and the line
// reader, with the password of the seeds and with the null password's key.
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
    BYTE id[128];
    _PX3GetKVXID(src, id);
    _PX3Seek(src, 0, 0);
    _PX3GetKVXPalette(src, password, &colours, palette);
    _PX3Seek(src, 0, 0);
    if (_PX3GetKVXDims(src, &w, &h, &bits, password) && uint64_t(w) * h * 4 <= kWholeImageLimit) {
        for (int depth : {8, 24}) {
            for (UINT32 flags : {0u, 2u}) {
                _PX3Seek(src, 0, 0);
                if (void *image = _PX3ReadKVX(src, &w, &h, depth, palette, password, flags)) GlobalFree(image);
            }
        }
    }
    _PX3Seek(src, 0, 0);
    if (HPX3KVXREAD lines = _PX3InitReadKVXLines(src, &w, &h, 24, palette, password)) {
        std::vector<BYTE> row(size_t(w) * 3 + 1);
        for (UINT32 y = 0; y <= h && _PX3ReadNextKVXLine(lines, row.data(), nullptr); ++y) {
        }
        _PX3DestroyReadKVXLines(lines);
    }
    for (UINT32 i = 0; i < _PX3GetKVXInputTagCount(); ++i) {
        char name[5];
        HGLOBAL tag = nullptr;
        UINT32 length = 0;
        if (_PX3GetKVXInputTag(i, name, &tag, &length)) GlobalFree(tag);
    }
    _PX3CloseSource(src);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    ReadAll(data, size, "fuzz");
    ReadAll(data, size, nullptr);
    return 0;
}
