// HBITMAPs and packed DIBs both ways, by both creation methods, on the
// 32-bit and the 8-bit screen.
#include "gdi/test_hooks.h"
#include "pexilar30.h"
#include "support/dib_canvas.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The creation method for one test, back to device bitmaps at the end.
struct Method {
    // The method is a setting of the library, not an argument of each call, so it holds for every
    // conversion made while this object lives. The destructor sets 0 rather than the earlier
    // value, so a nested Method would end the outer one's choice too.
    explicit Method(int m) { _PX3SetHBITMAPCreateMethod(m); }
    ~Method() { _PX3SetHBITMAPCreateMethod(0); }
};

// Pixels of the 20 static colours: exact on both screens.
std::vector<uint8_t> StaticRgb(int w, int h) {
    static const uint8_t colours[][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {255, 255, 255},
                                         {255, 0, 0},   {0, 0, 255},   {192, 192, 192}, {0, 255, 255}};
    std::vector<uint8_t> out;
    // Steps of 5 through 8 colours keep neighbours different, and i / w shifts the start of each
    // row. With w = 7, row 0 takes entries 0, 5, 2, 7, 4, 1, 6, and row 1 begins at (35 + 1) % 8 =
    // 4.
    for (int i = 0; i < w * h; ++i) out.insert(out.end(), colours[(i * 5 + i / w) % 8], colours[(i * 5 + i / w) % 8] + 3);
    return out;
}

class HBitmapOnScreen : public pxtest::ScreenDepthTest {};

TEST_P(HBitmapOnScreen, RgbRoundTripByBothMethods) {
    const int screenBits = ScreenBits();
    for (int m : {0, 1}) {
        Method method(m);
        // Counted before the bitmap and the DC exist, and compared once both are given back, so a
        // GDI object left behind by a conversion shows up as a difference.
        const size_t objects = pxw::LiveGdiObjects();
        // Arbitrary colours would be matched to the palette on the 8-bit screen and not come back
        // exactly, hence the static ones there. A row is 7 * 3 = 21 bytes in the caller's buffer
        // but 24 in a DIB, so the row padding must be added and removed.
        const std::vector<uint8_t> rgb = screenBits == 32 ? pxtest::PseudoRandomBytes(7 * 5 * 3, 3) : StaticRgb(7, 5);
        HBITMAP b = _PX3RGBToHBITMAP(rgb.data(), 7, 5, nullptr, nullptr);
        ASSERT_NE(b, nullptr) << screenBits << "/" << m << ": " << _PX3GetLastError();
        BITMAP bm{};
        ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
        // GetObject reports a bits pointer only for a DIB section. Method 1 therefore makes a
        // section, of 24 bits whatever the screen, and method 0 a bitmap of the screen's own
        // depth.
        EXPECT_EQ(bm.bmBits != nullptr, m == 1);
        EXPECT_EQ(bm.bmBitsPixel, m == 1 ? 24 : screenBits);
        HDC screen = GetDC(nullptr);
        std::vector<uint8_t> back(rgb.size());
        ASSERT_TRUE(_PX3HBITMAPToRGB(b, screen, nullptr, back.data())) << _PX3GetLastError();
        EXPECT_EQ(back, rgb) << screenBits << "/" << m;
        INT32 w = 0, h = 0;
        ASSERT_TRUE(_PX3GetHBITMAPDimensions(b, &w, &h));
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 5);
        ReleaseDC(nullptr, screen);
        DeleteObject(b);
        EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, HBitmapOnScreen, pxtest::ScreenDepths(), pxtest::ScreenBitsName);

