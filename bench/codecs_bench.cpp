// Speed of the native codecs against their peers in the same run: GIF LZW
// against giflib (when its headers are installed), the 24-bit BMP read
// against a plain copy of its bytes, RLE8 decoding in pixels per second.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#ifdef PX3_BENCH_GIFLIB
#include <gif_lib.h>
#endif

namespace {

// One GIF image is 4096 * 4096 = 16,777,216 pixels, one palette index per byte.
constexpr UINT32 kGifSide = 4096;
constexpr UINT32 kBmpSide = 8192;

// An image with the mix of runs and detail that photographs quantized to
// 256 colours have.
std::vector<uint8_t> IndexImage(UINT32 w, UINT32 h) {
    std::vector<uint8_t> px(size_t(w) * h);
    // The fixed seed makes each call return the same image, so both GIF encoders compress
    // identical pixels and both decoders read the same file.
    uint32_t s = 12345;
    for (size_t i = 0; i < px.size(); ++i) {
        s = s * 1103515245u + 12345u;
        // A draw whose top byte is below 160 (160 of 256, or 62.5%) repeats the previous pixel;
        // testing i stops the first pixel from reading px[-1]. Otherwise the value is the sum of
        // the 16-pixel column and row block numbers plus 0 to 7 of noise. For i = 0 the top byte
        // is 211, so nothing is repeated and px[0] = 0 + 0 + 6 = 6.
        px[i] = (s >> 24) < 160 && i ? px[i - 1] : static_cast<uint8_t>(((i % w) / 16 + (i / w) / 16 + (s >> 29)) & 0xFF);
    }
    return px;
}

std::vector<RGBQUAD> Palette() {
    std::vector<RGBQUAD> p(256);
    // RGBQUAD is ordered blue, green, red, and the casts wrap modulo 256: entry 100 has blue 100,
    // green 300 - 256 = 44 and red 700 - 512 = 188.
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    return p;
}

// Writes through a memory destination and returns the bytes.
std::vector<uint8_t> Encode(const std::vector<uint8_t> &px, UINT32 w, UINT32 h) {
    // LZW codes have at most 12 bits, so even incompressible indices grow by about half; twice the
    // pixel count leaves room for block lengths, headers and palette.
    std::vector<uint8_t> buffer(px.size() * 2 + 4096);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
    auto pal = Palette();
    UINT32 size = _PX3Write8BitToGIF(dest, px.data(), w, h, FALSE, 0, -1, 8, pal.data());
    _PX3CloseDest(dest);
    // The writer's return value is the file length; trimming to it matters because the decoders
    // take size() as the end of their input.
    buffer.resize(size);
    return buffer;
}

// The image and palette are built before the loop, while opening and closing the destination are
// part of the timed work.
void BM_GifEncode(benchmark::State &state) {
    auto px = IndexImage(kGifSide, kGifSide);
    auto pal = Palette();
    for (auto _ : state) {
        HPX3IO dest = _PX3OpenNullDest(0);
        benchmark::DoNotOptimize(_PX3Write8BitToGIF(dest, px.data(), kGifSide, kGifSide, FALSE, 0, -1, 8, pal.data()));
        _PX3CloseDest(dest);
    }
    // Items are pixels, so the reported items per second compare directly with giflib's.
    state.SetItemsProcessed(state.iterations() * px.size());
}
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

void BM_GifDecode(benchmark::State &state) {
    // The file is encoded once outside the loop, so only decoding is timed.
    auto file = Encode(IndexImage(kGifSide, kGifSide), kGifSide, kGifSide);
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        INT32 w, h, t;
        RGBQUAD pal[256];
        void *img = _PX3ReadGIFTo8Bit(src, &w, &h, &t, pal, 0);
        benchmark::DoNotOptimize(img);
        // The reader hands over a global memory block that the caller must free; without this each
        // iteration would leak a whole image.
        GlobalFree(img);
        _PX3CloseSource(src);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kGifSide) * kGifSide);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);

#ifdef PX3_BENCH_GIFLIB
// The state giflib carries in UserData: encoding appends to out, decoding advances pos through in.
// The input is borrowed, so it must outlive the GIF handle.
struct Mem {
    const std::vector<uint8_t> *in = nullptr;
    size_t pos = 0;
    std::vector<uint8_t> out;
};
// giflib takes a return value smaller than n as a failed write, so the full count is returned.
int GifWriteMem(GifFileType *g, const GifByteType *b, int n) {
    auto *m = static_cast<Mem *>(g->UserData);
    m->out.insert(m->out.end(), b, b + n);
    return n;
}
int GifReadMem(GifFileType *g, GifByteType *b, int n) {
    auto *m = static_cast<Mem *>(g->UserData);
    // The request is clipped to what is left: with 10 bytes remaining, a request for 256 yields 10
    // and the next one 0. This also keeps pos from passing the end, so the subtraction cannot
    // wrap.
    n = int(std::min<size_t>(size_t(n), m->in->size() - m->pos));
    std::memcpy(b, m->in->data() + m->pos, size_t(n));
    m->pos += size_t(n);
    return n;
}

