// The layer's text: font objects, matching and metrics, ExtTextOut's
// placement, DrawTextEx's layout, and threads drawing side by side. Drawn in
// DejaVu Sans pinned by file.
#include "pexilar_win.h"
#include "support/dib_canvas.h"
#include "support/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using pxtest::DibCanvas;
using pxtest::DejaVu;

// The top byte is 0, so an untouched pixel matches in both the masked Rgb() reads and the full
// 32-bit compare of OutsideIs().
constexpr uint32_t kWhite = 0xFFFFFF;

// The bounding box of pixels that differ from `background` (empty when none).
RECT Ink(const DibCanvas &c, uint32_t background = kWhite) {
    // Starts inside out so the first differing pixel sets all four edges. A lone pixel at (3, 4)
    // gives {3, 4, 4, 5}: right and bottom are exclusive. With no such pixel right stays 0, which
    // the tests use to tell a blank canvas.
    RECT r{c.Width(), c.Height(), 0, 0};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.Rgb(x, y) != background) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

bool Inside(const RECT &inner, const RECT &outer) {
    // An empty inner rectangle counts as inside, so a caller that needs something drawn must check
    // for ink separately.
    return inner.left >= inner.right || (inner.left >= outer.left && inner.top >= outer.top &&
                                         inner.right <= outer.right && inner.bottom <= outer.bottom);
}

// A canvas with a DejaVu Sans font selected, black text on white, transparent.
class TextCanvas : public DibCanvas {
public:
    TextCanvas(int w, int h, const LOGFONTA &font) : DibCanvas(w, h, kWhite) {
        font_ = CreateFontIndirectA(&font);
        old_ = SelectObject(Dc(), font_);
        SetBkMode(Dc(), TRANSPARENT);
    }
    ~TextCanvas() {
        // Runs before the base destructor, while the DC still exists. The old font goes back first
        // so that font_ is no longer selected when it is deleted.
        SelectObject(Dc(), old_);
        DeleteObject(font_);
    }
    TEXTMETRICA Metrics() const {
        TEXTMETRICA tm{};
        GetTextMetricsA(Dc(), &tm);
        return tm;
    }
    SIZE Extent(const char *s) const {
        SIZE size{};
        GetTextExtentPoint32A(Dc(), s, static_cast<int>(std::strlen(s)), &size);
        return size;
    }

private:
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

class LayerText : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test measures a substitute font.
        if (!pxtest::PinDejaVuSans()) GTEST_SKIP() << "no " << pxtest::kDejaVuSansFile;
    }
};

