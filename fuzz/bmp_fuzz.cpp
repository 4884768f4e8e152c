// The BMP readers over arbitrary bytes.
#include "capped_alloc.h"
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzSource src(data, size);
    UINT32 w = 0;
    INT32 h = 0, bits = 0;
    RGBQUAD pal[256];
    const BOOL known = _PX3GetBMPDims(src, &w, &h, &bits, nullptr);
    const uint64_t rows = h < 0 ? 0 - static_cast<int64_t>(h) : h;
    if (!known || static_cast<uint64_t>(w) * rows <= kWholeImageLimit) {
        for (int depth : {1, 8, 24, 32}) {
            src.Rewind();
            if (void *img = _PX3ReadBMP(src, &w, &h, depth, pal, 0)) GlobalFree(img);
        }
        src.Rewind();
        if (void *img = _PX3ReadBMP(src, &w, &h, 0, nullptr, 2)) GlobalFree(img);
    }
    for (RGBQUAD *p : {pal, static_cast<RGBQUAD *>(nullptr)}) {
        src.Rewind();
        INT32 lw = 0, lh = 0;
        if (void *lines = _PX3InitReadBMPLines(src, &lw, &lh, p)) {
            // The caller's row holds width x 3 bytes: rows of a header's
            // largest widths are not the finding, so lines stop after about
            // the whole-image limit's pixels.
            const uint64_t width = lw > 0 ? static_cast<uint64_t>(lw) : 0;
            if (width > 0 && width <= kWholeImageLimit) {
                std::vector<uint8_t> row(width * 3);
                for (uint64_t y = 0; y <= kWholeImageLimit / width && _PX3ReadNextBMPLine(lines, row.data(), nullptr);
                     ++y) {
                }
            }
            _PX3DestroyReadBMPLines(lines);
        }
    }
    return 0;
}
