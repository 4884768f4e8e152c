// Histograms and lookup tables: plain-loop models on random images of both
// depths and 1-8 channels, the levels that the double brightness sum puts
// one lower, errors, progress and cancellation, and numpy / OpenCV.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/tone/tone_fixture.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonetest::Image;
using tonetest::RandomImage;
using tonetest::RandomTable;

namespace {

// ---- plain-loop models ----

template <class T>
void ModelLUTs(Image<T> &img, const std::vector<const std::vector<T> *> &luts) {
    // Each channel uses its own table, and a null entry leaves that channel as it is.
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x)
            for (UINT c = 0; c < img.channels; ++c)
                if (luts[c]) img.At(x, y, c) = (*luts[c])[img.At(x, y, c)];
}

// Builds one histogram of weighted brightness for the whole image, the index being the sum cut off
// to an integer. Bit 0 of flags swaps the first and third components (B, G, R order); bit 1 isn't
// read here, since a fourth component doesn't enter the sum.
template <class T>
std::vector<UINT> ModelBrightness(const Image<T> &img, UINT flags) {
    std::vector<UINT> h(size_t{1} << (8 * sizeof(T)), 0);
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x) {
            const double r = img.At(x, y, flags & 1 ? 2 : 0), g = img.At(x, y, 1), b = img.At(x, y, flags & 1 ? 0 : 2);
            // Green and red are added first, then blue. The order affects the last bit: this way a
            // grey of level 1 sums to just under 1 and lands in bin 0.
            const double v = (0.587 * g + 0.299 * r) + 0.114 * b;
            // h has 256 or 65536 entries, a power of two, so the mask keeps the index inside.
            ++h[static_cast<size_t>(v) & (h.size() - 1)];
        }
    return h;
}

template <class T>
std::vector<UINT> ModelChannel(const Image<T> &img, UINT c) {
    std::vector<UINT> h(size_t{1} << (8 * sizeof(T)), 0);
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x) ++h[img.At(x, y, c)];
    return h;
}

// These overloads choose the 8-bit or 16-bit entry point by pointer type, letting each typed test
// below be written once.
BOOL Apply(BYTE *image, UINT w, UINT h, UINT ch, int stride, BYTE **luts) {
    return _PX3ApplyLUTsToImage(image, w, h, ch, stride, luts);
}
BOOL Apply(WORD *image, UINT w, UINT h, UINT ch, int stride, WORD **luts) {
    return _PX3ApplyLUTsToImage16(image, w, h, ch, stride, luts);
}
BOOL Brightness(const BYTE *image, UINT w, UINT h, int stride, UINT *hist, UINT flags) {
    return _PX3GetBrightnessHistogram(image, w, h, 0, stride, hist, flags);
}
BOOL Brightness(const WORD *image, UINT w, UINT h, int stride, UINT *hist, UINT flags) {
    return _PX3GetBrightnessHistogram16(image, w, h, 0, stride, hist, flags);
}
BOOL Channels(const BYTE *image, UINT w, UINT h, UINT ch, int stride, UINT **hists) {
    return _PX3GetImageChannelHistograms(image, w, h, ch, stride, hists);
}
BOOL Channels(const WORD *image, UINT w, UINT h, UINT ch, int stride, UINT **hists) {
    return _PX3GetImageChannelHistograms16(image, w, h, ch, stride, hists);
}

template <class T>
class ToneDepths : public ::testing::Test {};
using SampleTypes = ::testing::Types<BYTE, WORD>;
TYPED_TEST_SUITE(ToneDepths, SampleTypes);

}  // namespace

