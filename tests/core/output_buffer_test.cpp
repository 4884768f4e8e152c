// Reader output through the caller's allocator or the global heap.
#include "core/caller_memory.h"
#include "core/output_buffer.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The address of one of these is the user value a test registers, so the callbacks reach its
// counters through `A` without globals. It is declared before the buffer under test and so
// outlives it, which matters because the buffer's destructor may still call `Free`.
struct Allocator {
    void *block = nullptr;
    int allocs = 0, frees = 0, reallocs = 0;
};
Allocator &A(UINT_PTR u) { return *reinterpret_cast<Allocator *>(u); }
// `block` holds only the newest pointer, so after two allocations the first one can no longer be
// compared.
void *PX_STDCALL Alloc(UINT32 size, UINT_PTR u) { return ++A(u).allocs, A(u).block = std::malloc(size); }
void *PX_STDCALL Realloc(void *p, UINT32 size, UINT_PTR u) { return ++A(u).reallocs, A(u).block = std::realloc(p, size); }
INT32 PX_STDCALL Free(void *p, UINT_PTR u) {
    ++A(u).frees;
    std::free(p);
    return 1;
}

// Returns one read-only page whatever the size: not writable.
void *PX_STDCALL ReadOnlyAlloc(UINT32, UINT_PTR u) {
    ++A(u).allocs;
#ifdef _WIN32
    // Protection works on whole pages, so the block has to come from the system; a `malloc` block
    // could not be made read-only on its own.
    void *page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY);
#else
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    return A(u).block = page;
}

// Callbacks are registered per thread, so a fresh thread keeps them from reaching other tests. A
// failing ASSERT_ returns only from `body`, so the state is still released.
template <class F>
void OnFreshThread(F body) {
    std::thread t([&] {
        body();
        _PX3ThreadExit();
    });
    t.join();
}

TEST(OutputImageBuffer, UsesTheCallersAllocatorAndReturnsItsPointer) {
    OnFreshThread([] {
        Allocator a;
        ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(Alloc, Realloc, Free, reinterpret_cast<UINT_PTR>(&a)));
        OutputImageBuffer out;
        ASSERT_TRUE(out.Alloc(1000));
        EXPECT_EQ(out.Handle(), a.block);
        EXPECT_TRUE(out.UsesCallbacks());
        // The callback may move the block and records the new address, so the handle has to follow
        // it.
        ASSERT_TRUE(out.Realloc(10));
        EXPECT_EQ(out.Handle(), a.block);
        EXPECT_TRUE(out.Free());
        // `out` is still alive here, so the one free counted comes from the explicit call and not
        // from the destructor.
        EXPECT_EQ(a.allocs, 1);
        EXPECT_EQ(a.reallocs, 1);
        EXPECT_EQ(a.frees, 1);
    });
}

// A block the success path does not take is freed when the buffer goes, also
// when a second Alloc replaces it; a released block is the caller's.
TEST(OutputImageBuffer, FreesWhatItWasNotReleasedFrom) {
    OnFreshThread([] {
        Allocator a;
        const UINT_PTR user = reinterpret_cast<UINT_PTR>(&a);
        ASSERT_TRUE(_PX3SetFileReadAllocCallbacks(Alloc, Realloc, Free, user));
        {
            OutputImageBuffer out;
            ASSERT_TRUE(out.Alloc(100));
            // The first block is freed by this call (count 1) and the second at the end of the
            // scope (count 2).
            ASSERT_TRUE(out.Alloc(200));
            EXPECT_EQ(a.frees, 1);
        }
        EXPECT_EQ(a.frees, 2);
        void *kept = nullptr;
        {
            OutputImageBuffer out;
            ASSERT_TRUE(out.Alloc(100));
            kept = out.Release();
        }
        EXPECT_EQ(kept, a.block);
        // The count stays at 2 because the released buffer had nothing left to free. The test then
        // frees the block itself.
        EXPECT_EQ(a.frees, 2);
        Free(kept, user);
    });
}

