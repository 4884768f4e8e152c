// PCX: run-length edge cases, palette rules, packed-DIB results checked by
// Pillow, files of Pillow and netpbm, exact writer bytes and writer failures.
#include "codecs/codec_test_util.h"
#include "codecs/tga_pcx_oracle.h"

#include <gtest/gtest.h>


using namespace pxtest;

namespace {

// Builds a PCX file from a 128-byte header and data that is already run-length encoded. Fields not
// set here stay zero, so xmin and ymin are 0. Nothing is checked, which lets the tests below
// create headers that contradict themselves.
std::vector<uint8_t> PcxFile(uint8_t version, uint8_t bits, uint8_t planes, uint16_t w, uint16_t h, uint16_t bpl,
                             const std::vector<uint8_t> &data, const std::vector<uint8_t> &map16 = {}) {
    std::vector<uint8_t> f(128 + data.size(), 0);
    f[0] = 10, f[1] = version, f[2] = 1, f[3] = bits;
    // The header holds the last column and row, not the size: a width of 4 is stored as 3, low
    // byte first.
    f[8] = uint8_t(w - 1), f[9] = uint8_t((w - 1) >> 8);
    f[10] = uint8_t(h - 1), f[11] = uint8_t((h - 1) >> 8);
    // The 16-entry colour map has 48 bytes at offset 16, so it ends just before offset 64 and
    // cannot touch the plane count at 65.
    std::copy(map16.begin(), map16.end(), f.begin() + 16);
    f[65] = planes, f[66] = uint8_t(bpl), f[67] = uint8_t(bpl >> 8);
    std::copy(data.begin(), data.end(), f.begin() + 128);
    return f;
}

// Makes the 769-byte palette block that follows the pixels: a marker and 256 R, G, B triples.
// Entry 200 is 55, 200, 7. No entry is grey, so it cannot be mistaken for the fallback ramp.
std::vector<uint8_t> Trailer(uint8_t marker) {
    std::vector<uint8_t> t{marker};
    for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(255 - i), uint8_t(i), 7});
    return t;
}

TEST(PcxDecode, RunsAreCutAtTheLineAndMissingDataIsZero) {
    // Each image is 4 x 2 with 4 bytes per line, and rows holds both decoded lines in hex. A count
    // of 0 uses up its value byte and gives no pixel. In the second case six nines are asked for,
    // four fill the first line, the other two are dropped, and the second line starts with the
    // next data byte.
    struct {
        const char *what;
        std::vector<uint8_t> data;
        const char *rows;
    } cases[] = {
        {"count 0", {0xC0, 7, 1, 2, 3, 4, 5, 6, 7, 8}, "0102030405060708"},
        {"run past the line", {0xC6, 9, 1, 2, 3, 4}, "0909090901020304"},
        {"high literals", {0xC1, 0xC5, 0xC1, 0xFF, 0xC2, 0xC0, 0xC4, 0x3F}, "c5ffc0c03f3f3f3f"},
        {"truncated run", {0xC2, 0x0A}, "0a0a000000000000"},
        {"run byte at the end", {1, 2, 3, 4, 0xC3}, "0102030400000000"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemSource src(PcxFile(5, 8, 1, 4, 2, 4, c.data));
        UINT32 w, h;
        RGBQUAD pal[256];
        Block img(_PX3ReadPCX(src, &w, &h, 8, pal, 0));
        ASSERT_TRUE(img);
        // Data that ends early is no error; the rest of the image is zero.
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(HexOf(img.Bytes(8)), c.rows);
        EXPECT_EQ(pal[200].rgbRed, 200);  // no trailing palette: the grey ramp
    }
}

TEST(PcxDecode, HostileHeaders) {
    // xmax is 3 here, so the width becomes 3 - 5 + 1 = -1, which is 65535 in 16 bits, far more
    // than the 4 bytes per line can hold.
    auto wrapped = PcxFile(5, 8, 1, 4, 1, 4, {});
    wrapped[4] = 5;  // xmin 5 > xmax 3: the 16-bit width wraps to 65535
    // The first case would need 65535 * 65535 * 3 bytes, about 12.9 billion, which does not fit in
    // 32 bits. In the third, 8 bytes per line are one short of the 9 pixels. Each case must give
    // its own error and no block.
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int depth;
        int error;
    } cases[] = {
        {"65535 x 65535 x 24", PcxFile(5, 8, 3, 65535, 65535, 65535, {}), 24, 1},
        {"wrapped width", wrapped, 8, 22},
        {"planes shorter than the width", PcxFile(5, 8, 3, 9, 1, 8, {}), 24, 22},
        {"8 planes of 8 bits", PcxFile(5, 8, 8, 1, 1, 1, {}), 24, 28},
        {"no planes", PcxFile(5, 8, 0, 1, 1, 1, {}), 24, 28},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemSource src(c.bytes);
        UINT32 w = 1, h = 1;
        Block img(_PX3ReadPCX(src, &w, &h, c.depth, nullptr, 0));
        EXPECT_FALSE(img);
        EXPECT_EQ(_PX3GetLastError(), c.error);
    }
}

