/*
 * Exercises the pixel conversion exports: grey, channel order, palettes, sample depth, bit
 * packing, splitting, replacing colours and shifting channels. Most tests fill a strided image
 * with pseudo-random data, build the wanted result with plain loops and compare whole buffers,
 * padding included, so stray writes are caught as well as wrong pixels. Strides are in elements of
 * the buffer's own type: bytes for 8-bit images, samples for 16-bit ones. The last tests cover bad
 * arguments, empty images, progress and cancelling through a callback that records into a shared
 * log.
 */
#include "core/workers.h"
#include "imaging/colour/conversions.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Strided random images: rows `stride` elements apart, padding included, so a
// write into the padding shows up as a difference.
template <class T>
std::vector<T> RandomImage(size_t rows, size_t stride, uint32_t seed) {
    auto bytes = pxtest::PseudoRandomBytes(rows * stride * sizeof(T), seed);
    std::vector<T> v(rows * stride);
    std::memcpy(v.data(), bytes.data(), bytes.size());
    return v;
}

// Width and height pairs: a single pixel, odd widths, and a width of 16 with its neighbour sizes,
// so row ends fall at different offsets.
const UINT kSizes[][2] = {{1, 1}, {7, 3}, {16, 2}, {33, 5}};

// The weights add up to 1024, so the shift by 10 keeps white at 255 with no overflow. Pure red
// gives 255 * 306 = 78030, and 78030 >> 10 is 76.
BYTE Grey8Model(int r, int g, int b) { return static_cast<BYTE>((306 * r + 601 * g + 117 * b) >> 10); }

// Rows are reported from 0, so the default cancelAt of -1 matches none and the operation runs to
// its end.
struct ProgressLog {
    std::vector<int> rows;
    int cancelAt = -1;
};
// The callback is a plain function, so it reaches the active log through this pointer. It is null
// outside a WithProgress scope, and only one log can be active at a time.
ProgressLog *g_log = nullptr;
BOOL PX_STDCALL LogProgress(INT32 row, INT32 count, UINT_PTR user) {
    EXPECT_EQ(user, 77u);
    // The row is recorded before the return value is decided, so a row that cancels the operation
    // still appears in the log.
    g_log->rows.push_back(row);
    (void)count;
    return row == g_log->cancelAt ? FALSE : TRUE;
}

// Registers the callback for one scope. The log must be declared before this object so that it
// outlives it, because g_log points straight at it.
class WithProgress {
public:
    explicit WithProgress(ProgressLog &log) {
        g_log = &log;
        _PX3SetCallback(LogProgress, 77);
    }
    ~WithProgress() {
        // The callback is removed before g_log is cleared; in the other order a report in between
        // would go through a null pointer.
        _PX3SetCallback(nullptr, 0);
        g_log = nullptr;
    }
};

}  // namespace

TEST(ColourConversions, GreyMatchesModelInPlaceAndToBytes) {
    for (auto [w, h] : kSizes) {
        for (UINT bpp : {3u, 4u}) {
            for (UINT flags : {0u, 1u}) {
                // Three spare bytes per row, left with random content, reveal a conversion that
                // runs past the last pixel.
                const int stride = static_cast<int>(w * bpp + 3);
                auto img = RandomImage<BYTE>(h, stride, w * 31 + bpp + flags);
                auto want = img;
                std::vector<BYTE> out(h * (w + 2), 0xEE), wantOut = out;
                for (UINT y = 0; y < h; ++y)
                    for (UINT x = 0; x < w; ++x) {
                        BYTE *p = &want[y * stride + x * bpp];
                        // Flag 1 means the pixel is stored blue first, so red and blue are taken
                        // from opposite ends before the weights are applied.
                        int r = flags ? p[2] : p[0], b = flags ? p[0] : p[2];
                        BYTE g = Grey8Model(r, p[1], b);
                        wantOut[y * (w + 2) + x] = g;
                        p[0] = p[1] = p[2] = g;
                    }
                // The byte output must be made first, since the in-place call that follows
                // destroys the colours it reads.
                ASSERT_TRUE(_PX3ImageToGrayScale8Bit(img.data(), w, h, bpp, stride, out.data(),
                                                     static_cast<int>(w + 2), flags));
                EXPECT_EQ(out, wantOut);
                ASSERT_TRUE(_PX3ImageToGrayScale(img.data(), w, h, bpp, stride, flags));
                EXPECT_EQ(img, want) << w << "x" << h << " " << bpp << " " << flags;
            }
        }
    }
    // The fourth byte of each 4-byte pixel, here 9, is not part of the grey and must survive.
    BYTE px[] = {255, 255, 255, 9, 255, 0, 0, 9};
    ASSERT_TRUE(_PX3ImageToGrayScale(px, 2, 1, 4, 8, 0));
    EXPECT_EQ(std::vector<BYTE>(px, px + 8), (std::vector<BYTE>{255, 255, 255, 9, 76, 76, 76, 9}));
}

