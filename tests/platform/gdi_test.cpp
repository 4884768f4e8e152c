// The layer's GDI: handles, DCs, bitmaps and DIB sections, DIB transfers,
// blits with the monochrome rules, stretching, palettes, the virtual screen.
#include "gdi/test_hooks.h"
#include "pexilar_win.h"
#include "support/dib_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pxtest::DibCanvas;
using pxtest::ScreenMode;

// A BITMAPINFO with room for a full table. The Windows type declares one colour entry, while
// GetDIBits may write 256 of them for an 8-bit format, so the storage has to be here.
struct Info {
    BITMAPINFOHEADER h{};
    RGBQUAD table[256]{};
    // A negative height means top-down rows, a positive one bottom-up. Fields not set here stay 0,
    // among them biSizeImage and biClrUsed, which RLE or short tables need set by the test.
    Info(int w, int hgt, int bits, uint32_t compression = BI_RGB) {
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = w;
        h.biHeight = hgt;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bits);
        h.biCompression = compression;
    }
    // Valid only while the header comes first and the table follows it directly, as in BITMAPINFO.
    BITMAPINFO *Get() { return reinterpret_cast<BITMAPINFO *>(this); }
};

TEST(GdiHandles, BadHandlesFailAndObjectsAreCounted) {
    // Other tests or the layer may already hold objects, so counts are compared with this start
    // value and not with 0.
    const size_t before = pxw::LiveGdiObjects();
    HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(b && dc);
    EXPECT_EQ(pxw::LiveGdiObjects(), before + 2);
    EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    // A bitmap handle is no DC, a DC no bitmap; made-up values are nothing.
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(b), RASTERCAPS), 0);
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(b)));
    EXPECT_EQ(GetObject(reinterpret_cast<HGDIOBJ>(uintptr_t{0x12345678}), sizeof(BITMAP), nullptr), 0);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));  // stale
    // The slot is reused, with a new generation: the old handle stays dead.
    HBITMAP again = CreateBitmap(1, 1, 1, 1, nullptr);
    EXPECT_NE(again, b);
    // The old handle must fail even though its slot is in use again; without the generation it
    // would reach the new bitmap.
    EXPECT_EQ(GetObject(b, sizeof(BITMAP), nullptr), 0);
    EXPECT_TRUE(DeleteObject(again));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(pxw::LiveGdiObjects(), before);
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_PALETTE)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), static_cast<DWORD>(OBJ_PAL));
}

