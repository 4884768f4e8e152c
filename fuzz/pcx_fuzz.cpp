// The PCX readers over arbitrary bytes.
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    UseCappedReaderOutput();
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    UINT32 w, h;
    RGBQUAD pal[256];
    for (int depth : {1, 8, 24}) {
        if (void *img = _PX3ReadPCX(src, &w, &h, depth, pal, 0)) FreeReaderOutput(img);
    }
    if (void *img = _PX3ReadPCX(src, &w, &h, 0, nullptr, 2)) FreeReaderOutput(img);
    INT32 count;
    _PX3GetPCXPalette(src, &count, pal);
    // Line by line to 24-bit rows (no palette) and to 8-bit rows.
    for (RGBQUAD *linePalette : {static_cast<RGBQUAD *>(nullptr), pal}) {
        void *lines = _PX3InitReadPCXLines(src, &w, &h, linePalette);
        if (!lines) continue;
        std::vector<uint8_t> row(static_cast<size_t>(w) * (linePalette ? 1 : 3));  // PCX widths are 16-bit
        while (_PX3ReadNextPCXLine(lines, row.data(), nullptr)) {
        }
        _PX3DestroyReadPCXLines(lines);
    }
    _PX3CloseSource(src);
    return 0;
}
