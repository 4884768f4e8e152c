// Flood fills and colour-match masks: a breadth-first search over the
// 4-connected region around a seed, in images of 1 byte a pixel (values or
// indices) or 3 and 4 bytes a pixel (the fourth byte untouched and ignored).
#include "imaging/draw/flood_fill.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "imaging/tone/lut.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr UINT32 kPixelsBGR = 1;
constexpr UINT32 kMaskTo255 = 2;
constexpr int kMatchSeed = 1;

// Mask bytes during the search: in the region, or looked at and left out (0
// again at the end).
constexpr BYTE kInRegion = 1, kRejected = 2;

struct PixelGrid {
    const BYTE *image;
    UINT32 width, height;
    int bpp;
    ptrdiff_t stride;
    bool bgr;
    const BYTE *At(UINT32 x, UINT32 y) const {
        return image + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * bpp;
    }
    // A colour pixel as 0x00BBGGRR (read as R, G, B or B, G, R); a value pixel.
    DWORD Word(UINT32 x, UINT32 y) const {
        const BYTE *p = At(x, y);
        if (bpp == 1) return *p;
        return bgr ? p[2] | (p[1] << 8) | (static_cast<DWORD>(p[0]) << 16)
                   : p[0] | (p[1] << 8) | (static_cast<DWORD>(p[2]) << 16);
    }
};

bool ArgumentsOk(const BYTE *image, int bpp, bool colour, UINT32 width, UINT32 height, int rowStride,
                 const POINT *seed) {
    if (!image || !seed || (colour ? (bpp != 3 && bpp != 4) : bpp != 1)) return false;
    if (rowStride < 0 || static_cast<uint64_t>(rowStride) < uint64_t{width} * static_cast<uint64_t>(bpp)) return false;
    return seed->x >= 0 && seed->y >= 0 && static_cast<uint64_t>(seed->x) < width &&
           static_cast<uint64_t>(seed->y) < height;
}

// The breadth-first search: mask := 1 over the 4-connected region of pixels
// for which qualifies(x, y) holds, around the seed (empty when the seed does
// not qualify), 0 elsewhere. Each pixel is judged once: a neighbour is tested
// as it is reached and marked either way, so the queue never holds a position
// twice.
template <class Qualifies>
void SearchRegion(const PixelGrid &g, BYTE *mask, ptrdiff_t maskStride, POINT seed, Qualifies &&qualifies) {
    for (UINT32 y = 0; y < g.height; ++y) std::memset(mask + y * maskStride, 0, g.width);
    auto cell = [&](UINT32 x, UINT32 y) -> BYTE & { return mask[static_cast<ptrdiff_t>(y) * maskStride + x]; };
    std::deque<std::pair<UINT32, UINT32>> queue;
    bool rejected = false;
    auto reach = [&](UINT32 x, UINT32 y) {
        BYTE &m = cell(x, y);
        if (m) return;
        if (qualifies(x, y)) {
            m = kInRegion;
            queue.emplace_back(x, y);
        } else {
            m = kRejected;
            rejected = true;
        }
    };
    reach(static_cast<UINT32>(seed.x), static_cast<UINT32>(seed.y));
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        if (y + 1 < g.height) reach(x, y + 1);
        if (y > 0) reach(x, y - 1);
        if (x + 1 < g.width) reach(x + 1, y);
        if (x > 0) reach(x - 1, y);
    }
    if (!rejected) return;
    for (UINT32 y = 0; y < g.height; ++y)
        for (UINT32 x = 0; x < g.width; ++x)
            if (cell(x, y) == kRejected) cell(x, y) = 0;
}

// The region rule of a mode. Mode 1: the seed's colour (equal, or within the
// tolerance: squared R, G, B distance for colours, value - seed below it as
// an unsigned 32-bit difference for values). Other modes: pixels that do not
// match `colour` (for values: |value - colour| above the tolerance).
void Search(const PixelGrid &g, BYTE *mask, ptrdiff_t maskStride, POINT seed, DWORD colour, int mode,
            UINT32 tolerance) {
    const DWORD seedWord = g.Word(static_cast<UINT32>(seed.x), static_cast<UINT32>(seed.y));
    if (g.bpp == 1) {
        if (mode == kMatchSeed)
            SearchRegion(g, mask, maskStride, seed, [&](UINT32 x, UINT32 y) {
                const DWORD v = g.Word(x, y);
                return v == seedWord || static_cast<UINT32>(v - seedWord) < tolerance;
            });
        else
            SearchRegion(g, mask, maskStride, seed, [&](UINT32 x, UINT32 y) {
                return std::llabs(static_cast<long long>(g.Word(x, y)) - static_cast<long long>(colour)) >
                       static_cast<long long>(tolerance);
            });
        return;
    }
    if (mode == kMatchSeed)
        SearchRegion(g, mask, maskStride, seed,
                     [&](UINT32 x, UINT32 y) { return ColorsMatch(g.Word(x, y), seedWord, tolerance); });
    else
        SearchRegion(g, mask, maskStride, seed,
                     [&](UINT32 x, UINT32 y) { return !ColorsMatch(g.Word(x, y), colour, tolerance); });
}

