// Text layout and drawing over fuzzed text, formats, flags, boxes and font
// sizes, on small fixed images of every target kind. Input: a selector byte,
// the format, the flags, a font height, four box values and a scale (32-bit
// little-endian each), then the text (ANSI, or UTF-16 with flag 4),
// NUL-terminated by the target. DejaVu Sans is pinned when it is installed;
// otherwise fontconfig's match draws.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr UINT32 kW = 48, kH = 32;
const RGBQUAD kPalette[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool pinned = PxwAddFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") > 0;
    (void)pinned;
    FuzzInput in(data, size);
    const uint8_t selector = in.Byte();
    const UINT32 format = in.U32();
    const UINT32 flags = in.U32();
    // Heights up to 40 pixels either way keep each run short.
    const INT32 height = static_cast<INT32>(in.U32() % 81) - 40;
    RECT box;
    box.left = static_cast<LONG>(in.U32() % 72) - 8;
    box.top = static_cast<LONG>(in.U32() % 48) - 8;
    box.right = static_cast<LONG>(in.U32() % 72) - 8;
    box.bottom = static_cast<LONG>(in.U32() % 48) - 8;
    const INT32 scale = static_cast<INT32>(in.U32() % 6) - 1;
    size_t n = 0;
    const uint8_t *rest = in.Rest(n);
    n = n > 256 ? 256 : n;
    // The text with two zero bytes after it: a NUL in either form.
    std::vector<uint8_t> text(n + 4, 0);
    if (n) std::memcpy(text.data(), rest, n);
    const void *t = text.data();

    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = (selector & 0x10) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (selector >> 5) & 1;
    font.lfUnderline = (selector >> 6) & 1;
    font.lfStrikeOut = selector >> 7;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    std::vector<BYTE> image(kW * kH * 4, 0x80);
    switch (selector & 7) {
    case 0: _PX3DrawTextOnRGB2(image.data(), kW, kH, kW * 3, t, &font, &box, format, flags, 0x123456); break;
    case 1: _PX3DrawTextOnRGBA2(image.data(), kW, kH, kW * 4, t, &font, &box, format, flags, 0x80654321); break;
    case 2: _PX3DrawTextOn8Bit2(image.data(), kW, kH, kW, t, &font, &box, format, flags, 2, kPalette, 4); break;
    case 3: _PX3DrawTextOn1Bit2(image.data(), kW, kH, kW / 8, t, &font, &box, format, flags, flags & 1); break;
    case 4: _PX3DrawSmoothTextOnRGB2(image.data(), kW, kH, kW * 3, t, &font, scale, &box, format, flags, 0); break;
    default: {
        UINT32 w = 0, h = 0;
        _PX3GetTextLineSize2(t, &font, &box, format, flags, &w, &h);
        break;
    }
    }
    return 0;
}
