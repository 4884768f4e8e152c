// Lookup tables on a 4000 x 3000 RGB image (the size of a camera photo),
// against memcpy of the same bytes in the same run; bench/tone_vs_opencv.py
// sets them beside cv2.LUT and Pillow's Image.point.
#include "core/workers.h"
#include "imaging/tone/lut.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 4000, kHeight = 3000;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 3;

std::vector<BYTE> Filled(size_t n, unsigned salt) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((i + salt) * 2654435761u >> 13);
    return v;
}

void BM_MemcpyLUTImage(benchmark::State &state) {
    auto src = Filled(kBytes, 1);
    std::vector<BYTE> dst(kBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::ClobberMemory();
    }
}

// One table for every channel (what cv2.LUT does with a 256-entry table), or
// one table per channel.
void BM_ApplyLUTsToImage(benchmark::State &state) {
    auto img = Filled(kBytes, 2);
    auto tables = Filled(768, 3);
    const bool perChannel = state.range(0) != 0;
    BYTE *luts[3] = {tables.data(), tables.data() + (perChannel ? 256 : 0), tables.data() + (perChannel ? 512 : 0)};
    PointWorker worker;
    for (auto _ : state) {
        ApplyLUTsToImage(worker, img.data(), kWidth, kHeight, 3, kWidth * 3, luts);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_MemcpyLUTImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyLUTsToImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
