/*
 * Checks the alpha table and the blends against small models that restate the rule byte by byte. T
 * and Blend are that rule; each BlendCase pairs a library call with a per-pixel model,
 * RandomPlacement makes the input, and Expected runs the model where top and bottom overlap. The
 * blends write into the bottom image, so the expected image has to be computed before the call.
 * Whole buffers are compared, so a stray write into padding or outside the overlap also fails.
 */
#include "core/workers.h"
#include "imaging/blend/alpha_blend.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The table rule written out: two rounded double products, then truncation.
int T(int a, int v) { return static_cast<int>(v * (a * (1.0 / 255))); }
// Weight a goes to s and the rest to d. Each share is truncated on its own, so Blend(200, 0, 200)
// is 0 + 156, from 156.86, and two lost fractions can leave the sum one below the truncated exact
// blend.
int Blend(int a, int d, int s) { return T(255 - a, d) + T(a, s); }

TEST(AlphaTable, MatchesTheDoubleRuleAndItsDigest) {
    int offFromIntegerRule = 0;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(AlphaTable[a][v], T(a, v)) << a << " " << v;
            // Counts where the double rule differs from the integer quotient. a * (1.0 / 255) can
            // round to just below the true value, and truncation then drops a whole unit: 33 * 255
            // / 255 is 33, but the table holds 32.
            offFromIntegerRule += AlphaTable[a][v] != v * a / 255;
        }
    EXPECT_EQ(offFromIntegerRule, 72);
    EXPECT_EQ(AlphaTable[33][255], 32);
    EXPECT_EQ(AlphaTable[45][17], 2);
    EXPECT_EQ(AlphaBlendByte(11, 255, 255), 254);

    pxtest::TempDir dir;
    // The digest fixes all 65536 bytes without relying on T, so a change made to both table and
    // model is still noticed. The test needs an md5sum command, which prints the 32 digits before
    // the file name.
    pxtest::WriteFileBytes(dir.File("t"), std::vector<uint8_t>(&AlphaTable[0][0], &AlphaTable[0][0] + 65536));
    std::string out;
    ASSERT_EQ(pxtest::RunCommand("md5sum " + dir.File("t"), &out), 0);
    EXPECT_EQ(out.substr(0, 32), "da716c0b91d0b3922dacb5625858c8ee");
}

TEST(AlphaTable, OpacityAndFractionTables) {
    double take[256], keep[256], values[256], reversed[256];
    BYTE takeByte[256], keepByte[256];
    BuildOpacityTables(0.3, take, keep, takeByte, keepByte, 256);
    // The comparisons below are exact, so the complement is formed first and then multiplied; i -
    // 0.3 * i could differ in the last bit.
    const double rest = 1 - 0.3;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(take[i], 0.3 * i);
        EXPECT_EQ(keep[i], rest * i);
        EXPECT_EQ(takeByte[i], static_cast<int>(0.3 * i));
        EXPECT_EQ(keepByte[i], static_cast<int>(rest * i));
    }
    // The byte form truncates both terms, so it can come out one below the
    // double form: 0.3 * 5 + 0.7 * 5 = 5 (within rounding), bytes 1 + 3 = 4.
    EXPECT_EQ(takeByte[5] + keepByte[5], 4);
    // Outside 0..1 the bytes saturate instead of wrapping.
    BuildOpacityTables(2.0, take, keep, takeByte, keepByte, 256);
    // 2.0 * 200 = 400 is held at 255, and the complement (1 - 2.0) * 200 = -200 at 0.
    EXPECT_EQ(takeByte[200], 255);
    EXPECT_EQ(keepByte[200], 0);
    BuildFractionTables(values, reversed);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(values[i], i * (1.0 / 255));
        EXPECT_EQ(reversed[i], values[255 - i]);
    }
}

