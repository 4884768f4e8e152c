// Windows metafile records (the WMF format as Microsoft documents it,
// [MS-WMF]) played onto a device context, fitted into a rectangle.
#include "gdi/metafile_play.h"
#include "gdi/play/dest_map.h"
#include "gdi/play/play_dc.h"
#include "gdi/play/record.h"

#include <optional>
#include <set>

namespace pxw {
namespace {

using play::ArcKind;
using play::DibSource;
using play::GdiObject;
using play::PlayDc;
using play::Pt;
using play::Record;

// Record functions.
enum : uint16_t {
    kEof = 0x0000, kSaveDc = 0x001E, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106, kRestoreDc = 0x0127, kSelectObject = 0x012D, kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142, kDeleteObject = 0x01F0, kCreatePatternBrush = 0x01F9, kSetBkColor = 0x0201,
    kSetTextColor = 0x0209, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kOffsetWindowOrg = 0x020F,
    kLineTo = 0x0213, kMoveTo = 0x0214, kOffsetClipRgn = 0x0220, kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB, kCreateBrushIndirect = 0x02FC, kPolygon = 0x0324, kPolyline = 0x0325,
    kScaleWindowExt = 0x0410, kExcludeClipRect = 0x0415, kIntersectClipRect = 0x0416, kEllipse = 0x0418,
    kRectangle = 0x041B, kSetPixel = 0x041F, kPolyPolygon = 0x0538, kRoundRect = 0x061C, kPatBlt = 0x061D,
    kArc = 0x0817, kPie = 0x081A, kChord = 0x0830, kBitBlt = 0x0922, kDibBitBlt = 0x0940, kStretchBlt = 0x0B23,
    kDibStretchBlt = 0x0B41, kSetDibToDev = 0x0D33, kStretchDib = 0x0F43,
    // Records that make an object (a table slot each) without drawing.
    kCreatePalette = 0x00F7, kCreateRegion = 0x06FF,
    kTextOut = 0x0521, kExtTextOut = 0x0A32,
};

class WmfPlayer {
public:
    WmfPlayer(PlayDc &dc, size_t slots) : dc_(dc), objects_(slots) {
        for (size_t i = 0; i < slots; ++i) free_.insert(free_.end(), i);
    }
    void Play(uint16_t function, const Record &r);

private:
    // The i-th 16-bit parameter.
    static int16_t P(const Record &r, size_t i) { return r.I16(6 + 2 * i); }
    static double D(const Record &r, size_t i) { return P(r, i); }
    // A rectangle given as bottom, right, top, left from parameter i.
    static void Box(const Record &r, size_t i, Pt &a, Pt &b) {
        a = {D(r, i + 3), D(r, i + 2)};
        b = {D(r, i + 1), D(r, i)};
    }
    bool Params(const Record &r, size_t count) const { return r.Has(6, 2 * count); }
    void Add(GdiObject o);
    bool Points(const Record &r, size_t at, uint32_t count, std::vector<Pt> &out) const;
    // A packed DIB (header, colour table, rows) from offset `at` to the end.
    static bool LoadPackedDib(const Record &r, size_t at, bool palColours, uint32_t lines, DibSource &src);
    void Dib(const Record &r, uint16_t function);
    void OldBitmapBlt(const Record &r, bool stretch);
    void Text(const Record &r, bool extended);

