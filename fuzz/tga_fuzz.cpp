// The TGA readers over arbitrary bytes.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    UseCappedReaderOutput();
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    UINT32 w = 0, h = 0, bits = 0;
    RGBQUAD pal[256];
    const BOOL known = _PX3GetTGADims(src, &w, &h, &bits);
    if (!known || static_cast<uint64_t>(w) * h <= kWholeImageLimit) {
        for (UINT32 flags : {0u, 2u})
            for (int depth : {8, 24, 32}) {
                _PX3Seek(src, 0, 0);
                if (void *img = _PX3ReadTGA(src, &w, &h, depth, pal, flags)) FreeReaderOutput(img);
            }
    }
    _PX3Seek(src, 0, 0);
    INT32 count;
    _PX3GetTGAPalette(src, &count, pal);
    _PX3CloseSource(src);
    return 0;
}
