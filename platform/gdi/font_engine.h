// Fonts made real: a LOGFONT request matched to a font file (the pinned
// files first, then fontconfig), opened with FreeType at a pixel size, its
// metrics and its rendered glyphs.
//
// Everything here belongs to the calling thread: each thread has its own
// FreeType library, open faces, realized fonts and glyphs, so threads draw
// text side by side with nothing shared but the list of pinned files and
// fontconfig (both behind one lock, and asked only when a thread meets a
// request it has not matched before).
#ifndef PX_PLATFORM_GDI_FONT_ENGINE_H
#define PX_PLATFORM_GDI_FONT_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pxw {

// A font as the device sees it: sizes in device pixels.
struct FontRequest {
    std::string face;  // UTF-8; empty: the family bits decide
    int32_t height = 0;  // < 0 em, > 0 cell height, 0 a cell of kDefaultCellHeight
    int32_t width = 0;   // average character width; 0: as the face has it
    int32_t weight = 400;
    bool italic = false;
    uint8_t pitchAndFamily = 0;
    bool mono = false;  // bilevel glyphs
};

inline constexpr int32_t kDefaultCellHeight = 16;

// One rendered glyph: coverage bytes (0..255; bilevel glyphs use 0 and 255)
// of `width` x `rows` pixels, row 0 at `top` pixels above the baseline and
// column 0 at `left` pixels right of the pen.
struct Glyph {
    int32_t left = 0, top = 0;
    uint32_t width = 0, rows = 0;
    int32_t advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;
};

class RealFont {
public:
    virtual ~RealFont() = default;
    // Metrics in whole pixels, as TEXTMETRIC gives them: height = ascent +
    // descent, internal leading = height - em.
    int32_t ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int32_t aveCharWidth = 0, maxCharWidth = 0, weight = 400;
    bool italic = false, fixedPitch = false;
    // Underline and strike-out strokes: the first row below (underline) or
    // above (strike-out: its top row) the baseline, and their thickness.
    int32_t underlineOffset = 1, underlineThickness = 1;
    int32_t strikeOffset = 4, strikeThickness = 1;
    std::string family;  // of the face the request matched

    int32_t Height() const { return ascent + descent; }
    // The glyph of a Unicode code point (0 when the face lacks it).
    virtual uint32_t GlyphIndex(uint32_t codePoint) = 0;
    // A glyph by index, rendered once and kept; never null.
    virtual const Glyph &GetGlyph(uint32_t glyphIndex) = 0;
};

// The calling thread's font for the request; null when no font file can be
// found or opened.
std::shared_ptr<RealFont> RealizeFont(const FontRequest &request);

// Adds every face of a font file to the pinned fonts; the number added.
int PinFontFile(const std::string &path);

// Appends a code point to UTF-8 text.
void AppendUtf8(std::string &out, uint32_t codePoint);

// Windows-1252 byte to Unicode (the bytes that code page leaves undefined
// keep their value).
uint32_t Cp1252ToUnicode(uint8_t byte);
// The best Windows-1252 byte for a code point; '?' when there is none.
uint8_t UnicodeToCp1252(uint32_t codePoint);

}  // namespace pxw

#endif