    PlayDc &dc_;
    std::vector<std::optional<GdiObject>> objects_;
    // The empty slots of `objects_`, lowest first: a full table of 65535
    // entries must not be searched again by every record that adds one.
    std::set<size_t> free_;
};

void WmfPlayer::Add(GdiObject o) {
    // An object takes the lowest free slot of the table.
    if (!free_.empty()) {
        objects_[*free_.begin()] = std::move(o);
        free_.erase(free_.begin());
        return;
    }
    // A table the header made too small grows, up to the 16-bit index.
    if (objects_.size() < 0xFFFF) objects_.push_back(std::move(o));
}

bool WmfPlayer::Points(const Record &r, size_t at, uint32_t count, std::vector<Pt> &out) const {
    if (!r.Has(at, uint64_t{4} * count)) return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i)
        out.push_back({static_cast<double>(r.I16(at + 4 * i)), static_cast<double>(r.I16(at + 4 * i + 2))});
    return true;
}

bool WmfPlayer::LoadPackedDib(const Record &r, size_t at, bool palColours, uint32_t lines, DibSource &src) {
    if (!r.Has(at, 4)) return false;
    const uint32_t headerSize = r.U32(at);
    if ((headerSize != 12 && headerSize < 40) || !r.Has(at, headerSize)) return false;
    // The rows follow the masks and the colour table (16-bit palette
    // indices with DIB_PAL_COLORS).
    const uint32_t depth = headerSize == 12 ? r.U16(at + 10) : r.U16(at + 14);
    const uint32_t compression = headerSize == 12 ? BI_RGB : r.U32(at + 16);
    uint64_t table = 0;
    if (depth >= 1 && depth <= 8) {
        const uint32_t most = 1u << depth;
        const uint32_t used = headerSize == 12 ? 0 : r.U32(at + 32);
        table = uint64_t{(used == 0 || used > most) ? most : used} * (palColours ? 2 : (headerSize == 12 ? 3 : 4));
    }
    if (compression == BI_BITFIELDS && headerSize == 40) table += 12;
    const uint64_t rowsAt = at + uint64_t{headerSize} + table;
    if (rowsAt > r.n) return false;
    return src.Load(r.p + at, static_cast<size_t>(rowsAt - at), r.p + rowsAt, r.n - static_cast<size_t>(rowsAt), lines);
}

void WmfPlayer::Dib(const Record &r, uint16_t function) {
    // The parameters before the DIB, in words; without a DIB a record is a
    // pattern blit (its size is then (function >> 8) + 3 words).
    const bool noBitmap = (function == kDibBitBlt || function == kDibStretchBlt) && r.n == 2u * ((function >> 8) + 3);
    if (noBitmap) {
        // rop, a reserved word, [source rectangle,] height, width, y, x.
        const size_t at = function == kDibBitBlt ? 5 : 7;
        if (!Params(r, at + 4)) return;
        dc_.PatBlt({D(r, at + 3), D(r, at + 2)}, {D(r, at + 1), D(r, at)}, r.U32(6));
        return;
    }
    size_t words = 0;
    switch (function) {
    case kStretchDib: words = 11; break;     // rop, usage, srcH, srcW, ySrc, xSrc, h, w, y, x
    case kSetDibToDev: words = 9; break;     // usage, scans, start, yDib, xDib, h, w, y, x
    case kDibStretchBlt: words = 10; break;  // rop, srcH, srcW, ySrc, xSrc, h, w, y, x
    default: words = 8; break;               // kDibBitBlt: rop, ySrc, xSrc, h, w, y, x
    }
    DibSource src;
    const bool palColours = (function == kStretchDib && P(r, 2) == 1) || (function == kSetDibToDev && P(r, 0) == 1);
    const uint32_t lines = function == kSetDibToDev ? static_cast<uint16_t>(P(r, 1)) : 0;
    if (!LoadPackedDib(r, 6 + 2 * words, palColours, lines, src)) return;
    const Surface &view = src.view;
    switch (function) {
    case kStretchDib: {
        const int32_t srcH = P(r, 3), srcW = P(r, 4), ySrc = P(r, 5), xSrc = P(r, 6);
        const int64_t top = view.topDown ? ySrc : static_cast<int64_t>(view.height) - ySrc - srcH;
        dc_.DrawDib({D(r, 10), D(r, 9)}, {D(r, 8), D(r, 7)}, view, xSrc, static_cast<int32_t>(top), srcW, srcH, r.U32(6));
        return;
    }
    case kSetDibToDev: {
        const uint32_t start = static_cast<uint16_t>(P(r, 2));
        const int32_t yDib = P(r, 3), xDib = P(r, 4), h = P(r, 5), w = P(r, 6);
        const int64_t full = view.height;
        const bool rle = src.layout.compression == BI_RLE8 || src.layout.compression == BI_RLE4;
        int64_t firstRow = 0;
        Surface part = view;
        if (!rle) {
            if (lines == 0 || start >= full) return;
            const int64_t present = std::min<int64_t>(lines, full - start);
            firstRow = view.topDown ? start : full - start - present;
            part.height = static_cast<int32_t>(present);
        }
        const int64_t top = (view.topDown ? yDib : full - (static_cast<int64_t>(yDib) + h)) - firstRow;
        dc_.DrawDib({D(r, 8), D(r, 7)}, {static_cast<double>(w), static_cast<double>(h)}, part, xDib,
                    static_cast<int32_t>(top), w, h, SRCCOPY);
        return;
    }
    case kDibStretchBlt:
        // Source coordinates of a blit count from the bitmap's top.
        dc_.DrawDib({D(r, 9), D(r, 8)}, {D(r, 7), D(r, 6)}, view, P(r, 5), P(r, 4), P(r, 3), P(r, 2), r.U32(6));
        return;
    default:
        dc_.DrawDib({D(r, 7), D(r, 6)}, {D(r, 5), D(r, 4)}, view, P(r, 3), P(r, 2), P(r, 5), P(r, 4), r.U32(6));
        return;
    }
}

void WmfPlayer::OldBitmapBlt(const Record &r, bool stretch) {
    // A device-dependent Bitmap16 (type, width, height, bytes per row,
    // planes, bits per pixel, rows top first) after the parameters; without
    // it the record is a pattern blit.
    const size_t words = stretch ? 10 : 8;
    if (r.n == 2u * (((stretch ? kStretchBlt : kBitBlt) >> 8) + 3)) {
        const size_t at = stretch ? 7 : 5;
        if (Params(r, at + 4)) dc_.PatBlt({D(r, at + 3), D(r, at + 2)}, {D(r, at + 1), D(r, at)}, r.U32(6));
        return;
    }
    const size_t bmAt = 6 + 2 * words;
    if (!r.Has(bmAt, 10)) return;
    const int32_t width = r.I16(bmAt + 2), height = r.I16(bmAt + 4), rowBytes = r.I16(bmAt + 6);
    const uint32_t planes = r.U8(bmAt + 8), bits = r.U8(bmAt + 9);
    if (width <= 0 || height <= 0 || rowBytes <= 0 || planes != 1 || (bits != 1 && bits != 24 && bits != 32)) return;
    if (static_cast<uint64_t>(rowBytes) * 8 < static_cast<uint64_t>(width) * bits) return;
    if (!r.Has(bmAt + 10, static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height))) return;
    Surface view;
    view.width = width;
    view.height = height;
    view.bits = bits;
    view.mono = bits == 1;  // 0 draws in the text colour, 1 in the background
    view.topDown = true;
    view.stride = static_cast<uint32_t>(rowBytes);
    view.data = const_cast<uint8_t *>(r.p + bmAt + 10);
    if (stretch)
        dc_.DrawDib({D(r, 9), D(r, 8)}, {D(r, 7), D(r, 6)}, view, P(r, 5), P(r, 4), P(r, 3), P(r, 2), r.U32(6));
    else
        dc_.DrawDib({D(r, 7), D(r, 6)}, {D(r, 5), D(r, 4)}, view, P(r, 3), P(r, 2), P(r, 5), P(r, 4), r.U32(6));
}

