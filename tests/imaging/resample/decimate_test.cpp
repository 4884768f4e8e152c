// Decimation: box and area-weighted workers against the plain-loop models on
// random shapes, the span rule's pinned cases and mended ends, the palette and
// 1-bit forms, errors and progress, and cross-checks with numpy and OpenCV.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/resample/resample_model.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using pxtest::PseudoRandomBytes;

// A source of w x h reduced to nw x nh. The padding is counted in samples, so for 16-bit images it
// is twice as many bytes; the palette and 1-bit tests use it as bytes and ignore `ch`.
struct Shape {
    uint32_t w, h, nw, nh, ch, pad;
};

// The mix matters: whole ratios (64 x 48 to 16 x 12), uneven ones, one axis kept (17 wide to 17),
// equal size (9 x 9) and a collapse to a single pixel.
const Shape kShapes[] = {
    {7, 5, 3, 2, 3, 0}, {13, 11, 7, 5, 1, 2}, {9, 9, 9, 9, 4, 1}, {40, 3, 6, 1, 2, 0}, {17, 23, 17, 4, 3, 3},
    {64, 48, 16, 12, 3, 0}, {101, 7, 100, 6, 1, 0}, {5, 4, 2, 2, 1, 1}, {33, 65, 1, 1, 2, 0},
};

// Reads random bytes as samples of T, so 16-bit samples cover their full range too. The byte count
// is n * sizeof(T), which makes the copy fill the vector exactly.
template <class T>
std::vector<T> Samples(size_t n, uint32_t seed) {
    const auto b = PseudoRandomBytes(n * sizeof(T), seed);
    std::vector<T> v(n);
    std::memcpy(v.data(), b.data(), b.size());
    return v;
}

// Builds the expected buffer from the model's mean of each target sample. `out` comes in by value
// with the caller's fill pattern, and its padding is left alone, so comparing whole buffers also
// catches writes between rows. The cast to T truncates the mean.
template <class T>
std::vector<T> AreaModel(const std::vector<T> &src, const Shape &s, uint32_t ss, uint32_t ts, std::vector<T> out) {
    for (uint32_t i = 0; i < s.nh; ++i)
        for (uint32_t j = 0; j < s.nw; ++j)
            for (uint32_t k = 0; k < s.ch; ++k)
                out[size_t(i) * ts + j * s.ch + k] = T(model::AreaMean(
                    s.w, s.h, s.nw, s.nh, j, i, [&](int64_t x, int64_t y) { return double(src[y * ss + x * s.ch + k]); }));
    return out;
}

// The model returns its rows packed, without padding; they are copied one at a time to the target
// stride `ts`, leaving the fill pattern between them.
template <class T>
std::vector<T> BoxModel(const std::vector<T> &src, const Shape &s, uint32_t ss, uint32_t ts, std::vector<T> out) {
    const auto packed = model::Box(src, s.w, s.h, ss, s.nw, s.nh, s.ch);
    for (uint32_t i = 0; i < s.nh; ++i)
        std::copy_n(&packed[size_t(i) * s.nw * s.ch], s.nw * s.ch, &out[size_t(i) * ts]);
    return out;
}

TEST(DecimateImage, MatchesModelsOnRandomImages) {
    uint32_t seed = 1;
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh << " ch " << s.ch);
        // Both strides count samples, not bytes, and the 16-bit calls below take them unchanged.
        const uint32_t ss = s.w * s.ch + s.pad, ts = s.nw * s.ch + s.pad;
        // Flag 0 selects the box worker and flag 1 the area-weighted one.
        for (UINT32 flags : {0u, 1u}) {
            const auto src = Samples<uint8_t>(size_t(ss) * s.h, seed++);
            std::vector<uint8_t> out(size_t(ts) * s.nh, 0xCD);
            // The expected buffer starts as a copy of `out`, so it has to be built before the
            // worker overwrites that.
            const auto want = flags ? AreaModel(src, s, ss, ts, out) : BoxModel(src, s, ss, ts, out);
            ASSERT_TRUE(_PX3DecimateImage(src.data(), s.w, s.h, ss, out.data(), s.nw, s.nh, ts, s.ch, flags));
            EXPECT_EQ(out, want) << "flags " << flags;

            const auto src16 = Samples<uint16_t>(size_t(ss) * s.h, seed++);
            // The fill has two different bytes, so a write of half a sample into the padding would
            // show.
            std::vector<uint16_t> out16(size_t(ts) * s.nh, 0xABCD);
            const auto want16 = flags ? AreaModel(src16, s, ss, ts, out16) : BoxModel(src16, s, ss, ts, out16);
            ASSERT_TRUE(_PX3DecimateImage16(src16.data(), s.w, s.h, ss, out16.data(), s.nw, s.nh, ts, s.ch, flags));
            EXPECT_EQ(out16, want16) << "16-bit flags " << flags;
        }
    }
}

