// What the fuzz targets start from: the input as a memory source, and
// parameter values taken from the front of an input.
#ifndef PX_FUZZ_FUZZ_INPUT_H
#define PX_FUZZ_FUZZ_INPUT_H

#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A memory source over `size` bytes (null when the library refuses one),
// closed when it goes. Each read path starts with Rewind(): the reads share
// one position.
class FuzzSource {
public:
    FuzzSource(const uint8_t *data, size_t size) : handle_(_PX3OpenMemorySource(data, static_cast<UINT32>(size))) {}
    ~FuzzSource() {
        if (handle_) _PX3CloseSource(handle_);
    }
    FuzzSource(const FuzzSource &) = delete;
    FuzzSource &operator=(const FuzzSource &) = delete;
    operator HPX3IO() const { return handle_; }
    void Rewind() const { _PX3Seek(handle_, 0, 0); }

private:
    HPX3IO handle_;
};

// The start of a reader target: the input as a source, and the dimensions,
// depth, palette size and palette the readers fill.
struct ReaderTarget {
    ReaderTarget(const uint8_t *data, size_t size) : src(data, size) {}

    FuzzSource src;
    UINT32 w = 0, h = 0, bits = 0, colours = 0;
    RGBQUAD pal[256];
};

// Little-endian values from the front of the input; zeros once it is used up.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    uint8_t Byte() { return n_ ? (--n_, *p_++) : 0; }
    uint32_t Take(unsigned bytes) {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    uint32_t U32() { return Take(4); }
    size_t Left() const { return n_; }
    // Fills `count` elements with the bytes left (zeros once they end).
    template <class T>
    void Fill(T *dst, size_t count) {
        const size_t bytes = count * sizeof(T);
        const size_t take = bytes < n_ ? bytes : n_;
        std::memset(dst, 0, bytes);
        std::memcpy(dst, p_, take);
        p_ += take;
        n_ -= take;
    }
    // The bytes not taken yet: sample and kernel material.
    const uint8_t *Rest(size_t &n) const {
        n = n_;
        return p_;
    }

private:
    const uint8_t *p_;
    size_t n_;
};

#endif
