// The record player: hand-made EMF and WMF records played onto DIB
// sections, read back pixel by pixel.
#include "gdi/metafile_play.h"
#include "pexilar_win.h"
#include "support/dib_canvas.h"
#include "support/metafile_maker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::DibCanvas;
using pxtest::EmfMaker;
using pxtest::WmfMaker;

// EMF record types and WMF functions the tests use.
enum : uint32_t {
    kPolygon = 3, kPolyline = 4, kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11, kSetViewportOrgEx = 12, kSetMapMode = 17, kSetPolyFillMode = 19,
    kExcludeClipRect = 29, kIntersectClipRect = 30, kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35,
    kModifyWorldTransform = 36, kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39, kEllipse = 42,
    kRectangle = 43, kMoveToEx = 27, kLineTo = 54, kBeginPath = 59, kEndPath = 60, kCloseFigure = 61,
    kFillPath = 62, kSelectClipPath = 67, kBitBlt = 76, kSetDiBitsToDevice = 80, kPolygon16 = 86,
    kPolyBezier16 = 85, kExtCreatePen = 95, kSetBkColor = 25, kSetTextColor = 24, kSetTextAlign = 22,
    kExtTextOutW = 84,
};
constexpr int32_t kStock = static_cast<int32_t>(0x80000000u);
constexpr int32_t kNullPen = kStock | 8, kNullBrush = kStock | 5;

int32_t Bits(float f) {
    int32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

bool PlayEmf(const DibCanvas &c, const std::vector<uint8_t> &emf, RECT dest = {0, 0, 0, 0}) {
    if (dest.right == 0) dest = {0, 0, c.Width(), c.Height()};
    return pxw::PlayEmfRecords(c.Dc(), emf.data(), emf.size(), dest);
}

// A picture of the canvas's size with a solid brush and a null or black pen.
EmfMaker Picture(int w, int h, uint32_t brushColour, bool pen = false) {
    EmfMaker m(w, h);
    m.Add(kCreateBrushIndirect, {1, 0, static_cast<int32_t>(brushColour), 0}).Add(kSelectObject, {1});
    m.Add(kSelectObject, {pen ? (kStock | 7) : kNullPen});
    return m;
}

// The canvas as one character a pixel: '#' where it holds `colour`, '.' elsewhere.
std::string Map(const DibCanvas &c, uint32_t colour) {
    std::string s;
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) s += c.Rgb(x, y) == colour ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Pixels of `colour` inside exactly the rectangle, the rest left at `rest`.
void ExpectRect(const DibCanvas &c, int x0, int y0, int x1, int y1, uint32_t colour, uint32_t rest) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            ASSERT_EQ(c.Rgb(x, y), in ? colour : rest) << x << "," << y;
        }
}