TEST(HBitmap, DibToHbitmapKeepsTheImage) {
    // An 8-bit DIB with biSizeImage 0, by both methods.
    RGBQUAD table[2] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    // The rows are 0, 1 and 1, 0, so an image turned upside down would swap the two colours
    // checked below.
    const uint8_t index[4] = {0, 1, 1, 0};
    PXDIB *dib = _PX38BitToDIB(index, 2, 2, 2, 8, table, nullptr);
    ASSERT_NE(dib, nullptr);
    reinterpret_cast<BITMAPINFOHEADER *>(dib)->biSizeImage = 0;
    for (int m : {1, 0}) {
        Method method(m);
        HBITMAP b = _PX3DIBToHBITMAP(dib, nullptr, nullptr);
        ASSERT_NE(b, nullptr) << m;
        pxtest::DibCanvas canvas(2, 2);
        HDC mem = CreateCompatibleDC(canvas.Dc());
        HGDIOBJ old = SelectObject(mem, b);
        ASSERT_TRUE(BitBlt(canvas.Dc(), 0, 0, 2, 2, mem, 0, 0, SRCCOPY));
        // RGBQUAD stores blue first: {10, 20, 30} is red 30, green 20, blue 10, read here as
        // 0x1E140A.
        EXPECT_EQ(canvas.Rgb(0, 0), 0x1E140Au) << m;
        EXPECT_EQ(canvas.Rgb(1, 0), 0x3264C8u) << m;
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(b);
    }
    // A biSize other than 40.
    reinterpret_cast<BITMAPINFOHEADER *>(dib)->biSize = 12;
    EXPECT_EQ(_PX3DIBToHBITMAP(dib, nullptr, nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    GlobalFree(dib);
    // Method 2 means device bitmaps.
    Method two(2);
    const uint8_t px[3] = {1, 2, 3};
    HBITMAP b = _PX3RGBToHBITMAP(px, 1, 1, nullptr, nullptr);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBits, nullptr);
    DeleteObject(b);
}

TEST(HBitmap, ToDibAndAlpha) {
    // A 32-bit device bitmap takes the caller's alpha; a section keeps its own.
    const uint8_t px[4] = {1, 2, 3, 0x40};
    HBITMAP ddb = CreateBitmap(1, 1, 1, 32, px);
    pxtest::DibCanvas section(1, 1, 0x80030201);
    HDC screen = GetDC(nullptr);
    uint8_t rgba[4];
    ASSERT_TRUE(_PX3HBITMAPToRGBA(ddb, screen, nullptr, 0x99, rgba));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{3, 2, 1, 0x99}));
    ASSERT_TRUE(_PX3HBITMAPToRGBA(section.Bitmap(), screen, nullptr, 0x99, rgba));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{3, 2, 1, 0x80}));
    // The DIB of a device bitmap: bottom-up, biSizeImage filled in.
    PXDIB *dib = _PX3HBITMAPToDIB(ddb, nullptr);
    ASSERT_NE(dib, nullptr);
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(dib);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biBitCount, 32);
    EXPECT_EQ(h->biSizeImage, 4u);
    // The 40-byte header and one 4-byte pixel, with no colour table between them.
    EXPECT_EQ(GlobalSize(dib), 44u);
    GlobalFree(dib);
    // Errors: a DC without capabilities, a handle that is no bitmap.
    EXPECT_FALSE(_PX3HBITMAPToRGB(ddb, nullptr, nullptr, rgba));
    EXPECT_EQ(_PX3GetLastError(), 26);
    EXPECT_EQ(_PX3HBITMAPToDIB(reinterpret_cast<HBITMAP>(screen), nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 25);
    INT32 w = 0, hgt = 0;
    EXPECT_FALSE(_PX3GetHBITMAPDimensions(nullptr, &w, &hgt));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetHBITMAPDimensions(reinterpret_cast<HBITMAP>(screen), &w, &hgt));
    EXPECT_EQ(_PX3GetLastError(), 17);
    // Success leaves the last error as it was.
    EXPECT_TRUE(_PX3GetHBITMAPDimensions(ddb, &w, &hgt));
    EXPECT_EQ(_PX3GetLastError(), 17);
    // Code 5 replaces the 17 still standing from before, so this failure must have set it itself.
    EXPECT_EQ(_PX3RGBToHBITMAP(nullptr, 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    ReleaseDC(nullptr, screen);
    DeleteObject(ddb);
}

}  // namespace
