// Text into image buffers: the mask rendered through GDI, measured boxes,
// the four mask blends and smooth text.
#include "gdi/text_worker.h"

#include "core/checked_convert.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "gdi/dib.h"
#include "gdi/gdi_scope.h"
#include "gdi/hbitmap.h"
#include "imaging/blend/alpha_blend.h"
#include "imaging/blend/overlay_1bit.h"
#include "imaging/colour/conversions.h"
#include "imaging/resize/decimate.h"

#include <cstring>

namespace {

// These bits combine freely in one flags argument. A set kFlagBottomUp changes two things that
// must agree: the row order of the rendered mask and the y position where it is placed.
constexpr UINT32 kFlagSwapRedBlue = 1;
constexpr UINT32 kFlagBottomUp = 2;
constexpr UINT32 kFlagWide = 4;
// Masks bits 8 and 16 together, so the RGBA form's switch sees exactly one of 0, 8, 16 or 24,
// whatever the lower bits hold.
constexpr UINT32 kRgbaAlphaModes = 0x18;

// DT_CALCRECT is the measuring step's own; the caller's text is never
// written, so DT_MODIFYSTRING goes too.
UINT32 DrawingFormat(UINT32 format) { return format & ~(DT_CALCRECT | DT_MODIFYSTRING); }

// Empty text: its first character is 0 (a byte, or a whole 16-bit unit).
bool EmptyText(const void *text, UINT32 flags) {
    if (flags & kFlagWide) {
        WCHAR first;
        // The text arrives as an untyped pointer, so the first unit is copied out rather than read
        // through a WCHAR pointer that might not be aligned. The text must not be null here;
        // callers test that first.
        std::memcpy(&first, text, sizeof first);
        return first == 0;
    }
    return *static_cast<const char *>(text) == 0;
}

// The length -1 makes GDI look for the terminator, so the text must be null-terminated in the
// width that kFlagWide names. The box is writable because DT_CALCRECT stores the measured
// rectangle in it.
int DrawTextIn(HDC dc, const void *text, RECT *box, UINT32 format, UINT32 flags) {
    // Windows declares the text writable for DT_MODIFYSTRING; without that
    // flag DrawTextEx only reads it.
    if (flags & kFlagWide)
        return DrawTextExW(dc, const_cast<WCHAR *>(static_cast<const WCHAR *>(text)), -1, box, format, nullptr);
    return DrawTextExA(dc, const_cast<char *>(static_cast<const char *>(text)), -1, box, format, nullptr);
}

// The box's checks shared by every drawing form: 5 for an inverted box, and
// whether it lies inside the image at all.
bool BoxIsInverted(const RECT &b) { return b.right < b.left || b.bottom < b.top; }
// One edge past the image is enough: for a width of 100, a box with right at 100 passes and one
// with right at 101 counts as outside. Negative left and top values pass. The sizes are widened to
// 64 bits so that a signed edge is never converted to unsigned for the comparison.
bool BoxOutsideImage(const RECT &b, UINT32 width, UINT32 height) {
    return b.left > static_cast<int64_t>(width) || b.top > static_cast<int64_t>(height) ||
           b.right > static_cast<int64_t>(width) || b.bottom > static_cast<int64_t>(height);
}

// Takes red from the lowest byte of the colour and ignores the highest, since alpha comes
// separately. For 0x00112233 the entry is red 0x33, green 0x22, blue 0x11; with kFlagSwapRedBlue
// red becomes 0x11 and blue 0x33.
RGBQUAD TextColourEntry(UINT32 colour, UINT32 flags, BYTE alpha) {
    BYTE red = colour & 0xFF, blue = (colour >> 16) & 0xFF;
    if (flags & kFlagSwapRedBlue) std::swap(red, blue);
    return RGBQUAD{blue, static_cast<BYTE>((colour >> 8) & 0xFF), red, alpha};
}

// Positions are computed in 64 bits and pinned here, because a plain cast could wrap a far-off
// coordinate back into the image.
INT32 ClampToInt32(int64_t v) {
    return static_cast<INT32>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// A rendered mask placed in an image: where its top-left pixel goes.
struct PlacedMask {
    // One bit per pixel, set where a glyph is. Rows follow the image's own order, so for a
    // bottom-up image the first row is the lowest line of the text box.
    std::vector<BYTE> bits;
    UINT32 width = 0, height = 0;
    INT32 x = 0, y = 0;
    // Rows are padded to whole bytes only, not to the four bytes of a DIB row: a width of 10 gives
    // 2 bytes.
    UINT32 Stride() const { return (width + 7) / 8; }
};

// Steps common to the four mask forms: argument and box checks, the box
// size (measured for format 0), the mask and its place. False with `done`
// set: nothing to draw (TRUE); false otherwise: the error is set.
bool PrepareMask(TextWorker &w, const BYTE *image, UINT32 width, UINT32 height, const void *text,
                 const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags, PlacedMask &m, bool &done) {
    done = false;
    // Null arguments and inverted boxes are tested before the cases that draw nothing, so a null
    // image is an error even when the text is empty. The later tests rely on this, as they
    // dereference both the box and the text.
    if (!image || !text || !font || !box || BoxIsInverted(*box)) {
        w.error = kErrBadArgument;
        return false;
    }
    if (BoxOutsideImage(*box, width, height) || EmptyText(text, flags)) {
        done = true;
        return false;
    }
    format = DrawingFormat(format);
    // The box is known not to be inverted, so the 64-bit difference lies between 0 and 4294967295
    // and fits UINT32. A box from -10 to 20 gives 30.
    UINT32 boxWidth = static_cast<UINT32>(static_cast<int64_t>(box->right) - box->left);
    UINT32 boxHeight = static_cast<UINT32>(static_cast<int64_t>(box->bottom) - box->top);
    // The test uses the format after DrawingFormat, so one holding nothing but the removed flags
    // is measured too. The measured size then replaces the box's, and the box supplies only the
    // left and top position. On failure the measuring call has already set the worker's error.
    if (format == 0 && !w.GetTextLineSize2(text, font, box, 0, flags, &boxWidth, &boxHeight)) return false;
    // A box without area holds no text: nothing is drawn.
    if (boxWidth == 0 || boxHeight == 0) {
        done = true;
        return false;
    }
    if (!RenderTextMask(w.error, text, font, boxWidth, boxHeight, format, flags, &m.width, &m.height, &m.bits))
        return false;
    if (m.bits.empty()) {
        w.error = kErrNoMemory;
        return false;
    }
    m.x = box->left;
    // A bottom-up image counts rows from its lowest line, so y is the distance from there to the
    // mask's bottom edge. With an image height of 100, a box top of 10 and a mask height of 20, y
    // is 70.
    m.y = (flags & kFlagBottomUp) ? ClampToInt32(static_cast<int64_t>(height) - m.height - box->top) : box->top;
    return true;
}

// The mask form's frame: the mask prepared and placed, then `blend` with a
// blender, whose error becomes the worker's.
template <class Blend>
BOOL DrawMask(TextWorker &w, BYTE *image, UINT32 width, UINT32 height, const void *text, const LOGFONTA *font,
              const RECT *box, UINT32 format, UINT32 flags, Blend &&blend) {
    PlacedMask m;
    bool done = false;
    // When PrepareMask returns false, done is also the right result: TRUE when there was nothing
    // to draw, FALSE when the error has been set.
    if (!PrepareMask(w, image, width, height, text, font, box, format, flags, m, done)) return done;
    PointWorker blender;
    const BOOL ok = blend(blender, m);
    w.error = blender.error;
    return ok;
}

// A memory DC with a font of the LOGFONTA selected; both go at the end.
class FontDc {
public:
    explicit FontDc(const LOGFONTA *font)
        : dc_(nullptr), font_(dc_.Get() ? CreateFontIndirectA(font) : nullptr), selected_(dc_.Get(), font_.Get()) {}
    // False with the error: 10 no DC or no selection, 18 no font.
    bool Ok(int &error) const {
        if (selected_.Ok()) return true;
        // The font error is given only when the DC exists but the font does not. A missing DC also
        // leaves the font null, and that must be reported as a GDI object failure.
        error = dc_.Get() && !font_.Get() ? kErrFontCreate : kErrGdiObject;
        return false;
    }
    HDC Get() const { return dc_.Get(); }

private:
    // The declaration order matters. Members are initialised from top to bottom, and each
    // initialiser reads the ones before it; destruction runs in reverse, so the selection ends
    // before the font and the DC go.
    MemoryDc dc_;
    OwnedObject font_;
    Selection selected_;
};

// Reports smooth text's step (of 9); false when the caller cancels.
bool SmoothStep(TextWorker &w, int step) {
    // A false result must make the caller return at once, since the error is already set to
    // cancelled.
    if (ReportProgress(step, 9)) return true;
    w.error = kErrCancelled;
    return false;
}

// The face-and-height forms: the font made (quality given), then `draw`
// with its LOGFONTA. They raise no call depth of their own, so the LOGFONTA
// form reports progress as when it is called directly.
template <class Draw>
BOOL WithFaceFont(TextWorker &w, const RECT *box, const char *face, INT32 fontHeight, BYTE quality, Draw &&draw) {
    w.error = kErrNone;
    // Tested before the font is made, so a null box costs no GDI work. The remaining arguments are
    // checked by the LOGFONTA form that draw calls, which means a font failure is reported ahead
    // of a bad image or text.
    if (!box) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    LOGFONTA font{};
    if (!MakeFaceFont(w.error, face, fontHeight, quality, &font)) return FALSE;
    return draw(font);
}

}  // namespace

double ClampTextTransparency(double level) {
    // Written as a negated comparison because each comparison with NaN is false; testing level <=
    // 0 would let NaN through to the return below.
    if (!(level > 0)) return 0;  // NaN too
    return level >= 1 ? 1 : level;
}

BYTE TextAlpha() {
    // A thread without state yet draws at full strength, 1.0 * 255. A stored level of 0.5 gives
    // 127.5 before the conversion to a byte.
    CPXThreadState *state = PeekThreadState();
    return TruncateToByte((state ? state->textTransparency : 1.0) * 255);
}

// Creates a font only to read its LOGFONTA back, then lets the font go; the LOGFONTA forms create
// their own from the filled structure. On failure the error is set and the structure must not be
// used.
bool MakeFaceFont(int &error, const char *face, INT32 height, BYTE quality, LOGFONTA *font) {
    MemoryDc dc(nullptr);
    if (!dc.Get()) {
        error = kErrGdiObject;
        return false;
    }
    // The height is given in device units, while CreateFontA expects logical ones, so it is
    // converted through the DC's mapping first.
    POINT p{0, height};
    DPtoLP(dc.Get(), &p, 1);
    OwnedObject made(CreateFontA(p.y, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, quality, 48, face));
    if (!made.Get() || GetObject(made.Get(), sizeof(LOGFONTA), font) != static_cast<int>(sizeof(LOGFONTA))) {
        error = kErrFontCreate;
        return false;
    }
    return true;
}

BOOL RenderTextMask(int &error, const void *text, const LOGFONTA *font, UINT32 boxWidth, UINT32 boxHeight,
                    UINT32 format, UINT32 flags, UINT32 *maskWidth, UINT32 *maskHeight, std::vector<BYTE> *mask) {
    *maskWidth = *maskHeight = 0;
    mask->clear();
    // The width is widened before 7 is added so the rounding cannot wrap. The INT32_MAX limits are
    // needed because CreateBitmap and RECT take signed values, and they also keep the 32-bit
    // stride sum further down from wrapping.
    const auto maskBytes = CheckedSize({(static_cast<uint64_t>(boxWidth) + 7) / 8, boxHeight});
    if (!maskBytes || boxWidth > INT32_MAX || boxHeight > INT32_MAX) {
        error = kErrNoMemory;
        return FALSE;
    }
    // Declared outside the inner block so the bitmap outlives the DC it is drawn through.
    OwnedObject bitmap;
    {
        FontDc dc(font);
        if (!dc.Ok(error)) return FALSE;
        bitmap.Reset(CreateBitmap(static_cast<int>(boxWidth), static_cast<int>(boxHeight), 1, 1, nullptr));
        if (!bitmap.Get()) {
            error = kErrGdiObject;
            return FALSE;
        }
        Selection bitmapSelected(dc.Get(), bitmap.Get());
        RECT all{0, 0, static_cast<LONG>(boxWidth), static_cast<LONG>(boxHeight)};
        // A bitmap created without initial bits has undefined contents, so it is cleared to black
        // before drawing; otherwise stray set bits would show up as text.
        if (!bitmapSelected.Ok() || !FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)))) {
            error = kErrGdiObject;
            return FALSE;
        }
        SetBkColor(dc.Get(), RGB(0, 0, 0));
        // In a one-bit bitmap white is stored as 1 and black as 0, so glyph pixels become the set
        // bits of the mask.
        SetTextColor(dc.Get(), RGB(255, 255, 255));
        SetBkMode(dc.Get(), TRANSPARENT);
        DrawTextIn(dc.Get(), text, &all, DrawingFormat(format), flags);
    }  // the DC lets go of the bitmap and the font before the bitmap is read
    ImageWorker reader;
    BYTE *dib = static_cast<BYTE *>(HBITMAPToDIB(reader, static_cast<HBITMAP>(bitmap.Get()), nullptr));
    if (!dib) {
        error = reader.error;
        return FALSE;
    }
    // The DIB now holds its own copy of the pixels, so the bitmap can go before the mask is
    // allocated. From here each exit has to free the DIB instead.
    bitmap.Reset(nullptr);
    const BYTE *rows = DIBPixelStart(reader, dib);
    const auto dibStride = DibRowStride(boxWidth, 1);
    // The mask and the DIB have different strides. At a width of 10, each copy takes the 2 useful
    // bytes of a 4-byte DIB row and drops the padding.
    const UINT32 stride = (boxWidth + 7) / 8;
    if (!rows || !dibStride) {
        GlobalFree(dib);
        error = kErrNoMemory;
        return FALSE;
    }
    mask->resize(*maskBytes);
    // DIB rows run bottom-up: the mask's first row is the DIB's last, or its
    // first for a bottom-up image.
    for (UINT32 i = 0; i < boxHeight; ++i) {
        const UINT32 dibRow = (flags & kFlagBottomUp) ? i : boxHeight - 1 - i;
        std::memcpy(mask->data() + static_cast<size_t>(i) * stride,
                    rows + static_cast<size_t>(dibRow) * *dibStride, stride);
    }
    GlobalFree(dib);
    *maskWidth = boxWidth;
    *maskHeight = boxHeight;
    return TRUE;
}