TYPED_TEST(ToneDepths, TablesMatchTheModelForEveryChannelCountAndNullPattern) {
    using T = TypeParam;
    for (UINT ch = 1; ch <= 8; ++ch) {
        // Null patterns: every table, none but channel 0, alternate channels.
        for (UINT pattern = 0; pattern < 3; ++pattern) {
            auto img = RandomImage<T>(13, 5, ch, 100 + ch * 7 + pattern);
            std::vector<std::vector<T>> tables;
            // Each channel gets a table from a different seed, so one applied to the wrong channel
            // shows up in the comparison.
            for (UINT c = 0; c < ch; ++c) tables.push_back(RandomTable<T>(500 + c));
            std::vector<const std::vector<T> *> model(ch, nullptr);
            std::vector<T *> ptrs(ch, nullptr);
            for (UINT c = 0; c < ch; ++c) {
                // With a single channel, pattern 2 turns nothing on, which covers a list of
                // nothing but nulls.
                const bool on = pattern == 0 || (pattern == 1 && c == 0) || (pattern == 2 && c % 2 == 1);
                if (!on) continue;
                model[c] = &tables[c];
                ptrs[c] = tables[c].data();
            }
            auto expected = img;
            ModelLUTs(expected, model);
            // Negative stride: rows bottom-up from the last row.
            auto flipped = img;
            ASSERT_TRUE(Apply(img.data.data(), img.width, img.height, ch, img.stride, ptrs.data()));
            EXPECT_EQ(img.data, expected.data) << ch << " channels, pattern " << pattern;
            // The pointer starts at the last row and the negated stride walks up from there. The
            // expected image is the same, since a table lookup doesn't depend on the order of
            // rows.
            ASSERT_TRUE(Apply(flipped.Row(flipped.height - 1), flipped.width, flipped.height, ch, -flipped.stride,
                              ptrs.data()));
            EXPECT_EQ(flipped.data, expected.data);
        }
    }
}

TYPED_TEST(ToneDepths, HistogramsMatchTheModel) {
    using T = TypeParam;
    for (UINT flags = 0; flags < 4; ++flags) {
        auto img = RandomImage<T>(17, 6, flags & 2 ? 4 : 3, 40 + flags);
        // Filled with 7 so that a call that adds to old contents instead of clearing them is
        // noticed.
        std::vector<UINT> hist(size_t{1} << (8 * sizeof(T)), 7);
        ASSERT_TRUE(Brightness(img.data.data(), img.width, img.height, img.stride, hist.data(), flags));
        EXPECT_EQ(hist, ModelBrightness(img, flags)) << "flags " << flags;
    }
    for (UINT ch = 1; ch <= 8; ++ch) {
        auto img = RandomImage<T>(11, 7, ch, 60 + ch, 9);
        std::vector<std::vector<UINT>> hists(ch, std::vector<UINT>(size_t{1} << (8 * sizeof(T)), 3));
        std::vector<UINT *> ptrs(ch);
        // Entries 1, 4 and 7 are null; their arrays hold 3s, which must survive, while the other
        // arrays must lose theirs.
        for (UINT c = 0; c < ch; ++c) ptrs[c] = c % 3 == 1 ? nullptr : hists[c].data();
        ASSERT_TRUE(Channels(img.data.data(), img.width, img.height, ch, img.stride, ptrs.data()));
        for (UINT c = 0; c < ch; ++c) {
            if (c % 3 == 1)
                EXPECT_EQ(hists[c], std::vector<UINT>(hists[c].size(), 3)) << "a null entry's array stays";
            else
                EXPECT_EQ(hists[c], ModelChannel(img, c)) << ch << " channels, channel " << c;
        }
    }
}

