/*
 * Checks strided copying, cropping, finding the content rectangle and pushing content from one
 * point to another on small in-memory images. Where Pillow or numpy can do the same job, the raw
 * pixels go through a short Python script and the bytes it returns are compared with ours; those
 * tests are skipped when the modules are absent. Other tests use small inputs with results worked
 * out by hand. A refused call returns FALSE and leaves its reason in _PX3GetLastError, 5 for input
 * it cannot work with and 14 for a cancelled run, so the error is read before the next call.
 */
#include "geometry_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using pxtest::Img;

namespace {

RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

std::string RectList(const std::vector<RECT> &rects) {
    std::string s = "RECTS = [";
    for (const RECT &r : rects)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "),";
    return s + "]\n";
}

}  // namespace

TEST(CopyBuffer, CopiesTheShorterStride) {
    Img src(4, 3, 1, 2, 4);  // stride 6
    std::vector<uint8_t> dst(3 * 5, 0xEE);
    ASSERT_TRUE(_PX3CopyBuffer(src.bytes.data(), 6, 3, 5, dst.data()));
    for (uint32_t y = 0; y < 3; ++y) EXPECT_TRUE(std::equal(dst.begin() + y * 5, dst.begin() + y * 5 + 5, src.Row(y)));
    std::vector<uint8_t> wide(3 * 8, 0xEE);
    ASSERT_TRUE(_PX3CopyBuffer(src.bytes.data(), 6, 3, 8, wide.data()));
    // With 8-byte rows only 6 bytes per row are copied: bytes 6 and 7 keep the 0xEE fill, and
    // source byte 6, the start of its second row, lands at byte 8.
    EXPECT_EQ(wide[6], 0xEE);
    EXPECT_EQ(wide[8], src.bytes[6]);
    EXPECT_FALSE(_PX3CopyBuffer(nullptr, 6, 3, 8, wide.data()));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(Crop, MatchesNumpySlicesAndPillowMode1) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "no numpy";
    const std::vector<RECT> rects = {Rect(0, 0, 23, 17), Rect(5, 3, 23, 17), Rect(3, 1, 4, 2), Rect(7, 9, 19, 12),
                                     Rect(22, 16, 23, 17), Rect(4, 4, 4, 9)};
    Img src(23, 17, 3, 1, 8);
    std::vector<uint8_t> ours;
    for (const RECT &r : rects) {
        const uint32_t w = r.right - r.left, h = r.bottom - r.top;
        std::vector<uint8_t> out(size_t(w) * 3 * h + 1);  // never empty: an empty crop still needs a buffer
        ASSERT_TRUE(_PX3CropImage(src.bytes.data(), 23, 17, src.stride, out.data(), w * 3, &r, 3));
        ours.insert(ours.end(), out.begin(), out.end() - 1);
    }
    EXPECT_EQ(ours, pxtest::PillowRoundTrip(RectList(rects) +
                                                "a = np.frombuffer(raw, np.uint8).reshape(17, 23, 3)\n"
                                                "for l, t, r, b in RECTS: out.write(a[t:b, l:r].tobytes())\n",
                                            src.Packed()));

    // One-bit rows: each cut-out row starts at bit 7.
    auto bits = pxtest::PseudoRandomBytes(3 * 17, 9);
    ours.clear();
    for (const RECT &r : rects) {
        const uint32_t w = r.right - r.left, h = r.bottom - r.top, rb = (w + 7) / 8;
        // Cleared first because the crop leaves the bits past the width as they were, while Pillow
        // pads its rows with zeros. The 12-pixel-wide rectangle, for example, takes 2 bytes and
        // leaves 4 spare bits.
        std::vector<uint8_t> out(size_t(rb) * h + 1, 0);
        ASSERT_TRUE(_PX3Crop1Bit(bits.data(), 23, 17, 3, out.data(), rb, &r));
        ours.insert(ours.end(), out.begin(), out.end() - 1);
    }
    EXPECT_EQ(ours, pxtest::PillowRoundTrip(RectList(rects) +
                                                "img = Image.frombytes('1', (23, 17), raw)\n"
                                                "for r in RECTS: out.write(img.crop(r).tobytes())\n",
                                            bits));
}

