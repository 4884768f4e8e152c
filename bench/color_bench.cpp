// Row conversions on a 4096 x 4096 image, each against memcpy of the bytes it
// writes (the bandwidth ceiling) in the same run. Bytes per second count the
// destination bytes.
#include "core/workers.h"
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_convert.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kSide = 4096;
// Widening before the multiplication makes the later byte counts size_t arithmetic.
constexpr size_t kPixels = size_t{kSide} * kSide;

std::vector<BYTE> Filled(size_t n) {
    std::vector<BYTE> v(n);
    // Keeps bits 13 to 20 of the product, a repeatable pattern: i = 1 gives 324027 mod 256 = 187.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 2654435761u >> 13);
    return v;
}

void Memcpy(benchmark::State &state, size_t bytes) {
    auto src = Filled(bytes);
    std::vector<BYTE> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copy or merge
        // iterations.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_MemcpyRGB(benchmark::State &state) { Memcpy(state, kPixels * 3); }
void BM_MemcpyRGBA(benchmark::State &state) { Memcpy(state, kPixels * 4); }

void BM_SwapRedBlueRGB(benchmark::State &state) {
    auto img = Filled(kPixels * 3);
    for (auto _ : state) {
        // Works in place, so each iteration starts from the previous one's output.
        SwapRedBlueRGB(img.data(), kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 3));
}

void BM_RGBToRGBA(benchmark::State &state) {
    auto rgb = Filled(kPixels * 3);
    std::vector<BYTE> out(kPixels * 4);
    // The worker is created once, so its setup stays outside the timing.
    ImageWorker worker;
    for (auto _ : state) {
        RGBToRGBA(worker, rgb.data(), kSide, kSide, kSide * 3, out.data(), kSide * 4, 255);
        benchmark::ClobberMemory();
    }
    // Four destination bytes per pixel, to be read against BM_MemcpyRGBA; the three-byte
    // conversions belong with BM_MemcpyRGB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

void BM_8BitToRGB(benchmark::State &state) {
    auto idx = Filled(kPixels);
    std::vector<BYTE> out(kPixels * 3);
    auto palBytes = Filled(1024);
    std::vector<RGBQUAD> pal(256);
    // 256 RGBQUADs of 4 bytes take exactly the 1024 bytes generated.
    std::memcpy(pal.data(), palBytes.data(), 1024);
    ImageWorker worker;
    for (auto _ : state) {
        EightBitToRGB(worker, idx.data(), kSide, kSide, kSide, out.data(), kSide * 3, 0, pal.data(), 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 3));
}

}  // namespace

// Benchmarks run in registration order, so each memcpy ceiling is printed just before the
// conversions that write the same number of bytes.
BENCHMARK(BM_MemcpyRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapRedBlueRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_8BitToRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBToRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
