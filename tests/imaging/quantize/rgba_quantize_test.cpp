// The RGBA median-cut quantizer: without diffusion against the plain model
// bit for bit; opaque entries on top, precision lowering above 32767
// colours, exact colours when fewer than wanted, clamped counts, errors,
// progress; with diffusion, valid indices.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/quantize/rgba_model.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using model::Rgba;
using pxtest::PseudoRandomBytes;

// w x h pixels drawn from `distinct` colours (0: random bytes), the alpha of
// a third of them 255.
std::vector<uint8_t> Image(uint32_t w, uint32_t h, uint32_t pad, uint32_t distinct, uint32_t seed) {
    // Strides here are in bytes. The padding after a row holds random bytes as well, so a reader
    // that ignored the stride would pick up stray colours.
    const uint32_t stride = w * 4 + pad;
    auto img = PseudoRandomBytes(size_t(stride) * h, seed);
    // The table takes its own seed. With `distinct` 0 it still gets one entry, which the loops
    // below then leave unread.
    auto table = PseudoRandomBytes(size_t(distinct ? distinct : 1) * 4, seed + 1);
    for (uint32_t i = 0; i < distinct; i += 3) table[i * 4 + 3] = 255;
    uint32_t s = seed;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t *p = &img[size_t(y) * stride + x * 4];
            // A linear congruential step, wrapping modulo 2^32. Its low bits repeat with short
            // periods, hence the shifts by 8 and 9 before the remainders.
            s = s * 1103515245u + 12345u;
            // `distinct` is an upper bound: nothing makes the draw hit each table entry, so tests
            // that need the real count take it from the pixels.
            if (distinct) std::memcpy(p, &table[(s >> 8) % distinct * 4], 4);
            else if ((s >> 9) % 3 == 0) p[3] = 255;
        }
    return img;
}

// Drops the row padding and lists the pixels row by row, so that pixel (x, y) is element y * w +
// x, the order in which the model returns its indices.
std::vector<Rgba> Pixels(const std::vector<uint8_t> &img, uint32_t w, uint32_t h, uint32_t stride) {
    std::vector<Rgba> v;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t *p = &img[size_t(y) * stride + x * 4];
            v.push_back({p[0], p[1], p[2], p[3]});
        }
    return v;
}

TEST(QuantizeRGBATo8Bit, MatchesModelWithoutDither) {
    struct C {
        uint32_t w, h, pad, distinct;
        INT32 colours;
        UINT32 flags;
    } const cases[] = {
        {20, 15, 0, 300, 256, 0}, {33, 9, 2, 40, 16, 1}, {64, 64, 0, 0, 256, 0}, {12, 12, 0, 5, 256, 0},
        {7, 3, 1, 0, 1, 1},       {200, 200, 0, 0, 64, 0},  // above 32767 colours: precision lowered
    };
    // The seed advances with each case, so equal shapes would still get different pixels.
    uint32_t seed = 1;
    for (const C &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " distinct " << c.distinct << " colours " << c.colours);
        const uint32_t stride = c.w * 4 + c.pad;
        const auto img = Image(c.w, c.h, c.pad, c.distinct, seed++);
        std::vector<RGBQUAD> pal(256, RGBQUAD{7, 7, 7, 7});
        // The target stride is one byte wider than the row. That last byte keeps 0xEE unless the
        // quantizer writes past the row's width.
        std::vector<uint8_t> out(size_t(c.w + 1) * c.h, 0xEE);
        INT32 found = -1;
        ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), c.w, c.h, INT32(stride), out.data(), INT32(c.w + 1), c.colours,
                                           pal.data(), FALSE, &found, c.flags));
        const auto want = model::QuantizeRgba(Pixels(img, c.w, c.h, stride), c.colours);
        // The sizes must agree before the loop below compares entries one by one; palette entries
        // beyond `found` are not checked.
        ASSERT_EQ(found, INT32(want.palette.size()));
        for (size_t i = 0; i < want.palette.size(); ++i) {
            const Rgba &e = want.palette[i];
            // Bit 0 of the flags says the source bytes run blue, green, red. The model keeps the
            // bytes in source order, so its element 0 is then expected in rgbBlue and element 2 in
            // rgbRed.
            const bool bgr = c.flags & 1;
            EXPECT_EQ((Rgba{pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue, pal[i].rgbReserved}),
                      (Rgba{e[bgr ? 2 : 0], e[1], e[bgr ? 0 : 2], e[3]}))
                << "entry " << i;
        }
        for (uint32_t y = 0; y < c.h; ++y) {
            // The two index buffers have different strides: c.w + 1 in the worker's output, c.w in
            // the model's.
            EXPECT_EQ(0, std::memcmp(&out[y * (c.w + 1)], &want.indices[y * c.w], c.w)) << "row " << y;
            EXPECT_EQ(out[y * (c.w + 1) + c.w], 0xEE);
        }
    }
}

