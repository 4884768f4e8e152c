/*
 * Checks nearest-colour search in a palette, its bounded answer cache and the tolerance comparison
 * of two colours, both on the class and through the exports. A plain exhaustive search over the
 * same palette supplies the expected index, so a wrong cached answer shows up as a mismatch. A
 * matcher must be given its palette before its answers mean anything; without one it returns 0.
 */
#include "imaging/color_match/color_match.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// RGBQUAD stores blue first, so the helper takes red, green, blue and reorders them; the reserved
// byte is 0.
RGBQUAD Quad(int r, int g, int b) { return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0}; }

// Plain search: squared distance, strictly smaller wins, so ties keep the
// lowest index.
int NearestModel(const std::vector<RGBQUAD> &pal, size_t count, int r, int g, int b) {
    // A squared distance cannot be negative, so -1 marks that no entry has been looked at yet.
    // With a count of 0 the loop is skipped and the result is index 0.
    long best = -1;
    int index = 0;
    for (size_t i = 0; i < count; ++i) {
        long d = (pal[i].rgbRed - r) * (pal[i].rgbRed - r) + (pal[i].rgbGreen - g) * (pal[i].rgbGreen - g) +
                 (pal[i].rgbBlue - b) * (pal[i].rgbBlue - b);
        if (best < 0 || d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

std::vector<RGBQUAD> RandomPalette(size_t n, uint32_t seed) {
    auto bytes = pxtest::PseudoRandomBytes(n * 4, seed);
    std::vector<RGBQUAD> pal(n);
    for (size_t i = 0; i < n; ++i) pal[i] = Quad(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
    return pal;
}

}  // namespace

TEST(ColorMatch, AgreesWithExhaustiveSearchThroughCacheResets) {
    // Coarse palette values make ties common; 700 queries over 256 distinct
    // colours pass the cache bound twice and revisit cached answers.
    for (size_t count : {1u, 2u, 17u, 256u}) {
        auto pal = RandomPalette(count, 7 + static_cast<uint32_t>(count));
        // Masking with 0xC0 leaves four levels per channel, thus at most 64 colours, so a palette
        // of 256 must contain duplicates and the lowest-index rule gets exercised.
        for (auto &q : pal) q = Quad(q.rgbRed & 0xC0, q.rgbGreen & 0xC0, q.rgbBlue & 0xC0);
        CPXColorMatch m;
        m.SetPalette(pal.data(), static_cast<UINT32>(count));
        auto queries = pxtest::PseudoRandomBytes(3 * 256, 99);
        for (int k = 0; k < 700; ++k) {
            // 37 shares no factor with 256, so each run of 256 queries visits every colour slot
            // once, in scattered order, before repeating.
            int i = (k * 37) % 256;
            int r = queries[3 * i], g = queries[3 * i + 1], b = queries[3 * i + 2];
            ASSERT_EQ(m.FindClosest(r, g, b), NearestModel(pal, count, r, g, b)) << count << " " << k;
            ASSERT_LE(m.CacheSize(), 255u);
        }
    }
}

TEST(ColorMatch, CacheStartsAfreshAtThe256thColour) {
    auto pal = RandomPalette(16, 3);
    CPXColorMatch m;
    m.SetPalette(pal.data(), 16);
    // These 255 distinct colours fill the cache exactly to its bound.
    for (int i = 0; i < 255; ++i) m.FindClosest(i, 0, 0);
    EXPECT_EQ(m.CacheSize(), 255u);
    m.FindClosest(0, 0, 0);  // a hit adds nothing
    EXPECT_EQ(m.CacheSize(), 255u);
    // One more new colour does not push out a single entry: the cache is emptied and then holds
    // this answer alone, hence size 1.
    m.FindClosest(0, 1, 0);
    EXPECT_EQ(m.CacheSize(), 1u);
    // The lookup key is a packed colour with green in its second byte, so (0, 1, 0) is 0x000100.
    EXPECT_EQ(m.CacheLookup(0x000100), NearestModel(pal, 16, 0, 1, 0));
    m.SetPalette(nullptr, 0);  // keeps the palette, empties the cache
    EXPECT_EQ(m.CacheSize(), 0u);
    EXPECT_TRUE(m.HasPalette());
    EXPECT_EQ(m.Count(), 16u);
}

TEST(ColorMatch, EdgeCases) {
    std::vector<RGBQUAD> bw = {Quad(0, 0, 0), Quad(255, 255, 255)};
    CPXColorMatch m;
    EXPECT_EQ(m.FindClosest(200, 200, 200), 0);  // no palette yet
    // An answer given without a palette must not be cached, or it would survive as a stale result.
    EXPECT_EQ(m.CacheSize(), 0u);
    m.SetPalette(bw.data(), 2);
    // The two greys straddle the midpoint. For 128 the squared distance is 3 * 127 * 127 = 48387
    // to white and 3 * 128 * 128 = 49152 to black, so white wins; for 127 the two swap.
    EXPECT_EQ(m.FindClosest(128, 128, 128), 1);
    EXPECT_EQ(m.FindClosest(127, 127, 127), 0);
    EXPECT_EQ(m.FindClosest(0x1FF, 0x2FF, 0x3FF), 1);  // low bytes only
    EXPECT_EQ(m.FindClosest(DWORD{0x00FFFFFF}), 1);

    std::vector<RGBQUAD> dup = {Quad(1, 2, 3), Quad(9, 9, 9), Quad(9, 9, 9)};
    m.SetPalette(dup.data(), 3);
    EXPECT_EQ(m.FindClosest(9, 9, 9), 1);
    // Both copies of (9, 9, 9) are at squared distance 3, so the tie goes to the lower index.
    EXPECT_EQ(m.FindClosest(10, 10, 10), 1);

    CPXColorMatch empty;
    // A valid pointer with a count of 0 still gives index 0, not an entry read from the array.
    empty.SetPalette(dup.data(), 0);
    EXPECT_EQ(empty.FindClosest(9, 9, 9), 0);
}

TEST(ColorMatch, CountAbove256IsClamped) {
    // Entries past 256 must neither be copied nor searched.
    auto pal = RandomPalette(300, 11);
    // Forcing red to be odd keeps black out of the first 256 entries. If entry 280 were searched,
    // the query for 0 would return 280 at distance 0 and differ from the model.
    for (auto &q : pal) q = Quad(q.rgbRed | 1, q.rgbGreen, q.rgbBlue);
    pal[280] = Quad(0, 0, 0);
    CPXColorMatch m;
    m.SetPalette(pal.data(), 300);
    EXPECT_EQ(m.Count(), 256u);
    for (int v : {0, 40, 128, 255}) EXPECT_EQ(m.FindClosest(v, v, v), NearestModel(pal, 256, v, v, v));
}

TEST(ColorMatch, ColorsMatchTable) {
    // Tolerance 0 compares the whole DWORD, top byte included. A larger tolerance ignores the top
    // byte and accepts a squared distance up to and including it: 0xFF against 0xFD differs by 2,
    // so 4 matches and 3 does not.
    struct Case {
        DWORD a, b;
        UINT32 tolerance;
        bool match;
    } cases[] = {
        {0x01123456, 0x02123456, 0, false},  // top byte differs: not equal
        {0x01123456, 0x02123456, 1, true},   // distance 0
        {0x000000FF, 0x000000FE, 1, true},
        {0x000000FF, 0x000000FD, 3, false},  // distance 4
        {0x000000FF, 0x000000FD, 4, true},
        {0x00FFFFFF, 0x00000000, 0xFFFFFFFF, true},
        {0x00FFFFFF, 0x00000000, 3 * 255 * 255 - 1, false},
        {0x00010203, 0x00010203, 0, true},
        {0x00FF0000, 0x00000000, 255 * 255, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColorsMatch(c.a, c.b, c.tolerance), c.match) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(_PX3ColorCompare(c.a, c.b, c.tolerance), c.match ? TRUE : FALSE);
        // FALSE from the comparison means "no match", not failure, so the error must be 0 either
        // way.
        EXPECT_EQ(_PX3GetLastError(), 0);
    }
}

TEST(ColorMatchExports, LifecycleAndNullHandles) {
    std::vector<RGBQUAD> bw = {Quad(0, 0, 0), Quad(255, 255, 255)};
    HPX3COLORMATCHER h = _PX3CreateColorMatcher(bw.data(), 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_PX3GetLastError(), 0);
    // Only the low byte counts: 0x180 becomes 128, the grey that is nearer to white.
    EXPECT_EQ(_PX3FindClosestColor(h, 0x180, 128, 128), 1);
    EXPECT_EQ(_PX3FindClosestColor(h, 127, 127, 127), 0);
    EXPECT_EQ(_PX3DestroyColorMatcher(h), TRUE);
    EXPECT_EQ(_PX3GetLastError(), 0);

    // A null palette still yields a usable handle even though the count says 5; its answers are
    // index 0, and it must be destroyed like any other.
    HPX3COLORMATCHER none = _PX3CreateColorMatcher(nullptr, 5);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(_PX3FindClosestColor(none, 255, 255, 255), 0);
    EXPECT_EQ(_PX3DestroyColorMatcher(none), TRUE);

    // A null handle returns -1, which no palette index can be, so callers can tell failure from a
    // match at index 0.
    EXPECT_EQ(_PX3FindClosestColor(nullptr, 1, 2, 3), -1);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3DestroyColorMatcher(nullptr), FALSE);
    EXPECT_EQ(_PX3GetLastError(), 5);
}
