// Global heap: GlobalAlloc and friends over the C heap.
//
// Each block carries a small header holding its size. Live blocks are kept in a
// set so that GlobalSize and GlobalFree answer safely for pointers that are not
// (or no longer) blocks of this heap, instead of reading memory they do not own.
#include "pexilar_win.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

struct alignas(16) BlockHeader {
    size_t size;
    size_t reserved;
};

struct LiveBlocks {
    std::mutex lock;
    std::unordered_set<void *> blocks;
};

LiveBlocks &Live() {
    // Never destroyed: blocks may be freed by static destructors of callers.
    static LiveBlocks *live = new LiveBlocks;
    return *live;
}

BlockHeader *HeaderOf(void *data) { return static_cast<BlockHeader *>(data) - 1; }

bool IsLive(void *data) {
    LiveBlocks &live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    return live.blocks.count(data) != 0;
}

}  // namespace

extern "C" {

HGLOBAL PxwGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t total = sizeof(BlockHeader) + bytes;
    void *raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = bytes;
    void *data = header + 1;
    LiveBlocks &live = Live();
    try {
        std::lock_guard<std::mutex> guard(live.lock);
        live.blocks.insert(data);
    } catch (const std::bad_alloc &) {
        std::free(raw);
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return data;
}

HGLOBAL PxwGlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (!mem || bytes > SIZE_MAX - sizeof(BlockHeader)) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LiveBlocks &live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    if (!live.blocks.count(mem)) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    size_t oldSize = HeaderOf(mem)->size;
    // A fixed block may only change size where it stands; growing one is refused
    // as Windows does when the block cannot grow in place.
    if (!(flags & GMEM_MOVEABLE) && bytes > oldSize) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void *raw = std::realloc(HeaderOf(mem), sizeof(BlockHeader) + bytes);
    if (!raw) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = bytes;
    void *data = header + 1;
    if ((flags & GMEM_ZEROINIT) && bytes > oldSize)
        std::memset(static_cast<unsigned char *>(data) + oldSize, 0, bytes - oldSize);
    if (data != mem) {
        live.blocks.erase(mem);
        live.blocks.insert(data);
    }
    return data;
}

SIZE_T PxwGlobalSize(HGLOBAL mem) {
    if (!mem || !IsLive(mem)) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return HeaderOf(mem)->size;
}

HGLOBAL PxwGlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    LiveBlocks &live = Live();
    {
        std::lock_guard<std::mutex> guard(live.lock);
        if (!live.blocks.erase(mem)) {
            PxwSetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
    }
    std::free(HeaderOf(mem));
    return nullptr;
}

LPVOID PxwGlobalLock(HGLOBAL mem) {
    if (!mem || !IsLive(mem)) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return mem;
}

BOOL PxwGlobalUnlock(HGLOBAL mem) {
    // Blocks never move while handed out, so there is no lock count to keep.
    (void)mem;
    PxwSetLastError(ERROR_SUCCESS);
    return FALSE;
}

}  // extern "C"
