// Text records of the record player: what EXTTEXTOUTW and the WMF text
// records draw equals what the layer's ExtTextOut draws with the same font,
// colours, alignment and position, in device pixels.
#include "gdi/metafile_play.h"
#include "pexilar_win.h"
#include "support/dib_canvas.h"
#include "support/fonts.h"
#include "support/metafile_maker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pxtest::DibCanvas;
using pxtest::EmfMaker;
using pxtest::WmfMaker;

// Draws one string twice, once by playing metafile records and once by direct GDI calls, and
// compares the two canvases byte for byte. LayerText makes the reference picture, SelectDejaVu and
// TextRecord build the EMF side, and the WMF test packs its own records. The fixture pins the font
// before each test so that both sides can find the same face. The string, colours, height and
// position are written out separately on each side and have to be changed together.
constexpr int kW = 120, kH = 40;

// EXTCREATEFONTINDIRECTW of DejaVu Sans into slot 1, selected.
void SelectDejaVu(EmfMaker &m, int32_t height) {
    // Slot index, five 32-bit font values, eight single bytes, then the face name in a fixed field
    // of 32 UTF-16 units. The 11 characters of the name leave 21 zero units.
    std::vector<uint8_t> p;
    pxtest::PutLE32(p, 1);
    for (int32_t v : {height, 0, 0, 0, FW_NORMAL}) pxtest::PutLE32(p, static_cast<uint32_t>(v));
    for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS}) p.push_back(b);
    const std::u16string face = u"DejaVu Sans";
    for (size_t i = 0; i < 32; ++i) pxtest::PutLE16(p, i < face.size() ? face[i] : 0);
    m.AddBytes(82, p).Add(37, {1});
}

// EXTTEXTOUTW of `text` at (x, y), no rectangle.
std::vector<int32_t> TextRecord(int32_t x, int32_t y, const std::u16string &text) {
    // 76 is the text's byte offset from the start of the record: 8 bytes of type and size, then
    // these 17 values of 4 bytes. Adding or removing a value here moves the text, so the offset
    // must follow.
    std::vector<int32_t> p = {0, 0, 0, 0, 1, 0, 0, x, y, static_cast<int32_t>(text.size()), 76, 0, 0, 0, 0, 0, 0};
    // Two UTF-16 units go into each value, the earlier one in the low half. An odd length leaves
    // the last high half zero.
    for (size_t i = 0; i < text.size(); i += 2)
        p.push_back(static_cast<int32_t>(text[i] | (i + 1 < text.size() ? static_cast<uint32_t>(text[i + 1]) << 16 : 0)));
    return p;
}

// The layer's own drawing of the same text: black on white by default.
void LayerText(const DibCanvas &c, int height, int x, int y, UINT align, int bkMode, const RECT *clip = nullptr) {
    const LOGFONTA log = pxtest::DejaVu(height);
    HFONT font = CreateFontIndirectA(&log);
    HGDIOBJ old = SelectObject(c.Dc(), font);
    SetTextAlign(c.Dc(), align);
    SetBkMode(c.Dc(), bkMode);
    SetTextColor(c.Dc(), RGB(200, 0, 40));
    SetBkColor(c.Dc(), RGB(0, 220, 0));
    ExtTextOutA(c.Dc(), x, y, clip ? ETO_CLIPPED : 0, clip, "Hxg, Quiz!", 10, nullptr);
    // A font still selected into a DC must not be deleted, so the old one goes back first.
    SelectObject(c.Dc(), old);
    DeleteObject(font);
}

class MetafilePlayText : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a missing font gives a skip
        // and not a mismatch.
        if (!pxtest::PinDejaVuSans()) GTEST_SKIP() << "no " << pxtest::kDejaVuSansFile;
    }
};

