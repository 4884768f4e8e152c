// DrawTextEx: text laid out in lines inside a rectangle (line breaks, word
// wrapping, tab stops, & prefixes, alignment, end ellipses) and drawn with
// the DC's font, or only measured with DT_CALCRECT. Measuring and drawing go
// through the same layout, so a measured rectangle holds exactly what is
// drawn from it.
#include "gdi/text_draw.h"

#include <algorithm>

namespace pxw {
namespace {

struct Char {
    uint32_t cp;
    bool underline;  // the character after a single '&'
};

struct Line {
    std::vector<Char> chars;
};

// A line placed: glyphs with their pen offsets, the prefix underlines, and
// the width from the pen's start to the end of the last advance.
struct PlacedLine {
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> penX;
    std::vector<std::pair<int32_t, int32_t>> underlines;
    int64_t width = 0;
};

bool IsBreakingSpace(uint32_t cp) { return cp == ' '; }

class Layout {
public:
    Layout(RealFont &font, UINT format, int64_t tabWidth) : font_(font), format_(format), tabWidth_(tabWidth) {}

    // The pen after character c at pen x (x counted from the line's start).
    int64_t Advance(int64_t x, const Char &c) const {
        if (c.cp == '\t' && (format_ & DT_EXPANDTABS)) return tabWidth_ > 0 ? (x / tabWidth_ + 1) * tabWidth_ : x;
        if (c.cp < 0x20) return x;  // other controls take no room
        return x + font_.GetGlyph(font_.GlyphIndex(c.cp)).advance;
    }

    int64_t Width(const std::vector<Char> &chars, size_t begin, size_t end) const {
        int64_t x = 0;
        for (size_t i = begin; i < end; ++i) x = Advance(x, chars[i]);
        return x;
    }

    // Greedy wrapping at spaces: a line ends at the last space before the
    // first character that passes the width; the spaces there are dropped.
    // A word wider than the whole width stays whole on its own line.
    void Wrap(const std::vector<Char> &para, int64_t width, std::vector<Line> &out) const {
        size_t start = 0;
        const size_t n = para.size();
        do {
            int64_t x = 0;
            size_t end = n, next = n;
            bool word = false;
            ptrdiff_t brk = -1;
            for (size_t j = start; j < n; ++j) {
                if (IsBreakingSpace(para[j].cp)) {
                    if (word) brk = static_cast<ptrdiff_t>(j);
                    x = Advance(x, para[j]);
                    continue;
                }
                const int64_t after = Advance(x, para[j]);
                if (after > width && brk >= 0) {
                    end = static_cast<size_t>(brk);
                    next = end;
                    while (next < n && IsBreakingSpace(para[next].cp)) ++next;
                    break;
                }
                word = true;
                x = after;
            }
            out.push_back(Line{std::vector<Char>(para.begin() + static_cast<ptrdiff_t>(start),
                                                 para.begin() + static_cast<ptrdiff_t>(end))});
            start = next;
        } while (start < n);
    }

    // Cuts a line that passes the width and ends it with "...", which fits
    // unless the width holds not even that.
    void EndEllipsis(Line &line, int64_t width) const {
        // The pen after each character, once: the cut is found in one pass.
        std::vector<int64_t> pen(line.chars.size() + 1, 0);
        for (size_t i = 0; i < line.chars.size(); ++i) pen[i + 1] = Advance(pen[i], line.chars[i]);
        if (pen.back() <= width) return;
        const Char dot{'.', false};
        const std::vector<Char> dots(3, dot);
        const int64_t dotsWidth = Width(dots, 0, 3);
        size_t keep = line.chars.size();
        while (keep > 0 && pen[keep] + dotsWidth > width) --keep;
        line.chars.resize(keep);
        line.chars.insert(line.chars.end(), dots.begin(), dots.end());
    }

