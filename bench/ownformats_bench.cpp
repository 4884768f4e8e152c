// ZRL write and read of a 4096 x 4096 RGB image, plain and enciphered, each
// against zlib deflate and inflate of the same bytes at the same level (the
// goal: at most 1.3 x zlib's time), and the two ciphers in MB/s.
#include "codecs/crypto/blowfish.h"
#include "codecs/crypto/kvx_cipher.h"
#include "codecs/crypto/stream_cipher.h"
#include "pexilar30.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

// Measures the ZRL codec as a whole, then its parts: zlib on equal blocks of rows, and the ciphers
// on a 1 MiB buffer. The ZRL cases exist in two variants that differ only in the password
// argument, so their gap is the cost of enciphering. Input images and compressed files are
// prepared outside the timed loops, and the rates are based on uncompressed bytes for writing and
// reading alike.
constexpr UINT32 kSide = 4096;
// Shared by the ZRL writer and the zlib loops so that both compress equal pieces: 256 rows of
// 12288 bytes are 3 MiB, and the 4096 rows make 16 blocks.
constexpr int kRowsPerBlock = 256;

// A photograph-like image: smooth gradients with a little noise.
const std::vector<uint8_t> &Image() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 3);
        uint32_t noise = 12345;
        for (UINT32 y = 0; y < kSide; ++y)
            for (UINT32 x = 0; x < kSide; ++x) {
                // A linear congruential generator, wrapping modulo 2^32. The channels take
                // different bits above the low 16, since the low bits of such a generator have
                // short periods.
                noise = noise * 1103515245u + 12345u;
                uint8_t *px = &p[(size_t(y) * kSide + x) * 3];
                // The shift brings 0..4095 into 0..255, and the noise of 0..3 can wrap: column
                // 4095 gives 255 + 3 = 258, stored as 2.
                px[0] = uint8_t((x >> 4) + ((noise >> 16) & 3));
                px[1] = uint8_t((y >> 4) + ((noise >> 20) & 3));
                // The sum of two coordinates reaches 8190, so it takes one more shift to stay
                // within 255.
                px[2] = uint8_t(((x + y) >> 5) + ((noise >> 24) & 3));
            }
        return p;
    }();
    return image;
}

std::vector<uint8_t> WriteZrlFile(const char *password) {
    // One MiB beyond the raw size leaves room for headers and for blocks that hardly compress.
    std::vector<uint8_t> file(Image().size() + (1u << 20));
    HPX3IO dest = _PX3OpenMemoryDest(file.data(), static_cast<UINT32>(file.size()), FALSE);
    _PX3WriteZRL(dest, Image().data(), kSide, kSide, password, 24, kRowsPerBlock, 0, 0, nullptr, nullptr, nullptr, 0,
                 0);
    // Closing the destination yields the number of bytes written, so the file can be cut to length
    // only at this point.
    file.resize(_PX3CloseDest(dest));
    return file;
}

void ZrlWrite(benchmark::State &state, const char *password) {
    const std::vector<uint8_t> &image = Image();
    for (auto _ : state) {
        // No buffer is supplied here, unlike in WriteZrlFile, so the figure leaves out filling a
        // caller's memory block.
        HPX3IO dest = _PX3OpenNullDest(0);
        benchmark::DoNotOptimize(_PX3WriteZRL(dest, image.data(), kSide, kSide, password, 24, kRowsPerBlock, 0, 0,
                                              nullptr, nullptr, nullptr, 0, 0));
        _PX3CloseDest(dest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// zlib alone: one level-9 stream per block of the same rows.
void ZlibDeflate(benchmark::State &state) {
    const std::vector<uint8_t> &image = Image();
    const size_t block = size_t(kSide) * 3 * kRowsPerBlock;
    // compressBound gives the worst-case output size for one block, so the same buffer serves each
    // block in turn.
    std::vector<uint8_t> out(compressBound(block));
    for (auto _ : state) {
        for (size_t at = 0; at < image.size(); at += block) {
            // On entry this is the room available and on return the compressed length, so it must
            // be reset for each block or the next call would see too little space.
            uLongf length = out.size();
            compress2(out.data(), &length, image.data() + at, block, 9);
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void ZrlRead(benchmark::State &state, const char *password) {
    const std::vector<uint8_t> file = WriteZrlFile(password);
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(file.data(), static_cast<UINT32>(file.size()));
        UINT32 w, h;
        void *image = _PX3ReadZRL(src, &w, &h, password, 3, nullptr, 0);
        benchmark::DoNotOptimize(image);
        // The reader hands back a newly allocated image on each pass; without this release the 48
        // MiB blocks would pile up.
        GlobalFree(image);
        _PX3CloseSource(src);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Image().size()));
}

void ZlibInflate(benchmark::State &state) {
    const std::vector<uint8_t> &image = Image();
    const size_t block = size_t(kSide) * 3 * kRowsPerBlock;
    std::vector<std::vector<uint8_t>> blocks;
    // Compression is done once, ahead of the timed loop, so that only inflating is measured.
    for (size_t at = 0; at < image.size(); at += block) {
        std::vector<uint8_t> out(compressBound(block));
        uLongf length = out.size();
        compress2(out.data(), &length, image.data() + at, block, 9);
        out.resize(length);
        blocks.push_back(out);
    }
    std::vector<uint8_t> raw(image.size());
    for (auto _ : state) {
        size_t at = 0;
        for (const auto &b : blocks) {
            uLongf length = block;
            uncompress(raw.data() + at, &length, b.data(), b.size());
            // The length returned by zlib moves the write position; 16 blocks of 3 MiB fill `raw`
            // exactly.
            at += length;
        }
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void StreamCipherEncrypt(benchmark::State &state) {
    std::vector<uint8_t> data(1u << 20);
    const uint8_t key[32] = {1, 2, 3};
    StreamCipher cipher;
    cipher.SetKey(key, 32);
    for (auto _ : state) {
        // Works in place, so each pass enciphers the output of the one before; the amount of work
        // stays the same.
        cipher.EncryptBuffer(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BlowfishEcb(benchmark::State &state) {
    std::vector<uint8_t> data(1u << 20);
    const uint8_t key[7] = {1, 2, 3, 4, 5, 6, 7};
    BlowfishKey schedule(key, 7, false);
    for (auto _ : state) {
        // Blowfish has 8-byte blocks, and 1 MiB divides evenly into 131072 of them, so no tail
        // remains. Blocks are processed independently, with no chaining between them.
        for (size_t at = 0; at < data.size(); at += 8) schedule.Block(data.data() + at);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// One schedule per buffer, as the format needs for each small record.
void BlowfishKeySchedule(benchmark::State &state) {
    const uint8_t key[7] = {1, 2, 3, 4, 5, 6, 7};
    for (auto _ : state) {
        // Constructed inside the loop on purpose of the measurement: expanding the key is the work
        // being timed, in contrast to BlowfishEcb, where it happens once beforehand.
        BlowfishKey schedule(key, 7, false);
        benchmark::DoNotOptimize(&schedule);
    }
}

}  // namespace

// A fixed iteration count replaces the library's time-based choice, so the zlib and ZRL runs of a
// pair average over equally many passes.
BENCHMARK(ZlibDeflate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(ZrlWrite, plain, nullptr)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(ZrlWrite, enciphered, "password")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ZrlRead, plain, nullptr)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ZrlRead, enciphered, "password")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StreamCipherEncrypt);
BENCHMARK(BlowfishEcb);
BENCHMARK(BlowfishKeySchedule);
BENCHMARK_MAIN();
