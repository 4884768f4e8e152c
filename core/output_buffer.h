// The block in which a reader returns its image: the caller's allocator when
// the thread has one, else a zero-filled GlobalAlloc block.
#ifndef PX_CORE_OUTPUT_BUFFER_H
#define PX_CORE_OUTPUT_BUFFER_H

#include "pexilar_win.h"

// It owns its block: unless the success path takes it with Release, the
// destructor frees it, so no failure path frees by hand.
class OutputImageBuffer {
public:
    OutputImageBuffer() = default;
    OutputImageBuffer(const OutputImageBuffer &) = delete;
    OutputImageBuffer &operator=(const OutputImageBuffer &) = delete;
    ~OutputImageBuffer() {
        if (data_) Free();
    }

    // Frees any block held before, then allocates.
    BOOL Alloc(UINT32 size);
    // Only ever used to shrink the block; on failure the old block stays.
    BOOL Realloc(UINT32 size);
    BOOL Free();
    // What the caller receives: the callback's pointer, or the global handle.
    void *Handle() const { return usesCallbacks_ ? data_ : handle_; }
    // Hands the block to the caller: returns Handle() and forgets the block.
    void *Release() {
        void *handle = Handle();
        Reset();
        return handle;
    }
    void *Data() const { return data_; }
    bool UsesCallbacks() const { return usesCallbacks_ != 0; }

private:
    void Reset() {
        usesCallbacks_ = 0;
        handle_ = nullptr;
        data_ = nullptr;
    }

    BYTE usesCallbacks_ = 0;
    HGLOBAL handle_ = nullptr;
    void *data_ = nullptr;
};

#endif
