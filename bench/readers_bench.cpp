// Whole-file readers on files that their peers read too: _PX3ReadPSD of a
// 4000 x 3000 8-bit RGB PackBits file, _PX3ReadPCD of a Photo CD image pack
// at levels 3 and 5 (random base channels, a residual line for every luma
// row of both sections), and _PX3ReadImageToRGBA of 4096 x 4096 PNG (palette and
// RGB) and GIF files beside the format's own export and conversions.
//
// `readers_bench --write-files=DIR` writes the same files to DIR (psd.psd,
// pcd.pcd, palette.png, rgb.png, gif.gif) and exits: bench/readers_vs_peers.py
// times Pillow and ImageMagick on them in the same run.
#include "pexilar30.h"
#include "support/pcd_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr UINT32 kPsdWidth = 4000, kPsdHeight = 3000;
constexpr UINT32 kGenericSide = 4096;

// Photo-like planes: gradients with a little noise, so PackBits finds some
// runs and many literals, as in a photograph.
uint8_t PhotoSample(UINT32 x, UINT32 y, UINT32 c, uint32_t &s) {
    s = s * 1103515245u + 12345u;
    return static_cast<uint8_t>(((x + y * (c + 1)) / 16) + ((s >> 28) & 3) * ((x / 256) & 1));
}

// PackBits as Photoshop writes it: repeats of 3 or more bytes as runs, the
// rest as literal runs of up to 128 bytes.
void PackBits(const uint8_t *row, size_t n, Bytes &out) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
            ++lit;
        }
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
}

