// The GIF readers over arbitrary bytes: every path ends with an error code or
// an image, never outside a buffer. The blocks of the frames a multi-frame
// read lists are checked against their frames' sizes.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace {

volatile uint8_t g_sink;

// The first and last byte of every listed frame's block: the sanitizer reports
// a block shorter than width x height.
void TouchFrames() {
    const INT32 count = _PX3GetGIFFrameCount();
    for (INT32 i = 0; i < count; ++i) {
        PX3GifFrame frame;
        if (!_PX3GetGIFFrame(static_cast<UINT32>(i), &frame) || !frame.pixels) continue;
        const size_t n = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
        if (n == 0) continue;
        const BYTE *pixels = static_cast<const BYTE *>(frame.pixels);
        g_sink = static_cast<uint8_t>(pixels[0] + pixels[n - 1]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FuzzSource src(data, size);
    INT32 w, h, t, bpp;
    BOOL il;
    RGBQUAD pal[256];
    for (UINT32 flags : {0u, 2u}) {
        src.Rewind();
        if (void *img = _PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, flags)) GlobalFree(img);
    }
    src.Rewind();
    _PX3GetGIFDimsEx(src, &w, &h, &bpp, &t, pal, &il);
    src.Rewind();
    PX3GifInfo info;
    _PX3ReadMultiFrameGIFTo8Bit(src, &info);
    TouchFrames();
    _PX3ClearGIFFrames();
    return 0;
}