BOOL TextWorker::GetTextLineSize2(const void *text, const LOGFONTA *font, const RECT *box, UINT32 format,
                                  UINT32 flags, UINT32 *width, UINT32 *height) {
    CallDepthGuard depth;
    error = kErrNone;
    if (!width || !height || !box) {
        error = kErrBadArgument;
        return FALSE;
    }
    *width = *height = 0;
    // Null or empty text is a success with size 0 x 0, and no font is created for it. PrepareMask
    // relies on a zero size to mean that nothing is drawn.
    if (!text || EmptyText(text, flags)) return TRUE;
    FontDc dc(font);
    if (!dc.Ok(error)) return FALSE;
    // DT_CALCRECT rewrites the rectangle, so a copy is passed and the caller's box stays as it
    // was. The box still matters as input: with DT_WORDBREAK its width decides where lines break.
    RECT r = *box;
    DrawTextIn(dc.Get(), text, &r, DrawingFormat(format) | DT_CALCRECT, flags);
    // The differences are taken in 64 bits, and a negative extent is reported as 0 rather than as
    // a huge unsigned size.
    const int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
    *width = w > 0 ? static_cast<UINT32>(w) : 0;
    *height = h > 0 ? static_cast<UINT32>(h) : 0;
    return TRUE;
}

