/*
 * Checks that ICC profiles survive the trip into and out of JPEG APP2 segments, and that sources
 * without one are told apart by error code. WriteWithProfile sets the output profile, encodes a
 * small image and removes the profile again; GetProfile then reads the bytes back from memory. The
 * output profile stays set between writes, so a test that sets one must remove it before a later
 * write that should carry none. Pillow serves as an independent reader and writer for the same
 * layout.
 */
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

namespace {

using pxtest::Bytes;

struct IccResult {
    BOOL ok;
    int error;
    Bytes profile;
};

IccResult GetProfile(const Bytes &file) {
    pxtest::MemorySource source(file);
    // Block and length start with junk so that a call which leaves its outputs untouched is
    // noticed: a failing read has to set the handle to null and the length to 0.
    HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
    UINT32 length = 7;
    IccResult r;
    r.ok = _PX3GetICCProfile(source.Handle(), 0, &block, &length, 0);
    r.error = _PX3GetLastError();
    if (block) {
        r.profile.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + length);
        GlobalFree(block);
    } else {
        EXPECT_EQ(length, 0u);
    }
    return r;
}

Bytes WriteWithProfile(const Bytes &profile) {
    EXPECT_TRUE(_PX3SetOutputICCProfile(profile.data(), static_cast<UINT32>(profile.size()), 0));
    Bytes file = pxtest::WriteJpeg(pxtest::PnmPixels(pxtest::MakePnm(8, 8, 3)), 8, 8, 75, 24);
    // This removal reports FALSE, as SetOutputProfile checks, so its result is not tested here.
    _PX3SetOutputICCProfile(nullptr, 0, 0);
    return file;
}

