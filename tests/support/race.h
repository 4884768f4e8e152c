// Two threads making one call at the same instant, for the promises the
// library keeps to callers that race each other.
#ifndef PX_TESTS_SUPPORT_RACE_H
#define PX_TESTS_SUPPORT_RACE_H

#include "pexilar30.h"

#include <atomic>
#include <functional>
#include <thread>

namespace pxtest {

struct RaceResult {
    int successes = 0;   // calls that returned TRUE
    int loserError = 0;  // the thread's last error after a FALSE (0: none failed)
};

// Runs `call` on two threads released together (each spins until both have
// started, so the calls overlap as closely as threads allow).
inline RaceResult CallTwiceAtOnce(const std::function<BOOL()> &call) {
    std::atomic<int> started{0};
    BOOL results[2] = {FALSE, FALSE};
    int errors[2] = {0, 0};
    auto run = [&](int i) {
        started.fetch_add(1);
        while (started.load() < 2) {
        }
        results[i] = call();
        errors[i] = results[i] ? 0 : _PX3GetLastError();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    RaceResult r;
    for (int i = 0; i < 2; ++i) {
        if (results[i]) ++r.successes;
        else r.loserError = errors[i];
    }
    return r;
}

}  // namespace pxtest

#endif
