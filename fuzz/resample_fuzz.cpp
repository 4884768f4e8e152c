// The resizers over fuzzed sizes, filters, flags and pixels. Every buffer is
// exactly as large as the arguments say, so a read or write outside it is a
// sanitizer report.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Pulls little-endian values from the front of the input; zeros once it is
// used up.
struct Input {
    const uint8_t *data;
    size_t size;
    uint32_t Take(unsigned bytes) {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes && size; ++i, ++data, --size) v |= uint32_t{*data} << (8 * i);
        return v;
    }
};

// Work per input stays small: sides up to 64, and pixels up to 4096 a side.
constexpr uint32_t kMaxSide = 64;

std::vector<uint8_t> Pixels(Input &in, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(in.size ? in.Take(1) : i * 31);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const uint32_t which = in.Take(1);
    const uint32_t w = in.Take(1) % kMaxSide + 1, h = in.Take(1) % kMaxSide + 1;
    const uint32_t nw = in.Take(1) % kMaxSide + 1, nh = in.Take(1) % kMaxSide + 1;
    const uint32_t filter = in.Take(1) % 16, flags = in.Take(1);
    const uint32_t bpp = in.Take(1) % 5 + 1;
    const bool upward = (flags & 0x80) != 0;
    RGBQUAD palette[256];
    std::memset(palette, 0x5A, sizeof palette);
    switch (which % 3) {
    case 0: {
        auto src = Pixels(in, size_t(w) * h * bpp);
        std::vector<uint8_t> dst(size_t(nw) * nh * bpp);
        const int32_t ss = int32_t(w * bpp), ts = int32_t(nw * bpp);
        if (upward)
            _PX3ResizeFilterImage(src.data() + (h - 1) * size_t(ss), w, h, -ss, dst.data() + (nh - 1) * size_t(ts),
                                  nw, nh, -ts, bpp, filter);
        else
            _PX3ResizeFilterImage(src.data(), w, h, ss, dst.data(), nw, nh, ts, bpp, filter);
        break;
    }
    case 1: {
        const uint32_t ss = (w + 7) / 8;
        auto src = Pixels(in, size_t(ss) * h);
        std::vector<uint8_t> dst(size_t(nw) * nh);
        _PX3ResizeFilterImageOneTo8Gray(src.data(), w, h, int32_t(ss), dst.data(), nw, nh, int32_t(nw), filter,
                                        flags);
        break;
    }
    default: {
        auto src = Pixels(in, size_t(w) * h);
        std::vector<uint8_t> dst(size_t(nw) * nh * 3);
        _PX3ResizeFilterImage8To24(src.data(), w, h, int32_t(w), dst.data(), nw, nh, int32_t(nw * 3), filter, flags,
                                   palette);
        break;
    }
    }
    return 0;
}
