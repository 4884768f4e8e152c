// TIFF queries and tag reading: dimensions, pages, one-bit pages, tag values
// as VARIANTs and data blocks, against tiffinfo-made files and exiftool.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/io_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using pxtest::Bytes;
using pxtest::RawField;
using pxtest::SimplePage;

// One value per character plus the final 0, which TIFF counts as part of an ASCII field: "maker"
// becomes 6 values.
std::vector<uint64_t> Ascii(const std::string &s) {
    std::vector<uint64_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

TEST(TiffQuery, DimsPagesAndOneBit) {
    // The first page stores its vertical resolution as 144/2, so the 72 expected in res.y shows
    // that the fraction is divided out. Its 24 bits per pixel are 3 samples of 8 bits.
    const Bytes rgb = pxtest::MakeRawTiff(
        {SimplePage(5, 3, 8, 3, 2, Bytes(45, 1), {{282, 5, {72, 1}}, {283, 5, {144, 2}}, {296, 3, {2}}}),
         SimplePage(16, 2, 1, 1, 0, Bytes(4, 0)), SimplePage(2, 2, 8, 1, 1, Bytes(4, 0))});
    pxtest::MemorySource src(rgb);
    UINT32 w = 9, h = 9, bpp = 9;
    ResolutionRecord res{};
    ASSERT_TRUE(_PX3GetTIFFDims(src, 0, &w, &h, &bpp, &res));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(bpp, 24u);
    EXPECT_EQ(res.x, 72u);
    EXPECT_EQ(res.y, 72u);
    EXPECT_EQ(res.unit, 2u);
    // Queries read from where the source stands.
    EXPECT_FALSE(_PX3GetTIFFDims(src, 0, &w, &h, &bpp, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 20);
    // w still held 5 from the first call, so 0 shows that a failed query clears it.
    EXPECT_EQ(w, 0u);
    _PX3Seek(src, 0, 0);
    // Pages count from 0, so 3 is one past the last of the three.
    EXPECT_FALSE(_PX3GetTIFFDims(src, 3, &w, &h, &bpp, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    _PX3Seek(src, 0, 0);
    EXPECT_EQ(_PX3GetTIFFPageCount(src), 3u);
    _PX3Seek(src, 0, 0);
    EXPECT_TRUE(_PX3IsOneBitTIFF(src, 1));
    _PX3Seek(src, 0, 0);
    // Page 2 has 8-bit samples: the answer FALSE comes with error 28, so the return value alone
    // does not tell "not one-bit" from a failed read.
    EXPECT_FALSE(_PX3IsOneBitTIFF(src, 2));
    EXPECT_EQ(_PX3GetLastError(), 28);
    pxtest::MemorySource bmp(Bytes{'B', 'M', 0, 0, 0, 0});
    // The two queries report the same non-TIFF bytes differently: 2 here, 20 from the page count.
    EXPECT_FALSE(_PX3IsOneBitTIFF(bmp, 0));
    EXPECT_EQ(_PX3GetLastError(), 2);
    EXPECT_EQ(_PX3GetTIFFPageCount(bmp), 0u);
    EXPECT_EQ(_PX3GetLastError(), 20);
    EXPECT_EQ(_PX3GetTIFFPageCount(nullptr), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    // An IFD chain that loops ends the count, and BigTIFF is refused.
    pxtest::MemorySource loop(pxtest::MakeRawTiff({SimplePage(1, 1, 8, 1, 1, {0}), SimplePage(1, 1, 8, 1, 1, {0})},
                                                 {false, true}));
    // Only an upper bound is asserted: the walk has to stop within the two directories, whatever
    // count it settles on.
    EXPECT_LE(_PX3GetTIFFPageCount(loop), 2u);
    // A little-endian BigTIFF header: version 43 instead of 42, 8-byte offsets, the first
    // directory at 16, and there an 8-byte entry count of 0.
    Bytes big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pxtest::MemorySource bigSrc(big);
    EXPECT_EQ(_PX3GetTIFFPageCount(bigSrc), 0u);
    EXPECT_EQ(_PX3GetLastError(), 20);
}

TEST(TiffQuery, TagsAsVariants) {
    const Bytes file = pxtest::MakeRawTiff({SimplePage(
        4, 1, 8, 4, 5, Bytes(16, 0),
        {{270, 2, Ascii("caf\xe9")}, {305, 2, Ascii("maker")}, {332, 3, {1}}, {274, 3, {6}}, {282, 5, {300, 4}},
         {338, 3, {2}}})});
    struct Case {
        int tag;
        BOOL ok;
        int error;
        // Checked on failures too. Absent 296 and 322 keep a numeric type with value 0, 300 gives
        // VT_NULL, and absent 271 gives a null VT_BSTR with error 1 instead of 54. The type need
        // not follow the file's: 332 is stored as a SHORT but comes back as VT_UI4.
        VARTYPE vt;
        double number;  // numeric value expected
        std::u16string text;
    } cases[] = {
        {256, TRUE, 0, VT_UI4, 4, u""},   {258, TRUE, 0, VT_UI2, 8, u""},   {274, TRUE, 0, VT_UI2, 6, u""},
        {332, TRUE, 0, VT_UI4, 1, u""},   {282, TRUE, 0, VT_R4, 75, u""},   {296, FALSE, 54, VT_UI2, 0, u""},
        {322, FALSE, 54, VT_UI4, 0, u""}, {34665, FALSE, 54, VT_UI4, 0, u""}, {300, FALSE, 54, VT_NULL, 0, u""},
        {270, TRUE, 0, VT_BSTR, 0, u"caf\u00e9"}, {305, TRUE, 0, VT_BSTR, 0, u"maker"},
        {271, FALSE, 1, VT_BSTR, 0, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // A new source for each tag puts the read position back at the start, where the query has
        // to begin.
        pxtest::MemorySource src(file);
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(_PX3GetTIFFTag(src, 0, c.tag, &v), c.ok);
        EXPECT_EQ(_PX3GetLastError(), c.error);
        EXPECT_EQ(v.vt, c.vt);
        if (c.vt == VT_UI4) {
            EXPECT_EQ(v.ulVal, c.number);
        }
        if (c.vt == VT_UI2) {
            EXPECT_EQ(v.uiVal, c.number);
        }
        if (c.vt == VT_R4) {
            // Exact comparison works because 300/4 is 75, which a float holds without rounding.
            EXPECT_EQ(v.fltVal, c.number);
        }
        if (c.vt == VT_BSTR) {
            if (c.ok) {
                ASSERT_NE(v.bstrVal, nullptr);
                // The length comes from the BSTR itself, so a final 0 kept as a character would
                // fail the comparison. Byte 0xE9 has to arrive as the single character U+00E9.
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(v.bstrVal), SysStringLen(v.bstrVal)), c.text);
            } else {
                EXPECT_EQ(v.bstrVal, nullptr);
            }
        }
        VariantClear(&v);
    }
    pxtest::MemorySource src(file);
    VARIANT v;
    VariantInit(&v);
    // ExtraSamples comes back as an array even with one value, hence the upper bound of 0 below.
    ASSERT_TRUE(_PX3GetTIFFTag(src, 0, 338, &v));
    ASSERT_EQ(v.vt, VT_ARRAY | VT_UI2);
    LONG ub = -1;
    ASSERT_EQ(SafeArrayGetUBound(v.parray, 1, &ub), S_OK);
    EXPECT_EQ(ub, 0);
    void *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(v.parray, &data), S_OK);
    EXPECT_EQ(*static_cast<uint16_t *>(data), 2);
    // The access locks the array, and VariantClear fails on a locked one, so this has to come
    // before it.
    SafeArrayUnaccessData(v.parray);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

// A grey pixel with an ICC profile and Annotations (32932) of 3 bytes.
Bytes FileWithBinaryTags(const Bytes &icc) {
    // The raw maker takes field values as 64-bit numbers, so each byte is widened. Types 7 and 1
    // are one byte wide, which keeps the stored count equal to the byte length the queries return.
    std::vector<uint64_t> profile(icc.begin(), icc.end()), notes = {1, 2, 3};
    return pxtest::MakeRawTiff({SimplePage(1, 1, 8, 1, 1, {0}, {{34675, 7, profile}, {32932, 1, notes}})});
}

TEST(TiffQuery, BinaryTagsAndTheirRefusals) {
    const Bytes icc = pxtest::DataFile("libcodecs/data/srgb.icc");
    ASSERT_FALSE(icc.empty());
    const Bytes file = FileWithBinaryTags(icc);
    pxtest::MemorySource src(file);
    HGLOBAL data = nullptr;
    UINT32 length = 0;
    ASSERT_TRUE(_PX3GetTIFFBinaryTag(src, 0, 34675, &data, &length, 0));
    ASSERT_EQ(length, icc.size());
    // The handle is used as a pointer without GlobalLock, which works only for fixed global
    // memory. The block belongs to the caller, who frees it with GlobalFree.
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), icc);
    GlobalFree(data);
    _PX3Seek(src, 0, 0);
    ASSERT_TRUE(_PX3GetTIFFAnnotationsTag(src, 0, &data, &length, 0));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(static_cast<uint8_t *>(data)[2], 3);
    GlobalFree(data);
    struct Case {
        int tag;
        int error;
    } cases[] = {{256, 17}, {700, 54}, {333, 17}, {338, 17}};
    for (const Case &c : cases) {
        _PX3Seek(src, 0, 0);
        // A non-null marker, so that the nullptr expected below shows the failure cleared the
        // handle. Likewise length still holds 3 from the annotations when the loop starts.
        data = reinterpret_cast<HGLOBAL>(1);
        EXPECT_FALSE(_PX3GetTIFFBinaryTag(src, 0, c.tag, &data, &length, 0)) << c.tag;
        EXPECT_EQ(_PX3GetLastError(), c.error) << c.tag;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
    }
    // A null source gives 38 here, where the page count gives 5.
    EXPECT_FALSE(_PX3GetTIFFAnnotationsTag(nullptr, 0, &data, &length, 0));
    EXPECT_EQ(_PX3GetLastError(), 38);
    // The ICC profile export reads the same tag, on any page.
    _PX3Seek(src, 0, 0);
    ASSERT_TRUE(_PX3GetICCProfile(src, 0, &data, &length, 0));
    EXPECT_EQ(length, icc.size());
    GlobalFree(data);
}

// exiftool finds the same profile in the file.
TEST(TiffQuery, ProfileTagEqualsExiftool) {
    const Bytes icc = pxtest::DataFile("libcodecs/data/srgb.icc");
    // Without this check an empty profile could match empty tool output, and the test would pass
    // with nothing compared.
    ASSERT_FALSE(icc.empty());
    EXPECT_EQ(pxtest::RunTool("exiftool -b -ICC_Profile {in} > {out}", FileWithBinaryTags(icc)), icc);
}

}  // namespace
