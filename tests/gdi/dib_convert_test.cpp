// Packed DIBs to image buffers and the RLE decoder, cross-checked with
// Pillow and ImageMagick.
#include "core/byte_order.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::RunCommand;
using pxtest::RunPython;

// A packed DIB in a GlobalAlloc block, freed at the end.
struct Dib {
    BYTE *p = nullptr;
    // Lays out header, masks, colour table and pixels in that order, in a block of exactly their
    // total size; the test with too few rows relies on that. GPTR zeroes the block, so header
    // fields not written here are 0.
    Dib(int width, int height, int bits, uint32_t compression, const std::vector<RGBQUAD> &table,
        const std::vector<uint8_t> &pixels, uint32_t clrUsed = 0, uint32_t sizeImage = 0,
        const std::vector<uint32_t> &masks = {}) {
        const size_t size = 40 + 4 * table.size() + 4 * masks.size() + pixels.size();
        p = static_cast<BYTE *>(GlobalAlloc(GPTR, size));
        WriteLE32(p, 40);
        WriteLE32(p + 4, static_cast<uint32_t>(width));
        WriteLE32(p + 8, static_cast<uint32_t>(height));
        WriteLE16(p + 12, 1);
        WriteLE16(p + 14, static_cast<uint16_t>(bits));
        WriteLE32(p + 16, compression);
        WriteLE32(p + 20, sizeImage);
        WriteLE32(p + 32, clrUsed);
        BYTE *q = p + 40;
        // The comma keeps the advance of q inside the loop, so three masks move the following data
        // from byte 40 to byte 52.
        for (uint32_t m : masks) WriteLE32(q, m), q += 4;
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!table.empty()) std::memcpy(q, table.data(), 4 * table.size()), q += 4 * table.size();
        if (!pixels.empty()) std::memcpy(q, pixels.data(), pixels.size());
    }
    // Takes a finished DIB, such as one cut from a BMP file, and fills in no field itself.
    explicit Dib(const std::vector<uint8_t> &bytes) {
        p = static_cast<BYTE *>(GlobalAlloc(GPTR, bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
    }
    // Each Dib owns its block. Build it in place, as the case table does, because a copy would
    // hold the same pointer.
    ~Dib() { GlobalFree(p); }
    const PXDIB *Get() const { return reinterpret_cast<const PXDIB *>(p); }
};

// Decodes to R, G, B; pixels must be width times height. The 0xEE filling exposes bytes the
// decoder leaves unwritten.
std::vector<uint8_t> Rgb(const Dib &d, size_t pixels) {
    std::vector<uint8_t> out(pixels * 3, 0xEE);
    EXPECT_TRUE(_PX3DIBToRGB(d.Get(), out.data())) << _PX3GetLastError();
    return out;
}

TEST(DibToRgb, DepthsAndOrientations) {
    const std::vector<RGBQUAD> two = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    // 2 x 2 images, bottom row stored first unless top-down.
    struct Case {
        const char *name;
        Dib dib;
        std::vector<uint8_t> want;  // top row first
    };
    // In the first case the stored row 1 to 6, padded to 8 bytes, is the bottom one, so 3, 2, 1,
    // 6, 5, 4 comes last. The 16-bit cases scale differently: without masks 0x7FFF becomes 255 in
    // each channel, while with 5-6-5 masks 0xFFFF is only shifted up, to 248, 252, 248.
    Case cases[] = {
        {"24 bottom-up", Dib(2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"24 top-down", Dib(2, -2, 24, 0, {}, {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}),
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"8 with two colours", Dib(2, 2, 8, 0, two, {0, 1, 0, 0, 1, 1, 0, 0}, 2),
         {0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0, 255}},
        {"4", Dib(2, 2, 4, 0, two, {0x10, 0, 0, 0, 0x01, 0, 0, 0}, 2), {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}},
        {"1", Dib(2, 2, 1, 0, two, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 2), {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}},
        {"16 5-5-5", Dib(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00}), {255, 255, 255, 0, 0, 255}},
        {"16 masks", Dib(2, 1, 16, 3, {}, {0xFF, 0xFF, 0x00, 0xF8}, 0, 0, {0xF800, 0x07E0, 0x001F}),
         {248, 252, 248, 248, 0, 0}},
        {"32", Dib(1, 1, 32, 0, {}, {1, 2, 3, 4}), {3, 2, 1}},
    };
    for (Case &c : cases) {
        const size_t pixels = c.want.size() / 3;
        EXPECT_EQ(Rgb(c.dib, pixels), c.want) << c.name;
        EXPECT_EQ(_PX3GetLastError(), 0) << c.name;
    }
}

TEST(DibToRgb, AlphaAndErrors) {
    Dib deep(1, 1, 32, 0, {}, {1, 2, 3, 4});
    Dib rgb(1, 1, 24, 0, {}, {1, 2, 3, 0});
    uint8_t out[4];
    ASSERT_TRUE(_PX3DIBToRGBA(deep.Get(), 99, out));
    EXPECT_EQ(out[3], 4);  // its own fourth byte
    // A 24-bit pixel has no fourth byte, so the alpha passed in is used.
    ASSERT_TRUE(_PX3DIBToRGBA(rgb.Get(), 99, out));
    EXPECT_EQ(out[3], 99);
    // A biSize other than 40, a compression no depth allows, a null pointer.
    Dib bad(1, 1, 24, 0, {}, {1, 2, 3, 0});
    // Overwrites biSize alone; the rest of the DIB stays valid, so the error can only come from
    // the header size.
    WriteLE32(bad.p, 41);
    EXPECT_FALSE(_PX3DIBToRGB(bad.Get(), out));
    EXPECT_EQ(_PX3GetLastError(), 5);
    Dib rle4at8(1, 1, 8, 2, {{0, 0, 0, 0}}, {0, 1}, 1, 2);
    EXPECT_FALSE(_PX3DIBToRGB(rle4at8.Get(), out));
    EXPECT_EQ(_PX3GetLastError(), 7);
    EXPECT_FALSE(_PX3DIBToRGB(nullptr, out));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Rows the block does not hold.
    Dib shortRows(4, 4, 24, 0, {}, {1, 2, 3});
    // A 4 x 4 image at 24 bits needs 4 rows of 12 bytes, and the block above holds 3 bytes of
    // pixels.
    std::vector<uint8_t> big(48);
    EXPECT_FALSE(_PX3DIBToRGB(shortRows.Get(), big.data()));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The parts form reads the masks after the header.
    Dib fields(1, 1, 16, 3, {}, {0x1F, 0x00}, 0, 0, {0xF800, 0x07E0, 0x001F});
    // The pixels are passed separately: they start at 40 + 3 * 4 = 52, past the masks. The palette
    // is null as 16-bit pixels need none, and 0x001F under the blue mask gives 31 * 8 = 248.
    ASSERT_TRUE(_PX3DIBPartsToRGB(fields.p + 52, reinterpret_cast<const BITMAPINFOHEADER *>(fields.p), nullptr, out));
    EXPECT_EQ(out[2], 248);
}

TEST(DibRle, RunsEscapesAndBounds) {
    // All entries are black because the first two cases look at indexes and at the colour count
    // only.
    const std::vector<RGBQUAD> table(16, RGBQUAD{0, 0, 0, 0});
    // RLE8, 4 x 2: run of 2 fives, end of line, run of 2 sevens, end of bitmap.
    Dib rle8(4, 2, 8, 1, table, {2, 5, 0, 0, 2, 7, 0, 1}, 16, 8);
    uint8_t idx[8];
    RGBQUAD pal[256];
    INT32 colours = 0;
    // RLE data begins with the bottom row, so the fives end up last in the top-first output.
    // Pixels that no run covers are 0.
    ASSERT_TRUE(_PX3DIBToColormapped(rle8.Get(), 8, &colours, pal, idx));
    EXPECT_EQ(std::vector<uint8_t>(idx, idx + 8), (std::vector<uint8_t>{7, 7, 0, 0, 5, 5, 0, 0}));
    EXPECT_EQ(colours, 16);
    // RLE4 absolute runs: 3 pixels take 2 bytes and no pad, 5 pixels 3 bytes and a pad.
    Dib rle4(8, 2, 4, 2, table, {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x45, 0x67, 0x80, 0, 0, 1}, 16, 14);
    uint8_t idx4[16];
    // 0, 3 copies 1 2 3 from 0x12 0x30, then 0, 0 ends the row. 0, 5 copies 4 5 6 7 8 from three
    // bytes; if the pad after them were not skipped, the closing 0, 1 would be read as 0, 0.
    ASSERT_TRUE(_PX3DIBToColormapped(rle4.Get(), 8, &colours, pal, idx4));
    EXPECT_EQ(std::vector<uint8_t>(idx4, idx4 + 16),
              (std::vector<uint8_t>{4, 5, 6, 7, 8, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0}));
    // RGBA of RLE data: alpha 255, whatever is asked; pixels left out take entry 0.
    std::vector<RGBQUAD> t2 = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    Dib small(2, 1, 8, 1, t2, {1, 1, 0, 1}, 2, 4);
    uint8_t rgba[8];
    // The run 1, 1 sets the first pixel to entry 1 and the bitmap ends there, so the second one
    // shows entry 0.
    ASSERT_TRUE(_PX3DIBToRGBA(small.Get(), 7, rgba));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{6, 5, 4, 255, 3, 2, 1, 255}));
    // Runs cut at the row end; a delta far out of the image; no end code and
    // biSizeImage 0: the decoder stays inside the block (ASan watches).
    Dib wild(2, 2, 8, 1, t2, {255, 1, 0, 2, 200, 200, 5, 1, 0, 255, 1, 1, 1}, 2, 0);
    uint8_t out3[12];
    // The run of 255 is cut to the 2 pixels of its row, the delta of 200, 200 leaves the image,
    // and the last code announces 255 pixels with 3 bytes left. The call still succeeds.
    ASSERT_TRUE(_PX3DIBToRGB(wild.Get(), out3));
    // Byte 9 is the red of the second pixel in the bottom row: 6 bytes of top row plus 3.
    EXPECT_EQ(out3[9], 6);  // bottom row (stored first) got the cut run
    // Without biSizeImage and outside a block the data's end is unknown.
    std::vector<uint8_t> copy(wild.p, wild.p + 40 + 8 + 13);
    uint8_t o[12];
    // The copy has the same 40 + 8 + 13 bytes that were just decoded, so the only difference is
    // that it is not a global block whose size can be asked.
    EXPECT_FALSE(_PX3DIBToRGB(reinterpret_cast<const PXDIB *>(copy.data()), o));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(DibColormapped, DepthRulesAndCopies) {
    const std::vector<RGBQUAD> two = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    Dib four(3, 2, 4, 0, two, {0x10, 0x10, 0, 0, 0x01, 0x00, 0, 0}, 2);
    uint8_t out[6];
    RGBQUAD pal[256];
    INT32 colours = 0;
    // A 4-bit DIB can be widened to 8 bits per index but not narrowed to 1, and 3 is no depth at
    // all; both give 28.
    EXPECT_FALSE(_PX3DIBToColormapped(four.Get(), 1, &colours, pal, out));
    EXPECT_EQ(_PX3GetLastError(), 28);
    EXPECT_FALSE(_PX3DIBToColormapped(four.Get(), 3, &colours, pal, out));
    EXPECT_EQ(_PX3GetLastError(), 28);
    // One index per byte, with rows unpadded and top first: 0x01, 0x00 gives 0 1 0, then 0x10,
    // 0x10 gives 1 0 1.
    ASSERT_TRUE(_PX3DIBToColormapped(four.Get(), 8, &colours, pal, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(colours, 2);
    EXPECT_EQ(pal[1].rgbBlue, 255);
    Dib one(10, 2, 1, 0, two, {0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0});
    uint8_t packed[4];
    // Asked for at their own depth, 1-bit rows are copied packed: 10 pixels take 2 bytes, the 2
    // padding bytes of each DIB row are dropped, and the row order is turned round.
    ASSERT_TRUE(_PX3DIBToColormapped(one.Get(), 1, &colours, pal, packed));
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 4), (std::vector<uint8_t>{0x80, 0x40, 0xFF, 0xC0}));
    // 24-bit pixels have no indexes to return.
    Dib deep(1, 1, 24, 0, {}, {1, 2, 3, 0});
    EXPECT_FALSE(_PX3DIBToColormapped(deep.Get(), 8, &colours, pal, out));
    EXPECT_EQ(_PX3GetLastError(), 28);
}