TEST(ColourConversions, Grey16KeepsEachOrderOfAddition) {
    // The weighted sum is done in doubles and truncated, so the order of the additions decides the
    // last unit. Three samples of 1 give 1 with flag 0 and 0 with flag 1, and full white gives
    // 65535 or 65534. Regrouping the terms in the conversion would break these rows.
    struct Case {
        WORD s0, s1, s2;
        UINT flags;
        WORD want;
    } cases[] = {
        {65535, 65535, 65535, 0, 65535}, {65535, 65535, 65535, 1, 65534}, {1, 1, 1, 0, 1},
        {1, 1, 1, 1, 0},                 {1000, 0, 0, 0, 299},            {0, 0, 1000, 1, 299},
    };
    for (const auto &c : cases) {
        WORD px[4] = {c.s0, c.s1, c.s2, 4321};
        ASSERT_TRUE(_PX3ImageToGrayScale16(px, 1, 1, 4, 4, c.flags));
        EXPECT_EQ(px[0], c.want) << c.s0 << " " << c.flags;
        EXPECT_EQ(px[1], c.want);
        EXPECT_EQ(px[2], c.want);
        EXPECT_EQ(px[3], 4321);
    }
    // Random pixels against the formula evaluated in the same order.
    auto img = RandomImage<WORD>(4, 3 * 9 + 1, 5);
    for (UINT flags : {0u, 1u}) {
        auto got = img;
        ASSERT_TRUE(_PX3ImageToGrayScale16(got.data(), 9, 4, 3, 28, flags));
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 9; ++x) {
                // The source is read from img, because got has already been overwritten with grey.
                const WORD *p = &img[y * 28 + 3 * x];
                // The parentheses are part of the expected result: flag 0 adds green and blue
                // first and then red, while flag 1 adds red and green first and then blue.
                double v = flags ? (0.299 * p[2] + 0.587 * p[1]) + 0.114 * p[0]
                                 : (0.587 * p[1] + 0.114 * p[2]) + 0.299 * p[0];
                ASSERT_EQ(got[y * 28 + 3 * x + 1], static_cast<WORD>(v));
            }
        // A row is 27 samples in a stride of 28, so index 27 is the spare sample at the end of row
        // 0.
        EXPECT_EQ(got[27], img[27]);  // padding
    }
}

TEST(ColourConversions, RedBlueSwapsWithStrides) {
    // A stride of 40 leaves 13 spare elements with three channels and 4 with four, and the
    // whole-buffer comparison also covers the fourth channel, which must not move.
    auto img8 = RandomImage<BYTE>(3, 40, 9);
    auto img16 = RandomImage<WORD>(3, 40, 10);
    for (UINT spp : {3u, 4u}) {
        auto got8 = img8;
        auto got16 = img16;
        auto want8 = img8;
        auto want16 = img16;
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 9; ++x) {
                std::swap(want8[y * 40 + spp * x], want8[y * 40 + spp * x + 2]);
                std::swap(want16[y * 40 + spp * x], want16[y * 40 + spp * x + 2]);
            }
        ASSERT_TRUE(spp == 3 ? _PX3RGBToBGR(got8.data(), 9, 3, 40) : _PX3RGBAToBGRA(got8.data(), 9, 3, 40));
        ASSERT_TRUE(spp == 3 ? _PX3RGBToBGR16(got16.data(), 9, 3, 40) : _PX3RGBAToBGRA16(got16.data(), 9, 3, 40));
        EXPECT_EQ(got8, want8);
        EXPECT_EQ(got16, want16);
    }
}

TEST(ColourConversions, PaletteExpansion) {
    auto palBytes = pxtest::PseudoRandomBytes(1024, 21);
    std::vector<RGBQUAD> pal(256);
    // An RGBQUAD is four bytes, so 1024 random bytes fill 256 entries, reserved byte included;
    // that byte is needed as the fourth output channel.
    std::memcpy(pal.data(), palBytes.data(), 1024);
    const UINT w = 13, h = 3;
    auto idx = RandomImage<BYTE>(h, 16, 22);
    for (UINT bpp : {3u, 4u}) {
        for (UINT flags : {0u, 1u}) {
            const int outStride = static_cast<int>(w * bpp + 5);
            std::vector<BYTE> out(h * outStride, 0xEE), want = out;
            for (UINT y = 0; y < h; ++y)
                for (UINT x = 0; x < w; ++x) {
                    // The index image has a stride of 16 for a width of 13, independent of the
                    // output stride, which carries 5 spare bytes.
                    const RGBQUAD &q = pal[idx[y * 16 + x]];
                    BYTE *p = &want[y * outStride + x * bpp];
                    // Flag 1 asks for blue-first output. Only red and blue trade places; green and
                    // the reserved byte stay where they are.
                    p[0] = flags ? q.rgbBlue : q.rgbRed;
                    p[1] = q.rgbGreen;
                    p[2] = flags ? q.rgbRed : q.rgbBlue;
                    if (bpp == 4) p[3] = q.rgbReserved;
                }
            BOOL ok = bpp == 3 ? _PX38BitToRGB(idx.data(), w, h, 16, out.data(), outStride, 0, pal.data(), flags)
                               : _PX38BitToRGBA(idx.data(), w, h, 16, out.data(), outStride, 0, pal.data(), flags);
            ASSERT_TRUE(ok);
            EXPECT_EQ(out, want) << bpp << " " << flags;
        }
    }
}

