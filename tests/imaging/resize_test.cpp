// Bilinear and nearest-neighbour resizing: the optimized resizers against the
// plain-loop model on random images, the rule's pinned cases, the equal-size
// copy, errors, progress, and nearest neighbour against OpenCV.
#include "core/workers.h"
#include "imaging/resize/bilinear.h"
#include "imaging/resize/bilinear_resize.h"
#include "imaging/resize_model.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using pxtest::PseudoRandomBytes;

// Width and height of the source, then of the target, then channels per pixel and padding per row.
// The padding counts elements, so it is bytes in the 8-bit tests and words in the 16-bit ones, and
// it is added to both strides.
struct Shape {
    uint32_t sw, sh, tw, th, ch, pad;
};

// Up, down, mixed, one-pixel and equal sizes, with and without row padding.
const Shape kShapes[] = {
    {7, 5, 13, 11, 3, 0}, {13, 11, 7, 5, 3, 2}, {9, 4, 4, 9, 1, 3}, {1, 1, 5, 3, 4, 0}, {6, 6, 1, 1, 2, 1},
    {33, 17, 32, 18, 4, 0}, {5, 5, 5, 5, 3, 0}, {40, 3, 97, 2, 1, 1},
};

// The fixed shapes, then random ones (model::RandomShapes).
std::vector<Shape> ShapesWithRandom(uint32_t seed, int count) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    // Six fields are copied and the levels flag is left behind, so callers of this helper fill
    // their sources without it.
    for (const model::RandomShape &r : model::RandomShapes(seed, count))
        shapes.push_back({r.sw, r.sh, r.tw, r.th, r.ch, r.pad});
    return shapes;
}

// Pairs of bytes become words in the byte order of the machine. The copy goes through memcpy
// because a byte buffer may not be read through a word pointer; an odd last byte is dropped.
std::vector<uint16_t> Words(const std::vector<uint8_t> &bytes) {
    std::vector<uint16_t> w(bytes.size() / 2);
    std::memcpy(w.data(), bytes.data(), w.size() * 2);
    return w;
}

TEST(ResizeImage, MatchesModelOnRandomImages) {
    // The seed moves on with each image, so the 8-bit and 16-bit sources of a shape differ, yet a
    // failing run can be repeated exactly.
    uint32_t seed = 1;
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th << " ch " << s.ch);
        // Strides are in elements, so the same two numbers serve the 8-bit and the 16-bit calls.
        // For 13 x 11 to 7 x 5 with 3 channels and 2 of padding they are 41 and 23.
        const uint32_t ss = s.sw * s.ch + s.pad, ts = s.tw * s.ch + s.pad;
        const auto src = PseudoRandomBytes(size_t(ss) * s.sh, seed++);
        std::vector<uint8_t> out(size_t(ts) * s.th, 0xCD);
        // The model receives the target before the resizer has touched it, so its result carries
        // the 0xCD fill wherever no pixel lands. Comparing whole buffers then also catches a write
        // into the row padding.
        const auto want = model::Bilinear(src, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, out);
        ASSERT_TRUE(_PX3ResizeImage(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out, want);

        // Twice the bytes are drawn because Words halves the count: ss * sh words are needed.
        const auto src16 = Words(PseudoRandomBytes(size_t(ss) * s.sh * 2, seed++));
        std::vector<uint16_t> out16(size_t(ts) * s.th, 0xABCD);
        const auto want16 = model::Bilinear(src16, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, out16);
        ASSERT_TRUE(_PX3ResizeImage16(src16.data(), s.sw, s.sh, ss, out16.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out16, want16);
    }
}

// A wide row exercises the vector loop and its remainder.
TEST(ResizeImage, WideRowsMatchModel) {
    // A target row has 1203 * 3 = 3609 components. That is an odd number, so whatever even number
    // of components a vector step handles, some are left for the remainder.
    const uint32_t sw = 301, sh = 3, tw = 1203, th = 4;
    const auto src = PseudoRandomBytes(sw * sh * 3, 99);
    std::vector<uint8_t> out(tw * th * 3);
    ASSERT_TRUE(_PX3ResizeImage(src.data(), sw, sh, sw * 3, out.data(), tw, th, tw * 3, 3));
    EXPECT_EQ(out, model::Bilinear(src, sw, sh, sw * 3, tw, th, tw * 3, 3, std::vector<uint8_t>(out.size())));
}