TEST(Crop, OneBitKeepsTheBitsBeyondTheWidth) {
    // Left 3 of a 10-pixel row: the destination's first pixel is source
    // pixel 3; the 3 bits after the 5 copied keep their value.
    const uint8_t row[2] = {0x1F, 0x00};  // pixels 3..7 set
    uint8_t out = 0x07;
    RECT r = Rect(3, 0, 8, 1);
    ASSERT_TRUE(_PX3Crop1Bit(row, 10, 1, 2, &out, 1, &r));
    // The source gives 11111 for the upper five bits and the old 0x07 supplies the lower three;
    // clearing the tail would give 0xF8.
    EXPECT_EQ(out, 0xFF);
}

TEST(Crop, RefusesRectanglesOutsideTheImage) {
    Img src(10, 8, 1, 0, 2);
    std::vector<uint8_t> dst(100, 0);
    // The edges need checking themselves, not just the size: Rect(-1, 0, 5, 8) is 6 wide and would
    // fit a 10-pixel image. Rect(10, 0, 10, 8) is refused although it is empty and its right edge
    // fits, so left has to be below the width.
    const RECT bad[] = {Rect(0, 0, 11, 8), Rect(0, 0, 10, 9), Rect(5, 0, 4, 8),  // one beyond; inverted
                        Rect(2, 0, 1, 8),                                          // wraps to 0xFFFFFFFF wide
                        Rect(-1, 0, 5, 8), Rect(0, -3, 5, 2), Rect(10, 0, 10, 8), Rect(0, 0, INT_MAX, 8),
                        Rect(INT_MIN, 0, INT_MAX, 8), Rect(3, 5, 4, 4)};
    for (const RECT &r : bad) {
        EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 10, dst.data(), 10, &r, 1)) << r.left << " " << r.right;
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_FALSE(_PX3Crop1Bit(src.bytes.data(), 10, 8, 2, dst.data(), 2, &r));
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
    RECT ok = Rect(2, 2, 9, 5);
    EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 10, dst.data(), 6, &ok, 1));  // rows need 7
    EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 9, dst.data(), 7, &ok, 1));   // source rows need 10
    EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 10, src.bytes.data(), 7, &ok, 1));
    EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 10, dst.data(), 7, nullptr, 1));
    // The refusals above must come before the first write, so dst still holds its initial zeros,
    // which the cancel check below also relies on.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0; }));

    pxtest::ProgressLog log;
    // Progress counts rows of the whole source image, hence a total of 8 for a crop 3 rows high.
    // Rows 0 and 1 lie above the crop, and row 3 is copied before its report cancels the run. So
    // bytes 7 to 13 hold source row 3, and byte 14, where source row 4 would begin, is untouched.
    log.cancelAt = 3;
    EXPECT_FALSE(_PX3CropImage(src.bytes.data(), 10, 8, 10, dst.data(), 7, &ok, 1));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(log.total, 8);
    EXPECT_EQ(dst[7], src.bytes[3 * 10 + 2]);  // source rows 2 and 3 are done
    EXPECT_EQ(dst[14], 0);
}

TEST(Border, MatchesPillowBoundingBox) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "no Pillow";
    // Black background, a few coloured pixels: Pillow's getbbox is the
    // bounding box with right and bottom exclusive, as ours.
    struct Case { uint32_t w, h; std::vector<std::pair<uint32_t, uint32_t>> dots; };
    const Case cases[] = {{12, 9, {{4, 2}, {7, 6}}}, {12, 9, {{11, 8}}}, {12, 9, {{5, 0}, {5, 1}}},
                          {7, 5, {{0, 4}, {6, 4}, {3, 2}}}, {1, 6, {{0, 3}}}};
    for (const Case &c : cases) {
        std::vector<uint8_t> img(size_t(c.w) * c.h * 3, 0);
        uint8_t shade = 40;
        for (auto [x, y] : c.dots) {
            img[(size_t(y) * c.w + x) * 3 + (shade % 3)] = shade;
            ++shade;
        }
        RECT r{};
        // Flag 1 makes the given background, here 0 for black, count instead of the corners, which
        // matters for the cases with a dot in a corner.
        ASSERT_TRUE(_PX3GetBorder(img.data(), c.w, c.h, 24, c.w * 3, nullptr, 0, 0, &r, 1));
        // Each coordinate comes back as one byte, which works only while the images are at most
        // 255 pixels on a side.
        auto box = pxtest::PillowRoundTrip("img = Image.frombytes('RGB', (" + std::to_string(c.w) + "," +
                                               std::to_string(c.h) + "), raw)\nout.write(bytes(img.getbbox()))\n",
                                           img);
        EXPECT_EQ((std::vector<uint8_t>{uint8_t(r.left), uint8_t(r.top), uint8_t(r.right), uint8_t(r.bottom)}), box);
    }
}

