// The iCCP profile of a PNG: written from the thread's output profile, read
// back byte for byte.
#include "core/thread_state.h"
#include "libcodecs/png/png_codec.h"
#include "pexilar30.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int ReadProfile(const std::vector<uint8_t> &file, std::vector<uint8_t> &profile) {
    HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
    CPXIO io(src);
    PngCodec codec;
    HGLOBAL block = nullptr;
    UINT32 length = 0;
    BOOL ok = codec.ReadIccProfile(io, &block, &length);
    EXPECT_EQ(ok != FALSE, codec.error == 0);
    if (block) {
        profile.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + length);
        EXPECT_EQ(GlobalSize(block), length);
        GlobalFree(block);
    }
    _PX3CloseSource(src);
    return codec.error;
}

TEST(PngIcc, ProfileRoundTripsAndMissingProfileIs66) {
    std::vector<uint8_t> srgb = pxtest::ReadFileBytes(std::string(PX3_SOURCE_DIR) + "/tests/libcodecs/data/srgb.icc");
    ASSERT_FALSE(srgb.empty());
    CPXThreadState &state = *GetThreadState();
    std::memcpy(state.outputIccProfile.SetSize(int(srgb.size())), srgb.data(), srgb.size());
    std::vector<uint8_t> rgb(2 * 2 * 3, 50);
    int error = -1;
    std::vector<uint8_t> file = pxtest::WritePngBytes(rgb.data(), 2, 2, 6, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    state.outputIccProfile.Release();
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

    profile.clear();
    EXPECT_EQ(ReadProfile(pxtest::ReadFileBytes(pxtest::PngSuite("basn2c08.png")), profile), 66);
    EXPECT_TRUE(profile.empty());
    EXPECT_EQ(ReadProfile(pxtest::ReadFileBytes(pxtest::PngSuite("xhdn0g08.png")), profile), 15);
}

}  // namespace
