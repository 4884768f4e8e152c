// The hook table handed to plug-in code.
#include "core/thread_state.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The test only compares the addresses of these two functions, so their results do not matter.
BOOL PX_STDCALL Progress(INT32, INT32, UINT_PTR) { return TRUE; }
void *PX_STDCALL Alloc(UINT32, UINT_PTR) { return nullptr; }

TEST(ExtHook, HoldsTheEntryPointsAndActsOnTheCallingThread) {
    auto *table = static_cast<UINT_PTR *>(_PX3GetExtHook(77));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(_PX3GetLastError(), 0);
    // The table is a global memory block that belongs to the caller, who releases it with
    // GlobalFree at the end.
    EXPECT_EQ(GlobalSize(table), 12 * sizeof(UINT_PTR));
    // Slot 0 holds the table's own size in bytes and slot 1 the value passed to _PX3GetExtHook.
    EXPECT_EQ(table[0], 12 * sizeof(UINT_PTR));
    EXPECT_EQ(table[1], 77u);
    EXPECT_EQ(table[2], reinterpret_cast<UINT_PTR>(&_PX3Read));
    EXPECT_EQ(table[3], reinterpret_cast<UINT_PTR>(&_PX3Write));
    EXPECT_EQ(table[4], reinterpret_cast<UINT_PTR>(&_PX3Seek));
    EXPECT_EQ(table[5], reinterpret_cast<UINT_PTR>(&_PX3GetPos));
    EXPECT_EQ(table[6], reinterpret_cast<UINT_PTR>(&_PX3GetSize));
    EXPECT_EQ(table[7], reinterpret_cast<UINT_PTR>(&_PX3EOF));
    EXPECT_EQ(table[11], 0u);

    // The slots are plain integers, so each must be cast back to the exact function type, calling
    // convention included, before it is called.
    auto getProgress = reinterpret_cast<PX3HookGetProgressProc>(table[8]);
    auto getAlloc = reinterpret_cast<PX3HookGetAllocProc>(table[9]);
    auto setError = reinterpret_cast<PX3HookSetErrorProc>(table[10]);

    // The user values 5 and 6 differ, so a mix-up of the two registrations would show.
    _PX3SetCallback(&Progress, 5);
    _PX3SetFileReadAllocCallbacks(&Alloc, nullptr, nullptr, 6);
    UINT_PTR user = 0;
    EXPECT_EQ(getProgress(&user), &Progress);
    EXPECT_EQ(user, 5u);

    // Another thread sees its own (empty) callbacks and its own last error.
    std::thread other([&] {
        // Starts at 99 so that the 0 below proves the call wrote it; a starts at &Alloc for the
        // same reason.
        UINT_PTR u = 99;
        EXPECT_EQ(getProgress(&u), nullptr);
        EXPECT_EQ(u, 0u);
        PX3AllocCallback a = &Alloc;
        PX3ReallocCallback r = nullptr;
        PX3FreeCallback f = nullptr;
        UINT_PTR au = 99;
        getAlloc(&a, &r, &f, &au);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(au, 0u);
        setError(33);
        EXPECT_EQ(_PX3GetLastError(), 33);
        _PX3ThreadExit();
    });
    other.join();
    // The 33 stored by the other thread must not show up here.
    EXPECT_EQ(_PX3GetLastError(), 0);

    PX3AllocCallback a = nullptr;
    PX3ReallocCallback r = nullptr;
    PX3FreeCallback f = nullptr;
    UINT_PTR au = 0;
    getAlloc(&a, &r, &f, &au);
    EXPECT_EQ(a, &Alloc);
    EXPECT_EQ(au, 6u);
    EXPECT_EQ(GlobalFree(table), nullptr);
    // Clears this thread's callbacks so that tests run after this one do not inherit them.
    _PX3SetCallback(nullptr, 0);
    _PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 0);
}

}  // namespace