TEST(AlphaTable, ClipOverlayRect) {
    // A bottom of w x h with an overlay of tw x th at (x, y). The rectangle is in bottom
    // coordinates and x1, y1 lie just past the last pixel: 4 wide at x = 8 on a width of 10 gives
    // 8 to 10.
    struct Case {
        INT32 w, h, tw, th, x, y;
        bool covered;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {10, 8, 4, 4, 2, 3, true, 2, 3, 6, 7},
        {10, 8, 4, 4, -2, -3, true, 0, 0, 2, 1},
        {10, 8, 4, 4, 8, 6, true, 8, 6, 10, 8},
        {10, 8, 4, 4, 10, 0, false, 10, 0, 10, 4},
        {10, 8, 4, 4, -4, 0, false, 0, 0, 0, 4},
        // The sums are 64-bit: no wrap to a small positive right edge.
        {10, 8, 0x7FFFFFFF, 4, 0x7FFFFFFF, 0, false, 10, 0, 10, 4},
        {10, 8, 0x7FFFFFFF, 4, INT32_MIN, 0, false, 0, 0, 0, 4},
        // A size above 2^31 - 1 (negative as INT32) covers nothing.
        {10, 8, -5, 4, 3, 0, false, 0, 0, 0, 0},
        {-10, 8, 4, 4, 3, 0, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int x0, y0, x1, y1;
        EXPECT_EQ(ClipOverlayRect(&x0, &y0, &x1, &y1, c.w, c.h, c.tw, c.th, c.x, c.y), c.covered);
        // Where nothing is covered, only the return value is checked.
        if (c.covered) {
            EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1}));
        }
    }
}

// A bottom and a top with padded rows and random contents, placed at (x, y).
struct Placement {
    // Sizes and positions are in pixels, strides in bytes. x and y may be negative. extra holds
    // one weight per top pixel, tw per row without padding, and only the RGB case reads it.
    int w, h, stride, tw, th, tstride, x, y;
    std::vector<BYTE> bottom, top, extra;
};

// A nonzero topBits makes the top a 1-bit mask whose rows are rounded up to whole bytes (9 pixels
// take 2); topBpp is then ignored.
Placement RandomPlacement(uint32_t seed, int bpp, int topBpp, int topBits = 0) {
    auto r = pxtest::PseudoRandomBytes(16, seed);
    Placement p;
    p.w = 1 + r[0] % 13;
    p.h = 1 + r[1] % 11;
    p.tw = 1 + r[2] % 13;
    p.th = 1 + r[3] % 11;
    // x runs from -15 to 15 and y from -13 to 13, while the sides are at most 13 and 11, so a top
    // can be cut at any edge or miss the bottom entirely.
    p.x = static_cast<int>(r[4] % 31) - 15;
    p.y = static_cast<int>(r[5] % 27) - 13;
    p.stride = p.w * bpp + r[6] % 5;
    p.tstride = (topBits ? (p.tw + 7) / 8 : p.tw * topBpp) + r[7] % 5;
    p.bottom = pxtest::PseudoRandomBytes(static_cast<size_t>(p.stride) * p.h, seed * 7 + 1);
    p.top = pxtest::PseudoRandomBytes(static_cast<size_t>(p.tstride) * p.th, seed * 7 + 2);
    // Weights of 0 and 255 are common in real masks and take the fast paths.
    for (size_t i = 0; i < p.top.size(); i += 3) p.top[i] = (i % 2) ? 0 : 255;
    p.extra = pxtest::PseudoRandomBytes(static_cast<size_t>(p.tw) * p.th, seed * 7 + 3);
    return p;
}

// Every destination pixel whose top pixel exists goes through the model;
// everything else (also the row padding) must stay.
std::vector<BYTE> Expected(const Placement &p, int bpp, const std::function<void(BYTE *, int, int)> &model) {
    std::vector<BYTE> e = p.bottom;
    for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i) {
            // With x = -2, bottom column 0 shows top column 2.
            const int tx = i - p.x, ty = j - p.y;
            if (tx >= 0 && ty >= 0 && tx < p.tw && ty < p.th) model(&e[j * p.stride + i * bpp], tx, ty);
        }
    return e;
}

