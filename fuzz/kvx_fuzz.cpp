// Arbitrary bytes as a KVX file through every read path: the identifier, the
// queries, the whole-image reads (rows and DIB, 8 and 24 bits) and the line
// reader, with the password of the seeds and with the null password's key.
#include "capped_alloc.h"
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadAll(const uint8_t *data, size_t size, const char *password) {
    ReaderTarget t(data, size);
    if (!t.src) return;
    BYTE id[128];
    _PX3GetKVXID(t.src, id);
    t.src.Rewind();
    _PX3GetKVXPalette(t.src, password, &t.colours, t.pal);
    t.src.Rewind();
    if (_PX3GetKVXDims(t.src, &t.w, &t.h, &t.bits, password) && uint64_t(t.w) * t.h * 4 <= kWholeImageLimit) {
        for (int depth : {8, 24}) {
            for (UINT32 flags : {0u, 2u}) {
                t.src.Rewind();
                if (void *image = _PX3ReadKVX(t.src, &t.w, &t.h, depth, t.pal, password, flags)) GlobalFree(image);
            }
        }
    }
    t.src.Rewind();
    if (HPX3KVXREAD lines = _PX3InitReadKVXLines(t.src, &t.w, &t.h, 24, t.pal, password)) {
        std::vector<BYTE> row(size_t(t.w) * 3 + 1);
        for (UINT32 y = 0; y <= t.h && _PX3ReadNextKVXLine(lines, row.data(), nullptr); ++y) {
        }
        _PX3DestroyReadKVXLines(lines);
    }
    for (UINT32 i = 0; i < _PX3GetKVXInputTagCount(); ++i) {
        char name[5];
        HGLOBAL tag = nullptr;
        UINT32 length = 0;
        if (_PX3GetKVXInputTag(i, name, &tag, &length)) GlobalFree(tag);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    ReadAll(data, size, "fuzz");
    ReadAll(data, size, nullptr);
    return 0;
}