// One case of a single-row, one-channel image: the source width is the row's length, and the
// height stays 1.
struct RowCase {
    const char *what;
    UINT32 flags;
    std::vector<uint8_t> row;
    uint32_t newWidth;
    std::vector<uint8_t> want;
};

// One-row images pin the rules along one axis.
TEST(DecimateImage, PinnedRows) {
    // The box case returns plain samples because the block is square and one row allows a side of
    // only 1; the step between blocks is still 5 / 2 = 2 columns. For the area case 3 to 2, a span
    // is 1.5 columns wide: (0 x 1 + 30 x 0.5) / 1.5 = 10 and (30 x 0.5 + 90 x 1) / 1.5 = 70.
    const RowCase cases[] = {
        {"box: 5 to 2 starts at columns 0 and 2, column 4 unread", 0, {10, 20, 30, 40, 250}, 2, {10, 30}},
        {"area 3 to 2: weights 1 and 0.5, then 0.5 and 1", 1, {0, 30, 90}, 2, {10, 70}},
        {"area halving: the truncated mean of two", 1, {0, 1, 7, 10, 200, 201}, 3, {0, 8, 200}},
        // 6 x 7/6 lands just above 7: the last column still weighs 1.
        {"area 7 to 6: the last span ends on a whole column", 1, {0, 30, 60, 90, 120, 150, 180}, 6,
         {4, 38, 72, 107, 141, 175}},
        {"area at equal size copies", 1, {3, 200, 0, 255}, 4, {3, 200, 0, 255}},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(c.newWidth);
        ASSERT_TRUE(_PX3DecimateImage(c.row.data(), uint32_t(c.row.size()), 1, int32_t(c.row.size()), out.data(),
                                      c.newWidth, 1, int32_t(c.newWidth), 1, c.flags));
        EXPECT_EQ(out, c.want);
    }
    // 2 x 2 blocks of 0, 1, 1, 1 give 0.
    const uint8_t block[16] = {0, 1, 9, 9, 1, 1, 9, 9, 4, 4, 8, 8, 4, 4, 8, 8};
    // The other three blocks are uniform, so they come back as 9, 4 and 8. In the first, 3 / 4
    // truncates to 0, where rounding would give 1.
    uint8_t out[4];
    ASSERT_TRUE(_PX3DecimateImage(block, 4, 4, 4, out, 2, 2, 2, 1, 0));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 9, 4, 8}));
}

// 45363 to 104 puts the end of the last span a rounding above the source's
// size: the span must stop at the last column (the buffer holds exactly the
// row, so a read past it is a sanitizer report).
TEST(DecimateImage, LastSpanStaysInsideTheSource) {
    const uint32_t w = 45363, nw = 104;
    // Exactly w bytes with no padding, so even one column too many lies outside the buffer.
    const auto src = PseudoRandomBytes(w, 5);
    std::vector<uint8_t> out(nw), col(nw);
    ASSERT_TRUE(_PX3DecimateImage(src.data(), w, 1, int32_t(w), out.data(), nw, 1, int32_t(nw), 1, 1));
    // The model sees the same shape, one row and one channel, with strides equal to the widths.
    const Shape s{w, 1, nw, 1, 1, 0};
    EXPECT_EQ(out, AreaModel(src, s, w, nw, std::vector<uint8_t>(nw)));
    // The same along the other axis: one column of 45363 rows.
    ASSERT_TRUE(_PX3DecimateImage(src.data(), 1, w, 1, col.data(), 1, nw, 1, 1, 1));
    // The source bytes are the same and only the axis differs, so the vertical spans must be
    // weighted and ended just as the horizontal ones are.
    EXPECT_EQ(col, out);
}

