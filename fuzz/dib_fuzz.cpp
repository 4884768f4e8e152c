// The DIB conversions over arbitrary headers, tables and bits: the input is
// a packed DIB in a GlobalAlloc block (RLE data then end with the block).
#include "capped_alloc.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 40) return 0;
    auto *dib = static_cast<uint8_t *>(GlobalAlloc(GPTR, size));
    if (!dib) return 0;
    std::memcpy(dib, data, size);
    // Most inputs should reach the pixels: a biSize of 40 unless the first
    // byte asks otherwise.
    if (dib[0] != 41) dib[0] = 40, dib[1] = dib[2] = dib[3] = 0;
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(dib);
    const int64_t w = h->biWidth, rows = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
    const auto *p = reinterpret_cast<const PXDIB *>(dib);
    if (w > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(rows) <= kWholeImageLimit / 4) {
        std::vector<uint8_t> out(static_cast<size_t>(w * rows) * 4 + 1);
        _PX3DIBToRGB(p, out.data());
        _PX3DIBToRGBA(p, 7, out.data());
        RGBQUAD palette[256];
        INT32 colours = 0;
        _PX3DIBToColormapped(p, 8, &colours, palette, out.data());
        _PX3DIBToColormapped(p, 1, &colours, palette, out.data());
        for (int method : {0, 1}) {
            _PX3SetHBITMAPCreateMethod(method);
            if (HBITMAP b = _PX3DIBToHBITMAP(p, nullptr, nullptr)) DeleteObject(b);
        }
    }
    GlobalFree(dib);
    return 0;
}
