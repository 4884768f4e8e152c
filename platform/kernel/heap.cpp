// Global heap: GlobalAlloc and friends over the C heap.
//
// Each block carries a small header holding its size. Live blocks are kept in a
// set so that GlobalSize and GlobalFree answer safely for pointers that are not
// (or no longer) blocks of this heap, instead of reading memory they do not own.
//
// Blocks of kMappedBlock bytes and more (whole decoded images) are mappings of
// their own, asked to be backed by huge pages: a fresh mapping is zero already,
// and first touching a 64 MB image in 4 KB pages costs about as much as
// decoding it, where 2 MB pages cost a few dozen faults.
#include "pexilar_win.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include <sys/mman.h>

namespace {

struct alignas(16) BlockHeader {
    size_t size;
    size_t mapped;  // the length of the block's own mapping, or 0 (C heap)
};

constexpr size_t kMappedBlock = size_t(8) << 20;

// A zero-filled mapping of `total` bytes (huge pages where the kernel has
// them; the advice is only advice), or null.
void *MapBlock(size_t total) {
    void *raw = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(raw, total, MADV_HUGEPAGE);
#endif
    return raw;
}

void ReleaseBlock(BlockHeader *header) {
    if (header->mapped)
        munmap(header, header->mapped);
    else
        std::free(header);
}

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
    const bool mapped = total >= kMappedBlock;
    void *raw = mapped ? MapBlock(total) : (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = bytes;
    header->mapped = mapped ? total : 0;
    void *data = header + 1;
    LiveBlocks &live = Live();
    try {
        std::lock_guard<std::mutex> guard(live.lock);
        live.blocks.insert(data);
    } catch (const std::bad_alloc &) {
        ReleaseBlock(header);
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
    BlockHeader *old = HeaderOf(mem);
    void *raw = nullptr;
    if (!old->mapped) {
        raw = std::realloc(old, sizeof(BlockHeader) + bytes);
    } else if (sizeof(BlockHeader) + bytes <= old->mapped) {
        raw = old;  // a mapping shrinks (or grows back) where it stands
    } else {
        raw = mremap(old, old->mapped, sizeof(BlockHeader) + bytes, MREMAP_MAYMOVE);
        if (raw == MAP_FAILED) {
            raw = nullptr;
        } else {
            static_cast<BlockHeader *>(raw)->mapped = sizeof(BlockHeader) + bytes;
        }
    }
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
    ReleaseBlock(HeaderOf(mem));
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
