/*
 * Writes WBMP images, reads them back as bytes, packed bits and a DIB, and checks both directions
 * against netpbm. The files start with two zero bytes, then width and height as multi-byte
 * integers, then rows of one bit per pixel padded to whole bytes. The round-trip test reads one
 * source three times and so seeks back to 0 between reads. Bad headers must give no image, while
 * missing rows give an image together with error 3.
 */
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Returns the finished file's bytes, so the temporary folder need not outlive the call. The error
// is checked before Close, and the writer's return value must equal the file size.
std::vector<uint8_t> WriteWbmp(const std::vector<uint8_t> &pixels, UINT32 w, UINT32 h) {
    TempDir dir;
    FileDest dest(dir.File("a.wbmp"));
    UINT32 pos = _PX3WriteWBMP(dest, pixels.data(), w, h, 0);
    EXPECT_EQ(_PX3GetLastError(), 0);
    auto bytes = dest.Close();
    EXPECT_EQ(pos, bytes.size());
    return bytes;
}

TEST(Wbmp, WritesMultiByteHeaderAndPackedRows) {
    struct {
        UINT32 w;
        std::vector<uint8_t> header;
    } cases[] = {{200, {0, 0, 0x81, 0x48, 1}}, {100, {0, 0, 0x64, 1}}, {0, {0, 0, 0, 1}}};
    // One spare pixel keeps the vector non-empty at width 0, so the writer still gets a real
    // pointer. 200 is 1 * 128 + 72, hence 0x81 0x48; its row takes 25 bytes, that of width 100
    // takes 13, and width 0 leaves the header alone.
    for (auto &c : cases) {
        std::vector<uint8_t> px(c.w + 1, 0);
        auto bytes = WriteWbmp(px, c.w, 1);
        ASSERT_GE(bytes.size(), c.header.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.header.size()), c.header) << c.w;
        EXPECT_EQ(bytes.size(), c.header.size() + (c.w + 7) / 8);
    }
    // Nine pixels: the ninth lands in the top bit of the second byte.
    std::vector<uint8_t> px = {1, 0, 0, 0, 0, 0, 0, 1, 5};
    // The first eight pixels give 10000001, or 0x81. The value 5 is stored as a single set bit,
    // and the rest of its byte is zero padding.
    EXPECT_EQ(WriteWbmp(px, 9, 1), (std::vector<uint8_t>{0, 0, 9, 1, 0x81, 0x80}));
}

