// Lossless transformations, checked byte for byte against Debian's jpegtran
// (`-copy all`), which does the same coefficient rearrangements.
#include "libcodecs/jpeg/jpeg_transform.h"
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pxtest::Bytes;

Bytes Cjpeg(int width, int height, int channels, const std::string &options) {
    return pxtest::RunTool("cjpeg " + options + " -outfile {out} {in}", pxtest::MakePnm(width, height, channels, 7));
}

Bytes Jpegtran(const Bytes &file, const std::string &options) {
    return pxtest::RunTool("jpegtran -copy all " + options + " -outfile {out} {in}", file);
}

struct Result {
    BOOL ok = FALSE;
    int error = -1;
    Bytes bytes;
};

Result Transform(const Bytes &file, UINT32 flags, const RECT *crop = nullptr) {
    pxtest::MemorySource source(file);
    pxtest::MemoryDest dest;
    Result r;
    r.ok = crop ? _PX3JPGTransformCrop(source, dest, crop, flags) : _PX3JPGTransform(source, dest, flags);
    r.error = _PX3GetLastError();
    r.bytes = dest.Written();
    return r;
}

// jpegtran's options for a transform code of the exports.
std::string JpegtranOptions(UINT32 flags) {
    static const char *const kOps[] = {"",           "-flip horizontal", "-flip vertical", "-transverse",
                                       "-transpose", "-rotate 90",       "-rotate 180",    "-rotate 270"};
    const UINT32 code = flags & 0xFF;
    std::string o = code < 8 ? kOps[code] : "";
    if (!(flags & 0x200)) o += " -trim";
    if (flags & 0x100) o += " -grayscale";
    if (flags & 0x400) o += " -progressive";
    return o;
}

void SizeOf(const Bytes &jpeg, UINT32 &width, UINT32 &height) {
    pxtest::MemorySource source(jpeg);
    UINT32 bpp = 0;
    width = height = 0;
    _PX3GetJPGDims(source, &width, &height, &bpp, nullptr);
}

