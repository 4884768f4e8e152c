// Text drawn into image buffers, by relations between the targets, flags
// and boxes, and single glyphs against Pillow's FreeType rendering of the
// same file at the same size. DejaVu Sans is pinned by its file.
#include "gdi/test_hooks.h"
#include "pexilar30.h"
#include "support/fonts.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pxtest::DejaVu;

// A white RGB image; Ink lists the pixels that are no longer white.
struct Rgb {
    UINT32 w, h;
    std::vector<BYTE> px;
    Rgb(UINT32 width, UINT32 height) : w(width), h(height), px(static_cast<size_t>(width) * height * 3, 255) {}
    UINT32 Stride() const { return w * 3; }
    // Coordinates are (x, y) from the start of the buffer, whichever way up the text was drawn. A
    // pixel counts when one channel differs from 255, so white text would leave no ink.
    std::set<std::pair<int, int>> Ink() const {
        std::set<std::pair<int, int>> s;
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x) {
                const BYTE *p = &px[(static_cast<size_t>(y) * w + x) * 3];
                if (p[0] != 255 || p[1] != 255 || p[2] != 255) s.insert({static_cast<int>(x), static_cast<int>(y)});
            }
        return s;
    }
};

using PixelSet = std::set<std::pair<int, int>>;

// The transparency and the callback are library settings that outlast a call, so they are put back
// around each test. The count of live GDI objects, taken once the font is pinned, must be the same
// at the end, which makes every test here a leak check too, including those whose calls fail.
class LibraryText : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pxtest::PinDejaVuSans()) GTEST_SKIP() << "no " << pxtest::kDejaVuSansFile;
        _PX3SetTextTransparency(1.0);
        objects_ = pxw::LiveGdiObjects();
    }
    void TearDown() override {
        _PX3SetTextTransparency(1.0);
        _PX3SetCallback(nullptr, 0);
        // Every call gives back the DCs, fonts and bitmaps it made.
        EXPECT_EQ(pxw::LiveGdiObjects(), objects_);
    }
    size_t objects_ = 0;
    const LOGFONTA font_ = DejaVu(-20);
};