// The bytes of `path` after its 14-byte file header: a packed DIB.
std::vector<uint8_t> DibOfBmp(const std::string &path) {
    std::vector<uint8_t> file = pxtest::ReadFileBytes(path);
    // 54 bytes are the file header and the info header together. A shorter or unreadable file
    // gives an empty vector.
    if (file.size() < 54) return {};
    return std::vector<uint8_t>(file.begin() + 14, file.end());
}

std::string PillowRgbHex(const std::string &path) { return pxtest::PillowPixelsHex(path, "RGB"); }

// Has convert write raw RGB and od print it as hex. The -v keeps od from replacing repeated lines
// with a star, which would shorten pictures with flat areas.
std::string MagickRgbHex(const std::string &path) {
    std::string out;
    RunCommand("convert " + path + " -depth 8 rgb:- | od -An -v -tx1 | tr -d ' \\n'", &out);
    return out;
}

TEST(DibCrossCheck, ImageMagickRleBmpsDecodeAsPillowDecodesThem) {
    if (!pxtest::PythonHas({"PIL"}) || RunCommand("command -v convert >/dev/null") != 0) GTEST_SKIP();
    pxtest::TempDir dir;
    // A small picture with runs, single pixels and a width that is not a
    // multiple of 4, in 8-bit and 4-bit palettes.
    const std::string src = dir.File("src.png");
    ASSERT_EQ(RunCommand("convert -size 37x11 gradient:red-blue -fill white -draw 'rectangle 3,2 20,6' "
                         "+noise Impulse -colors 14 " + src + " 2>/dev/null"), 0);
    // Both depths are needed because RLE8 and RLE4 differ in how many pixels a data byte holds.
    for (const char *depth : {"8", "4"}) {
        const std::string bmp = dir.File(std::string("rle") + depth + ".bmp");
        ASSERT_EQ(RunCommand(std::string("convert ") + src + " -type Palette -depth " + depth +
                             " -compress RLE BMP3:" + bmp + " 2>/dev/null"), 0);
        const std::vector<uint8_t> dib = DibOfBmp(bmp);
        ASSERT_FALSE(dib.empty());
        if (ReadLE32(dib.data() + 16) == 0) continue;  // ImageMagick chose not to compress
        Dib d(dib);
        // 37 x 11 is the size given to convert above.
        std::vector<uint8_t> rgb(37 * 11 * 3);
        ASSERT_TRUE(_PX3DIBToRGB(d.Get(), rgb.data())) << depth << " bits: " << _PX3GetLastError();
        EXPECT_EQ(pxtest::HexOf(rgb), PillowRgbHex(bmp)) << depth << " bits";
        EXPECT_EQ(pxtest::HexOf(rgb), MagickRgbHex(bmp)) << depth << " bits";
    }
    // A hand-made RLE8 file with a delta and an absolute run, as ImageMagick
    // reads it (Pillow 9.4 drops the pixel that follows a delta).
    Dib hand(5, 3, 8, 1, {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}},
             {3, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 1, 2, 0, 1}, 4, 18);
    std::vector<uint8_t> file = {'B', 'M'};
    const size_t total = 14 + 40 + 16 + 18;
    // The file size, 88, in little-endian order. The 70 that follows later is the start of the
    // bits: 14 + 40 + 4 table entries of 4 bytes.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(total >> (8 * i)));
    file.insert(file.end(), {0, 0, 0, 0, 70, 0, 0, 0});
    file.insert(file.end(), hand.p, hand.p + 40 + 16 + 18);
    pxtest::WriteFileBytes(dir.File("hand.bmp"), file);
    std::vector<uint8_t> rgb(5 * 3 * 3);
    // Three pixels of 1, end of row, then 1 2 3 copied with a pad byte. The position is now x = 3
    // in the middle row, so the delta 1, 1 leads to x = 4 in the top row, where one pixel of 2 is
    // set.
    ASSERT_TRUE(_PX3DIBToRGB(hand.Get(), rgb.data()));
    EXPECT_EQ(pxtest::HexOf(rgb), MagickRgbHex(dir.File("hand.bmp")));
}

