/*
 * Checks the overlay functions that work on raw pixel buffers with explicit strides: colour onto
 * colour, palette images, doubles, a translucent rectangle and a fade mask. The expected values
 * come from small models of the blends at the top, and PaletteFixture supplies repeatable palettes
 * and index images. The functions change the bottom in place, so tests keep the old values or
 * start from a known fill. How a blend truncates is part of what is checked, since rounding each
 * product or only the sum can differ by one.
 */
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Double and byte forms of the opacity blend of top t over bottom b.
int DoubleForm(double o, int t, int b) { return static_cast<int>(o * t + (1 - o) * b); }
// Truncating the products separately can lose one against the form above: with o = 0.5 and t = b =
// 1 it gives 0 + 0 = 0, where the other gives 1.
int ByteForm(double o, int t, int b) { return static_cast<int>(o * t) + static_cast<int>((1 - o) * b); }
// Takes the alpha, then the bottom, then the top, and truncates both products. With a = 128, b =
// 100 and t = 5 that is 49 + 2 = 51, while truncating only the sum of 52.3 would give 52.
int Alpha(int a, int b, int t) {
    return static_cast<int>(b * ((255 - a) * (1.0 / 255))) + static_cast<int>(t * (a * (1.0 / 255)));
}

TEST(OpacityOverlays, RGBOnRGBAKeepsAlphaAndNeverWraps) {
    BYTE bottom[8] = {100, 100, 100, 7, 0, 0, 0, 9};
    const BYTE top[6] = {5, 200, 0, 255, 255, 255};
    ASSERT_TRUE(_PX3OverlayRGBOnRGBA(bottom, 2, 1, 8, top, 2, 1, 6, 0, 0, 0.3));
    // 0.3 x 5 + 0.7 x 100 = 71.5 must come out as 71. The top advances by three bytes a pixel and
    // the bottom by four, whose last byte is left alone.
    EXPECT_EQ(bottom[0], DoubleForm(0.3, 5, 100));
    EXPECT_EQ(bottom[1], DoubleForm(0.3, 200, 100));
    EXPECT_EQ(bottom[3], 7);
    EXPECT_EQ(bottom[7], 9);
    // As given: 2 x 200 - 100 = 300 is limited to 255, -100 to 0.
    BYTE b2[4] = {100, 100, 0, 1};
    const BYTE t2[3] = {200, 0, 0};
    // The opacity itself is not limited to 1 here, or the first byte would be 200; it is the
    // blended value that is limited.
    ASSERT_TRUE(_PX3OverlayRGBOnRGBA(b2, 1, 1, 4, t2, 1, 1, 3, 0, 0, 2.0));
    EXPECT_EQ(b2[0], 255);
    EXPECT_EQ(b2[1], 0);
}

TEST(OpacityOverlays, RGBTransSkipsTheTransparentColour) {
    struct Case {
        // The tolerance is not a plain difference per channel: a red off by 1 is skipped at
        // tolerance 1, but a red off by 2 is not skipped at 3. That fits a squared distance, 4
        // being more than 3. Flag 2 reads the pixel's bytes as blue, green, red, which turns the
        // matching word into 0x000A141E.
        UINT32 colour, tolerance, flags;
        bool skipped;
    };
    // Top pixel bytes 10, 20, 30: as R, G, B the word 0x001E140A.
    const Case cases[] = {
        {0x001E140A, 0, 0, true},   {0x001E140B, 0, 0, false}, {0x001E140B, 1, 0, true},
        {0x001E140C, 3, 0, false},  {0x000A141E, 0, 2, true},  {0x001E140A, 0, 2, false},
    };
    for (const Case &c : cases) {
        BYTE bottom[3] = {200, 200, 200};
        const BYTE top[3] = {10, 20, 30};
        ASSERT_TRUE(_PX3OverlayRGBTrans(bottom, 1, 1, 3, top, 1, 1, 3, 0, 0, 0.5, c.colour, c.tolerance, c.flags));
        // An unskipped pixel gives 0.5 x 10 + 0.5 x 200 = 105, well apart from the 200 of a
        // skipped one.
        EXPECT_EQ(bottom[0], c.skipped ? 200 : DoubleForm(0.5, 10, 200)) << std::hex << c.colour;
    }
    // The byte form truncates each term: 0.3 x 5 + 0.7 x 5 gives 4, not 5;
    // an opacity of 3 counts as 1.
    BYTE bottom[3] = {5, 5, 5};
    const BYTE top[3] = {5, 5, 5};
    // The transparent colour has a bit above the three colour bytes, so no pixel can equal it and
    // the blend is sure to happen. Flag 1 selects the byte form.
    ASSERT_TRUE(_PX3OverlayRGBTrans(bottom, 1, 1, 3, top, 1, 1, 3, 0, 0, 0.3, 0x01000000, 0, 1));
    EXPECT_EQ(bottom[0], 4);
    const BYTE top9[3] = {9, 9, 9};
    // The bottom still holds 4 from the call before. Without the limit the result would be 3 x 9 -
    // 2 x 4 = 19 instead of 9.
    ASSERT_TRUE(_PX3OverlayRGBTrans(bottom, 1, 1, 3, top9, 1, 1, 3, 0, 0, 3.0, 0x01000000, 0, 0));
    EXPECT_EQ(bottom[0], 9);
}