// Random shapes through every channel resizer, bilinear and nearest, 8 and 16
// bits; the target's padding must stay as it was.
TEST(ResizeImage, RandomShapesMatchModel) {
    uint32_t seed = 1000;
    for (const model::RandomShape &s : model::RandomShapes(3, 180)) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th << " ch " << s.ch
                                        << " pad " << s.pad << (s.levels ? " levels" : ""));
        const uint32_t ss = s.sw * s.ch + s.pad, ts = s.tw * s.ch + s.pad;
        const auto src = model::RandomValues<uint8_t>(size_t(ss) * s.sh, seed++, s.levels);
        // The fill is kept in a constant so that the resizers and the model start from the same
        // target.
        const std::vector<uint8_t> blank(size_t(ts) * s.th, 0xCD);
        std::vector<uint8_t> out = blank;
        ASSERT_TRUE(_PX3ResizeImage(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out, model::Bilinear(src, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank));
        // The target is refilled between the two resizers; otherwise a pixel the second one
        // skipped would keep the bilinear value and might match by chance.
        out = blank;
        ASSERT_TRUE(_PX3SimpleResampleImage(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out, model::Nearest(src, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank));

        const auto src16 = model::RandomValues<uint16_t>(size_t(ss) * s.sh, seed++, s.levels);
        const std::vector<uint16_t> blank16(size_t(ts) * s.th, 0xABCD);
        // The fill value uses both bytes of the word, with different contents, so a padding word
        // that is half overwritten or byte-swapped shows up in the comparison.
        std::vector<uint16_t> out16 = blank16;
        ASSERT_TRUE(_PX3ResizeImage16(src16.data(), s.sw, s.sh, ss, out16.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out16, model::Bilinear(src16, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank16));
        out16 = blank16;
        ASSERT_TRUE(_PX3SimpleResampleImage16(src16.data(), s.sw, s.sh, ss, out16.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out16, model::Nearest(src16, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank16));
    }
}

// The engine's plain loop (the path of processors without AVX2) and its
// vector kernels, each against the model: truncated 8- and 16-bit values and
// the 1-bit threshold.
TEST(BilinearEngine, PlainAndVectorRowsMatchModel) {
    uint32_t seed = 3000;
    for (const model::RandomShape &s : model::RandomShapes(5, 90)) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th << " ch " << s.ch);
        // Rows are packed here, with no padding, so a row starts at y times the number of
        // components in it.
        const uint32_t ss = s.sw * s.ch, ts = s.tw * s.ch;
        const auto src = model::RandomValues<uint8_t>(size_t(ss) * s.sh, seed++, s.levels);
        const auto src16 = model::RandomValues<uint16_t>(size_t(ss) * s.sh, seed++, s.levels);
        std::vector<uint8_t> bits(src.size());
        // Keeps the lowest bit of each random byte, which gives a source of zeros and ones with
        // one component per byte, the input for the threshold finish.
        for (size_t k = 0; k < bits.size(); ++k) bits[k] = src[k] & 1;
        const std::vector<uint8_t> blank(size_t(ts) * s.th);
        const std::vector<uint16_t> blank16(size_t(ts) * s.th);
        const auto want = model::Bilinear(src, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank);
        const auto want16 = model::Bilinear(src16, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, blank16);
        // The expected threshold result is built from the model's untruncated sum. The comparison
        // is strict: a sum of exactly 0.5 gives 0, as when a target pixel lies midway between a 0
        // and a 1.
        std::vector<uint8_t> wantBits(blank.size());
        for (uint32_t y = 0; y < s.th; ++y)
            for (uint32_t x = 0; x < s.tw; ++x)
                for (uint32_t k = 0; k < s.ch; ++k)
                    wantBits[y * ts + x * s.ch + k] =
                        model::BilinearSum(s.sw, s.sh, s.tw, s.th, x, y, [&](uint32_t sx, uint32_t sy) {
                            // The channel k comes from the enclosing loop, so channels are sampled
                            // independently at the same source position.
                            return bits[sy * ss + sx * s.ch + k];
                        }) > 0.5;
        // The last argument of the engine selects the path, which lets one machine check both
        // against the same expected values.
        for (bool vector : {false, true}) {
            SCOPED_TRACE(vector ? "vector" : "plain");
            // The target is taken by value, so the three runs write to their own copies of the
            // blank and the result is handed back for comparison. The element type comes from the
            // source, so source and target must hold the same type.
            auto run = [&](const auto &in, auto out, BilinearFinish finish) {
                using T = typename std::decay_t<decltype(in)>::value_type;
                // The engine gets its rows through callables that return a row's first element, so
                // the strides stay in these lambdas. The callable before the path flag does
                // nothing here.
                const int error = BilinearResizeRows<T>(
                    s.sw, s.sh, s.tw, s.th, s.ch, finish, [&](uint32_t y) { return in.data() + size_t(y) * ss; },
                    [&](uint32_t j) { return out.data() + size_t(j) * ts; }, [](uint32_t) {}, vector);
                EXPECT_EQ(error, 0);
                return out;
            };
            EXPECT_EQ(run(src, blank, BilinearFinish::kTrunc), want);
            EXPECT_EQ(run(src16, blank16, BilinearFinish::kTrunc), want16);
            EXPECT_EQ(run(bits, blank, BilinearFinish::kThreshold), wantBits);
        }
    }
}

TEST(ResizeImage, PinnedCasesOfTheRule) {
    // 2 x 1 to 4 x 1: ratio 0.375, positions 0, 0.375, 0.75, 1.125; the last
    // reads source pixel 1 on both sides and equals it.
    const uint8_t two[2] = {0, 200};
    uint8_t four[4];
    ASSERT_TRUE(_PX3ResizeImage(two, 2, 1, 2, four, 4, 1, 4, 1));
    // The middle values are exact, 0.375 * 200 = 75 and 0.75 * 200 = 150, so rounding plays no
    // part in this case.
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{0, 75, 150, 200}));
    // 4 to 2: ratio 2, fractions 0: pixels 0 and 2.
    const uint8_t row[4] = {10, 20, 30, 40};
    uint8_t half[2];
    ASSERT_TRUE(_PX3ResizeImage(row, 4, 1, 4, half, 2, 1, 2, 1));
    EXPECT_EQ(half[0], 10);
    EXPECT_EQ(half[1], 30);
    // Truncation: 3 to 2 puts target 1 at 1.5, between 0 and 255 at fraction
    // 0.5, which gives 127.
    const uint8_t edge[3] = {0, 0, 255};
    uint8_t mid[2];
    ASSERT_TRUE(_PX3ResizeImage(edge, 3, 1, 3, mid, 2, 1, 2, 1));
    EXPECT_EQ(mid[1], 127);
    // The sum is taken left to right, TL, TR, BL, BR, each weight formed
    // first: at (4, 4) of this 2 x 2 enlarged to 5 x 5 all four neighbours
    // are 212 and the weights sum to just under 1, so the result is 211 (a
    // row-then-column blend, or another order of the sum, gives 212).
    const uint8_t square[4] = {184, 93, 228, 212};
    uint8_t big[25];
    ASSERT_TRUE(_PX3ResizeImage(square, 2, 2, 2, big, 5, 5, 5, 1));
    // Index 24 is 4 * 5 + 4, the bottom right pixel of the enlarged square.
    EXPECT_EQ(big[24], 211);
}

