// Replacing one colour by another, and masks of the pixels near a colour.
#include "imaging/color_match/color_match.h"
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_loop.h"

namespace {

// Flag value 2: a matching 4-byte pixel also takes newColour's top byte.
constexpr UINT kFlagReplaceAlpha = 2;
// Flag value 4: 4-byte pixels are compared and replaced as whole words.
constexpr UINT kFlagWholeWord = 4;

// Red and blue bytes exchanged, green and top byte kept.
inline UINT SwapRedBlueWord(UINT c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF); }

// Bytes 0..2 of a pixel as 0x00BBGGRR, read in R, G, B or B, G, R order.
inline DWORD PixelColour(const BYTE *p, UINT flags) {
    if (flags & kFlagBGR) return p[2] | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[0]) << 16;
    return p[0] | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16;
}

}  // namespace

BOOL ColorReplaceImage(ImageWorker &w, BYTE *image, UINT width, UINT height, UINT bytesPerPixel, int rowStride,
                       UINT oldColour, UINT newColour, UINT tolerance, UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)) return BadArgument(w);
    if (bytesPerPixel == 1) {
        // Palette indices: only equal indices are replaced.
        const BYTE from = static_cast<BYTE>(oldColour), to = static_cast<BYTE>(newColour);
        return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
            BYTE *p = RowAt(image, y, rowStride);
            for (UINT x = 0; x < width; ++x)
                if (p[x] == from) p[x] = to;
        });
    }
    if (flags & kFlagBGR) {
        oldColour = SwapRedBlueWord(oldColour);
        newColour = SwapRedBlueWord(newColour);
    }
    const bool wholeWord = bytesPerPixel == 4 && (flags & kFlagWholeWord);
    const bool replaceAlpha = bytesPerPixel == 4 && (flags & kFlagReplaceAlpha);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        BYTE *p = RowAt(image, y, rowStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel) {
            if (wholeWord) {
                const UINT word = p[0] | static_cast<UINT>(p[1]) << 8 | static_cast<UINT>(p[2]) << 16 |
                                  static_cast<UINT>(p[3]) << 24;
                if (word != oldColour) continue;
            } else if (!ColorsMatch(oldColour, PixelColour(p, 0), tolerance)) {
                continue;
            }
            p[0] = static_cast<BYTE>(newColour);
            p[1] = static_cast<BYTE>(newColour >> 8);
            p[2] = static_cast<BYTE>(newColour >> 16);
            if (wholeWord || replaceAlpha) p[3] = static_cast<BYTE>(newColour >> 24);
        }
    });
}

BOOL Create8BitMaskFromColor(ImageWorker &w, const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                             int rowStride, BYTE *mask, int maskStride, UINT colour, UINT tolerance, BYTE maskValue,
                             UINT flags) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!image || !mask || (bytesPerPixel != 3 && bytesPerPixel != 4)) return BadArgument(w);
    return ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const BYTE *p = RowAt(image, y, rowStride);
        BYTE *m = RowAt(mask, y, maskStride);
        for (UINT x = 0; x < width; ++x, p += bytesPerPixel)
            if (ColorsMatch(PixelColour(p, flags), colour, tolerance)) m[x] = maskValue;
    });
}
