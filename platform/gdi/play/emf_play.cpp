// Enhanced metafile records (the EMF format as Microsoft documents it,
// [MS-EMF]) played onto a device context.
#include "gdi/metafile_play.h"
#include "gdi/play/dest_map.h"
#include "gdi/play/play_dc.h"
#include "gdi/play/record.h"

#include <cmath>
#include <unordered_map>

namespace pxw {
namespace {

using play::ArcKind;
using play::DibSource;
using play::GdiObject;
using play::PlayDc;
using play::Pt;
using play::Record;

// Record types.
enum : uint32_t {
    // The numbers are fixed by the file format. EmfPlayer::Play relies on the 16-bit records 85 to
    // 89 running in the same order as their 32-bit twins 2 to 6.
    kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6,
    kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10, kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12, kSetBrushOrgEx = 13, kEof = 14, kSetPixelV = 15, kSetMapMode = 17, kSetBkMode = 18,
    kSetPolyFillMode = 19, kSetRop2 = 20, kSetTextAlign = 22, kSetTextColor = 24, kSetBkColor = 25,
    kOffsetClipRgn = 26, kMoveToEx = 27, kExcludeClipRect = 29, kIntersectClipRect = 30,
    kScaleViewportExtEx = 31, kScaleWindowExtEx = 32, kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35,
    kModifyWorldTransform = 36, kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39,
    kDeleteObject = 40, kAngleArc = 41, kEllipse = 42, kRectangle = 43, kRoundRect = 44, kArc = 45, kChord = 46,
    kPie = 47, kLineTo = 54, kArcTo = 55, kPolyDraw = 56, kSetArcDirection = 57, kSetMiterLimit = 58,
    kBeginPath = 59, kEndPath = 60, kCloseFigure = 61, kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64,
    kFlattenPath = 65, kWidenPath = 66, kSelectClipPath = 67, kAbortPath = 68, kExtSelectClipRgn = 75,
    kBitBlt = 76, kStretchBlt = 77, kSetDiBitsToDevice = 80, kStretchDiBits = 81, kExtCreateFontIndirectW = 82,
    kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87, kPolyBezierTo16 = 88, kPolylineTo16 = 89,
    kPolyPolyline16 = 90, kPolyPolygon16 = 91, kPolyDraw16 = 92, kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94, kExtCreatePen = 95, kExtTextOutA = 83, kExtTextOutW = 84,
};

// Read as a little-endian value, this is the byte sequence 20 45 4D 46 in the file.
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Set in a select record's handle to name a stock object instead of one from the metafile's own
// table: 0x80000005 is stock object 5, the null brush.
constexpr uint32_t kStockBit = 0x80000000u;

// Decodes one record at a time and passes it to a PlayDc, which must outlive the player. Besides
// the PlayDc's state, the player carries over between records only the objects the metafile has
// created. Handlers check a record's length before they read it, and one that is too short is
// skipped without ending playback.
class EmfPlayer {
public:
    explicit EmfPlayer(PlayDc &dc) : dc_(dc) {}
    void Play(uint32_t type, const Record &r);

private:
    // Points of a record: `count` at `offset`, 32-bit or 16-bit pairs.
    bool CountedPoints(const Record &r, size_t countOffset, size_t offset, bool small, std::vector<Pt> &out) const;
    bool Points(const Record &r, uint32_t count, size_t offset, bool small, std::vector<Pt> &out) const;
    void PolyPoly(const Record &r, bool small, bool polygon);
    // Reads without a length check, as Box and Xform do; the caller must have tested the range
    // with Has.
    Pt PointAt(const Record &r, size_t o) const { return {static_cast<double>(r.I32(o)), static_cast<double>(r.I32(o + 4))}; }
    // Yields the two stored corners in file order, without sorting them.
    void Box(const Record &r, size_t o, Pt &a, Pt &b) const {
        a = PointAt(r, o);
        b = PointAt(r, o + 8);
    }
    // The six floats are in XFORM order: eM11, eM12, eM21, eM22, eDx, eDy.
    play::Affine Xform(const Record &r, size_t o) const {
        return {r.F32(o), r.F32(o + 4), r.F32(o + 8), r.F32(o + 12), r.F32(o + 16), r.F32(o + 20)};
    }
    void SelectStock(uint32_t which);
    void Blit(const Record &r, bool stretch);
    void StretchDib(const Record &r);
    void SetDibToDevice(const Record &r);
    bool LoadDib(const Record &r, size_t infoAt, size_t bitsAt, DibSource &dib, uint32_t lines = 0) const;
    void ExtSelectClipRgn(const Record &r);
    void CreateFont(const Record &r);
    void ExtCreatePen(const Record &r);
    void PatternBrush(const Record &r, bool mono);
    void PlayText(const Record &r, bool wide);

