// _PX3ReadMetafile of a placeable WMF holding one 2000 x 2000 DIB (the kind
// _PX3WriteRGBToWMF writes), to RGB rows at the picture's own size, and the
// writer that makes it. bench/metafile_vs_imagemagick.py sets the read
// against ImageMagick's `convert -density 96 x.wmf rgb:-` of the same file.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr UINT32 kSide = 2000;

std::vector<BYTE> Pattern() {
    std::vector<BYTE> rgb(size_t{kSide} * kSide * 3);
    uint32_t x = 2463534242u;
    for (BYTE &b : rgb) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<BYTE>(x);
    }
    return rgb;
}

// The file both readers take: PX3_METAFILE_BENCH_FILE, or one in /tmp.
const std::string &BenchFile() {
    static const std::string path = [] {
        const char *given = std::getenv("PX3_METAFILE_BENCH_FILE");
        std::string p = given ? given : "/tmp/px3_metafile_bench.wmf";
        const std::vector<BYTE> rgb = Pattern();
        HPX3IO dest = _PX3OpenFileDest(p.c_str(), FALSE);
        _PX3WriteRGBToWMF(dest, rgb.data(), kSide, kSide, 1);
        _PX3CloseDest(dest);
        return p;
    }();
    return path;
}

void BM_ReadPlaceableWmf2000(benchmark::State &state) {
    const std::string &path = BenchFile();
    for (auto _ : state) {
        UINT32 w = 0, h = 0;
        void *image = _PX3ReadMetafile(path.c_str(), &w, &h, 0, 0, 0, 0);
        if (!image) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image);
        GlobalFree(image);
    }
}
BENCHMARK(BM_ReadPlaceableWmf2000)->Unit(benchmark::kMillisecond);

void BM_WriteRGBToWMF2000(benchmark::State &state) {
    const std::vector<BYTE> rgb = Pattern();
    for (auto _ : state) {
        HPX3IO dest = _PX3OpenNullDest(0);
        benchmark::DoNotOptimize(_PX3WriteRGBToWMF(dest, rgb.data(), kSide, kSide, 1));
        _PX3CloseDest(dest);
    }
}
BENCHMARK(BM_WriteRGBToWMF2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
