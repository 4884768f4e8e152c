// Filtered resampling: the worker against the plain-loop model on random
// sizes, filters and modes; the rule's pinned cases; errors and progress.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/resample/resample_model.h"
#include "imaging/resize/filter_resample.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace {

using pxtest::PseudoRandomBytes;

// Mostly flat random images: runs of equal values take the all-equal path,
// the rest the weighted sum.
std::vector<uint8_t> Blocky(size_t n, uint32_t seed) {
    auto bytes = PseudoRandomBytes(n, seed);
    // An odd byte takes the value already settled before it, so runs grow as the pass moves
    // forward: 4, 7, 9, 2 becomes 4, 4, 4, 2. Going backwards would copy bytes not yet settled and
    // break the runs up.
    for (size_t i = 1; i < n; ++i)
        if (bytes[i] & 1) bytes[i] = bytes[i - 1];
    return bytes;
}

TEST(FilterResample, MatchesModelOnRandomImages) {
    std::mt19937 rng(7);
    // Filter and mode step at different rates, so 42 rounds cover each pairing of the 14 filters
    // with the 3 modes. 120 rounds cover each pairing at least twice, with new sizes and data.
    for (int round = 0; round < 120; ++round) {
        const int filter = round % 14;
        const uint32_t reach = FilterResampler::Reach(model::FilterSupport(filter));
        auto dim = [&](uint32_t lo) { return lo + rng() % 23; };
        // The target sides start at the filter's reach because a smaller side is refused with
        // error 68, as the Errors test pins. The source sides may go down to a single pixel.
        const uint32_t w = dim(1), h = dim(1), nw = dim(reach), nh = dim(reach);
        const int mode = (round / 14) % 3;
        const int ch = mode == 0 ? 1 + rng() % 4 : mode == 1 ? 1 : 3;
        const uint32_t option = rng() & 1;
        SCOPED_TRACE(testing::Message() << "filter " << filter << " mode " << mode << " " << w << "x" << h << " -> "
                                        << nw << "x" << nh << " ch " << ch);
        // Up to two spare bytes follow each row, so a worker that confuses width with stride
        // fails. One-bit rows round up to whole bytes: 9 pixels take 2.
        const int32_t ss = static_cast<int32_t>(mode == 1 ? (w + 7) / 8 : mode == 2 ? w : w * ch) + rng() % 3;
        const int32_t ts = static_cast<int32_t>(nw * ch) + rng() % 3;
        const auto src = Blocky(size_t(ss) * h, round + 1);
        std::vector<RGBQUAD> palette(256);
        const auto pal = PseudoRandomBytes(1024, round + 500);
        // 1024 bytes fill 256 entries of four bytes. The reserved byte of each entry is random
        // too, and the expected value ignores it.
        std::memcpy(palette.data(), pal.data(), 1024);
        // The 0xCD fill marks the bytes after each row, which must still hold it when the call
        // returns.
        std::vector<uint8_t> out(size_t(ts) * nh, 0xCD);
        BOOL ok;
        std::function<int(int64_t, int64_t, int)> value;
        if (mode == 0) {
            ok = _PX3ResizeFilterImage(src.data(), w, h, ss, out.data(), nw, nh, ts, ch, filter);
            value = [&](int64_t x, int64_t y, int k) { return src[y * ss + x * ch + k]; };
        } else if (mode == 1) {
            ok = _PX3ResizeFilterImageOneTo8Gray(src.data(), w, h, ss, out.data(), nw, nh, ts, filter, option);
            value = [&](int64_t x, int64_t y, int) {
                // The highest bit of a byte is its leftmost pixel: x = 10 reads byte 1 shifted
                // right by 5.
                const bool set = (src[y * ss + x / 8] >> (7 - x % 8)) & 1;
                // Option 1 turns set bits into 255, option 0 turns clear bits into 255, so the two
                // options give opposite images.
                return set == (option == 1) ? 255 : 0;
            };
        } else {
            ok = _PX3ResizeFilterImage8To24(src.data(), w, h, ss, out.data(), nw, nh, ts, filter, option,
                                            palette.data());
            value = [&](int64_t x, int64_t y, int k) {
                const RGBQUAD &q = palette[src[y * ss + x]];
                const int rgb[3] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
                // With the option set the channels run blue, green, red: k = 0 picks rgb[2].
                // Without it they run red, green, blue.
                return rgb[option ? 2 - k : k];
            };
        }
        ASSERT_TRUE(ok) << _PX3GetLastError();
        const auto want = model::FilterResample(filter, w, h, nw, nh, ch, value);
        for (uint32_t y = 0; y < nh; ++y) {
            // The model's rows are packed while the worker's are ts bytes apart, so the two sides
            // use different row offsets and only the nw * ch pixel bytes are compared.
            ASSERT_EQ(0, std::memcmp(&out[size_t(y) * ts], &want[size_t(y) * nw * ch], nw * ch)) << "row " << y;
            for (int32_t p = nw * ch; p < ts; ++p) ASSERT_EQ(0xCD, out[size_t(y) * ts + p]) << "padding written";
        }
    }
}