// A palette holds only the entries its image uses (a 1-bit or 4-bit image's
// two or sixteen colours): expansion must not read the entries beyond them.
TEST(ColourConversions, PaletteExpansionReadsOnlyTheEntriesUsed) {
    const BYTE idx[2][3] = {{0, 1, 1}, {1, 0, 0}};
    for (UINT bpp : {3u, 4u}) {
        // The palette is allocated with exactly two entries, so copying a full 256-entry table
        // would read outside the allocation, where a memory checker can catch it.
        auto pal = std::make_unique<RGBQUAD[]>(2);
        // Fields are listed blue, green, red, reserved, so index 0 expands to 30, 20, 10 and, with
        // four bytes per pixel, 40.
        pal[0] = RGBQUAD{10, 20, 30, 40};
        pal[1] = RGBQUAD{50, 60, 70, 80};
        std::vector<BYTE> out(2 * 3 * bpp);
        BOOL ok = bpp == 3 ? _PX38BitToRGB(&idx[0][0], 3, 2, 3, out.data(), 3 * bpp, 0, pal.get(), 0)
                           : _PX38BitToRGBA(&idx[0][0], 3, 2, 3, out.data(), 3 * bpp, 0, pal.get(), 0);
        ASSERT_TRUE(ok);
        std::vector<BYTE> want;
        for (const auto &row : idx)
            for (BYTE i : row) {
                const RGBQUAD &q = pal[i];
                want.insert(want.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
                if (bpp == 4) want.push_back(q.rgbReserved);
            }
        EXPECT_EQ(out, want) << bpp;
    }
}

TEST(ColourConversions, SampleDepthsAndByteOrder) {
    struct Case {
        // The expected bytes agree with the value divided by 257 and rounded to nearest. 511 / 257
        // is about 1.99 and gives 2, where keeping the high byte would give 1. 0x80FF / 257 is
        // about 128.5 but just under it, so it gives 0x80.
        WORD in;
        BYTE want;
    } down[] = {{0x0000, 0}, {0x80FF, 0x80}, {0x01FF, 2}, {0xFFFF, 255}, {511, 2}, {383, 1}, {0x7FFF, 0x7F}};
    for (const auto &c : down) {
        // The second element on each side is padding, and the 0xEE in the output must still be
        // there afterwards.
        WORD in[2] = {c.in, 0};
        BYTE out[2] = {0, 0xEE};
        ASSERT_TRUE(_PX3Convert16bpcTo8bpc(in, 1, 1, 1, 2, out, 2, 0));
        EXPECT_EQ(out[0], c.want) << std::hex << c.in;
        EXPECT_EQ(out[1], 0xEE);
    }
    // Strides: bytes on the 8-bit side, samples on the 16-bit side.
    const BYTE in8[] = {0x00, 0x80, 0xFF, 0x11, 0x01, 0x02, 0x03, 0x22};
    std::vector<WORD> out16(10, 0xEEEE);
    ASSERT_TRUE(_PX3Convert8bpcTo16bpc(in8, 1, 2, 3, 4, out16.data(), 5, 0));
    // Widening repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF reaches the full
    // 0xFFFF. A zero low half would stop at 0xFF00.
    EXPECT_EQ(out16, (std::vector<WORD>{0, 0x8080, 0xFFFF, 0xEEEE, 0xEEEE, 0x0101, 0x0202, 0x0303, 0xEEEE, 0xEEEE}));
    std::vector<BYTE> back(8, 0xEE);
    ASSERT_TRUE(_PX3Convert16bpcTo8bpc(out16.data(), 1, 2, 3, 5, back.data(), 4, 0));
    // Narrowing the widened samples returns the original bytes, while the last byte of each row
    // stays 0xEE because it is padding.
    EXPECT_EQ(back, (std::vector<BYTE>{0x00, 0x80, 0xFF, 0xEE, 0x01, 0x02, 0x03, 0xEE}));

    // Source and destination elements differ in size, so converting within one buffer is refused
    // in both directions with error 5.
    WORD same[3] = {1, 2, 3};
    EXPECT_FALSE(_PX3Convert16bpcTo8bpc(same, 1, 1, 3, 3, reinterpret_cast<BYTE *>(same), 3, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3Convert8bpcTo16bpc(reinterpret_cast<BYTE *>(same), 1, 1, 3, 3, same, 3, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);

    // The image is one sample wide and two high with a stride of 2, so 0xABCD and 0x7777 are
    // padding and keep their byte order.
    WORD swap[] = {0x1234, 0xABCD, 0x00FF, 0x7777};
    ASSERT_TRUE(_PX3SwapByteOrderIn16bpcImage(swap, 1, 2, 1, 2, 0));
    EXPECT_EQ(std::vector<WORD>(swap, swap + 4), (std::vector<WORD>{0x3412, 0xABCD, 0xFF00, 0x7777}));
}

TEST(ColourConversions, RGB24ToRGB16) {
    const BYTE rgb[] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x87, 0x46, 0x2B};
    // With `five` false the word holds 5, 6 and 5 bits and `top` changes nothing, as bit 15
    // belongs to red. With `five` true each channel has 5 bits and `top` sets the free bit 15. The
    // last pixel is 0x8225 in the first layout, 0x4105 in the second and 0xC105 with the top bit
    // set.
    struct Case {
        BOOL five, top;
        std::vector<WORD> want;
    } cases[] = {
        {FALSE, FALSE, {0xF800, 0x07E0, 0x001F, (0x87 >> 3) << 11 | (0x46 >> 2) << 5 | (0x2B >> 3)}},
        {FALSE, TRUE, {0xF800, 0x07E0, 0x001F, (0x87 >> 3) << 11 | (0x46 >> 2) << 5 | (0x2B >> 3)}},
        {TRUE, FALSE, {0x7C00, 0x03E0, 0x001F, (0x87 >> 3) << 10 | (0x46 >> 3) << 5 | (0x2B >> 3)}},
        {TRUE, TRUE, {0xFC00, 0x83E0, 0x801F, 0x8000 | (0x87 >> 3) << 10 | (0x46 >> 3) << 5 | (0x2B >> 3)}},
    };
    for (const auto &c : cases) {
        std::vector<WORD> out(4);
        ASSERT_TRUE(_PX3RGB24ToRGB16(rgb, 2, 2, out.data(), c.five, c.top));
        EXPECT_EQ(out, c.want) << c.five << c.top;
    }
}

TEST(ColourConversions, PackAndUnpackBits) {
    // Values are packed from the high bit down. 7, 0, 7 in 3 bits each is 111 000 111, which
    // splits into 11100011 and 1 followed by zeros: 0xE3, 0x80. Nine bits need two bytes, so the
    // third stays 0xEE.
    const BYTE three[] = {7, 0, 7};
    BYTE packed[3] = {0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(_PX3Pack8BitBuffer(three, 3, 1, 3, packed, 3, FALSE, 0));
    EXPECT_EQ(std::vector<BYTE>(packed, packed + 3), (std::vector<BYTE>{0xE3, 0x80, 0xEE}));

    // Every width: the stream runs across row ends; unpacking gives back the
    // low bits of each value, and reads only the bytes that hold them.
    const UINT w = 7, h = 3;
    auto src = RandomImage<BYTE>(h, 9, 31);
    for (UINT bits = 1; bits <= 8; ++bits) {
        // Rounded up to whole bytes for the entire image, not per row: 21 values of 3 bits are 63
        // bits, or 8 bytes.
        const size_t bytes = (size_t{w} * h * bits + 7) / 8;
        std::vector<BYTE> stream(bytes + 4, 0xEE);
        ASSERT_TRUE(_PX3Pack8BitBuffer(src.data(), w, h, 9, stream.data(), bits, FALSE, 0));
        EXPECT_EQ(stream[bytes], 0xEE) << bits;
        // The copy has no spare bytes, so unpacking that reads ahead would leave the buffer.
        std::vector<BYTE> exact(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(bytes));
        std::vector<BYTE> values(w * h + 2, 0xEE);
        ASSERT_TRUE(_PX3UnpackBufferTo8Bit(exact.data(), w, h, bits, values.data()));
        // The source holds full random bytes, so the mask also shows that high bits were dropped
        // when packing and did not spill into a neighbour. At 3 bits the mask is 7.
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                ASSERT_EQ(values[y * w + x], src[y * 9 + x] & ((1u << bits) - 1)) << bits;
        EXPECT_EQ(values[w * h], 0xEE);

        // Row-aligned: each row is a stream of its own at its stride.
        const size_t rowBytes = (size_t{w} * bits + 7) / 8;
        // The widest row is 7 values of 8 bits, or 7 bytes, so a stride of 8 leaves at least one
        // guard byte per row.
        std::vector<BYTE> rows(h * 8, 0xEE);
        ASSERT_TRUE(_PX3Pack8BitBuffer(src.data(), w, h, 9, rows.data(), bits, TRUE, 8));
        for (UINT y = 0; y < h; ++y) {
            std::vector<BYTE> one(rowBytes + 1, 0xEE);
            ImageWorker worker;
            // Each row is packed again as a separate one-row image through the internal function,
            // which gives the expected bytes for a row that starts on a byte boundary.
            ASSERT_TRUE(PackIndexBits(worker, src.data() + y * 9, w, 1, 9, one.data(), bits));
            EXPECT_TRUE(std::equal(one.begin(), one.begin() + rowBytes, rows.begin() + y * 8)) << bits;
            if (rowBytes < 8) {
                EXPECT_EQ(rows[y * 8 + rowBytes], 0xEE);
            }
        }
    }
}

TEST(ColourConversions, SplitAndCombine) {
    const UINT w = 5, h = 3, ch = 3;
    auto img = RandomImage<BYTE>(h, w * ch + 2, 41);
    std::vector<std::vector<BYTE>> planes(ch, std::vector<BYTE>(h * 8, 0xEE));
    // A null plane means that channel is skipped, which the untouched planes[1] confirms below.
    BYTE *ptrs[ch] = {planes[0].data(), nullptr, planes[2].data()};
    ASSERT_TRUE(_PX3SplitImage(img.data(), w, h, ch, w * ch + 2, ptrs, 8));
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            EXPECT_EQ(planes[0][y * 8 + x], img[y * (w * ch + 2) + x * ch]);
            EXPECT_EQ(planes[2][y * 8 + x], img[y * (w * ch + 2) + x * ch + 2]);
        }
    EXPECT_EQ(planes[1], std::vector<BYTE>(h * 8, 0xEE));
    // Planes are 5 wide with a stride of 8, so index 5 is the first padding byte of row 0.
    EXPECT_EQ(planes[0][5], 0xEE);
    // Combining into a copy whose channel 1 was scrambled gives it back except
    // channel 1, which the null buffer leaves as it was.
    auto out = img;
    // The loop inverts channels 0 and 2, the two that combining has to restore from their planes.
    // Channel 1 keeps its values, so equality with img requires that the null plane leaves it
    // alone.
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) out[y * (w * ch + 2) + x * ch] ^= 0xFF, out[y * (w * ch + 2) + x * ch + 2] ^= 0xFF;
    ASSERT_TRUE(_PX3CombineImageChannels(ptrs, w, h, ch, 8, out.data(), w * ch + 2));
    EXPECT_EQ(out, img);

    auto img16 = RandomImage<WORD>(h, 4 * w, 42);
    std::vector<WORD> rgb(h * 3 * w), alpha(h * w);
    // Splitting into colour and alpha and then joining them must return the same samples, which
    // checks both directions without a separate model.
    ASSERT_TRUE(_PX3SplitRGBAToRGBPlusA16(img16.data(), w, h, 4 * w, rgb.data(), 3 * w, alpha.data(), w));
    std::vector<WORD> back(h * 4 * w);
    ASSERT_TRUE(_PX3CombineRGBAndAToRGBA16(rgb.data(), w, h, 3 * w, alpha.data(), w, back.data(), 4 * w, 0));
    EXPECT_EQ(back, img16);
    // With no alpha plane the last argument fills the fourth channel. Only its low byte is used,
    // even for 16-bit samples: 0x1FF is stored as 0x00FF.
    ASSERT_TRUE(_PX3CombineRGBAndAToRGBA16(rgb.data(), w, h, 3 * w, nullptr, 0, back.data(), 4 * w, 0x1FF));
    EXPECT_EQ(back[3], 0x00FF);
    EXPECT_EQ(back[0], img16[0]);

    auto img8 = RandomImage<BYTE>(h, 4 * w, 43);
    std::vector<BYTE> a8(h * w, 0xEE);
    // Either output may be null on its own. The alpha comes from this call and the colours from
    // the next one, and joining the two must still rebuild the image.
    ASSERT_TRUE(_PX3SplitRGBAToRGBPlusA(img8.data(), w, h, 4 * w, nullptr, 0, a8.data(), w));
    std::vector<BYTE> rgb8(h * 3 * w);
    ASSERT_TRUE(_PX3SplitRGBAToRGBPlusA(img8.data(), w, h, 4 * w, rgb8.data(), 3 * w, nullptr, 0));
    std::vector<BYTE> back8(h * 4 * w);
    ASSERT_TRUE(_PX3CombineRGBAndAToRGBA(rgb8.data(), w, h, 3 * w, a8.data(), w, back8.data(), 4 * w, 0));
    EXPECT_EQ(back8, img8);
    ASSERT_TRUE(_PX3CombineRGBAndAToRGBA(rgb8.data(), w, h, 3 * w, nullptr, 0, back8.data(), 4 * w, 0x42));
    // Byte 7 is the alpha of the second pixel, so the constant reaches pixels after the first.
    EXPECT_EQ(back8[7], 0x42);
}

TEST(ColourConversions, ReorderChannels) {
    BYTE px[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Entry i names the source byte that goes to position i. With three entries for a 4-byte pixel
    // the fourth byte is left as it was.
    const BYTE rev[] = {2, 1, 0};
    ASSERT_TRUE(_PX3ReorderChannels(px, 2, 1, 4, 8, nullptr, 0, rev, 3));
    EXPECT_EQ(std::vector<BYTE>(px, px + 8), (std::vector<BYTE>{3, 2, 1, 4, 7, 6, 5, 8}));
    // The same buffer given as output is the in-place case too.
    const BYTE rot[] = {1, 2, 3, 0};
    // A pixel's bytes must all be read before any is written, or the rotation would reuse changed
    // values. The pixel is 3, 2, 1, 4 after the previous call, and order 1, 2, 3, 0 turns it into
    // 2, 1, 4, 3.
    ASSERT_TRUE(_PX3ReorderChannels(px, 2, 1, 4, 8, px, 8, rot, 4));
    EXPECT_EQ(std::vector<BYTE>(px, px + 8), (std::vector<BYTE>{2, 1, 4, 3, 6, 5, 8, 7}));

    BYTE out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A source byte may be used twice, and an order shorter than the pixel leaves the rest of the
    // output alone: the fourth byte, 3, is written twice and both 9s remain.
    const BYTE pick[] = {3, 3};
    ASSERT_TRUE(_PX3ReorderChannels(px, 2, 1, 4, 8, out, 8, pick, 2));
    EXPECT_EQ(std::vector<BYTE>(out, out + 8), (std::vector<BYTE>{3, 3, 9, 9, 7, 7, 9, 9}));

    // Valid entries for a 4-byte pixel are 0 to 3, so 4 would read from the next pixel.
    const BYTE bad[] = {0, 4};
    const BYTE five[] = {0, 1, 2, 3, 0};
    BYTE keep[] = {1, 2, 3, 4};
    EXPECT_FALSE(_PX3ReorderChannels(keep, 1, 1, 4, 4, nullptr, 0, bad, 2));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // More entries than bytes per pixel would write into the next pixel.
    EXPECT_FALSE(_PX3ReorderChannels(keep, 1, 1, 4, 4, nullptr, 0, five, 5));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Both refusals must come before the first write, even though entry 0 of each order is valid.
    EXPECT_EQ(std::vector<BYTE>(keep, keep + 4), (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST(ColourConversions, ColourReplace) {
    // Pixels as bytes; colour words are 0x00BBGGRR.
    struct Case {
        // Flag 1 means blue-first pixels, flag 2 also writes the new colour's top byte, and flag 4
        // compares the fourth byte and writes it as well. Without flag 4 a pixel counts as having
        // top byte 0, so 0x55030201 cannot equal it at tolerance 0. Tolerance 1 looks at the three
        // colour bytes only, and 3 against 4 is a squared distance of 1, just inside.
        UINT bpp, oldC, newC, tol, flags;
        std::vector<BYTE> in, want;
    } cases[] = {
        {1, 0x105, 0x209, 100, 0, {5, 6, 5}, {9, 6, 9}},  // indices: equal only
        {3, 0x030201, 0x0C0B0A, 0, 0, {1, 2, 3, 1, 2, 4}, {10, 11, 12, 1, 2, 4}},
        {3, 0x030201, 0x0C0B0A, 1, 0, {1, 2, 3, 1, 2, 4}, {10, 11, 12, 10, 11, 12}},
        {3, 0x030201, 0x0C0B0A, 0, 1, {3, 2, 1, 1, 2, 3}, {12, 11, 10, 1, 2, 3}},  // B, G, R pixels
        {4, 0x55030201, 0x660C0B0A, 0, 0, {1, 2, 3, 9}, {1, 2, 3, 9}},  // top byte of oldColour: not equal
        {4, 0x55030201, 0x660C0B0A, 1, 0, {1, 2, 3, 9}, {10, 11, 12, 9}},
        {4, 0x00030201, 0x660C0B0A, 0, 2, {1, 2, 3, 9}, {10, 11, 12, 0x66}},
        {4, 0x09030201, 0x660C0B0A, 0, 4, {1, 2, 3, 9, 1, 2, 3, 8}, {10, 11, 12, 0x66, 1, 2, 3, 8}},
        {4, 0x09030201, 0x660C0B0A, 0, 5, {3, 2, 1, 9, 1, 2, 3, 9}, {12, 11, 10, 0x66, 1, 2, 3, 9}},
    };
    for (const auto &c : cases) {
        auto img = c.in;
        const UINT w = static_cast<UINT>(img.size() / c.bpp);
        ASSERT_TRUE(_PX3ColorReplaceImage(img.data(), w, 1, c.bpp, static_cast<int>(img.size()), c.oldC, c.newC,
                                          c.tol, c.flags));
        EXPECT_EQ(img, c.want) << c.bpp << " " << std::hex << c.oldC << " flags " << c.flags;
    }
    // Two bytes per pixel is refused, while the table above covers the sizes 1, 3 and 4.
    BYTE two[2] = {1, 2};
    EXPECT_FALSE(_PX3ColorReplaceImage(two, 1, 1, 2, 2, 1, 2, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(ColourConversions, MaskFromColour) {
    const BYTE img[] = {10, 20, 30, 11, 20, 30, 30, 20, 10, 0, 0, 0};
    for (UINT flags : {0u, 1u}) {
        // The mask starts at 7 because pixels that do not match must keep what was there; they are
        // not cleared.
        std::vector<BYTE> mask(4, 7);
        // The colour word 0x1E140A is red 10, green 20, blue 30, and tolerance 1 also admits the
        // pixel with 11. Flag 1 reads pixels blue first, so only the third one, stored 30, 20, 10,
        // matches.
        ASSERT_TRUE(_PX3Create8BitMaskFromColor(img, 4, 1, 3, 12, mask.data(), 4, 0x1E140A, 1, 0xFF, flags));
        EXPECT_EQ(mask, flags ? (std::vector<BYTE>{7, 7, 0xFF, 7}) : (std::vector<BYTE>{0xFF, 0xFF, 7, 7}));
    }
}

namespace {

// Channel shift model: plain loops over a separate destination.
std::vector<BYTE> ShiftModel(const std::vector<BYTE> &src, int w, int h, int ch, int stride, int dx, int dy,
                             BYTE fill, UINT mask, std::vector<BYTE> dst) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < ch; ++i) {
                // A channel whose mask bit is clear is still copied, from its own position, so the
                // destination receives complete pixels.
                BYTE v = src[y * stride + x * ch + i];
                if (mask & (1u << i)) {
                    // The subtraction needs 64 bits: with the smallest int as dy, y - dy is at
                    // least 2147483648, which does not fit in an int. Positions outside the image
                    // take the fill value.
                    const long long sx = static_cast<long long>(x) - dx, sy = static_cast<long long>(y) - dy;
                    v = (sx >= 0 && sx < w && sy >= 0 && sy < h) ? src[sy * stride + sx * ch + i] : fill;
                }
                // dst was passed by value and only pixel bytes are written, so the padding of the
                // caller's buffer carries through to the result.
                dst[y * stride + x * ch + i] = v;
            }
    return dst;
}

}  // namespace

TEST(ColourConversions, ShiftImageChannels) {
    const int w = 6, h = 4, ch = 3, stride = w * ch + 2;
    auto src = RandomImage<BYTE>(h, stride, 51);
    struct Case {
        // Mask 5 moves channels 0 and 2 and leaves 1. A shift of 7 exceeds the width of 6, so that
        // channel becomes all fill, and the last case takes both offsets to the limits of int.
        int dx, dy;
        UINT mask;
    } cases[] = {{1, 0, 1}, {-2, 1, 5}, {0, -3, 7}, {7, 0, 2}, {0x7FFFFFFF, -0x7FFFFFFF - 1, 7}};
    for (const auto &c : cases) {
        std::vector<BYTE> dst(src.size(), 0xEE);
        auto want = ShiftModel(src, w, h, ch, stride, c.dx, c.dy, 0x11, c.mask, dst);
        ASSERT_TRUE(_PX3ShiftImageChannels(src.data(), w, h, ch, stride, dst.data(), stride, c.dx, c.dy, 0x11, c.mask));
        EXPECT_EQ(dst, want) << c.dx << " " << c.dy;
        // In place gives the same result as into a separate buffer.
        auto inPlace = src;
        // Moved channels must not read bytes that were already overwritten, whichever way the
        // shift goes; the cases include both signs of dx and dy.
        ASSERT_TRUE(_PX3ShiftImageChannels(inPlace.data(), w, h, ch, stride, inPlace.data(), stride, c.dx, c.dy, 0x11,
                                           c.mask));
        // The model reads from the untouched src and starts its destination as a copy of it, since
        // in place the padding keeps the source's bytes, not 0xEE.
        auto wantInPlace = ShiftModel(src, w, h, ch, stride, c.dx, c.dy, 0x11, c.mask, src);
        EXPECT_EQ(inPlace, wantInPlace) << c.dx << " " << c.dy;
        // A destination one row below the source overlaps it too.
        std::vector<BYTE> both(src.size() + stride, 0xEE);
        std::copy(src.begin(), src.end(), both.begin());
        // Here each output row is the next source row, so writing from the top down would destroy
        // rows still to be read.
        ASSERT_TRUE(_PX3ShiftImageChannels(both.data(), w, h, ch, stride, both.data() + stride, stride, c.dx, c.dy,
                                           0x11, c.mask));
        // Only pixel bytes are compared. The gaps between rows hold padding copied from src, while
        // the expected buffer has 0xEE there.
        for (int y = 0; y < h; ++y)
            EXPECT_TRUE(std::equal(want.begin() + y * stride, want.begin() + y * stride + w * ch,
                                   both.begin() + (y + 1) * stride))
                << c.dx << " " << c.dy << " row " << y;
    }
    // No shift: one block copy, which stops at the last row's last pixel.
    std::vector<BYTE> exact(static_cast<size_t>((h - 1) * stride + w * ch), 0xEE);
    // The buffer is 3 * 20 + 18 = 78 bytes, without padding after the last row, so copying height
    // times stride would write 2 bytes too many.
    ASSERT_TRUE(_PX3ShiftImageChannels(src.data(), w, h, ch, stride, exact.data(), stride, 0, 0, 0, 7));
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), src.begin()));
    // A destination stride that differs from the source's is refused, even with no shift to
    // perform.
    EXPECT_FALSE(_PX3ShiftImageChannels(src.data(), w, h, ch, stride, exact.data(), stride + 1, 0, 0, 0, 7));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Nine channels in a pixel are refused too.
    EXPECT_FALSE(_PX3ShiftImageChannels(src.data(), 1, 1, 9, 9, exact.data(), 9, 1, 0, 0, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(ColourConversions, BadArgumentsTouchNothing) {
    std::vector<BYTE> b(64, 0xAB);
    std::vector<WORD> s(64, 0xABAB);
    BYTE *p = b.data();
    WORD *q = s.data();
    BYTE *planes[1] = {p};
    WORD *planes16[1] = {q};
    RGBQUAD pal[256] = {};
    const BYTE order[] = {0};
    // The calls are stored as lambdas and run one by one, so the error can be read directly after
    // each. Where input and output share a buffer, p + 32 keeps them apart, so an overlap is not
    // what causes the failure.
    const std::vector<std::function<BOOL()>> calls = {
        [&] { return _PX3ImageToGrayScale(nullptr, 1, 1, 3, 3, 0); },
        [&] { return _PX3ImageToGrayScale(p, 1, 1, 2, 3, 0); },
        [&] { return _PX3ImageToGrayScale16(q, 1, 1, 5, 3, 0); },
        [&] { return _PX3ImageToGrayScale8Bit(p, 1, 1, 3, 3, nullptr, 1, 0); },
        [&] { return _PX3ImageToGrayScale8Bit(p, 1, 1, 1, 3, p + 32, 1, 0); },
        [&] { return _PX3RGBToBGR(nullptr, 1, 1, 3); },
        [&] { return _PX3RGBAToBGRA16(nullptr, 1, 1, 4); },
        [&] { return _PX3RGBToRGBA(p, 1, 1, 3, nullptr, 4, 0); },
        [&] { return _PX3SplitImage(p, 1, 1, 0, 1, planes, 1); },
        [&] { return _PX3SplitImage16(q, 1, 1, 1, 1, nullptr, 1); },
        [&] { return _PX3CombineImageChannels(planes, 1, 1, 1, 1, nullptr, 1); },
        [&] { return _PX3CombineImageChannels16(planes16, 1, 1, 0, 1, q, 1); },
        [&] { return _PX3SplitRGBAToRGBPlusA(p, 1, 1, 4, nullptr, 3, nullptr, 1); },
        [&] { return _PX3CombineRGBAndAToRGBA16(nullptr, 1, 1, 3, nullptr, 1, q, 4, 0); },
        [&] { return _PX3ReorderChannels(p, 1, 1, 3, 3, nullptr, 0, order, 0); },
        [&] { return _PX38BitToRGB(p, 1, 1, 1, p + 32, 3, 0, nullptr, 0); },
        [&] { return _PX38BitToRGBA(nullptr, 1, 1, 1, p, 4, 0, pal, 0); },
        [&] { return _PX3RGB24ToRGB16(p, 1, 1, nullptr, 0, 0); },
        [&] { return _PX3Pack8BitBuffer(p, 1, 1, 1, p + 32, 0, FALSE, 1); },
        [&] { return _PX3Pack8BitBuffer(p, 1, 1, 1, p + 32, 9, TRUE, 1); },
        [&] { return _PX3UnpackBufferTo8Bit(p, 1, 1, 9, p + 32); },
        [&] { return _PX3UnpackBufferTo8Bit(nullptr, 1, 1, 1, p); },
        [&] { return _PX3ColorReplaceImage(nullptr, 1, 1, 3, 3, 0, 1, 0, 0); },
        [&] { return _PX3Create8BitMaskFromColor(p, 1, 1, 1, 3, p + 32, 1, 0, 0, 1, 0); },
        [&] { return _PX3ShiftImageChannels(nullptr, 1, 1, 3, 3, p, 3, 1, 0, 0, 1); },
        [&] { return _PX3SwapByteOrderIn16bpcImage(nullptr, 1, 1, 1, 1, 0); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), FALSE) << i;
        EXPECT_EQ(_PX3GetLastError(), 5) << i;
    }
    // The fill patterns prove that arguments were checked before any sample was written.
    EXPECT_EQ(b, std::vector<BYTE>(64, 0xAB));
    EXPECT_EQ(s, std::vector<WORD>(64, 0xABAB));
    // Zero sizes succeed and touch nothing.
    EXPECT_TRUE(_PX3RGBToRGBA(p, 0, 5, 3, p + 32, 4, 0));
    EXPECT_TRUE(_PX3ImageToGrayScale(p, 5, 0, 3, 15, 0));
    // A negative width counts as an empty image and succeeds, like the zero sizes above.
    EXPECT_TRUE(_PX3ShiftImageChannels(p, -3, 2, 3, 3, p + 32, 3, 1, 0, 0, 1));
    EXPECT_EQ(b, std::vector<BYTE>(64, 0xAB));
}

TEST(ColourConversions, ProgressOncePerRowAndCancel) {
    const UINT w = 4, h = 5;
    std::vector<BYTE> rgb(w * 3 * h, 1), out(w * 4 * h, 0);
    {
        ProgressLog log;
        // Declared after the log, so it is destroyed first and the callback is gone before the log
        // it writes to.
        WithProgress on(log);
        ASSERT_TRUE(_PX3RGBToRGBA(rgb.data(), w, h, w * 3, out.data(), w * 4, 9));
        EXPECT_EQ(log.rows, (std::vector<int>{0, 1, 2, 3, 4}));
        // Operations that do not report stay silent.
        log.rows.clear();
        // A conversion without progress reports also cannot be cancelled through the callback.
        ASSERT_TRUE(_PX3RGBToBGR(rgb.data(), w, h, w * 3));
        EXPECT_TRUE(log.rows.empty());
        // Inside another operation (call depth above 1) nothing is reported.
        {
            // The guard stands for an enclosing operation, and the internal function is called
            // with a worker of its own. The conversion must still do its work but leave reporting
            // to the outer level.
            CallDepthGuard outer;
            ImageWorker worker;
            ASSERT_TRUE(RGBToRGBA(worker, rgb.data(), w, h, w * 3, out.data(), w * 4, 9));
        }
        EXPECT_TRUE(log.rows.empty());
    }
    ProgressLog log;
    // The callback returns FALSE for row 1, so rows 2 to 4 must be neither converted nor reported.
    log.cancelAt = 1;
    WithProgress on(log);
    // The earlier conversions filled the whole output, so it has to be cleared before untouched
    // rows can be told from finished ones.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_FALSE(_PX3RGBToRGBA(rgb.data(), w, h, w * 3, out.data(), w * 4, 9));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1}));
    // Each output row is 16 bytes. Index 31 is the last alpha of row 1 and holds the constant 9;
    // index 35 is the first alpha of row 2 and is still 0. A cancelled call therefore leaves whole
    // rows, including the one whose report asked to stop.
    EXPECT_EQ(out[w * 4 * 2 - 1], 9);  // row 1 done
    EXPECT_EQ(out[w * 4 * 2 + 3], 0);  // row 2 untouched
}