// Index of the palette entry with the smallest squared distance in red, green and blue; the alpha
// plays no part. The starting distance exceeds the largest possible one, 3 x 255 x 255 = 195075,
// so the first entry always replaces it.
int Nearest(const std::vector<RGBQUAD> &pal, int r, int g, int b) {
    int best = 0, bestD = 1 << 30;
    for (size_t i = 0; i < pal.size(); ++i) {
        const int d = (pal[i].rgbRed - r) * (pal[i].rgbRed - r) + (pal[i].rgbGreen - g) * (pal[i].rgbGreen - g) +
                      (pal[i].rgbBlue - b) * (pal[i].rgbBlue - b);
        // The strict comparison keeps the earliest of equally near entries, and the expected
        // indices depend on that.
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// A 16-entry palette with varied alphas, and 8 x 5 index images.
struct PaletteFixture {
    std::vector<RGBQUAD> palette, other;
    std::vector<BYTE> bottom, top;
    PaletteFixture() {
        // The noise is split by offset: bytes 0 to 63 make the palette, 64 to 127 the other one,
        // 128 to 167 the bottom and 168 to 207 the top.
        const std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(16 * 8 + 80, 5);
        for (int i = 0; i < 16; ++i) {
            palette.push_back({noise[4 * i], noise[4 * i + 1], noise[4 * i + 2], noise[4 * i + 3]});
            other.push_back({noise[64 + 4 * i], noise[65 + 4 * i], noise[66 + 4 * i], noise[67 + 4 * i]});
        }
        // Noise alone might miss the two ends of the alpha range, so they are set by hand.
        palette[3].rgbReserved = 0;
        palette[4].rgbReserved = 255;
        for (int i = 0; i < 40; ++i) {
            // Masking with 15 keeps the indices inside the 16 palette entries.
            bottom.push_back(noise[128 + i] & 15);
            // Even pixels read the first 20 bytes of the top's noise and odd pixels the last 20: i
            // = 2 takes byte 1 and i = 3 takes byte 21. The offset never passes 39.
            top.push_back(noise[168 + i % 40 / 2 + i % 2 * 20] & 15);
        }
    }
};

TEST(OpacityOverlays, EightBitBlendsThroughPalettes) {
    PaletteFixture f;
    for (const bool ownTopPalette : {false, true}) {
        std::vector<BYTE> out = f.bottom;
        // With a null top palette the top's indices are looked up in the bottom's palette, as the
        // expected colours below do.
        const RGBQUAD *topPalette = ownTopPalette ? f.other.data() : nullptr;
        ASSERT_TRUE(_PX3Overlay8Bit(out.data(), 8, 5, 8, 16, f.palette.data(), f.top.data(), 8, 5, 8, topPalette, 0,
                                    0, 0.4, 7, 1));
        for (int i = 0; i < 40; ++i) {
            // Index 7 is the transparent one, and flag 1 makes it count, so these pixels keep
            // their old index.
            if (f.top[i] == 7) {
                EXPECT_EQ(out[i], f.bottom[i]) << i;
                continue;
            }
            const RGBQUAD t = (ownTopPalette ? f.other : f.palette)[f.top[i]], b = f.palette[f.bottom[i]];
            // The colours are blended in byte form first, and the result is then matched to the
            // bottom's palette, even when the top brings its own.
            EXPECT_EQ(out[i], Nearest(f.palette, ByteForm(0.4, t.rgbRed, b.rgbRed), ByteForm(0.4, t.rgbGreen, b.rgbGreen),
                                      ByteForm(0.4, t.rgbBlue, b.rgbBlue)))
                << i;
        }
    }
    // No bottom palette: the covered top indices are copied, whole rows or
    // around the transparent index.
    std::vector<BYTE> out = f.bottom;
    // The top is placed at x = 4 and is 4 wide, so it fills the right half of each row. With flags
    // 0 the index 7 is copied like the others.
    ASSERT_TRUE(_PX3Overlay8Bit(out.data(), 8, 5, 8, 16, nullptr, f.top.data(), 4, 5, 8, nullptr, 4, 0, 0.4, 7, 0));
    // Both strides are 8, so a covered pixel finds its source 4 positions back: pixel 12 takes top
    // index 8.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(out[i], i % 8 < 4 ? f.bottom[i] : f.top[i - 4]) << i;
    out = f.bottom;
    ASSERT_TRUE(_PX3Overlay8Bit(out.data(), 8, 5, 8, 16, nullptr, f.top.data(), 8, 5, 8, nullptr, 0, 0, 0.4, 7, 1));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(out[i], f.top[i] == 7 ? f.bottom[i] : f.top[i]) << i;
}

TEST(OpacityOverlays, EightBitAlphaUsesThePaletteAlpha) {
    PaletteFixture f;
    std::vector<BYTE> out = f.bottom;
    // One palette serves both images, and there is no opacity argument: the weight is the alpha of
    // the top pixel's entry.
    ASSERT_TRUE(_PX3OverlayImage8BitAlpha(out.data(), 8, 5, 8, f.top.data(), 8, 5, 8, 0, 0, 16, f.palette.data()));
    for (int i = 0; i < 40; ++i) {
        const RGBQUAD t = f.palette[f.top[i]], b = f.palette[f.bottom[i]];
        const int a = t.rgbReserved;
        EXPECT_EQ(out[i], Nearest(f.palette, Alpha(a, b.rgbRed, t.rgbRed), Alpha(a, b.rgbGreen, t.rgbGreen),
                                  Alpha(a, b.rgbBlue, t.rgbBlue)))
            << i;
    }
    // Alpha 0 everywhere still rewrites each pixel with the first index of its
    // own colour: a duplicate earlier in the palette wins.
    const RGBQUAD dup[3] = {{1, 2, 3, 0}, {9, 9, 9, 0}, {1, 2, 3, 0}};
    // Index 2 has the same colour as index 0, while index 1 has no twin and must survive the
    // rewriting.
    BYTE bottom[2] = {2, 1};
    const BYTE top[2] = {1, 1};
    ASSERT_TRUE(_PX3OverlayImage8BitAlpha(bottom, 2, 1, 2, top, 2, 1, 2, 0, 0, 3, dup));
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[1], 1);
}

TEST(OpacityOverlays, EightBitOntoThreeBytes) {
    PaletteFixture f;
    for (const UINT32 flags : {0u, 1u, 2u, 3u}) {
        std::vector<BYTE> out(8 * 5 * 3);
        // A ramp that wraps at 256 gives neighbouring bytes different values, so a mix-up of
        // channels or pixels would show.
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<BYTE>(i * 7);
        const std::vector<BYTE> before = out;
        ASSERT_TRUE(_PX3Overlay8BitToRGB(out.data(), 8, 5, 24, f.top.data(), 8, 5, 8, f.palette.data(), 0, 0, 0.3,
                                         flags));
        for (int i = 0; i < 40; ++i) {
            const RGBQUAD q = f.palette[f.top[i]];
            // Flag 2 puts blue first in the output pixel; without it red comes first. Flag 1
            // independently selects the byte form of the blend.
            const int c[3] = {(flags & 2) ? q.rgbBlue : q.rgbRed, q.rgbGreen, (flags & 2) ? q.rgbRed : q.rgbBlue};
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[3 * i + k], (flags & 1) ? ByteForm(0.3, c[k], before[3 * i + k])
                                                      : DoubleForm(0.3, c[k], before[3 * i + k]))
                    << flags << " " << i;
        }
    }
    // The flags differ from those of the opacity call above: here flag 1 is the one that puts blue
    // first, and there is no choice of truncation.
    for (const UINT32 flags : {0u, 1u}) {
        std::vector<BYTE> out(8 * 5 * 3, 100);
        ASSERT_TRUE(_PX3OverlayImage8BitAlphaOnRGB(out.data(), 8, 5, 24, f.top.data(), 8, 5, 8, f.palette.data(), 0,
                                                   0, flags));
        for (int i = 0; i < 40; ++i) {
            const RGBQUAD q = f.palette[f.top[i]];
            const int c[3] = {flags ? q.rgbBlue : q.rgbRed, q.rgbGreen, flags ? q.rgbRed : q.rgbBlue};
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[3 * i + k], Alpha(q.rgbReserved, 100, c[k])) << i;
        }
    }
}