// The double sum falls just below the integer for some greys.
TEST(ToneHistograms, GreyLevelsOfTheDoubleSum) {
    // level is the bin where the one pixel has to be counted. 128 lands in 127 while 255 reaches
    // 255, so a larger level doesn't mean a larger loss.
    struct Case {
        BYTE v;
        int level;
    } cases[] = {{1, 0}, {128, 127}, {255, 255}, {0, 0}};
    for (const auto &c : cases) {
        BYTE px[3] = {c.v, c.v, c.v};
        std::vector<UINT> h(256);
        ASSERT_TRUE(_PX3GetBrightnessHistogram(px, 1, 1, 0, 3, h.data(), 0));
        EXPECT_EQ(h[c.level], 1u) << int(c.v);
    }
    WORD white[3] = {65535, 65535, 65535};
    std::vector<UINT> h16(65536);
    ASSERT_TRUE(_PX3GetBrightnessHistogram16(white, 1, 1, 0, 3, h16.data(), 0));
    // For 16 bits white itself falls short, at 65534, unlike 255 for 8 bits.
    EXPECT_EQ(h16[65534], 1u);
    // Flag 3: B, G, R, A pixels.
    BYTE bgra[4] = {0, 0, 255, 9};
    std::vector<UINT> h8(256);
    // Bit 0 of the flags makes the third component red, and the 9 in the fourth must add nothing.
    ASSERT_TRUE(_PX3GetBrightnessHistogram(bgra, 1, 1, 0, 4, h8.data(), 3));
    EXPECT_EQ(h8[76], 1u);  // 0.299 x 255 = 76.245
}

TEST(ToneHistograms, OneBitCountsOnlyTheWidth) {
    const BYTE rows[] = {0xFF, 0xFF, 0xA5, 0x0F};  // two rows of 10 pixels
    UINT counts[2] = {9, 9};
    // Row 0 has 16 set bits in its two bytes, but with a width of 10 the last six are padding and
    // stay uncounted.
    ASSERT_TRUE(_PX3GetOneBitHistogram(rows, 10, 1, 2, counts, 0));
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 10u);
    ASSERT_TRUE(_PX3GetOneBitHistogram(rows, 10, 2, 2, counts, 0));
    EXPECT_EQ(counts[1], 14u);  // 0xA5 has 4 ones, 0x0F's first two bits are 0
    EXPECT_EQ(counts[0], 6u);
    // Random rows against a bit-by-bit count.
    for (UINT width : {1u, 7u, 8u, 9u, 63u}) {
        // Five rows with a stride of 8 bytes; the widths sit on both sides of a byte edge, and 63
        // stops one bit short of the whole stride.
        auto bytes = pxtest::PseudoRandomBytes(8 * 5, width);
        UINT ones = 0;
        // Bits are taken from the top of each byte: x = 0 is bit 7, x = 9 is bit 6 of the second
        // byte.
        for (UINT y = 0; y < 5; ++y)
            for (UINT x = 0; x < width; ++x) ones += (bytes[y * 8 + x / 8] >> (7 - x % 8)) & 1;
        ASSERT_TRUE(_PX3GetOneBitHistogram(bytes.data(), width, 5, 8, counts, 0));
        EXPECT_EQ(counts[1], ones) << width;
        EXPECT_EQ(counts[0] + counts[1], width * 5);
    }
}

