// Bilinear resizing of packed RGB that keeps one colour out of the blend:
// where a neighbour has the mask colour, the nearer neighbour is taken whole,
// so a transparent key colour keeps hard edges.
#include "imaging/resize/masked_resize.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/resize/recent_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr DWORD kNoMask = 0xFFFFFFFFu;

inline DWORD ColourWord(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Truncation of a blend of bytes (always within 0..255).
inline uint32_t TruncByte(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// i x (size / newSize), clamped to 0 .. size - 1.
std::vector<double> MaskedPositions(uint32_t size, uint32_t newSize) {
    std::vector<double> pos(newSize);
    const double step = static_cast<double>(size) / static_cast<double>(newSize);
    for (uint32_t i = 0; i < newSize; ++i)
        pos[i] = std::min(std::max(static_cast<double>(i) * step, 0.0), static_cast<double>(size - 1));
    return pos;
}

}  // namespace

// Not a row operation of its own call depth: it reports no progress.
BOOL ResizeRGBMasked(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                     UINT32 newHeight, DWORD maskColor) {
    w.error = kErrNone;
    if (!source || !target || !width || !height || !newWidth || !newHeight) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const auto sourceBytes = CheckedSize({3, width, height});
    const auto rowValues = CheckedSize({3, newWidth});
    if (!sourceBytes || !rowValues || !CheckedSize({3, newWidth, newHeight})) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    if (width == newWidth && height == newHeight) {
        std::memmove(target, source, *sourceBytes);
        return TRUE;
    }
    try {
        const std::vector<double> xs = MaskedPositions(width, newWidth);
        const std::vector<double> ys = MaskedPositions(height, newHeight);
        const bool masking = maskColor != kNoMask;
        const size_t sourceStride = static_cast<size_t>(width) * 3;
        // Per target column: the two source pixels' byte offsets and fx.
        std::vector<size_t> leftAt(newWidth), rightAt(newWidth);
        std::vector<double> fxs(newWidth);
        for (uint32_t i = 0; i < newWidth; ++i) {
            const uint32_t x0 = static_cast<uint32_t>(xs[i]);
            leftAt[i] = 3 * static_cast<size_t>(x0);
            rightAt[i] = 3 * static_cast<size_t>(std::min(x0 + 1, width - 1));
            fxs[i] = xs[i] - x0;
        }

        // One source row resized horizontally into doubles (not truncated).
        auto horizontal = [&](uint32_t y, double *out) {
            const BYTE *row = source + y * sourceStride;
            for (uint32_t i = 0; i < newWidth; ++i) {
                const double fx = fxs[i];
                const BYTE *left = row + leftAt[i];
                const BYTE *right = row + rightAt[i];
                double *o = out + 3 * static_cast<size_t>(i);
                const bool blend = !masking || (ColourWord(left[0], left[1], left[2]) != maskColor &&
                                                ColourWord(right[0], right[1], right[2]) != maskColor);
                const BYTE *nearer = (1 - fx > 0.5) ? left : right;
                for (int k = 0; k < 3; ++k) o[k] = blend ? fx * right[k] + (1 - fx) * left[k] : nearer[k];
            }
        };
        // The last two source rows resized: consecutive target rows share
        // them, and recomputing one gives the same doubles.
        RecentRows<double> rows(*rowValues);
        auto resized = [&](uint32_t y) { return rows.Get(y, [&](double *out) { horizontal(y, out); }); };

        for (uint32_t j = 0; j < newHeight; ++j) {
            const uint32_t y0 = static_cast<uint32_t>(ys[j]);
            const uint32_t y1 = std::min(y0 + 1, height - 1);
            const double fy = ys[j] - y0;
            const double *upper = resized(y0);
            const double *lower = resized(y1);
            BYTE *out = target + static_cast<size_t>(j) * *rowValues;
            for (uint32_t i = 0; i < newWidth; ++i) {
                const double *u = upper + 3 * static_cast<size_t>(i);
                const double *l = lower + 3 * static_cast<size_t>(i);
                const bool blend =
                    !masking || (ColourWord(TruncByte(u[0]), TruncByte(u[1]), TruncByte(u[2])) != maskColor &&
                                 ColourWord(TruncByte(l[0]), TruncByte(l[1]), TruncByte(l[2])) != maskColor);
                const double *nearer = (1 - fy > 0.5) ? u : l;
                for (int k = 0; k < 3; ++k)
                    out[3 * static_cast<size_t>(i) + k] =
                        static_cast<BYTE>(blend ? TruncByte(fy * l[k] + (1 - fy) * u[k]) : TruncByte(nearer[k]));
            }
        }
        return TRUE;
    } catch (const std::bad_alloc &) {
        w.error = kErrNoMemory;
        return FALSE;
    }
}