    PlayDc &dc_;
    // Keyed by the handle numbers in the records. Creating an object under a number in use
    // replaces the old one.
    std::unordered_map<uint32_t, GdiObject> objects_;
};

// Reads count points as doubles, replacing what out held. It fails, leaving out untouched, when
// the record is too short for them.
bool EmfPlayer::Points(const Record &r, uint32_t count, size_t offset, bool small, std::vector<Pt> &out) const {
    // Held in 64 bits so that the size of up to 4,294,967,295 points cannot wrap and pass the
    // check. That check also comes before reserve, so a false count cannot ask for more memory
    // than the record's length justifies.
    const uint64_t each = small ? 4 : 8;
    if (!r.Has(offset, each * count)) return false;
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = offset + static_cast<size_t>(each) * i;
        if (small)
            out.push_back({static_cast<double>(r.I16(o)), static_cast<double>(r.I16(o + 2))});
        else
            out.push_back(PointAt(r, o));
    }
    return true;
}

bool EmfPlayer::CountedPoints(const Record &r, size_t countOffset, size_t offset, bool small, std::vector<Pt> &out) const {
    if (!r.Has(countOffset, 4)) return false;
    return Points(r, r.U32(countOffset), offset, small, out);
}

// Splits one run of points into separate figures. All counts are checked before anything is drawn,
// so a bad record draws nothing at all.
void EmfPlayer::PolyPoly(const Record &r, bool small, bool polygon) {
    // rclBounds, nPolys, total points, the counts, then the points.
    if (!r.Has(24, 8)) return;
    const uint32_t polys = r.U32(24), total = r.U32(28);
    // The table of counts has to fit before its length is used to find the points: with 2 figures
    // the counts are at 32 and 36 and the points start at 40.
    if (!r.Has(32, uint64_t{4} * polys)) return;
    std::vector<Pt> all;
    if (!Points(r, total, 32 + size_t{4} * polys, small, all)) return;
    std::vector<std::vector<Pt>> parts;
    size_t at = 0;
    for (uint32_t i = 0; i < polys; ++i) {
        const uint32_t n = r.U32(32 + size_t{4} * i);
        // at never exceeds the number of points, so the subtraction cannot wrap, and a count that
        // reaches past the remaining points drops the record.
        if (n > all.size() - at) return;
        parts.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    }
    if (polygon)
        dc_.PolyPolygon(parts);
    else
        dc_.PolyPolyline(parts);
}

// Each case starts from a fresh definition, so no pattern, hatch or dash of the previous object
// lingers. A number that is not listed leaves the selection as it is.
void EmfPlayer::SelectStock(uint32_t which) {
    play::State &s = dc_.S();
    static const COLORREF greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (which <= 4) {
        s.brush = play::BrushDef{};
        s.brush.colour = greys[which];
    } else if (which == 5) {  // NULL_BRUSH
        s.brush = play::BrushDef{};
        // Style 1 is BS_NULL, a brush that paints nothing.
        s.brush.style = 1;
    } else if (which == 6 || which == 7) {  // WHITE_PEN, BLACK_PEN
        s.pen = play::PenDef{};
        s.pen.colour = which == 6 ? 0xFFFFFF : 0;
    } else if (which == 8) {  // NULL_PEN
        s.pen = play::PenDef{};
        s.pen.null = true;
    } else if (which >= 10 && which <= 17 && which != 15) {  // the stock fonts
        // Number 15 is left out above because it is the default palette, not a font. The others
        // share the default font definition.
        s.font = play::FontDef{};
    } else if (which == 18) {  // DC_BRUSH: white until set
        s.brush = play::BrushDef{};
    } else if (which == 19) {  // DC_PEN: black until set
        s.pen = play::PenDef{};
    }
}

// Finds a bitmap through two offset and size pairs, both offsets counted from the start of the
// record. The caller must have checked that the pairs themselves are present. An empty header
// fails, while empty bits are left for Load to judge.
bool EmfPlayer::LoadDib(const Record &r, size_t infoAt, size_t bitsAt, DibSource &dib, uint32_t lines) const {
    // offBmi, cbBmi, offBits, cbBits: inside the record.
    const uint32_t offBmi = r.U32(infoAt), cbBmi = r.U32(infoAt + 4);
    const uint32_t offBits = r.U32(bitsAt), cbBits = r.U32(bitsAt + 4);
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits) || cbBmi == 0) return false;
    return dib.Load(r.p + offBmi, cbBmi, r.p + offBits, cbBits, lines, dc_.RleBudget());
}