TEST_F(LibraryText, BoxRulesAndEmptyText) {
    struct Case {
        const char *name;
        RECT box;
        const void *text;
        UINT32 format, flags;
        BOOL result;
        int error;
        bool draws;
    };
    // U+0100 is stored as the bytes 00 01, so a check for empty text that reads one byte would
    // take this string for an empty one. With flag 4 the check must read a whole 16-bit unit.
    static const char16_t kWideFirstByteZero[] = u"\u0100b";  // its first byte is 0 in UTF-16LE
    // Two kinds of unusable box are told apart. An inverted one is an error (5), while one that
    // passes the 120 by 40 image by a single pixel, 121 or 41, succeeds and draws nothing. With
    // format 0 only the box's corner matters, so a box without area still draws, whereas with
    // DT_SINGLELINE it does not.
    const Case cases[] = {
        {"inverted horizontally", {50, 0, 10, 20}, "x", 0, 0, FALSE, 5, false},
        {"inverted vertically", {0, 30, 10, 20}, "x", 0, 0, FALSE, 5, false},
        {"right past the image", {0, 0, 121, 30}, "x", 0, 0, TRUE, 0, false},
        {"bottom past the image", {0, 0, 100, 41}, "x", 0, 0, TRUE, 0, false},
        {"empty text", {0, 0, 100, 30}, "", 0, 0, TRUE, 0, false},
        {"empty wide text", {0, 0, 100, 30}, u"", 0, 4, TRUE, 0, false},
        {"wide text starting with a zero byte", {0, 0, 100, 30}, kWideFirstByteZero, 0, 4, TRUE, 0, true},
        {"box without area", {5, 5, 5, 30}, "x", DT_SINGLELINE, 0, TRUE, 0, false},
        {"format 0 measures", {2, 3, 2, 3}, "Hi", 0, 0, TRUE, 0, true},
        {"DT_CALCRECT still draws", {0, 0, 120, 40}, "Hi", DT_CALCRECT | DT_SINGLELINE, 0, TRUE, 0, true},
    };
    for (const Case &k : cases) {
        Rgb img(120, 40);
        EXPECT_EQ(_PX3DrawTextOnRGB2(img.px.data(), img.w, img.h, img.Stride(), k.text, &font_, &k.box, k.format,
                                     k.flags, 0),
                  k.result)
            << k.name;
        // The first two cases leave error 5 and the later ones expect 0, so a call that succeeds
        // must also reset the last error.
        EXPECT_EQ(_PX3GetLastError(), k.error) << k.name;
        EXPECT_EQ(!img.Ink().empty(), k.draws) << k.name;
    }
    Rgb img(120, 40);
    const RECT box{0, 0, 100, 30};
    EXPECT_FALSE(_PX3DrawTextOnRGB2(nullptr, 120, 40, 360, "x", &font_, &box, 0, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DrawTextOnRGB2(img.px.data(), 120, 40, 360, nullptr, &font_, &box, 0, 0, 0));
    EXPECT_FALSE(_PX3DrawTextOnRGB2(img.px.data(), 120, 40, 360, "x", nullptr, &box, 0, 0, 0));
    EXPECT_FALSE(_PX3DrawTextOnRGB2(img.px.data(), 120, 40, 360, "x", &font_, nullptr, 0, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DrawTextOnRGB(img.px.data(), 120, 40, 360, "x", "DejaVu Sans", -20, nullptr, 0, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // One image served all the refused calls, so this shows that none of them drew before checking
    // its arguments.
    EXPECT_TRUE(img.Ink().empty());
}

TEST_F(LibraryText, TransparencyIsClampedAndWeighsTheColour) {
    struct Case {
        double level;
        int value;  // of every text pixel's channels, black on white; -1: nothing drawn
    };
    // Blending 0 onto 255 at weight a leaves T[255 - a][255] = trunc(255 * ((255 - a) / 255)).
    for (const Case &k : {Case{1.5, 0}, Case{1.0, 0}, Case{-2, -1}, Case{NAN, -1}, Case{0.5, 128}}) {
        // Values out of range are accepted, not refused: 1.5 acts as 1.0, and -2 and NAN act as 0,
        // which leaves the image white.
        EXPECT_TRUE(_PX3SetTextTransparency(k.level));
        Rgb img(120, 40);
        const RECT box{0, 0, 0, 0};
        ASSERT_TRUE(_PX3DrawTextOnRGB2(img.px.data(), img.w, img.h, img.Stride(), "Wave", &font_, &box, 0, 0, 0));
        const PixelSet ink = img.Ink();
        EXPECT_EQ(ink.empty(), k.value < 0) << k.level;
        for (const auto &p : ink) {
            const BYTE *px = &img.px[(static_cast<size_t>(p.second) * img.w + p.first) * 3];
            // Plain text has no grey edges, so every inked pixel carries the same value. At 0.5
            // the weight is trunc(127.5) = 127, and 255 - 127 = 128 remains.
            ASSERT_EQ(px[0], k.value) << k.level;
            ASSERT_EQ(px[1], k.value);
            ASSERT_EQ(px[2], k.value);
        }
    }
}

// The text's pixels on each target, drawn at the same box: one set.
TEST_F(LibraryText, SamePixelsOnEveryTarget) {
    const RECT box{3, 4, 117, 36};
    const char *text = "Quartz &glyph";
    const UINT32 w = 120, h = 40, format = DT_SINGLELINE | DT_CENTER;
    Rgb rgb(w, h);
    ASSERT_TRUE(_PX3DrawTextOnRGB2(rgb.px.data(), w, h, rgb.Stride(), text, &font_, &box, format, 0, 0));
    const PixelSet expected = rgb.Ink();
    // Without this, targets that all stayed blank would compare equal.
    ASSERT_FALSE(expected.empty());

    // Index 0 is white and index 1 black, so the zero-filled buffer is a white page and any
    // nonzero byte is ink.
    const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    std::vector<BYTE> eight(static_cast<size_t>(w) * h + 5, 0);
    ASSERT_TRUE(_PX3DrawTextOn8Bit2(eight.data(), w, h, w, text, &font_, &box, format, 0, 1, palette, 2));
    PixelSet eightSet;
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            if (eight[y * w + x]) eightSet.insert({static_cast<int>(x), static_cast<int>(y)});
    EXPECT_EQ(eightSet, expected);

    // A row of 120 pixels needs 15 bytes; the sixteenth is padding. The scan below runs over all
    // 128 bits, so a padding bit changed by the call would appear as ink at x 120 to 127 and break
    // the comparison.
    const UINT32 stride = 16;
    for (BOOL bitValue : {TRUE, FALSE}) {
        // The page starts as the opposite of the bit being drawn, so that ink can be told from
        // background for both values.
        std::vector<BYTE> one(static_cast<size_t>(stride) * h, bitValue ? 0x00 : 0xFF);
        ASSERT_TRUE(_PX3DrawTextOn1Bit2(one.data(), w, h, stride, text, &font_, &box, format, 0, bitValue));
        PixelSet oneSet;
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < stride * 8; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
                const bool bit = (one[y * stride + x / 8] >> (7 - x % 8)) & 1;
                if (bit == static_cast<bool>(bitValue)) oneSet.insert({static_cast<int>(x), static_cast<int>(y)});
            }
        EXPECT_EQ(oneSet, expected) << "bitValue " << bitValue;
    }

    // The colour index must name a palette entry.
    EXPECT_FALSE(_PX3DrawTextOn8Bit2(eight.data(), w, h, w, text, &font_, &box, format, 0, 2, palette, 2));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Index 0 would be in range here, so it is the null palette that is refused.
    EXPECT_FALSE(_PX3DrawTextOn8Bit2(eight.data(), w, h, w, text, &font_, &box, format, 0, 0, nullptr, 2));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST_F(LibraryText, RgbaAlphaModes) {
    const RECT box{0, 0, 0, 0};
    const UINT32 w = 100, h = 30;
    const UINT32 colour = 0x80FF0000;  // blue, alpha 0x80
    struct Case {
        UINT32 flags;
        BYTE expect[4];  // a text pixel of an image of (10, 20, 30, 40)
    };
    // Bits 8 and 16 choose the mode and bit 1 exchanges red and blue. Mode 24 is not the sum of 8
    // and 16: it blends the colour but keeps the alpha of 40 already there. SetUp leaves the
    // transparency at 1.0, so the blended modes end at the full text colour.
    const Case cases[] = {
        {8, {10, 20, 30, 0x80}},   // only the alpha
        {9, {10, 20, 30, 0x80}},   // the exchange changes nothing here
        {16, {0, 0, 255, 0x80}},   // the colour as it is
        {17, {255, 0, 0, 0x80}},   // red and blue exchanged
        {0, {0, 0, 255, 255}},     // blended at the transparency, its alpha stored
        {24, {0, 0, 255, 40}},     // blended, the alpha kept
    };
    for (const Case &k : cases) {
        std::vector<BYTE> img(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < img.size(); i += 4) img[i] = 10, img[i + 1] = 20, img[i + 2] = 30, img[i + 3] = 40;
        const std::vector<BYTE> before = img;
        ASSERT_TRUE(_PX3DrawTextOnRGBA2(img.data(), w, h, w * 4, "IH", &font_, &box, 0, k.flags, colour));
        size_t changed = 0;
        for (size_t i = 0; i < img.size(); i += 4) {
            // Pixels equal to their old value count as background. No expected value equals (10,
            // 20, 30, 40), so a correctly drawn text pixel is never skipped.
            if (std::memcmp(&img[i], &before[i], 4) == 0) continue;
            ++changed;
            ASSERT_EQ(std::vector<BYTE>(img.begin() + i, img.begin() + i + 4),
                      std::vector<BYTE>(k.expect, k.expect + 4))
                << "flags " << k.flags;
        }
        // Guards the loop above, which would pass without comparing anything if no pixel had
        // changed.
        EXPECT_GT(changed, 20u) << "flags " << k.flags;
    }
}

TEST_F(LibraryText, RedBlueExchangeOnRgbAndSmoothText) {
    const RECT box{0, 0, 100, 30};
    for (UINT32 flags : {0u, 1u}) {
        for (bool smooth : {false, true}) {
            Rgb img(100, 30);
            if (smooth)
                ASSERT_TRUE(_PX3DrawSmoothTextOnRGB2(img.px.data(), 100, 30, 300, "Il", &font_, 1, &box,
                                                     DT_SINGLELINE, flags, RGB(255, 0, 0)));
            else
                ASSERT_TRUE(_PX3DrawTextOnRGB2(img.px.data(), 100, 30, 300, "Il", &font_, &box, DT_SINGLELINE, flags,
                                               RGB(255, 0, 0)));
            const PixelSet ink = img.Ink();
            ASSERT_FALSE(ink.empty());
            // The set is ordered by x and then y, so this is the topmost pixel of the leftmost
            // inked column. Smooth text is drawn at scale 1, which gives hard edges, so that pixel
            // has the pure colour in both forms.
            const BYTE *p = &img.px[(static_cast<size_t>(ink.begin()->second) * 100 + ink.begin()->first) * 3];
            const BYTE red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
            EXPECT_EQ(std::memcmp(p, flags ? blue : red, 3), 0) << flags << smooth;
        }
    }
}

TEST_F(LibraryText, BottomUpFlagMirrorsRows) {
    const UINT32 w = 90, h = 50;
    // The empty box goes with format 0 and is placed by its corner; the other is aligned right
    // inside real edges. The test on box.right picks the format for each.
    for (const RECT &box : {RECT{0, 0, 0, 0}, RECT{5, 7, 85, 40}}) {
        Rgb down(w, h), up(w, h);
        ASSERT_TRUE(_PX3DrawTextOnRGB2(down.px.data(), w, h, w * 3, "Fig", &font_, &box, box.right ? DT_RIGHT : 0, 0,
                                       0));
        ASSERT_TRUE(
            _PX3DrawTextOnRGB2(up.px.data(), w, h, w * 3, "Fig", &font_, &box, box.right ? DT_RIGHT : 0, 2, 0));
        PixelSet mirrored;
        // The whole image is mirrored, box included: with h = 50, ink on row 7 moves to row 42.
        for (const auto &p : down.Ink()) mirrored.insert({p.first, static_cast<int>(h) - 1 - p.second});
        EXPECT_FALSE(mirrored.empty());
        EXPECT_EQ(up.Ink(), mirrored);
    }
}

TEST_F(LibraryText, MeasuredBoxHoldsEveryDrawnPixel) {
    struct Case {
        const char *text;
        LONG height;
    };
    // The texts cover a second line, descenders, a tab and an ampersand prefix. The positive
    // height 22 asks for a cell height, where the negative ones ask for a character height.
    for (const Case &k : {Case{"Hello", -20}, Case{"Two\nlines", -16}, Case{"jgpqy|", 22}, Case{"W\tW", -30},
                          Case{"&Mnemonic", -18}}) {
        const LOGFONTA f = DejaVu(k.height);
        // A box without area gives only the origin (7, 5). Measuring and drawing get the same box
        // and format, so the measured size must hold the ink, with the right and bottom edges
        // excluded.
        const RECT at{7, 5, 7, 5};
        UINT32 mw = 0, mh = 0;
        ASSERT_TRUE(_PX3GetTextLineSize2(k.text, &f, &at, 0, 0, &mw, &mh));
        ASSERT_GT(mw, 0u);
        Rgb img(200, 120);
        ASSERT_TRUE(_PX3DrawTextOnRGB2(img.px.data(), img.w, img.h, img.Stride(), k.text, &f, &at, 0, 0, 0));
        const PixelSet ink = img.Ink();
        ASSERT_FALSE(ink.empty()) << k.text;
        for (const auto &p : ink) {
            EXPECT_GE(p.first, 7) << k.text;
            EXPECT_LT(p.first, 7 + static_cast<int>(mw)) << k.text;
            EXPECT_GE(p.second, 5) << k.text;
            EXPECT_LT(p.second, 5 + static_cast<int>(mh)) << k.text;
        }
    }
    UINT32 one = 0, two = 0, w = 0;
    const RECT at{0, 0, 0, 0};
    ASSERT_TRUE(_PX3GetTextLineSize2("a", &font_, &at, 0, 0, &w, &one));
    ASSERT_TRUE(_PX3GetTextLineSize2("a\r\nb", &font_, &at, 0, 0, &w, &two));
    // The pair \r\n counts as one line break; as two it would give three lines.
    EXPECT_EQ(two, 2 * one);
    EXPECT_TRUE(_PX3GetTextLineSize2("", &font_, &at, 0, 0, &w, &one));
    // Both variables still hold sizes from the calls above, so the zeros must have been written by
    // the call for empty text.
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(one, 0u);
    EXPECT_FALSE(_PX3GetTextLineSize2("a", &font_, &at, 0, 0, nullptr, &one));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetTextLineSize("a", "DejaVu Sans", -20, &at, 0, 0, &w, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST_F(LibraryText, FaceFormsMatchTheirLogFont) {
    LOGFONTA made = DejaVu(-20);
    // The name-and-height form gives its caller no way to choose these two fields, so they are set
    // by hand here to match what that form uses.
    made.lfPitchAndFamily = 48;
    made.lfCharSet = ANSI_CHARSET;
    const RECT box{0, 0, 0, 0};
    Rgb a(120, 40), b(120, 40);
    ASSERT_TRUE(_PX3DrawTextOnRGB(a.px.data(), 120, 40, 360, "Face", "DejaVu Sans", -20, &box, 0, 0, 0));
    ASSERT_TRUE(_PX3DrawTextOnRGB2(b.px.data(), 120, 40, 360, "Face", &made, &box, 0, 0, 0));
    // Whole buffers are compared, so position, shape and colour must all agree.
    EXPECT_EQ(a.px, b.px);
    UINT32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    ASSERT_TRUE(_PX3GetTextLineSize("Face", "DejaVu Sans", -20, &box, 0, 0, &w1, &h1));
    ASSERT_TRUE(_PX3GetTextLineSize2("Face", &made, &box, 0, 0, &w2, &h2));
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
}

// Each GDI call of the drawing failing in turn ends with its code.
TEST_F(LibraryText, GdiFailuresReportTheirCodes) {
    LOGFONTA made = DejaVu(-20);
    made.lfPitchAndFamily = 48;
    made.lfCharSet = ANSI_CHARSET;
    const RECT box{0, 0, 0, 0};
    Rgb a(120, 40);
    struct Case {
        const char *call;
        int error;
    };
    // Failing to make a font gives 18, failing to get or use a DC gives 10. When SelectObject
    // fails a DC already exists, and the object count in TearDown checks that it is released on
    // that path too.
    for (const Case &k : {Case{"CreateFontA", 18}, Case{"CreateCompatibleDC", 10}, Case{"CreateFontIndirectA", 18},
                          Case{"SelectObject", 10}}) {
        pxw::FailNextCall(k.call);
        // Only the name-and-height form is used for CreateFontA; the other failures are provoked
        // through the form that takes a LOGFONT.
        const BOOL ok = std::strcmp(k.call, "CreateFontA") == 0
                            ? _PX3DrawTextOnRGB(a.px.data(), 120, 40, 360, "x", "DejaVu Sans", -20, &box, 0, 0, 0)
                            : _PX3DrawTextOnRGB2(a.px.data(), 120, 40, 360, "x", &made, &box, 0, 0, 0);
        EXPECT_FALSE(ok) << k.call;
        EXPECT_EQ(_PX3GetLastError(), k.error) << k.call;
        pxw::FailNextCall("");
    }
}

std::vector<int> gSteps;
BOOL PX_STDCALL RecordStep(INT32 step, INT32 count, UINT_PTR user) {
    // A count other than 9 is recorded as a negative number, such as -108 for 8, so a wrong total
    // shows up in the comparison of steps.
    gSteps.push_back(count == 9 ? step : -100 - count);
    // Returning FALSE cancels the call. The user value names the step to stop at: 99 is never
    // reached, 3 stops at step 3.
    return static_cast<INT32>(user) != step;
}

TEST_F(LibraryText, SmoothTextStepsScalesAndCancel) {
    const RECT box{2, 2, 118, 38};
    const UINT32 format = DT_SINGLELINE | DT_VCENTER;
    Rgb hard(120, 40), plain(120, 40), smooth(120, 40);
    _PX3SetCallback(RecordStep, 99);
    gSteps.clear();
    ASSERT_TRUE(_PX3DrawSmoothTextOnRGB2(smooth.px.data(), 120, 40, 360, "Smooth", &font_, 4, &box, format, 0, 0));
    // Steps 2 and 7 are not reported for this call, so the gaps are part of what is expected. The
    // name-and-height form below must report the same list.
    EXPECT_EQ(gSteps, (std::vector<int>{0, 1, 3, 4, 5, 6, 8}));
    gSteps.clear();
    ASSERT_TRUE(
        _PX3DrawSmoothTextOnRGB(smooth.px.data(), 120, 40, 360, "Smooth", "DejaVu Sans", -20, 4, &box, format, 0, 0));
    EXPECT_EQ(gSteps, (std::vector<int>{0, 1, 3, 4, 5, 6, 8}));
    _PX3SetCallback(RecordStep, 3);
    Rgb cancelled(120, 40);
    EXPECT_FALSE(
        _PX3DrawSmoothTextOnRGB2(cancelled.px.data(), 120, 40, 360, "Smooth", &font_, 4, &box, format, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // The caller's image may only be written after step 3, or cancelling there would leave part of
    // the text in it.
    EXPECT_TRUE(cancelled.Ink().empty());
    // The callback would otherwise go on cancelling at step 3 in the calls below.
    _PX3SetCallback(nullptr, 0);

    // Scale 4 gives grey edges; scale 1 hard ones, the pixels of plain text.
    bool grey = false;
    for (BYTE v : smooth.px) grey = grey || (v != 0 && v != 255);
    EXPECT_TRUE(grey);
    ASSERT_TRUE(_PX3DrawSmoothTextOnRGB2(hard.px.data(), 120, 40, 360, "Smooth", &font_, 1, &box, format, 0, 0));
    ASSERT_TRUE(_PX3DrawTextOnRGB2(plain.px.data(), 120, 40, 360, "Smooth", &font_, &box, format, 0, 0));
    EXPECT_EQ(hard.px, plain.px);

    Rgb untouched(120, 40);
    // Scale 0 succeeds and draws nothing, while a negative scale is a bad argument.
    EXPECT_TRUE(_PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &font_, 0, &box, format, 0, 0));
    EXPECT_FALSE(_PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &font_, -1, &box, format, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    const RECT inverted{50, 2, 10, 38};
    EXPECT_FALSE(
        _PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &font_, 2, &inverted, format, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // One pixel too wide is treated as in plain text: success, with nothing drawn.
    const RECT outside{0, 0, 121, 38};
    EXPECT_TRUE(_PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &font_, 2, &outside, format, 0, 0));
    // Scaled sizes are 64-bit: a box that cannot be had is out of memory, a
    // font height past 32 bits a bad argument.
    LOGFONTA tiny = DejaVu(-1);
    // The height becomes -100000000, which still fits in 32 bits, but the box of 116 by 36 grows
    // to 11600000000 by 3600000000 pixels.
    EXPECT_FALSE(
        _PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &tiny, 100000000, &box, format, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 1);
    // Here 20 * 2147483647 = 42949672940 does not fit. The scaled box is impossible as well, so
    // the error 5 shows that the font height is judged before memory is asked for.
    EXPECT_FALSE(
        _PX3DrawSmoothTextOnRGB2(untouched.px.data(), 120, 40, 360, "x", &font_, 0x7FFFFFFF, &box, format, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(untouched.Ink().empty());
}

// Single glyphs drawn on a 1-bit image equal Pillow's bilevel FreeType mask
// of the same file at the same em size, once both are trimmed to their ink.
TEST_F(LibraryText, SingleGlyphsMatchPillow) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "no Pillow for /usr/bin/python3";
    const std::string glyphs = "AgW@%&Rfj8";
    const int size = 29;
    // Prints one line per glyph, its rows joined by spaces. Rows without ink are dropped wherever
    // they are, so the gap under the dot of 'j' goes too, while columns are cut only at the outer
    // edges. The loop below must trim in the same way.
    const char *script = R"(
import sys
from PIL import ImageFont
font = ImageFont.truetype(sys.argv[1], int(sys.argv[2]))
for c in sys.argv[3]:
    m = font.getmask(c, "1")
    w, h = m.size
    rows = [''.join('1' if m.getpixel((x, y)) else '0' for x in range(w)) for y in range(h)]
    rows = [r for r in rows if '1' in r]
    cols = [x for x in range(w) if any(r[x] == '1' for r in rows)]
    print(' '.join(r[cols[0]:cols[-1] + 1] for r in rows))
)";
    std::string out;
    ASSERT_EQ(pxtest::RunPython(script, {pxtest::kDejaVuSansFile, std::to_string(size), glyphs}, &out), 0);
    std::istringstream lines(out);
    // A negative height is the em size in pixels, which is also what Pillow's size means.
    const LOGFONTA f = DejaVu(-size);
    for (char c : glyphs) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << c;
        const UINT32 w = 64, h = 64, stride = 8;
        std::vector<BYTE> img(stride * h, 0);
        // A single '&' would be taken as a mnemonic prefix, so it is doubled to draw one
        // ampersand.
        const char text[3] = {c, c == '&' ? '&' : '\0', 0};
        // A box wider than the glyph: ink past the advance (the bar of 'f')
        // stays inside.
        const RECT box{0, 0, 64, 64};
        ASSERT_TRUE(_PX3DrawTextOn1Bit2(img.data(), w, h, stride, text, &f, &box,
                                        DT_SINGLELINE | DT_CENTER | DT_VCENTER, 0, TRUE));
        std::vector<std::string> rows;
        for (UINT32 y = 0; y < h; ++y) {
            std::string r;
            for (UINT32 x = 0; x < w; ++x) r += ((img[y * stride + x / 8] >> (7 - x % 8)) & 1) ? '1' : '0';
            if (r.find('1') != std::string::npos) rows.push_back(r);
        }
        ASSERT_FALSE(rows.empty()) << c;
        // The starting values are wider than any ink, so the first row replaces them. The limits
        // span all rows, which keeps the rows aligned with each other after the cut. Blank rows
        // are already gone, so find cannot miss.
        size_t first = w, last = 0;
        for (const std::string &r : rows) {
            first = std::min(first, r.find('1'));
            last = std::max(last, r.rfind('1'));
        }
        std::string ours;
        for (const std::string &r : rows) ours += (ours.empty() ? "" : " ") + r.substr(first, last - first + 1);
        EXPECT_EQ(ours, expected) << "glyph " << c;
    }
}

}  // namespace
