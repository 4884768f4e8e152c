// One packed DIB drawn into another in the bottom's own format: one-bit onto
// one-bit, palette images onto an 8-bit palette image, and any depth onto a
// 24- or 32-bit image, blended at an opacity or by the top's alpha.
#include "imaging/blend/dib_overlay.h"

#include "core/byte_order.h"
#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/workers.h"
#include "gdi/dib.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/blend/placed_rows.h"
#include "imaging/color_match/color_match.h"

#include <algorithm>
#include <limits>

namespace {

constexpr UINT32 kBlendByAlpha = 1;

// What the overlay needs of one DIB: the header, its colour table and the
// first stored row. Offsets are 64-bit: a hostile clrUsed cannot wrap them.
struct DibView {
    DibHeader h;
    const BYTE *table = nullptr;  // colour table or masks
    uint64_t tableEntries = 0;    // entries of the colour table (depths up to 8)
    BYTE *pixels = nullptr;
    uint64_t stride = 0;

    explicit DibView(const void *dib) : h(ReadDibHeader(dib)) {
        auto *base = const_cast<BYTE *>(static_cast<const BYTE *>(dib));
        table = base + kDibHeaderSize;
        uint64_t offset = kDibHeaderSize;
        if (h.bitCount >= 1 && h.bitCount <= 8) {
            tableEntries = h.clrUsed ? h.clrUsed : (1u << h.bitCount);
            offset += 4 * tableEntries;
        } else if (h.compression == kBiBitfields) {
            offset += kDibMasksBytes;
        }
        pixels = base + offset;
        stride = ((static_cast<uint64_t>(static_cast<uint32_t>(h.width)) * h.bitCount + 31) >> 5) << 2;
    }
    BYTE *Row(int64_t j) const { return pixels + static_cast<ptrdiff_t>(j) * static_cast<ptrdiff_t>(stride); }
    // A colour table entry; an index beyond the table reads as black.
    RGBQUAD Colour(uint32_t index) const {
        if (index >= tableEntries) return RGBQUAD{0, 0, 0, 0};
        const BYTE *q = table + 4 * static_cast<size_t>(index);
        return RGBQUAD{q[0], q[1], q[2], q[3]};
    }
};

uint32_t IndexAt(const BYTE *row, uint32_t bits, int64_t c) {
    switch (bits) {
    case 1: return (row[c >> 3] >> (7 - (c & 7))) & 1;
    case 4: return (c & 1) ? row[c >> 1] & 0x0F : row[c >> 1] >> 4;
    default: return row[c];
    }
}

// Stored row y' of the top's first stored row: bottomHeight - topHeight - y,
// limited to the INT32 range (a value beyond it covers nothing either way).
INT32 StoredRowOrigin(const DibHeader &bottom, const DibHeader &top, INT32 y) {
    const int64_t v = int64_t{bottom.height} - top.height - y;
    return static_cast<INT32>(std::clamp<int64_t>(v, std::numeric_limits<INT32>::min(), std::numeric_limits<INT32>::max()));
}

// Calls pixel(bottomRow, bottomColumn, topRow, topColumn) for every covered
// pixel, row by row in storage order, with progress after each row.
template <class PixelFn>
BOOL ForEachCoveredDibPixel(int &error, const DibView &b, const DibView &t, INT32 x, INT32 y, PixelFn &&pixel) {
    const INT32 yStored = StoredRowOrigin(b.h, t.h, y);
    return ForEachCoveredRow(error, static_cast<UINT32>(b.h.width), static_cast<UINT32>(b.h.height),
                             static_cast<UINT32>(t.h.width), static_cast<UINT32>(t.h.height), x, yStored,
                             [&](const CoveredRect &r, int j) {
                                 BYTE *d = b.Row(j);
                                 const BYTE *s = t.Row(int64_t{j} - r.y);
                                 for (int c = r.x0; c < r.x1; ++c) pixel(d, c, s, int64_t{c} - r.x);
                             });
}

}  // namespace

BOOL OverlayDIB1BitOn1Bit(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y) {
    const DibView b(bottom), t(top);
    return ForEachCoveredDibPixel(w.error, b, t, x, y, [](BYTE *d, int c, const BYTE *s, int64_t tc) {
        const BYTE bit = static_cast<BYTE>(0x80u >> (c & 7));
        if (IndexAt(s, 1, tc))
            d[c >> 3] |= bit;
        else
            d[c >> 3] &= static_cast<BYTE>(~bit);
    });
}