BOOL TextWorker::DrawTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                UINT32 colour) {
    CallDepthGuard depth;
    error = kErrNone;
    return DrawMask(*this, image, width, height, text, font, box, format, flags, [&](PointWorker &b, PlacedMask &m) {
        // The mask bit selects the entry: 0 for pixels outside the glyphs, 1 for the text colour.
        // The thread's transparency travels in the fourth byte of entry 1.
        const RGBQUAD colours[2] = {{0, 0, 0, 0}, TextColourEntry(colour, flags, TextAlpha())};
        return BlendMaskColorsRGB(b, image, width, height, rowStride, m.bits.data(), m.width, m.height, m.Stride(),
                                    colours, m.x, m.y, 0);
    });
}

BOOL TextWorker::DrawTextOnRGBA2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                 const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                 UINT32 colour) {
    CallDepthGuard depth;
    error = kErrNone;
    // flags 8: only the alpha of text pixels, set to the colour's; 16: the
    // colour written whole; 24: colours blended, alpha kept; 0: blended and
    // the weight stored as alpha. The blender's modes that write an alpha or
    // a whole entry would write entry 0 into every pixel outside the glyphs
    // too, so those two are composed of the modes that leave clear bits
    // alone: the colours blended (16), then the alpha of text pixels set (6).
    const BYTE top = static_cast<BYTE>(colour >> 24);
    // Read once, so that in the default mode the blend weight and the stored alpha are the same
    // value.
    const BYTE weight = TextAlpha();
    struct Pass {
        BYTE alpha;
        UINT32 mode;
    };
    std::vector<Pass> passes;
    // For colour 0x80112233, mode 8 makes one pass that stores alpha 0x80, and mode 16 blends at
    // full weight 255 and then stores 0x80. Modes 24 and 0 ignore the top byte and use the
    // thread's transparency instead.
    switch (flags & kRgbaAlphaModes) {
    case 8: passes = {{top, 6}}; break;
    case 16: passes = {{255, 16}, {top, 6}}; break;
    case 24: passes = {{weight, 16}}; break;
    default: passes = {{weight, 16}, {weight, 6}}; break;
    }
    return DrawMask(*this, image, width, height, text, font, box, format, flags, [&](PointWorker &b, PlacedMask &m) {
        for (const Pass &p : passes) {
            const RGBQUAD colours[2] = {{0, 0, 0, 0}, TextColourEntry(colour, flags, p.alpha)};
            // The fourth byte of entry 1 changes its role with the pass: a blend weight in mode
            // 16, the alpha to store in mode 6. A failing pass ends the loop, and an earlier pass
            // is not undone.
            if (!BlendMaskColorsRGBA(b, image, width, height, rowStride, m.bits.data(), m.width, m.height, m.Stride(),
                                       colours, m.x, m.y, p.mode))
                return FALSE;
        }
        return TRUE;
    });
}

