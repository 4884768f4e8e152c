#include "pexilar30.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pxtest::Bytes;

Bytes Cjpeg(const Bytes &pnm, const std::string &options) {
    return pxtest::RunTool("cjpeg " + options + " -outfile {out} {in}", pnm);
}

// With the thread's settings at their defaults a write is byte-identical to
// cjpeg's; the DCT, sampling, smoothing and progressive settings match cjpeg's
// options of the same meaning.
TEST(JpegWrite, BytesEqualCjpeg) {
    const UINT32 h2v2[10] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        int channels;
        UINT32 quality, flags;
        int dct;
        const UINT32 *sampling;
        UINT32 smoothing;
        const char *cjpeg;
    } cases[] = {
        {3, 75, 0, 0, nullptr, 0, "-quality 75 -dct int"},
        {3, 95, 0, 0, nullptr, 0, "-quality 95 -dct int"},
        {3, 20, 0, 1, nullptr, 0, "-quality 20 -dct int -baseline"},
        // The quality reaches libjpeg as an int: 0xFFFFFFFF is -1, which it
        // raises to 1.
        {3, 0xFFFFFFFF, 0, 0, nullptr, 0, "-quality 1 -dct int -baseline"},
        {1, 50, 0, 0, nullptr, 0, "-quality 50 -dct int -grayscale"},
        {3, 80, 1, 0, nullptr, 0, "-quality 80 -dct int -progressive"},
        {3, 80, 0, 2, nullptr, 0, "-quality 80 -dct fast"},
        {3, 80, 0, 3, nullptr, 0, "-quality 80 -dct float"},
        {3, 80, 0, 0, h2v2, 0, "-quality 80 -dct int -sample 2x2,1x1,1x1"},
        {3, 80, 0, 0, ones, 30, "-quality 80 -dct int -sample 1x1 -smooth 30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cjpeg);
        const Bytes pnm = pxtest::MakePnm(29, 17, c.channels, 3);
        _PX3SetJPGDCT(c.dct);
        _PX3SetJPGDownsampleFactors(c.sampling, c.sampling);
        _PX3SetJPGSmoothingFactor(c.smoothing);
        const Bytes ours = pxtest::WriteJpeg(pxtest::PnmPixels(pnm), 29, 17, c.quality, c.channels * 8, c.flags);
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(ours, Cjpeg(pnm, c.cjpeg));
    }
    _PX3SetJPGDCT(0);
    _PX3SetJPGDownsampleFactors(nullptr, nullptr);
    _PX3SetJPGSmoothingFactor(0);
}

// YCbCr and CMYK input: Pillow's encoder over the same libjpeg gives the same
// bytes (it stores CMYK inverted, as Adobe does, so it gets the complement).
TEST(JpegWrite, YCbCrAndCmykEqualPillow) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow missing";
    const Bytes ycc = pxtest::PseudoRandomBytes(16 * 8 * 3, 5);
    const Bytes cmyk = pxtest::PseudoRandomBytes(16 * 8 * 4, 6);
    Bytes inverted = cmyk;
    for (uint8_t &b : inverted) b = static_cast<uint8_t>(255 - b);
    auto pillow = [&](const char *mode, const Bytes &pixels) {
        return pxtest::PillowEncode(pixels, mode, 16, 8, "JPEG", "quality=75");
    };
    EXPECT_EQ(pxtest::WriteJpeg(ycc, 16, 8, 75, 24, 4), pillow("YCbCr", ycc));
    EXPECT_EQ(pxtest::WriteJpeg(inverted, 16, 8, 75, 32, 0), pillow("CMYK", cmyk));
}