struct BlendCase {
    // name only labels failures. run makes the library call for the whole image; model changes one
    // bottom pixel in place, given its address and its position in the top.
    const char *name;
    int bpp, topBpp, topBits;
    std::function<BOOL(Placement &)> run;
    std::function<void(const Placement &, BYTE *, int, int)> model;
};

// RGBQUAD stores blue, green, red, reserved, and the reserved byte serves as the weight. Clear
// mask bits select weight 0; set bits select weight 180 with red 100, green 150, blue 200.
const RGBQUAD kPair[2] = {{10, 20, 30, 0}, {200, 150, 100, 180}};

// The leftmost pixel is the highest bit: pixel 10 is bit 5 of the row's second byte.
bool MaskBitAt(const Placement &p, int tx, int ty) { return (p.top[ty * p.tstride + tx / 8] >> (7 - tx % 8)) & 1; }

// The lambdas outlive this function and its loops, so they capture flags, bpp and colour by value.
std::vector<BlendCase> Cases() {
    const UINT32 colour = 0xC8326496;  // alpha 0xC8, blue 0x32, green 0x64, red 0x96
    std::vector<BlendCase> cases = {
        {"RGB", 3, 3, 0,
         [](Placement &p) {
             return _PX3AlphaBlendRGB(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                      p.extra.data(), p.x, p.y);
         },
         [](const Placement &p, BYTE *d, int tx, int ty) {
             const BYTE *s = &p.top[ty * p.tstride + tx * 3];
             for (int c = 0; c < 3; ++c) d[c] = Blend(p.extra[ty * p.tw + tx], d[c], s[c]);
         }},
        {"RGBA on RGB", 3, 4, 0,
         [](Placement &p) {
             return _PX3AlphaBlendRGBA(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride, p.x,
                                       p.y);
         },
         [](const Placement &p, BYTE *d, int tx, int ty) {
             const BYTE *s = &p.top[ty * p.tstride + tx * 4];
             for (int c = 0; c < 3; ++c) d[c] = Blend(s[3], d[c], s[c]);
         }},
        {"RGBA on RGBA", 4, 4, 0,
         [](Placement &p) {
             return _PX3AlphaBlendRGBAToRGBA(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                             p.x, p.y);
         },
         [](const Placement &p, BYTE *d, int tx, int ty) {
             const BYTE *s = &p.top[ty * p.tstride + tx * 4];
             // The bottom's fourth byte is not touched, so the comparison also requires its alpha
             // to be kept.
             for (int c = 0; c < 3; ++c) d[c] = Blend(s[3], d[c], s[c]);
         }},
    };
    // flags 1 means two bytes per bottom pixel. Either way only the first byte is blended,
    // weighted by the second byte of the top pair.
    for (UINT32 flags : {0u, 1u})
        cases.push_back({flags ? "grey pairs on grey pairs" : "grey pairs on grey", flags ? 2 : 1, 2, 0,
                         [flags](Placement &p) {
                             return _PX3AlphaBlend8BitGray(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw,
                                                           p.th, p.tstride, p.x, p.y, flags);
                         },
                         [](const Placement &p, BYTE *d, int tx, int ty) {
                             const BYTE *s = &p.top[ty * p.tstride + tx * 2];
                             d[0] = Blend(s[1], d[0], s[0]);
                         }});
    // Bit 0 of flags puts blue first instead of red. Bit 1 also blends the alpha 0xC8 into the
    // fourth byte, and must change nothing at 3 bytes per pixel.
    for (int bpp : {3, 4})
        for (UINT32 flags : {0u, 1u, 2u, 3u})
            cases.push_back({"colour through a weight mask", bpp, 1, 0,
                             [=](Placement &p) {
                                 return _PX3AlphaBlendColor(p.bottom.data(), p.w, p.h, bpp, p.stride, p.top.data(),
                                                            p.tw, p.th, p.tstride, colour, p.x, p.y, flags);
                             },
                             [=](const Placement &p, BYTE *d, int tx, int ty) {
                                 const int a = p.top[ty * p.tstride + tx];
                                 const int rgb[3] = {flags & 1 ? 0x32 : 0x96, 0x64, flags & 1 ? 0x96 : 0x32};
                                 for (int c = 0; c < 3; ++c) d[c] = Blend(a, d[c], rgb[c]);
                                 if (bpp == 4 && (flags & 2)) d[3] = Blend(a, d[3], 0xC8);
                             }});
    for (UINT32 flags : {0u, 1u})
        cases.push_back(
            {"mask colours RGB", 3, 0, 1,
             [flags](Placement &p) {
                 PointWorker w;
                 return BlendMaskColorsRGB(w, p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                           kPair, p.x, p.y, flags);
             },
             [flags](const Placement &p, BYTE *d, int tx, int ty) {
                 // The entry supplies both colour and weight, so a clear bit leaves the pixel as
                 // it was: kPair[0] has weight 0.
                 const RGBQUAD &e = kPair[MaskBitAt(p, tx, ty)];
                 const int rgb[3] = {flags ? e.rgbBlue : e.rgbRed, e.rgbGreen, flags ? e.rgbRed : e.rgbBlue};
                 for (int c = 0; c < 3; ++c) d[c] = Blend(e.rgbReserved, d[c], rgb[c]);
             }});
    // 1 puts blue first; 2 leaves the colours alone and, with 4, stores the entry's alpha at set
    // bits; 8 stores colours without blending; 16 keeps the bottom's alpha.
    for (UINT32 flags : {0u, 1u, 2u, 6u, 7u, 8u, 9u, 16u, 17u})
        cases.push_back(
            {"mask colours RGBA", 4, 0, 1,
             [flags](Placement &p) {
                 PointWorker w;
                 return BlendMaskColorsRGBA(w, p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                            kPair, p.x, p.y, flags);
             },
             [flags](const Placement &p, BYTE *d, int tx, int ty) {
                 const bool bit = MaskBitAt(p, tx, ty);
                 const RGBQUAD &e = kPair[bit];
                 const int rgb[3] = {flags & 1 ? e.rgbBlue : e.rgbRed, e.rgbGreen, flags & 1 ? e.rgbRed : e.rgbBlue};
                 // This branch ends the pixel before the other flags count. flags 2 alone changes
                 // nothing; 6 and 7 both store 180 at set bits.
                 if (flags & 2) {
                     if ((flags & 4) && bit) d[3] = e.rgbReserved;
                     return;
                 }
                 // With 8 the weight is ignored, so under flags 8 even a clear bit writes 30, 20,
                 // 10.
                 for (int c = 0; c < 3; ++c) d[c] = (flags & 8) ? rgb[c] : Blend(e.rgbReserved, d[c], rgb[c]);
                 // Alpha is stored, not blended: with flags 0 a clear bit keeps the colours but
                 // sets alpha to 0.
                 if (!(flags & 16)) d[3] = e.rgbReserved;
             }});
    return cases;
}