BOOL TextWorker::DrawTextOn8Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                 const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                 UINT32 colourIndex, const RGBQUAD *palette, UINT32 paletteColours) {
    CallDepthGuard depth;
    error = kErrNone;
    // The text colour is a palette entry: one past the palette names none.
    if (!palette || colourIndex >= paletteColours || colourIndex >= 256) {
        error = kErrBadArgument;
        return FALSE;
    }
    const RGBQUAD &c = palette[colourIndex];
    // The colour comes from the palette entry by field name, so kFlagSwapRedBlue has no effect on
    // it. The entry's reserved byte is replaced by the thread's transparency.
    const RGBQUAD colours[2] = {{0, 0, 0, 0}, {c.rgbBlue, c.rgbGreen, c.rgbRed, TextAlpha()}};
    return DrawMask(*this, image, width, height, text, font, box, format, flags, [&](PointWorker &b, PlacedMask &m) {
        return BlendMaskColors8Bit(b, image, width, height, rowStride, m.bits.data(), m.width, m.height, m.Stride(),
                                     m.x, m.y, paletteColours, palette, colours);
    });
}

BOOL TextWorker::DrawTextOn1Bit2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                 const LOGFONTA *font, const RECT *box, UINT32 format, UINT32 flags,
                                 BOOL bitValue) {
    CallDepthGuard depth;
    error = kErrNone;
    return DrawMask(*this, image, width, height, text, font, box, format, flags, [&](PointWorker &b, PlacedMask &m) {
        // Transparent copies: set bits of the mask set image bits, or
        // (inverted) its clear bits clear them.
        UINT32 overlayFlags = 3;
        if (!bitValue) {
            // Inverting turns glyph pixels into clear bits, which the overlay then copies as
            // zeros: a row byte 00011000 becomes 11100111, and just the two middle pixels are
            // cleared. The mask belongs to this call, so it can be changed in place. Text
            // transparency plays no part in this form.
            for (BYTE &v : m.bits) v = static_cast<BYTE>(~v);
            overlayFlags = 1;
        }
        return Overlay1Bit(b, image, width, height, rowStride, m.bits.data(), m.width, m.height, m.Stride(), m.x, m.y,
                             overlayFlags);
    });
}