TEST_F(LayerText, FontObjectsRoundTripAndSelect) {
    LOGFONTA in = DejaVu(-17, FW_BOLD);
    in.lfItalic = 1;
    in.lfUnderline = 1;
    in.lfQuality = NONANTIALIASED_QUALITY;
    HFONT f = CreateFontIndirectA(&in);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(GetObject(f, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    LOGFONTA out{};
    EXPECT_EQ(GetObject(f, sizeof out, &out), static_cast<int>(sizeof(LOGFONTA)));
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    // CreateFontA fills the same fields.
    HFONT g = CreateFontA(-17, 0, 0, 0, FW_BOLD, 1, 1, 0, 0, 0, 0, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS,
                          "DejaVu Sans");
    LOGFONTA viaArgs{};
    ASSERT_EQ(GetObject(g, sizeof viaArgs, &viaArgs), static_cast<int>(sizeof(LOGFONTA)));
    EXPECT_EQ(std::memcmp(&in, &viaArgs, sizeof in), 0);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(dc, f);
    // SelectObject hands back the previous font, so the chain stock, f, g shows what the DC held
    // at each step. Selecting stock last frees both fonts for deletion.
    EXPECT_EQ(stock, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, g), f);
    EXPECT_EQ(SelectObject(dc, stock), g);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_TRUE(DeleteObject(g));
    EXPECT_EQ(GetObject(f, sizeof out, &out), 0);  // stale
    // A deleted font left selected falls back to the stock font.
    HFONT h = CreateFontIndirectA(&in);
    SelectObject(dc, h);
    DeleteObject(h);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, "x", 1, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST_F(LayerText, HeightsAskForAnEmOrACell) {
    // A negative height asks for the em, the cell less its internal leading: -16 needs tmHeight -
    // tmInternalLeading == 16. A positive one asks for the whole cell: 20 needs tmHeight == 20.
    for (int height : {-16, -33, -9, 20, 13, 64}) {
        TextCanvas c(8, 8, DejaVu(height));
        const TEXTMETRICA tm = c.Metrics();
        if (height < 0)
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height) << height;
        else
            EXPECT_EQ(tm.tmHeight, height) << height;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        char face[64] = {};
        EXPECT_GT(GetTextFaceA(c.Dc(), sizeof face, face), 0);
        EXPECT_STREQ(face, "DejaVu Sans");
    }
}

TEST_F(LayerText, UnknownFacesFallBackByFamilyBits) {
    struct Case {
        BYTE family;
        const char *expect;
    };
    std::vector<std::string> faces;
    for (const Case &k : {Case{FF_ROMAN, "Serif"}, Case{FF_SWISS, ""}, Case{FF_MODERN, "Mono"}}) {
        LOGFONTA f = DejaVu(-20);
        // Replaces the pinned face with one that cannot match, leaving the family bits to pick the
        // font.
        std::strcpy(f.lfFaceName, "No Such Face Anywhere");
        f.lfPitchAndFamily = k.family;
        TextCanvas c(8, 8, f);
        char face[64] = {};
        ASSERT_GT(GetTextFaceA(c.Dc(), sizeof face, face), 0);
        faces.push_back(face);
        if (k.family == FF_MODERN) {
            EXPECT_EQ(c.Extent("i").cx, c.Extent("W").cx);
        }
    }
    EXPECT_NE(faces[0], faces[1]);
    EXPECT_NE(faces[1], faces[2]);
    EXPECT_NE(faces[0], faces[2]);
}

TEST_F(LayerText, ExtTextOutAlignsOnItsPoint) {
    TextCanvas c(200, 100, DejaVu(-20));
    const TEXTMETRICA tm = c.Metrics();
    const SIZE ext = c.Extent("Hg");
    // Default alignment puts the cell's top left corner at the point, so this ink is the reference
    // that the cases below shift.
    ASSERT_TRUE(ExtTextOutA(c.Dc(), 80, 50, 0, nullptr, "Hg", 2, nullptr));
    const RECT base = Ink(c);
    ASSERT_LT(base.left, base.right);
    EXPECT_TRUE(Inside(base, RECT{80, 50, 80 + ext.cx, 50 + tm.tmHeight}));
    struct Case {
        UINT align;
        int dx, dy;
    };
    // Each offset is how far the cell moves when another of its points lands on (80, 50): with
    // TA_BOTTOM the cell's last row ends at 50, so the ink rises by tmHeight. The ink's width must
    // not change, since only the position does.
    for (const Case &k : {Case{TA_BASELINE, 0, -tm.tmAscent}, Case{TA_BOTTOM, 0, -tm.tmHeight},
                          Case{TA_RIGHT, -ext.cx, 0}, Case{TA_CENTER | TA_BASELINE, -ext.cx / 2, -tm.tmAscent}}) {
        c.Fill(kWhite);
        SetTextAlign(c.Dc(), k.align);
        ExtTextOutA(c.Dc(), 80, 50, 0, nullptr, "Hg", 2, nullptr);
        const RECT r = Ink(c);
        EXPECT_EQ(r.left, base.left + k.dx) << k.align;
        EXPECT_EQ(r.top, base.top + k.dy) << k.align;
        EXPECT_EQ(r.right - r.left, base.right - base.left);
    }
    SetTextAlign(c.Dc(), TA_LEFT | TA_TOP);
    // Advances given by the caller: the second glyph moves with them.
    c.Fill(kWhite);
    // The first H advances by 60 instead of its own width, so the second starts at 70 and its
    // right edge lies 60 beyond that of a single H at 10. The last advance moves no glyph.
    const INT wide[2] = {60, 0};
    ExtTextOutA(c.Dc(), 10, 10, 0, nullptr, "HH", 2, wide);
    const RECT spaced = Ink(c);
    c.Fill(kWhite);
    ExtTextOutA(c.Dc(), 10, 10, 0, nullptr, "H", 1, nullptr);
    const RECT one = Ink(c);
    EXPECT_EQ(spaced.right, one.right + 60);
}

TEST_F(LayerText, BackgroundsAndClipping) {
    TextCanvas c(200, 60, DejaVu(-20));
    const TEXTMETRICA tm = c.Metrics();
    const SIZE ext = c.Extent("Hello");
    SetBkMode(c.Dc(), OPAQUE);
    SetBkColor(c.Dc(), RGB(0, 0, 255));
    ExtTextOutA(c.Dc(), 5, 5, 0, nullptr, "Hello", 5, nullptr);
    // The cell is filled: its corners hold the background colour.
    EXPECT_EQ(c.Rgb(5, 5), 0x0000FFu);
    EXPECT_EQ(c.Rgb(5 + ext.cx - 1, 5 + tm.tmHeight - 1), 0x0000FFu);
    EXPECT_TRUE(c.OutsideIs(5, 5, ext.cx, tm.tmHeight, kWhite));
    // ETO_OPAQUE fills the rectangle, ETO_CLIPPED keeps the glyphs in it.
    SetBkMode(c.Dc(), TRANSPARENT);
    c.Fill(kWhite);
    const RECT box{10, 10, 30, 20};
    // ETO_OPAQUE fills with the background colour even in TRANSPARENT mode. That colour is still
    // blue, so black glyphs on it leave no white pixel anywhere in the 20 by 10 box.
    ExtTextOutA(c.Dc(), 5, 5, ETO_CLIPPED | ETO_OPAQUE, &box, "Hello", 5, nullptr);
    EXPECT_TRUE(c.OutsideIs(10, 10, 20, 10, kWhite));
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) ASSERT_NE(c.Rgb(x, y), kWhite) << x << "," << y;
}

