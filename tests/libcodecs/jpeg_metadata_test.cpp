/*
 * Checks the JPEG settings and the marker and text lists that the library keeps in per-thread
 * state. The tests change that state through the public calls and look at the stored result
 * directly through Jpeg(). Decoding fills the input lists, a copy call carries them to the output
 * lists, and encoding writes those into the file. The state outlives a single test, so the tests
 * clear the output lists they fill.
 */
#include "core/thread_state.h"
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using pxtest::Bytes;

// Resolves to the calling thread's own settings, so the same call on another thread reaches a
// different object.
JpegThreadSettings &Jpeg() { return GetThreadState()->jpeg; }

TEST(JpegSettings, StoredAsClamped) {
    ASSERT_TRUE(_PX3SetJPGSmoothingFactor(250));
    EXPECT_EQ(Jpeg().smoothing, 100);
    ASSERT_TRUE(_PX3SetJPGSmoothingFactor(99));
    EXPECT_EQ(Jpeg().smoothing, 99);
    _PX3SetJPGSmoothingFactor(0);

    // Each factor is clamped to 1..4: 0 becomes 1, while 7 and 5 become 4. 0xFFFFFFFF must become
    // 4, which shows an unsigned comparison; taken as -1 it would end up as 1.
    const UINT32 h[10] = {0, 7, 2, 3, 4, 5, 1, 1, 1, 1}, v[10] = {1, 1, 4, 0xFFFFFFFF, 1, 1, 1, 1, 1, 2};
    ASSERT_TRUE(_PX3SetJPGDownsampleFactors(h, v));
    const int hs[10] = {1, 4, 2, 3, 4, 4, 1, 1, 1, 1}, vs[10] = {1, 1, 4, 4, 1, 1, 1, 1, 1, 2};
    EXPECT_EQ(Jpeg().customSampling, 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Jpeg().hSampling[i], hs[i]) << i;
        EXPECT_EQ(Jpeg().vSampling[i], vs[i]) << i;
    }
    // A null array succeeds and switches custom sampling off, so customSampling is what shows the
    // state, not the array contents.
    ASSERT_TRUE(_PX3SetJPGDownsampleFactors(h, nullptr));
    EXPECT_EQ(Jpeg().customSampling, 0);
    EXPECT_EQ(Jpeg().hSampling[1], 4);  // the arrays keep their values

    // Unlike smoothing and sampling, the DCT method and the scale factors are stored as given,
    // even 7 or -3.
    ASSERT_TRUE(_PX3SetJPGDCT(7));
    EXPECT_EQ(Jpeg().dctMethod, 7);
    _PX3SetJPGDCT(0);
    ASSERT_TRUE(_PX3SetJPGDCTScaleFactors(-3, 0));
    EXPECT_EQ(Jpeg().scaleNum, -3);
    _PX3SetJPGDCTScaleFactors(1, 1);
}

