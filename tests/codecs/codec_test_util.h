// Sources, destinations and image blocks for the codec tests.
#ifndef PX_TESTS_CODECS_CODEC_TEST_UTIL_H
#define PX_TESTS_CODECS_CODEC_TEST_UTIL_H

#include "pexilar30.h"
#include "support/io_fixtures.h"
#include "support/oracle.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pxtest {

// The suites' shared memory source.
using MemSource = MemorySource;

class FileSource {
public:
    explicit FileSource(const std::string &path) : handle_(_PX3OpenFileSource(path.c_str())) {}
    ~FileSource() {
        if (handle_) _PX3CloseSource(handle_);
    }
    operator HPX3IO() const { return handle_; }

private:
    HPX3IO handle_;
};

// Writes through a file destination and hands back the bytes written.
class FileDest {
public:
    explicit FileDest(const std::string &path) : path_(path), handle_(_PX3OpenFileDest(path.c_str(), FALSE)) {}
    ~FileDest() { Close(); }
    operator HPX3IO() const { return handle_; }
    std::vector<uint8_t> Close() {
        if (handle_) _PX3CloseDest(handle_);
        handle_ = nullptr;
        return ReadFileBytes(path_);
    }

private:
    std::string path_;
    HPX3IO handle_;
};

// A block that a reader returned (GlobalAlloc, no callbacks set).
class Block {
public:
    explicit Block(void *p = nullptr) : p_(p) {}
    ~Block() {
        if (p_) GlobalFree(p_);
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    const uint8_t *data() const { return static_cast<const uint8_t *>(p_); }
    explicit operator bool() const { return p_ != nullptr; }
    std::vector<uint8_t> Bytes(size_t n) const { return std::vector<uint8_t>(data(), data() + n); }

private:
    void *p_;
};

inline std::vector<RGBQUAD> GreyPalette(int n) {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(n > 1 ? (i % n) * 255 / (n - 1) : 0);
        p[i] = RGBQUAD{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), 0};
    }
    return p;
}

}  // namespace pxtest

#endif
