// Colour counting, first colours, index counts and index swaps.
#include "imaging/quantize/colour_count.h"

#include "core/checked_size.h"
#include "core/errors.h"
#include "core/progress.h"
#include "imaging/signed_rows.h"

#include <cstdlib>
#include <new>
#include <vector>

// Walks caller images pixel by pixel to count distinct colours, collect the first ones, tally
// index use and exchange two indices. The two colour scans mark each 24-bit value in a bit set, so
// a repeat is recognised without a search. The methods share no image data and can be called in
// any order; what a call leaves in the worker is error, reset on entry and set before a failing
// return. A failed count returns 0, as an empty image does, so callers must read error to tell the
// two apart.
UINT32 ColourCountWorker::CountImageColors(const BYTE *image, UINT32 width, UINT32 height, INT32 bytesPerPixel,
                                           INT32 stride, UINT32 flags) {
    error = kErrNone;
    // A colour value is the first three bytes of a pixel: smaller pixels
    // would be read past.
    if (!image || bytesPerPixel < 3 ||
        !StrideCovers(stride, static_cast<uint64_t>(width) * static_cast<uint32_t>(bytesPerPixel))) {
        error = kErrBadArgument;
        return 0;
    }
    // Each pass covers an equal slice of the 2^24 values and rereads the whole image, trading time
    // for memory: two passes need 1 MiB of bits, four need 512 KiB.
    const uint32_t passes = (flags & 1) ? 2 : 4, range = (1u << 24) / passes;
    std::vector<uint8_t> bits;
    try {
        bits.resize(range / 8);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return 0;
    }
    const size_t step = static_cast<size_t>(bytesPerPixel);
    UINT32 total = 0;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        // The slices reuse the same bits, so marks of the previous pass must go or new colours
        // would be taken for repeats.
        std::fill(bits.begin(), bits.end(), 0);
        const uint32_t lo = pass * range;
        for (uint32_t y = 0; y < height; ++y) {
            const BYTE *p = SignedRow(image, y, stride);
            for (uint32_t x = 0; x < width; ++x, p += step) {
                // Values below the slice wrap around, so one comparison rejects both sides: in the
                // second of four passes lo is 0x400000, and 0x3FFFFF becomes 0xFFFFFFFF.
                const uint32_t v = (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) - lo;
                if (v >= range) continue;
                uint8_t &b = bits[v >> 3];
                const uint8_t m = static_cast<uint8_t>(1u << (v & 7));
                if (!(b & m)) {
                    b = static_cast<uint8_t>(b | m);
                    ++total;
                }
            }
        }
    }
    return total;
}

UINT32 ColourCountWorker::GetFirstNColorsInRGB(const BYTE *rgb, UINT32 width, UINT32 height, INT32 stride,
                                               UINT32 maxColours, BYTE *entries, UINT32 flags) {
    error = kErrNone;
    if (!rgb || !entries || !StrideCovers(stride, static_cast<uint64_t>(width) * 3)) {
        error = kErrBadArgument;
        return 0;
    }
    std::vector<uint8_t> bits;
    try {
        bits.resize(0x200000);
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
        return 0;
    }
    // The loop tests the limit only after writing an entry, so a limit of zero has to leave here.
    if (!maxColours) return 0;
    const bool bgr = (flags & 1) != 0;
    UINT32 written = 0;
    StepProgress progress;
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *p = SignedRow(rgb, y, stride);
        for (uint32_t x = 0; x < width; ++x, p += 3) {
            const BYTE red = bgr ? p[2] : p[0], green = p[1], blue = bgr ? p[0] : p[2];
            const uint32_t v = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
            uint8_t &b = bits[v >> 3];
            const uint8_t m = static_cast<uint8_t>(1u << (v & 7));
            if (b & m) continue;
            b = static_cast<uint8_t>(b | m);
            BYTE *e = entries + static_cast<size_t>(written) * 4;
            e[0] = blue;
            e[1] = green;
            e[2] = red;
            if (++written == maxColours) return written;
        }
        if (!progress.Done(static_cast<int>(y), static_cast<int>(height))) {
            // Entries written so far stay in the caller's buffer although the count returned is 0.
            error = kErrCancelled;
            return 0;
        }
    }
    return written;
}

// counts needs room for 256 entries, since any byte value can index it.
BOOL ColourCountWorker::FindColorsUsedIn8BitImage(const BYTE *image, UINT32 width, UINT32 height, INT32 stride,
                                                  INT32 *counts) {
    error = kErrNone;
    if (!image || !counts || !StrideCovers(stride, width)) {
        error = kErrBadArgument;
        return FALSE;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE *p = SignedRow(image, y, stride);
        // Unsigned addition: a count that passes 2^31 wraps instead of being
        // undefined.
        for (uint32_t x = 0; x < width; ++x)
            counts[p[x]] = static_cast<INT32>(static_cast<uint32_t>(counts[p[x]]) + 1u);
    }
    return TRUE;
}

BOOL ColourCountWorker::SwapPaletteEntriesIn8Bit(BYTE *image, UINT32 width, UINT32 height, RGBQUAD *palette,
                                                 BYTE index1, BYTE index2) {
    error = kErrNone;
    if (!image || !palette) {
        error = kErrBadArgument;
        return FALSE;
    }
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        // The else keeps a pixel just changed to index2 from being changed straight back.
        if (image[i] == index1)
            image[i] = index2;
        else if (image[i] == index2)
            image[i] = index1;
    }
    std::swap(palette[index1], palette[index2]);
    return TRUE;
}