void PutBE(Bytes &b, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

Bytes MakePsd() {
    Bytes file;
    PutBE(file, 0x38425053, 4);  // "8BPS"
    PutBE(file, 1, 2);
    PutBE(file, 0, 4);  // reserved
    PutBE(file, 0, 2);
    PutBE(file, 3, 2);
    PutBE(file, kPsdHeight, 4);
    PutBE(file, kPsdWidth, 4);
    PutBE(file, 8, 2);
    PutBE(file, 3, 2);  // RGB
    PutBE(file, 0, 4);  // colour mode data
    PutBE(file, 0, 4);  // image resources
    PutBE(file, 0, 4);  // layers and masks
    PutBE(file, 1, 2);  // PackBits
    Bytes counts, data, row(kPsdWidth), packed;
    uint32_t s = 7;
    for (UINT32 c = 0; c < 3; ++c)
        for (UINT32 y = 0; y < kPsdHeight; ++y) {
            for (UINT32 x = 0; x < kPsdWidth; ++x) row[x] = PhotoSample(x, y, c, s);
            packed.clear();
            PackBits(row.data(), row.size(), packed);
            PutBE(counts, static_cast<uint32_t>(packed.size()), 2);
            data.insert(data.end(), packed.begin(), packed.end());
        }
    file.insert(file.end(), counts.begin(), counts.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Residual values of the maker's table (0, +-step, +-2 step), mostly small,
// as residuals of a photograph are.
std::vector<int> ResidualLine(size_t n, int step, uint32_t &s) {
    static const int kCycle[8] = {0, 0, 0, 1, -1, 0, 2, -2};
    std::vector<int> v(n);
    for (int &r : v) {
        s = s * 1103515245u + 12345u;
        r = kCycle[s >> 29] * step;
    }
    return v;
}

Bytes MakePcd() {
    pxtest::PcdResidualSection s4, s16;
    uint32_t s = 99;
    s4.step = 3;
    s4.endRow = 1024;
    // Three tables, luma lines only: ImageMagick takes the table count from
    // the size it is asked for, so at level 5 it reads three tables before
    // the 4Base lines too; our reader takes the first and finds the first
    // line by its sync, so both read the file at every level.
    s4.tables = 3;
    for (int row = 0; row < 1024; ++row) s4.lines.push_back({0, row, ResidualLine(1536, 3, s)});
    s16.step = 2;
    s16.tables = 3;
    s16.endRow = 2048;
    // Luma lines only: Debian's ImageMagick 6.9.11 stops at the first chroma
    // line of a 16Base section ("corrupt image") and returns the rest
    // upsampled, which would time less work than ours does.
    for (int row = 0; row < 2048; ++row) s16.lines.push_back({0, row, ResidualLine(3072, 2, s)});
    pxtest::PcdImagePack p;
    p.seed = 3;
    p.base4 = &s4;
    p.base16 = &s16;
    return pxtest::MakePcdImagePack(p);
}

// Indices with the runs and detail of a photograph quantized to 256 colours.
Bytes IndexImage() {
    Bytes px(size_t(kGenericSide) * kGenericSide);
    uint32_t s = 12345;
    for (size_t i = 0; i < px.size(); ++i) {
        s = s * 1103515245u + 12345u;
        px[i] = (s >> 24) < 160 && i ? px[i - 1]
                                     : static_cast<uint8_t>(((i % kGenericSide) / 16 + (i / kGenericSide) / 16 + (s >> 29)) & 0xFF);
    }
    return px;
}

std::vector<RGBQUAD> Palette() {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    return p;
}

Bytes Written(HPX3IO dest, UINT32 size, Bytes &buffer) {
    _PX3CloseDest(dest);
    buffer.resize(size);
    return buffer;
}

Bytes MakePng(bool palette) {
    const Bytes index = IndexImage();
    const std::vector<RGBQUAD> pal = Palette();
    Bytes buffer(index.size() * 4 + (1u << 20));
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    if (palette)
        return Written(dest,
                       _PX3WritePNG(dest, index.data(), kGenericSide, kGenericSide, kGenericSide, 8, 256, pal.data(), 3,
                                    0, nullptr, 0),
                       buffer);
    Bytes rgb(index.size() * 3);
    _PX38BitToRGB(index.data(), kGenericSide, kGenericSide, INT32(kGenericSide), rgb.data(), INT32(3 * kGenericSide),
                  256, pal.data(), 0);
    return Written(dest,
                   _PX3WritePNG(dest, rgb.data(), kGenericSide, kGenericSide, 3 * kGenericSide, 8, 0, nullptr, 2, 0,
                                nullptr, 0),
                   buffer);
}

Bytes MakeGif() {
    const Bytes index = IndexImage();
    const std::vector<RGBQUAD> pal = Palette();
    Bytes buffer(index.size() * 2 + 4096);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    return Written(dest, _PX3Write8BitToGIF(dest, index.data(), kGenericSide, kGenericSide, FALSE, 0, -1, 8, pal.data()),
                   buffer);
}

enum File { kPsd, kPcd, kPalettePng, kRgbPng, kGif, kFileCount };

// Each file is made when first used, so a filtered run makes only its own.
const Bytes &Fixture(File f) {
    switch (f) {
    case kPsd: { static const Bytes b = MakePsd(); return b; }
    case kPcd: { static const Bytes b = MakePcd(); return b; }
    case kPalettePng: { static const Bytes b = MakePng(true); return b; }
    case kRgbPng: { static const Bytes b = MakePng(false); return b; }
    default: { static const Bytes b = MakeGif(); return b; }
    }
}

// A memory source over the fixture for one call.
struct Source {
    explicit Source(File f) : handle(_PX3OpenMemorySource(Fixture(f).data(), UINT32(Fixture(f).size()))) {}
    ~Source() { _PX3CloseSource(handle); }
    HPX3IO handle;
};

// The fastest repetition: on a shared machine the least disturbed one, and
// what the peers' timings (best of several) are compared with.
double Fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
void Timing(benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest); }

void Check(benchmark::State &state, void *image) {
    if (!image) state.SkipWithError(("read failed, error " + std::to_string(_PX3GetLastError())).c_str());
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
}

void BM_PX3ReadPSD(benchmark::State &state) {
    Fixture(kPsd);
    for (auto _ : state) {
        Source src(kPsd);
        UINT32 w, h;
        Check(state, _PX3ReadPSD(src.handle, &w, &h, 24, nullptr, 0));
    }
}
BENCHMARK(BM_PX3ReadPSD)->Apply(Timing);

void BM_PX3ReadPCD(benchmark::State &state) {
    Fixture(kPcd);
    for (auto _ : state) {
        Source src(kPcd);
        UINT32 w, h;
        Check(state, _PX3ReadPCD(src.handle, &w, &h, int(state.range(0)), 0));
    }
}
BENCHMARK(BM_PX3ReadPCD)->Arg(3)->Arg(5)->Apply(Timing);

void *Generic(File f) {
    Source src(f);
    int w, h;
    return _PX3ReadImageToRGBA(src.handle, &w, &h);
}

// What the generic read does by hand: the PNG export at 32 bits; the GIF
// export to indices, expanded through the palette to RGB, then to RGBA.
void *ByHand(File f) {
    Source src(f);
    if (f != kGif) {
        UINT32 w, h;
        return _PX3ReadPNG(src.handle, &w, &h, 32, nullptr, 0);
    }
    INT32 w, h;
    RGBQUAD pal[256] = {};
    void *index = _PX3ReadGIFTo8Bit(src.handle, &w, &h, nullptr, pal, 0);
    if (!index) return nullptr;
    const UINT32 uw = UINT32(w), uh = UINT32(h);
    BYTE *rgb = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, size_t(uw) * uh * 3));
    _PX38BitToRGB(static_cast<const BYTE *>(index), uw, uh, w, rgb, 3 * w, 256, pal, 0);
    GlobalFree(index);
    BYTE *rgba = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, size_t(uw) * uh * 4));
    _PX3RGBToRGBA(rgb, uw, uh, 3 * w, rgba, 4 * w, 255);
    GlobalFree(rgb);
    return rgba;
}