// Fills all 256 entries, including the reserved byte, which holds random values and must not
// influence any result.
std::vector<RGBQUAD> RandomPalette(uint32_t seed) {
    const auto b = PseudoRandomBytes(256 * 4, seed);
    std::vector<RGBQUAD> p(256);
    std::memcpy(p.data(), b.data(), b.size());
    return p;
}

TEST(Decimate8Bit, AveragesPaletteColours) {
    const auto pal = RandomPalette(3);
    uint32_t seed = 40;
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh);
        // The seed runs from 40 to 48 here, which gives 41 to 49 colours. Source pixels still use
        // all 256 entries for averaging; the limit applies to the entries that may be chosen as a
        // result.
        const uint32_t ss = s.w + s.pad, ts = s.nw * 3 + s.pad, colours = 1 + seed % 256;
        const auto src = PseudoRandomBytes(size_t(ss) * s.h, seed++);
        for (UINT32 flags : {0u, 1u}) {
            // The index image has its own stride, s.nw + s.pad, because its pixels are one byte
            // wide where the 24-bit ones are three.
            std::vector<uint8_t> rgb(size_t(ts) * s.nh, 0x42), idx(size_t(s.nw + s.pad) * s.nh, 0x42);
            auto want = rgb, wantIdx = idx;
            for (uint32_t i = 0; i < s.nh; ++i)
                for (uint32_t j = 0; j < s.nw; ++j) {
                    int c[3];
                    // The averages are taken over the palette's colours, not over the indices, one
                    // channel at a time and truncated to whole levels. c[] is in red, green, blue
                    // order.
                    for (int k = 0; k < 3; ++k)
                        c[k] = int(model::AreaMean(s.w, s.h, s.nw, s.nh, j, i, [&](int64_t x, int64_t y) {
                            const RGBQUAD &q = pal[src[y * ss + x]];
                            return double(k == 0 ? q.rgbRed : k == 1 ? q.rgbGreen : q.rgbBlue);
                        }));
                    // Flag 1 stores blue first: the byte at k then comes from channel 2 - k.
                    for (int k = 0; k < 3; ++k) want[size_t(i) * ts + j * 3 + k] = uint8_t(c[flags ? 2 - k : k]);
                    // The nearest entry, the lowest index on ties (numpy's argmin rule).
                    int best = 0, bestD = 1 << 30;
                    // The search starts from the truncated means, so the worker must also truncate
                    // before it matches. A squared distance is at most 3 x 255 x 255 = 195075,
                    // well under the starting bound.
                    for (uint32_t e = 0; e < colours; ++e) {
                        const int dr = pal[e].rgbRed - c[0], dg = pal[e].rgbGreen - c[1], db = pal[e].rgbBlue - c[2];
                        // The strict comparison is what keeps the lowest index when two entries
                        // are equally near.
                        if (dr * dr + dg * dg + db * db < bestD) bestD = dr * dr + dg * dg + db * db, best = int(e);
                    }
                    wantIdx[size_t(i) * (s.nw + s.pad) + j] = uint8_t(best);
                }
            ASSERT_TRUE(_PX3Decimate8BitTo24(src.data(), s.w, s.h, ss, rgb.data(), s.nw, s.nh, ts, pal.data(), 0,
                                             flags));
            EXPECT_EQ(rgb, want) << "flags " << flags;
            // The index form gets flags 0 in both rounds; the flag of the loop concerns the byte
            // order of the 24-bit form.
            ASSERT_TRUE(_PX3Decimate8Bit(src.data(), s.w, s.h, ss, idx.data(), s.nw, s.nh, s.nw + s.pad, pal.data(),
                                         colours, 0));
            EXPECT_EQ(idx, wantIdx);
        }
    }
}

// Whole strides are random, including the bits of the last byte beyond the width, so a worker that
// counted those bits would miss the expected result.
std::vector<uint8_t> RandomBits(uint32_t w, uint32_t h, uint32_t stride, uint32_t seed) {
    auto bits = PseudoRandomBytes(size_t(stride) * h, seed);
    (void)w;
    return bits;
}

