// Stack worker objects: each carries the error code its API frame stores, and
// keeps the thread's call depth right while it works.
#ifndef PX_CORE_WORKERS_H
#define PX_CORE_WORKERS_H

#include "core/thread_state.h"
#include "pexilar_win.h"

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

struct ImageWorker {
    int error = 0;
    BYTE bitMask[8];
    BYTE bitReverse[256];
    ImageWorker() {
        for (int i = 0; i < 8; ++i) bitMask[i] = static_cast<BYTE>(1u << i);
        for (int i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80u >> b;
            bitReverse[i] = static_cast<BYTE>(r);
        }
    }
};

// Raises the thread's call depth for its lifetime: a member of codec objects,
// and the first local of every ImageWorker and PointWorker method, so the
// depth drops again on every way out, exceptions included.
class CallDepthGuard {
public:
    CallDepthGuard() { IncrementCallDepth(); }
    ~CallDepthGuard() { DecrementCallDepth(); }
    CallDepthGuard(const CallDepthGuard &) = delete;
    CallDepthGuard &operator=(const CallDepthGuard &) = delete;
};

#endif
