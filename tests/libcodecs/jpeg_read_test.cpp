#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pxtest::Bytes;

Bytes Cjpeg(const Bytes &pnm, const std::string &options) {
    return pxtest::RunTool("cjpeg " + options + " -outfile {out} {in}", pnm);
}
Bytes Djpeg(const Bytes &jpeg, const std::string &options = "") {
    return pxtest::PnmPixels(pxtest::RunTool("djpeg -dct int " + options + " -outfile {out} {in}", jpeg));
}
// cjpeg writes density 1:1 without unit; the JFIF APP0 that follows SOI holds
// the unit at offset 13 and the big-endian densities at 14 and 16.
Bytes WithDensity(Bytes jpeg, int x, int y, int unit) {
    EXPECT_EQ(0, std::memcmp(&jpeg[6], "JFIF", 5));
    jpeg[13] = static_cast<uint8_t>(unit);
    jpeg[14] = static_cast<uint8_t>(x >> 8), jpeg[15] = static_cast<uint8_t>(x);
    jpeg[16] = static_cast<uint8_t>(y >> 8), jpeg[17] = static_cast<uint8_t>(y);
    return jpeg;
}

// Decoded rows equal djpeg's for every coding the decoder handles.
TEST(JpegRead, RowsEqualDjpeg) {
    struct Case {
        int channels;
        const char *cjpeg;
        UINT32 bpp;
        const char *djpeg;
    } cases[] = {
        {3, "-quality 80", 24, ""},
        {3, "-quality 90 -progressive", 24, ""},
        {3, "-quality 70 -arithmetic", 24, ""},
        {3, "-quality 75 -sample 1x1", 24, ""},
        {3, "-quality 85 -restart 1", 24, ""},
        {1, "-quality 60 -grayscale", 8, ""},
        {3, "-quality 60 -grayscale", 24, "-rgb"},  // grey expanded to R = G = B
        {3, "-quality 75 -rgb", 24, ""},            // stored without colour transform
    };
    for (const Case &c : cases) {
        const Bytes jpeg = Cjpeg(pxtest::MakePnm(37, 21, c.channels), c.cjpeg);
        ASSERT_FALSE(jpeg.empty()) << c.cjpeg;
        UINT32 w = 0, h = 0;
        int error = -1;
        Bytes ours = pxtest::ReadJpeg(jpeg, c.bpp, 0, &w, &h, &error);
        EXPECT_EQ(error, 0) << c.cjpeg;
        EXPECT_EQ(w, 37u);
        EXPECT_EQ(h, 21u);
        EXPECT_EQ(ours, Djpeg(jpeg, c.djpeg)) << c.cjpeg;
    }
}

