/*
 * Finds the palette entry nearest to a colour and tests two colours for closeness. A search looks
 * in the cache first, then scans the palette through a table of squares and stores its answer. The
 * answers hold for one palette, so SetPalette empties the cache; until it has received a palette,
 * searches return 0 and store nothing.
 */
#include "imaging/color_match/color_match.h"

#include <cstring>

// squares_[0] and squares_[510] both hold 65025, squares_[255] holds 0; the centre pointer lets a
// negative difference index the table.
CPXColorMatch::CPXColorMatch() : squaresCentre_(squares_ + 255) {
    for (int k = 0; k < 511; ++k) squares_[k] = (k - 255) * (k - 255);
}

void CPXColorMatch::SetPalette(const RGBQUAD *palette, UINT32 count) {
    if (palette) {
        if (count > kMaxPaletteEntries) count = kMaxPaletteEntries;
        paletteSet_ = 1;
        std::memcpy(palette_, palette, sizeof(RGBQUAD) * count);
        count_ = count;
    }
    ClearCache();
}

void CPXColorMatch::ClearCache() {
    cache_.clear();
    cache_.reserve(kCacheLimit + 1);
}

int CPXColorMatch::CacheLookup(DWORD colour) const {
    for (const auto &entry : cache_)
        if (entry.first == colour) return static_cast<int>(entry.second);
    return -1;
}

void CPXColorMatch::CacheAdd(DWORD colour, BYTE index) {
    if (cache_.capacity() != 0 && cache_.size() >= kCacheLimit) cache_.clear();
    cache_.emplace_back(colour, index);
}

BYTE CPXColorMatch::FindClosest(int red, int green, int blue) {
    if (!paletteSet_) return 0;
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    const DWORD key = static_cast<DWORD>(red) | static_cast<DWORD>(green) << 8 | static_cast<DWORD>(blue) << 16;
    const int cached = CacheLookup(key);
    if (cached >= 0) return static_cast<BYTE>(cached);

    // Above 3 x 255 x 255, so entry 0 always wins the first comparison.
    int32_t bestDistance = 0x30000;
    UINT32 best = 0;
    for (UINT32 i = 0; i < count_; ++i) {
        const RGBQUAD &p = palette_[i];
        const int32_t d = squaresCentre_[p.rgbGreen - green] + squaresCentre_[p.rgbBlue - blue] +
                          squaresCentre_[p.rgbRed - red];
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            // No later entry can beat distance 0.
            if (d == 0) break;
        }
    }
    // An empty palette skips the loop and stores index 0.
    CacheAdd(key, static_cast<BYTE>(best));
    return static_cast<BYTE>(best);
}

bool ColorsMatch(DWORD colour1, DWORD colour2, UINT32 tolerance) {
    if (colour1 == colour2) return true;
    if (tolerance == 0) return false;
    const int dr = static_cast<int>(colour1 & 0xFF) - static_cast<int>(colour2 & 0xFF);
    const int dg = static_cast<int>((colour1 >> 8) & 0xFF) - static_cast<int>((colour2 >> 8) & 0xFF);
    const int db = static_cast<int>((colour1 >> 16) & 0xFF) - static_cast<int>((colour2 >> 16) & 0xFF);
    // At most 195075, so it fits an int. Tolerance is a squared distance: a difference of 10 in
    // one channel needs 100.
    const UINT32 d = static_cast<UINT32>(dr * dr + dg * dg + db * db);
    return d <= tolerance;
}
