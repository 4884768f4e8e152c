// Arbitrary bytes as a ZRL file through every read path: the queries, the
// whole-image reads (rows and DIB) and the line reader, plain and with the
// password of the enciphered seeds.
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
    _PX3GetZRLPalette(t.src, password, &t.colours, t.pal);
    t.src.Rewind();
    if (_PX3GetZRLDims(t.src, &t.w, &t.h, &t.bits, password) && uint64_t(t.w) * t.h * 4 <= kWholeImageLimit) {
        for (int output = 1; output <= 4; ++output) {
            t.src.Rewind();
            if (void *image = _PX3ReadZRL(t.src, &t.w, &t.h, password, output, t.pal, 0)) GlobalFree(image);
        }
        t.src.Rewind();
        if (void *dib = _PX3ReadZRL(t.src, &t.w, &t.h, password, 0, nullptr, 2)) GlobalFree(dib);
    }
    t.src.Rewind();
    if (HPX3ZRLREAD lines = _PX3InitReadZRLLines(t.src, &t.w, &t.h, 4, t.pal, password)) {
        std::vector<BYTE> row(size_t(t.w) * 4 + 1);
        UINT32 number = 0;
        for (UINT32 y = 0; y <= t.h && _PX3ReadNextZRLLine(lines, row.data(), &number); ++y) {
        }
        _PX3DestroyReadZRLLines(lines);
    }
    for (UINT32 i = 0; i < _PX3GetZRLInputTagCount(); ++i) {
        HGLOBAL tag = nullptr;
        UINT32 length = 0;
        if (_PX3GetZRLInputTag(i, &tag, &length)) GlobalFree(tag);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    ReadAll(data, size, nullptr);
    ReadAll(data, size, "fuzz");
    return 0;
}
