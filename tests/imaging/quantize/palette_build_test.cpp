// Palette building and mapping: both builders and the dithered mapping
// against their plain-loop models on random images, the rules' pinned cases,
// best fit against numpy's argmin, 64-bit sums, errors and progress.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/quantize/quantize_model.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace {

using model::Rgb;
using pxtest::PseudoRandomBytes;

// An image of `colours` random colours (or fully random when 0), rows of
// width x bytes plus pad.
struct Image {
    // Each row takes stride bytes, which is w * bytes plus padding, and data holds h such rows. A
    // 31 x 17 image of 3 bytes with pad 2 has a stride of 95.
    uint32_t w, h, bytes, stride;
    std::vector<uint8_t> data;
    // Reads the first three bytes of a pixel and ignores a fourth. With bgr set, bytes 0 and 2
    // trade places, so the result is red first for both layouts.
    Rgb At(uint32_t x, uint32_t y, bool bgr = false) const {
        const uint8_t *p = &data[size_t(y) * stride + size_t(x) * bytes];
        return bgr ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
    }
    // Rows run top to bottom and pixels left to right. The models rely on this order: the octree
    // reduces while it reads, and Dither finds a pixel at y * w + x.
    std::vector<Rgb> Pixels(bool bgr = false) const {
        std::vector<Rgb> v;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) v.push_back(At(x, y, bgr));
        return v;
    }
};

// The whole buffer, padding included, starts out random. Code that strayed into the padding or a
// fourth byte would therefore pick up noise and differ from the models.
Image MakeImage(uint32_t w, uint32_t h, uint32_t bytes, uint32_t pad, uint32_t colours, uint32_t seed) {
    Image im{w, h, bytes, w * bytes + pad, PseudoRandomBytes(size_t(w * bytes + pad) * h, seed)};
    if (colours) {
        // The table may repeat a colour and the draw may miss one, so colours is an upper bound on
        // the distinct colours, not an exact count.
        const auto table = PseudoRandomBytes(colours * 3, seed + 1);
        std::mt19937 rng(seed);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = rng() % colours;
                // Three bytes are copied even for 4-byte pixels, which leaves the fourth byte
                // random.
                std::memcpy(&im.data[size_t(y) * im.stride + x * bytes], &table[c * 3], 3);
            }
    }
    return im;
}

// The result is red first whatever the field order of RGBQUAD, and the reserved byte is dropped,
// so tests that care about it must look at it themselves.
std::vector<Rgb> PaletteRgb(const RGBQUAD *p, uint32_t n) {
    std::vector<Rgb> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back({p[i].rgbRed, p[i].rgbGreen, p[i].rgbBlue});
    return v;
}

TEST(PaletteBuild, BuildersMatchModels) {
    // In flags, 8 picks the octree, 1 marks blue-first pixels, and 2 goes with the 4-byte cases. A
    // distinct of 0 means fully random pixels. The table pairs each image size with both builders,
    // and the last pair also varies the wanted colours between 7 and 2.
    struct C {
        uint32_t w, h, bytes, pad, distinct, colours, flags;
    } const cases[] = {
        {31, 17, 3, 0, 0, 256, 8},   {31, 17, 3, 2, 0, 256, 0},  {40, 30, 4, 0, 0, 16, 10}, {40, 30, 4, 1, 0, 16, 2},
        {23, 9, 3, 0, 700, 100, 9},  {23, 9, 3, 0, 700, 100, 1}, {64, 64, 3, 0, 0, 1, 8},   {64, 64, 3, 0, 0, 1, 0},
        {50, 40, 3, 3, 20, 256, 8},  {50, 40, 3, 3, 20, 256, 0}, {97, 5, 3, 0, 0, 7, 8},    {97, 5, 3, 0, 0, 2, 0},
    };
    uint32_t seed = 1;
    for (const C &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flags " << c.flags << " colours " << c.colours);
        const Image im = MakeImage(c.w, c.h, c.bytes, c.pad, c.distinct, seed++);
        RGBQUAD pal[256];
        // The fill value shows afterwards which palette bytes the call wrote and which it left
        // alone.
        std::memset(pal, 0xAB, sizeof pal);
        UINT32 found = 0;
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(im.data.data(), c.w, c.h, int32_t(im.stride), c.colours, pal, &found,
                                                c.flags));
        const bool octree = c.flags & 8, bgr = c.flags & 1;
        // The cell quantizer works in the pixels' byte order and swaps only
        // when it writes the palette.
        auto want = octree ? model::Octree(im.Pixels(bgr), c.colours) : model::Cells(im.Pixels(false), c.colours);
        // The swap must come after the model has run. Swapping the input instead would change the
        // cell numbers, and with them the merge order and the order of the entries.
        if (!octree && bgr)
            for (Rgb &e : want) std::swap(e[0], e[2]);
        // This has to stop the test on a mismatch, because found sets how many entries the lines
        // below read from pal.
        ASSERT_EQ(found, want.size());
        EXPECT_LE(found, c.colours);
        EXPECT_EQ(PaletteRgb(pal, found), want);
        for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(pal[i].rgbReserved, 0xAB) << "reserved byte written";
        if (!octree) {
            // The cell quantizer has to clear the colour of each entry past found. For the octree
            // those entries are not checked.
            for (uint32_t i = found; i < 256; ++i) EXPECT_EQ(PaletteRgb(&pal[i], 1)[0], (Rgb{0, 0, 0})) << i;
        }
    }
}