TEST(MetafilePlayEmf, ShapesFillWithoutTheirRightAndBottomEdges) {
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, std::vector<int32_t>>> records;
        int x0, y0, x1, y1;
    };
    const std::vector<Case> cases = {
        {"rectangle", {{kRectangle, {2, 3, 7, 9}}}, 2, 3, 7, 9},
        {"inverted rectangle", {{kRectangle, {7, 9, 2, 3}}}, 2, 3, 7, 9},
        {"polygon", {{kPolygon, {0, 0, 0, 0, 4, 1, 1, 6, 1, 6, 5, 1, 5}}}, 1, 1, 6, 5},
        {"16-bit polygon", {{kPolygon16, {0, 0, 0, 0, 4, 1 | (1 << 16), 6 | (1 << 16), 6 | (5 << 16), 1 | (5 << 16)}}}, 1, 1, 6, 5},
        // Window and viewport: 2 x 2 logical units a pixel... backwards.
        {"anisotropic", {{kSetMapMode, {MM_ANISOTROPIC}}, {kSetWindowExtEx, {2, 2}}, {kSetViewportExtEx, {1, 1}},
                         {kRectangle, {2, 4, 10, 12}}}, 1, 2, 5, 6},
        // MM_LOMETRIC: tenths of a millimetre (a pixel here), y upwards.
        {"metric", {{kSetMapMode, {2}}, {kRectangle, {2, -3, 7, -9}}}, 2, 3, 7, 9},
        {"isotropic", {{kSetMapMode, {MM_ISOTROPIC}}, {kSetWindowExtEx, {1, 1}}, {kSetViewportExtEx, {3, 2}},
                       {kRectangle, {1, 1, 3, 4}}}, 2, 2, 6, 8},
        {"origins", {{kSetWindowOrgEx, {-3, 0}}, {kSetViewportOrgEx, {0, 2}}, {kRectangle, {0, 0, 4, 4}}}, 3, 2, 7, 6},
        {"world transform", {{kSetWorldTransform, {Bits(2), 0, 0, Bits(3), Bits(1), Bits(-1)}}, {kRectangle, {1, 1, 3, 3}}}, 3, 2, 7, 8},
        {"modified world transform",
         {{kSetWorldTransform, {Bits(2), 0, 0, Bits(2), 0, 0}},
          // Moved by (1, 1) before the scale (MWT_LEFTMULTIPLY).
          {kModifyWorldTransform, {Bits(1), 0, 0, Bits(1), Bits(1), Bits(1), 2}},
          {kRectangle, {0, 0, 2, 2}}},
         2, 2, 6, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibCanvas c(12, 12, 0xFFFFFF);
        EmfMaker m = Picture(12, 12, 0x0000FF);
        for (const auto &[type, params] : k.records) m.Add(type, params);
        ASSERT_TRUE(PlayEmf(c, m.Bytes()));
        ExpectRect(c, k.x0, k.y0, k.x1, k.y1, 0xFF0000, 0xFFFFFF);
    }
}

TEST(MetafilePlayEmf, PenOutlinesRunInsideTheBoxAndLinesLeaveOutTheirEnd) {
    DibCanvas c(10, 10, 0xFFFFFF);
    EmfMaker m = Picture(10, 10, 0x00FF00, true);
    m.Add(kRectangle, {1, 1, 6, 5});
    m.Add(kMoveToEx, {1, 7}).Add(kLineTo, {8, 7});
    ASSERT_TRUE(PlayEmf(c, m.Bytes()));
    EXPECT_EQ(Map(c, 0x000000),
              "..........\n"
              ".#####....\n"
              ".#...#....\n"
              ".#...#....\n"
              ".#####....\n"
              "..........\n"
              "..........\n"
              ".#######..\n"
              "..........\n"
              "..........\n");
    EXPECT_EQ(c.Rgb(3, 2), 0x00FF00u);
}

TEST(MetafilePlayEmf, EvenOddAndWindingFillsDiffer) {
    // Two squares, one inside the other, drawn the same way round: the
    // winding rule fills the inner one, even-odd leaves it empty.
    const std::vector<int32_t> poly = {0, 0, 0, 0, 2, 8, 4, 4,
                                       0, 0, 8, 0, 8, 8, 0, 8,
                                       2, 2, 6, 2, 6, 6, 2, 6};
    for (int mode : {1, 2}) {
        DibCanvas c(8, 8, 0xFFFFFF);
        EmfMaker m = Picture(8, 8, 0x000000);
        m.Add(kSetPolyFillMode, {mode}).Add(kPolyPolygon, poly);
        ASSERT_TRUE(PlayEmf(c, m.Bytes()));
        EXPECT_EQ(c.Rgb(0, 0), 0u);
        EXPECT_EQ(c.Rgb(4, 4), mode == 2 ? 0u : 0xFFFFFFu) << mode;
        EXPECT_EQ(c.Rgb(1, 4), 0u);
    }
}

