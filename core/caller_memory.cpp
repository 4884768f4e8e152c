#include "core/caller_memory.h"

#include "core/checked_size.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

HGLOBAL AllocCallerBlock(uint64_t bytes) {
    if (bytes == 0 || bytes > kMaxCallerBlock) return nullptr;
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
}

HGLOBAL ResizeGlobalBlock(HGLOBAL block, uint64_t bytes) {
    if (!block || bytes == 0 || bytes > kMaxCallerBlock) return nullptr;
    return GlobalReAlloc(block, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE);
}

bool BlockIsWritable(void *block, uint64_t bytes) {
    if (!block) return false;
    if (bytes == 0) return true;
#ifdef _WIN32
    // Every page of the block committed and writable, asked of the memory
    // manager region by region, without touching the block.
    const auto start = reinterpret_cast<uintptr_t>(block);
    if (bytes - 1 > UINTPTR_MAX - start) return false;
    const uintptr_t end = start + static_cast<uintptr_t>(bytes - 1);
    constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    uintptr_t at = start;
    for (;;) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<LPCVOID>(at), &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || !(info.Protect & kWritable) || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            return false;
        const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize - 1;
        if (regionEnd >= end) return true;
        at = regionEnd + 1;
    }
#else
    // The kernel writes zeros into the block and reports EFAULT for an address
    // the process may not write, where touching it ourselves would crash.
    int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto *p = static_cast<unsigned char *>(block);
    bool ok = true;
    while (bytes > 0) {
        size_t chunk = bytes > (1u << 20) ? (1u << 20) : static_cast<size_t>(bytes);
        ssize_t n = read(fd, p, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        bytes -= static_cast<uint64_t>(n);
    }
    close(fd);
    return ok;
#endif
}
