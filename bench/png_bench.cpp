// _PX3ReadPNG and _PX3WritePNG of a 4000 x 3000 RGB and RGBA image, each
// against libpng driven directly with the same settings in the same run.
#include "pexilar30.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// Pits the library's PNG writer and reader against straightforward libpng code. The direct writer
// has two roles: it is timed itself, and its output is the file that both readers decode. Small
// callback structs connect libpng to memory, and libpng errors jump back to the function that set
// up the read or write. The channel count, 3 or 4, is the benchmark argument and selects the
// image, the file and the colour type.
constexpr UINT32 kWidth = 4000, kHeight = 3000;

// Photo-like content: gradients with a little noise (compresses like a photo,
// neither trivially nor not at all).
std::vector<uint8_t> MakeImage(int channels) {
    std::vector<uint8_t> d(size_t(kWidth) * kHeight * channels);
    uint32_t x = 12345;
    size_t i = 0;
    for (UINT32 y = 0; y < kHeight; ++y)
        for (UINT32 c = 0; c < kWidth; ++c)
            for (int k = 0; k < channels; ++k) {
                x = x * 1103515245u + 12345u;
                // The slope down the image grows with the channel: at column 160, row 320, channel
                // 1 the value is (160 + 640) / 16 = 50 plus noise of 0..7. Larger sums wrap modulo
                // 256, so the ramps repeat as bands.
                d[i++] = static_cast<uint8_t>(((c + y * (k + 1)) / 16) + ((x >> 28) & 7));
            }
    return d;
}

const std::vector<uint8_t> &Image(int channels) {
    // The first call builds both images, whichever one is asked for, and later calls return
    // references that stay valid until the program ends.
    static std::vector<uint8_t> rgb = MakeImage(3), rgba = MakeImage(4);
    return channels == 3 ? rgb : rgba;
}

struct Sink {
    std::vector<uint8_t> bytes;
};
// libpng delivers the stream in pieces of varying length, so each is appended behind the last.
void SinkWrite(png_structp png, png_bytep data, size_t n) {
    auto *s = static_cast<Sink *>(png_get_io_ptr(png));
    s->bytes.insert(s->bytes.end(), data, data + n);
}
// The vector has nothing to flush, but a null pointer would make libpng fall back on its stdio
// flush and treat the sink as a FILE.
void SinkFlush(png_structp) {}

// libpng directly: the chunks our writer emits (pHYs, tIME) and the same rows.
std::vector<uint8_t> DirectWrite(int channels) {
    Sink sink;
    // Reserving the raw image size spares the vector repeated growth and copying while libpng
    // appends.
    sink.bytes.reserve(size_t(kWidth) * kHeight * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports failure by jumping back here; the structures are
    // then released and an empty vector is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &sink, SinkWrite, SinkFlush);
    png_set_IHDR(png, info, kWidth, kHeight, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 1, 1, 0);
    png_time t{2026, 1, 1, 0, 0, 0};
    png_set_tIME(png, info, &t);
    // Writes the chunks that precede the image data, so the header, pHYs and tIME values must be
    // set on `info` before it.
    png_write_info(png, info);
    const uint8_t *img = Image(channels).data();
    for (UINT32 y = 0; y < kHeight; ++y) png_write_row(png, img + size_t(y) * kWidth * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

const std::vector<uint8_t> &Encoded(int channels) {
    // Encoding runs once per process for both channel counts, so the readers only pay for it on
    // the first call, before their loops.
    static std::vector<uint8_t> rgb = DirectWrite(3), rgba = DirectWrite(4);
    return channels == 3 ? rgb : rgba;
}

// A read cursor over memory it does not own; the file must outlive it. `pos` never exceeds `size`,
// which keeps the subtraction in SourceRead from wrapping.
struct Source {
    const uint8_t *data;
    size_t size, pos;
};
void SourceRead(png_structp png, png_bytep out, size_t n) {
    auto *s = static_cast<Source *>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in DirectRead, so the copy below never
    // runs past the end of the file.
    if (n > s->size - s->pos) png_error(png, "short");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// libpng directly with the transformations of a 24 (background) or 32-bit read.
void DirectRead(const std::vector<uint8_t> &file, int channels, std::vector<uint8_t> &out) {
    Source src{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &src, SourceRead);
    png_read_info(png, info);
    if (channels == 3) {
        png_color_16 bg{};
        png_set_background(png, &bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_interlace_handling(png);
    // Applies the requested transformations to the row layout. They must be set before it, and
    // png_get_rowbytes gives the transformed row size only after it.
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    out.resize(rowBytes * kHeight);
    for (UINT32 y = 0; y < kHeight; ++y) png_read_row(png, out.data() + y * rowBytes, nullptr);
    // Reads the chunks behind the image data up to IEND, so the whole file is consumed.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void BM_PX3WritePNG(benchmark::State &state) {
    int channels = int(state.range(0));
    // The extra 1 MiB covers chunk overhead and rows that do not compress.
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * channels + (1u << 20));
    const uint8_t *img = Image(channels).data();
    for (auto _ : state) {
        HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), UINT32(buffer.size()), FALSE);
        // The last choice in this call is the PNG colour type: 2 is RGB and 6 is RGB with alpha,
        // both at 8 bits per sample.
        UINT32 n = _PX3WritePNG(dest, img, kWidth, kHeight, kWidth * channels, 8, 0, nullptr,
                                channels == 3 ? 2 : 6, 0, nullptr, 0);
        _PX3CloseDest(dest);
        benchmark::DoNotOptimize(n);
    }
}

void BM_LibpngWriteDirect(benchmark::State &state) {
    int channels = int(state.range(0));
    // A pass covers the complete direct write, including creating the libpng structures and
    // reserving the sink.
    for (auto _ : state) benchmark::DoNotOptimize(DirectWrite(channels).size());
}

void BM_PX3ReadPNG(benchmark::State &state) {
    int channels = int(state.range(0));
    const std::vector<uint8_t> &file = Encoded(channels);
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
        UINT32 w, h;
        // The reader takes bits per pixel, so 3 channels become 24 and 4 become 32.
        void *img = _PX3ReadPNG(src, &w, &h, UINT32(channels * 8), nullptr, 0);
        _PX3CloseSource(src);
        benchmark::DoNotOptimize(img);
        GlobalFree(img);
    }
}

void BM_LibpngReadDirect(benchmark::State &state) {
    int channels = int(state.range(0));
    const std::vector<uint8_t> &file = Encoded(channels);
    for (auto _ : state) {
        // A fresh block each time, as every reader call hands out a new image.
        std::vector<uint8_t> out;
        DirectRead(file, channels, out);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_PX3WritePNG)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngWriteDirect)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PX3ReadPNG)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngReadDirect)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
