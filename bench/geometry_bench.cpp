// Quarter turns and bicubic resizing of large RGB images; memcpy of the same
// bytes is the baseline in the same run. bench/geometry_vs_pillow.py sets
// these figures against Pillow's.
#include "core/workers.h"
#include "imaging/geometry/rotate_worker.h"
#include "imaging/resize/bicubic.h"

#include "bench_pattern.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times geometric operations on synthetic images, with plain memory copies as the yardstick. The
// copy cases touch as many bytes as the turns they accompany, so the ratio shows what the pixel
// rearrangement costs beyond moving the data. Benchmark arguments choose the turn type, the pixel
// size or the target dimensions, and the buffers are sized from them before timing begins.
constexpr UINT32 kTurnSide = 4096;

void BM_MemcpyTurnImage(benchmark::State &state) {
    const size_t n = size_t(kTurnSide) * kTurnSide * 3;
    auto src = Pattern(n);
    std::vector<BYTE> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    }
    // One pass counts 4096 x 4096 x 3 = 50331648 bytes, the copied size and not the sum of reads
    // and writes; the RGB turn counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_MemcpyTurnImage)->Unit(benchmark::kMillisecond);

void BM_QuickRotateRGB(benchmark::State &state) {
    const UINT32 type = UINT32(state.range(0));
    auto src = Pattern(size_t(kTurnSide) * kTurnSide * 3);
    std::vector<BYTE> dst(src.size());
    // A single worker serves all iterations, so constructing it stays out of the measured time.
    RotateWorker worker;
    for (auto _ : state) {
        // The image is square, so a quarter turn leaves the row length unchanged and the same
        // stride is right for source and destination whatever the type.
        worker.QuickRotateImage(src.data(), kTurnSide, kTurnSide, kTurnSide * 3, dst.data(), kTurnSide * 3, type, 3);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_QuickRotateRGB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Grey and 4-byte pixels: the turn (arguments: bytes per pixel, type) and a
// memcpy of the same bytes (argument: bytes per pixel).
void BM_MemcpyTurnPixels(benchmark::State &state) {
    const size_t n = size_t(kTurnSide) * kTurnSide * size_t(state.range(0));
    auto src = Pattern(n);
    std::vector<BYTE> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_MemcpyTurnPixels)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_QuickRotatePixels(benchmark::State &state) {
    // The first argument sets both the buffer size and the strides: 4 bytes per pixel makes rows
    // of 16384 bytes and an image of 64 MiB.
    const UINT32 bpp = UINT32(state.range(0)), type = UINT32(state.range(1));
    auto src = Pattern(size_t(kTurnSide) * kTurnSide * bpp);
    std::vector<BYTE> dst(src.size());
    RotateWorker worker;
    for (auto _ : state) {
        worker.QuickRotateImage(src.data(), kTurnSide, kTurnSide, kTurnSide * bpp, dst.data(), kTurnSide * bpp, type,
                                bpp);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_QuickRotatePixels)
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({4, 0})
    ->Args({4, 2})
    ->Unit(benchmark::kMillisecond);

void BM_ResizeBicubicRGB(benchmark::State &state) {
    const UINT32 w = 4000, h = 3000, nw = UINT32(state.range(0)), nh = UINT32(state.range(1));
    auto src = Pattern(size_t(w) * h * 3);
    // The destination is sized from the arguments; 8000 x 6000 needs 144000000 bytes against
    // 36000000 for the source.
    std::vector<BYTE> dst(size_t(nw) * nh * 3);
    PointWorker worker;
    for (auto _ : state) {
        ResizeImageBicubic(worker, src.data(), w, h, w * 3, dst.data(), nw, nh, nw * 3, 3);
        benchmark::DoNotOptimize(dst.data());
    }
}
// Both targets keep the 4:3 shape of the 4000 x 3000 source: the first shrinks each side to a
// quarter, the second doubles it.
BENCHMARK(BM_ResizeBicubicRGB)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
