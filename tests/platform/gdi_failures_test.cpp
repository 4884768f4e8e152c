// Each GDI failure the library reports, made by the layer's one-shot hooks:
// the call fails with its code and leaves no GDI object behind.
#include "gdi/test_hooks.h"
#include "pexilar30.h"
#include "support/dib_canvas.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Four pixels of three bytes with no row padding: 2 * 2 * 3 = 12 bytes.
const uint8_t kRgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Has the signature of Case::call so that several rows can share it. The captured pixels are
// dropped, since only the result and the error code matter.
BOOL Capture(HDC dc, HBITMAP) {
    uint8_t out[12];
    return _PX3DCToRGB(dc, 0, 0, 2, 2, out);
}

TEST(GdiFailures, EachCallFailsWithItsCode) {
    // The same hook can appear with different codes, because the code depends on the library call
    // that meets the failure: CreateDIBSection gives 40 from _PX3RGBToHBITMAP and 35 from
    // _PX3DIBToHBITMAP. The StretchDIBits row expects a FALSE result with code 0.
    struct Case {
        const char *hook;  // "" for a DC without capabilities
        int method;
        int error;
        // Calls that return a handle are compared with nullptr, so a failure reads as FALSE in
        // every row.
        std::function<BOOL(HDC, HBITMAP)> call;
    } cases[] = {
        {"CreateCompatibleDC", 0, 10, [](HDC dc, HBITMAP b) { return _PX3DrawHBITMAP(dc, b, 0, 0, 2, 2, nullptr); }},
        {"SelectObject", 0, 37, [](HDC dc, HBITMAP b) { return _PX3DrawHBITMAP(dc, b, 0, 0, 2, 2, nullptr); }},
        {"BitBlt", 0, 29, [](HDC dc, HBITMAP b) { return _PX3DrawHBITMAP(dc, b, 0, 0, 2, 2, nullptr); }},
        {"", 0, 26, [](HDC dc, HBITMAP b) { return _PX3DrawHBITMAP(dc, b, 0, 0, 2, 2, nullptr); }},
        {"", 0, 26, [](HDC dc, HBITMAP) { return _PX3StretchDrawRGB(dc, kRgb, 2, 2, 0, 0, 2, 2); }},
        {"", 0, 26, [](HDC dc, HBITMAP b) { return _PX3DrawTransparentBitmap(dc, b, 0, 0, 0); }},
        {"", 0, 26, [](HDC dc, HBITMAP b) { return _PX3HBITMAPToRGB(b, dc, nullptr, nullptr); }},
        {"", 0, 26, [](HDC dc, HBITMAP) { return _PX3RGBToHBITMAP(kRgb, 2, 2, nullptr, dc) != nullptr; }},
        {"GetObject", 0, 17,
         [](HDC, HBITMAP b) {
             INT32 w, h;
             return _PX3GetHBITMAPDimensions(b, &w, &h);
         }},
        {"GetObject", 0, 10, [](HDC dc, HBITMAP b) { return _PX3DrawTransparentBitmap(dc, b, 0, 0, 0); }},
        {"CreateCompatibleDC", 0, 10, [](HDC dc, HBITMAP b) { return _PX3DrawTransparentBitmap(dc, b, 0, 0, 0); }},
        {"SelectObject", 0, 37, [](HDC dc, HBITMAP b) { return _PX3DrawTransparentBitmap(dc, b, 0, 0, 0); }},
        {"GetDIBits", 0, 25, [](HDC, HBITMAP b) { return _PX3HBITMAPToDIB(b, nullptr) != nullptr; }},
        {"CreateCompatibleDC", 0, 10, Capture},
        {"CreateCompatibleBitmap", 0, 23, Capture},
        {"SelectObject", 0, 37, Capture},
        {"BitBlt", 0, 29, Capture},
        {"CreateDIBitmap", 0, 35, [](HDC dc, HBITMAP) { return _PX3RGBToHBITMAP(kRgb, 2, 2, nullptr, dc) != nullptr; }},
        {"CreateDIBSection", 1, 40,
         [](HDC dc, HBITMAP) { return _PX3RGBToHBITMAP(kRgb, 2, 2, nullptr, dc) != nullptr; }},
        {"CreateDIBSection", 1, 35,
         [](HDC dc, HBITMAP) {
             // The DIB is an input owned by this lambda, so it is freed whether or not the bitmap
             // was made.
             PXDIB *dib = _PX3RGBToDIB(kRgb, 2, 2, nullptr);
             const bool made = _PX3DIBToHBITMAP(dib, nullptr, dc) != nullptr;
             GlobalFree(dib);
             return made;
         }},
        {"StretchDIBits", 0, 0, [](HDC dc, HBITMAP) { return _PX3StretchDrawRGB(dc, kRgb, 2, 2, 0, 0, 2, 2); }},
    };
    for (const Case &c : cases) {
        _PX3SetHBITMAPCreateMethod(c.method);
        pxtest::DibCanvas canvas(4, 4);
        HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
        // Counted once the canvas and the bitmap exist, so that the two counts differ only by what
        // the call itself leaves.
        const size_t objects = pxw::LiveGdiObjects();
        // The hook is armed last: it works once, and a matching GDI call during the setup would
        // use it up.
        if (*c.hook)
            pxw::FailNextCall(c.hook);
        else
            pxw::SetDcCapsForTest(canvas.Dc(), 0);
        EXPECT_FALSE(c.call(canvas.Dc(), b)) << c.hook << " -> " << c.error;
        EXPECT_EQ(_PX3GetLastError(), c.error) << c.hook << " -> " << c.error;
        // Must come before DeleteObject below, which would lower the count.
        EXPECT_EQ(pxw::LiveGdiObjects(), objects) << c.hook << " -> " << c.error;
        // Both hooks are reset, so a failure that the call did not reach cannot strike the next
        // row.
        pxw::FailNextCall("");
        pxw::SetDcCapsForTest(canvas.Dc(), -1);
        DeleteObject(b);
    }
    // The create method outlives the loop, and the last rows may have set 1, so later tests get 0
    // back.
    _PX3SetHBITMAPCreateMethod(0);
}

}  // namespace