TEST(MetafilePlayEmf, ClipRectanglesAndSavedStates) {
    DibCanvas c(10, 10, 0xFFFFFF);
    EmfMaker m = Picture(10, 10, 0xFF0000);
    m.Add(kSaveDc, {});
    m.Add(kIntersectClipRect, {1, 1, 9, 9}).Add(kExcludeClipRect, {3, 3, 5, 5});
    m.Add(kRectangle, {0, 0, 10, 10});
    m.Add(kRestoreDc, {-1});
    // The clip is gone again: this one reaches the corner.
    m.Add(kRectangle, {0, 0, 1, 1});
    ASSERT_TRUE(PlayEmf(c, m.Bytes()));
    EXPECT_EQ(Map(c, 0x0000FF),
              "#.........\n"
              ".########.\n"
              ".########.\n"
              ".##..####.\n"
              ".##..####.\n"
              ".########.\n"
              ".########.\n"
              ".########.\n"
              ".########.\n"
              "..........\n");
}

TEST(MetafilePlayEmf, PathsFillAndClip) {
    DibCanvas c(10, 10, 0xFFFFFF);
    EmfMaker m = Picture(10, 10, 0x0000FF);
    // A triangle as a path, selected as the clip, then filled over.
    m.Add(kBeginPath, {}).Add(kMoveToEx, {0, 0}).Add(kLineTo, {8, 0}).Add(kLineTo, {0, 8});
    m.Add(kCloseFigure, {}).Add(kEndPath, {}).Add(kSelectClipPath, {5});
    m.Add(kRectangle, {0, 0, 10, 10});
    ASSERT_TRUE(PlayEmf(c, m.Bytes()));
    EXPECT_EQ(Map(c, 0xFF0000),
              "########..\n"
              "#######...\n"
              "######....\n"
              "#####.....\n"
              "####......\n"
              "###.......\n"
              "##........\n"
              "#.........\n"
              "..........\n"
              "..........\n");
    // The same path filled draws the same pixels.
    DibCanvas f(10, 10, 0xFFFFFF);
    EmfMaker p = Picture(10, 10, 0x0000FF);
    p.Add(kBeginPath, {}).Add(kMoveToEx, {0, 0}).Add(kLineTo, {8, 0}).Add(kLineTo, {0, 8});
    p.Add(kCloseFigure, {}).Add(kEndPath, {}).Add(kFillPath, {0, 0, 0, 0});
    ASSERT_TRUE(PlayEmf(f, p.Bytes()));
    EXPECT_EQ(Map(f, 0xFF0000), Map(c, 0xFF0000));
}

TEST(MetafilePlayEmf, WidePensAndCurves) {
    // A flat-ended geometric pen 4 pixels wide along y = 5 covers rows 3 .. 6
    // (samples within 2 of the line, the lower edge left out).
    DibCanvas c(12, 10, 0xFFFFFF);
    EmfMaker m(12, 10);
    m.Add(kExtCreatePen, {1, 0, 0, 0, 0, 0x10000 | 0x200, 4, 0, 0x0000FF, 0, 0}).Add(kSelectObject, {1});
    m.Add(kPolyline, {0, 0, 0, 0, 2, 2, 5, 10, 5});
    ASSERT_TRUE(PlayEmf(c, m.Bytes()));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(c.Rgb(x, y), (x >= 2 && x < 10 && y >= 3 && y < 7) ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
    // An ellipse fills symmetrically about its centre (10.5: pixel x mirrors
    // 21 - x); a Bézier's one-pixel line runs through its ends and its top.
    DibCanvas e(22, 22, 0xFFFFFF), l(22, 22, 0xFFFFFF);
    EmfMaker n = Picture(22, 22, 0x000000);
    n.Add(kEllipse, {0, 0, 21, 21});
    ASSERT_TRUE(PlayEmf(e, n.Bytes()));
    EmfMaker b = Picture(22, 22, 0x000000, true);
    b.Add(kPolyBezier16, {0, 0, 0, 0, 4, 0 | (20 << 16), 7 | (0 << 16), 13 | (0 << 16), 20 | (20 << 16)});
    ASSERT_TRUE(PlayEmf(l, b.Bytes()));
    for (int y = 0; y < 21; ++y)
        for (int x = 1; x <= 20; ++x) ASSERT_EQ(e.Rgb(x, y), e.Rgb(21 - x, y)) << x << "," << y;
    EXPECT_EQ(e.Rgb(10, 10), 0u);
    EXPECT_EQ(e.Rgb(1, 1), 0xFFFFFFu);
    EXPECT_EQ(l.Rgb(0, 20), 0u);
    EXPECT_EQ(l.Rgb(10, 5), 0u);  // the curve's top, at 3/4 of its control height
    EXPECT_EQ(l.Rgb(10, 4), 0xFFFFFFu);
    EXPECT_EQ(l.Rgb(20, 20), 0xFFFFFFu);  // the end is left out
    int drawn = 0;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 22; ++y) drawn += l.Rgb(x, y) == 0;
    EXPECT_GE(drawn, 30);  // connected: at least one pixel a column and more on the steep flanks
}

