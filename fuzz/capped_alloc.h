// Reader output for fuzz targets: the images come from the thread's
// allocation callbacks, which refuse blocks above a cap far below the
// library's own limit, so a header that claims a 2 GB image ends as error 1
// instead of exhausting the fuzzer's memory limit.
#ifndef PX_FUZZ_CAPPED_ALLOC_H
#define PX_FUZZ_CAPPED_ALLOC_H

#include "fuzz_input.h"
#include "pexilar30.h"

#include <cstdint>
#include <cstdlib>

inline constexpr UINT32 kFuzzImageCap = 64u << 20;

// Images above this many pixels are only queried or read line by line: a
// short file returns its rows read so far in a block of the claimed size, and
// such blocks under the sanitizer would make each input take seconds.
inline constexpr uint64_t kWholeImageLimit = 1u << 24;

inline void *PX_STDCALL FuzzAlloc(UINT32 size, UINT_PTR) { return size <= kFuzzImageCap ? std::malloc(size) : nullptr; }
inline INT32 PX_STDCALL FuzzFree(void *block, UINT_PTR) {
    std::free(block);
    return 1;
}

// Installs the callbacks for the calling thread (once per process is enough:
// a fuzz target runs on one thread).
inline void UseCappedReaderOutput() { _PX3SetFileReadAllocCallbacks(FuzzAlloc, nullptr, FuzzFree, 0); }
inline void FreeReaderOutput(void *image) { std::free(image); }

// A reader target whose images come through the capped callbacks.
struct CappedReaderTarget : ReaderTarget {
    CappedReaderTarget(const uint8_t *data, size_t size) : ReaderTarget(data, size) { UseCappedReaderOutput(); }
    // Whole-image reads are for inputs the dimension query refused (the
    // readers must refuse them as well) and for images small enough to
    // decode quickly.
    bool WholeReadsFit(BOOL known) const { return !known || static_cast<uint64_t>(w) * h <= kWholeImageLimit; }
};

#endif
