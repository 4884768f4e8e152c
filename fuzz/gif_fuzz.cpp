// The GIF readers over arbitrary bytes: every path ends with an error code or
// an image, never outside a buffer.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    HPX3IO src = _PX3OpenMemorySource(data, static_cast<UINT32>(size));
    INT32 w, h, t, bpp;
    BOOL il;
    RGBQUAD pal[256];
    if (void *img = _PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 0)) GlobalFree(img);
    _PX3Seek(src, 0, 0);
    if (void *img = _PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 2)) GlobalFree(img);
    _PX3Seek(src, 0, 0);
    _PX3GetGIFDimsEx(src, &w, &h, &bpp, &t, pal, &il);
    _PX3Seek(src, 0, 0);
    PX3GifInfo info;
    _PX3ReadMultiFrameGIFTo8Bit(src, &info);
    _PX3ClearGIFFrames();
    _PX3CloseSource(src);
    return 0;
}