TEST(PaletteBuild, FewColoursComeBackExactly) {
    // Five colours in five different 5-bit cells.
    const Rgb colours[5] = {{0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
    std::vector<uint8_t> img;
    // Since 7 and 5 share no factor, the index runs 0, 2, 4, 1, 3 and repeats, so each colour
    // appears 8 times among the 40 pixels.
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 3; ++k) img.push_back(uint8_t(colours[(i * 7) % 5][k]));
    std::set<Rgb> want(std::begin(colours), std::end(colours));
    for (UINT32 flags : {0u, 8u}) {
        RGBQUAD pal[256];
        UINT32 found = 0;
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(img.data(), 8, 5, 24, 256, pal, &found, flags));
        ASSERT_EQ(found, 5u) << flags;
        const auto got = PaletteRgb(pal, 5);
        // Sets are compared because the builders list entries in different orders: the octree
        // model goes from the lowest child up, the cell model from the highest down.
        EXPECT_EQ(std::set<Rgb>(got.begin(), got.end()), want) << flags;
    }
    // 0 and 2 in one channel share a cell: one entry, (0 + 2 + 1) / 2 = 1.
    const uint8_t two[6] = {9, 0, 100, 9, 2, 100};
    RGBQUAD pal[256];
    UINT32 found = 0;
    // Flags 0 only: the octree branches on all eight bits of a channel, so with 256 colours wanted
    // it would keep 0 and 2 apart.
    ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(two, 2, 1, 6, 256, pal, &found, 0));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(PaletteRgb(pal, 1)[0], (Rgb{9, 1, 100}));
}

// 4200 x 4100 white pixels: sums of 255 over 17.2 million pixels pass 2^32.
TEST(PaletteBuild, SumsOfLargeImagesStayExact) {
    // 17,220,000 pixels times 255 is 4,391,100,000, against 4,294,967,296 for 2^32. A sum that
    // wrapped at 32 bits would average to about 5 instead of 255.
    const uint32_t w = 4200, h = 4100;
    const std::vector<uint8_t> white(size_t(w) * h * 3, 255);
    for (UINT32 flags : {0u, 8u}) {
        RGBQUAD pal[256];
        UINT32 found = 0;
        // With one colour wanted, every pixel has to end up in a single entry, so that entry's
        // sums take the full total.
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(white.data(), w, h, int32_t(w * 3), 1, pal, &found, flags));
        ASSERT_EQ(found, 1u);
        EXPECT_EQ(PaletteRgb(pal, 1)[0], (Rgb{255, 255, 255})) << flags;
    }
}

