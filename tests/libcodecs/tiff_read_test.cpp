// The TIFF page reader: files made by ImageMagick and libtiff's tools read
// against ImageMagick and tiff2rgba, layouts the tools will not write made
// by the raw maker, exact DIB bytes, orientation, cancel.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/io_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/stdcall.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using pxtest::Bytes;
using pxtest::RawField;
using pxtest::RawPage;
using pxtest::ReadTiffBytes;
using pxtest::SimplePage;

// A PPM of 23 x 17 noisy ramps: odd sizes catch strides and edges.
const Bytes &SourcePpm() {
    static const Bytes ppm = pxtest::MakePnm(23, 17, 3, 7);
    return ppm;
}

Bytes Convert(const std::string &options, const Bytes &input = SourcePpm()) {
    return pxtest::RunTool("convert {in} " + options + " tiff:{out}", input);
}

// ImageMagick's RGBA of a TIFF, put upright.
Bytes MagickRgba(const Bytes &tiff) { return pxtest::RunTool("convert tiff:{in} -auto-orient -depth 8 rgba:{out}", tiff); }

int MaxDiff(const Bytes &a, const Bytes &b) {
    if (a.size() != b.size()) return 999;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

TEST(TiffRead, TrueColourAgainstImageMagick) {
    struct Case {
        const char *options;
        int tolerance;
    } cases[] = {
        {"-compress none", 0},
        {"-compress lzw", 0},
        {"-compress zip -define tiff:predictor=2", 0},
        {"-compress jpeg -quality 90", 1},
        {"-compress none -define tiff:tile-geometry=16x16", 0},
        {"-compress lzw -interlace plane", 0},
        {"-compress none -endian msb", 0},
        {"-depth 16 -compress none", 1},
        {"-depth 16 -interlace plane", 1},
        // ColorMap entries are taken by their high byte (ImageMagick rounds).
        {"-type palette -compress none", 1},
        {"-type palette -depth 4 -colors 12", 1},
        {"-colorspace gray -compress none", 0},
        {"-colorspace gray -depth 16", 1},  // high bytes
        {"-colorspace gray -depth 4", 17},  // the ramp 0..15 of a 4-bit grey page scales to 0..255
        {"-colorspace CMYK -compress none", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const Bytes tiff = Convert(c.options);
        ASSERT_FALSE(tiff.empty());
        const auto r = ReadTiffBytes(tiff, 32);
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.width, 23u);
        ASSERT_EQ(r.height, 17u);
        EXPECT_LE(MaxDiff(r.pixels, MagickRgba(tiff)), c.tolerance);
    }
}

TEST(TiffRead, EveryOrientationAgainstImageMagick) {
    const Bytes base = Convert("-compress none");
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const Bytes tiff = pxtest::RunTool("cp {in} {out} && tiffset -s 274 " + std::to_string(o) + " {out}", base);
        ASSERT_FALSE(tiff.empty());
        const Bytes expected = MagickRgba(tiff);
        const bool turned = o >= 5;
        for (int depth : {32, 24, 8}) {
            SCOPED_TRACE(depth);
            const auto r = ReadTiffBytes(tiff, depth);
            ASSERT_EQ(r.error, depth == 8 ? 28 : 0);  // an RGB page is no 8-bit page
            if (depth == 8) continue;
            EXPECT_EQ(r.width, turned ? 17u : 23u);
            EXPECT_EQ(r.height, turned ? 23u : 17u);
            Bytes rgba = r.pixels;
            if (depth == 24) {
                rgba.clear();
                for (size_t i = 0; i + 2 < r.pixels.size(); i += 3)
                    rgba.insert(rgba.end(), {r.pixels[i], r.pixels[i + 1], r.pixels[i + 2], 255});
            }
            EXPECT_EQ(rgba, expected);
        }
        // The DIB: bottom-up B, G, R rows padded to 4 bytes.
        const auto d = ReadTiffBytes(tiff, 0, 0, 2);
        ASSERT_EQ(d.error, 0);
        const UINT32 w = d.width, h = d.height, stride = (w * 3 + 3) & ~3u;
        // The block keeps the raster's 4 bytes a pixel.
        ASSERT_GE(d.pixels.size(), 40 + stride * h);
        bool same = true;
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x) {
                const uint8_t *p = d.pixels.data() + 40 + (h - 1 - y) * stride + 3 * x;
                const uint8_t *q = expected.data() + 4 * (y * w + x);
                same = same && p[0] == q[2] && p[1] == q[1] && p[2] == q[0];
            }
        EXPECT_TRUE(same);
        // Flag 1 ignores the tag on true-colour pages: the rows as stored.
        const auto ignored = ReadTiffBytes(tiff, 32, 0, 1), plain = ReadTiffBytes(base, 32);
        EXPECT_EQ(ignored.width, 23u);
        EXPECT_EQ(ignored.pixels, plain.pixels);
    }
}

