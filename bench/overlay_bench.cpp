// The overlay modes on 4096 x 4096 RGB images, the quadrilateral warp
// (nearest and bilinear) and flood fills of an open region and a maze.
// bench/overlay_vs_peers.py sets these figures against Pillow's and OpenCV's
// matching calls on the same images in the same run.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr UINT32 kSide = 4096;

// The images bench/overlay_vs_peers.py rebuilds with numpy: byte k of the top
// is the high byte of k * 2654435761 (mod 2^32), byte k of the bottom the
// high byte of k * 40503 (mod 2^16).
std::vector<BYTE> Top() {
    std::vector<BYTE> v(size_t(kSide) * kSide * 3);
    for (size_t k = 0; k < v.size(); ++k) v[k] = BYTE(uint32_t(k * 2654435761u) >> 24);
    return v;
}
std::vector<BYTE> Bottom() {
    std::vector<BYTE> v(size_t(kSide) * kSide * 3);
    for (size_t k = 0; k < v.size(); ++k) v[k] = BYTE(uint16_t(k * 40503u) >> 8);
    return v;
}

void BM_OverlayMode(benchmark::State &state) {
    const auto top = Top();
    auto bottom = Bottom();
    const UINT32 mode = static_cast<UINT32>(state.range(0));
    for (auto _ : state) {
        _PX3OverlayImage(bottom.data(), kSide, kSide, 3, kSide * 3, top.data(), kSide, kSide, kSide * 3, 0, 0, 0.5,
                         mode);
        benchmark::DoNotOptimize(bottom.data());
    }
}
BENCHMARK(BM_OverlayMode)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// Corners (0,0), (4095,0), (4095,4095), (0,4095) onto a quadrilateral inside
// the same square.
void BM_Warp(benchmark::State &state) {
    const auto source = Top();
    std::vector<BYTE> destination(source.size());
    const POINT s[4] = {{0, 0}, {4095, 0}, {4095, 4095}, {0, 4095}};
    const POINT d[4] = {{200, 100}, {3900, 300}, {3800, 4000}, {100, 3700}};
    for (auto _ : state) {
        _PX3PolygonWarpImage(source.data(), kSide, kSide, kSide * 3, destination.data(), kSide, kSide, kSide * 3,
                             &s[0], &s[1], &s[2], &s[3], &d[0], &d[1], &d[2], &d[3], 24, nullptr, 0,
                             static_cast<UINT32>(state.range(0)));
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_Warp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 2048 x 2048 R, G, B: an open image (one colour), or a maze of walls on every
// fourth row and column with a gap per wall segment (as the script builds).
std::vector<BYTE> FillImage(bool maze) {
    const UINT32 n = 2048;
    std::vector<BYTE> v(size_t(n) * n * 3, 0);
    if (!maze) return v;
    for (UINT32 y = 0; y < n; ++y)
        for (UINT32 x = 0; x < n; ++x) {
            const bool wall = (y % 4 == 0 && x % 64 != 1) || (x % 4 == 0 && y % 64 != 1);
            if (wall) v[3 * (size_t(y) * n + x)] = 255;
        }
    return v;
}

void BM_FloodFill(benchmark::State &state) {
    const auto image = FillImage(state.range(0) != 0);
    const POINT seed{2, 2};
    for (auto _ : state) {
        state.PauseTiming();
        auto work = image;
        state.ResumeTiming();
        _PX3FloodFillImage(work.data(), 2048, 2048, 3, 2048 * 3, &seed, 0x00336699, 1, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_FloodFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
