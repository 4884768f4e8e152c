// Every valid PngSuite file through _PX3ReadPNG at every depth, against
// Pillow's decoding. The corrupt x-files, which need no tool, are in the
// golden table of png_read_test.cpp (refused with error 15, never a crash).
#include "core/byte_order.h"
#include "pexilar30.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Collects the names ending in ".png", sorted because readdir promises no order. The x-files are
// included, so each caller has to skip them. A missing or empty directory records a failure
// without stopping the caller, which then loops over nothing.
std::vector<std::string> SuiteNames() {
    std::vector<std::string> names;
    std::string dir = std::string(PX3_CORPUS_DIR) + "/pngsuite/png";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".png") names.push_back(n);
        }
        closedir(d);
    }
    if (names.empty()) ADD_FAILURE() << "PngSuite is missing: " << dir;
    std::sort(names.begin(), names.end());
    return names;
}


// The oracle's decodings of every valid file, made once for the suite.
class PngCorpus : public ::testing::Test {
protected:
    // Leaves dir_ null both when the Python modules are absent and when the reference run fails;
    // SetUp turns either case into a skip.
    static void SetUpTestSuite() {
        if (!pxtest::PythonHas({"PIL", "numpy"})) return;
        dir_ = new pxtest::TempDir;
        std::vector<std::string> files;
        for (const std::string &n : SuiteNames())
            if (n[0] != 'x') files.push_back(pxtest::PngSuite(n));
        if (!pxtest::PillowPngReference(dir_->Path(), files)) {
            delete dir_;
            dir_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "Pillow and numpy are needed";
    }
    // The extension is appended to the whole name, so "a.png" with ".rgba" reads "a.png.rgba".
    static std::vector<uint8_t> Oracle(const std::string &name, const char *ext) {
        return pxtest::ReadFileBytes(dir_->File(name + ext));
    }
    static pxtest::TempDir *dir_;
};
pxtest::TempDir *PngCorpus::dir_ = nullptr;

// The IHDR colour type: 8 signature bytes, 8 of chunk length and type, 8 of width and height and 1
// of depth put it at offset 25. The file must reach that far, as the index is not checked.
int ColourType(const std::string &name) { return pxtest::ReadFileBytes(pxtest::PngSuite(name))[25]; }

// A size mismatch gives 256, more than two bytes can differ by, so it exceeds every tolerance used
// here.
int MaxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(PngCorpus, RgbaEqualsPillow) {
    for (const std::string &n : SuiteNames()) {
        if (n[0] == 'x') continue;
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(n), 32, 0);
        ASSERT_EQ(r.error, 0) << n;
        // Vector equality compares lengths too, so the buffer is brought to exactly width * height
        // * 4 bytes first.
        r.pixels.resize(size_t(r.width) * r.height * 4);
        EXPECT_TRUE(r.pixels == Oracle(n, ".rgba")) << n;
    }
}

// 24-bit reads composite over bKGD or the default black background.
TEST_F(PngCorpus, RgbIsPillowCompositedOverBackground) {
    for (const std::string &n : SuiteNames()) {
        if (n[0] == 'x') continue;
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(n), 24, 0);
        ASSERT_EQ(r.error, 0) << n;
        r.pixels.resize(size_t(r.width) * r.height * 3);
        // One level of difference is accepted because compositing rounds; the RGBA read above
        // involves no blending and must match exactly.
        EXPECT_LE(MaxDifference(r.pixels, Oracle(n, ".rgb")), 1) << n;
    }
}

// Index rows through the returned palette: palette files give Pillow's colours
// and alphas; grey files give the composited grey.
TEST_F(PngCorpus, IndexRowsThroughPaletteEqualPillow) {
    for (const std::string &n : SuiteNames()) {
        // The -1 drops x-files through the next test without opening them to read a colour type.
        int ct = n[0] == 'x' ? -1 : ColourType(n);
        if (ct != 0 && ct != 3) continue;
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(n), 8, 0);
        ASSERT_EQ(r.error, 0) << n;
        std::vector<uint8_t> rgba = Oracle(n, ".rgba"), rgb = Oracle(n, ".rgb");
        std::vector<uint8_t> got, want;
        // Both vectors grow together, by four bytes a pixel for palette files and three for grey,
        // so their sizes stay equal.
        for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
            const RGBQUAD &q = r.palette[r.pixels[i]];
            got.insert(got.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            if (ct == 3) {
                // The palette entry's reserved byte carries the alpha here.
                got.push_back(q.rgbReserved);
                want.insert(want.end(), rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4);
            } else {
                want.insert(want.end(), rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3);
            }
        }
        EXPECT_LE(MaxDifference(got, want), ct == 3 ? 0 : 1) << n;
    }
}

// Packed DIBs decoded by hand (bottom-up rows, BGR, palette) against the same
// references: palette indices keep their colours, grey and RGB files are
// composited, alpha files keep their alpha.
TEST_F(PngCorpus, DibEqualsPillow) {
    for (const std::string &n : SuiteNames()) {
        if (n[0] == 'x') continue;
        int ct = ColourType(n);
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(n), 0, 2);
        ASSERT_EQ(r.error, 0) << n;
        const uint8_t *dib = r.pixels.data();
        // BITMAPINFOHEADER fields: width at 4, height at 8, bit count at 14, colours used at 32.
        // The height is read as unsigned, which suits the positive value of a bottom-up DIB.
        uint32_t w = ReadLE32(dib + 4), h = ReadLE32(dib + 8);
        uint16_t bits = ReadLE16(dib + 14);
        uint32_t colours = bits <= 8 ? 1u << bits : 0;
        // The pixel offset below is derived from this count, so the table must hold all 2^bits
        // entries, such as 16 entries or 64 bytes at 4 bits.
        ASSERT_EQ(ReadLE32(dib + 32), colours) << n;
        // Rows are padded to 32-bit boundaries: 5 pixels at 4 bits are 20 bits, and (20 + 31) / 32
        // * 4 gives 4 bytes.
        uint32_t stride = (w * bits + 31) / 32 * 4;
        ASSERT_EQ(r.pixels.size(), 40 + 4 * colours + size_t(stride) * h) << n;
        const uint8_t *pal = dib + 40, *px = pal + 4 * colours;
        bool alpha = ct == 4 || ct == 6;
        // Palette files count as four channels because their table entries keep alpha, which the
        // ".rgba" reference also holds.
        int channels = (ct == 3 || alpha) ? 4 : 3;
        std::vector<uint8_t> got, want = Oracle(n, channels == 4 ? ".rgba" : ".rgb");
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t *row = px + size_t(h - 1 - y) * stride;
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t b[4];
                if (bits >= 24) {
                    std::memcpy(b, row + x * (bits / 8), bits / 8);
                    if (bits == 24) b[3] = 255;
                } else {
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 takes byte 1
                    // shifted right by 4, and x = 3 takes the same byte unshifted; at 8 bits the
                    // shift is 0.
                    unsigned index = (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
                    std::memcpy(b, pal + 4 * index, 4);
                }
                got.insert(got.end(), {b[2], b[1], b[0]});
                if (channels == 4) got.push_back(b[3]);
            }
        }
        // Palette colours are copied, never blended, so they must match exactly.
        EXPECT_LE(MaxDifference(got, want), ct == 3 ? 0 : 1) << n;
    }
}

}  // namespace
