// Packed DIBs: the size rule, the accessors, the builders against the BMP
// files Pillow and ImageMagick write, and the row decoder against the BMP
// suite's reference renderings.
#include "core/byte_order.h"
#include "core/workers.h"
#include "gdi/dib.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using pxtest::PseudoRandomBytes;

// Makes a DIB with the given header and nothing but zeros after it. The size can be set to
// something other than 40 for the refusal tests.
std::vector<uint8_t> Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t clrUsed,
                            uint32_t size = 40) {
    // Room for the largest table, 256 entries of 4 bytes, and three masks, so the pixel starts
    // under test stay inside the vector.
    std::vector<uint8_t> h(40 + 1024 + 12, 0);
    DibHeader d;
    d.size = size;
    d.width = width;
    d.height = height;
    d.bitCount = bits;
    d.compression = compression;
    d.clrUsed = clrUsed;
    WriteDibHeader(h.data(), d);
    return h;
}

// Only a view: the vector keeps the memory and must not be resized while the pointer is in use.
PXDIB *Dib(std::vector<uint8_t> &v) { return reinterpret_cast<PXDIB *>(v.data()); }

// The bytes of a DIB the library allocated, which the test then frees.
std::vector<uint8_t> Take(PXDIB *dib) {
    EXPECT_NE(dib, nullptr);
    // EXPECT_NE reports a null but goes on, so the null has to be caught before its size is asked.
    if (!dib) return {};
    std::vector<uint8_t> v(static_cast<uint8_t *>(static_cast<void *>(dib)),
                           static_cast<uint8_t *>(static_cast<void *>(dib)) + GlobalSize(dib));
    // GlobalFree returns null on success and the handle on failure.
    EXPECT_EQ(GlobalFree(dib), nullptr);
    return v;
}

