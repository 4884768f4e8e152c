// Font matching (pinned files, then fontconfig), FreeType faces and sizes,
// glyph rendering, and the calling thread's caches of all three.
#include "gdi/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

namespace pxw {
namespace {

// Windows-1252's 0x80..0x9F; the five bytes it leaves undefined keep their value.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Folds ASCII letters only, so the bytes of longer UTF-8 sequences pass unchanged. Pinned names
// and requests both go through it and stay comparable.
std::string Lower(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// UTF-16 big-endian name-table bytes to UTF-8 (names of platform 3 are UTF-16BE).
std::string Utf16BeToUtf8(const FT_Byte *p, FT_UInt bytes) {
    std::string out;
    // Stepping by two with this bound drops an odd last byte instead of reading past the end.
    for (FT_UInt i = 0; i + 1 < bytes; i += 2) {
        uint32_t c = (static_cast<uint32_t>(p[i]) << 8) | p[i + 1];
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step then skips the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
            const uint32_t lo = (static_cast<uint32_t>(p[i + 2]) << 8) | p[i + 3];
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The defaults describe a regular upright face: weight on the 1 to 1000 scale, width class from 1
// to 9 with 5 as normal.
struct FaceStyle {
    int weight = 400;
    bool italic = false;
    int widthClass = 5;
    bool fixedPitch = false;
};

FaceStyle StyleOf(FT_Face face) {
    FaceStyle s;
    s.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    s.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    s.fixedPitch = FT_IS_FIXED_WIDTH(face);
    // The OS/2 table is finer than FreeType's bold flag and so overrides it, but only with values
    // in range. Version 0xFFFF marks a face without the table.
    if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) s.weight = os2->usWeightClass;
        if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) s.widthClass = os2->usWidthClass;
    }
    return s;
}

// Every family name a face answers to: the Windows family (name 1), the
// typographic family (name 16) and FreeType's own, lower-cased.
std::vector<std::string> FamilyNames(FT_Face face) {
    std::vector<std::string> names;
    if (face->family_name) names.push_back(Lower(face->family_name));
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
        if (n.name_id != TT_NAME_ID_FONT_FAMILY && n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
        std::string name;
        // Microsoft names are UTF-16; Macintosh Roman ones are taken byte for byte. Names in other
        // encodings are skipped, since they could not be compared with a request.
        if (n.platform_id == TT_PLATFORM_MICROSOFT)
            name = Utf16BeToUtf8(n.string, n.string_len);
        else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN)
            name.assign(reinterpret_cast<const char *>(n.string), n.string_len);
        else
            continue;
        name = Lower(name);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// One face of a pinned file. The index picks it within a collection, and the names are kept
// lower-cased for MatchFace.
struct PinnedFace {
    std::string path;
    int index = 0;
    std::vector<std::string> names;
    FaceStyle style;
};

// The process's pinned faces and fontconfig: one lock for both.
struct SharedFonts {
    std::mutex lock;
    std::vector<PinnedFace> pinned;
    unsigned generation = 0;  // bumped on every pin: threads drop their matches
    bool fontconfigReady = false;
};

SharedFonts &Shared() {
    static SharedFonts *s = new SharedFonts;  // never destroyed: threads may outlive static teardown
    return *s;
}

// Where a matched face lives. With `found` false the other members mean nothing.
struct FaceFile {
    std::string path;
    int index = 0;
    bool found = false;
};

// How far a face's style is from the request: italic first, then weight,
// then width (a condensed face is a poor stand-in for the regular one).
int StyleDistance(const FaceStyle &f, int weight, bool italic) {
    // Weights differ by at most 999 and widths add at most 400, so a wrong slant outweighs both.
    // For weight 700, a regular face of normal width scores 300 and a bold one of width class 3
    // scores 200, so the bold one wins.
    return (f.italic != italic ? 10000 : 0) + std::abs(f.weight - weight) + 100 * std::abs(f.widthClass - 5);
}

// Fontconfig's generic family for the LOGFONT family bits, or the pitch.
const char *GenericFamily(uint8_t pitchAndFamily) {
    // The high four bits choose the family. When they name none, the low two bits decide, where 1
    // is fixed pitch.
    switch (pitchAndFamily & 0xF0) {
    case 0x10: return "serif";
    case 0x20: return "sans-serif";
    case 0x30: return "monospace";
    case 0x40: return "cursive";
    case 0x50: return "fantasy";
    default: return (pitchAndFamily & 3) == 1 ? "monospace" : "sans-serif";
    }
}

// The caller must hold the shared lock, which guards both the ready flag and fontconfig itself.
// Called by MatchFace when no pinned face fits.
FaceFile MatchWithFontconfig(const FontRequest &r, bool bold) {
    FaceFile out;
    SharedFonts &s = Shared();
    if (!s.fontconfigReady) {
        // Started on first need. A failure leaves the flag clear, so the next request tries again.
        if (!FcInit()) return out;
        s.fontconfigReady = true;
        // Fontconfig's configuration and caches go at exit, not with the process.
        std::atexit([] {
            SharedFonts &shared = Shared();
            std::lock_guard<std::mutex> done(shared.lock);
            if (shared.fontconfigReady) FcFini();
            shared.fontconfigReady = false;
        });
    }
    FcPattern *p = FcPatternCreate();
    if (!p) return out;
    // The requested family goes in first and the generic one after it, so the generic serves as a
    // fallback.
    if (!r.face.empty()) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(r.face.c_str()));
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(GenericFamily(r.pitchAndFamily)));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if ((r.pitchAndFamily & 3) == 1) FcPatternAddInteger(p, FC_SPACING, FC_MONO);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by
    // them.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern *m = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!m) return out;
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The string belongs to the match pattern, so it is copied before that pattern is
        // destroyed.
        out.path = reinterpret_cast<const char *>(file);
        if (FcPatternGetInteger(m, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        out.index = index;
        out.found = true;
    }
    FcPatternDestroy(m);
    return out;
}

// Pinned files win over installed fonts whenever one carries the requested name, however far its
// style is. The generation is read under the same lock as the match, so RealizeFont can tell
// whether the result is still current.
FaceFile MatchFace(const FontRequest &r, unsigned *generation) {
    const bool bold = r.weight >= 600;
    SharedFonts &s = Shared();
    std::lock_guard<std::mutex> lock(s.lock);
    *generation = s.generation;
    const std::string want = Lower(r.face);
    const PinnedFace *best = nullptr;
    int bestDistance = 0;
    // A request without a face name cannot pick a pinned file.
    if (!want.empty()) {
        for (const PinnedFace &f : s.pinned) {
            if (std::find(f.names.begin(), f.names.end(), want) == f.names.end()) continue;
            const int d = StyleDistance(f.style, bold ? 700 : 400, r.italic);
            // Strictly less, so among equally close faces the one pinned first stays.
            if (!best || d < bestDistance) {
                best = &f;
                bestDistance = d;
            }
        }
    }
    // The pointer leads into the shared list, so the result is copied while the lock is still
    // held.
    if (best) return FaceFile{best->path, best->index, true};
    return MatchWithFontconfig(r, bold);
}

class FtFont;

// The calling thread's FreeType library and caches.
struct ThreadFonts {
    FT_Library library = nullptr;
    // Remembers that FreeType would not start, so it is not tried again on this thread.
    bool failed = false;
    // Faces stay open until the thread ends, since the fonts hold plain pointers to them.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<std::string, std::shared_ptr<FtFont>> fonts;  // by request
    std::map<std::string, FaceFile> matches;                // by request less its size
    unsigned matchGeneration = 0;