// Plays both BitBlt and StretchBlt. Their layouts agree up to byte 100, where StretchBlt adds the
// source size; for BitBlt the source has the size of the destination.
void EmfPlayer::Blit(const Record &r, bool stretch) {
    // rclBounds, xDest, yDest, cxDest, cyDest, dwRop, xSrc, ySrc, xformSrc,
    // crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc
    // [, cxSrc, cySrc].
    if (!r.Has(0, stretch ? 108 : 100)) return;
    const Pt origin = PointAt(r, 24), size = PointAt(r, 32);
    const uint32_t rop = r.U32(40);
    if (r.U32(88) == 0) {  // no source bitmap: a pattern blit
        dc_.PatBlt(origin, size, rop);
        return;
    }
    DibSource dib;
    if (!LoadDib(r, 84, 92, dib)) return;
    const play::Affine x = Xform(r, 52);
    const double xs = r.I32(44), ys = r.I32(48);
    double cx = stretch ? r.I32(100) : size.x, cy = stretch ? r.I32(104) : size.y;
    // The source origin is given in the source DC's logical units, so its transform turns it into
    // bitmap pixels.
    const Pt s = x.Apply({xs, ys});
    // The source transform scales a bitmap's size when it is a plain scale.
    if (x.AxisAligned() && x.a > 0 && x.d > 0 && std::isfinite(x.a) && std::isfinite(x.d)) {
        cx *= x.a;
        cy *= x.d;
    }
    // Converting a double that does not fit into int32_t is undefined, so anything beyond 1e9 is
    // dropped before the casts. NaN passes every greater-than test, which is why the origin is
    // also tested with isfinite.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || std::fabs(cx) > 1e9 || std::fabs(cy) > 1e9 ||
        std::fabs(s.x) > 1e9 || std::fabs(s.y) > 1e9)
        return;
    dc_.DrawDib(origin, size, dib.view, static_cast<int32_t>(std::lround(s.x)), static_cast<int32_t>(std::lround(s.y)),
                static_cast<int32_t>(std::lround(cx)), static_cast<int32_t>(std::lround(cy)), rop);
}

// Plays StretchDIBits. The view passed to DrawDib counts rows from the top of the image, so the
// source rectangle of a bottom-up DIB is turned over first.
void EmfPlayer::StretchDib(const Record &r) {
    // rclBounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmiSrc, cbBmiSrc,
    // offBitsSrc, cbBitsSrc, iUsageSrc, dwRop, cxDest, cyDest.
    if (!r.Has(0, 80)) return;
    DibSource dib;
    if (!LoadDib(r, 48, 56, dib)) return;
    const int32_t xSrc = r.I32(32), ySrc = r.I32(36), cxSrc = r.I32(40), cySrc = r.I32(44);
    // DIB source rows count from the bottom of a bottom-up DIB.
    const int64_t top = dib.view.topDown ? ySrc : static_cast<int64_t>(dib.view.height) - ySrc - cySrc;
    if (top < INT32_MIN / 2 || top > INT32_MAX / 2) return;
    dc_.DrawDib(PointAt(r, 24), PointAt(r, 72), dib.view, xSrc, static_cast<int32_t>(top), cxSrc, cySrc, r.U32(68));
}