TEST(DibSize, RuleAndStride) {
    // The size is 40 + table + stride * height. For 10 x 10 at 1 bit that is 40 + 8 + 4 * 10 = 88:
    // the 256 colours asked are cut to the 2 a bit can name. At 32 bits the 7 colours are ignored,
    // 40 + 400 = 440. Height 0 is allowed, leaving header and table. Depths 2 and 16 give error 5,
    // and sizes beyond the limit give error 1.
    struct {
        UINT32 w, h, bits, colours, size;
        int error;
    } cases[] = {
        {10, 10, 1, 256, 88, 0},   {10, 10, 8, 0, 160, 0},          {10, 10, 16, 0, 0, 5},
        {10, 10, 4, 16, 184, 0},   {10, 10, 24, 0, 360, 0},         {10, 10, 32, 7, 440, 0},
        {3, 0, 8, 2, 48, 0},       {100000, 100000, 32, 0, 0, 1},   {0xFFFFFFFF, 2, 32, 0, 0, 1},
        {5, 5, 2, 4, 0, 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(_PX3GetPXDIBSize(c.w, c.h, c.bits, c.colours), c.size) << c.w << " " << c.bits;
        EXPECT_EQ(_PX3GetLastError(), c.error);
    }
    // Rows are rounded up to 4 bytes: 33 bits need 5 bytes and take 8, and 3 pixels of 24 bits
    // need 9 and take 12.
    EXPECT_EQ(_PX3GetDIBRowStride(1, 1), 4u);
    EXPECT_EQ(_PX3GetDIBRowStride(33, 1), 8u);
    EXPECT_EQ(_PX3GetDIBRowStride(3, 24), 12u);
    EXPECT_EQ(_PX3GetLastError(), 0);
    // A stride beyond 32 bits is refused, not wrapped.
    EXPECT_EQ(_PX3GetDIBRowStride(0xFFFFFFFF, 32), 0u);
    EXPECT_EQ(_PX3GetLastError(), 1);
}

TEST(DibAccessors, PixelStartPaletteAndFields) {
    // The pixels begin after the header and either masks or table. Masks add 12 bytes, 40 + 12 =
    // 52, and a stated count of 5 at 32 bits adds nothing to that. A 4-bit DIB with count 0 has a
    // full table: 40 + 16 * 4 = 104, the same as 16 entries stated at 8 bits.
    struct {
        uint16_t bits;
        uint32_t compression, clrUsed;
        ptrdiff_t start;
    } cases[] = {{16, kBiBitfields, 0, 52}, {16, kBiRgb, 0, 40}, {8, kBiRgb, 16, 104},
                 {4, kBiRgb, 0, 104},       {32, kBiBitfields, 5, 52}, {0, kBiRgb, 3, 40}};
    for (const auto &c : cases) {
        // The negative height has no part in the result; the start depends on depth, compression
        // and table size.
        auto h = Header(3, -2, c.bits, c.compression, c.clrUsed);
        EXPECT_EQ(_PX3DIBPixelStart(Dib(h)) - h.data(), c.start) << c.bits;
    }
    auto four = Header(7, -9, 4, kBiRgb, 0);
    INT32 v = 1;
    EXPECT_EQ(reinterpret_cast<uint8_t *>(_PX3GetDIBPalette(Dib(four), &v)), four.data() + 40);
    // The stored count is 0, which stands for all 16 colours of a 4-bit DIB.
    EXPECT_EQ(v, 16);
    EXPECT_TRUE(_PX3DIBWidth(Dib(four), &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(_PX3DIBHeight(Dib(four), &v));
    // The height keeps its sign, so callers can tell a top-down DIB and must take the magnitude
    // themselves.
    EXPECT_EQ(v, -9);
    EXPECT_TRUE(_PX3DIBBitCount(Dib(four), &v));
    EXPECT_EQ(v, 4);
    EXPECT_EQ(_PX3GetLastError(), 0);

    auto rgb = Header(2, 2, 24, kBiRgb, 0);
    // A nonzero start value proves that the failing call itself writes the 0.
    v = 5;
    EXPECT_EQ(_PX3GetDIBPalette(Dib(rgb), &v), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 28);
    EXPECT_EQ(v, 0);
    // The internal table getter reports biClrUsed as stored.
    ImageWorker w;
    int n = -1;
    EXPECT_EQ(reinterpret_cast<uint8_t *>(GetDIBColorTable(w, four.data(), &n)), four.data() + 40);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GetDIBColorTable(w, rgb.data(), &n), nullptr);
    // The internal functions report through the worker they are given, not through
    // _PX3GetLastError.
    EXPECT_EQ(w.error, 28);

    // A header of another size, or a null pointer: 5, and the output is 0.
    auto bad = Header(2, 2, 8, kBiRgb, 0, 108);
    // The casts give both list elements the same pointer type, so one loop serves the wrong header
    // and the null.
    for (const PXDIB *dib : {static_cast<const PXDIB *>(Dib(bad)), static_cast<const PXDIB *>(nullptr)}) {
        v = 9;
        EXPECT_FALSE(_PX3DIBWidth(dib, &v));
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_EQ(v, 0);
        // Set again because the width call has just made it 0, which would hide a palette getter
        // that does not write.
        v = 9;
        EXPECT_EQ(_PX3GetDIBPalette(const_cast<PXDIB *>(dib), &v), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 5);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(_PX3DIBPixelStart(const_cast<PXDIB *>(dib)), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
    // The DIB is good here; only the place for the result is missing.
    EXPECT_FALSE(_PX3DIBHeight(Dib(four), nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(DibBuilders, ExactBytesOfSmallImages) {
    // One pixel R=1, G=2, B=3: B, G, R and one padding byte after the header.
    const uint8_t px[3] = {1, 2, 3};
    const auto one = Take(_PX3RGBToDIB(px, 1, 1, nullptr));
    ASSERT_EQ(one.size(), 44u);
    // 1 x 1, one plane, 24 bits and an image size of 4, the padded row. The last 16 bytes are not
    // listed and so are zero.
    const uint8_t header[40] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(one.data(), header, 40));
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 40, one.end()), (std::vector<uint8_t>{3, 2, 1, 0}));

    // RGBA: the image's top row comes last; bytes become B, G, R, A.
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two rows of one 4-byte pixel need no padding: 40 + 8 = 48 bytes.
    const auto two = Take(_PX3RGBAToDIB(rgba, 1, 2, nullptr));
    ASSERT_EQ(two.size(), 48u);
    EXPECT_EQ(ReadLE32(two.data() + 20), 8u);
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 40, two.end()), (std::vector<uint8_t>{7, 6, 5, 8, 3, 2, 1, 4}));

    // 4 bits: the low nibble of each index, high nibble first, rows padded.
    const uint8_t idx[6] = {0x11, 0x02, 0xF3, 4, 5, 6};
    const RGBQUAD pal[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    // Index 0x11 counts as 1, 0x02 as 2 and 0xF3 as 3, so the top row packs to 0x12, 0x30. It is
    // stored after the bottom row 0x45, 0x60.
    const auto nib = Take(_PX38BitToDIB(idx, 3, 2, 3, 4, pal, nullptr));
    ASSERT_EQ(nib.size(), 40u + 12 + 8);
    // The number of colours used and the number of important ones, at bytes 32 and 36, are both
    // set to the 3 entries given.
    EXPECT_EQ(ReadLE32(nib.data() + 32), 3u);
    EXPECT_EQ(ReadLE32(nib.data() + 36), 3u);
    EXPECT_EQ(0, std::memcmp(nib.data() + 40, pal, 12));
    EXPECT_EQ(std::vector<uint8_t>(nib.begin() + 52, nib.end()), (std::vector<uint8_t>{0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0}));

    // Into the caller's buffer: the same bytes, and the buffer comes back.
    std::vector<uint8_t> mine(_PX3GetPXDIBSize(3, 2, 4, 3), 0);
    // The result is the test's own vector, so it must not go through Take, which would free it.
    EXPECT_EQ(_PX38BitToDIB(idx, 3, 2, 3, 4, pal, Dib(mine)), Dib(mine));
    EXPECT_EQ(mine, nib);
}

TEST(DibBuilders, RefuseBadArgumentsBeforeTouchingTheBuffer) {
    // Just 16 bytes, far less than the large sizes below claim, so those calls must fail before
    // reading the image as well.
    const uint8_t img[16] = {};
    const RGBQUAD pal[2] = {};
    // A pattern that no builder would write by chance, compared once after all the calls.
    std::vector<uint8_t> out(256, 0xAB);
    PXDIB *o = Dib(out);
    // The calls are stored as functions so that each runs right before its own error is read.
    const struct {
        std::function<PXDIB *()> call;
        int error;
    } cases[] = {
        {[&] { return _PX3RGBToDIB(nullptr, 2, 2, o); }, 5},
        {[&] { return _PX3RGBToDIB(img, 0, 2, o); }, 5},
        {[&] { return _PX3RGBAToDIB(img, 2, 0, o); }, 5},
        {[&] { return _PX3RGBAToDIB(img, 0x80000000u, 1, o); }, 5},
        // No table (0 colours), more than 256, or no palette.
        {[&] { return _PX38BitToDIB(img, 2, 2, 0, 8, pal, o); }, 5},
        {[&] { return _PX38BitToDIB(img, 2, 2, 0, 8, pal, nullptr); }, 5},
        {[&] { return _PX38BitToDIB(img, 2, 2, 257, 8, pal, o); }, 5},
        {[&] { return _PX38BitToDIB(img, 2, 2, 2, 8, nullptr, o); }, 5},
        {[&] { return _PX31BitToDIB(img, 2, 2, nullptr, o); }, 5},
        {[&] { return _PX31BitToDIB(nullptr, 2, 2, pal, o); }, 5},
        // Sizes beyond the largest block fail before anything is allocated
        // or written.
        {[&] { return _PX3RGBToDIB(img, 50000, 50000, nullptr); }, 1},
        {[&] { return _PX3RGBAToDIB(img, 0x7FFFFFFF, 0x7FFFFFFF, o); }, 1},
        {[&] { return _PX31BitToDIB(img, 0x7FFFFFFF, 0x7FFFFFFF, pal, o); }, 1},
    };
    // The error belongs to the latest call, so it is checked before the next one can replace it.
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_EQ(_PX3GetLastError(), c.error);
    }
    EXPECT_EQ(out, std::vector<uint8_t>(256, 0xAB));
}

TEST(DibBuilders, AllocateDIBKeepsTheTableInsideTheBlock) {
    ImageWorker w;
    // Nonzero entries, so that copied table bytes differ from memory that was merely zeroed.
    std::vector<RGBQUAD> pal(256, RGBQUAD{9, 8, 7, 0});
    // A 1-bit DIB holds two entries whatever the count asked.
    void *one = AllocateDIB(w, 9, 3, 1, pal.data(), 256);
    ASSERT_NE(one, nullptr);
    // 40 + 2 * 4 = 48 bytes before the pixels, then 3 rows of 9 bits, each padded to 4 bytes.
    // Copying all 256 entries asked would run far past this block.
    EXPECT_EQ(GlobalSize(one), 48u + 12);
    EXPECT_EQ(ReadDibHeader(one).clrUsed, 2u);
    EXPECT_EQ(DIBPixelStart(w, one) - static_cast<BYTE *>(one), 48);
    GlobalFree(one);
    // A table shorter than 256 is kept as asked: 16 entries take 64 bytes, and the stated count
    // tells readers where the pixels start.
    void *eight = AllocateDIB(w, 3, 2, 8, pal.data(), 16);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(GlobalSize(eight), 40u + 64 + 8);
    EXPECT_EQ(0, std::memcmp(static_cast<BYTE *>(eight) + 40, pal.data(), 64));
    GlobalFree(eight);
    // 24-bit pixels need no table, so palette and count are dropped. The two rows of 6 bytes are
    // padded to 8 each.
    void *rgb = AllocateDIB(w, 2, 2, 24, pal.data(), 5);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(GlobalSize(rgb), 40u + 16);
    EXPECT_EQ(ReadDibHeader(rgb).clrUsed, 0u);
    GlobalFree(rgb);
    // A single colour is refused for an 8-bit DIB. So are the depths 16, which the row decoder
    // does read, and 33.
    EXPECT_EQ(AllocateDIB(w, 2, 2, 8, pal.data(), 1), nullptr);
    EXPECT_EQ(w.error, 5);
    EXPECT_EQ(AllocateDIB(w, 2, 2, 16, nullptr, 0), nullptr);
    EXPECT_EQ(w.error, 5);
    EXPECT_EQ(AllocateDIB(w, 2, 2, 33, nullptr, 0), nullptr);
    EXPECT_EQ(w.error, 5);
}

// ---- the row decoder ----

TEST(DecodeDIBRow, PinnedPixelsOfEveryDepth) {
    // In the calls below the last two arguments ask for a fourth byte per output pixel and give
    // its alpha: FALSE yields 3 bytes per pixel, TRUE yields 4.
    ImageWorker w;
    uint8_t out[16];
    const uint8_t white555[2] = {0xFF, 0x7F};
    // Null masks mean 5-5-5. The bytes FF 7F are the word 0x7FFF, and each channel of 31 is
    // stretched to 255.
    ASSERT_TRUE(DecodeDIBRow(w, white555, out, 1, 16, nullptr, 0, nullptr, FALSE, 0));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{255, 255, 255}));
    const UINT32 masks565[3] = {0xF800, 0x07E0, 0x001F};
    const uint8_t white565[2] = {0xFF, 0xFF};
    // With masks the channels are only shifted: 31 * 8 = 248 for red and blue, 63 * 4 = 252 for
    // the 6-bit green.
    ASSERT_TRUE(DecodeDIBRow(w, white565, out, 1, 16, nullptr, 0, masks565, TRUE, 77));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{248, 252, 248, 77}));
    // 32 bits: the pixel's own fourth byte, not the argument.
    const uint8_t bgra[4] = {1, 2, 3, 4};
    // The masks passed in have no effect at 32 bits; the bytes are simply taken as B, G, R, A.
    ASSERT_TRUE(DecodeDIBRow(w, bgra, out, 1, 32, nullptr, 0, masks565, TRUE, 200));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{3, 2, 1, 4}));
    const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(DecodeDIBRow(w, bgr, out, 2, 24, nullptr, 0, nullptr, TRUE, 9));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{3, 2, 1, 9, 6, 5, 4, 9}));
    // 4 bits, high nibble first; an index beyond the table is black.
    const RGBQUAD pal[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    const uint8_t nibbles[2] = {0x10, 0x51};
    // The nibbles are 1, 0, 5, 1. Index 5 lies beyond the two entries and must give 0, 0, 0
    // instead of reading past the table.
    ASSERT_TRUE(DecodeDIBRow(w, nibbles, out, 4, 4, pal, 2, nullptr, FALSE, 0));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
              (std::vector<uint8_t>{60, 50, 40, 30, 20, 10, 0, 0, 0, 60, 50, 40}));
    const uint8_t bits = 0x40;
    // 0x40 is 0 1 from the top bit down: entry 0, then entry 1, each followed by the alpha 5.
    ASSERT_TRUE(DecodeDIBRow(w, &bits, out, 2, 1, pal, 2, nullptr, TRUE, 5));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{30, 20, 10, 5, 60, 50, 40, 5}));
    // Depth 2 is not supported and makes the call return FALSE.
    EXPECT_FALSE(DecodeDIBRow(w, &bits, out, 1, 2, pal, 2, nullptr, FALSE, 0));
}