    FT_Library Library() {
        if (!library && !failed && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            failed = true;
        }
        return library;
    }
    FT_Face Face(const FaceFile &f) {
        auto key = std::make_pair(f.path, f.index);
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        FT_Library lib = Library();
        FT_Face face = nullptr;
        if (!lib || FT_New_Face(lib, f.path.c_str(), f.index, &face) != 0) return nullptr;
        // Bitmap-only faces are refused, because any size may be asked for.
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        // Symbol fonts often lack a Unicode map. FtFont::GlyphIndex deals with the one chosen here
        // instead.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
        faces.emplace(key, face);
        return face;
    }
    ~ThreadFonts();
};

// A FreeType library and its faces must not be used by several threads at once. One set per thread
// lets glyphs be rendered without a lock.
thread_local ThreadFonts tFonts;

// Shear of synthetic italics: about 12 degrees (0.2126 in 16.16).
constexpr FT_Fixed kItalicShear = 0x366A;
// Caches stay bounded: past these, they start again.
constexpr size_t kMaxFonts = 64;
// Applies to each font's glyph cache and counts coverage bytes only.
constexpr size_t kMaxGlyphBytes = size_t{32} << 20;
// The largest em made real: glyphs of a larger one would take hundreds of
// megabytes each.
constexpr double kMaxEm = 4096;

// One face at one size. The font owns its FT_Size but only borrows the face, which other fonts of
// the thread may share, so Render sets the size and transform anew each time.
class FtFont final : public RealFont {
public:
    FtFont(FT_Face face, FT_Size size, bool mono, bool emboldened, bool slanted)
        : face_(face), size_(size), mono_(mono), embolden_(emboldened), slant_(slanted) {}
    ~FtFont() override { FT_Done_Size(size_); }

