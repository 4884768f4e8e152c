// Lossless JPEG transformations of a 4000 x 3000 4:2:0 file (quality 90),
// memory to memory, beside libturbojpeg's tjTransform with trimming (when
// libturbojpeg's development files are installed). Both sides write into a
// block allocated once.
#include "pexilar30.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#ifdef PX3_BENCH_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// Runs the same set of transformations through the library and through libturbojpeg. A single
// JPEG, made by the library's own writer, is the input for both, and a shared output block is
// allocated on first use and overwritten by each pass. The benchmark argument is the operation
// code, so equal arguments on the two sides name matching work.
constexpr UINT32 kWidth = 4000, kHeight = 3000;

const std::vector<uint8_t> &Jpeg() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
        uint32_t x = 2463534242u;
        for (size_t i = 0; i < pixels.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            const size_t p = i / 3;
            pixels[i] = uint8_t((p % kWidth) / 16 + (p / kWidth) / 12 + (x & 15) + (i % 3) * 40);
        }
        std::vector<uint8_t> out(pixels.size());
        HPX3IO dest = _PX3OpenMemoryDest(out.data(), UINT32(out.size()), FALSE);
        UINT32 n = _PX3WriteJPG(dest, pixels.data(), kWidth, kHeight, 90, 24, nullptr, 0);
        _PX3CloseDest(dest);
        // The writer's return value is the file length; the vector began at raw image size and is
        // trimmed to it.
        out.resize(n);
        return out;
    }();
    return file;
}

// Twice the input plus 1 MiB leaves room for a result that grows when its coefficients are coded
// in a new order.
std::vector<uint8_t> &Output() {
    static std::vector<uint8_t> out(Jpeg().size() * 2 + (1u << 20));
    return out;
}

// Codes as _PX3JPGTransform numbers them; 8 stands for an iMCU-aligned crop.
void Ours(benchmark::State &state) {
    const UINT32 code = UINT32(state.range(0));
    const std::vector<uint8_t> &in = Jpeg();
    std::vector<uint8_t> &out = Output();
    // RECT holds edges, not sizes: 2016 - 16 = 2000 wide and 1516 - 16 = 1500 high, the same area
    // as the tjregion on the other side. The origin 16 falls on an iMCU boundary, as 4:2:0 uses 16
    // x 16 units.
    const RECT crop{16, 16, 2016, 1516};
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(in.data(), UINT32(in.size()));
        HPX3IO dest = _PX3OpenMemoryDest(out.data(), UINT32(out.size()), FALSE);
        BOOL ok = code == 8 ? _PX3JPGTransformCrop(src, dest, &crop, 0) : _PX3JPGTransform(src, dest, code);
        _PX3CloseDest(dest);
        _PX3CloseSource(src);
        if (!ok) state.SkipWithError("transform failed");
    }
}

#ifdef PX3_BENCH_TURBOJPEG
// Translates the library's operation codes. Code 8 falls through to no operation, because the crop
// is requested by option and region instead.
int TurboOp(int code) {
    switch (code) {
    case 1: return TJXOP_HFLIP;
    case 2: return TJXOP_VFLIP;
    case 3: return TJXOP_TRANSVERSE;
    case 4: return TJXOP_TRANSPOSE;
    case 5: return TJXOP_ROT90;
    case 6: return TJXOP_ROT180;
    case 7: return TJXOP_ROT270;
    default: return TJXOP_NONE;
    }
}

void Turbo(benchmark::State &state) {
    const int code = int(state.range(0));
    const std::vector<uint8_t> &in = Jpeg();
    std::vector<uint8_t> &out = Output();
    tjhandle handle = tjInitTransform();
    tjtransform xform{};
    xform.op = TurboOp(code);
    // 3000 rows are 187 full units of 16 plus 8 left over; such a partial edge cannot be moved to
    // the opposite side losslessly, so trimming drops it where needed.
    xform.options = TJXOPT_TRIM;
    if (code == 8) {
        xform.options |= TJXOPT_CROP;
        xform.r = tjregion{16, 16, 2000, 1500};
    }
    for (auto _ : state) {
        // tjTransform takes both by address and writes the result length to `size`, so they are
        // set afresh for each pass.
        unsigned char *dst = out.data();
        unsigned long size = out.size();
        if (tjTransform(handle, in.data(), in.size(), 1, &dst, &size, &xform, TJFLAG_NOREALLOC) != 0)
            state.SkipWithError("tjTransform failed");
    }
    tjDestroy(handle);
}
BENCHMARK(Turbo)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(Ours)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
