// _PX3ResizeImage and _PX3SimpleResampleImage on a 4000 x 3000 RGB image,
// shrunk to 1000 x 750 and enlarged to 8000 x 6000. The baseline in this
// binary is a copy of the result's bytes (the floor any resizer pays to write
// its output); bench/resize_vs_pillow.py sets these figures against Pillow's
// BILINEAR, bench/geometry_vs_opencv.py against OpenCV and Pillow.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;

const std::vector<uint8_t> &Source() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> v(size_t(kWidth) * kHeight * 3);
        uint32_t x = 2463534242u;
        for (auto &b : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return v;
    }();
    return image;
}

void BM_ResizeImage(benchmark::State &state) {
    const uint32_t tw = static_cast<uint32_t>(state.range(0)), th = static_cast<uint32_t>(state.range(1));
    const auto &src = Source();
    std::vector<uint8_t> out(size_t(tw) * th * 3);
    for (auto _ : state) {
        if (!_PX3ResizeImage(src.data(), kWidth, kHeight, kWidth * 3, out.data(), tw, th, tw * 3, 3))
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SimpleResampleImage(benchmark::State &state) {
    const uint32_t tw = static_cast<uint32_t>(state.range(0)), th = static_cast<uint32_t>(state.range(1));
    const auto &src = Source();
    std::vector<uint8_t> out(size_t(tw) * th * 3);
    for (auto _ : state) {
        if (!_PX3SimpleResampleImage(src.data(), kWidth, kHeight, kWidth * 3, out.data(), tw, th, tw * 3, 3))
            state.SkipWithError("resample failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_CopyOfResult(benchmark::State &state) {
    const size_t bytes = size_t(state.range(0)) * state.range(1) * 3;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
}

}  // namespace

BENCHMARK(BM_ResizeImage)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleResampleImage)
    ->Args({1000, 750})
    ->Args({8000, 6000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CopyOfResult)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
