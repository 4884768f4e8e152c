// A caller's palette copied into 256 entries: images may hold indices beyond
// the colour count the caller gave, and those read black instead of reading
// past the caller's array.
#ifndef PX_IMAGING_GEOMETRY_PALETTE_TABLE_H
#define PX_IMAGING_GEOMETRY_PALETTE_TABLE_H

#include "pexilar_win.h"

#include <cstring>

struct PaletteTable {
    RGBQUAD entry[256] = {};
    PaletteTable(const RGBQUAD *palette, UINT32 count) {
        if (count > 256) count = 256;
        if (palette && count) std::memcpy(entry, palette, count * sizeof(RGBQUAD));
    }
};

#endif
