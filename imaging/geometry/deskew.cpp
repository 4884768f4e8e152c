// The skew of a scanned one-bit page: every set pixel votes, in a line
// accumulator over distance and angle, for the lines through it at angles
// near the horizontal; the strongest line's angle is the skew.
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/geometry/deskew.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace {

// 1/180 as the constant the angle tables are built with: radians are
// (degrees x pi) x this factor, in that order.
constexpr double kOneOver180 = 0.005555555555555556;
constexpr UINT32 kLargestMaxAngle = 89;

}  // namespace

int AccumulateDeskewVotes(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 *accumulator,
                          size_t n, size_t rows, int64_t halfDiag, UINT32 steps, UINT32 span, UINT32 saturation) {
    (void)rows;
    std::unique_ptr<double[]> sines(new (std::nothrow) double[n]), cosines(new (std::nothrow) double[n]);
    if (!sines || !cosines) return kErrNoMemory;
    const double pi = std::acos(-1.0);
    const int64_t first = 90 - static_cast<int64_t>(span / 2);
    for (size_t k = 0; k < n; ++k) {
        // theta_k = (90 - max) + k / steps degrees.
        const double degrees = static_cast<double>(first) + static_cast<double>(k) / steps;
        const double radians = degrees * pi * kOneOver180;
        sines[k] = std::sin(radians);
        cosines[k] = std::cos(radians);
    }
    const int64_t cx = width / 2, cy = height / 2;
    const double limit = static_cast<double>(halfDiag);
    StepProgress progress;
    for (UINT32 y = 0; y < height; ++y) {
        const BYTE *row = image + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(rowStride);
        const double dy = static_cast<double>(int64_t{y} - cy);
        for (UINT32 column = 0; column < (width + 7) / 8; ++column) {
            if (!row[column]) continue;  // eight blank pixels at once
            for (UINT32 bit = 0; bit < 8; ++bit) {
                const UINT32 x = column * 8 + bit;
                if (x >= width || !(row[column] & (0x80u >> bit))) continue;
                const double dx = static_cast<double>(int64_t{x} - cx);
                for (size_t k = 0; k < n; ++k) {
                    double r = std::trunc(cosines[k] * dx + dy * sines[k]);
                    // |r| never exceeds the half diagonal in exact arithmetic;
                    // rounding must not put a vote outside the accumulator.
                    if (r > limit) r = limit;
                    if (r < -limit) r = -limit;
                    UINT32 &cell = accumulator[static_cast<size_t>(halfDiag + static_cast<int64_t>(r)) * n + k];
                    if (cell < saturation) ++cell;
                }
            }
        }
        if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) return kErrCancelled;
    }
    return kErrNone;
}

BOOL FindDeskewAngleOneBit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                           UINT32 minimumVotes, UINT32 stepsPerDegree, UINT32 maxAngle, double *angle,
                           int64_t *winningRow, UINT32 *winningCount) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (angle) *angle = 0;
    if (winningRow) *winningRow = -1;
    if (winningCount) *winningCount = 0;
    if (!image || !angle || rowStride < (uint64_t{width} + 7) / 8) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Above 89 degrees (and a negative value) the grid spans the full 90.
    const INT32 signedMax = static_cast<INT32>(maxAngle);
    const UINT32 max = (signedMax < 0 || maxAngle > kLargestMaxAngle) ? 90 : maxAngle;
    // The half diagonal from 64-bit squares (exact below 2^26 a side).
    const double squares = static_cast<double>(width) * width + static_cast<double>(height) * height;
    const int64_t halfDiag = static_cast<int64_t>(std::sqrt(squares) * 0.5);
    const uint64_t n = 2ull * max * stepsPerDegree;
    const uint64_t rows = 2 * static_cast<uint64_t>(halfDiag) + 1;
    const auto bytes = CheckedSize({rows, n, sizeof(UINT32)});
    std::unique_ptr<UINT32[]> accumulator;
    if (bytes && *bytes) accumulator.reset(new (std::nothrow) UINT32[*bytes / sizeof(UINT32)]());
    if (!accumulator) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    w.error = AccumulateDeskewVotes(image, width, height, rowStride, accumulator.get(), n, rows, halfDiag,
                                    stepsPerDegree, 2 * max, std::numeric_limits<UINT32>::max());
    if (w.error != kErrNone) return FALSE;
    UINT32 best = minimumVotes;
    const double limit = max;
    for (uint64_t r = 0; r < rows; ++r) {
        const UINT32 *cells = accumulator.get() + r * n;
        for (uint64_t k = 0; k < n; ++k) {
            if (cells[k] <= best) continue;
            const double a = static_cast<double>(k) / stepsPerDegree - max;
            if (!(std::fabs(a) < limit)) continue;
            best = cells[k];
            *angle = a;
            if (winningRow) *winningRow = static_cast<int64_t>(r) - halfDiag;
            if (winningCount) *winningCount = best;
        }
    }
    return TRUE;
}
