// Buffer compression and memory-source reads, each against its baseline in
// the same run: zlib called directly, and memcpy.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kSize = 4u << 20;

// Image-like data: smooth gradients with some noise, 4 MiB.
const std::vector<uint8_t> &Input() {
    // Built on the first call and then shared, so every benchmark here works on the same bytes.
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kSize);
        uint32_t x = 12345;
        for (size_t i = 0; i < d.size(); ++i) {
            x = x * 1103515245u + 12345u;
            // The gradient rises by one every three bytes and the noise adds 0 to 3; the cast
            // wraps, so 255 + 3 becomes 2.
            d[i] = static_cast<uint8_t>((i / 3 % 256) + ((x >> 28) & 3));
        }
        return d;
    }();
    return data;
}

void BM_PX3ZDeflateBuffer(benchmark::State &state) {
    const auto &in = Input();
    // compressBound gives the worst-case deflate size, so a single call has enough room even if
    // the data does not shrink.
    std::vector<uint8_t> out(compressBound(kSize));
    for (auto _ : state) {
        UINT32 n = _PX3ZDeflateBuffer(in.data(), kSize, out.data(), static_cast<UINT32>(out.size()), 0);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ZlibDeflateDirect(benchmark::State &state) {
    const auto &in = Input();
    std::vector<uint8_t> out(compressBound(kSize));
    for (auto _ : state) {
        z_stream s{};
        // A window of 15 bits and memory level 8 are zlib's defaults, giving a zlib-wrapped
        // stream. Setup and deflateEnd are inside the loop, so their allocations are timed too.
        deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        // next_in is declared non-const, but deflate only reads through it.
        s.next_in = const_cast<Bytef *>(in.data());
        s.avail_in = kSize;
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        // One call with Z_FINISH completes the stream because the output has room for the worst
        // case.
        deflate(&s, Z_FINISH);
        benchmark::DoNotOptimize(s.total_out);
        deflateEnd(&s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

std::vector<uint8_t> Packed() {
    std::vector<uint8_t> out(compressBound(kSize));
    UINT32 n = _PX3ZDeflateBuffer(Input().data(), kSize, out.data(), static_cast<UINT32>(out.size()), 0);
    // Trimmed so that size() is the exact stream length both inflate benchmarks pass on.
    out.resize(n);
    return out;
}

void BM_PX3ZInflateBuffer(benchmark::State &state) {
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the packing to one run.
    static const std::vector<uint8_t> packed = Packed();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        UINT32 n = _PX3ZInflateBuffer(packed.data(), static_cast<UINT32>(packed.size()), out.data(), kSize, 0);
        benchmark::DoNotOptimize(n);
    }
    // Counts unpacked bytes, so inflate and deflate rates share the same unit.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ZlibInflateDirect(benchmark::State &state) {
    static const std::vector<uint8_t> packed = Packed();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        // Zeroed fields give inflateInit no pending input and select zlib's default allocators.
        z_stream s{};
        inflateInit(&s);
        s.next_in = const_cast<Bytef *>(packed.data());
        s.avail_in = static_cast<uInt>(packed.size());
        s.next_out = out.data();
        s.avail_out = kSize;
        inflate(&s, Z_FINISH);
        benchmark::DoNotOptimize(s.total_out);
        inflateEnd(&s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Reading a 4 MiB memory source in chunks of state.range(0) bytes.
void BM_PX3ReadMemory(benchmark::State &state) {
    const auto &in = Input();
    auto chunk = static_cast<UINT32>(state.range(0));
    std::vector<uint8_t> out(chunk);
    for (auto _ : state) {
        // A fresh source starts at the beginning each time. The loop below ends on the first short
        // read: with 4096-byte chunks, 1024 full reads and then one that finds nothing left.
        HPX3IO src = _PX3OpenMemorySource(in.data(), kSize);
        while (_PX3Read(src, out.data(), chunk) == chunk) benchmark::ClobberMemory();
        _PX3CloseSource(src);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_MemcpyChunks(benchmark::State &state) {
    const auto &in = Input();
    auto chunk = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> out(chunk);
    for (auto _ : state) {
        // Only whole chunks are copied; both registered sizes divide 4 MiB, so the byte count
        // reported below is exact.
        for (size_t pos = 0; pos + chunk <= kSize; pos += chunk) {
            std::memcpy(out.data(), in.data() + pos, chunk);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_PX3ZDeflateBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PX3ZInflateBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateDirect)->Unit(benchmark::kMillisecond);
// The 4096-byte chunks show throughput, while 1-byte chunks make 4,194,304 calls per iteration and
// so show the cost of a call.
BENCHMARK(BM_PX3ReadMemory)->Arg(4096)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyChunks)->Arg(4096)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
