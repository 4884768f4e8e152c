// What every reader shares: its block comes from the thread's allocation
// callbacks when they are set, and a cancel from the progress callback ends
// the read with 14 and the rows read so far.
#include "codecs/codec_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace pxtest;

namespace {

// Makes small 16 x 8 files with the library's own writers and reads them back under two kinds of
// thread callback: a counting allocator and a progress callback that refuses to go on. Readers()
// pairs each file with the call that reads it, and both tests loop over that list. The counters
// are globals that the callbacks raise, so a test zeroes them before each call and clears the
// callbacks afterwards, or the next read would run under them.
int gAllocs = 0;
void *PX_STDCALL TestAlloc(UINT32 size, UINT_PTR) {
    ++gAllocs;
    void *p = std::malloc(size);
    if (p) std::memset(p, 0xAB, size);  // readers must clear what they do not write
    return p;
}
void *PX_STDCALL TestRealloc(void *p, UINT32 size, UINT_PTR) { return std::realloc(p, size); }
INT32 PX_STDCALL TestFree(void *p, UINT_PTR) {
    std::free(p);
    return 1;
}

int gRows = 0;
// Returns TRUE for the first two calls and FALSE from the third on, provided gRows was zeroed
// first.
BOOL PX_STDCALL CancelAtThird(INT32, INT32, UINT_PTR) { return ++gRows < 3; }

struct Reader {
    const char *name;
    std::vector<uint8_t> file;
    std::function<void *(HPX3IO)> read;
};

std::vector<uint8_t> Written(const std::function<void(HPX3IO)> &write) {
    TempDir dir;
    {
        // The inner scope ends the destination before the file is read back, so the bytes returned
        // are those of a finished file.
        FileDest dest(dir.File("f"));
        write(dest);
    }
    return ReadFileBytes(dir.File("f"));
}

std::vector<Reader> Readers() {
    // Static so that lambdas without captures can name these, and so that the addresses the read
    // lambdas pass on stay valid after this function returns.
    static const auto px = PseudoRandomBytes(16 * 8 * 3, 4);
    static const auto pal = GreyPalette(256);
    static RGBQUAD out[256];
    static UINT32 uw, uh;
    static INT32 iw, ih, it;
    return {
        {"bmp", Written([](HPX3IO d) { _PX3WriteBMP(d, px.data(), 16, 8, 24, 0, nullptr, nullptr, 0); }),
         [](HPX3IO s) { return _PX3ReadBMP(s, &uw, &ih, 24, nullptr, 0); }},
        {"bmp rle", Written([](HPX3IO d) { _PX3WriteBMP(d, px.data(), 16, 8, 8, 256, pal.data(), nullptr, 1); }),
         [](HPX3IO s) { return _PX3ReadBMP(s, &uw, &ih, 32, nullptr, 0); }},
        {"gif", Written([](HPX3IO d) { _PX3Write8BitToGIF(d, px.data(), 16, 8, FALSE, 0, -1, 8, pal.data()); }),
         [](HPX3IO s) { return _PX3ReadGIFTo8Bit(s, &iw, &ih, &it, out, 0); }},
        {"pcx", Written([](HPX3IO d) { _PX3WritePCX(d, px.data(), 16, 8, 24, nullptr, 0); }),
         [](HPX3IO s) { return _PX3ReadPCX(s, &uw, &uh, 24, nullptr, 0); }},
        {"tga", Written([](HPX3IO d) { _PX3WriteTGA(d, px.data(), 16, 8, 24, nullptr, 0); }),
         [](HPX3IO s) { return _PX3ReadTGA(s, &uw, &uh, 32, nullptr, 0); }},
        {"wbmp", Written([](HPX3IO d) { _PX3WriteWBMP(d, px.data(), 16, 8, 0); }),
         [](HPX3IO s) { return _PX3ReadWBMP(s, &uw, &uh, out, 8, 0); }},
    };
}

TEST(Readers, UseTheThreadsAllocatorAndClearItsBlock) {
    for (const Reader &r : Readers()) {
        SCOPED_TRACE(r.name);
        MemSource plain(r.file);
        // Read with no callbacks set, this block holds the bytes the second read must reproduce.
        Block reference(r.read(plain));
        ASSERT_TRUE(reference);
        ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(TestAlloc, TestRealloc, TestFree, 0));
        gAllocs = 0;
        MemSource src(r.file);
        void *img = r.read(src);
        // Cleared before the assertion, because a failed ASSERT leaves the test at once and would
        // keep the callbacks set for later tests.
        _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
        ASSERT_TRUE(img);
        EXPECT_EQ(gAllocs, 1);
        // 128 bytes are the full image at one byte a pixel and the opening part of the deeper
        // ones.
        EXPECT_EQ(std::memcmp(img, reference.data(), 16 * 8), 0);
        std::free(img);
    }
}