// The JFIF header carries the density; flag 8 drops it; CMYK gets libjpeg's
// Adobe marker and no JFIF.
TEST(JpegWrite, JfifDensityAndFlags) {
    const Bytes rgb = pxtest::PnmPixels(pxtest::MakePnm(8, 8, 3));
    const ResolutionRecord density = {0x10048, 0x20, 1};  // the low 16 bits of each are written
    const Bytes withDensity = pxtest::WriteJpeg(rgb, 8, 8, 75, 24, 0, &density);
    const uint8_t jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 0x48, 0, 0x20};
    ASSERT_GE(withDensity.size(), sizeof jfif);
    EXPECT_EQ(0, std::memcmp(withDensity.data(), jfif, sizeof jfif));
    const Bytes noJfif = pxtest::WriteJpeg(rgb, 8, 8, 75, 24, 8);
    ASSERT_FALSE(noJfif.empty());
    EXPECT_NE(pxtest::JpegSegments(noJfif).front().marker, 0xE0);
    const Bytes cmyk = pxtest::WriteJpeg(pxtest::PseudoRandomBytes(8 * 8 * 4, 2), 8, 8, 75, 32, 0);
    ASSERT_FALSE(cmyk.empty());
    EXPECT_EQ(pxtest::JpegSegments(cmyk).front().marker, 0xEE);
}

// Comments (empty ones skipped), the caller's markers, then the ICC chunks,
// all after libjpeg's JFIF and before the frame header; exiftool and rdjpgcom
// read them back.
TEST(JpegWrite, MetadataOrder) {
    _PX3ClearJPGOutputText();
    _PX3ClearJPGOutputMarkers();
    ASSERT_TRUE(_PX3AddJPGOutputText("first comment"));
    ASSERT_TRUE(_PX3AddJPGOutputText(""));
    ASSERT_TRUE(_PX3AddJPGOutputText("second"));
    const BYTE app5[] = {'P', 'X', 'T', 0, 9, 8, 7};
    ASSERT_TRUE(_PX3AddJPGOutputMarker(app5, sizeof app5, 0xE5));
    const Bytes profile = pxtest::PseudoRandomBytes(300, 4);
    ASSERT_TRUE(_PX3SetOutputICCProfile(profile.data(), 300, 0));
    const Bytes file = pxtest::WriteJpeg(pxtest::PnmPixels(pxtest::MakePnm(8, 8, 3)), 8, 8, 75, 24);
    _PX3ClearJPGOutputText();
    _PX3ClearJPGOutputMarkers();
    _PX3SetOutputICCProfile(nullptr, 0, 0);
    ASSERT_FALSE(file.empty());

    std::vector<int> order;
    for (const pxtest::Segment &s : pxtest::JpegSegments(file))
        if (s.marker != 0xDB && s.marker != 0xC4) order.push_back(s.marker);
    EXPECT_EQ(order, (std::vector<int>{0xE0, 0xFE, 0xFE, 0xE5, 0xE2, 0xC0, 0xDA}));
    const auto segments = pxtest::JpegSegments(file);
    EXPECT_EQ(segments[3].payload, Bytes(app5, app5 + sizeof app5));
    Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    icc.insert(icc.end(), profile.begin(), profile.end());
    EXPECT_EQ(segments[4].payload, icc);

    std::string listing;
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("m.jpg"), file);
    ASSERT_EQ(0, pxtest::RunCommand("rdjpgcom " + dir.File("m.jpg"), &listing));
    EXPECT_EQ(listing, "first comment\nsecond\n");
    ASSERT_EQ(0, pxtest::RunCommand("exiftool -v2 " + dir.File("m.jpg") + " | grep -E '^JPEG (APP|COM)'", &listing));
    EXPECT_EQ(listing,
              "JPEG APP0 (14 bytes):\nJPEG COM (13 bytes):\nJPEG COM (6 bytes):\nJPEG APP5 (7 bytes):\n"
              "JPEG APP2 (314 bytes):\n");
}