TEST(Wbmp, ReadsEveryOutputFormAndAgreesWithNetpbm) {
    const UINT32 w = 13, h = 5;
    auto noise = PseudoRandomBytes(w * h, 7);
    std::vector<uint8_t> px(w * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = noise[i] & 1;
    TempDir dir;
    WriteFileBytes(dir.File("a.wbmp"), WriteWbmp(px, w, h));

    // netpbm: white is 0 in PBM, 1 in WBMP.
    std::string out;
    // tail drops the magic and size lines and tr the white space, leaving one character per pixel,
    // 65 in all.
    ASSERT_EQ(RunCommand("wbmptopbm " + dir.File("a.wbmp") + " | pnmtoplainpnm | tail -n +3 | tr -d ' \\n'", &out), 0);
    // Must stop the test on a mismatch, because the loop below indexes out by pixel number.
    ASSERT_EQ(out.size(), px.size());
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(out[i] == '0', px[i] == 1) << i;

    // And a file netpbm wrote reads back to the same pixels.
    ASSERT_EQ(RunCommand("wbmptopbm " + dir.File("a.wbmp") + " | pbmtowbmp > " + dir.File("b.wbmp")), 0);
    FileSource src(dir.File("b.wbmp"));
    UINT32 rw = 0, rh = 0;
    RGBQUAD pal[2];
    // Depth 8 gives one byte per pixel, an index of 0 or 1 into a palette of black and white.
    Block bytes(_PX3ReadWBMP(src, &rw, &rh, pal, 8, 0));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(bytes.Bytes(w * h), px);
    EXPECT_EQ(pal[0].rgbRed, 0);
    EXPECT_EQ(pal[1].rgbRed, 255);
    EXPECT_EQ(pal[1].rgbReserved, 255);

    _PX3Seek(src, 0, 0);
    Block packed(_PX3ReadWBMP(src, &rw, &rh, pal, 1, 0));
    auto file = ReadFileBytes(dir.File("a.wbmp"));
    // Sizes below 128 take one byte each, so the header is 4 bytes long. Rows of 13 pixels take 2
    // bytes, 10 in all, and the padding bits must match too.
    EXPECT_EQ(packed.Bytes(2 * h), std::vector<uint8_t>(file.begin() + 4, file.end()));

    _PX3Seek(src, 0, 0);
    Block dib(_PX3ReadWBMP(src, &rw, &rh, nullptr, 0, 2));
    ASSERT_TRUE(dib);
    int dw = 0, dh = 0;
    // Width and height are signed in a DIB header; the positive height means bottom-up rows.
    std::memcpy(&dw, dib.data() + 4, 4);
    std::memcpy(&dh, dib.data() + 8, 4);
    EXPECT_EQ(dw, 13);
    EXPECT_EQ(dh, 5);
    EXPECT_EQ(dib.data()[14], 1);
    EXPECT_EQ(dib.data()[32], 2);
    // Entry 1 follows the 40-byte header and the four bytes of entry 0. The two entries end at 48,
    // where the rows start.
    EXPECT_EQ(dib.Bytes(48)[44], 0xFF);  // entry 1 white
    // DIB rows bottom-up, 4-byte stride.
    for (UINT32 y = 0; y < h; ++y)
        EXPECT_EQ(dib.data()[48 + (h - 1 - y) * 4], file[4 + 2 * y]) << y;
}

TEST(Wbmp, RefusesBadHeadersAndShortData) {
    // The oversized width carries 0x10 ahead of four more groups of 7 bits: 16 * 2^28 = 2^32. The
    // last case needs three row bytes and has one.
    struct {
        std::vector<uint8_t> bytes;
        int error;
    } cases[] = {
        {{0, 1, 8, 1, 0}, 53},                          // extension header
        {{1, 0, 8, 1, 0}, 53},                          // type 1
        {{0, 0, 0, 1}, 53},                             // width 0
        {{0, 0, 0x90, 0x80, 0x80, 0x80, 0x80, 1}, 53},  // above 32 bits
        {{0, 0, 8}, 53},                                // no height
        {{0, 0, 8, 3, 0xFF}, 3},                        // rows missing
    };
    for (auto &c : cases) {
        MemSource src(c.bytes);
        UINT32 w, h;
        RGBQUAD pal[2];
        Block img(_PX3ReadWBMP(src, &w, &h, pal, 8, 0));
        EXPECT_EQ(_PX3GetLastError(), c.error) << HexOf(c.bytes);
        EXPECT_EQ(bool(img), c.error == 3);
    }
    // A width of 2^31 fits the file's integers but not a DIB's signed
    // biWidth: the DIB read refuses it before allocating anything.
    {
        // 0x88 holds 8, and 8 * 2^28 = 2^31, one more than a signed 32-bit width can be.
        MemSource huge(std::vector<uint8_t>{0, 0, 0x88, 0x80, 0x80, 0x80, 0x00, 1, 0xFF});
        UINT32 w = 0, h = 0;
        Block dib(_PX3ReadWBMP(huge, &w, &h, nullptr, 1, 2));
        EXPECT_FALSE(dib);
        EXPECT_EQ(_PX3GetLastError(), 1);
    }
    MemSource src(std::vector<uint8_t>{0, 0, 8, 1, 0});
    UINT32 w;
    EXPECT_FALSE(_PX3GetWBMPDims(src, &w, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Byte output needs the palette, unlike the DIB read above, which takes null.
    EXPECT_FALSE(_PX3ReadWBMP(src, &w, &w, nullptr, 8, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

}  // namespace
