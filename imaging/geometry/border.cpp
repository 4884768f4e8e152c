/*
 * Finds the smallest rectangle around the pixels that differ from a background. The two public
 * functions check their arguments, settle the background and hand FindBorder a predicate that
 * tells whether pixel (x, y) is content; FindBorder does the searching and writes the rectangle.
 * Both depend on BorderArgumentsOk to refuse a zero width or height, because the searches start
 * from width - 1 and height - 1.
 */
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/geometry/crop.h"

namespace {

// The four searches: the first content row from the top, the last one above
// it from the bottom, then the first and last content columns within those
// rows. Progress (k, 4) after each.
template <class IsContent>
BOOL FindBorder(ImageWorker &worker, UINT32 width, UINT32 height, RECT *result, IsContent &&content) {
    auto rowHas = [&](UINT32 y) {
        for (UINT32 x = 0; x < width; ++x)
            if (content(x, y)) return true;
        return false;
    };
    UINT32 top = 0, bottom = 0, left = 0, right = 0;
    // Reads top and bottom by reference, so it gives the right answer only once both row searches
    // are done; that fixes the order of the steps below.
    auto columnHas = [&](UINT32 x) {
        for (UINT32 y = top; y <= bottom; ++y)
            if (content(x, y)) return true;
        return false;
    };
    // The top search runs ahead of the loop because its outcome decides whether the other three
    // run at all. A blank image still makes the four progress calls.
    const bool any = [&] {
        while (top < height && !rowHas(top)) ++top;
        return top < height;
    }();
    for (int k = 0; k < 4; ++k) {
        // Stops at top without testing it again, since that row is known to hold content. This
        // also keeps the unsigned counter from going below zero.
        if (any && k == 1)
            for (bottom = height - 1; bottom > top && !rowHas(bottom);) --bottom;
        if (any && k == 2)
            while (!columnHas(left)) ++left;  // a content row lies in top..bottom
        if (any && k == 3)
            for (right = width - 1; right > left && !columnHas(right);) --right;
        if (!ReportProgress(k, 4)) {
            worker.error = kErrCancelled;
            return FALSE;
        }
    }
    // A blank image succeeds with the single last pixel as its rectangle: 10 x 8 gives (9, 7, 10,
    // 8).
    if (!any)
        *result = RECT{LONG(width - 1), LONG(height - 1), LONG(width), LONG(height)};
    else
        *result = RECT{LONG(left), LONG(top), LONG(right + 1), LONG(bottom + 1)};
    return TRUE;
}

// The row size is rounded up to whole bytes in 64 bits, so a huge width cannot wrap: 9 one-bit
// pixels need (9 + 7) / 8 = 2 bytes.
bool BorderArgumentsOk(const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 rowStride,
                       const RECT *result) {
    // RECT fields are 32-bit signed: wider images cannot be described.
    return image && result && width && height && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           (uint64_t(width) * bitsPerPixel + 7) / 8 <= rowStride;
}

// Exchanges bytes 0 and 2 and keeps the others: 0x00112233 becomes 0x00332211.
DWORD SwapRedBlue(DWORD c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

}  // namespace

BOOL GetBorder1Bit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 background,
                   RECT *result) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!BorderArgumentsOk(image, width, height, 1, rowStride, result)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const unsigned back = background == 1 ? 1 : 0;
    return FindBorder(w, width, height, result, [&](UINT32 x, UINT32 y) {
        // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1 shifted right by 5.
        return unsigned(image[ptrdiff_t(y) * rowStride + (x >> 3)] >> (7 - (x & 7)) & 1) != back;
    });
}

BOOL GetBorder(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 rowStride,
               const RGBQUAD *palette, UINT32 tolerance, UINT32 background, RECT *result, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || (bitsPerPixel == 8 && !palette) ||
        !BorderArgumentsOk(image, width, height, bitsPerPixel, rowStride, result)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    auto entry = [&](UINT32 index) -> DWORD {
        const RGBQUAD &q = palette[index];
        return DWORD(q.rgbRed) | DWORD(q.rgbGreen) << 8 | DWORD(q.rgbBlue) << 16;
    };
    auto colour = [&](UINT32 x, UINT32 y) -> DWORD {
        const BYTE *p = image + ptrdiff_t(y) * rowStride;
        if (bitsPerPixel == 8) return entry(p[x]);
        p += size_t(x) * 3;
        return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
    };
    DWORD back;
    // Bit 0 of flags selects the caller's background: a colour at 24 bits, with bytes 0 and 2
    // exchanged if bit 1 is also set, or a palette index limited to 255 at 8 bits.
    if (flags & 1) {
        if (bitsPerPixel == 24)
            back = flags & 2 ? SwapRedBlue(background) : background;
        else
            back = entry(background > 255 ? 255 : background);
    } else {
        const DWORD tl = colour(0, 0), tr = colour(width - 1, 0), bl = colour(0, height - 1),
                    br = colour(width - 1, height - 1);
        // The background needs a corner that matches at least two others. If the top left one
        // fails, only the top right with both bottom corners can still qualify; otherwise the call
        // ends in an error.
        const int tlVotes = ColorsMatch(tl, tr, tolerance) + ColorsMatch(tl, bl, tolerance) +
                            ColorsMatch(tl, br, tolerance);
        if (tlVotes >= 2) {
            back = tl;
        } else if (ColorsMatch(tr, bl, tolerance) && ColorsMatch(tr, br, tolerance)) {
            back = tr;
        } else {
            *result = RECT{0, 0, LONG(width - 1), LONG(height - 1)};
            w.error = kErrBadArgument;
            return FALSE;
        }
    }
    return FindBorder(w, width, height, result,
                      [&](UINT32 x, UINT32 y) { return !ColorsMatch(colour(x, y), back, tolerance); });
}