// Several files are encodings of one picture and share a PNG, so a fault in one encoding shows up
// against the same reference as its neighbours.
TEST(DibCrossCheck, BmpSuiteDibsMatchTheirPngs) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP();
    const std::string root = std::string(PX3_CORPUS_DIR) + "/bmpsuite/";
    struct Row {
        const char *file, *png;
    } rows[] = {{"pal1", "pal1"},   {"pal1wb", "pal1"},     {"pal4", "pal4"},       {"pal4rle", "pal4"},
                {"pal8", "pal8"},   {"pal8-0", "pal8"},     {"pal8rle", "pal8"},    {"pal8topdown", "pal8"},
                {"pal8w125", "pal8w125"}, {"rgb24", "rgb24"}, {"rgb32", "rgb24"},  {"rgb32bfdef", "rgb24"},
                {"pal4gs", "pal4gs"}, {"pal8gs", "pal8gs"}};
    for (const Row &r : rows) {
        Dib d(DibOfBmp(root + "g/" + r.file + ".bmp"));
        INT32 w = 0, h = 0;
        ASSERT_TRUE(_PX3DIBWidth(d.Get(), &w) && _PX3DIBHeight(d.Get(), &h)) << r.file;
        // A top-down file reports a negative height, so the buffer is sized by its magnitude.
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h < 0 ? -h : h) * 3);
        ASSERT_TRUE(_PX3DIBToRGB(d.Get(), rgb.data())) << r.file << ": " << _PX3GetLastError();
        EXPECT_EQ(pxtest::HexOf(rgb), PillowRgbHex(root + "reference/" + r.png + ".png")) << r.file;
    }
}