// Equal sizes and strides copy the rows, but never the padding after the last
// row: the buffers here end with the last row's pixels.
TEST(ResizeImage, EqualShapeCopiesOnlyTheImage) {
    // A row has 15 bytes of pixels and 4 of padding. The buffer is 3 * 19 + 15 = 72 bytes, 4 short
    // of h * stride, so copying h full strides would run past its end.
    const uint32_t w = 5, h = 4, stride = 19, bytes = (h - 1) * stride + w * 3;
    const auto src = PseudoRandomBytes(bytes, 5);
    // Eight guard bytes follow the image; they must still hold 0xEE after the copy.
    std::vector<uint8_t> out(bytes + 8, 0xEE);
    ASSERT_TRUE(_PX3ResizeImage(src.data(), w, h, stride, out.data(), w, h, stride, 3));
    // The whole 72 bytes are compared, so the padding between rows has to be copied along with the
    // pixels.
    EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + bytes, out.end()), std::vector<uint8_t>(8, 0xEE));

    // This target has no guard and starts as zeros, so equality with the source again depends on
    // the padding between rows being copied.
    std::vector<uint8_t> nearest(bytes);
    ASSERT_TRUE(_PX3SimpleResampleImage(src.data(), w, h, stride, nearest.data(), w, h, stride, 3));
    EXPECT_EQ(nearest, src);
    // For the 16-bit forms the same stride of 19 counts words, so 72 words are needed, drawn from
    // 144 bytes.
    const auto words = Words(PseudoRandomBytes(bytes * 2, 6));
    std::vector<uint16_t> out16(bytes);
    ASSERT_TRUE(_PX3ResizeImage16(words.data(), w, h, stride, out16.data(), w, h, stride, 3));
    EXPECT_EQ(out16, words);
    ASSERT_TRUE(_PX3SimpleResampleImage16(words.data(), w, h, stride, out16.data(), w, h, stride, 3));
    EXPECT_EQ(out16, words);

    // Different strides compute, and the result is the source.
    std::vector<uint8_t> wide(h * 16, 0);
    // A target stride of 16 against 19 rules out the straight copy. At equal sizes each target
    // pixel falls on its source pixel with fraction 0, so the arithmetic has to give back the
    // exact values.
    ASSERT_TRUE(_PX3ResizeImage(src.data(), w, h, stride, wide.data(), w, h, 16, 3));
    // Rows are compared by their 15 pixel bytes, since the paddings differ in length.
    for (uint32_t y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&wide[y * 16], &src[y * stride], w * 3)) << y;
}

// Starting from a valid call, 2 x 2 to 2 x 3 with 3 channels and strides of 6, each case spoils
// one argument: a null pointer, a zero size, zero channels, or a stride of 5 where 2 * 3 = 6
// elements are needed.
TEST(ResizeImage, BadArgumentsAreRefusedUntouched) {
    std::vector<uint8_t> src(64, 1), dst(64, 9);
    struct Case {
        const uint8_t *s;
        uint32_t w, h, ss;
        uint8_t *d;
        uint32_t nw, nh, ts, bpp;
    } cases[] = {
        {nullptr, 2, 2, 6, dst.data(), 2, 3, 6, 3}, {src.data(), 2, 2, 6, nullptr, 2, 3, 6, 3},
        {src.data(), 0, 2, 6, dst.data(), 2, 3, 6, 3}, {src.data(), 2, 0, 6, dst.data(), 2, 3, 6, 3},
        {src.data(), 2, 2, 6, dst.data(), 0, 3, 6, 3}, {src.data(), 2, 2, 6, dst.data(), 2, 0, 6, 3},
        {src.data(), 2, 2, 6, dst.data(), 2, 3, 6, 0}, {src.data(), 2, 2, 5, dst.data(), 2, 3, 6, 3},
        {src.data(), 2, 2, 6, dst.data(), 2, 3, 5, 3},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(_PX3ResizeImage(c.s, c.w, c.h, c.ss, c.d, c.nw, c.nh, c.ts, c.bpp));
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_FALSE(_PX3SimpleResampleImage(c.s, c.w, c.h, c.ss, c.d, c.nw, c.nh, c.ts, c.bpp));
        EXPECT_EQ(_PX3GetLastError(), 5);
        // The same pointers and numbers go to the 16-bit form, whose strides count words, so the
        // limit of 6 holds unchanged.
        EXPECT_FALSE(_PX3ResizeImage16(reinterpret_cast<const WORD *>(c.s), c.w, c.h, c.ss,
                                       reinterpret_cast<WORD *>(c.d), c.nw, c.nh, c.ts, c.bpp));
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
    // Checked once after the loop: a single byte written by one of the refused calls would break
    // it.
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 9));
}

