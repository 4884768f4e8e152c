#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

namespace {

using pxtest::Bytes;

// A cjpeg file with APP1, APP2, APP13, APP3 in front of its JFIF marker and
// a comment (from wrjpgcom) just before the frame header; committed as
// libcodecs/data/markers16.jpg.
Bytes RichJpeg() {
    Bytes jpeg = pxtest::RunTool("cjpeg -quality 70 -outfile {out} {in}", pxtest::MakePnm(16, 16, 3));
    jpeg = pxtest::InsertSegment(jpeg, 0xE3, {3, 3});
    jpeg = pxtest::InsertSegment(jpeg, 0xED, {'P', 'h', 'o', 't', 'o'});
    jpeg = pxtest::InsertSegment(jpeg, 0xE2, {'I', 'C', 'C'});
    jpeg = pxtest::InsertSegment(jpeg, 0xE1, {'E', 'x', 'i', 'f', 0, 0});
    return pxtest::RunTool("wrjpgcom -comment 'old comment' {in} > {out}", jpeg);
}

Bytes Rewrite(const Bytes &in, UINT32 flags, BOOL *result = nullptr, int *error = nullptr) {
    pxtest::MemorySource source(in);
    pxtest::MemoryDest dest;
    BOOL ok = _PX3CopyJPGWithNewMarkers(source.Handle(), dest.Handle(), flags);
    if (result) *result = ok;
    if (error) *error = _PX3GetLastError();
    return dest.Written();
}

std::vector<int> Markers(const Bytes &file) {
    std::vector<int> out;
    for (const pxtest::Segment &s : pxtest::JpegSegments(file)) out.push_back(s.marker);
    return out;
}

// Keeping everything and adding a comment is what wrjpgcom does; dropping the
// old comments is wrjpgcom -replace.
TEST(JpegMarkerRewriter, EqualsWrjpgcom) {
    const Bytes jpeg = RichJpeg();
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(_PX3AddJPGOutputText("new text"));
    EXPECT_EQ(Rewrite(jpeg, 1 | 2), pxtest::RunTool("wrjpgcom -comment 'new text' {in} > {out}", jpeg));
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(Rewrite(jpeg, 2), pxtest::RunTool("wrjpgcom -replace -comment 'new text' {in} > {out}", jpeg));
    _PX3ClearJPGOutputText();
}

TEST(JpegMarkerRewriter, FlagsChooseWhatStays) {
    const Bytes jpeg = RichJpeg();
    const std::vector<int> original = Markers(jpeg);
    ASSERT_EQ(std::vector<int>(original.begin(), original.begin() + 9),
              (std::vector<int>{0xE1, 0xE2, 0xED, 0xE3, 0xE0, 0xDB, 0xDB, 0xFE, 0xC0}));
    struct Case {
        UINT32 flags;
        std::vector<int> kept;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {0xE1, 0xE2, 0xED, 0xE3, 0xE0}},
        {2 | 8, {0xE2, 0xED, 0xE3, 0xE0}},
        {2 | 8 | 0x10 | 0x20, {0xE3, 0xE0}},
        {8 | 0x10 | 0x20, {}},
    };
    for (const Case &c : cases) {
        std::vector<int> expected = c.kept;
        expected.insert(expected.end(), {0xDB, 0xDB});
        if (c.flags & 1) expected.push_back(0xFE);
        expected.insert(expected.end(), {0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA});
        const Bytes out = Rewrite(jpeg, c.flags);
        EXPECT_EQ(Markers(out), expected) << c.flags;
        // The image data is untouched.
        EXPECT_EQ(Bytes(out.end() - 200, out.end()), Bytes(jpeg.end() - 200, jpeg.end()));
    }
}

