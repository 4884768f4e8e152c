// The bilinear engine behind every bilinear resizer: the coordinate rule per
// axis, a cache of source rows gathered at the target columns, and one row
// kernel per result kind.
#ifndef PX_IMAGING_RESIZE_BILINEAR_H
#define PX_IMAGING_RESIZE_BILINEAR_H

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/thread_state.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

// The bilinear coordinate rule along one axis of s source and t target
// samples. Enlarging uses the ratio (s - s/t) / t so the last target sample
// lands inside the last source interval; the position i x ratio splits into
// a base (truncated) and its fraction.
class BilinearRule {
public:
    struct Tap {
        uint32_t first;   // min(max(base, 0), s - 1)
        uint32_t second;  // min(base + 1, s - 1)
        double fraction;  // position - base
    };
    BilinearRule(uint32_t s, uint32_t t);
    Tap At(uint32_t i) const;

private:
    uint32_t s_;
    double ratio_;
};

// The row kernels: out[e] from the four neighbours a (top-left), b (top-right),
// c (bottom-left), d (bottom-right) with column weights cx0 = 1 - fx and
// cx1 = fx and row weights gy0 = 1 - fy and gy1 = fy. The weighted sum is
// evaluated left to right, ((w1 a + w2 b) + w3 c) + w4 d, each weight formed
// before it multiplies its value.
void BilinearRowTrunc8(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d, const double *cx0,
                       const double *cx1, double gy0, double gy1, uint8_t *out, size_t n);
void BilinearRowTrunc16(const uint16_t *a, const uint16_t *b, const uint16_t *c, const uint16_t *d,
                        const double *cx0, const double *cx1, double gy0, double gy1, uint16_t *out, size_t n);
// 1 where the sum of 0/1 values is above one half, else 0.
void BilinearRowThreshold(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d, const double *cx0,
                          const double *cx1, double gy0, double gy1, uint8_t *out, size_t n);

template <class T>
struct BilinearKernelFor;
template <>
struct BilinearKernelFor<uint8_t> {
    static constexpr auto kTrunc = BilinearRowTrunc8;
};
template <>
struct BilinearKernelFor<uint16_t> {
    static constexpr auto kTrunc = BilinearRowTrunc16;
};

// Resizes an image of `channels` interleaved values of T a pixel from
// sw x sh to tw x th. sourceRow(y) returns source row y (valid until the next
// call); targetRow(j) returns where target row j goes; rowDone(j) finishes
// row j; progress follows each row.
// Returns the error code: 0, 1 (no memory) or 14 (cancelled).
template <class T, class Kernel, class SourceRow, class TargetRow, class RowDone>
int BilinearResizeRows(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th, uint32_t channels, Kernel kernel,
                       SourceRow &&sourceRow, TargetRow &&targetRow, RowDone &&rowDone) {
    // Rows of either size must fit one block, which also keeps every offset
    // below within 32 bits.
    if (!CheckedSize({sw, channels}) || !CheckedSize({tw, channels})) return kErrNoMemory;
    try {
        const StepProgress progress;
        const BilinearRule columns(sw, tw), rows(sh, th);
        const size_t n = static_cast<size_t>(tw) * channels;
        // Per target value: the offsets of its two neighbours in a source row
        // and their column weights.
        std::vector<uint32_t> offLeft(n), offRight(n);
        std::vector<double> cx0(n), cx1(n);
        for (uint32_t i = 0; i < tw; ++i) {
            const BilinearRule::Tap tap = columns.At(i);
            for (uint32_t k = 0; k < channels; ++k) {
                const size_t e = static_cast<size_t>(i) * channels + k;
                offLeft[e] = tap.first * channels + k;
                offRight[e] = tap.second * channels + k;
                cx0[e] = 1 - tap.fraction;
                cx1[e] = tap.fraction;
            }
        }
        // Two source rows gathered at the target columns: consecutive target
        // rows mostly share them.
        struct Gathered {
            int64_t y = -1;
            std::vector<T> left, right;
        } slot[2];
        for (auto &s : slot) {
            s.left.resize(n);
            s.right.resize(n);
        }
        auto fetch = [&](uint32_t y, int victim) -> const Gathered & {
            for (auto &s : slot)
                if (s.y == y) return s;
            Gathered &g = slot[victim];
            const T *src = sourceRow(y);
            for (size_t e = 0; e < n; ++e) {
                g.left[e] = src[offLeft[e]];
                g.right[e] = src[offRight[e]];
            }
            g.y = y;
            return g;
        };
        for (uint32_t j = 0; j < th; ++j) {
            const BilinearRule::Tap tap = rows.At(j);
            const Gathered &top = fetch(tap.first, slot[0].y == tap.second ? 1 : 0);
            const Gathered &bottom = fetch(tap.second, &top == &slot[0] ? 1 : 0);
            kernel(top.left.data(), top.right.data(), bottom.left.data(), bottom.right.data(), cx0.data(), cx1.data(),
                   1 - tap.fraction, tap.fraction, targetRow(j), n);
            rowDone(j);
            if (!progress.Done(static_cast<int>(j), static_cast<int>(th))) return kErrCancelled;
        }
        return kErrNone;
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    } catch (const std::length_error &) {
        return kErrNoMemory;
    }
}

#endif
