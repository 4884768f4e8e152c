// Fonts as GDI objects, text composed onto surfaces, and the GDI text calls:
// CreateFont, ExtTextOut, TextOut, text extents and metrics, alignment.
#include "gdi/text_draw.h"

#include "gdi/test_hooks.h"

#include <algorithm>
#include <cstring>

namespace pxw {
namespace {

// Turns text calls on a DC into pixels on its surface. Exported calls decode ANSI or UTF-16 text
// to code points, and OpenTextContext then gathers the DC, its surface, its scale and a font
// realized at device size. Measuring calls convert device sizes back to logical units, while
// drawing fixes pen positions and the baseline, then paints background, glyphs and decorations in
// that order. The context must be opened successfully before its font or scale is used. Calls that
// touch DCs or the handle table hold the GDI lock, taken directly or by the call they forward to.
LONG ClampLong(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The handle table takes over the entry and the FontObj in it. The face travels beside the
// LOGFONTA because lfFaceName holds only a short Windows-1252 form, while OpenTextContext asks for
// the font by the UTF-8 name.
HFONT AddFont(const LOGFONTA &log, std::string face) {
    Entry e;
    e.type = ObjType::Font;
    e.font = std::make_unique<FontObj>();
    e.font->log = log;
    e.font->face = std::move(face);
    return AddObject(std::move(e));
}

// Field by field from the W form; the face name is kept whole in UTF-8 and
// narrowed to Windows-1252 for GetObject.
template <class LogFont>
LOGFONTA Narrow(const LogFont &w) {
    // Zero-filled, so lfFaceName starts empty; the caller writes the narrowed name itself.
    LOGFONTA a{};
    a.lfHeight = w.lfHeight;
    a.lfWidth = w.lfWidth;
    a.lfEscapement = w.lfEscapement;
    a.lfOrientation = w.lfOrientation;
    a.lfWeight = w.lfWeight;
    a.lfItalic = w.lfItalic;
    a.lfUnderline = w.lfUnderline;
    a.lfStrikeOut = w.lfStrikeOut;
    a.lfCharSet = w.lfCharSet;
    a.lfOutPrecision = w.lfOutPrecision;
    a.lfClipPrecision = w.lfClipPrecision;
    a.lfQuality = w.lfQuality;
    a.lfPitchAndFamily = w.lfPitchAndFamily;
    return a;
}

// Blends the three low bytes separately with a as coverage: 0 gives dst, 255 gives src. Adding 127
// before the division rounds to nearest, so s = 200, d = 100, a = 128 gives (25600 + 12700 + 127)
// / 255 = 150. Bits above the third byte come out zero.
Colour Mix(Colour dst, Colour src, unsigned a) {
    Colour out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
        out |= static_cast<Colour>((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Half-open on both axes, with value already in the surface's pixel format. Bounds are 64-bit so
// that callers can add a thickness to a far-off baseline without overflow; after clipping to the
// surface they fit the casts to int32_t. An inverted or outside rectangle paints nothing.
void FillRows(const Surface &s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t value, const RECT &clip) {
    const RECT c = Intersect(clip, SurfaceRect(s));
    x0 = std::max<int64_t>(x0, c.left);
    y0 = std::max<int64_t>(y0, c.top);
    x1 = std::min<int64_t>(x1, c.right);
    y1 = std::min<int64_t>(y1, c.bottom);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) s.Put(static_cast<int32_t>(x), static_cast<int32_t>(y), value);
}

// Code points (or glyph indices) and, for each, how many entries of the
// caller's advances it takes (two for a surrogate pair).
struct Decoded {
    std::vector<uint32_t> units;
    // Empty means one advance entry per unit, as for ANSI text and glyph indices.
    std::vector<uint8_t> spans;
    bool glyphIndices = false;
};

// Works in three steps: pen offsets relative to the line's start, then the start and baseline from
// the alignment, then painting. Offsets with dx begin as logical units, while those from glyph
// advances are device pixels from the outset.
BOOL ExtTextOutUnits(HDC dc, int x, int y, UINT options, const RECT *rect, const Decoded &text, const INT *dx) {
    TextContext ctx;
    if (!OpenTextContext(dc, ctx)) return FALSE;
    const size_t n = text.units.size();
    std::vector<uint32_t> glyphs(n);
    std::vector<int32_t> penX(n), penY(n);
    int64_t advance = 0, rise = 0;
    size_t next = 0;  // the next entry of dx
    const bool pairs = (options & ETO_PDY) != 0;
    for (size_t i = 0; i < n; ++i) {
        glyphs[i] = text.glyphIndices ? text.units[i] : ctx.font->GlyphIndex(text.units[i]);
        if (dx) {
            // The running logical sum is converted, not each advance, so rounding does not pile
            // up. At half scale, advances 3, 3, 3 put the pens at 0, 1, 3 and the width at 4;
            // converting singly would give 0, 1, 2 and 3.
            penX[i] = static_cast<int32_t>(std::clamp<int64_t>(ctx.ToDeviceX(advance), INT32_MIN / 2, INT32_MAX / 2));
            penY[i] = static_cast<int32_t>(std::clamp<int64_t>(ctx.ToDeviceY(rise), INT32_MIN / 2, INT32_MAX / 2));
            const size_t span = text.spans.empty() ? 1 : text.spans[i];
            // A surrogate pair is one glyph but uses two entries. For a letter, a pair and a
            // letter with dx {10, 6, 0, 8}, the pens are 0, 10 and 16 and the width is 24. With
            // ETO_PDY each entry is itself an x step followed by a y step.
            for (size_t k = 0; k < span; ++k, ++next) {
                advance += pairs ? dx[2 * next] : dx[next];
                if (pairs) rise += dx[2 * next + 1];
            }
        } else {
            penX[i] = static_cast<int32_t>(std::clamp<int64_t>(advance, INT32_MIN / 2, INT32_MAX / 2));
            advance += ctx.font->GetGlyph(glyphs[i]).advance;
        }
    }
    const int64_t width = dx ? ctx.ToDeviceX(advance) : advance;
    POINT origin{x, y};
    PxwLPtoDP(dc, &origin, 1);
    int64_t left = origin.x;
    const UINT align = ctx.dc->textAlign;
    // TA_CENTER contains the TA_RIGHT bit, so the whole mask is compared first; testing TA_RIGHT
    // first would treat centred text as right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    int64_t baseline = origin.y;
    // TA_BASELINE likewise contains the TA_BOTTOM bit and is ruled out first. With y = 100, ascent
    // 12 and descent 3, the baseline lands at 112 for top, 97 for bottom and 100 for baseline
    // alignment.
    if ((align & TA_BASELINE) != TA_BASELINE) baseline += (align & TA_BOTTOM) ? -ctx.font->descent : ctx.font->ascent;
    const RECT all = SurfaceRect(*ctx.surface);
    RECT clip = all;
    if (rect) {
        const RECT box = RectToDevice(dc, *rect);
        // This fill ignores the background mode and the text length, so a call with no characters
        // can still paint a rectangle. ETO_CLIPPED narrows only what is drawn afterwards.
        if (options & ETO_OPAQUE) FillDevice(ctx, box, ctx.dc->back, all);
        if (options & ETO_CLIPPED) clip = Intersect(clip, box);
    }
    // Half the int32_t range leaves room to add the ascent and descent below without overflow.
    const int32_t lx = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t by = static_cast<int32_t>(std::clamp<int64_t>(baseline, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t rx = static_cast<int32_t>(std::clamp<int64_t>(left + width, INT32_MIN / 2, INT32_MAX / 2));
    // The background must precede the glyphs, since partly covered pixels are blended with what
    // the surface already holds.
    if (ctx.dc->bkMode == OPAQUE && n > 0)
        FillDevice(ctx, RECT{lx, by - ctx.font->ascent, rx, by + ctx.font->descent}, ctx.dc->back, clip);
    DrawGlyphs(ctx, glyphs.data(), penX.data(), penY.data(), n, lx, by, ctx.dc->text, clip);
    if (n > 0) DrawDecorations(ctx, lx, rx, by, ctx.dc->text, clip);
    return TRUE;
}

// Sums the font's own advances in device pixels and converts once at the end. Empty text has width
// 0 but still the full line height.
BOOL TextExtent(HDC dc, const std::vector<uint32_t> &units, SIZE *size) {
    if (!size) return FALSE;
    TextContext ctx;
    if (!OpenTextContext(dc, ctx)) return FALSE;
    int64_t width = 0;
    for (uint32_t u : units) width += ctx.font->GetGlyph(ctx.font->GlyphIndex(u)).advance;
    size->cx = ClampLong(ctx.ToLogicalX(width));
    size->cy = ClampLong(ctx.ToLogicalY(ctx.font->Height()));
    return TRUE;
}

}  // namespace

// The object stays owned by its table entry; callers borrow the pointer. A handle of another type
// gives null.
FontObj *GetFont(HGDIOBJ h) {
    Entry *e = Lookup(h, ObjType::Font);
    return e ? e->font.get() : nullptr;
}

HFONT StockFont() {
    // The static initializer runs once, so later calls return the same handle. The stock mark also
    // keeps it out of the live object count.
    static HFONT font = [] {
        Entry e;
        e.type = ObjType::Font;
        e.stock = true;
        e.font = std::make_unique<FontObj>();
        e.font->log.lfHeight = kDefaultCellHeight;
        e.font->log.lfWeight = FW_NORMAL;
        e.font->log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        return AddObject(std::move(e));
    }();
    return font;
}

int CopyLogFont(const FontObj &font, int bytes, void *buffer) {
    // A null buffer is tested before the byte count, so a size query works with any count.
    // Otherwise a short buffer receives just the leading bytes of the structure.
    if (!buffer) return static_cast<int>(sizeof(LOGFONTA));
    if (bytes <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(bytes), sizeof(LOGFONTA));
    std::memcpy(buffer, &font.log, n);
    return static_cast<int>(n);
}

// May fill part of ctx before failing, so callers use it only after true. The shared pointer in
// ctx keeps the realized font alive for the length of the call.
bool OpenTextContext(HDC dc, TextContext &ctx) {
    DcObj *d = GetDc(dc);
    Surface *s = TargetOf(d);
    if (!s) return false;
    FontObj *f = GetFont(d->font);
    // A DC whose font handle no longer names a font falls back to the stock font instead of
    // failing.
    if (!f) f = GetFont(StockFont());
    ctx.dc = d;
    ctx.surface = s;
    if (d->mapMode == MM_ISOTROPIC || d->mapMode == MM_ANISOTROPIC) {
        // Absolute values keep a flipped axis from changing the sign of font sizes and widths. The
        // ratio has to be set before the height and width are converted below.
        ctx.xNum = std::abs(static_cast<int64_t>(d->viewportExt.cx));
        ctx.xDen = std::abs(static_cast<int64_t>(d->windowExt.cx));
        ctx.yNum = std::abs(static_cast<int64_t>(d->viewportExt.cy));
        ctx.yDen = std::abs(static_cast<int64_t>(d->windowExt.cy));
        // One zero extent resets both axes to 1 / 1, because each number serves as a divisor in
        // one direction or the other.
        if (!ctx.xNum || !ctx.xDen || !ctx.yNum || !ctx.yDen) ctx.xNum = ctx.xDen = ctx.yNum = ctx.yDen = 1;
    }
    const LOGFONTA &log = f->log;
    FontRequest r;
    r.face = f->face;
    // The sign of lfHeight survives the conversion. A height of -12 at scale 1 / 100 truncates to
    // 0 and becomes -1, while a requested height of 0 is passed on as 0.
    const int64_t h = ctx.ToDeviceY(log.lfHeight);
    // A height that maps below one pixel is still a font of one pixel.
    r.height = static_cast<int32_t>(std::clamp<int64_t>(h == 0 && log.lfHeight ? (log.lfHeight < 0 ? -1 : 1) : h,
                                                        -16384, 16384));
    r.width = static_cast<int32_t>(std::clamp<int64_t>(ctx.ToDeviceX(std::abs(static_cast<int64_t>(log.lfWidth))),
                                                       0, 16384));
    r.weight = log.lfWeight;
    r.italic = log.lfItalic != 0;
    r.pitchAndFamily = log.lfPitchAndFamily;
    // Mono is requested for low-depth surfaces as well as for fonts that ask for no antialiasing,
    // so the target affects which font is realized.
    r.mono = s->bits <= 8 || s->mono || log.lfQuality == NONANTIALIASED_QUALITY;
    ctx.font = RealizeFont(r);
    ctx.underline = log.lfUnderline != 0;
    ctx.strikeOut = log.lfStrikeOut != 0;
    return ctx.font != nullptr;
}

RECT SurfaceRect(const Surface &s) { return RECT{0, 0, s.width, s.height}; }

RECT Intersect(const RECT &a, const RECT &b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

RECT RectToDevice(HDC dc, const RECT &r) {
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    PxwLPtoDP(dc, p, 2);
    // A mapping with a negative extent swaps the corners, so they are sorted again after
    // conversion.
    return RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                std::max(p[0].y, p[1].y)};
}

std::vector<uint32_t> DecodeAnsi(const char *text, size_t count) {
    std::vector<uint32_t> out(count);
    // The cast to uint8_t stops bytes from 0x80 up from being sign-extended where char is signed.
    // One unit per byte also keeps units in step with the caller's advances.
    for (size_t i = 0; i < count; ++i) out[i] = Cp1252ToUnicode(static_cast<uint8_t>(text[i]));
    return out;
}

std::vector<uint32_t> DecodeUtf16(const WCHAR *text, size_t count) {
    std::vector<uint32_t> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = text[i];
        // Joins a high surrogate only with a low one inside count, so a pair cut by the end stays
        // unpaired. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

size_t AnsiLength(const char *text) { return std::strlen(text); }

size_t Utf16Length(const WCHAR *text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

void FillDevice(const TextContext &ctx, const RECT &r, COLORREF colour, const RECT &clip) {
    const Surface &s = *ctx.surface;
    FillRows(s, r.left, r.top, r.right, r.bottom, s.FromColour(ColourFromRef(colour)), clip);
}

void DrawGlyphs(const TextContext &ctx, const uint32_t *glyphs, const int32_t *penX, const int32_t *penY, size_t n,
                int32_t x, int32_t baseline, COLORREF colour, const RECT &clip) {
    const Surface &s = *ctx.surface;
    const RECT c = Intersect(clip, SurfaceRect(s));
    if (c.left >= c.right || c.top >= c.bottom) return;
    const Colour col = ColourFromRef(colour);
    const uint32_t solid = s.FromColour(col);
    for (size_t i = 0; i < n; ++i) {
        const Glyph &g = ctx.font->GetGlyph(glyphs[i]);
        // The glyph's left is added to the pen and its top subtracted from the baseline, as device
        // y grows downwards. Sums are 64-bit, so far-off pens are clipped instead of wrapping.
        const int64_t gx = static_cast<int64_t>(x) + penX[i] + g.left;
        const int64_t gy = static_cast<int64_t>(baseline) + penY[i] - g.top;
        // Clipping is done once per glyph by narrowing its row and column ranges. A glyph 8 wide
        // at gx = -3 with the clip starting at 0 draws columns 3 to 7; one wholly outside has
        // empty ranges.
        const int64_t r0 = std::max<int64_t>(0, c.top - gy), r1 = std::min<int64_t>(g.rows, c.bottom - gy);
        const int64_t q0 = std::max<int64_t>(0, c.left - gx), q1 = std::min<int64_t>(g.width, c.right - gx);
        for (int64_t r = r0; r < r1; ++r) {
            const uint8_t *cov = g.coverage.data() + static_cast<size_t>(r) * g.width;
            const auto py = static_cast<int32_t>(gy + r);
            for (int64_t q = q0; q < q1; ++q) {
                const unsigned a = cov[q];
                if (!a) continue;
                const auto px = static_cast<int32_t>(gx + q);
                // Full coverage skips reading the surface; other values convert the existing pixel
                // to a Colour, mix it and convert back.
                if (a == 255)
                    s.Put(px, py, solid);
                else
                    s.Put(px, py, s.FromColour(Mix(s.ToColour(s.Get(px, py)), col, a)));
            }
        }
    }
}

void DrawUnderline(const TextContext &ctx, int32_t x0, int32_t x1, int32_t baseline, COLORREF colour,
                   const RECT &clip) {
    const RealFont &f = *ctx.font;
    // The offset runs down from the baseline, whereas the strike-out offset in DrawDecorations
    // runs up.
    const int64_t top = static_cast<int64_t>(baseline) + f.underlineOffset;
    FillRows(*ctx.surface, x0, top, x1, top + f.underlineThickness, ctx.surface->FromColour(ColourFromRef(colour)),
             clip);
}

void DrawDecorations(const TextContext &ctx, int32_t x0, int32_t x1, int32_t baseline, COLORREF colour,
                     const RECT &clip) {
    if (ctx.underline) DrawUnderline(ctx, x0, x1, baseline, colour, clip);
    if (ctx.strikeOut) {
        const RealFont &f = *ctx.font;
        const int64_t top = static_cast<int64_t>(baseline) - f.strikeOffset;
        FillRows(*ctx.surface, x0, top, x1, top + f.strikeThickness, ctx.surface->FromColour(ColourFromRef(colour)),
                 clip);
    }
}

}  // namespace pxw

using namespace pxw;

extern "C" {

HFONT PxwCreateFontIndirectA(const LOGFONTA *font) {
    GdiLock lock(GdiMutex());
    if (!font || HookFails("CreateFontIndirectA")) return nullptr;
    LOGFONTA log = *font;
    // Terminates the copy, since the caller's array may be full and the loop below stops only at a
    // zero.
    log.lfFaceName[LF_FACESIZE - 1] = 0;
    std::string face;
    for (size_t i = 0; log.lfFaceName[i]; ++i)
        AppendUtf8(face, Cp1252ToUnicode(static_cast<uint8_t>(log.lfFaceName[i])));
    return AddFont(log, std::move(face));
}

HFONT PxwCreateFontIndirectW(const LOGFONTW *font) {
    GdiLock lock(GdiMutex());
    if (!font || HookFails("CreateFontIndirectW")) return nullptr;
    LOGFONTA log = Narrow(*font);
    size_t n = 0;
    while (n < LF_FACESIZE - 1 && font->lfFaceName[n]) ++n;
    std::string face;
    for (uint32_t c : DecodeUtf16(font->lfFaceName, n)) AppendUtf8(face, c);
    size_t k = 0;
    // Narrowing goes unit by unit, giving one byte per UTF-16 unit, while the UTF-8 face above
    // joins surrogate pairs first.
    for (size_t i = 0; i < n; ++i) log.lfFaceName[k++] = static_cast<char>(UnicodeToCp1252(font->lfFaceName[i]));
    log.lfFaceName[k] = 0;
    return AddFont(log, std::move(face));
}

HFONT PxwCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                     DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                     DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    GdiLock lock(GdiMutex());
    if (HookFails("CreateFontA")) return nullptr;
    LOGFONTA log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = static_cast<BYTE>(italic);
    log.lfUnderline = static_cast<BYTE>(underline);
    log.lfStrikeOut = static_cast<BYTE>(strikeOut);
    log.lfCharSet = static_cast<BYTE>(charSet);
    log.lfOutPrecision = static_cast<BYTE>(outPrecision);
    log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The structure is zeroed and the copy stops one byte short, so a long name is cut but remains
    // terminated.
    if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    // The inner call takes the GDI lock again on the same thread, so the mutex must be recursive.
    // It also checks its own failure hook, which can therefore fail this call too.
    return PxwCreateFontIndirectA(&log);
}

int PxwAddFontFile(LPCSTR path) { return path ? PinFontFile(path) : 0; }

UINT PxwSetTextAlign(HDC dc, UINT align) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    if (!d) return GDI_ERROR;
    const UINT previous = d->textAlign;
    // Stored unchecked; the bits are interpreted when text is drawn.
    d->textAlign = align;
    return previous;
}

UINT PxwGetTextAlign(HDC dc) {
    GdiLock lock(GdiMutex());
    DcObj *d = GetDc(dc);
    return d ? d->textAlign : GDI_ERROR;
}

BOOL PxwExtTextOutA(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx) {
    GdiLock lock(GdiMutex());
    // Null text is accepted with a count of 0, which lets callers use ETO_OPAQUE just to fill the
    // rectangle.
    if (count && !text) return FALSE;
    Decoded d;
    if (options & ETO_GLYPH_INDEX)
        d.units.assign(reinterpret_cast<const uint8_t *>(text), reinterpret_cast<const uint8_t *>(text) + count);
    else
        d.units = DecodeAnsi(text, count);
    d.glyphIndices = (options & ETO_GLYPH_INDEX) != 0;
    return ExtTextOutUnits(dc, x, y, options, rect, d, dx);
}

BOOL PxwExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count, const INT *dx) {
    GdiLock lock(GdiMutex());
    if (count && !text) return FALSE;
    Decoded d;
    d.glyphIndices = (options & ETO_GLYPH_INDEX) != 0;
    if (d.glyphIndices) {
        d.units.assign(text, text + count);
    } else {
        d.units = DecodeUtf16(text, count);
        // Records which code points came from two UTF-16 units, as the caller's advances are
        // counted in units.
        for (uint32_t u : d.units) d.spans.push_back(u >= 0x10000 ? 2 : 1);
    }
    return ExtTextOutUnits(dc, x, y, options, rect, d, dx);
}

BOOL PxwTextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    // The sign is tested before the cast, which would turn -1 into a huge count.
    return count >= 0 && PxwExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL PxwTextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    return count >= 0 && PxwExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL PxwGetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE *size) {
    GdiLock lock(GdiMutex());
    if (count < 0 || (count && !text)) return FALSE;
    return TextExtent(dc, DecodeAnsi(text, static_cast<size_t>(count)), size);
}

BOOL PxwGetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE *size) {
    GdiLock lock(GdiMutex());
    if (count < 0 || (count && !text)) return FALSE;
    return TextExtent(dc, DecodeUtf16(text, static_cast<size_t>(count)), size);
}

BOOL PxwGetTextMetricsA(HDC dc, TEXTMETRICA *tm) {
    GdiLock lock(GdiMutex());
    TextContext ctx;
    // Checks tm before opening the context, and leaves the caller's structure untouched on
    // failure.
    if (!tm || !OpenTextContext(dc, ctx)) return FALSE;
    const RealFont &f = *ctx.font;
    *tm = TEXTMETRICA{};
    tm->tmHeight = ClampLong(ctx.ToLogicalY(f.Height()));
    tm->tmAscent = ClampLong(ctx.ToLogicalY(f.ascent));
    tm->tmDescent = ClampLong(ctx.ToLogicalY(f.descent));
    tm->tmInternalLeading = ClampLong(ctx.ToLogicalY(f.internalLeading));
    tm->tmExternalLeading = ClampLong(ctx.ToLogicalY(f.externalLeading));
    tm->tmAveCharWidth = ClampLong(ctx.ToLogicalX(f.aveCharWidth));
    tm->tmMaxCharWidth = ClampLong(ctx.ToLogicalX(f.maxCharWidth));
    tm->tmWeight = f.weight;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f.italic ? 1 : 0;
    tm->tmUnderlined = ctx.underline ? 1 : 0;
    tm->tmStruckOut = ctx.strikeOut ? 1 : 0;
    // TMPF_FIXED_PITCH (1) is set for variable-pitch fonts; 2 vector, 4 TrueType.
    const FontObj *fo = GetFont(ctx.dc->font);
    // The family nibble comes from the requested LOGFONTA, the low bits from the realized font. A
    // variable-pitch font requested as FF_SWISS (0x20) gives 0x27.
    tm->tmPitchAndFamily =
        static_cast<BYTE>((f.fixedPitch ? 0 : 1) | 2 | 4 | ((fo ? fo->log.lfPitchAndFamily : FF_SWISS) & 0xF0));
    tm->tmCharSet = ANSI_CHARSET;
    return TRUE;
}

int PxwGetTextFaceA(HDC dc, int count, LPSTR name) {
    GdiLock lock(GdiMutex());
    TextContext ctx;
    if (!OpenTextContext(dc, ctx)) return 0;
    const std::string &face = ctx.font->family;
    // The size query counts the terminator, but the copying path returns the length without it.
    if (!name) return static_cast<int>(face.size() + 1);
    if (count <= 0) return 0;
    // Reserves a byte for the zero: a count of 5 and the family Arial store "Aria" and return 4.
    const size_t n = std::min(face.size(), static_cast<size_t>(count) - 1);
    std::memcpy(name, face.data(), n);
    name[n] = 0;
    return static_cast<int>(n);
}

}  // extern "C"
