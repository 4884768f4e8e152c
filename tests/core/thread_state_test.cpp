// The per-thread state: creation on first use, release, isolation between
// threads, the version text and the progress rule.
#include "core/progress.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Runs `body` on a fresh thread that releases its state afterwards unless told
// otherwise, so tests never see each other's state.
template <class F>
void OnFreshThread(F body) {
    // No release call is made here: a body calls `_PX3ThreadExit` itself, or its state goes when
    // the thread ends.
    std::thread t(body);
    t.join();
}

TEST(ThreadState, CreatedOnFirstCallAndReleasedByThreadExit) {
    OnFreshThread([] {
        EXPECT_FALSE(_PX3ThreadHasTLS());
        // Neither this call nor `_PX3ThreadHasTLS` creates a state, so the check after it still
        // finds none. Zero means nothing was released; the later call, with a state present,
        // returns nonzero.
        EXPECT_EQ(_PX3ThreadExit(), 0);  // nothing to release yet
        EXPECT_FALSE(_PX3ThreadHasTLS());
        EXPECT_EQ(_PX3GetLastError(), 0);  // creates the state
        EXPECT_TRUE(_PX3ThreadHasTLS());

        CPXThreadState *state = GetThreadState();
        state->tiff.jpegQuality = 90;
        state->lastError = 17;
        // The list takes the marker over, so the test never deletes it.
        state->jpeg.inputMarkers.Add(new CFileDataTag);
        EXPECT_NE(_PX3ThreadExit(), 0);
        EXPECT_FALSE(_PX3ThreadHasTLS());

        // The next call starts from the defaults again.
        EXPECT_EQ(_PX3GetLastError(), 0);
        // `state` points to released memory by now, so the state is fetched again. The 90 stored
        // above is gone and the default 75 is back.
        EXPECT_EQ(GetThreadState()->tiff.jpegQuality, 75);
        EXPECT_EQ(GetThreadState()->jpeg.inputMarkers.Count(), 0);
        _PX3ThreadExit();
    });
}

TEST(ThreadState, Defaults) {
    OnFreshThread([] {
        CPXThreadState *s = GetThreadState();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->progressCallback, nullptr);
        EXPECT_EQ(s->callDepth, 0);
        EXPECT_EQ(s->readAlloc.allocate, nullptr);
        // An exact comparison works only while the field is a double: 2.9 has no exact binary
        // form, so a float holding it would compare unequal.
        EXPECT_EQ(s->png.screenGamma, 2.9);
        EXPECT_EQ(s->png.defaultBackground.red, 0);
        EXPECT_EQ(s->png.transparentSet, 0);
        EXPECT_EQ(s->jpeg.dctMethod, 0);
        EXPECT_EQ(s->jpeg.samplingCount, 10);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(s->jpeg.vSampling[i], 1);
            EXPECT_EQ(s->jpeg.hSampling[i], 1);
        }
        EXPECT_EQ(s->jpeg.scaleNum, 1);
        EXPECT_EQ(s->jpeg.scaleDenom, 1);
        EXPECT_EQ(s->tiff.rowsPerStrip, -1);
        EXPECT_EQ(s->tiff.jpegQuality, 75);
        EXPECT_EQ(s->tiff.orientation, 1);
        EXPECT_EQ(s->tiff.fourthChannelAlpha, 0);
        EXPECT_EQ(s->kvx.outputInfo1, "PX 3.0.42.1");
        EXPECT_TRUE(s->kvx.outputInfo2.empty() && s->kvx.inputInfo1.empty() && s->kvx.inputInfo2.empty());
        // The OR of the two bytes is 0 only when both are, so one check covers both ids.
        for (int i = 0; i < kKvxIdSize; ++i) EXPECT_EQ(s->kvx.outputId[i] | s->kvx.inputId[i], 0);
        EXPECT_EQ(s->hbitmapMethod, 0);
        EXPECT_EQ(s->textTransparency, 1.0);
        EXPECT_EQ(s->outputIccProfile.Size(), 0);
        EXPECT_EQ(s->lastError, 0);
        _PX3ThreadExit();
    });
}

TEST(ThreadState, VersionTextIsExactlyTwentyBytes) {
    char buffer[24];
    // The nonzero fill shows whether the zero padding is really written, and the four bytes beyond
    // the twentieth reveal an overrun.
    std::memset(buffer, 0x55, sizeof buffer);
    ASSERT_EQ(_PX3GetLibVersion(buffer), buffer);
    // The text has 11 characters and the array initialiser zeroes the other 9 bytes, so the
    // comparison covers the padding too.
    const char expected[20] = "PX 3.0.42.1";  // the rest zero
    EXPECT_EQ(std::memcmp(buffer, expected, 20), 0);
    EXPECT_EQ(buffer[20], 0x55);  // nothing written past the twentieth byte

    EXPECT_EQ(_PX3GetLibVersion(nullptr), nullptr);
    EXPECT_EQ(_PX3GetLastError(), 5);
}

BOOL PX_STDCALL CountingProgress(INT32, INT32, UINT_PTR user) {
    ++*reinterpret_cast<std::atomic<int> *>(user);
    return TRUE;
}