TEST(TiffRead, AlphaForms) {
    // 2 x 1 RGBA pixels: red 255 with alpha 128, then green with alpha 255.
    const Bytes pixels = {255, 0, 0, 128, 0, 200, 0, 255};
    struct Case {
        std::vector<uint64_t> extra;  // empty: no ExtraSamples
        bool alphaFlag;
        Bytes expected;
    } cases[] = {
        {{}, false, {255, 0, 0, 128, 0, 200, 0, 255}},    // absent: associated
        {{0}, false, {255, 0, 0, 128, 0, 200, 0, 255}},   // unspecified with 4 samples: associated
        {{0}, true, {128, 0, 0, 128, 0, 200, 0, 255}},    // ... as unassociated with the thread's flag
        {{1}, false, {255, 0, 0, 128, 0, 200, 0, 255}},
        {{2}, false, {128, 0, 0, 128, 0, 200, 0, 255}},   // unassociated: premultiplied
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alphaFlag);
        std::vector<RawField> extra;
        if (!c.extra.empty()) extra.push_back({338, 3, c.extra});
        const Bytes file = pxtest::MakeRawTiff({SimplePage(2, 1, 8, 4, 2, pixels, extra)});
        _PX3SetTIFFReadUnknown4thChannelAsAlpha(c.alphaFlag);
        const auto r = ReadTiffBytes(file, 32);
        _PX3SetTIFFReadUnknown4thChannelAsAlpha(FALSE);
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.pixels, c.expected);
    }
    // A palette page with an alpha sample, and grey with alpha (its first
    // sample on 8-bit reads).
    std::vector<uint64_t> map(3 * 256, 0);
    map[1] = 65535;  // entry 1: red
    const Bytes pal = pxtest::MakeRawTiff({SimplePage(2, 1, 8, 2, 3, {1, 77, 0, 255}, {{320, 3, map}, {338, 3, {2}}})});
    auto r = ReadTiffBytes(pal, 32);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.pixels, (Bytes{255, 0, 0, 77, 0, 0, 0, 255}));
    const Bytes greyAlpha = pxtest::MakeRawTiff({SimplePage(3, 1, 8, 2, 1, {10, 1, 20, 2, 30, 3}, {{338, 3, {2}}})});
    r = ReadTiffBytes(greyAlpha, 8);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.pixels, (Bytes{10, 20, 30}));
}

