// The TIFF writers and output settings: round trips through our reader and
// ImageMagick, tags read by tiffdump/tiffinfo, the line writer's states,
// multi-page files, output tags, two threads with their own settings.
#include "pexilar30.h"
#include "support/io_fixtures.h"
#include "support/stdcall.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using pxtest::Bytes;

std::string TiffInfo(const Bytes &file) {
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("a.tif"), file);
    std::string out;
    pxtest::RunCommand("tiffinfo -c -D " + dir.File("a.tif") + " 2>&1", &out);
    return out;
}

Bytes Magick(const Bytes &tiff, const char *format) {
    return pxtest::RunTool(std::string("convert tiff:{in} -depth 8 ") + format + ":{out}", tiff);
}

// Three pages of three depths and compressions for _PX3WriteMultiTIFF.
struct ThreePages {
    RGBQUAD pal[256] = {};
    const Bytes a = Bytes(3 * 4 * 4, 1), b = Bytes(4 * 4, 2), c = Bytes(2 * 4, 0xF0);
    // Without palettes the 8-bit second page is refused.
    UINT32 Write(HPX3IO dest, INT32 flags = 0, bool palettes = true) const {
        const BYTE *images[] = {a.data(), b.data(), c.data()};
        const INT32 widths[] = {4, 4, 16}, heights[] = {4, 4, 4}, bits[] = {24, 8, 1}, comp[] = {5, 8, 4};
        const RGBQUAD *pals[] = {nullptr, palettes ? pal : nullptr, nullptr};
        return _PX3WriteMultiTIFF(dest, images, widths, heights, bits, pals, comp, nullptr, 3, flags);
    }
};

VARIANT Var(VARTYPE vt, int64_t v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = vt;
    if (vt == VT_UI1) x.bVal = static_cast<BYTE>(v);
    else if (vt == VT_I2) x.iVal = static_cast<SHORT>(v);
    else if (vt == VT_R4) x.fltVal = static_cast<float>(v);
    else x.lVal = static_cast<LONG>(v);
    return x;
}

TEST(TiffWrite, RoundTripsEveryLayout) {
    const Bytes rgb = pxtest::PseudoRandomBytes(13 * 7 * 4, 5);
    RGBQUAD pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    struct Case {
        int bits, compression, flags, readDepth;
    } cases[] = {
        {24, 1, 0, 24}, {24, 5, 16, 24}, {24, 8, 16, 24}, {24, 32773, 0, 24}, {24, 4, 0, 24},
        {32, 1, 0, 32}, {32, 5, 16, 32}, {8, 1, 0, 8},     {8, 5, 16, 8},     {8, 32771, 0, 8},
        {4, 1, 0, 8},   {4, 5, 16, 8},   {1, 1, 0, 1},     {1, 4, 0, 1},      {1, 3, 8, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.compression) + " " + std::to_string(c.flags));
        const UINT32 rowBytes = (13 * c.bits + 7) / 8;
        Bytes image(rgb.begin(), rgb.begin() + rowBytes * 7);
        int error = -1;
        const Bytes file = pxtest::WriteTiffBytes(image, 13, 7, c.bits, pal, c.compression, c.flags, &error);
        ASSERT_EQ(error, 0);
        ASSERT_FALSE(file.empty());
        auto r = pxtest::ReadTiffBytes(file, c.readDepth);
        ASSERT_EQ(r.error, 0);
        if (c.bits == 4) {
            Bytes unpacked;
            for (UINT32 y = 0; y < 7; ++y)
                for (UINT32 x = 0; x < 13; ++x) {
                    const uint8_t b = image[y * rowBytes + x / 2];
                    unpacked.push_back(x % 2 ? b & 15 : b >> 4);
                }
            EXPECT_EQ(r.pixels, unpacked);
        } else if (c.bits == 1) {
            // Min-is-black pages come back inverted (0 is white in what the
            // reader returns); the bits past the width are not kept.
            if (c.flags & 8) {
                for (uint8_t &b : r.pixels) b = static_cast<uint8_t>(~b);
            }
            for (size_t i = 1; i < image.size(); i += 2) image[i] &= 0xF8;
            for (size_t i = 1; i < r.pixels.size(); i += 2) r.pixels[i] &= 0xF8;
            EXPECT_EQ(r.pixels, image);
        } else {
            EXPECT_EQ(r.pixels, image);
        }
        if (c.bits == 8) {
            EXPECT_EQ(r.palette[200].rgbRed, 100);
        }
        // ImageMagick reads the same pixels for the true-colour layouts.
        if (c.bits == 24) {
            EXPECT_EQ(Magick(file, "rgb"), image);
        }
        const std::string info = TiffInfo(file);
        EXPECT_NE(info.find("Pexilar (PX 3.0.42.1), using LIBTIFF, Version"), std::string::npos) << info;
        if (c.compression == 4 && c.bits == 24) {
            EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos);
        }
        if (c.compression == 4 && c.bits == 1) {
            EXPECT_NE(info.find("CCITT Group 4"), std::string::npos);
        }
        // The predictor goes with 8-bit samples only.
        if ((c.flags & 16) && c.bits != 4) {
            EXPECT_NE(info.find("Predictor: horizontal differencing"), std::string::npos);
        }
    }
}