TEST_F(MetafilePlayText, EmfTextEqualsTheLayersText) {
    struct Case {
        const char *name;
        UINT align;
        int bkMode;
        int scale;  // logical units a pixel
    };
    const Case cases[] = {
        {"top left, transparent", TA_TOP | TA_LEFT, TRANSPARENT, 1},
        {"baseline centre, opaque", TA_BASELINE | TA_CENTER, OPAQUE, 1},
        {"bottom right, scaled window", TA_BOTTOM | TA_RIGHT, TRANSPARENT, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const int x = k.align & TA_CENTER ? 60 : (k.align & TA_RIGHT ? 115 : 4), y = k.align & TA_BOTTOM ? 36 : 30;
        DibCanvas want(kW, kH, 0xFFFFFF), got(kW, kH, 0xFFFFFF);
        LayerText(want, -18, x, k.align == (TA_TOP | TA_LEFT) ? 5 : y, k.align, k.bkMode);
        EmfMaker m(kW, kH);
        // The map mode comes first because fixed modes ignore extents. At scale 3 a 360 x 120
        // window maps onto 120 x 40 pixels, so a height of -54 comes out as the reference's -18.
        m.Add(17, {MM_ANISOTROPIC}).Add(9, {kW * k.scale, kH * k.scale}).Add(11, {kW, kH});
        SelectDejaVu(m, -18 * k.scale);
        m.Add(22, {static_cast<int32_t>(k.align)}).Add(18, {k.bkMode}).Add(24, {RGB(200, 0, 40)}).Add(25, {RGB(0, 220, 0)});
        const int ly = k.align == (TA_TOP | TA_LEFT) ? 5 : y;
        m.Add(84, TextRecord(x * k.scale, ly * k.scale, u"Hxg, Quiz!"));
        const std::vector<uint8_t> emf = m.Bytes();
        ASSERT_TRUE(pxw::PlayEmfRecords(got.Dc(), emf.data(), emf.size(), RECT{0, 0, kW, kH}));
        EXPECT_EQ(got.RgbBytes(0, 0, kW, kH), want.RgbBytes(0, 0, kW, kH));
        EXPECT_FALSE(got.OutsideIs(0, 0, 0, 0, 0xFFFFFF));  // something was drawn
    }
}

TEST_F(MetafilePlayText, TextKeepsToTheClip) {
    // A clip rectangle of the record player and ETO_CLIPPED of the layer cut
    // the same pixels.
    const RECT clip{10, 0, 50, 20};
    DibCanvas want(kW, kH, 0xFFFFFF), got(kW, kH, 0xFFFFFF);
    LayerText(want, -24, 4, 2, TA_TOP, TRANSPARENT, &clip);
    EmfMaker m(kW, kH);
    SelectDejaVu(m, -24);
    // No alignment is recorded, so the match relies on playing starting from the default, top
    // left.
    m.Add(18, {TRANSPARENT}).Add(24, {RGB(200, 0, 40)}).Add(30, {clip.left, clip.top, clip.right, clip.bottom});
    m.Add(84, TextRecord(4, 2, u"Hxg, Quiz!"));
    const std::vector<uint8_t> emf = m.Bytes();
    ASSERT_TRUE(pxw::PlayEmfRecords(got.Dc(), emf.data(), emf.size(), RECT{0, 0, kW, kH}));
    EXPECT_EQ(got.RgbBytes(0, 0, kW, kH), want.RgbBytes(0, 0, kW, kH));
    EXPECT_TRUE(got.OutsideIs(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, 0xFFFFFF));
}

TEST_F(MetafilePlayText, WmfTextEqualsTheLayersText) {
    DibCanvas want(kW, kH, 0xFFFFFF), got(kW, kH, 0xFFFFFF), ext(kW, kH, 0xFFFFFF);
    LayerText(want, -18, 4, 5, TA_TOP, TRANSPARENT);
    // CREATEFONTINDIRECT: height, width, escapement, orientation, weight,
    // then the bytes italic .. pitch and family, and the face.
    std::vector<uint8_t> font;
    // Heights are 16-bit here: -18 is stored as 0xFFEE.
    for (int v : {-18, 0, 0, 0, FW_NORMAL}) pxtest::PutLE16(font, static_cast<uint32_t>(v));
    for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS}) font.push_back(b);
    for (char c : std::string("DejaVu Sans")) font.push_back(static_cast<uint8_t>(c));
    font.resize(font.size() + 21, 0);
    const std::string text = "Hxg, Quiz!";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // A failed ASSERT leaves only this lambda, so the comparisons after the calls still run.
    auto play = [&](const DibCanvas &c, bool extended) {
        WmfMaker m;
        m.Add(0x0103, {MM_ANISOTROPIC}).Add(0x020B, {0, 0}).Add(0x020C, {kH, kW});
        // WMF create records carry no index; the first object lands in slot 0.
        m.AddWords(0x02FB, pxtest::Words(font)).Add(0x012D, {0});
        // The colour is split low word first: 0x00C8, then 0x0028.
        m.Add(0x0102, {TRANSPARENT}).Add(0x0209, {RGB(200, 0, 40) & 0xFFFF, RGB(200, 0, 40) >> 16});
        std::vector<uint16_t> w;
        if (extended) {
            w = {5, 4, static_cast<uint16_t>(text.size()), 0};
            for (uint16_t v : pxtest::Words(bytes)) w.push_back(v);
        } else {
            // The plain record puts the position after the text, the extended one before it; both
            // give y before x.
            w = {static_cast<uint16_t>(text.size())};
            for (uint16_t v : pxtest::Words(bytes)) w.push_back(v);
            w.push_back(5);
            w.push_back(4);
        }
        m.AddWords(extended ? 0x0A32 : 0x0521, w);
        const std::vector<uint8_t> wmf = m.Bytes();
        ASSERT_TRUE(pxw::PlayWmfRecords(c.Dc(), wmf.data(), wmf.size(), MM_ANISOTROPIC, 0, 0, RECT{0, 0, kW, kH}));
    };
    play(got, false);
    play(ext, true);
    EXPECT_EQ(got.RgbBytes(0, 0, kW, kH), want.RgbBytes(0, 0, kW, kH));
    EXPECT_EQ(ext.RgbBytes(0, 0, kW, kH), want.RgbBytes(0, 0, kW, kH));
}

}  // namespace