TEST(PcxDecode, PaletteRules) {
    std::vector<uint8_t> map16;
    // Entry i of the map is 16 * i, 100 + i, i, so entry 3 is 48, 103, 3 and entry 15 is 240, 115,
    // 15.
    for (int i = 0; i < 16; ++i) map16.insert(map16.end(), {uint8_t(16 * i), uint8_t(100 + i), uint8_t(i)});
    // The three files have the same size and pixels and differ only in version or marker, so the
    // palette found depends on those alone.
    auto v5 = PcxFile(5, 8, 1, 2, 1, 2, {0, 255}), v3 = PcxFile(3, 8, 1, 2, 1, 2, {0, 255}),
         bad = PcxFile(5, 8, 1, 2, 1, 2, {0, 255});
    auto t = Trailer(12), tb = Trailer(13);
    // The trailer must be the last thing in the file, behind the pixel data.
    v5.insert(v5.end(), t.begin(), t.end());
    v3.insert(v3.end(), t.begin(), t.end());
    bad.insert(bad.end(), tb.begin(), tb.end());
    struct {
        const char *what;
        std::vector<uint8_t> file;
        // Entries 0, 1, 3 and 200 as R, G, B.
        std::vector<uint8_t> entries;
    } cases[] = {
        {"version 5 trailer", v5, {255, 0, 7, 254, 1, 7, 252, 3, 7, 55, 200, 7}},
        {"version 3: grey", v3, {0, 0, 0, 1, 1, 1, 3, 3, 3, 200, 200, 200}},
        {"marker not 12: grey", bad, {0, 0, 0, 1, 1, 1, 3, 3, 3, 200, 200, 200}},
        {"4 planes: header map", PcxFile(5, 1, 4, 8, 1, 1, {0x80, 0x80, 0x80, 0x80}, map16),
         {0, 100, 0, 16, 101, 1, 48, 103, 3, 0, 100, 0}},
        {"2 bits: 4 map entries", PcxFile(5, 2, 1, 4, 1, 1, {0x1B}, map16), {0, 100, 0, 16, 101, 1, 48, 103, 3, 0, 100, 0}},
        {"1 bit: black and white", PcxFile(5, 1, 1, 8, 1, 1, {0x0F}, map16),
         {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemSource src(c.file);
        INT32 count = 0;
        RGBQUAD pal[256];
        ASSERT_TRUE(_PX3GetPCXPalette(src, &count, pal));
        // The count is 256 for each of these files, even the one with a single bit per pixel.
        EXPECT_EQ(count, 256);
        std::vector<uint8_t> got;
        // Entries 0 and 1 cover a black and white file, 3 is the last that 2 bits can reach, and
        // 200 lies beyond the header's map. There the mapped files repeat entry 0, while the 1-bit
        // file has black.
        for (int i : {0, 1, 3, 200}) got.insert(got.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
        EXPECT_EQ(got, c.entries);
    }
    // The 4-plane file's first pixel has every plane bit set: entry 15 of
    // the header's map, also at depth 24; the 2-bit pixels 0, 1, 2, 3.
    MemSource planes(cases[3].file), two(cases[4].file);
    UINT32 w, h;
    Block rgb(_PX3ReadPCX(planes, &w, &h, 24, nullptr, 0));
    ASSERT_TRUE(rgb);
    // The first pixel is entry 15, f0 73 0f. The second has no bit set in any plane and is entry
    // 0, 00 64 00.
    EXPECT_EQ(HexOf(rgb.Bytes(6)), "f0730f006400");
    RGBQUAD pal[256];
    Block idx(_PX3ReadPCX(two, &w, &h, 8, pal, 0));
    ASSERT_TRUE(idx);
    // The data byte 0x1B is 00 01 10 11 in binary, so the leftmost pixel sits in the highest bits.
    EXPECT_EQ(HexOf(idx.Bytes(4)), "00010203");
    // Above 8 bits there is no palette.
    MemSource rgbFile(PcxFile(5, 8, 3, 1, 1, 1, {1, 2, 3}));
    INT32 count;
    EXPECT_FALSE(_PX3GetPCXPalette(rgbFile, &count, pal));
    EXPECT_EQ(_PX3GetLastError(), 28);
}

// Pillow writes the files; our whole-image, line and DIB reads must give
// Pillow's pixels, and the DIB must decode as a BMP to the same pixels.
TEST(PcxDecode, PillowFilesAndDibResults) {
    TempDir dir;
    // The width of 13 is odd and no multiple of 4 or 8, so line padding in both PCX and DIB is put
    // to use. The fixed random seed keeps the pixels the same from run to run.
    ASSERT_EQ(RunPython("import sys, random\nfrom PIL import Image\nrandom.seed(5)\n"
                        "d = sys.argv[1]\n"
                        "rgb = Image.frombytes('RGB', (13, 5), bytes(random.randrange(256) for _ in range(195)))\n"
                        "rgb.save(d + '/rgb.pcx')\n"
                        "rgb.quantize(37).save(d + '/p.pcx')\n"
                        "rgb.convert('L').save(d + '/l.pcx')\n"
                        "rgb.convert('1').save(d + '/mono.pcx')\n",
                        {dir.Path()}),
              0);
    // dibHeader is the offset of the pixels in the block: 40 bytes of header plus 4 for each
    // colour, so 40 + 256 * 4 = 1064 and 40 + 2 * 4 = 48.
    struct {
        const char *name;
        UINT32 bits;
        size_t dibHeader;
    } files[] = {{"rgb", 24, 40}, {"p", 8, 1064}, {"l", 8, 1064}, {"mono", 1, 48}};
    // This pass makes the .rgb files that serve as reference. It has to come before the loop,
    // which reads them.
    PillowDecodeAll(dir.Path());
    for (auto &f : files) {
        SCOPED_TRACE(f.name);
        const auto want = ReadFileBytes(dir.File(std::string(f.name) + ".rgb"));
        FileSource src(dir.File(std::string(f.name) + ".pcx"));
        UINT32 w = 0, h = 0;
        Block rgb(_PX3ReadPCX(src, &w, &h, 24, nullptr, 0));
        ASSERT_TRUE(rgb);
        ASSERT_EQ(w * h, 65u);
        EXPECT_EQ(rgb.Bytes(want.size()), want);
        // Depth 0 with flag 2 keeps the file's own depth, as the bit count check below confirms.
        Block dib(_PX3ReadPCX(src, &w, &h, 0, nullptr, 2));
        ASSERT_TRUE(dib);
        EXPECT_EQ(_PX3GetLastError(), 0);
        const uint8_t *d = dib.data();
        EXPECT_EQ(d[0], 40);
        EXPECT_EQ(d[4], 13);
        EXPECT_EQ(d[8], 5);
        EXPECT_EQ(d[14], f.bits);
        // Rows are rounded up to 32 bits: 40 bytes at 24 bits, 16 at 8 bits and 4 at 1 bit.
        const size_t stride = (f.bits * 13 + 31) / 32 * 4;
        EXPECT_EQ(size_t(d[20] | d[21] << 8), stride * 5);  // image size
        // True colour records 0 colours used; the others record the full table, 256 or 2.
        EXPECT_EQ(d[32] | d[33] << 8, f.bits == 24 ? 0 : 1 << f.bits);
        WriteFileBytes(dir.File(std::string("dib-") + f.name + ".bmp"), AsBmp(d, f.dibHeader, stride * 5));
    }
    // The DIBs decode as BMP files to Pillow's pixels of the PCX files.
    PillowDecodeAll(dir.Path());
    for (auto &f : files)
        EXPECT_EQ(ReadFileBytes(dir.File(std::string("dib-") + f.name + ".rgb")),
                  ReadFileBytes(dir.File(std::string(f.name) + ".rgb")))
            << f.name;
}

TEST(PcxDecode, DibOfTwoAndFourBitFilesIsRefused) {
    // Such a DIB would need a colour table the block has no room for.
    for (uint8_t bits : {2, 4}) {
        // One byte per line is enough for two pixels at either depth, so the header itself is
        // valid.
        MemSource src(PcxFile(5, bits, 1, 2, 1, 1, {0x12}));
        UINT32 w, h;
        Block dib(_PX3ReadPCX(src, &w, &h, 0, nullptr, 2));
        EXPECT_FALSE(dib);
        EXPECT_EQ(_PX3GetLastError(), 17);
        // The same source still decodes to indices, so the refusal concerns the DIB result and not
        // the file. A null palette pointer is accepted here.
        Block idx(_PX3ReadPCX(src, &w, &h, 8, nullptr, 0));
        EXPECT_TRUE(idx);
    }
}

TEST(PcxWrite, ExactBytesThroughTheLineWriter) {
    TempDir dir;
    auto pal = GreyPalette(256);
    // Five pixels per line are padded to an even 6 bytes. The rows hold a run, a single value
    // above 0xC0 and a line of one colour.
    const uint8_t rows8[2][5] = {{1, 1, 1, 0xC7, 2}, {5, 5, 5, 5, 5}};
    {
        // The inner block ends the life of dest before the file is read back below.
        FileDest dest(dir.File("w5.pcx"));
        void *lines = _PX3InitWritePCXLines(dest, 5, 2, 8, pal.data(), 0);
        ASSERT_TRUE(lines);
        for (auto &r : rows8) EXPECT_TRUE(_PX3WriteNextPCXLine(lines, r));
        EXPECT_TRUE(_PX3DestroyWritePCXLines(lines));
    }
    auto b = ReadFileBytes(dir.File("w5.pcx"));
    // The 9 bytes are 6 for the first line and 3 for the second. The palette block adds a marker
    // and 768 colour bytes.
    ASSERT_EQ(b.size(), 128u + 9 + 769);
    // After the first four bytes come xmin and ymin 0, xmax 4, ymax 1 and 0x60, which is 96, as
    // both resolutions.
    EXPECT_EQ(HexOf({b.begin(), b.begin() + 18}), "0a0501080000000004000100600060000000");
    // From offset 64: a zero, 1 plane, 6 bytes per line and palette type 1.
    EXPECT_EQ(HexOf({b.begin() + 64, b.begin() + 70}), "000106000100");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 70, b.begin() + 128), std::vector<uint8_t>(58, 0));
    // Line one is three 1s as c3 01, then c7 as c1 c7 because a bare byte that high would read as
    // a count, then 02 and the padding 00. Line two is c5 05 and its padding.
    EXPECT_EQ(HexOf({b.begin() + 128, b.begin() + 137}), "c301c1c70200c50500");
    EXPECT_EQ(b[137], 12);
    // The triples start at 138, so entry 9 has its green at 138 + 27 + 1.
    EXPECT_EQ(b[138 + 3 * 9 + 1], pal[9].rgbGreen);

    // 24 bits: three planes, each padded to an even length; netpbm reads it.
    const uint8_t rgb[9] = {10, 20, 30, 10, 21, 31, 10, 22, 0xC9};
    {
        FileDest dest(dir.File("w3.pcx"));
        // The return value is the file size. No palette follows at 24 bits, so it is the header
        // and 12 data bytes.
        EXPECT_EQ(_PX3WritePCX(dest, rgb, 3, 1, 24, nullptr, 0), 128u + 12);
    }
    b = ReadFileBytes(dir.File("w3.pcx"));
    EXPECT_EQ(b[65], 3);
    // Red is c3 0a 00, green 14 15 16 00 and blue 1e 1f c1 c9 00. Each plane ends with its own
    // padding byte, and no run crosses from one plane to the next.
    EXPECT_EQ(HexOf({b.begin() + 128, b.end()}), "c30a00141516001e1fc1c900");
    ASSERT_EQ(RunCommand("pcxtoppm " + dir.File("w3.pcx") + " > " + dir.File("w3.ppm") + " 2>/dev/null"), 0);
    EXPECT_EQ(PpmPixels(ReadFileBytes(dir.File("w3.ppm"))), std::vector<uint8_t>(rgb, rgb + 9));
    ASSERT_EQ(RunCommand("pcxtoppm " + dir.File("w5.pcx") + " > " + dir.File("w5.ppm") + " 2>/dev/null"), 0);
    // pcxtoppm gives colours rather than indices, so the expected pixels are looked up in the
    // palette first.
    std::vector<uint8_t> want;
    for (auto &r : rows8)
        for (uint8_t i : r) want.insert(want.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
    EXPECT_EQ(PpmPixels(ReadFileBytes(dir.File("w5.ppm"))), want);
}

// Pillow's PCX writer is an independent encoder of the same rules (planes
// padded to even lengths, runs of up to 63, high single bytes as runs of 1):
// the data after the header, and the 8-bit palette, must be the same bytes.
TEST(PcxWrite, EncodesLikePillow) {
    TempDir dir;
    const UINT32 w = 13, h = 4;
    auto rgb = PseudoRandomBytes(w * h * 3, 21), idx = PseudoRandomBytes(w * h, 22);
    // Both values are at least 0xC0 and need the run form even when single. The index run covers
    // the last 6 pixels of row 1, all 13 of row 2 and the first of row 3, so an encoder that does
    // not stop at line ends would differ.
    for (size_t i = 0; i < 20; ++i) rgb[i] = 0xD0, idx[i + 20] = 0xC0;  // runs across rows and planes
    auto pal = GreyPalette(256);
    std::vector<uint8_t> palBytes;
    for (auto &q : pal) palBytes.insert(palBytes.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
    WriteFileBytes(dir.File("rgb.raw"), rgb);
    WriteFileBytes(dir.File("idx.raw"), idx);
    WriteFileBytes(dir.File("pal.raw"), palBytes);
    ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
                        "Image.frombytes('RGB', (13, 4), open(d + '/rgb.raw', 'rb').read()).save(d + '/pil24.pcx')\n"
                        "p = Image.frombytes('P', (13, 4), open(d + '/idx.raw', 'rb').read())\n"
                        "p.putpalette(open(d + '/pal.raw', 'rb').read())\n"
                        "p.save(d + '/pil8.pcx')\n",
                        {dir.Path()}),
              0);
    {
        // Both destinations live only in this block, so the files are closed before they are
        // compared.
        FileDest d24(dir.File("our24.pcx")), d8(dir.File("our8.pcx"));
        ASSERT_GT(_PX3WritePCX(d24, rgb.data(), w, h, 24, nullptr, 0), 0u);
        ASSERT_GT(_PX3WritePCX(d8, idx.data(), w, h, 8, pal.data(), 0), 0u);
    }
    for (const char *depth : {"24", "8"}) {
        SCOPED_TRACE(depth);
        auto ours = ReadFileBytes(dir.File(std::string("our") + depth + ".pcx"));
        auto theirs = ReadFileBytes(dir.File(std::string("pil") + depth + ".pcx"));
        ASSERT_GT(ours.size(), 128u);
        // The first 128 bytes are left out, since the two writers need not agree on every header
        // field.
        EXPECT_EQ(HexOf({ours.begin() + 128, ours.end()}), HexOf({theirs.begin() + 128, theirs.end()}));
        // The header fields both writers fix: version, encoding, bits, size,
        // planes, bytes per line.
        for (int at : {0, 1, 2, 3, 8, 9, 10, 11, 65, 66, 67}) EXPECT_EQ(ours[at], theirs[at]) << at;
    }
}

TEST(PcxWrite, RefusesWhatTheHeaderCannotHold) {
    TempDir dir;
    FileDest dest(dir.File("x.pcx"));
    std::vector<uint8_t> img(12);
    // ymax - ymin + 1 cannot hold 65536 rows.
    EXPECT_EQ(_PX3InitWritePCXLines(dest, 1, 65536, 24, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The buffer of 12 bytes is large enough for 2 x 2 pixels at 16 bits, so only the depth can be
    // the reason for the refusal.
    EXPECT_EQ(_PX3WritePCX(dest, img.data(), 2, 2, 16, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Neither refused call may leave bytes behind, not even a header.
    EXPECT_TRUE(dest.Close().empty());
}

}  // namespace