BOOL TextWorker::DrawSmoothTextOnRGB2(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                      const void *text, const LOGFONTA *font, INT32 scale, const RECT *box,
                                      UINT32 format, UINT32 flags, UINT32 colour) {
    CallDepthGuard depth;
    error = kErrNone;
    if (!image || !font || !box || scale < 0 || BoxIsInverted(*box)) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Null text counts as nothing to draw and succeeds here, whereas the mask forms report it as a
    // bad argument.
    if (!text || BoxOutsideImage(*box, width, height) || EmptyText(text, flags)) return TRUE;
    if (!SmoothStep(*this, 0)) return FALSE;
    LOGFONTA scaled = *font;
    // Multiplied in 64 bits because height times scale can exceed a LONG. A negative lfHeight
    // keeps its sign, so -12 at scale 4 becomes -48 and still means character height.
    const int64_t fontHeight = static_cast<int64_t>(font->lfHeight) * scale;
    if (fontHeight < INT32_MIN || fontHeight > INT32_MAX) {
        error = kErrBadArgument;
        return FALSE;
    }
    scaled.lfHeight = static_cast<LONG>(fontHeight);
    const uint64_t boxWidth = static_cast<uint64_t>(static_cast<int64_t>(box->right) - box->left);
    const uint64_t boxHeight = static_cast<uint64_t>(static_cast<int64_t>(box->bottom) - box->top);
    // A box side is below 2^32 and the scale below 2^31, so the product cannot wrap in 64 bits. A
    // scale of 0 makes both products 0 and ends in the successful return below, with nothing
    // drawn.
    const uint64_t scaledWidth = boxWidth * static_cast<uint64_t>(scale);
    const uint64_t scaledHeight = boxHeight * static_cast<uint64_t>(scale);
    if (scaledWidth == 0 || scaledHeight == 0) return TRUE;
    // The coverage holds a byte for each pixel of the scaled box.
    const auto coverageBytes = CheckedSize({scaledWidth, scaledHeight});
    if (!coverageBytes) {
        error = kErrNoMemory;
        return FALSE;
    }
    if (!SmoothStep(*this, 1)) return FALSE;
    std::vector<BYTE> mask;
    UINT32 maskWidth = 0, maskHeight = 0;
    // The box is used as given, even for format 0; unlike PrepareMask, this form does not measure
    // the text. The mask rows already come out in the image's row order.
    if (!RenderTextMask(error, text, &scaled, static_cast<UINT32>(scaledWidth), static_cast<UINT32>(scaledHeight),
                        DrawingFormat(format), flags, &maskWidth, &maskHeight, &mask))
        return FALSE;
    if (!SmoothStep(*this, 3)) return FALSE;
    std::vector<BYTE> coverage(*coverageBytes);
    const BYTE alpha = TextAlpha();
    const UINT32 maskStride = (maskWidth + 7) / 8;
    ImageWorker unpacker;
    for (UINT32 y = 0; y < maskHeight; ++y) {
        BYTE *row = coverage.data() + static_cast<size_t>(y) * maskWidth;
        UnpackBufferTo8Bit(unpacker, mask.data() + static_cast<size_t>(y) * maskStride, maskWidth, 1, 1, row);
        // Transparency is applied before shrinking: an unpacked value of 0 stays 0 and a value of
        // 1 becomes alpha, so the blend at the end needs no separate weight.
        for (UINT32 x = 0; x < maskWidth; ++x) row[x] = static_cast<BYTE>(row[x] * alpha);
    }
    if (!SmoothStep(*this, 4)) return FALSE;
    const auto shrunkBytes = CheckedSize({boxWidth, boxHeight});
    if (!shrunkBytes) {
        error = kErrNoMemory;
        return FALSE;
    }
    std::vector<BYTE> shrunk(*shrunkBytes);
    {
        DecimateWorker decimate;
        // Brings the enlarged coverage back to the box size, which is where the soft glyph edges
        // come from. A 50 x 20 box at scale 4 goes from 200 x 80 to 50 x 20. Both buffers hold one
        // byte per pixel without row padding, so their strides equal their widths.
        if (!decimate.DecimateImage(coverage.data(), maskWidth, maskHeight, static_cast<INT32>(maskWidth),
                                    shrunk.data(), static_cast<UINT32>(boxWidth), static_cast<UINT32>(boxHeight),
                                    static_cast<INT32>(boxWidth), 1)) {
            error = decimate.error;
            return FALSE;
        }
    }
    if (!SmoothStep(*this, 5)) return FALSE;
    // Swapping with an empty vector releases the memory at once; clear() would keep the capacity
    // until the function returns.
    std::vector<BYTE>().swap(mask);
    std::vector<BYTE>().swap(coverage);
    if (!SmoothStep(*this, 6)) return FALSE;
    // The same flip as in PrepareMask, using the box height: an image height of 200, a box top of
    // 30 and a box height of 20 give 150.
    const int64_t top = (flags & kFlagBottomUp) ? static_cast<int64_t>(height) - static_cast<int64_t>(boxHeight) -
                                                      box->top
                                                : box->top;
    PointWorker blender;
    if (!AlphaBlendColor(blender, image, width, height, 3, rowStride, shrunk.data(), static_cast<UINT32>(boxWidth),
                                 static_cast<UINT32>(boxHeight), static_cast<UINT32>(boxWidth), colour, box->left,
                                 ClampToInt32(top), flags & kFlagSwapRedBlue)) {
        error = blender.error;
        return FALSE;
    }
    // The image has been blended by now, so a cancel at this step returns FALSE with the text
    // already drawn.
    if (!SmoothStep(*this, 8)) return FALSE;
    return TRUE;
}

