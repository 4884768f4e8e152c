// The EXIF block parser over arbitrary bytes (as a captured APP1 segment,
// maker notes on, in both user-comment modes), and the EXIF handle over the
// bytes as a file with every listing.
#include "fuzz_input.h"
#include "libcodecs/metadata/exif_parse.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const UINT32 n = static_cast<UINT32>(size);
    for (bool text : {false, true}) {
        ExifLists lists;
        CPXRawEXIFParse parser(lists);
        if (parser.ParseExifBlock(data, n, true, text)) {
            HGLOBAL block = nullptr;
            uint32_t length = 0;
            if (parser.GetExifThumbnail(&block, &length) == 0) GlobalFree(block);
            if (parser.GetExifUserComment(&block, &length) == 0) GlobalFree(block);
        }
    }
    FuzzSource src(data, n);
    if (void *h = _PX3EXIFInitialize(src, 0, 7)) {
        char *text = nullptr;
        int length = 0;
        for (int flags : {0x3F, 0x13F}) {
            if (_PX3EXIFGetTagList(h, &text, &length, flags) && text) GlobalFree(text);
        }
        HGLOBAL block = nullptr;
        if (_PX3EXIFGetUserComment(h, &block, &length)) GlobalFree(block);
        _PX3EXIFRelease(h);
    }
    return 0;
}
