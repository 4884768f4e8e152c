// Drawing to DCs, capture, palettes and resource bitmaps. Every draw is read
// back from a 32-bit DIB section in a memory DC: the target pixels, the
// pixels around them, the DC's palette and the number of live GDI objects.
#include "gdi/test_hooks.h"
#include "pexilar30.h"
#include "support/dib_canvas.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pxtest::DibCanvas;

// The three colour bytes all differ and none of the test image's colours equals them, so an
// untouched pixel cannot pass for a drawn one and a swapped channel shows.
constexpr uint32_t kBack = 0xFF112233;

// Holds the HBITMAP creation method for one scope, even when an ASSERT leaves the test early. The
// destructor sets 0 rather than the earlier value, so a nested Method would leave the outer scope
// on 0.
struct Method {
    explicit Method(int m) { _PX3SetHBITMAPCreateMethod(m); }
    ~Method() { _PX3SetHBITMAPCreateMethod(0); }
};

// The palette selected into a DC (read by selecting another and back).
HPALETTE CurrentPalette(HDC dc) {
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // SelectPalette returns the handle it replaces, so putting the stock palette in reveals the
    // current one. The second call selects that handle again and leaves the DC as it was.
    HPALETTE current = SelectPalette(dc, stock, FALSE);
    SelectPalette(dc, current, FALSE);
    return current;
}

