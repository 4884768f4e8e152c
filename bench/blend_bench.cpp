// Alpha blending of a large RGBA image over RGB, the unaligned one-bit
// overlay and the polygon fill, each beside a plain baseline in the same run.
// bench/blend_vs_pillow.py sets the alpha blend against Pillow's
// Image.alpha_composite on the same images.
#include "core/workers.h"
#include "imaging/blend/alpha_table.h"
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr UINT32 kSide = 4096;

// The images bench/blend_vs_pillow.py rebuilds with numpy: byte k of the top
// is the high byte of k * 2654435761 (mod 2^32), byte k of the bottom the
// high byte of k * 40503 (mod 2^16). With `mixed`, alphas below 64 become 0
// and those from 192 on 255, as in masks with hard edges.
std::vector<BYTE> Top(bool mixed) {
    std::vector<BYTE> top(size_t(kSide) * kSide * 4);
    for (size_t k = 0; k < top.size(); ++k) top[k] = BYTE(uint32_t(k * 2654435761u) >> 24);
    if (mixed)
        for (size_t k = 3; k < top.size(); k += 4) top[k] = top[k] < 64 ? 0 : top[k] >= 192 ? 255 : top[k];
    return top;
}

std::vector<BYTE> Bottom() {
    std::vector<BYTE> bottom(size_t(kSide) * kSide * 3);
    for (size_t k = 0; k < bottom.size(); ++k) bottom[k] = BYTE(uint16_t(k * 40503u) >> 8);
    return bottom;
}

void SetPixels(benchmark::State &state, int64_t pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Baseline: the blend rule byte by byte, without the fast paths.
void BM_AlphaBlendRGBAPlain(benchmark::State &state) {
    const auto top = Top(state.range(0) != 0);
    auto bottom = Bottom();
    for (auto _ : state) {
        for (size_t p = 0; p < size_t(kSide) * kSide; ++p)
            for (int c = 0; c < 3; ++c)
                bottom[p * 3 + c] = AlphaBlendByte(top[p * 4 + 3], bottom[p * 3 + c], top[p * 4 + c]);
        benchmark::DoNotOptimize(bottom.data());
    }
    SetPixels(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_AlphaBlendRGBAPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AlphaBlendRGBA(benchmark::State &state) {
    const auto top = Top(state.range(0) != 0);
    auto bottom = Bottom();
    for (auto _ : state) {
        _PX3AlphaBlendRGBA(bottom.data(), kSide, kSide, kSide * 3, top.data(), kSide, kSide, kSide * 4, 0, 0);
        benchmark::DoNotOptimize(bottom.data());
    }
    SetPixels(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_AlphaBlendRGBA)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr UINT32 kPage = 10000, kPageStride = kPage / 8;

// Baseline: the opaque copy one bit at a time.
void BM_Overlay1BitPerBit(benchmark::State &state) {
    std::vector<BYTE> bottom(size_t(kPageStride) * kPage, 0x55), top(bottom.size(), 0xC3);
    const int x = 3;
    for (auto _ : state) {
        for (UINT32 j = 0; j < kPage; ++j) {
            BYTE *d = &bottom[size_t(j) * kPageStride];
            const BYTE *s = &top[size_t(j) * kPageStride];
            for (UINT32 i = x; i < kPage; ++i) {
                const UINT32 t = i - x;
                const int bit = (s[t >> 3] >> (7 - (t & 7))) & 1;
                const BYTE m = BYTE(0x80 >> (i & 7));
                d[i >> 3] = bit ? BYTE(d[i >> 3] | m) : BYTE(d[i >> 3] & ~m);
            }
        }
        benchmark::DoNotOptimize(bottom.data());
    }
    SetPixels(state, int64_t(kPage) * kPage);
}
BENCHMARK(BM_Overlay1BitPerBit)->Unit(benchmark::kMillisecond);

void BM_Overlay1BitUnaligned(benchmark::State &state) {
    std::vector<BYTE> bottom(size_t(kPageStride) * kPage, 0x55), top(bottom.size(), 0xC3);
    for (auto _ : state) {
        _PX3Overlay1Bit(bottom.data(), kPage, kPage, kPageStride, top.data(), kPage, kPage, kPageStride, 3, 0, 0);
        benchmark::DoNotOptimize(bottom.data());
    }
    SetPixels(state, int64_t(kPage) * kPage);
}
BENCHMARK(BM_Overlay1BitUnaligned)->Unit(benchmark::kMillisecond);

// A 1000-vertex star (500 spikes) centred in a 4096 x 4096 RGB image; the
// baseline fills the whole image with one colour.
void BM_FillWholeImageRGB(benchmark::State &state) {
    std::vector<BYTE> image(size_t(kSide) * kSide * 3);
    const RECT all = {0, 0, LONG(kSide) - 1, LONG(kSide)};
    for (auto _ : state) {
        _PX3FillSolidRect(image.data(), kSide, kSide, 3, kSide * 3, &all, 0x00563412, 0);
        benchmark::DoNotOptimize(image.data());
    }
    SetPixels(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_FillWholeImageRGB)->Unit(benchmark::kMillisecond);

void BM_PolygonFillStar(benchmark::State &state) {
    std::vector<BYTE> image(size_t(kSide) * kSide * 3);
    std::vector<double> points;
    for (int k = 0; k < 1000; ++k) {
        const double angle = k * (2 * kPi / 1000), radius = (k % 2) ? 1200.0 : 2040.0;
        points.push_back(2048 + radius * std::cos(angle));
        points.push_back(2048 + radius * std::sin(angle));
    }
    for (auto _ : state) {
        _PX3PolygonFillImage(image.data(), kSide, kSide, 3, kSide * 3, points.data(), 1000, nullptr, 0, 0, 0,
                             0x00563412, 1.0, nullptr, 0, 0);
        benchmark::DoNotOptimize(image.data());
    }
    SetPixels(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_PolygonFillStar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