TEST(PaletteBuild, ErrorsClampsAndProgress) {
    const Image im = MakeImage(6, 5, 3, 0, 0, 9);
    RGBQUAD pal[256];
    UINT32 found = 77;
    for (UINT32 flags : {0u, 8u}) {
        EXPECT_EQ(Outcome(_PX3Get8BitPaletteFromRGB(nullptr, 6, 5, 18, 16, pal, flags)).error, 5);
        EXPECT_EQ(Outcome(_PX3Get8BitPaletteFromRGB(im.data.data(), 6, 5, 18, 16, nullptr, flags)).error, 5);
        // Six pixels of 3 bytes need 18 bytes a row, so a stride of 17 is one byte short.
        EXPECT_EQ(Outcome(_PX3Get8BitPaletteFromRGB(im.data.data(), 6, 5, 17, 16, pal, flags)).error, 5);
        // Wanted colours: 0 is 1, above 256 is 256; a null found pointer is fine.
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(im.data.data(), 6, 5, 18, 0, pal, &found, flags));
        EXPECT_EQ(found, 1u);
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(im.data.data(), 6, 5, 18, 1000, pal, &found, flags));
        // All 30 pixels must give separate entries. For the cell quantizer that means 30 different
        // 5-bit cells, which depends on this seed; another image could have two pixels sharing a
        // cell and return fewer.
        EXPECT_EQ(found, 30u);
        EXPECT_TRUE(_PX3Get8BitPaletteFromRGBEx(im.data.data(), 6, 5, 18, 16, pal, nullptr, flags));
    }
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGB(im.data.data(), 6, 5, 18, 16, pal, 0));
        // The cell quantizer counts four steps here although the image has five rows, so its
        // progress is not one call a row.
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    }
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3Get8BitPaletteFromRGB(im.data.data(), 6, 5, 18, 16, pal, 8));
        // The octree makes five calls with a total of five, which equals the number of rows.
        EXPECT_EQ(probe.calls.size(), 5u);
        EXPECT_EQ(probe.calls.back(), std::make_pair(4, 5));
    }
    for (UINT32 flags : {0u, 8u}) {
        ProgressProbe cancel(2);
        EXPECT_EQ(Outcome(_PX3Get8BitPaletteFromRGBEx(im.data.data(), 6, 5, 18, 16, pal, &found, flags)).error, 14);
        // On the first pass found still holds 30 from the calls above, so a zero proves that a
        // cancelled build writes it.
        EXPECT_EQ(found, 0u);
    }
}

// ---- mapping ----