// Profiles are split into APP2 chunks of at most 65519 bytes, numbered k of N,
// and read back whole; Pillow reads the same profile from our files.
TEST(IccProfile, ChunksAndRoundTrip) {
    struct Case {
        size_t size;
        // Expected data bytes per chunk. A segment's 16-bit length covers itself (2), the
        // identifier (12) and two number bytes, leaving 65535 - 16 = 65519; so 70000 gives 65519 +
        // 4481, and 65520 spills one byte into a second chunk.
        std::vector<size_t> chunks;
    } cases[] = {{70000, {65519, 4481}}, {65519, {65519}}, {65520, {65519, 1}}, {1, {1}}, {200000, {65519, 65519, 65519, 3443}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Seeding with the size keeps each case repeatable, and varied bytes make swapped or
        // repeated chunks show up in the final comparison.
        const Bytes profile = pxtest::PseudoRandomBytes(c.size, static_cast<uint32_t>(c.size));
        const Bytes file = WriteWithProfile(profile);
        ASSERT_FALSE(file.empty());
        std::vector<size_t> sizes;
        for (const pxtest::Segment &s : pxtest::JpegSegments(file)) {
            if (s.marker != 0xE2) continue;
            ASSERT_EQ(Bytes(s.payload.begin(), s.payload.begin() + 12), Bytes({'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0}));
            // Chunk numbers start at 1; sizes holds the chunks already seen, so its count plus one
            // is the number due now.
            EXPECT_EQ(s.payload[12], sizes.size() + 1);
            EXPECT_EQ(s.payload[13], c.chunks.size());
            sizes.push_back(s.payload.size() - 14);
        }
        EXPECT_EQ(sizes, c.chunks);
        const IccResult r = GetProfile(file);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.profile, profile);
    }
}

TEST(IccProfile, CrossCheckWithPillow) {
    if (!pxtest::PythonHas({"PIL", "PIL.ImageCms"})) GTEST_SKIP() << "Pillow missing";
    pxtest::TempDir dir;
    // Pillow embeds a real sRGB profile padded past one chunk.
    ASSERT_EQ(0, pxtest::RunPython("import sys\nfrom PIL import Image, ImageCms\n"
                                   "p = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()\n"
                                   "p = p + bytes(70000)\nopen(sys.argv[2], 'wb').write(p)\n"
                                   "Image.new('RGB', (8, 8), (9, 99, 199)).save(sys.argv[1], icc_profile=p)",
                                   {dir.File("pil.jpg"), dir.File("pil.icc")}));
    // Python saved the exact bytes it embedded, so this is the reference for both directions. The
    // 70000 zeros appended there force at least two chunks whatever the size of the sRGB profile.
    const Bytes pillowProfile = pxtest::ReadFileBytes(dir.File("pil.icc"));
    const IccResult r = GetProfile(pxtest::ReadFileBytes(dir.File("pil.jpg")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.profile, pillowProfile);
    // The same profile written by us carries the same APP2 chunks as Pillow's.
    const Bytes ours = WriteWithProfile(pillowProfile);
    // Whole payloads are compared in file order, so the identifier, numbering, split points and
    // data must all agree.
    std::vector<Bytes> oursChunks, theirs;
    for (const auto &s : pxtest::JpegSegments(ours))
        if (s.marker == 0xE2) oursChunks.push_back(s.payload);
    for (const auto &s : pxtest::JpegSegments(pxtest::ReadFileBytes(dir.File("pil.jpg"))))
        if (s.marker == 0xE2) theirs.push_back(s.payload);
    EXPECT_EQ(oursChunks, theirs);
    pxtest::WriteFileBytes(dir.File("ours.jpg"), ours);
    EXPECT_EQ(pxtest::PillowEval(dir.File("ours.jpg"), "im.info['icc_profile'] == open(a[0], 'rb').read()",
                                 {dir.File("pil.icc")}),
              "True\n");
}

TEST(IccProfile, SourcesWithoutProfile) {
    const Bytes plain = pxtest::DataFile("libcodecs/data/rgb8.jpg");
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    struct Case {
        Bytes file;
        // Error 0 next to a FALSE result means the JPEG was readable but holds no profile; a
        // nonzero code means the source itself was refused.
        int error;
    } cases[] = {
        {plain, 0},
        {pxtest::InsertSegment(plain, 0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1}), 0},  // no bytes
        {pxtest::InsertSegment(plain, 0xE2, Bytes(30, 'x')), 0},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, 5},
        {png, 15},  // a PNG cut inside its IHDR
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, 20},  // no IFD at its offset
        {{0xFF, 0xD8, 0xFF, 0x00}, 9},
    };
    for (const Case &c : cases) {
        const IccResult r = GetProfile(c.file);
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.profile.empty());
    }
}

TEST(IccProfile, SetOutputProfile) {
    EXPECT_FALSE(_PX3SetOutputICCProfile(nullptr, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 1);
    // A null pointer with a nonzero length is a bad argument, error 5, unlike the null and 0 pair
    // above, which gives error 1.
    EXPECT_FALSE(_PX3SetOutputICCProfile(nullptr, 5, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A profile that needs more than 255 chunks cannot be numbered: the JPEG
    // write is refused rather than writing a wrong chunk count.
    const Bytes huge(65519u * 255 + 1, 3);
    ASSERT_TRUE(_PX3SetOutputICCProfile(huge.data(), static_cast<UINT32>(huge.size()), 0));
    pxtest::MemoryDest dest;
    const Bytes rgb = pxtest::PnmPixels(pxtest::MakePnm(8, 8, 3));
    EXPECT_EQ(_PX3WriteJPG(dest.Handle(), rgb.data(), 8, 8, 75, 24, nullptr, 0), 0u);
    EXPECT_EQ(_PX3GetLastError(), 4);
    // Length 0 removes the profile: later files carry none.
    EXPECT_FALSE(_PX3SetOutputICCProfile(huge.data(), 0, 0));
    const Bytes file = pxtest::WriteJpeg(rgb, 8, 8, 75, 24);
    for (const auto &s : pxtest::JpegSegments(file)) EXPECT_NE(s.marker, 0xE2);
}

}  // namespace