TEST(JpegMetadata, OutputListsRefuseBadArguments) {
    _PX3ClearJPGOutputMarkers();
    const BYTE data[3] = {1, 2, 3};
    struct Case {
        const BYTE *data;
        UINT32 length, id;
        BOOL result;
        // The change in list length shows that zero-length data succeeds without adding an entry,
        // even with a null pointer. 0x1E1 is refused although its low byte is the valid 0xE1, so
        // the id is not cut to 8 bits.
        int error, added;
    } cases[] = {
        {data, 3, 0xE1, TRUE, 0, 1},   {data, 3, 0xEF, TRUE, 0, 1},  {data, 3, 0xE0, TRUE, 0, 1},
        {data, 3, 0xFE, TRUE, 0, 1},   {data, 0, 0xE1, TRUE, 0, 0},  {nullptr, 0, 0xE1, TRUE, 0, 0},
        {nullptr, 3, 0xE1, FALSE, 5, 0}, {data, 3, 0xC0, FALSE, 5, 0}, {data, 3, 0xDA, FALSE, 5, 0},
        {data, 3, 0x1E1, FALSE, 5, 0},
    };
    for (const Case &c : cases) {
        const int before = Jpeg().outputMarkers.Count();
        EXPECT_EQ(_PX3AddJPGOutputMarker(c.data, c.length, c.id), c.result) << std::hex << c.id;
        EXPECT_EQ(_PX3GetLastError(), c.error) << std::hex << c.id;
        EXPECT_EQ(Jpeg().outputMarkers.Count() - before, c.added) << std::hex << c.id;
    }
    EXPECT_TRUE(_PX3ClearJPGOutputMarkers());
    EXPECT_FALSE(_PX3AddJPGOutputText(nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // An empty text is stored as an entry, whereas an empty marker is not.
    EXPECT_TRUE(_PX3AddJPGOutputText(""));
    EXPECT_EQ(Jpeg().outputText.Count(), 1);
    EXPECT_TRUE(_PX3ClearJPGOutputText());
}

// Input records are read out whole (prefix included) and copied to the output
// lists without their prefix, so a write reproduces the source's payloads.
TEST(JpegMetadata, InputToOutputCopy) {
    Bytes jpeg = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    jpeg = pxtest::InsertSegment(jpeg, 0xE1, exif);
    jpeg = pxtest::InsertSegment(jpeg, 0xFE, {'n', 'o', 't', 'e'});
    int error = -1;
    ASSERT_FALSE(pxtest::ReadJpeg(jpeg, 24, 0, nullptr, nullptr, &error).empty());
    // Only the 0xE1 segment counts here; the 0xFE comment goes to the text list.
    ASSERT_EQ(_PX3GetJPGInputMarkerCount(), 1u);

    // Nonzero start values make the clearing on failure visible. Index 1 is just past the single
    // entry, and length | id is 0 only if both are.
    UINT32 length = 9, id = 9;
    HGLOBAL data = reinterpret_cast<HGLOBAL>(1);
    EXPECT_FALSE(_PX3GetJPGInputMarker(1, &data, &length, &id));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length | id, 0u);
    // No place for the copy: refused, and the other outputs cleared as for
    // any failure.
    length = id = 9;
    EXPECT_FALSE(_PX3GetJPGInputMarker(0, nullptr, &length, &id));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(length | id, 0u);
    // As a signed number this index would be -1 and slip past a plain upper-bound check.
    EXPECT_FALSE(_PX3GetJPGInputMarkerInfo(0xFFFFFFFF, &length, &id));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3GetJPGInputText(1), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);

    _PX3AddJPGOutputText("replaced");
    // The copy replaces the output lists instead of appending: after two runs each list still has
    // one entry, and "replaced" has given way to "note". It returns 0 on success.
    for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(_PX3CopyJPGInputMetadataToOutputMetadata(), 0u);
    EXPECT_EQ(_PX3GetLastError(), 0);
    ASSERT_EQ(Jpeg().outputMarkers.Count(), 1);
    ASSERT_EQ(Jpeg().outputText.Count(), 1);
    EXPECT_EQ(Jpeg().outputText.At(0)->text, "note");
    // The write takes its markers from the output lists, so they may be cleared only afterwards.
    const Bytes out = pxtest::WriteJpeg(pxtest::PnmPixels(pxtest::MakePnm(8, 8, 3)), 8, 8, 75, 24);
    _PX3ClearJPGOutputText();
    _PX3ClearJPGOutputMarkers();
    // Ends up holding the comparison for the last 0xE1 segment. The payload must equal the
    // source's with its Exif prefix, which the write has to put back.
    bool found = false;
    for (const pxtest::Segment &s : pxtest::JpegSegments(out))
        if (s.marker == 0xE1) found = s.payload == exif;
    EXPECT_TRUE(found);

    EXPECT_TRUE(_PX3ClearJPGInputMarkers());
    EXPECT_TRUE(_PX3ClearJPGInputText());
    EXPECT_EQ(_PX3GetJPGInputMarkerCount() + _PX3GetJPGInputTextCount(), 0u);
}

TEST(JpegMetadata, ListsArePerThread) {
    ASSERT_TRUE(_PX3AddJPGOutputText("main thread"));
    // The start value 99 proves that the thread really stored its count; join makes the value
    // ready to read.
    size_t otherCount = 99;
    std::thread([&] {
        otherCount = GetThreadState()->jpeg.outputText.Count();
        _PX3ThreadExit();
    }).join();
    EXPECT_EQ(otherCount, 0u);
    _PX3ClearJPGOutputText();
}

}  // namespace
