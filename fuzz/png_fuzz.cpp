// Arbitrary bytes through every PNG reader: the header exports, _PX3ReadPNG at
// the depth and flags the first byte chooses, and the line reader.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const UINT32 kDepths[] = {1, 8, 16, 24, 32, 48, 64, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const UINT32 bits = kDepths[data[0] & 7];
    const UINT32 flags = (data[0] >> 3) & 7;
    FuzzSource src(data + 1, size - 1);
    if (!src) return 0;
    UINT32 w = 0, h = 0, d = 0, c = 0, il = 0, r, g, b, grey, colours = 0;
    ResolutionRecord density;
    RGBQUAD palette[256];
    _PX3GetPNGDimsEx(src, &w, &h, &d, &c, &il, &density, nullptr, &r, &g, &b, &grey);
    src.Rewind();
    _PX3GetPNGPalette(src, &colours, palette);
    src.Rewind();
    // Keep the fuzzer off images whose mere size exhausts memory.
    if (static_cast<uint64_t>(w) * h <= (1u << 22)) {
        if (void *image = _PX3ReadPNG(src, &w, &h, bits, palette, flags)) GlobalFree(image);
        src.Rewind();
        if (void *lines = _PX3InitReadPNGLines(src, &w, &h, (flags & 1) ? palette : nullptr, flags)) {
            std::vector<BYTE> row(static_cast<size_t>(w) * 3 + 1);
            UINT32 count = 0;
            for (UINT32 y = 0; y <= h && y < 4096; ++y)
                if (!_PX3ReadNextPNGLine(lines, row.data(), &count)) break;
            _PX3DestroyReadPNGLines(lines);
        }
    }
    for (UINT32 i = 0; i < _PX3GetPNGInputTextCount(); ++i) {
        HGLOBAL text = nullptr, key = nullptr;
        INT32 compression = 0;
        if (_PX3GetPNGInputText(i, &text, &key, &compression)) {
            GlobalFree(text);
            GlobalFree(key);
        }
    }
    return 0;
}