    uint32_t GlyphIndex(uint32_t cp) override {
        FT_UInt g = FT_Get_Char_Index(face_, cp);
        // Symbol fonts map their characters to U+F0xx.
        if (!g && face_->charmap && face_->charmap->encoding == FT_ENCODING_MS_SYMBOL && cp < 0x100)
            g = FT_Get_Char_Index(face_, 0xF000 + cp);
        return g;
    }

    // The reference survives later insertions, but not the clearing of the cache, so use it before
    // asking for another glyph. A glyph that failed to render is cached too, as an empty one.
    const Glyph &GetGlyph(uint32_t index) override {
        auto it = glyphs_.find(index);
        if (it != glyphs_.end()) return it->second;
        Glyph g = Render(index);
        // Empties the cache before inserting, so the new glyph is kept even if it is over the
        // limit alone.
        if (bytes_ + g.coverage.size() > kMaxGlyphBytes) {
            glyphs_.clear();
            bytes_ = 0;
        }
        bytes_ += g.coverage.size();
        return glyphs_.emplace(index, std::move(g)).first->second;
    }

    FT_Size Size() const { return size_; }

private:
    Glyph Render(uint32_t index) {
        Glyph g;
        FT_Activate_Size(size_);
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        // Set even for upright fonts: without the null, a slanted font on the same face would
        // leave its shear behind.
        FT_Set_Transform(face_, slant_ ? &shear : nullptr, nullptr);
        // Hinted as Windows hints: whole-pixel advances, the bytecode of
        // TrueType faces; bilevel glyphs get the monochrome hinting. The
        // advance is always the bilevel one, so text lays out alike on every
        // surface (a rectangle measured on one DC holds the text on another).
        const FT_Pos extra = embolden_ ? FT_MulFix(face_->units_per_EM, size_->metrics.y_scale) / 24 : 0;
        // The advance is read from a first load with monochrome hinting, because the second load
        // overwrites the glyph slot.
        if (!mono_) {
            if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return g;
            // Rounds from 64ths of a pixel: 600 gives (600 + 32) >> 6 = 9. The extra for synthetic
            // bold is a 24th of the em, so 64, one pixel, at an em of 24 pixels.
            g.advance = static_cast<int32_t>((face_->glyph->advance.x + extra + 32) >> 6);
        }
        const FT_Int32 flags = FT_LOAD_DEFAULT | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face_, index, flags) != 0) return g;
        FT_GlyphSlot slot = face_->glyph;
        // Thickens sideways only, so the glyph keeps its height and stays within the cell. The
        // advance grows by the same amount.
        if (extra && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_EmboldenXY(&slot->outline, extra, 0);
        if (mono_) g.advance = static_cast<int32_t>((slot->advance.x + extra + 32) >> 6);
        // A glyph that fails here keeps its advance, so text still moves on past it.
        if (FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
        const FT_Bitmap &b = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = b.width;
        g.rows = b.rows;
        g.coverage.assign(static_cast<size_t>(b.width) * b.rows, 0);
        for (unsigned y = 0; y < b.rows; ++y) {
            // FreeType's rows lie `pitch` bytes apart, while the coverage is packed with one byte
            // per pixel and no padding.
            const unsigned char *row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
            uint8_t *out = g.coverage.data() + static_cast<size_t>(y) * b.width;
            if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
                // Set bits become full coverage.
                for (unsigned x = 0; x < b.width; ++x) out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (unsigned x = 0; x < b.width; ++x) {
                    const unsigned v = row[x];
                    // Spreads fewer grey levels over 0 to 255, so that with 5 levels the top value
                    // 4 becomes 255.
                    out[x] = static_cast<uint8_t>(b.num_grays == 256 ? v : v * 255 / (b.num_grays - 1));
                }
            }
        }
        return g;
    }

