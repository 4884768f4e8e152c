// The iCCP profile of a PNG: written from the thread's output profile, read
// back byte for byte through _PX3GetICCProfile.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Returns the last error of the read, 0 on success. The profile is replaced only when a block
// comes back, so a caller that reuses the vector must clear it first to tell a refused read from
// an old result.
int ReadProfile(const std::vector<uint8_t> &file, std::vector<uint8_t> &profile) {
    HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
    HGLOBAL block = nullptr;
    UINT32 length = 0;
    BOOL ok = _PX3GetICCProfile(src, 0, &block, &length, 0);
    int error = _PX3GetLastError();
    EXPECT_EQ(ok != FALSE, error == 0);
    if (block) {
        profile.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + length);
        // The block must be exactly as long as the reported length. The caller owns it, so it is
        // copied first and freed after.
        EXPECT_EQ(GlobalSize(block), length);
        GlobalFree(block);
    }
    _PX3CloseSource(src);
    return error;
}

TEST(PngIcc, ProfileRoundTripsAndMissingProfileIs66) {
    std::vector<uint8_t> srgb = pxtest::DataFile("libcodecs/data/srgb.icc");
    ASSERT_FALSE(srgb.empty());
    ASSERT_TRUE(_PX3SetOutputICCProfile(srgb.data(), UINT32(srgb.size()), 0));
    std::vector<uint8_t> rgb(2 * 2 * 3, 50);
    int error = -1;
    std::vector<uint8_t> file = pxtest::WritePngBytes(rgb.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    // The output profile stays set until it is replaced, so it is removed here, ahead of the
    // checks that can leave the test early.
    _PX3SetOutputICCProfile(nullptr, 0, 0);
    ASSERT_EQ(error, 0);
    std::vector<uint8_t> profile;
    EXPECT_EQ(ReadProfile(file, profile), 0);
    EXPECT_EQ(profile, srgb);
    // The ICC read leaves the thread's input text alone.
    EXPECT_TRUE(_PX3AddPNGOutputText("kept", "Note", 0));
    pxtest::PngRead withText = pxtest::ReadPngBytes(
        pxtest::WritePngBytes(rgb.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error), 24, 0);
    _PX3ClearPNGOutputText();
    ASSERT_EQ(_PX3GetPNGInputTextCount(), 1u);
    ReadProfile(file, profile);
    EXPECT_EQ(_PX3GetPNGInputTextCount(), 1u);

    // ReadProfile leaves the vector alone when there is no block, so without this the emptiness
    // check below would see the earlier profile.
    profile.clear();
    EXPECT_EQ(ReadProfile(pxtest::ReadFileBytes(pxtest::PngSuite("basn2c08.png")), profile), 66);
    EXPECT_TRUE(profile.empty());
    EXPECT_EQ(ReadProfile(pxtest::ReadFileBytes(pxtest::PngSuite("xhdn0g08.png")), profile), 15);
}

}  // namespace