TEST(ToneTables, ErrorsLeaveEverythingUntouched) {
    BYTE img[2 * 6] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WORD img16[12] = {};
    BYTE table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(255 - i);
    BYTE *luts[3] = {table, table, table};
    // Long enough for the 16-bit functions as well, as the same buffer is passed to both depths.
    std::vector<UINT> hist(65536, 5);
    UINT *hists[3] = {hist.data(), nullptr, nullptr};
    UINT counts[2] = {5, 5};
    // Each entry holds one call's result and error; all must be FALSE with 5. For one-bit images
    // the shortest stride is in whole bytes: 9 pixels need 2, so a stride of 1 is refused.
    const CallOutcome bad[] = {
        Outcome(_PX3ApplyLUTsToImage(nullptr, 2, 2, 3, 6, luts)),
        Outcome(_PX3ApplyLUTsToImage(img, 2, 2, 3, 6, nullptr)),
        Outcome(_PX3ApplyLUTsToImage(img, 2, 2, 3, 5, luts)),   // stride shorter than a row
        Outcome(_PX3ApplyLUTsToImage(img, 2, 2, 3, -5, luts)),  // and in magnitude
        Outcome(_PX3ApplyLUTsToImage16(img16, 2, 2, 3, 6, nullptr)),
        Outcome(_PX3GetBrightnessHistogram(nullptr, 2, 2, 0, 6, hist.data(), 0)),
        Outcome(_PX3GetBrightnessHistogram(img, 2, 2, 0, 6, nullptr, 0)),
        Outcome(_PX3GetBrightnessHistogram(img, 2, 2, 0, 6, hist.data(), 2)),  // 4-byte pixels need 8
        Outcome(_PX3GetBrightnessHistogram16(img16, 2, 2, 0, 6, nullptr, 0)),
        Outcome(_PX3GetImageChannelHistograms(nullptr, 2, 2, 3, 6, hists)),
        Outcome(_PX3GetImageChannelHistograms(img, 2, 2, 3, 6, nullptr)),
        Outcome(_PX3GetImageChannelHistograms16(img16, 2, 2, 3, 5, hists)),
        Outcome(_PX3GetOneBitHistogram(nullptr, 8, 1, 1, counts, 0)),
        Outcome(_PX3GetOneBitHistogram(img, 8, 1, 1, nullptr, 0)),
        Outcome(_PX3GetOneBitHistogram(img, 9, 2, 1, counts, 0)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
    EXPECT_EQ(img[0], 1);
    EXPECT_EQ(hist[0], 5u);
    EXPECT_EQ(counts[0], 5u);
}

TEST(ToneTables, IdentityAndNullTablesChangeNothing) {
    auto img = RandomImage<BYTE>(5, 4, 3, 9);
    const auto before = img.data;
    BYTE identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<BYTE>(i);
    BYTE *one[3] = {identity, nullptr, nullptr};
    BYTE *none[3] = {nullptr, nullptr, nullptr};
    ProgressProbe probe;
    // An identity table still counts as a table, so the four rows are processed and reported
    // although no sample changes.
    ASSERT_TRUE(_PX3ApplyLUTsToImage(img.data.data(), 5, 4, 3, img.stride, one));
    EXPECT_EQ(probe.calls.size(), 4u);
    ASSERT_TRUE(_PX3ApplyLUTsToImage(img.data.data(), 5, 4, 3, img.stride, none));
    EXPECT_EQ(probe.calls.size(), 4u) << "all tables null: no progress";
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(img.data, before);
}

TEST(ToneTables, ProgressAndCancel) {
    {
        // Rows before the cancel are mapped, the rest stay.
        auto img = RandomImage<WORD>(4, 5, 2, 3);
        const auto before = img;
        auto table = RandomTable<WORD>(4);
        WORD *luts[2] = {table.data(), nullptr};
        // The cancel comes at the second report. That report, (1, 5), follows the mapping of row
        // 1, so rows 0 and 1 are changed and row 2 is the first kept.
        ProgressProbe probe(2);
        EXPECT_FALSE(_PX3ApplyLUTsToImage16(img.data.data(), 4, 5, 2, img.stride, luts));
        EXPECT_EQ(_PX3GetLastError(), 14);
        ASSERT_EQ(probe.calls.size(), 2u);
        EXPECT_EQ(probe.calls[1], std::make_pair(1, 5));
        EXPECT_EQ(img.At(0, 1, 0), table[before.At(0, 1, 0)]);
        EXPECT_EQ(img.At(0, 2, 0), before.At(0, 2, 0));
    }
    {
        // Channel histograms report each channel, counted or skipped.
        auto img = RandomImage<BYTE>(4, 5, 3, 3);
        std::vector<UINT> a(256), c(256);
        UINT *hists[3] = {a.data(), nullptr, c.data()};
        ProgressProbe probe;
        ASSERT_TRUE(_PX3GetImageChannelHistograms(img.data.data(), 4, 5, 3, img.stride, hists));
        // Unlike the equalization, which reports selected channels only, the skipped channel 1 has
        // its report here too.
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    }
    {
        auto img = RandomImage<BYTE>(4, 5, 3, 3);
        std::vector<UINT> h(256);
        // Cancelling at the third report returns FALSE but leaves the partial counts in the
        // caller's array: 3 rows x 4 pixels = 12.
        ProgressProbe probe(3);
        EXPECT_FALSE(_PX3GetBrightnessHistogram(img.data.data(), 4, 5, 0, img.stride, h.data(), 0));
        EXPECT_EQ(_PX3GetLastError(), 14);
        UINT total = 0;
        for (UINT v : h) total += v;
        EXPECT_EQ(total, 12u) << "three rows counted";
    }
}

TEST(ToneCrossCheck, TablesAndHistogramsAgainstOpenCVAndNumpy) {
    if (!pxtest::PythonHas({"numpy", "cv2"})) GTEST_SKIP() << "numpy or OpenCV missing";
    const UINT w = 37, h = 11;
    // The script reshapes the raw file to h x w x 3, so the image must have no row padding.
    auto img = RandomImage<BYTE>(w, h, 3, 77, 0, 0);
    auto table = RandomTable<BYTE>(78);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("img.raw"), std::vector<uint8_t>(img.data.begin(), img.data.end()));
    pxtest::WriteFileBytes(dir.File("lut.raw"), std::vector<uint8_t>(table.begin(), table.end()));
    // cv2.LUT uses one table for all three channels, which is why the C++ side passes the same
    // pointer three times. The brightness sum keeps the order of ModelBrightness, green and red
    // before blue, as its last bit can decide the bin. Counts are written as 4-byte little-endian
    // integers.
    const char script[] = R"(
import sys, numpy as np, cv2
d, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
img = np.fromfile(d + '/img.raw', np.uint8).reshape(h, w, 3)
lut = np.fromfile(d + '/lut.raw', np.uint8)
cv2.LUT(img, lut).tofile(d + '/mapped.raw')
np.bincount(img[:, :, 1].ravel(), minlength=256).astype('<u4').tofile(d + '/green.raw')
f = img.astype(np.float64)
y = (0.587 * f[:, :, 1] + 0.299 * f[:, :, 0]) + 0.114 * f[:, :, 2]
np.bincount(np.trunc(y).astype(np.int64).ravel(), minlength=256).astype('<u4').tofile(d + '/bright.raw')
)";
    ASSERT_EQ(pxtest::RunPython(script, {dir.Path(), std::to_string(w), std::to_string(h)}), 0);
    // Copies the raw bytes straight into UINTs, so it relies on UINT being 4 bytes and the machine
    // being little-endian, as the script writes them.
    auto asCounts = [](const std::vector<uint8_t> &b) {
        std::vector<UINT> v(b.size() / 4);
        std::memcpy(v.data(), b.data(), b.size());
        return v;
    };
    std::vector<UINT> green(256), bright(256);
    UINT *hists[3] = {nullptr, green.data(), nullptr};
    ASSERT_TRUE(_PX3GetImageChannelHistograms(img.data.data(), w, h, 3, img.stride, hists));
    EXPECT_EQ(green, asCounts(pxtest::ReadFileBytes(dir.File("green.raw"))));
    ASSERT_TRUE(_PX3GetBrightnessHistogram(img.data.data(), w, h, 0, img.stride, bright.data(), 0));
    EXPECT_EQ(bright, asCounts(pxtest::ReadFileBytes(dir.File("bright.raw"))));
    BYTE *luts[3] = {table.data(), table.data(), table.data()};
    // Comes after both histograms, because it overwrites img, which they need unmapped.
    ASSERT_TRUE(_PX3ApplyLUTsToImage(img.data.data(), w, h, 3, img.stride, luts));
    EXPECT_EQ(std::vector<uint8_t>(img.data.begin(), img.data.end()), pxtest::ReadFileBytes(dir.File("mapped.raw")));
}