    FT_Face face_;
    FT_Size size_;
    bool mono_, embolden_, slant_;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    size_t bytes_ = 0;
};

// The order matters: sizes, then faces, then the library, since each belongs to the next.
ThreadFonts::~ThreadFonts() {
    fonts.clear();  // their sizes go before their faces
    for (auto &f : faces) FT_Done_Face(f.second);
    if (library) FT_Done_FreeType(library);
}

// Font units times a 16.16 scale give 64ths of a pixel, rounded here to whole ones. At 16 pixels
// for 2048 units the scale is 0x8000, so 1024 units give 512, which is 8 pixels.
int32_t RoundPixels(FT_Long units, FT_Fixed scale) { return static_cast<int32_t>((FT_MulFix(units, scale) + 32) >> 6); }

std::shared_ptr<FtFont> Open(ThreadFonts &t, const FaceFile &file, const FontRequest &r) {
    FT_Face face = t.Face(file);
    if (!face) return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return nullptr;
    // FT_Set_Char_Size changes the face's active size, so without this it would resize another
    // font on the same face.
    FT_Activate_Size(size);
    const TT_OS2 *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool hasOs2 = os2 && os2->version != 0xFFFF;
    // Windows measures the cell by the OS/2 table's Windows ascent and descent.
    FT_Long asc = face->ascender, desc = -face->descender;
    if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
    }
    // Keeps the division below away from zero when a face carries no usable heights.
    if (asc + desc <= 0) {
        asc = face->units_per_EM;
        desc = 0;
    }
    // A positive height is the cell's, zero takes the default cell, and a negative one gives the
    // em directly, marked by a cell of 0.
    const int32_t cell = r.height > 0 ? r.height : (r.height == 0 ? kDefaultCellHeight : 0);
    // With a cell of 20, 2048 units per em and ascent plus descent of 2560, the em is 20 * 2048 /
    // 2560 = 16 pixels. A height of -16 gives the same em.
    const double em = cell ? static_cast<double>(cell) * face->units_per_EM / static_cast<double>(asc + desc)
                           : -static_cast<double>(r.height);
    // Sizes beyond any sensible text are refused rather than rendered.
    if (!(em >= 1.0 / 64) || em > kMaxEm) {
        FT_Done_Size(size);
        return nullptr;
    }
    const FT_F26Dot6 h26 = static_cast<FT_F26Dot6>(std::lround(em * 64));
    FT_F26Dot6 w26 = h26;
    if (r.width > 0 && hasOs2 && os2->xAvgCharWidth > 0) {
        // The requested width is that of an average character: 8 pixels with an average of 1024 in
        // 2048 units gives a horizontal em of 16. A result out of range is ignored, not refused,
        // and the face keeps its natural width.
        const double w = static_cast<double>(r.width) * face->units_per_EM / os2->xAvgCharWidth;
        if (w >= 1.0 / 64 && w <= kMaxEm) w26 = static_cast<FT_F26Dot6>(std::lround(w * 64));
    }
    // At 72 dots per inch a point is a pixel, so the sizes pass through unchanged.
    if (FT_Set_Char_Size(face, w26, h26, 72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    const FaceStyle style = StyleOf(face);
    const bool bold = r.weight >= 600;
    // From here the font owns the size and frees it. Bold and slant are synthesized only when the
    // face does not have them already.
    auto font = std::make_shared<FtFont>(face, size, r.mono, bold && style.weight < 600, r.italic && !style.italic);
    const FT_Fixed ys = size->metrics.y_scale, xs = size->metrics.x_scale;
    font->ascent = RoundPixels(asc, ys);
    // For a cell height the descent takes what the rounded ascent leaves, so the two add up to
    // exactly the requested cell.
    font->descent = cell ? cell - font->ascent : RoundPixels(desc, ys);
    if (font->descent < 0) font->descent = 0;
    const int32_t emPixels = static_cast<int32_t>((size->metrics.y_ppem));
    font->internalLeading = std::max(0, font->Height() - emPixels);
    // The line spacing the face asks for (hhea: ascender - descender + line gap) beyond the cell.
    font->externalLeading = std::max(0, RoundPixels(face->height, ys) - font->Height());
    font->aveCharWidth = hasOs2 && os2->xAvgCharWidth > 0 ? RoundPixels(os2->xAvgCharWidth, xs) : 0;
    font->maxCharWidth = RoundPixels(face->max_advance_width, xs);
    // Without a table average the advance of 'x' stands in, at least 1 so that callers never get a
    // zero width.
    if (font->aveCharWidth <= 0) {
        const uint32_t x = font->GlyphIndex('x');
        font->aveCharWidth = std::max(1, font->GetGlyph(x).advance);
    }
    font->weight = bold ? std::max(700, style.weight) : style.weight;
    font->italic = r.italic || style.italic;
    font->fixedPitch = style.fixedPitch;
    // post: the underline's centre lies underline_position below the baseline.
    font->underlineThickness = std::max(1, RoundPixels(face->underline_thickness, ys));
    // Font units count upward from the baseline and the offset counts downward, hence the sign
    // change.
    const int32_t centre = -RoundPixels(face->underline_position, ys);
    font->underlineOffset = std::max(1, centre - font->underlineThickness / 2);
    // Pulls the line up when it would leave the cell: offset 2 with thickness 1 fits a descent of
    // 3, but with a descent of 2 it becomes 1.
    if (font->underlineOffset + font->underlineThickness > font->descent)
        font->underlineOffset = std::max(0, font->descent - font->underlineThickness);
    if (hasOs2 && os2->yStrikeoutSize > 0) {
        font->strikeThickness = std::max(1, RoundPixels(os2->yStrikeoutSize, ys));
        font->strikeOffset = RoundPixels(os2->yStrikeoutPosition, ys) + font->strikeThickness - 1;
    } else {
        font->strikeThickness = font->underlineThickness;
        font->strikeOffset = std::max(1, font->ascent / 3);
    }
    font->family = face->family_name ? face->family_name : "";
    return font;
}

// Holds just what MatchFace looks at, so all sizes of a face share one match. Weight is reduced to
// bold or not, as it is there, and the separator keeps a face name ending in digits apart from the
// flags.
std::string MatchKey(const FontRequest &r) {
    return r.face + '\x1f' + std::to_string(r.weight >= 600) + std::to_string(r.italic) +
           std::to_string(r.pitchAndFamily);
}

}  // namespace

std::shared_ptr<RealFont> RealizeFont(const FontRequest &r) {
    ThreadFonts &t = tFonts;
    const std::string matchKey = MatchKey(r);
    const std::string key = matchKey + '\x1f' + std::to_string(r.height) + ',' + std::to_string(r.width) + ',' +
                            std::to_string(r.weight) + ',' + std::to_string(r.mono);
    {
        // The lock is held only to compare generations; the caches belong to this thread and need
        // none.
        SharedFonts &s = Shared();
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.generation != t.matchGeneration) {
            // A file was pinned since: what this thread matched may change.
            t.matches.clear();
            t.fonts.clear();
            t.matchGeneration = s.generation;
        }
    }
    if (auto it = t.fonts.find(key); it != t.fonts.end()) return it->second;
    FaceFile file;
    if (auto it = t.matches.find(matchKey); it != t.matches.end()) {
        file = it->second;
    } else {
        unsigned generation = 0;
        file = MatchFace(r, &generation);
        // A failed match is not remembered, so the next request looks again.
        if (!file.found) return nullptr;
        // If a file was pinned between the check above and the match, the result is used but not
        // kept as a match, and the next call clears both caches.
        if (generation == t.matchGeneration) t.matches.emplace(matchKey, file);
    }
    std::shared_ptr<FtFont> font = Open(t, file, r);
    if (!font) return nullptr;
    // Starts the cache over instead of picking one to drop. Fonts that callers still hold live on
    // through their shared pointers.
    if (t.fonts.size() >= kMaxFonts) t.fonts.clear();
    t.fonts.emplace(key, font);
    return font;
}

