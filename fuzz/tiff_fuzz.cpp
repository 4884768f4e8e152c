// The TIFF page reader over arbitrary bytes: every depth, the DIB and the
// flags, on the first two pages.
#include "capped_alloc.h"
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const bool capped = (UseCappedReaderOutput(), true);
    (void)capped;
    FuzzSource src(data, size);
    RGBQUAD pal[256];
    for (int page : {0, 1}) {
        UINT32 w = 0, h = 0, bpp = 0;
        src.Rewind();
        if (!_PX3GetTIFFDims(src, page, &w, &h, &bpp, nullptr)) continue;
        if (static_cast<uint64_t>(w) * h > kWholeImageLimit) continue;
        for (int depth : {1, 8, 24, 32}) {
            for (int flags : {0, 1, 4}) {
                if (void *img = _PX3ReadTIFF(src, &w, &h, depth, pal, page, flags)) FreeReaderOutput(img);
            }
        }
        if (void *img = _PX3ReadTIFF(src, &w, &h, 0, nullptr, page, 2)) FreeReaderOutput(img);
        _PX3SetTIFFReadUnknown4thChannelAsAlpha(TRUE);
        if (void *img = _PX3ReadTIFF(src, &w, &h, 32, pal, page, 0)) FreeReaderOutput(img);
        _PX3SetTIFFReadUnknown4thChannelAsAlpha(FALSE);
    }
    return 0;
}