TEST(TiffWrite, ExactTagValues) {
    RGBQUAD pal[256] = {};
    pal[0] = RGBQUAD{0, 128, 255, 0};  // B 0, G 128, R 255
    int error = -1;
    Bytes file = pxtest::WriteTiffBytes(Bytes(4, 0), 2, 2, 8, pal, 1, 0, &error);
    ASSERT_EQ(error, 0);
    std::string info = TiffInfo(file);
    EXPECT_NE(info.find("       0: 65535 32896     0"), std::string::npos) << info;
    // CMYK pages: photometric 5, InkSet 1, no ExtraSamples.
    file = pxtest::WriteTiffBytes(Bytes(16, 7), 2, 2, 32, nullptr, 1, 4, &error);
    info = TiffInfo(file);
    EXPECT_NE(info.find("separated"), std::string::npos);
    EXPECT_NE(info.find("InkSet: 1"), std::string::npos) << info;
    EXPECT_EQ(info.find("Extra Samples"), std::string::npos);
    // Strip sizes: 0 gives one row a strip, -1 libtiff's choice, JPEG one strip.
    _PX3SetTIFFOutputStripSize(0);
    info = TiffInfo(pxtest::WriteTiffBytes(Bytes(3 * 4 * 9, 1), 4, 9, 24, nullptr, 1, 0, &error));
    EXPECT_NE(info.find("Rows/Strip: 1\n"), std::string::npos);
    _PX3SetTIFFOutputStripSize(-1);
    info = TiffInfo(pxtest::WriteTiffBytes(Bytes(3 * 16 * 16, 1), 16, 16, 24, nullptr, 7, 0, &error));
    EXPECT_NE(info.find("Rows/Strip: 16\n"), std::string::npos) << info;
}

