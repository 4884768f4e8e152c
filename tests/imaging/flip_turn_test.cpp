#include "geometry_fixture.h"
#include "imaging/geometry/flip.h"
#include "imaging/geometry/rotate_worker.h"

#include <gtest/gtest.h>

using pxtest::Img;

namespace {

// Our five operations in the order of the Pillow script below.
std::vector<uint8_t> OurTransposes(Img src) {
    std::vector<uint8_t> all;
    for (UINT32 type : {0u, 1u, 2u}) {
        const uint32_t ow = type == 1 ? src.width : src.height;
        const uint32_t oh = type == 1 ? src.height : src.width;
        std::vector<uint8_t> out(size_t(ow) * oh * src.bpp);
        EXPECT_TRUE(_PX3QuickRotateImage(src.bytes.data(), src.width, src.height, src.stride, out.data(),
                                         ow * src.bpp, type, src.bpp));
        std::vector<uint8_t> inPlace = src.Packed();
        EXPECT_TRUE(_PX3QuickRotateImageInPlace(inPlace.data(), src.width, src.height, type, src.bpp));
        EXPECT_EQ(inPlace, out) << "type " << type;
        all.insert(all.end(), out.begin(), out.end());
    }
    Img h = src, v = src;
    EXPECT_TRUE(_PX3HorizontalFlipImage(h.bytes.data(), h.width, h.height, h.bpp, h.stride));
    EXPECT_TRUE(_PX3VerticalFlipImage(v.bytes.data(), v.stride, v.height));
    for (Img *m : {&h, &v}) {
        auto p = m->Packed();
        all.insert(all.end(), p.begin(), p.end());
    }
    // Padding between rows is never touched by the horizontal flip.
    for (uint32_t y = 0; y < src.height; ++y)
        EXPECT_TRUE(std::equal(h.Row(y) + src.width * src.bpp, h.Row(y) + src.stride, src.Row(y) + src.width * src.bpp));
    return all;
}

const char *kPillowTransposes =
    "img = Image.frombytes(MODE, SIZE, raw)\n"
    "for t in (Image.ROTATE_270, Image.ROTATE_180, Image.ROTATE_90, Image.FLIP_LEFT_RIGHT, Image.FLIP_TOP_BOTTOM):\n"
    "    out.write(img.transpose(t).tobytes())\n";

std::vector<uint8_t> PillowTransposes(const std::string &mode, uint32_t w, uint32_t h, const std::vector<uint8_t> &raw) {
    std::string script = "MODE = '" + mode + "'\nSIZE = (" + std::to_string(w) + ", " + std::to_string(h) + ")\n" +
                         kPillowTransposes;
    return pxtest::PillowRoundTrip(script, raw);
}

}  // namespace

TEST(FlipTurn, MatchPillowTranspose) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "no Pillow";
    struct Case { const char *mode; uint32_t bpp, w, h; };
    // 150 columns cross the turn's column blocks; odd heights have a middle row.
    for (const Case &c : {Case{"L", 1, 150, 7}, Case{"RGB", 3, 37, 23}, Case{"RGBA", 4, 9, 70}, Case{"RGB", 3, 1, 5}}) {
        SCOPED_TRACE(c.mode);
        Img src(c.w, c.h, c.bpp, 3, c.w * 7 + c.h);
        EXPECT_EQ(OurTransposes(src), PillowTransposes(c.mode, c.w, c.h, src.Packed()));
    }
}

TEST(FlipTurn, OneBitMatchesPillowMode1) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "no Pillow";
    const uint32_t w = 21, h = 13, rowBytes = 3;
    auto src = pxtest::PseudoRandomBytes(rowBytes * h, 5);  // random padding bits too
    std::vector<uint8_t> ours;
    for (UINT32 type : {0u, 1u, 2u}) {
        const uint32_t ow = type == 1 ? w : h, oh = type == 1 ? h : w, ob = (ow + 7) / 8;
        std::vector<uint8_t> out(size_t(ob) * oh, 0);
        ASSERT_TRUE(_PX3QuickRotate1Bit(src.data(), w, h, rowBytes, out.data(), ob, type));
        ours.insert(ours.end(), out.begin(), out.end());
    }
    // Rows of exactly their bytes: the mirror must not read past a row.
    std::vector<uint8_t> mirrored(src);
    ASSERT_TRUE(_PX3FlipHorizontal1Bit(mirrored.data(), w, h, rowBytes));
    ours.insert(ours.end(), mirrored.begin(), mirrored.end());
    auto pillow = PillowTransposes("1", w, h, src);
    ASSERT_EQ(pillow.size(), ours.size() + rowBytes * h);
    pillow.resize(ours.size());  // without the vertical flip
    EXPECT_EQ(ours, pillow);
}