// A negative stride walks the rows upwards from the first row given: the
// same as a positive stride over the rows in the other order.
TEST(FilterResample, NegativeStridesWalkUpwards) {
    const uint32_t w = 9, h = 7, nw = 5, nh = 11, row = w * 3, newRow = nw * 3;
    const auto src = PseudoRandomBytes(row * h, 3);
    std::vector<uint8_t> flipped(src.size()), down(newRow * nh), up(newRow * nh);
    // Row y of flipped is row h - 1 - y of src, so reading flipped downwards meets the same rows
    // as reading src upwards.
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&flipped[y * row], &src[(h - 1 - y) * row], row);
    ASSERT_TRUE(_PX3ResizeFilterImage(flipped.data(), w, h, row, down.data(), nw, nh, newRow, 3, 13));
    // Both pointers name the last row in memory, the first one the call handles: the source starts
    // at byte 6 * 27 = 162 and steps by -27, the target at 10 * 15 = 150 and steps by -15.
    ASSERT_TRUE(_PX3ResizeFilterImage(src.data() + (h - 1) * row, w, h, -int32_t(row), up.data() + (nh - 1) * newRow,
                                      nw, nh, -int32_t(newRow), 3, 13));
    for (uint32_t y = 0; y < nh; ++y)
        EXPECT_EQ(0, std::memcmp(&down[y * newRow], &up[(nh - 1 - y) * newRow], newRow)) << y;
}

// One single-channel source row and the exact row expected from it; want must hold newWidth
// values.
struct Pinned {
    const char *what;
    uint32_t filter;
    std::vector<uint8_t> row;
    uint32_t newWidth;
    std::vector<uint8_t> want;
};

// One-row patterns: every row of the result is the same 1-D resampling.
TEST(FilterResample, PinnedRows) {
    // In the 3 to 2 case the scale is 2/3 and the box half-width 0.75. Column 1 is centred at 1.5
    // and takes pixels 1 and 2, giving (100 + 110) * 2/3 = 140; weights scaled to sum to 1 would
    // give 105. In the 3 to 1 case pixels 1, 0, 1 weigh 1/3 each: 409 / 3 + 0.5 truncates to 136.
    const Pinned cases[] = {
        {"triangle at equal size: weights 0, 1, 0", 1, {5, 90, 17, 250}, 4, {5, 90, 17, 250}},
        {"box enlarging: column 1 weighs 1 and 0", 0, {10, 200}, 4, {10, 10, 200, 200}},
        {"box 3 to 2: unnormalised weights 2/3 and 2/3", 0, {0, 100, 110}, 2, {0, 140}},
        {"Gaussian keeps a flat row", 3, {77, 77, 77, 77, 77}, 3, {77, 77, 77}},
        {"box 3 to 1: column -1 reflects to column 1", 0, {9, 200, 1}, 1, {136}},
    };
    for (const Pinned &c : cases) {
        SCOPED_TRACE(c.what);
        // Two equal rows (kernels of reach 2 need two target rows).
        std::vector<uint8_t> rows = c.row, out(2 * c.newWidth);
        rows.insert(rows.end(), c.row.begin(), c.row.end());
        // With both source rows equal, each vertical list sees a single value and returns it
        // unchanged, so the horizontal result alone decides what is compared.
        ASSERT_TRUE(_PX3ResizeFilterImage(rows.data(), uint32_t(c.row.size()), 2, int32_t(c.row.size()), out.data(),
                                          c.newWidth, 2, int32_t(c.newWidth), 1, c.filter))
            << _PX3GetLastError();
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.newWidth), c.want);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + c.newWidth, out.end()), c.want);
    }
}