TEST(AlphaBlend, PlacedBlendsMatchTheModelAtRandomPlacements) {
    const std::vector<BlendCase> cases = Cases();
    for (const BlendCase &c : cases)
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            Placement p = RandomPlacement(seed, c.bpp, c.topBpp, c.topBits);
            const std::vector<BYTE> expected =
                Expected(p, c.bpp, [&](BYTE *d, int tx, int ty) { c.model(p, d, tx, ty); });
            ASSERT_TRUE(c.run(p)) << c.name;
            ASSERT_EQ(p.bottom, expected) << c.name << " seed " << seed << " at " << p.x << "," << p.y;
        }
}

TEST(AlphaBlend, MaskColoursOnPaletteImagesStoreTheNearestIndex) {
    const std::vector<BYTE> palBytes = pxtest::PseudoRandomBytes(4 * 40, 5);
    std::vector<RGBQUAD> palette(40);
    std::memcpy(palette.data(), palBytes.data(), palBytes.size());
    auto nearest = [&](int r, int g, int b) {
        // -1 means no entry has been measured yet. The strict comparison below keeps the lowest
        // index on a tie, and the library has to choose the same one.
        int best = 0, bestD = -1;
        for (int i = 0; i < 40; ++i) {
            const int d = (palette[i].rgbRed - r) * (palette[i].rgbRed - r) +
                          (palette[i].rgbGreen - g) * (palette[i].rgbGreen - g) +
                          (palette[i].rgbBlue - b) * (palette[i].rgbBlue - b);
            if (bestD < 0 || d < bestD) best = i, bestD = d;
        }
        return best;
    };
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Placement p = RandomPlacement(seed, 1, 0, 1);
        for (BYTE &v : p.bottom) v %= 48;  // some indices past the palette: they stay
        const std::vector<BYTE> expected = Expected(p, 1, [&](BYTE *d, int tx, int ty) {
            if (*d >= 40) return;
            const RGBQUAD &e = kPair[MaskBitAt(p, tx, ty)];
            // The blend works on the colour behind the index, and the result is matched to the
            // palette again. At weight 0 the colour is unchanged, so the search returns this entry
            // or an earlier equal one.
            const RGBQUAD &q = palette[*d];
            *d = static_cast<BYTE>(nearest(Blend(e.rgbReserved, q.rgbRed, e.rgbRed),
                                           Blend(e.rgbReserved, q.rgbGreen, e.rgbGreen),
                                           Blend(e.rgbReserved, q.rgbBlue, e.rgbBlue)));
        });
        PointWorker w;
        ASSERT_TRUE(BlendMaskColors8Bit(w, p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                        p.x, p.y, 40, palette.data(), kPair));
        ASSERT_EQ(p.bottom, expected) << seed;
    }
    BYTE image[4] = {}, mask[1] = {};
    PointWorker w;
    // A null palette is refused, and the code is read from the worker passed in.
    EXPECT_FALSE(BlendMaskColors8Bit(w, image, 2, 2, 2, mask, 2, 2, 1, 0, 0, 40, nullptr, kPair));
    EXPECT_EQ(w.error, 5);
}