// An Exif APP1 payload: "Exif\0\0", a TIFF header in the given byte order,
// IFD0 with the Exif IFD pointer, and an Exif IFD with the pixel dimensions
// as SHORT or LONG values.
Bytes MakeExif(bool bigEndian, bool longValues, UINT32 width, UINT32 height) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](UINT32 v) {
        const BYTE hi = static_cast<BYTE>(v >> 8), lo = static_cast<BYTE>(v);
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    };
    auto u32 = [&](UINT32 v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    auto value = [&](UINT32 type, UINT32 v) {
        if (type == 3) {
            u16(v);
            u16(0);
        } else {
            u32(v);
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(0x2A);
    u32(8);
    // IFD0: Orientation, ExifIFD pointer.
    u16(2);
    u16(0x0112), u16(3), u32(1), value(3, 1);
    u16(0x8769), u16(4), u32(1), u32(8 + 2 + 2 * 12 + 4);
    u32(0);
    // Exif IFD: ExifVersion, PixelXDimension, PixelYDimension.
    const UINT32 type = longValues ? 4 : 3;
    u16(3);
    u16(0x9000), u16(7), u32(4), b.insert(b.end(), {'0', '2', '3', '0'});
    u16(0xA002), u16(type), u32(1), value(type, width);
    u16(0xA003), u16(type), u32(1), value(type, height);
    u32(0);
    return b;
}

// A JPEG from cjpeg with its JFIF APP0 replaced by an Exif APP1.
Bytes ExifFirst(const Bytes &jpeg, const Bytes &exif) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const size_t app0 = 4 + ((jpeg[4] << 8) | jpeg[5]) - 2 + 2;  // SOI, then the APP0 segment
    Bytes rest(jpeg.begin() + static_cast<ptrdiff_t>(app0), jpeg.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return pxtest::InsertSegment(out, 0xE1, exif);
}

// YCCK from our writer: no Debian tool writes it.
Bytes OurYcck() { return pxtest::WriteJpeg(pxtest::PseudoRandomBytes(37 * 21 * 4, 3), 37, 21, 80, 32, 2); }

struct Fixture {
    const char *name;
    Bytes bytes;
};

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> f;
    f.push_back({"1x1 2x2", Cjpeg(1, 1, 3, "-sample 2x2")});
    f.push_back({"17x9 1x1", Cjpeg(17, 9, 3, "-sample 1x1")});
    f.push_back({"17x9 2x1", Cjpeg(17, 9, 3, "-sample 2x1")});
    f.push_back({"17x9 1x2", Cjpeg(17, 9, 3, "-sample 1x2")});
    f.push_back({"100x60 2x2", Cjpeg(100, 60, 3, "-sample 2x2")});
    f.push_back({"100x60 2x1 progressive", Cjpeg(100, 60, 3, "-sample 2x1 -progressive")});
    f.push_back({"100x60 1x2 arithmetic", Cjpeg(100, 60, 3, "-sample 1x2 -arithmetic")});
    f.push_back({"100x60 2x2 restart", Cjpeg(100, 60, 3, "-sample 2x2 -restart 1")});
    f.push_back({"100x60 grey", Cjpeg(100, 60, 1, "-grayscale")});
    f.push_back({"37x21 grey declared 2x2", Cjpeg(37, 21, 1, "-grayscale -sample 2x2")});
    f.push_back({"37x21 CMYK", pxtest::RunTool("convert {in} -colorspace CMYK -quality 80 jpeg:{out}",
                                                pxtest::MakePnm(37, 21, 3, 9))});
    f.push_back({"37x21 YCCK", OurYcck()});
    const Bytes plain = Cjpeg(100, 60, 3, "-sample 2x2");
    f.push_back({"100x60 comments",
                 pxtest::RunTool("wrjpgcom -comment 'first' {in} | wrjpgcom -comment 'second' > {out}", plain)});
    f.push_back({"100x60 Exif first MM LONG", ExifFirst(plain, MakeExif(true, true, 100, 60))});
    f.push_back({"100x60 Exif after JFIF", pxtest::InsertSegment(plain, 0xE1, MakeExif(false, false, 100, 60))});
    return f;
}

const std::vector<Fixture> &SharedFixtures() {
    static const std::vector<Fixture> fixtures = Fixtures();
    return fixtures;
}

// Every transform code, trimmed and with the partial edges kept, on every
// sampling, coding and colour space.
TEST(JpegTransform, EveryCodeEqualsJpegtran) {
    for (const Fixture &f : SharedFixtures()) {
        for (UINT32 code = 0; code <= 7; ++code)
            for (UINT32 keep : {0u, 0x200u}) {
                const UINT32 flags = code | keep;
                SCOPED_TRACE(std::string(f.name) + " " + JpegtranOptions(flags));
                const Result r = Transform(f.bytes, flags);
                EXPECT_TRUE(r.ok);
                EXPECT_EQ(r.error, 0);
                EXPECT_EQ(r.bytes, Jpegtran(f.bytes, JpegtranOptions(flags)));
            }
    }
}

// Greyscale and progressive output, alone and together, with and without a
// rearrangement.
TEST(JpegTransform, GreyAndProgressiveEqualJpegtran) {
    const std::vector<Fixture> &f = SharedFixtures();
    const Bytes *files[] = {&f[4].bytes, &f[6].bytes, &f[8].bytes, &f[13].bytes};
    for (const Bytes *file : files)
        for (UINT32 flags : {0x100u, 0x400u, 0x500u, 0x105u, 0x401u, 0x503u, 0x306u, 0x702u}) {
            SCOPED_TRACE(JpegtranOptions(flags));
            const Result r = Transform(*file, flags);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.error, 0);
            EXPECT_EQ(r.bytes, Jpegtran(*file, JpegtranOptions(flags)));
        }
}

TEST(JpegTransform, CropEqualsJpegtranAndWidensToWholeMcus) {
    const std::vector<Fixture> &f = SharedFixtures();
    struct Case {
        RECT crop;
        UINT32 width, height;  // of the output of the 100 x 60 file with 16 x 16 iMCUs
    } cases[] = {
        {{10, 20, 60, 60}, 60, 44},
        {{0, 0, 100, 60}, 100, 60},
        {{16, 16, 100, 60}, 84, 44},
        {{99, 59, 100, 60}, 4, 12},
        {{0, 0, 1, 1}, 1, 1},
        {{33, 0, 34, 60}, 2, 60},
    };
    for (const Case &c : cases) {
        const RECT &k = c.crop;
        const std::string geometry = " -crop " + std::to_string(k.right - k.left) + "x" +
                                     std::to_string(k.bottom - k.top) + "+" + std::to_string(k.left) + "+" +
                                     std::to_string(k.top);
        SCOPED_TRACE(geometry);
        for (const Bytes *file : {&f[4].bytes, &f[5].bytes, &f[13].bytes}) {
            const Result r = Transform(*file, 0, &k);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.error, 0);
            EXPECT_EQ(r.bytes, Jpegtran(*file, geometry));
        }
        UINT32 w, h;
        SizeOf(Transform(f[4].bytes, 0, &k).bytes, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // The low byte is replaced by the crop; greyscale and progressive
        // still apply.
        const Result grey = Transform(f[4].bytes, 0x505, &k);
        EXPECT_TRUE(grey.ok);
        EXPECT_EQ(grey.bytes, Jpegtran(f[4].bytes, geometry + " -grayscale -progressive"));
    }
    // One-component files crop on 8 x 8 iMCUs.
    const RECT k = {3, 9, 30, 20};
    EXPECT_EQ(Transform(f[9].bytes, 0, &k).bytes, Jpegtran(f[9].bytes, "-crop 27x11+3+9"));
}