TEST_F(LayerText, QualityAndTargetChooseGreyOrBilevelGlyphs) {
    auto greys = [](const DibCanvas &c) {
        // Counts pixels that are neither pure black nor pure white; on this canvas only smoothed
        // glyph edges give such values.
        int n = 0;
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) n += c.Rgb(x, y) != 0 && c.Rgb(x, y) != kWhite;
        return n;
    };
    TextCanvas smooth(100, 40, DejaVu(-20));
    TextOutA(smooth.Dc(), 2, 2, "Sag", 3);
    EXPECT_GT(greys(smooth), 0);
    LOGFONTA f = DejaVu(-20);
    f.lfQuality = NONANTIALIASED_QUALITY;
    TextCanvas bilevel(100, 40, f);
    TextOutA(bilevel.Dc(), 2, 2, "Sag", 3);
    EXPECT_EQ(greys(bilevel), 0);
    EXPECT_NE(Ink(bilevel).right, 0);
    // Advances do not depend on the target: a line measured on a monochrome
    // memory DC is as wide as on the colour canvas.
    const char *line = "Advances of grey and bilevel glyphs agree: 0123456789 WAVE lilt";
    // A new memory DC holds a 1 by 1 monochrome bitmap until another is selected, so it measures
    // for a bilevel target.
    HDC mono = CreateCompatibleDC(nullptr);
    LOGFONTA g = DejaVu(-20);
    HFONT font = CreateFontIndirectA(&g);
    HGDIOBJ old = SelectObject(mono, font);
    SIZE onMono{};
    GetTextExtentPoint32A(mono, line, static_cast<int>(std::strlen(line)), &onMono);
    EXPECT_EQ(onMono.cx, smooth.Extent(line).cx);
    SelectObject(mono, old);
    DeleteObject(font);
    DeleteDC(mono);
}