// Plays SetDIBitsToDevice, whose bits may be just a band of the image that the header describes.
// The view is narrowed to that band and the source row shifted to match. The source size also
// serves as the destination size, so nothing is stretched here.
void EmfPlayer::SetDibToDevice(const Record &r) {
    // rclBounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmiSrc, cbBmiSrc,
    // offBitsSrc, cbBitsSrc, iUsageSrc, iStartScan, cScans.
    if (!r.Has(0, 76)) return;
    const uint32_t startScan = r.U32(68), scans = r.U32(72);
    DibSource dib;
    if (scans == 0 || !LoadDib(r, 48, 56, dib, scans)) return;
    const int32_t xSrc = r.I32(32), ySrc = r.I32(36), cx = r.I32(40), cy = r.I32(44);
    // The height of the whole image, taken before the view is cut down to the band, because the
    // row sums below still need it.
    const int64_t full = dib.view.height;
    // Run-length data is not cut into a band: the view keeps its full height and firstRow stays 0.
    const bool rle = dib.layout.compression == BI_RLE8 || dib.layout.compression == BI_RLE4;
    int64_t firstRow = 0;  // of the image, from its top, that the bits begin with
    if (!rle) {
        if (startScan >= full) return;
        // The subtraction is done in 64 bits after the test above, so a band that runs past the
        // image is shortened to the rows that exist.
        const int64_t lines = std::min<int64_t>(scans, full - startScan);
        // In a bottom-up image of 100 rows, startScan 20 with 30 lines covers rows 50 to 79 from
        // the top, so firstRow is 50.
        firstRow = dib.view.topDown ? startScan : full - startScan - lines;
        dib.view.height = static_cast<int32_t>(lines);
    }
    // Counts the source top from the start of the band. Continuing the example, ySrc 20 and cy 30
    // give 100 - 50 - 50 = 0, the band's first row.
    const int64_t top = (dib.view.topDown ? ySrc : full - (static_cast<int64_t>(ySrc) + cy)) - firstRow;
    if (top < INT32_MIN / 2 || top > INT32_MAX / 2) return;
    dc_.DrawDib(PointAt(r, 24), {static_cast<double>(cx), static_cast<double>(cy)}, dib.view, xSrc,
                static_cast<int32_t>(top), cx, cy, SRCCOPY);
}

// Turns a region record into a list of rectangles and passes it on with the combine mode.
void EmfPlayer::ExtSelectClipRgn(const Record &r) {
    // cbRgnData, iMode, then RGNDATAHEADER (dwSize, iType, nCount, nRgnSize,
    // rcBound) and nCount rectangles, device units.
    if (!r.Has(8, 8)) return;
    const uint32_t bytes = r.U32(8), mode = r.U32(12);
    std::vector<RECT> rects;
    if (bytes >= 32 && r.Has(16, bytes)) {
        const uint32_t header = r.U32(16), count = r.U32(24);
        // The header states its own length and may be longer than 32 bytes. It is compared with
        // bytes first so that the subtraction cannot wrap, and the product is taken in 64 bits for
        // the same reason.
        if (header < 32 || header > bytes || uint64_t{16} * count > bytes - header) return;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t o = 16 + header + size_t{16} * i;
            rects.push_back({r.I32(o), r.I32(o + 4), r.I32(o + 8), r.I32(o + 12)});
        }
    } else if (mode != 5) {
        // Without region data only mode 5, RGN_COPY, has a meaning, and it goes on with an empty
        // list. Other modes need a region to combine with.
        return;
    }
    dc_.SelectClipRects(rects, mode);
}

// Stores a font under the record's handle; it takes effect when a later record selects it. Only
// the part up to the face name is required.
void EmfPlayer::CreateFont(const Record &r) {
    // ihFont, then LOGFONTW: five LONGs, eight bytes, 32 UTF-16 units.
    if (!r.Has(8, 4 + 28)) return;
    GdiObject o;
    o.kind = GdiObject::Kind::Font;
    play::FontDef &f = o.font;
    f.height = r.I32(12);
    f.width = r.I32(16);
    f.escapement = r.I32(20);
    f.orientation = r.I32(24);
    f.weight = r.I32(28);
    f.italic = r.U8(32);
    f.underline = r.U8(33);
    f.strikeOut = r.U8(34);
    f.charSet = r.U8(35);
    // Bytes 36 and 37, the output and clip precision, are passed over.
    f.quality = r.U8(38);
    f.pitchAndFamily = r.U8(39);
    // The name ends at a zero, after 32 units or at the end of the record, whichever comes first,
    // so a name without a terminator is accepted.
    for (size_t i = 0; i < 32 && r.Has(40 + 2 * i, 2); ++i) {
        const char16_t c = static_cast<char16_t>(r.U16(40 + 2 * i));
        if (c == 0) break;
        f.face.push_back(c);
    }
    objects_[r.U32(8)] = std::move(o);
}

