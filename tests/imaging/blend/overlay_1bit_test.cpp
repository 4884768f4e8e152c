/*
 * Checks the three 1-bit overlays, plain, with a logical operation and masked, against a slow
 * model that works one pixel at a time. RandomBits draws sizes, strides and placements from a
 * seed, Model works out the expected bottom through Rule, and RunOverlay makes the matching call,
 * which overwrites the bottom. Fixed cases then cover reverse row order, errors and progress, and
 * Pillow gives a second opinion on AND, OR and XOR.
 */
#include "core/workers.h"
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The leftmost pixel is the highest bit of its byte: x = 9 is in byte 1 and needs a shift of 6.
// The position must lie inside the image, as it is not checked.
int Bit(const std::vector<BYTE> &img, int stride, int x, int y) { return (img[y * stride + x / 8] >> (7 - x % 8)) & 1; }

void SetBit(std::vector<BYTE> &img, int stride, int x, int y, int v) {
    BYTE &b = img[y * stride + x / 8];
    // Only the addressed bit changes, which leaves neighbours and padding as they were. The cast
    // brings the int result of the bit operations back to a byte.
    b = static_cast<BYTE>(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
}

// One bit at a time, over the whole bottom: the rules as stated.
enum class Kind { Copy, Ex, Masked };

// Returns the new bit, 0 or 1, from the bottom's bit d and the top's bit s. Row order is not its
// concern; Model deals with that.
int Rule(Kind kind, UINT32 flags, int d, int s) {
    if (kind == Kind::Ex) {
        // Bit 8 only asks for reverse rows, so it is removed first: 10 is XOR and 13 is the
        // negated XOR.
        switch (flags & ~8u) {
        case 0: return d & s;
        case 1: return d | s;
        case 2: return d ^ s;
        case 3: return !(d & s);
        case 4: return !(d | s);
        default: return !(d ^ s);
        }
    }
    if (!(flags & 1)) return s;
    // With flags 1 and 2 together only the top's set bits are drawn; with flag 1 alone only its
    // clear bits are, and the set ones let the bottom show.
    if (flags & 2) return s ? 1 : d;
    return s ? d : 0;
}

struct BitPlacement {
    int w, h, stride, tw, th, tstride, mstride, x, y;
    std::vector<BYTE> bottom, top, mask;
};

// The same seed gives the same case again. Sizes run from 1 to 150 by 1 to 7 and offsets reach 90
// pixels or 7 rows either way, so a top may be cut at the edges or miss the bottom altogether.
BitPlacement RandomBits(uint32_t seed) {
    auto r = pxtest::PseudoRandomBytes(16, seed);
    BitPlacement p;
    p.w = 1 + r[0] % 150;
    p.h = 1 + r[1] % 7;
    p.tw = 1 + r[2] % 150;
    p.th = 1 + r[3] % 7;
    // Multiples of 8 now and then, for the aligned byte paths.
    p.x = (r[4] % 3 == 0) ? 8 * (static_cast<int>(r[5] % 21) - 10) : static_cast<int>(r[5] % 181) - 90;
    p.y = static_cast<int>(r[6] % 15) - 7;
    // Up to two bytes beyond the minimum, so that stride and width are not taken for one another.
    p.stride = (p.w + 7) / 8 + r[7] % 3;
    p.tstride = (p.tw + 7) / 8 + r[8] % 3;
    // The mask has a stride of its own.
    p.mstride = (p.tw + 7) / 8 + r[9] % 4;
    // The noise covers the bits and bytes past the width too, so a stray write there changes the
    // comparison.
    p.bottom = pxtest::PseudoRandomBytes(static_cast<size_t>(p.stride) * p.h, seed * 5 + 1);
    p.top = pxtest::PseudoRandomBytes(static_cast<size_t>(p.tstride) * p.th, seed * 5 + 2);
    p.mask = pxtest::PseudoRandomBytes(static_cast<size_t>(p.mstride) * p.th, seed * 5 + 3);
    return p;
}

// Walks the bottom's pixels and maps each back into the top, which makes clipping a simple range
// test. Pixels outside the top, or with a clear mask bit, keep their value, and the padding is
// never touched.
std::vector<BYTE> Model(const BitPlacement &p, Kind kind, UINT32 flags) {
    std::vector<BYTE> e = p.bottom;
    const bool reverse = kind != Kind::Masked && (flags & 8);
    for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i) {
            const int tx = i - p.x, ty = j - p.y;
            if (tx < 0 || ty < 0 || tx >= p.tw || ty >= p.th) continue;
            if (kind == Kind::Masked && !Bit(p.mask, p.mstride, tx, ty)) continue;
            // Reversal mirrors the full height of the top, not just the visible part. The mask is
            // read above with the unmirrored row.
            const int s = Bit(p.top, p.tstride, tx, reverse ? p.th - 1 - ty : ty);
            SetBit(e, p.stride, i, j, Rule(kind, flags, Bit(e, p.stride, i, j), s));
        }
    return e;
}