TEST_F(LayerText, UnderlineStrikeOutBoldAndItalic) {
    auto draw = [](const LOGFONTA &f, std::vector<uint32_t> *pixels) {
        // Each font gets its own canvas; the pixels are appended row by row, so (x, y) sits at y *
        // 120 + x, the index used below.
        TextCanvas c(120, 50, f);
        TextOutA(c.Dc(), 10, 10, "moon", 4);
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) pixels->push_back(c.Rgb(x, y));
        return std::make_pair(c.Metrics(), c.Extent("moon"));
    };
    std::vector<uint32_t> plain, under, strike, bold, italic;
    const auto plainResult = draw(DejaVu(-24), &plain);
    const TEXTMETRICA tm = plainResult.first;
    const SIZE ext = plainResult.second;
    LOGFONTA f = DejaVu(-24);
    f.lfUnderline = 1;
    draw(f, &under);
    f = DejaVu(-24);
    f.lfStrikeOut = 1;
    draw(f, &strike);
    // A full row across the advance, below the baseline (underline) or in
    // the x-height (strike-out), that the plain text lacks.
    auto fullRowAdded = [&](const std::vector<uint32_t> &img, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // `plainFull` guards against a row the bare glyphs already fill; only a row that
            // turned solid black counts.
            bool full = true, plainFull = true;
            for (int x = 10; x < 10 + ext.cx; ++x) {
                full = full && img[static_cast<size_t>(y) * 120 + x] == 0;
                plainFull = plainFull && plain[static_cast<size_t>(y) * 120 + x] == 0;
            }
            if (full && !plainFull) return true;
        }
        return false;
    };
    // Text is drawn with its cell top at y 10, so the baseline lies tmAscent rows below. The
    // underline is looked for in the descent and the strike-out in the lower half of the ascent.
    const int baseline = 10 + tm.tmAscent;
    EXPECT_TRUE(fullRowAdded(under, baseline, baseline + tm.tmDescent));
    EXPECT_TRUE(fullRowAdded(strike, baseline - tm.tmAscent / 2, baseline));
    const auto boldMetrics = draw(DejaVu(-24, FW_BOLD), &bold);
    EXPECT_EQ(boldMetrics.first.tmWeight, FW_BOLD);
    EXPECT_GT(boldMetrics.second.cx, ext.cx);
    f = DejaVu(-24);
    f.lfItalic = 1;
    const auto italicMetrics = draw(f, &italic);
    EXPECT_EQ(italicMetrics.first.tmItalic, 1);
    EXPECT_NE(italic, plain);
}

TEST_F(LayerText, AnsiIsWindows1252AndWideIsUtf16) {
    auto draw = [](auto &&drawText) {
        TextCanvas c(80, 40, DejaVu(-20));
        drawText(c.Dc());
        std::vector<uint8_t> rgb = c.RgbBytes(0, 0, 80, 40);
        return rgb;
    };
    // In Windows-1252 the bytes 80, E9 and 9C are the euro sign, e acute and the oe ligature, the
    // same three characters as the wide string's U+20AC, U+00E9 and U+0153.
    const auto ansi = draw([](HDC dc) { TextOutA(dc, 2, 2, "\x80\xE9\x9C", 3); });
    const auto wide = draw([](HDC dc) { TextOutW(dc, 2, 2, u"\u20AC\u00E9\u0153", 3); });
    EXPECT_EQ(ansi, wide);
    // A surrogate pair is one character: U+1D400 (absent from the face)
    // draws the one missing-glyph box, as does U+E000.
    const auto pair = draw([](HDC dc) { TextOutW(dc, 2, 2, u"\U0001D400", 2); });
    // The pair above passes a count of 2 because lengths are in UTF-16 units; drawing its halves
    // separately would give two boxes and fail the comparison with this single one.
    const auto single = draw([](HDC dc) { TextOutW(dc, 2, 2, u"\uE000", 1); });
    EXPECT_EQ(pair, single);
}

// One row of the DrawText table. `lines` is 0 where wrapping depends on glyph widths, so only a
// minimum can be stated.
struct LayoutCase {
    const char *text;
    UINT format;
    int boxWidth;
    int lines;  // expected line count; 0: at least two
};