TEST(TiffRead, RawLayouts) {
    struct Case {
        const char *name;
        Bytes file;
        int depth;
        int error;
        Bytes expected;  // empty: not compared
    } cases[] = {
        {"1-bit min-is-white byte 0x80", pxtest::MakeRawTiff({SimplePage(8, 1, 1, 1, 0, {0x80})}), 32, 0,
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
          255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"1-bit with three samples", pxtest::MakeRawTiff({SimplePage(8, 1, 1, 3, 2, {0xFF, 0, 0})}), 1, 28, {}},
        {"1-bit min-is-black inverted", pxtest::MakeRawTiff({SimplePage(8, 1, 1, 1, 1, {0x0F})}), 1, 0, {0xF0}},
        {"no photometric, uncompressed: 0 is black", pxtest::MakeRawTiff({SimplePage(8, 1, 1, 1, 0xFFFF, {0x0F})}), 1,
         0, {0xF0}},
        {"16-bit palette", pxtest::MakeRawTiff({SimplePage(1, 1, 16, 1, 3, {0, 0}, {{320, 3, std::vector<uint64_t>(3 * 65536, 0)}})}),
         32, 20, {}},
        {"separated InkSet 2", pxtest::MakeRawTiff({SimplePage(1, 1, 8, 4, 5, {0, 0, 0, 255}, {{332, 3, {2}}})}), 32, 20,
         {}},
        {"CMYK black", pxtest::MakeRawTiff({SimplePage(1, 1, 8, 4, 5, {0, 0, 0, 255})}), 32, 0, {0, 0, 0, 255}},
        {"YCbCr (1, 2)", pxtest::MakeRawTiff({SimplePage(2, 2, 8, 3, 6, Bytes(8, 128), {{530, 3, {1, 2}}})}), 32, 20,
         {}},
        {"YCbCr (2, 2) grey", pxtest::MakeRawTiff({SimplePage(3, 3, 8, 3, 6, Bytes(24, 128), {{530, 3, {2, 2}}})}), 24,
         0, Bytes(27, 128)},
        {"YCbCr LumaGreen 0",
         pxtest::MakeRawTiff({SimplePage(2, 2, 8, 3, 6, Bytes(6, 128), {{530, 3, {2, 2}}, {529, 5, {299, 1000, 0, 1, 114, 1000}}})}),
         32, 20, {}},
        {"YCbCr ReferenceBlackWhite degenerate",
         pxtest::MakeRawTiff({SimplePage(2, 2, 8, 3, 6, Bytes(6, 128),
                                         {{530, 3, {2, 2}}, {532, 5, {0, 1, 0, 1, 128, 1, 255, 1, 128, 1, 255, 1}}})}),
         32, 20, {}},
        {"Lab WhitePoint y 0", pxtest::MakeRawTiff({SimplePage(1, 1, 8, 3, 8, {50, 0, 0}, {{318, 5, {1, 3, 0, 1}}})}), 32,
         20, {}},
        {"MM 16-bit grey", pxtest::MakeRawTiff({SimplePage(2, 1, 16, 1, 1, {0x12, 0x34, 0xFF, 0xFF})}, {true, false}), 8,
         0, {0x12, 0xFF}},
        {"4-bit grey ramp", pxtest::MakeRawTiff({SimplePage(3, 1, 4, 1, 1, {0x1F, 0x80})}), 8, 0, {1, 15, 8}},
        // libtiff 4.5 refuses the directory ("Bad value 0 for RowsPerStrip").
        {"RowsPerStrip 0", pxtest::MakeRawTiff({SimplePage(2, 2, 8, 1, 1, {1, 2, 3, 4}, {{278, 4, {0}}})}), 8, 20, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadTiffBytes(c.file, c.depth);
        EXPECT_EQ(r.error, c.error);
        if (!c.expected.empty()) {
            Bytes got = r.pixels;
            if (c.depth == 32 && got.size() > c.expected.size()) got.resize(c.expected.size());
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(TiffRead, PalettesAndDibBytes) {
    // ColorMap values all below 256: taken as 8-bit; one of 256: all scaled.
    std::vector<uint64_t> small(3 * 256, 0), big(3 * 256, 0);
    small[5] = 200;
    big[5] = 200;
    big[256 + 5] = 65535;
    auto r = ReadTiffBytes(pxtest::MakeRawTiff({SimplePage(5, 2, 8, 1, 3, Bytes(10, 5), {{320, 3, small}})}), 8);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.palette[5].rgbRed, 200);
    r = ReadTiffBytes(pxtest::MakeRawTiff({SimplePage(5, 2, 8, 1, 3, Bytes(10, 5), {{320, 3, big}})}), 8);
    EXPECT_EQ(r.palette[5].rgbRed, 0);  // 200 x 255 / 65535
    EXPECT_EQ(r.palette[5].rgbGreen, 255);
    // Width 5 as a DIB: rows padded to 8 bytes, 1080 bytes in all.
    r = ReadTiffBytes(pxtest::MakeRawTiff({SimplePage(5, 2, 8, 1, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{320, 3, small}})}),
                      0, 0, 2);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.pixels.size(), 1080u);
    BITMAPINFOHEADER h;
    std::memcpy(&h, r.pixels.data(), 40);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSizeImage, 16u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(r.pixels[40 + 4 * 5 + 2], 200);  // entry 5's red
    EXPECT_EQ(Bytes(r.pixels.begin() + 1064, r.pixels.end()), (Bytes{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
    // A palette page without ColorMap: libtiff 4.5 takes it as grey.
    r = ReadTiffBytes(pxtest::MakeRawTiff({SimplePage(2, 1, 8, 1, 3, {9, 10})}), 8);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.palette[9].rgbRed, 9);
}

TEST(TiffRead, EightAndOneBitOrientationAndTiles) {
    // 3 x 2 grey, Orientation 6: 2 x 3 upright.
    const Bytes file = pxtest::MakeRawTiff({SimplePage(3, 2, 8, 1, 1, {1, 2, 3, 4, 5, 6}, {{274, 3, {6}}})});
    const auto r = ReadTiffBytes(file, 8);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.width, 2u);
    EXPECT_EQ(r.height, 3u);
    const auto magick = MagickRgba(file);
    Bytes grey;
    for (size_t i = 0; i < magick.size(); i += 4) grey.push_back(magick[i]);
    EXPECT_EQ(r.pixels, grey);
    // Tiles of 1-bit and 8-bit pages against the stripped page.
    const Bytes ppm = pxtest::MakePnm(37, 29, 1, 3);
    for (const char *options : {"-colorspace gray", "-colorspace gray -monochrome -depth 1"}) {
        SCOPED_TRACE(options);
        const Bytes strips = Convert(std::string(options) + " -compress none", ppm);
        const Bytes tiles = pxtest::RunTool("tiffcp -t -w 16 -l 16 {in} {out}", strips);
        ASSERT_FALSE(tiles.empty());
        const int depth = std::strstr(options, "monochrome") ? 1 : 8;
        const auto a = ReadTiffBytes(strips, depth), b = ReadTiffBytes(tiles, depth);
        ASSERT_EQ(a.error, 0);
        ASSERT_EQ(b.error, 0);
        EXPECT_EQ(a.pixels, b.pixels);
        const auto g4 = ReadTiffBytes(pxtest::RunTool("tiffcp -c g4 {in} {out}", strips), depth);
        if (depth == 1) {
            EXPECT_EQ(g4.pixels, a.pixels);
        }
    }
}

// The refusals and the cancel, over committed files (SourcePpm() through
// ImageMagick with LZW, and that file in strips of 2 rows through tiffcp).
TEST(TiffRead, ErrorsAndCancel) {
    const Bytes tiff = pxtest::DataFile("libcodecs/data/tiff/lzw_23x17.tif");
    const Bytes stripped = pxtest::DataFile("libcodecs/data/tiff/lzw_23x17_rows2.tif");
    ASSERT_EQ(ReadTiffBytes(tiff, 24).pixels, pxtest::PnmPixels(SourcePpm()));
    ASSERT_EQ(ReadTiffBytes(stripped, 24).pixels, pxtest::PnmPixels(SourcePpm()));
    RGBQUAD pal[256];
    UINT32 w = 0, h = 0;
    pxtest::MemorySource src(tiff);
    EXPECT_EQ(_PX3ReadTIFF(src, &w, &h, 32, nullptr, 1, 0), nullptr);  // page 1 of 1
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3ReadTIFF(src, &w, &h, 8, nullptr, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3ReadTIFF(src, &w, &h, 16, pal, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3ReadTIFF(nullptr, &w, &h, 32, pal, 0, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // An RGB page is no 8-bit page, whichever way its Orientation turns it.
    for (uint64_t o = 1; o <= 8; ++o) {
        const Bytes turned = pxtest::MakeRawTiff({SimplePage(3, 2, 8, 3, 2, Bytes(18, 1), {{274, 3, {o}}})});
        EXPECT_EQ(ReadTiffBytes(turned, 8).error, 28) << o;
    }
    for (const Bytes &bad : {Bytes{'B', 'M', 0, 0}, Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2)}) {
        const auto r = ReadTiffBytes(bad, 32);
        EXPECT_TRUE(r.pixels.empty());
        EXPECT_EQ(r.error, 20);
    }
    // A progress callback that stops after the first strip.
    static int calls;
    calls = 0;
    _PX3SetCallback(pxtest::Stdcall<[](INT32, INT32, UINT_PTR) -> BOOL { return ++calls < 2; }>, 0);
    for (int depth : {32, 24}) {
        calls = 0;
        const auto r = ReadTiffBytes(stripped, depth);
        EXPECT_EQ(r.error, 14);
        EXPECT_TRUE(r.pixels.empty());
        EXPECT_EQ(calls, 2);
    }
    _PX3SetCallback(nullptr, 0);
}

// Dimensions whose sizes pass 2^32 (where a size formed in a 32-bit size_t
// would wrap) are refused before anything is allocated, the same on every
// build: 28 where the depth does not fit the page, 1 where the block would be
// too large. The pages hold one strip of 64 bytes.
TEST(TiffRead, HostileDimensionsAreRefused) {
    struct Case {
        uint32_t width, height;
        uint16_t bits, samples, photometric, orientation;
        const char *errors;  // at 1, 8, 24 and 32 bits, and as a DIB
    } cases[] = {
        {65536, 65536, 8, 1, 1, 1, "28 1 1 1 1"},       // 2^32 grey bytes
        {32768, 65536, 8, 3, 2, 1, "28 28 1 1 1"},      // an RGBA raster of 2^33 bytes
        {32768, 65536, 8, 3, 2, 6, "28 28 1 1 1"},      // ... turned
        {65536, 65536, 8, 1, 1, 8, "28 1 1 1 1"},
        {65536, 65536, 16, 3, 2, 1, "28 28 1 1 1"},
        {0xFFFFFFFFu, 1, 1, 1, 0, 1, "1 1 1 1 1"},      // a row of 2^29 bytes at 8 bits, 2^34 at 32
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " orientation " +
                     std::to_string(c.orientation));
        const Bytes file = pxtest::MakeRawTiff({SimplePage(c.width, c.height, c.bits, c.samples, c.photometric,
                                                           Bytes(64, 7), {{274, 3, {c.orientation}}, {278, 4, {1}}})});
        std::string errors;
        for (int depth : {1, 8, 24, 32, 0}) {
            const auto r = ReadTiffBytes(file, depth, 0, depth ? 0 : 2);
            EXPECT_TRUE(r.pixels.empty()) << depth;
            errors += (errors.empty() ? "" : " ") + std::to_string(r.error);
        }
        EXPECT_EQ(errors, c.errors);
        pxtest::MemorySource src(file);
        UINT32 w = 0, h = 0, bpp = 0;
        ASSERT_TRUE(_PX3GetTIFFDims(src, 0, &w, &h, &bpp, nullptr));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(TiffRead, LabAndYCbCrAgainstTiff2rgba) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP();
    // tiff2rgba decodes through libtiff's own RGBA reader; its output is
    // plain RGBA, read back here.
    for (const char *options : {"-colorspace Lab -compress none", "-compress jpeg -sampling-factor 2x2"}) {
        SCOPED_TRACE(options);
        Bytes tiff = Convert(options);
        if (std::strstr(options, "jpeg")) tiff = pxtest::RunTool("tiffcp -c jpeg {in} {out}", tiff);
        ASSERT_FALSE(tiff.empty());
        const Bytes rgba = pxtest::RunTool("tiff2rgba -c none {in} {out}", tiff);
        const auto expected = ReadTiffBytes(rgba, 32), r = ReadTiffBytes(tiff, 32);
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(expected.error, 0);
        EXPECT_LE(MaxDiff(r.pixels, expected.pixels), 1);
    }
}

}  // namespace