TEST(MetafilePlayEmf, FrameFitsTheDestination) {
    // A 4 x 4 picture drawn into an 8 x 8 rectangle at (2, 2): twice as large.
    DibCanvas c(12, 12, 0xFFFFFF);
    EmfMaker m = Picture(4, 4, 0x00FF00);
    m.Add(kRectangle, {1, 1, 3, 2});
    ASSERT_TRUE(PlayEmf(c, m.Bytes(), {2, 2, 10, 10}));
    ExpectRect(c, 4, 4, 8, 6, 0x00FF00, 0xFFFFFF);
}

// A 2 x 2 24-bit DIB, bottom-up: red, green over blue, white.
std::vector<uint8_t> Dib2x2() {
    return pxtest::MakeDib(2, 2, 24, {}, {{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
}

void ExpectDib2x2(const DibCanvas &c, int x, int y, int scale) {
    const uint32_t want[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
    for (int j = 0; j < 2 * scale; ++j)
        for (int i = 0; i < 2 * scale; ++i) ASSERT_EQ(c.Rgb(x + i, y + j), want[j / scale][i / scale]) << i << "," << j;
}

TEST(MetafilePlayEmf, DibRecords) {
    const std::vector<uint8_t> dib = Dib2x2();
    const size_t info = pxtest::DibInfoSize(dib);
    {
        DibCanvas c(8, 8, 0);
        EmfMaker m(8, 8);
        m.StretchDib(1, 2, 4, 4, dib);
        ASSERT_TRUE(PlayEmf(c, m.Bytes()));
        ExpectDib2x2(c, 1, 2, 2);
        EXPECT_TRUE(c.OutsideIs(1, 2, 4, 4, 0));
    }
    {
        // SETDIBITSTODEVICE: bounds, dest, source, the DIB, usage, scans 0 .. 2.
        DibCanvas c(8, 8, 0);
        EmfMaker m(8, 8);
        std::vector<uint8_t> p;
        for (int32_t v : {0, 0, 0, 0, 3, 3, 0, 0, 2, 2, 76, static_cast<int32_t>(info), 76 + static_cast<int32_t>(info),
                          static_cast<int32_t>(dib.size() - info), 0, 0, 2})
            pxtest::PutLE32(p, static_cast<uint32_t>(v));
        p.insert(p.end(), dib.begin(), dib.end());
        m.AddBytes(kSetDiBitsToDevice, p);
        ASSERT_TRUE(PlayEmf(c, m.Bytes()));
        ExpectDib2x2(c, 3, 3, 1);
        EXPECT_TRUE(c.OutsideIs(3, 3, 2, 2, 0));
    }
    {
        // BITBLT of the DIB through a clip that keeps its left column.
        DibCanvas c(8, 8, 0);
        EmfMaker m(8, 8);
        m.Add(kIntersectClipRect, {0, 0, 1, 8});
        std::vector<uint8_t> p;
        for (int32_t v : {0, 0, 0, 0, 0, 0, 2, 2, static_cast<int32_t>(SRCCOPY), 0, 0, Bits(1), 0, 0, Bits(1), 0, 0,
                          0, 0, 100, static_cast<int32_t>(info), 100 + static_cast<int32_t>(info),
                          static_cast<int32_t>(dib.size() - info)})
            pxtest::PutLE32(p, static_cast<uint32_t>(v));
        p.insert(p.end(), dib.begin(), dib.end());
        m.AddBytes(kBitBlt, p);
        ASSERT_TRUE(PlayEmf(c, m.Bytes()));
        EXPECT_EQ(c.Rgb(0, 0), 0xFF0000u);
        EXPECT_EQ(c.Rgb(0, 1), 0x0000FFu);
        EXPECT_EQ(c.Rgb(1, 0), 0u);
        EXPECT_EQ(c.Rgb(1, 1), 0u);
    }
}

TEST(MetafilePlayEmf, ColoursReachEveryTargetDepth) {
    // The same picture on DIB sections of every depth, read back through the DC.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD table[256];
        } info{};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        info.h.biWidth = 6;
        info.h.biHeight = 6;
        info.h.biPlanes = 1;
        info.h.biBitCount = static_cast<WORD>(bits);
        const RGBQUAD colours[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
        for (int i = 0; i < 4; ++i) info.table[i] = colours[i];
        if (bits <= 8) info.h.biClrUsed = bits == 1 ? 2 : 4;
        HDC dc = CreateCompatibleDC(nullptr);
        void *pixels = nullptr;
        HBITMAP b = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
        ASSERT_TRUE(b);
        HGDIOBJ old = SelectObject(dc, b);
        EmfMaker m = Picture(6, 6, bits == 1 ? 0xFFFFFF : 0x0000FF);
        m.Add(kRectangle, {1, 1, 4, 4});
        const std::vector<uint8_t> emf = m.Bytes();
        ASSERT_TRUE(pxw::PlayEmfRecords(dc, emf.data(), emf.size(), RECT{0, 0, 6, 6}));
        EXPECT_EQ(GetPixel(dc, 2, 2), bits == 1 ? RGB(255, 255, 255) : RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 0, 3), RGB(0, 0, 0));
        SelectObject(dc, old);
        DeleteObject(b);
        DeleteDC(dc);
    }
}

// EXTTEXTOUTW at (x, y) of UTF-16 text, with options and a rectangle.
std::vector<int32_t> TextRecord(int32_t x, int32_t y, const std::u16string &text, uint32_t options, RECT rc) {
    std::vector<int32_t> p = {0, 0, 0, 0, 1, 0, 0, x, y, static_cast<int32_t>(text.size()), 76,
                              static_cast<int32_t>(options), rc.left, rc.top, rc.right, rc.bottom, 0};
    for (size_t i = 0; i < text.size(); i += 2)
        p.push_back(static_cast<int32_t>(text[i] | (i + 1 < text.size() ? static_cast<uint32_t>(text[i + 1]) << 16 : 0)));
    return p;
}

TEST(MetafilePlayEmf, OpaqueTextRectangle) {
    DibCanvas c(8, 8, 0xFFFFFF);
    EmfMaker m(8, 8);
    m.Add(kSetBkColor, {0x00FF00}).Add(kExtTextOutW, TextRecord(1, 1, u"", 2, RECT{1, 2, 5, 4}));
    ASSERT_TRUE(PlayEmf(c, m.Bytes()));
    ExpectRect(c, 1, 2, 5, 4, 0x00FF00, 0xFFFFFF);
}

TEST(MetafilePlayEmf, MalformedRecordsNeverReachOutside) {
    DibCanvas c(8, 8, 0xFFFFFF);
    const std::vector<uint8_t> dib = Dib2x2();
    EmfMaker good = Picture(8, 8, 0xFF0000, true);
    good.Add(kRectangle, {1, 1, 5, 5}).StretchDib(0, 0, 8, 8, dib).Add(kPolygon, {0, 0, 0, 0, 3, 0, 0, 5, 0, 0, 5});
    good.Add(kExtTextOutW, TextRecord(1, 1, u"Ab", 6, RECT{0, 0, 6, 6}));
    const std::vector<uint8_t> emf = good.Bytes();
    // Every truncation of a good stream, and every byte of it made 0xFF.
    for (size_t n = 0; n <= emf.size(); ++n) PlayEmf(c, std::vector<uint8_t>(emf.begin(), emf.begin() + n));
    for (size_t i = 0; i < emf.size(); ++i) {
        std::vector<uint8_t> bad = emf;
        bad[i] = 0xFF;
        PlayEmf(c, bad);
    }
    // Records whose counts or offsets point beyond them are skipped.
    struct Case {
        const char *name;
        uint32_t type;
        std::vector<int32_t> params;
    };
    const std::vector<Case> skipped = {
        {"polygon count", kPolygon, {0, 0, 0, 0, 0x7FFFFFFF, 1, 1}},
        {"polypolygon counts", kPolyPolygon, {0, 0, 0, 0, 2, 3, 2, 9, 0, 0, 1, 1, 2, 2}},
        {"polypolygon parts", kPolyPolygon, {0, 0, 0, 0, 0x40000000, 1, 1, 0, 0}},
        {"stretchdib offsets", 81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x7FFFFFF0, 40, 0, 100, 0, 0xCC0020, 2, 2}},
        {"bitblt offsets", kBitBlt, {0, 0, 0, 0, 0, 0, 2, 2, 0xCC0020, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 40, -8, 100}},
        {"short rectangle", kRectangle, {1}},
        {"clip region count", 75, {48, 1, 32, 1, 0x10000000, 16, 0, 0, 1, 1, 0, 0, 8, 8}},
    };
    for (const Case &k : skipped) {
        SCOPED_TRACE(k.name);
        c.Fill(0xFFFFFF);
        EmfMaker m = Picture(8, 8, 0xFF0000);
        m.Add(k.type, k.params).Add(kRectangle, {0, 0, 1, 1});
        EXPECT_TRUE(PlayEmf(c, m.Bytes()));
        EXPECT_EQ(c.Rgb(0, 0), 0x0000FFu);  // playing went on after it
    }
    // A record of size 0, or one reaching past the end, ends playing.
    for (uint32_t size : {0u, 4u, 6u, 0x1000u}) {
        EmfMaker m(8, 8);
        std::vector<uint8_t> raw;
        pxtest::PutLE32(raw, kRectangle);
        pxtest::PutLE32(raw, size);
        m.AddRaw(raw);
        EXPECT_FALSE(PlayEmf(c, m.Bytes())) << size;
    }
    std::vector<uint8_t> header = EmfMaker(8, 8).Bytes();
    header[80] = 0;  // szlMillimeters.cx of 0
    header[81] = 0;
    EXPECT_FALSE(PlayEmf(c, header));
}

// A WMF whose window is the canvas: one logical unit a pixel.
WmfMaker WmfPicture(int w, int h) {
    WmfMaker m;
    m.Add(0x0103, {MM_ANISOTROPIC}).Add(0x020B, {0, 0}).Add(0x020C, {h, w});
    return m;
}

bool PlayWmf(const DibCanvas &c, const std::vector<uint8_t> &wmf, int xExt = 0, int yExt = 0) {
    return pxw::PlayWmfRecords(c.Dc(), wmf.data(), wmf.size(), MM_ANISOTROPIC, xExt, yExt,
                               RECT{0, 0, c.Width(), c.Height()});
}

TEST(MetafilePlayWmf, ShapesObjectsAndTheWindow) {
    DibCanvas c(10, 10, 0xFFFFFF);
    WmfMaker m = WmfPicture(20, 20);  // two units a pixel
    // Brush in slot 0, pen in slot 1; the brush is deleted and a new one
    // takes its slot.
    m.Add(0x02FC, {0, 0x00FF, 0, 0}).Add(0x02FA, {5, 0, 0, 0, 0});
    m.Add(0x012D, {0}).Add(0x012D, {1});
    m.Add(0x041B, {10, 10, 2, 2});  // rectangle: bottom, right, top, left
    m.Add(0x01F0, {0}).Add(0x02FC, {0, 0xFF00, 0, 0}).Add(0x012D, {0});
    m.Add(0x0324, {3, 12, 12, 20, 12, 12, 20});  // polygon of three points
    ASSERT_TRUE(PlayWmf(c, m.Bytes()));
    EXPECT_EQ(Map(c, 0xFF0000),
              "..........\n"
              ".####.....\n"
              ".####.....\n"
              ".####.....\n"
              ".####.....\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n");
    EXPECT_EQ(c.Rgb(6, 6), 0x00FF00u);
    EXPECT_EQ(c.Rgb(9, 9), 0xFFFFFFu);
}

TEST(MetafilePlayWmf, DibRecords) {
    const std::vector<uint8_t> dib = Dib2x2();
    const std::vector<uint16_t> dibWords = pxtest::Words(dib);
    struct Case {
        const char *name;
        uint16_t function;
        std::vector<uint16_t> params;  // before the DIB
        int x, y, scale;
    };
    const std::vector<Case> cases = {
        // rop, usage, source h, w, y, x, destination h, w, y, x
        {"stretchdib", 0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 4, 4, 1, 2}, 2, 1, 2},
        // usage, scans, first scan, source y, x, h, w, destination y, x
        {"setdibtodev", 0x0D33, {0, 2, 0, 0, 0, 2, 2, 5, 4}, 4, 5, 1},
        // rop, source h, w, y, x, destination h, w, y, x
        {"dibstretchblt", 0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 6, 6, 0, 0}, 0, 0, 3},
        // rop, source y, x, h, w, destination y, x
        {"dibbitblt", 0x0940, {0x0020, 0x00CC, 0, 0, 2, 2, 1, 1}, 1, 1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibCanvas c(8, 8, 0);
        WmfMaker m = WmfPicture(8, 8);
        std::vector<uint16_t> words = k.params;
        words.insert(words.end(), dibWords.begin(), dibWords.end());
        m.AddWords(k.function, words);
        ASSERT_TRUE(PlayWmf(c, m.Bytes()));
        ExpectDib2x2(c, k.x, k.y, k.scale);
        EXPECT_TRUE(c.OutsideIs(k.x, k.y, 2 * k.scale, 2 * k.scale, 0));
    }
}

