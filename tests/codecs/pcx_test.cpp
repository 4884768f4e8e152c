#include "codecs/codec_test_util.h"
#include "support/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pxtest;

namespace {

std::string Rgb(const std::string &path) {
    std::string out;
    EXPECT_EQ(RunCommand("convert '" + path + "' -depth 8 rgb:- | xxd -p | tr -d '\\n'", &out), 0);
    return out;
}

std::vector<uint8_t> Expand(const std::vector<uint8_t> &idx, const std::vector<RGBQUAD> &pal) {
    std::vector<uint8_t> rgb;
    for (uint8_t i : idx) rgb.insert(rgb.end(), {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
    return rgb;
}

TEST(Pcx, WritesHeaderRunsAndTrailingPalette) {
    TempDir dir;
    auto pal = GreyPalette(256);
    // 130 equal bytes: runs of 63, 63, 4; 0xC5 alone needs a count of 1.
    std::vector<uint8_t> row(130, 7);
    row.push_back(0xC5);
    row.push_back(0x05);
    row.push_back(0x05);
    {
        FileDest dest(dir.File("a.pcx"));
        EXPECT_GT(_PX3WritePCX(dest, row.data(), UINT32(row.size()), 1, 8, pal.data(), 0), 0u);
    }
    auto b = ReadFileBytes(dir.File("a.pcx"));
    ASSERT_EQ(b.size(), 128u + 11 + 769);
    EXPECT_EQ(HexOf({b.begin(), b.begin() + 4}), "0a050108");
    EXPECT_EQ(b[8] | b[9] << 8, 132);  // xmax
    EXPECT_EQ(b[65], 1);
    EXPECT_EQ(b[66] | b[67] << 8, 134);  // 133 pixels, padded to even
    // Runs 63, 63, 4 of 7; 0xC5 with a count of 1; 05 05; the pad byte.
    EXPECT_EQ(HexOf({b.begin() + 128, b.begin() + 139}), "ff07ff07c407c1c5c20500");
    EXPECT_EQ(b[b.size() - 769], 12);
    EXPECT_EQ(b[b.size() - 768 + 3 * 200], pal[200].rgbRed);
}

TEST(Pcx, RoundTripsWithImageMagick) {
    TempDir dir;
    auto pal = GreyPalette(256);
    for (UINT32 w : {1u, 5u, 64u}) {
        SCOPED_TRACE(w);
        const UINT32 h = 7;
        auto idx = PseudoRandomBytes(w * h, w);
        for (size_t i = 0; i < idx.size(); i += 3) idx[i] = 0xC9;  // bytes that need a run marker
        auto rgb = PseudoRandomBytes(w * h * 3, w + 1);
        {
            FileDest d8(dir.File("8.pcx"));
            ASSERT_GT(_PX3WritePCX(d8, idx.data(), w, h, 8, pal.data(), 0), 0u);
            FileDest d24(dir.File("24.pcx"));
            ASSERT_GT(_PX3WritePCX(d24, rgb.data(), w, h, 24, nullptr, 0), 0u);
        }
        EXPECT_EQ(Rgb(dir.File("8.pcx")), HexOf(Expand(idx, pal)));
        EXPECT_EQ(Rgb(dir.File("24.pcx")), HexOf(rgb));
        // ImageMagick's files read back to the same pixels.
        ASSERT_EQ(RunCommand("convert " + dir.File("24.pcx") + " " + dir.File("im24.pcx")), 0);
        FileSource src(dir.File("im24.pcx"));
        UINT32 rw, rh;
        Block img(_PX3ReadPCX(src, &rw, &rh, 24, nullptr, 0));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(img.Bytes(rgb.size()), rgb);
    }
}

// A 13 x 6 file of `bits` bits a pixel against the pixels another decoder
// gave for it: whole-image reads at 24 and 8 bits, the palette, and the line
// reader up to its end (one line more is refused with 24).
void ReadsAsDecoded(const std::string &path, UINT32 bits, const std::vector<uint8_t> &want) {
    FileSource src(path);
    UINT32 w, h, fileBits;
    ASSERT_TRUE(_PX3GetPCXDims(src, &w, &h, &fileBits));
    EXPECT_EQ(w, 13u);
    EXPECT_EQ(fileBits, bits);
    ASSERT_EQ(want.size(), 13u * 6 * 3);
    Block rgb(_PX3ReadPCX(src, &w, &h, 24, nullptr, 0));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb.Bytes(want.size()), want);
    // Indices through the palette give the same colours.
    std::vector<RGBQUAD> pal(256);
    Block idx(_PX3ReadPCX(src, &w, &h, 8, pal.data(), 0));
    ASSERT_TRUE(idx);
    EXPECT_EQ(Expand(idx.Bytes(13 * 6), pal), want);
    INT32 count = 0;
    EXPECT_TRUE(_PX3GetPCXPalette(src, &count, pal.data()));
    EXPECT_EQ(count, 256);
    // Line by line, 24-bit rows.
    void *lines = _PX3InitReadPCXLines(src, &w, &h, nullptr);
    ASSERT_TRUE(lines);
    std::vector<uint8_t> row(3 * 13);
    for (int y = 0; y < 6; ++y) {
        INT32 n = -1;
        ASSERT_TRUE(_PX3ReadNextPCXLine(lines, row.data(), &n));
        EXPECT_EQ(n, y);
        EXPECT_EQ(row, std::vector<uint8_t>(want.begin() + 39 * y, want.begin() + 39 * (y + 1)));
    }
    EXPECT_FALSE(_PX3ReadNextPCXLine(lines, row.data(), nullptr));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyReadPCXLines(lines));
}

TEST(Pcx, ReadsEveryLayoutNetpbmAndImageMagickWrite) {
    TempDir dir;
    // 16 colours: ppmtopcx writes four 1-bit planes with the header's map;
    // a 2-colour image is 1 bit, 1 plane; ImageMagick writes 8-bit palettes.
    ASSERT_EQ(RunCommand("cd " + dir.Path() +
                         " && convert -size 13x6 plasma:fractal -seed 1 -colors 16 p16.ppm"
                         " && ppmtopcx p16.ppm > p16.pcx 2>/dev/null"
                         " && convert -size 13x6 pattern:gray50 -monochrome mono.pbm"
                         " && ppmtopcx mono.pbm > mono.pcx 2>/dev/null"
                         " && convert -size 13x6 gradient:red-blue -colors 200 -type Palette pal.pcx"
                         // ImageMagick ignores the colour map of 1-bit files: the
                         // PBM itself is the reference there.
                         " && convert p16.pcx -depth 8 rgb:p16.rgb && convert pal.pcx -depth 8 rgb:pal.rgb"
                         " && convert mono.pbm -depth 8 rgb:mono.rgb"),
              0);
    struct {
        const char *name;
        UINT32 bits;
    } files[] = {{"p16", 4}, {"mono", 1}, {"pal", 8}};
    for (auto &f : files) {
        SCOPED_TRACE(f.name);
        ReadsAsDecoded(dir.File(std::string(f.name) + ".pcx"), f.bits,
                       ReadFileBytes(dir.File(std::string(f.name) + ".rgb")));
    }
    // Depth 1 of the 1-bit file: packed rows; its DIB: 1 bit, black and white.
    UINT32 w, h;
    FileSource mono(dir.File("mono.pcx"));
    std::vector<RGBQUAD> pal(256);
    Block packed(_PX3ReadPCX(mono, &w, &h, 1, pal.data(), 0));
    ASSERT_TRUE(packed);
    EXPECT_EQ(pal[1].rgbRed, 255);
    Block dib(_PX3ReadPCX(mono, &w, &h, 0, nullptr, 2));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib.data()[14], 1);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(dib.Bytes(48 + 4 * 6)[48 + 4 * (5 - y)], packed.data()[2 * y]) << y;
}

