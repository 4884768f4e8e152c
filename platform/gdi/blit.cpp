// Block transfers: BitBlt, StretchBlt, StretchDIBits, SetDIBitsToDevice and
// FillRect, all through one nearest-neighbour transfer with GDI's
// monochrome rules.
#include "gdi/gdi_state.h"
#include "gdi/metafile_record.h"

#include <algorithm>
#include <cstring>

namespace pxw {
namespace {

// An all-ones value as wide as a pixel, which Transfer uses to trim NOTSRCCOPY's complement: 1 bit
// gives 1, 8 give 0xFF, 16 give 0xFFFF. Testing for 24 and up first also keeps the shift count
// below 32.
uint32_t ValueMask(uint32_t bits) {
    // A 32-bit pixel's fourth byte is not colour: raster operations leave it 0.
    return bits >= 24 ? 0xFFFFFFu : (1u << bits) - 1;
}

// BLACKNESS and WHITENESS write a constant, so for them a source surface may be absent and the
// source's bounds clip nothing.
bool UsesSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS; }

// Whether the raw values of `a` mean the same colours in `b`.
bool SameFormat(const Surface &a, const Surface &b) {
    if (a.bits != b.bits || a.mono != b.mono || a.bitfields != b.bitfields) return false;
    if (a.bitfields && std::memcmp(a.masks, b.masks, sizeof a.masks) != 0) return false;
    // Indexed values mean colours only through a table. A surface that is no section and has an
    // empty table counts as using the system palette, so two of those match each other; otherwise
    // the tables must agree entry for entry.
    if (a.bits <= 8 && !a.mono) {
        const bool aSys = !a.section && a.table.entries.empty();
        const bool bSys = !b.section && b.table.entries.empty();
        if (aSys != bSys) return false;
        if (!aSys && a.table.entries != b.table.entries) return false;
    }
    return true;
}

// Stretch map of one axis: output position i (0 .. count-1) takes source
// position ((2 i + 1) sourceCount) / (2 count), mirrored when asked.
std::vector<int32_t> AxisMap(int32_t count, int32_t sourceCount, bool mirror) {
    std::vector<int32_t> map(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Samples under the centre of each output pixel, so the result stays in 0 ..
        // sourceCount-1. Stretching 2 to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3; equal
        // sizes give i itself, which Transfer's byte copy relies on.
        int64_t s = ((2 * static_cast<int64_t>(i) + 1) * sourceCount) / (2 * static_cast<int64_t>(count));
        if (mirror) s = sourceCount - 1 - s;
        map[static_cast<size_t>(i)] = static_cast<int32_t>(s);
    }
    return map;
}

// Turns a negative extent into a positive one: position 10 with size -4 becomes position 6 with
// size 4. The flag is toggled, not set, so negative extents in both source and destination on one
// axis cancel out.
void Normalize(int &pos, int &size, bool &mirror) {
    if (size < 0) {
        pos += size;
        size = -size;
        mirror = !mirror;
    }
}

}  // namespace

