// The bilinear engine behind every bilinear resizer: the coordinate rule per
// axis, a cache of source rows gathered at the target columns, and one row
// kernel per result kind.
#ifndef PX_IMAGING_RESIZE_BILINEAR_H
#define PX_IMAGING_RESIZE_BILINEAR_H

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "imaging/resize/recent_rows.h"
#include "imaging/resize/resize_windows.h"

#include <algorithm>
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

// The per-call column plan of a bilinear resize: for every target sample
// (target column x channels + channel) the offsets of its two neighbours in a
// source row and its column fraction fx; the column weights are 1 - fx and fx.
// The vector kernels also read the windows that hold a group's neighbours.
struct BilinearColumns {
    size_t n = 0;  // samples in a target row
    std::vector<uint32_t> offsets[2];  // left, right
    std::vector<double> fx;
    bool whole = true;  // every fx is 0
    ResizeWindows windows;

    // sampleBytes: 1 or 2. Throws std::bad_alloc.
    BilinearColumns(uint32_t sw, uint32_t tw, uint32_t channels, uint32_t sampleBytes, bool vectorPlan);
};

// How a row's weighted sums become results: truncated toward zero, or 1 where
// the sum is above one half (0/1 values of 1-bit images).
enum class BilinearFinish { kTrunc, kThreshold };

// One target row from source rows top and bottom with row weights gy0 = 1 - fy
// and gy1 = fy. Every value is ((w1 a + w2 b) + w3 c) + w4 d for the
// neighbours a (top-left), b (top-right), c (bottom-left), d (bottom-right),
// with w1 = (1 - fx) gy0, w2 = fx gy0, w3 = (1 - fx) gy1, w4 = fx gy1, each
// weight formed before it multiplies its value. Where fy or fx is 0 the terms
// they cancel are exact zeros and are skipped: the sums are the same doubles.
template <class T>
using BilinearRowFn = void (*)(const BilinearColumns &, const T *top, const T *bottom, double gy0, double gy1,
                               T *out);
// A source row spread at the target samples as doubles: its left neighbours
// (n values), then its right ones. Target rows that come in pairs over the
// same two source rows read their neighbours from these, so that each source
// row is spread once for the two pairs it serves.
template <class T>
using BilinearSpreadFn = void (*)(const BilinearColumns &, const T *row, double *out);
// Two target rows over the same spread source rows, both with fy > 0.
template <class T>
using BilinearPairFn = void (*)(const BilinearColumns &, const double *top, const double *bottom, const double gy0[2],
                                const double gy1[2], T *const out[2]);
// The row functions for this processor, and whether they read the vector plan.
template <class T>
struct BilinearRowPick {
    BilinearRowFn<T> row;
    BilinearSpreadFn<T> spread;
    BilinearPairFn<T> pair;
    bool vectorPlan;
};
// allowVector false: the plain loop whatever the processor has (tests compare
// the two).
BilinearRowPick<uint8_t> PickBilinearRow8(BilinearFinish finish, bool allowVector);
BilinearRowPick<uint16_t> PickBilinearRow16(bool allowVector);

inline BilinearRowPick<uint8_t> PickBilinearRow(const uint8_t *, BilinearFinish finish, bool allowVector) {
    return PickBilinearRow8(finish, allowVector);
}
inline BilinearRowPick<uint16_t> PickBilinearRow(const uint16_t *, BilinearFinish, bool allowVector) {
    return PickBilinearRow16(allowVector);
}

// Resizes an image of `channels` interleaved values of T a pixel from
// sw x sh to tw x th. sourceRow(y) returns source row y of sw x channels
// values, valid until the second call after it (the two rows a target row
// reads are asked one after the other); targetRow(j) returns where target row
// j goes; rowDone(j) finishes row j; progress follows each row.
// Returns the error code: 0, 1 (no memory) or 14 (cancelled).
template <class T, class SourceRow, class TargetRow, class RowDone>
int BilinearResizeRows(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th, uint32_t channels, BilinearFinish finish,
                       SourceRow &&sourceRow, TargetRow &&targetRow, RowDone &&rowDone, bool allowVector = true) {
    // Rows of either size must fit one block, which also keeps every offset
    // below within 32 bits.
    if (!CheckedSize({sw, channels, sizeof(T)}) || !CheckedSize({tw, channels, sizeof(T)})) return kErrNoMemory;
    try {
        const StepProgress progress;
        const BilinearRowPick<T> pick = PickBilinearRow(static_cast<const T *>(nullptr), finish, allowVector);
        const BilinearColumns columns(sw, tw, channels, sizeof(T), pick.vectorPlan);
        const BilinearRule rows(sh, th);
        // With a progress callback (or one buffer for every target row) the
        // second row of a pair waits here until the first one is done and
        // reported, so that a cancel leaves it unwritten.
        std::vector<T> pending;
        // The last two source rows spread for pairs.
        RecentRows<double> spread(2 * columns.n);
        auto spreadRow = [&](uint32_t y, const T *row) {
            return spread.Get(y, [&](double *out) { pick.spread(columns, row, out); });
        };
        BilinearRule::Tap tap = rows.At(0);
        for (uint32_t j = 0; j < th;) {
            const T *top = sourceRow(tap.first);
            // fy = 0 weighs the bottom row by exact zeros: it is not read.
            const T *bottom = tap.fraction == 0 || tap.second == tap.first ? top : sourceRow(tap.second);
            const BilinearRule::Tap next = j + 1 < th ? rows.At(j + 1) : tap;
            const bool paired = j + 1 < th && tap.fraction != 0 && next.fraction != 0 && next.first == tap.first &&
                                next.second == tap.second;
            T *second = nullptr;
            if (paired) {
                T *const first = targetRow(j);
                second = targetRow(j + 1);
                if (progress.Active() || second == first) {
                    pending.resize(columns.n);
                    second = pending.data();
                }
                const double gy0[2] = {1 - tap.fraction, 1 - next.fraction}, gy1[2] = {tap.fraction, next.fraction};
                T *const out[2] = {first, second};
                const double *upper = spreadRow(tap.first, top);
                pick.pair(columns, upper, spreadRow(tap.second, bottom), gy0, gy1, out);
            } else {
                pick.row(columns, top, bottom, 1 - tap.fraction, tap.fraction, targetRow(j));
            }
            rowDone(j);
            if (!progress.Done(static_cast<int>(j), static_cast<int>(th))) return kErrCancelled;
            ++j;
            if (paired) {
                if (second == pending.data()) std::copy(pending.begin(), pending.end(), targetRow(j));
                rowDone(j);
                if (!progress.Done(static_cast<int>(j), static_cast<int>(th))) return kErrCancelled;
                ++j;
                if (j < th) tap = rows.At(j);
            } else {
                tap = next;
            }
        }
        return kErrNone;
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    } catch (const std::length_error &) {
        return kErrNoMemory;
    }
}

#endif
