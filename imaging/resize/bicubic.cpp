#include "imaging/resize/bicubic.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

// Each weight is evaluated as its formula is written, left to right:
// -f (1 - f)^2, 1 - 2 f^2 + f^3, f (1 + f - f^2), -(1 - f) f^2.
void CubicWeights(double f, double w[4]) {
    const double g = 1 - f;
    const double f2 = f * f;
    w[0] = -f * (g * g);
    w[1] = 1 - 2 * f2 + f2 * f;
    w[2] = f * (1 + f - f2);
    w[3] = -g * f2;
}

int SampleBicubic4x4(double x, double y, const BYTE block[16]) {
    double wx[4], wy[4];
    CubicWeights(x - std::trunc(x), wx);
    CubicWeights(y - std::trunc(y), wy);
    double sum = 0;
    for (int r = 0; r < 4; ++r) {
        const BYTE *row = block + 4 * r;
        const double value = row[0] * wx[0] + row[1] * wx[1] + row[2] * wx[2] + row[3] * wx[3];
        sum += value * wy[r];
    }
    // The kernel's negative lobes overshoot at sharp edges: clamp before the
    // conversion so it never sees an out-of-range value.
    const double rounded = sum + 0.5;
    if (rounded < 1) return 0;
    if (rounded >= 255) return 255;
    return static_cast<int>(rounded);
}

namespace {

// The four source positions (-1, 0, +1, +2 around the base) of a sampling
// position, repeated at the image's edges.
void CubicTaps(double pos, int64_t size, int64_t taps[4]) {
    const int64_t base = static_cast<int64_t>(pos);
    taps[0] = pos < 1 ? 0 : base - 1;
    taps[1] = pos >= static_cast<double>(size - 1) ? size - 1 : base;
    taps[2] = pos >= static_cast<double>(size - 2) ? taps[1] : base + 1;
    taps[3] = pos >= static_cast<double>(size - 3) ? taps[2] : base + 2;
}

struct Tap {
    size_t offset[4];  // in samples
    double weight[4];
};

template <class Sample>
bool Allocate(std::unique_ptr<Sample[]> &block, uint64_t count) {
    if (!CheckedSize({count, sizeof(Sample)})) return false;
    block.reset(new (std::nothrow) Sample[count]);
    return block != nullptr;
}

template <class Sample, int kMax>
BOOL ResizeBicubicT(PointWorker &worker, const Sample *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                    Sample *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    worker.error = kErrNone;
    if (!source || !target || newWidth == 0 || newHeight == 0 || width == 0 || height == 0 || channels == 0 ||
        static_cast<const void *>(source) == static_cast<const void *>(target) ||
        uint64_t(sourceStride) < uint64_t(width) * channels || uint64_t(targetStride) < uint64_t(newWidth) * channels) {
        worker.error = kErrBadArgument;
        return FALSE;
    }
    const size_t rowSamples = size_t(width) * channels;
    if (width == newWidth && height == newHeight && sourceStride == targetStride) {
        // Every row, and the padding between rows, but not the padding after
        // the last row: the caller's buffers need not hold it.
        std::memcpy(target, source, ((size_t(height) - 1) * sourceStride + rowSamples) * sizeof(Sample));
        return TRUE;
    }
    CallDepthGuard depth;
    const double rx = double(width) / double(newWidth);
    const double ry = double(height) / double(newHeight);
    const size_t outSamples = size_t(newWidth) * channels;

    std::unique_ptr<Tap[]> columns;
    std::unique_ptr<double[]> rowCache, sourceRow;
    if (!Allocate(columns, newWidth) || !Allocate(rowCache, uint64_t(outSamples) * 4) ||
        !Allocate(sourceRow, rowSamples)) {
        worker.error = kErrNoMemory;
        return FALSE;
    }
    const double lastColumn = double(width - 1);
    for (UINT32 i = 0; i < newWidth; ++i) {
        double x = i * rx;
        if (x > lastColumn) x = lastColumn;
        int64_t taps[4];
        CubicTaps(x, width, taps);
        CubicWeights(x - std::trunc(x), columns[i].weight);
        for (int t = 0; t < 4; ++t) columns[i].offset[t] = size_t(taps[t]) * channels;
    }

    // Horizontal results of recently used source rows: consecutive target
    // rows share source rows, and recomputing one gives the same doubles.
    int64_t cachedRow[4] = {-1, -1, -1, -1};
    auto horizontal = [&](int64_t sy) -> const double * {
        for (int s = 0; s < 4; ++s)
            if (cachedRow[s] == sy) return rowCache.get() + s * outSamples;
        return nullptr;
    };

    for (UINT32 j = 0; j < newHeight; ++j) {
        const double y = j * ry;
        int64_t rows[4];
        CubicTaps(y, height, rows);
        double wy[4];
        CubicWeights(y - std::trunc(y), wy);
        const double *h[4];
        for (int t = 0; t < 4; ++t) {
            h[t] = horizontal(rows[t]);
            if (h[t]) continue;
            int slot = 0;
            for (; slot < 4; ++slot) {
                bool needed = false;
                for (int u = 0; u < 4; ++u) needed |= cachedRow[slot] == rows[u];
                if (!needed) break;
            }
            const Sample *in = source + size_t(rows[t]) * sourceStride;
            double *src = sourceRow.get();
            for (size_t k = 0; k < rowSamples; ++k) src[k] = in[k];
            double *out = rowCache.get() + slot * outSamples;
            for (UINT32 i = 0; i < newWidth; ++i) {
                const Tap &tap = columns[i];
                for (UINT32 c = 0; c < channels; ++c)
                    out[i * channels + c] = src[tap.offset[0] + c] * tap.weight[0] +
                                            src[tap.offset[1] + c] * tap.weight[1] +
                                            src[tap.offset[2] + c] * tap.weight[2] +
                                            src[tap.offset[3] + c] * tap.weight[3];
            }
            cachedRow[slot] = rows[t];
            h[t] = out;
        }
        Sample *out = target + size_t(j) * targetStride;
        for (size_t k = 0; k < outSamples; ++k) {
            double v = h[0][k] * wy[0] + h[1][k] * wy[1] + h[2][k] * wy[2] + h[3][k] * wy[3] + 0.5;
            v = v < 0 ? 0 : v;
            v = v > kMax ? kMax : v;
            out[k] = static_cast<Sample>(static_cast<int>(v));
        }
        if (!ReportProgress(int(j), int(newHeight))) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

BOOL ResizeImageBicubic(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    return ResizeBicubicT<BYTE, 255>(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                     bytesPerPixel);
}

BOOL ResizeImageBicubic16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    return ResizeBicubicT<WORD, 65535>(w, source, width, height, sourceStride, target, newWidth, newHeight,
                                       targetStride, channels);
}