// Rectangles are in surface pixels and may be partly or wholly outside. The stretch is worked out
// for the full rectangles and clipped position by position, so clipping never shifts the scale.
// False means only that the raster operation is not one of the six handled; srcBack matters for
// colour to monochrome, dstText and dstBack for monochrome to colour.
bool Transfer(const Surface &srcIn, int sx, int sy, int sw, int sh, const Surface &dst, int dx, int dy, int dw,
              int dh, DWORD rop, COLORREF srcBack, COLORREF dstText, COLORREF dstBack) {
    if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT && rop != NOTSRCCOPY && rop != BLACKNESS &&
        rop != WHITENESS)
        return false;
    bool mirrorX = false, mirrorY = false;
    Normalize(dx, dw, mirrorX);
    Normalize(dy, dh, mirrorY);
    Normalize(sx, sw, mirrorX);
    Normalize(sy, sh, mirrorY);
    // An empty rectangle on either side counts as success with nothing drawn, even for BLACKNESS
    // and WHITENESS. Past this point all four sizes are positive, as AxisMap expects.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return true;
    // Copying within one surface reads a snapshot, so overlapping rectangles
    // come out as if the source had been copied first.
    Surface snapshot;
    const Surface *srcp = &srcIn;
    // Two surfaces count as one when their pixel data starts at the same address. The constant
    // operations read no source, so they skip the copy.
    if (srcIn.data == dst.data && UsesSource(rop)) {
        snapshot = srcIn;
        snapshot.owned.assign(srcIn.data, srcIn.data + static_cast<size_t>(srcIn.stride) * srcIn.height);
        // The copied Surface still points at the original pixels until it is redirected to its own
        // buffer here.
        snapshot.data = snapshot.owned.data();
        srcp = &snapshot;
    }
    const Surface &src = *srcp;
    const std::vector<int32_t> cols = AxisMap(dw, sw, mirrorX);
    const std::vector<int32_t> rows = AxisMap(dh, sh, mirrorY);
    const uint32_t mask = ValueMask(dst.bits);
    const bool same = SameFormat(src, dst);
    // Colour conversion of source values, cached for indexed sources.
    const Colour backColour = ColourFromRef(srcBack);
    const uint32_t textValue = dst.FromColour(ColourFromRef(dstText));
    const uint32_t backValue = dst.FromColour(ColourFromRef(dstBack));
    const bool monoSrc = src.mono, monoDst = dst.mono;
    // For a colour source and a monochrome target, the background colour is first passed through
    // the source's format, so that pixels stored from that colour still match when the format
    // cannot hold it exactly. In the other cases the value is not used.
    const Colour srcBackInSrc = (!monoSrc && !monoDst) ? 0 : (monoSrc ? 0 : src.ToColour(src.FromColour(backColour)));
    // One slot per possible index, 256 for an 8-bit source, and none for deeper ones. The slots
    // are 64 bits wide so that -1, not converted yet, differs from any 32-bit pixel value.
    std::vector<int64_t> indexCache(src.bits <= 8 ? (size_t{1} << src.bits) : 0, -1);
    uint32_t lastIn = 0, lastOut = 0;
    bool haveLast = false;
    // The monochrome rules must come before the same-format test: set bits become the target's
    // background colour and clear bits its text colour, while going the other way only source
    // pixels of the background colour become 1.
    auto convert = [&](uint32_t v) -> uint32_t {
        if (monoSrc && monoDst) return v;
        if (monoSrc) return v ? backValue : textValue;
        if (monoDst) return src.ToColour(v) == srcBackInSrc ? 1u : 0u;
        if (same) return v;
        if (!indexCache.empty()) {
            int64_t &c = indexCache[v];
            if (c < 0) c = dst.FromColour(src.ToColour(v));
            return static_cast<uint32_t>(c);
        }
        // Deeper sources remember just the previous value, which is enough for runs of one colour.
        // The flag is needed because a first pixel of 0 would otherwise look already converted.
        if (!haveLast || v != lastIn) {
            lastIn = v;
            lastOut = dst.FromColour(src.ToColour(v));
            haveLast = true;
        }
        return lastOut;
    };
    const uint32_t fill = rop == BLACKNESS ? dst.FromColour(0) : dst.FromColour(0xFFFFFF);
    // Whole rows of like formats at their own size copy as bytes.
    const bool bytes = rop == SRCCOPY && same && !mirrorX && dw == sw && dst.bits >= 8;
    // Comes out as 0 below 8 bits, but the two paths that use it require at least 8.
    const size_t pixelBytes = dst.bits / 8;
    // The destination columns a gather writes (one run: both the clip and the
    // monotonic column map keep them together) and their source byte offsets.
    const bool gather = rop == SRCCOPY && same && dst.bits >= 8 && !bytes;
    std::vector<size_t> gatherCols;
    size_t firstByte = 0, spanBytes = 0;
    int64_t lastFy = -1, lastTy = -1;
    if (gather) {
        int64_t first = -1;
        for (int32_t i = 0; i < dw; ++i) {
            const int64_t tx = static_cast<int64_t>(dx) + i;
            const int64_t fx = static_cast<int64_t>(sx) + cols[static_cast<size_t>(i)];
            // Columns outside either surface are skipped until the first usable one. Once the run
            // has started, the first miss ends it, since no later column can be inside again.
            if (tx < 0 || tx >= dst.width || fx < 0 || fx >= src.width) {
                if (first >= 0) break;
                continue;
            }
            if (first < 0) first = tx;
            gatherCols.push_back(static_cast<size_t>(fx) * pixelBytes);
        }
        firstByte = first < 0 ? 0 : static_cast<size_t>(first) * pixelBytes;
        spanBytes = gatherCols.size() * pixelBytes;
    }
    for (int32_t j = 0; j < dh; ++j) {
        const int64_t ty = static_cast<int64_t>(dy) + j;
        if (ty < 0 || ty >= dst.height) continue;
        const int64_t fy = static_cast<int64_t>(sy) + rows[static_cast<size_t>(j)];
        // A source row outside its surface leaves the destination row as it was.
        if (UsesSource(rop) && (fy < 0 || fy >= src.height)) continue;
        // Only the columns must be unscaled and unmirrored here. Rows still go through the row
        // map, so a vertical flip or stretch also copies whole rows.
        if (bytes) {
            // The span is cut in destination columns; dx - sx is where source column 0 lands. With
            // dx 10 and sx -3 the copy starts at column 13, which reads source column 13 - 10 - 3
            // = 0.
            int64_t x0 = std::max<int64_t>({int64_t{0}, int64_t{dx}, static_cast<int64_t>(dx) - sx});
            int64_t x1 = std::min<int64_t>({static_cast<int64_t>(dx) + dw, int64_t{dst.width},
                                            static_cast<int64_t>(dx) - sx + src.width});
            if (x1 > x0)
                std::memmove(dst.Row(static_cast<int32_t>(ty)) + static_cast<size_t>(x0) * pixelBytes,
                             src.Row(static_cast<int32_t>(fy)) + static_cast<size_t>(x0 - dx + sx) * pixelBytes,
                             static_cast<size_t>(x1 - x0) * pixelBytes);
            continue;
        }
        if (gather) {
            // Stretched copies of like byte formats gather whole pixels
            // through the column map; a row that repeats the source row of the
            // one before is that row again.
            uint8_t *to = dst.Row(static_cast<int32_t>(ty));
            // Copies from the destination row just written. Two rows stretched to four map to 0,
            // 0, 1, 1, so two are gathered and two repeated. The starting value -1 matches no row,
            // since negative source rows were skipped above.
            if (fy == lastFy) {
                std::memcpy(to + firstByte, dst.Row(static_cast<int32_t>(lastTy)) + firstByte, spanBytes);
            } else {
                const uint8_t *from = src.Row(static_cast<int32_t>(fy));
                if (pixelBytes == 4) {
                    for (size_t k = 0; k < gatherCols.size(); ++k)
                        std::memcpy(to + firstByte + 4 * k, from + gatherCols[k], 4);
                } else {
                    for (size_t k = 0; k < gatherCols.size(); ++k)
                        std::memcpy(to + firstByte + pixelBytes * k, from + gatherCols[k], pixelBytes);
                }
            }
            lastFy = fy;
            lastTy = ty;
            continue;
        }
        // Whatever is left goes pixel by pixel: the combining operations, format conversions and
        // depths below 8 bits.
        for (int32_t i = 0; i < dw; ++i) {
            const int64_t tx = static_cast<int64_t>(dx) + i;
            if (tx < 0 || tx >= dst.width) continue;
            uint32_t s = fill;
            if (UsesSource(rop)) {
                const int64_t fx = static_cast<int64_t>(sx) + cols[static_cast<size_t>(i)];
                if (fx < 0 || fx >= src.width) continue;
                s = convert(src.Get(static_cast<int32_t>(fx), static_cast<int32_t>(fy)));
            }
            const int32_t X = static_cast<int32_t>(tx), Y = static_cast<int32_t>(ty);
            uint32_t out;
            switch (rop) {
            // AND and OR combine raw pixel values, so on an indexed surface they combine indices,
            // not colours.
            case SRCAND: out = dst.Get(X, Y) & s; break;
            case SRCPAINT: out = dst.Get(X, Y) | s; break;
            // Without the mask the complement would set bits beyond the pixel: 0x112233 in 32 bits
            // must give 0xEEDDCC, not 0xFFEEDDCC.
            case NOTSRCCOPY: out = ~s & mask; break;
            default: out = s; break;
            }
            dst.Put(X, Y, out);
        }
    }
    return true;
}