// ---- the face-and-height forms

BOOL TextWorker::GetTextLineSize(const void *text, const char *face, INT32 fontHeight, const RECT *box,
                                 UINT32 format, UINT32 flags, UINT32 *width, UINT32 *height) {
    // Checked before the font is made. If the font then fails, both outputs keep their old values,
    // because only GetTextLineSize2 sets them to zero.
    if (!width || !height) {
        error = kErrBadArgument;
        return FALSE;
    }
    return WithFaceFont(*this, box, face, fontHeight, DEFAULT_QUALITY, [&](const LOGFONTA &font) {
        return GetTextLineSize2(text, &font, box, format, flags, width, height);
    });
}

BOOL TextWorker::DrawTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                               const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                               UINT32 colour) {
    // The lambda runs before WithFaceFont returns, so capturing by reference and passing the
    // address of its local LOGFONTA are both valid. The other face-and-height forms depend on this
    // as well.
    return WithFaceFont(*this, box, face, fontHeight, DEFAULT_QUALITY, [&](const LOGFONTA &font) {
        return DrawTextOnRGB2(image, width, height, rowStride, text, &font, box, format, flags, colour);
    });
}

BOOL TextWorker::DrawTextOnRGBA(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                UINT32 colour) {
    return WithFaceFont(*this, box, face, fontHeight, DEFAULT_QUALITY, [&](const LOGFONTA &font) {
        return DrawTextOnRGBA2(image, width, height, rowStride, text, &font, box, format, flags, colour);
    });
}

