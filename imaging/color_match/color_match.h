// Nearest-colour search over a palette of at most 256 entries, with a short
// cache of recent answers, and the tolerance test for two colour words.
#ifndef PX_IMAGING_COLOR_MATCH_COLOR_MATCH_H
#define PX_IMAGING_COLOR_MATCH_COLOR_MATCH_H

#include "pexilar_win.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPXColorMatch {
public:
    // A palette never holds more than 256 entries: larger counts are clamped.
    static constexpr UINT32 kMaxPaletteEntries = 256;

    CPXColorMatch();
    virtual ~CPXColorMatch() = default;
    CPXColorMatch(const CPXColorMatch &) = delete;
    CPXColorMatch &operator=(const CPXColorMatch &) = delete;

    // Copies the first `count` entries (at most 256) when `palette` is not
    // null; in every case empties the cache, so a null palette keeps the old
    // palette but forgets the answers.
    void SetPalette(const RGBQUAD *palette, UINT32 count);
    void ClearCache();

    // The index of the palette entry nearest to the colour by squared
    // Euclidean distance, the lowest index on ties; only the low 8 bits of
    // each channel count. 0 without a palette or with an empty one.
    BYTE FindClosest(int red, int green, int blue);
    // The same for a colour word 0x00BBGGRR.
    BYTE FindClosest(DWORD colour) {
        return FindClosest(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>((colour >> 16) & 0xFF));
    }

    // The cached index of a colour word, or -1.
    int CacheLookup(DWORD colour) const;
    void CacheAdd(DWORD colour, BYTE index);

    bool HasPalette() const { return paletteSet_ != 0; }
    UINT32 Count() const { return count_; }
    size_t CacheSize() const { return cache_.size(); }

private:
    // The cache is scanned linearly, so it is kept short: the 256th distinct
    // colour starts a fresh cache.
    static constexpr size_t kCacheLimit = 255;

    const int32_t *squaresCentre_;  // squares_[255]: indexed by a difference -255..255
    int32_t paletteSet_ = 0;
    RGBQUAD palette_[kMaxPaletteEntries] = {};
    UINT32 count_ = 0;
    int32_t squares_[511];
    std::vector<std::pair<DWORD, DWORD>> cache_;
};

// True when the two words are equal (all 32 bits), or when tolerance is not 0
// and the squared distance of their red, green and blue bytes is at most
// tolerance.
bool ColorsMatch(DWORD colour1, DWORD colour2, UINT32 tolerance);

#endif