TEST_F(LayerText, DrawTextCalcRectHoldsWhatIsDrawn) {
    const LayoutCase cases[] = {
        {"Hello", 0, 300, 1},
        {"one\ntwo\r\nthree\rfour", 0, 300, 4},
        {"one\ntwo\r\nthree\rfour", DT_SINGLELINE, 300, 1},
        {"the quick brown fox jumps over", DT_WORDBREAK, 70, 0},
        {"the quick brown fox", DT_WORDBREAK | DT_CENTER, 80, 0},
        {"a\tb\tc", DT_EXPANDTABS, 300, 1},
        {"&File &&more", 0, 300, 1},
        {"right", DT_RIGHT | DT_SINGLELINE | DT_VCENTER, 300, 1},
        {"a long line that cannot fit", DT_END_ELLIPSIS | DT_SINGLELINE, 90, 1},
        {"Wunderbar", DT_SINGLELINE | DT_BOTTOM, 300, 1},
    };
    for (const LayoutCase &k : cases) {
        TextCanvas c(320, 160, DejaVu(-16));
        const TEXTMETRICA tm = c.Metrics();
        RECT calc{10, 10, 10 + k.boxWidth, 150};
        // A length of -1 means the text ends at its NUL. The measuring call writes the box into
        // `calc` and returns its height.
        const int height = DrawTextExA(c.Dc(), k.text, -1, &calc, k.format | DT_CALCRECT, nullptr);
        EXPECT_EQ(height, calc.bottom - calc.top) << k.text;
        EXPECT_EQ(Ink(c).right, 0) << "DT_CALCRECT drew: " << k.text;
        // LF, CR LF and a lone CR each end one line, so the four-word text is 4 * tmHeight high;
        // DT_SINGLELINE makes the same text one line.
        if (k.lines)
            EXPECT_EQ(height, k.lines * tm.tmHeight) << k.text;
        else
            EXPECT_GE(height, 2 * tm.tmHeight) << k.text;
        if (k.format & DT_END_ELLIPSIS) {
            EXPECT_LE(calc.right - calc.left, k.boxWidth) << k.text;
        }
        RECT box = calc;
        DrawTextExA(c.Dc(), k.text, -1, &box, k.format, nullptr);
        const RECT ink = Ink(c);
        EXPECT_LT(ink.left, ink.right) << k.text;
        EXPECT_TRUE(Inside(ink, calc)) << k.text;
        // Drawn into the measured box, the text starts at its left edge.
        EXPECT_LE(ink.left - calc.left, 2) << k.text;
    }
}

TEST_F(LayerText, DrawTextWidthsOfPrefixesTabsAndBreaks) {
    TextCanvas c(400, 100, DejaVu(-16));
    auto width = [&](const char *s, UINT format, int tabLength = 0) {
        RECT r{0, 0, 400, 100};
        DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), tabLength, 0, 0, 0};
        DrawTextExA(c.Dc(), s, -1, &r, format | DT_CALCRECT, &params);
        return r.right - r.left;
    };
    // The ampersand only marks the next letter and takes no width, unless DT_NOPREFIX makes it
    // text; a doubled one shows as a single.
    EXPECT_EQ(width("&File", 0), c.Extent("File").cx);
    EXPECT_EQ(width("&File", DT_NOPREFIX), c.Extent("&File").cx);
    EXPECT_EQ(width("a&&b", 0), c.Extent("a&b").cx);
    const TEXTMETRICA tm = c.Metrics();
    // "a" is narrower than one stop, so the tab carries "b" to the first stop: 8 average widths by
    // default (a tab length of 0 keeps that), or 4 when the parameters ask for it.
    EXPECT_EQ(width("a\tb", DT_EXPANDTABS), 8 * tm.tmAveCharWidth + c.Extent("b").cx);
    EXPECT_EQ(width("a\tb", DT_EXPANDTABS, 4), 4 * tm.tmAveCharWidth + c.Extent("b").cx);
    // The widest line sets the width; line breaks take no room.
    EXPECT_EQ(width("ab\r\nabcdef\nabc", 0), c.Extent("abcdef").cx);
    // A word wider than the box is not broken.
    RECT r{0, 0, 5, 100};
    // The box grows to the longest word: 5 pixels become the width of "unbreakable", and the break
    // at the space still gives 2 lines.
    DrawTextExA(c.Dc(), "unbreakable word", -1, &r, DT_WORDBREAK | DT_CALCRECT, nullptr);
    EXPECT_EQ(r.right, c.Extent("unbreakable").cx);
    EXPECT_EQ(r.bottom, 2 * tm.tmHeight);
    // The prefixed character is underlined; with DT_HIDEPREFIX it is not.
    RECT at{0, 0, 400, 100};
    DrawTextExA(c.Dc(), "&m", -1, &at, 0, nullptr);
    // The letter m has no descender and ends at the baseline, so ink at or below row tmAscent can
    // only come from the prefix underline.
    EXPECT_GT(Ink(c).bottom, tm.tmAscent);
    c.Fill(kWhite);
    DrawTextExA(c.Dc(), "&m", -1, &at, DT_HIDEPREFIX, nullptr);
    EXPECT_LE(Ink(c).bottom, tm.tmAscent);
}

