// The Photo CD exports over a memory source: the image read at a level taken
// from byte 7 (unused by image packs), the thumbnail count, and the thumbnail
// read with an index from byte 8; plain and DIB results alternate.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9 || size > (4u << 20)) return 0;
    FuzzSource source(data, size);
    if (!source) return 0;
    const UINT32 flags = (data[7] & 0x80) ? 2 : 0;
    // Levels 1-5; level 6 only repeats the upsampling at four times the size.
    const int level = data[7] % 5 + 1;
    UINT32 w = 0, h = 0;
    if (void *image = _PX3ReadPCD(source, &w, &h, level, flags)) GlobalFree(image);
    source.Rewind();
    const UINT32 count = _PX3GetPCDIndexImageCount(source);
    source.Rewind();
    const int index = count ? data[8] % (count + 1) : data[8] - 128;
    if (void *image = _PX3ReadPCDIndex(source, &w, &h, index, flags)) GlobalFree(image);
    return 0;
}
