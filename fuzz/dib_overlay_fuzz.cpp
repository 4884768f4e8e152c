// _PX3OverlayDIBOnDIB over fuzzed headers: input = bottom header (40 bytes),
// top header (40 bytes), x, y, flags (4 bytes each), opacity (8 bytes), then
// bytes that fill both blocks cyclically. Each block is as large as its
// header claims (header, colour table or masks, every row), as callers
// guarantee; larger claims are skipped.
#include "pexilar30.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeader = 40;
constexpr size_t kPrefix = 2 * kHeader + 12 + 8;
constexpr uint64_t kMaxBlock = 4u << 20;

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The block size the header claims, or 0 when it is too large to try.
uint64_t ClaimedSize(const uint8_t *h) {
    const int32_t width = static_cast<int32_t>(Le32(h + 4)), height = static_cast<int32_t>(Le32(h + 8));
    const uint32_t bits = h[14] | h[15] << 8, compression = Le32(h + 16), colours = Le32(h + 32);
    uint64_t table = 0;
    if (bits >= 1 && bits <= 8)
        table = 4ull * (colours ? colours : 1u << bits);
    else if (compression == 3)
        table = 12;
    const uint64_t w = width < 0 ? 0 : static_cast<uint64_t>(width);
    const uint64_t rows = height < 0 ? 0 : static_cast<uint64_t>(height);
    const uint64_t stride = ((w * bits + 31) >> 5) << 2;
    if (table > kMaxBlock || stride > kMaxBlock || (rows && stride * rows > kMaxBlock)) return 0;
    return kHeader + table + stride * rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kPrefix) return 0;
    const uint64_t bottomSize = ClaimedSize(data), topSize = ClaimedSize(data + kHeader);
    if (!bottomSize || !topSize) return 0;
    std::vector<uint8_t> bottom(bottomSize), top(topSize);
    const uint8_t *fill = data + kPrefix;
    const size_t fillSize = size - kPrefix;
    for (size_t i = 0; i < bottom.size(); ++i) bottom[i] = i < kHeader ? data[i] : (fillSize ? fill[i % fillSize] : 0);
    for (size_t i = 0; i < top.size(); ++i)
        top[i] = i < kHeader ? data[kHeader + i] : (fillSize ? fill[(i * 7) % fillSize] : 0);
    const uint8_t *args = data + 2 * kHeader;
    double opacity;
    std::memcpy(&opacity, args + 12, sizeof opacity);
    _PX3OverlayDIBOnDIB(reinterpret_cast<PXDIB *>(bottom.data()), reinterpret_cast<const PXDIB *>(top.data()),
                        static_cast<INT32>(Le32(args)), static_cast<INT32>(Le32(args + 4)), Le32(args + 8), 0, opacity);
    return 0;
}