// ---- progress and cancel ----

struct Calls {
    std::vector<std::pair<int, int>> seen;
    int cancelAt = -1;
};
// The user value is the address of the Calls object. The report is stored before the cancel
// decision, so the row that cancels is in the log too. FALSE asks the running operation to stop.
BOOL PX_STDCALL Record(INT32 row, INT32 count, UINT_PTR user) {
    auto *c = reinterpret_cast<Calls *>(user);
    c->seen.emplace_back(row, count);
    return row == c->cancelAt ? FALSE : TRUE;
}

// Registers Record with the address of this fixture's log, and unregisters it afterwards. Without
// that, a later test would report into a log that no longer exists.
class ResizeProgress : public testing::Test {
protected:
    void SetUp() override { _PX3SetCallback(Record, reinterpret_cast<UINT_PTR>(&calls)); }
    void TearDown() override { _PX3SetCallback(nullptr, 0); }
    // Tests reset this by assignment, which keeps the object at the address registered in SetUp.
    Calls calls;
};

TEST_F(ResizeProgress, OncePerRowAndCancelKeepsWrittenRows) {
    const auto src = PseudoRandomBytes(4 * 4, 3);
    std::vector<uint8_t> out(6 * 6, 0x55);
    ASSERT_TRUE(_PX3ResizeImage(src.data(), 4, 4, 4, out.data(), 6, 6, 6, 1));
    // There must be one report per target row, numbered from 0, with the target height as the
    // count, even though the source has 4 rows.
    ASSERT_EQ(calls.seen.size(), 6u);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(calls.seen[j], std::make_pair(j, 6));

    // Empties the log and asks for a stop at row 2.
    calls = {{}, 2};
    // The complete result is kept as the reference for the rows a cancelled run leaves behind.
    const auto want = out;
    // Back to the fill, so that rows the cancelled run does not reach can be told from rows it
    // wrote.
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_FALSE(_PX3ResizeImage(src.data(), 4, 4, 4, out.data(), 6, 6, 6, 1));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // The report comes after the row is written: cancelling at row 2 leaves rows 0 to 2, which are
    // 3 * 6 = 18 bytes, and the other 18 keep the fill.
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 18, out.begin()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 18, out.end()), std::vector<uint8_t>(18, 0x55));

    // The equal-size copy reports nothing, nor does a resize run inside
    // another operation (call depth above 1).
    calls = {};
    ASSERT_TRUE(_PX3ResizeImage(src.data(), 4, 4, 4, out.data(), 4, 4, 4, 1));
    {
        // The guard lives to the end of this block, so both resizes below run inside an operation
        // that is already open.
        CallDepthGuard outer;
        PointWorker w;
        // The internal forms take a worker as their first argument, unlike the exported ones used
        // elsewhere in this test.
        ASSERT_TRUE(ResizeImage(w, src.data(), 4, 4, 4, out.data(), 6, 6, 6, 1));
        // The 16 source bytes are read here as 4 rows of 8 one-bit pixels with a stride of 4. A
        // target row of 3 pixels fits in one byte.
        ASSERT_TRUE(Resize1Bit(w, src.data(), 8, 4, 4, out.data(), 3, 6, 1));
    }
    EXPECT_TRUE(calls.seen.empty());
}

