#include "imaging/resize/bicubic.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/resize/bicubic_rows.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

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

template <class Sample>
CubicRowPick<Sample> PickCubicRows(bool allowVector);
template <>
CubicRowPick<BYTE> PickCubicRows<BYTE>(bool allowVector) {
    return PickCubicRows8(allowVector);
}
template <>
CubicRowPick<WORD> PickCubicRows<WORD>(bool allowVector) {
    return PickCubicRows16(allowVector);
}

}  // namespace

template <class Sample>
BOOL ResizeBicubicSamples(PointWorker &worker, const Sample *source, UINT32 width, UINT32 height,
                          UINT32 sourceStride, Sample *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                          UINT32 channels, bool allowVector) {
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
    const double ry = double(height) / double(newHeight);
    const size_t outSamples = size_t(newWidth) * channels;
    // The column tables (four offsets and four weights a target sample) and
    // four rows of horizontal results; rows of either size fit 32-bit offsets.
    if (!CheckedSize({outSamples, 4 * (sizeof(uint32_t) + sizeof(double))}) ||
        !CheckedSize({outSamples, 4 * sizeof(double)}) || !CheckedSize({rowSamples, sizeof(Sample)})) {
        worker.error = kErrNoMemory;
        return FALSE;
    }
    try {
        const CubicRowPick<Sample> pick = PickCubicRows<Sample>(allowVector);
        const CubicColumns columns(width, newWidth, channels, sizeof(Sample), pick.vectorPlan);
        std::vector<double> rowCache(outSamples * 4);

        // Horizontal results of recently used source rows: consecutive target
        // rows share source rows, and recomputing one gives the same doubles.
        int64_t cachedRow[4] = {-1, -1, -1, -1};
        for (UINT32 j = 0; j < newHeight; ++j) {
            const double y = j * ry;
            int64_t rows[4];
            CubicTaps(y, height, rows);
            double wy[4];
            const double fy = y - std::trunc(y);
            CubicWeights(fy, wy);
            // fy = 0 weighs rows 0, 2 and 3 by zeros: only row 1 is needed.
            const bool baseOnly = fy == 0;
            const double *h[4] = {nullptr, nullptr, nullptr, nullptr};
            for (int t = baseOnly ? 1 : 0; t < (baseOnly ? 2 : 4); ++t) {
                for (int s = 0; s < 4; ++s)
                    if (cachedRow[s] == rows[t]) h[t] = rowCache.data() + s * outSamples;
                if (h[t]) continue;
                int slot = 0;
                for (; slot < 4; ++slot) {
                    bool needed = false;
                    for (int u = 0; u < 4; ++u) needed |= cachedRow[slot] == rows[u];
                    if (!needed) break;
                }
                double *out = rowCache.data() + slot * outSamples;
                pick.horizontal(columns, source + size_t(rows[t]) * sourceStride, out);
                cachedRow[slot] = rows[t];
                h[t] = out;
            }
            pick.vertical(h, wy, baseOnly, outSamples, target + size_t(j) * targetStride);
            if (!ReportProgress(int(j), int(newHeight))) {
                worker.error = kErrCancelled;
                return FALSE;
            }
        }
        return TRUE;
    } catch (const std::bad_alloc &) {
        worker.error = kErrNoMemory;
        return FALSE;
    }
}

template BOOL ResizeBicubicSamples<BYTE>(PointWorker &, const BYTE *, UINT32, UINT32, UINT32, BYTE *, UINT32, UINT32,
                                         UINT32, UINT32, bool);
template BOOL ResizeBicubicSamples<WORD>(PointWorker &, const WORD *, UINT32, UINT32, UINT32, WORD *, UINT32, UINT32,
                                         UINT32, UINT32, bool);

BOOL ResizeImageBicubic(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel) {
    return ResizeBicubicSamples(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                bytesPerPixel, true);
}

BOOL ResizeImageBicubic16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels) {
    return ResizeBicubicSamples(w, source, width, height, sourceStride, target, newWidth, newHeight, targetStride,
                                channels, true);
}