TEST(ComputeMaskShifts, TopBitOfEachMaskGoesToBit7) {
    ImageWorker w;
    // The count moves the mask's top bit to bit 7: 0xF800 ends at bit 15 and goes right by 8,
    // 0x001F ends at bit 4 and goes left by 3. An empty mask gives 8 to the right. In 0x0F0F the
    // lowest run ends at bit 3, hence 4 to the left.
    struct {
        UINT32 mask, count;
        bool right;
    } cases[] = {
        {0xF800, 8, true}, {0x07E0, 3, true}, {0x001F, 3, false}, {0x00FF, 0, false},
        {0x0001, 7, false}, {0x0000, 8, true}, {0xFF0000, 8, true},
        // Top bit 8: one to the right (never a shift of -1).
        {0x01F0, 1, true},
        // Only the lowest run counts.
        {0x0F0F, 4, false},
    };
    for (const auto &c : cases) {
        // The case's mask takes the first place; the other two are fixed and only s[0] is
        // examined.
        const UINT32 masks[3] = {c.mask, 0x001F, 0x001F};
        MaskShift s[3];
        ASSERT_TRUE(ComputeMaskShifts(masks, s));
        EXPECT_EQ(s[0].count, c.count) << std::hex << c.mask;
        EXPECT_EQ(s[0].right, c.right) << std::hex << c.mask;
    }
    // A 9-bit channel ending at bit 8 decodes its top 8 bits.
    const UINT32 nine[3] = {0x01FF, 0, 0};
    const uint8_t word[2] = {0xFF, 0x01};
    uint8_t out[3];
    // The word 0x01FF shifted right by 1 is 0xFF, so the channel reaches 255 even though it is
    // wider than a byte.
    ASSERT_TRUE(DecodeDIBRow(w, word, out, 1, 16, nullptr, 0, nine, FALSE, 0));
    EXPECT_EQ(out[0], 255);
    MaskShift s[3];
    EXPECT_FALSE(ComputeMaskShifts(nullptr, s));
}

