// The palette builders, mappings, the RGBA quantizer and the colour counters
// over fuzzed sizes, flags, counts and pixels, each buffer exactly as large
// as its arguments say.
#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Sizes, flags and counts are taken from the front of the input and the pixels from what follows.
// One image, palette and index buffer then pass through every call in turn, so later calls work on
// whatever palette and indexes the earlier ones left, and reordering them changes what a seed
// exercises.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t w = in.Take(1) % 64 + 1, h = in.Take(1) % 64 + 1;
    // Runs from 0 to 299, so counts above the palette's 256 entries are tried too.
    const uint32_t flags = in.Take(1), colours = in.Take(2) % 300;
    const int32_t mode = static_cast<int8_t>(in.Take(1)), limit = static_cast<int16_t>(in.Take(2));
    const uint32_t bytes = (flags & 2) ? 4 : 3;
    // Four bytes a pixel whatever flags say, because the RGBA call reads w * 4 a row even when
    // bytes is 3.
    std::vector<uint8_t> image(size_t(w) * h * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(in.Left() ? in.Take(1) : i * 37);
    std::vector<RGBQUAD> palette(256);
    std::vector<uint8_t> out(size_t(w) * h);
    UINT32 found = 0;
    const int32_t stride = int32_t(w * bytes);
    _PX3Get8BitPaletteFromRGBEx(image.data(), w, h, stride, colours, palette.data(), &found, flags & 11);
    _PX3QuantizeRGBTo8Bit(image.data(), w, h, stride, out.data(), int32_t(w), colours, palette.data(), mode, limit,
                          flags & 11);
    _PX3RGBTo8BitDithered(image.data(), w, h, int32_t(w * 3), out.data(), int32_t(w), colours, palette.data(), mode,
                          limit, flags);
    _PX3RGBTo8BitBestFit(image.data(), w, h, int32_t(w * 3), out.data(), int32_t(w), colours, palette.data(), flags);
    INT32 rgbaFound = 0;
    // The count runs from -20 to 279, so negative ones occur.
    _PX3QuantizeRGBATo8Bit(image.data(), w, h, int32_t(w * 4), out.data(), int32_t(w), int32_t(colours) - 20,
                           palette.data(), flags & 4, &rgbaFound, flags);
    _PX3CountImageColors(image.data(), w, h, int32_t(bytes), stride, flags);
    std::vector<uint8_t> entries(4 * size_t(colours));
    _PX3GetFirstNColorsInRGB(image.data(), w, h, int32_t(w * 3), colours, entries.data(), flags);
    INT32 counts[256] = {};
    _PX3FindColorsUsedIn8BitImage(out.data(), w, h, int32_t(w), counts);
    // The casts keep both indexes inside the 256 entries: a mode of -1 becomes 255.
    _PX3SwapPaletteEntriesIn8Bit(out.data(), w, h, palette.data(), static_cast<BYTE>(flags), static_cast<BYTE>(mode));
    return 0;
}
