#include "imaging/call_outcome.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 40 x 30 R, G, B image of three colours in blobs, so that regions have
// holes and necks.
std::vector<BYTE> Blobs(uint32_t seed) {
    const std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(40 * 30, seed);
    const BYTE colours[3][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}};
    std::vector<BYTE> img(40 * 30 * 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Mostly the first colour, with runs of the others.
            const int v = noise[(y / 2) * 40 + x / 2] % 5;
            const BYTE *c = colours[v < 3 ? 0 : v - 2];
            for (int k = 0; k < 3; ++k) img[3 * (y * 40 + x) + k] = c[k];
        }
    return img;
}

// cv2.floodFill (4-connected, fixed range 0) for the seed's colour, Pillow's
// floodfill with border= for the boundary fill.
const char *kFillOracle = R"(import sys, numpy as np, cv2
from PIL import Image, ImageDraw
d, sx, sy, r, g, b = sys.argv[1], *map(int, sys.argv[2:7])
img = np.fromfile(d + '/in', np.uint8).reshape(30, 40, 3)
a = img.copy()
cv2.floodFill(a, None, (sx, sy), (r, g, b), (0, 0, 0), (0, 0, 0), 4 | cv2.FLOODFILL_FIXED_RANGE)
a.tofile(d + '/cv')
p = Image.fromarray(img)
ImageDraw.floodfill(p, (sx, sy), (r, g, b), thresh=0)
p.save(d + '/pil_match.png')
q = Image.fromarray(img)
ImageDraw.floodfill(q, (sx, sy), (r, g, b), border=(r, g, b))
np.asarray(q).tofile(d + '/pil_border')
np.asarray(p).tofile(d + '/pil_match')
)";

TEST(FloodFill, MatchesOpenCVAndPillow) {
    if (!pxtest::PythonHas({"cv2", "numpy", "PIL"})) GTEST_SKIP() << "no OpenCV or Pillow";
    pxtest::TempDir dir;
    const std::vector<BYTE> img = Blobs(4);
    pxtest::WriteFileBytes(dir.File("in"), img);
    const POINT seeds[] = {{0, 0}, {17, 11}, {39, 29}, {5, 20}};
    for (const POINT &s : seeds) {
        // The boundary colour is one of the image's own (the second).
        ASSERT_EQ(pxtest::RunPython(kFillOracle, {dir.Path(), std::to_string(s.x), std::to_string(s.y), "10", "250", "10"}),
                  0);
        std::vector<BYTE> match = img, border = img;
        const UINT32 colour = 10 | (250 << 8) | (10 << 16);
        ASSERT_TRUE(_PX3FloodFillImage(match.data(), 40, 30, 3, 120, &s, colour, 1, 0, 0));
        ASSERT_TRUE(_PX3FloodFillImage(border.data(), 40, 30, 3, 120, &s, colour, 0, 0, 0));
        EXPECT_EQ(match, pxtest::ReadFileBytes(dir.File("cv"))) << s.x << "," << s.y;
        EXPECT_EQ(match, pxtest::ReadFileBytes(dir.File("pil_match"))) << s.x << "," << s.y;
        EXPECT_EQ(border, pxtest::ReadFileBytes(dir.File("pil_border"))) << s.x << "," << s.y;
    }
}