TEST(JpegWrite, LineWriterEqualsWholeWrite) {
    const Bytes rgb = pxtest::PnmPixels(pxtest::MakePnm(10, 6, 3));
    const Bytes whole = pxtest::WriteJpeg(rgb, 10, 6, 85, 24);
    pxtest::MemoryDest dest;
    void *lines = _PX3InitWriteJPGLines(dest.Handle(), 10, 6, 85, 24, nullptr, 0);
    ASSERT_NE(lines, nullptr);
    for (int y = 0; y < 6; ++y) ASSERT_TRUE(_PX3WriteNextJPGLine(lines, &rgb[y * 30]));
    EXPECT_FALSE(_PX3WriteNextJPGLine(lines, rgb.data()));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_FALSE(_PX3WriteNextJPGLine(lines, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3DestroyWriteJPGLines(lines));
    EXPECT_EQ(dest.Written(), whole);

    // Destroyed before every row was written: FALSE, 4, the handle freed.
    pxtest::MemoryDest dest2;
    lines = _PX3InitWriteJPGLines(dest2.Handle(), 10, 6, 85, 24, nullptr, 0);
    ASSERT_TRUE(_PX3WriteNextJPGLine(lines, rgb.data()));
    EXPECT_FALSE(_PX3DestroyWriteJPGLines(lines));
    EXPECT_EQ(_PX3GetLastError(), 4);
    // Any depth but 8, 24 and 32 ends in a libjpeg error here.
    EXPECT_EQ(_PX3InitWriteJPGLines(dest2.Handle(), 10, 6, 85, 16, nullptr, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 4);
}

int g_rowsBeforeCancel = 0;
BOOL PX_STDCALL CancelLater(INT32 row, INT32, UINT_PTR) { return row < g_rowsBeforeCancel ? TRUE : FALSE; }

TEST(JpegWrite, Failures) {
    const Bytes rgb = pxtest::PnmPixels(pxtest::MakePnm(16, 16, 3));
    struct Case {
        UINT32 width, height, bpp;
        int error;
    } cases[] = {{16, 16, 16, 5}, {0, 16, 24, 5}, {16, 0, 24, 5}, {16, 16, 12, 5}};
    for (const Case &c : cases) {
        pxtest::MemoryDest dest;
        EXPECT_EQ(_PX3WriteJPG(dest.Handle(), rgb.data(), c.width, c.height, 75, c.bpp, nullptr, 0), 0u);
        EXPECT_EQ(_PX3GetLastError(), c.error);
        EXPECT_TRUE(dest.Written().empty());
    }
    pxtest::MemoryDest dest;
    EXPECT_EQ(_PX3WriteJPG(dest.Handle(), nullptr, 16, 16, 75, 24, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3WriteJPG(nullptr, rgb.data(), 16, 16, 75, 24, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);

    // A destination that refuses bytes: 4, and the result is 0.
    pxtest::MemoryDest tiny(300);
    EXPECT_EQ(_PX3WriteJPG(tiny.Handle(), rgb.data(), 16, 16, 75, 24, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);

    // A marker too long for its 16-bit length: 4, nothing but SOI written.
    Bytes big(65534, 1);
    ASSERT_TRUE(_PX3AddJPGOutputMarker(big.data(), 65534, 0xE9));
    pxtest::MemoryDest dest2;
    EXPECT_EQ(_PX3WriteJPG(dest2.Handle(), rgb.data(), 16, 16, 75, 24, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3ClearJPGOutputMarkers();
    ASSERT_TRUE(_PX3AddJPGOutputMarker(big.data(), 65533, 0xE9));
    pxtest::MemoryDest dest3;
    EXPECT_NE(_PX3WriteJPG(dest3.Handle(), rgb.data(), 16, 16, 75, 24, nullptr, 0), 0u);
    _PX3ClearJPGOutputMarkers();

    // Cancelled after the first row: 14 and result 0.
    g_rowsBeforeCancel = 1;
    _PX3SetCallback(CancelLater, 0);
    pxtest::MemoryDest dest4;
    EXPECT_EQ(_PX3WriteJPG(dest4.Handle(), rgb.data(), 16, 16, 75, 24, nullptr, 0), 0u);
    _PX3SetCallback(nullptr, 0);
    EXPECT_EQ(_PX3GetLastError(), 14);
}

// What the writer makes, the reader and djpeg decode alike.
TEST(JpegWrite, RoundTripThroughDjpeg) {
    const Bytes grey = pxtest::PnmPixels(pxtest::MakePnm(12, 9, 1));
    const Bytes file = pxtest::WriteJpeg(grey, 12, 9, 90, 8, 1);
    const Bytes djpeg = pxtest::PnmPixels(pxtest::RunTool("djpeg -dct int -outfile {out} {in}", file));
    int error = -1;
    EXPECT_EQ(pxtest::ReadJpeg(file, 8, 0, nullptr, nullptr, &error), djpeg);
    ASSERT_EQ(djpeg.size(), grey.size());
    for (size_t i = 0; i < grey.size(); ++i) EXPECT_NEAR(djpeg[i], grey[i], 12) << i;
}

}  // namespace