TEST(OpacityOverlays, DoublesAreCopied) {
    std::vector<double> bottom(4 * 3 * 2, -1.0), top(2 * 2 * 2);
    for (size_t i = 0; i < top.size(); ++i) top[i] = 0.5 + static_cast<double>(i);
    // 2 values a pixel, the bottom's rows 4 pixels (8 doubles), placed at (3, 2):
    // one pixel of the top's first row lands.
    ASSERT_TRUE(_PX3OverlayImageDouble(bottom.data(), 4, 3, 8, top.data(), 2, 2, 4, 3, 2, 2, 12345));
    // Strides count doubles, not bytes. Row 2 starts at 2 x 8 = 16 and column 3 adds 3 x 2 = 6, so
    // the pixel's two values lie at 22 and 23.
    for (size_t i = 0; i < bottom.size(); ++i) EXPECT_EQ(bottom[i], i == 22 ? 0.5 : (i == 23 ? 1.5 : -1.0)) << i;
}

TEST(OpacityOverlays, TransparentRect) {
    // 4-byte pixels, 3 x 2, rect cut to the image; flag 1 swaps red and blue,
    // flag 2 keeps the fourth byte.
    for (const UINT32 flags : {0u, 1u, 2u, 3u}) {
        std::vector<BYTE> image(3 * 4 * 2, 100);
        // Cut to the 3 x 2 image, this leaves columns 0 and 1 of row 1, which are pixels 3 and 4
        // in the loop below.
        const RECT rect{-5, 1, 2, 9};
        ProgressProbe probe;
        ASSERT_TRUE(_PX3FillTransparentRectOnImage(image.data(), 3, 2, 4, 12, &rect, 0x80C81E0A, 0.25, flags));
        // The colour word holds red in its lowest byte, 0x0A, and the value for the fourth byte in
        // its highest. Blending red at 0.25 over 100 gives 2.5 + 75 = 77.5, so 77.
        const int c[4] = {(flags & 1) ? 0xC8 : 0x0A, 0x1E, (flags & 1) ? 0x0A : 0xC8, 0x80};
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k) {
                const bool covered = p >= 3 && p < 5 && !(k == 3 && (flags & 2));
                EXPECT_EQ(image[4 * p + k], covered ? DoubleForm(0.25, c[k], 100) : 100) << flags << " " << p;
            }
        // Progress names the image row and the cut bottom edge rather than counting covered rows
        // from 0, so the only row is reported as (1, 2).
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{1, 2}}));
    }
    // An empty rectangle still reports its rows; 3-byte pixels.
    BYTE image[9] = {};
    ProgressProbe probe;
    // The right edge lies left of the left edge, so no column is covered although rows 0 to 2 are
    // still walked.
    const RECT empty{2, 0, 1, 3};
    ASSERT_TRUE(_PX3FillTransparentRectOnImage(image, 1, 3, 3, 3, &empty, 0xFFFFFF, 0.5, 0));
    EXPECT_EQ(probe.calls.size(), 3u);
    for (BYTE b : image) EXPECT_EQ(b, 0);
}

