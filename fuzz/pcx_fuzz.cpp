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
    UseCappedReaderOutput();
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    UINT32 w = 0, h = 0, bits = 0;
    RGBQUAD pal[256];
    const BOOL known = _PX3GetPCXDims(src, &w, &h, &bits);
    if (!known || static_cast<uint64_t>(w) * h <= kWholeImageLimit) {
        for (int depth : {1, 8, 24}) {
            _PX3Seek(src, 0, 0);
            if (void *img = _PX3ReadPCX(src, &w, &h, depth, pal, 0)) FreeReaderOutput(img);
        }
        _PX3Seek(src, 0, 0);
        if (void *img = _PX3ReadPCX(src, &w, &h, 0, nullptr, 2)) FreeReaderOutput(img);
    }
    INT32 count;
    _PX3Seek(src, 0, 0);
    _PX3GetPCXPalette(src, &count, pal);
    for (RGBQUAD *linePalette : {pal, static_cast<RGBQUAD *>(nullptr)}) {
        _PX3Seek(src, 0, 0);
        if (void *lines = _PX3InitReadPCXLines(src, &w, &h, linePalette)) {
            std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
            const uint64_t rows = w ? kLinePixelLimit / w + 2 : 1;
            for (uint64_t y = 0; y < rows && _PX3ReadNextPCXLine(lines, row.data(), nullptr); ++y) {
            }
            _PX3DestroyReadPCXLines(lines);
        }
    }
    _PX3CloseSource(src);
    return 0;
}
