// Memory sources and destinations that tests run the library over.
#ifndef PX_TESTS_SUPPORT_IO_FIXTURES_H
#define PX_TESTS_SUPPORT_IO_FIXTURES_H

#include "pexilar30.h"

#include <cstdint>
#include <vector>

namespace pxtest {

using Bytes = std::vector<uint8_t>;

// A memory source over a copy of the bytes, closed with the object. A memory
// source needs a block, so an empty file becomes one zero byte.
class MemorySource {
public:
    explicit MemorySource(Bytes bytes);
    ~MemorySource();
    MemorySource(const MemorySource &) = delete;
    MemorySource &operator=(const MemorySource &) = delete;
    HPX3IO Handle() const { return handle_; }
    operator HPX3IO() const { return handle_; }

private:
    Bytes bytes_;
    HPX3IO handle_;
};

// A memory destination of `capacity` bytes, closed with the object.
class MemoryDest {
public:
    explicit MemoryDest(size_t capacity = 1 << 22);
    ~MemoryDest();
    MemoryDest(const MemoryDest &) = delete;
    MemoryDest &operator=(const MemoryDest &) = delete;
    HPX3IO Handle() const { return handle_; }
    operator HPX3IO() const { return handle_; }
    // What has been written so far.
    Bytes Written() const;

private:
    Bytes buffer_;
    HPX3IO handle_;
};

}  // namespace pxtest

#endif
