// A 32-bit top-down DIB section selected into a memory DC: the surface every
// drawing test reads back, pixel by pixel, exactly.
#ifndef PX_TESTS_SUPPORT_DIB_CANVAS_H
#define PX_TESTS_SUPPORT_DIB_CANVAS_H

#include "pexilar_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pxtest {

class DibCanvas {
public:
    DibCanvas(int width, int height, uint32_t fill = 0) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        screen_ = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen_);
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t *>(bits);
        old_ = SelectObject(dc_, bitmap_);
        Fill(fill);
    }
    ~DibCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        ReleaseDC(nullptr, screen_);
    }
    DibCanvas(const DibCanvas &) = delete;
    DibCanvas &operator=(const DibCanvas &) = delete;

    bool Ok() const { return dc_ && bitmap_ && bits_ && old_; }
    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    // 0xAARRGGBB as the section stores it (B, G, R, A bytes).
    uint32_t At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }
    uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
    void Set(int x, int y, uint32_t v) { bits_[static_cast<size_t>(y) * width_ + x] = v; }
    void Fill(uint32_t v) {
        if (bits_)
            for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) bits_[i] = v;
    }
    // R, G, B bytes of a rectangle, top row first.
    std::vector<uint8_t> RgbBytes(int x, int y, int w, int h) const {
        std::vector<uint8_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint32_t p = At(x + i, y + j);
                out.push_back(static_cast<uint8_t>(p >> 16));
                out.push_back(static_cast<uint8_t>(p >> 8));
                out.push_back(static_cast<uint8_t>(p));
            }
        return out;
    }
    // Whether every pixel outside the rectangle still holds `v`.
    bool OutsideIs(int x, int y, int w, int h, uint32_t v) const {
        for (int j = 0; j < height_; ++j)
            for (int i = 0; i < width_; ++i)
                if ((i < x || i >= x + w || j < y || j >= y + h) && At(i, j) != v) return false;
        return true;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    HDC screen_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t *bits_ = nullptr;
};

// Switches the virtual screen to `bits` per pixel for one test, and back to 32.
#ifdef _WIN32
// A real screen keeps its depth: a test that needs another one fails here
// (and is listed in tests/win32/wine_pending.txt).
class ScreenMode {
public:
    explicit ScreenMode(int bits) {
        HDC screen = GetDC(nullptr);
        const int have = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
        ReleaseDC(nullptr, screen);
        if (have != bits) ADD_FAILURE() << "needs a screen of " << bits << " bits per pixel; this one has " << have;
    }
};
#else
class ScreenMode {
public:
    explicit ScreenMode(int bits) { PxwConfigureScreen(bits); }
    ~ScreenMode() { PxwConfigureScreen(32); }
};
#endif

// A test run once for each screen depth (32 and 8 bits), the screen set to it
// while the test runs:
//   class XOnScreen : public pxtest::ScreenDepthTest {};
//   TEST_P(XOnScreen, Y) { ... ScreenBits() ... }
//   INSTANTIATE_TEST_SUITE_P(Screens, XOnScreen, pxtest::ScreenDepths(), pxtest::ScreenBitsName);
class ScreenDepthTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override { mode_ = std::make_unique<ScreenMode>(GetParam()); }
    void TearDown() override { mode_.reset(); }
    int ScreenBits() const { return GetParam(); }

private:
    std::unique_ptr<ScreenMode> mode_;
};

inline auto ScreenDepths() { return testing::Values(32, 8); }

// The name of a test instance for one screen depth: Bits32, Bits8.
inline std::string ScreenBitsName(const testing::TestParamInfo<int> &info) {
    return "Bits" + std::to_string(info.param);
}

}  // namespace pxtest

#endif
