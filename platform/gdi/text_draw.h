// What the layer's text calls share: font objects of the handle table, the
// DC's font made real at its device size, text decoding, and glyphs and
// fills composed onto the DC's surface in device pixels.
#ifndef PX_PLATFORM_GDI_TEXT_DRAW_H
#define PX_PLATFORM_GDI_TEXT_DRAW_H

#include "gdi/font_engine.h"
#include "gdi/gdi_state.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pxw {

FontObj *GetFont(HGDIOBJ h);
// The font every DC starts with (the SYSTEM_FONT stock object).
HFONT StockFont();
// GetObject of a font: LOGFONTA bytes copied (at most `bytes`), or the size
// needed when `buffer` is null.
int CopyLogFont(const FontObj &font, int bytes, void *buffer);

// One text call's view of a DC, gathered under the GDI lock.
struct TextContext {
    DcObj *dc = nullptr;
    Surface *surface = nullptr;
    std::shared_ptr<RealFont> font;
    bool underline = false, strikeOut = false;
    // Device pixels per logical unit on each axis, num / den (1 / 1 unless
    // the DC's map mode scales).
    int64_t xNum = 1, xDen = 1, yNum = 1, yDen = 1;

    int64_t ToDeviceX(int64_t v) const { return v * xNum / xDen; }
    int64_t ToDeviceY(int64_t v) const { return v * yNum / yDen; }
    int64_t ToLogicalX(int64_t v) const { return v * xDen / xNum; }
    int64_t ToLogicalY(int64_t v) const { return v * yDen / yNum; }
};

// False for a DC that is not live or whose font cannot be had.
bool OpenTextContext(HDC dc, TextContext &ctx);

// A logical rectangle in device pixels, normalized (left <= right, top <= bottom).
RECT RectToDevice(HDC dc, const RECT &r);
// The surface's whole area.
RECT SurfaceRect(const Surface &s);
RECT Intersect(const RECT &a, const RECT &b);

// Text to Unicode code points: ANSI as Windows-1252, wide text as UTF-16
// (an unpaired surrogate stays as it is).
std::vector<uint32_t> DecodeAnsi(const char *text, size_t count);
std::vector<uint32_t> DecodeUtf16(const WCHAR *text, size_t count);
// The length of NUL-terminated text.
size_t AnsiLength(const char *text);
size_t Utf16Length(const WCHAR *text);

// Fills device pixels of `r` within `clip` with a COLORREF.
void FillDevice(const TextContext &ctx, const RECT &r, COLORREF colour, const RECT &clip);
// Draws glyph i with its pen at (x + penX[i], baseline + penY[i]), within `clip`.
void DrawGlyphs(const TextContext &ctx, const uint32_t *glyphs, const int32_t *penX, const int32_t *penY, size_t n,
                int32_t x, int32_t baseline, COLORREF colour, const RECT &clip);
// The font's underline and strike-out strokes (as the context asks) across
// x0 .. x1 of the line whose baseline is given.
void DrawDecorations(const TextContext &ctx, int32_t x0, int32_t x1, int32_t baseline, COLORREF colour,
                     const RECT &clip);
// One underline stroke (of a prefixed character) across x0 .. x1.
void DrawUnderline(const TextContext &ctx, int32_t x0, int32_t x1, int32_t baseline, COLORREF colour,
                   const RECT &clip);

}  // namespace pxw

#endif
