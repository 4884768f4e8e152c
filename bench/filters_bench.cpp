// The neighbourhood filters and grey dilation on camera-sized images (4000 x
// 3000 RGB; the dilation on 4000 x 3000 grey). bench/filters_vs_peers.py sets
// these figures against Pillow's and OpenCV's in the same run.
#include "core/workers.h"
#include "imaging/filter/filters.h"
#include "imaging/filter/morphology.h"

#include "bench_pattern.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times whole-image filter calls. The RGB cases pass a lambda to one shared runner that owns the
// source, the destination and the worker, while the grey dilation keeps an equivalent loop of its
// own. Buffers and worker are built ahead of the timed loop, so an iteration covers the filter
// call and neither allocation nor pattern generation. A filter returning false turns the run into
// an error instead of a figure.
constexpr UINT kWidth = 4000, kHeight = 3000;

template <class Run>
void RunRGB(benchmark::State &state, Run &&run) {
    const auto src = Pattern(size_t(kWidth) * kHeight * 3);
    std::vector<BYTE> dst(src.size());
    ImageWorker worker;
    for (auto _ : state) {
        // SkipWithError does not leave the loop body: the current pass runs to its end and the
        // loop stops when the next one is requested.
        if (!run(worker, src.data(), dst.data())) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_Median3RGB(benchmark::State &state) {
    RunRGB(state, [](ImageWorker &w, const BYTE *s, BYTE *d) {
        // Strides count bytes: 4000 pixels of 3 bytes give 12000 per row without padding, which
        // matches the tightly sized buffers.
        return MedianFilterImage(w, s, kWidth, kHeight, 3, int(kWidth * 3), d, int(kWidth * 3), 7);
    });
}
BENCHMARK(BM_Median3RGB)->Unit(benchmark::kMillisecond);

void BM_Gaussian2RGB(benchmark::State &state) {
    RunRGB(state, [](ImageWorker &w, const BYTE *s, BYTE *d) {
        return GaussianBlurImage(w, s, kWidth, kHeight, 3, int(kWidth * 3), d, int(kWidth * 3), 2.0, 7);
    });
}
BENCHMARK(BM_Gaussian2RGB)->Unit(benchmark::kMillisecond);

// Pillow's UnsharpMask(2, 150, 3): amount 1.5, threshold 3.
void BM_Unsharp2RGB(benchmark::State &state) {
    RunRGB(state, [](ImageWorker &w, const BYTE *s, BYTE *d) {
        return UnsharpMaskImage(w, s, kWidth, kHeight, 3, int(kWidth * 3), d, int(kWidth * 3), 3, 1.5, 2.0, 7);
    });
}
BENCHMARK(BM_Unsharp2RGB)->Unit(benchmark::kMillisecond);

void BM_Dilate3Grey(benchmark::State &state) {
    const auto src = Pattern(size_t(kWidth) * kHeight);
    std::vector<BYTE> dst(src.size());
    // Nine entries go with the size argument 3, one per cell of a 3 x 3 neighbourhood.
    const int flat[9] = {};
    ImageWorker worker;
    for (auto _ : state) {
        if (!MorphoDilationGray(worker, src.data(), int(kWidth), int(kHeight), int(kWidth), flat, 3, dst.data(),
                                int(kWidth)))
            state.SkipWithError("dilation failed");
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Dilate3Grey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