int PinFontFile(const std::string &path) {
    // A private library: pinning reads the names and styles, and keeps nothing open.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return 0;
    std::vector<PinnedFace> found;
    // Starts at 1 so that the first face gets opened; that face then reports how many the file
    // holds.
    FT_Long faces = 1;
    for (FT_Long i = 0; i < faces; ++i) {
        FT_Face face = nullptr;
        // An unreadable face ends the scan, but those found before it are still pinned.
        if (FT_New_Face(lib, path.c_str(), i, &face) != 0) break;
        faces = face->num_faces;
        if (FT_IS_SCALABLE(face)) {
            PinnedFace p;
            p.path = path;
            p.index = static_cast<int>(i);
            p.names = FamilyNames(face);
            p.style = StyleOf(face);
            // A face without a name could never be matched, so it is not kept.
            if (!p.names.empty()) found.push_back(std::move(p));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    // Returns before the generation changes, so a useless file costs no thread its caches.
    if (found.empty()) return 0;
    SharedFonts &s = Shared();
    std::lock_guard<std::mutex> lock(s.lock);
    for (PinnedFace &p : found) {
        // Pinning a file again replaces its entries in place and adds no duplicates.
        auto same = std::find_if(s.pinned.begin(), s.pinned.end(),
                                 [&](const PinnedFace &q) { return q.path == p.path && q.index == p.index; });
        if (same != s.pinned.end())
            *same = std::move(p);
        else
            s.pinned.push_back(std::move(p));
    }
    ++s.generation;
    // Counts the faces pinned by this call, including those that replaced older entries.
    return static_cast<int>(found.size());
}

// The first byte shows the length and each later one carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Only 0x80 to 0x9F need the table, so 0x80 gives 0x20AC; other bytes equal their code points.
uint32_t Cp1252ToUnicode(uint8_t b) { return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b; }

// Code points 0x80 to 0x9F must go through the search too: 0x81 is in the table and keeps its
// value, while 0x80 is not and becomes '?', like anything else the code page lacks.
uint8_t UnicodeToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) return static_cast<uint8_t>(cp);
    for (unsigned i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

}  // namespace pxw
