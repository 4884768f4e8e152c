// _PX3ReadJPG and _PX3WriteJPG of a 4000 x 3000 RGB image against the same
// work done with libjpeg directly (same settings: quality 85, slow integer
// DCT, 4:2:0 sampling, memory source and destination).
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#ifndef XMD_H
#define XMD_H  // the Windows layer defines INT32 already
#endif
#include <jpeglib.h>

namespace {

// Compares the library's JPEG reader and writer with hand-written libjpeg loops. One generated
// image feeds the encoders, and one file, encoded once through libjpeg, feeds both decoders, so
// each pair works on identical input. Image and file are function-local statics built on first
// use, which the benchmarks trigger before their timed loops. The read cases also report page
// faults per iteration, to show memory behaviour beside time.
constexpr UINT32 kWidth = 4000, kHeight = 3000, kQuality = 85;

const std::vector<uint8_t> &Pixels() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
        uint32_t x = 2463534242u;
        for (size_t i = 0; i < p.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            const size_t pixel = i / 3;
            // Two ramps, four bits of noise and a per-channel offset, reduced modulo 256. Column
            // 1600, row 1200 in the third channel gives 100 + 100 + 80 = 280 before noise, which
            // is stored as 24.
            p[i] = static_cast<uint8_t>((pixel % kWidth) / 16 + (pixel / kWidth) / 12 + (x & 15) + (i % 3) * 40);
        }
        return p;
    }();
    return pixels;
}

// Encodes into `out` (large enough) and returns the size written.
size_t LibjpegEncode(std::vector<uint8_t> &out) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = out.data();
    unsigned long size = out.size();
    // libjpeg writes into the given block while the data fits and otherwise moves to one it
    // allocates itself. Callers read the result from `out`, which is why `out` has to be big
    // enough. `size` holds the final length only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that field must be set first; the quality call
    // then replaces the default quantisation tables and so has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<uint8_t> &pixels = Pixels();
    while (cinfo.next_scanline < cinfo.image_height) {
        // The libjpeg row type is not const although the compressor only reads the samples, hence
        // the cast. next_scanline is advanced by jpeg_write_scanlines, so it serves as loop
        // counter and row index.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return size;
}

const std::vector<uint8_t> &Encoded() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> scratch(static_cast<size_t>(kWidth) * kHeight * 3);
        // The encode runs before the resize because it is the argument, so the vector is cut down
        // to the bytes actually written.
        scratch.resize(LibjpegEncode(scratch));
        return scratch;
    }();
    return file;
}

// Counts for the whole process since it started, so only the difference between two readings means
// anything.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per read: each side gets a fresh zero-filled block per read, as
// a caller does, so the faults that fill it are the same on both sides.
void CountFaults(benchmark::State &state, long before) {
    // Must be called after the timed loop, when iterations() holds the final count to divide by.
    state.counters["faults"] = benchmark::Counter(double(MinorFaults() - before) / double(state.iterations()));
}

void BM_ReadJpgLibrary(benchmark::State &state) {
    const std::vector<uint8_t> &file = Encoded();
    // Taken after Encoded(), so the faults from building the pixels and the file are not charged
    // to the reads.
    const long faults = MinorFaults();
    for (auto _ : state) {
        HPX3IO source = _PX3OpenMemorySource(file.data(), static_cast<UINT32>(file.size()));
        UINT32 w = 0, h = 0;
        void *image = _PX3ReadJPG(source, &w, &h, 24, 0);
        benchmark::DoNotOptimize(image);
        // The decoded image is a separate block that the caller releases; closing the source comes
        // after and concerns only the handle.
        GlobalFree(image);
        _PX3CloseSource(source);
    }
    CountFaults(state, faults);
}

void BM_ReadJpgLibjpeg(benchmark::State &state) {
    const std::vector<uint8_t> &file = Encoded();
    const long faults = MinorFaults();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // output_width and output_height are settled by jpeg_start_decompress, so the block cannot
        // be sized earlier.
        const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
        // Zero-filled like the library's result block.
        auto *image = static_cast<uint8_t *>(std::calloc(stride * cinfo.output_height, 1));
        while (cinfo.output_scanline < cinfo.output_height) {
            // output_scanline moves on by the number of rows delivered, so each call lands
            // directly behind the previous row.
            JSAMPROW row = image + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    CountFaults(state, faults);
}

void BM_WriteJpgLibrary(benchmark::State &state) {
    const std::vector<uint8_t> &pixels = Pixels();
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        HPX3IO dest = _PX3OpenMemoryDest(out.data(), static_cast<UINT32>(out.size()), FALSE);
        UINT32 size = _PX3WriteJPG(dest, pixels.data(), kWidth, kHeight, kQuality, 24, nullptr, 0);
        benchmark::DoNotOptimize(size);
        _PX3CloseDest(dest);
    }
}

void BM_WriteJpgLibjpeg(benchmark::State &state) {
    // Asking for the size also builds the shared pixels, which keeps their generation out of the
    // first timed pass.
    std::vector<uint8_t> out(Pixels().size());
    for (auto _ : state) benchmark::DoNotOptimize(LibjpegEncode(out));
}

BENCHMARK(BM_ReadJpgLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJpgLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJpgLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJpgLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
