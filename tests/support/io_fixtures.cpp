/*
 * Each fixture opens a library handle over a vector it owns and closes it in the destructor body,
 * before the members are destroyed, so the block outlives the handle.
 */
#include "support/io_fixtures.h"

#include <utility>

namespace pxtest {

MemorySource::MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {
    if (bytes_.empty()) bytes_.push_back(0);
    handle_ = _PX3OpenMemorySource(bytes_.data(), static_cast<UINT32>(bytes_.size()));
}

MemorySource::~MemorySource() {
    if (handle_) _PX3CloseSource(handle_);
}

MemoryDest::MemoryDest(size_t capacity) : buffer_(capacity) {
    handle_ = _PX3OpenMemoryDest(buffer_.data(), static_cast<UINT32>(buffer_.size()), FALSE);
}

MemoryDest::~MemoryDest() {
    if (handle_) _PX3CloseDest(handle_);
}

Bytes MemoryDest::Written() const {
    UINT32 size = 0;
    // Only the part the library reports as written is copied, not the whole capacity.
    if (!_PX3GetSize(handle_, &size)) return {};
    return Bytes(buffer_.begin(), buffer_.begin() + size);
}

}  // namespace pxtest