    PlacedLine Place(const Line &line) const {
        PlacedLine p;
        int64_t x = 0;
        for (const Char &c : line.chars) {
            const int64_t after = Advance(x, c);
            if (c.cp >= 0x20) {
                p.glyphs.push_back(font_.GlyphIndex(c.cp));
                p.penX.push_back(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)));
                if (c.underline)
                    p.underlines.emplace_back(static_cast<int32_t>(std::clamp<int64_t>(x, 0, INT32_MAX / 2)),
                                              static_cast<int32_t>(std::clamp<int64_t>(after, 0, INT32_MAX / 2)));
            }
            x = after;
        }
        p.width = x;
        return p;
    }

private:
    RealFont &font_;
    UINT format_;
    int64_t tabWidth_;
};

// '&' marks the next character (underlined unless hidden); "&&" is one '&';
// a '&' at the end is dropped.
std::vector<Char> ApplyPrefixes(const std::vector<uint32_t> &text, UINT format) {
    std::vector<Char> out;
    out.reserve(text.size());
    const bool prefixes = !(format & DT_NOPREFIX);
    const bool show = !(format & DT_HIDEPREFIX);
    for (size_t i = 0; i < text.size(); ++i) {
        if (prefixes && text[i] == '&') {
            if (i + 1 >= text.size()) break;
            ++i;
            out.push_back(Char{text[i], show && text[i] != '&'});
            continue;
        }
        out.push_back(Char{text[i], false});
    }
    return out;
}

// Paragraphs split at CR LF, CR or LF; with DT_SINGLELINE the breaks are dropped.
std::vector<std::vector<Char>> Paragraphs(const std::vector<Char> &chars, UINT format) {
    std::vector<std::vector<Char>> out(1);
    for (size_t i = 0; i < chars.size(); ++i) {
        const uint32_t c = chars[i].cp;
        if (c != '\r' && c != '\n') {
            out.back().push_back(chars[i]);
            continue;
        }
        if (format & DT_SINGLELINE) continue;
        if (c == '\r' && i + 1 < chars.size() && chars[i + 1].cp == '\n') ++i;
        out.emplace_back();
    }
    return out;
}

