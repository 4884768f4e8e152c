// One-bit images placed into one-bit images: copies (opaque or writing only
// one bit value), logical combinations, and copies through a mask.
#include "imaging/blend/overlay_1bit.h"

#include "core/errors.h"
#include "core/workers.h"
#include "imaging/blend/bit_rows.h"
#include "imaging/blend/placed_rows.h"

namespace {

constexpr UINT32 kTransparent = 1;
constexpr UINT32 kTransparentValue = 2;
constexpr UINT32 kReverseRows = 8;

// Every row of the covered rectangle through one combination. The top row of
// bottom row j is j - y, or topHeight - 1 - (j - y) in reverse order.
template <class Op, bool kMasked>
BOOL OverlayRows(int &error, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                 UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *mask, UINT32 maskRowStride,
                 INT32 x, INT32 y, bool reverse) {
    return ForEachCoveredRow(error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        const ptrdiff_t tj = j - r.y;
        const ptrdiff_t topRow = reverse ? static_cast<ptrdiff_t>(topHeight) - 1 - tj : tj;
        bitrows::CombineBits<Op, kMasked>(RowStart(bottom, rowStride, j), r.x0, RowStart(top, topRowStride, topRow),
                                          static_cast<int64_t>(r.x0) - r.x,
                                          kMasked ? RowStart(mask, maskRowStride, tj) : nullptr, r.x1 - r.x0);
    });
}

// The copy rule of the opaque and transparent modes.
template <bool kMasked, class... Args>
BOOL CopyRows(UINT32 flags, Args &&...args) {
    if (!(flags & kTransparent)) return OverlayRows<bitrows::Copy, kMasked>(args...);
    // Transparent: only top bits of the chosen value are written, so value
    // 1 is an OR and value 0 an AND.
    if (flags & kTransparentValue) return OverlayRows<bitrows::Or, kMasked>(args...);
    return OverlayRows<bitrows::And, kMasked>(args...);
}

// Both buffers present and distinct; else error 5.
bool BadPair(int &error, const BYTE *bottom, const BYTE *top) {
    if (bottom && top && bottom != top) return false;
    error = kErrBadArgument;
    return true;
}

}  // namespace

BOOL Overlay1Bit(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                 UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (BadPair(w.error, bottom, top)) return FALSE;
    return CopyRows<false>(flags, w.error, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride,
                           nullptr, 0u, x, y, (flags & kReverseRows) != 0);
}

BOOL Overlay1BitEx(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                   UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (BadPair(w.error, bottom, top)) return FALSE;
    const bool reverse = (flags & kReverseRows) != 0;
    auto run = [&](auto op) {
        return OverlayRows<decltype(op), false>(w.error, bottom, width, height, rowStride, top, topWidth, topHeight,
                                                topRowStride, nullptr, 0, x, y, reverse);
    };
    switch (flags & ~kReverseRows) {
    case 0: return run(bitrows::And{});
    case 1: return run(bitrows::Or{});
    case 2: return run(bitrows::Xor{});
    case 3: return run(bitrows::Nand{});
    case 4: return run(bitrows::Nor{});
    case 5: return run(bitrows::Xnor{});
    default:
        // Only the six operations exist; anything else is refused before a
        // bit changes.
        w.error = kErrBadArgument;
        return FALSE;
    }
}

BOOL Overlay1BitMasked(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                       UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *mask, UINT32 maskRowStride,
                       INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (BadPair(w.error, bottom, top)) return FALSE;
    if (!mask) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    return CopyRows<true>(flags, w.error, bottom, width, height, rowStride, top, topWidth, topHeight, topRowStride,
                          mask, maskRowStride, x, y, false);
}
