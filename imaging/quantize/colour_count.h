// Colour counting and palette utilities on caller images.
#ifndef PX_IMAGING_QUANTIZE_COLOUR_COUNT_H
#define PX_IMAGING_QUANTIZE_COLOUR_COUNT_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

struct ColourCountWorker {
    int error = 0;
    // Distinct 24-bit values (byte 0 most significant) over a bit set of the
    // colour cube taken in two (bit 0 of flags) or four passes. 0 with error
    // 5 for a null image, fewer than 3 bytes a pixel or a short stride; 1
    // when the bit set cannot be had.
    UINT32 CountImageColors(const BYTE *image, UINT32 width, UINT32 height, INT32 bytesPerPixel, INT32 stride,
                            UINT32 flags);
    // The first maxColours distinct colours in scan order as RGBQUAD-laid
    // entries (the fourth byte untouched); the count written.
    UINT32 GetFirstNColorsInRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride, UINT32 maxColours,
                                BYTE *entries, UINT32 flags);
    // counts[v] += occurrences of index v (counts are not cleared first).
    BOOL FindColorsUsedIn8BitImage(const BYTE *image, UINT32 width, UINT32 height, INT32 stride, INT32 *counts);
    // Exchanges two indices in packed rows of width bytes, and their entries.
    BOOL SwapPaletteEntriesIn8Bit(BYTE *image, UINT32 width, UINT32 height, RGBQUAD *palette, BYTE index1,
                                  BYTE index2);

private:
    CallDepthGuard depth_;
};

#endif