TEST(GdiDc, MemoryDcDefaultsAndSelection) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    HBITMAP b = CreateBitmap(3, 2, 1, 32, nullptr);
    // A new memory DC already holds a bitmap, the 1 x 1 monochrome one checked below. It is kept
    // because selecting it again is how b is released later.
    HGDIOBJ first = SelectObject(dc, b);
    BITMAP bm{};
    ASSERT_EQ(GetObject(first, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // The palette selected is the stock default one.
    HPALETTE pal = SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    EXPECT_EQ(pal, GetStockObject(DEFAULT_PALETTE));
    // A bitmap lives in one DC at a time, and is not deleted while there.
    HDC other = CreateCompatibleDC(nullptr);
    // The refused selection leaves the other DC with its own 1 x 1 bitmap, which is why a bitmap
    // compatible with it has 1 bit further down.
    EXPECT_EQ(SelectObject(other, b), nullptr);
    EXPECT_FALSE(DeleteObject(b));
    // A compatible bitmap of a memory DC takes its selected bitmap's format.
    HBITMAP compatible = CreateCompatibleBitmap(dc, 2, 2);
    ASSERT_EQ(GetObject(compatible, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    HBITMAP monoCompatible = CreateCompatibleBitmap(other, 2, 2);
    ASSERT_EQ(GetObject(monoCompatible, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // SelectObject returns what it replaces, here b. Only now is b free, so the next selection
    // into the other DC succeeds.
    EXPECT_EQ(SelectObject(dc, first), b);
    EXPECT_NE(SelectObject(other, b), nullptr);
    EXPECT_TRUE(DeleteDC(other));  // deselects
    // Works because deleting the other DC released b; the same call failed above while b was
    // selected.
    EXPECT_TRUE(DeleteObject(b));
    DeleteObject(compatible);
    DeleteObject(monoCompatible);
    DeleteDC(dc);
}

TEST(GdiScreen, DeviceCapsOfBothModes) {
    // The sizes in millimetres follow from 96 pixels an inch: 1024 * 25.4 / 96 = 270.9, cut to
    // 270, and 768 * 25.4 / 96 = 203.2, cut to 203. The two RASTERCAPS values differ by 0x100, the
    // RC_PALETTE bit, which goes with a palette size of 256.
    struct Row {
        int bits, index, value;
    } table[] = {
        {32, HORZRES, 1024}, {32, VERTRES, 768}, {32, BITSPIXEL, 32}, {32, LOGPIXELSX, 96}, {32, HORZSIZE, 270},
        {32, VERTSIZE, 203}, {32, RASTERCAPS, 0x2089}, {32, SIZEPALETTE, 0}, {8, BITSPIXEL, 8},
        {8, RASTERCAPS, 0x2189}, {8, SIZEPALETTE, 256}, {8, NUMRESERVED, 20},
    };
    for (const Row &r : table) {
        // Set before GetDC, so the DC is obtained in the mode under test. The object lives for one
        // row.
        ScreenMode mode(r.bits);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, r.index), r.value) << r.bits << " bits, index " << r.index;
        // A memory DC must report the same values as the screen DC it was made from.
        HDC mem = CreateCompatibleDC(screen);
        EXPECT_EQ(GetDeviceCaps(mem, r.index), r.value);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    EXPECT_EQ(GetDeviceCaps(nullptr, RASTERCAPS), 0);
}

TEST(GdiBitmaps, SectionBitsAreTheDibRowsAndGetObjectSizes) {
    Info info(3, 2, 24);  // bottom-up
    void *bits = nullptr;
    // No DC is needed: with DIB_RGB_COLORS the colours do not come from a DC's palette.
    HBITMAP s = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(s && bits);
    auto *p = static_cast<uint8_t *>(bits);
    p[0] = 10, p[1] = 20, p[2] = 30;  // first stored row = bottom row, B, G, R
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, s);
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(30, 20, 10));
    EXPECT_EQ(SetPixel(dc, 2, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    // Column 2 starts at byte 2 * 3 = 6 of its row, and blue is stored first, so the 3 of RGB(1,
    // 2, 3) is found here.
    EXPECT_EQ(p[12 + 6], 3);  // top row is stored second, rows of 12 bytes
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(s, sizeof ds, &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    // Three pixels take 9 bytes, rounded up to a multiple of 4: 12. Two such rows give the image
    // size of 24.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 24u);
    BITMAP bm{};
    // For a section the buffer size picks the answer: room for a DIBSECTION gets all of it, room
    // for a BITMAP gets that part, and one byte less gets 0.
    EXPECT_EQ(GetObject(s, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(GetObject(s, sizeof bm - 1, &bm), 0);
    // Holds with 8-byte pointers: 20 bytes of fields, 4 of padding, then bmBits.
    EXPECT_EQ(sizeof(BITMAP), 32u);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(s);
}

TEST(GdiBitmaps, GetDIBitsSizesTablesAndAlpha) {
    HDC screen = GetDC(nullptr);
    // A monochrome bitmap gives the table black, white.
    const uint8_t monoRows[4] = {0x80, 0, 0x40, 0};
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, monoRows);
    Info info(2, 2, 1);
    // Without a buffer the call fills in only the header and the table. The size is 2 rows * 4
    // bytes = 8.
    ASSERT_EQ(GetDIBits(screen, mono, 0, 2, nullptr, info.Get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(info.h.biSizeImage, 8u);
    const uint32_t t0 = info.table[0].rgbRed | (info.table[0].rgbGreen << 8) | (info.table[0].rgbBlue << 16);
    const uint32_t t1 = info.table[1].rgbRed | (info.table[1].rgbGreen << 8) | (info.table[1].rgbBlue << 16);
    EXPECT_EQ(t0, 0u);
    EXPECT_EQ(t1, 0xFFFFFFu);
    uint8_t out[8] = {};
    ASSERT_EQ(GetDIBits(screen, mono, 0, 2, out, info.Get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[0], 0x40);  // bottom-up: the bitmap's second row first
    EXPECT_EQ(out[4], 0x80);
    // A 32-bit device bitmap's fourth byte reads 0, also while selected.
    const uint8_t px[4] = {1, 2, 3, 0x77};
    HBITMAP deep = CreateBitmap(1, 1, 1, 32, px);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, deep);
    Info info32(1, 1, 32);
    // Filled with 9 so that the 0 expected in the fourth byte must have been written by the call.
    uint8_t o32[4] = {9, 9, 9, 9};
    ASSERT_EQ(GetDIBits(screen, deep, 0, 1, o32, info32.Get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(std::vector<uint8_t>(o32, o32 + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    // Describe the bitmap when biBitCount is 0.
    Info ask(0, 0, 0);
    ASSERT_NE(GetDIBits(screen, deep, 0, 1, nullptr, ask.Get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(ask.h.biBitCount, 32);
    EXPECT_EQ(ask.h.biWidth, 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(deep);
    DeleteObject(mono);
    ReleaseDC(nullptr, screen);
}

TEST(GdiBitmaps, SetDIBitsAndCreateDIBitmapRoundTrip) {
    HDC screen = GetDC(nullptr);
    // An 8-bit DIB, 3 x 2, bottom-up, two colours.
    Info info(3, 2, 8);
    info.h.biClrUsed = 2;
    // RGBQUAD is ordered blue, green, red, so index 0 is red and index 1 is blue.
    info.table[0] = RGBQUAD{0, 0, 255, 0};
    info.table[1] = RGBQUAD{255, 0, 0, 0};
    // Each row is 3 indexes and a padding byte, bottom row first. The read below asks for top-down
    // rows, so 1 1 0 comes out ahead of 0 1 0.
    const uint8_t rows[8] = {0, 1, 0, 0, 1, 1, 0, 0};
    HBITMAP b = CreateDIBitmap(screen, &info.h, CBM_INIT, rows, info.Get(), DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    Info out(3, -2, 24);  // top-down read
    uint8_t px[24] = {};
    ASSERT_EQ(GetDIBits(screen, b, 0, 2, px, out.Get(), DIB_RGB_COLORS), 2);
    const uint8_t want[24] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0,   // top: 1 1 0
                              0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0};  // bottom: 0 1 0
    EXPECT_EQ(std::memcmp(px, want, sizeof want), 0);
    // RLE8 through CreateDIBitmap: a run of 2 of index 1, end of bitmap.
    Info rle(3, 1, 8, BI_RLE8);
    rle.h.biClrUsed = 2;
    rle.table[1] = RGBQUAD{0, 255, 0, 0};
    const uint8_t data[4] = {2, 1, 0, 1};
    // Compressed data has no size that follows from width and height, so the header must give it.
    rle.h.biSizeImage = 4;
    HBITMAP r = CreateDIBitmap(screen, &rle.h, CBM_INIT, data, rle.Get(), DIB_RGB_COLORS);
    ASSERT_NE(r, nullptr);
    Info o(3, 1, 32);
    uint32_t p32[3] = {};
    ASSERT_EQ(GetDIBits(screen, r, 0, 1, p32, o.Get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(p32[0], 0x00FF00u);
    EXPECT_EQ(p32[1], 0x00FF00u);
    // The run ends before the third pixel. It reads 0, which is also the colour of the zeroed
    // table entry 0.
    EXPECT_EQ(p32[2], 0u);
    DeleteObject(r);
    DeleteObject(b);
    ReleaseDC(nullptr, screen);
}

TEST(GdiBlit, MonochromeRulesAndRasterOps) {
    DibCanvas canvas(4, 1, 0xFF102030);
    ASSERT_TRUE(canvas.Ok());
    // Mono to colour: 0 takes the destination's text colour, 1 its background.
    const uint8_t row[2] = {0xA0, 0};  // 1 0 1 0
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, row);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    SetTextColor(canvas.Dc(), RGB(1, 2, 3));
    SetBkColor(canvas.Dc(), RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(canvas.Dc(), 0, 0, 4, 1, mdc, 0, 0, SRCCOPY));
    // A COLORREF holds red in its low byte, while Rgb() gives 0xRRGGBB: 200, 100, 50 reads as C8,
    // 64, 32.
    EXPECT_EQ(canvas.Rgb(0, 0), 0xC86432u);
    EXPECT_EQ(canvas.Rgb(1, 0), 0x010203u);
    // Colour to mono: the source's background colour becomes 1.
    canvas.Set(0, 0, 0x00ABCDEF);
    canvas.Set(1, 0, 0x00000001);
    SetBkColor(canvas.Dc(), RGB(0xAB, 0xCD, 0xEF));
    ASSERT_TRUE(BitBlt(mdc, 0, 0, 2, 1, canvas.Dc(), 0, 0, SRCCOPY));
    uint8_t bits[4] = {};
    Info info(4, 1, 1);
    HDC screen = GetDC(nullptr);
    // The bitmap is taken out of its DC before GetDIBits reads it, as the Windows call requires.
    SelectObject(mdc, old);
    ASSERT_EQ(GetDIBits(screen, mono, 0, 1, bits, info.Get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0], 0xA0);  // 1 0, then the untouched 1 0
    // AND, OR and NOT on colour.
    struct Op {
        DWORD rop;
        uint32_t dst, src, want;
    } ops[] = {{SRCAND, 0xF0F0F0, 0x3C3C3C, 0x303030}, {SRCPAINT, 0xF0F0F0, 0x0C0C0C, 0xFCFCFC},
               {NOTSRCCOPY, 0, 0x00FF10, 0xFF00EF}, {SRCCOPY, 0, 0x123456, 0x123456}};
    DibCanvas src(1, 1);
    for (const Op &op : ops) {
        canvas.Set(3, 0, op.dst);
        src.Set(0, 0, op.src);
        ASSERT_TRUE(BitBlt(canvas.Dc(), 3, 0, 1, 1, src.Dc(), 0, 0, op.rop));
        EXPECT_EQ(canvas.Rgb(3, 0), op.want) << std::hex << op.rop;
    }
    EXPECT_FALSE(BitBlt(canvas.Dc(), 0, 0, 1, 1, src.Dc(), 0, 0, 0x00AA0029));  // an operation not carried out
    ReleaseDC(nullptr, screen);
    DeleteDC(mdc);
    DeleteObject(mono);
}

TEST(GdiBlit, StretchTakesNearestColumnsAndMirrors) {
    DibCanvas src(3, 1), dst(7, 2, 0xFFFFFFFF);
    for (int x = 0; x < 3; ++x) src.Set(x, 0, static_cast<uint32_t>(x + 1));
    ASSERT_TRUE(StretchBlt(dst.Dc(), 0, 0, 7, 1, src.Dc(), 0, 0, 3, 1, SRCCOPY));
    // Column i takes ((2 i + 1) 3) / 14.
    const uint32_t want[7] = {1, 1, 2, 2, 2, 3, 3};
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.Rgb(x, 0), want[x]) << x;
    // A width of -7 from x = 7 covers columns 6 down to 0, so the same pixels come out in reverse.
    ASSERT_TRUE(StretchBlt(dst.Dc(), 7, 1, -7, 1, src.Dc(), 0, 0, 3, 1, SRCCOPY));
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.Rgb(x, 1), want[6 - x]) << x;
    // Overlapping copy within one surface.
    ASSERT_TRUE(BitBlt(dst.Dc(), 1, 0, 6, 1, dst.Dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Rgb(1, 0), 1u);
    EXPECT_EQ(dst.Rgb(6, 0), 3u);
}

TEST(GdiBlit, StretchDIBitsReturnsLinesAndClips) {
    DibCanvas dst(4, 4, 0xFF000000);
    Info info(2, 2, 24);  // bottom-up: first stored row is the image's bottom
    const uint8_t rows[16] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};
    // The result counts source lines, so it is 2 although four lines are asked for and three fit.
    // Each source pixel becomes a 2 x 2 block, and the canvas cuts off the last column and row.
    EXPECT_EQ(StretchDIBits(dst.Dc(), 1, 1, 4, 4, 0, 0, 2, 2, rows, info.Get(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(dst.Rgb(1, 1), 0x030303u);  // top-left of the image
    EXPECT_EQ(dst.Rgb(3, 3), 0x020202u);  // bottom-right, clipped after one column
    EXPECT_EQ(dst.Rgb(0, 0), 0u);
    EXPECT_TRUE(dst.OutsideIs(1, 1, 3, 3, 0xFF000000));
    // This failure shows as a short count, 1 line of 2, not as 0. A caller that tests only for 0
    // would miss it.
    pxw::FailNextCall("StretchDIBits");
    EXPECT_EQ(StretchDIBits(dst.Dc(), 0, 0, 2, 2, 0, 0, 2, 2, rows, info.Get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(SetDIBitsToDevice(dst.Dc(), 0, 0, 2, 2, 0, 0, 0, 2, rows, info.Get(), DIB_RGB_COLORS), 2);
    // Column 0 of the lower line comes from the first stored row, as the DIB is bottom-up.
    EXPECT_EQ(dst.Rgb(0, 1), 0x010101u);
}

TEST(GdiPalette, EightBitScreenRealizesAndReadsThroughThePalette) {
    // Must precede GetDC, so that the screen DC belongs to the 8-bit mode.
    ScreenMode mode(8);
    HDC screen = GetDC(nullptr);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
    EXPECT_EQ(sys[255].peRed, 255);
    EXPECT_EQ(sys[1].peRed, 128);
    // LOGPALETTE declares a single entry, so this struct repeats its layout with two and is cast
    // below.
    struct {
        WORD version, count;
        PALETTEENTRY e[2];
    } lp = {0x300, 2, {{10, 20, 30, 0}, {255, 255, 255, 0}}};
    HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE *>(&lp));
    ASSERT_NE(pal, nullptr);
    PALETTEENTRY back[2];
    EXPECT_EQ(GetPaletteEntries(pal, 0, 2, back), 2u);
    EXPECT_EQ(back[0].peBlue, 30);
    HPALETTE old = SelectPalette(screen, pal, FALSE);
    // The result counts the system entries that changed. Only 10, 20, 30 needed a new one.
    EXPECT_EQ(RealizePalette(screen), 1u);  // white is a static colour already
    // The new colour lands at index 10, right after the first ten static colours. It is read into
    // sys[0], replacing what was there.
    ASSERT_EQ(GetSystemPaletteEntries(screen, 10, 1, sys), 1u);
    EXPECT_EQ(sys[0].peGreen, 20);
    // An 8-bit device bitmap holds the colour, read back through the DC's palette.
    HBITMAP b = CreateCompatibleBitmap(screen, 2, 1);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    Info in(2, 1, 24);
    const uint8_t px[8] = {30, 20, 10, 255, 255, 255};
    ASSERT_EQ(SetDIBits(screen, b, 0, 1, px, in.Get(), DIB_RGB_COLORS), 1);
    Info out(2, 1, 8);
    uint8_t idx[4] = {};
    ASSERT_EQ(GetDIBits(screen, b, 0, 1, idx, out.Get(), DIB_RGB_COLORS), 1);
    // The indexes are positions in the DC's selected palette, 0 and 1, not the system index 10
    // found above. The returned table is in the same order.
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(out.table[0].rgbRed, 10);
    // The palette leaves the DC before it is deleted.
    SelectPalette(screen, old, FALSE);
    DeleteObject(b);
    DeleteObject(pal);
    ReleaseDC(nullptr, screen);
}

TEST(GdiUser, FillRectMapModesAndRectangles) {
    DibCanvas c(4, 4);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The right and bottom edges are exclusive: columns 1 and 2 of row 1 are painted. OutsideIs
    // takes a width and a height instead, hence 2, 1.
    RECT r{1, 1, 3, 2};
    EXPECT_EQ(FillRect(c.Dc(), &r, red), 1);
    EXPECT_EQ(c.Rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(c.Rgb(2, 1), 0xFF0000u);
    EXPECT_TRUE(c.OutsideIs(1, 1, 2, 1, 0));
    DeleteObject(red);
    // Comes before the extents, because MM_TEXT has fixed extents and ignores attempts to set
    // them.
    EXPECT_EQ(SetMapMode(c.Dc(), MM_ANISOTROPIC), MM_TEXT);
    SetWindowExtEx(c.Dc(), 2, 2, nullptr);
    SetViewportExtEx(c.Dc(), 1, 1, nullptr);
    // Two logical units span one device unit, so (4, 6) becomes (8, 12), and the way back gives
    // (4, 6) again.
    POINT p{4, 6};
    EXPECT_TRUE(DPtoLP(c.Dc(), &p, 1));
    EXPECT_EQ(p.x, 8);
    EXPECT_TRUE(LPtoDP(c.Dc(), &p, 1));
    EXPECT_EQ(p.y, 6);
    // A mode that the layer does not accept returns 0 in place of the previous mode.
    EXPECT_EQ(SetMapMode(c.Dc(), 3), 0);
    RECT a{0, 0, 2, 2}, b{1, 1, 3, 3}, o{};
    EXPECT_TRUE(IntersectRect(&o, &a, &b));
    // The cast binds the temporary RECT to a reference so that its address can be taken; it lives
    // until the end of the statement.
    EXPECT_TRUE(EqualRect(&o, &(const RECT &)RECT{1, 1, 2, 2}));
    // This rectangle only touches the corner (2, 2) of the first. With exclusive edges nothing is
    // shared, and the output is set to zeros.
    RECT d{2, 2, 3, 3};
    EXPECT_FALSE(IntersectRect(&o, &a, &d));
    EXPECT_TRUE(EqualRect(&o, &(const RECT &)RECT{0, 0, 0, 0}));
}

TEST(GdiHooks, NamedCallFailsOnce) {
    pxw::FailNextCall("CreateCompatibleDC");
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    // The same call works again, because the hook was used up by the failure.
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(dc, nullptr);
    // Unlike the one-shot hook, this is a setting of the given DC, and it makes a valid DC report
    // no capabilities.
    EXPECT_TRUE(pxw::SetDcCapsForTest(dc, 0));
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), 0);
    DeleteDC(dc);
}

}  // namespace