BOOL MaskExport(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, int bpp, int rowStride, BYTE *mask,
                int maskRowStride, const POINT *seed, UINT32 colour, int mode, UINT32 tolerance, UINT32 flags,
                bool colourImage) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!ArgumentsOk(image, bpp, colourImage, width, height, rowStride, seed) || !mask || maskRowStride < 0 ||
        static_cast<UINT32>(maskRowStride) < width) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const PixelGrid g{image, width, height, bpp, rowStride, (flags & kPixelsBGR) != 0};
    Search(g, mask, maskRowStride, *seed, colour, mode, tolerance);
    if (!(flags & kMaskTo255)) return TRUE;
    BYTE table[256];
    table[0] = 0;
    std::memset(table + 1, 255, 255);
    const BYTE *luts[1] = {table};
    PointWorker point;
    const BOOL ok = ApplyLUTsToImage(point, mask, width, height, 1, maskRowStride, luts);
    w.error = point.error;
    return ok;
}

BOOL Fill(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bpp, int rowStride, const POINT *seed,
          UINT32 colour, int mode, UINT32 tolerance, UINT32 flags, bool colourImage) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!ArgumentsOk(image, bpp, colourImage, width, height, rowStride, seed) || (mode != 0 && mode != 1)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const auto size = CheckedSize({width, height});
    std::unique_ptr<BYTE[]> mask(size ? new (std::nothrow) BYTE[*size] : nullptr);
    if (!mask) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    const bool bgr = flags & kPixelsBGR;
    const PixelGrid g{image, width, height, bpp, rowStride, bgr};
    // The boundary fill stops at pixels of the fill colour as it is painted
    // (its low 24 bits, or its low byte), so a colour word with a top byte
    // still ends the spread; the search marks what it has seen, so the region
    // is the same as repainting pixel by pixel would give.
    const DWORD painted = colourImage ? (colour & 0xFFFFFFu) : (colour & 0xFFu);
    Search(g, mask.get(), width, *seed, painted, mode, tolerance);
    const BYTE r = colour & 0xFF, gr = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const BYTE pixel[3] = {bgr ? b : r, gr, bgr ? r : b};
    for (UINT32 y = 0; y < height; ++y) {
        const BYTE *m = mask.get() + static_cast<size_t>(y) * width;
        BYTE *row = image + static_cast<ptrdiff_t>(y) * rowStride;
        for (UINT32 x = 0; x < width; ++x) {
            if (!m[x]) continue;
            if (bpp == 1)
                row[x] = r;
            else
                std::memcpy(row + static_cast<ptrdiff_t>(x) * bpp, pixel, 3);
        }
    }
    return TRUE;
}

}  // namespace

BOOL ColorMatchMask(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                    BYTE *mask, int maskRowStride, const POINT *seed, UINT32 colour, int mode, UINT32 tolerance,
                    UINT32 flags) {
    return MaskExport(w, image, width, height, bytesPerPixel, rowStride, mask, maskRowStride, seed, colour, mode,
                      tolerance, flags, true);
}

BOOL ColorMatchMask8Bit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, int rowStride, BYTE *mask,
                        int maskRowStride, const POINT *seed, UINT32 value, int mode, UINT32 tolerance, UINT32 flags) {
    return MaskExport(w, image, width, height, 1, rowStride, mask, maskRowStride, seed, value, mode, tolerance, flags,
                      false);
}

BOOL FloodFillImage(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                    const POINT *seed, UINT32 colour, int mode, UINT32 tolerance, UINT32 flags) {
    return Fill(w, image, width, height, bytesPerPixel, rowStride, seed, colour, mode, tolerance, flags, true);
}

BOOL FloodFill8Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, const POINT *seed,
                   UINT32 value, int mode, UINT32 tolerance) {
    return Fill(w, image, width, height, 1, rowStride, seed, value, mode, tolerance, 0, false);
}
