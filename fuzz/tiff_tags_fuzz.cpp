// The TIFF queries and tag exports over arbitrary bytes.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzSource src(data, size);
    _PX3GetTIFFPageCount(src);
    for (int page : {0, 1}) {
        src.Rewind();
        _PX3IsOneBitTIFF(src, page);
        for (int tag : {256, 257, 258, 259, 262, 270, 274, 282, 305, 322, 332, 333, 334, 338, 34665, 300}) {
            src.Rewind();
            VARIANT v;
            VariantInit(&v);
            _PX3GetTIFFTag(src, page, tag, &v);
            VariantClear(&v);
        }
        for (int tag : {700, 32932, 33723, 34377, 34675, 333, 338, 320, 256}) {
            src.Rewind();
            HGLOBAL block = nullptr;
            UINT32 length = 0;
            if (_PX3GetTIFFBinaryTag(src, page, tag, &block, &length, 0)) GlobalFree(block);
        }
        src.Rewind();
        HGLOBAL profile = nullptr;
        UINT32 length = 0;
        if (_PX3GetICCProfile(src, static_cast<UINT32>(page), &profile, &length, 0)) GlobalFree(profile);
    }
    return 0;
}