// The DCT scale is rounded to the classic set 1/1, 1/2, 1/4, 1/8.
TEST(JpegRead, ScaleRoundsToEighths) {
    const Bytes jpeg = Cjpeg(pxtest::MakePnm(37, 21, 3), "-quality 80");
    struct Case {
        int num, denom;
        const char *djpeg;
        UINT32 w, h;
    } cases[] = {{1, 3, "-scale 1/2", 19, 11}, {1, 5, "-scale 1/4", 10, 6}, {1, 100, "-scale 1/8", 5, 3},
                 {3, 4, "", 37, 21},          {2, 1, "", 37, 21},          {0, 0, "-scale 1/8", 5, 3},
                 // libjpeg's scale fields are unsigned: a negative numerator is
                 // huge (full size), a negative denominator huge (1/8).
                 {-1, 1, "", 37, 21},         {1, -1, "-scale 1/8", 5, 3}};
    for (const Case &c : cases) {
        ASSERT_TRUE(_PX3SetJPGDCTScaleFactors(c.num, c.denom));
        UINT32 w = 0, h = 0;
        int error = -1;
        Bytes ours = pxtest::ReadJpeg(jpeg, 24, 0, &w, &h, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(w, c.w) << c.num << "/" << c.denom;
        EXPECT_EQ(h, c.h) << c.num << "/" << c.denom;
        EXPECT_EQ(ours, Djpeg(jpeg, c.djpeg)) << c.num << "/" << c.denom;
    }
    _PX3SetJPGDCTScaleFactors(1, 1);
}

// Flag 8: rows padded to 4 bytes, B, G, R, top-down. Flag 2: a packed DIB.
TEST(JpegRead, PaddedBgrAndDibLayouts) {
    const Bytes jpeg = WithDensity(Cjpeg(pxtest::MakePnm(5, 3, 3), "-quality 90"), 72, 72, 1);
    const Bytes rgb = Djpeg(jpeg);
    int error = -1;
    UINT32 w = 0, h = 0;
    const Bytes padded = pxtest::ReadJpeg(jpeg, 24, 8, &w, &h, &error);
    ASSERT_EQ(padded.size(), 16u * 3);
    const Bytes dib = pxtest::ReadJpeg(jpeg, 24, 2, &w, &h, &error);
    ASSERT_EQ(dib.size(), 40u + 16 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(padded[y * 16 + x * 3 + c], rgb[(y * 5 + x) * 3 + (2 - c)]);
                EXPECT_EQ(dib[40 + (2 - y) * 16 + x * 3 + c], rgb[(y * 5 + x) * 3 + (2 - c)]);
            }
    // BITMAPINFOHEADER: 40, 5, 3 (bottom-up), 1 plane, 24 bits, BI_RGB, 48
    // bytes, 72 dpi = 28 per cm = 2800 per metre, no palette.
    const uint8_t header[40] = {40, 0, 0, 0, 5, 0, 0, 0, 3, 0,    0,    0, 1, 0, 24, 0, 0, 0, 0, 0,
                                48, 0, 0, 0, 0xF0, 0x0A, 0, 0, 0xF0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(dib.data(), header, 40));
}

TEST(JpegRead, GreyDibHasGreyPaletteAndForcesEightBits) {
    const Bytes jpeg = Cjpeg(pxtest::MakePnm(6, 2, 1), "-quality 90");  // JFIF units 0: no resolution
    int error = -1;
    UINT32 w = 0, h = 0;
    const Bytes dib = pxtest::ReadJpeg(jpeg, 24, 2, &w, &h, &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(dib.size(), 40u + 1024 + 8 * 2);
    EXPECT_EQ(dib[14], 8);
    EXPECT_EQ(dib[24] | dib[28], 0);  // no pixels per metre
    EXPECT_EQ(dib[32] | (dib[33] << 8), 256);
    for (int i = 0; i < 256; ++i) {
        const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
        ASSERT_EQ(0, std::memcmp(&dib[40 + i * 4], entry, 4)) << i;
    }
    const Bytes grey = Djpeg(jpeg);
    EXPECT_EQ(0, std::memcmp(&dib[1064], &grey[6], 6));  // bottom row first
    EXPECT_EQ(0, std::memcmp(&dib[1064 + 8], &grey[0], 6));
}

// Depths a file cannot be delivered in are refused with 9 (four-component
// raw samples only at 32 bits); a bad depth argument with 5.
TEST(JpegRead, RefusedDepths) {
    const Bytes grey = pxtest::DataFile("libcodecs/data/grey8.jpg");
    const Bytes rgb = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    const Bytes cmyk = pxtest::DataFile("libcodecs/data/cmyk9x5-pillow.jpg");
    const Bytes ycck = pxtest::DataFile("libcodecs/data/ycck9x5-magick.jpg");
    struct Case {
        const Bytes *file;
        UINT32 bpp, flags;
        int error;
    } cases[] = {{&grey, 32, 0, 9}, {&rgb, 8, 0, 9},  {&rgb, 32, 0, 9},  {&rgb, 16, 0, 5},  {&rgb, 24, 4, 0},
                 {&rgb, 32, 4, 9},  {&grey, 8, 4, 0}, {&cmyk, 24, 1, 9}, {&ycck, 24, 1, 9}, {&cmyk, 32, 1, 0}};
    for (const Case &c : cases) {
        int error = -1;
        Bytes image = pxtest::ReadJpeg(*c.file, c.bpp, c.flags, nullptr, nullptr, &error);
        EXPECT_EQ(error, c.error) << c.file->size() << " " << c.bpp << " " << c.flags;
        EXPECT_EQ(image.empty(), c.error != 0);
    }
}

// Flag 4 keeps Y, Cb, Cr as stored, which Pillow's YCbCr draft mode also gives;
// it has no effect on a file stored as RGB.
TEST(JpegRead, YCbCrKeptAsStored) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow missing";
    pxtest::TempDir dir;
    const Bytes jpeg = Cjpeg(pxtest::MakePnm(16, 8, 3), "-quality 90 -sample 1x1");
    pxtest::WriteFileBytes(dir.File("a.jpg"), jpeg);
    std::string hex;
    ASSERT_EQ(0, pxtest::RunPython("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); im.draft('YCbCr', im.size)\n"
                                   "assert im.mode=='YCbCr'\nsys.stdout.write(im.tobytes().hex())",
                                   {dir.File("a.jpg")}, &hex));
    int error = -1;
    const Bytes ours = pxtest::ReadJpeg(jpeg, 24, 4, nullptr, nullptr, &error);
    EXPECT_EQ(pxtest::HexOf(ours), hex);
    const Bytes stored = Cjpeg(pxtest::MakePnm(16, 8, 3), "-quality 90 -rgb");
    EXPECT_EQ(pxtest::ReadJpeg(stored, 24, 4, nullptr, nullptr, &error), Djpeg(stored));
}

// Four-component files: raw samples with flag 1 at 32 bits, else multiplied out
// to RGB against K. Pillow writes plain CMYK, ImageMagick YCCK; both tools
// store Adobe's inverted samples, which Pillow's own reading undoes.
TEST(JpegRead, CmykAndYcck) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow missing";
    const Bytes cmykPixels = pxtest::PseudoRandomBytes(9 * 5 * 4, 7);
    const Bytes cmyk = pxtest::PillowEncode(cmykPixels, "CMYK", 9, 5, "JPEG", "quality=95");
    const Bytes ycck = pxtest::RunTool("convert-im6.q16 {in} -colorspace CMYK -quality 95 jpg:{out}", pxtest::MakePnm(9, 5, 3));
    ASSERT_FALSE(cmyk.empty());
    ASSERT_FALSE(ycck.empty());
    for (const Bytes *file : {&cmyk, &ycck}) {
        SCOPED_TRACE(file == &cmyk ? "CMYK" : "YCCK");
        UINT32 bpp = 0, space = 0, coding = 0, w = 0, h = 0;
        {
            pxtest::MemorySource s(*file);
            ASSERT_TRUE(_PX3GetJPGDimsEx2(s.Handle(), &w, &h, &bpp, &space, &coding, nullptr));
            EXPECT_EQ(bpp, 32u);
            EXPECT_EQ(space, file == &cmyk ? 4u : 5u);
        }
        int error = -1;
        const Bytes raw = pxtest::ReadJpeg(*file, 32, 1, nullptr, nullptr, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(raw.size(), 9u * 5 * 4);
        const Bytes rgb = pxtest::ReadJpeg(*file, 24, 0, nullptr, nullptr, &error);
        ASSERT_EQ(rgb.size(), 9u * 5 * 3);
        for (size_t i = 0; i < 9 * 5; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[i * 3 + c], raw[i * 4 + c] * raw[i * 4 + 3] / 255) << i;
        // As a DIB: 24-bit B, G, R, bottom-up.
        const Bytes dib = pxtest::ReadJpeg(*file, 32, 2, nullptr, nullptr, &error);
        ASSERT_EQ(dib.size(), 40u + 28 * 5);
        EXPECT_EQ(dib[40], rgb[4 * 9 * 3 + 2]);
        EXPECT_EQ(dib[42], rgb[4 * 9 * 3]);

        pxtest::TempDir dir;
        pxtest::WriteFileBytes(dir.File("c.jpg"), *file);
        const std::string hex = pxtest::PillowPixelsHex(dir.File("c.jpg"));
        ASSERT_EQ(hex.size(), raw.size() * 2);
        for (size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(255 - raw[i], std::stoi(hex.substr(i * 2, 2), nullptr, 16)) << i;
    }
}

TEST(JpegRead, HeaderQueries) {
    struct Case {
        const char *cjpeg;
        int channels;
        UINT32 bpp, space, coding;
        ResolutionRecord density;
    } cases[] = {
        {"-quality 80", 3, 24, 3, 0, {1, 1, 0}},
        {"-progressive", 3, 24, 3, 1, {300, 150, 1}},
        {"-arithmetic", 1, 8, 1, 2, {20, 30, 2}},
        {"-arithmetic -progressive", 3, 24, 3, 3, {72, 72, 1}},
    };
    for (const Case &c : cases) {
        const Bytes jpeg = WithDensity(Cjpeg(pxtest::MakePnm(13, 7, c.channels), c.cjpeg), static_cast<int>(c.density.x),
                                       static_cast<int>(c.density.y), static_cast<int>(c.density.unit));
        pxtest::MemorySource s(jpeg);
        UINT32 w = 0, h = 0, bpp = 0, space = 0, coding = 9;
        ResolutionRecord d = {};
        ASSERT_TRUE(_PX3GetJPGDimsEx2(s.Handle(), &w, &h, &bpp, &space, &coding, &d)) << c.cjpeg;
        EXPECT_EQ(w, 13u);
        EXPECT_EQ(h, 7u);
        EXPECT_EQ(bpp, c.bpp);
        EXPECT_EQ(space, c.space) << c.cjpeg;
        EXPECT_EQ(coding, c.coding) << c.cjpeg;
        EXPECT_EQ(d.x, c.density.x);
        EXPECT_EQ(d.y, c.density.y);
        EXPECT_EQ(d.unit, c.density.unit);
        pxtest::MemorySource s2(jpeg);
        EXPECT_TRUE(_PX3GetJPGDims(s2.Handle(), &w, &h, &bpp, nullptr));
        pxtest::MemorySource s3(jpeg);
        EXPECT_TRUE(_PX3GetJPGDimsEx(s3.Handle(), &w, &h, &bpp, &space, nullptr));
        EXPECT_EQ(space, c.space);
    }
}

// Two APP1 markers and a comment: two records of 4 zero bytes + payload in
// file order, one text. APP0, APP15 and empty APPn are not recorded.
TEST(JpegRead, MarkerCapture) {
    Bytes jpeg = Cjpeg(pxtest::MakePnm(8, 8, 3), "");
    Bytes app1a(100), app1b = {'E', 'x', 'i', 'f', 0, 0, 1, 2};
    for (size_t i = 0; i < app1a.size(); ++i) app1a[i] = static_cast<uint8_t>(i * 7);
    jpeg = pxtest::InsertSegment(jpeg, 0xEF, {1, 2, 3});
    jpeg = pxtest::InsertSegment(jpeg, 0xE3, {});
    jpeg = pxtest::InsertSegment(jpeg, 0xE1, app1b);
    jpeg = pxtest::InsertSegment(jpeg, 0xE1, app1a);
    jpeg = pxtest::RunTool("wrjpgcom -comment 'hello there' {in} > {out}", jpeg);
    ASSERT_FALSE(jpeg.empty());
    int error = -1;
    ASSERT_FALSE(pxtest::ReadJpeg(jpeg, 24, 0, nullptr, nullptr, &error).empty());
    ASSERT_EQ(_PX3GetJPGInputMarkerCount(), 2u);
    ASSERT_EQ(_PX3GetJPGInputTextCount(), 1u);
    char *text = _PX3GetJPGInputText(0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello there");
    GlobalFree(text);
    const Bytes *payloads[] = {&app1a, &app1b};
    for (UINT32 i = 0; i < 2; ++i) {
        UINT32 length = 0, id = 0;
        ASSERT_TRUE(_PX3GetJPGInputMarkerInfo(i, &length, &id));
        EXPECT_EQ(length, payloads[i]->size() + 4);
        EXPECT_EQ(id, 0xE1u);
        HGLOBAL data = nullptr;
        ASSERT_TRUE(_PX3GetJPGInputMarker(i, &data, &length, &id));
        Bytes expected(4, 0);
        expected.insert(expected.end(), payloads[i]->begin(), payloads[i]->end());
        EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), expected);
        GlobalFree(data);
    }
    // A header read replaces the lists.
    pxtest::MemorySource plain(Cjpeg(pxtest::MakePnm(8, 8, 3), ""));
    UINT32 w, h, bpp;
    ASSERT_TRUE(_PX3GetJPGDims(plain.Handle(), &w, &h, &bpp, nullptr));
    EXPECT_EQ(_PX3GetJPGInputMarkerCount(), 0u);
    EXPECT_EQ(_PX3GetJPGInputTextCount(), 0u);
}

TEST(JpegRead, LineReader) {
    const Bytes jpeg = Cjpeg(pxtest::MakePnm(11, 6, 3), "-quality 85");
    const Bytes rgb = Djpeg(jpeg);
    pxtest::MemorySource s(jpeg);
    UINT32 w = 0, h = 0;
    // Flags 2 and 8 do nothing here: plain R, G, B rows.
    void *lines = _PX3InitReadJPGLines(s.Handle(), &w, &h, 24, 2 | 8);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(h, 6u);
    Bytes row(33);
    for (UINT32 y = 0; y < h; ++y) {
        UINT32 index = 99;
        ASSERT_TRUE(_PX3ReadNextJPGLine(lines, row.data(), &index));
        EXPECT_EQ(index, y);
        EXPECT_EQ(0, std::memcmp(row.data(), &rgb[y * 33], 33)) << y;
    }
    EXPECT_TRUE(_PX3DestroyReadJPGLines(lines));
}

// A row past the last (24), no row buffer (5), a reader destroyed early
// (finishing fails with 3, the handle is freed all the same), no reader (5).
TEST(JpegRead, LineReaderRefusals) {
    const Bytes jpeg = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    pxtest::MemorySource s(jpeg);
    UINT32 w = 0, h = 0;
    void *lines = _PX3InitReadJPGLines(s.Handle(), &w, &h, 24, 0);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(h, 8u);
    Bytes row(24);
    for (UINT32 y = 0; y < h; ++y) ASSERT_TRUE(_PX3ReadNextJPGLine(lines, row.data(), nullptr));
    EXPECT_FALSE(_PX3ReadNextJPGLine(lines, row.data(), nullptr));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_FALSE(_PX3ReadNextJPGLine(lines, nullptr, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3DestroyReadJPGLines(lines));
    EXPECT_EQ(_PX3GetLastError(), 0);

    pxtest::MemorySource s2(jpeg);
    lines = _PX3InitReadJPGLines(s2.Handle(), &w, &h, 24, 0);
    ASSERT_TRUE(_PX3ReadNextJPGLine(lines, row.data(), nullptr));
    EXPECT_FALSE(_PX3DestroyReadJPGLines(lines));
    EXPECT_EQ(_PX3GetLastError(), 3);
    EXPECT_FALSE(_PX3DestroyReadJPGLines(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// Flag 0x10 leaves the source just after the JPEG stream.
TEST(JpegRead, SeekBackLeavesSourceAfterStream) {
    Bytes jpeg = Cjpeg(pxtest::MakePnm(8, 8, 3), "");
    const size_t end = jpeg.size();
    jpeg.insert(jpeg.end(), {'T', 'A', 'I', 'L'});
    for (UINT32 flags : {0x10u, 0u}) {
        pxtest::MemorySource s(jpeg);
        UINT32 w, h;
        void *image = _PX3ReadJPG(s.Handle(), &w, &h, 24, flags);
        ASSERT_NE(image, nullptr);
        GlobalFree(image);
        UINT32 pos = 0;
        ASSERT_TRUE(_PX3GetPos(s.Handle(), &pos));
        if (flags)
            EXPECT_EQ(pos, end);
        else
            EXPECT_EQ(pos, jpeg.size());
    }
}

// A stream of many 4096-byte reads, with bytes after it, from memory and from
// a file: the rows equal djpeg's, and without flag 0x10 the source stands
// after the 4096-byte read that held the EOI, with it just after the EOI.
TEST(JpegRead, LongStreamsLeaveSourceWhereReadsStopped) {
    const Bytes jpeg = Cjpeg(pxtest::MakePnm(640, 480, 3), "-quality 95");
    ASSERT_GT(jpeg.size(), 100000u);
    const Bytes rows = Djpeg(jpeg);
    Bytes withTail = jpeg;
    withTail.resize(jpeg.size() + 150000, 'x');
    const UINT32 afterReads = UINT32((jpeg.size() + 4095) / 4096 * 4096);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("long.jpg"), withTail);
    for (bool file : {false, true})
        for (UINT32 flags : {0x10u, 0u}) {
            SCOPED_TRACE(testing::Message() << (file ? "file" : "memory") << " flags " << flags);
            pxtest::MemorySource memory(withTail);
            HPX3IO source = file ? _PX3OpenFileSource(dir.File("long.jpg").c_str()) : memory.Handle();
            ASSERT_NE(source, nullptr);
            UINT32 w = 0, h = 0;
            void *image = _PX3ReadJPG(source, &w, &h, 24, flags);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(Bytes(static_cast<uint8_t *>(image), static_cast<uint8_t *>(image) + rows.size()), rows);
            GlobalFree(image);
            UINT32 pos = 0;
            EXPECT_TRUE(_PX3GetPos(source, &pos));
            EXPECT_EQ(pos, flags ? UINT32(jpeg.size()) : afterReads);
            if (file) _PX3CloseSource(source);
        }
}

int g_cancelAfter = 0;
BOOL PX_STDCALL CancelAfter(INT32 row, INT32, UINT_PTR) { return row < g_cancelAfter ? TRUE : FALSE; }

// A cancel after the second row: 14, those rows as djpeg decodes them
// (committed beside the file), the rest zero.
TEST(JpegRead, CancelReturnsRowsSoFar) {
    const Bytes jpeg = pxtest::DataFile("libcodecs/data/grey4x5.jpg");
    const Bytes grey = pxtest::PnmPixels(pxtest::DataFile("libcodecs/data/grey4x5.pgm"));
    g_cancelAfter = 1;
    _PX3SetCallback(CancelAfter, 0);
    int error = -1;
    const Bytes image = pxtest::ReadJpeg(jpeg, 8, 0, nullptr, nullptr, &error);
    _PX3SetCallback(nullptr, 0);
    EXPECT_EQ(error, 14);
    ASSERT_EQ(image.size(), 20u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), Bytes(grey.begin(), grey.begin() + 8));
    EXPECT_EQ(Bytes(image.begin() + 8, image.end()), Bytes(12, 0));
}

// Truncated data: libjpeg warns (to the debug sink, not stderr), fills the
// rest of the image and the read succeeds.
TEST(JpegRead, TruncatedFileDecodesWithoutStderr) {
    const Bytes jpeg = pxtest::DataFile("libcodecs/data/rgb32q90.jpg");
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2));
    testing::internal::CaptureStderr();
    int error = -1;
    const Bytes image = pxtest::ReadJpeg(cut, 24, 0, nullptr, nullptr, &error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(image.size(), 32u * 32 * 3);
}

// Corrupt or empty input through every reading entry point ends with the
// entry's error code, never a crash; so do a missing or foreign source and a
// missing output.
TEST(JpegRead, CorruptInputThroughEveryEntry) {
    const Bytes good = pxtest::DataFile("libcodecs/data/rgb16.jpg");
    Bytes badHuffman = good;
    for (size_t i = 0; i + 1 < badHuffman.size(); ++i)  // DHT counts summing past 256
        if (badHuffman[i] == 0xFF && badHuffman[i + 1] == 0xC4) {
            std::memset(&badHuffman[i + 5], 0xFF, 16);
            break;
        }
    const Bytes noHeight = pxtest::WithFrameSize(good, 16, 0);
    const Bytes inputs[] = {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes(good.begin(), good.begin() + 20),
                            badHuffman, noHeight};
    for (const Bytes &input : inputs) {
        SCOPED_TRACE(input.size());
        pxtest::MemorySource s1(input);
        UINT32 w, h, bpp, space, coding;
        EXPECT_EQ(_PX3ReadJPG(s1.Handle(), &w, &h, 24, 0), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 9);
        pxtest::MemorySource s2(input);
        EXPECT_EQ(_PX3InitReadJPGLines(s2.Handle(), &w, &h, 24, 0), nullptr);
        EXPECT_EQ(_PX3GetLastError(), 9);
        pxtest::MemorySource s3(input);
        EXPECT_FALSE(_PX3GetJPGDimsEx2(s3.Handle(), &w, &h, &bpp, &space, &coding, nullptr));
        EXPECT_EQ(_PX3GetLastError(), 9);
        pxtest::MemorySource s4(input);
        HGLOBAL profile = nullptr;
        UINT32 length = 0;
        EXPECT_FALSE(_PX3GetICCProfile(s4.Handle(), 0, &profile, &length, 0));
    }
    UINT32 w, h;
    EXPECT_EQ(_PX3ReadJPG(nullptr, &w, &h, 24, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
    int notAHandle = 0;
    EXPECT_EQ(_PX3ReadJPG(&notAHandle, &w, &h, 24, 0), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 38);
    // A header query without a place for the height: 5.
    pxtest::MemorySource s(good);
    UINT32 bpp;
    EXPECT_FALSE(_PX3GetJPGDims(s.Handle(), &w, nullptr, &bpp, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// A frame of 65000 x 65000: its header reads and a line reader, which needs
// one row, opens; a whole image (12 GB at 24 bits, past any 32-bit size) is
// refused for want of memory (1) before a row is decoded.
TEST(JpegRead, WholeImageTooBigForMemory) {
    const Bytes huge = pxtest::WithFrameSize(pxtest::DataFile("libcodecs/data/rgb16.jpg"), 65000, 65000);
    for (UINT32 flags : {0u, 2u, 8u}) {
        UINT32 w = 0, h = 0;
        int error = -1;
        EXPECT_TRUE(pxtest::ReadJpeg(huge, 24, flags, &w, &h, &error).empty()) << flags;
        EXPECT_EQ(error, 1) << flags;
        EXPECT_EQ(w | h, 0u) << flags;
    }
    pxtest::MemorySource s(huge);
    UINT32 w = 0, h = 0, bpp = 0, space = 0, coding = 0;
    ASSERT_TRUE(_PX3GetJPGDimsEx2(s.Handle(), &w, &h, &bpp, &space, &coding, nullptr));
    EXPECT_EQ(w, 65000u);
    EXPECT_EQ(h, 65000u);
    pxtest::MemorySource s2(huge);
    void *lines = _PX3InitReadJPGLines(s2.Handle(), &w, &h, 24, 0);
    ASSERT_NE(lines, nullptr) << _PX3GetLastError();
    EXPECT_FALSE(_PX3DestroyReadJPGLines(lines));  // not finished
    EXPECT_EQ(_PX3GetLastError(), 3);
}

// Corrupt entropy-coded data is a warning: the image comes back.
TEST(JpegRead, CorruptScanDataStillDecodes) {
    Bytes jpeg = pxtest::DataFile("libcodecs/data/rgb64q90.jpg");
    for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 40; ++i) jpeg[i] = static_cast<uint8_t>(i * 13);
    testing::internal::CaptureStderr();
    int error = -1;
    const Bytes image = pxtest::ReadJpeg(jpeg, 24, 0, nullptr, nullptr, &error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(image.size(), 64u * 64 * 3);
}

}  // namespace