TEST(QuantizeRGBATo8Bit, PaletteRules) {
    // 300 colours to 256: no precision lowering, opaque entries at the top.
    {
        // 600 pixels drawn from 300 colours. The count asserted below needs at least 256 of those
        // colours to turn up.
        const auto img = Image(30, 20, 0, 300, 3);
        std::vector<RGBQUAD> pal(256);
        std::vector<uint8_t> out(600);
        INT32 found = 0;
        ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 30, 20, 120, out.data(), 30, 256, pal.data(), FALSE, &found, 0));
        ASSERT_EQ(found, 256);
        // Turns true at the first opaque entry and stays so; a later entry with another alpha then
        // breaks the order.
        bool opaque = false;
        for (const RGBQUAD &q : pal) {
            if (q.rgbReserved == 255) opaque = true;
            else EXPECT_FALSE(opaque) << "a translucent entry above an opaque one";
        }
    }
    // Fewer colours than wanted: each colour exactly, once.
    {
        const auto img = Image(9, 9, 0, 6, 4);
        std::vector<RGBQUAD> pal(256);
        std::vector<uint8_t> out(81);
        INT32 found = 0;
        ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 9, 9, 36, out.data(), 9, 256, pal.data(), FALSE, &found, 0));
        const auto px = Pixels(img, 9, 9, 36);
        // The set counts the colours really drawn, which may be fewer than the six in the table.
        ASSERT_EQ(found, INT32(std::set<Rgba>(px.begin(), px.end()).size()));
        for (size_t i = 0; i < px.size(); ++i) {
            // Looking each pixel up through its index must give back the source colour unchanged,
            // so this checks the palette and the indices together.
            const RGBQUAD &q = pal[out[i]];
            EXPECT_EQ((Rgba{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}), px[i]) << i;
        }
    }
    // 32768 colours (red 0..255 by green 0..127): samples drop to 7 bits once
    // (8192 colours then), entries are scaled back to 0..255.
    {
        // 256 x 128 is 32768 pixels with no colour repeated, one more than the 32767 that are kept
        // at full precision.
        std::vector<uint8_t> img(256 * 128 * 4);
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                uint8_t *p = &img[(y * 256 + x) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255;
            }
        std::vector<RGBQUAD> pal(256);
        std::vector<uint8_t> out(256 * 128);
        ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 256, 128, 1024, out.data(), 256, 256, pal.data(), FALSE,
                                           nullptr, 0));
        std::set<int> levels;
        // The 128 values a 7-bit sample can take after rounding to the nearest of 0..255: 1 gives
        // 318 / 127 = 2, 64 gives 16383 / 127 = 129, and 127 gives 255.
        for (int v = 0; v <= 127; ++v) levels.insert((v * 255 + 63) / 127);
        for (const RGBQUAD &q : pal)
            for (int v : {q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}) EXPECT_TRUE(levels.count(v)) << v;
        EXPECT_EQ(pal[255].rgbReserved, 255) << "opaque, scaled back from 127";
    }
}

// Diffusion has no model to compare with here, so the test settles for the entry count and the
// index range.
TEST(QuantizeRGBATo8Bit, DitherGivesValidIndices) {
    const auto img = Image(41, 23, 3, 0, 9);
    std::vector<RGBQUAD> pal(256);
    std::vector<uint8_t> out(41 * 23);
    INT32 found = 0;
    ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 41, 23, 41 * 4 + 3, out.data(), 41, 32, pal.data(), TRUE, &found, 0));
    ASSERT_EQ(found, 32);
    // An index of 32 or more would point past the entries the call reported.
    for (uint8_t i : out) EXPECT_LT(i, 32);
}

TEST(QuantizeRGBATo8Bit, ErrorsClampsAndProgress) {
    // 30 pixels of random bytes. The counts below rely on all 30 being different colours.
    const auto img = Image(6, 5, 0, 0, 11);
    // Exactly 256 entries: a wanted count above 256 must not clear past them.
    std::vector<RGBQUAD> pal(256);
    std::vector<uint8_t> out(30);
    INT32 found = 0;
    ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, 100000, pal.data(), FALSE, &found, 0));
    // The huge wanted count acts as 256, and the 30 colours fit, so each gets its own entry.
    EXPECT_EQ(found, 30);
    ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, -3, pal.data(), FALSE, &found, 0));
    // A negative wanted count is raised to one entry instead of being refused.
    EXPECT_EQ(found, 1);
    // The count pointer is optional, with diffusion as well as without it.
    EXPECT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, 8, pal.data(), TRUE, nullptr, 0));
    EXPECT_EQ(Outcome(_PX3QuantizeRGBATo8Bit(nullptr, 6, 5, 24, out.data(), 6, 8, pal.data(), 0, &found, 0)).error, 5);
    EXPECT_EQ(Outcome(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, nullptr, 6, 8, pal.data(), 0, &found, 0)).error, 5);
    EXPECT_EQ(Outcome(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, 8, nullptr, 0, &found, 0)).error, 5);
    // 23 bytes is one short of the 6 x 4 that a row needs.
    EXPECT_EQ(Outcome(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 23, out.data(), 6, 8, pal.data(), 0, &found, 0)).error, 5);
    {
        // The inner block ends this probe's life before the cancelling one below is created.
        ProgressProbe probe;
        ASSERT_TRUE(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, 8, pal.data(), TRUE, &found, 0));
        // Five rows give five reports, numbered from 0, so the last is (4, 5) and not (5, 5).
        EXPECT_EQ(probe.calls.size(), 5u);
        EXPECT_EQ(probe.calls.back(), std::make_pair(4, 5));
    }
    // A cancelled call fails with 14, which tells it apart from the 5 of refused arguments.
    ProgressProbe cancel(2);
    EXPECT_EQ(Outcome(_PX3QuantizeRGBATo8Bit(img.data(), 6, 5, 24, out.data(), 6, 8, pal.data(), 0, &found, 0)).error,
              14);
}

}  // namespace