void BM_GiflibEncode(benchmark::State &state) {
    auto px = IndexImage(kGifSide, kGifSide);
    auto pal = Palette();
    GifColorType colors[256];
    // giflib orders colours red, green, blue, the reverse of RGBQUAD, so the channels are copied
    // by name.
    for (int i = 0; i < 256; ++i) colors[i] = {pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue};
    for (auto _ : state) {
        Mem m;
        // Reserving one byte per pixel keeps repeated vector growth out of the encoder's time.
        m.out.reserve(px.size());
        int err;
        GifFileType *g = EGifOpen(&m, GifWriteMem, &err);
        ColorMapObject *map = GifMakeMapObject(256, colors);
        EGifPutScreenDesc(g, kGifSide, kGifSide, 8, 0, map);
        EGifPutImageDesc(g, 0, 0, kGifSide, kGifSide, false, nullptr);
        for (UINT32 y = 0; y < kGifSide; ++y) EGifPutLine(g, px.data() + size_t(y) * kGifSide, kGifSide);
        EGifCloseFile(g, &err);
        // The screen descriptor keeps its own copy of the colour map, so this one stays with the
        // caller and must be freed separately.
        GifFreeMapObject(map);
        benchmark::DoNotOptimize(m.out.data());
    }
    state.SetItemsProcessed(state.iterations() * px.size());
}
BENCHMARK(BM_GiflibEncode)->Unit(benchmark::kMillisecond);

void BM_GiflibDecode(benchmark::State &state) {
    auto file = Encode(IndexImage(kGifSide, kGifSide), kGifSide, kGifSide);
    std::vector<uint8_t> px(size_t(kGifSide) * kGifSide);
    for (auto _ : state) {
        Mem m;
        m.in = &file;
        int err;
        GifFileType *g = DGifOpen(&m, GifReadMem, &err);
        GifRecordType type;
        while (DGifGetRecordType(g, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE) {
            if (type == TERMINATE_RECORD_TYPE) break;
        }
        // Reading the descriptor sets up the LZW decoder, so it has to come before the first
        // DGifGetLine.
        DGifGetImageDesc(g);
        for (UINT32 y = 0; y < kGifSide; ++y) DGifGetLine(g, px.data() + size_t(y) * kGifSide, kGifSide);
        DGifCloseFile(g, &err);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kGifSide) * kGifSide);
}
BENCHMARK(BM_GiflibDecode)->Unit(benchmark::kMillisecond);
#endif

std::vector<uint8_t> Bmp24File() {
    // 8192 * 3 = 24,576 is a multiple of 4, so BMP rows need no padding and the pixel data is
    // exactly the size of rgb.
    const size_t stride = size_t(kBmpSide) * 3;
    std::vector<uint8_t> rgb(stride * kBmpSide);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 2654435761u >> 24);
    // 54 bytes hold the 14-byte file header and the 40-byte info header; the rest is slack, cut
    // off by the resize below.
    std::vector<uint8_t> file(rgb.size() + 54 + 4096);
    HPX3IO dest = _PX3OpenMemoryDest(file.data(), UINT32(file.size()), FALSE);
    UINT32 size = _PX3WriteBMP(dest, rgb.data(), kBmpSide, kBmpSide, 24, 0, nullptr, nullptr, 0);
    _PX3CloseDest(dest);
    file.resize(size);
    return file;
}

void BM_BmpRead24(benchmark::State &state) {
    auto file = Bmp24File();
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        UINT32 w;
        INT32 h;
        void *img = _PX3ReadBMP(src, &w, &h, 24, nullptr, 0);
        benchmark::DoNotOptimize(img);
        GlobalFree(img);
        _PX3CloseSource(src);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_BmpRead24)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes copied into a fresh block of the same size.
void BM_BmpRead24Baseline_Memcpy(benchmark::State &state) {
    auto file = Bmp24File();
    for (auto _ : state) {
        // Zeroing is part of the baseline's cost, along with the allocation and the copy.
        HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, file.size() - 54);
        std::memcpy(block, file.data() + 54, file.size() - 54);
        benchmark::DoNotOptimize(block);
        GlobalFree(block);
    }
    // The whole file size is counted, though 54 bytes fewer are copied, so the rate has the same
    // numerator as BM_BmpRead24.
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_BmpRead24Baseline_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Rle8Decode(benchmark::State &state) {
    const UINT32 side = 2048;
    auto px = IndexImage(side, side);
    // RLE8 needs at most two bytes for a run of one pixel, plus two to end each row: 4096 for 2048
    // rows. With 1078 bytes of headers and palette, that fits in the 8192 spare bytes.
    std::vector<uint8_t> file(px.size() * 2 + 8192);
    auto pal = Palette();
    HPX3IO dest = _PX3OpenMemoryDest(file.data(), UINT32(file.size()), FALSE);
    UINT32 size = _PX3WriteBMP(dest, px.data(), side, side, 8, 256, pal.data(), nullptr, 1);
    _PX3CloseDest(dest);
    file.resize(size);
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        UINT32 w;
        INT32 h;
        RGBQUAD p[256];
        void *img = _PX3ReadBMP(src, &w, &h, 8, p, 0);
        benchmark::DoNotOptimize(img);
        GlobalFree(img);
        _PX3CloseSource(src);
    }
    // Starting from a double keeps the product out of integer overflow. One iteration counts 4.19
    // Mpixels, so 100 iterations in one second would report about 419.
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * side * side / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rle8Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