TEST(AlphaBlend, SolidColourBlendsAtEachPixelsOwnAlpha) {
    const int w = 5, h = 3, stride = 23;
    for (UINT32 flags : {0u, 1u}) {
        std::vector<BYTE> image = pxtest::PseudoRandomBytes(stride * h, 9 + flags), expected = image;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                BYTE *d = &expected[j * stride + i * 4];
                // The low byte 0x11 of the colour goes into the first byte; flags 1 swaps the
                // first and third. The weight d[3] is not modified, so all three bytes use the
                // same one.
                const int c[3] = {flags ? 0x33 : 0x11, 0x22, flags ? 0x11 : 0x33};
                for (int k = 0; k < 3; ++k) d[k] = Blend(d[3], d[k], c[k]);
            }
        ProgressProbe probe;
        ASSERT_TRUE(_PX3AlphaBlendSolidColor(image.data(), w, h, stride, 0x00332211, flags));
        EXPECT_EQ(image, expected);
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    }
}

TEST(AlphaBlend, EdgeCasesOfWeightsAndSizes) {
    // Weight 0 keeps, 255 takes, and 255 over 255 at weight 11 loses one.
    BYTE bottom[6] = {255, 7, 9, 255, 7, 9};
    // At weight 11 the second byte is 6 + 8 = 14 (from 7 and 200) and the third is 8 + 4 = 12
    // (from 9 and 100).
    const BYTE top[8] = {255, 200, 100, 11, 1, 2, 3, 0};
    ASSERT_TRUE(_PX3AlphaBlendRGBA(bottom, 2, 1, 6, top, 2, 1, 8, 0, 0));
    EXPECT_EQ(std::vector<BYTE>(bottom, bottom + 6), (std::vector<BYTE>{254, 14, 12, 255, 7, 9}));
    // Placed at x = 1, the single opaque pixel replaces only the second pixel of the row left by
    // the call above.
    const BYTE opaque[4] = {1, 2, 3, 255};
    ASSERT_TRUE(_PX3AlphaBlendRGBA(bottom, 2, 1, 6, opaque, 1, 1, 4, 1, 0));
    EXPECT_EQ(std::vector<BYTE>(bottom + 3, bottom + 6), (std::vector<BYTE>{1, 2, 3}));
    // A colour blend into 2-byte pixels succeeds and changes nothing.
    BYTE two[4] = {1, 2, 3, 4};
    const BYTE weights[2] = {255, 255};
    EXPECT_TRUE(_PX3AlphaBlendColor(two, 2, 1, 2, 4, weights, 2, 1, 2, 0xFFFFFF, 0, 0, 0));
    EXPECT_EQ(std::vector<BYTE>(two, two + 4), (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST(AlphaBlend, BadArgumentsProgressAndCancel) {
    std::vector<BYTE> bottom(4 * 3 * 4, 0), top(4 * 4 * 4, 200);
    const BYTE alpha[16] = {};
    // Braced initialisers run in order, so each outcome is taken before the next call starts. The
    // calls pass a null bottom, top, weight plane or image, or one buffer as both bottom and top.
    const CallOutcome results[] = {
        Outcome(_PX3AlphaBlendRGB(nullptr, 4, 4, 12, top.data(), 4, 4, 16, alpha, 0, 0)),
        Outcome(_PX3AlphaBlendRGB(bottom.data(), 4, 4, 12, top.data(), 4, 4, 16, nullptr, 0, 0)),
        Outcome(_PX3AlphaBlendRGBA(bottom.data(), 4, 4, 12, bottom.data(), 4, 4, 16, 0, 0)),
        Outcome(_PX3AlphaBlendRGBAToRGBA(bottom.data(), 4, 4, 12, nullptr, 4, 4, 16, 0, 0)),
        Outcome(_PX3AlphaBlend8BitGray(bottom.data(), 4, 4, 12, bottom.data(), 4, 4, 16, 0, 0, 0)),
        Outcome(_PX3AlphaBlendColor(bottom.data(), 4, 4, 3, 12, nullptr, 4, 4, 4, 0, 0, 0, 0)),
        Outcome(_PX3AlphaBlendSolidColor(nullptr, 4, 4, 16, 0, 0)),
    };
    for (const CallOutcome &r : results) {
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.error, 5);
    }

    {
        // Outside: TRUE, no progress call.
        ProgressProbe probe;
        // At x = 4 the top starts just past the 4-pixel width; at y = -4 its four rows end just
        // above row 0.
        EXPECT_TRUE(_PX3AlphaBlendRGBA(bottom.data(), 4, 3, 16, top.data(), 4, 4, 16, 4, 0));
        EXPECT_TRUE(_PX3AlphaBlendRGBA(bottom.data(), 4, 3, 16, top.data(), 4, 4, 16, 0, -4));
        EXPECT_TRUE(probe.calls.empty());
        EXPECT_EQ(_PX3GetLastError(), 0);
    }
    {
        // Rows are counted within the covered rectangle; a cancel keeps the rows
        // done.
        ProgressProbe probe(2);
        EXPECT_FALSE(_PX3AlphaBlendRGBAToRGBA(bottom.data(), 4, 3, 16, top.data(), 4, 4, 16, 0, 0));
        EXPECT_EQ(_PX3GetLastError(), 14);
        // The second report, for row 1, cancels. That row is already blended, so bottom[16] holds
        // 156, while row 2 at bottom[32] keeps its 0.
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
        EXPECT_EQ(bottom[16], Blend(200, 0, 200));
        EXPECT_EQ(bottom[32], 0);
    }
}

}  // namespace