// Kernel values pinned where the order of operations decides the last bit:
// left to right as written, so 7 |x|^3 is ((7 a) a) a, not 7 (a a a).
TEST(FilterResample, KernelTable) {
    // The box rows at -0.5 and 0.5 pin its half-open range: a pixel exactly on the edge between
    // two targets counts for one of them, not both.
    struct K {
        uint32_t code;
        double support, x, value;
    } const table[] = {
        {0, 0.5, -0.5, 0},
        {0, 0.5, 0.5, 1},
        {2, 1.0, 2.0, 0.54 + 0.46 * std::cos(3.141592653589793 * 2.0)},  // no range test
        {5, 2.0, 0.0, 2.0 / 3.0},
        {7, 2.0, 1.5, 0.5 * 0.5 * 0.5 / 6.0},
        {6, 1.0, 0.3, 2.0 * 0.3 * 0.3 * 0.3 - 3.0 * 0.3 * 0.3 + 1.0},
        {9, 2.0, 0.0, (16.0 / 3.0) / 6.0},
        {9, 2.0, 0.8, (7.0 * 0.8 * 0.8 * 0.8 - 12.0 * 0.8 * 0.8 + 16.0 / 3.0) / 6.0},
        {9, 2.0, 1.3, (-(7.0 / 3.0) * 1.3 * 1.3 * 1.3 + 12.0 * 1.3 * 1.3 - 20.0 * 1.3 + 32.0 / 3.0) / 6.0},
        {8, 3.0, 0.0, 1},
        {8, 3.0, 3.0, 0},
        {12, 1.0, 0.0, 1},
        {13, 2.0, 0.8, 1.5 * 0.8 * 0.8 * 0.8 - 2.5 * 0.8 * 0.8 + 1.0},
        {13, 2.0, -1.7, -0.5 * 1.7 * 1.7 * 1.7 + 2.5 * 1.7 * 1.7 - 4.0 * 1.7 + 2.0},
        {13, 2.0, 2.0, 0},
    };
    for (const K &k : table) {
        ResampleKernel kernel = nullptr;
        double support = 0;
        ASSERT_EQ(0, SelectResampleFilter(&kernel, &support, k.code));
        EXPECT_EQ(support, k.support) << k.code;
        // Exact equality is intended here. The images are compared bit for bit, and a last-bit
        // difference in a weight can move a sum across a rounding boundary.
        EXPECT_EQ(kernel(k.x), k.value) << "code " << k.code << " x " << k.x;
        EXPECT_EQ(kernel(k.x), model::FilterWeight(int(k.code), k.x));
    }
    // At 0.8 the grouping decides the last bit: the power formed first
    // would give other values.
    ResampleKernel mitchell = nullptr, catmullRom = nullptr;
    SelectResampleFilter(&mitchell, nullptr, 9);
    SelectResampleFilter(&catmullRom, nullptr, 13);
    const double a = 0.8;
    // These two checks guard the table itself: if both groupings gave the same double at 0.8, the
    // rows above could not tell them apart.
    EXPECT_NE(mitchell(a), (7.0 * (a * a * a) - 12.0 * (a * a) + 16.0 / 3.0) / 6.0);
    EXPECT_NE(catmullRom(a), 1.5 * (a * a * a) - 2.5 * (a * a) + 1.0);
    // Codes run from 0 to 13, so 14 is the first one refused.
    EXPECT_EQ(5, SelectResampleFilter(nullptr, nullptr, 14));
}

