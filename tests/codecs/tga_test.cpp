/*
 * Drives the TGA writer, reader, palette query and line writer over temporary files and in-memory
 * sources, and compares the results with Pillow's decoding, with files from ImageMagick's convert
 * and with headers built by hand. A source keeps its position between calls, so a second read of
 * the same source follows a seek to 0. The last error is checked before another library call can
 * replace it. Reads with flag 0 give unpadded top-down rows, as R, G, B (and A) or as palette
 * indices; flag 2 gives a packed DIB.
 */
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <unistd.h>
#endif

#include <fstream>

using namespace pxtest;

namespace {

// Pillow's decoding (ImageMagick 6 writes its TGA rows top row first while
// its descriptor says bottom-up, and reads them back the same way, so it is
// no oracle for row order).
std::string Rgba(const std::string &path, const char *map = "rgb") {
    // The fourth character picks the mode: "rgb" has its terminator there, "rgba" its last letter.
    // A map must be non-null and at least three characters long, which is why index reads pass
    // "rgb" here instead of their null map.
    return PillowPixelsHex(path, map[3] ? "RGBA" : "RGB");
}

std::vector<uint8_t> TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t desc, uint8_t mapType = 0,
                               uint16_t first = 0, uint16_t length = 0, uint8_t entryBits = 0) {
    // 16-bit fields go low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01 at offsets 12
    // and 13. The id length is 0, so the colour map, or the pixels if there is none, starts right
    // at offset 18. Descriptor bit 0x20 says that the top row comes first.
    return {0,
            mapType,
            type,
            uint8_t(first),
            uint8_t(first >> 8),
            uint8_t(length),
            uint8_t(length >> 8),
            entryBits,
            0,
            0,
            0,
            0,
            uint8_t(w),
            uint8_t(w >> 8),
            uint8_t(h),
            uint8_t(h >> 8),
            bits,
            desc};
}