// The BMP suite's good files hold packed DIBs after their 14-byte file
// header: the accessors find the pixels where the file says, and the decoded
// rows equal the suite's PNG renderings.
TEST(DecodeDIBRow, BmpSuiteFilesMatchTheirReferences) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow not available";
    const std::string dir = std::string(PX3_CORPUS_DIR) + "/bmpsuite/";
    // File, and its rendering (one picture serves several encodings).
    const char *files[][2] = {{"pal1", "pal1"}, {"pal1bg", "pal1bg"}, {"pal4", "pal4"}, {"pal4gs", "pal4gs"},
                              {"pal8", "pal8"}, {"pal8-0", "pal8"}, {"pal8topdown", "pal8"}, {"rgb24", "rgb24"},
                              {"rgb32", "rgb24"}};
    pxtest::TempDir tmp;
    // Holds a PNG path and an output path in turn, which is why the script steps through its
    // arguments by two.
    std::vector<std::string> args;
    for (const auto &f : files) {
        const char *n = f[0];
        args.push_back(dir + "reference/" + f[1] + ".png");
        args.push_back(tmp.File(std::string(n) + ".rgb"));
    }
    // One Python run turns all the references into raw RGB files, which the loop below compares
    // byte for byte.
    ASSERT_EQ(pxtest::RunPython("import sys\nfrom PIL import Image\na = sys.argv[1:]\n"
                                "for i in range(0, len(a), 2):\n"
                                "    open(a[i + 1], 'wb').write(Image.open(a[i]).convert('RGB').tobytes())\n",
                                args),
              0);
    for (const auto &f : files) {
        const char *n = f[0];
        SCOPED_TRACE(n);
        auto file = pxtest::ReadFileBytes(dir + "g/" + n + ".bmp");
        ASSERT_GT(file.size(), 54u);
        std::vector<uint8_t> dib(file.begin() + 14, file.end());
        const DibHeader h = ReadDibHeader(dib.data());
        BYTE *pixels = _PX3DIBPixelStart(Dib(dib));
        // Bytes 10 to 13 of the file give the start of the bits counted from the file's beginning,
        // so 14 is taken off to match the packed DIB.
        ASSERT_EQ(pixels - dib.data(), static_cast<ptrdiff_t>(ReadLE32(file.data() + 10)) - 14);
        INT32 count = 0;
        // Only depths up to 8 bits have a table; for the others the getter would return null with
        // an error.
        RGBQUAD *table = h.bitCount <= 8 ? _PX3GetDIBPalette(Dib(dib), &count) : nullptr;
        const uint32_t width = h.width, height = h.height < 0 ? -h.height : h.height;
        const uint32_t stride = _PX3GetDIBRowStride(width, h.bitCount);
        // The decoder gets bare row pointers and no buffer size, so the test first makes sure that
        // all rows lie inside the file's bytes.
        ASSERT_LE(static_cast<size_t>(pixels - dib.data()) + size_t(stride) * height, dib.size());
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        ImageWorker w;
        for (uint32_t y = 0; y < height; ++y) {
            // The output is top row first. In a bottom-up file of height 64, y = 0 reads stored
            // row 63; in a top-down file y is the stored row itself.
            const uint32_t fileRow = h.height < 0 ? y : height - 1 - y;
            ASSERT_TRUE(DecodeDIBRow(w, pixels + size_t(fileRow) * stride, &rgb[size_t(y) * width * 3], width,
                                     h.bitCount, table, count, nullptr, FALSE, 0));
        }
        EXPECT_EQ(rgb, pxtest::ReadFileBytes(tmp.File(std::string(n) + ".rgb")));
    }
}