TEST(TiffWrite, RefusalsAndAFullDestination) {
    int error = -1;
    // Errors before anything is written: a palette page without its palette,
    // no pixels, a depth the writer has no layout for.
    EXPECT_TRUE(pxtest::WriteTiffBytes(Bytes(4, 0), 2, 2, 8, nullptr, 1, 0, &error).empty());
    EXPECT_EQ(error, 5);
    EXPECT_TRUE(pxtest::WriteTiffBytes({}, 2, 2, 24, nullptr, 1, 0, &error).empty());
    EXPECT_EQ(error, 5);
    EXPECT_TRUE(pxtest::WriteTiffBytes(Bytes(12, 0), 2, 2, 16, nullptr, 1, 0, &error).empty());
    EXPECT_EQ(error, 5);
    // A destination of 16 bytes: the write fails (4) and returns 0.
    std::vector<uint8_t> small(16);
    HPX3IO dest = _PX3OpenMemoryDest(small.data(), 16, FALSE);
    const Bytes rgb(3 * 8 * 8, 9);
    EXPECT_EQ(_PX3WriteTIFF(dest, rgb.data(), 8, 8, 24, nullptr, 1, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    _PX3CloseDest(dest);
}

TEST(TiffWrite, LineWriterMultiPageAndAppend) {
    pxtest::MemoryDest dest;
    const Bytes row(3 * 5, 40);
    void *lines = _PX3InitWriteTIFFLines(dest, 5, 2, 24, nullptr, 5, nullptr, 0);
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(_PX3WriteNextTIFFLine(lines, row.data()));
    EXPECT_FALSE(_PX3WriteNextTIFFLine(lines, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3WriteNextTIFFLine(lines, row.data()));
    EXPECT_FALSE(_PX3WriteNextTIFFLine(lines, row.data()));
    EXPECT_EQ(_PX3GetLastError(), 24);
    EXPECT_TRUE(_PX3DestroyWriteTIFFLines(lines));
    EXPECT_FALSE(_PX3DestroyWriteTIFFLines(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    auto r = pxtest::ReadTiffBytes(dest.Written(), 24);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.pixels, Bytes(30, 40));

    // Three pages of three depths; then the second page bad.
    const ThreePages pages;
    pxtest::MemoryDest multi;
    ASSERT_GT(pages.Write(multi), 0u);
    const Bytes file = multi.Written();
    pxtest::MemorySource src(file);
    EXPECT_EQ(_PX3GetTIFFPageCount(src), 3u);
    EXPECT_EQ(pxtest::ReadTiffBytes(file, 8, 1).pixels, pages.b);
    pxtest::MemoryDest failing;
    EXPECT_EQ(pages.Write(failing, 0, false), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(failing.Written().empty());
    EXPECT_EQ(pages.Write(multi, 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);  // flag 1 over a destination opened without append

    // Pages from a callback: two pages, then none.
    static int calls;
    calls = 0;
    auto cb = pxtest::Stdcall<[](void **image, INT32 *w, INT32 *h, RGBQUAD **, INT32 *bpp, INT32 *comp2,
                                 ResolutionRecord *res, UINT_PTR user) -> BOOL {
        if (calls++ == 2) return FALSE;
        *image = reinterpret_cast<void *>(user);
        *w = 4;
        *h = 4;
        *bpp = 24;
        *comp2 = 1;
        *res = ResolutionRecord{300, 300, 2};
        return TRUE;
    }>;
    pxtest::MemoryDest viaCb;
    ASSERT_GT(_PX3WriteTiffMultiViaCB(viaCb, cb, reinterpret_cast<UINT_PTR>(pages.a.data()), 0), 0u);
    pxtest::MemorySource cbSrc(viaCb.Written());
    EXPECT_EQ(_PX3GetTIFFPageCount(cbSrc), 2u);
    _PX3Seek(cbSrc, 0, 0);
    UINT32 w, h, bpp;
    ResolutionRecord res{};
    ASSERT_TRUE(_PX3GetTIFFDims(cbSrc, 1, &w, &h, &bpp, &res));
    EXPECT_EQ(res.x, 300u);
}

TEST(TiffWrite, MultiPageFileOpensInPillowWithItsPages) {
    const ThreePages pages;
    pxtest::MemoryDest multi;
    ASSERT_GT(pages.Write(multi), 0u);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("m.tif"), multi.Written());
    EXPECT_EQ(pxtest::PillowEval(dir.File("m.tif"), "im.n_frames"), "3\n");
}

// "mine" as the VT_UI1 values of an ASCII tag, its final 0 included.
std::vector<VARIANT> Mine() {
    std::vector<VARIANT> soft;
    for (char ch : std::string("mine")) soft.push_back(Var(VT_UI1, ch));
    soft.push_back(Var(VT_UI1, 0));
    return soft;
}

// A page written after a tag of a type without a value writer (SBYTE) and a
// Software tag behind it: the walk ends at the first.
Bytes WrittenAfterAnUnwritableType() {
    _PX3ClearTIFFOutputTags();
    VARIANT sbyte = Var(VT_UI1, 1);
    _PX3AddTIFFOutputTag(270, 1, 6, &sbyte);
    _PX3AddTIFFOutputTag(305, 5, 2, Mine().data());
    const Bytes file = pxtest::WriteTiffBytes(Bytes(12, 1), 2, 2, 24, nullptr, 1, 0);
    _PX3ClearTIFFOutputTags();
    return file;
}

// The text of `tag` on the first page, as our reader gives it ("<none>"
// when the page has no such tag, "<not text>" when it is no string).
std::u16string TagText(const Bytes &file, UINT32 tag) {
    pxtest::MemorySource src(file);
    VARIANT v;
    VariantInit(&v);
    if (!_PX3GetTIFFTag(src, 0, tag, &v)) return u"<none>";
    const std::u16string text = v.vt == VT_BSTR ? std::u16string(reinterpret_cast<const char16_t *>(v.bstrVal),
                                                                 SysStringLen(v.bstrVal))
                                                : u"<not text>";
    VariantClear(&v);
    return text;
}

TEST(TiffWrite, OutputTagsAndBlocks) {
    _PX3ClearTIFFOutputTags();
    std::vector<VARIANT> text;
    for (char ch : std::string("hello")) text.push_back(Var(VT_UI1, ch));  // no final 0: ended by the writer
    ASSERT_TRUE(_PX3AddTIFFOutputTag(270, static_cast<INT32>(text.size()), 2, text.data()));
    const std::vector<VARIANT> soft = Mine();
    ASSERT_TRUE(_PX3AddTIFFOutputTag(305, 5, 2, soft.data()));
    VARIANT width = Var(VT_I4, 99);
    ASSERT_TRUE(_PX3AddTIFFOutputTag(256, 1, 4, &width));  // the writer's own: skipped
    VARIANT pages[] = {Var(VT_I2, 3), Var(VT_I2, 7)};
    ASSERT_TRUE(_PX3AddTIFFOutputTag(297, 2, 3, pages));
    VARIANT white[] = {Var(VT_R4, 0), Var(VT_R4, 1)};
    white[0].fltVal = 0.25f;
    white[1].fltVal = 0.5f;
    ASSERT_TRUE(_PX3AddTIFFOutputTag(318, 2, 5, white));
    VARIANT one = Var(VT_I2, 1);
    ASSERT_TRUE(_PX3AddTIFFOutputTag(320, 1, 3, &one));  // ColorMap: refused while writing
    const Bytes xmp = {'<', 'x', '/', '>'};
    ASSERT_TRUE(_PX3SetTIFFBinaryTag(700, xmp.data(), 4, 0));
    int error = -1;
    const Bytes file = pxtest::WriteTiffBytes(Bytes(3 * 4, 1), 2, 2, 24, nullptr, 1, 0, &error);
    EXPECT_EQ(error, 0);
    const std::string info = TiffInfo(file);
    EXPECT_NE(info.find("ImageDescription: hello"), std::string::npos) << info;
    EXPECT_NE(info.find("Software: mine"), std::string::npos);
    EXPECT_NE(info.find("Image Width: 2 "), std::string::npos);
    EXPECT_NE(info.find("Page Number: 3-7"), std::string::npos);
    EXPECT_NE(info.find("White Point: 0.25-0.5"), std::string::npos);
    pxtest::MemorySource src(file);
    HGLOBAL data = nullptr;
    UINT32 length = 0;
    ASSERT_TRUE(_PX3GetTIFFBinaryTag(src, 0, 700, &data, &length, 0));
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), xmp);
    GlobalFree(data);
    _PX3ClearTIFFOutputTags();
    _PX3SetTIFFBinaryTag(700, nullptr, 0, 0);
    // tiffinfo finds no Software of ours after a type without a value writer.
    EXPECT_EQ(TiffInfo(WrittenAfterAnUnwritableType()).find("Software: mine"), std::string::npos);
}

// Tags refused when they are added, or while the page is written; a refusal
// leaves the tags queued before it.
TEST(TiffWrite, OutputTagRefusals) {
    _PX3ClearTIFFOutputTags();
    const std::vector<VARIANT> soft = Mine();
    ASSERT_TRUE(_PX3AddTIFFOutputTag(270, 5, 2, soft.data()));
    EXPECT_FALSE(_PX3AddTIFFOutputTag(270, 2, 2, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3AddTIFFOutputTag(270, -1, 2, soft.data()));
    // The profile has an export of its own.
    const Bytes xmp = {'<', 'x', '/', '>'};
    EXPECT_FALSE(_PX3SetTIFFBinaryTag(34675, xmp.data(), 4, 0));
    EXPECT_EQ(_PX3GetLastError(), 54);
    // The line writer reports the last tag's status (a ColorMap, which the
    // writer's own tags leave no place for).
    VARIANT one = Var(VT_I2, 1);
    ASSERT_TRUE(_PX3AddTIFFOutputTag(320, 1, 3, &one));
    pxtest::MemoryDest dest;
    void *lines = _PX3InitWriteTIFFLines(dest, 2, 1, 24, nullptr, 1, nullptr, 0);
    EXPECT_NE(lines, nullptr);
    EXPECT_EQ(_PX3GetLastError(), 17);
    _PX3DestroyWriteTIFFLines(lines);
    // The whole-image writer goes past the ColorMap; the page has the
    // description queued first and no profile.
    int error = -1;
    const Bytes queued = pxtest::WriteTiffBytes(Bytes(12, 1), 2, 2, 24, nullptr, 1, 0, &error);
    _PX3ClearTIFFOutputTags();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(TagText(queued, 270), u"mine");
    pxtest::MemorySource src(queued);
    HGLOBAL profile = nullptr;
    UINT32 length = 0;
    EXPECT_FALSE(_PX3GetTIFFBinaryTag(src, 0, 34675, &profile, &length, 0));
    // A type without a value writer ends the walk: the Software after it is
    // not written, the writer's own stands.
    const Bytes file = WrittenAfterAnUnwritableType();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(TagText(file, 305).substr(0, 7), u"Pexilar");
    EXPECT_EQ(TagText(file, 270), u"<none>");
}

TEST(TiffWrite, ThreadsKeepTheirSettings) {
    auto write = [](int orientation, Bytes *out) {
        _PX3SetTIFFOrientation(orientation);
        *out = pxtest::WriteTiffBytes(Bytes(12, 1), 2, 2, 24, nullptr, 1, 0);
        _PX3ThreadExit();
    };
    Bytes a, b;
    std::thread t1(write, 3, &a), t2(write, 6, &b);
    t1.join();
    t2.join();
    pxtest::MemorySource sa(a), sb(b);
    VARIANT va, vb;
    ASSERT_TRUE(_PX3GetTIFFTag(sa, 0, 274, &va));
    ASSERT_TRUE(_PX3GetTIFFTag(sb, 0, 274, &vb));
    EXPECT_EQ(va.uiVal, 3);
    EXPECT_EQ(vb.uiVal, 6);
}

}  // namespace
