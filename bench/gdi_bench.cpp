// The layer's blits and the DIB conversion on large images: BitBlt SRCCOPY
// and StretchDIBits (2048^2 to 4096^2, 32 bits) beside pixman's composite
// (PIXMAN_OP_SRC, nearest) when it is installed, and _PX3DIBToRGB of an
// 8192^2 24-bit DIB (bench/gdi_vs_pillow.py sets it against Pillow).
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#ifdef PX3_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace {

// Measures copying and enlarging between 32-bit bitmaps, and turning a DIB back into RGB rows. A
// small RAII type supplies device contexts with a bitmap selected and filled with noise, so the
// GDI cases only issue the blit inside the timed loop. The pixman cases do the same copy and the
// same doubling on plain vectors, giving figures that can be read side by side.
constexpr int kSide = 2048;

// Owns a memory DC and the DIB section selected into it. `bits` points into the section's own
// storage, so it is valid only while `bitmap` lives. The struct has raw handles and a freeing
// destructor, so a copy would free them twice.
struct Section {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    // Kept after construction because StretchDIBits needs the header again to interpret `bits` as
    // its source.
    BITMAPINFO info{};
    Section(int w, int h) {
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        // A negative height makes the DIB top-down, so bits[0] is the top left pixel.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void *p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        uint32_t x = 2463534242u;
        // Writing each pixel also brings the pages into memory before timing starts.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bits[i] = x;
        }
    }
    ~Section() {
        // A bitmap cannot be deleted while it is selected into a DC, so the original object goes
        // back first, then the bitmap and the DC are released.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void BM_BitBltSrcCopy(benchmark::State &state) {
    Section src(kSide, kSide), dst(kSide, kSide);
    for (auto _ : state) {
        BitBlt(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(dst.bits);
    }
    // The cast comes first so that the product is computed in 64 bits; one pass moves 2048 x 2048
    // x 4 = 16777216 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_BitBltSrcCopy)->Unit(benchmark::kMillisecond);

void BM_StretchDIBits2x(benchmark::State &state) {
    Section src(kSide, kSide), dst(2 * kSide, 2 * kSide);
    for (auto _ : state) {
        StretchDIBits(dst.dc, 0, 0, 2 * kSide, 2 * kSide, 0, 0, kSide, kSide, src.bits, &src.info, DIB_RGB_COLORS,
                      SRCCOPY);
        benchmark::DoNotOptimize(dst.bits);
    }
}
BENCHMARK(BM_StretchDIBits2x)->Unit(benchmark::kMillisecond);

#ifdef PX3_BENCH_PIXMAN
void BM_PixmanSrcCopy(benchmark::State &state) {
    std::vector<uint32_t> a(size_t(kSide) * kSide, 0x12345678), b(a.size());
    pixman_image_t *s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, a.data(), kSide * 4);
    pixman_image_t *d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, b.data(), kSide * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(b.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_PixmanSrcCopy)->Unit(benchmark::kMillisecond);

void BM_PixmanStretch2x(benchmark::State &state) {
    // Doubling both sides needs four times the pixels: 2048 x 2048 becomes 4096 x 4096.
    std::vector<uint32_t> a(size_t(kSide) * kSide, 0x12345678), b(a.size() * 4);
    pixman_image_t *s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, a.data(), kSide * 4);
    pixman_image_t *d = pixman_image_create_bits(PIXMAN_x8r8g8b8, 2 * kSide, 2 * kSide, b.data(), 2 * kSide * 4);
    pixman_transform_t t;
    // A pixman transform maps destination coordinates to source coordinates, so enlarging by 2
    // takes a scale of 0.5: destination column 4000 reads from about source column 2000.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 2 * kSide, 2 * kSide);
        benchmark::DoNotOptimize(b.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_PixmanStretch2x)->Unit(benchmark::kMillisecond);
#endif

void BM_DIBToRGB24(benchmark::State &state) {
    // A row is 8192 x 3 = 24576 bytes, already a multiple of 4, so the DIB rows carry no padding
    // at this size.
    const UINT32 side = 8192;
    std::vector<BYTE> rgb(size_t(side) * side * 3, 7);
    PXDIB *dib = _PX3RGBToDIB(rgb.data(), side, side, nullptr);
    for (auto _ : state) {
        // The RGB buffer that the DIB was made from doubles as the output, since the conversion
        // needs exactly the same number of bytes.
        _PX3DIBToRGB(dib, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    GlobalFree(dib);
}
BENCHMARK(BM_DIBToRGB24)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