TEST(Border, BackgroundChoiceAndSpecialResults) {
    // 24 bits, corners decide: only the bottom-left differs, so the top-left
    // colour is the background and the odd corner is content.
    std::vector<uint8_t> img(6 * 4 * 3, 200);
    img[(3 * 6) * 3] = 10;
    RECT r{};
    ASSERT_TRUE(_PX3GetBorder(img.data(), 6, 4, 24, 18, nullptr, 0, 0, &r, 0));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 3, 1, 4}));
    // A tolerance that covers the odd corner leaves no content.
    ASSERT_TRUE(_PX3GetBorder(img.data(), 6, 4, 24, 18, nullptr, 190 * 190, 0, &r, 0));
    // The tolerance is compared with a squared colour distance: 200 - 10 is 190, squared 36100,
    // and an equal distance still counts as background. With nothing left the call succeeds and
    // reports the last pixel, here column 5 of row 3.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{5, 3, 6, 4}));
    // Four different corners: error 5 and the whole image.
    img[5 * 3] = 1, img[(3 * 6 + 5) * 3] = 2, img[0] = 3;
    EXPECT_FALSE(_PX3GetBorder(img.data(), 6, 4, 24, 18, nullptr, 0, 0, &r, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // On this failure the rectangle is still written, with right and bottom as the last column and
    // row, 6 - 1 and 4 - 1, rather than one past them.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 5, 3}));
    // Given background 0x00BBGGRR with red and blue exchanged for B, G, R
    // pixels: blue 30, green 20, red 10.
    std::vector<uint8_t> bgr = {30, 20, 10, 30, 20, 10, 1, 2, 3, 30, 20, 10};
    ASSERT_TRUE(_PX3GetBorder(bgr.data(), 4, 1, 24, 12, nullptr, 0, 0x1E140A, &r, 3));
    EXPECT_EQ((std::vector<LONG>{r.left, r.right}), (std::vector<LONG>{2, 3}));

    // 8 bits: background 300 means entry 255.
    std::vector<RGBQUAD> pal(256, RGBQUAD{0, 0, 0, 0});
    pal[255] = RGBQUAD{9, 9, 9, 0};
    pal[7] = RGBQUAD{9, 9, 9, 0};  // same colour, different index: background too
    // Index 7 at (1, 0) would pull the top edge up to row 0 if indices were compared; comparing
    // palette colours leaves just the centre pixel, index 0, as content.
    std::vector<uint8_t> idx = {255, 7, 255, 255, 0, 255, 255, 255, 255};
    ASSERT_TRUE(_PX3GetBorder(idx.data(), 3, 3, 8, 3, pal.data(), 0, 300, &r, 1));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{1, 1, 2, 2}));
    EXPECT_FALSE(_PX3GetBorder(idx.data(), 3, 3, 8, 3, nullptr, 0, 300, &r, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);

    // 1 bit: background 1 means set bits are background.
    const uint8_t bits[3] = {0xFF, 0xEF, 0xFF};  // 8 x 3, pixel (3, 1) clear
    // For one-bit images the background value counts even with flag 0, whereas 24-bit images with
    // flag 0 go by their corners. 0xEF is 11101111, so pixel 3 of row 1 is the only content.
    ASSERT_TRUE(_PX3GetBorder(bits, 8, 3, 1, 1, nullptr, 0, 1, &r, 0));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{3, 1, 4, 2}));
    ASSERT_TRUE(_PX3GetBorder(bits, 8, 3, 1, 1, nullptr, 0, 0, &r, 0));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 8, 3}));

    pxtest::ProgressLog log;
    log.cancelAt = 2;
    EXPECT_FALSE(_PX3GetBorder(bits, 8, 3, 1, 1, nullptr, 0, 1, &r, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.total, 4);
    EXPECT_FALSE(_PX3GetBorder(bits, 8, 3, 4, 1, nullptr, 0, 1, &r, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetBorder(bits, 8, 3, 1, 1, nullptr, 0, 1, nullptr, 0));
}

TEST(Push, MovesContentAndLeavesTheRestAlone) {
    Img src(20, 16, 3, 2, 12);
    Img dst(20, 16, 3, 2, 13);
    POINT o{9, 7}, t{12, 5};
    ASSERT_TRUE(_PX3PushImage(src.bytes.data(), 20, 16, 3, src.stride, dst.bytes.data(), nullptr, 0, &o, &t, 0));
    // What lies at the source point shows at the destination point; beyond
    // the square of half-size r = 2 x trunc(sqrt(13)) = 6 the copy is exact.
    EXPECT_TRUE(std::equal(dst.Px(9, 7), dst.Px(9, 7) + 3, src.Px(12, 5)));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            // Half-open bounds around the destination point: 9 - 6 = 3 to 9 + 6 = 15 across and 7
            // - 6 = 1 to 7 + 6 = 13 down. Inside the square only its centre and one corner are
            // checked by value.
            const bool inside = x >= 3 && x < 15 && y >= 1 && y < 13;
            if (!inside) {
                ASSERT_TRUE(std::equal(dst.Px(x, y), dst.Px(x, y) + 3, src.Px(x, y))) << x << "," << y;
            }
        }
    // The square's outer corners stay in place.
    EXPECT_TRUE(std::equal(dst.Px(3, 1), dst.Px(3, 1) + 3, src.Px(3, 1)));

    // Equal points copy; points one apart give radius 2.
    POINT n{10, 8};
    Img again(20, 16, 3, 2, 14);
    ASSERT_TRUE(_PX3PushImage(src.bytes.data(), 20, 16, 3, src.stride, again.bytes.data(), nullptr, 0, &o, &o, 0));
    EXPECT_EQ(again.Packed(), src.Packed());
    ASSERT_TRUE(_PX3PushImage(src.bytes.data(), 20, 16, 3, src.stride, again.bytes.data(), nullptr, 0, &o, &n, 0));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            if (x < 7 || x >= 11 || y < 5 || y >= 9) {
                ASSERT_TRUE(std::equal(again.Px(x, y), again.Px(x, y) + 3, src.Px(x, y)));
            }
    EXPECT_TRUE(std::equal(again.Px(9, 7), again.Px(9, 7) + 3, src.Px(10, 8)));
}