// Four 1-bit planes of netpbm's ppmtopcx, with ImageMagick's decoding of them
// (committed under tests/codecs/data, see its README): they read as decoded,
// but have no DIB form (17) and no 1-bit read (28).
TEST(Pcx, FourPlaneFileReadsButRefusesDibAndOneBit) {
    const std::string path = DataPath("codecs/data/netpbm_4planes.pcx");
    ReadsAsDecoded(path, 4, DataFile("codecs/data/netpbm_4planes.rgb"));
    FileSource p16(path);
    UINT32 w, h;
    std::vector<RGBQUAD> pal(256);
    Block none(_PX3ReadPCX(p16, &w, &h, 1, pal.data(), 0));
    EXPECT_FALSE(none);
    EXPECT_EQ(_PX3GetLastError(), 28);
    Block dib4(_PX3ReadPCX(p16, &w, &h, 0, nullptr, 2));
    EXPECT_FALSE(dib4);
    EXPECT_EQ(_PX3GetLastError(), 17);
}

// Lines past the end of the data are all-zero lines: index 0, here the
// header map's first colour. A header may claim 65535 such lines.
TEST(Pcx, LinesPastTheDataAreIndexZero) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 1, f[65] = 4, f[66] = 1;  // 4 planes of 1 bit
    f[8] = 2, f[10] = 0xFE, f[11] = 0xFF;                           // 3 x 65535
    f[16] = 10, f[17] = 20, f[18] = 30;                              // map entry 0
    f[19] = 200, f[20] = 100, f[21] = 50;                            // map entry 1
    f.insert(f.end(), {0x80, 0, 0, 0});                              // row 0: pixel 0 has index 1
    MemSource src(f);
    UINT32 w, h;
    Block img(_PX3ReadPCX(src, &w, &h, 24, nullptr, 0));
    ASSERT_TRUE(img);
    EXPECT_EQ(_PX3GetLastError(), 0);
    ASSERT_EQ(h, 65535u);
    EXPECT_EQ(HexOf(img.Bytes(9)), "c864320a141e0a141e");
    const uint8_t *last = img.data() + size_t(h - 1) * 9;
    EXPECT_EQ(HexOf(std::vector<uint8_t>(last, last + 9)), "0a141e0a141e0a141e");
}