namespace {

// A DC's logical rectangle in device pixels.
bool ToDevice(HDC dc, int &x, int &y, int &w, int &h) {
    // Maps two opposite corners and takes their difference as the size, so origins affect only the
    // position. Extents of opposite sign make the size negative, which Transfer takes as a request
    // to mirror.
    POINT p[2] = {{x, y}, {static_cast<LONG>(static_cast<int64_t>(x) + w), static_cast<LONG>(static_cast<int64_t>(y) + h)}};
    if (!PxwLPtoDP(dc, p, 2)) return false;
    x = p[0].x;
    y = p[0].y;
    w = static_cast<int>(static_cast<int64_t>(p[1].x) - p[0].x);
    h = static_cast<int>(static_cast<int64_t>(p[1].y) - p[0].y);
    return true;
}

}  // namespace
}  // namespace pxw

using namespace pxw;

extern "C" {

BOOL PxwStretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   int sourceWidth, int sourceHeight, DWORD rop) {
    // GdiMutex has to let one thread lock it again, because ToDevice reaches PxwLPtoDP, which
    // takes the same lock.
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dest);
    Surface *dst = TargetOf(d);
    if (!dst || HookFails("BitBlt")) return FALSE;
    DcObj *s = GetDc(source);
    Surface *src = TargetOf(s);
    if (UsesSource(rop) && !src) return FALSE;
    if (!ToDevice(dest, x, y, width, height)) return FALSE;
    // The source rectangle goes through the source DC's own mapping, so two DCs with different
    // extents stretch even when the logical sizes are equal.
    if (s && !ToDevice(source, sourceX, sourceY, sourceWidth, sourceHeight)) return FALSE;
    // With no source surface the target stands in to fill the reference. Only BLACKNESS and
    // WHITENESS get here that way, and they never read it.
    return Transfer(src ? *src : *dst, sourceX, sourceY, sourceWidth, sourceHeight, *dst, x, y, width, height, rop,
                    s ? s->back : 0xFFFFFF, d->text, d->back);
}

