// The PNG line reader against the whole-image reader, and its errors.
#include "pexilar30.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The rows lie one after another from the top without padding: one byte per pixel when a palette
// was asked for, three otherwise. They stay empty when Init refuses the file.
struct Lines {
    std::vector<uint8_t> rows;
    RGBQUAD palette[256] = {};
    int error = 0;  // of Init
};

Lines ReadAllLines(const std::string &path, bool withPalette, UINT32 flags = 0) {
    Lines out;
    HPX3IO src = _PX3OpenFileSource(path.c_str());
    UINT32 w = 0, h = 0;
    void *handle = _PX3InitReadPNGLines(src, &w, &h, withPalette ? out.palette : nullptr, flags);
    // Taken before the line reads and the close, so that it is the result of Init and of no later
    // call.
    out.error = _PX3GetLastError();
    if (handle) {
        std::vector<uint8_t> row(size_t(w) * (withPalette ? 1 : 3));
        for (UINT32 y = 0; y < h; ++y) {
            UINT32 count = 0;
            EXPECT_TRUE(_PX3ReadNextPNGLine(handle, row.data(), &count)) << path;
            // The count is the number of rows delivered so far, not the index of the row: the
            // first call, with y = 0, gives 1.
            EXPECT_EQ(count, y + 1);
            out.rows.insert(out.rows.end(), row.begin(), row.end());
        }
        EXPECT_TRUE(_PX3DestroyReadPNGLines(handle));
    }
    _PX3CloseSource(src);
    return out;
}

// Every non-interlaced PngSuite file: the rows and palette equal the whole
// image reader's at 8 and 24 bits, or both refuse the file with one code
// (interlaced files are error 60 here).
TEST(PngLines, RowsEqualWholeImageReads) {
    for (const char *name : {"basn0g01.png", "basn0g02.png", "basn0g16.png", "basn2c08.png", "basn2c16.png",
                             "basn3p02.png", "basn3p08.png", "basn4a16.png", "basn6a08.png", "bgyn6a16.png",
                             "tbbn3p08.png", "tbrn2c08.png", "tbwn0g16.png", "g25n2c08.png", "basi0g08.png"}) {
        // The fourth letter of a PngSuite name tells the interlacing: basi0g08 is interlaced,
        // basn0g08 is not.
        bool interlaced = name[3] == 'i';
        for (bool withPalette : {true, false}) {
            for (UINT32 flags : {0u, 1u}) {
                Lines lines = ReadAllLines(pxtest::PngSuite(name), withPalette, flags);
                pxtest::PngRead whole = pxtest::ReadPngFile(pxtest::PngSuite(name), withPalette ? 8 : 24, flags);
                if (interlaced) {
                    EXPECT_EQ(lines.error, 60) << name;
                    continue;
                }
                ASSERT_EQ(lines.error, whole.error) << name << " " << withPalette;
                if (whole.error) continue;
                // Only as many bytes as the line reader delivered are compared, so anything the
                // whole-image block holds after its rows does not count.
                whole.pixels.resize(lines.rows.size());
                EXPECT_TRUE(lines.rows == whole.pixels) << name << " " << withPalette << " " << flags;
                if (withPalette) {
                    EXPECT_EQ(std::memcmp(lines.palette, whole.palette, sizeof lines.palette), 0) << name;
                }
            }
        }
    }
}

// Text appears when the reader is destroyed; reading past the last row is
// error 15; a null handle is error 5.
TEST(PngLines, TextOnDestroyAndErrors) {
    HPX3IO src = _PX3OpenFileSource(pxtest::PngSuite("ct1n0g04.png").c_str());
    UINT32 w = 0, h = 0;
    RGBQUAD palette[256];
    void *handle = _PX3InitReadPNGLines(src, &w, &h, palette, 0);
    ASSERT_NE(handle, nullptr);
    // The file does carry text, as the check after the destroy call shows; none of it may be
    // visible while the reader is open.
    EXPECT_EQ(_PX3GetPNGInputTextCount(), 0u);
    std::vector<uint8_t> row(w);
    UINT32 count = 0;
    for (UINT32 y = 0; y < h; ++y) ASSERT_TRUE(_PX3ReadNextPNGLine(handle, row.data(), &count));
    EXPECT_FALSE(_PX3ReadNextPNGLine(handle, row.data(), &count));
    EXPECT_EQ(_PX3GetLastError(), 15);
    // The refused read leaves the count at the height, here the value from the last good row.
    EXPECT_EQ(count, h);
    EXPECT_TRUE(_PX3DestroyReadPNGLines(handle));
    EXPECT_GT(_PX3GetPNGInputTextCount(), 0u);
    _PX3CloseSource(src);

    EXPECT_FALSE(_PX3ReadNextPNGLine(nullptr, row.data(), &count));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DestroyReadPNGLines(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3InitReadPNGLines(nullptr, &w, &h, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // Asking for a palette asks for index rows, which an RGB file cannot give. The next file is a
    // damaged one, already refused by Init.
    EXPECT_EQ(ReadAllLines(pxtest::PngSuite("basn2c08.png"), true).error, 28);
    EXPECT_EQ(ReadAllLines(pxtest::PngSuite("xcrn0g04.png"), true).error, 15);
}

}  // namespace