int DrawTextUnits(HDC dc, const std::vector<uint32_t> &text, RECT *rect, UINT format, DRAWTEXTPARAMS *params) {
    TextContext ctx;
    if (!rect || !OpenTextContext(dc, ctx)) return 0;
    if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
    RealFont &font = *ctx.font;
    // With DT_TABSTOP, bits 8 to 15 give the tab length in characters.
    int64_t tabChars = 8;
    if (format & DT_TABSTOP) {
        tabChars = (format >> 8) & 0xFF;
        format &= ~0xFF00u;
    }
    if (params && params->iTabLength > 0) tabChars = params->iTabLength;
    const int64_t leftMargin = params ? ctx.ToDeviceX(params->iLeftMargin) : 0;
    const int64_t rightMargin = params ? ctx.ToDeviceX(params->iRightMargin) : 0;
    if (params) params->uiLengthDrawn = static_cast<UINT>(text.size());

    const RECT box = RectToDevice(dc, *rect);
    const int64_t width = static_cast<int64_t>(box.right) - box.left - leftMargin - rightMargin;
    Layout layout(font, format, tabChars * font.aveCharWidth);

    std::vector<Line> lines;
    if (!text.empty()) {
        const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
        for (std::vector<Char> &para : Paragraphs(ApplyPrefixes(text, format), format)) {
            if (wrap)
                layout.Wrap(para, width, lines);
            else
                lines.push_back(Line{std::move(para)});
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
        for (Line &l : lines) layout.EndEllipsis(l, width);

    const int64_t lineHeight = font.Height() + ((format & DT_EXTERNALLEADING) ? font.externalLeading : 0);
    const int64_t textHeight = lineHeight * static_cast<int64_t>(lines.size());
    std::vector<PlacedLine> placed;
    placed.reserve(lines.size());
    int64_t widest = 0;
    for (const Line &l : lines) {
        placed.push_back(layout.Place(l));
        widest = std::max(widest, placed.back().width);
    }

    if (format & DT_CALCRECT) {
        const int64_t right = rect->left + ctx.ToLogicalX(leftMargin + widest + rightMargin);
        const int64_t bottom = rect->top + ctx.ToLogicalY(textHeight);
        rect->right = static_cast<LONG>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX));
        rect->bottom = static_cast<LONG>(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX));
        return static_cast<int>(std::clamp<int64_t>(ctx.ToLogicalY(textHeight), 0, INT32_MAX));
    }

    // Vertical placement applies to a single line, as in USER.
    int64_t top = box.top;
    int64_t result = textHeight;
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
        const int64_t boxHeight = static_cast<int64_t>(box.bottom) - box.top;
        const int64_t offset = (format & DT_VCENTER) ? (boxHeight - textHeight) / 2 : boxHeight - textHeight;
        top += offset;
        result = offset + textHeight;
    }
    const RECT all = SurfaceRect(*ctx.surface);
    const RECT clip = (format & DT_NOCLIP) ? all : Intersect(all, box);
    const COLORREF colour = ctx.dc->text;
    for (size_t k = 0; k < placed.size(); ++k) {
        const PlacedLine &p = placed[k];
        int64_t x = box.left + leftMargin;
        if (format & DT_CENTER)
            x += (width - p.width) / 2;
        else if (format & DT_RIGHT)
            x += width - p.width;
        const int64_t y = top + lineHeight * static_cast<int64_t>(k);
        const auto cx = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 4, INT32_MAX / 4));
        const auto cy = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 4, INT32_MAX / 4));
        const auto cw = static_cast<int32_t>(std::clamp<int64_t>(p.width, 0, INT32_MAX / 4));
        const int32_t baseline = cy + font.ascent;
        if (ctx.dc->bkMode == OPAQUE && cw > 0)
            FillDevice(ctx, RECT{cx, cy, cx + cw, cy + font.Height()}, ctx.dc->back, clip);
        if (!(format & DT_PREFIXONLY)) {
            const std::vector<int32_t> rise(p.glyphs.size(), 0);
            DrawGlyphs(ctx, p.glyphs.data(), p.penX.data(), rise.data(), p.glyphs.size(), cx, baseline, colour, clip);
            if (cw > 0) DrawDecorations(ctx, cx, cx + cw, baseline, colour, clip);
        }
        for (const auto &u : p.underlines) DrawUnderline(ctx, cx + u.first, cx + u.second, baseline, colour, clip);
    }
    return static_cast<int>(std::clamp<int64_t>(ctx.ToLogicalY(result), 0, INT32_MAX));
}

}  // namespace
}  // namespace pxw

using namespace pxw;

extern "C" {

int PxwDrawTextExA(HDC dc, LPCSTR text, int count, RECT *rect, UINT format, DRAWTEXTPARAMS *params) {
    GdiLock lock(GdiMutex());
    if (!text) return 0;
    const size_t n = count < 0 ? AnsiLength(text) : static_cast<size_t>(count);
    return DrawTextUnits(dc, DecodeAnsi(text, n), rect, format, params);
}

int PxwDrawTextExW(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format, DRAWTEXTPARAMS *params) {
    GdiLock lock(GdiMutex());
    if (!text) return 0;
    const size_t n = count < 0 ? Utf16Length(text) : static_cast<size_t>(count);
    return DrawTextUnits(dc, DecodeUtf16(text, n), rect, format, params);
}

int PxwDrawTextA(HDC dc, LPCSTR text, int count, RECT *rect, UINT format) {
    return PxwDrawTextExA(dc, text, count, rect, format, nullptr);
}

int PxwDrawTextW(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format) {
    return PxwDrawTextExW(dc, text, count, rect, format, nullptr);
}

}  // extern "C"
