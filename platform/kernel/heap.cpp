// Global heap: GlobalAlloc and friends over the C heap.
//
// Live blocks are kept in a table with their sizes, so that GlobalSize and
// GlobalFree answer safely for pointers that are not (or no longer) blocks of
// this heap, instead of reading memory they do not own. A block is exactly
// what the C heap returned: a size header in front of it moved large image
// blocks 16 bytes off the place malloc gives them within their first page,
// which made libjpeg-turbo's output of rows into them measurably slower
// (about 4% for a 4000 x 3000 read).
//
// Blocks of kMappedBlock bytes and more (whole decoded images) are mappings of
// their own, advised to be backed by huge pages: a fresh mapping is zero
// already, and first touching a 64 MB image in 4 KB pages costs about as much
// as decoding it, where 2 MB pages cost a few dozen faults.
#include "pexilar_win.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

namespace {

struct Block {
    size_t size;    // the size asked for
    size_t mapped;  // the length of the block's own mapping, or 0 (C heap)
};

struct LiveBlocks {
    std::mutex lock;
    std::unordered_map<void *, Block> blocks;
};

#if defined(__SANITIZE_ADDRESS__)
#define PX_HEAP_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PX_HEAP_LEAK_CHECKED 1
#endif
#endif
#ifdef PX_HEAP_LEAK_CHECKED
// The leak checker watches the C heap only: every block stays there.
constexpr size_t kMappedBlock = SIZE_MAX;
#else
constexpr size_t kMappedBlock = size_t(8) << 20;
#endif

// A zero-filled mapping of `length` bytes (huge pages where the kernel has
// them; the advice is only advice), or null.
void *MapBlock(size_t length) {
    void *data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(data, length, MADV_HUGEPAGE);
#endif
    return data;
}

void ReleaseBlock(void *data, size_t mapped) {
    if (mapped)
        munmap(data, mapped);
    else
        std::free(data);
}

LiveBlocks &Live() {
    // Never destroyed: blocks may be freed by static destructors of callers.
    static LiveBlocks *live = new LiveBlocks;
    return *live;
}

bool IsLive(void *data) {
    LiveBlocks &live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    return live.blocks.count(data) != 0;
}

}  // namespace

extern "C" {

HGLOBAL PxwGlobalAlloc(UINT flags, SIZE_T bytes) {
    // A block of 0 bytes is still a distinct live block.
    const size_t total = bytes ? bytes : 1;
    const size_t mapped = total >= kMappedBlock ? total : 0;
    void *data = mapped                       ? MapBlock(mapped)
                 : (flags & GMEM_ZEROINIT) ? std::calloc(1, total)
                                           : std::malloc(total);
    if (!data) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LiveBlocks &live = Live();
    try {
        std::lock_guard<std::mutex> guard(live.lock);
        live.blocks.emplace(data, Block{bytes, mapped});
    } catch (const std::bad_alloc &) {
        ReleaseBlock(data, mapped);
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return data;
}

HGLOBAL PxwGlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (!mem) {
        PxwSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LiveBlocks &live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    auto it = live.blocks.find(mem);
    if (it == live.blocks.end()) {
        PxwSetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const size_t oldSize = it->second.size;
    size_t mapped = it->second.mapped;
    // A fixed block may only change size where it stands; growing one is refused
    // as Windows does when the block cannot grow in place.
    if (!(flags & GMEM_MOVEABLE) && bytes > oldSize) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void *data = nullptr;
    if (!mapped) {
        // realloc may move even a shrinking block; a fixed one keeps its place
        // (and its storage) and only its size changes.
        data = (flags & GMEM_MOVEABLE) ? std::realloc(mem, bytes ? bytes : 1) : mem;
    } else if (bytes <= mapped) {
        data = mem;  // a mapping shrinks (or grows back) where it stands
    } else {
        data = mremap(mem, mapped, bytes, MREMAP_MAYMOVE);
        if (data == MAP_FAILED)
            data = nullptr;
        else
            mapped = bytes;
    }
    if (!data) {
        PxwSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > oldSize)
        std::memset(static_cast<unsigned char *>(data) + oldSize, 0, bytes - oldSize);
    if (data == mem) {
        it->second = Block{bytes, mapped};
    } else {
        // The entry moves to the new address without a new allocation.
        auto node = live.blocks.extract(it);
        node.key() = data;
        node.mapped() = Block{bytes, mapped};
        live.blocks.insert(std::move(node));
    }
    return data;
}

SIZE_T PxwGlobalSize(HGLOBAL mem) {
    if (mem) {
        LiveBlocks &live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        auto it = live.blocks.find(mem);
        if (it != live.blocks.end()) return it->second.size;
    }
    PxwSetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HGLOBAL PxwGlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    LiveBlocks &live = Live();
    size_t mapped = 0;
    {
        std::lock_guard<std::mutex> guard(live.lock);
        auto it = live.blocks.find(mem);
        if (it == live.blocks.end()) {
            PxwSetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        mapped = it->second.mapped;
        live.blocks.erase(it);
    }
    ReleaseBlock(mem, mapped);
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
