// The Windows kernel layer: global heap, file handles, TLS and last error.
#include "pexilar_win.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(GlobalHeap, AllocatesResizesAndRefusesForeignPointers) {
    auto *p = static_cast<unsigned char *>(GlobalAlloc(GPTR, 100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(p), 100u);
    EXPECT_EQ(GlobalLock(p), p);
    p[99] = 7;
    auto *q = static_cast<unsigned char *>(GlobalReAlloc(p, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[99], 7);
    EXPECT_EQ(q[4999], 0);
    EXPECT_EQ(GlobalSize(q), 5000u);
    EXPECT_EQ(GlobalReAlloc(q, 6000, GMEM_FIXED), nullptr);  // a fixed block cannot grow
    EXPECT_EQ(GlobalFree(q), nullptr);
    EXPECT_EQ(GlobalFree(q), q);  // already freed: refused, no crash
    unsigned char local[16];
    EXPECT_EQ(GlobalSize(local), 0u);
    EXPECT_EQ(GlobalFree(local), static_cast<void *>(local));
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

// Small blocks live on the C heap, blocks the size of whole images in
// mappings of their own (except in leak-checked builds): both are zero-filled
// when asked, shrunk where they stand (a fixed one too), grown with their
// contents, and freed alike.
TEST(GlobalHeap, SmallAndImageSizedBlocks) {
    for (size_t big : {size_t(4000), size_t(24) << 20})
    for (UINT flags : {UINT(GPTR), UINT(GMEM_FIXED)}) {
        auto *p = static_cast<unsigned char *>(GlobalAlloc(flags, big));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GlobalSize(p), big);
        if (flags == GPTR) {
            for (size_t i = 0; i < big; i += 4093) ASSERT_EQ(p[i], 0) << i;
            EXPECT_EQ(p[big - 1], 0);
        }
        std::memset(p, 0x5A, big);
        // Smaller, where it stands (also for a fixed block), then back up:
        // the bytes past the smaller size are zero again when asked.
        EXPECT_EQ(GlobalReAlloc(p, 1000, GMEM_FIXED), p);
        EXPECT_EQ(GlobalSize(p), 1000u);
        auto *q = static_cast<unsigned char *>(GlobalReAlloc(p, 2 * big, GMEM_MOVEABLE | GMEM_ZEROINIT));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(GlobalSize(q), 2 * big);
        EXPECT_EQ(q[0], 0x5A);
        EXPECT_EQ(q[999], 0x5A);
        EXPECT_EQ(q[1000], 0);
        EXPECT_EQ(q[big], 0);
        EXPECT_EQ(q[2 * big - 1], 0);
        EXPECT_EQ(GlobalReAlloc(q, 3 * big, GMEM_FIXED), nullptr);
        EXPECT_EQ(GlobalFree(q), nullptr);
        EXPECT_EQ(GlobalFree(q), q);
    }
}

// A small block grown past the image-sized boundary and shrunk back below it:
// contents kept, the new tail zero when asked, a fixed shrink in place.
TEST(GlobalHeap, BlocksCrossTheImageSizedBoundaryBothWays) {
    auto *p = static_cast<unsigned char *>(GlobalAlloc(GMEM_FIXED, 4000));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x33, 4000);
    EXPECT_EQ(GlobalReAlloc(p, 100, GMEM_FIXED), p);
    EXPECT_EQ(GlobalSize(p), 100u);
    const size_t big = size_t(12) << 20;
    auto *q = static_cast<unsigned char *>(GlobalReAlloc(p, big, GMEM_MOVEABLE | GMEM_ZEROINIT));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GlobalSize(q), big);
    EXPECT_EQ(q[0], 0x33);
    EXPECT_EQ(q[99], 0x33);
    for (size_t i = 100; i < big; i += 4093) ASSERT_EQ(q[i], 0) << i;
    EXPECT_EQ(q[big - 1], 0);
    std::memset(q, 0x44, big);
    // And back below the boundary: where it stands, contents kept.
    EXPECT_EQ(GlobalReAlloc(q, 50, GMEM_FIXED), q);
    EXPECT_EQ(q[49], 0x44);
    EXPECT_EQ(GlobalFree(q), nullptr);
    EXPECT_EQ(GlobalFree(p), p);
}

TEST(FileHandles, DispositionsAppendAndDescriptors) {
    pxtest::TempDir dir;
    std::string path = dir.File("f");
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);

    h = CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_TRUE(WriteFile(h, "de", 2, &n, nullptr));  // appended whatever the position
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(h, &high), 5u);
    EXPECT_EQ(high, 0u);
    CloseHandle(h);
    EXPECT_EQ(pxtest::ReadFileBytes(path), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));

    h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);  // unchanged by the refused seek
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(buf, "de");
    CloseHandle(h);

    int fd = open(path.c_str(), O_RDONLY);
    HANDLE wrapped = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    ASSERT_NE(wrapped, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ReadFile(wrapped, buf, 1, &n, nullptr));
    EXPECT_TRUE(CloseHandle(wrapped));
    EXPECT_EQ(read(fd, buf, 1), 1);  // the descriptor is still the caller's
    close(fd);
    EXPECT_EQ(reinterpret_cast<HANDLE>(_get_osfhandle(-1)), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(buf), buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ThreadLocalStorage, SlotsAreSeparatePerThread) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    std::thread t([&] {
        EXPECT_EQ(TlsGetValue(slot), nullptr);
        TlsSetValue(slot, &theirs);
        SetLastError(1234);
    });
    t.join();
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_NE(GetLastError(), 1234u);
    EXPECT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &mine));

    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // recursive, as on Windows
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

}  // namespace
