// A run of n equal pixels of bpp bytes: the first written byte by byte, the
// rest by copies of what is already written, doubling each time.
#ifndef PX_IMAGING_DRAW_PIXEL_RUN_H
#define PX_IMAGING_DRAW_PIXEL_RUN_H

#include "pexilar_win.h"

#include <cstdint>
#include <cstring>

inline void FillPixelRun(BYTE *p, const BYTE *pixel, int bpp, int64_t n) {
    if (n <= 0) return;
    const size_t total = static_cast<size_t>(n) * static_cast<size_t>(bpp);
    std::memcpy(p, pixel, static_cast<size_t>(bpp));
    for (size_t done = static_cast<size_t>(bpp); done < total;) {
        const size_t chunk = done < total - done ? done : total - done;
        std::memcpy(p + done, p, chunk);
        done += chunk;
    }
}

#endif