TEST(FlipTurn, OneBitEdgeCases) {
    // Width 10: two bytes, six padding bits; the mirror starts at bit 7.
    uint8_t row[2] = {0xC0, 0x40};  // pixels 0, 1 and 9 set
    ASSERT_TRUE(_PX3FlipHorizontal1Bit(row, 10, 1, 2));
    EXPECT_EQ(row[0], 0x80);  // pixel 0 (was 9)
    EXPECT_EQ(row[1], 0xC0);  // pixels 8 and 9 (were 1 and 0)
    EXPECT_TRUE(_PX3FlipHorizontal1Bit(row, 0, 1, 2));
    EXPECT_EQ(row[0], 0x80);
    EXPECT_FALSE(_PX3FlipHorizontal1Bit(nullptr, 10, 1, 2));
    EXPECT_EQ(_PX3GetLastError(), 5);

    // Type 3 is refused without an error; bit 3 writes set bits only.
    const uint8_t src[2] = {0xA0, 0x50};  // 4 x 2: 1010 / 0101
    uint8_t dst[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    _PX3QuickRotateImage(nullptr, 1, 1, 1, nullptr, 1, 0, 1);  // leaves error 5 behind
    EXPECT_FALSE(_PX3QuickRotate1Bit(src, 4, 2, 1, dst, 1, 3));
    EXPECT_EQ(_PX3GetLastError(), 0);
    ASSERT_TRUE(_PX3QuickRotate1Bit(src, 4, 2, 1, dst, 1, 1 | 8));
    EXPECT_EQ((std::vector<uint8_t>(dst, dst + 4)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    uint8_t clear[2] = {0, 0};
    ASSERT_TRUE(_PX3QuickRotate1Bit(src, 4, 2, 1, clear, 1, 1 | 8));
    EXPECT_EQ(clear[0], 0xA0);  // half turn of 1010 / 0101
    EXPECT_EQ(clear[1], 0x50);
    EXPECT_FALSE(_PX3QuickRotate1Bit(src, 4, 2, 1, const_cast<uint8_t *>(src), 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(FlipTurn, RefusalsAndShortStrides) {
    std::vector<uint8_t> a(64, 1), b(64, 0);
    EXPECT_FALSE(_PX3VerticalFlipImage(nullptr, 4, 4));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3VerticalFlipImage(a.data(), 4, 0));
    EXPECT_FALSE(_PX3HorizontalFlipImage(a.data(), 4, 2, 3, 11));  // stride below 12
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3QuickRotateImageInPlace(a.data(), 4, 4, 3, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3QuickRotateImage(a.data(), 4, 2, 4, b.data(), 1, 0, 1));  // turned rows need 2 bytes
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3QuickRotateImage(a.data(), 4, 2, 4, b.data(), 4, 1, 3));  // rows need 12
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }));
}

TEST(FlipTurn, ProgressAndCancel) {
    Img img(3, 5, 1, 0, 9);
    {
        pxtest::ProgressLog log;
        ASSERT_TRUE(_PX3VerticalFlipImage(img.bytes.data(), img.stride, 5));
        EXPECT_EQ(log.rows, (std::vector<int>{0, 2, 4}));
        EXPECT_EQ(log.total, 5);
    }
    // A cancelled in-place quarter turn leaves the image as it was; a
    // cancelled turn into a second buffer keeps the rows already turned.
    auto before = img.bytes;
    pxtest::ProgressLog log;
    log.cancelAt = 1;
    EXPECT_FALSE(_PX3QuickRotateImageInPlace(img.bytes.data(), 3, 5, 0, 1));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(img.bytes, before);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1}));
    std::vector<uint8_t> out(15, 0);
    log.rows.clear();
    EXPECT_FALSE(_PX3QuickRotateImage(img.bytes.data(), 3, 5, 3, out.data(), 5, 2, 1));
    // Counter-clockwise: source (x, y) -> (y, 2 - x); rows 0 and 1 are done.
    for (uint32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(out[(2 - x) * 5 + 0], img.bytes[x]);
        EXPECT_EQ(out[(2 - x) * 5 + 1], img.bytes[3 + x]);
        EXPECT_EQ(out[(2 - x) * 5 + 2], 0);
    }
    // An in-place half turn is a vertical then a horizontal flip, both
    // reporting.
    log.cancelAt = -1;
    log.rows.clear();
    ASSERT_TRUE(_PX3QuickRotateImageInPlace(img.bytes.data(), 3, 5, 1, 1));
    EXPECT_EQ(log.rows, (std::vector<int>{0, 2, 4, 0, 1, 2, 3, 4}));
}