// Bits run from the most significant down: x = 10 is in byte 1 at shift 7 - 2 = 5.
inline int Bit(const std::vector<uint8_t> &img, uint32_t stride, int64_t x, int64_t y) {
    return (img[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

TEST(Decimate1BitImage, ThresholdsTheAreaMean) {
    uint32_t seed = 70;
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh);
        // The threshold varies with the seed: 70 gives 2590 % 256 = 30, and the next shape, two
        // seeds later, gets 104.
        const uint32_t ss = (s.w + 7) / 8 + s.pad, ts = (s.nw + 7) / 8 + s.pad, threshold = seed * 37 % 256;
        const auto src = RandomBits(s.w, s.h, ss, seed++);
        // The target starts with random bits and `want` copies them, so bits past the new width
        // and padding bytes must come through unchanged.
        auto out = PseudoRandomBytes(size_t(ts) * s.nh, seed++);
        auto want = out;
        for (uint32_t i = 0; i < s.nh; ++i)
            for (uint32_t j = 0; j < s.nw; ++j) {
                // Set bits count as 255 and clear ones as 0, so the mean is a level that can be
                // held against the threshold.
                const double mean = model::AreaMean(
                    s.w, s.h, s.nw, s.nh, j, i, [&](int64_t x, int64_t y) { return Bit(src, ss, x, y) ? 255.0 : 0.0; },
                    true);
                uint8_t &b = want[size_t(i) * ts + j / 8];
                const uint8_t m = uint8_t(0x80 >> (j % 8));
                // The mean is truncated first and must then be strictly greater than the
                // threshold. The pixel's bit is set or cleared, and its neighbours in the byte
                // keep their values.
                b = uint8_t(uint32_t(mean) > threshold ? b | m : b & ~m);
            }
        ASSERT_TRUE(_PX3Decimate1BitImage(src.data(), s.w, s.h, ss, out.data(), s.nw, s.nh, ts, threshold, 0));
        EXPECT_EQ(out, want);
    }
    // Coverage of exactly one half is 127 after truncation: above 126, not 127.
    const uint8_t half[2] = {0xC0, 0x00};
    for (UINT32 t : {126u, 127u}) {
        // The top bit starts clear and the six low ones set: setting the one target pixel gives
        // 0xBF, and leaving it clear must not disturb the rest.
        uint8_t out = 0x3F;
        ASSERT_TRUE(_PX3Decimate1BitImage(half, 4, 1, 1, &out, 1, 1, 1, t, 0));
        EXPECT_EQ(out, t == 126 ? 0xBF : 0x3F) << t;
    }
}

// The grey levels of every path against bit counts, and the area path
// against its model.
TEST(Decimate1BitTo8Gray, BlockCountsAndAreaMeans) {
    const Shape shapes[] = {
        {14, 6, 7, 3, 1, 1},   // half size, 7 columns: the last byte's bits
        {12, 8, 3, 2, 1, 0},   // quarter size
        {40, 9, 5, 3, 1, 2},   // eight times narrower, three rows each
        {64, 4, 4, 4, 1, 0},   // sixteen times
        {96, 10, 3, 2, 1, 0},  // thirty-two times
        {13, 7, 5, 4, 1, 1},   // none of those: area-weighted
        {16, 9, 8, 4, 1, 0},   // half width but not half height
    };
    uint32_t seed = 90;
    for (const Shape &s : shapes)
        for (UINT32 flags : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh << " flags " << flags);
            const uint32_t ss = (s.w + 7) / 8 + s.pad, ts = s.nw + s.pad;
            const auto src = RandomBits(s.w, s.h, ss, seed++);
            std::vector<uint8_t> out(size_t(ts) * s.nh, 0x42);
            auto want = out;
            // Whole quotients, used as the block size once one of the exact ratios below holds.
            // For 16 x 9 to 8 x 4 both are 2, yet 9 is not 2 x 4, so that shape takes the area
            // path.
            const uint32_t bw = s.w / s.nw, bh = s.h / s.nh;
            const bool half = s.w == 2 * s.nw && s.h == 2 * s.nh, quarter = s.w == 4 * s.nw && s.h == 4 * s.nh;
            // Blocks of one, two or four whole source bytes across. The width must divide exactly,
            // and the height by any whole number of rows.
            const bool bytes = (bw == 8 || bw == 16 || bw == 32) && s.w == bw * s.nw && s.h % s.nh == 0;
            for (uint32_t i = 0; i < s.nh; ++i)
                for (uint32_t j = 0; j < s.nw; ++j) {
                    int level;
                    if (half || quarter || bytes) {
                        int n = 0;
                        // Counts the set bits of the block, bw columns by bh rows.
                        for (uint32_t y = 0; y < bh; ++y)
                            for (uint32_t x = 0; x < bw; ++x) n += Bit(src, ss, j * bw + x, i * bh + y);
                        // With flag 1 set bits are white, without it they are black. Half size
                        // uses fixed levels, so two of four bits give 128 either way. Quarter size
                        // steps by 16 a bit, and the full count is special because 16 x 16 would
                        // be 256. Wider blocks truncate 255 * n / bits before inverting: one bit
                        // of 24 gives 10, or 245 inverted.
                        if (half) level = flags ? (const int[]){0, 64, 128, 192, 255}[n] : (const int[]){255, 192, 128, 64, 0}[n];
                        else if (quarter) level = flags ? (n == 16 ? 255 : 16 * n) : (n == 16 ? 0 : 255 - 16 * n);
                        else level = flags ? 255 * n / int(bw * bh) : 255 - 255 * n / int(bw * bh);
                    } else {
                        const double mean = model::AreaMean(
                            s.w, s.h, s.nw, s.nh, j, i,
                            [&](int64_t x, int64_t y) { return Bit(src, ss, x, y) ? 255.0 : 0.0; }, true);
                        // Here the inversion comes before the truncation: a mean of 127.5 gives
                        // 127 with either flag, where truncating first would give 128 for the
                        // inverted one.
                        level = int(flags ? mean : 255 - mean);
                    }
                    want[size_t(i) * ts + j] = uint8_t(level);
                }
            ASSERT_TRUE(_PX3Decimate1BitTo8Gray(src.data(), s.w, s.h, ss, out.data(), s.nw, s.nh, ts, flags));
            EXPECT_EQ(out, want);
        }
    // Two of four bits: 128 at half size, 127 through the area mean (3 x 2 to 1 x 1... of equal coverage).
    const uint8_t two[2] = {0x80, 0x40};
    // The two set bits lie on the diagonal of the 2 x 2 block, one in each row.
    uint8_t g = 0;
    ASSERT_TRUE(_PX3Decimate1BitTo8Gray(two, 2, 2, 1, &g, 1, 1, 1, 0));
    EXPECT_EQ(g, 128);
    // Three of the six pixels are set. The ratio is 3 by 2, so no block path applies and 255 -
    // 127.5 truncates to 127.
    const uint8_t two6[2] = {0xE0, 0x00};
    ASSERT_TRUE(_PX3Decimate1BitTo8Gray(two6, 3, 2, 1, &g, 1, 1, 1, 0));
    EXPECT_EQ(g, 127);
}