// ---- the builders against Pillow and ImageMagick ----

// Our DIBs equal the BMP files that Pillow (and, for 24 bits, ImageMagick)
// write for the same image, without their 14-byte file header; and Pillow
// reads our DIBs, given a file header, back to the source pixels.
TEST(DibBuilders, MatchBmpFilesOfPillowAndImageMagick) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow not available";
    // A row of 7 pixels goes from 21 to 24 bytes at 24 bits, from 7 to 8 at 8 bits and from 1 to 4
    // at 1 bit, so wrong padding would shift the rows.
    const uint32_t w = 7, h = 5;  // odd widths: every depth pads its rows
    pxtest::TempDir tmp;
    const auto rgb = PseudoRandomBytes(w * h * 3, 11), rgba = PseudoRandomBytes(w * h * 4, 12);
    auto idx = PseudoRandomBytes(w * h, 13);
    // Keeps each index within the nine palette entries.
    for (auto &v : idx) v %= 9;
    // Rows of 1-bit pixels are copied byte for byte: keep the bit after the
    // seventh pixel clear, as Pillow writes it.
    auto bits = PseudoRandomBytes(((w + 7) / 8) * h, 14);
    for (auto &b : bits) b &= 0xFE;
    const auto palBytes = PseudoRandomBytes(9 * 4, 15);
    std::vector<RGBQUAD> pal(9);
    std::memcpy(pal.data(), palBytes.data(), 36);
    // The tables are compared byte for byte, and Pillow writes 0 in the reserved byte of a colour
    // palette.
    for (auto &q : pal) q.rgbReserved = 0;
    // Pillow's table for mode "1" (white with a reserved byte of 255).
    const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    pxtest::WriteFileBytes(tmp.File("rgb"), rgb);
    pxtest::WriteFileBytes(tmp.File("rgba"), rgba);
    pxtest::WriteFileBytes(tmp.File("idx"), idx);
    pxtest::WriteFileBytes(tmp.File("bits"), bits);
    pxtest::WriteFileBytes(tmp.File("pal"), std::vector<uint8_t>(reinterpret_cast<uint8_t *>(pal.data()),
                                                                 reinterpret_cast<uint8_t *>(pal.data()) + 36));

    // One of our DIBs; its name is also the stem of the files exchanged with the script, so it
    // must match the names used there.
    struct Made {
        std::string name;
        std::vector<uint8_t> dib;
    } ours[] = {
        {"rgb", Take(_PX3RGBToDIB(rgb.data(), w, h, nullptr))},
        {"rgba", Take(_PX3RGBAToDIB(rgba.data(), w, h, nullptr))},
        {"idx", Take(_PX38BitToDIB(idx.data(), w, h, 9, 8, pal.data(), nullptr))},
        {"bits", Take(_PX31BitToDIB(bits.data(), w, h, blackWhite, nullptr))},
    };
    // Our DIBs as BMP files, for Pillow to read.
    for (const Made &m : ours) {
        // Builds the 14-byte file header: "BM", the total size at byte 2 and the start of the bits
        // at byte 10, taken from the library's own accessor.
        std::vector<uint8_t> file(14, 0);
        file[0] = 'B';
        file[1] = 'M';
        WriteLE32(&file[2], static_cast<uint32_t>(14 + m.dib.size()));
        WriteLE32(&file[10], static_cast<uint32_t>(14 + (_PX3DIBPixelStart(reinterpret_cast<PXDIB *>(
                                                             const_cast<uint8_t *>(m.dib.data()))) -
                                                         m.dib.data())));
        file.insert(file.end(), m.dib.begin(), m.dib.end());
        pxtest::WriteFileBytes(tmp.File(m.name + ".ours.bmp"), file);
    }
    // The dpi of 0 makes Pillow write zero resolution fields, as our headers have. The palette
    // file is B, G, R, reserved, so its columns are turned to R, G, B for putpalette. The script
    // saves Pillow's and ImageMagick's versions, then opens ours; the names of those that differ
    // are printed and the exit code becomes 3.
    const std::string script = R"(
