// Text records: the opaque rectangle, the glyphs of the selected font laid
// out from the reference point by the text alignment, the background of
// OPAQUE mode, underline and strike-out, and the current position of
// TA_UPDATECP. Glyphs are drawn upright at the device size of the font, as
// the layer's ExtTextOut draws them; escapement and turning transforms move
// the reference point only.
#include "gdi/font_engine.h"
#include "gdi/play/play_dc.h"
#include "gdi/text_draw.h"

#include "core/checked_convert.h"

#include <algorithm>
#include <cmath>

namespace pxw::play {

using raster::Paint;
using raster::PixelBox;

namespace {

constexpr uint32_t kOpaque = 2, kClipped = 4;
constexpr uint32_t kUpdateCp = 1, kRight = 2, kCenter = 6, kBottom = 8, kBaseline = 24;

int32_t Round(double v) {
    return static_cast<int32_t>(TruncateClamped(std::floor(v + 0.5), -(int64_t{1} << 30), int64_t{1} << 30));
}

// Fonts of more pixels than this are not drawn: every glyph is rendered
// whole before it is clipped, and a picture scaled up that far would make
// each one a bitmap of megabytes.
constexpr int32_t kMaxFontPixels = 1024;

// A logical font size in device pixels, its sign kept (negative heights
// ask for the em, positive ones for the cell); never rounded to 0 from a
// size that was not 0; -1 (no text) beyond kMaxFontPixels.
int32_t DeviceSize(int32_t logical, double scale) {
    if (logical == 0) return 0;
    const double v = std::floor(std::fabs(static_cast<double>(logical)) * scale + 0.5);
    if (!(v <= kMaxFontPixels)) return INT32_MIN;
    const int32_t m = std::max(1, static_cast<int32_t>(v));
    return logical < 0 ? -m : m;
}

}  // namespace

void PlayDc::DrawTextRun(const TextRun &run) {
    if (inPath_) return;  // text outlines in paths are not drawn
    Prepare();
    canvas_.SetRop2(13);
    PixelBox box = canvas_.Box();
    if (run.hasRect && (run.options & (kOpaque | kClipped))) {
        const PixelBox r = DeviceBox(run.rectA, run.rectB);
        if (run.options & kOpaque) {
            Paint back;
            back.kind = Paint::Kind::Solid;
            back.value = Raw(state_.back);
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, canvas_.Target().height); ++y)
                canvas_.FillSpan(y, r.left, r.right, back);
        }
        if (run.options & kClipped)
            box = {std::max(box.left, r.left), std::max(box.top, r.top), std::min(box.right, r.right),
                   std::min(box.bottom, r.bottom)};
    }
    if (run.codes.empty()) return;
    const Affine full = Full();
    const double sx = std::hypot(full.a, full.b), sy = std::hypot(full.c, full.d);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    const FontDef &f = state_.font;
    FontRequest request;
    for (char16_t c : f.face) AppendUtf8(request.face, c);
    request.height = DeviceSize(f.height, sy);
    request.width = DeviceSize(std::abs(f.width), sx);
    if (request.height == INT32_MIN || request.width == INT32_MIN) return;
    request.weight = f.weight;
    request.italic = f.italic != 0;
    request.pitchAndFamily = f.pitchAndFamily;
    // Bilevel glyphs where the layer's ExtTextOut would draw them.
    const Surface &target = canvas_.Target();
    request.mono = target.bits <= 8 || target.mono || f.quality == 3;  // NONANTIALIASED_QUALITY
    const std::shared_ptr<RealFont> font = RealizeFont(request);
    if (!font) return;
    // Glyphs and their advances in device pixels.
    std::vector<uint32_t> glyphs;
    std::vector<double> advances;
    for (size_t i = 0; i < run.codes.size(); ++i) {
        uint32_t code = run.codes[i];
        size_t units = 1;
        if (!run.glyphs && !run.ansi && code >= 0xD800 && code < 0xDC00 && i + 1 < run.codes.size() &&
            run.codes[i + 1] >= 0xDC00 && run.codes[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (run.codes[i + 1] - 0xDC00);
            units = 2;
        }
        const uint32_t glyph = run.glyphs ? code : font->GlyphIndex(run.ansi ? Cp1252ToUnicode(static_cast<uint8_t>(code)) : code);
        double advance = 0;
        if (!run.dx.empty()) {
            for (size_t k = 0; k < units && i + k < run.dx.size(); ++k) advance += run.dx[i + k] * sx;
        } else {
            advance = font->GetGlyph(glyph).advance;
        }
        glyphs.push_back(glyph);
        advances.push_back(std::isfinite(advance) ? std::clamp(advance, -1e6, 1e6) : 0);
        i += units - 1;
    }
    double total = 0;
    for (double a : advances) total += a;
    const uint32_t align = state_.textAlign;
    const Pt ref = ToDevice((align & kUpdateCp) ? state_.current : run.reference);
    double x0 = ref.x;
    if ((align & kCenter) == kCenter)
        x0 -= total / 2;
    else if (align & kRight)
        x0 -= total;
    // TA_TOP puts the cell's top at the reference point, TA_BOTTOM its bottom.
    double baseline = ref.y;
    if ((align & kBaseline) != kBaseline) baseline += (align & kBottom) ? -font->descent : font->ascent;
    const int32_t base = Round(baseline);
    auto fill = [&](double left, double right, int32_t top, int32_t bottom, uint32_t value) {
        Paint p;
        p.kind = Paint::Kind::Solid;
        p.value = value;
        const int32_t l = std::max(Round(std::min(left, right)), box.left), r = std::min(Round(std::max(left, right)), box.right);
        for (int32_t y = std::max(top, box.top); y < std::min(bottom, box.bottom); ++y) canvas_.FillSpan(y, l, r, p);
    };
    if (state_.bkMode == OPAQUE) fill(x0, x0 + total, base - font->ascent, base + font->descent, Raw(state_.back));
    // Glyphs as the layer's ExtTextOut draws them (coverage blended), once
    // through each rectangle of the clip.
    // Glyphs piled on the visible pixels stop at a budget of a few times
    // the surface's area: a record of many glyphs at one spot draws each
    // pixel at most that often.
    const double area = static_cast<double>(box.right - box.left) * std::max(0, box.bottom - box.top);
    double budget = 16 * std::max(0.0, area) + 65536;
    TextContext ctx;
    ctx.surface = const_cast<Surface *>(&canvas_.Target());  // drawn through Put, as every layer call draws
    ctx.font = font;
    const int32_t zero = 0;
    double pen = x0;
    for (size_t i = 0; i < glyphs.size() && budget > 0; pen += advances[i], ++i) {
        const Glyph &g = font->GetGlyph(glyphs[i]);
        const int64_t gx = static_cast<int64_t>(Round(pen)) + g.left, gy = static_cast<int64_t>(base) - g.top;
        const int64_t l = std::max<int64_t>(gx, box.left), r = std::min<int64_t>(gx + g.width, box.right);
        const int64_t t = std::max<int64_t>(gy, box.top), b = std::min<int64_t>(gy + g.rows, box.bottom);
        if (l >= r || t >= b) continue;
        budget -= static_cast<double>(r - l) * static_cast<double>(b - t);
        const int32_t at = Round(pen);
        // Once through each rectangle of the clip.
        auto draw = [&](int32_t cl, int32_t ct, int32_t cr, int32_t cb) {
            const RECT rc{std::max(cl, static_cast<int32_t>(l)), std::max(ct, static_cast<int32_t>(t)),
                          std::min(cr, static_cast<int32_t>(r)), std::min(cb, static_cast<int32_t>(b))};
            if (rc.left < rc.right && rc.top < rc.bottom)
                DrawGlyphs(ctx, &glyphs[i], &zero, &zero, 1, at, base, state_.text, rc);
        };
        if (!state_.clipped) {
            draw(box.left, box.top, box.right, box.bottom);
        } else {
            for (const raster::Band &band : state_.clip.Bands()) {
                if (band.bottom <= t || band.top >= b) continue;
                for (const raster::Span &sp : band.spans) draw(sp.x0, band.top, sp.x1, band.bottom);
            }
        }
    }
    const uint32_t ink = Raw(state_.text);
    if (f.underline)
        fill(x0, x0 + total, base + font->underlineOffset, base + font->underlineOffset + font->underlineThickness, ink);
    if (f.strikeOut)
        fill(x0, x0 + total, base - font->strikeOffset, base - font->strikeOffset + font->strikeThickness, ink);
    if (align & kUpdateCp) {
        // The current position moves past the text (left or right aligned).
        const double moved = (align & kCenter) == kCenter ? 0 : ((align & kRight) ? -total : total);
        state_.current = raster::Inverse(full).Apply({ref.x + moved, ref.y});
    }
}

}  // namespace pxw::play