// Writes its result into p.bottom, so the expected image has to be taken from the placement
// beforehand.
BOOL RunOverlay(BitPlacement &p, Kind kind, UINT32 flags) {
    switch (kind) {
    case Kind::Copy:
        return _PX3Overlay1Bit(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride, p.x, p.y,
                               flags);
    case Kind::Ex:
        return _PX3Overlay1BitEx(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride, p.x, p.y,
                                 flags);
    default:
        return _PX3Overlay1BitMasked(p.bottom.data(), p.w, p.h, p.stride, p.top.data(), p.tw, p.th, p.tstride,
                                     p.mask.data(), p.mstride, p.x, p.y, flags);
    }
}

TEST(Overlay1Bit, EveryModeMatchesThePerBitModelAtRandomPlacements) {
    struct Mode {
        Kind kind;
        std::vector<UINT32> flags;
    };
    // The masked copy has no reverse order: its flag 8 changes nothing.
    const Mode modes[] = {{Kind::Copy, {0, 1, 3, 8, 9, 11}},
                          {Kind::Ex, {0, 1, 2, 3, 4, 5, 8, 10, 13}},
                          {Kind::Masked, {0, 1, 3, 8, 11}}};
    for (const Mode &m : modes)
        for (UINT32 flags : m.flags)
            for (uint32_t seed = 1; seed <= 80; ++seed) {
                // The placement is drawn anew for each run, because the run before has overwritten
                // its bottom.
                BitPlacement p = RandomBits(seed);
                const std::vector<BYTE> expected = Model(p, m.kind, flags);
                ASSERT_TRUE(RunOverlay(p, m.kind, flags));
                ASSERT_EQ(p.bottom, expected) << "kind " << static_cast<int>(m.kind) << " flags " << flags << " seed "
                                              << seed << " at " << p.x << "," << p.y;
            }
}

TEST(Overlay1Bit, StatedCases) {
    // At x = -8 the copy starts with the top's second byte.
    std::vector<BYTE> bottom(2, 0);
    const BYTE top[3] = {0xAA, 0x3C, 0xF0};
    // Eight of the top's 24 columns are cut off on the left, and the other 16 fill the bottom
    // exactly.
    ASSERT_TRUE(_PX3Overlay1Bit(bottom.data(), 16, 1, 2, top, 24, 1, 3, -8, 0, 0));
    EXPECT_EQ(bottom, (std::vector<BYTE>{0x3C, 0xF0}));
    // A top of height 10 in reverse order puts its row 9 on bottom row 0.
    std::vector<BYTE> tall(10);
    for (int i = 0; i < 10; ++i) tall[i] = static_cast<BYTE>(i);
    std::vector<BYTE> one(1, 0xFF);
    ASSERT_TRUE(_PX3Overlay1Bit(one.data(), 8, 1, 1, tall.data(), 8, 10, 1, 0, 0, 8));
    EXPECT_EQ(one[0], 9);
    // XOR twice restores the bottom.
    std::vector<BYTE> b = pxtest::PseudoRandomBytes(80, 3), original = b, t = pxtest::PseudoRandomBytes(80, 4);
    ASSERT_TRUE(_PX3Overlay1BitEx(b.data(), 77, 8, 10, t.data(), 70, 8, 10, 3, 1, 2));
    // Without this check, a call that did nothing would pass the comparison at the end.
    ASSERT_NE(b, original);
    ASSERT_TRUE(_PX3Overlay1BitEx(b.data(), 77, 8, 10, t.data(), 70, 8, 10, 3, 1, 2));
    EXPECT_EQ(b, original);
}