import sys, subprocess, numpy as np
from PIL import Image
d, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
raw = lambda n: np.fromfile(d + '/' + n, dtype=np.uint8)
Image.fromarray(raw('rgb').reshape(h, w, 3), 'RGB').save(d + '/rgb.pil.bmp', dpi=(0, 0))
Image.fromarray(raw('rgba').reshape(h, w, 4), 'RGBA').save(d + '/rgba.pil.bmp', dpi=(0, 0))
p = Image.fromarray(raw('idx').reshape(h, w), 'L').convert('P')
q = raw('pal').reshape(9, 4)
p.putpalette(q[:, [2, 1, 0]].flatten().tolist())
p.save(d + '/idx.pil.bmp', dpi=(0, 0))
bits = np.unpackbits(raw('bits').reshape(h, -1), axis=1)[:, :w].astype(bool)
Image.fromarray(bits).save(d + '/bits.pil.bmp', dpi=(0, 0))
Image.fromarray(raw('rgb').reshape(h, w, 3), 'RGB').save(d + '/rgb.ppm')
subprocess.run(['convert', d + '/rgb.ppm', 'BMP3:' + d + '/rgb.im.bmp'], check=True)
# Pillow reads ours back.
back = {'rgb': (Image.open(d + '/rgb.ours.bmp'), raw('rgb').reshape(h, w, 3)),
        # A 32-bit BI_RGB file has no alpha for Pillow: compare the colours.
        'rgba': (Image.open(d + '/rgba.ours.bmp').convert('RGB'), raw('rgba').reshape(h, w, 4)[:, :, :3]),
        'idx': (Image.open(d + '/idx.ours.bmp'), raw('idx').reshape(h, w)),
        'bits': (Image.open(d + '/bits.ours.bmp').convert('1'), bits)}