TEST(MetafilePlayWmf, MalformedRecordsNeverReachOutside) {
    DibCanvas c(8, 8, 0xFFFFFF);
    WmfMaker good = WmfPicture(8, 8);
    good.Add(0x02FC, {0, 0x00FF, 0, 0}).Add(0x012D, {0}).Add(0x041B, {5, 5, 1, 1});
    good.Add(0x0538, {2, 3, 3, 0, 0, 5, 0, 0, 5, 1, 1, 6, 1, 1, 6});
    std::vector<uint16_t> words = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 4, 4, 1, 2};
    const std::vector<uint16_t> dib = pxtest::Words(Dib2x2());
    words.insert(words.end(), dib.begin(), dib.end());
    good.AddWords(0x0F43, words);
    good.Add(0x0A32, {1, 1, 2, 6, 0, 0, 6, 6, 0x6241, 3, 4});  // EXTTEXTOUT "Ab", clipped, opaque, advances
    const std::vector<uint8_t> wmf = good.Bytes();
    for (size_t n = 0; n <= wmf.size(); ++n) PlayWmf(c, std::vector<uint8_t>(wmf.begin(), wmf.begin() + n));
    for (size_t i = 0; i < wmf.size(); ++i) {
        std::vector<uint8_t> bad = wmf;
        bad[i] = 0xFF;
        PlayWmf(c, bad);
    }
    // A polygon claiming more points than it holds is skipped; a record of
    // fewer than 3 words ends playing.
    WmfMaker m = WmfPicture(8, 8);
    m.Add(0x02FC, {0, 0x00FF, 0, 0}).Add(0x012D, {0}).Add(0x0324, {0x7FFF, 1, 1}).Add(0x041B, {1, 1, 0, 0});
    c.Fill(0xFFFFFF);
    EXPECT_TRUE(PlayWmf(c, m.Bytes()));
    EXPECT_EQ(c.Rgb(0, 0), 0xFF0000u);
    std::vector<uint8_t> shortRecord = WmfPicture(8, 8).Bytes();
    shortRecord[shortRecord.size() - 6] = 2;  // the EOF record claims 2 words
    EXPECT_FALSE(PlayWmf(c, shortRecord));
}