TEST(OpacityOverlays, FadeMask) {
    std::vector<BYTE> mask(60 * 100);
    // The fade band is 10 pixels deep along the edges, so a step inward adds 255 / 10 = 25.5
    // before truncation.
    ASSERT_TRUE(_PX3MakeRectFadeMask(mask.data(), 60, 100, 0.1));
    for (int c = 0; c < 60; ++c) EXPECT_EQ(mask[c], 0);
    EXPECT_EQ(mask[5 * 60 + 30], 127);  // trunc(5 x 25.5)
    EXPECT_EQ(mask[50 * 60 + 10], 255);
    // Nine steps from the left edge give 229.5, cut to 229, one pixel before the full 255.
    EXPECT_EQ(mask[50 * 60 + 9], static_cast<int>(9 * (255.0 / 10)));
    // Column 55 is 4 steps from the last column, 59, so it gets 4 x 25.5 = 102.
    EXPECT_EQ(mask[50 * 60 + 55], static_cast<int>(4 * (255.0 / 10)));
    EXPECT_EQ(mask[99 * 60 + 30], 0);
    // n = 0: all 255.
    std::vector<BYTE> small(5 * 9, 1);
    ASSERT_TRUE(_PX3MakeRectFadeMask(small.data(), 5, 9, 0.1));
    for (BYTE b : small) EXPECT_EQ(b, 255);
    // A page narrower than 2 n: n = 10 from the height, side bands of 2 on a
    // width of 5; the middle column is graded by the row alone, and not one
    // byte past the mask is written.
    std::vector<BYTE> narrow(5 * 100 + 16, 77);
    ASSERT_TRUE(_PX3MakeRectFadeMask(narrow.data(), 5, 100, 0.1));
    EXPECT_EQ(narrow[50 * 5 + 2], 255);
    // One step from the side gives 25.5, cut to 25. In row 3 the middle column gets 3 x 25.5 =
    // 76.5, cut to 76.
    EXPECT_EQ(narrow[50 * 5 + 1], 25);
    EXPECT_EQ(narrow[3 * 5 + 2], 76);
    for (size_t i = 500; i < narrow.size(); ++i) EXPECT_EQ(narrow[i], 77);
}

