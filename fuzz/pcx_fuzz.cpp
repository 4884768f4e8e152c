// The PCX readers over arbitrary bytes.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// Missing data reads as zero rows, so a short file may stand for billions of
// pixels: line reads stop after about a million.
constexpr uint64_t kLinePixelLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    CappedReaderTarget t(data, size);
    if (t.WholeReadsFit(_PX3GetPCXDims(t.src, &t.w, &t.h, &t.bits))) {
        for (int depth : {1, 8, 24}) {
            t.src.Rewind();
            if (void *img = _PX3ReadPCX(t.src, &t.w, &t.h, depth, t.pal, 0)) FreeReaderOutput(img);
        }
        t.src.Rewind();
        if (void *img = _PX3ReadPCX(t.src, &t.w, &t.h, 0, nullptr, 2)) FreeReaderOutput(img);
    }
    INT32 count;
    t.src.Rewind();
    _PX3GetPCXPalette(t.src, &count, t.pal);
    for (RGBQUAD *linePalette : {t.pal, static_cast<RGBQUAD *>(nullptr)}) {
        t.src.Rewind();
        if (void *lines = _PX3InitReadPCXLines(t.src, &t.w, &t.h, linePalette)) {
            std::vector<uint8_t> row(static_cast<size_t>(t.w) * 3);
            const uint64_t rows = t.w ? kLinePixelLimit / t.w + 2 : 1;
            for (uint64_t y = 0; y < rows && _PX3ReadNextPCXLine(lines, row.data(), nullptr); ++y) {
            }
            _PX3DestroyReadPCXLines(lines);
        }
    }
    return 0;
}
