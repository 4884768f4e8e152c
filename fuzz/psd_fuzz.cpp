// The PSD reader over arbitrary bytes: header and palette queries, the
// thumbnail, and the image at every depth and as a packed DIB.
#include "capped_alloc.h"
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzSource src(data, size);
    UINT32 w = 0, h = 0, mode = 0, colours = 0;
    ResolutionRecord density;
    RGBQUAD palette[256];
    const BOOL known = _PX3GetPSDDims(src, &w, &h, &mode, &density);
    src.Rewind();
    _PX3GetPSDPalette(src, &colours, palette);
    src.Rewind();
    PsdThumbnailInfo info;
    if (void *thumb = _PX3GetPSDThumbnail(src, &info, 0)) GlobalFree(thumb);
    if (known && static_cast<uint64_t>(w) * h <= kWholeImageLimit) {
        for (UINT32 bits : {8u, 24u, 32u}) {
            for (UINT32 flags : {0u, 2u, 4u, 6u}) {
                src.Rewind();
                if (void *img = _PX3ReadPSD(src, &w, &h, bits, palette, flags)) GlobalFree(img);
            }
        }
    }
    return 0;
}
