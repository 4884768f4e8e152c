// Stack worker objects: each carries the error code its API frame stores, and
// keeps the thread's call depth right while it works.
// The operations on them are declared beside their implementations, in
// imaging/ and gdi/.
#ifndef PX_CORE_WORKERS_H
#define PX_CORE_WORKERS_H

#include "core/thread_state.h"
#include "pexilar_win.h"

#include <array>

struct BasicWorker {
    int error = 0;
};

struct PointWorker {
    int error = 0;
    BYTE bitMask[8];
    PointWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }
};

// Entry i is i with its eight bits in reverse order, built by the compiler.
inline constexpr std::array<BYTE, 256> kBitReverse = [] {
    std::array<BYTE, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (i & (1u << b)) r |= 0x80u >> b;
        t[i] = static_cast<BYTE>(r);
    }
    return t;
}();

struct ImageWorker {
    int error = 0;
    BYTE bitMask[8];
    // One table for every worker: the BMP line reader builds a worker a row.
    static constexpr const std::array<BYTE, 256> &bitReverse = kBitReverse;
    ImageWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
    }
};

// Raises the thread's call depth for its lifetime: a member of codec objects,
// and the first local of every operation on an ImageWorker or PointWorker, so the
// depth drops again on every way out, exceptions included.
class CallDepthGuard {
public:
    CallDepthGuard() { IncrementCallDepth(); }
    ~CallDepthGuard() { DecrementCallDepth(); }
    CallDepthGuard(const CallDepthGuard &) = delete;
    CallDepthGuard &operator=(const CallDepthGuard &) = delete;
};

#endif
