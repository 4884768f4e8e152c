// Memory destinations and sources for the own-format tests.
#ifndef PX_TESTS_CODECS_OWN_IO_H
#define PX_TESTS_CODECS_OWN_IO_H

#include "pexilar30.h"
#include "support/io_fixtures.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pxtest {

// Runs `write` on a memory destination and returns the bytes it wrote.
inline std::vector<uint8_t> WriteToMemory(const std::function<void(HPX3IO)> &write, size_t capacity = 1 << 20) {
    std::vector<uint8_t> buffer(capacity);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), static_cast<UINT32>(capacity), FALSE);
    write(dest);
    buffer.resize(_PX3CloseDest(dest));
    return buffer;
}

// Takes a block that a reader returned and frees it.
inline std::vector<uint8_t> TakeBlock(void *block, size_t size) {
    std::vector<uint8_t> out;
    if (!block) return out;
    out.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + size);
    GlobalFree(block);
    return out;
}

}  // namespace pxtest

#endif