void WmfPlayer::Text(const Record &r, bool extended) {
    play::TextRun run;
    run.ansi = true;
    size_t at;
    uint32_t count;
    if (!extended) {
        // count, the bytes (padded to a word), y, x.
        if (!Params(r, 1) || P(r, 0) < 0) return;
        count = static_cast<uint32_t>(P(r, 0));
        const size_t after = 8 + ((count + 1) & ~1u);
        if (!r.Has(after, 4)) return;
        at = 8;
        run.reference = {static_cast<double>(r.I16(after + 2)), static_cast<double>(r.I16(after))};
    } else {
        // y, x, count, options, [rectangle: left, top, right, bottom], the
        // bytes (padded), [advances, one word a character].
        if (!Params(r, 4) || P(r, 2) < 0) return;
        run.reference = {D(r, 1), D(r, 0)};
        count = static_cast<uint32_t>(P(r, 2));
        run.options = static_cast<uint16_t>(P(r, 3));
        at = 14;
        if (run.options & 6) {
            if (!Params(r, 8)) return;
            run.hasRect = true;
            run.rectA = {D(r, 4), D(r, 5)};
            run.rectB = {D(r, 6), D(r, 7)};
            at = 22;
        }
    }
    if (!r.Has(at, count)) return;
    for (uint32_t i = 0; i < count; ++i) run.codes.push_back(r.U8(at + i));
    const size_t dxAt = at + ((count + 1) & ~1u);
    if (extended && r.Has(dxAt, uint64_t{2} * count))
        for (uint32_t i = 0; i < count; ++i) run.dx.push_back(r.I16(dxAt + 2 * i));
    dc_.DrawTextRun(run);
}