BOOL OverlayDIBPaletteOn8Bit(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y) {
    const DibView b(bottom), t(top);
    CPXColorMatch match;
    // A bottom table longer than 256 entries: only the first 256 can be
    // indexed by a byte.
    match.SetPalette(reinterpret_cast<const RGBQUAD *>(b.table),
                     static_cast<UINT32>(std::min<uint64_t>(b.tableEntries, CPXColorMatch::kMaxPaletteEntries)));
    const uint32_t bits = t.h.bitCount;
    return ForEachCoveredDibPixel(w.error, b, t, x, y, [&](BYTE *d, int c, const BYTE *s, int64_t tc) {
        const RGBQUAD q = t.Colour(IndexAt(s, bits, tc));
        d[c] = match.FindClosest(q.rgbRed, q.rgbGreen, q.rgbBlue);
    });
}

BOOL OverlayDIBOnDIB(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y, UINT32 flags, UINT32 /*ignored*/,
                     double opacity) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!bottom || !top || bottom == top || ReadLE32(bottom) != kDibHeaderSize || ReadLE32(top) != kDibHeaderSize) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const DibView b(bottom), t(top);
    // Top-down rows and negative widths are refused.
    if (b.h.height < 0 || t.h.height < 0 || b.h.width < 0 || t.h.width < 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const uint32_t bb = b.h.bitCount, tb = t.h.bitCount;
    const bool topIndexed = tb == 1 || tb == 4 || tb == 8;
    if ((bb == 1 && tb == 1) || (bb == 8 && topIndexed)) {
        // Indices are read as stored: RLE rows cannot be addressed.
        if (b.h.compression != kBiRgb || t.h.compression != kBiRgb) {
            w.error = kErrNoPaletteOrDepth;
            return FALSE;
        }
        return bb == 1 ? OverlayDIB1BitOn1Bit(w, bottom, top, x, y) : OverlayDIBPaletteOn8Bit(w, bottom, top, x, y);
    }
    if ((bb != 24 && bb != 32) || b.h.compression != kBiRgb ||
        (t.h.compression != kBiRgb && t.h.compression != kBiBitfields)) {
        w.error = kErrNoPaletteOrDepth;
        return FALSE;
    }
    if (!topIndexed && tb != 16 && tb != 24 && tb != 32) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const ptrdiff_t bottomStep = bb / 8;
    MaskShift shift[3];
    UINT32 masks[3] = {};
    const bool fields = tb == 16 && t.h.compression == kBiBitfields;
    if (fields) {
        for (int k = 0; k < 3; ++k) masks[k] = ReadLE32(t.table + 4 * k);
        ComputeMaskShifts(masks, shift);
    }
    // The top pixel as blue, green, red.
    auto topColour = [&](const BYTE *s, int64_t tc, BYTE out[3]) {
        if (topIndexed) {
            const RGBQUAD q = t.Colour(IndexAt(s, tb, tc));
            out[0] = q.rgbBlue;
            out[1] = q.rgbGreen;
            out[2] = q.rgbRed;
        } else if (tb == 16) {
            const uint32_t v = ReadLE16(s + 2 * tc);
            if (fields) {
                for (int k = 0; k < 3; ++k)
                    out[2 - k] = static_cast<BYTE>(shift[k].Apply(v & masks[k] & 0xFFFF) & 0xFF);
            } else {
                // 5-5-5 with each channel's five bits moved to the top of a
                // byte (the low three bits stay 0).
                out[0] = static_cast<BYTE>((v & 0x1F) * 8);
                out[1] = static_cast<BYTE>((v >> 2) & 0xF8);
                out[2] = static_cast<BYTE>((v >> 7) & 0xF8);
            }
        } else {
            const BYTE *p = s + tc * (tb / 8);
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    };
    if (tb == 32) {
        double values[256], reversed[256];
        BuildFractionTables(values, reversed);
        const bool byAlpha = flags & kBlendByAlpha;
        return ForEachCoveredDibPixel(w.error, b, t, x, y, [&](BYTE *d, int c, const BYTE *s, int64_t tc) {
            BYTE *p = d + c * bottomStep;
            const BYTE *q = s + 4 * tc;
            for (int k = 0; k < 3; ++k)
                p[k] = byAlpha ? static_cast<BYTE>(q[k] * values[q[3]] + p[k] * reversed[q[3]]) : q[k];
        });
    }
    double take[256], keep[256];
    BYTE takeByte[256], keepByte[256];
    BuildOpacityTables(opacity, take, keep, takeByte, keepByte, 256);
    return ForEachCoveredDibPixel(w.error, b, t, x, y, [&](BYTE *d, int c, const BYTE *s, int64_t tc) {
        BYTE *p = d + c * bottomStep;
        BYTE colour[3];
        topColour(s, tc, colour);
        // The opacity is used as given: a sum outside a byte is limited.
        for (int k = 0; k < 3; ++k) p[k] = TruncateToByte(take[colour[k]] + keep[p[k]]);
    });
}