TEST(OpacityOverlays, Errors) {
    BYTE a[64] = {}, b[64] = {};
    const RECT rect{0, 0, 1, 1};
    // The refused inputs are one buffer used as both images, a bottom stride of 7 where two 4-byte
    // pixels need 8, null images, palettes or rectangle, a pixel size of 2 bytes, and the fade
    // fractions 0.0 and 0.5. The calls run in order as the array is filled, before the probe below
    // exists.
    const CallOutcome bad[] = {
        Outcome(_PX3OverlayRGBOnRGBA(a, 2, 2, 8, a, 2, 2, 6, 0, 0, 0.5)),
        Outcome(_PX3OverlayRGBOnRGBA(a, 2, 2, 7, b, 2, 2, 6, 0, 0, 0.5)),
        Outcome(_PX3OverlayRGBTrans(nullptr, 2, 2, 6, b, 2, 2, 6, 0, 0, 0.5, 0, 0, 0)),
        Outcome(_PX3Overlay8Bit(a, 2, 2, 2, 4, nullptr, nullptr, 2, 2, 2, nullptr, 0, 0, 0.5, 0, 0)),
        Outcome(_PX3OverlayImage8BitAlpha(a, 2, 2, 2, b, 2, 2, 2, 0, 0, 4, nullptr)),
        Outcome(_PX3Overlay8BitToRGB(a, 2, 2, 6, b, 2, 2, 2, nullptr, 0, 0, 0.5, 0)),
        Outcome(_PX3OverlayImage8BitAlphaOnRGB(a, 2, 2, 6, b, 2, 2, 2, nullptr, 0, 0, 0)),
        Outcome(_PX3OverlayImageDouble(nullptr, 2, 2, 2, nullptr, 2, 2, 2, 0, 0, 1, 0)),
        Outcome(_PX3FillTransparentRectOnImage(a, 2, 2, 2, 8, &rect, 0, 0.5, 0)),
        Outcome(_PX3FillTransparentRectOnImage(a, 2, 2, 3, 6, nullptr, 0, 0.5, 0)),
        Outcome(_PX3MakeRectFadeMask(a, 8, 8, 0.5)),
        Outcome(_PX3MakeRectFadeMask(a, 8, 8, 0.0)),
        Outcome(_PX3MakeRectFadeMask(nullptr, 8, 8, 0.25)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
    // The same arguments with valid strides and separate buffers are accepted, so the failure
    // below comes from the progress report alone and carries 14.
    ProgressProbe probe(1);
    EXPECT_FALSE(_PX3OverlayRGBOnRGBA(a, 2, 2, 8, b, 2, 2, 6, 0, 0, 0.5));
    EXPECT_EQ(_PX3GetLastError(), 14);
}

}  // namespace