// Leaves `p` and the recorded block untouched, as `realloc` does when it fails.
void *PX_STDCALL FailingRealloc(void *, UINT32, UINT_PTR u) { return ++A(u).reallocs, nullptr; }

// A shrink the caller's allocator cannot make (no reallocate function, or one
// that returns null) fails and leaves the caller's block in place, to be freed.
TEST(OutputImageBuffer, AFailedShrinkKeepsTheCallersBlock) {
    OnFreshThread([] {
        // The cast gives both list elements one type; a bare `nullptr` beside a function pointer
        // would not compile here.
        for (PX3ReallocCallback reallocate : {static_cast<PX3ReallocCallback>(nullptr), &FailingRealloc}) {
            Allocator a;
            _PX3SetFileReadAllocCallbacks(Alloc, reallocate, Free, reinterpret_cast<UINT_PTR>(&a));
            OutputImageBuffer out;
            ASSERT_TRUE(out.Alloc(100));
            EXPECT_FALSE(out.Realloc(10));
            EXPECT_EQ(out.Handle(), a.block);
            EXPECT_TRUE(out.Free());
            EXPECT_EQ(a.frees, 1);
        }
    });
}

TEST(OutputImageBuffer, RefusesABlockThatIsNotWritableAndDoesNotFreeIt) {
    OnFreshThread([] {
        Allocator a;
        _PX3SetFileReadAllocCallbacks(ReadOnlyAlloc, nullptr, Free, reinterpret_cast<UINT_PTR>(&a));
        OutputImageBuffer out;
        EXPECT_FALSE(out.Alloc(100));
        EXPECT_EQ(out.Handle(), nullptr);
        // `Free` hands its pointer to `std::free`, which must never get a mapped page, so the test
        // gives the page back to the system below.
        EXPECT_EQ(a.frees, 0);
#ifdef _WIN32
        VirtualFree(a.block, 0, MEM_RELEASE);
#else
        munmap(a.block, 4096);
#endif
    });
}

TEST(OutputImageBuffer, WithoutCallbacksGivesAZeroFilledGlobalBlock) {
    OnFreshThread([] {
        OutputImageBuffer out;
        EXPECT_FALSE(out.Alloc(0));
        // Refused although 0x7FFDEFFF (2,147,348,479) still fits in a signed 32-bit integer.
        EXPECT_FALSE(out.Alloc(0x7FFDEFFF));
        ASSERT_TRUE(out.Alloc(256));
        auto *bytes = static_cast<unsigned char *>(out.Data());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], 0);
        EXPECT_EQ(GlobalSize(out.Handle()), 256u);
        ASSERT_TRUE(out.Realloc(16));
        EXPECT_EQ(GlobalSize(out.Handle()), 16u);
        void *handle = out.Release();
        EXPECT_EQ(out.Data(), nullptr);
        // `GlobalFree` returns null on success, which shows that the released handle was still a
        // live block.
        EXPECT_EQ(GlobalFree(handle), nullptr);  // the caller's to free
    });
}

TEST(CallerMemory, LimitIsCheckedBeforeAllocating) {
    EXPECT_EQ(AllocCallerBlock(0), nullptr);
    EXPECT_EQ(AllocCallerBlock(0x7FFDEFFFull), nullptr);
    // 2^40 does not fit in 32 bits; cut to that width it would become 0.
    EXPECT_EQ(AllocCallerBlock(1ull << 40), nullptr);
    HGLOBAL h = AllocCallerBlock(8);
    ASSERT_NE(h, nullptr);
    // A refused resize returns null but does not consume `h`, so the result must not overwrite the
    // only copy of the handle.
    EXPECT_EQ(ResizeGlobalBlock(h, 0x80000000ull), nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);  // the old block stays
    GlobalFree(h);
}

}  // namespace
