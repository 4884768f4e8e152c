// _PX3ReadTIFF (32 bits) of a 4000 x 3000 RGB image from memory against
// libtiff's TIFFReadRGBAImageOriented (top-left), uncompressed, LZW and
// Deflate; _PX3WriteTIFF against a TIFFWriteScanline loop with the same tags.
// Both sides allocate their output on every call.
#include "pexilar30.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr UINT32 kWidth = 4000, kHeight = 3000;

// Each channel k climbs with y at its own rate, so the three channels differ, and 0 to 7 of noise
// is added on top. The sum wraps modulo 256 in the cast: at c = 3999, y = 2999, k = 2 the gradient
// is 12996 / 16 = 812, stored as 44 plus noise. The seed is fixed, so every run gets the same
// pixels.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> d(size_t(kWidth) * kHeight * 3);
    uint32_t x = 12345;
    size_t i = 0;
    for (UINT32 y = 0; y < kHeight; ++y)
        for (UINT32 c = 0; c < kWidth; ++c)
            for (int k = 0; k < 3; ++k) {
                x = x * 1103515245u + 12345u;
                d[i++] = static_cast<uint8_t>(((c + y * (k + 1)) / 16) + ((x >> 28) & 7));
            }
    return d;
}

const std::vector<uint8_t> &Image() {
    static std::vector<uint8_t> rgb = MakeImage();
    return rgb;
}

// libtiff over a growing memory block, or over the caller's bytes for reading
// (as our memory source reads them).
struct Memory {
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> *input = nullptr;
    size_t pos = 0;
    // A null input selects the block that MemWrite fills; otherwise reads and sizes come from the
    // caller's vector, which is not copied.
    const std::vector<uint8_t> &Data() const { return input ? *input : bytes; }
};
tmsize_t MemRead(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<Memory *>(h);
    const auto &d = m->Data();
    // The inner min keeps the subtraction from wrapping when pos lies past the end. With 100
    // bytes, pos 90 and n 20, k is 10; at the end or beyond it is 0.
    const size_t k = std::min<size_t>(static_cast<size_t>(n), d.size() - std::min(m->pos, d.size()));
    std::memcpy(buf, d.data() + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t MemWrite(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<Memory *>(h);
    // The block only grows. After a seek past the end, resize fills the gap with zeros, while a
    // write into earlier bytes overwrites them in place.
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<Memory *>(h);
    const int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                         : whence == SEEK_END ? static_cast<int64_t>(m->Data().size())
                                              : 0;
    // The offset type is unsigned, so the signed cast lets a backward seek work. The position is
    // not limited to the current size; MemRead and MemWrite deal with one beyond it.
    m->pos = static_cast<size_t>(base + static_cast<int64_t>(off));
    return m->pos;
}
// The Memory belongs to the caller, so there is nothing to release here.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Memory *>(h)->Data().size(); }
// Returning 0 reports that no mapping is available, so libtiff fetches the data through MemRead.
int MemMap(thandle_t, void **, toff_t *) { return 0; }
void MemUnmap(thandle_t, void *, toff_t) {}

// The handle keeps a pointer to m, so m must outlive the TIFF until TIFFClose.
TIFF *OpenMemory(Memory &m, const char *mode) {
    return TIFFClientOpen("mem", mode, &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

// Our writer's file for each compression (1 none, 5 LZW, 8 Deflate).
const std::vector<uint8_t> &Encoded(int compression) {
    static std::vector<uint8_t> files[3];
    // Every code other than 1 and 5 shares the last slot, so a further compression would need a
    // slot of its own.
    const int slot = compression == 1 ? 0 : compression == 5 ? 1 : 2;
    if (files[slot].empty()) {
        // The extra 1 MiB leaves room for headers and tags beyond the 36,000,000 pixel bytes.
        std::vector<uint8_t> buffer(Image().size() + (1 << 20));
        HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), static_cast<UINT32>(buffer.size()), FALSE);
        const UINT32 size = _PX3WriteTIFF(dest, Image().data(), kWidth, kHeight, 24, nullptr, compression, nullptr, 0);
        _PX3CloseDest(dest);
        buffer.resize(size);
        files[slot] = buffer;
    }
    return files[slot];
}

void BM_PxReadTIFF(benchmark::State &state) {
    // Fetching the file before the loop keeps the encoding out of the timings.
    const auto &file = Encoded(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), static_cast<UINT32>(file.size()));
        UINT32 w = 0, h = 0;
        void *img = _PX3ReadTIFF(src, &w, &h, 32, nullptr, 0, 0);
        benchmark::DoNotOptimize(img);
        GlobalFree(img);
        _PX3CloseSource(src);
    }
}

void BM_LibtiffReadRGBA(benchmark::State &state) {
    const auto &file = Encoded(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new Memory on each pass starts reading at position 0.
        Memory m;
        m.input = &file;
        TIFF *tif = OpenMemory(m, "r");
        auto *raster = static_cast<uint32_t *>(_TIFFmalloc(tmsize_t(kWidth) * kHeight * 4));
        TIFFReadRGBAImageOriented(tif, kWidth, kHeight, raster, ORIENTATION_TOPLEFT, 1);
        benchmark::DoNotOptimize(raster);
        _TIFFfree(raster);
        TIFFClose(tif);
    }
}

void BM_PxWriteTIFF(benchmark::State &state) {
    // One buffer serves all passes; only opening, writing and closing the destination are timed.
    std::vector<uint8_t> buffer(Image().size() + (1 << 20));
    for (auto _ : state) {
        HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), static_cast<UINT32>(buffer.size()), FALSE);
        benchmark::DoNotOptimize(_PX3WriteTIFF(dest, Image().data(), kWidth, kHeight, 24, nullptr, 1, nullptr, 0));
        _PX3CloseDest(dest);
    }
}

void BM_LibtiffWriteScanlines(benchmark::State &state) {
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        Memory m;
        // Reserving up front spares MemWrite's many small resizes from reallocating and copying
        // the block.
        m.bytes.reserve(Image().size() + (1 << 20));
        TIFF *tif = OpenMemory(m, "w");
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, 1);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, 1);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1.0);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "Pexilar (PX 3.0.42.1), using libtiff");
        // The default strip size is worked out from the width, samples and depth, so those tags
        // must be set first.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        for (UINT32 y = 0; y < kHeight; ++y) {
            // TIFFWriteScanline takes a non-const buffer that libtiff may alter while encoding, so
            // each row is copied to keep the shared image intact.
            std::memcpy(row.data(), Image().data() + size_t(y) * row.size(), row.size());
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        // Closing flushes the last strip and writes the directory through MemWrite, so the bytes
        // are complete only after it.
        TIFFClose(tif);
        benchmark::DoNotOptimize(m.bytes.data());
    }
}

}  // namespace

// The arguments are the compression codes that Encoded takes.
BENCHMARK(BM_PxReadTIFF)->Arg(1)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffReadRGBA)->Arg(1)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PxWriteTIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffWriteScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