// Independent peers: box blocks at whole ratios equal numpy's floored block
// means, area-weighted results stay within 1 of OpenCV's INTER_AREA, and the
// 1-bit block counts equal np.unpackbits sums.
TEST(Decimate, AgreesWithNumpyAndOpenCV) {
    if (!pxtest::PythonHas({"numpy", "cv2"})) GTEST_SKIP() << "numpy and OpenCV are not installed";
    pxtest::TempDir dir;
    // For kinds 0 and 1 the number doubles as the flags of _PX3DecimateImage. The box cases have
    // the same whole ratio on both axes, which the script's reshape needs.
    struct C {
        uint32_t w, h, nw, nh, ch, kind;  // 0 box, 1 area, 2 1-bit to grey
    } const cases[] = {
        {64, 48, 16, 12, 3, 0}, {90, 30, 30, 10, 1, 0}, {97, 61, 40, 23, 3, 1}, {200, 150, 64, 47, 1, 1},
        {40, 40, 7, 9, 4, 1}, {64, 32, 32, 16, 1, 2}, {64, 32, 16, 8, 1, 2}, {128, 12, 4, 3, 1, 2},
    };
    std::vector<std::string> args;
    std::vector<std::vector<uint8_t>> ours;
    int n = 0;
    for (const C &c : cases) {
        // The 1-bit widths are multiples of 8, so a row is exactly w / 8 bytes and numpy can
        // unpack it without padding.
        const uint32_t ss = c.kind == 2 ? c.w / 8 : c.w * c.ch;
        const auto src = PseudoRandomBytes(size_t(ss) * c.h, 300 + n);
        // `n` serves as the seed offset above and steps on here; it ends as the number of cases.
        // The name has no extension because the script appends .in and .out to it.
        const std::string name = dir.File("case" + std::to_string(n++));
        pxtest::WriteFileBytes(name + ".in", src);
        // Six numbers and then the name make seven arguments a case, the step of the script's
        // loop.
        for (uint32_t v : {c.w, c.h, c.nw, c.nh, c.ch, c.kind}) args.push_back(std::to_string(v));
        args.push_back(name);
        std::vector<uint8_t> out(size_t(c.nw) * c.nh * c.ch);
        // Flag 1 makes set bits white, which matches the script's sums of set bits.
        if (c.kind == 2)
            ASSERT_TRUE(_PX3Decimate1BitTo8Gray(src.data(), c.w, c.h, ss, out.data(), c.nw, c.nh, c.nw, 1));
        else
            ASSERT_TRUE(
                _PX3DecimateImage(src.data(), c.w, c.h, ss, out.data(), c.nw, c.nh, c.nw * c.ch, c.ch, c.kind));
        ours.push_back(out);
    }
    // For grey output the script repeats the three level rules: full-scale division from 8 columns
    // a block, the five fixed levels at half size, and 16 a bit with 255 for a full block at
    // quarter size.
    const std::string script =
        "import sys, cv2, numpy as np\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 7):\n"
        "    w, h, nw, nh, ch, kind = map(int, a[i:i + 6])\n"
        "    raw = np.fromfile(a[i + 6] + '.in', dtype=np.uint8)\n"
        "    if kind == 2:\n"
        "        bits = np.unpackbits(raw).reshape(h, w).astype(np.int64)\n"
        "        bx, by = w // nw, h // nh\n"
        "        n = bits.reshape(nh, by, nw, bx).sum(axis=(1, 3))\n"
        "        out = n * 255 // (bx * by) if bx >= 8 else (np.array([0, 64, 128, 192, 255])[n] if bx == 2 else np.where(n == 16, 255, 16 * n))\n"
        "    else:\n"
        "        img = raw.reshape(h, w, ch)\n"
        "        if kind == 0:\n"
        "            l = min(w // nw, h // nh)\n"
        "            out = img.astype(np.int64).reshape(nh, l, nw, l, ch).sum(axis=(1, 3)) // (l * l)\n"
        "        else:\n"
        "            out = cv2.resize(img, (nw, nh), interpolation=cv2.INTER_AREA)\n"
        "    np.asarray(out, dtype=np.uint8).tofile(a[i + 6] + '.out')\n";
    ASSERT_EQ(pxtest::RunPython(script, args), 0);
    for (int i = 0; i < n; ++i) {
        const auto theirs = pxtest::ReadFileBytes(dir.File("case" + std::to_string(i) + ".out"));
        // Stops on a size mismatch before the loop below indexes both buffers with the same
        // position.
        ASSERT_EQ(theirs.size(), ours[i].size()) << i;
        for (size_t p = 0; p < theirs.size(); ++p) {
            const int d = int(ours[i][p]) - int(theirs[p]);
            // Our area means are truncated while OpenCV rounds, so one level of difference is
            // expected there. Box means and bit counts are integer arithmetic on both sides and
            // must be equal.
            if (cases[i].kind == 1)
                ASSERT_LE(std::abs(d), 1) << "case " << i << " sample " << p;
            else
                ASSERT_EQ(d, 0) << "case " << i << " sample " << p;
        }
    }
}