TEST(JpegTransform, PartValuesOfTheRotation) {
    const Bytes &file = SharedFixtures()[4].bytes;  // 100 x 60, 16 x 16 iMCUs
    UINT32 w, h;
    SizeOf(Transform(file, 5).bytes, w, h);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 100u);
    SizeOf(Transform(file, 5 | 0x200).bytes, w, h);
    EXPECT_EQ(w, 60u);
    EXPECT_EQ(h, 100u);
}

// Crops outside the image, greyscale from CMYK or YCCK, sources that are no
// JPEG or are cut short, a destination that fills up and a frame header too
// big for the memory limit all fail with 9. The files are SharedFixtures()
// 4 (100 x 60), 10 (CMYK), 11 (YCCK) and 1 (17 x 9), committed.
TEST(JpegTransform, RefusedRequestsFailWithNine) {
    const Bytes file = pxtest::DataFile("libcodecs/data/rgb100x60.jpg");
    const RECT bad[] = {{-5, 0, 10, 10}, {0, -1, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}, {0, 0, 101, 60},
                        {0, 0, 100, 61}, {100, 0, 101, 60}, {0, 60, 10, 61}, {90, 0, 80, 10}};
    for (const RECT &k : bad) {
        SCOPED_TRACE(std::to_string(k.left) + "," + std::to_string(k.top) + "," + std::to_string(k.right) + "," +
                     std::to_string(k.bottom));
        const Result r = Transform(file, 0, &k);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 9);
    }
    // Greyscale needs YCbCr or grey.
    for (const Bytes &fourComponents : {pxtest::DataFile("libcodecs/data/cmyk37x21-magick.jpg"), OurYcck()}) {
        const Result r = Transform(fourComponents, 0x100);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 9);
    }
    // Not a JPEG, an empty source, a file cut inside its header.
    const Bytes cut(file.begin(), file.begin() + 120);
    for (const Bytes &damaged : {Bytes{'B', 'M', 0, 0}, Bytes{}, cut}) {
        const Result r = Transform(damaged, 1);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 9);
    }
    // A destination that fills up is a libjpeg write error.
    {
        pxtest::MemorySource source(file);
        pxtest::MemoryDest small(200);
        EXPECT_FALSE(_PX3JPGTransform(source, small, 5));
        EXPECT_EQ(_PX3GetLastError(), 9);
    }
    // A header claiming 65000 x 65000 fails on the memory limit before its
    // coefficient arrays are allocated.
    const Bytes huge = pxtest::WithFrameSize(pxtest::DataFile("libcodecs/data/rgb17x9.jpg"), 65000, 65000);
    const Result r = Transform(huge, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 9);
}