// A 3 x 2 image: R, G, B rows; its 8-bit form over a palette of the same
// colours; its 1-bit form (pixels 0, 1 alternating).
const uint8_t kRgb[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
// The same six pixels as kRgb, written 0xRRGGBB: bytes 255, 0, 0 become 0xFF0000. Expected values
// are taken from here by row * 3 + column.
const uint32_t kPixels[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
// Pixel i has index i, so a palette built from kPixels turns this into the same picture as kRgb.
const uint8_t kIndex[6] = {0, 1, 2, 3, 4, 5};

// RGBQUAD stores blue first, so the low byte of 0xRRGGBB goes in first: 0xFF0000 becomes {0, 0,
// 255, 0}. The 8-bit draw calls take a bare palette pointer without a count, hence the full 256
// entries, with 6 to 255 black.
std::vector<RGBQUAD> Palette256() {
    std::vector<RGBQUAD> p(256, RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < 6; ++i)
        p[i] = RGBQUAD{static_cast<BYTE>(kPixels[i]), static_cast<BYTE>(kPixels[i] >> 8),
                       static_cast<BYTE>(kPixels[i] >> 16), 0};
    return p;
}

// The leftmost pixel is the top bit and a row of three pixels takes one whole byte: 0x40 is 0100
// 0000, of which only 0 1 0 is used.
const uint8_t kOneBit[2] = {0x40, 0xA0};  // rows 0 1 0 and 1 0 1
const RGBQUAD kTwo[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};  // red, blue

// One draw call with the rectangle it must fill. The rectangle serves twice: its inside is
// compared with want, and all that lies outside it must still be background.
struct DrawCase {
    const char *name;
    std::function<BOOL(HDC)> draw;
    int x, y, w, h;                 // where the image lands
    // Must hold exactly w * h values, since the test reads it at j * w + i without a bounds check.
    std::vector<uint32_t> want;     // its pixels, top row first
};

std::vector<DrawCase> Cases() {
    // Static, so that the lambdas can name it without a capture and the table still exists when
    // they run, after Cases() has returned.
    static const std::vector<RGBQUAD> pal = Palette256();
    const std::vector<uint32_t> image(kPixels, kPixels + 6);
    // Rows 0 1 0 and 1 0 1 through kTwo, where 0 is red and 1 is blue.
    const std::vector<uint32_t> oneBit = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    // The image at twice its size: nearest columns and rows.
    std::vector<uint32_t> doubled;
    // Halving the target position gives the source pixel: x = 5, y = 3 takes column 2 of row 1,
    // which is kPixels[5].
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) doubled.push_back(kPixels[(y / 2) * 3 + x / 2]);
    // In the crop forms the target corner comes first and the source rectangle after it.
    // "DrawRGBCrop inside" takes column 1, row 1, which is 1 * 3 + 1 = kPixels[4]. The crop from
    // -5, -5 of size 50 x 50 is trimmed to the whole 3 x 2 image and still lands at 2, 1, not
    // shifted by the part cut off. "DrawRGB part" asks for 2 x 1 and gets the top left pixels
    // unscaled, while the StretchDraw forms scale to the size they are given.
    return {
        {"DrawRGB", [](HDC dc) { return _PX3DrawRGB(dc, kRgb, 3, 2, 1, 2, 3, 2, nullptr); }, 1, 2, 3, 2, image},
        {"DrawRGB part", [](HDC dc) { return _PX3DrawRGB(dc, kRgb, 3, 2, 1, 2, 2, 1, nullptr); }, 1, 2, 2, 1,
         {kPixels[0], kPixels[1]}},
        {"DrawRGBCrop inside",
         [](HDC dc) { return _PX3DrawRGBCrop(dc, kRgb, 3, 2, 0, 0, 1, 1, 1, 1, nullptr); }, 0, 0, 1, 1, {kPixels[4]}},
        {"DrawRGBCrop beyond the image",
         [](HDC dc) { return _PX3DrawRGBCrop(dc, kRgb, 3, 2, 2, 1, -5, -5, 50, 50, nullptr); }, 2, 1, 3, 2, image},
        {"Draw8Bit", [](HDC dc) { return _PX3Draw8Bit(dc, kIndex, 3, 2, pal.data(), 4, 0, 3, 2, nullptr); }, 4, 0,
         3, 2, image},
        {"Draw8BitCrop to the edge",
         [](HDC dc) { return _PX3Draw8BitCrop(dc, kIndex, 3, 2, pal.data(), 0, 3, 1, 0, 2, 2, nullptr); }, 0, 3, 2,
         2, {kPixels[1], kPixels[2], kPixels[4], kPixels[5]}},
        {"Draw1Bit", [](HDC dc) { return _PX3Draw1Bit(dc, kOneBit, 3, 2, kTwo, 1, 1, 3, 2, nullptr); }, 1, 1, 3, 2,
         oneBit},
        {"StretchDrawRGB", [](HDC dc) { return _PX3StretchDrawRGB(dc, kRgb, 3, 2, 1, 1, 6, 4); }, 1, 1, 6, 4,
         doubled},
        {"StretchDraw8Bit",
         [](HDC dc) { return _PX3StretchDraw8Bit(dc, kIndex, 3, 2, pal.data(), 0, 0, 3, 2); }, 0, 0, 3, 2, image},
        {"StretchDraw1Bit", [](HDC dc) { return _PX3StretchDraw1Bit(dc, kOneBit, 3, 2, kTwo, 2, 2, 3, 2); }, 2, 2,
         3, 2, oneBit},
        {"StretchDrawRGBCropped",
         [](HDC dc) { return _PX3StretchDrawRGBCropped(dc, kRgb, 3, 2, 5, 4, 2, 0, 1, 2); }, 5, 4, 1, 2,
         {kPixels[2], kPixels[5]}},
        {"StretchDraw8BitCropped",
         [](HDC dc) { return _PX3StretchDraw8BitCropped(dc, kIndex, 3, 2, pal.data(), 0, 0, 0, 1, 3, 1); }, 0, 0, 3,
         1, {kPixels[3], kPixels[4], kPixels[5]}},
        {"StretchDrawDIB",
         [](HDC dc) {
             PXDIB *dib = _PX3RGBToDIB(kRgb, 3, 2, nullptr);
             // The result is kept in ok so that the DIB can be freed before the lambda returns.
             // The DIB is a global memory block, hence GlobalFree and not DeleteObject.
             const BOOL ok = _PX3StretchDrawDIB(dc, dib, 3, 3, 3, 2);
             GlobalFree(dib);
             return ok;
         },
         3, 3, 3, 2, image},
        {"DrawHBITMAPCropped",
         [](HDC dc) {
             HBITMAP b = _PX3RGBToHBITMAP(kRgb, 3, 2, nullptr, dc);
             // Source column 1, row 1, size 2 x 1 gives kPixels[4] and kPixels[5]. The bitmap must
             // be deleted here, or the object count taken after the draw would be one too high.
             const BOOL ok = _PX3DrawHBITMAPCropped(dc, b, 6, 0, 1, 1, 2, 1, nullptr);
             DeleteObject(b);
             return ok;
         },
         6, 0, 2, 1, {kPixels[4], kPixels[5]}},
    };
}

class DcDrawOnScreen : public pxtest::ScreenDepthTest {};

// Each case gets a fresh canvas, so pixels left by one form cannot hide a failure of the next. The
// whole table runs for both creation methods at each screen depth.
TEST_P(DcDrawOnScreen, EveryFormByBothMethods) {
    const int screenBits = ScreenBits();
    for (int m : {0, 1}) {
        Method method(m);
        for (const DrawCase &c : Cases()) {
            // The cases reach at most column 7 and row 5, so column 8 and row 6 stay as a margin
            // where drawing too far shows up.
            DibCanvas canvas(9, 7, kBack);
            ASSERT_TRUE(canvas.Ok());
            const HPALETTE palette = CurrentPalette(canvas.Dc());
            // Counted after the canvas exists, so its own DC and bitmap are in both counts and
            // only what the draw leaves behind makes a difference.
            const size_t objects = pxw::LiveGdiObjects();
            const std::string what = std::string(c.name) + ", " + std::to_string(screenBits) + " bits, method " +
                                     std::to_string(m);
            EXPECT_TRUE(c.draw(canvas.Dc())) << what << ": " << _PX3GetLastError();
            // A call that succeeds must also leave the error at 0, not at a value from an earlier
            // failure.
            EXPECT_EQ(_PX3GetLastError(), 0) << what;
            // The target is read relative to the case's corner, want from its own top left. The
            // top byte is masked off because want holds colours only.
            for (int j = 0; j < c.h; ++j)
                for (int i = 0; i < c.w; ++i)
                    EXPECT_EQ(canvas.At(c.x + i, c.y + j) & 0xFFFFFF, c.want[static_cast<size_t>(j * c.w + i)])
                        << what << " at " << i << "," << j;
            EXPECT_TRUE(canvas.OutsideIs(c.x, c.y, c.w, c.h, kBack)) << what;
            // The draw may select a palette of its own while it works, but has to put the DC's
            // palette back.
            EXPECT_EQ(CurrentPalette(canvas.Dc()), palette) << what;
            EXPECT_EQ(pxw::LiveGdiObjects(), objects) << what;
        }
    }
}

// Supplies the screen depths; without it the TEST_P body above has no values to run with.
INSTANTIATE_TEST_SUITE_P(Screens, DcDrawOnScreen, pxtest::ScreenDepths(), pxtest::ScreenBitsName);

// Checks which source pixel each target pixel takes. ImageMagick's -sample picks pixels without
// blending, and 7 to 17 and 5 to 12 are not whole ratios, so the rounding of source positions
// matters here, unlike in the twofold stretch above.
TEST(DcDraw, StretchDrawRgbMatchesImageMagickSample) {
    if (pxtest::RunCommand("command -v convert >/dev/null") != 0) GTEST_SKIP();
    pxtest::TempDir dir;
    // These sizes are repeated as text in the convert command below and have to be changed
    // together with it.
    const int w = 7, h = 5, W = 17, H = 12;
    const std::vector<uint8_t> rgb = pxtest::PseudoRandomBytes(w * h * 3, 5);
    pxtest::WriteFileBytes(dir.File("in.rgb"), rgb);
    // Raw RGB has no header, so size and depth must be given. The "!" makes ImageMagick use 17x12
    // exactly instead of keeping the 7:5 proportions.
    ASSERT_EQ(pxtest::RunCommand("convert -size 7x5 -depth 8 rgb:" + dir.File("in.rgb") + " -sample 17x12! rgb:" +
                                 dir.File("out.rgb")),
              0);
    const std::vector<uint8_t> want = pxtest::ReadFileBytes(dir.File("out.rgb"));
    DibCanvas canvas(W, H);
    ASSERT_TRUE(_PX3StretchDrawRGB(canvas.Dc(), rgb.data(), w, h, 0, 0, W, H));
    EXPECT_EQ(canvas.RgbBytes(0, 0, W, H), want);
}

// Every call here must return FALSE with error 5. The crop forms differ in strictness: the 8-bit
// and the stretching form refuse a source rectangle that leaves the image, while DrawRGBCrop trims
// it and refuses only when nothing is left.
TEST(DcDraw, CropLimitsAndShortStretch) {
    DibCanvas canvas(4, 4, kBack);
    const std::vector<RGBQUAD> pal = Palette256();
    // Column 1 plus width 3 ends at 4, one past the 3-pixel image.
    EXPECT_FALSE(_PX3Draw8BitCrop(canvas.Dc(), kIndex, 3, 2, pal.data(), 0, 0, 1, 0, 3, 2, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3StretchDrawRGBCropped(canvas.Dc(), kRgb, 3, 2, 0, 0, -1, 0, 1, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The crop starts at 5, 5, wholly outside the 3 x 2 image, so trimming leaves it empty.
    EXPECT_FALSE(_PX3DrawRGBCrop(canvas.Dc(), kRgb, 3, 2, 0, 0, 5, 5, 2, 2, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // With an empty rectangle the whole canvas counts as outside, which shows that the refused
    // calls drew nothing.
    EXPECT_TRUE(canvas.OutsideIs(0, 0, 0, 0, kBack));
    EXPECT_FALSE(_PX3DrawRGB(nullptr, kRgb, 3, 2, 0, 0, 3, 2, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DrawHBITMAP(canvas.Dc(), nullptr, 0, 0, 1, 1, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// A top-down DIB is drawn, upright, and the call reports FALSE with error 0.
TEST(DcDraw, TopDownDibIsDrawnUpright) {
    DibCanvas canvas(4, 4, kBack);
    PXDIB *dib = _PX3RGBToDIB(kRgb, 3, 2, nullptr);
    auto *h = reinterpret_cast<BITMAPINFOHEADER *>(dib);
    // The pixels follow the 40-byte header directly, since a 24-bit DIB built here has neither
    // colour table nor masks.
    BYTE *bits = reinterpret_cast<BYTE *>(dib) + 40;
    // Three pixels take 9 bytes, padded to 12, so two rows are 24 bytes. Swapping the rows and
    // negating the height describes the same picture stored top row first.
    std::vector<BYTE> rows(bits, bits + 24);
    std::memcpy(bits, rows.data() + 12, 12);
    std::memcpy(bits + 12, rows.data(), 12);
    h->biHeight = -2;
    // The return value is FALSE here and for the bad header below; only the error, 0 against 5,
    // tells a drawn image from a refused one.
    EXPECT_FALSE(_PX3StretchDrawDIB(canvas.Dc(), dib, 0, 0, 3, 2));
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(canvas.Rgb(0, 0), kPixels[0]);
    EXPECT_EQ(canvas.Rgb(2, 1), kPixels[5]);
    // 12 is not the 40-byte header size the call requires, so this time nothing is decoded.
    h->biSize = 12;
    EXPECT_FALSE(_PX3StretchDrawDIB(canvas.Dc(), dib, 0, 0, 3, 2));
    EXPECT_EQ(_PX3GetLastError(), 5);
    GlobalFree(dib);
}

TEST(DcDraw, TransparentBitmapLeavesItsBitmapAndTheTransparentPixels) {
    for (int m : {0, 1}) {
        Method method(m);
        DibCanvas canvas(5, 3, kBack);
        // Counted before the bitmap is made, so the test must delete b before the count is
        // compared at the end of the loop body.
        const size_t objects = pxw::LiveGdiObjects();
        HBITMAP b = _PX3RGBToHBITMAP(kRgb, 3, 2, nullptr, canvas.Dc());
        ASSERT_NE(b, nullptr);
        // Green is transparent.
        ASSERT_TRUE(_PX3DrawTransparentBitmap(canvas.Dc(), b, 1, 1, RGB(0, 255, 0))) << _PX3GetLastError();
        // Pixel 1 is the green one and keeps the background.
        const uint32_t want[6] = {kPixels[0], kBack & 0xFFFFFF, kPixels[2], kPixels[3], kPixels[4], kPixels[5]};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.Rgb(1 + i % 3, 1 + i / 3), want[i]) << m << " " << i;
        EXPECT_TRUE(canvas.OutsideIs(1, 1, 3, 2, kBack));
        // Reads the source bitmap back after the draw: masking out the transparent colour must not
        // change the caller's own bitmap.
        uint8_t back[18];
        ASSERT_TRUE(_PX3HBITMAPToRGB(b, canvas.Dc(), nullptr, back));
        EXPECT_EQ(std::memcmp(back, kRgb, 18), 0);
        DeleteObject(b);
        // Drawn at 0, 0, so its top row falls on canvas row 0, which the first draw at 1, 1 did
        // not reach. The pixel under red must therefore still be background.
        ASSERT_TRUE(_PX3DrawTransparentRGB(canvas.Dc(), kRgb, 3, 2, 0, 0, RGB(255, 0, 0)));
        EXPECT_EQ(canvas.Rgb(0, 0), kBack & 0xFFFFFF);  // red left alone
        EXPECT_EQ(canvas.Rgb(1, 0), kPixels[1]);
        EXPECT_EQ(pxw::LiveGdiObjects(), objects);
    }
}

TEST(DcDraw, RgbaBlendsOverWhatTheDcShows) {
    // Alpha is only 0 or 255, so each result is exactly the source or exactly the background and
    // no rounding rule enters. The clear pixels carry colours such as 9, 9, 9 that would show if
    // they were drawn.
    DibCanvas canvas(4, 2, kBack);
    // Opaque, clear, opaque / clear, opaque, clear.
    const uint8_t rgba[24] = {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 255, 1, 2, 3, 0, 0, 255, 0, 255, 7, 7, 7, 0};
    ASSERT_TRUE(_PX3DrawRGBA(canvas.Dc(), rgba, 3, 2, 1, 0, 3, 2, nullptr)) << _PX3GetLastError();
    const uint32_t back = kBack & 0xFFFFFF;
    const uint32_t want[6] = {0xFF0000, back, 0x0000FF, back, 0x00FF00, back};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.Rgb(1 + i % 3, i / 3), want[i]) << i;
    // Column 0 lies left of the image, which starts at x = 1, and must keep its full 32-bit value.
    EXPECT_EQ(canvas.At(0, 0), kBack);
}

TEST(DcCapture, CapturePalettesAndErrors) {
    DibCanvas canvas(4, 3, kBack);
    canvas.Set(2, 1, 0xFF0A141E);
    // The 0xEE filling makes bytes the capture does not write stand out.
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Takes two pixels from row 1, columns 1 and 2: first the background, then the pixel set
    // above, each as R, G, B.
    ASSERT_TRUE(_PX3DCToRGB(canvas.Dc(), 1, 1, 2, 1, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x0A, 0x14, 0x1E}));
    EXPECT_FALSE(_PX3DCToRGB(canvas.Dc(), 0, 0, 2, 0, out));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The refused capture of height 0 must leave the earlier result in the buffer.
    EXPECT_EQ(out[0], 0x11);
    EXPECT_FALSE(_PX3DCToRGB(nullptr, 0, 0, 1, 1, out));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Blue comes first in RGBQUAD, so red is 30. The 99 in the reserved byte must not reach
    // peFlags, where GDI gives bits a meaning of their own.
    const RGBQUAD q[1] = {{10, 20, 30, 99}};
    HPALETTE p = _PX3RGBQUADToHPALETTE(q, 1);
    ASSERT_NE(p, nullptr);
    PALETTEENTRY e{};
    ASSERT_EQ(GetPaletteEntries(p, 0, 1, &e), 1u);
    EXPECT_EQ(e.peRed, 30);
    EXPECT_EQ(e.peGreen, 20);
    EXPECT_EQ(e.peBlue, 10);
    EXPECT_EQ(e.peFlags, 0);
    DeleteObject(p);
    // One more than the 256 entries allowed.
    std::vector<RGBQUAD> many(257);
    EXPECT_EQ(_PX3RGBQUADToHPALETTE(many.data(), 257), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3RGBQUADToHPALETTE(nullptr, 1), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// The screen captured after drawing on it.
TEST(DcCapture, ScreenShowsWhatWasDrawn) {
    HDC screen = GetDC(nullptr);
    // Drawn and captured with the same rectangle, so the bytes must come back unchanged through
    // the screen.
    ASSERT_TRUE(_PX3DrawRGB(screen, kRgb, 3, 2, 100, 50, 3, 2, nullptr));
    uint8_t shot[18];
    ASSERT_TRUE(_PX3DCToRGB(screen, 100, 50, 3, 2, shot));
    EXPECT_EQ(std::memcmp(shot, kRgb, 18), 0);
    ReleaseDC(nullptr, screen);
}

// A module holding RT_BITMAP resources: the layer's own module on Linux; on
// Windows a copy of the library's DLL with the resources added
// (UpdateResourceA), loaded as data.
class BitmapModule {
public:
    // One RT_BITMAP resource: a packed DIB, starting at its info header, without the 14-byte
    // header a BMP file has.
    struct Resource {
        const char *name;
        std::vector<uint8_t> data;
    };
    // A constructor cannot use ASSERT, so each failure just leaves module_ null and the test has
    // to check Get().
    explicit BitmapModule(const std::vector<Resource> &resources) {
#ifdef _WIN32
        // UpdateResourceA rewrites the file it is given, so it works on a copy and the library
        // under test keeps its own bytes.
        const std::string path = dir_.File("resources.dll");
        if (!CopyFileA(PX3_SHARED_LIBRARY, path.c_str(), FALSE)) return;
        HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
        if (!update) return;
        // Once one resource fails, the && stops further updates and the flag decides below whether
        // the changes are dropped.
        bool added = true;
        for (const Resource &r : resources)
            added = added && UpdateResourceA(update, RT_BITMAP, r.name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                             const_cast<uint8_t *>(r.data.data()), static_cast<DWORD>(r.data.size()));
        // Ends the update in either case: passing !added as the discard flag writes the file only
        // if every resource went in. It must come before the load, because the changes are not in
        // the file until then.
        if (!EndUpdateResourceA(update, !added) || !added) return;
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
#else
        module_ = PxwCreateModule();
        for (const Resource &r : resources)
            if (!PxwAddResource(module_, RT_BITMAP, r.name, r.data.data(), static_cast<DWORD>(r.data.size()))) {
                // Frees the half-filled module and clears the handle, so that the destructor does
                // not free it a second time.
                PxwFreeModule(module_);
                module_ = nullptr;
                return;
            }
#endif
    }
    // The body runs before dir_ is destroyed, so on Windows the DLL is released before the folder
    // object that holds its file.
    ~BitmapModule() {
        if (!module_) return;
#ifdef _WIN32
        FreeLibrary(module_);
#else
        PxwFreeModule(module_);
#endif
    }
    // Two copies would both free the same module handle.
    BitmapModule(const BitmapModule &) = delete;
    BitmapModule &operator=(const BitmapModule &) = delete;
    HINSTANCE Get() const { return module_; }

private:
#ifdef _WIN32
    pxtest::TempDir dir_;
#endif
    HINSTANCE module_ = nullptr;
};

// A 40-byte info header with compression 0. Width and height sit at bytes 4 and 8, the plane count
// at 12, the depth at 14 and the stated table size at 32. The rest stays zero.
std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
    std::vector<uint8_t> h(40, 0);
    const uint32_t fields[] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    for (int i = 0; i < 3; ++i) std::memcpy(&h[4 * i], &fields[i], 4);
    h[12] = 1;
    std::memcpy(&h[14], &bits, 2);
    std::memcpy(&h[32], &colours, 4);
    return h;
}

// Resources that are missing, or shorter than their header says, give error
// 13 and no bitmap; the loader places the bits after the table the header
// states (biClrUsed 6 of a 4-bit bitmap), as GDI itself reads them.
TEST(ResourceBitmap, RefusesMissingAndShortResources) {
    std::vector<uint8_t> six = InfoHeader(5, 2, 4, 6);
    for (int i = 0; i < 6; ++i) six.insert(six.end(), {static_cast<uint8_t>(40 * i), 0, static_cast<uint8_t>(200 - 30 * i), 0});
    // Five 4-bit pixels fill 2.5 bytes and pad to 4: 0x01, 0x23, 0x40 are indexes 0 1 2 3 4. The
    // second group is the top row, 5 4 3 2 1.
    six.insert(six.end(), {0x01, 0x23, 0x40, 0, 0x54, 0x32, 0x10, 0});  // bottom row first
    // Four pixels of 24 bits make a 12-byte row, so four rows need 48 bytes after the header.
    std::vector<uint8_t> cut = InfoHeader(4, 4, 24, 0);
    cut.resize(44);  // 4 of the 64 bytes of bits
    // 2^28 pixels of 32 bits in a row: no row size fits in 32 bits.
    std::vector<uint8_t> wide = InfoHeader(0x10000000, 1, 32, 0);
    // The row is 2^33 bits, which is 0 when cut to 32 bits. A wrapped size would seem to fit in
    // the 8 bytes left after the header.
    wide.resize(48);
    // Only 6 bytes, too short to hold even the header fields that would be checked.
    const std::vector<uint8_t> tiny = {12, 0, 0, 0, 1, 0};
    BitmapModule module({{"SIX", six}, {"CUT", cut}, {"WIDE", wide}, {"TINY", tiny}});
    ASSERT_NE(module.Get(), nullptr);

    // Asked for in lower case although stored as "SIX": names match without regard to case. The
    // success here also matters for the loop below, which uses lower-case names too.
    HBITMAP b = _PX3LoadResourceBitmap(module.Get(), "six", nullptr);
    ASSERT_NE(b, nullptr) << _PX3GetLastError();
    INT32 w = 0, h = 0;
    ASSERT_TRUE(_PX3GetHBITMAPDimensions(b, &w, &h));
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 2);
    std::vector<uint8_t> rgb(5 * 2 * 3), want;
    // Top row first, as R, G, B: index 5 is 200 - 150 = 50 red and 200 blue. Skipping 16 table
    // entries instead of the 6 stated would start reading 40 bytes too late.
    for (int index : {5, 4, 3, 2, 1, 0, 1, 2, 3, 4}) want.insert(want.end(), {static_cast<uint8_t>(200 - 30 * index), 0, static_cast<uint8_t>(40 * index)});
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(_PX3HBITMAPToRGB(b, screen, nullptr, rgb.data()));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(rgb, want);
    DeleteObject(b);

    // The cast gives the list one element type; a plain nullptr beside string literals would not
    // compile.
    for (const char *name : {"missing", "cut", "wide", "tiny", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_EQ(_PX3LoadResourceBitmap(module.Get(), name, nullptr), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 13);
    }
}

// Resource bitmaps from .res files that windres builds over ImageMagick BMPs.
#ifndef _WIN32
// Builds its module with the layer's own resource loader.
TEST(ResourceBitmap, LoadsFromWindresFiles) {
    // The shell finds both programs and Python needs Pillow; with one of them lacking the test is
    // skipped, not failed.
    if (pxtest::RunCommand("command -v i686-w64-mingw32-windres >/dev/null && command -v convert >/dev/null") != 0 ||
        !pxtest::PythonHas({"PIL"}))
        GTEST_SKIP() << "needs windres (binutils-mingw-w64-i686), ImageMagick and Pillow";
    pxtest::TempDir dir;
    const std::string d = dir.Path() + "/";
    // BMP3: asks for the 40-byte header, while the plain BMP: form leaves the header version to
    // ImageMagick.
    ASSERT_EQ(pxtest::RunCommand("cd " + d +
                                 " && convert -size 9x5 gradient:red-blue -colors 12 -type Palette BMP3:p8.bmp"
                                 " && convert -size 7x4 gradient:yellow-navy BMP3:t24.bmp"
                                 " && convert -size 6x3 plasma:fractal -seed 3 BMP:v5.bmp 2>/dev/null"),
              0);
    // A 4-bit bitmap with biClrUsed 6: the bits follow six table entries.
    {
        std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t header[40] = {40, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0,
                                    8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
        f.insert(f.end(), header, header + 40);
        for (int i = 0; i < 6; ++i) f.insert(f.end(), {static_cast<uint8_t>(40 * i), 0, static_cast<uint8_t>(200 - 30 * i), 0});
        f.insert(f.end(), {0x01, 0x23, 0x40, 0, 0x54, 0x32, 0x10, 0});
        f[2] = static_cast<uint8_t>(f.size());
        // The bits start after the file header, the info header and six table entries of 4 bytes,
        // at byte 78. The whole file is 86 bytes, so one byte holds each of these numbers.
        f[10] = 14 + 40 + 24;
        pxtest::WriteFileBytes(d + "p4.bmp", f);
    }
    pxtest::WriteFileBytes(d + "r.rc", std::vector<uint8_t>{});
    const std::string rc = "1 BITMAP \"p8.bmp\"\n2 BITMAP \"t24.bmp\"\nVFIVE BITMAP \"v5.bmp\"\nSIX BITMAP \"p4.bmp\"\n";
    pxtest::WriteFileBytes(d + "r.rc", std::vector<uint8_t>(rc.begin(), rc.end()));
    // With cat as preprocessor windres reads the script as it stands and needs no C compiler.
    ASSERT_EQ(pxtest::RunCommand("cd " + d + " && i686-w64-mingw32-windres --preprocessor=cat -O res r.rc r.res"), 0);
    HINSTANCE module = PxwCreateModule();
    ASSERT_TRUE(PxwLoadResFile(module, (d + "r.res").c_str()));
    // Covers the ways to name a resource: a number as "#1", a number packed into the pointer, and
    // a string in another case than the script's or in the same.
    struct Row {
        const char *name, *file;
    } rows[] = {{"#1", "p8.bmp"}, {MAKEINTRESOURCEA(2), "t24.bmp"}, {"vfive", "v5.bmp"}, {"SIX", "p4.bmp"}};
    for (const Row &r : rows) {
        // Messages use the file name because r.name may be a MAKEINTRESOURCEA value, which is a
        // number and not a string that can be printed.
        const std::string label = r.file;
        const size_t objects = pxw::LiveGdiObjects();
        HBITMAP b = _PX3LoadResourceBitmap(module, r.name, nullptr);
        ASSERT_NE(b, nullptr) << label << ": " << _PX3GetLastError();
        INT32 w = 0, h = 0;
        ASSERT_TRUE(_PX3GetHBITMAPDimensions(b, &w, &h));
        std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
        HDC screen = GetDC(nullptr);
        ASSERT_TRUE(_PX3HBITMAPToRGB(b, screen, nullptr, rgb.data()));
        ReleaseDC(nullptr, screen);
        // Pillow decodes the BMP file the resource was built from, so both sides start from the
        // same bytes.
        EXPECT_EQ(pxtest::HexOf(rgb), pxtest::PillowPixelsHex(d + r.file, "RGB")) << label;
        DeleteObject(b);
        EXPECT_EQ(pxw::LiveGdiObjects(), objects) << label;
    }
    EXPECT_EQ(_PX3LoadResourceBitmap(module, "missing", nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 13);
    PxwFreeModule(module);
}
#endif

}  // namespace