TEST(FloodFill, ChannelOrderTolerancesAndMasks) {
    // The same B, G, R image with flag 1 fills the same pixels.
    std::vector<BYTE> rgb = Blobs(9), bgr = rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    const POINT seed{12, 7};
    ASSERT_TRUE(_PX3FloodFillImage(rgb.data(), 40, 30, 3, 120, &seed, 0x00808080, 1, 0, 0));
    ASSERT_TRUE(_PX3FloodFillImage(bgr.data(), 40, 30, 3, 120, &seed, 0x00808080, 1, 0, 1));
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    EXPECT_EQ(rgb, bgr);

    // One byte, mode 1, tolerance 3, seed 100: 100, 101, 102 but not 99 or 103.
    std::vector<BYTE> values = {100, 101, 102, 103, 99, 100, 102, 100};
    const POINT s0{0, 0};
    ASSERT_TRUE(_PX3FloodFillImage(values.data(), 8, 1, 1, 8, &s0, 0x1FF, 1, 3, 0));
    EXPECT_EQ(values, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 103, 99, 100, 102, 100}));
    // Mode 0 on a uniform image paints all of it; a seed already of the fill
    // colour paints nothing.
    std::vector<BYTE> uniform(6 * 4 * 4, 7);
    ASSERT_TRUE(_PX3FloodFillImage(uniform.data(), 6, 4, 4, 24, &s0, 0x00030201, 0, 0, 0));
    for (size_t i = 0; i < uniform.size(); ++i) EXPECT_EQ(uniform[i], i % 4 == 3 ? 7 : 1 + i % 4) << i;
    ASSERT_TRUE(_PX3FloodFillImage(uniform.data(), 6, 4, 4, 24, &s0, 0x00FFFFFF & 0x00030201, 0, 0, 0));
    // A fill colour with a top byte still ends at its own painted pixels.
    std::vector<BYTE> ring(5 * 5 * 3, 0);
    for (int i = 0; i < 5; ++i)
        for (const int at : {i, 20 + i, 5 * i, 5 * i + 4}) ring[3 * at] = 255;
    const POINT inner{2, 2};
    ASSERT_TRUE(_PX3FloodFillImage(ring.data(), 5, 5, 3, 15, &inner, 0xFF0000FF, 0, 0, 0));
    for (int at = 0; at < 25; ++at) EXPECT_EQ(ring[3 * at], 255) << at;

    // Chequerboard, mode 1: the seed alone; the mask export with flag 2 gives
    // 255 for the region and 0 elsewhere.
    std::vector<BYTE> board(4 * 4);
    for (int i = 0; i < 16; ++i) board[i] = ((i / 4 + i % 4) & 1) ? 200 : 10;
    std::vector<BYTE> mask(4 * 6, 0xEE);
    ASSERT_TRUE(_PX3GetColorMatchMaskFromImage(board.data(), 4, 4, 1, 4, mask.data(), 6, &s0, 0, 1, 0, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(mask[y * 6 + x], (x | y) == 0 ? 255 : 0) << x << "," << y;
    EXPECT_EQ(mask[4], 0xEE);  // beyond the width
    // Other modes: the pixels that do not match the given value.
    ASSERT_TRUE(_PX3GetColorMatchMaskFromImage(board.data(), 4, 4, 1, 4, mask.data(), 6, &s0, 200, 0, 0, 0));
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 0);

    const BYTE img[12] = {};
    BYTE m[4];
    const POINT out{2, 0};
    const CallOutcome bad[] = {
        Outcome(_PX3FloodFillImage(nullptr, 2, 2, 3, 6, &s0, 0, 0, 0, 0)),
        Outcome(_PX3FloodFillImage(const_cast<BYTE *>(img), 2, 2, 2, 6, &s0, 0, 0, 0, 0)),
        Outcome(_PX3FloodFillImage(const_cast<BYTE *>(img), 2, 2, 3, 6, &out, 0, 0, 0, 0)),
        Outcome(_PX3FloodFillImage(const_cast<BYTE *>(img), 2, 2, 3, 6, nullptr, 0, 0, 0, 0)),
        Outcome(_PX3FloodFillImage(const_cast<BYTE *>(img), 2, 2, 3, 6, &s0, 0, 2, 0, 0)),
        Outcome(_PX3GetColorMatchMaskFromImage(img, 2, 2, 3, 6, nullptr, 2, &s0, 0, 1, 0, 0)),
        Outcome(_PX3GetColorMatchMaskFromImage(img, 2, 2, 5, 10, m, 2, &s0, 0, 1, 0, 0)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
}

}  // namespace
