// Colour counting and palette utilities: counts against numpy's unique and
// bincount, first colours against a scan with a set, swaps and errors.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

using pxtest::PseudoRandomBytes;

// Random pixels drawn from `distinct` colours, rows of width x bpp + pad.
std::vector<uint8_t> Pixels(uint32_t w, uint32_t h, uint32_t bpp, uint32_t pad, uint32_t distinct, uint32_t seed) {
    // The whole buffer starts as noise, padding included, and stays that way when distinct is 0.
    // Otherwise only the first three bytes of each pixel are replaced, so a fourth byte and the
    // padding remain random and would upset a count that looked at them.
    auto img = PseudoRandomBytes(size_t(w * bpp + pad) * h, seed);
    if (distinct) {
        const auto table = PseudoRandomBytes(distinct * 3, seed + 1);
        uint32_t s = seed;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The low bits of this kind of generator repeat quickly, so the lowest 8 are
                // dropped before the modulo. Table colours may coincide and some may not be drawn,
                // so distinct is an upper limit and the tests work out the true number themselves.
                s = s * 1103515245u + 12345u;
                std::memcpy(&img[size_t(y) * (w * bpp + pad) + x * bpp], &table[(s >> 8) % distinct * 3], 3);
            }
    }
    return img;
}

TEST(CountImageColors, EqualsNumpyUnique) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "numpy is not installed";
    pxtest::TempDir dir;
    struct C {
        // Cases with distinct 0 are pure noise, the others repeat a few colours. Four-byte pixels
        // and padded rows check that the extra bytes are skipped; the numpy script cuts the
        // padding off and packs three bytes into one number for the same reason.
        uint32_t w, h, bpp, pad, distinct;
    } const cases[] = {{300, 200, 3, 0, 0}, {123, 77, 4, 3, 0}, {64, 64, 3, 0, 1000}, {50, 10, 4, 0, 3}};
    int n = 0;
    for (const C &c : cases) {
        const auto img = Pixels(c.w, c.h, c.bpp, c.pad, c.distinct, 10 + n);
        const std::string file = dir.File("img" + std::to_string(n++));
        pxtest::WriteFileBytes(file, img);
        std::string out;
        const std::string script =
            "import sys, numpy as np\n"
            "f, w, h, bpp, pad = sys.argv[1], *map(int, sys.argv[2:])\n"
            "a = np.fromfile(f, dtype=np.uint8).reshape(h, w * bpp + pad)[:, :w * bpp].reshape(-1, bpp)\n"
            "v = (a[:, 0].astype(np.int64) << 16) | (a[:, 1].astype(np.int64) << 8) | a[:, 2]\n"
            "print(len(np.unique(v)))\n";
        ASSERT_EQ(pxtest::RunPython(script, {file, std::to_string(c.w), std::to_string(c.h), std::to_string(c.bpp),
                                             std::to_string(c.pad)},
                                    &out),
                  0);
        const UINT32 want = UINT32(std::stoul(out));
        // A P6 file holds packed three-byte pixels, so only these cases can be written out behind
        // a header without repacking.
        if (c.bpp == 3 && c.pad == 0) {
            // Pillow's getcolors and ImageMagick's %k over the same pixels.
            const std::string ppm = dir.File("img" + std::to_string(n) + ".ppm");
            std::string header = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
            std::vector<uint8_t> bytes(header.begin(), header.end());
            bytes.insert(bytes.end(), img.begin(), img.end());
            pxtest::WriteFileBytes(ppm, bytes);
            std::string im;
            // getcolors returns None once its limit is exceeded; 1 << 24 covers every 24-bit
            // colour.
            const std::string pil = pxtest::PillowEval(ppm, "len(im.getcolors(1 << 24))");
            ASSERT_FALSE(pil.empty());
            EXPECT_EQ(UINT32(std::stoul(pil)), want) << "Pillow getcolors";
            ASSERT_EQ(pxtest::RunCommand("identify -format %k '" + ppm + "' 2>/dev/null", &im), 0);
            EXPECT_EQ(UINT32(std::stoul(im)), want) << "identify %k";
        }
        // Both flag values must arrive at the same number of colours.
        for (UINT32 flags : {0u, 1u})
            EXPECT_EQ(_PX3CountImageColors(img.data(), c.w, c.h, INT32(c.bpp), INT32(c.w * c.bpp + c.pad), flags), want)
                << c.w << "x" << c.h << " flags " << flags;
    }
    // Black and white: one in the first pass, one in the last.
    const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
    for (UINT32 flags : {0u, 1u}) EXPECT_EQ(_PX3CountImageColors(bw, 2, 1, 3, 6, flags), 2u);
}

TEST(GetFirstNColorsInRGB, ScanOrderFirstAppearances) {
    const uint32_t w = 40, h = 30, stride = w * 3 + 2;
    const auto img = Pixels(w, h, 3, 2, 90, 5);
    // The limits cover a single colour, a stop partway, the size of the colour table, and more
    // than the table can supply, where the scan ends with the image.
    for (UINT32 flags : {0u, 1u})
        for (UINT32 max : {1u, 17u, 90u, 1000u}) {
            // Both buffers start as 0xEE and are compared whole, so writing the fourth byte of an
            // entry or anything past the last colour is noticed.
            std::vector<uint8_t> entries(4 * 1000, 0xEE), want = entries;
            std::set<uint32_t> seen;
            size_t n = 0;
            for (uint32_t y = 0; y < h && n < max; ++y)
                for (uint32_t x = 0; x < w && n < max; ++x) {
                    const uint8_t *p = &img[y * stride + x * 3];
                    // Flags 1 swaps the roles of the outer bytes, while entries are stored blue
                    // first either way. A pixel 10 20 30 becomes the entry 30 20 10 with flags 0
                    // and 10 20 30 with flags 1.
                    const uint8_t r = flags ? p[2] : p[0], g = p[1], b = flags ? p[0] : p[2];
                    if (!seen.insert(uint32_t(r) << 16 | g << 8 | b).second) continue;
                    want[4 * n] = b, want[4 * n + 1] = g, want[4 * n + 2] = r;
                    ++n;
                }
            EXPECT_EQ(_PX3GetFirstNColorsInRGB(img.data(), w, h, stride, max, entries.data(), flags), n) << max;
            EXPECT_EQ(entries, want) << max << " flags " << flags;
        }
    uint8_t e[4] = {1, 2, 3, 4};
    // A limit of 0 returns 0 and leaves the buffer alone.
    EXPECT_EQ(_PX3GetFirstNColorsInRGB(img.data(), w, h, stride, 0, e, 0), 0u);
    EXPECT_EQ(e[0], 1);
}

