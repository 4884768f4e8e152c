// Exported entries of palette building, mapping and colour counting.
#include "core/frame.h"
#include "imaging/quantize/colour_count.h"
#include "imaging/quantize/palette_build.h"
#include "imaging/quantize/rgba_quantize.h"
#include "pexilar30.h"

#include <algorithm>

namespace {

// The palette holds 256 entries: wanted counts outside 1..256 are clamped.
UINT32 WantedColours(UINT32 colours) { return std::clamp<UINT32>(colours, 1, 256); }

}  // namespace

// Differs from the entry without Ex only in colorsFound, through which the caller can learn how
// many colours were found.
BOOL PX_STDCALL _PX3Get8BitPaletteFromRGBEx(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                            UINT32 colors, RGBQUAD *palette, UINT32 *colorsFound, UINT32 flags) {
    return RunFrame<QuantizeWorker>(FALSE, [&](QuantizeWorker &w) {
        // WantedColours changes the request silently: 0 is passed on as 1, 1000 as 256, and 16
        // stays 16.
        return w.BuildPalette(image, width, height, stride, WantedColours(colors), palette, colorsFound, flags);
    });
}

BOOL PX_STDCALL _PX3Get8BitPaletteFromRGB(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                          UINT32 colors, RGBQUAD *palette, UINT32 flags) {
    return RunFrame<QuantizeWorker>(FALSE, [&](QuantizeWorker &w) {
        // The nullptr stands for colorsFound, which this signature lacks. BuildPalette must
        // therefore go on accepting null there.
        return w.BuildPalette(image, width, height, stride, WantedColours(colors), palette, nullptr, flags);
    });
}

// The palette is writable here and the colour count is a wish, so it is clamped as in the palette
// builders. The mapping entries below take a const palette instead.
BOOL PX_STDCALL _PX3QuantizeRGBTo8Bit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                      INT32 outStride, UINT32 colors, RGBQUAD *palette, INT32 mode,
                                      INT32 errorLimit, UINT32 flags) {
    return RunFrame<QuantizeWorker>(FALSE, [&](QuantizeWorker &w) {
        return w.QuantizeRGB(rgb, width, height, stride, out, outStride, WantedColours(colors), palette, mode,
                             errorLimit, flags);
    });
}

// Here paletteColors describes a palette the caller already has, so it is passed on as given.
// Clamping would turn a count of 0 into 1 and claim an entry that the caller never supplied.
BOOL PX_STDCALL _PX3RGBTo8BitBestFit(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                     INT32 outStride, UINT32 paletteColors, const RGBQUAD *palette, UINT32 flags) {
    return RunFrame<QuantizeWorker>(FALSE, [&](QuantizeWorker &w) {
        return w.RGBTo8BitBestFit(rgb, width, height, stride, out, outStride, paletteColors, palette, flags);
    });
}

BOOL PX_STDCALL _PX3RGBTo8BitDithered(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                      INT32 outStride, UINT32 paletteColors, const RGBQUAD *palette, INT32 mode,
                                      INT32 errorLimit, UINT32 flags) {
    return RunFrame<QuantizeWorker>(FALSE, [&](QuantizeWorker &w) {
        // Only the kQuantizeBgr bit gets through to MapDithered. Other bits set by the caller are
        // dropped here, whereas RGBTo8BitBestFit receives the whole flags word.
        return w.MapDithered(rgb, width, height, stride, out, outStride, paletteColors, palette, mode, errorLimit,
                             flags & kQuantizeBgr);
    });
}

UINT32 PX_STDCALL _PX3CountImageColors(const BYTE *image, UINT32 width, UINT32 height, INT32 bytesPerPixel,
                                       INT32 stride, UINT32 flags) {
    // UINT32{0} gives the default result the same type as the entry's return value, where a plain
    // 0 would be an int.
    return RunFrame<ColourCountWorker>(UINT32{0}, [&](ColourCountWorker &w) {
        return w.CountImageColors(image, width, height, bytesPerPixel, stride, flags);
    });
}

// The buffer's size is not passed: maxColors is the only limit that goes along with entries, and
// it is not clamped to 256.
UINT32 PX_STDCALL _PX3GetFirstNColorsInRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride,
                                           UINT32 maxColors, BYTE *entries, UINT32 flags) {
    return RunFrame<ColourCountWorker>(UINT32{0}, [&](ColourCountWorker &w) {
        return w.GetFirstNColorsInRGB(rgb, width, height, stride, maxColors, entries, flags);
    });
}

// No length comes with counts, so the worker can't check the array's size. A byte index can take
// 256 different values, 0 to 255.
BOOL PX_STDCALL _PX3FindColorsUsedIn8BitImage(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                              INT32 *counts) {
    return RunFrame<ColourCountWorker>(FALSE, [&](ColourCountWorker &w) {
        return w.FindColorsUsedIn8BitImage(image, width, height, stride, counts);
    });
}

// Both image and palette are writable, as the swap works on the caller's own buffers. There is no
// stride parameter, so the worker knows the row layout only from width and height.
BOOL PX_STDCALL _PX3SwapPaletteEntriesIn8Bit(BYTE *image, UINT32 width, UINT32 height, RGBQUAD *palette,
                                             BYTE index1, BYTE index2) {
    return RunFrame<ColourCountWorker>(FALSE, [&](ColourCountWorker &w) {
        return w.SwapPaletteEntriesIn8Bit(image, width, height, palette, index1, index2);
    });
}

// The colour count is signed here and skips WantedColours, so zero, negative or large values reach
// the worker as they are. Any limit on them has to be applied there.
BOOL PX_STDCALL _PX3QuantizeRGBATo8Bit(const BYTE *rgba, UINT32 width, UINT32 height, INT32 stride, BYTE *out,
                                       INT32 outStride, INT32 colors, RGBQUAD *palette, BOOL dither,
                                       INT32 *colorsFound, UINT32 flags) {
    return RunFrame<RgbaQuantizeWorker>(FALSE, [&](RgbaQuantizeWorker &w) {
        return w.QuantizeRGBATo8Bit(rgba, width, height, stride, out, outStride, colors, palette, dither,
                                    colorsFound, flags);
    });
}
