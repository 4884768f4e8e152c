// Byte-at-a-time reading of run-length data through a CPXIO without a call
// per byte.
#ifndef PX_CODECS_BUFFERED_READER_H
#define PX_CODECS_BUFFERED_READER_H

#include "core/io/cpxio.h"

#include <cstdint>

class BufferedReader {
public:
    explicit BufferedReader(CPXIO *io = nullptr) : io_(io) {}
    void Attach(CPXIO *io) {
        io_ = io;
        pos_ = end_ = 0;
    }
    // False at the end of the data.
    bool Next(uint8_t &b) {
        if (pos_ == end_) {
            end_ = io_->Read(buffer_, sizeof(buffer_));
            pos_ = 0;
            if (end_ == 0) return false;
        }
        b = buffer_[pos_++];
        return true;
    }

private:
    CPXIO *io_;
    uint8_t buffer_[4096];
    UINT32 pos_ = 0;
    UINT32 end_ = 0;
};

#endif