TEST(Pcx, RefusesDamagedHeadersAndBadArguments) {
    std::vector<uint8_t> h(128 + 4, 0);
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8, h[8] = 3, h[65] = 1, h[66] = 4;  // 4 x 1, 8 bits
    auto with = [&](size_t at, uint8_t v) {
        auto b = h;
        b[at] = v;
        return b;
    };
    struct {
        std::vector<uint8_t> bytes;
        int depth;
        int error;
    } cases[] = {
        {with(0, 11), 8, 22},  {with(1, 4), 8, 22}, {with(66, 3), 8, 22},  // bytes per line below the width
        {with(65, 2), 8, 28},                                            // 2 planes of 8 bits
        {with(65, 3), 8, 28},                                            // 24-bit file at depth 8
        {h, 7, 5},             {h, 8, 0},           {std::vector<uint8_t>(h.begin(), h.begin() + 100), 8, 22},
    };
    for (auto &c : cases) {
        MemSource src(c.bytes);
        UINT32 w, hh;
        RGBQUAD pal[256];
        Block img(_PX3ReadPCX(src, &w, &hh, c.depth, pal, 0));
        EXPECT_EQ(_PX3GetLastError(), c.error) << HexOf({c.bytes.begin(), c.bytes.begin() + 4});
        EXPECT_EQ(bool(img), c.error == 0);
    }
    // Writers refuse sizes the header cannot hold.
    TempDir dir;
    FileDest dest(dir.File("x.pcx"));
    std::vector<uint8_t> px(3);
    EXPECT_EQ(_PX3InitWritePCXLines(dest, 65535, 1, 24, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3InitWritePCXLines(dest, 1, 1, 8, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A palette that cannot be written is reported.
    uint8_t mem[140];
    HPX3IO small = _PX3OpenMemoryDest(mem, sizeof(mem), FALSE);
    auto pal = GreyPalette(256);
    void *lines = _PX3InitWritePCXLines(small, 2, 1, 8, pal.data(), 0);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(_PX3WriteNextPCXLine(lines, px.data()));
    EXPECT_FALSE(_PX3WriteNextPCXLine(lines, px.data()));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_FALSE(_PX3DestroyWritePCXLines(lines));
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3CloseDest(small);
}

// A 130-byte file whose header claims 65535 rows of 8 planes of 65535 bytes:
// past the end of its data every line is zeros, produced once rather than
// cleared line by line (that was 34 GB of clearing a read).
TEST(Pcx, ShortFileWithHugeLinesReadsAsZeros) {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1;  // 1 bit a plane
    b[10] = 0xFE, b[11] = 0xFF;               // ymax: 65535 rows of 1 pixel
    b[65] = 8, b[66] = 0xFF, b[67] = 0xFF;    // 8 planes of 65535 bytes
    b.insert(b.end(), {0xC1, 0x80});          // plane 0 starts with bit 7 set: pixel 0 is index 1
    MemSource src(b);
    struct {
        int depth;
        UINT32 flags;
        size_t first, stride;  // where pixel 0 of the top row lies, bytes a row
    } cases[] = {{8, 0, 0, 1}, {24, 0, 0, 3}, {8, 2, 1064 + 65534 * 4, 4}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.depth + c.flags);
        UINT32 w = 0, h = 0;
        RGBQUAD pal[256];
        Block img(_PX3ReadPCX(src, &w, &h, c.depth, pal, c.flags));
        ASSERT_TRUE(img);
        EXPECT_EQ(_PX3GetLastError(), 0);
        ASSERT_EQ(w, 1u);
        ASSERT_EQ(h, 65535u);
        const uint8_t *top = img.data() + c.first;
        EXPECT_EQ(top[0], 1);  // index 1, or grey level 1 of the ramp (no trailing palette)
        // Every other row is zeros: in a DIB the rows below the top one come first.
        const uint8_t *rest = c.flags ? img.data() + 1064 : top + c.stride;
        EXPECT_EQ(std::count(rest, rest + 65534 * c.stride, 0), std::ptrdiff_t(65534 * c.stride));
    }
}

}  // namespace