TEST(FindColorsUsedIn8BitImage, EqualsNumpyBincountAndAddsUp) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "numpy is not installed";
    pxtest::TempDir dir;
    const uint32_t w = 97, h = 41, stride = 100;
    const auto img = PseudoRandomBytes(stride * h, 8);
    pxtest::WriteFileBytes(dir.File("img"), img);
    std::string out;
    ASSERT_EQ(pxtest::RunPython("import sys, numpy as np\n"
                                "a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(41, 100)[:, :97]\n"
                                "print(' '.join(map(str, np.bincount(a.ravel(), minlength=256))))\n",
                                {dir.File("img")}, &out),
              0);
    // The counts are added to what the array holds, so a caller must zero it first. Two identical
    // calls must give twice numpy's numbers, 2 * 97 * 41 = 7954 in total, with the 3 padding bytes
    // of each row left out.
    std::vector<INT32> counts(256, 0);
    ASSERT_TRUE(_PX3FindColorsUsedIn8BitImage(img.data(), w, h, stride, counts.data()));
    ASSERT_TRUE(_PX3FindColorsUsedIn8BitImage(img.data(), w, h, stride, counts.data()));
    size_t pos = 0;
    for (int v = 0; v < 256; ++v) {
        const size_t next = out.find_first_of(" \n", pos);
        EXPECT_EQ(counts[v], 2 * std::stoi(out.substr(pos, next - pos))) << v;
        pos = next + 1;
    }
}

TEST(SwapPaletteEntriesIn8Bit, ExchangesIndicesAndEntries) {
    // Every 1 becomes 2 and every 2 becomes 1, while 3 and 9 stay. The palette entries change
    // places whole, reserved byte included, so each pixel keeps its colour.
    std::vector<uint8_t> img = {1, 2, 3, 2, 1, 9, 1, 2};
    RGBQUAD pal[256] = {};
    pal[1] = {10, 11, 12, 13};
    pal[2] = {20, 21, 22, 23};
    ASSERT_TRUE(_PX3SwapPaletteEntriesIn8Bit(img.data(), 4, 2, pal, 1, 2));
    EXPECT_EQ(img, (std::vector<uint8_t>{2, 1, 3, 1, 2, 9, 2, 1}));
    EXPECT_EQ(pal[1].rgbReserved, 23);
    EXPECT_EQ(pal[2].rgbBlue, 10);
    const auto before = img;
    // Swapping an index with itself succeeds and changes nothing.
    ASSERT_TRUE(_PX3SwapPaletteEntriesIn8Bit(img.data(), 4, 2, pal, 3, 3));
    EXPECT_EQ(img, before);
    EXPECT_EQ(pal[3].rgbBlue, 0);
}

TEST(ColourUtilities, Errors) {
    const auto img = PseudoRandomBytes(64, 1);
    RGBQUAD pal[256] = {};
    uint8_t e[16];
    struct Case {
        const char *what;
        // The calls are stored and run one at a time in the loop, because the last error has to be
        // read before the next call can replace it. BOOL results are cast so that FALSE and a
        // count of 0 share one check.
        std::function<UINT32()> call;
    } const cases[] = {
        {"count, null", [&] { return _PX3CountImageColors(nullptr, 2, 2, 3, 6, 0); }},
        {"count, 2 bytes a pixel", [&] { return _PX3CountImageColors(img.data(), 2, 2, 2, 6, 0); }},
        {"count, short stride", [&] { return _PX3CountImageColors(img.data(), 2, 2, 3, 5, 0); }},
        {"first, null entries", [&] { return _PX3GetFirstNColorsInRGB(img.data(), 2, 2, 6, 4, nullptr, 0); }},
        {"first, null image", [&] { return _PX3GetFirstNColorsInRGB(nullptr, 2, 2, 6, 4, e, 0); }},
        {"used, null counts", [&] { return UINT32(_PX3FindColorsUsedIn8BitImage(img.data(), 2, 2, 2, nullptr)); }},
        {"swap, null palette", [&] { return UINT32(_PX3SwapPaletteEntriesIn8Bit(e, 2, 2, nullptr, 0, 1)); }},
        {"swap, null image", [&] { return UINT32(_PX3SwapPaletteEntriesIn8Bit(nullptr, 2, 2, pal, 0, 1)); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), 0u) << c.what;
        EXPECT_EQ(_PX3GetLastError(), 5) << c.what;
    }
    // A cancelled scan returns 0 as well, so only the error code, 14 instead of 5, tells it from a
    // refused one.
    ProgressProbe cancel(1);
    EXPECT_EQ(_PX3GetFirstNColorsInRGB(img.data(), 4, 4, 12, 100, e, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 14);
}

}  // namespace
