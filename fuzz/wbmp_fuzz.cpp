// The WBMP reader over arbitrary bytes.
#include "capped_alloc.h"
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzSource src(data, size);
    UINT32 w = 0, h = 0;
    RGBQUAD pal[2];
    const BOOL known = _PX3GetWBMPDims(src, &w, &h);
    if (!known || static_cast<uint64_t>(w) * h <= kWholeImageLimit) {
        for (int depth : {1, 8}) {
            src.Rewind();
            if (void *img = _PX3ReadWBMP(src, &w, &h, pal, depth, 0)) GlobalFree(img);
        }
        src.Rewind();
        if (void *img = _PX3ReadWBMP(src, &w, &h, pal, 1, 2)) GlobalFree(img);
    }
    return 0;
}