void WmfPlayer::Play(uint16_t function, const Record &r) {
    play::State &s = dc_.S();
    Pt a, b;
    std::vector<Pt> pts;
    switch (function) {
    case kSaveDc: dc_.SaveDc(); return;
    case kRestoreDc:
        if (Params(r, 1)) dc_.RestoreDc(P(r, 0));
        return;
    case kSetBkMode:
        if (Params(r, 1) && (P(r, 0) == TRANSPARENT || P(r, 0) == OPAQUE)) s.bkMode = P(r, 0);
        return;
    case kSetMapMode:
        if (Params(r, 1)) dc_.SetMapMode(P(r, 0));
        return;
    case kSetRop2:
        if (Params(r, 1) && P(r, 0) >= 1 && P(r, 0) <= 16) s.rop2 = P(r, 0);
        return;
    case kSetPolyFillMode:
        if (Params(r, 1) && (P(r, 0) == 1 || P(r, 0) == 2)) s.polyFill = P(r, 0);
        return;
    case kSetTextAlign:
        if (Params(r, 1)) s.textAlign = static_cast<uint16_t>(P(r, 0));
        return;
    case kSetBkColor:
        if (Params(r, 2)) s.back = r.U32(6) & 0xFFFFFF;
        return;
    case kSetTextColor:
        if (Params(r, 2)) s.text = r.U32(6) & 0xFFFFFF;
        return;
    case kSetWindowOrg:
        if (Params(r, 2)) dc_.SetWindowOrg(D(r, 1), D(r, 0));
        return;
    case kSetWindowExt:
        if (Params(r, 2)) dc_.SetWindowExt(D(r, 1), D(r, 0));
        return;
    case kOffsetWindowOrg:
        if (Params(r, 2)) dc_.SetWindowOrg(s.winOrg.x + D(r, 1), s.winOrg.y + D(r, 0));
        return;
    case kScaleWindowExt:
        if (Params(r, 4)) dc_.ScaleWindowExt(D(r, 3), D(r, 2), D(r, 1), D(r, 0));
        return;
    case kSelectObject:
        if (Params(r, 1) && static_cast<uint16_t>(P(r, 0)) < objects_.size()) {
            const auto &o = objects_[static_cast<uint16_t>(P(r, 0))];
            if (o) dc_.Select(*o);
        }
        return;
    case kDeleteObject:
        if (Params(r, 1) && static_cast<uint16_t>(P(r, 0)) < objects_.size()) {
            const size_t slot = static_cast<uint16_t>(P(r, 0));
            if (objects_[slot]) free_.insert(slot);
            objects_[slot].reset();
        }
        return;
    case kCreatePenIndirect: {
        // style, width (x, y), colour.
        if (!Params(r, 5)) return;
        GdiObject o;
        o.kind = GdiObject::Kind::Pen;
        o.pen.style = static_cast<uint16_t>(P(r, 0));
        o.pen.width = P(r, 1) < 0 ? 0 : P(r, 1);
        o.pen.cosmetic = o.pen.width == 0;
        // End caps and joins count when the writer gave them.
        o.pen.extended = (o.pen.style & 0xFF00) != 0;
        o.pen.colour = r.U32(12) & 0xFFFFFF;
        o.pen.null = (o.pen.style & 0xF) == 5;
        Add(std::move(o));
        return;
    }
    case kCreateBrushIndirect: {
        // style, colour, hatch.
        GdiObject o;
        o.kind = GdiObject::Kind::Brush;
        if (Params(r, 4)) {
            o.brush.style = static_cast<uint16_t>(P(r, 0));
            o.brush.colour = r.U32(8) & 0xFFFFFF;
            o.brush.hatch = static_cast<uint16_t>(P(r, 3));
        }
        Add(std::move(o));
        return;
    }
    case kCreateFontIndirect: {
        GdiObject o;
        o.kind = GdiObject::Kind::Font;
        if (Params(r, 9)) {
            // height, width, escapement, orientation, weight, then bytes:
            // italic, underline, strike-out, charset, precisions, quality,
            // pitch and family, and the face name.
            play::FontDef &f = o.font;
            f.height = P(r, 0);
            f.width = P(r, 1);
            f.escapement = P(r, 2);
            f.orientation = P(r, 3);
            f.weight = P(r, 4);
            f.italic = r.U8(16);
            f.underline = r.U8(17);
            f.strikeOut = r.U8(18);
            f.charSet = r.U8(19);
            f.quality = r.U8(22);
            f.pitchAndFamily = r.U8(23);
            for (size_t i = 24; i < 24 + 32 && r.Has(i, 1) && r.U8(i); ++i) f.face.push_back(r.U8(i));
        }
        Add(std::move(o));
        return;
    }
    case kDibCreatePatternBrush: {
        // style, colour usage, then a DIB (style BS_DIBPATTERN).
        GdiObject o;
        o.kind = GdiObject::Kind::Brush;
        DibSource dib;
        if (Params(r, 2) && P(r, 0) == 5 && LoadPackedDib(r, 10, P(r, 1) == 1, 0, dib))
            o.brush = play::PatternBrush(dib.view, false);
        Add(std::move(o));
        return;
    }
    case kCreatePatternBrush:
    case kCreatePalette:
    case kCreateRegion: Add(GdiObject{}); return;
    case kLineTo:
        if (Params(r, 2)) dc_.LineTo({D(r, 1), D(r, 0)});
        return;
    case kMoveTo:
        if (Params(r, 2)) dc_.MoveTo({D(r, 1), D(r, 0)});
        return;
    case kOffsetClipRgn:
        if (Params(r, 2)) dc_.OffsetClip(D(r, 1), D(r, 0));
        return;
    case kExcludeClipRect:
    case kIntersectClipRect:
        if (!Params(r, 4)) return;
        Box(r, 0, a, b);
        if (function == kExcludeClipRect)
            dc_.ExcludeClipRect(a, b);
        else
            dc_.IntersectClipRect(a, b);
        return;
    case kPolygon:
    case kPolyline:
        if (!Params(r, 1) || P(r, 0) < 0 || !Points(r, 8, static_cast<uint32_t>(P(r, 0)), pts)) return;
        if (function == kPolygon)
            dc_.Polygon(pts);
        else
            dc_.Polyline(pts);
        return;
    case kPolyPolygon: {
        // nPolys, the counts, then every point.
        if (!Params(r, 1)) return;
        const uint32_t polys = static_cast<uint16_t>(P(r, 0));
        if (!r.Has(8, uint64_t{2} * polys)) return;
        std::vector<std::vector<Pt>> parts;
        size_t at = 8 + size_t{2} * polys;
        for (uint32_t i = 0; i < polys; ++i) {
            const uint32_t n = r.U16(8 + 2 * i);
            if (!Points(r, at, n, pts)) return;
            parts.push_back(pts);
            at += size_t{4} * n;
        }
        dc_.PolyPolygon(parts);
        return;
    }
    case kEllipse:
    case kRectangle:
        if (!Params(r, 4)) return;
        Box(r, 0, a, b);
        if (function == kEllipse)
            dc_.Ellipse(a, b);
        else
            dc_.Rectangle(a, b);
        return;
    case kRoundRect:
        // corner height, width, then the box.
        if (!Params(r, 6)) return;
        Box(r, 2, a, b);
        dc_.RoundRect(a, b, {D(r, 1), D(r, 0)});
        return;
    case kSetPixel:
        // colour, y, x.
        if (Params(r, 4)) dc_.SetPixel({D(r, 3), D(r, 2)}, r.U32(6));
        return;
    case kArc:
    case kPie:
    case kChord:
        // end (y, x), start (y, x), then the box.
        if (!Params(r, 8)) return;
        Box(r, 4, a, b);
        dc_.Arc(a, b, {D(r, 3), D(r, 2)}, {D(r, 1), D(r, 0)},
                function == kArc ? ArcKind::Arc : (function == kPie ? ArcKind::Pie : ArcKind::Chord));
        return;
    case kPatBlt:
        // rop, height, width, y, x.
        if (Params(r, 6)) dc_.PatBlt({D(r, 5), D(r, 4)}, {D(r, 3), D(r, 2)}, r.U32(6));
        return;
    case kStretchDib:
    case kSetDibToDev:
    case kDibStretchBlt:
    case kDibBitBlt: Dib(r, function); return;
    case kTextOut:
    case kExtTextOut: Text(r, function == kExtTextOut); return;
    case kBitBlt: OldBitmapBlt(r, false); return;
    case kStretchBlt: OldBitmapBlt(r, true); return;
    default: return;  // escapes (comments), palettes, regions and the rest
    }
}

}  // namespace

