#include "imaging/resize/resize_windows.h"

#include <algorithm>
#include <unordered_map>

ResizeWindows::ResizeWindows(const std::vector<uint32_t> *offsets, int taps, size_t n, size_t rowSamples,
                             uint32_t sampleBytes) {
    // A window is 16 bytes of one source row, never past its end.
    const size_t windowSamples = 16 / sampleBytes;
    groups.resize(n / 4);
    // Up to 16 window indices of 4 bits each name a set of shuffles.
    std::unordered_map<uint64_t, uint32_t> known;
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t e = 4 * g;
        uint32_t lo = offsets[0][e], hi = lo;
        for (int t = 0; t < taps; ++t)
            for (size_t q = e; q < e + 4; ++q) lo = std::min(lo, offsets[t][q]), hi = std::max(hi, offsets[t][q]);
        if (rowSamples < windowSamples || hi - lo >= windowSamples) {
            groups[g] = {0, kNoWindow};
            continue;
        }
        const uint32_t base = static_cast<uint32_t>(std::min<size_t>(lo, rowSamples - windowSamples));
        uint64_t key = 0;
        for (int t = 0; t < taps; ++t)
            for (int q = 0; q < 4; ++q) key |= static_cast<uint64_t>(offsets[t][e + q] - base) << (16 * t + 4 * q);
        auto found = known.find(key);
        if (found == known.end()) {
            found = known.emplace(key, static_cast<uint32_t>(known.size())).first;
            // Lane q of neighbour t's 32 bytes: its bytes, low first, then
            // zeros (0x80 selects a zero byte).
            const size_t at = shuffles.size();
            shuffles.resize(at + 32 * static_cast<size_t>(taps), uint8_t(0x80));
            for (int t = 0; t < taps; ++t)
                for (int q = 0; q < 4; ++q) {
                    const uint32_t index = (offsets[t][e + q] - base) * sampleBytes;
                    for (uint32_t b = 0; b < sampleBytes; ++b)
                        shuffles[at + 32 * t + 8 * q + b] = static_cast<uint8_t>(index + b);
                }
        }
        groups[g] = {base, found->second};
    }
}
