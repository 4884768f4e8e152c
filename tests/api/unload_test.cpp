// Loading and unloading the shared library: the teardown at unload frees every
// thread state still registered (the sanitizer build's leak checker sees
// nothing left), and a thread that ends afterwards runs no teardown of ours.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace {

TEST(Unload, FreesEveryRemainingThreadState) {
    void *lib = dlopen(PX3_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using GetLastErrorFn = int (*)();
    using SetCallbackFn = int (*)(void *, uintptr_t);
    auto getLastError = reinterpret_cast<GetLastErrorFn>(dlsym(lib, "_PX3GetLastError"));
    auto setCallback = reinterpret_cast<SetCallbackFn>(dlsym(lib, "_PX3SetCallback"));
    ASSERT_NE(getLastError, nullptr);
    ASSERT_NE(setCallback, nullptr);
    EXPECT_EQ(getLastError(), 0);  // this thread's state

    // A second thread gets a state and stays alive across the unload.
    std::atomic<int> step{0};
    std::thread t([&] {
        setCallback(nullptr, 5);
        step = 1;
        while (step != 2) std::this_thread::yield();
    });
    while (step != 1) std::this_thread::yield();
    EXPECT_EQ(dlclose(lib), 0);
    step = 2;
    t.join();
}

}  // namespace