// A flat source must give exactly flat output even with kernel 8, whose weights go negative. The 3
// x 3 target is just large enough for its support of 3.
TEST(FilterResample, OneBitLevels) {
    const uint8_t ones[2] = {0xFF, 0xFF};
    uint8_t out[9];
    for (uint32_t flags : {0u, 1u}) {
        // 0x55 is neither of the two possible levels, so a sample left unwritten fails in both
        // passes.
        std::memset(out, 0x55, sizeof out);
        ASSERT_TRUE(_PX3ResizeFilterImageOneTo8Gray(ones, 8, 2, 1, out, 3, 3, 3, 8, flags));
        for (uint8_t v : out) EXPECT_EQ(flags ? 255 : 0, v);
    }
}

TEST(FilterResample, Errors) {
    std::vector<uint8_t> src(64 * 64 * 3, 1), dst(64 * 64 * 3);
    const RGBQUAD palette[256] = {};
    const uint8_t *s = src.data();
    uint8_t *d = dst.data();
    // The calls run in order while the table is being built, and each entry keeps its own result
    // and error for the loop below. The last entry claims a width far beyond the small source
    // buffer, so it has to fail before any pixels are read; by the model's rule its sinc list
    // would span about 2^32 contributors.
    struct Case {
        const char *what;
        CallOutcome got;
        INT32 error;
    } const cases[] = {
        {"null source", Outcome(_PX3ResizeFilterImage(nullptr, 4, 4, 12, d, 2, 2, 6, 3, 0)), 5},
        {"null target", Outcome(_PX3ResizeFilterImage(s, 4, 4, 12, nullptr, 2, 2, 6, 3, 0)), 5},
        {"zero width", Outcome(_PX3ResizeFilterImage(s, 0, 4, 12, d, 2, 2, 6, 3, 0)), 5},
        {"zero new height", Outcome(_PX3ResizeFilterImage(s, 4, 4, 12, d, 2, 0, 6, 3, 0)), 5},
        {"zero channels", Outcome(_PX3ResizeFilterImage(s, 4, 4, 12, d, 2, 2, 6, 0, 0)), 5},
        {"filter 14", Outcome(_PX3ResizeFilterImage(s, 4, 4, 12, d, 2, 2, 6, 3, 14)), 5},
        {"short source stride", Outcome(_PX3ResizeFilterImage(s, 4, 4, 11, d, 2, 2, 6, 3, 0)), 5},
        {"short negative target stride", Outcome(_PX3ResizeFilterImage(s, 4, 4, 12, d + 6, 2, 2, -5, 3, 0)), 5},
        {"short 1-bit stride", Outcome(_PX3ResizeFilterImageOneTo8Gray(s, 9, 4, 1, d, 2, 2, 2, 0, 0)), 5},
        {"null palette", Outcome(_PX3ResizeFilterImage8To24(s, 4, 4, 4, d, 2, 2, 6, 0, 0, nullptr)), 5},
        {"sinc to 3 wide", Outcome(_PX3ResizeFilterImage(s, 8, 8, 24, d, 3, 8, 9, 3, 10)), 68},
        {"Lanczos3 to 2 high", Outcome(_PX3ResizeFilterImage(s, 8, 8, 24, d, 8, 2, 24, 3, 8)), 68},
        {"Catmull-Rom to 1 wide", Outcome(_PX3ResizeFilterImage8To24(s, 8, 8, 8, d, 1, 4, 3, 13, 0, palette)), 68},
        {"a list larger than memory", Outcome(_PX3ResizeFilterImage(s, 0x7FFFFFFF, 1, 0x7FFFFFFF, d, 4, 4, 4, 1, 10)), 1},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.got.result) << c.what;
        EXPECT_EQ(c.error, c.got.error) << c.what;
    }
    // The target starts as zeros and the source bytes are all 1, so a pixel resampled from them
    // before the refusal would show.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0; })) << "a refused call wrote";
}