// Stores an extended pen. The offsets of a pattern bitmap are not read, so a patterned pen is
// drawn with the colour field alone.
void EmfPlayer::ExtCreatePen(const Record &r) {
    // ihPen, offBmi, cbBmi, offBits, cbBits, then LOGPEN-EX: style, width,
    // brush style, colour, hatch, style entry count, entries.
    if (!r.Has(0, 52)) return;
    GdiObject o;
    o.kind = GdiObject::Kind::Pen;
    play::PenDef &p = o.pen;
    p.extended = true;
    p.style = r.U32(28);
    p.width = r.U32(32);
    // The pen's type is in bits 16 to 19: zero is cosmetic, and 0x10000 is geometric.
    p.cosmetic = (p.style & 0xF0000) == 0;  // PS_COSMETIC
    p.colour = r.U32(40);
    p.null = (p.style & 0xF) == 5 || r.U32(36) == 1;  // PS_NULL, or a BS_NULL brush
    const uint32_t entries = r.U32(48);
    // Style 7 is PS_USERSTYLE, whose dash lengths follow the fixed part. With more than 16
    // entries, or entries that do not fit, the pen is still made but gets no dash list.
    if ((p.style & 0xF) == 7 && entries <= 16 && r.Has(52, uint64_t{4} * entries))
        for (uint32_t i = 0; i < entries; ++i) p.userStyle.push_back(r.U32(52 + size_t{4} * i));
    objects_[r.U32(8)] = std::move(o);
}

void EmfPlayer::PatternBrush(const Record &r, bool mono) {
    // ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits.
    if (!r.Has(0, 32)) return;
    DibSource dib;
    // When the bitmap cannot be loaded, the handle keeps whatever it named before, and selecting
    // an unknown handle changes nothing.
    if (!LoadDib(r, 16, 24, dib)) return;
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.brush = play::PatternBrush(dib.view, mono);
    objects_[r.U32(8)] = std::move(o);
}

// Gathers a text record into a TextRun. The string is required, but missing or truncated advances
// only leave dx empty, and the text is still drawn.
void EmfPlayer::PlayText(const Record &r, bool wide) {
    // rclBounds, iGraphicsMode, exScale, eyScale, then EMRTEXT: ptlReference,
    // nChars, offString, options, rcl, offDx (offsets from the record's start).
    if (!r.Has(0, 76)) return;
    play::TextRun run;
    run.reference = PointAt(r, 36);
    const uint32_t count = r.U32(44), offString = r.U32(48), offDx = r.U32(72);
    run.options = r.U32(52);
    run.hasRect = true;
    Box(r, 56, run.rectA, run.rectB);
    const uint64_t unit = wide ? 2 : 1;
    if (!r.Has(offString, unit * count)) return;
    run.ansi = !wide;
    run.glyphs = (run.options & 0x10) != 0;  // ETO_GLYPH_INDEX
    // The range check above has bounded count by the record's length, so this loop and the 32-bit
    // offsets in it stay inside the record.
    for (uint32_t i = 0; i < count; ++i) run.codes.push_back(wide ? r.U16(offString + 2 * i) : r.U8(offString + i));
    // Advances: one a character, or x and y pairs with ETO_PDY.
    const uint64_t step = (run.options & 0x2000) ? 8 : 4;
    // With pairs, just the x advance of each is taken: three characters with offDx 100 read bytes
    // 100, 108 and 116.
    if (offDx && r.Has(offDx, step * count))
        for (uint32_t i = 0; i < count; ++i) run.dx.push_back(r.I32(offDx + static_cast<size_t>(step) * i));
    dc_.DrawTextRun(run);
}