// New comments, the ICC chunks and the output markers go in that order before
// SOF, or with flag 4 before SOS, after the tables that follow SOF; in a file
// without either, before EOI.
TEST(JpegMarkerRewriter, InsertionPointAndOrder) {
    const Bytes jpeg = pxtest::DataFile("libcodecs/data/markers16.jpg");
    _PX3AddJPGOutputText("c");
    const BYTE app9[] = {9};
    _PX3AddJPGOutputMarker(app9, 1, 0xE9);
    const Bytes profile(10, 0x5A);
    _PX3SetOutputICCProfile(profile.data(), 10, 0);
    EXPECT_EQ(Markers(Rewrite(jpeg, 0x400)), (std::vector<int>{0xDB, 0xDB, 0xFE, 0xE2, 0xE9, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    EXPECT_EQ(Markers(Rewrite(jpeg, 4)), (std::vector<int>{0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xFE, 0xE9, 0xDA}));
    // Without frame header or scan the new markers stand before EOI.
    const Bytes headersOnly = {0xFF, 0xD8, 0xFF, 0xE1, 0, 3, 1, 0xFF, 0xD9};
    EXPECT_EQ(Rewrite(headersOnly, 0), (Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'c', 0xFF, 0xE9, 0, 3, 9, 0xFF, 0xD9}));
    _PX3ClearJPGOutputText();
    _PX3ClearJPGOutputMarkers();
    _PX3SetOutputICCProfile(nullptr, 0, 0);
}

TEST(JpegMarkerRewriter, MalformedSources) {
    const Bytes jpeg = pxtest::DataFile("libcodecs/data/markers16.jpg");
    struct Case {
        Bytes in;
        UINT32 flags;
        BOOL result;
        int error;
    } cases[] = {
        {{'G', 'I', 'F', '8'}, 0, FALSE, 9},
        {{}, 0, FALSE, 9},
        {Bytes(jpeg.begin(), jpeg.begin() + 25), 0, FALSE, 3},  // cut inside the comment or APP1
        {{0xFF, 0xD8, 0xFF, 0xE1, 0, 1, 0xFF, 0xD9}, 0, FALSE, 9},          // length below 2
        {{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, 0, FALSE, 9},                      // SOS without SOF
        {{0xFF, 0xD8, 0x00, 0x11, 0x22}, 0, FALSE, 3},                      // garbage to the end
        {{0xFF, 0xD8, 0xFF, 0xFF}, 0, FALSE, 3},                            // fill bytes to the end
        {{0xFF, 0xD8, 1, 2, 0xFF, 0xFE, 0, 3, 'x', 0xFF, 0xD9}, 1, TRUE, 0},  // garbage dropped
    };
    for (const Case &c : cases) {
        BOOL ok = 2;
        int error = -1;
        const Bytes out = Rewrite(c.in, c.flags, &ok, &error);
        EXPECT_EQ(ok, c.result) << c.in.size();
        EXPECT_EQ(error, c.error) << c.in.size();
        if (ok) {
            EXPECT_EQ(out, (Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'x', 0xFF, 0xD9}));
        }
    }
    // A destination that refuses bytes is reported (4), as is an output marker
    // whose length does not fit 16 bits (nothing written then).
    pxtest::MemorySource source(jpeg);
    pxtest::MemoryDest tiny(64);
    EXPECT_FALSE(_PX3CopyJPGWithNewMarkers(source.Handle(), tiny.Handle(), 1 | 2));
    EXPECT_EQ(_PX3GetLastError(), 4);
    const Bytes big(65534, 7);
    _PX3AddJPGOutputMarker(big.data(), 65534, 0xEA);
    BOOL ok = 2;
    int error = -1;
    EXPECT_TRUE(Rewrite(jpeg, 0, &ok, &error).empty());
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(error, 4);
    _PX3ClearJPGOutputMarkers();
    EXPECT_FALSE(_PX3CopyJPGWithNewMarkers(source.Handle(), nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    int notAHandle = 0;
    EXPECT_FALSE(_PX3CopyJPGWithNewMarkers(source.Handle(), &notAHandle, 0));
    EXPECT_EQ(_PX3GetLastError(), 38);
}

}  // namespace