TEST(Overlay1Bit, ErrorsProgressAndOutsidePlacement) {
    std::vector<BYTE> b(8, 0x0F), t(8, 0xF0);
    // Only the six operations exist: others are refused before a bit changes.
    EXPECT_FALSE(_PX3Overlay1BitEx(b.data(), 16, 4, 2, t.data(), 16, 4, 2, 0, 0, 6));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(b, std::vector<BYTE>(8, 0x0F));
    // Two equal buffers, a null bottom, a null top and a null mask are refused in turn. The exact
    // bytes expected at the end of the test also rely on these calls leaving b alone.
    const CallOutcome results[] = {
        Outcome(_PX3Overlay1Bit(b.data(), 16, 4, 2, b.data(), 16, 4, 2, 0, 0, 0)),
        Outcome(_PX3Overlay1Bit(nullptr, 16, 4, 2, t.data(), 16, 4, 2, 0, 0, 0)),
        Outcome(_PX3Overlay1BitEx(b.data(), 16, 4, 2, nullptr, 16, 4, 2, 0, 0, 2)),
        Outcome(_PX3Overlay1BitMasked(b.data(), 16, 4, 2, t.data(), 16, 4, 2, nullptr, 2, 0, 0, 0)),
    };
    for (const CallOutcome &r : results) {
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.error, 5);
    }
    {
        // The braces end this probe's life before the next is made.
        ProgressProbe probe;
        // An offset of 16 equals the width, so nothing overlaps on the right, nor on the left at
        // -16. That counts as success, with no progress reported.
        EXPECT_TRUE(_PX3Overlay1Bit(b.data(), 16, 4, 2, t.data(), 16, 4, 2, 16, 0, 0));
        EXPECT_TRUE(_PX3Overlay1Bit(b.data(), 16, 4, 2, t.data(), 16, 4, 2, -16, 0, 0));
        EXPECT_TRUE(probe.calls.empty());
    }
    ProgressProbe probe(1);
    EXPECT_FALSE(_PX3Overlay1Bit(b.data(), 16, 4, 2, t.data(), 16, 4, 2, 0, 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // At y = 1 three of the four rows land, so the first report is (0, 3), and the run stops
    // there.
    EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}}));
    // The row already copied stays: bytes 2 and 3 are bottom row 1, and the rows after it keep
    // 0x0F. A stopped call does not undo its work.
    EXPECT_EQ(b, (std::vector<BYTE>{0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}));
}

// Pillow's logical operations on mode "1" images compute the same AND, OR and
// XOR of whole images.
TEST(Overlay1Bit, LogicalOperationsAgreeWithPillow) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow missing";
    // A width of 45 leaves three padding bits in each 6-byte row. The script repeats these sizes
    // as literals, so both places must change together.
    const int w = 45, h = 9, stride = (w + 7) / 8;
    pxtest::TempDir dir;
    const std::vector<BYTE> a = pxtest::PseudoRandomBytes(stride * h, 21),
                            b = pxtest::PseudoRandomBytes(stride * h, 22);
    pxtest::WriteFileBytes(dir.File("a"), a);
    pxtest::WriteFileBytes(dir.File("b"), b);
    const char *script = R"(
import sys
from PIL import Image, ImageChops
w, h = 45, 9
a = Image.frombytes("1", (w, h), open(sys.argv[1], "rb").read())
b = Image.frombytes("1", (w, h), open(sys.argv[2], "rb").read())
for op in (ImageChops.logical_and, ImageChops.logical_or, ImageChops.logical_xor):
    sys.stdout.write(op(a, b).tobytes().hex() + "\n")
)";
    std::string out;
    ASSERT_EQ(pxtest::RunPython(script, {dir.File("a"), dir.File("b")}, &out), 0);
    size_t pos = 0;
    // The operation numbers 0, 1 and 2 follow the order in the script, one line of hex for each.
    for (UINT32 op = 0; op < 3; ++op) {
        std::vector<BYTE> bottom = a;
        ASSERT_TRUE(_PX3Overlay1BitEx(bottom.data(), w, h, stride, b.data(), w, h, stride, 0, 0, op));
        const size_t end = out.find('\n', pos);
        const std::string hex = out.substr(pos, end - pos);
        pos = end + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A byte takes two hex digits: pixel (9, 1) is in byte 6 + 1 = 7, so its digits
                // start at 14. Only real pixels are compared, which leaves the padding bits out.
                const int pillow = (std::stoi(hex.substr(2 * (y * stride + x / 8), 2), nullptr, 16) >> (7 - x % 8)) & 1;
                ASSERT_EQ(Bit(bottom, stride, x, y), pillow) << "op " << op << " at " << x << "," << y;
            }
    }
}

}  // namespace