// Carries out one record. The first switch takes the records with a list of points, whose length
// depends on a count inside them; the second takes the rest. Records with unknown types or
// unusable values leave the state unchanged.
void EmfPlayer::Play(uint32_t type, const Record &r) {
    std::vector<Pt> pts;
    Pt a, b;
    play::State &s = dc_.S();
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16: {
        const bool small = type >= kPolyBezier16;
        // Maps a 16-bit record to its 32-bit twin so that one switch serves both: kPolygon16 gives
        // 86 - 85 + 2 = 3, which is kPolygon.
        const uint32_t kind = small ? type - kPolyBezier16 + kPolyBezier : type;
        if (!CountedPoints(r, 24, 28, small, pts)) return;
        switch (kind) {
        case kPolyBezier: dc_.PolyBezier(pts); break;
        case kPolygon: dc_.Polygon(pts); break;
        case kPolyline: dc_.Polyline(pts); break;
        case kPolyBezierTo: dc_.PolyBezierTo(pts); break;
        default: dc_.PolylineTo(pts); break;
        }
        return;
    }
    case kPolyPolyline:
    case kPolyPolygon: PolyPoly(r, false, type == kPolyPolygon); return;
    case kPolyPolyline16:
    case kPolyPolygon16: PolyPoly(r, true, type == kPolyPolygon16); return;
    case kPolyDraw:
    case kPolyDraw16: {
        const bool small = type == kPolyDraw16;
        if (!CountedPoints(r, 24, 28, small, pts)) return;
        // One type byte for each point follows the points, so five 16-bit points put the types at
        // 28 + 20 = 48.
        const size_t typesAt = 28 + pts.size() * (small ? 4 : 8);
        if (!r.Has(typesAt, pts.size())) return;
        dc_.PolyDraw(pts, r.p + typesAt);
        return;
    }
    default: break;
    }
    // The remaining records have fixed parameters: `need` bytes in all.
    auto need = [&](size_t bytes) { return r.Has(0, bytes); };
    switch (type) {
    case kSetWindowExtEx:
        if (need(16)) dc_.SetWindowExt(r.I32(8), r.I32(12));
        break;
    case kSetWindowOrgEx:
        if (need(16)) dc_.SetWindowOrg(r.I32(8), r.I32(12));
        break;
    case kSetViewportExtEx:
        if (need(16)) dc_.SetViewportExt(r.I32(8), r.I32(12));
        break;
    case kSetViewportOrgEx:
        if (need(16)) dc_.SetViewportOrg(r.I32(8), r.I32(12));
        break;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx:
        if (!need(24)) break;
        if (type == kScaleWindowExtEx)
            dc_.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        else
            dc_.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        break;
    case kSetBrushOrgEx:
        if (need(16)) s.brushOrg = dc_.Base().Apply(PointAt(r, 8));
        break;
    case kSetPixelV:
        if (need(20)) dc_.SetPixel(PointAt(r, 8), r.U32(16));
        break;
    case kSetMapMode:
        if (need(12)) dc_.SetMapMode(r.I32(8));
        break;
    case kSetBkMode:
        // An unknown mode keeps the one in force, as with the fill mode, raster operation and arc
        // direction below.
        if (need(12) && (r.U32(8) == TRANSPARENT || r.U32(8) == OPAQUE)) s.bkMode = static_cast<int>(r.U32(8));
        break;
    case kSetPolyFillMode:
        if (need(12) && (r.U32(8) == 1 || r.U32(8) == 2)) s.polyFill = static_cast<int>(r.U32(8));
        break;
    case kSetRop2:
        if (need(12) && r.U32(8) >= 1 && r.U32(8) <= 16) s.rop2 = static_cast<int>(r.U32(8));
        break;
    case kSetTextAlign:
        if (need(12)) s.textAlign = r.U32(8);
        break;
    case kSetTextColor:
        if (need(12)) s.text = r.U32(8) & 0xFFFFFF;
        break;
    case kSetBkColor:
        if (need(12)) s.back = r.U32(8) & 0xFFFFFF;
        break;
    case kOffsetClipRgn:
        if (need(16)) dc_.OffsetClip(r.I32(8), r.I32(12));
        break;
    case kMoveToEx:
        if (need(16)) dc_.MoveTo(PointAt(r, 8));
        break;
    case kLineTo:
        if (need(16)) dc_.LineTo(PointAt(r, 8));
        break;
    case kExcludeClipRect:
    case kIntersectClipRect:
        if (!need(24)) break;
        Box(r, 8, a, b);
        if (type == kExcludeClipRect)
            dc_.ExcludeClipRect(a, b);
        else
            dc_.IntersectClipRect(a, b);
        break;
    case kSaveDc: dc_.SaveDc(); break;
    case kRestoreDc:
        if (need(12)) dc_.RestoreDc(r.I32(8));
        break;
    case kSetWorldTransform:
        if (need(32)) dc_.SetWorld(Xform(r, 8));
        break;
    case kModifyWorldTransform:
        if (need(36)) dc_.ModifyWorld(Xform(r, 8), r.U32(32));
        break;
    case kSelectObject:
        if (!need(12)) break;
        // The top bit decides which of two number spaces the handle belongs to, so it has to be
        // tested before the object table is searched.
        if (r.U32(8) & kStockBit) {
            SelectStock(r.U32(8) & ~kStockBit);
        } else {
            auto it = objects_.find(r.U32(8));
            // A handle that was never created, or whose creation was dropped as malformed, leaves
            // the current selection alone.
            if (it != objects_.end()) dc_.Select(it->second);
        }
        break;
    case kDeleteObject:
        if (need(12)) objects_.erase(r.U32(8));
        break;
    case kCreatePen: {
        // ihPen, LOGPEN: style, width (a POINTL, x used), colour.
        if (!need(28)) break;
        GdiObject o;
        o.kind = GdiObject::Kind::Pen;
        o.pen.style = r.U32(12);
        // A negative width counts as 0, which makes the pen cosmetic on the next line.
        o.pen.width = r.I32(16) < 0 ? 0 : r.I32(16);
        o.pen.cosmetic = o.pen.width == 0;  // width 0: one pixel under any transform
        // End caps and joins count when the writer gave them.
        o.pen.extended = (o.pen.style & 0xFF00) != 0;
        o.pen.colour = r.U32(24) & 0xFFFFFF;
        // Style 5 in the low four bits is PS_NULL.
        o.pen.null = (o.pen.style & 0xF) == 5;
        objects_[r.U32(8)] = std::move(o);
        break;
    }
    case kCreateBrushIndirect: {
        // ihBrush, LOGBRUSH: style, colour, hatch.
        if (!need(24)) break;
        GdiObject o;
        o.kind = GdiObject::Kind::Brush;
        o.brush.style = r.U32(12);
        o.brush.colour = r.U32(16) & 0xFFFFFF;
        o.brush.hatch = r.U32(20);
        objects_[r.U32(8)] = std::move(o);
        break;
    }
    case kExtCreatePen: ExtCreatePen(r); break;
    case kCreateMonoBrush: PatternBrush(r, true); break;
    case kCreateDibPatternBrushPt: PatternBrush(r, false); break;
    case kExtCreateFontIndirectW: CreateFont(r); break;
    case kAngleArc:
        if (need(28)) dc_.AngleArc(PointAt(r, 8), r.U32(16), r.F32(20), r.F32(24));
        break;
    case kEllipse:
    case kRectangle:
        if (!need(24)) break;
        Box(r, 8, a, b);
        if (type == kEllipse)
            dc_.Ellipse(a, b);
        else
            dc_.Rectangle(a, b);
        break;
    case kRoundRect:
        if (!need(32)) break;
        Box(r, 8, a, b);
        dc_.RoundRect(a, b, PointAt(r, 24));
        break;
    case kArc:
    case kChord:
    case kPie:
    case kArcTo: {
        if (!need(40)) break;
        Box(r, 8, a, b);
        const ArcKind kind = type == kArc ? ArcKind::Arc
                                          : (type == kChord ? ArcKind::Chord : (type == kPie ? ArcKind::Pie : ArcKind::ArcTo));
        dc_.Arc(a, b, PointAt(r, 24), PointAt(r, 32), kind);
        break;
    }
    case kSetArcDirection:
        if (need(12) && (r.U32(8) == 1 || r.U32(8) == 2)) s.arcDirection = static_cast<int>(r.U32(8));
        break;
    case kSetMiterLimit:
        // NaN fails both comparisons, so it cannot get into the state either.
        if (need(12) && r.F32(8) >= 1 && r.F32(8) < 1e6) s.miterLimit = r.F32(8);
        break;
    case kBeginPath: dc_.BeginPath(); break;
    case kEndPath: dc_.EndPath(); break;
    case kCloseFigure: dc_.CloseFigure(); break;
    case kFillPath: dc_.FillPath(); break;
    case kStrokeAndFillPath: dc_.StrokeAndFillPath(); break;
    case kStrokePath: dc_.StrokePath(); break;
    case kWidenPath: dc_.WidenPath(); break;
    case kAbortPath: dc_.AbortPath(); break;
    case kSelectClipPath:
        if (need(12)) dc_.SelectClipPath(r.U32(8));
        break;
    case kExtSelectClipRgn: ExtSelectClipRgn(r); break;
    case kBitBlt: Blit(r, false); break;
    case kStretchBlt: Blit(r, true); break;
    case kStretchDiBits: StretchDib(r); break;
    case kSetDiBitsToDevice: SetDibToDevice(r); break;
    case kExtTextOutA:
    case kExtTextOutW: PlayText(r, type == kExtTextOutW); break;
    default: break;  // comments (EMF+ included), palettes and the rest: nothing to draw
    }
}

}  // namespace