TEST(Decimate, ErrorsAndProgress) {
    // The source is all ones, so any average is 1, and the target starts at zero, so any write by
    // a refused call can be seen.
    std::vector<uint8_t> src(64 * 64 * 3, 1), dst(64 * 64 * 3);
    const RGBQUAD palette[256] = {};
    const uint8_t *s = src.data();
    uint8_t *d = dst.data();
    // The calls run while this array is being built, before any check. Several claim images larger
    // than the buffers, so the refusal has to come before a pixel is touched. In the 16-bit sum
    // case, 300 x 300 x 65535 is 5898150000, more than 32 bits hold. Negative strides are judged
    // by their size: -5 is short of the 6 samples in a row.
    struct Case {
        const char *what;
        CallOutcome got;
    } const cases[] = {
        {"null source", Outcome(_PX3DecimateImage(nullptr, 4, 4, 12, d, 2, 2, 6, 3, 0))},
        {"null target", Outcome(_PX3DecimateImage(s, 4, 4, 12, nullptr, 2, 2, 6, 3, 1))},
        {"wider target", Outcome(_PX3DecimateImage(s, 4, 4, 12, d, 5, 2, 15, 3, 0))},
        {"taller target", Outcome(_PX3DecimateImage(s, 4, 4, 12, d, 2, 5, 6, 3, 1))},
        {"zero new width", Outcome(_PX3DecimateImage(s, 4, 4, 12, d, 0, 2, 6, 3, 1))},
        {"zero channels", Outcome(_PX3DecimateImage16(reinterpret_cast<const WORD *>(s), 4, 4, 12,
                                                      reinterpret_cast<WORD *>(d), 2, 2, 6, 0, 0))},
        {"short stride", Outcome(_PX3DecimateImage(s, 4, 4, 11, d, 2, 2, 6, 3, 1))},
        {"short negative target stride", Outcome(_PX3DecimateImage(s, 4, 4, 12, d + 8, 2, 2, -5, 3, 0))},
        {"block sum beyond 32 bits", Outcome(_PX3DecimateImage(s, 4200, 4100, 4200, d, 1, 1, 1, 1, 0))},
        {"16-bit block sum beyond 32 bits", Outcome(_PX3DecimateImage16(reinterpret_cast<const WORD *>(s), 300, 300,
                                                                        300, reinterpret_cast<WORD *>(d), 1, 1, 1, 1,
                                                                        0))},
        {"null palette", Outcome(_PX3Decimate8Bit(s, 4, 4, 4, d, 2, 2, 2, nullptr, 256, 0))},
        {"null palette to 24", Outcome(_PX3Decimate8BitTo24(s, 4, 4, 4, d, 2, 2, 6, nullptr, 0, 0))},
        {"1-bit wider target", Outcome(_PX3Decimate1BitImage(s, 8, 4, 1, d, 9, 2, 2, 128, 0))},
        {"1-bit short stride", Outcome(_PX3Decimate1BitTo8Gray(s, 9, 4, 1, d, 2, 2, 2, 0))},
        {"palette zero height", Outcome(_PX3Decimate8BitTo24(s, 4, 4, 4, d, 2, 0, 6, palette, 0, 0))},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.got.result) << c.what;
        EXPECT_EQ(5, c.got.error) << c.what;
    }
    // One look at the target covers all the calls above, since they share it.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0; })) << "a refused call wrote";

    for (UINT32 flags : {0u, 1u}) {
        {
            // Scoped so that this probe is gone before the cancelling one is set up for the same
            // flags.
            ProgressProbe probe;
            ASSERT_TRUE(_PX3DecimateImage(s, 8, 6, 24, d, 4, 3, 12, 3, flags));
            ASSERT_EQ(probe.calls.size(), 3u);
            // One report for each of the three target rows, counted from 0.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.calls[i], std::make_pair(i, 3));
        }
        // A fresh fill, because the completed call above has already written ones to all three
        // rows.
        std::fill(dst.begin(), dst.end(), 0xEE);
        ProgressProbe cancel(2);
        EXPECT_EQ(Outcome(_PX3DecimateImage(s, 8, 6, 24, d, 4, 3, 12, 3, flags)).error, 14);
        // Rows are 12 bytes apart, so d[12] starts row 1. A cancel leaves finished rows in the
        // caller's buffer and does not clear them.
        EXPECT_EQ(d[12], 1) << "row 1 written before the cancel";
        EXPECT_EQ(d[24], 0xEE) << "row 2 not written";
    }
}

}  // namespace
