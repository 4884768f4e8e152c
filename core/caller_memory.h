// Memory handed to callers, which they free with GlobalFree.
#ifndef PX_CORE_CALLER_MEMORY_H
#define PX_CORE_CALLER_MEMORY_H

#include "pexilar_win.h"

#include <cstdint>

// A zero-filled GlobalAlloc block; null for 0 bytes, for requests above the
// caller-memory limit (refused without calling GlobalAlloc) and when the heap
// is exhausted. Callers report null as error 1.
HGLOBAL AllocCallerBlock(uint64_t bytes);

// GlobalReAlloc with GMEM_MOVEABLE under the same limit; null on failure, the
// old block then left in place.
HGLOBAL ResizeGlobalBlock(HGLOBAL block, uint64_t bytes);

// True when `bytes` bytes from `block` can be written (used on blocks that a
// caller's allocate callback returned, before anything is written to them).
// Clobbers the block's contents.
bool BlockIsWritable(void *block, uint64_t bytes);

#endif