BOOL PxwBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    return PxwStretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

int PxwStretchDIBits(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dest);
    // A recording DC takes the call before any argument is checked here, and nothing is drawn.
    if (d && d->recorder)
        return RecordStretchDIBits(dest, *d, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits,
                                   info, usage, rop);
    Surface *dst = TargetOf(d);
    DibLayout layout;
    if (!dst || !bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, layout)) return 0;
    Surface view;
    std::vector<uint8_t> store;
    if (!SurfaceOverDib(layout, bits, view, store, SIZE_MAX)) return 0;
    // DIB coordinates start at the lower left of a bottom-up DIB. A top-down
    // DIB may be given with its own negative height, which then does not
    // mirror it.
    int sh = sourceHeight;
    if (view.topDown && sh < 0) sh = -sh;
    // Finds the first row counted from the top. For a bottom-up DIB 100 high, sourceY 10 and
    // height 20 give 100 - 30 = 70, so rows 70 to 89.
    int top = view.topDown ? sourceY : view.height - (sourceY + sh);
    // A negative height on a bottom-up DIB starts from the far edge instead: 100 - 10 = 90 with
    // height -20, which Transfer normalizes to rows 70 to 89, mirrored.
    if (sh < 0) top = view.topDown ? sourceY : view.height - sourceY;
    if (!ToDevice(dest, x, y, width, height)) return 0;
    if (!Transfer(view, sourceX, top, sourceWidth, sh, *dst, x, y, width, height, rop, 0xFFFFFF, d->text, d->back))
        return 0;
    int lines = sourceHeight < 0 ? -sourceHeight : sourceHeight;
    // The pixels are already drawn by now; the hook only lowers the reported count by one.
    if (HookFails("StretchDIBits")) --lines;
    return lines;
}

int PxwSetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                         UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dest);
    if (d && d->recorder)
        return RecordSetDIBitsToDevice(dest, *d, x, y, width, height, sourceX, sourceY, startScan, lines, bits, info,
                                       usage);
    Surface *dst = TargetOf(d);
    DibLayout layout;
    if (!dst || !bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, layout)) return 0;
    // Both sizes are turned into int below, so larger values are refused first.
    if (width > INT32_MAX || height > INT32_MAX) return 0;
    Surface view;
    std::vector<uint8_t> store;
    if (!SurfaceOverDib(layout, bits, view, store, SIZE_MAX)) return 0;
    // Run-length data cannot be entered at a chosen scan line, so it is taken as the whole image
    // and the caller's startScan and lines are replaced.
    const bool rle = layout.compression != BI_RGB && layout.compression != BI_BITFIELDS;
    if (!rle) {
        // `bits` holds scan lines startScan .. startScan + lines - 1 only.
        if (startScan >= static_cast<UINT>(view.height)) return 0;
        // Cuts the band to the image: height 100, startScan 90 and 20 lines leave 10. The view
        // then shrinks to those rows, so Transfer clips to what the caller supplied.
        lines = std::min<UINT>(lines, static_cast<UINT>(view.height) - startScan);
        view.height = static_cast<int32_t>(lines);
    } else {
        startScan = 0;
        lines = static_cast<UINT>(view.height);
    }
    // The full height must come from the layout, as the view may have been cut to the band.
    const int64_t full = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;
    // Source rows of the image, from its top, that the bits hold.
    const int64_t firstRow = view.topDown ? startScan : full - startScan - lines;
    // Both rows count from the image's top, and their difference is the row within the band.
    // Bottom-up, height 100, startScan 20 and 10 lines give firstRow 70; sourceY 25 with height 5
    // gives top 70, so reading starts at band row 0.
    const int64_t top = view.topDown ? sourceY : full - (static_cast<int64_t>(sourceY) + height);
    int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!ToDevice(dest, x, y, w, h)) return 0;
    Transfer(view, sourceX, static_cast<int>(top - firstRow), static_cast<int>(width), static_cast<int>(height), *dst,
             x, y, w, h, SRCCOPY, 0xFFFFFF, d->text, d->back);
    // Counts the scan lines taken from the bits, however much of them was clipped away.
    return static_cast<int>(lines);
}

int PxwFillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    Surface *dst = TargetOf(d);
    BrushObj *b = GetBrush(brush);
    if (!dst || !rect || !b) return 0;
    // A null brush paints nothing, yet that is success, as is an empty rectangle below.
    if (b->null) return 1;
    int x = rect->left, y = rect->top;
    int w = static_cast<int>(static_cast<int64_t>(rect->right) - rect->left);
    int h = static_cast<int>(static_cast<int64_t>(rect->bottom) - rect->top);
    if (!ToDevice(dc, x, y, w, h)) return 0;
    // Unlike Transfer, a rectangle that comes out reversed after mapping is not mirrored; nothing
    // is filled.
    if (w <= 0 || h <= 0) return 1;
    const uint32_t v = dst->FromColour(ColourFromRef(b->colour));
    // The right and bottom edges are excluded. The sums are made in 64 bits so that a far position
    // plus a large size cannot wrap before it is cut to the surface.
    for (int64_t yy = std::max(0, y); yy < std::min<int64_t>(static_cast<int64_t>(y) + h, dst->height); ++yy)
        for (int64_t xx = std::max(0, x); xx < std::min<int64_t>(static_cast<int64_t>(x) + w, dst->width); ++xx)
            dst->Put(static_cast<int32_t>(xx), static_cast<int32_t>(yy), v);
    return 1;
}

}  // extern "C"