// Hostile values that must neither convert an absurd value nor make work
// without bound: a world transform that sends an arc's box to infinity
// (the arc's angles are then NaN), and a full object table that every
// further create record would search again.
TEST(MetafilePlayEmf, ArcBeyondAnyDeviceDrawsNothing) {
    DibCanvas c(8, 8, 0xFFFFFF);
    for (uint32_t type : {45u, 46u, 47u, 55u}) {  // Arc, Chord, Pie, ArcTo
        SCOPED_TRACE(type);
        EmfMaker m = Picture(8, 8, 0xFF0000, true);
        // Eight left-multiplies by 3e38 leave a finite scale of about 7e305.
        for (int i = 0; i < 8; ++i) m.Add(kModifyWorldTransform, {Bits(3e38f), 0, 0, Bits(1), 0, 0, 2});
        m.Add(type, {0, 0, 2000000000, 8, 8, 4, 0, 4});
        c.Fill(0xFFFFFF);
        EXPECT_TRUE(PlayEmf(c, m.Bytes()));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(c.Rgb(x, y), 0xFFFFFFu) << x << "," << y;
    }
}

TEST(MetafilePlayEmf, WidestDashedPenStaysBounded) {
    // PS_ALTERNATE with round ends, 2^30 wide (drawn a million pixels
    // wide): each one-pixel dash of the arc is a pair of discs that cover
    // the canvas, and the outline stops at its bound of points.
    DibCanvas c(8, 8, 0xFFFFFF);
    EmfMaker m = Picture(8, 8, 0xFF0000);
    m.Add(kCreatePen, {2, 0x0808, 0x40000000, 0, 0x00FF00}).Add(kSelectObject, {2});
    m.Add(45, {0, 0, 50000, 50000, 0, 25000, 25000, 0});  // Arc
    EXPECT_TRUE(PlayEmf(c, m.Bytes()));
    std::string covered;
    for (int y = 0; y < 8; ++y) covered += "########\n";
    EXPECT_EQ(Map(c, 0x00FF00), covered);
}

TEST(MetafilePlayWmf, FullObjectTableStillTakesTheLowestFreeSlot) {
    DibCanvas c(8, 8, 0xFFFFFF);
    WmfMaker m = WmfPicture(8, 8);
    // 65535 brushes fill the table; many more find no slot and are dropped.
    for (int i = 0; i < 0xFFFF + 200000; ++i) m.Add(0x02FC, {0, 0x00FF, 0, 0});
    m.Add(0x01F0, {5}).Add(0x02FC, {0, 0xFF00, 0, 0});  // DeleteObject 5, a green brush into slot 5
    m.Add(0x012D, {5}).Add(0x041B, {5, 5, 1, 1});
    EXPECT_TRUE(PlayWmf(c, m.Bytes()));
    EXPECT_EQ(c.Rgb(2, 2), 0x00FF00u);
}

}  // namespace