TEST_F(LayerText, DrawTextPlacesClipsAndNeverWritesTheText) {
    TextCanvas c(300, 100, DejaVu(-16));
    const TEXTMETRICA tm = c.Metrics();
    RECT box{20, 20, 280, 80};
    // With DT_VCENTER the result runs from the box top to the bottom of the text. For a 19-pixel
    // cell in this 60-pixel box: 41 / 2 = 20 above, plus 19, gives 39.
    EXPECT_EQ(DrawTextExA(c.Dc(), "mid", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER, nullptr),
              (60 - tm.tmHeight) / 2 + tm.tmHeight);
    const RECT mid = Ink(c);
    EXPECT_NEAR((mid.left + mid.right) / 2, 150, 2);
    c.Fill(kWhite);
    EXPECT_EQ(DrawTextExA(c.Dc(), "low", -1, &box, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, nullptr), 60);
    const RECT low = Ink(c);
    EXPECT_LE(low.bottom, 80);
    // "low" has no descender, so its ink reaches the baseline, tmDescent above the box's bottom at
    // 80. On the right, up to 4 pixels are left for the last glyph's bearing.
    EXPECT_GT(low.bottom, 80 - tm.tmDescent - 1);
    EXPECT_LE(low.right, 280);
    EXPECT_GE(low.right, 276);
    // Clipped to the box unless DT_NOCLIP.
    c.Fill(kWhite);
    RECT narrow{20, 20, 40, 80};
    DrawTextExA(c.Dc(), "Wide text", -1, &narrow, 0, nullptr);
    EXPECT_TRUE(c.OutsideIs(20, 20, 20, 60, kWhite));
    c.Fill(kWhite);
    DrawTextExA(c.Dc(), "Wide text", -1, &narrow, DT_NOCLIP, nullptr);
    EXPECT_GT(Ink(c).right, 40);
    // DT_MODIFYSTRING is ignored: the caller's text stays as it was.
    char text[] = "a long line that is cut short";
    const std::string before = text;
    RECT cut{0, 0, 60, 40};
    DrawTextExA(c.Dc(), text, -1, &cut, DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_SINGLELINE, nullptr);
    EXPECT_EQ(before, text);
    // A very long line is cut in one pass, to the box's width.
    const std::string longLine(100000, 'w');
    RECT wide{0, 0, 250, 40};
    DrawTextExA(c.Dc(), longLine.c_str(), -1, &wide, DT_END_ELLIPSIS | DT_SINGLELINE | DT_CALCRECT, nullptr);
    EXPECT_LE(wide.right, 250);
    // The lower limit makes sure the cut keeps close to as many letters as fit, not just the
    // ellipsis.
    EXPECT_GT(wide.right, 200);
    // Wide and ANSI text lay out alike; DRAWTEXTPARAMS margins move the text.
    RECT a{0, 0, 300, 100}, w{0, 0, 300, 100};
    EXPECT_EQ(DrawTextExA(c.Dc(), "one\ntwo", -1, &a, DT_CALCRECT, nullptr),
              DrawTextExW(c.Dc(), u"one\ntwo", -1, &w, DT_CALCRECT, nullptr));
    EXPECT_TRUE(EqualRect(&a, &w));
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 7, 5, 0};
    RECT m{0, 0, 300, 100};
    DrawTextExA(c.Dc(), "one\ntwo", -1, &m, DT_CALCRECT, &params);
    // Left margin 7 and right margin 5 widen the box by 12.
    EXPECT_EQ(m.right, a.right + 12);
    EXPECT_EQ(params.uiLengthDrawn, 7u);
    EXPECT_EQ(DrawTextExA(c.Dc(), "x", -1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(DrawTextExA(nullptr, "x", -1, &m, 0, nullptr), 0);
}

TEST_F(LayerText, ThreadsDrawSideBySide) {
    // Every run makes and destroys its own DC, bitmap and font, so the threads share no drawing
    // objects.
    auto render = [] {
        TextCanvas c(160, 40, DejaVu(-18));
        RECT box{0, 0, 160, 40};
        DrawTextExA(c.Dc(), "Threads \x80 side by side", -1, &box, DT_SINGLELINE | DT_CENTER, nullptr);
        return c.RgbBytes(0, 0, 160, 40);
    };
    const std::vector<uint8_t> reference = render();
    // Sized before the threads start: each one holds a reference to its element, which growing the
    // vector would invalidate.
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto &r : results)
        threads.emplace_back([&r, &render] {
            // Repeating the render makes overlap between threads likelier; each round overwrites
            // the last, so only the fifth is compared.
            for (int i = 0; i < 5; ++i) r = render();
        });
    for (auto &t : threads) t.join();
    for (const auto &r : results) EXPECT_EQ(r, reference);
}

}  // namespace