TEST(FilterResample, ProgressPerColumnAndCancel) {
    const auto src = PseudoRandomBytes(6 * 5, 11);
    std::vector<uint8_t> out(4 * 3, 0xEE);
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3ResizeFilterImage(src.data(), 6, 5, 6, out.data(), 4, 3, 4, 1, 1));
        // One call per target column, not per row, with the column index and the total. The count
        // is asserted first because the loop below indexes four entries.
        ASSERT_EQ(probe.calls.size(), 4u);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(probe.calls[x], std::make_pair(x, 4));
    }
    const auto full = out;
    // A cancel at column 1 leaves columns 0 and 1 complete; the column order
    // writes nothing beyond them.
    for (uint64_t limit : {uint64_t{1} << 28, uint64_t{0}}) {
        // Refilling removes the previous run's pixels, so each limit is judged on what it wrote
        // itself.
        std::fill(out.begin(), out.end(), 0xEE);
        ProgressProbe cancel(2);
        // The request is filled in directly because the exported calls take no intermediate limit.
        // A limit of 0 leaves no room for the intermediate image and forces the column order.
        ResampleRequest r;
        r.source = src.data(), r.width = 6, r.height = 5, r.sourceStride = 6;
        r.target = out.data(), r.newWidth = 4, r.newHeight = 3, r.targetStride = 4;
        r.channels = 1, r.filter = 1, r.intermediateLimit = limit;
        FilterResampler resampler;
        EXPECT_FALSE(resampler.Resample(r));
        EXPECT_EQ(resampler.error, 14);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                if (x < 2 || limit == 0) {
                    // Columns 0 and 1 must match the full result under both limits. Columns 2 and
                    // 3 are checked for the untouched fill only in the column order; the fast
                    // order makes no such promise.
                    EXPECT_EQ(out[y * 4 + x], x < 2 ? full[y * 4 + x] : 0xEE) << x << "," << y;
                }
    }
}

// The column order (no room for the intermediate image) gives the same bits
// as the fast order.
TEST(FilterResample, BothOrdersAgree) {
    uint32_t seed = 900;
    for (uint32_t filter = 0; filter < 14; ++filter)
        for (uint32_t mode = 0; mode < 3; ++mode) {
            // The sizes move from shrinking to enlarging as the filter code grows: width 17 to 9
            // for filter 0, 25 to 25 for filter 8, 30 to 35 for filter 13. Target height never
            // drops below 5, which is enough for the widest support of 4.
            const uint32_t w = 17 + filter, h = 11 + mode, nw = 9 + 2 * filter, nh = 5 + filter;
            const int32_t ch = mode == 0 ? 3 : mode == 1 ? 1 : 3;
            const int32_t ss = mode == 0 ? int32_t(w) * 3 : mode == 1 ? int32_t(w + 7) / 8 : int32_t(w);
            const auto src = Blocky(size_t(ss) * h, seed++);
            std::vector<RGBQUAD> palette(256);
            const auto pal = PseudoRandomBytes(1024, seed++);
            std::memcpy(palette.data(), pal.data(), 1024);
            std::vector<uint8_t> fast(size_t(nw) * nh * ch), slow(fast.size());
            for (auto *out : {&fast, &slow}) {
                ResampleRequest r;
                r.source = src.data(), r.width = w, r.height = h, r.sourceStride = ss;
                r.target = out->data(), r.newWidth = nw, r.newHeight = nh, r.targetStride = int32_t(nw) * ch;
                r.channels = ch, r.filter = filter, r.palette = palette.data(), r.option = seed & 1, r.mode = mode;
                // The limit is the only setting besides the target buffer that differs between the
                // two runs, so any mismatch comes from the processing order.
                r.intermediateLimit = out == &fast ? uint64_t{1} << 28 : 0;
                FilterResampler resampler;
                ASSERT_TRUE(resampler.Resample(r)) << resampler.error;
            }
            EXPECT_EQ(fast, slow) << "filter " << filter << " mode " << mode;
        }
}

}  // namespace
