// Text into an RGB image: _PX3DrawTextOnRGB of a 60-character line at 16
// pixels in DejaVu Sans (pinned by file), the box measured from the text
// (format 0), as bench/text_vs_pillow.py sets it against Pillow's
// ImageDraw.text with the same file and one font object.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr const char *kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kLine = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD";  // 60 characters
constexpr UINT32 kWidth = 640, kHeight = 32;

void BM_DrawTextOnRGB60(benchmark::State &state) {
    if (PxwAddFontFile(kFontFile) <= 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    std::vector<BYTE> image(static_cast<size_t>(kWidth) * kHeight * 3, 255);
    const RECT box{0, 0, 0, 0};
    for (auto _ : state) {
        if (!_PX3DrawTextOnRGB(image.data(), kWidth, kHeight, kWidth * 3, kLine, "DejaVu Sans", -16, &box, 0, 0, 0))
            state.SkipWithError("drawing failed");
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_DrawTextOnRGB60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
