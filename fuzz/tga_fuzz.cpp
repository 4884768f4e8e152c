// The TGA readers over arbitrary bytes.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    CappedReaderTarget t(data, size);
    if (t.WholeReadsFit(_PX3GetTGADims(t.src, &t.w, &t.h, &t.bits))) {
        for (UINT32 flags : {0u, 2u})
            for (int depth : {8, 24, 32}) {
                t.src.Rewind();
                if (void *img = _PX3ReadTGA(t.src, &t.w, &t.h, depth, t.pal, flags)) FreeReaderOutput(img);
            }
    }
    t.src.Rewind();
    INT32 count;
    _PX3GetTGAPalette(t.src, &count, t.pal);
    return 0;
}
