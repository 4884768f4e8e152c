/*
 * Checks the row converters against plain per-byte loops or written-out results. Source rows are
 * pseudo-random or fixed bytes, and the compared buffers run on past the converted data, so a
 * stray write fails just as a wrong pixel does. The swap works in place on one buffer, while the
 * other converters read a source row and fill a separate output preset to 0xEE. The tests share
 * only the width list and the guard size, so their order does not matter.
 */
#include "imaging/colour/row_convert.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Widths around the vector block sizes (4, 5 and 16 pixels) and their tails.
const std::vector<UINT> kWidths = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 31, 33, 100};
constexpr size_t kGuard = 32;  // bytes after the data that must stay untouched

}  // namespace

TEST(RowConvert, SwapRedBlueMatchesModelAndStaysInsideTheBuffer) {
    for (int bpp : {3, 4}) {
        for (UINT w : kWidths) {
            for (UINT h : {1u, 3u}) {
                const size_t n = size_t{w} * h * bpp;
                auto buf = pxtest::PseudoRandomBytes(n + kGuard, w * 7 + h + bpp);
                auto want = buf;
                // Bytes 0 and 2 of a pixel change places; a fourth byte and the guard keep their
                // values.
                for (size_t i = 0; i + bpp <= n; i += bpp) std::swap(want[i], want[i + 2]);
                if (bpp == 3)
                    SwapRedBlueRGB(buf.data(), w, h);
                else
                    SwapRedBlueRGBA(buf.data(), w, h);
                ASSERT_EQ(buf, want) << bpp << " " << w << "x" << h;
            }
        }
    }
}

TEST(RowConvert, RGBToRGBAMatchesModel) {
    for (UINT w : kWidths) {
        auto rgb = pxtest::PseudoRandomBytes(size_t{w} * 3, w + 1);
        std::vector<BYTE> out(size_t{w} * 4 + kGuard, 0xEE), want = out;
        for (size_t i = 0; i < w; ++i) {
            for (int c = 0; c < 3; ++c) want[4 * i + c] = rgb[3 * i + c];
            want[4 * i + 3] = 0x5A;
        }
        // An exact-size source: the vector path must not read past it (ASan).
        std::vector<BYTE> exact(rgb.begin(), rgb.end());
        RGBRowToRGBA(exact.data(), out.data(), w, 0x5A);
        ASSERT_EQ(out, want) << w;
    }
}

TEST(RowConvert, IndexRowsThroughTable) {
    uint32_t table[256];
    // The four bytes of an entry grow at different rates, so a swapped channel shows: entry 1 is
    // 7, 5, 3, 1 from the low byte up. Entries 254 and 255 wrap, which is well defined for
    // unsigned values.
    for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x01030507u;
    for (UINT w : kWidths) {
        auto idx = pxtest::PseudoRandomBytes(w, w + 3);
        for (int bpp : {3, 4}) {
            std::vector<BYTE> out(size_t{w} * bpp + kGuard, 0xEE), want = out;
            for (size_t i = 0; i < w; ++i)
                for (int c = 0; c < bpp; ++c) want[bpp * i + c] = static_cast<BYTE>(table[idx[i]] >> (8 * c));
            if (bpp == 3)
                IndexRowToRGB(idx.data(), out.data(), w, table);
            else
                IndexRowToRGBA(idx.data(), out.data(), w, table);
            ASSERT_EQ(out, want) << bpp << " " << w;
        }
    }
}

TEST(RowConvert, UnpackIndexRow) {
    // Pixels come from the high end of a byte first: 0xA5 is 1 0 1 0 0 1 0 1 at one bit and 0xA,
    // 0x5 at four.
    const std::vector<BYTE> packed = {0xA5, 0x3C, 0xF0};
    struct Case {
        UINT bits, count;
        std::vector<BYTE> want;
    } cases[] = {
        {1, 11, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}},
        {4, 5, {0xA, 0x5, 0x3, 0xC, 0xF}},
        {8, 3, {0xA5, 0x3C, 0xF0}},
        {2, 4, {}},  // other depths leave out untouched
        {1, 0, {}},
    };
    for (const auto &c : cases) {
        std::vector<BYTE> out(16, 0xEE);
        UnpackIndexRow(packed.data(), out.data(), c.count, c.bits);
        std::vector<BYTE> want(16, 0xEE);
        std::copy(c.want.begin(), c.want.end(), want.begin());
        EXPECT_EQ(out, want) << c.bits << " " << c.count;
    }
}

TEST(RowConvert, ExpandTwoBitRowToFourBit) {
    // Values 1, 2, 3 (01 10 11 00) give 0x12, 0x30.
    std::vector<BYTE> in = {0x6C}, out(4, 0xEE);
    ExpandTwoBitRowToFourBit(in.data(), out.data(), 2, 3);
    EXPECT_EQ(out, (std::vector<BYTE>{0x12, 0x30, 0xEE, 0xEE}));

    for (UINT count : {1u, 4u, 7u, 8u, 33u}) {
        auto src = pxtest::PseudoRandomBytes((count + 3) / 4, count);
        std::vector<BYTE> got((count + 1) / 2 + kGuard, 0xEE), want = got;
        for (UINT j = 0; j < count; ++j) {
            // Four pixels share a byte, the first in the top two bits: pixel 5 is in byte 1 at
            // shift 4.
            BYTE v = (src[j / 4] >> (6 - 2 * (j % 4))) & 3;
            // An even pixel also clears the low half, so 7 pixels fill 4 bytes and the last ends
            // in a zero half.
            want[j / 2] = static_cast<BYTE>((j % 2) ? (want[j / 2] & 0xF0) | v : v << 4);
        }
        ExpandTwoBitRowToFourBit(src.data(), got.data(), 2, count);
        ASSERT_EQ(got, want) << count;
    }

    std::vector<BYTE> four = {0x12, 0x34, 0x56}, copy(4, 0xEE);
    // At depth 4 the bytes are copied unchanged: 5 pixels take 3 bytes, and the fourth stays 0xEE.
    ExpandTwoBitRowToFourBit(four.data(), copy.data(), 4, 5);
    EXPECT_EQ(copy, (std::vector<BYTE>{0x12, 0x34, 0x56, 0xEE}));
    std::vector<BYTE> none(4, 0xEE);
    ExpandTwoBitRowToFourBit(four.data(), none.data(), 8, 5);
    EXPECT_EQ(none, std::vector<BYTE>(4, 0xEE));
}