bool PlayWmfRecords(HDC hdc, const uint8_t *bytes, size_t size, int mapMode, int32_t xExt, int32_t yExt,
                    const RECT &dest) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(hdc);
    Surface *target = TargetOf(d);
    if (!target || !bytes) return false;
    // The header: type (1 memory, 2 disk), header size 9 words, version,
    // size in words, object count, largest record, 0.
    const Record header{bytes, size};
    if (!header.Has(0, 18) || (header.U16(0) != 1 && header.U16(0) != 2) || header.U16(2) != 9) return false;
    const size_t slots = header.U16(10);
    PlayDc dc(*target, play::DestinationMap(*d));
    // The picture's window maps onto the destination. Until the records set
    // a window extent, logical units are pixels of the screen the extents
    // were measured for, or the destination's own units.
    const double w = static_cast<double>(dest.right) - dest.left, h = static_cast<double>(dest.bottom) - dest.top;
    dc.FixViewport({static_cast<double>(dest.left), static_cast<double>(dest.top)}, {w ? w : 1, h ? h : 1});
    dc.SetMapMode(mapMode == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC);
    const double pxPerMmX = static_cast<double>(PxwGetDeviceCaps(ScreenDc(), HORZRES)) / PxwGetDeviceCaps(ScreenDc(), HORZSIZE);
    const double pxPerMmY = static_cast<double>(PxwGetDeviceCaps(ScreenDc(), VERTRES)) / PxwGetDeviceCaps(ScreenDc(), VERTSIZE);
    if ((mapMode == MM_ISOTROPIC || mapMode == MM_ANISOTROPIC) && xExt > 0 && yExt > 0)
        dc.SetWindowExt(xExt * pxPerMmX / 100, yExt * pxPerMmY / 100);
    else
        dc.SetWindowExt(w ? w : 1, h ? h : 1);
    WmfPlayer player(dc, slots);
    size_t at = 18;
    while (size - at >= 6) {
        const Record r{bytes + at, size - at};
        const uint64_t recordBytes = uint64_t{2} * r.U32(0);
        const uint16_t function = r.U16(4);
        if (recordBytes < 6 || recordBytes > size - at) return false;
        if (function == kEof) break;
        player.Play(function, Record{bytes + at, static_cast<size_t>(recordBytes)});
        at += static_cast<size_t>(recordBytes);
    }
    return true;
}

}  // namespace pxw
