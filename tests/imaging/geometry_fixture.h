// Small helpers of the geometry tests: images with padded strides, progress
// recorders and the Pillow round trip.
#ifndef PX_TESTS_IMAGING_GEOMETRY_FIXTURE_H
#define PX_TESTS_IMAGING_GEOMETRY_FIXTURE_H

#include "pexilar30.h"
#include "support/oracle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

// Rows of `stride` bytes, filled with pseudo-random bytes (padding too, so a
// test sees what an operation must leave alone).
struct Img {
    uint32_t width = 0, height = 0, bpp = 0, stride = 0;
    std::vector<uint8_t> bytes;
    Img() = default;
    Img(uint32_t w, uint32_t h, uint32_t b, uint32_t pad = 3, uint32_t seed = 1)
        : width(w), height(h), bpp(b), stride(w * b + pad), bytes(PseudoRandomBytes(size_t(stride) * h + 1, seed)) {
        bytes.resize(size_t(stride) * h);
    }
    uint8_t *Row(uint32_t y) { return bytes.data() + size_t(y) * stride; }
    uint8_t *Px(uint32_t x, uint32_t y) { return Row(y) + size_t(x) * bpp; }
    // The rows without padding.
    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < height; ++y)
            out.insert(out.end(), bytes.begin() + size_t(y) * stride, bytes.begin() + size_t(y) * stride + width * bpp);
        return out;
    }
};

// Records the progress calls of one export; cancels at row `cancelAt`.
struct ProgressLog {
    std::vector<int> rows;
    int total = -1;
    int cancelAt = -1;
    static BOOL PX_STDCALL Callback(INT32 row, INT32 count, UINT_PTR user) {
        auto *log = reinterpret_cast<ProgressLog *>(user);
        log->rows.push_back(row);
        log->total = count;
        return row == log->cancelAt ? FALSE : TRUE;
    }
    ProgressLog() { _PX3SetCallback(&Callback, reinterpret_cast<UINT_PTR>(this)); }
    ~ProgressLog() { _PX3SetCallback(nullptr, 0); }
};

// Runs a Pillow script over raw input bytes; `script` gets the input path as
// sys.argv[1] and the output path as sys.argv[2]. Empty on failure.
inline std::vector<uint8_t> PillowRoundTrip(const std::string &script, const std::vector<uint8_t> &input) {
    TempDir dir;
    WriteFileBytes(dir.File("in.raw"), input);
    std::string prelude = "import sys\nfrom PIL import Image\nimport numpy as np\n"
                          "raw = open(sys.argv[1], 'rb').read()\nout = open(sys.argv[2], 'wb')\n";
    if (RunPython(prelude + script, {dir.File("in.raw"), dir.File("out.raw")}) != 0) return {};
    return ReadFileBytes(dir.File("out.raw"));
}

}  // namespace pxtest

#endif
