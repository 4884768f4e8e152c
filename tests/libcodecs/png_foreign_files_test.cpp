// PNG files as other programs write them: alpha files with gAMA or sRGB
// (ImageMagick, Pillow), low-bit grey with tRNS and bKGD (netpbm), profiles
// and backgrounds that libpng accepts at first and refuses while writing.
#include "pexilar30.h"
#include "core/byte_order.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::PngChunk;

std::vector<uint8_t> Be32(uint32_t v) {
    std::vector<uint8_t> b(4);
    WriteBE32(b.data(), v);
    return b;
}

std::vector<uint8_t> Be16s(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> b;
    for (uint16_t v : values) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    return b;
}

const PngChunk *Find(const std::vector<PngChunk> &chunks, const std::string &type) {
    for (const PngChunk &c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

std::vector<uint8_t> RgbOf(const pxtest::PngRead &r) {
    return std::vector<uint8_t>(r.pixels.begin(), r.pixels.begin() + std::min<size_t>(r.pixels.size(), 3));
}

// Without flag 1 no gamma applies: alpha is composited over black in the
// stored values, whatever gAMA or sRGB says (libpng 1.6 would composite in
// linear light and give 146, 74, 0 here).
TEST(PngForeign, AlphaIsCompositedWithoutGammaUnlessAsked) {
    const std::vector<uint8_t> pixel8 = {200, 100, 0, 128};
    const struct {
        const char *name;
        std::vector<PngChunk> chunks;
    } files[] = {
        {"gAMA", {{"gAMA", Be32(45455)}}},
        {"sRGB", {{"sRGB", {0}}}},
        {"gAMA and cHRM", {{"gAMA", Be32(45455)},
                           {"cHRM", [] {
                                std::vector<uint8_t> c;
                                for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
                                    auto b = Be32(v);
                                    c.insert(c.end(), b.begin(), b.end());
                                }
                                return c;
                            }()}}},
        {"none", {}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> file = pxtest::BuildPng(1, 1, 8, 6, f.chunks, pixel8, 4);
        pxtest::PngRead whole = pxtest::ReadPngBytes(file, 24, 0);
        ASSERT_EQ(whole.error, 0);
        EXPECT_EQ(RgbOf(whole), (std::vector<uint8_t>{100, 50, 0}));
        pxtest::PngRead lines = pxtest::ReadPngLinesBytes(file, false, 0);
        ASSERT_EQ(lines.error, 0);
        EXPECT_EQ(lines.pixels, (std::vector<uint8_t>{100, 50, 0}));
        // The alpha reads never composite.
        EXPECT_EQ(pxtest::ReadPngBytes(file, 32, 0).pixels, pixel8);

        // 16-bit samples at 48 bits: 51200 and 25600 at alpha 32768, big-endian
        // in the file, little-endian out.
        std::vector<uint8_t> be = {200, 0, 100, 0, 0, 0, 128, 0};
        pxtest::PngRead wide = pxtest::ReadPngBytes(pxtest::BuildPng(1, 1, 16, 6, f.chunks, be, 8), 48, 0);
        ASSERT_EQ(wide.error, 0);
        ASSERT_GE(wide.pixels.size(), 6u);
        EXPECT_EQ(ReadLE16(wide.pixels.data()), 25600u);
        EXPECT_EQ(ReadLE16(wide.pixels.data() + 2), 12800u);
        EXPECT_EQ(ReadLE16(wide.pixels.data() + 4), 0u);
    }
    // Flag 1 still corrects a gAMA file (and then composites as libpng does).
    std::vector<uint8_t> gamma = pxtest::BuildPng(1, 1, 8, 6, files[0].chunks, pixel8, 4);
    EXPECT_NE(RgbOf(pxtest::ReadPngBytes(gamma, 24, 1)), (std::vector<uint8_t>{100, 50, 0}));
}

// Low-bit grey with a tRNS key and a bKGD: key pixels take the background
// scaled to 8 bits where the image is expanded (24-bit rows), and the raw
// level where it is not (8-bit grey values, DIBs of palette indices).
TEST(PngForeign, LowBitGreyKeyTakesTheScaledBackground) {
    const struct {
        int depth;
        uint16_t key, background;
        std::vector<uint8_t> row;  // packed samples
        std::vector<uint8_t> levels;
    } cases[] = {
        {2, 1, 2, {0x1B}, {0, 1, 2, 3}},   // samples 0, 1, 2, 3
        {4, 5, 3, {0x5F, 0x30}, {5, 15, 3, 0}},
        {1, 0, 1, {0x40}, {0, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        std::vector<uint8_t> file = pxtest::BuildPng(
            4, 1, c.depth, 0, {{"tRNS", Be16s({c.key})}, {"bKGD", Be16s({c.background})}}, c.row, c.row.size());
        int scale = 255 / ((1 << c.depth) - 1);
        std::vector<uint8_t> want;
        for (uint8_t level : c.levels) {
            uint8_t v = uint8_t((level == c.key ? c.background : level) * scale);
            want.insert(want.end(), {v, v, v});
        }
        pxtest::PngRead whole = pxtest::ReadPngBytes(file, 24, 0);
        ASSERT_EQ(whole.error, 0);
        whole.pixels.resize(want.size());
        EXPECT_EQ(whole.pixels, want);
        pxtest::PngRead lines = pxtest::ReadPngLinesBytes(file, false, 0);
        ASSERT_EQ(lines.error, 0);
        EXPECT_EQ(lines.pixels, want);

        // 8-bit reads give the key pixel the background level itself.
        pxtest::PngRead grey = pxtest::ReadPngBytes(file, 8, 0);
        ASSERT_EQ(grey.error, 0);
        std::vector<uint8_t> levels;
        for (uint8_t level : c.levels) levels.push_back(uint8_t(level == c.key ? c.background : level));
        grey.pixels.resize(levels.size());
        EXPECT_EQ(grey.pixels, levels);
        EXPECT_EQ(pxtest::ReadPngLinesBytes(file, true, 0).pixels, levels);
    }
}

// A 132-byte RGB display profile (header and an empty tag table); `intent`
// and `illuminantX` change the fields libpng checks only while writing.
std::vector<uint8_t> SmallProfile(uint32_t intent, uint32_t illuminantX) {
    std::vector<uint8_t> p(132, 0);
    WriteBE32(p.data(), 132);
    WriteBE32(p.data() + 8, 0x02100000);
    std::memcpy(p.data() + 12, "mntrRGB XYZ ", 12);
    std::memcpy(p.data() + 36, "acsp", 4);
    WriteBE32(p.data() + 64, intent);
    WriteBE32(p.data() + 68, illuminantX);
    WriteBE32(p.data() + 72, 0x00010000);
    WriteBE32(p.data() + 76, 0x0000D32D);
    return p;
}

// A profile libpng takes in png_set_iCCP but refuses in png_write_info is left
// out like any profile it refuses: the image is written, without iCCP.
TEST(PngForeign, ProfilesRefusedWhileWritingAreLeftOut) {
    const struct {
        const char *name;
        std::vector<uint8_t> profile;
        bool written;
    } cases[] = {
        {"D50, perceptual", SmallProfile(0, 0x0000F6D6), true},
        {"not D50", SmallProfile(0, 0x0000F352), false},
        {"intent 4", SmallProfile(4, 0x0000F6D6), false},
    };
    std::vector<uint8_t> rgb(2 * 2 * 3, 90);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(_PX3SetOutputICCProfile(c.profile.data(), UINT32(c.profile.size()), 0));
        int error = -1;
        std::vector<uint8_t> file = pxtest::WritePngBytes(rgb.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
        EXPECT_EQ(error, 0);
        auto chunks = pxtest::ListPngChunks(file);
        EXPECT_EQ(Find(chunks, "iCCP") != nullptr, c.written);
        EXPECT_NE(Find(chunks, "IEND"), nullptr);
        EXPECT_EQ(pxtest::ReadPngBytes(file, 24, 0).pixels, rgb);

        std::vector<uint8_t> buffer(4096);
        HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
        void *lines = _PX3InitWritePNGLines(dest, 2, 2, 0, 8, 0, nullptr, 2, 0, nullptr, 0);
        EXPECT_NE(lines, nullptr) << _PX3GetLastError();
        if (lines) {
            EXPECT_TRUE(_PX3WriteNextPNGLine(lines, rgb.data()));
            EXPECT_TRUE(_PX3WriteNextPNGLine(lines, rgb.data() + 6));
            EXPECT_TRUE(_PX3DestroyWritePNGLines(lines));
        }
        _PX3CloseDest(dest);
    }
    _PX3SetOutputICCProfile(nullptr, 0, 0);
}

// bKGD holds samples of the image's own depth: a default background that does
// not fit is left out (a debug message says so), one that fits is written.
TEST(PngForeign, BackgroundThatDoesNotFitTheDepthIsLeftOut) {
    const struct {
        UINT32 depth;
        UINT32 red;
        bool written;
    } cases[] = {{8, 200, true}, {8, 300, false}, {16, 300, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth * 1000 + c.red);
        ASSERT_TRUE(_PX3PNGSetDefBackground(0, c.red, 10, 20, 0));
        std::vector<uint8_t> rgba(2 * 4 * (c.depth / 8), 60);
        int error = -1;
        std::vector<uint8_t> file = pxtest::WritePngBytes(rgba.data(), 2, 1, UINT32(rgba.size()), c.depth, 0, nullptr,
                                                          6, 0, nullptr, 0, &error);
        EXPECT_EQ(error, 0);
        auto chunks = pxtest::ListPngChunks(file);
        const PngChunk *bkgd = Find(chunks, "bKGD");
        ASSERT_EQ(bkgd != nullptr, c.written);
        if (bkgd) {
            EXPECT_EQ(bkgd->data, Be16s({uint16_t(c.red), 10, 20}));
        }
    }
    _PX3PNGSetDefBackground(0, 0, 0, 0, 0);
}

// Files from ImageMagick, Pillow and netpbm, read at every depth the readers
// allow for them, whole and line by line, equal Pillow's decoding with the
// readers' rule applied: composite over bKGD, else black, no gamma.
TEST(PngForeign, OtherWritersFilesEqualPillow) {
    if (!pxtest::PythonHas({"PIL", "numpy"})) GTEST_SKIP() << "Pillow and numpy are needed";
    pxtest::TempDir dir;
    const std::string d = dir.Path();
    // A 16 x 8 picture with every alpha level along its rows, and a grey ramp.
    ASSERT_EQ(pxtest::RunPython(R"PY(
import sys
import numpy as np
from PIL import Image, PngImagePlugin
d = sys.argv[1]
y, x = np.mgrid[0:8, 0:16]
rgba = np.dstack([x * 16, y * 32, (x + y) * 8, (x * 16 + y) % 256]).astype(np.uint8)
Image.fromarray(rgba, 'RGBA').save(d + '/src.png')
srgb = PngImagePlugin.PngInfo()
srgb.add(b'sRGB', b'\0')
Image.fromarray(rgba[..., [0, 3]], 'LA').save(d + '/pillow_la.png', pnginfo=srgb)
Image.fromarray((x % 4).astype(np.uint8) * 85, 'L').save(d + '/grey2.pgm')
Image.fromarray(((x % 4) * 4 + 1).astype(np.uint8) * 17, 'L').save(d + '/grey4.pgm')
)PY",
                                {d}),
              0);
    struct Made {
        std::string name, command;
    };
    // ImageMagick keeps gAMA and cHRM and adds a white bKGD; pnmtopng -force
    // keeps low-bit grey (not a palette) with a tRNS key and a bKGD level.
    const std::string pnm = " | pnmtopng -force -transparent =rgb:55/55/55 -background rgb:99/99/99 > ";
    const Made made[] = {
        {"im32.png", "convert " + d + "/src.png PNG32:" + d + "/im32.png"},
        {"im64.png", "convert " + d + "/src.png -depth 16 PNG64:" + d + "/im64.png"},
        {"pnm2.png", "cat " + d + "/grey2.pgm" + pnm + d + "/pnm2.png"},
        {"pnm4.png", "pamdepth 15 " + d + "/grey4.pgm" + pnm + d + "/pnm4.png"},
        {"pillow_la.png", ""},
    };
    std::vector<std::string> files;
    for (const Made &m : made) {
        if (!m.command.empty()) {
            ASSERT_EQ(pxtest::RunCommand(m.command + " 2>/dev/null"), 0) << m.command;
        }
        files.push_back(d + "/" + m.name);
    }
    ASSERT_TRUE(pxtest::PillowPngReference(d, files));
    for (const std::string &path : files) {
        std::vector<uint8_t> file = pxtest::ReadFileBytes(path);
        SCOPED_TRACE(path);
        int depth = file[24], colourType = file[25];
        std::vector<uint8_t> rgb = pxtest::ReadFileBytes(path + ".rgb");
        std::vector<uint8_t> rgba = pxtest::ReadFileBytes(path + ".rgba");
        pxtest::PngRead whole = pxtest::ReadPngBytes(file, 24, 0);
        ASSERT_EQ(whole.error, 0);
        whole.pixels.resize(rgb.size());
        auto withinOne = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
            return true;
        };
        EXPECT_TRUE(withinOne(whole.pixels, rgb));
        pxtest::PngRead lines = pxtest::ReadPngLinesBytes(file, false, 0);
        ASSERT_EQ(lines.error, 0);
        EXPECT_TRUE(withinOne(lines.pixels, rgb));
        pxtest::PngRead alpha = pxtest::ReadPngBytes(file, 32, 0);
        ASSERT_EQ(alpha.error, 0);
        alpha.pixels.resize(rgba.size());
        EXPECT_EQ(alpha.pixels, rgba);
        if (colourType == 0 && depth < 8) {
            // Grey levels through the returned ramp equal the composited grey.
            pxtest::PngRead grey = pxtest::ReadPngBytes(file, 8, 0);
            ASSERT_EQ(grey.error, 0);
            std::vector<uint8_t> through;
            for (size_t i = 0; i < rgb.size() / 3; ++i) {
                const RGBQUAD &q = grey.palette[grey.pixels[i]];
                through.insert(through.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
            EXPECT_TRUE(withinOne(through, rgb));
        }
        if (colourType == 4) {
            // Grey and alpha bytes at 16 bits.
            pxtest::PngRead ga = pxtest::ReadPngBytes(file, 16, 0);
            ASSERT_EQ(ga.error, 0);
            for (size_t i = 0; i < rgba.size() / 4; ++i) {
                EXPECT_EQ(ga.pixels[2 * i], rgba[4 * i]);
                EXPECT_EQ(ga.pixels[2 * i + 1], rgba[4 * i + 3]);
            }
        }
        if (depth == 16) {
            // 64 bits: the high bytes of the little-endian samples.
            pxtest::PngRead wide = pxtest::ReadPngBytes(file, 64, 0);
            ASSERT_EQ(wide.error, 0);
            for (size_t i = 0; i < rgba.size(); ++i) EXPECT_EQ(wide.pixels[2 * i + 1], rgba[i]);
        }
        // The packed DIB: bottom-up B, G, R (, A) rows; alpha files keep their
        // alpha, the others are composited; grey below 8 bits through the ramp.
        pxtest::PngRead dib = pxtest::ReadPngBytes(file, 0, 2);
        ASSERT_EQ(dib.error, 0);
        const uint8_t *d0 = dib.pixels.data();
        const UINT32 w = ReadLE32(d0 + 4), h = ReadLE32(d0 + 8), bits = ReadLE16(d0 + 14);
        const UINT32 colours = bits <= 8 ? 1u << bits : 0, stride = (w * bits + 31) / 32 * 4;
        const bool alphaFile = colourType == 4 || colourType == 6;
        std::vector<uint8_t> got;
        for (UINT32 y = 0; y < h; ++y) {
            const uint8_t *row = d0 + 40 + 4 * colours + size_t(h - 1 - y) * stride;
            for (UINT32 x = 0; x < w; ++x) {
                const uint8_t *q = bits == 8 ? d0 + 40 + 4 * row[x] : row + x * (bits / 8);
                got.insert(got.end(), {q[2], q[1], q[0]});
                if (alphaFile) got.push_back(q[3]);
            }
        }
        EXPECT_TRUE(alphaFile ? got == rgba : withinOne(got, rgb)) << bits;
    }
}

}  // namespace