TEST(Readers, StopOnACancelAndKeepTheRowsRead) {
    for (const Reader &r : Readers()) {
        SCOPED_TRACE(r.name);
        MemSource src(r.file);
        gRows = 0;
        _PX3SetCallback(CancelAtThird, 0);
        Block img(r.read(src));
        // Fetched before the callback is reset, so that no later call can change the value
        // checked.
        const int error = _PX3GetLastError();
        _PX3SetCallback(nullptr, 0);
        EXPECT_TRUE(img);
        EXPECT_EQ(error, 14);
        // The refusal is final: one more progress call would make this 4.
        EXPECT_EQ(gRows, 3);
    }
    // A cancelled writer returns 0 with error 14, whatever it has written.
    auto pal = GreyPalette(256);
    auto px = PseudoRandomBytes(16 * 8 * 3, 9);
    TempDir dir;
    const struct {
        const char *name;
        std::function<UINT32(HPX3IO)> write;
    } writers[] = {
        {"c.bmp", [&](HPX3IO d) { return _PX3WriteBMP(d, px.data(), 16, 8, 24, 0, nullptr, nullptr, 0); }},
        {"c.pcx", [&](HPX3IO d) { return _PX3WritePCX(d, px.data(), 16, 8, 24, nullptr, 0); }},
        {"c.tga", [&](HPX3IO d) { return _PX3WriteTGA(d, px.data(), 16, 8, 24, nullptr, 0); }},
        {"c.wbmp", [&](HPX3IO d) { return _PX3WriteWBMP(d, px.data(), 16, 8, 0); }},
        // The GIF writer ends its data early but leaves a complete file.
        {"c.gif", [&](HPX3IO d) { return _PX3Write8BitToGIF(d, px.data(), 16, 8, FALSE, 0, -1, 8, pal.data()); }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        FileDest dest(dir.File(w.name));
        gRows = 0;
        _PX3SetCallback(CancelAtThird, 0);
        EXPECT_EQ(w.write(dest), 0u);
        EXPECT_EQ(_PX3GetLastError(), 14);
        _PX3SetCallback(nullptr, 0);
        EXPECT_GT(dest.Close().size(), 0u);
    }
    FileSource src(dir.File("c.gif"));
    INT32 w, h, t;
    RGBQUAD p[256];
    // The third callback refused, so rows 0 to 2 hold the source's first 48 bytes. As those match,
    // the inequality over 64 bytes can only come from row 3.
    Block img(_PX3ReadGIFTo8Bit(src, &w, &h, &t, p, 0));
    ASSERT_TRUE(img);
    EXPECT_EQ(_PX3GetLastError(), 0);
    EXPECT_EQ(img.Bytes(3 * 16), std::vector<uint8_t>(px.begin(), px.begin() + 48));  // the rows done
    EXPECT_NE(img.Bytes(4 * 16), std::vector<uint8_t>(px.begin(), px.begin() + 64));
}

}  // namespace