TEST(Push, PalettesAndRefusals) {
    std::vector<RGBQUAD> pal(16);
    for (int i = 0; i < 16; ++i) pal[i] = RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 7), 0};
    std::vector<uint8_t> src(12 * 10), dst(12 * 10, 0xEE);
    for (size_t k = 0; k < src.size(); ++k) src[k] = uint8_t(k % 16);
    POINT o{5, 5}, t{7, 4};
    ASSERT_TRUE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 16, &o, &t, 0));
    // Source pixel 4 * 12 + 7 = 55 holds index 7. The distance sqrt(5) truncates to 2 and doubles
    // to 4, so the square spans 1 to 8 on both axes and pixel 0 lies outside it.
    EXPECT_EQ(dst[5 * 12 + 5], src[4 * 12 + 7]);
    EXPECT_EQ(dst[0], src[0]);

    // Without a palette: error 5 after the copy.
    std::fill(dst.begin(), dst.end(), 0xEE);
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), nullptr, 16, &o, &t, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(dst, src);
    std::fill(dst.begin(), dst.end(), 0xEE);
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 0, &o, &t, 0));
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 3, 12, dst.data(), nullptr, 0, &o, &t, 0));  // short stride
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The call with a palette count of 0 may have copied pixels already, so the buffer is
    // refilled; the check after the next three calls then shows that they write nothing.
    std::fill(dst.begin(), dst.end(), 0xEE);
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 16, nullptr, &t, 0));
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 16, &o, nullptr, 0));
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 2, 12, dst.data(), pal.data(), 16, &o, &t, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xEE; }));
    EXPECT_FALSE(_PX3PushImage(src.data(), 12, 10, 1, 12, src.data(), pal.data(), 16, &o, &t, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Far-away points: the square is clamped to the image.
    POINT distant{INT_MAX, INT_MIN};
    // The vertical difference INT_MIN - 5 does not fit in 32 bits, so the distance has to be
    // worked out in a wider type before the square is clamped.
    EXPECT_TRUE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 16, &o, &distant, 0));
    EXPECT_TRUE(_PX3PushImage(src.data(), 12, 10, 1, 12, dst.data(), pal.data(), 16, &distant, &o, 0));
}