TEST_F(ResizeProgress, NearestReportsOncePerChannel) {
    const auto src = PseudoRandomBytes(3 * 3 * 3, 4);
    std::vector<uint8_t> out(2 * 2 * 3, 0);
    ASSERT_TRUE(_PX3SimpleResampleImage(src.data(), 3, 3, 9, out.data(), 2, 2, 6, 3));
    // The count is the number of channels, not of rows: the work is done one channel at a time
    // over the whole target.
    EXPECT_EQ(calls.seen, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    // Cancelled after the first pass: only channel 0 is written.
    calls = {{}, 0};
    // The target is zeroed again so that channels 1 and 2, which the cancelled run must not reach,
    // are known to be 0.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_FALSE(_PX3SimpleResampleImage(src.data(), 3, 3, 9, out.data(), 2, 2, 6, 3));
    EXPECT_EQ(_PX3GetLastError(), 14);
    auto want = model::Nearest(src, 3, 3, 9, 2, 2, 6, 3, std::vector<uint8_t>(out.size()));
    // Keeps component 0 of each pixel and zeroes the rest. The index modulo 3 is the channel
    // because the target stride of 6 is exactly 2 pixels of 3, with no padding to shift it.
    for (size_t i = 0; i < want.size(); ++i) want[i] = i % 3 ? 0 : want[i];
    EXPECT_EQ(out, want);
}

// ---- nearest neighbour ----

TEST(SimpleResample, MatchesModel) {
    uint32_t seed = 40;
    for (const Shape &s : kShapes) {
        const uint32_t ss = s.sw * s.ch + s.pad, ts = s.tw * s.ch + s.pad;
        const auto src = PseudoRandomBytes(size_t(ss) * s.sh, seed++);
        std::vector<uint8_t> out(size_t(ts) * s.th, 0x11);
        // As in the bilinear tests, the model starts from the filled target, so the comparison
        // covers the padding too.
        const auto want = model::Nearest(src, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, out);
        ASSERT_TRUE(_PX3SimpleResampleImage(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out, want);
        const auto src16 = Words(PseudoRandomBytes(size_t(ss) * s.sh * 2, seed++));
        std::vector<uint16_t> out16(size_t(ts) * s.th, 7);
        const auto want16 = model::Nearest(src16, s.sw, s.sh, ss, s.tw, s.th, ts, s.ch, out16);
        ASSERT_TRUE(
            _PX3SimpleResampleImage16(src16.data(), s.sw, s.sh, ss, out16.data(), s.tw, s.th, ts, s.ch));
        EXPECT_EQ(out16, want16);
    }
    // 3 to 2 takes columns 0 and 1.
    const uint8_t three[3] = {1, 2, 3};
    uint8_t two[2];
    // Column 1 of the target maps to 1 * 3 / 2 = 1.5, which is cut down to 1 rather than rounded
    // up to 2.
    ASSERT_TRUE(_PX3SimpleResampleImage(three, 3, 1, 3, two, 2, 1, 2, 1));
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);
}

// OpenCV's INTER_NEAREST takes floor(i x (s / t)) in doubles; that is our
// integer rule exactly when s / t is a binary fraction, as for these sizes
// (elsewhere the double product can fall just below an integer).
TEST(SimpleResample, AgreesWithOpenCVNearest) {
    if (!pxtest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "OpenCV not available";
    // The ratios s / t are 4 and 4, 0.75 and 0.25, 0.25 and 4, 3 and 0.5, all exact in binary. A
    // new shape has to keep to such ratios, or the two rules may differ by a pixel.
    const Shape shapes[] = {{40, 24, 10, 6, 3, 0}, {12, 10, 16, 40, 1, 0}, {20, 8, 80, 2, 4, 0}, {9, 9, 3, 18, 3, 0}};
    pxtest::TempDir dir;
    // One run of Python for every case: case n is in<n>.raw, 8 or 16 bits.
    std::vector<std::string> args;
    // Our results are held as raw bytes for both depths, in case order, so they can be compared
    // directly with the files Python writes.
    std::vector<std::vector<uint8_t>> ours;
    int n = 0;
    for (const Shape &s : shapes) {
        for (uint32_t bytes : {1u, 2u}) {
            const auto src = PseudoRandomBytes(size_t(s.sw) * s.sh * s.ch * bytes, s.sw + bytes);
            const std::string name = dir.File("case" + std::to_string(n++));
            pxtest::WriteFileBytes(name + ".in", src);
            // A case takes seven arguments, these six numbers and then the file path without its
            // ending; the script walks its argument list in steps of 7.
            for (uint32_t v : {s.sw, s.sh, s.tw, s.th, s.ch, bytes}) args.push_back(std::to_string(v));
            args.push_back(name);
            std::vector<uint8_t> out(size_t(s.tw) * s.th * s.ch * bytes);
            if (bytes == 2) {
                // The buffers are bytes seen as words. The strides stay sw * ch and tw * ch,
                // without the factor of 2, because they count words.
                ASSERT_TRUE(_PX3SimpleResampleImage16(reinterpret_cast<const WORD *>(src.data()), s.sw, s.sh,
                                                      s.sw * s.ch, reinterpret_cast<WORD *>(out.data()), s.tw, s.th,
                                                      s.tw * s.ch, s.ch));
            } else {
                ASSERT_TRUE(_PX3SimpleResampleImage(src.data(), s.sw, s.sh, s.sw * s.ch, out.data(), s.tw, s.th,
                                                    s.tw * s.ch, s.ch));
            }
            ours.push_back(out);
        }
    }
    // For one channel OpenCV returns an array without the channel axis, but the bytes written are
    // the same. The 16-bit samples are read as little-endian, which is how the source bytes are
    // stored on x86.
    const std::string script =
        "import sys, cv2, numpy as np\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 7):\n"
        "    sw, sh, tw, th, ch, b = map(int, a[i:i + 6])\n"
        "    img = np.fromfile(a[i + 6] + '.in', dtype=np.uint8 if b == 1 else '<u2').reshape(sh, sw, ch)\n"
        "    cv2.resize(img, (tw, th), interpolation=cv2.INTER_NEAREST).tofile(a[i + 6] + '.out')\n";
    // This has to stop the test on failure, as the output files read below exist only after the
    // script has run.
    ASSERT_EQ(pxtest::RunPython(script, args), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(ours[i], pxtest::ReadFileBytes(dir.File("case" + std::to_string(i) + ".out"))) << "case " << i;
}

// ---- palette and 1-bit forms ----

std::vector<RGBQUAD> RandomPalette(uint32_t seed) {
    const auto b = PseudoRandomBytes(256 * 4, seed);
    std::vector<RGBQUAD> p(256);
    std::memcpy(p.data(), b.data(), b.size());
    return p;
}

TEST(ResizeImage8To24, InterpolatesPaletteColours) {
    const auto pal = RandomPalette(7);
    for (const Shape &s : ShapesWithRandom(11, 40)) {
        // The source has one byte per pixel and the target three, so the two strides scale
        // differently while sharing the padding.
        const uint32_t ss = s.sw + s.pad, ts = s.tw * 3 + s.pad;
        const auto src = PseudoRandomBytes(size_t(ss) * s.sh, s.tw);
        for (UINT32 flags : {0u, 1u}) {
            std::vector<uint8_t> out(size_t(ts) * s.th, 0x42);
            // Copied before the call, so the expected buffer has the same 0x42 in its padding.
            auto want = out;
            for (uint32_t y = 0; y < s.th; ++y)
                for (uint32_t x = 0; x < s.tw; ++x)
                    for (int k = 0; k < 3; ++k) {
                        // With flags 0 the target is R, G, B: component 0 reads byte 2 of the
                        // entry. With flags 1 the entry's own B, G, R order is kept.
                        const int order = flags ? k : 2 - k;  // RGBQUAD holds B, G, R
                        // The lookup comes first and the blend second: neighbouring indices have
                        // unrelated colours, so a blend of the indices would mean nothing. The
                        // cast drops the fraction.
                        want[y * ts + x * 3 + k] = static_cast<uint8_t>(model::BilinearSum(
                            s.sw, s.sh, s.tw, s.th, x, y, [&](uint32_t sx, uint32_t sy) {
                                const uint8_t *q = reinterpret_cast<const uint8_t *>(&pal[src[sy * ss + sx]]);
                                return double(q[order]);
                            }));
                    }
            ASSERT_TRUE(_PX3ResizeImage8To24(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, pal.data(),
                                             flags));
            EXPECT_EQ(out, want) << s.sw << "->" << s.tw << " flags " << flags;
        }
    }
    // No equal-size shortcut: each pixel becomes its palette colour.
    const uint8_t idx[2] = {3, 200};
    uint8_t rgb[6];
    // Flags 0 puts red first, so byte 0 is the red of the first pixel and byte 5 the blue of the
    // second.
    ASSERT_TRUE(_PX3ResizeImage8To24(idx, 2, 1, 2, rgb, 2, 1, 6, pal.data(), 0));
    EXPECT_EQ(rgb[0], pal[3].rgbRed);
    EXPECT_EQ(rgb[5], pal[200].rgbBlue);
    // Source and target the same buffer, a null palette, a short target stride.
    uint8_t same[12] = {};
    EXPECT_FALSE(_PX3ResizeImage8To24(same, 2, 1, 2, same, 2, 1, 6, pal.data(), 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ResizeImage8To24(idx, 2, 1, 2, rgb, 2, 1, 6, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Two target pixels of 3 bytes need a stride of 6.
    EXPECT_FALSE(_PX3ResizeImage8To24(idx, 2, 1, 2, rgb, 2, 1, 5, pal.data(), 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Interpolated colours, then the nearest of the first `count` palette
// entries by squared distance, the lowest index on ties.
TEST(Resize8Bit, NearestPaletteIndexOfInterpolatedColours) {
    const auto pal = RandomPalette(21);
    for (const Shape &s : ShapesWithRandom(12, 30)) {
        const uint32_t ss = s.sw + s.pad, ts = s.tw + s.pad;
        auto src = PseudoRandomBytes(size_t(ss) * s.sh, 500 + s.th);
        // Source indices run from 0 to 23 while the calls pass a count of 16. The count therefore
        // limits the search for a result, not the palette entries a source pixel may use.
        for (auto &v : src) v %= 24;
        std::vector<uint8_t> out(size_t(ts) * s.th, 0x99);
        auto want = out;
        // At equal size the indices are copied as they are, without a search, so values 16 to 23
        // pass through even though the count is 16. The strides agree because both sides have the
        // same padding.
        if (s.sw == s.tw && s.sh == s.th) {
            // The equal-shape copy: every row with the padding between rows.
            std::copy_n(src.begin(), size_t(s.th - 1) * ts + s.tw, want.begin());
        } else {
            for (uint32_t y = 0; y < s.th; ++y)
                for (uint32_t x = 0; x < s.tw; ++x) {
                    // The blended colour is cut to whole numbers before distances are taken;
                    // measuring from the fractional colour could pick another entry.
                    int rgb[3];
                    for (int k = 0; k < 3; ++k)
                        rgb[k] = int(model::BilinearSum(s.sw, s.sh, s.tw, s.th, x, y, [&](uint32_t sx, uint32_t sy) {
                            const RGBQUAD &q = pal[src[sy * ss + sx]];
                            return double(k == 0 ? q.rgbRed : k == 1 ? q.rgbGreen : q.rgbBlue);
                        }));
                    // The start value is above the largest possible distance, 3 * 255 * 255 =
                    // 195075, so entry 0 is accepted at first. The strict comparison below keeps
                    // the lower index on a tie.
                    int best = 0, bestD = 1 << 30;
                    for (int i = 0; i < 16; ++i) {
                        const int d = (pal[i].rgbRed - rgb[0]) * (pal[i].rgbRed - rgb[0]) +
                                      (pal[i].rgbGreen - rgb[1]) * (pal[i].rgbGreen - rgb[1]) +
                                      (pal[i].rgbBlue - rgb[2]) * (pal[i].rgbBlue - rgb[2]);
                        if (d < bestD) best = i, bestD = d;
                    }
                    want[y * ts + x] = uint8_t(best);
                }
        }
        ASSERT_TRUE(_PX3Resize8Bit(src.data(), s.sw, s.sh, ss, out.data(), s.tw, s.th, ts, 16, pal.data()));
        EXPECT_EQ(out, want) << s.sw << "->" << s.tw;
    }
    // A count above 256 searches the 256 entries.
    const auto src = PseudoRandomBytes(6 * 5, 8);
    std::vector<uint8_t> a(9 * 4), b(9 * 4);
    ASSERT_TRUE(_PX3Resize8Bit(src.data(), 6, 5, 6, a.data(), 9, 4, 9, 256, pal.data()));
    ASSERT_TRUE(_PX3Resize8Bit(src.data(), 6, 5, 6, b.data(), 9, 4, 9, 5000, pal.data()));
    EXPECT_EQ(a, b);
    std::vector<uint8_t> same(64);
    // Against a call for 4 x 4 to 4 x 3, these rows break in turn: distinct buffers, the palette,
    // a source stride of at least 4, a target stride of at least 4, and the source pointer.
    struct {
        const uint8_t *s;
        uint32_t ss;
        uint8_t *d;
        uint32_t ts;
        const RGBQUAD *p;
    } bad[] = {{same.data(), 4, same.data(), 4, pal.data()}, {src.data(), 6, a.data(), 4, nullptr},
               {src.data(), 3, a.data(), 4, pal.data()}, {src.data(), 6, a.data(), 3, pal.data()},
               {nullptr, 6, a.data(), 4, pal.data()}};
    for (const auto &c : bad) {
        EXPECT_FALSE(_PX3Resize8Bit(c.s, 4, 4, c.ss, c.d, 4, 3, c.ts, 16, c.p));
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
}

TEST(Resize1Bit, ThresholdAndGreyMatchModel) {
    for (const Shape &s : ShapesWithRandom(13, 40)) {
        // One-bit rows are rounded up to whole bytes, so 13 pixels take 2 bytes; the padding is
        // added in bytes.
        const uint32_t ss = (s.sw + 7) / 8 + s.pad, ts1 = (s.tw + 7) / 8 + s.pad, ts8 = s.tw + s.pad;
        const auto src = PseudoRandomBytes(size_t(ss) * s.sh, 300 + s.sw);
        // Blends two given values according to the source bits: 0 and 1 yield the covered share
        // for the threshold, 0 and 255 the grey level.
        auto sum = [&](uint32_t x, uint32_t y, double clear, double set) {
            return model::BilinearSum(s.sw, s.sh, s.tw, s.th, x, y, [&](uint32_t sx, uint32_t sy) {
                return model::Bit(src, ss, sx, sy) ? set : clear;
            });
        };
        // Bits outside the target's pixels keep their values: start from a
        // random target.
        auto out1 = PseudoRandomBytes(size_t(ts1) * s.th, 77);
        auto want1 = out1;
        for (uint32_t y = 0; y < s.th; ++y)
            for (uint32_t x = 0; x < s.tw; ++x) {
                uint8_t &b = want1[y * ts1 + x / 8];
                // The leftmost pixel is the highest bit of a byte: x = 10 is byte 1 with mask
                // 0x20.
                const uint8_t m = uint8_t(0x80 >> (x % 8));
                b = sum(x, y, 0, 1) > 0.5 ? uint8_t(b | m) : uint8_t(b & ~m);
            }
        ASSERT_TRUE(_PX3Resize1Bit(src.data(), s.sw, s.sh, ss, out1.data(), s.tw, s.th, ts1));
        EXPECT_EQ(out1, want1) << s.sw << "->" << s.tw;

        for (UINT32 flags : {0u, 1u}) {
            std::vector<uint8_t> out8(size_t(ts8) * s.th, 0x33);
            auto want8 = out8;
            for (uint32_t y = 0; y < s.th; ++y)
                for (uint32_t x = 0; x < s.tw; ++x)
                    want8[y * ts8 + x] = uint8_t(int(flags ? sum(x, y, 0, 255) : sum(x, y, 255, 0)));
            ASSERT_TRUE(_PX3ResizeOneTo8Gray(src.data(), s.sw, s.sh, ss, out8.data(), s.tw, s.th, ts8, flags));
            EXPECT_EQ(out8, want8);
        }
    }
}

TEST(Resize1Bit, EdgeCasesAndErrors) {
    // Clear, set, clear shrunk 3 to 2: target 1 lies at 1.5, exactly half
    // covered, and is cleared; with the third pixel set too it is set. The
    // target's other six bits keep their values.
    const uint8_t src = 0x40, src2 = 0x60;
    uint8_t out = 0xFF;
    ASSERT_TRUE(_PX3Resize1Bit(&src, 3, 1, 1, &out, 2, 1, 1));
    EXPECT_EQ(out, 0x3F);
    // The target is not reset: it enters as 0x3F, and setting pixel 1 alone turns it into 0x7F.
    ASSERT_TRUE(_PX3Resize1Bit(&src2, 3, 1, 1, &out, 2, 1, 1));
    EXPECT_EQ(out, 0x7F);
    // Same buffer, short strides: 5.
    uint8_t buf[8] = {};
    // The heights differ, 1 against 2, so this is a real resize whose target is its own source.
    EXPECT_FALSE(_PX3Resize1Bit(buf, 8, 1, 1, buf, 8, 2, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Nine pixels need 2 bytes per row and the stride is 1.
    EXPECT_FALSE(_PX3Resize1Bit(&src, 9, 1, 1, buf, 8, 1, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Grey output takes one byte per pixel, so 8 pixels do not fit a stride of 7.
    EXPECT_FALSE(_PX3ResizeOneTo8Gray(&src, 8, 1, 1, buf, 8, 1, 7, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ResizeOneTo8Gray(&src, 8, 1, 1, buf, 0, 1, 8, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// ---- masked RGB ----

std::vector<uint8_t> MaskedModel(const std::vector<uint8_t> &src, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh,
                                 uint32_t mask) {
    // Packs three components with the first in the lowest byte, the layout of the mask. Fractions
    // are cut first, so a blended colour is compared by its whole values.
    auto word = [](const double *v) {
        return uint32_t(int(v[0])) | uint32_t(int(v[1])) << 8 | uint32_t(int(v[2])) << 16;
    };
    std::vector<uint8_t> out(nw * nh * 3);
    for (uint32_t j = 0; j < nh; ++j) {
        // The step is the plain h / nh, and the position is clamped to the last row. This is not
        // the rule of the other bilinear resizers: 2 to 4 steps by 0.5 here, and by 0.375 there.
        const double y = std::min(std::max(j * (double(h) / nh), 0.0), double(h - 1));
        // On the last row both neighbours are the same row, so nothing past the image is read.
        const uint32_t y0 = uint32_t(y), y1 = std::min(y0 + 1, h - 1);
        const double fy = y - y0;
        for (uint32_t i = 0; i < nw; ++i) {
            const double x = std::min(std::max(i * (double(w) / nw), 0.0), double(w - 1));
            const uint32_t x0 = uint32_t(x), x1 = std::min(x0 + 1, w - 1);
            const double fx = x - x0;
            // Holds the results of the horizontal pass for the upper and the lower source row,
            // still with fractions; the vertical pass below combines them.
            double rows[2][3];
            for (int r = 0; r < 2; ++r) {
                const uint8_t *l = &src[((r ? y1 : y0) * w + x0) * 3], *rt = &src[((r ? y1 : y0) * w + x1) * 3];
                const double lw[3] = {double(l[0]), double(l[1]), double(l[2])};
                const double rw[3] = {double(rt[0]), double(rt[1]), double(rt[2])};
                // Colours are mixed when there is no mask, or when neither neighbour is the mask
                // colour. Otherwise the nearer one is taken whole, so that the mask colour does
                // not bleed into its surroundings; at exactly 0.5 the right one wins.
                const bool blend = mask == 0xFFFFFFFF || (word(lw) != mask && word(rw) != mask);
                for (int k = 0; k < 3; ++k)
                    rows[r][k] = blend ? fx * rt[k] + (1 - fx) * l[k] : (1 - fx > 0.5 ? l[k] : rt[k]);
            }
            // The test is repeated on the results of the horizontal pass. A row that came out as
            // the mask colour, whether taken whole or blended to it, therefore also stops the
            // vertical blend, and at 0.5 the lower row wins.
            const bool blend = mask == 0xFFFFFFFF || (word(rows[0]) != mask && word(rows[1]) != mask);
            for (int k = 0; k < 3; ++k)
                out[(j * nw + i) * 3 + k] = uint8_t(
                    blend ? int(fy * rows[1][k] + (1 - fy) * rows[0][k]) : int(1 - fy > 0.5 ? rows[0][k] : rows[1][k]));
        }
    }
    return out;
}

TEST(ResizeRGBMasked, MatchesModel) {
    for (const Shape &s : ShapesWithRandom(14, 40)) {
        // Few distinct colours, so the mask colour occurs often.
        auto src = PseudoRandomBytes(s.sw * s.sh * 3, 900 + s.tw);
        // Two bits per component leave 4 values each and 64 colours in total.
        for (auto &b : src) b &= 0xC0;
        // No mask, then a colour with 0xC0 in its first component only, then 0xC0 in all three.
        // The last two are colours the reduced source can contain.
        for (uint32_t mask : {0xFFFFFFFFu, 0x000000C0u, 0x00C0C0C0u}) {
            // These calls take no strides: rows are packed on both sides, and the padding of the
            // shape is unused.
            std::vector<uint8_t> out(s.tw * s.th * 3);
            ASSERT_TRUE(_PX3ResizeRGBMasked(src.data(), s.sw, s.sh, out.data(), s.tw, s.th, mask));
            EXPECT_EQ(out, MaskedModel(src, s.sw, s.sh, s.tw, s.th, mask)) << s.sw << "->" << s.tw;
        }
    }
    // 2 x 1 to 4 x 1 puts column 1 at x = 0.5: with the left pixel masked the
    // right one is taken; with no mask they blend.
    const uint8_t two[6] = {10, 20, 30, 110, 120, 130};
    uint8_t four[12];
    // The mask 0x1E140A is the left pixel with its first component lowest: 0x0A = 10, 0x14 = 20,
    // 0x1E = 30.
    ASSERT_TRUE(_PX3ResizeRGBMasked(two, 2, 1, four, 4, 1, 0x1E140A));
    EXPECT_EQ(std::vector<uint8_t>(four + 3, four + 6), (std::vector<uint8_t>{110, 120, 130}));
    ASSERT_TRUE(_PX3ResizeRGBMasked(two, 2, 1, four, 4, 1, 0xFFFFFFFF));
    EXPECT_EQ(std::vector<uint8_t>(four + 3, four + 6), (std::vector<uint8_t>{60, 70, 80}));
    EXPECT_FALSE(_PX3ResizeRGBMasked(two, 2, 1, nullptr, 4, 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ResizeRGBMasked(two, 0, 1, four, 4, 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

}  // namespace