TEST(ThreadState, ThreadsKeepTheirOwnCallbacksAndErrors) {
    std::atomic<int> countA{0}, countB{0};
    std::atomic<int> phase{0};
    // `phase` orders the reports: thread a passes at 0 and raises it to 1, which lets b through,
    // so the ten reports of a are over before those of b begin.
    auto worker = [&](std::atomic<int> *count, int error, int turn) {
        _PX3SetCallback(&CountingProgress, reinterpret_cast<UINT_PTR>(count));
        SetLastErrorCode(error);
        // Interleave: each thread reports while the other has set its own.
        while (phase.load() != turn) std::this_thread::yield();
        {
            // Brings the depth to 1, the only depth at which the callback is asked; without the
            // guard both counts would stay 0.
            CallDepthGuard depth;
            for (int row = 0; row < 10; ++row) EXPECT_TRUE(ReportProgress(row, 10));
        }
        EXPECT_EQ(_PX3GetLastError(), error);
        // Thread b spins until a gets here. An early return above, such as from an ASSERT_, would
        // leave b waiting and the join would never finish.
        phase.fetch_add(1);
        _PX3ThreadExit();
    };
    std::thread a(worker, &countA, 3, 0);
    std::thread b(worker, &countB, 4, 1);
    a.join();
    b.join();
    EXPECT_EQ(countA.load(), 10);
    EXPECT_EQ(countB.load(), 10);
}

TEST(ThreadState, AThreadThatEndsWithoutThreadExitFreesItsState) {
    // Other threads, the test runner's among them, may already hold a state, so the test compares
    // with this count and not with zero.
    size_t before = RegisteredThreadStateCount();
    std::thread t([before] {
        GetThreadState()->jpeg.outputMarkers.Add(new CFileDataTag);
        GetThreadState()->png.inputText.push_back({"k", "v", 0});
        // The frame record takes over this global block; nothing in the test frees it, so
        // releasing the state has to.
        HGLOBAL pixels = GlobalAlloc(GPTR, 64);
        GifFrameRecord frame;
        frame.pixels = pixels;
        GetThreadState()->gifFrames.Frames().push_back(frame);
        EXPECT_EQ(RegisteredThreadStateCount(), before + 1);
    });
    // The count can be compared only after the join, since the state goes while the thread is
    // ending.
    t.join();
    // The thread-exit notification removed and freed the state (and the leak
    // checker of the sanitizer build sees nothing left of its lists).
    EXPECT_EQ(RegisteredThreadStateCount(), before);
}

// FALSE asks for cancellation. A plain int is enough as the counter because the callback runs on
// the thread that reports.
BOOL PX_STDCALL CancelAtOnce(INT32, INT32, UINT_PTR user) {
    ++*reinterpret_cast<int *>(user);
    return FALSE;
}

TEST(ThreadState, OnlyTheOutermostOperationReportsProgress) {
    OnFreshThread([] {
        int calls = 0;
        ASSERT_TRUE(_PX3SetCallback(&CancelAtOnce, reinterpret_cast<UINT_PTR>(&calls)));
        // A silent report returns TRUE, which tells the caller to go on. Of the three reports at
        // depths 0, 2 and 1 only the last reaches the callback, so `calls` ends at 1.
        EXPECT_TRUE(ReportProgress(0, 1));  // depth 0: silent
        {
            CallDepthGuard outer;
            {
                CallDepthGuard inner;
                EXPECT_TRUE(ReportProgress(0, 1));  // depth 2: silent
                EXPECT_EQ(GetThreadState()->callDepth, 2);
            }
            EXPECT_FALSE(ReportProgress(0, 1));  // depth 1: asked, and cancelled
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(GetThreadState()->callDepth, 0);

        // A null callback switches reporting off but the user value is stored.
        ASSERT_TRUE(_PX3SetCallback(nullptr, 1234));
        EXPECT_EQ(GetThreadState()->progressUser, 1234u);
        // With the depth at 1 a callback would be asked, so the silence checked next comes from
        // the null callback and not from the depth.
        CallDepthGuard depth;
        EXPECT_TRUE(ReportProgress(0, 1));
        EXPECT_EQ(calls, 1);
    });
}

TEST(ThreadState, CallDepthDropsWhenAnExceptionPasses) {
    OnFreshThread([] {
        try {
            // Unwinding destroys the guard before the handler runs. If the depth stayed at 1, the
            // next outermost operation would run at depth 2 and report nothing.
            CallDepthGuard depth;
            EXPECT_EQ(GetThreadState()->callDepth, 1);
            throw std::runtime_error("passing");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(GetThreadState()->callDepth, 0);
        _PX3ThreadExit();
    });
}

TEST(ThreadState, SmallExportsReturnTheirValues) {
    EXPECT_EQ(_PX3SetDebugMessageLevel(3), 3);
    // Returns 0 and not the 3 set before, so the result is the new level and not the previous one.
    EXPECT_EQ(_PX3SetDebugMessageLevel(0), 0);
    _PX3Exit();  // has no effect
    EXPECT_TRUE(_PX3ThreadHasTLS());
    // Null functions are accepted and the user value is stored all the same. This test runs on the
    // runner's own thread, so the 9 stays in that thread's state afterwards.
    EXPECT_TRUE(_PX3SetFileReadAllocCallbacks(nullptr, nullptr, nullptr, 9));
    EXPECT_EQ(GetThreadState()->readAlloc.user, 9u);
}

}  // namespace