TEST(RGBTo8BitDithered, MatchesModel) {
    // The cases cover widths 1 and 2, where error reaches the edge at once, an empty palette, a
    // mode of 7 that must act like 1, and limits of 300 and -4 that clamp to 127 and 0.
    struct C {
        uint32_t w, h, colours;
        int mode, limit;
        UINT32 flags;
    } const cases[] = {
        {37, 21, 16, 1, 20, 0}, {37, 21, 16, 0, 20, 1}, {1, 9, 8, 1, 127, 0}, {2, 7, 256, 1, 60, 0},
        {64, 3, 0, 1, 30, 0},  {19, 19, 5, 1, 0, 1},   {19, 19, 5, 7, 300, 0}, {19, 19, 5, 0, -4, 0},
    };
    uint32_t seed = 20;
    for (const C &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode << " limit " << c.limit);
        const Image im = MakeImage(c.w, c.h, 3, 1, 0, seed++);
        const auto pb = PseudoRandomBytes(1024, seed++);
        std::vector<RGBQUAD> pal(256);
        std::memcpy(pal.data(), pb.data(), 1024);
        const bool bgr = c.flags & 1;
        std::vector<Rgb> order;  // palette in the pixels' byte order
        // The model gets only the first c.colours entries, so an index taken from the random rest
        // of pal would show up as a mismatch.
        for (uint32_t i = 0; i < c.colours; ++i)
            order.push_back(bgr ? Rgb{pal[i].rgbBlue, pal[i].rgbGreen, pal[i].rgbRed}
                                : Rgb{pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
        // Output rows are three bytes longer than the image is wide, and the fill makes a write
        // past the end of a row visible.
        std::vector<uint8_t> out(size_t(c.w + 3) * c.h, 0xEE);
        ASSERT_TRUE(_PX3RGBTo8BitDithered(im.data.data(), c.w, c.h, int32_t(im.stride), out.data(), int32_t(c.w + 3),
                                          c.colours, pal.data(), c.mode, c.limit, c.flags));
        // The pixels stay in byte order because the palette was reordered to match. Distance and
        // error treat the three channels alike, so only the pairing matters.
        const auto want = model::Dither(im.Pixels(false), c.w, c.h, order, c.mode, c.limit);
        for (uint32_t y = 0; y < c.h; ++y) {
            EXPECT_EQ(0, std::memcmp(&out[y * (c.w + 3)], &want[y * c.w], c.w)) << "row " << y;
            EXPECT_EQ(out[y * (c.w + 3) + c.w], 0xEE);
        }
    }
}

TEST(RGBTo8BitDithered, CellsKeepTheirFirstAnswer) {
    // 8, 8, 8 and 15, 15, 15 share a cell; entry 1 is nearer to the second.
    const RGBQUAD pal[2] = {{8, 8, 8, 0}, {15, 15, 15, 0}};
    const uint8_t img[6] = {8, 8, 8, 15, 15, 15};
    uint8_t out[2] = {9, 9};
    // A limit of 0 stops any error from being carried, so the second pixel is looked up as exactly
    // 15, 15, 15. Its distance to entry 0 is 3 * 49 = 147 and to entry 1 it is 0, yet the answer
    // stored for the shared cell wins.
    ASSERT_TRUE(_PX3RGBTo8BitDithered(img, 2, 1, 6, out, 2, 2, pal, 1, 0, 0));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST(QuantizeRGBTo8Bit, BuildsThenMaps) {
    // Three colours, 256 wanted: three entries, indices below 3, each pixel
    // its own colour's entry.
    const Image im = MakeImage(20, 10, 4, 0, 3, 31);
    // Both builders run on 4-byte pixels. Each pixel matches its entry exactly, so the error is
    // zero and dithering with a limit of 16 must not disturb any index.
    for (UINT32 flags : {2u, 10u}) {
        RGBQUAD pal[256];
        std::vector<uint8_t> out(200, 0xEE);
        ASSERT_TRUE(_PX3QuantizeRGBTo8Bit(im.data.data(), 20, 10, 80, out.data(), 20, 256, pal, 1, 16, flags));
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 20; ++x) {
                const uint8_t i = out[y * 20 + x];
                // The index is checked before it is used, since pal has no initial values and only
                // three entries are expected.
                ASSERT_LT(i, 3) << x << "," << y;
                EXPECT_EQ(PaletteRgb(&pal[i], 1)[0], im.At(x, y)) << x << "," << y;
            }
    }
    // The same as building and then mapping through the two exports.
    const Image rgb = MakeImage(33, 14, 3, 2, 0, 32);
    // Both palettes start zeroed because the final memcmp covers all 1024 bytes, including
    // reserved bytes and entries the builders may leave alone.
    RGBQUAD p1[256] = {}, p2[256] = {};
    std::vector<uint8_t> o1(33 * 14), o2(33 * 14);
    ASSERT_TRUE(_PX3QuantizeRGBTo8Bit(rgb.data.data(), 33, 14, int32_t(rgb.stride), o1.data(), 33, 40, p1, 0, 50, 1));
    UINT32 found = 0;
    ASSERT_TRUE(_PX3Get8BitPaletteFromRGBEx(rgb.data.data(), 33, 14, int32_t(rgb.stride), 40, p2, &found, 1));
    // The count passed is found rather than 40, so that the search covers just the entries that
    // were built.
    ASSERT_TRUE(_PX3RGBTo8BitDithered(rgb.data.data(), 33, 14, int32_t(rgb.stride), o2.data(), 33, found, p2, 0, 50, 1));
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(0, std::memcmp(p1, p2, sizeof p1));
}

TEST(RGBTo8BitBestFit, EqualsNumpyArgmin) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "numpy is not installed";
    pxtest::TempDir dir;
    // No padding here: the script reshapes the raw file into rows of three bytes, and pad bytes
    // would shift every later pixel.
    const Image im = MakeImage(57, 31, 3, 0, 0, 41);
    const auto pb = PseudoRandomBytes(1024, 42);
    std::vector<RGBQUAD> pal(256);
    std::memcpy(pal.data(), pb.data(), 1024);
    for (UINT32 colours : {1u, 37u, 256u})
        for (UINT32 flags : {0u, 1u}) {
            std::vector<uint8_t> out(57 * 31);
            ASSERT_TRUE(_PX3RGBTo8BitBestFit(im.data.data(), 57, 31, 171, out.data(), 57, colours, pal.data(), flags));
            pxtest::WriteFileBytes(dir.File("img"), im.data);
            pxtest::WriteFileBytes(dir.File("pal"), pb);
            // The slice 2::-1 turns the stored blue, green, red into red first and drops the
            // reserved byte. The int64 casts keep differences from wrapping at 8 bits. As argmin
            // returns the first minimum, ties must go to the lowest index.
            const std::string script =
                "import sys, numpy as np\n"
                "d, n, bgr = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
                "img = np.fromfile(d + '/img', dtype=np.uint8).reshape(-1, 3).astype(np.int64)\n"
                "if bgr: img = img[:, ::-1]\n"
                "pal = np.fromfile(d + '/pal', dtype=np.uint8).reshape(256, 4)[:n, 2::-1].astype(np.int64)\n"
                "dist = ((img[:, None, :] - pal[None, :, :]) ** 2).sum(axis=2)\n"
                "np.argmin(dist, axis=1).astype(np.uint8).tofile(d + '/out')\n";
            ASSERT_EQ(pxtest::RunPython(script, {dir.Path(), std::to_string(colours), std::to_string(flags)}), 0);
            EXPECT_EQ(out, pxtest::ReadFileBytes(dir.File("out"))) << colours << " colours, flags " << flags;
        }
}

