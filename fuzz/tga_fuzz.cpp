// The TGA readers over arbitrary bytes.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    UINT32 w, h;
    RGBQUAD pal[256];
    for (UINT32 flags : {0u, 2u})
        for (int depth : {8, 24, 32}) {
            _PX3Seek(src, 0, 0);
            if (void *img = _PX3ReadTGA(src, &w, &h, depth, pal, flags)) GlobalFree(img);
        }
    _PX3Seek(src, 0, 0);
    INT32 count;
    _PX3GetTGAPalette(src, &count, pal);
    UINT32 bits;
    _PX3Seek(src, 0, 0);
    _PX3GetTGADims(src, &w, &h, &bits);
    _PX3CloseSource(src);
    return 0;
}