TEST(Tga, WritesHeadersAndPixelOrderImageMagickReads) {
    TempDir dir;
    const UINT32 w = 5, h = 3;
    auto rgba = PseudoRandomBytes(w * h * 4, 1);
    auto rgb = PseudoRandomBytes(w * h * 3, 2);
    auto idx = PseudoRandomBytes(w * h, 3);
    auto pal = GreyPalette(256);
    {
        // The inner scope destroys the three destinations before their files are read back.
        FileDest d32(dir.File("32.tga")), d24(dir.File("24.tga")), d8(dir.File("8.tga"));
        // The writer returns the whole file size: 18 + 60 = 78 here, 18 + 45 = 63 for 24 bits, and
        // 18 + 768 + 15 = 801 for 8 bits, where 768 is 256 map entries of three bytes.
        EXPECT_EQ(_PX3WriteTGA(d32, rgba.data(), w, h, 32, nullptr, 0), 18 + rgba.size());
        EXPECT_EQ(_PX3WriteTGA(d24, rgb.data(), w, h, 24, nullptr, 0), 18 + rgb.size());
        EXPECT_EQ(_PX3WriteTGA(d8, idx.data(), w, h, 8, pal.data(), 0), 18 + 768 + idx.size());
    }
    auto b32 = ReadFileBytes(dir.File("32.tga")), b24 = ReadFileBytes(dir.File("24.tga")),
         b8 = ReadFileBytes(dir.File("8.tga"));
    // Descriptor 0x28 is top row first with 8 alpha bits; the other two files have no alpha and
    // carry 0x20. The 8-bit header adds map type 1, image type 1, a map length of 0x0100 and
    // 24-bit entries.
    EXPECT_EQ(HexOf({b32.begin(), b32.begin() + 18}), "000002000000000000000000050003002028");
    EXPECT_EQ(HexOf({b24.begin(), b24.begin() + 18}), "000002000000000000000000050003001820");
    EXPECT_EQ(HexOf({b8.begin(), b8.begin() + 18}), "000101000000011800000000050003000820");
    EXPECT_EQ(b24[18], rgb[2]);  // B, G, R
    EXPECT_EQ(b8[18 + 3 * 7 + 2], pal[7].rgbRed);
    EXPECT_EQ(Rgba(dir.File("32.tga"), "rgba"), HexOf(rgba));
    EXPECT_EQ(Rgba(dir.File("24.tga")), HexOf(rgb));
    std::vector<uint8_t> expanded;
    for (uint8_t i : idx) expanded.insert(expanded.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
    EXPECT_EQ(Rgba(dir.File("8.tga")), HexOf(expanded));
}

TEST(Tga, ReadsWhatImageMagickWrites) {
    TempDir dir;
    ASSERT_EQ(RunCommand("cd " + dir.Path() +
                         " && convert -size 37x9 plasma:fractal -seed 3 -depth 8 src.ppm"
                         " && convert src.ppm -compress RLE rle24.tga && convert src.ppm -compress None raw24.tga"
                         " && convert src.ppm -alpha set -channel A -fx 'i/w' -compress RLE rle32.tga"
                         " && convert src.ppm -colors 50 -type Palette -compress RLE map.tga"
                         " && convert src.ppm -colorspace Gray -compress RLE grey.tga"
                         " && convert src.ppm -flip -orient TopLeft raw24top.tga"),
              0);
    // A null map asks for 8-bit indices. The mapped and grey files are read both ways, so palette
    // expansion inside the reader and the palette it hands back are both covered.
    struct {
        const char *name;
        int depth;
        const char *map;
    } cases[] = {{"rle24", 24, "rgb"}, {"raw24", 24, "rgb"}, {"rle32", 32, "rgba"},
                 {"map", 24, "rgb"},   {"grey", 24, "rgb"},  {"map", 8, nullptr}, {"grey", 8, nullptr}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.depth);
        FileSource src(dir.File(std::string(c.name) + ".tga"));
        UINT32 w = 0, h = 0;
        RGBQUAD pal[256];
        Block img(_PX3ReadTGA(src, &w, &h, c.depth, pal, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(w, 37u);
        EXPECT_EQ(h, 9u);
        const std::string want = Rgba(dir.File(std::string(c.name) + ".tga"), c.map ? c.map : "rgb");
        if (c.map) {
            // Rows are not padded here: 37 x 9 pixels take 999 bytes at 24 bits and 1332 at 32.
            EXPECT_EQ(HexOf(img.Bytes(size_t(w) * h * c.depth / 8)), want);
        } else {
            // Indices mean nothing without the palette that came with them, so they are expanded
            // through it before the comparison with Pillow's RGB.
            std::vector<uint8_t> rgb;
            for (uint8_t i : img.Bytes(size_t(w) * h)) rgb.insert(rgb.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
            EXPECT_EQ(HexOf(rgb), want);
        }
    }
    // The same picture stored top-down reads to the same buffer.
    FileSource a(dir.File("raw24.tga")), b(dir.File("raw24top.tga"));
    UINT32 w, h;
    Block ia(_PX3ReadTGA(a, &w, &h, 24, nullptr, 0)), ib(_PX3ReadTGA(b, &w, &h, 24, nullptr, 0));
    ASSERT_TRUE(ia && ib);
    EXPECT_EQ(ia.Bytes(37 * 9 * 3), ib.Bytes(37 * 9 * 3));
    // DIB forms: bottom-up B, G, R rows padded to 4 bytes.
    _PX3Seek(a, 0, 0);
    // Depth 0 with flag 2 keeps the file's own depth. A 24-bit DIB has no palette, so its rows
    // start right after the 40-byte header.
    Block dib(_PX3ReadTGA(a, &w, &h, 0, nullptr, 2));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib.data()[14], 24);
    const uint8_t *last = dib.data() + 40;  // the image's bottom row
    // Row 8 is the last of 9 and starts at 8 * 37 * 3 = 888 in the top-down buffer. Its blue byte
    // at 890 comes first in the DIB, its red byte at 888 third.
    EXPECT_EQ(last[0], ia.data()[8 * 37 * 3 + 2]);
    EXPECT_EQ(last[2], ia.data()[8 * 37 * 3]);
}

TEST(Tga, DecodesPacketsMapsAndShortFiles) {
    // 3 x 2 type 10, 16-bit pixels: one run packet of 4 crossing the row
    // boundary (0x7FFF: 248 grey), then 2 raw pixels.
    auto t10 = TgaHeader(10, 3, 2, 16, 0x20);
    // 0x83 is a run of 3 + 1 pixels and 0x01 a raw packet of 1 + 1. The raw words are 0x7C00 (red)
    // and 0x001F (blue); a five-bit 31 becomes 31 << 3 = 248, or f8.
    t10.insert(t10.end(), {0x83, 0xFF, 0x7F, 0x01, 0x00, 0x7C, 0x1F, 0x00});
    MemSource s10(t10);
    UINT32 w, h;
    Block img(_PX3ReadTGA(s10, &w, &h, 24, nullptr, 0));
    ASSERT_TRUE(img);
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(HexOf(img.Bytes(18)), "f8f8f8f8f8f8f8f8f8f8f8f8f800000000f8");

    // A colour map at entries 2..4 of a type 1 file.
    auto t1 = TgaHeader(1, 2, 1, 8, 0x20, 1, 2, 3, 24);
    // Nine map bytes in B, G, R order, then the two pixels.
    t1.insert(t1.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 4});
    MemSource s1(t1);
    INT32 count = 0;
    RGBQUAD pal[256];
    ASSERT_TRUE(_PX3GetTGAPalette(s1, &count, pal));
    // The count runs from entry 0 to the end of the map: first entry 2 plus length 3.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(pal[2].rgbBlue, 1);
    EXPECT_EQ(pal[4].rgbRed, 9);
    EXPECT_EQ(pal[5].rgbRed, pal[0].rgbRed);
    _PX3Seek(s1, 0, 0);
    Block i8(_PX3ReadTGA(s1, &w, &h, 8, pal, 0));
    ASSERT_TRUE(i8);
    // Pixel values already count from entry 0, so the map's first entry is not subtracted from
    // them.
    EXPECT_EQ(HexOf(i8.Bytes(2)), "0204");
    // A map that starts at 250 with 20 entries never reports more than 256.
    auto big = TgaHeader(1, 1, 1, 8, 0x20, 1, 250, 20, 24);
    // Room for 20 entries of three bytes and one pixel. 250 + 20 = 270 has to be cut to the 256
    // entries that pal can hold.
    big.resize(big.size() + 60 + 1, 0);
    MemSource sb(big);
    ASSERT_TRUE(_PX3GetTGAPalette(sb, &count, pal));
    EXPECT_EQ(count, 256);

    // A complete 19-byte file (no room for a footer) reads without error.
    auto tiny = TgaHeader(3, 1, 1, 8, 0);
    tiny.push_back(0x80);
    MemSource st(tiny);
    Block g(_PX3ReadTGA(st, &w, &h, 8, pal, 0));
    ASSERT_TRUE(g);
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(g.data()[0], 0x80);
    // An 8-bit grey read also fills the palette, with index i as grey level i.
    EXPECT_EQ(pal[200].rgbRed, 200);

    // A bad header gives an error and no image. Error 3 has two outcomes: the 2 x 2 file with a
    // complete header but no pixels still returns its image, while ten bytes, too few for a
    // header, return none.
    struct {
        std::vector<uint8_t> bytes;
        int depth;
        int error;
        bool image;
    } cases[] = {
        {TgaHeader(4, 1, 1, 8, 0), 24, 32, false},      {TgaHeader(2, 1, 1, 40, 0), 24, 32, false},
        {TgaHeader(2, 0, 1, 24, 0), 24, 32, false},     {TgaHeader(1, 1, 1, 8, 0), 24, 32, false},
        {TgaHeader(2, 1, 1, 24, 0), 8, 28, false},      {TgaHeader(2, 2, 2, 24, 0), 24, 3, true},
        {TgaHeader(2, 2, 2, 24, 0), 16, 5, false},      {TgaHeader(3, 60000, 9000, 0, 0), 8, 32, false},      {std::vector<uint8_t>(10, 0), 24, 3, false},
    };
    for (auto &c : cases) {
        MemSource src(c.bytes);
        Block r(_PX3ReadTGA(src, &w, &h, c.depth, pal, 0));
        EXPECT_EQ(_PX3GetLastError(), c.error) << HexOf(c.bytes);
        EXPECT_EQ(bool(r), c.image) << HexOf(c.bytes);
    }
}

TEST(Tga, LineWriterStatesAndLimits) {
    TempDir dir;
    FileDest dest(dir.File("l.tga"));
    // 70000 does not fit the header's 16-bit width; the second call is refused because 8-bit
    // output needs a palette.
    EXPECT_EQ(_PX3InitWriteTGALines(dest, 70000, 1, 24, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3InitWriteTGALines(dest, 1, 1, 8, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    void *lines = _PX3InitWriteTGALines(dest, 2, 1, 24, nullptr, 0);
    ASSERT_TRUE(lines);
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    // A null row is refused without using up the image's single row, so the valid row after it is
    // still accepted and the one after that fails with error 24.
    EXPECT_FALSE(_PX3WriteNextTGALine(lines, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 1);
    EXPECT_TRUE(_PX3WriteNextTGALine(lines, row));
    EXPECT_FALSE(_PX3WriteNextTGALine(lines, row));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyWriteTGALines(lines));
    EXPECT_FALSE(_PX3DestroyWriteTGALines(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 1);
    // Everything after one header is compared, so anything the refused calls had written to this
    // destination would show up here.
    auto bytes = dest.Close();
    EXPECT_EQ(HexOf({bytes.begin() + 18, bytes.end()}), "030201060504");
}

// ThreadSanitizer's allocator clears every zero-filled block itself, which
// commits the pages this test shows untouched; the other builds run it.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
// Resident memory of this process in bytes.
size_t ResidentBytes() {
    // The first two fields of statm are the total and the resident size, both in pages.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A 19-byte file that claims a 16384 x 32768 grey image: the image comes back
// with error 3 and its one pixel, and the 512 MB block stays untouched beyond
// it rather than being cleared page by page.
TEST(Tga, TinyFileClaimingAHugeImageTouchesOnlyItsRows) {
    // 16384 x 32768 is 2^29 bytes. The top-down descriptor puts the one stored pixel at the start
    // of the buffer, where it can be checked without touching the far end.
    auto file = TgaHeader(3, 16384, 32768, 8, 0x20);
    file.push_back(0x7F);
    MemSource src(file);
    UINT32 w = 0, h = 0;
    RGBQUAD pal[256];
    const size_t before = ResidentBytes();
    Block img(_PX3ReadTGA(src, &w, &h, 8, pal, 0));
    // Measured while img still holds the block and before the test reads from it.
    const size_t after = ResidentBytes();
    // The sizes are unsigned, so a process that shrank would otherwise appear to have grown
    // enormously.
    const size_t grown = after > before ? after - before : 0;
    EXPECT_EQ(_PX3GetLastError(), 3);
    ASSERT_TRUE(img);
    EXPECT_EQ(w, 16384u);
    EXPECT_EQ(img.data()[0], 0x7F);
    // 64 MB leaves room for unrelated growth, yet is an eighth of what clearing the whole block
    // would commit.
    EXPECT_LT(grown, size_t(64) << 20);
}
#endif

}  // namespace