TEST(JpegTransform, ArgumentsAndHandles) {
    const Bytes file = pxtest::DataFile("libcodecs/data/rgb17x9.jpg");  // SharedFixtures()[1]
    pxtest::MemorySource source(file);
    pxtest::MemoryDest dest;
    int w = -1, h = -1;
    EXPECT_FALSE(_PX3JPGTransform(nullptr, dest, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3JPGTransform(source, nullptr, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3JPGTransformCrop(source, dest, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetJPGMCUSize(source, nullptr, &h));
    EXPECT_EQ(_PX3GetLastError(), 5);
    int junk = 0;
    HPX3IO foreign = reinterpret_cast<HPX3IO>(&junk);
    EXPECT_FALSE(_PX3JPGTransform(source, foreign, 1));
    EXPECT_EQ(_PX3GetLastError(), 38);
    EXPECT_FALSE(_PX3JPGTransform(foreign, dest, 1));
    EXPECT_EQ(_PX3GetLastError(), 38);
    EXPECT_FALSE(_PX3CanDoLosslessTransform(foreign, 1));
    EXPECT_EQ(_PX3GetLastError(), 38);
    EXPECT_FALSE(_PX3GetJPGMCUSize(foreign, &w, &h));
    EXPECT_EQ(_PX3GetLastError(), 38);
    pxtest::MemorySource notJpeg(Bytes(64, 0x55));
    EXPECT_FALSE(_PX3GetJPGMCUSize(notJpeg, &w, &h));
    EXPECT_EQ(_PX3GetLastError(), 9);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// _PX3CanDoLosslessTransform agrees with `jpegtran -perfect`, which refuses
// exactly the transforms that would leave a partial iMCU unmirrored.
TEST(JpegTransform, LosslessCheckAgreesWithJpegtranPerfect) {
    const std::vector<Fixture> &f = SharedFixtures();
    const Bytes aligned = Cjpeg(32, 48, 3, "-sample 2x2");
    const Bytes greyWide = Cjpeg(40, 24, 1, "-grayscale -sample 2x2");  // whole blocks, not whole 16-pixel MCUs
    for (const Bytes *file : {&f[0].bytes, &f[1].bytes, &f[2].bytes, &f[4].bytes, &f[9].bytes, &f[10].bytes,
                              &aligned, &greyWide}) {
        for (UINT32 code = 1; code <= 7; ++code) {
            SCOPED_TRACE(JpegtranOptions(code));
            pxtest::MemorySource source(*file);
            const BOOL ours = _PX3CanDoLosslessTransform(source, code);
            EXPECT_EQ(_PX3GetLastError(), 0);
            pxtest::TempDir dir;
            pxtest::WriteFileBytes(dir.File("in.jpg"), *file);
            const int perfect = pxtest::RunCommand("jpegtran -perfect " + JpegtranOptions(code | 0x200) + " " +
                                                   dir.File("in.jpg") + " > /dev/null 2>&1");
            EXPECT_EQ(ours != FALSE, perfect == 0);
        }
    }
}

TEST(JpegTransform, McuSize) {
    const std::vector<Fixture> &f = SharedFixtures();
    struct Case {
        size_t fixture;
        int width, height;
    } cases[] = {{4, 16, 16}, {1, 8, 8}, {2, 16, 8}, {3, 8, 16}, {8, 8, 8}, {9, 8, 8}, {10, 16, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(f[c.fixture].name);
        pxtest::MemorySource source(f[c.fixture].bytes);
        int w = 0, h = 0;
        EXPECT_TRUE(_PX3GetJPGMCUSize(source, &w, &h));
        EXPECT_EQ(_PX3GetLastError(), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

// exiftool writes the Exif block; after a quarter turn it reads the new size
// back, and the output has no JFIF header.
TEST(JpegTransform, ExifDimensionsFollowTheNewSize) {
    const Bytes exif = pxtest::RunTool(
        "exiftool -q -ExifImageWidth=100 -ExifImageHeight=60 -JFIF:all= -o {out} {in}", SharedFixtures()[4].bytes);
    ASSERT_FALSE(exif.empty());
    const Result r = Transform(exif, 5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, Jpegtran(exif, "-rotate 90 -trim"));
    for (const pxtest::Segment &s : pxtest::JpegSegments(r.bytes)) EXPECT_NE(s.marker, 0xE0);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("t.jpg"), r.bytes);
    std::string out;
    pxtest::RunCommand("exiftool -s -n -ExifImageWidth -ExifImageHeight " + dir.File("t.jpg"), &out);
    EXPECT_NE(out.find("ExifImageWidth                  : 48"), std::string::npos) << out;
    EXPECT_NE(out.find("ExifImageHeight                 : 100"), std::string::npos) << out;
}

// The TIFF block is hostile input: each cut of it is patched only where the
// entry lies wholly inside (ASan checks that nothing past the cut is read),
// and malformed headers and offsets leave it unchanged.
TEST(JpegTransform, PatchExifDimensionsStaysInsideTheBlock) {
    for (bool big : {false, true}) {
        const Bytes app1 = MakeExif(big, false, 100, 60);
        const Bytes tiff(app1.begin() + 6, app1.end());
        Bytes expected = MakeExif(big, true, 48, 100);
        expected.erase(expected.begin(), expected.begin() + 6);
        // The Exif IFD starts at 38; PixelXDimension is its second entry.
        const size_t xEnd = 38 + 2 + 2 * 12, yEnd = xEnd + 12;
        for (size_t cut = 0; cut <= tiff.size(); ++cut) {
            SCOPED_TRACE(cut);
            std::vector<BYTE> block(tiff.begin(), tiff.begin() + static_cast<ptrdiff_t>(cut));
            PatchExifDimensions(block.data(), static_cast<UINT32>(cut), 48, 100);
            for (size_t i = 0; i < cut; ++i) {
                const bool patched = (i >= xEnd - 12 && i < xEnd && cut >= xEnd) || (i >= yEnd - 12 && i < yEnd && cut >= yEnd);
                ASSERT_EQ(block[i], patched ? expected[i] : tiff[i]) << "byte " << i;
            }
        }
        Bytes whole = tiff;
        PatchExifDimensions(whole.data(), static_cast<UINT32>(whole.size()), 48, 100);
        EXPECT_EQ(whole, expected);
    }
    const Bytes app1 = MakeExif(false, false, 100, 60);
    const Bytes tiff(app1.begin() + 6, app1.end());
    struct Damage {
        size_t at;
        BYTE value;
    } damages[] = {
        {0, 'M'},         // mixed byte order mark
        {2, 0x2B},        // not 42
        {6, 0x01},        // IFD0 offset above 16 bits
        {4, 0xFF},        // IFD0 offset past the block
        {8, 0x00},        // IFD0 with no entries
        {10 + 12, 0x68},  // no Exif IFD pointer
        {10 + 12 + 10, 1},    // Exif IFD pointer above 16 bits
        {10 + 12 + 8, 0xF0},  // Exif IFD pointer past the block
        {38, 1},          // Exif IFD with one entry
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.at);
        Bytes block = tiff;
        block[d.at] = d.value;
        const Bytes before = block;
        PatchExifDimensions(block.data(), static_cast<UINT32>(block.size()), 48, 100);
        EXPECT_EQ(block, before);
    }
}

std::vector<std::pair<int, int>> g_progress;
int g_cancelAt = -1;

BOOL PX_STDCALL RecordProgress(INT32 row, INT32 count, UINT_PTR) {
    g_progress.emplace_back(row, count);
    return static_cast<int>(g_progress.size()) == g_cancelAt ? FALSE : TRUE;
}

// Progress after each band of block rows, numbered across the components; a
// cancel stops the write and fails with 14 instead of passing off a
// half-rearranged stream as a result.
TEST(JpegTransform, ProgressPerBandAndCancel) {
    const Bytes file = pxtest::DataFile("libcodecs/data/rgb100x60.jpg");  // SharedFixtures()[4]
    _PX3SetCallback(RecordProgress, 0);
    g_progress.clear();
    g_cancelAt = -1;
    // 96 x 48 after trimming: luma 6 block rows in bands of 2, chroma 3 rows.
    EXPECT_TRUE(Transform(file, 6).ok);
    const std::vector<std::pair<int, int>> expected = {{0, 18}, {2, 18}, {4, 18}, {3, 9}, {4, 9},
                                                       {5, 9},  {6, 9},  {7, 9},  {8, 9}};
    EXPECT_EQ(g_progress, expected);
    g_progress.clear();
    EXPECT_TRUE(Transform(file, 0).ok);  // nothing to rearrange
    EXPECT_TRUE(g_progress.empty());
    for (UINT32 flags : {1u, 5u, 0x201u}) {
        g_progress.clear();
        g_cancelAt = 1;
        const Result r = Transform(file, flags);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 14);
        EXPECT_EQ(g_progress.size(), 1u);
    }
    g_cancelAt = -1;
    _PX3SetCallback(nullptr, 0);
}

TEST(JpegTransform, SourcePositionAndLists) {
    const std::vector<Fixture> &f = SharedFixtures();
    const Bytes &commented = f[12].bytes;
    // Read from the source's current position.
    Bytes prefixed = {1, 2, 3, 4, 5, 6, 7};
    prefixed.insert(prefixed.end(), commented.begin(), commented.end());
    {
        pxtest::MemorySource source(prefixed);
        pxtest::MemoryDest dest;
        _PX3Seek(source, 7, 0);
        int w, h;
        UINT32 iw, ih, bpp;
        ASSERT_TRUE(_PX3GetJPGDims(source, &iw, &ih, &bpp, nullptr));
        ASSERT_EQ(_PX3GetJPGInputTextCount(), 2u);
        _PX3Seek(source, 7, 0);
        EXPECT_TRUE(_PX3JPGTransform(source, dest, 2));
        EXPECT_EQ(dest.Written(), Jpegtran(commented, "-flip vertical -trim"));
        EXPECT_EQ(_PX3GetJPGInputTextCount(), 0u);
        EXPECT_EQ(_PX3GetJPGInputMarkerCount(), 0u);
        _PX3Seek(source, 7, 0);
        ASSERT_TRUE(_PX3GetJPGDims(source, &iw, &ih, &bpp, nullptr));
        _PX3Seek(source, 7, 0);
        EXPECT_TRUE(_PX3GetJPGMCUSize(source, &w, &h));
        EXPECT_EQ(_PX3GetJPGInputTextCount(), 0u);
    }
}

}  // namespace
