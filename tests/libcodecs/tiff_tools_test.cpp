// Written files read by independent tools, appending, and reads from two
// threads at once.
#include "pexilar30.h"
#include "support/data_files.h"
#include "support/io_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/oracle.h"
#include "support/tiff_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tiffio.h>

namespace {

using pxtest::Bytes;

TEST(TiffWriteTools, IccProfileTiffdumpAndAppend) {
    const Bytes icc = pxtest::DataFile("libcodecs/data/srgb.icc");
    ASSERT_TRUE(_PX3SetOutputICCProfile(icc.data(), static_cast<UINT32>(icc.size()), 0));
    const Bytes file = pxtest::WriteTiffBytes(Bytes(3 * 4 * 3, 60), 4, 3, 24, nullptr, 8, 0);
    // The profile is a setting that outlasts the write, so it is taken back here to keep it out of
    // files written later.
    _PX3SetOutputICCProfile(nullptr, 0, 0);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(pxtest::RunTool("exiftool -b -ICC_Profile {in} > {out}", file), icc);
    pxtest::MemorySource src(file);
    HGLOBAL data = nullptr;
    UINT32 length = 0;
    ASSERT_TRUE(_PX3GetICCProfile(src, 0, &data, &length, 0));
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), icc);
    GlobalFree(data);
    // tiffdump lists the writer's tags as stored.
    pxtest::TempDir dir;
    const std::string path = dir.File("a.tif");
    pxtest::WriteFileBytes(path, file);
    std::string dump;
    ASSERT_EQ(pxtest::RunCommand("tiffdump " + path, &dump), 0);
    // tiffdump shows the count and the text's start: the whole text and its 0.
    const std::string software = std::string("Pexilar (PX 3.0.42.1), using ") + TIFFGetVersion();
    EXPECT_NE(dump.find("Software (305) ASCII (2) " + std::to_string(software.size() + 1) + "<Pexilar (PX 3.0.42.1), u"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("ICC Profile (34675) UNDEFINED (7) " + std::to_string(icc.size()) + "<"), std::string::npos);
    // A page appended to the file through a destination opened for appending.
    HPX3IO dest = _PX3OpenFileDest(path.c_str(), TRUE);
    ASSERT_NE(dest, nullptr);
    const Bytes grey(4 * 2, 9);
    RGBQUAD pal[256] = {};
    // Flag 1 adds the page behind the existing ones and needs a destination opened for appending,
    // hence the TRUE above. The palette's colours do not matter, since the 8-bit read below
    // returns the stored sample bytes.
    EXPECT_GT(_PX3WriteTIFF(dest, grey.data(), 4, 2, 8, pal, 1, nullptr, 2 | 1), 0u);
    // Closed before the file is read back, so the destination holds nothing of the new page any
    // more.
    _PX3CloseDest(dest);
    const Bytes both = pxtest::ReadFileBytes(path);
    pxtest::MemorySource twoPages(both);
    EXPECT_EQ(_PX3GetTIFFPageCount(twoPages), 2u);
    // Page index 1 is the appended page; the 24-bit one stays at 0.
    EXPECT_EQ(pxtest::ReadTiffBytes(both, 8, 1).pixels, grey);
}

TEST(TiffReadThreads, TwoThreadsReadAtOnce) {
    // An ImageMagick LZW file, committed.
    const Bytes a = pxtest::DataFile("libcodecs/data/tiff/lzw_23x17.tif");
    const Bytes expected = pxtest::ReadTiffBytes(a, 32).pixels;
    // Failed reads give empty pixels, which would all equal an empty reference.
    ASSERT_FALSE(expected.empty());
    // Each thread writes only its own element, and the main thread reads them after both joins, so
    // no lock is needed.
    bool same[2] = {false, false};
    auto read = [&](int i) {
        bool ok = true;
        // The && stops further reads after the first mismatch, and ok then stays false.
        for (int k = 0; k < 20; ++k) ok = ok && pxtest::ReadTiffBytes(a, 32).pixels == expected;
        same[i] = ok;
        // Runs on the reading thread itself, after its last read.
        _PX3ThreadExit();
    };
    std::thread t1(read, 0), t2(read, 1);
    t1.join();
    t2.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