namespace {

// Where each turn puts source pixel (x, y), as plain arithmetic.
void ModelTurn(const Img &src, UINT32 type, std::vector<uint8_t> &dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < src.height; ++y)
        for (uint32_t x = 0; x < src.width; ++x) {
            uint32_t dx = src.height - 1 - y, dy = x;
            if (type == 1) dx = src.width - 1 - x, dy = src.height - 1 - y;
            if (type == 2) dx = y, dy = src.width - 1 - x;
            for (uint32_t b = 0; b < src.bpp; ++b)
                dst[size_t(dy) * dstStride + size_t(dx) * src.bpp + b] =
                    src.bytes[size_t(y) * src.stride + size_t(x) * src.bpp + b];
        }
}

}  // namespace

TEST(FlipTurn, TurnsMatchModelAcrossTileEdges) {
    struct Size { uint32_t w, h; };
    // Single rows and columns, images smaller than a tile, exact tiles and
    // sizes that end inside a tile or inside a vector.
    std::vector<Size> sizes = {{1, 1}, {1, 77}, {77, 1}, {2, 3}, {5, 17}, {16, 16}, {31, 9},
                               {63, 65}, {64, 64}, {64, 128}, {130, 67}, {129, 200}};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return 1 + (seed >> 8) % range;
    };
    for (int i = 0; i < 6; ++i) sizes.push_back({next(300), next(300)});
    for (uint32_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
        for (const Size &s : sizes)
            for (UINT32 type : {0u, 1u, 2u}) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " bpp " << bpp << " type " << type);
                const uint32_t pad = next(9) - 1;
                Img src(s.w, s.h, bpp, pad, s.w * 31 + s.h + bpp);
                const uint32_t ow = type == 1 ? s.w : s.h, oh = type == 1 ? s.h : s.w;
                const uint32_t dstStride = ow * bpp + next(13) - 1;
                // Padding between destination rows must keep its bytes.
                std::vector<uint8_t> out = pxtest::PseudoRandomBytes(size_t(dstStride) * oh, seed);
                std::vector<uint8_t> expect = out;
                ModelTurn(src, type, expect, dstStride);
                ASSERT_TRUE(_PX3QuickRotateImage(src.bytes.data(), s.w, s.h, src.stride, out.data(), dstStride,
                                                 type, bpp));
                ASSERT_EQ(out, expect);
                std::vector<uint8_t> packed = src.Packed(), packedExpect(size_t(ow) * oh * bpp);
                ModelTurn(src, type, packedExpect, ow * bpp);
                ASSERT_TRUE(_PX3QuickRotateImageInPlace(packed.data(), s.w, s.h, type, bpp));
                ASSERT_EQ(packed, packedExpect);
            }
}

TEST(FlipTurn, LargeTurnsMatchModel) {
    // Images of some megabytes take the path that writes past the caches;
    // odd destination strides leave rows off the 16-byte grid.
    for (uint32_t bpp : {1u, 3u, 4u, 8u})
        for (UINT32 type : {0u, 2u}) {
            SCOPED_TRACE(testing::Message() << "bpp " << bpp << " type " << type);
            const uint32_t w = 1031, h = (9u << 20) / (w * bpp) + 1;
            Img src(w, h, bpp, 5, bpp + type);
            const uint32_t dstStride = h * bpp + 7;
            std::vector<uint8_t> out = pxtest::PseudoRandomBytes(size_t(dstStride) * w, 77);
            std::vector<uint8_t> expect = out;
            ModelTurn(src, type, expect, dstStride);
            ASSERT_TRUE(_PX3QuickRotateImage(src.bytes.data(), w, h, src.stride, out.data(), dstStride, type, bpp));
            ASSERT_EQ(out, expect);
        }
}
