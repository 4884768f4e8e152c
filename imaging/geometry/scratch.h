// Temporary blocks of the geometry operations and the progress question their
// fast paths ask.
#ifndef PX_IMAGING_GEOMETRY_SCRATCH_H
#define PX_IMAGING_GEOMETRY_SCRATCH_H

#include "core/checked_size.h"
#include "core/thread_state.h"

#include <cstdint>
#include <memory>
#include <new>

// A block of count x size bytes, or null when it is refused by the size limit
// or cannot be had (the caller reports error 1).
inline std::unique_ptr<uint8_t[]> AllocateScratch(uint64_t count, uint64_t size = 1) {
    auto bytes = CheckedSize({count, size});
    if (!bytes) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[*bytes ? *bytes : 1]);
}

// True when ReportProgress would call the thread's callback: loops may work
// in blocks of rows only when nobody watches row by row.
inline bool ProgressObserved() {
    CPXThreadState *state = PeekThreadState();
    return state && state->callDepth == 1 && state->progressCallback;
}

#endif