TEST(DibCrossCheck, OurDibsOpenInPillowUnchanged) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP();
    pxtest::TempDir dir;
    const std::vector<uint8_t> rgb = pxtest::PseudoRandomBytes(5 * 3 * 3, 11);
    PXDIB *dib = _PX3RGBToDIB(rgb.data(), 5, 3, nullptr);
    ASSERT_NE(dib, nullptr);
    // The size of the block is taken as the size of the DIB, so the file gets every byte the
    // builder allocated.
    const size_t size = GlobalSize(dib);
    std::vector<uint8_t> file = {'B', 'M'};
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>((size + 14) >> (8 * i)));
    // The bits start at 14 + 40 = 54, as a 24-bit DIB has no table.
    file.insert(file.end(), {0, 0, 0, 0, 54, 0, 0, 0});
    const auto *p = reinterpret_cast<const uint8_t *>(dib);
    file.insert(file.end(), p, p + size);
    pxtest::WriteFileBytes(dir.File("ours.bmp"), file);
    std::vector<uint8_t> back(rgb.size());
    // Two readers check the one DIB: the library's own decoder here and Pillow below. An error
    // shared by our builder and decoder would pass the first but not the second.
    ASSERT_TRUE(_PX3DIBToRGB(dib, back.data()));
    EXPECT_EQ(back, rgb);
    EXPECT_EQ(PillowRgbHex(dir.File("ours.bmp")), pxtest::HexOf(rgb));
    GlobalFree(dib);
}

}  // namespace