bad = [n for n, (im, want) in back.items() if not (np.array(im) == want).all()]
print(' '.join(bad))
sys.exit(3 if bad else 0)
)";
    std::string differ;
    // The script's output lands in differ, so a failure names the DIBs that Pillow read
    // differently.
    ASSERT_EQ(pxtest::RunPython(script, {tmp.Path(), std::to_string(w), std::to_string(h)}, &differ), 0)
        << "Pillow read these of our DIBs differently: " << differ;
    for (const Made &m : ours) {
        SCOPED_TRACE(m.name);
        auto pil = pxtest::ReadFileBytes(tmp.File(m.name + ".pil.bmp"));
        ASSERT_GT(pil.size(), 14u);
        // Only the file header is cut off; header fields, table, padding and row order are all
        // part of the comparison.
        std::vector<uint8_t> theirs(pil.begin() + 14, pil.end());
        // Pillow counts both entries of a 1-bit table as important; we write 0.
        if (m.name == "bits") WriteLE32(&theirs[36], 0);
        EXPECT_EQ(m.dib, theirs);
    }
    auto im = pxtest::ReadFileBytes(tmp.File("rgb.im.bmp"));
    ASSERT_GT(im.size(), 14u);
    // Entry 0 of ours has to stay the RGB image, since ImageMagick's file was made from that one.
    EXPECT_EQ(ours[0].dib, std::vector<uint8_t>(im.begin() + 14, im.end()));
}

}  // namespace