BOOL TextWorker::DrawTextOn8Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                UINT32 colourIndex, const RGBQUAD *palette, UINT32 paletteColours) {
    return WithFaceFont(*this, box, face, fontHeight, DEFAULT_QUALITY, [&](const LOGFONTA &font) {
        // The palette and index are checked inside this call, after the font has been made.
        return DrawTextOn8Bit2(image, width, height, rowStride, text, &font, box, format, flags, colourIndex,
                               palette, paletteColours);
    });
}

BOOL TextWorker::DrawTextOn1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                const char *face, INT32 fontHeight, const RECT *box, UINT32 format, UINT32 flags,
                                BOOL bitValue) {
    return WithFaceFont(*this, box, face, fontHeight, DEFAULT_QUALITY, [&](const LOGFONTA &font) {
        return DrawTextOn1Bit2(image, width, height, rowStride, text, &font, box, format, flags, bitValue);
    });
}

BOOL TextWorker::DrawSmoothTextOnRGB(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const void *text,
                                     const char *face, INT32 fontHeight, INT32 scale, const RECT *box,
                                     UINT32 format, UINT32 flags, UINT32 colour) {
    // This form asks for PROOF_QUALITY where the others take DEFAULT_QUALITY. The height passed on
    // is the final one; the LOGFONTA form multiplies it by scale.
    return WithFaceFont(*this, box, face, fontHeight, PROOF_QUALITY, [&](const LOGFONTA &font) {
        return DrawSmoothTextOnRGB2(image, width, height, rowStride, text, &font, scale, box, format, flags,
                                    colour);
    });
}