TEST(Mapping, ErrorsAndProgress) {
    const Image im = MakeImage(4, 3, 3, 0, 0, 50);
    RGBQUAD pal[256] = {};
    uint8_t out[12];
    const uint8_t *s = im.data.data();
    // The calls run while the array is being built, one after another, and each outcome is
    // captured before the next call can change the error.
    struct Case {
        const char *what;
        CallOutcome got;
        INT32 error;
    } const cases[] = {
        {"best fit, 257 colours", Outcome(_PX3RGBTo8BitBestFit(s, 4, 3, 12, out, 4, 257, pal, 0)), 5},
        {"best fit, null palette", Outcome(_PX3RGBTo8BitBestFit(s, 4, 3, 12, out, 4, 16, nullptr, 0)), 5},
        {"best fit, short out stride", Outcome(_PX3RGBTo8BitBestFit(s, 4, 3, 12, out, 3, 16, pal, 0)), 5},
        {"dithered, 257 colours", Outcome(_PX3RGBTo8BitDithered(s, 4, 3, 12, out, 4, 257, pal, 1, 8, 0)), 5},
        {"dithered, null out", Outcome(_PX3RGBTo8BitDithered(s, 4, 3, 12, nullptr, 4, 16, pal, 1, 8, 0)), 5},
        {"dithered, short stride", Outcome(_PX3RGBTo8BitDithered(s, 4, 3, 11, out, 4, 16, pal, 1, 8, 0)), 5},
        {"quantize, null palette", Outcome(_PX3QuantizeRGBTo8Bit(s, 4, 3, 12, out, 4, 16, nullptr, 1, 8, 0)), 5},
        {"quantize, null out", Outcome(_PX3QuantizeRGBTo8Bit(s, 4, 3, 12, nullptr, 4, 16, pal, 1, 8, 0)), 5},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.got.result) << c.what;
        EXPECT_EQ(c.error, c.got.error) << c.what;
    }
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3RGBTo8BitBestFit(s, 4, 3, 12, out, 4, 16, pal, 0));
        EXPECT_EQ(probe.calls.size(), 12u) << "one call a pixel";
        // Call 5 is the sixth pixel, which lies in row 1 of a 4-pixel-wide image, so the position
        // reported is the row and not the pixel.
        EXPECT_EQ(probe.calls[5], std::make_pair(1, 3));
    }
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3QuantizeRGBTo8Bit(s, 4, 3, 12, out, 4, 16, pal, 1, 8, 0));
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}})) << "mapping rows only";
    }
    {
        ProgressProbe cancel(2);
        EXPECT_EQ(Outcome(_PX3RGBTo8BitDithered(s, 4, 3, 12, out, 4, 16, pal, 1, 8, 0)).error, 14);
    }
    ProgressProbe cancel(2);
    EXPECT_EQ(Outcome(_PX3RGBTo8BitBestFit(s, 4, 3, 12, out, 4, 16, pal, 0)).error, 14);
}

}  // namespace
