#include "core/output_buffer.h"

#include "core/caller_memory.h"
#include "core/thread_state.h"

BOOL OutputImageBuffer::Alloc(UINT32 size) {
    if (data_) Free();
    CPXThreadState *state = GetThreadState();
    if (state && state->readAlloc.allocate) {
        void *block = state->readAlloc.allocate(size, state->readAlloc.user);
        // A block that cannot be written over its whole size is not used, and
        // not handed to the free callback either.
        if (block && BlockIsWritable(block, size)) {
            data_ = block;
            usesCallbacks_ = 1;
        }
        return data_ ? TRUE : FALSE;
    }
    handle_ = AllocCallerBlock(size);
    data_ = handle_;
    return data_ ? TRUE : FALSE;
}

BOOL OutputImageBuffer::Realloc(UINT32 size) {
    if (usesCallbacks_) {
        CPXThreadState *state = GetThreadState();
        if (!state || !state->readAlloc.reallocate) return FALSE;
        void *block = state->readAlloc.reallocate(data_, size, state->readAlloc.user);
        // A failed reallocation leaves the caller's old block valid: keep it.
        if (!block) return FALSE;
        data_ = block;
        return TRUE;
    }
    HGLOBAL block = ResizeGlobalBlock(handle_, size);
    if (!block) return FALSE;
    handle_ = data_ = block;
    return TRUE;
}

BOOL OutputImageBuffer::Free() {
    BOOL ok = TRUE;
    if (usesCallbacks_) {
        CPXThreadState *state = GetThreadState();
        ok = FALSE;
        if (state && state->readAlloc.free) ok = state->readAlloc.free(data_, state->readAlloc.user) == 1 ? TRUE : FALSE;
    } else if (handle_) {
        GlobalFree(handle_);
    }
    Reset();
    return ok;
}