// Checks the header, works out the fit, then plays the records in order under the GDI lock.
// Records are drawn as they are read, so when a damaged one makes this return false, what came
// before it is already on the target.
bool PlayEmfRecords(HDC hdc, const uint8_t *bytes, size_t size, const RECT &dest) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(hdc);
    // Null for a bad handle and also for a recording DC, which has no pixels to play onto.
    Surface *target = TargetOf(d);
    if (!target || !bytes) return false;
    const Record header{bytes, size};
    // The header: type 1, its size, bounds, frame, the signature at 40,
    // version, nBytes, nRecords, nHandles, ..., szlDevice at 72 and
    // szlMillimeters at 80.
    if (!header.Has(0, 88) || header.U32(0) != kHeader || header.U32(40) != kEmfSignature) return false;
    const uint32_t headerSize = header.U32(4);
    // Later versions of the format have longer headers, so records start at the stated size and
    // not at 88.
    if (headerSize < 88 || headerSize > size || headerSize % 4) return false;
    const int32_t devX = header.I32(72), devY = header.I32(76), mmX = header.I32(80), mmY = header.I32(84);
    // The millimetre sizes are divisors just below, and a negative size would mirror the picture.
    if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0) return false;
    // A reference device 1000 pixels and 250 millimetres wide has 4 pixels to the millimetre, so a
    // frame edge at 5000, which is 50 mm, lies at pixel 200.
    const double pxPerMmX = static_cast<double>(devX) / mmX, pxPerMmY = static_cast<double>(devY) / mmY;
    // The frame (hundredths of a millimetre) in the picture's device pixels,
    // mapped onto the destination rectangle.
    const double fl = header.I32(24) * pxPerMmX / 100, ft = header.I32(28) * pxPerMmY / 100;
    const double fr = header.I32(32) * pxPerMmX / 100, fb = header.I32(36) * pxPerMmY / 100;
    // A frame from pixel 0 to 200 fitted into a destination 400 units wide gives a scale of 2. An
    // empty frame would divide by zero and gets a scale of 1.
    const double sx = fr != fl ? (static_cast<double>(dest.right) - dest.left) / (fr - fl) : 1;
    const double sy = fb != ft ? (static_cast<double>(dest.bottom) - dest.top) / (fb - ft) : 1;
    // The offsets put the frame's left and top edges exactly on those of dest.
    const play::Affine fit{sx, 0, 0, sy, dest.left - fl * sx, dest.top - ft * sy};
    // dest is in the DC's logical units, so a point goes through fit first and then through the
    // DC's own mapping to pixels.
    PlayDc dc(*target, raster::Compose(play::DestinationMap(*d), fit));
    dc.SetReference(pxPerMmX, pxPerMmY);
    EmfPlayer player(dc);
    // nBytes bounds the records when it is smaller than the block.
    const uint32_t nBytes = header.U32(48);
    // An nBytes smaller than the header or larger than the block is disregarded in favour of size.
    // Either way end is at least headerSize, so end - at in the loop cannot wrap.
    const size_t end = nBytes >= headerSize && nBytes < size ? nBytes : size;
    size_t at = headerSize;
    while (end - at >= 8) {
        const Record r{bytes + at, end - at};
        const uint32_t type = r.U32(0), recordSize = r.U32(4);
        // The minimum of 8 makes each pass move forward, and the upper bound keeps at from passing
        // end.
        if (recordSize < 8 || recordSize % 4 || recordSize > end - at) return false;
        if (type == kEof) break;
        // The record handed over is cut to its own length, so a handler's checks stop at its end
        // and not at the end of the file.
        player.Play(type, Record{bytes + at, recordSize});
        at += recordSize;
    }
    // Also reached when the data runs out without an end record, which is not treated as an error.
    return true;
}

}  // namespace pxw