void BM_ReadImageToRGBA(benchmark::State &state, File f) {
    Fixture(f);
    for (auto _ : state) Check(state, Generic(f));
}
BENCHMARK_CAPTURE(BM_ReadImageToRGBA, palette_png, kPalettePng)->Apply(Timing);
BENCHMARK_CAPTURE(BM_ReadImageToRGBA, rgb_png, kRgbPng)->Apply(Timing);
BENCHMARK_CAPTURE(BM_ReadImageToRGBA, gif, kGif)->Apply(Timing);

void BM_ExportAndConvertToRGBA(benchmark::State &state, File f) {
    Fixture(f);
    for (auto _ : state) Check(state, ByHand(f));
}
BENCHMARK_CAPTURE(BM_ExportAndConvertToRGBA, palette_png, kPalettePng)->Apply(Timing);
BENCHMARK_CAPTURE(BM_ExportAndConvertToRGBA, rgb_png, kRgbPng)->Apply(Timing);
BENCHMARK_CAPTURE(BM_ExportAndConvertToRGBA, gif, kGif)->Apply(Timing);

// The generic read over the same work by hand, the two run alternately so
// that a shared machine's load falls on both alike: counter "ratio" is the
// fastest generic read over the fastest by hand.
void BM_GenericReadOverhead(benchmark::State &state, File f) {
    Fixture(f);
    double generic = 1e300, byHand = 1e300;
    auto timed = [&](void *(*read)(File), double &best) {
        const auto start = std::chrono::steady_clock::now();
        void *image = read(f);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        Check(state, image);
    };
    for (auto _ : state) {
        timed(Generic, generic);
        timed(ByHand, byHand);
    }
    state.counters["ratio"] = generic / byHand;
}
BENCHMARK_CAPTURE(BM_GenericReadOverhead, palette_png, kPalettePng)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenericReadOverhead, rgb_png, kRgbPng)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenericReadOverhead, gif, kGif)->Iterations(15)->Unit(benchmark::kMillisecond);

int WriteFiles(const std::string &dir) {
    static const char *const kNames[kFileCount] = {"psd.psd", "pcd.pcd", "palette.png", "rgb.png", "gif.gif"};
    for (int f = 0; f < kFileCount; ++f) {
        const Bytes &b = Fixture(File(f));
        const std::string path = dir + "/" + kNames[f];
        FILE *out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(b.data(), 1, b.size(), out) != b.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const char *kFlag = "--write-files=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) return WriteFiles(argv[i] + std::strlen(kFlag));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
