// Filtered resampling (every filter code), decimation and palette building
// on generated images: 4000 x 3000 RGB shrunk to 1000 x 750 and enlarged to
// 8000 x 6000; a 12-megapixel image to 256 colours.
// bench/resample_vs_pillow.py sets these figures against Pillow and OpenCV.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;

// Smooth gradients with noise: a photograph-like image whose colours the
// quantizers have to choose among (pure noise would make every palette
// equally bad). The Python script builds the same image.
const std::vector<uint8_t> &Source() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> v(size_t(kWidth) * kHeight * 3);
        uint32_t s = 2463534242u;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                uint8_t *p = &v[(size_t(y) * kWidth + x) * 3];
                p[0] = uint8_t(x * 255 / kWidth + (s & 15));
                p[1] = uint8_t(y * 255 / kHeight + ((s >> 4) & 15));
                p[2] = uint8_t((x + y) * 255 / (kWidth + kHeight) + ((s >> 8) & 15));
            }
        return v;
    }();
    return image;
}

void BM_ResizeFilterImage(benchmark::State &state) {
    const uint32_t filter = uint32_t(state.range(0)), tw = uint32_t(state.range(1)), th = uint32_t(state.range(2));
    const auto &src = Source();
    std::vector<uint8_t> out(size_t(tw) * th * 3);
    for (auto _ : state) {
        if (!_PX3ResizeFilterImage(src.data(), kWidth, kHeight, kWidth * 3, out.data(), tw, th, tw * 3, 3, filter))
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(out.data());
    }
}
void FilterArgs(benchmark::internal::Benchmark *b) {
    for (int f = 0; f < 14; ++f) {
        b->Args({f, 1000, 750});
        b->Args({f, 8000, 6000});
    }
}
BENCHMARK(BM_ResizeFilterImage)->Apply(FilterArgs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecimateImage(benchmark::State &state) {
    const UINT32 flags = UINT32(state.range(0));
    const auto &src = Source();
    std::vector<uint8_t> out(1000 * 750 * 3);
    for (auto _ : state) {
        if (!_PX3DecimateImage(src.data(), kWidth, kHeight, kWidth * 3, out.data(), 1000, 750, 3000, 3, flags))
            state.SkipWithError("decimate failed");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecimateImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Palette building: flags 0 cell quantizer, 8 octree.
void BM_BuildPalette(benchmark::State &state) {
    const UINT32 flags = UINT32(state.range(0));
    const auto &src = Source();
    RGBQUAD pal[256];
    for (auto _ : state) {
        UINT32 found = 0;
        if (!_PX3Get8BitPaletteFromRGBEx(src.data(), kWidth, kHeight, kWidth * 3, 256, pal, &found, flags))
            state.SkipWithError("palette failed");
        benchmark::DoNotOptimize(pal);
    }
}
BENCHMARK(BM_BuildPalette)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// PSNR of the palette image against the source, in dB.
double Psnr(const std::vector<uint8_t> &src, const std::vector<uint8_t> &indices, const RGBQUAD *pal) {
    double se = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const RGBQUAD &q = pal[indices[i]];
        const int d[3] = {src[3 * i] - q.rgbRed, src[3 * i + 1] - q.rgbGreen, src[3 * i + 2] - q.rgbBlue};
        se += double(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    const double mse = se / (3.0 * double(indices.size()));
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Whole quantizers: 0 the cell quantizer with its dithered mapping, 1 the
// RGBA median cut (without diffusion).
void BM_Quantize(benchmark::State &state) {
    const auto &src = Source();
    RGBQUAD pal[256];
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    std::vector<uint8_t> rgba;
    if (state.range(0) == 1) {
        rgba.resize(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            for (int k = 0; k < 3; ++k) rgba[4 * i + k] = src[3 * i + k];
            rgba[4 * i + 3] = 255;
        }
    }
    for (auto _ : state) {
        BOOL ok;
        if (state.range(0) == 0) {
            ok = _PX3QuantizeRGBTo8Bit(src.data(), kWidth, kHeight, kWidth * 3, out.data(), kWidth, 256, pal, 1, 16, 0);
        } else {
            INT32 found = 0;
            ok = _PX3QuantizeRGBATo8Bit(rgba.data(), kWidth, kHeight, kWidth * 4, out.data(), kWidth, 256, pal, FALSE,
                                        &found, 0);
        }
        if (!ok) state.SkipWithError("quantize failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["psnr"] = Psnr(src, out, pal);
}
BENCHMARK(BM_Quantize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
